#include "database/odbc/odbc_connect.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "join/connect_reading.h"
#include "join/sql_names.h"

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
constexpr uint32_t IDS_KEY_ACTS = 65369;          // The connect string sets %1, which the driver manager ...
constexpr uint32_t IDS_PASSWORD_BRACES = 65370;   // The connect string gives %1 with ";", "{" or "}" ...
constexpr uint32_t IDS_READ_DIFFERENTLY = 65371;  // The driver reads the connect string differently ...
constexpr uint32_t IDS_FREETDS_BRACE = 65372;     // The FreeTDS driver cannot read a %1 holding "}" ...
constexpr uint32_t IDS_TOO_LONG = 65373;          // The connect string is longer than %1 characters ...
constexpr uint32_t IDS_NOT_REGULAR = 65374;       // The database file "%1" is no regular file ...

// No connect string a data source is opened with comes near this length (a path of the longest length the
// system allows, every character of it percent-encoded, and the other attributes fit many times over).
constexpr size_t kMaxConnectLength = 32768;
// The bound of every string checked, twice that: what the program and the drivers add to a string they were
// given (its ";", a user name, psqlODBC's settings in its completed string) never takes a string within the
// first bound past it.
constexpr size_t kMaxCheckedLength = 2 * kMaxConnectLength;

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

// One attribute of a connect string as a reader takes it.
struct Attribute {
    std::string key;      // from its first character to its "="
    std::string value;    // braces taken off, "}}" read as "}"
    std::string written;  // the value as it stands in the text, braces included
    size_t begin = 0;     // the attribute's span in the text
    size_t end = 0;
    bool braced = false;
    bool closed = true;     // a braced value's closing brace was found
    bool followed = false;  // something other than ";" follows the closing brace
};

struct Reading {
    std::vector<Attribute> attributes;
    std::string rest;  // text after the last attribute that holds no "=" (read as nothing)
};

// Whether text [begin, end) is `lower` ignoring case.
bool IsName(const std::string& text, size_t begin, size_t end, const std::string& lower) {
    if (end - begin != lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[begin + i])) != static_cast<unsigned char>(lower[i]))
            return false;
    return true;
}

Reading ReadAsDriverManager(const std::string& text) {
    Reading reading;
    const size_t rest = QrScanAsDriverManager(text, [&](const QrConnectSpan& span) {
        Attribute a;
        a.begin = span.begin;
        a.end = span.end;
        a.key = text.substr(span.begin, span.keyEnd - span.begin);
        a.written = text.substr(span.valueBegin, span.end - span.valueBegin);
        a.value = span.braced ? QrConnectSpanValue(text, span) : a.written;
        a.braced = span.braced;
        a.closed = span.closed;
        a.followed = span.followed;
        reading.attributes.push_back(std::move(a));
    });
    if (rest < text.size()) reading.rest = text.substr(rest);
    return reading;
}

// psqlODBC's reading (join/connect_reading.h) as names and values as written.
bool ReadAsPsqlOdbc(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<QrConnectSpan> spans;
    const bool readable = QrReadAsPsqlOdbc(text, spans);
    pairs.clear();
    for (const QrConnectSpan& s : spans)
        pairs.emplace_back(text.substr(s.begin, s.keyEnd - s.begin),
                           text.substr(s.valueBegin, s.end - s.valueBegin));
    return readable;
}

// FreeTDS's reading (join/connect_reading.h) as names and the values the driver takes.
std::vector<std::pair<std::string, std::string>> ReadAsFreeTds(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const QrConnectSpan& s : QrReadAsFreeTds(text))
        pairs.emplace_back(text.substr(s.begin, s.keyEnd - s.begin),
                           text.substr(s.valueBegin, s.end - s.valueBegin));
    return pairs;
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
    static const std::set<std::string> keys = {"loadext", "tracefile", "trace",    "tracedll",
                                               "filedsn", "savefile",  "commlog",  "debug",
                                               "logdir",  "mylog",     "dumpfile", "dumpfileappend"};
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

