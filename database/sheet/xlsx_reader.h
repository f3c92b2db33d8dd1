// Reads an .xlsx workbook (an Office Open XML zip package) into the workbook model: its worksheets with
// their shared and inline strings, numbers, booleans and dates (a number whose cell style has a date or time
// number format), formula results as their cached values, empty cells left out.
//
// A damaged file (not a zip, truncated, a part missing, malformed XML, a cell reference past the largest
// sheet, two sheets naming one part) is refused with a SheetError naming the file; nothing the file
// declares (dimensions, counts) is used to size memory. The list of sheets and the styles are read when the
// package is opened, a sheet's cells only when that sheet is asked for. Each part is parsed as it is
// inflated, so memory follows the cells kept, not the size a small package inflates to: a cell longer than
// a cell may hold, or a tag of more than 16 MB, is refused as soon as it is met. A package may inflate to at
// most 64 MB and 100 times its own size over all its reads, and the cells it keeps (about 150 bytes a cell)
// may take 64 MB and 256 times its size, within half the memory the process has room for; past either bound
// it is refused, the message saying which.
//
// XlsxWorkbook: one thread at a time. The free functions share no state: safe to call from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "database/sheet/xlsx_sheet.h"

namespace qrsheet {

class XlsxWorkbook {
public:
    // Opens the package held in `bytes` (kept by the object); `name` is used in messages only.
    XlsxWorkbook(std::string bytes, const std::string& name);
    // Opens the file: a missing file, a folder, a pipe or a device throws a CFileException.
    static std::unique_ptr<XlsxWorkbook> OpenFile(const std::string& path);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // The sheets' names in the workbook's order.
    const std::vector<std::string>& GetSheetNames() const;
    // Index of the sheet whose name or table name ("name$") is `table`; -1 when there is none.
    int FindSheet(const std::string& table) const;
    // Reads the cells of the sheet at `index` (of GetSheetNames).
    Sheet ReadSheet(size_t index);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The workbook with the one sheet asked for: the sheet whose name or table name is `table`, else (empty) the
// first one. A workbook without that sheet is refused.
Workbook ReadXlsxFile(const std::string& path, const std::string& table = {});
// The same over bytes in memory; the name is used in messages only.
Workbook ReadXlsxBytes(const void* data, size_t size, const std::string& name, const std::string& table = {});

}  // namespace qrsheet
