/*
 * Turns a provider string into an ordered list of name and value entries and back, and derives
 * from that list which backend, file and skipped rows apply. Parsing fills the list, lookups and
 * edits compare names in lower case, and both text forms come from one joining routine that
 * differs only in whether passwords are kept. The workbook and Access builders start from an empty
 * list, so the order of their Set calls is the order of the text. The remaining functions need no
 * list: they pick quote characters, map provider types to categories and categories to source
 * kinds, and build or split display names joined by the shared separator.
 */
#include "database/oledb/oledb_init_string.h"

#include <algorithm>
#include <cctype>

#include "common/numtext.h"
#include "common/stringtable.h"
#include "database/odbc/odbc_connect.h"

namespace {

// Folds byte by byte, so a letter stored in several bytes is not folded as one. The cast to
// unsigned char is needed because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text made only of blanks leaves b equal to e and gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

// Compares with letter case, unlike StartsWithNoCase. The size test comes first because the
// subtraction would wrap around for a tail longer than the text.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Quotes only where Parse would otherwise cut or trim the value: a;b"c becomes "a;b""c". An
// apostrophe also forces quoting, since a leading one would be read as an opening quote. An empty
// value stays bare, and testing that first keeps front() and back() off an empty string.
std::string FormatValue(const std::string& value) {
    const bool plain = value.find_first_of(";\"'") == std::string::npos &&
                       (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
    if (plain) return value;
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// Matches whole entry names only. A password nested in the extended properties is not an entry of
// its own, so Join handles it separately.
bool IsPasswordEntry(const std::string& name) {
    const std::string n = Lower(name);
    return n == "password" || n == "jet oledb:database password";
}

}  // namespace

// Scans once from left to right with i as the only position; each round consumes one entry and its
// ";". Entries keep their order, and repeated names are all stored, of which Get later sees the
// first.
COleDbInitString COleDbInitString::Parse(const std::string& text) {
    COleDbInitString result;
    size_t i = 0;
    while (i < text.size()) {
        // The name runs to the first "=" ("==" stands for an "=" inside the name).
        std::string name;
        while (i < text.size()) {
            if (text[i] == '=') {
                // For "a==b=c" the pair adds one "=" to the name and the scan goes on, giving the
                // name "a=b" and the value "c".
                if (i + 1 < text.size() && text[i + 1] == '=') {
                    name += '=';
                    i += 2;
                    continue;
                }
                break;
            }
            if (text[i] == ';') break;
            name += text[i++];
        }
        if (i >= text.size() || text[i] == ';') {
            // Blank pieces, as in ";;" or after a final ";", are skipped; only a piece with text
            // but no "=" is an error.
            if (!Trim(name).empty())
                throw COleDbException("The provider string has an entry without a value: \"" + Trim(name) +
                                      "\".");
            ++i;
            continue;
        }
        ++i;  // the "="
        while (i < text.size() && IsBlank(text[i])) ++i;
        std::string value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == quote) {
                    // A doubled quote stands for one, so 'it''s' reads as it's. The other kind of
                    // quote needs no doubling and is taken as an ordinary character.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            // Reaching the end of the text also ends the loop above, so the flag is what tells a
            // closed value from an unfinished one.
            if (!closed)
                throw COleDbException("The provider string has an unclosed quote in the value of \"" +
                                      Trim(name) + "\".");
            while (i < text.size() && IsBlank(text[i])) ++i;
            if (i < text.size() && text[i] != ';')
                throw COleDbException("The provider string has text after the quoted value of \"" +
                                      Trim(name) + "\".");
        } else {
            while (i < text.size() && text[i] != ';') value += text[i++];
            // Only unquoted values are trimmed; blanks inside quotes belong to the value.
            value = Trim(value);
        }
        // At the end of the text this steps one past the size, which the outer loop's test accepts
        // as finished.
        ++i;  // the ";"
        result.m_entries.push_back({Trim(name), value});
    }
    return result;
}

namespace {

// Writes the entries in stored order. Without the password, password entries are dropped whole,
// while the extended properties stay with their password attributes taken out.
std::string Join(const std::vector<COleDbInitString::Entry>& entries, bool withPassword) {
    std::string out;
    for (const COleDbInitString::Entry& e : entries) {
        if (!withPassword && IsPasswordEntry(e.name)) continue;
        std::string value = e.value;
        // The value here is itself a connect string with its own attributes. For example,
        // "DSN=a;PWD=b" shrinks to "DSN=a;" and then to "DSN=a"; a final ";" that the stored value
        // already had is kept.
        if (!withPassword && Lower(e.name) == "extended properties") {
            value = QrRemoveConnectAttribute(QrRemoveConnectAttribute(value, "PWD"), "Password");
            // Removing the last attribute leaves its separator behind.
            if (!value.empty() && value.back() == ';' && (e.value.empty() || e.value.back() != ';'))
                value.pop_back();
        }
        // The separator goes before each entry but the first, so the text does not end in an added
        // ";". Testing out is enough because even an entry with empty parts writes its "=".
        if (!out.empty()) out += ';';
        std::string name;
        for (char c : e.name) name += c == '=' ? std::string("==") : std::string(1, c);
        out += name + "=" + FormatValue(value);
    }
    return out;
}

}  // namespace

std::string COleDbInitString::GetText() const {
    return Join(m_entries, true);
}

std::string COleDbInitString::GetStorableText() const {
    return Join(m_entries, false);
}

// The first match wins when a name is repeated. An absent entry and an empty one look alike here;
// Has tells them apart.
std::string COleDbInitString::Get(const std::string& name) const {
    for (const Entry& e : m_entries)
        if (Lower(e.name) == Lower(name)) return e.value;
    return {};
}

bool COleDbInitString::Has(const std::string& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return Lower(e.name) == Lower(name); });
}

