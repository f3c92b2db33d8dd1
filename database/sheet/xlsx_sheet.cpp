#include "database/sheet/xlsx_sheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace qrsheet {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr int64_t kDay0 = -25569;  // 1899-12-30 counted from 1970-01-01

const Cell kEmptyCell;

}  // namespace

double SerialToDayNumber(double serial, bool date1904) {
    if (date1904) return serial + 1462;
    return serial < 60 && serial >= 1 ? serial + 1 : serial;
}

bool IsDateSerial(double serial, bool date1904) {
    // 9999-12-31 is day number 2958465; its time of day runs to the next.
    return serial >= 0 && SerialToDayNumber(serial, date1904) < 2958466;
}

bool DateToDayNumber(int year, int month, int day, double& dayNumber) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int y, m, d;
    CivilFromDays(days, y, m, d);
    if (y != year || m != month || d != day) return false;
    dayNumber = static_cast<double>(days - kDay0);
    return true;
}

bool IsDateFormatCode(std::string_view code) {
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            // Elapsed-time sections ([h], [mm], [ss]) are times; colours and conditions are not.
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                                   inner[0] == 's' || inner[0] == 'S'))
                return true;
            i = close;
        } else if (std::strchr("dDmMyYhHsS", c) != nullptr && c != '\0') {
            return true;
        }
    }
    return false;
}

bool IsBuiltInDateFormat(uint64_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

std::string Cell::GetText() const {
    switch (m_kind) {
        case CellKind::Empty:
            return {};
        case CellKind::Text:
            return m_text;
        case CellKind::Boolean:
            return m_number != 0 ? "1" : "0";
        case CellKind::Number: {
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf, m_number);
            return std::string(buf, res.ptr);
        }
        case CellKind::Date: {
            if (!std::isfinite(m_number) || std::fabs(m_number) > 3e6) return "000000";
            int y, m, d;
            CivilFromDays(static_cast<int64_t>(std::floor(m_number)) + kDay0, y, m, d);
            if (y < 1 || y > 9999) return "000000";
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d%02d%04d", d, m, y);
            return buf;
        }
    }
    return {};
}

const SheetRow* Sheet::FindRow(uint32_t row) const {
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                     [](const SheetRow& r, uint32_t n) { return r.m_row < n; });
    return it != m_rows.end() && it->m_row == row ? &*it : nullptr;
}

const Cell& Sheet::GetCell(uint32_t row, uint32_t column) const {
    const SheetRow* r = FindRow(row);
    if (r == nullptr) return kEmptyCell;
    const auto it = std::lower_bound(r->m_cells.begin(), r->m_cells.end(), column,
                                     [](const SheetCell& c, uint32_t n) { return c.m_column < n; });
    return it != r->m_cells.end() && it->m_column == column ? it->m_cell : kEmptyCell;
}

std::vector<std::string> Sheet::GetFieldNames() const {
    std::vector<std::string> names;
    const SheetRow* first = FindRow(m_firstRow);
    if (first == nullptr || first->m_cells.empty()) return names;
    names.resize(first->m_cells.back().m_column + 1);
    // Names compare without regard to case, as the statements that read the table name columns.
    const auto folded = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    std::set<std::string> taken;
    for (uint32_t c = 0; c < names.size(); ++c) {
        names[c] = GetCell(m_firstRow, c).GetText();
        if (names[c].empty()) names[c] = "F" + std::to_string(c + 1);
        taken.insert(folded(names[c]));
    }
    // A name that repeats one to its left takes the first free suffix "_2", "_3", ...
    std::set<std::string> seen;
    for (std::string& name : names) {
        if (seen.insert(folded(name)).second) continue;
        for (int k = 2;; ++k) {
            const std::string other = name + "_" + std::to_string(k);
            if (taken.count(folded(other)) == 0) {
                name = other;
                break;
            }
        }
        taken.insert(folded(name));
        seen.insert(folded(name));
    }
    return names;
}