// Attributes that the driver manager or the database server acts on beyond opening the source: settings of
// the process and of its handles (unixODBC's DMEnvAttr, DMConnAttr, DMStmtAttr), statements psqlODBC runs
// at every connection (ConnSettings, A6) and options of its client library (pqopt, D5: a key file is loaded
// as a library). The program writes none of them.
bool IsActingKey(const std::string& lower) {
    static const std::set<std::string> keys = {"dmenvattr", "dmconnattr", "dmstmtattr", "connsettings",
                                               "a6",        "pqopt",      "d5"};
    return keys.count(lower) != 0;
}

bool IsPasswordKey(const std::string& lower) {
    return lower == "pwd" || lower == "password";
}

// A name as the drivers here all read it: no blank, ";", brace or "=" in it (the driver manager would read
// "DRIVER " as another name than "DRIVER", and a ";" in a name hides an attribute from the drivers).
bool IsPlainKey(const std::string& key) {
    if (key.empty()) return false;
    return std::none_of(key.begin(), key.end(), [](char c) {
        return QrIsConnectBlank(c) || c == ';' || c == '{' || c == '}' ||
               static_cast<unsigned char>(c) < 0x20;
    });
}

// Why the attributes of a connect string are refused; empty when they pass. The string is read as the
// driver manager reads it and, for psqlODBC, as that driver reads it too: every attribute either of them
// sees is checked, and a string the two read differently is refused.
std::string RefusedAttributes(const std::string& connect, const Reading& reading) {
    // A text that some reader takes for part of a password is never shown: the password is named instead.
    auto passwordHolding = [&](size_t begin, size_t end) { return QrPasswordHolding(connect, begin, end); };
    if (!Trim(reading.rest).empty()) {
        if (const std::string password =
                passwordHolding(connect.size() - reading.rest.size(), connect.size());
            !password.empty())
            return WithArgument(IDS_PASSWORD_BRACES, password);
        return WithArgument(IDS_KEY_UNKNOWN, "\"" + Trim(reading.rest) + "\"");
    }
    if (const std::string key = QrRepeatedConnectKey(connect); !key.empty())
        return QrRepeatedConnectKeyText(key);
    // The driver manager opens whichever of DSN and DRIVER comes first and hands the whole string to that
    // driver; the other one would only mislead the check.
    if (!QrConnectValue(connect, "DSN").empty() && !QrConnectValue(connect, "DRIVER").empty())
        return QrLoadString(IDS_DSN_AND_DRIVER);
    const DriverKind kind = KindOf(DriverOf(connect));
    // FreeTDS is given a Password as PWD: both would be two passwords.
    if (kind == DriverKind::FreeTds) {
        bool pwd = false, password = false;
        for (const Attribute& a : reading.attributes) {
            pwd = pwd || Lower(a.key) == "pwd";
            password = password || Lower(a.key) == "password";
        }
        if (pwd && password) return QrRepeatedConnectKeyText("PWD");
    }
    // Server drivers read a password whole in braces.
    const bool bracedPassword = kind == DriverKind::Postgres || kind == DriverKind::FreeTds;
    for (const Attribute& a : reading.attributes) {
        const std::string lower = Lower(a.key);
        if (!IsPasswordKey(Lower(Trim(a.key))))
            if (const std::string password = passwordHolding(a.begin, a.end); !password.empty())
                return WithArgument(IDS_PASSWORD_BRACES, password);
        if (!IsPlainKey(a.key)) return WithArgument(IDS_KEY_UNKNOWN, "\"" + a.key + "\"");
        if (a.followed) return WithArgument(IDS_BRACE_TAIL, a.key);
        // The driver manager is given the string up to its first NUL character.
        if ((a.braced && !a.closed) || a.written.find('\0') != std::string::npos)
            return WithArgument(IDS_VALUE_SPLIT, a.key);
        if (IsActingKey(lower)) return WithArgument(IDS_KEY_ACTS, a.key);
        if (IsLoadingKey(lower)) {
            // As the drivers read it: no braces taken off, no blanks trimmed.
            if (!LeavesLoadingKeyOff(lower, a.written)) return WithArgument(IDS_KEY_LOADS, a.key);
            continue;
        }
        if (!PassedKeys().count(lower)) return WithArgument(IDS_KEY_UNKNOWN, a.key);
        if (lower == "driver") {
            if (!QrIsPlainConnectValue(a.value) || !IsInstalledDriver(a.value))
                return WithArgument(IDS_DRIVER_UNKNOWN, a.value);
            continue;
        }
        if (IsPasswordKey(lower)) {
            // FreeTDS cannot read a "}" inside braces: it ends the value at the first "}" before a ";".
            if (kind == DriverKind::FreeTds && a.value.find('}') != std::string::npos)
                return WithArgument(IDS_FREETDS_BRACE, a.key);
            // Any password whole in braces for a driver that reads braces; a plain one for every driver.
            if (a.braced && bracedPassword) continue;
            if (!a.braced && !QrIsPlainConnectValue(a.written))
                return WithArgument(IDS_PASSWORD_BRACES, a.key);
        }
        if (a.braced || !QrIsPlainConnectValue(a.written)) return WithArgument(IDS_VALUE_SPLIT, a.key);
    }
    if (kind == DriverKind::Postgres) {
        // psqlODBC splits the string itself: it must find the same attributes with the same values (the
        // driver manager skips blanks before a name, the rebuilt string has none).
        std::vector<std::pair<std::string, std::string>> pairs;
        const bool readable = ReadAsPsqlOdbc(connect, pairs);
        for (auto& [key, value] : pairs) key.erase(0, key.find_first_not_of(" \t\n\v\f\r"));
        const std::vector<Attribute>& seen = reading.attributes;
        for (size_t i = 0; i < std::max(pairs.size(), seen.size()); ++i) {
            if (readable && i < pairs.size() && i < seen.size() && pairs[i].first == seen[i].key &&
                pairs[i].second == seen[i].written)
                continue;
            // An attribute only psqlODBC finds lies in the value of the driver manager's last one.
            return WithArgument(IDS_READ_DIFFERENTLY, i < seen.size() ? seen[i].key
                                                      : seen.empty()  ? "DRIVER"
                                                                      : seen.back().key);
        }
        if (!readable) return WithArgument(IDS_READ_DIFFERENTLY, seen.empty() ? "DRIVER" : seen.back().key);
    }
    return {};
}

