// Fuzz target: the check of connect strings from others (QrCheckConnectString) against models of the readers
// that act on them, the driver manager (unixODBC), psqlODBC and FreeTDS, written here apart from the check.
//
// The bytes are a connect string, checked read-only and for writing. Whenever the check passes a string:
// - the string it gives the driver manager holds no NUL, and both models split it into the same attributes;
//   each of them is one the program opens a source with (or a logging switch at its off value), its value
//   plain, a driver's name or a password braced;
// - every attribute either model finds in the string given is one the check passed: its name among the
//   given string's, with the same value (a SQLite source, opened through a string built from its file, only
//   has its names compared).
// - when FreeTDS is the driver, its reading of the string given to it finds the same attributes and values
//   as the driver manager's, no password holding "}" and no log file.
// The drivers' settings are a configuration of this target's own: the drivers PostgreSQL Unicode, SQLite3
// and FreeTDS, the data sources "pg" (PostgreSQL) and "lite" (SQLite3, a file of its own).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/odbc/odbc_connect.h"
#include "fuzz/fuzz_support.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // name, value as written

// Written before the first ODBC call (the driver manager keeps the folder it first found) into one folder
// that every run shares: libFuzzer ends a process without its cleanup. Each file is written under a name of
// this process's and then renamed, so that runs side by side never read a file half written.
void WriteSettings() {
    static const bool written = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qr_fuzz_odbc";
        std::filesystem::create_directories(dir);
        auto write = [&](const char* name, const std::string& text) {
            const std::filesystem::path part = dir / (std::string(name) + "." + std::to_string(getpid()));
            std::ofstream(part) << text;
            std::filesystem::rename(part, dir / name);
        };
        write("odbcinst.ini",
              "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n[SQLite3]\nDriver=libsqlite3odbc.so\n"
              "[FreeTDS]\nDriver=libtdsodbc.so\n");
        write("odbc.ini", "[pg]\nDriver=PostgreSQL Unicode\n[lite]\nDriver=SQLite3\nDatabase=" +
                              (dir / "lite.db").string() + "\n");
        write("lite.db", "");
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        return true;
    }();
    (void)written;
}

bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// unixODBC: blanks and ";" skipped, the name up to "=", a value braced when "{" follows the "=" directly
// (to the first "}" not doubled, or the end), else up to ";". Reading stops at a name without "=".
Pairs DriverManagerModel(const char* p) {
    Pairs out;
    for (;;) {
        while (*p && (Space(*p) || *p == ';')) ++p;
        const char* name = p;
        while (*p && *p != '=') ++p;
        if (!*p) return out;
        std::string key(name, p);
        const char* value = ++p;
        if (*p == '{') {
            ++p;
            while (*p && (*p != '}' || p[1] == '}')) p += *p == '}' ? 2 : 1;
            if (*p == '}') ++p;
        } else {
            while (*p && *p != ';') ++p;
        }
        out.emplace_back(key, std::string(value, p));
    }
}

