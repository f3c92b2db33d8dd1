// Reads an .xls workbook into the workbook model: every worksheet with its texts, numbers and dates.
//
// The workbook stream ("Workbook", or "Book" of older files) is taken from the compound file, or the file is
// the stream itself (a lone BIFF2 to BIFF4 worksheet). BIFF8 and BIFF5 workbooks and BIFF2 to BIFF4
// worksheets are read: numbers (NUMBER, RK, MULRK, INTEGER), texts (LABEL, LABELSST with the shared-string
// table, RSTRING; texts of BIFF5 and older in the workbook's code page), truth values as the numbers 0 and
// 1, and the results the workbook stores for its formulas: numbers, dates, texts (the STRING record after
// the formula) and truth values. A number whose cell format shows a date is a date. An error value reads
// as an empty cell the sheet lists, and so does a formula saved without its result; a number that is no
// finite one (infinity, not-a-number) reads as an empty cell the sheet lists too. Blank and merged cells
// read as empty.
//
// Every length and offset in the file is checked against the bytes the file has: a record that runs past
// them ends the stream, a cell record too short for its fields or past the format's 256 columns is left
// out, a text that runs past its records is left out. A chain of sectors that comes back on itself, or a
// list of sheets that names one sheet twice, is damage; each record is read once, so the time is linear in
// the file's size. The cells kept and their texts (a shared text is counted for each cell that names it)
// are held to the bounds every workbook reader shares (database/sheet/workbook_bounds.h): past them the
// workbook is refused with a message that says which.
//
// A file that holds no workbook stream, or whose stream does not begin as a workbook, is refused with a
// SheetError naming the file; a file that cannot be read throws CFileException.
//
// Free functions without shared state: safe to call from several threads.
#pragma once

#include <string>

#include "database/sheet/xlsx_sheet.h"

namespace qrsheet {

// The worksheets of the file; with `table`, only the sheet whose name or table name ("name$") it is (none
// when the workbook has no such sheet).
Workbook ReadXlsFile(const std::string& path, const std::string& table = {});
// The workbook of a file's bytes; `name` names the file in messages.
Workbook ReadXlsBytes(const std::string& file, const std::string& name, const std::string& table = {});

}  // namespace qrsheet
