// Reads an .xls workbook (BIFF5/BIFF8, through freexl) into the workbook model: every worksheet with its
// texts, numbers and dates. freexl reports booleans as integers, so they read as numbers 0 and 1.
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
