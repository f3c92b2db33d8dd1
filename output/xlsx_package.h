// The workbook package as the export wrote it, read back before it takes the user's name: the workbook
// library writes its parts through temporary files whose writes it does not check, so a full temporary
// folder can leave a package that closes without an error but holds empty or cut parts. Every part is read
// whole in pieces (its checksum checked) and parsed as XML, so a part no reader could open is found; the
// sheet must hold the rows and cells the export wrote. A number cell whose text (the library prints 16
// significant digits) does not read back as the number written then gets the shortest text that does; the
// sheet is written again only for such cells. The check runs on the caller's thread and touches nothing
// shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the export wrote into the sheet, kept small: counts, a checksum of the numbers (a whole number below
// 10^15 by its value, any other by the text the library prints for it), and only the numbers whose printed
// text does not read back as the same number.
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
    Damaged,  // a part is missing, empty, cut, no well-formed XML or not as written: `detail` names it
    NotSaved  // rewriting the package failed: `detail` has the reason, `cause` the errno when known
};

// Called with C numbers in force, as the workbook writer runs (the cells are compared with the library's
// printf texts).
QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail,
                               int& cause);

// The shortest text that reads back as the same double ("0.30000000000000004", "1.2345678901234567E+25"),
// a whole number below 10^21 in plain digits ("12345678901234568"); "-0.0" for a negative zero, which "-0"
// would make the whole number 0.
std::string QrXlsxNumberText(double value);

// A value as a text cell carries it: every character XML cannot hold (the controls but tab and line end,
// a carriage return, which XML readers turn into a line end, U+FFFE and U+FFFF) as its escape "_xHHHH_",
// which spreadsheet programs read back as the character, and the underscore of a literal "_xHHHH_" as
// "_x005F_", so that it is not read as an escape. A byte that is no part of a UTF-8 sequence is U+FFFD (an
// encoded surrogate is its escape). The value's own text when it needs no escape, else `escaped` holding it.
const char* QrXlsxCellText(const std::string& value, std::string& escaped);
