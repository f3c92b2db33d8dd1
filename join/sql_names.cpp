#include "join/sql_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "join/connect_reading.h"

namespace {

constexpr uint32_t IDS_NAME_REFUSED = 65301;  // The name "%1" cannot be used in a query of this data source.

std::string NameRefusedText(const std::string& name) {
    std::string text = QrLoadString(IDS_NAME_REFUSED);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace

void QrSplitOwnerName(const std::string& name, std::string& table, std::string& owner) {
    const size_t p = name.find(" :: [");
    if (!name.empty() && name.back() == ']' && p != std::string::npos && p > 0) {
        table = name.substr(0, p);
        owner = name.substr(p + 5, name.size() - p - 6);
    } else {
        table = name;
        owner.clear();
    }
}

std::string QrQuoteIdentifier(const std::string& name, const std::string& prefix, const std::string& suffix) {
    const bool none = (prefix.empty() || prefix == " ") && (suffix.empty() || suffix == " ");
    if (none) {
        for (unsigned char c : name) {
            if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c == ' ' || c == '.'))
                throw CDBException(NameRefusedText(name));
        }
        return name;
    }
    std::string out = prefix;
    if (suffix.empty()) {
        out += name;
        return out;
    }
    size_t pos = 0;
    while (pos < name.size()) {
        const size_t hit = name.find(suffix, pos);
        if (hit == std::string::npos) {
            out.append(name, pos, std::string::npos);
            break;
        }
        out.append(name, pos, hit - pos);
        out += suffix;
        out += suffix;
        pos = hit + suffix.size();
    }
    return out + suffix;
}

std::string QrSqliteNumberItem(const std::string& column, const std::string& alias) {
    if (column.find_first_of("'\";?{}") != std::string::npos ||
        alias.find_first_of("'\";?{}") != std::string::npos)
        return {};
    // The item itself holds none of those characters either: "%!.18g" is written as char(37,33,46,49,56,103)
    // and the names of the kinds as typeof(1) and typeof(0.5), so the driver scans the statement as it scans
    // the one that selects the column as it stands. An infinity (x - x gives NULL) is left out.
    return "CASE WHEN typeof(" + column + ") = typeof(1) THEN " + column + " WHEN typeof(" + column +
           ") = typeof(0.5) AND " + column + " - " + column + " = 0 THEN printf(char(37,33,46,49,56,103)," +
           column + ") END AS " + alias;
}

std::string QrSqliteKindItems(const std::string& column) {
    return "typeof(" + column + "),CAST(" + column + " AS TEXT)";
}

bool QrSqliteNumberItemEmpties(const std::string& kind, const std::string& text, std::string& shown) {
    if (kind == "blob") {
        shown = "(binary data)";
        return true;
    }
    if (kind != "text" && !(kind == "real" && (text == "Inf" || text == "-Inf"))) return false;
    shown = text;
    return true;
}

namespace {
bool IsPasswordName(const std::string& text, size_t begin, size_t end) {
    while (begin < end && QrIsConnectBlank(text[begin])) ++begin;
    while (end > begin && QrIsConnectBlank(text[end - 1])) --end;
    std::string name = text.substr(begin, end - begin);
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name == "pwd" || name == "password" || name == "jet oledb:database password";
}

// The passwords of a connect string as every reader that acts on it takes them (the driver manager,
// psqlODBC, FreeTDS, a driver that reads no braces), and its attributes as the driver manager reads them.
// A password whose end the readers may take differently (a brace or a quote in a value not braced whole, a
// brace never closed, text after the closing brace) hides everything after its name.
struct PasswordReading {
    struct Attribute {
        size_t begin = 0;
        size_t keyEnd = 0;
        size_t end = 0;
        bool password = false;  // the driver manager reads it as a password attribute
    };
    struct Value {
        size_t begin = 0;  // the value as one reader takes it
        size_t end = 0;
        size_t nameBegin = 0;  // the password attribute's name
        size_t nameEnd = 0;
    };
    std::vector<Attribute> attributes;
    std::vector<Value> values;
    size_t hiddenFrom = std::string::npos;  // everything after this is hidden
    Value hider;                            // the password that hides it
    size_t restAt = 0;  // where the text after the last attribute that holds no "=" begins (or the length)

