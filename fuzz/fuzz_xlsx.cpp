// Fuzz target: an .xlsx package (zip container, workbook, relationships, shared strings, styles, sheets).
//
// The input is the file's bytes. The reader either refuses it with a SheetError or gives sheets whose rows
// and cells are in ascending order inside the sheet's limits; every sheet is then read as a table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/sheet/xlsx_reader.h"
#include "fuzz/fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrsheet::Workbook workbook;
    try {
        qrsheet::XlsxWorkbook book(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xlsx");
        for (size_t i = 0; i < book.GetSheetNames().size(); ++i)
            workbook.m_sheets.push_back(book.ReadSheet(i));
    } catch (const qrsheet::SheetError&) {
        return 0;
    }
    qrfuzz::CheckWorkbook(workbook, qrsheet::kMaxRows, qrsheet::kMaxColumns);
    return 0;
}
