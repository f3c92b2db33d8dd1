// Reads an .xls workbook (BIFF5/BIFF8, through freexl) into the workbook model: every worksheet with its
// texts, numbers and dates. freexl reports booleans as integers, so they read as numbers 0 and 1. The
// results the workbook stores for its formulas (which freexl does not read) are read from the formula
// records: numbers, dates, texts and truth values (as 0 and 1); an error value reads as an empty cell the
// sheet lists, and so does a formula saved without its result.
//
// A file freexl cannot open, or that declares more rows or columns than a sheet can hold, is refused with
// a SheetError naming the file.
//
// Free function without shared state: safe to call from several threads.
#pragma once

#include <string>

#include "database/sheet/xlsx_sheet.h"

namespace qrsheet {

Workbook ReadXlsFile(const std::string& path);

}  // namespace qrsheet
