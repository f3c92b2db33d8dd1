// The deviation record filter: a list of lines "<field> <operator> <value>" joined by " and " / " or ",
// which keeps only the deviating records whose field texts satisfy it.
//
// CQrParallelValueArrays is the working copy of the filter during one search: the lines as the analysis
// context keeps them (field position, operator word, value text) with what PrepareValues derives from
// each line (the text to compare, the number to compare). An operator word holds the operator number in
// bits 0-14 and, in bit 15, the join with the next line (set: " and ", clear: " or "). " and " binds
// more tightly than " or ": a record passes when every line of one " or "-separated group passes.
//
// Dates compare like with like: a date held as a number is the field's day number (QrDayNumber: year x
// 365 + (year - 1) / 4 + day of year - 366) on both sides; a split date is the number YYYYMMDD on both
// sides. The filter value is read with the program's short-date pattern; the record's text is the stored
// day-month-year digit text (DDMMYYYY, or DDMMYY through the century pivot), or the day number a reader
// gives for a date held as a number. A text that is no date counts as 0.
//
// CQrAlgorythm::FindDeviationsInSelectedSet (defined with this file) copies every record summary of the
// run whose record passes the filter into the driver's filtered summary.
//
// Threading: one search at a time, on the document's worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQrConditionContext;

// Operator numbers of a filter line, in the order of their texts in the filter dialog.
enum QrFilterOperator : uint16_t {
    QrFilterSimilar = 1,
    QrFilterEqual = 2,
    QrFilterContains = 3,
    QrFilterStartsWith = 4,
    QrFilterEndsWith = 5,
    QrFilterNot = 6,
    QrFilterNotContains = 7,
    QrFilterNotStartsWith = 8,
    QrFilterNotEndsWith = 9,
    QrFilterLess = 10,
    QrFilterLessOrEqual = 11,
    QrFilterMore = 12,
    QrFilterMoreOrEqual = 13,
};
// Bit 15 of an operator word: the next line is joined by " and ".
constexpr uint16_t kQrFilterAndBit = 0x8000;

// A record passes when EvaluateRecord answers more than this.
constexpr double kQrFilterPassLevel = 0.0001;

class CQrParallelValueArrays {
public:
    // Empties every list; growBy is kept as the lists' reservation step.
    void RemoveAll(int growBy);
    // Appends a line with the text in both text lists and the compare number 0.
    void AddLine(uint16_t field, uint16_t operatorWord, const std::string& text);
    int GetCount() const { return static_cast<int>(fieldPositions.size()); }

    // Derives the compare number of every line whose operator compares numbers (2, 6, 10 to 13) on a
    // field that is not categorical.
    void PrepareValues(const CQrConditionContext& fields);
    // 1.0 when the record (its texts by field position) passes, 0.0 when not.
    double EvaluateRecord(const std::vector<std::string>& texts, const CQrConditionContext& fields) const;

    std::vector<uint16_t> fieldPositions;
    std::vector<uint16_t> operatorWords;
    std::vector<std::string> enteredTexts;
    std::vector<std::string> compareTexts;
    std::vector<double> compareNumbers;
};

// Reads a date with the short-date pattern (d, m and y letters give the order of the three numbers; "date"
// and patterns without all three read day, month, year); a two-digit year goes through the century pivot.
// False when the text is no calendar date.
bool QrParseDateWithPattern(const std::string& text, const std::string& pattern, int& year, int& month,
                            int& day);
