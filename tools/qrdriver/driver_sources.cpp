// The driver's sources of the provider layer: the table of a workbook, an Access file or an ODBC source,
// and what the driver tells of a workbook's sheet.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "database/oledb/oledb_database.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/sheet/xls_reader.h"
#include "database/sheet/xlsx_reader.h"
#include "input/file_types.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_record_engine.h"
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
             "Cannot open \"" + name + "\" as " + article + kind + ": " + ProviderErrorText(e.m_strError));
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
        Fail(r, 2, "The " + kind + " \"" + name + "\" has no " + item + ".");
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
                     "The " + kind + " \"" + name + "\" has a table \"" + chosen[i] +
                         "\" in more than one schema: " + list + ". Name it with its schema.");
                return false;
            }
        }
        Fail(r, 2,
             "The " + kind + " \"" + name + "\" has no " + item + " \"" +
                 (i < options.tables.size() ? options.tables[i] : chosen[i]) + "\"; its " + item +
                 "s: " + listing(true) + ".");
        return false;
    }
    for (const std::string& table : chosen)
        if (isQuery(table)) {
            Fail(r, 2,
                 "\"" + table + "\" of the " + kind + " \"" + name +
                     "\" is a saved query, which cannot be read here; its tables: " + listing(false) + ".");
            return false;
        }
    try {
        if (!tables->SetSelectedTables(chosen)) {
            Fail(r, 1, "A " + item + " of \"" + name + "\" has no column.");
            return false;
        }
    } catch (const CDBException& e) {
        Fail(r, 1,
             "Cannot open \"" + name + "\" as " + article + kind + ": " + ProviderErrorText(e.m_strError));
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

// The ODBC connect string as it may be shown: without "ODBC;" and without passwords.
std::string ShownConnect(const std::string& connect) {
    return QrStripPasswords(connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect);
}

std::vector<QrDriverEmptied> TextEmptied(const std::string& path, const C_ASCII_File_Settings& definition) {
    std::vector<QrDriverEmptied> emptied;
    // The file is split twice over one index: as the reading splits it, which counts each value that is
    // no number (no date) of its column, and with those columns as text, which keeps the value's text.
    C_ASCII_File_Settings settings(definition);
    C_ASCII_File_Settings texts(definition);
    std::vector<std::pair<size_t, size_t>> checked;  // column, place in the split
    size_t imported = 0;
    for (size_t c = 0; c < settings.GetFieldCount(); ++c) {
        const C_ASCII_Field& field = settings.GetField(c);
        if (!field.IsImported()) continue;
        if (field.m_nKind == kAsciiNumeric || field.m_nKind == kAsciiDateDMY || field.m_nKind == kAsciiDateMDY) {
            checked.emplace_back(c, imported);
            texts.GetField(c).m_nKind = kAsciiCategorical;
        }
        ++imported;
    }
    if (checked.empty()) return emptied;
    settings.CountImportedFields();
    texts.CountImportedFields();
    CTextRecordEngine engine(settings);
    engine.OpenFile(path);
    engine.SetRegional(CTextRegional::ForDefinition(settings));
    CTextRecordEngine textEngine(texts, engine);
    std::vector<uint32_t> before(checked.size());
    const uint32_t records = engine.GetDataRecordCount();
    for (uint32_t r = 0; r < records; ++r) {
        for (size_t i = 0; i < checked.size(); ++i) before[i] = settings.GetField(checked[i].first).m_nUnrecognized;
        if (!engine.GetRecordFields(r)) continue;
        const std::vector<std::string>* values = nullptr;
        for (size_t i = 0; i < checked.size(); ++i) {
            const auto [column, at] = checked[i];
            if (settings.GetField(column).m_nUnrecognized == before[i]) continue;
            if (!values) values = textEngine.GetRecordFields(r);
            emptied.push_back({uint64_t{r} + 1, settings.GetField(column).m_strName,
                               values && at < values->size() ? (*values)[at] : std::string()});
        }
    }
    return emptied;
}

CSheetNotes SheetNotes(const std::string& path, const QrDriverOptions& options) {
    CSheetNotes notes;
    if (!options.odbc.empty()) return notes;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty() || QrFileTypes().GetSourceType(extension) != QrSourceOleDb) return notes;
    try {
        std::string lower = extension;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string table = options.tables.empty() ? std::string() : options.tables.front();
        const qrsheet::Workbook book =
            lower == ".xls" ? qrsheet::ReadXlsFile(path) : qrsheet::ReadXlsxFile(path, table);
        const qrsheet::Sheet* chosen = table.empty() ? nullptr : book.FindTable(table);
        if (!chosen && table.empty() && !book.m_sheets.empty()) chosen = &book.m_sheets.front();
        if (!chosen) return notes;
        qrsheet::Sheet sheet = *chosen;
        sheet.m_firstRow = static_cast<uint32_t>(options.skip);
        if (const uint32_t titles = sheet.CountTitleRows(); titles > 0) {
            notes.titleRows =
                "The first " + std::to_string(titles) + (titles == 1 ? " row" : " rows") + " of sheet \"" +
                sheet.m_name + "\"" +
                (options.skip > 0 ? " after the " + std::to_string(options.skip) + " skipped" : "") +
                (titles == 1 ? " holds" : " hold") +
                " fewer filled cells than the table below (a title?); --skip " +
                std::to_string(options.skip + static_cast<int>(titles)) + " leaves them out.";
            return notes;
        }
        if (const uint32_t footer = sheet.CountFooterRows(); footer > 0) {
            // Rows are numbered from 1 for the user; the footer runs from the row after the last record
            // to the last row.
            const uint32_t last = sheet.m_rows.back().m_row + 1;
            const uint32_t first = last - footer + 1;
            const auto filled =
                std::count_if(sheet.m_rows.begin(), sheet.m_rows.end(),
                              [&](const qrsheet::SheetRow& row) { return row.m_row + 1 >= first; });
            const std::string where = "sheet \"" + sheet.m_name + "\"";
            notes.footer = first == last ? "Row " + std::to_string(last) + " of " + where +
                                               " holds a note below the table, not a record; it is left out."
                                         : "Rows " + std::to_string(first) + " to " + std::to_string(last) +
                                               " of " + where + " hold " + std::to_string(filled) +
                                               (filled == 1 ? " note" : " notes") +
                                               " below the table, not records; they are left out.";
        }
        const std::vector<std::string> names = sheet.GetFieldNames();
        std::vector<QrSheetEmptied> emptied;
        const std::vector<QrSheetColumn> columns =
            QrSheetColumns(sheet, names.size(), options.emptiedCsv.empty() ? nullptr : &emptied);
        for (QrSheetEmptied& e : emptied)
            notes.emptied.push_back({e.record, names[e.column], std::move(e.text)});
        std::vector<std::vector<std::pair<std::string, size_t>>> markers(names.size());
        const uint32_t records = sheet.GetRecordCount();
        for (uint32_t r = 0; r < records; ++r) {
            const std::vector<qrsheet::Cell> cells = sheet.GetRecord(r);
            for (size_t c = 0; c < cells.size() && c < names.size(); ++c)
                if (cells[c].m_kind == qrsheet::CellKind::Text && QrIsMissingMarker(cells[c].m_text))
                    QrCountMarker(markers[c], cells[c].m_text);
        }
        // Formula cells saved without their value, by column, with the first row of each.
        std::vector<std::pair<size_t, uint32_t>> uncomputed(names.size());
        for (const auto& [row, c] : sheet.m_uncomputed)
            if (row > sheet.m_firstRow && row <= sheet.m_firstRow + records && c < names.size() &&
                uncomputed[c].first++ == 0)
                uncomputed[c].second = row + 1;
        for (size_t c = 0; c < names.size(); ++c) {
            const QrSheetColumn& column = columns[c];
            const auto [formulas, formulaRow] = uncomputed[c];
            if (formulas > 0)
                notes.markers.push_back(names[c] + ": " + std::to_string(formulas) +
                                        (formulas == 1 ? " cell holds" : " cells hold") +
                                        " a formula saved without its value (the first in row " +
                                        std::to_string(formulaRow) +
                                        "); formulas are not computed here, so " +
                                        (formulas == 1 ? "it is" : "they are") + " read as empty.");
            const auto rows = [&] {
                std::string list;
                for (size_t k = 0; k < column.namedStrays.size(); ++k)
                    list += std::string(k == 0 ? "" : ", ") + std::to_string(column.namedStrays[k].first) +
                            " (\"" + column.namedStrays[k].second + "\")";
                return std::string(column.namedStrays.size() == 1 ? "row " : "rows ") + list +
                       (column.strays > column.namedStrays.size() ? " and more." : ".");
            };
            const auto kind = [](int type) {
                return std::string(type == 5 ? "number" : type == 7 ? "date" : "truth value");
            };
            // A column of mostly one kind read as text says which cells made it text.
            if (column.type == 130 && column.mostly != 0) {
                notes.markers.push_back(names[c] + " read as text: " + std::to_string(column.strays) +
                                        " of its " + std::to_string(column.values) + " values " +
                                        (column.strays == 1 ? "is no " + kind(column.mostly)
                                                            : "are no " + kind(column.mostly) + "s") +
                                        ": " + rows());
                continue;
            }
            if (column.type == 130) continue;
            const std::string read = column.type == 5   ? " read as numbers: "
                                     : column.type == 7 ? " read as dates: "
                                                        : " read as truth values: ";
            if (!markers[c].empty() && column.type == 5) {
                std::string list;
                for (size_t k = 0; k < markers[c].size(); ++k) {
                    const auto& [marker, count] = markers[c][k];
                    list += std::string(k == 0                       ? ""
                                        : k + 1 == markers[c].size() ? " and "
                                                                     : ", ") +
                            std::to_string(count) + (count == 1 ? " value '" : " values '") + marker + "'";
                }
                notes.markers.push_back(names[c] + read + list + " mark missing values and are read as empty.");
            }
            // The texts among the column's values are read as empty, and named with their rows.
            if (column.strays > 0) {
                notes.strays = true;
                const bool one = column.strays == 1;
                const std::string what = kind(column.type);
                notes.markers.push_back(
                    names[c] + read + std::to_string(column.strays) +
                    (one ? " value is no " + what + " and is" : " values are no " + what + "s and are") +
                    " read as empty: " + rows());
            }
        }
    } catch (...) {
        return {};
    }
    return notes;
}

}  // namespace qrdriver
