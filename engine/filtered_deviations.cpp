// The deviation record filter and the filtered deviation search.
#include "engine/filtered_deviations.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "common/dates.h"
#include "common/intl.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "model/condition_context.h"
#include "model/field.h"
#include "model/field_quantity.h"

namespace {

// Only a year typed with one or two digits is moved into a century: 38 becomes 1938 and 37 becomes
// 2037. The digit count is passed separately because "0037" and "37" have the same value, and the
// four-digit form must stay year 37.
int PivotYear(int year, size_t digits) {
    if (digits > 2 || year >= 100) return year;
    return year > 37 ? 1900 + year : 2000 + year;
}

// A number as the user types it (regional separators); 0 when it is no number.
double ReadEnteredNumber(const std::string& text) {
    double x = 0;
    return ParseLocaleDouble(text, x) ? x : 0.0;
}

// A record's number text; 0 when it is no number.
double ReadRecordNumber(const std::string& text) {
    // strtod reads the leading number and stops at the first character that does not fit, so "12
    // kg" counts as 12.
    return std::strtod(text.c_str(), nullptr);
}

// The compare number of a date on either side: the field's day number, or YYYYMMDD for a split date.
double DateNumber(bool split, int year, int month, int day) {
    // A split date of 15 March 2024 gives 20240315, so plain number order is also calendar order.
    return split ? static_cast<double>(year) * 10000 + month * 100 + day
                 : static_cast<double>(QrDayNumber(year, month, day));
}

// Whether the text is a plain unsigned whole number.
bool IsDigitText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The compare number of a record's date text: its stored day-month-year digits (DDMMYYYY, or DDMMYY
// through the century pivot); for a date held as a number also the day number the reader may give in its
// place; else a date in the short-date pattern. 0 when it is no date.
double RecordDateNumber(const std::string& text, bool split) {
    DayMonthYear date;
    date.Parse(text);
    // DayMonthYear counts month and day from 0, hence the + 1 on both before the calendar check
    // and the conversion.
    if (date.IsValid() && IsCivilDate(date.year, date.month + 1, date.day + 1))
        return DateNumber(split, date.year, date.month + 1, date.day + 1);
    // Reached only when the digits form no valid day-month-year date. A split date skips this,
    // because a day number could not be compared with its YYYYMMDD filter value.
    if (!split && IsDigitText(text)) return std::strtod(text.c_str(), nullptr);
    int year = 0, month = 0, day = 0;
    if (QrParseDateWithPattern(text, QrRegional().shortDatePattern, year, month, day))
        return DateNumber(split, year, month, day);
    return 0;
}

// PrepareValues and EvaluateRecord both ask this, so a compare number is derived for the same
// operators that later test it.
bool ComparesNumbers(uint16_t op) {
    return op == QrFilterEqual || op == QrFilterNot || (op >= QrFilterLess && op <= QrFilterMoreOrEqual);
}

// substr shortens its count to what the text holds, so a text shorter than the value simply
// compares unequal. An empty value matches every text.
bool StartsWith(std::string_view text, std::string_view value) {
    return text.substr(0, value.size()) == value;
}

bool EndsWith(std::string_view text, std::string_view value) {
    // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
    // than the value.
    return text.size() >= value.size() && text.substr(text.size() - value.size()) == value;
}

// The tests on texts; the ordering operators compare byte by byte.
bool TestTexts(uint16_t op, std::string_view text, std::string_view value) {
    switch (op) {
        case QrFilterSimilar:
            return true;
        case QrFilterEqual:
            return text == value;
        case QrFilterContains:
            return text.find(value) != std::string_view::npos;
        case QrFilterStartsWith:
            return StartsWith(text, value);
        case QrFilterEndsWith:
            return EndsWith(text, value);
        case QrFilterNot:
            return text != value;
        case QrFilterNotContains:
            return text.find(value) == std::string_view::npos;
        case QrFilterNotStartsWith:
            return !StartsWith(text, value);
        case QrFilterNotEndsWith:
            return !EndsWith(text, value);
        case QrFilterLess:
            return text.compare(value) < 0;
        case QrFilterLessOrEqual:
            return text.compare(value) <= 0;
        case QrFilterMore:
            return text.compare(value) > 0;
        case QrFilterMoreOrEqual:
            return text.compare(value) >= 0;
        default:
            return false;
    }
}

// The tests on numbers; "is less than" also passes when the comparison is undefined.
bool TestNumbers(uint16_t op, double number, double value) {
    switch (op) {
        case QrFilterEqual:
            return number == value;
        case QrFilterNot:
            return number != value;
        case QrFilterLess:
            // Written as a negation so that a NaN passes: NaN >= value is false, and its negation
            // true. The next case does the same, while the two "more" cases fail a NaN.
            return !(number >= value);
        case QrFilterLessOrEqual:
            return !(number > value);
        case QrFilterMore:
            return number > value;
        case QrFilterMoreOrEqual:
            return number >= value;
        default:
            return false;
    }
}

}  // namespace