// psqlODBC: strtok at ";", a piece without "=" passed over, the name up to its "=" (blanks kept); a value
// opening with "{" joins later pieces until a "}" not doubled stands before ";" or the end. Works on a
// copy with the NULs strtok would write, as the driver does. False for a string the driver refuses.
bool PsqlOdbcModel(const std::string& text, Pairs& out) {
    std::vector<char> s(text.begin(), text.end());
    s.push_back('\0');
    char* const term = s.data() + text.size();
    char* restart = s.data();  // strtok's first argument, or null to go on
    char* saved = nullptr;     // strtok's saved position
    auto strtok = [&](char* from) -> char* {
        char* p = from ? from : saved;
        if (!p) return nullptr;
        while (*p == ';') ++p;
        if (!*p) {
            saved = nullptr;
            return nullptr;
        }
        char* token = p;
        while (*p && *p != ';') ++p;
        if (*p) {
            *p = '\0';
            saved = p + 1;
        } else {
            saved = p;
        }
        return token;
    };
    bool last = false;
    while (!last) {
        if (restart && restart >= term) break;
        char* pair = strtok(restart);
        restart = nullptr;
        if (!pair) break;
        char* equals = std::strchr(pair, '=');
        if (!equals) continue;
        *equals = '\0';
        const char* value = equals + 1;
        if (*value == '{') {
            char* delp = std::strchr(const_cast<char*>(value), '\0');
            if (delp >= term) {
                last = true;
            } else {
                const char* closep = std::strchr(value, '}');
                if (!(closep && closep[1] == '\0')) {
                    for (const char* from = value; from < term; closep = std::strchr(from, '}')) {
                        if (!closep) {
                            if (!delp) return false;
                            closep = std::strchr(delp + 1, '}');
                            if (!closep) return false;
                            *delp = ';';
                            delp = nullptr;
                        }
                        if (closep[1] == '}') {
                            from = closep + 2;
                            if (from >= term) break;
                            if (from == delp) {
                                *delp = ';';
                                delp = nullptr;
                            }
                            continue;
                        }
                        if (closep[1] == ';' || closep[1] == '\0' || delp == closep + 1) {
                            delp = const_cast<char*>(closep) + 1;
                            *delp = '\0';
                            restart = delp + 1;
                            if (restart + 1 >= term) last = true;
                            break;
                        }
                        return false;
                    }
                }
            }
        }
        out.emplace_back(pair, value);
    }
    return true;
}

// FreeTDS: ";" skipped, then blanks (" " only); the name up to "="; a value opening with "{" runs to the
// first
// "}" that a ";" follows, or to the end with its last "}" kept ("}}" is two braces); any other value up to
// ";". Reading stops at a name without "=" and at a NUL. The values as the driver takes them.
Pairs FreeTdsModel(const std::string& whole) {
    Pairs out;
    const char* p = whole.c_str();
    const char* const end = p + std::strlen(p);
    while (p < end) {
        while (p < end && *p == ';') ++p;
        const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
        if (!equals) break;
        while (p < equals && *p == ' ') ++p;
        std::string key(p, equals);
        p = equals + 1;
        const char* stop = nullptr;
        if (p < end && *p == '{') {
            ++p;
            for (const char* brace = p; (brace = static_cast<const char*>(
                                             std::memchr(brace, '}', static_cast<size_t>(end - brace))));
                 ++brace)
                if (brace + 1 != end && brace[1] == ';') {
                    stop = brace;
                    break;
                }
        } else {
            stop = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
        }
        if (!stop) stop = end;
        out.emplace_back(key, std::string(p, stop));
        p = stop;
        if (p >= end) break;
        if (*p == '}') ++p;
        ++p;
    }
    return out;
}

// A value with its braces taken off ("}}" read as "}") when it is braced.
std::string Unbraced(const std::string& written) {
    if (written.size() < 2 || written.front() != '{' || written.back() != '}') return written;
    std::string out;
    for (size_t i = 1; i + 1 < written.size(); ++i) {
        out += written[i];
        if (written[i] == '}' && written[i + 1] == '}') ++i;
    }
    return out;
}

bool Plain(const std::string& value) {
    return value.find_first_of(";{}") == std::string::npos;
}

// The attributes a source may be opened with (lower case), and the logging switches at their off values.
bool Allowed(const std::string& key, const std::string& value) {
    static const std::set<std::string> passed = {"driver",
                                                 "dsn",
                                                 "database",
                                                 "dbq",
                                                 "defaultdir",
                                                 "server",
                                                 "servername",
                                                 "port",
                                                 "uid",
                                                 "username",
                                                 "pwd",
                                                 "password",
                                                 "nocreat",
                                                 "usedeclarefetch",
                                                 "fetch",
                                                 "textaslongvarchar",
                                                 "boolsaschar",
                                                 "sslmode",
                                                 "readonly",
                                                 "protocol",
                                                 "fakeoidindex",
                                                 "showoidcolumn",
                                                 "rowversioning",
                                                 "showsystemtables",
                                                 "unknownsizes",
                                                 "maxvarcharsize",
                                                 "maxlongvarcharsize",
                                                 "unknownsaslongvarchar",
                                                 "parse",
                                                 "extrasystableprefixes",
                                                 "lfconversion",
                                                 "updatablecursors",
                                                 "trueisminus1",
                                                 "bi",
                                                 "byteaaslongvarbinary",
                                                 "useserversideprepare",
                                                 "lowercaseidentifier",
                                                 "d6",
                                                 "optionalerrors",
                                                 "fetchrefcursors",
                                                 "stepapi",
                                                 "timeout",
                                                 "syncpragma",
                                                 "notxn",
                                                 "shortnames",
                                                 "longnames",
                                                 "nowchar",
                                                 "fksupport",
                                                 "journalmode",
                                                 "bigint",
                                                 "jdconv"};
    if (passed.count(key)) return true;
    if (key == "commlog" || key == "debug" || key == "trace" || key == "mylog")
        return value.empty() || value == "0";
    return (key == "loadext" || key == "tracefile" || key == "tracedll" || key == "logdir" ||
            key == "dumpfile" || key == "dumpfileappend") &&
           value.empty();
}