// The string the driver is given: the checked attributes written again, each as every reader here takes
// it (a driver's name and a braced password in braces, "}" doubled; everything else plain), so nothing
// but what was checked reaches the driver manager and the driver. `leftOut` names attributes (lower case)
// not written again.
// Every attribute ends with ";": FreeTDS keeps the closing brace of a braced value that ends the text.
// FreeTDS's logs (DumpFile, DumpFileAppend) are never written again, whatever their value.
// `passwordName`, when not empty, is the name a password is written under.
std::string Rebuilt(const Reading& reading, std::set<std::string> leftOut,
                    const std::string& passwordName = {}) {
    leftOut.insert({"dumpfile", "dumpfileappend"});
    std::string out;
    for (const Attribute& a : reading.attributes) {
        const std::string lower = Lower(a.key);
        if (leftOut.count(lower)) continue;
        if (lower == "driver")
            out += a.key + "={" + a.value + "}";
        else if (IsPasswordKey(lower))
            out += (passwordName.empty() ? a.key : passwordName) + "=" +
                   (a.braced ? QrBraceConnectValue(a.value) : a.written);
        else
            out += a.key + "=" + a.written;
        out += ';';
    }
    return out;
}

// The first attribute FreeTDS reads otherwise than the driver manager in the string it is given (its name),
// or empty when both find the same attributes with the same values.
std::string FreeTdsReadsOtherwise(const std::string& handed) {
    const std::vector<std::pair<std::string, std::string>> pairs = ReadAsFreeTds(handed);
    const std::vector<Attribute> seen = ReadAsDriverManager(handed).attributes;
    for (size_t i = 0; i < std::max(pairs.size(), seen.size()); ++i) {
        if (i < pairs.size() && i < seen.size() && pairs[i].first == seen[i].key &&
            pairs[i].second == seen[i].value)
            continue;
        // An attribute only FreeTDS finds lies in the value of the driver manager's last one.
        return i < seen.size() ? seen[i].key : seen.empty() ? "DRIVER" : seen.back().key;
    }
    return {};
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
    // A later attribute of the same name replaces an earlier one, as in the driver manager.
    const std::string wanted = Lower(name);
    std::optional<QrConnectSpan> found;
    QrScanAsDriverManager(connect, [&](const QrConnectSpan& span) {
        if (IsName(connect, span.begin, span.keyEnd, wanted)) found = span;
    });
    return found ? QrConnectSpanValue(connect, *found) : std::string();
}