    explicit PasswordReading(const std::string& connect) {
        auto note = [&](const QrConnectSpan& span) {
            if (IsPasswordName(connect, span.begin, span.keyEnd))
                values.push_back({span.valueBegin, span.end, span.begin, span.keyEnd});
        };
        restAt = QrScanAsDriverManager(connect, [&](const QrConnectSpan& span) {
            const bool password = IsPasswordName(connect, span.begin, span.keyEnd);
            attributes.push_back({span.begin, span.keyEnd, span.end, password});
            if (!password) return;
            note(span);
            const std::string written = connect.substr(span.valueBegin, span.end - span.valueBegin);
            const size_t first = written.find_first_not_of(" \t");
            const bool quoted =
                first != std::string::npos && (written[first] == '"' || written[first] == '\'');
            const bool unclear = span.braced ? !span.closed || span.followed
                                             : quoted || written.find_first_of("{}") != std::string::npos;
            if (unclear && span.keyEnd < hiddenFrom) {
                hiddenFrom = span.keyEnd;
                hider = values.back();
            }
        });
        std::vector<QrConnectSpan> psql;
        QrReadAsPsqlOdbc(connect, psql);
        for (const std::vector<QrConnectSpan>& reading :
             {psql, QrReadAsFreeTds(connect), QrReadWithoutBraces(connect)})
            for (const QrConnectSpan& span : reading) note(span);
        // Text without "=" after a password ("PWD=secret1;secret2") is what is left of a password written
        // with a ";" and without braces: it is the password's too, never shown.
        // So is the name of an attribute right after a password that holds a ";" ("PWD=a;b;UID=u" gives the
        // name "b;UID").
        if (restAt < connect.size() && !attributes.empty() && attributes.back().password)
            values.push_back({restAt, connect.size(), attributes.back().begin, attributes.back().keyEnd});
        for (size_t i = 1; i < attributes.size(); ++i) {
            const Attribute& a = attributes[i];
            const Attribute& password = attributes[i - 1];
            if (password.password &&
                connect.substr(a.begin, a.keyEnd - a.begin).find(';') != std::string::npos)
                values.push_back({a.begin, a.keyEnd, password.begin, password.keyEnd});
        }
    }

    // The password whose value [from, to) meets (an empty value meets the place it stands at), or that hides
    // it; null when there is none.
    const Value* Holding(size_t from, size_t to) const {
        if (hiddenFrom != std::string::npos && to > hiddenFrom + 1) return &hider;
        for (const Value& v : values)
            if (from < std::max(v.end, v.begin + 1) && v.begin < to) return &v;
        return nullptr;
    }
    // Whether the whole attribute is to go (a password reaches into its name) or only its value.
    bool Hidden(const Attribute& a) const { return a.begin > hiddenFrom || Holding(a.begin, a.keyEnd); }
    bool Secret(const Attribute& a) const { return a.password || Hidden(a) || Holding(a.keyEnd, a.end); }
    bool RestShown(size_t length) const { return restAt >= length || !Holding(restAt, length); }
};

}  // namespace

std::string QrStripPasswords(const std::string& connect) {
    // The text as it stands without the password attributes (name, value and the ";" after them) and
    // without anything after a hidden attribute.
    const PasswordReading reading(connect);
    std::string out;
    size_t at = 0;
    bool cut = false;  // the text ended with a password dropped
    for (const PasswordReading::Attribute& a : reading.attributes) {
        if (reading.Hidden(a)) {
            out.append(connect, at, a.begin - at);
            cut = true;
            break;
        }
        if (!reading.Secret(a)) continue;
        out.append(connect, at, a.begin - at);
        at = a.end < connect.size() && connect[a.end] == ';' ? a.end + 1 : a.end;
        cut = at >= connect.size();
    }
    if (cut) {
        while (!out.empty() && (QrIsConnectBlank(out.back()) || out.back() == ';')) out.pop_back();
        return out;
    }
    return out +
           connect.substr(at, (reading.RestShown(connect.size()) ? connect.size() : reading.restAt) - at);
}

std::string QrMaskPasswords(const std::string& connect) {
    // The text as it stands, each password's value replaced; nothing after a hidden attribute.
    const PasswordReading reading(connect);
    std::string out;
    size_t at = 0;
    for (const PasswordReading::Attribute& a : reading.attributes) {
        if (reading.Hidden(a)) return out;
        out.append(connect, at, a.begin - at);
        if (reading.Secret(a))
            out.append(connect, a.begin, a.keyEnd + 1 - a.begin).append("***");
        else
            out.append(connect, a.begin, a.end - a.begin);
        at = a.end;
    }
    // What follows the last attribute: the separators, and the text without "=" unless it is a password's.
    return out +
           connect.substr(at, (reading.RestShown(connect.size()) ? connect.size() : reading.restAt) - at);
}

std::string QrPasswordHolding(const std::string& connect, size_t begin, size_t end) {
    const PasswordReading reading(connect);
    const PasswordReading::Value* v = reading.Holding(begin, end);
    if (!v) return {};
    size_t b = v->nameBegin, e = v->nameEnd;
    while (b < e && QrIsConnectBlank(connect[b])) ++b;
    while (e > b && QrIsConnectBlank(connect[e - 1])) --e;
    return connect.substr(b, e - b);
}
