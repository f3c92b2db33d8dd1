#include "join/sql_names.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"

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

namespace {
// Calls `visit` with each attribute of a connect string: attributes are separated by ";" outside braces
// (a braced value may hold ";"). The name is trimmed and lower-cased; `equals` is the position of its "="
// in the attribute (npos without one).
template <typename Visit>
void ForEachConnectAttribute(const std::string& connect, Visit visit) {
    size_t start = 0;
    while (true) {
        size_t end = start;
        bool braced = false;
        while (end < connect.size() && (braced || connect[end] != ';')) {
            if (connect[end] == '{') braced = true;
            if (connect[end] == '}') braced = false;
            ++end;
        }
        const bool last = end >= connect.size();
        if (last) end = connect.size();
        const std::string attribute = connect.substr(start, end - start);
        const size_t equals = attribute.find('=');
        std::string name = attribute.substr(0, equals);
        const size_t b = name.find_first_not_of(" \t");
        name = b == std::string::npos ? std::string() : name.substr(b);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const bool secret = equals != std::string::npos &&
                            (name == "pwd" || name == "password" || name == "jet oledb:database password");
        visit(attribute, equals, secret);
        if (last) break;
        start = end + 1;
    }
}

std::string JoinAttributes(const std::vector<std::string>& attributes) {
    std::string out;
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (i) out += ';';
        out += attributes[i];
    }
    return out;
}
}  // namespace

std::string QrStripPasswords(const std::string& connect) {
    // A password attribute is dropped whole (name and value).
    std::vector<std::string> kept;
    ForEachConnectAttribute(connect, [&](const std::string& attribute, size_t, bool secret) {
        if (!secret) kept.push_back(attribute);
    });
    return JoinAttributes(kept);
}

std::string QrMaskPasswords(const std::string& connect) {
    std::vector<std::string> attributes;
    ForEachConnectAttribute(connect, [&](const std::string& attribute, size_t equals, bool secret) {
        attributes.push_back(secret ? attribute.substr(0, equals + 1) + "***" : attribute);
    });
    return JoinAttributes(attributes);
}
