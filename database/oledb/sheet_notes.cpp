// What a reader tells of a workbook's sheet besides its values.
#include "database/oledb/sheet_notes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "database/oledb/oledb_database.h"
#include "database/sheet/xls_reader.h"
#include "database/sheet/xlsx_reader.h"
#include "input/text_guess.h"

// Turns what a workbook reader found on one sheet into sentences for the user and, on request, a
// list of the cells that read as empty. Control runs one way: the path picks a reader, the table
// name picks a sheet, the skip count is written into that sheet's m_firstRow, and QrSheetNotesOf
// does the rest from the sheet alone. There, a title above the table ends the work early;
// otherwise the footer, the emptied cells and the column sentences follow in that order. An
// exception at either level gives empty notes instead of reaching the caller.
QrSheetNotes QrReadSheetNotes(const std::string& path, const std::string& table, int skip, bool listEmptied) {
    try {
        // The extension is lower-cased, so "Book.XLS" goes to the .xls reader; whatever is not
        // ".xls" goes to the .xlsx reader. The cast to unsigned char is needed because tolower is
        // undefined for negative values, which bytes of a non-ASCII name can be.
        std::string lower = std::filesystem::path(path).extension().string();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        qrsheet::Workbook book =
            lower == ".xls" ? qrsheet::ReadXlsFile(path, table) : qrsheet::ReadXlsxFile(path, table);
        // A name that matches no sheet gives no notes: the first sheet stands in only when no name
        // was asked for.
        const qrsheet::Sheet* found = table.empty() ? nullptr : book.FindTable(table);
        if (!found && table.empty() && !book.m_sheets.empty()) found = &book.m_sheets.front();
        if (!found) return {};
        // (The workbook's own sheet, not a copy: a large sheet is held once.)
        qrsheet::Sheet& chosen = book.m_sheets[static_cast<size_t>(found - book.m_sheets.data())];
        // Row indexes count from 0, so a skip of 2 makes index 2, the user's row 3, the first row
        // looked at. It must be set before the call below, which takes its skip from this field.
        chosen.m_firstRow = static_cast<uint32_t>(skip);
        return QrSheetNotesOf(chosen, listEmptied);
    } catch (...) {
        // The readers report an unreadable or refused workbook by throwing, and notes are only an
        // addition to the reading, so a failure here ends in none.
        return {};
    }
}

