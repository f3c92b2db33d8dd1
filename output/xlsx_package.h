// The workbook package as the export wrote it, read back before it takes the user's name: the workbook
// library writes its parts through temporary files whose writes it does not check, so a full temporary
// folder can leave a package that closes without an error but holds empty or cut parts. Every part is read
// whole (its checksum checked) and must be a complete XML document; the sheet must hold the rows and cells
// the export wrote. The number cells then get the shortest text that reads back as the same number (the
// library prints 16 significant digits, which loses the 17th where a number needs it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct QrXlsxWritten {
    std::string sheetPart = "xl/worksheets/sheet1.xml";
    size_t rows = 0;     // rows that got at least one cell
    size_t strings = 0;  // text cells
    // The number cells in the order written (row by row, column by column); NaN for a date cell, whose
    // text stays as the library wrote it.
    std::vector<double> numbers;
};

enum class QrXlsxCheck {
    Whole,    // every part read back as written; the number texts rewritten where needed
    Damaged,  // a part is missing, empty, cut or not as written: `detail` names it
    NotSaved  // rewriting the package failed: `detail` has the reason, `cause` the errno when known
};

// Called with C numbers in force, as the workbook writer runs (the cells are compared with the library's
// printf texts).
QrXlsxCheck QrCheckXlsxPackage(const std::string& path, const QrXlsxWritten& written, std::string& detail,
                               int& cause);

// The shortest text that reads back as the same double ("0.30000000000000004", "1E+21"); "-0.0" for a
// negative zero, which "-0" would make the whole number 0.
std::string QrXlsxNumberText(double value);
