#include "database/odbc/odbc_connect.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"

namespace {

constexpr uint32_t IDS_VALUE_REFUSED = 65300;     // The value of %1 must not contain ";", "{" or "}".
constexpr uint32_t IDS_NO_DATABASE_FILE = 65360;  // The database file "%1" does not exist. ...
constexpr uint32_t IDS_KEY_REPEATED = 65361;      // The connect string gives %1 more than once ...

std::string WithArgument(uint32_t id, const std::string& argument) {
    std::string text = QrLoadString(id);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Splits a connect string into its attributes; a braced value may hold ";" and doubled "}}".
template <class F>
void ForEachAttribute(const std::string& connect, F&& f) {
    size_t start = 0;
    while (start < connect.size()) {
        size_t end = start;
        bool braced = false;
        while (end < connect.size() && (braced || connect[end] != ';')) {
            if (!braced && connect[end] == '{') {
                braced = true;
            } else if (braced && connect[end] == '}') {
                if (end + 1 < connect.size() && connect[end + 1] == '}')
                    ++end;
                else
                    braced = false;
            }
            ++end;
        }
        f(start, end);
        start = end + 1;
    }
}

}  // namespace

std::string QrPercentEncodePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        if (c == ';' || c == '{' || c == '}' || c == '%' || c == '?' || c == '#' || c == ' ') {
            out += '%';
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string QrPercentDecode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string QrSqliteFileConnect(const std::string& driver, const std::string& path) {
    if (!QrIsPlainConnectValue(driver)) return QrConnectAttribute("DRIVER", driver);  // throws
    return "DRIVER={" + driver + "};Database=file:" + QrPercentEncodePath(path) + "?mode=ro;NoCreat=1";
}

std::string QrBraceConnectValue(const std::string& value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

bool QrIsPlainConnectValue(const std::string& value) {
    return value.find_first_of(";{}") == std::string::npos;
}

std::string QrConnectAttribute(const std::string& name, const std::string& value) {
    if (!QrIsPlainConnectValue(value)) throw CDBException(WithArgument(IDS_VALUE_REFUSED, name));
    return name + "=" + value + ";";
}

std::string QrConnectValue(const std::string& connect, const std::string& name) {
    const std::string wanted = Lower(name);
    std::string found;
    ForEachAttribute(connect, [&](size_t b, size_t e) {
        const std::string attribute = connect.substr(b, e - b);
        const size_t eq = attribute.find('=');
        if (eq == std::string::npos || Lower(Trim(attribute.substr(0, eq))) != wanted) return;
        std::string value = attribute.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
            std::string inner;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                inner += value[i];
                if (value[i] == '}' && value[i + 1] == '}') ++i;
            }
            value = inner;
        }
        found = value;
    });
    return found;
}

std::string QrRepeatedConnectKey(const std::string& connect) {
    std::vector<std::string> keys;  // as written
    std::string repeated;
    ForEachAttribute(connect, [&](size_t b, size_t e) {
        const std::string attribute = connect.substr(b, e - b);
        const size_t eq = attribute.find('=');
        if (eq == std::string::npos || !repeated.empty()) return;
        const std::string key = Trim(attribute.substr(0, eq));
        const auto same = std::find_if(keys.begin(), keys.end(),
                                       [&](const std::string& k) { return Lower(k) == Lower(key); });
        if (same != keys.end())
            repeated = *same;
        else
            keys.push_back(key);
    });
    return repeated;
}

std::string QrRepeatedConnectKeyText(const std::string& key) {
    return WithArgument(IDS_KEY_REPEATED, key);
}

std::string QrConnectDatabaseFile(const std::string& connect) {
    std::string driver = QrConnectValue(connect, "DRIVER");
    std::string dbq = QrConnectValue(connect, "DBQ");
    std::string database = QrConnectValue(connect, "Database");
    const std::string dsn = QrConnectValue(connect, "DSN");
    if (driver.empty() && !dsn.empty()) {
        // The DSN's own entry (user or system settings), where the string does not say it.
        auto entry = [&](const char* key) {
            char value[4096] = {};
            SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
            return std::string(value);
        };
        driver = entry("Driver");
        if (dbq.empty()) dbq = entry("DBQ");
        if (database.empty()) database = entry("Database");
    }
    std::string file = dbq;
    if (file.empty() && Lower(driver).find("sqlite") != std::string::npos) file = database;
    if (file.compare(0, 5, "file:") == 0) {
        file = file.substr(5, file.find('?') == std::string::npos ? std::string::npos : file.find('?') - 5);
        file = QrPercentDecode(file);
        // file:///path and file://localhost/path name /path.
        if (file.compare(0, 2, "//") == 0)
            file = file.substr(file.find('/', 2) == std::string::npos ? 2 : file.find('/', 2));
    }
    // SQLite's in-memory database names no file.
    if (file == ":memory:") return {};
    return file;
}

std::string QrMissingDatabaseFileText(const std::string& path) {
    return WithArgument(IDS_NO_DATABASE_FILE, path);
}

std::string QrRemoveConnectAttribute(const std::string& connect, const std::string& name) {
    const std::string wanted = Lower(name);
    std::string out;
    ForEachAttribute(connect, [&](size_t b, size_t e) {
        const std::string attribute = connect.substr(b, e - b);
        const size_t eq = attribute.find('=');
        if (eq != std::string::npos && Lower(Trim(attribute.substr(0, eq))) == wanted) return;
        out += attribute;
        if (e < connect.size()) out += ';';
    });
    return out;
}