// Works only from the sheet and its m_firstRow, which has to be set by now. The title check comes
// first because the later steps take row m_firstRow as the field names and the rows after it as
// records; with a title there, their counts and names would be wrong, so that branch returns
// alone.
QrSheetNotes QrSheetNotesOf(const qrsheet::Sheet& sheet, bool listEmptied) {
    QrSheetNotes notes;
    const auto skip = static_cast<int>(sheet.m_firstRow);
    try {
        if (const uint32_t titles = sheet.CountTitleRows(); titles > 0) {
            // A row of numbers as full as the field names below it numbers the columns: it is no title.
            const uint32_t namesRow = sheet.m_firstRow + titles;
            // `names` becomes the count of filled cells in the field names' row, `numbers` that of
            // the fullest row above it holding nothing but numbers. An empty row passes all_of
            // too, but adds only a size of 0.
            size_t names = 0, numbers = 0;
            for (const qrsheet::SheetRow& row : sheet.m_rows) {
                if (row.m_row == namesRow) names = row.m_cells.size();
                if (row.m_row >= sheet.m_firstRow && row.m_row < namesRow &&
                    std::all_of(row.m_cells.begin(), row.m_cells.end(), [](const qrsheet::SheetCell& c) {
                        return c.m_cell.m_kind == qrsheet::CellKind::Number;
                    }))
                    numbers = std::max(numbers, row.m_cells.size());
            }
            // Without names > 0, a names row absent from m_rows would compare 0 >= 0 and pass as
            // numbered columns.
            const bool full = names > 0 && numbers >= names;
            // The suggested skip counts from the top of the sheet, so it includes the rows already
            // skipped. With 2 skipped and 1 title row, namesRow is index 3: the text says row 4
            // and advises --skip 3.
            notes.titleRows =
                "The first " + std::to_string(titles) + (titles == 1 ? " row" : " rows") + " of sheet \"" +
                sheet.m_name + "\"" + (skip > 0 ? " after the " + std::to_string(skip) + " skipped" : "") +
                (full ? (titles == 1 ? " stands" : " stand") + std::string(" above the field names in row ") +
                            std::to_string(namesRow + 1) + " (column numbers?)"
                      : (titles == 1 ? " holds" : " hold") +
                            std::string(" fewer filled cells than the table below (a title?)")) +
                "; --skip " + std::to_string(skip + static_cast<int>(titles)) + " leaves " +
                (titles == 1 ? "it" : "them") + " out.";
            return notes;
        }
        if (const uint32_t footer = sheet.CountFooterRows(); footer > 0) {
            // Rows are numbered from 1 for the user; the footer runs from the row after the last record
            // to the last row.
            const uint32_t last = sheet.m_rows.back().m_row + 1;
            // With the last stored row at index 11 and a footer of 3, last is 12 and first is 10,
            // giving "Rows 10 to 12".
            const uint32_t first = last - footer + 1;
            // Counts stored rows, not the span: if nothing is stored for row 11 of rows 10 to 12,
            // the sentence speaks of 2 notes.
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
        // Stays empty unless listEmptied is set, which leaves the sorting and copying below
        // nothing to do.
        std::vector<QrSheetEmptied> emptied;
        const std::vector<QrSheetColumn> columns =
            QrSheetColumns(sheet, names.size(), listEmptied ? &emptied : nullptr);
        // The records are the rows from m_firstRow + 1 to m_firstRow + records; the checks below
        // use this window to leave out the names row and whatever lies after the last record.
        const uint32_t records = sheet.GetRecordCount();
        // Formulas saved without their value and error values read as empty cells too, in any column.
        const auto listCells = [&](const std::vector<std::pair<uint32_t, uint32_t>>& cells, const char* text,
                                   QrEmptiedReason reason) {
            // Records are numbered from 1 here: with m_firstRow 2, row index 5 is record 3. The
            // column check also protects names[e.column] further down.
            for (const auto& [row, c] : cells)
                if (listEmptied && row > sheet.m_firstRow && row <= sheet.m_firstRow + records &&
                    c < names.size())
                    emptied.push_back({row - sheet.m_firstRow, c, text, reason});
        };
        listCells(sheet.m_uncomputed, "(a formula without its value)", QrEmptiedReason::NoFormulaValue);
        listCells(sheet.m_errors, "(an error value)", QrEmptiedReason::ErrorValue);
        // A number no double holds is no number, as the same text in a text file is: with its text where
        // the workbook writes one.
        for (size_t k = 0; k < sheet.m_outOfRange.size(); ++k) {
            // The texts run parallel to the cells by index k but may be fewer; the .xls reader
            // fills in none, so its cells get the general wording.
            const auto [row, c] = sheet.m_outOfRange[k];
            if (listEmptied && row > sheet.m_firstRow && row <= sheet.m_firstRow + records &&
                c < names.size())
                emptied.push_back({row - sheet.m_firstRow, c,
                                   k < sheet.m_outOfRangeTexts.size()
                                       ? sheet.m_outOfRangeTexts[k]
                                       : std::string("(a number out of range)"),
                                   QrEmptiedReason::NoNumber});
        }
        // The entries were appended source by source, while the result is promised in record
        // order. Being stable, the sort keeps entries for one cell in the order they were added.
        std::stable_sort(emptied.begin(), emptied.end(),
                         [](const QrSheetEmptied& a, const QrSheetEmptied& b) {
                             return a.record != b.record ? a.record < b.record : a.column < b.column;
                         });
        // The text bytes are summed first so that room can be reserved once for the whole list.
        size_t textBytes = 0;
        for (const QrSheetEmptied& e : emptied) textBytes += e.text.size();
        notes.emptied.Reserve(emptied.size(), textBytes);
        for (const QrSheetEmptied& e : emptied)
            notes.emptied.Add({e.record, names[e.column], e.text, e.reason, static_cast<uint32_t>(e.column)});
        // Swapping with an empty vector gives the memory back before the next pass over the cells;
        // clear() would keep the capacity.
        std::vector<QrSheetEmptied>().swap(emptied);
        // One list per column, of marker texts with their counts.
        std::vector<std::vector<std::pair<std::string, size_t>>> markers(names.size());
        // The records' rows as they stand (record r is row m_firstRow + 1 + r), their cells in place.
        for (const qrsheet::SheetRow& row : sheet.m_rows) {
            if (row.m_row <= sheet.m_firstRow || row.m_row > sheet.m_firstRow + records) continue;
            for (const qrsheet::SheetCell& cell : row.m_cells)
                if (cell.m_column < names.size() && cell.m_cell.m_kind == qrsheet::CellKind::Text &&
                    QrIsMissingMarker(cell.m_cell.m_text))
                    QrCountMarker(markers[cell.m_column], cell.m_cell.m_text);
        }
        // Listed cells of the records (formulas saved without their value, error values, numbers out of
        // range), by column, with the first row of each.
        const auto byColumn = [&](const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
            // Holds per column a count and the user's row number of the first cell listed. The
            // increment stands last in the condition, so cells outside the table are not counted,
            // and only the first one sets the row: indexes 6 and 9 give 2 and row 7.
            std::vector<std::pair<size_t, uint32_t>> counts(names.size());
            for (const auto& [row, c] : cells)
                if (row > sheet.m_firstRow && row <= sheet.m_firstRow + records && c < names.size() &&
                    counts[c].first++ == 0)
                    counts[c].second = row + 1;
            return counts;
        };
        const std::vector<std::pair<size_t, uint32_t>> uncomputed = byColumn(sheet.m_uncomputed);
        const std::vector<std::pair<size_t, uint32_t>> errors = byColumn(sheet.m_errors);
        const std::vector<std::pair<size_t, uint32_t>> outOfRange = byColumn(sheet.m_outOfRange);
        for (size_t c = 0; c < names.size(); ++c) {
            const QrSheetColumn& column = columns[c];
            const auto [formulas, formulaRow] = uncomputed[c];
            // Set before the branches for text columns, since these cells are emptied whatever the
            // column's type. Missing-value markers alone do not set it.
            notes.strays = notes.strays || formulas > 0 || errors[c].first > 0 || outOfRange[c].first > 0;
            if (formulas > 0)
                notes.markers.push_back(names[c] + ": " + std::to_string(formulas) +
                                        (formulas == 1 ? " cell holds" : " cells hold") +
                                        " a formula saved without its value (the first in row " +
                                        std::to_string(formulaRow) +
                                        "); formulas are not computed here, so " +
                                        (formulas == 1 ? "it is" : "they are") + " read as empty.");
            if (const auto [count, row] = errors[c]; count > 0)
                notes.markers.push_back(
                    names[c] + ": " + std::to_string(count) +
                    (count == 1 ? " cell holds an error value" : " cells hold error values") +
                    " such as #DIV/0! or #N/A (the first in row " + std::to_string(row) + "); " +
                    (count == 1 ? "it is" : "they are") + " read as empty.");
            if (const auto [count, row] = outOfRange[c]; count > 0)
                notes.markers.push_back(
                    names[c] + ": " + std::to_string(count) +
                    (count == 1 ? " cell holds a number" : " cells hold numbers") +
                    " out of range (infinite, not a number, beyond the largest number, or a date before 1900 "
                    "or after 9999; the first in row " +
                    std::to_string(row) + "); " + (count == 1 ? "it is" : "they are") + " read as empty.");
            const auto rows = [&] {
                std::string list;
                // Only some strays may be named: with 5 strays and 2 named, the text is `rows 4
                // ("x"), 9 ("y") and more.`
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
                // For example, "Amount read as text: 2 of its 50 values are no numbers: ...".
                // These cells keep their text, so `strays` is not touched.
                notes.markers.push_back(names[c] + " read as text: " + std::to_string(column.strays) +
                                        " of its " + std::to_string(column.values) + " values " +
                                        (column.strays == 1 ? "is no " + kind(column.mostly)
                                                            : "are no " + kind(column.mostly) + "s") +
                                        ": " + rows());
                continue;
            }
            // Text columns have to be gone by here, because the choice below calls whatever is
            // neither 5 nor 7 truth values.
            if (column.type == 130) continue;
            const std::string read = column.type == 5   ? " read as numbers: "
                                     : column.type == 7 ? " read as dates: "
                                                        : " read as truth values: ";
            if (!markers[c].empty() && column.type == 5) {
                std::string list;
                // Joins the markers as a sentence does: "3 values '-', 2 values '?' and 1 value
                // 'x'".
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
        // Drops what was gathered so far, so a caller gets the full notes or none, not a footer
        // without its column sentences.
        return {};
    }
    return notes;
}

