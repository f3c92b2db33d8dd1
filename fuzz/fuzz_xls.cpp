// Fuzz target: an .xls workbook (compound file, workbook stream, its records and shared strings).
//
// The input is the file's bytes. The reader either refuses it with a SheetError or gives sheets whose rows
// and cells are in ascending order inside the format's limits (65,536 rows, 256 columns); every sheet is
// then read as a table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/sheet/xls_reader.h"
#include "fuzz/fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrsheet::Workbook workbook;
    try {
        workbook = qrsheet::ReadXlsBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xls");
    } catch (const qrsheet::SheetError&) {
        return 0;
    }
    qrfuzz::CheckWorkbook(workbook, 0x10000, 0x100);
    return 0;
}
