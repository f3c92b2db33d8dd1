// Reads an .xlsx workbook (an Office Open XML zip package) into the workbook model: every worksheet with
// its shared and inline strings, numbers, booleans and dates (a number whose cell style has a date or time
// number format), formula results as their cached values, empty cells left out.
//
// A damaged file (not a zip, truncated, a part missing, malformed XML, a cell reference past the largest
// sheet) is refused with a SheetError naming the file; nothing the file declares (dimensions, counts) is
// used to size memory. Each part is parsed as it is inflated, so memory follows the cells kept, not the
// size a small package inflates to: a cell longer than a cell may hold, or a tag of more than 16 MB, is
// refused as soon as it is met.
//
// Free functions without shared state: safe to call from several threads.
#pragma once

#include <cstddef>
#include <string>

#include "database/sheet/xlsx_sheet.h"

namespace qrsheet {

Workbook ReadXlsxFile(const std::string& path);
// The same over bytes in memory; the name is used in messages only.
Workbook ReadXlsxBytes(const void* data, size_t size, const std::string& name);

}  // namespace qrsheet