bool QrParseDateWithPattern(const std::string& text, const std::string& pattern, int& year, int& month,
                            int& day) {
    // The order of the day, month and year numbers in the pattern.
    std::string order;
    // Each letter counts once, at its first appearance: "dd.MM.yyyy" gives "dmy" and "M/d/yyyy"
    // gives "mdy".
    for (char c : pattern) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos)
            order += lower;
    }
    if (order.size() != 3) order = "dmy";

    std::vector<std::string> numbers;
    std::string current;
    // Every character that is not a digit ends a number, so "15.03.24" and "15/03/24" both give
    // 15, 03 and 24, whatever separator the pattern has. Digits without separators form a single
    // number, and the count test below refuses them.
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            current += c;
        } else if (!current.empty()) {
            numbers.push_back(current);
            current.clear();
        }
    }
    // A number that ends the text has no separator after it and is added here.
    if (!current.empty()) numbers.push_back(current);
    if (numbers.size() != 3) return false;

    int d = 0, m = 0, y = 0;
    for (size_t i = 0; i < 3; ++i) {
        // At most four digits also keeps the value within what atoi can return.
        if (numbers[i].size() > 4) return false;
        const int value = std::atoi(numbers[i].c_str());
        switch (order[i]) {
            case 'd':
                d = value;
                break;
            case 'm':
                m = value;
                break;
            default:
                y = PivotYear(value, numbers[i].size());
        }
    }
    if (!IsCivilDate(y, m, d)) return false;
    // The outputs are written only after every check has passed; on false the caller's values are
    // unchanged.
    year = y;
    month = m;
    day = d;
    return true;
}

// ---- CQrParallelValueArrays ------------------------------------------------------------------------------

void CQrParallelValueArrays::RemoveAll(int growBy) {
    fieldPositions.clear();
    operatorWords.clear();
    enteredTexts.clear();
    compareTexts.clear();
    compareNumbers.clear();
    // The reservation only saves reallocations while lines are added; the lists can still grow
    // past it. With 0 nothing is reserved.
    if (growBy > 0) {
        const auto n = static_cast<size_t>(growBy);
        fieldPositions.reserve(n);
        operatorWords.reserve(n);
        enteredTexts.reserve(n);
        compareTexts.reserve(n);
        compareNumbers.reserve(n);
    }
}

// All five lists grow together, so one index addresses the same line in each. PrepareValues must
// run after the last line is added, or number tests would compare with 0.
void CQrParallelValueArrays::AddLine(uint16_t field, uint16_t operatorWord, const std::string& text) {
    fieldPositions.push_back(field);
    operatorWords.push_back(operatorWord);
    enteredTexts.push_back(text);
    compareTexts.push_back(text);
    compareNumbers.push_back(0);
}

void CQrParallelValueArrays::PrepareValues(const CQrConditionContext& fields) {
    for (size_t i = 0; i < fieldPositions.size(); ++i) {
        // Starting again from the entered text and 0 lets this run repeatedly without keeping
        // results derived earlier.
        compareTexts[i] = enteredTexts[i];
        compareNumbers[i] = 0;
        // The join bit is masked off before the operator is looked at: 0x8002 is operator 2 joined
        // by " and ".
        const uint16_t op = operatorWords[i] & ~kQrFilterAndBit;
        const CQrField* field = fields.GetFieldAt(fieldPositions[i]);
        if (!field || !ComparesNumbers(op)) continue;
        if (field->IsDate()) {
            int year = 0, month = 0, day = 0;
            // The low bit of the field's kind selects the split form, as it does for the record's
            // side in EvaluateRecord. An entered text that is no date leaves the number at 0.
            if (QrParseDateWithPattern(enteredTexts[i], QrRegional().shortDatePattern, year, month, day))
                compareNumbers[i] = DateNumber(field->GetKind() & 1, year, month, day);
        } else if (!(field->GetKind() & 1)) {
            compareNumbers[i] = ReadEnteredNumber(enteredTexts[i]);
        }
    }
}

