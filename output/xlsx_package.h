// The workbook package as the export wrote it, read back before it takes the user's name: the workbook
// library writes its parts through temporary files whose writes it does not check, so a full temporary
// folder can leave a package that closes without an error but holds empty or cut parts. Every part is read
// whole in pieces (its checksum checked) and parsed as XML, so a part no reader could open is found; the
// sheet must hold the rows and cells the export wrote, each number cell the very text written for it. The
// check runs on the caller's thread and touches nothing shared.
//
// The number texts themselves are put in as the sheet's rows are written (QrXlsxNumberStream): the library
// prints a number with 16 significant digits, which does not always read back as the same double, so every
// number cell gets the shortest text that does, in the one pass that writes the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the export wrote into the sheet, kept small: counts and a checksum of the number cells' texts. Both
// sides take a text the same way (the text written, the text read back), so they agree whatever the number.
class QrXlsxWritten {
public:
    std::string sheetPart = "xl/worksheets/sheet1.xml";
    size_t rows = 0;     // rows that got at least one cell
    size_t strings = 0;  // text cells
    size_t dates = 0;    // date cells (numbers with a format), their texts left as the library wrote them

    // A number cell written with this text (row by row, column by column).
    void AddNumber(const char* text, size_t size);
    // The next number cell's text read back: false when more are read than were written.
    bool ReadNumber(const char* text, size_t size);
    // Whether every number written was read back with its text.
    bool AllNumbersRead() const { return m_read == m_numbers && m_readSum == m_sum; }

private:
    size_t m_numbers = 0;
    uint64_t m_sum = 0;
    size_t m_read = 0;
    uint64_t m_readSum = 0;
};

enum class QrXlsxCheck {
    Whole,   // every part read back as written
    Damaged  // a part is missing, empty, cut, no well-formed XML or not as written: `detail` names it
};

QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail);

// The stream a constant-memory sheet of the workbook library writes its rows into, passed on to the
// library's own temporary file (`target`), with the text of every number cell ("<v>...</v>") replaced by
// the text given for it, in order: the library writes the cells of a row in column order, a row when the
// next one starts (or when it is told to), and escapes "<" in texts, so each "<v>" it writes is the next
// number cell. Owned by the sheet's writer, one thread.
class QrXlsxNumberStream {
public:
    QrXlsxNumberStream() = default;
    ~QrXlsxNumberStream();
    QrXlsxNumberStream(const QrXlsxNumberStream&) = delete;
    QrXlsxNumberStream& operator=(const QrXlsxNumberStream&) = delete;

    // The stream over `target`; nullptr when it cannot be made. Its buffer is larger than stdio's own: the
    // rows reach the target in writes of that size, each a single write of the target.
    FILE* Open(FILE* target);
    // The text of the next number cell the library writes.
    void Next(std::string_view text);
    // The next number cell keeps the library's text (a date's serial number).
    void NextKept();
    // Flushes the stream into the target and closes it: false when a write failed, or a number cell came
    // without a text or a text was left over (the rows were not written as given).
    bool Close();

private:
    static ssize_t Write(void* cookie, const char* bytes, size_t size);
    void Put(const char* bytes, size_t size);
    void Take(const char* bytes, size_t size);
    void Advance();

    FILE* m_stream = nullptr;
    FILE* m_target = nullptr;
    std::unique_ptr<char[]> m_buffer;  // the stream's
    std::string m_out;                 // the bytes of one write of the stream, on their way to the target
    std::string m_texts;           // the texts not yet written, one after the other
    std::vector<uint8_t> m_sizes;  // their sizes (0xFF: the library's text stays)
    size_t m_next = 0;             // the next of m_sizes
    size_t m_nextAt = 0;           // where its text starts in m_texts
    size_t m_matched = 0;          // how much of "<v>" the bytes so far end with
    bool m_skipping = false;       // inside a number text being replaced
    bool m_failed = false;
};

// The shortest text that reads back as the same double ("0.30000000000000004", "1.2345678901234567E+25"),
// a whole number below 10^21 in plain digits ("12345678901234568"); "-0.0" for a negative zero, which "-0"
// would make the whole number 0. Written into `text`; its length.
size_t QrXlsxNumberText(double value, char (&text)[40]);

// A value as a text cell carries it: every character XML cannot hold (the controls but tab and line end,
// a carriage return, which XML readers turn into a line end, U+FFFE and U+FFFF) as its escape "_xHHHH_",
// which spreadsheet programs read back as the character, and the underscore of a literal "_xHHHH_" as
// "_x005F_", so that it is not read as an escape. A byte that is no part of a UTF-8 sequence is U+FFFD (an
// encoded surrogate is its escape). The value's own text when it needs no escape, else `escaped` holding it.
const char* QrXlsxCellText(const std::string& value, std::string& escaped);
// How many characters a value's text cell holds in the file (with its escapes, each taking 7): what the
// workbook library counts against a cell's limit.
size_t QrXlsxCellLength(const std::string& value);