void Check(const std::string& given, bool readOnly) {
    std::string checked, error;
    if (!QrCheckConnectString("", given, readOnly, checked, error)) {
        qrfuzz::Require(!error.empty());
        return;
    }
    qrfuzz::Require(checked.find('\0') == std::string::npos);
    const std::string text = given.compare(0, 5, "ODBC;") == 0 ? given.substr(5) : given;

    // The string handed on: one reading for both, only what a source is opened with.
    const Pairs handed = DriverManagerModel(checked.c_str());
    Pairs split;
    qrfuzz::Require(PsqlOdbcModel(checked, split));
    qrfuzz::Require(split == handed);
    for (const auto& [key, written] : handed) {
        const std::string lower = Lower(key);
        qrfuzz::Require(!key.empty() && !Space(key.front()) && Allowed(lower, written));
        if (lower == "driver" || lower == "pwd" || lower == "password")
            qrfuzz::Require(Plain(written) ||
                            (written.front() == '{' && written.back() == '}' && written.size() >= 2));
        else
            qrfuzz::Require(Plain(written));
    }

    // FreeTDS, when it is the driver, reads the string handed on as the driver manager does (its values
    // with their braces taken off), and never a log file.
    bool freeTds = false;
    for (const auto& [key, written] : handed)
        freeTds = freeTds || (Lower(key) == "driver" && Lower(Unbraced(written)) == "freetds");
    if (freeTds) {
        Pairs unbraced;
        for (const auto& [key, written] : handed) unbraced.emplace_back(key, Unbraced(written));
        const Pairs byFreeTds = FreeTdsModel(checked);
        qrfuzz::Require(byFreeTds == unbraced);
        for (const auto& [key, value] : byFreeTds) {
            qrfuzz::Require(Lower(key) != "dumpfile" && Lower(key) != "dumpfileappend");
            if (Lower(key) == "pwd" || Lower(key) == "password")
                qrfuzz::Require(value.find('}') == std::string::npos);
        }
    }

    // Every attribute either reader finds in the given string was passed on as it was given.
    qrfuzz::Require(text.find('\0') == std::string::npos);
    Pairs seen = DriverManagerModel(text.c_str());
    Pairs byDriver;
    if (PsqlOdbcModel(text, byDriver)) seen.insert(seen.end(), byDriver.begin(), byDriver.end());
    const bool built = checked.find("?mode=ro;NoCreat=1") != std::string::npos;
    for (auto [key, written] : seen) {
        key.erase(0, std::min(key.size(), key.find_first_not_of(" \t\n\v\f\r")));
        const std::string lower = Lower(key);
        const std::string value = Unbraced(written);
        qrfuzz::Require(Allowed(lower, value));
        // Logging switches are left out on purpose (psqlODBC's written again off, FreeTDS's never handed on).
        if (built || lower == "commlog" || lower == "debug" || lower == "dumpfile" ||
            lower == "dumpfileappend" || (lower == "dsn" && value.empty()))
            continue;
        const bool passedOn = std::any_of(handed.begin(), handed.end(), [&](const auto& h) {
            return Lower(h.first) == lower && Unbraced(h.second) == value;
        });
        qrfuzz::Require(passedOn);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2000) return 0;
    WriteSettings();
    const std::string given(reinterpret_cast<const char*>(data), size);
    Check(given, true);
    Check(given, false);
    return 0;
}
