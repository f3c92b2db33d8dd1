// Fuzz target: an .xls workbook (compound file, workbook stream, its records and shared strings).
//
// The input is the file's bytes. The reader either refuses it with a SheetError or gives sheets whose rows
// and cells are in ascending order inside the format's limits (65,536 rows, 256 columns); every sheet is
// then read as a table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/sheet/xls_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrsheet::Workbook workbook;
    try {
        workbook = qrsheet::ReadXlsBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xls");
    } catch (const qrsheet::SheetError&) {
        return 0;
    }
    for (const qrsheet::Sheet& sheet : workbook.m_sheets) {
        int64_t lastRow = -1;
        for (const qrsheet::SheetRow& row : sheet.m_rows) {
            qrfuzz::Require(static_cast<int64_t>(row.m_row) > lastRow && row.m_row <= 0xFFFF);
            lastRow = row.m_row;
            int64_t lastColumn = -1;
            for (const qrsheet::SheetCell& cell : row.m_cells) {
                qrfuzz::Require(static_cast<int64_t>(cell.m_column) > lastColumn && cell.m_column <= 0xFF);
                qrfuzz::Require(cell.m_cell.m_kind != qrsheet::CellKind::Empty);
                lastColumn = cell.m_column;
                (void)cell.m_cell.GetText();
            }
        }
        const size_t width = sheet.GetFieldNames().size();
        const uint32_t count = sheet.GetRecordCount();
        for (uint32_t i = 0; i < count && i < 200; ++i) qrfuzz::Require(sheet.GetRecord(i).size() == width);
        (void)workbook.FindTable(sheet.GetTableName());
    }
    return 0;
}