// Changes the first match, the one Get reads, and keeps its position and the spelling of its name.
// Later duplicates stay as they are.
void COleDbInitString::Set(const std::string& name, const std::string& value) {
    for (Entry& e : m_entries)
        if (Lower(e.name) == Lower(name)) {
            e.value = value;
            return;
        }
    m_entries.push_back({name, value});
}

// Erases every entry of that name, not just the first; otherwise a later duplicate would surface
// in Get.
void COleDbInitString::Remove(const std::string& name) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return Lower(e.name) == Lower(name); }),
                    m_entries.end());
}

// Providers are matched by prefix, so a version suffix as in "MSDASQL.1" does not matter. The
// driver name must equal the constant exactly, letter case included; any other driver under
// MSDASQL goes to ODBC. A missing provider gives Unknown.
QrOleDbBackend QrGetOleDbBackend(const COleDbInitString& init) {
    const std::string provider = Lower(init.Get("Provider"));
    if (StartsWithNoCase(provider, "msdasql")) {
        const std::string driver = QrConnectValue(init.Get("Extended Properties"), "DRIVER");
        return driver == kQrSpreadsheetDriver ? QrOleDbBackend::Spreadsheet : QrOleDbBackend::Odbc;
    }
    if (StartsWithNoCase(provider, "microsoft.jet.oledb") ||
        StartsWithNoCase(provider, "microsoft.ace.oledb"))
        return QrOleDbBackend::Jet;
    return QrOleDbBackend::Unknown;
}

std::string QrGetProviderFileName(const COleDbInitString& init) {
    const std::string provider = Lower(init.Get("Provider"));
    if (StartsWithNoCase(provider, "msdasql")) return "MSDASQL.DLL";
    // Must be tested before the general Jet prefix below, which also matches this version.
    if (StartsWithNoCase(provider, "microsoft.jet.oledb.3.51")) return "MSJTOR35.DLL";
    if (StartsWithNoCase(provider, "microsoft.jet.oledb")) return "MSJETOLEDB40.DLL";
    if (StartsWithNoCase(provider, "microsoft.ace.oledb")) return "ACEOLEDB.DLL";
    return {};
}

