#include "database/sheet/xlsx_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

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

bool DateToDayNumber(int year, int month, int day, double& dayNumber) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int y, m, d;
    CivilFromDays(days, y, m, d);
    if (y != year || m != month || d != day) return false;
    dayNumber = static_cast<double>(days - kDay0);
    return true;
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
    for (uint32_t c = 0; c < names.size(); ++c) {
        names[c] = GetCell(m_firstRow, c).GetText();
        if (names[c].empty()) names[c] = "F" + std::to_string(c + 1);
    }
    return names;
}

uint32_t Sheet::GetRecordCount() const {
    if (m_rows.empty() || m_rows.back().m_row <= m_firstRow) return 0;
    return m_rows.back().m_row - m_firstRow;
}

uint32_t Sheet::CountTitleRows() const {
    // The number of filled cells most rows of the table have.
    std::map<size_t, size_t> rowsOf;
    for (const SheetRow& row : m_rows)
        if (row.m_row >= m_firstRow) ++rowsOf[row.m_cells.size()];
    size_t full = 0, most = 0;
    for (const auto& [cells, rows] : rowsOf)
        if (rows > most || (rows == most && cells > full)) {
            most = rows;
            full = cells;
        }
    if (most < 2) return 0;
    // A row with more than half of them is the table's (a field-name row may leave a cell or two empty).
    for (const SheetRow& row : m_rows)
        if (row.m_row >= m_firstRow && row.m_cells.size() * 2 > full) return row.m_row - m_firstRow;
    return 0;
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

const Sheet* Workbook::FindTable(const std::string& name) const {
    for (const Sheet& s : m_sheets)
        if (s.GetTableName() == name || s.m_name == name) return &s;
    return nullptr;
}

}  // namespace qrsheet