uint32_t Sheet::GetRecordCount() const {
    if (m_rows.empty() || m_rows.back().m_row <= m_firstRow) return 0;
    return m_rows.back().m_row - m_firstRow - CountFooterRows();
}

namespace {

bool IsTypedCell(const Cell& cell) {
    return cell.m_kind == CellKind::Number || cell.m_kind == CellKind::Date ||
           cell.m_kind == CellKind::Boolean;
}

}  // namespace

size_t Sheet::CountTableCells() const {
    std::map<size_t, size_t> rowsOf;
    for (const SheetRow& row : m_rows)
        if (row.m_row >= m_firstRow) ++rowsOf[row.m_cells.size()];
    size_t full = 0, most = 0;
    for (const auto& [cells, rows] : rowsOf)
        if (rows > most || (rows == most && cells > full)) {
            most = rows;
            full = cells;
        }
    return most < 2 ? 0 : full;
}

std::vector<bool> Sheet::FindTypedColumns(size_t full) const {
    // Per column: cells of numbers, dates or truth values, and cells of text, in the rows of the table's
    // width (a title or a note holds fewer cells and has no say).
    std::map<uint32_t, std::pair<size_t, size_t>> counts;
    uint32_t width = 0;
    for (const SheetRow& row : m_rows) {
        if (row.m_row < m_firstRow || row.m_cells.size() * 2 <= full) continue;
        for (const SheetCell& c : row.m_cells) {
            auto& [typed, text] = counts[c.m_column];
            ++(IsTypedCell(c.m_cell) ? typed : text);
            width = std::max(width, c.m_column + 1);
        }
    }
    std::vector<bool> typed(width, false);
    for (const auto& [column, count] : counts) typed[column] = count.first > count.second;
    return typed;
}

uint32_t Sheet::CountTitleRows() const {
    const size_t full = CountTableCells();
    if (full == 0) return 0;
    const std::vector<bool> typed = FindTypedColumns(full);
    const auto inTypedColumn = [&](const SheetCell& c) {
        return c.m_column < typed.size() && typed[c.m_column];
    };
    // Where some columns hold numbers or dates, the table's first record is the first row of its width with
    // such a value in such a column, and its field names are the row above it: rows above that one are
    // titles and notes, however many cells they fill.
    if (std::find(typed.begin(), typed.end(), true) != typed.end()) {
        const auto isRecord = [&](const SheetRow& row) {
            return row.m_cells.size() * 2 > full &&
                   std::any_of(row.m_cells.begin(), row.m_cells.end(),
                               [&](const SheetCell& c) { return inTypedColumn(c) && IsTypedCell(c.m_cell); });
        };
        // A row of names fills at least two cells, none of them a number or a date.
        const auto isNames = [](const SheetRow* row) {
            return row != nullptr && row->m_cells.size() >= 2 &&
                   std::none_of(row->m_cells.begin(), row->m_cells.end(),
                                [](const SheetCell& c) { return IsTypedCell(c.m_cell); });
        };
        const SheetRow* above = nullptr;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const SheetRow& row = m_rows[i];
            if (row.m_row < m_firstRow || !isRecord(row)) {
                if (row.m_row >= m_firstRow) above = &row;
                continue;
            }
            if (isNames(above)) return above->m_row - m_firstRow;
            // A row of values directly above a full row of names over a record (columns numbered by
            // formulas) stands above the table too: the names below it are the table's.
            const SheetRow* next = i + 1 < m_rows.size() ? &m_rows[i + 1] : nullptr;
            if (next != nullptr && next->m_row == row.m_row + 1 && isNames(next) &&
                next->m_cells.size() * 2 > full && i + 2 < m_rows.size() && isRecord(m_rows[i + 2])) {
                above = &row;
                continue;
            }
            // Without names the record row is the first row.
            return row.m_row - m_firstRow;
        }
    }
    // A table of texts only: a row with more than half of the cells is the table's (a field-name row may
    // leave a cell or two empty).
    for (const SheetRow& row : m_rows)
        if (row.m_row >= m_firstRow && row.m_cells.size() * 2 > full) return row.m_row - m_firstRow;
    return 0;
}

