// The workbook model shared by the spreadsheet readers (.xlsx and .xls): a workbook is a list of sheets,
// each sheet a sparse grid of typed cells. A sheet is offered as a table whose first row names the fields;
// its table name is the sheet name followed by "$" and its table type "SYSTEM TABLE", the names that stored
// documents use for worksheets.
//
// Plain values: build once, then safe to read from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exceptions.h"

namespace qrsheet {

// Largest sheet the readers accept (the limits of the current spreadsheet format); a cell reference past
// them marks the file as damaged.
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

enum class CellKind { Empty, Text, Number, Boolean, Date };

// One cell. A date keeps its day number counted from 1899-12-30 (the fraction is the time of day) in
// m_number; a boolean keeps 0 or 1 there; a text keeps its UTF-8 text in m_text.
struct Cell {
    CellKind m_kind = CellKind::Empty;
    double m_number = 0;
    std::string m_text;

    // The value as a text: the text itself, a number in its shortest C-locale form, "1"/"0" for a boolean,
    // a date as DDMMYYYY; an empty cell gives "".
    std::string GetText() const;
};

struct SheetCell {
    uint32_t m_column = 0;
    Cell m_cell;
};

struct SheetRow {
    uint32_t m_row = 0;              // 0-based row number in the sheet
    std::vector<SheetCell> m_cells;  // ascending columns, empty cells left out
};

struct Sheet {
    std::string m_name;
    // The name documents saved by earlier versions of the program use for this sheet, where it had another
    // (the one worksheet of a lone BIFF4 or older worksheet file was "Worksheet"); empty when none.
    std::string m_formerName;
    std::vector<SheetRow> m_rows;  // ascending row numbers, empty rows left out
    // The row of the field names (0-based); the rows above it (titles, notes) are no part of the table.
    uint32_t m_firstRow = 0;
    // The cells (row, column; 0-based) that hold a formula saved without its value, in the order of the
    // rows: the program computes no formulas, so they read as empty cells.
    std::vector<std::pair<uint32_t, uint32_t>> m_uncomputed;
    // The cells (row, column; 0-based) that hold an error value (#DIV/0!, #N/A and the like), in the order
    // of the rows: they read as empty cells.
    std::vector<std::pair<uint32_t, uint32_t>> m_errors;
    // The cells (row, column; 0-based) that hold a number no double holds (infinity, not-a-number, a value
    // beyond the largest double), in the order of the rows: they read as empty cells.
    std::vector<std::pair<uint32_t, uint32_t>> m_outOfRange;
    // The text each of those cells is written with where the workbook writes numbers as texts (.xlsx: "INF",
    // "1e309"), one per entry of m_outOfRange; empty where it keeps their bits (.xls).
    std::vector<std::string> m_outOfRangeTexts;

    // The cell at (row, column) or an empty one.
    const Cell& GetCell(uint32_t row, uint32_t column) const;

    // The table view: the field names are the texts of the first row up to its last non-empty cell (an
    // empty name in between becomes "F" + its 1-based column number, a name that repeats one to its left,
    // in any case, takes the first free suffix "_2", "_3", ...); the records are the rows after it.
    std::vector<std::string> GetFieldNames() const;
    // Rows after the first row to the last non-empty row, less the footer (CountFooterRows).
    uint32_t GetRecordCount() const;
    // How many rows from the first row on stand before the table's field names (titles, notes, empty
    // rows); 0 when the first row is the table's. Where columns of the table hold numbers or dates, the
    // names are the row directly above the first record that has one of them, whatever the rows above
    // hold (a row of values directly above a full row of names over the records, such as column numbers,
    // is no record); in a table of texts only, they are the first row with more than half as many filled
    // cells as most rows of the table.
    uint32_t CountTitleRows() const;
    // Rows at the end of the sheet that are notes below the table, not records: the trailing rows of a few
    // text cells each (at most half as many as most rows), judged as one block with words among them,
    // that an empty row parts from the records or that put text into a column of numbers or dates. Rows
    // of missing-value codes alone ("NA", "-") at the top of the block stay records. Counted from the last
    // record to the last row.
    uint32_t CountFooterRows() const;
    // The cells of record i (0-based), as many as there are field names.
    std::vector<Cell> GetRecord(uint32_t record) const;

    std::string GetTableName() const { return m_name + "$"; }
    // Whether `table` names this sheet: its name, its table name, or (where it has one) its former name or
    // that name followed by "$".
    bool IsNamed(const std::string& table) const;
    // The table name a stored statement uses for this sheet: its former one where `statementNames`
    // answers true for that and not for the current one, else the current one.
    template <class Names>
    std::string TableNameIn(Names statementNames) const {
        if (!m_formerName.empty() && !statementNames(GetTableName()) && statementNames(m_formerName + "$"))
            return m_formerName + "$";
        return GetTableName();
    }

private:
    const SheetRow* FindRow(uint32_t row) const;
    // The number of filled cells most rows from the first row on have; 0 when fewer than two rows agree.
    size_t CountTableCells() const;
    // Per column, whether the rows with more than half of `full` cells hold mostly numbers, dates or truth
    // values there.
    std::vector<bool> FindTypedColumns(size_t full) const;
};

struct Workbook {
    std::vector<Sheet> m_sheets;

    // The sheet whose table name (sheet name + "$") or plain name is the given one, or else whose former
    // name (Sheet::IsNamed) is, or null.
    const Sheet* FindTable(const std::string& name) const;
};

// A workbook that cannot be read: the message names the file and what is wrong with it.
class SheetError : public CDBException {
public:
    explicit SheetError(const std::string& message) : CDBException(message) { m_bOwnHeading = true; }
};

// The day number (from 1899-12-30) of a workbook's date serial number: serial numbers count from
// 1904-01-01 in the 1904 date system, and in the 1900 system from 1899-12-31 before the fictitious
// 1900-02-29.
double SerialToDayNumber(double serial, bool date1904);
// Whether a date serial number names a day of the calendar a date holds (up to 9999-12-31; a serial below
// 1, a time of day without a day, included). One outside it is no date the workbook shows.
bool IsDateSerial(double serial, bool date1904);

// Converts a calendar date to its day number from 1899-12-30; false when the date does not exist.
bool DateToDayNumber(int year, int month, int day, double& dayNumber);

// Whether a number format code shows a date or a time: it holds a day, month, year, hour or second letter
// outside quoted text, escaped characters and bracketed colour or condition sections.
bool IsDateFormatCode(std::string_view code);
// Whether a built-in number format (by its number) shows a date or a time.
bool IsBuiltInDateFormat(uint64_t id);

}  // namespace qrsheet
