// The workbook package as the export wrote it, read back before it takes the user's name: the workbook
// library writes its parts through temporary files whose writes it does not check, so a full temporary
// folder can leave a package that closes without an error but holds empty or cut parts. Every part is read
// whole (its checksum checked) and must be a complete XML document; the sheet must hold the rows and cells
// the export wrote. The number cells then get the shortest text that reads back as the same number (the
// library prints 16 significant digits, which loses the 17th where a number needs it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the export wrote into the sheet, kept small: counts, a checksum of the number texts the library
// prints, and only the numbers whose printed text does not read back as the same number.
class QrXlsxWritten {
public:
    std::string sheetPart = "xl/worksheets/sheet1.xml";
    size_t rows = 0;     // rows that got at least one cell
    size_t strings = 0;  // text cells
    size_t dates = 0;    // date cells (numbers with a format), their texts left as the library wrote them

    // A number cell written (row by row, column by column).
    void AddNumber(double value);
    // The next number cell read back with the library's text: false when it is not the one written next.
    // `exact` gets the text to store instead, empty when the library's text reads back as the number.
    bool ReadNumber(const char* text, size_t size, std::string& exact);
    // Whether every number written was read back.
    bool AllNumbersRead() const { return m_read == m_numbers && m_readSum == m_sum; }

private:
    size_t m_numbers = 0;
    uint64_t m_sum = 0;
    size_t m_read = 0;
    uint64_t m_readSum = 0;
    size_t m_nextExact = 0;
    std::vector<std::pair<size_t, double>> m_exact;  // position among the number cells, number
};

enum class QrXlsxCheck {
    Whole,    // every part read back as written; the number texts rewritten where needed
    Damaged,  // a part is missing, empty, cut or not as written: `detail` names it
    NotSaved  // rewriting the package failed: `detail` has the reason, `cause` the errno when known
};

// Called with C numbers in force, as the workbook writer runs (the cells are compared with the library's
// printf texts).
QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail,
                               int& cause);

// The shortest text that reads back as the same double ("0.30000000000000004", "1E+21"); "-0.0" for a
// negative zero, which "-0" would make the whole number 0.
std::string QrXlsxNumberText(double value);