uint32_t Sheet::CountFooterRows() const {
    if (m_rows.empty() || m_rows.back().m_row <= m_firstRow) return 0;
    const size_t full = CountTableCells();
    if (full == 0) return 0;
    // The trailing rows that could be notes: few cells (at most half as many as most rows), every one a
    // text. They are judged as one block, however short the text of each row ("too!").
    const auto fewTexts = [&](const SheetRow& row) {
        return row.m_cells.size() * 2 <= full &&
               std::all_of(row.m_cells.begin(), row.m_cells.end(),
                           [](const SheetCell& c) { return c.m_cell.m_kind == CellKind::Text; });
    };
    // A word: five characters or more, or two parts parted by a blank.
    const auto word = [](const SheetCell& c) {
        const std::string& text = c.m_cell.m_text;
        const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        return first != std::string::npos &&
               (last - first >= 4 || text.substr(first, last - first).find(' ') != std::string::npos);
    };
    // A code that marks a missing value: no letter at all ("-", "?"), or one of the usual markers.
    const auto code = [](const SheetCell& c) {
        std::string text = c.m_cell.m_text;
        std::erase(text, ' ');
        static const std::set<std::string> kMarkers = {"NA",   "N/A",  "#N/A", "NaN",
                                                       "NULL", "null", "None", "n/a"};
        return kMarkers.count(text) > 0 || std::none_of(text.begin(), text.end(), [](char ch) {
                   const auto b = static_cast<unsigned char>(ch);
                   return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80;
               });
    };
    size_t first = m_rows.size();
    while (first > 0 && m_rows[first - 1].m_row > m_firstRow + 1 && fewTexts(m_rows[first - 1])) --first;
    // Rows of codes alone ("NA", "-") at the top of the block are records with missing values.
    while (first < m_rows.size() &&
           std::all_of(m_rows[first].m_cells.begin(), m_rows[first].m_cells.end(), code))
        ++first;
    // A block of notes holds words somewhere.
    if (std::none_of(
            m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.end(),
            [&](const SheetRow& row) { return std::any_of(row.m_cells.begin(), row.m_cells.end(), word); }))
        return 0;
    if (first == m_rows.size() || first == 0 || m_rows[first - 1].m_row <= m_firstRow) return 0;
    // They are a footer when an empty row parts them from the records, or when they put text into a column
    // whose records hold numbers or dates (as records they would turn that column into text).
    bool footer = m_rows[first].m_row > m_rows[first - 1].m_row + 1;
    if (!footer) {
        const std::vector<bool> typed = FindTypedColumns(full);
        for (size_t r = first; r < m_rows.size() && !footer; ++r)
            for (const SheetCell& c : m_rows[r].m_cells)
                if (c.m_column < typed.size() && typed[c.m_column]) footer = true;
    }
    return footer ? m_rows.back().m_row - m_rows[first - 1].m_row : 0;
}

std::vector<Cell> Sheet::GetRecord(uint32_t record) const {
    const size_t width = GetFieldNames().size();
    std::vector<Cell> cells(width);
    const SheetRow* r = FindRow(m_firstRow + record + 1);
    if (r == nullptr) return cells;
    for (const SheetCell& c : r->m_cells)
        if (c.m_column < width) cells[c.m_column] = c.m_cell;
    return cells;
}

bool Sheet::IsNamed(const std::string& table) const {
    return table == m_name || table == GetTableName() ||
           (!m_formerName.empty() && (table == m_formerName || table == m_formerName + "$"));
}

const Sheet* Workbook::FindTable(const std::string& name) const {
    for (const Sheet& s : m_sheets)
        if (s.GetTableName() == name || s.m_name == name) return &s;
    for (const Sheet& s : m_sheets)
        if (s.IsNamed(name)) return &s;
    return nullptr;
}

}  // namespace qrsheet
