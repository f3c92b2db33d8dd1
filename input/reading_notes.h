// What reading a table noted besides its values: every value of a number or date field that is none and is
// read as empty (by record, field and text), and the notes the reader tells of the source (rows left out,
// markers of missing values, formulas and error values read as empty). The reading notes of a run are kept
// with its results while the document is open; a saved document does not carry them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class C_ASCII_File_Settings;

// Why a value was read as empty.
enum class QrEmptiedReason : uint8_t {
    NoNumber = 0,        // a value of a number field that is no number
    NoDate = 1,          // a value of a date field that is no date
    ErrorValue = 2,      // a workbook cell holding an error value
    NoFormulaValue = 3,  // a workbook formula saved without its value
    DatabaseText = 4,    // a text (or binary data) in a number column of a database
};
constexpr uint8_t kQrEmptiedReasonCount = 5;

// A value of a number or date field read as empty: its record (1-based, the first record after the field
// names is 1), its field, its text as the source holds it and why it could not be read.
struct QrEmptiedValue {
    uint64_t record = 0;
    std::string field;
    std::string value;
    QrEmptiedReason reason = QrEmptiedReason::NoNumber;
    // The place of its field among the fields read, where the reader knows it: two fields may share a
    // name. kUnknownPosition where it does not.
    uint32_t position = kUnknownPosition;
    // Whether the value is a text the source holds, which may mark a missing value ("NA"); false for a
    // number of a database's number column that no double holds (its NaN is a value, no marker).
    bool sourceText = true;

    static constexpr uint32_t kUnknownPosition = 0xFFFFFFFF;
};

// The reason as the outputs name it ("no number", "no date", ...).
std::string QrEmptiedReasonText(QrEmptiedReason reason);

struct QrReadingNotes {
    std::vector<std::string> notes;       // the reader's notes, one a line
    std::vector<QrEmptiedValue> emptied;  // every value read as empty, in record order
    uint64_t reading = 0;                 // the document's reading they were collected after (0: none)

    bool Empty() const { return notes.empty() && emptied.empty(); }
    // The number of the values of the field read as empty.
    size_t CountOf(const std::string& field) const;
    // The fields with values read as empty, in the order of their first such value, each with its count.
    std::vector<std::pair<std::string, size_t>> Fields() const;
};

// Every value of a text file's number and date columns that is none and is read as empty, as the reading
// with `definition` reads the file at `path`.
std::vector<QrEmptiedValue> QrTextEmptiedValues(const std::string& path,
                                                const C_ASCII_File_Settings& definition);
