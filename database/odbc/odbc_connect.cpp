#include "database/odbc/odbc_connect.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"

namespace {

constexpr uint32_t IDS_VALUE_REFUSED = 65300;     // The value of %1 must not contain ";", "{" or "}".
constexpr uint32_t IDS_DSN_REFUSED = 65303;       // The data source name must not contain ...
constexpr uint32_t IDS_NO_DATABASE_FILE = 65360;  // The database file "%1" does not exist. ...
constexpr uint32_t IDS_KEY_REPEATED = 65361;      // The connect string gives %1 more than once ...
constexpr uint32_t IDS_KEY_LOADS = 65362;         // The connect string sets %1, which loads a program ...
constexpr uint32_t IDS_KEY_UNKNOWN = 65363;       // The connect string gives the attribute %1, which ...
constexpr uint32_t IDS_DRIVER_UNKNOWN = 65364;    // The connect string names the driver "%1", which ...
constexpr uint32_t IDS_NO_SQLITE_FILE = 65365;    // The connect string names no database file of ...
constexpr uint32_t IDS_VALUE_SPLIT = 65366;       // The value of %1 in the connect string must not ...
constexpr uint32_t IDS_DSN_AND_DRIVER = 65367;    // The connect string names both a data source ...
constexpr uint32_t IDS_BRACE_TAIL = 65368;        // The connect string gives the value of %1 in braces ...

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

// The attributes a data source is opened with: those the program writes itself (driver, data source,
// database file, server, user, password and its read options) and the read settings the drivers here
// repeat in their completed connect strings, which documents keep. Lower case.
const std::set<std::string>& PassedKeys() {
    static const std::set<std::string> keys = {
        // driver manager and program
        "driver", "dsn", "database", "dbq", "defaultdir", "server", "servername", "port", "uid", "username",
        "pwd", "password", "nocreat", "usedeclarefetch", "fetch", "textaslongvarchar", "boolsaschar",
        // psqlODBC's settings of reading
        "sslmode", "readonly", "protocol", "fakeoidindex", "showoidcolumn", "rowversioning",
        "showsystemtables", "unknownsizes", "maxvarcharsize", "maxlongvarcharsize", "unknownsaslongvarchar",
        "parse", "extrasystableprefixes", "lfconversion", "updatablecursors", "trueisminus1", "bi",
        "byteaaslongvarbinary", "useserversideprepare", "lowercaseidentifier", "d6", "optionalerrors",
        "fetchrefcursors",
        // the SQLite3 driver's
        "stepapi", "timeout", "syncpragma", "notxn", "shortnames", "longnames", "nowchar", "fksupport",
        "journalmode", "bigint", "jdconv"};
    return keys;
}

// Attributes that load a library or name a file the driver or the driver manager writes (or reads its
// attributes from). A completed connect string repeats some of them unset ("LoadExt=", "CommLog=0"), which
// passes; the value that leaves each of them off is the only one that does. SAVEFILE and FILEDSN name a file
// whatever their value ("SAVEFILE=0" writes "0.dsn", "SAVEFILE=" writes ".dsn").
bool IsLoadingKey(const std::string& lower) {
    static const std::set<std::string> keys = {"loadext",  "tracefile", "trace", "tracedll", "filedsn",
                                               "savefile", "commlog",   "debug", "logdir",   "mylog"};
    return keys.count(lower) != 0;
}

bool LeavesLoadingKeyOff(const std::string& lower, const std::string& value) {
    if (lower == "filedsn" || lower == "savefile") return false;
    // Switches: 0 or empty is off. Names of a library, a file or a folder: only empty is none.
    if (lower == "trace" || lower == "commlog" || lower == "debug" || lower == "mylog")
        return value.empty() || value == "0";
    return value.empty();
}

// The odbcinst.ini entry of an installed driver names its library; any other DRIVER value would be loaded as
// a library path itself.
bool IsInstalledDriver(const std::string& name) {
    if (name.empty() || name.find_first_of("[]") != std::string::npos) return false;
    char library[4096] = {};
    SQLGetPrivateProfileString(name.c_str(), "Driver", "", library, sizeof library, "odbcinst.ini");
    return library[0] != 0;
}

// The driver a connect string opens, found as the driver manager finds it: its DRIVER, else the Driver of
// its data source's entry (the user's settings before the system's). A string naming both is refused
// before this is asked.
std::string DriverOf(const std::string& connect) {
    std::string driver = QrConnectValue(connect, "DRIVER");
    const std::string dsn = QrConnectValue(connect, "DSN");
    if (driver.empty() && !dsn.empty()) {
        char value[4096] = {};
        SQLGetPrivateProfileString(dsn.c_str(), "Driver", "", value, sizeof value, "odbc.ini");
        driver = value;
    }
    return driver;
}

// The library the driver manager loads for a driver: the Driver64 or Driver of its odbcinst.ini entry, or
// the name itself when it is a path (a data source's entry may name its library directly).
std::string DriverLibrary(const std::string& driver) {
    if (!driver.empty() && driver.front() == '/') return driver;
    char library[4096] = {};
    SQLGetPrivateProfileString(driver.c_str(), "Driver64", "", library, sizeof library, "odbcinst.ini");
    if (library[0] == 0)
        SQLGetPrivateProfileString(driver.c_str(), "Driver", "", library, sizeof library, "odbcinst.ini");
    return library;
}

enum class DriverKind { Other, Sqlite, Postgres, FreeTds };

// What the driver that will load reads connect strings like: its entry's name or its library's file name
// tells (a data source or a driver entry may be named anything).
DriverKind KindOf(const std::string& driver) {
    const std::string name = Lower(driver);
    std::string library = Lower(DriverLibrary(driver));
    if (const size_t slash = library.rfind('/'); slash != std::string::npos) library.erase(0, slash + 1);
    auto has = [&](const char* word) {
        return name.find(word) != std::string::npos || library.find(word) != std::string::npos;
    };
    if (has("sqlite")) return DriverKind::Sqlite;
    if (name.rfind("postgresql", 0) == 0 || library.find("psqlodbc") != std::string::npos)
        return DriverKind::Postgres;
    if (name.rfind("freetds", 0) == 0 || library.find("tdsodbc") != std::string::npos)
        return DriverKind::FreeTds;
    return DriverKind::Other;
}

// The end of a braced value as the driver manager reads it: the first "}" not doubled. Answers npos when the
// braces are not closed.
size_t ClosingBrace(const std::string& text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '}') continue;
        if (i + 1 < text.size() && text[i + 1] == '}') {
            ++i;
            continue;
        }
        return i;
    }
    return std::string::npos;
}

