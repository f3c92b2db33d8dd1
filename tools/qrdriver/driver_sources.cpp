// The driver's sources of the provider layer: the table of a workbook, an Access file or an ODBC source,
// and what the driver tells of a workbook's sheet.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "common/utf8.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/oledb/sheet_notes.h"
#include "database/sheet/xls_reader.h"
#include "database/sheet/xlsx_reader.h"
#include "input/file_types.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "join/sql_names.h"
#include "tools/qrdriver/driver_parts.h"

namespace qrdriver {

std::string ProviderErrorText(const std::string& records) {
    std::string out;
    size_t at = 0;
    while (at < records.size()) {
        const size_t heading = records.find("Source ", at);
        const size_t colon = heading == std::string::npos ? heading : records.find(" : \n", heading);
        if (colon == std::string::npos || records.find('\n', heading) != colon + 3) {
            out += records.substr(at);
            break;
        }
        out += records.substr(at, heading - at);
        if (!out.empty() && out.back() != '\n') out += '\n';
        at = colon + 4;
    }
    return out;
}

std::vector<std::string> TablesOfName(const std::string& table, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    const std::string prefix = table + kQrOleDbSeparator;
    for (const std::string& candidate : names)
        if (candidate.size() > prefix.size() && candidate.compare(0, prefix.size(), prefix) == 0 &&
            candidate.find(kQrOleDbSeparator, prefix.size()) == std::string::npos)
            found.push_back(candidate);
    return found;
}

// A workbook, an Access file or an ODBC source is read through the provider layer as the join model of one
// of its tables: the sheet or table that --table names, else the first one. A sheet is named without its
// "$". `name` is the file, or the ODBC connect string without its passwords.
bool ChooseTable(CQr2InputResult& context, const std::string& name, const std::string& initString,
                 ProviderSource source, const QrDriverOptions& options, QrDriverResult& r) {
    const bool workbook = source == ProviderSource::Workbook;
    const std::string kind = workbook                           ? "workbook"
                             : source == ProviderSource::Access ? "Access file"
                                                                : "ODBC source";
    const std::string item = workbook ? "sheet" : "table";
    const std::string article = workbook ? "a " : "an ";
    // Messages show a connect string's beginning only: one from a document may be of any length.
    const std::string named = source == ProviderSource::Odbc ? ShownConnectBeginning(name) : name;
    auto shown = [&](const std::string& table) {
        return workbook && !table.empty() && table.back() == '$' ? table.substr(0, table.size() - 1) : table;
    };
    auto tables = std::make_unique<COleDbRelatedTableList>(name);
    tables->m_strConnect = initString;
    std::vector<std::string> names, queries;
    try {
        tables->Connect();
        tables->ListTables(names);
        if (source == ProviderSource::Access && tables->GetDatabase()) {
            OleDbNameLists lists;
            tables->GetDatabase()->ListTablesAndViews(lists, nullptr);
            queries = lists.viewNames;
            // Names beginning with "~" (~sq_f..., ~sq_r...) are the hidden queries Access keeps for the
            // record sources of its forms and reports, not queries of the user's.
            std::erase_if(names, [](const std::string& table) { return !table.empty() && table[0] == '~'; });
        }
    } catch (const CDBException& e) {
        Fail(r, 1,
             "Cannot open \"" + named + "\" as " + article + kind + ": " + ProviderErrorText(e.m_strError));
        return false;
    }
    // The named sheets or tables (several are joined), else the first one.
    std::vector<std::string> chosen;
    for (std::string table : options.tables) {
        if (workbook && !table.empty() && table.back() != '$') table += '$';
        chosen.push_back(table);
    }
    if (chosen.empty() && !names.empty()) chosen.push_back(names.front());
    if (chosen.empty()) {
        Fail(r, 2, "The " + kind + " \"" + named + "\" has no " + item + ".");
        return false;
    }
    // An Access file's saved queries are listed with the tables but cannot be read here.
    auto isQuery = [&](const std::string& table) {
        return std::find(queries.begin(), queries.end(), table) != queries.end();
    };
    auto listing = [&](bool withQueries) {
        std::string list;
        for (const std::string& table : names)
            if (withQueries || !isQuery(table))
                list += (list.empty() ? "" : ", ") + shown(table) + (isQuery(table) ? " (saved query)" : "");
        return list;
    };
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (std::find(names.begin(), names.end(), chosen[i]) != names.end()) continue;
        if (!workbook) {
            const std::vector<std::string> found = TablesOfName(chosen[i], names);
            if (found.size() == 1) {
                chosen[i] = found.front();
                continue;
            }
            if (found.size() > 1) {
                std::string list;
                for (const std::string& table : found) list += (list.empty() ? "" : ", ") + table;
                Fail(r, 2,
                     "The " + kind + " \"" + named + "\" has a table \"" + chosen[i] +
                         "\" in more than one schema: " + list + ". Name it with its schema.");
                return false;
            }
        }
        Fail(r, 2,
             "The " + kind + " \"" + named + "\" has no " + item + " \"" +
                 (i < options.tables.size() ? options.tables[i] : chosen[i]) + "\"; its " + item +
                 "s: " + listing(true) + ".");
        return false;
    }
    for (const std::string& table : chosen)
        if (isQuery(table)) {
            Fail(r, 2,
                 "\"" + table + "\" of the " + kind + " \"" + named +
                     "\" is a saved query, which cannot be read here; its tables: " + listing(false) + ".");
            return false;
        }
    try {
        if (!tables->SetSelectedTables(chosen)) {
            Fail(r, 1, "A " + item + " of \"" + named + "\" has no column.");
            return false;
        }
    } catch (const CDBException& e) {
        Fail(r, 1,
             "Cannot open \"" + named + "\" as " + article + kind + ": " + ProviderErrorText(e.m_strError));
        return false;
    }
    // Several tables are joined by their fields of equal names and joinable types.
    if (chosen.size() > 1) {
        tables->AutoDetectRelations();
        if (tables->HasUnjoinedTable()) {
            Fail(r, 2,
                 "The " + item +
                     "s cannot be joined: each of them needs a field of the same name and kind as a "
                     "field of another one.");
            return false;
        }
    }
    context.SetRelatedTables(std::move(tables));
    return true;
}

std::string ShownConnectBeginning(const std::string& connect) {
    constexpr size_t kShown = 200;  // characters
    const size_t bytes = QrUtf8PrefixBytes(connect, kShown);
    return bytes < connect.size() ? connect.substr(0, bytes) + "\u2026" : connect;
}

// The ODBC connect string as it may be shown: without "ODBC;" and without passwords.
std::string ShownConnect(const std::string& connect) {
    return QrStripPasswords(connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect);
}

CSheetNotes SheetNotes(const std::string& path, const QrDriverOptions& options) {
    if (!options.odbc.empty()) return {};
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty() || QrFileTypes().GetSourceType(extension) != QrSourceOleDb) return {};
    return QrReadSheetNotes(path, options.tables.empty() ? std::string() : options.tables.front(),
                            options.skip, true);
}

}  // namespace qrdriver
