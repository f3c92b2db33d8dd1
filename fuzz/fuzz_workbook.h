// The checks the workbook readers' fuzz targets make of what they read: rows and cells in ascending order
// inside the format's limits, and every sheet read as a table.
#pragma once

#include <cstdint>

#include "database/sheet/xlsx_sheet.h"
#include "fuzz/fuzz_support.h"

namespace qrfuzz {

inline void CheckWorkbook(const qrsheet::Workbook& workbook, uint32_t rows, uint32_t columns) {
    for (const qrsheet::Sheet& sheet : workbook.m_sheets) {
        int64_t lastRow = -1;
        for (const qrsheet::SheetRow& row : sheet.m_rows) {
            Require(static_cast<int64_t>(row.m_row) > lastRow && row.m_row < rows);
            lastRow = row.m_row;
            int64_t lastColumn = -1;
            for (const qrsheet::SheetCell& cell : row.m_cells) {
                Require(static_cast<int64_t>(cell.m_column) > lastColumn && cell.m_column < columns);
                lastColumn = cell.m_column;
                (void)cell.m_cell.GetText();
            }
        }
        // The table is checked over its first records only: a small file may make a table of 256 columns
        // and 65,536 rows, and each record built costs its whole width.
        const size_t width = sheet.GetFieldNames().size();
        const uint32_t count = sheet.GetRecordCount();
        for (uint32_t i = 0; i < count && i < 32; ++i) Require(sheet.GetRecord(i).size() == width);
        if (count > 32) Require(sheet.GetRecord(count - 1).size() == width);
        (void)workbook.FindTable(sheet.GetTableName());
    }
}

}  // namespace qrfuzz