// Why the attributes of a connect string are refused; empty when they pass. An attribute's name is read as
// the driver manager reads it (from its first non-blank to the "="), so "DRIVER =" is no DRIVER.
std::string RefusedAttributes(const std::string& connect) {
    if (const std::string key = QrRepeatedConnectKey(connect); !key.empty())
        return QrRepeatedConnectKeyText(key);
    // The driver manager opens whichever of DSN and DRIVER comes first and hands the whole string to that
    // driver; the other one would only mislead the check.
    if (!QrConnectValue(connect, "DSN").empty() && !QrConnectValue(connect, "DRIVER").empty())
        return QrLoadString(IDS_DSN_AND_DRIVER);
    const DriverKind kind = KindOf(DriverOf(connect));
    // Server drivers read a braced password whole.
    const bool bracedPassword = kind == DriverKind::Postgres || kind == DriverKind::FreeTds;
    std::string refused;
    ForEachAttribute(connect, [&](size_t b, size_t e) {
        if (!refused.empty()) return;
        const std::string attribute = connect.substr(b, e - b);
        if (Trim(attribute).empty()) return;
        const size_t eq = attribute.find('=');
        const std::string written = attribute.substr(0, eq);
        const size_t first = written.find_first_not_of(" \t");
        const std::string named = first == std::string::npos ? std::string() : written.substr(first);
        const std::string key = Trim(written);
        const std::string lower = Lower(key);
        if (named != key) {
            refused = WithArgument(IDS_KEY_UNKNOWN, "\"" + named + "\"");
            return;
        }
        const std::string value = eq == std::string::npos ? std::string() : Trim(attribute.substr(eq + 1));
        if (!value.empty() && value.front() == '{') {
            const size_t close = ClosingBrace(value, 0);
            if (close != std::string::npos && close + 1 != value.size()) {
                refused = WithArgument(IDS_BRACE_TAIL, key);
                return;
            }
        }
        if (IsLoadingKey(lower)) {
            // As the drivers read it: no braces taken off, no blanks trimmed.
            const std::string raw = eq == std::string::npos ? std::string() : attribute.substr(eq + 1);
            if (!LeavesLoadingKeyOff(lower, raw)) refused = WithArgument(IDS_KEY_LOADS, key);
            return;
        }
        if (eq == std::string::npos || !PassedKeys().count(lower)) {
            refused = WithArgument(IDS_KEY_UNKNOWN, key);
            return;
        }
        if (lower == "driver") {
            const std::string name = QrConnectValue(attribute, "DRIVER");
            if (!IsInstalledDriver(name)) refused = WithArgument(IDS_DRIVER_UNKNOWN, name);
            return;
        }
        if ((lower == "pwd" || lower == "password") && bracedPassword) return;
        if (!QrIsPlainConnectValue(value)) refused = WithArgument(IDS_VALUE_SPLIT, key);
    });
    return refused;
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
    if (file.empty() && KindOf(driver) == DriverKind::Sqlite) file = database;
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

bool QrCheckConnectString(const std::string& dsn, const std::string& connect, bool readOnly,
                          std::string& checked, std::string& error) {
    checked.clear();
    error.clear();
    std::string text = connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect;
    // A data source without a stored connect string is connected by its name alone, given as the whole
    // connect string: that is the data source, not an attribute.
    if (const std::string bare = Trim(text);
        !bare.empty() && bare.find_first_of("=;") == std::string::npos && QrIsPlainConnectValue(bare) &&
        (dsn.empty() || bare == dsn)) {
        text = dsn.empty() ? "DSN=" + bare : std::string();
    }
    if (!dsn.empty() && QrConnectValue(text, "DSN").empty() && QrConnectValue(text, "DRIVER").empty()) {
        if (!QrIsPlainConnectValue(dsn)) {
            error = QrLoadString(IDS_DSN_REFUSED);
            return false;
        }
        text = "DSN=" + dsn + ";" + text;
    }
    // An empty DSN before a DRIVER would be the one the driver manager opens.
    if (!QrConnectValue(text, "DRIVER").empty() && QrConnectValue(text, "DSN").empty())
        text = QrRemoveConnectAttribute(text, "DSN");
    error = RefusedAttributes(text);
    if (!error.empty()) return false;
    const DriverKind kind = KindOf(DriverOf(text));
    const bool sqlite = kind == DriverKind::Sqlite;
    if (readOnly) {
        // A driver creates a database file that is not there; a source that is only read must exist.
        const std::string file = QrConnectDatabaseFile(text);
        if (sqlite && file.empty()) {
            error = QrLoadString(IDS_NO_SQLITE_FILE);
            return false;
        }
        struct stat status {};
        if (!file.empty() && ::stat(file.c_str(), &status) != 0 && errno == ENOENT) {
            error = QrMissingDatabaseFileText(file);
            return false;
        }
        if (sqlite) {
            // The SQLite driver reads no braces and takes the first Database it finds: the string it gets
            // is built here, read-only and never creating a file, whatever named the driver.
            const std::string driver = QrConnectValue(text, "DRIVER");
            checked = driver.empty()
                          ? "DSN=" + QrConnectValue(text, "DSN") +
                                ";Database=file:" + QrPercentEncodePath(file) + "?mode=ro;NoCreat=1"
                          : QrSqliteFileConnect(driver, file);
            return true;
        }
    }
    if (kind == DriverKind::Postgres) {
        // Debian's driver entries switch psqlODBC's communication log on, which leaves a file in /tmp at
        // every connection: the string switches it and the debug log off (any value but off was refused).
        text = QrRemoveConnectAttribute(QrRemoveConnectAttribute(text, "CommLog"), "Debug");
        if (!text.empty() && text.back() != ';') text += ';';
        text += "CommLog=0;Debug=0";
    }
    checked = text;
    return true;
}