// Goes through the lines once, with result holding the state of the current " and " group. For "A
// and B or C" with A failing, result is 0 after B, is set back to 1, and C alone decides. A filter
// without lines returns 1.0, so every record passes.
double CQrParallelValueArrays::EvaluateRecord(const std::vector<std::string>& texts,
                                              const CQrConditionContext& fields) const {
    static const std::string kNoText;
    double result = 1.0;
    const size_t n = fieldPositions.size();
    for (size_t i = 0; i < n; ++i) {
        const uint16_t word = operatorWords[i];
        const uint16_t op = word & ~kQrFilterAndBit;
        const CQrField* field = fields.GetFieldAt(fieldPositions[i]);
        // A field position beyond the record's texts is tested as an empty text, which as a number
        // counts as 0.
        const std::string& text = fieldPositions[i] < texts.size() ? texts[fieldPositions[i]] : kNoText;

        bool passes = false;
        // A line whose field does not exist fails under every operator, even the one that passes
        // all texts.
        if (!field) {
            passes = false;
        } else if (!ComparesNumbers(op) || ((field->GetKind() & 1) && !field->IsDate())) {
            passes = TestTexts(op, text, compareTexts[i]);
        } else {
            const double number =
                field->IsDate() ? RecordDateNumber(text, field->GetKind() & 1) : ReadRecordNumber(text);
            passes = TestNumbers(op, number, compareNumbers[i]);
        }
        // One failed line keeps the whole group at 0; a later passing line does not raise it
        // again.
        if (!passes) result = 0.0;

        if (!(word & kQrFilterAndBit)) {
            // A clear join bit ends the group, and the first group that passes settles the record.
            if (result > kQrFilterPassLevel) return result;
            // Reset only when another line follows, so the 0 of a failed last group is what gets
            // returned.
            if (i + 1 < n) result = 1.0;
        }
    }
    // Also reached when the last line still carries the " and " bit; its group then decides as it
    // stands.
    return result;
}

// ---- the search
// --------------------------------------------------------------------------------------------

int CQrAlgorythm::FindDeviationsInSelectedSet() {
    // A refusal here returns before anything is cleared, so the earlier filtered summary remains.
    if (!SetPercent(CQrPercentState::kWhole.first)) return 0;
    m_filteredDeviations.RemoveAll();
    m_filteredDeviations.navigationPosition = -1;

    const int n = m_deviations.GetSize();
    CQrParallelValueArrays filter;
    filter.RemoveAll(16);
    const CQrDeviationFilterLines& lines = m_pContext->DeviationFilter();
    // The loop ends with the shortest of the three lists, so only complete lines enter the filter.
    for (size_t i = 0; i < lines.fields.size() && i < lines.operators.size() && i < lines.texts.size(); ++i)
        filter.AddLine(lines.fields[i], lines.operators[i], lines.texts[i]);
    // The filter values are converted once per search, before the first record is evaluated.
    filter.PrepareValues(*m_pContext);

    CQrDatabaseFile* reader = m_pContext->GetReader();
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        // A stop during the loop keeps the entries copied so far; the index is still built and 1
        // is returned.
        if (!SetPercent(CQrPercentState::kWhole.At(i, n))) break;
        const CQrEntryFacts entry = m_deviations.FactsOf(i);
        texts.clear();
        if (reader)
            reader->GetRecordFieldTexts(texts, m_pContext->GetReadingTarget(), entry.recordNumber, false);
        if (filter.EvaluateRecord(texts, *m_pContext) > kQrFilterPassLevel)
            m_filteredDeviations.AddFrom(m_deviations, i);
    }
    // Built once, after the last entry has been added.
    m_filteredDeviations.BuildIndex();
    filter.RemoveAll(0);
    return 1;
}