// Every backend but the spreadsheet one, ODBC included, answers with its "Data Source" entry,
// which may be empty.
std::string QrGetProviderFilePath(const COleDbInitString& init) {
    if (QrGetOleDbBackend(init) == QrOleDbBackend::Spreadsheet)
        return QrConnectValue(init.Get("Extended Properties"), "DBQ");
    return init.Get("Data Source");
}

// Two layers of quoting apply: the path is braced for the inner connect string, then GetText
// encloses the whole properties value in quotes because it contains ";".
std::string QrWorkbookInitString(const std::string& path, uint32_t skipRows) {
    const std::string dbq = QrIsPlainConnectValue(path) ? path : QrBraceConnectValue(path);
    COleDbInitString init;
    init.Set("Provider", "MSDASQL.1");
    std::string properties = std::string("DRIVER={") + kQrSpreadsheetDriver + "};DSN=;DBQ=" + dbq;
    // Zero rows write no attribute, and QrWorkbookSkipRows reads its absence as 0.
    if (skipRows > 0) properties += ";SKIPROWS=" + std::to_string(skipRows);
    init.Set("Extended Properties", properties);
    return init.GetText();
}

uint32_t QrWorkbookSkipRows(const COleDbInitString& init) {
    const std::string text = QrConnectValue(init.Get("Extended Properties"), "SKIPROWS");
    uint32_t rows = 0;
    // Text that does not parse and numbers from 1048576 up give 0 rather than an error or a
    // clamped value; 1048575 is the largest accepted.
    if (text.empty() || !QrParseUInt32(text, rows) || rows >= 1048576) return 0;
    return rows;
}

std::string QrAccessInitString(const std::string& path, const std::string& password) {
    // The length test keeps the subtraction from wrapping on short paths. A path that is just
    // ".accdb" has exactly 6 characters and so takes the Jet branch.
    const bool ace = path.size() > 6 && Lower(path.substr(path.size() - 6)) == ".accdb";
    COleDbInitString init;
    if (ace) {
        init.Set("Provider", "Microsoft.ACE.OLEDB.12.0");
        // An empty password still writes a "Password=" entry. The two branches set their entries
        // in different orders, and that order shows in the returned text.
        init.Set("Password", password);
        init.Set("User ID", "Admin");
        init.Set("Data Source", path);
    } else {
        init.Set("Provider", "Microsoft.Jet.OLEDB.4.0");
        init.Set("Data Source", path);
        init.Set("User ID", "Admin");
        init.Set("Password", password);
    }
    return init.GetText();
}

void QrOleDbQuoteCharacters(const std::optional<std::string>& literalQuote, const std::string& dbmsName,
                            const std::string& providerFile, std::string& prefix, std::string& suffix) {
    // A literal that is present but empty still decides: both characters become empty and the DBMS
    // name is not consulted.
    if (literalQuote) {
        prefix = suffix = *literalQuote;
        return;
    }
    const std::string dbms = Upper(dbmsName);
    if (dbms == "MS JET") {
        prefix = suffix = "`";
        return;
    }
    if (dbms == "MICROSOFT SQL SERVER") {
        prefix = "[";
        suffix = "]";
        return;
    }
    // These DBMS names count only when reached through MSDASQL. In any other case the arguments
    // keep what the caller put in them, so they must be initialized before the call.
    if (Upper(providerFile) == "MSDASQL.DLL" &&
        (dbms == "TEXT" || dbms == "EXCEL" || dbms == "ACCESS" || dbms == "DBASE"))
        prefix = suffix = "`";
}