std::string QrRepeatedConnectKey(const std::string& connect) {
    // Each name once, lower case, with its first spelling: one look-up per name.
    std::unordered_map<std::string, std::string> names;
    for (const Attribute& a : ReadAsDriverManager(connect).attributes) {
        const std::string key = Trim(a.key);
        const auto [first, added] = names.emplace(Lower(key), key);
        if (!added) return first->second;
    }
    return {};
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
    size_t from = 0;  // text kept so far ends here
    QrScanAsDriverManager(connect, [&](const QrConnectSpan& span) {
        size_t keyEnd = span.keyEnd;  // blanks before the "=" are no part of the name here
        while (keyEnd > span.begin && (connect[keyEnd - 1] == ' ' || connect[keyEnd - 1] == '\t')) --keyEnd;
        if (!IsName(connect, span.begin, keyEnd, wanted)) return;
        out += connect.substr(from, span.begin - from);
        // The ";" after the attribute goes with it.
        from = span.end < connect.size() && connect[span.end] == ';' ? span.end + 1 : span.end;
    });
    return out + connect.substr(from);
}

bool QrCheckConnectString(const std::string& dsn, const std::string& connect, bool readOnly,
                          std::string& checked, std::string& error) {
    checked.clear();
    error.clear();
    if (connect.size() > kMaxCheckedLength) {
        error = WithArgument(IDS_TOO_LONG, std::to_string(kMaxCheckedLength));
        return false;
    }
    std::string text = connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect;
    // A data source without a stored connect string is connected by its name alone, given as the whole
    // connect string: that is the data source, not an attribute.
    if (const std::string bare = Trim(text); !bare.empty() && bare.find_first_of("=;") == std::string::npos &&
                                             QrIsPlainConnectValue(bare) && (dsn.empty() || bare == dsn)) {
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
    const Reading reading = ReadAsDriverManager(text);
    error = RefusedAttributes(text, reading);
    if (!error.empty()) return false;
    const DriverKind kind = KindOf(DriverOf(text));
    const bool sqlite = kind == DriverKind::Sqlite;
    const std::string file = QrConnectDatabaseFile(text);
    struct stat status {};
    const bool found = !file.empty() && ::stat(file.c_str(), &status) == 0;
    const bool missing = !file.empty() && !found && errno == ENOENT;
    // A pipe, a device or a folder is never opened as a database: the driver would wait in its open for good
    // (a pipe without a writer) or read what is no database.
    if (found && !S_ISREG(status.st_mode)) {
        error = WithArgument(IDS_NOT_REGULAR, file);
        return false;
    }
    if (readOnly) {
        // A driver creates a database file that is not there; a source that is only read must exist.
        if (sqlite && file.empty()) {
            error = QrLoadString(IDS_NO_SQLITE_FILE);
            return false;
        }
        if (missing) {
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
        checked = Rebuilt(reading, {"commlog", "debug"}) + "CommLog=0;Debug=0;";
        return true;
    }
    // FreeTDS reads its password as PWD only: one given as Password is sent under that name.
    checked = Rebuilt(reading, {}, kind == DriverKind::FreeTds ? "PWD" : "");
    if (kind == DriverKind::FreeTds) {
        if (const std::string key = FreeTdsReadsOtherwise(checked); !key.empty()) {
            checked.clear();
            error = WithArgument(IDS_READ_DIFFERENTLY, key);
            return false;
        }
    }
    return true;
}

bool QrConnectsThroughWideCall(const std::string& checked) {
    return KindOf(DriverOf(checked)) == DriverKind::FreeTds;
}

std::string QrRefusedConnectLength(const std::string& given) {
    return given.size() > kMaxConnectLength ? WithArgument(IDS_TOO_LONG, std::to_string(kMaxConnectLength))
                                            : std::string();
}