// Several types share a category: 131 gives 5, which QrOleDbSourceKind turns into 1, a number. A
// type not listed gives 0, the same answer as binary.
int QrOleDbColumnCategory(int providerType) {
    switch (providerType) {
        case 2:
        case 16:
            return 7;
        case 3:
        case 18:
        case 19:
        case 136:
            return 6;
        case 4:
            return 8;
        case 5:
        case 14:
        case 131:
            return 5;
        case 20:
        case 21:
            return 10;
        case 6:
            return 3;
        case 7:
        case 64:
        case 133:
        case 134:
        case 135:
        case 137:
            return 4;
        case 8:
        case 72:
        case 129:
        case 130:
        case 132:
            return 9;
        case 11:
            return 1;
        case 17:
            return 2;
        default:
            return 0;
    }
}

// Covers every category from 0 to 10 that QrOleDbColumnCategory can return, so the default serves
// only values from elsewhere.
int QrOleDbSourceKind(int category) {
    switch (category) {
        case 1:
            return 0;
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
            return 1;
        case 4:
            return 3;
        case 0:
        case 2:
        case 3:
        case 9:
            return 2;
        default:
            return 0;
    }
}

// Nothing separates the records, so a second "Source" follows directly on the first description
// unless that ends in a line break.
std::string QrOleDbErrorMessage(const std::vector<QrOleDbErrorRecord>& records) {
    if (records.empty()) return "Unspecified error";
    std::string out;
    for (const QrOleDbErrorRecord& r : records) out += "Source " + r.source + " : \n" + r.description;
    return out;
}

// With "dbo" in the list, "Orders :: dbo" becomes "Orders" and schema "dbo". The comparison
// respects letter case, and list order decides when several schemas fit: for "t :: a :: b", an
// earlier "b" leaves "t :: a".
bool QrOleDbFindTable(std::string& displayName, std::string& schema,
                      const std::vector<std::string>& schemas) {
    for (const std::string& s : schemas) {
        if (s.empty()) continue;
        const std::string tail = kQrOleDbSeparator + s;
        // Strictly longer, so that a match cannot leave an empty table name.
        if (displayName.size() > tail.size() && EndsWith(displayName, tail)) {
            displayName.erase(displayName.size() - tail.size());
            schema = s;
            return true;
        }
    }
    return false;
}

// displayNames and entrySchemas run in parallel: the same index describes the same entry, so both
// must grow together.
QrOleDbSourceEntries QrOleDbBuildSourceEntries(const std::string& catalog, const std::string& dataSourceName,
                                               const std::vector<std::string>& tableSchemas,
                                               const std::vector<std::string>& viewSchemas) {
    QrOleDbSourceEntries out;
    const std::string label = catalog.empty() ? dataSourceName : catalog + kQrOleDbSeparator + dataSourceName;
    out.displayNames.push_back(label);
    out.entrySchemas.emplace_back();
    // Tables come before views and repeats are dropped, so schemas keep the order in which they
    // are first seen.
    for (const std::vector<std::string>* list : {&tableSchemas, &viewSchemas})
        for (const std::string& s : *list)
            if (std::find(out.schemaList.begin(), out.schemaList.end(), s) == out.schemaList.end())
                out.schemaList.push_back(s);
    if (out.schemaList.size() > 1) {
        // With catalog "Sales", source "srv" and schemas "dbo" and "hr", the label is "Sales ::
        // srv". The first entry gets the loaded text in front, followed by "dbo :: Sales :: srv"
        // and "hr :: Sales :: srv".
        out.displayNames.front() = QrLoadString(65064) + kQrOleDbSeparator + label;
        for (const std::string& s : out.schemaList) {
            out.displayNames.push_back(s + kQrOleDbSeparator + label);
            out.entrySchemas.push_back(s);
        }
    }
    // Gives callers at least one element to work with, even when no table or view was listed.
    if (out.schemaList.empty()) out.schemaList.emplace_back();
    return out;
}
