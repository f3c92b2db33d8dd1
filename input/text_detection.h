// What the column detection's passes of the text record engine share (text_detect.cpp runs them): the
// progress, the character classes of the kind guess, the digit runs of a date, and the sketch of the
// columns' values that a complete widths pass makes (text_dialect.cpp) and the kind guess (text_kinds.cpp),
// the date check and the count of column values (text_conventions.cpp, text_kinds.cpp) take from.
// Only the engine's own files include this.
//
// The columns of a new text file are found in one pass over its records once the record index is built (the
// reader lends its open engine to the definition dialog, so the detection copies the reader's index of an
// unchanged file instead of scanning the file again). The widths pass also sketches each column's values:
// their character classes by position in the value, two-digit numbers, padded lengths, values that are no
// valid dates in either order of day and month, numbers, texts and missing-value markers. The kind guess,
// the date check and the count of column values take them from the sketch and read again only the records
// it could not take (decoded text, a line break inside quotes). A plain record is split where the worker's
// read-ahead holds it, its delimiters found 64 bytes at a time; a value of up to kLongestShape bytes is
// taken by its shape (digits made '0'), which a small cache per column maps to its classes, its sort and
// its date parts; a column the start of the file shows as text keeps only its lengths once the pass finds
// text in it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/dates.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_reader_ui.h"
#include "input/text_record_chars.h"
#include "input/text_record_engine.h"

namespace qrtext {

// The data number of a physical record: the records before it less the skipped ones (each counted once).
inline uint32_t DataNumberOfRecord(const C_ASCII_File_Settings& settings, uint64_t record) {
    uint64_t skippedBefore = 0;
    uint64_t previous = UINT64_MAX;
    for (uint32_t k : settings.SkippedRecords()) {
        if (k >= record) break;
        if (k != previous) ++skippedBefore;
        previous = k;
    }
    return static_cast<uint32_t>(record - skippedBefore);
}

// Progress of a detection pass: one step every count / 100 records (at least 1).
class CDetectProgress {
public:
    CDetectProgress(CTextReaderUi* ui, uint64_t count)
        : m_ui(ui), m_count(count), m_step(std::max<uint64_t>(1, count / 100)) {
        if (m_ui) m_ui->BeginProgress({});
    }
    ~CDetectProgress() {
        if (m_ui) m_ui->EndProgress();
    }
    // False once the user cancelled.
    bool Step(uint64_t done) {
        if (!m_ui || done % m_step != 0) return true;
        return m_ui->StepProgress(
            static_cast<int>(m_count ? std::min<uint64_t>(100, done * 100 / m_count) : 100));
    }

private:
    CTextReaderUi* m_ui;
    uint64_t m_count;
    uint64_t m_step;
};

// The class of character i of a record's laid-out characters (ClassifyChar), where at(k) gives character k
// of the n characters and `endsInLineFeed` tells whether the last of them is the record's line feed. Shared
// by the laid-out records and the values of the widths pass's sketch, which stand for them.
template <class At>
int ClassOfChar(const At& at, size_t i, size_t n, bool endsInLineFeed, const CTextRegional& r) {
    const char32_t c = at(i);
    // While a parse runs only the space (and the unused-slot mark) separate; the definition's other
    // delimiters are handled by the layout.
    if (c == U' ' || c == U'\n' || c == qrtext::kDelimiterOff) return 4;
    if (IsDigit(c)) return 0;
    // Every record ends in a line feed, which counts among the characters that follow even when the text
    // was handed over without it: "-5" at the end of a record is a number like "-5" before a blank.
    const size_t withLineFeed = endsInLineFeed ? n : n + 1;
    const bool before = i > 0 && IsDigit(at(i - 1));
    const bool twoFollow = i + 2 < withLineFeed;
    const bool after = twoFollow && IsDigit(at(i + 1));
    if (c == U'E' || c == U'e') {
        return (before && twoFollow && (at(i + 1) == U'+' || at(i + 1) == U'-')) ? 1 : 3;
    }
    auto isNumberChar = [&](char32_t x) {
        return x == U'-' || x == r.decimal || x == r.thousands || x == U'$' || x == U'%' || x == U'+';
    };
    // A no-break or narrow no-break space between digits groups their thousands ("37\u202F520").
    if ((c == 0xA0 || c == 0x202F) && before && after) return 1;
    if (c == U'/' || c == U'\\' || (c == r.dateSeparator && !isNumberChar(c)))
        return (before || after) ? 2 : 3;
    if (!isNumberChar(c)) return 3;
    if (c == U'-' && i + 1 < n && (at(i + 1) == r.decimal || at(i + 1) == r.thousands)) return 1;
    if (before && after) {
        if (c == U'-') return 2;
        if (c == r.dateSeparator && i + 2 < n &&
            (at(i + 2) == r.dateSeparator ||
             (IsDigit(at(i + 2)) && i + 3 < n && at(i + 3) == r.dateSeparator)))
            return 2;
    }
    if ((c == r.decimal || c == r.thousands) && (before || after)) return 1;
    if (c == U'-' || c == U'$' || c == U'%' || c == U'+') {
        if ((after && !before) || (before && !after)) return 1;
    }
    return 3;
}

// The kind guess's classes of a character as bits of one byte: bit c for class c (ClassifyChar), and
// kNotDigit for a character other than a digit or a blank.
constexpr uint8_t kNotDigit = 1 << 5;
constexpr uint8_t kClassBits[5] = {1, 2 | kNotDigit, 4 | kNotDigit, 8 | kNotDigit, 16};
// The mark of an ASCII character whose class the quick table cannot give.
constexpr uint8_t kClassifyFully = 0xFF;

// The class bits of the ASCII characters whose class depends neither on their neighbours nor on the
// regional symbols (blanks, digits, and letters and marks that can be no part of a number or date);
// kClassifyFully for the others.
inline std::array<uint8_t, 128> QuickClasses(const CTextRegional& r) {
    std::array<uint8_t, 128> quick{};
    for (char32_t c = 0; c < 128; ++c) {
        if (c == U' ' || c == U'\n')
            quick[c] = kClassBits[4];
        else if (IsDigit(c))
            quick[c] = kClassBits[0];
        else if (c == U'E' || c == U'e' || c == U'/' || c == U'\\' || c == U'-' || c == U'$' || c == U'%' ||
                 c == U'+' || c == r.decimal || c == r.thousands || c == r.dateSeparator)
            quick[c] = kClassifyFully;
        else
            quick[c] = kClassBits[3];
    }
    return quick;
}

// Widens column k of `widths` to the value that ends at byte `at` of its record (the delimiter before it
// at `previous`), as the widths pass measures a column; false, widening nothing, when column k is the last
// a record may have.
[[gnu::always_inline]] inline bool WidenColumn(std::vector<uint32_t>& widths, size_t k, size_t at,
                                               size_t previous) {
    if (k + 1 >= CTextRecordEngine::kMaxColumns) return false;
    const uint32_t width = static_cast<uint32_t>(k == 0 ? at : at - previous);
    if (k < widths.size())
        widths[k] = std::max(widths[k], width);
    else
        widths.push_back(width);
    return true;
}

// The runs of digits a date value is read from, as the reading's date normalisation finds them: three runs
// (day and month at most two digits each; a first run of four digits is the year, followed by month and
// day). Where the value's digits stand alone decides them, so the values of one shape share them.
template <class Index>
struct CDateParts {
    // kNoDigits: blank or a missing-value marker, a valid (empty) date; kNoDate: no year that makes a date,
    // or more than a date (WhollyDate); else the year's run.
    static constexpr uint8_t kNoDigits = 0, kNoDate = 1, kYearLast = 2, kYearFirst = 3;
    uint8_t form = kNoDigits;
    Index start[3] = {0, 0, 0}, length[3] = {0, 0, 0};
};

// Whether the value v[0, m) is wholly a date around its three runs of digits (start, length): blanks before
// the first, one or two separators ('.', '/', '-', ',' or a blank) between two runs, or none where the
// runs' lengths part one run of digits ("311299"), and after the last blanks or a time of day (a blank or
// "T", then digits, ':' and the characters of a fraction, a time zone or AM/PM, with at least one ':').
// A date is read only from such a value: "3x.03.2021" and "12.03.2021 approx." are no dates.
template <class Char>
bool WhollyDate(const Char* v, size_t m, const size_t (&start)[3], const size_t (&length)[3]) {
    auto blank = [&](size_t k) { return CodeOf(v[k]) == U' ' || CodeOf(v[k]) == U'\t'; };
    for (int g = 0; g < 3; ++g)
        if (length[g] == 0) return false;
    for (size_t k = 0; k < start[0]; ++k)
        if (!blank(k)) return false;
    for (int g = 0; g < 2; ++g) {
        const size_t from = start[g] + length[g], to = start[g + 1];
        if (to - from > 2) return false;
        for (size_t k = from; k < to; ++k) {
            const char32_t c = CodeOf(v[k]);
            if (c != U'.' && c != U'/' && c != U'-' && c != U',' && c != U' ') return false;
        }
    }
    size_t end = m;
    while (end > start[2] + length[2] && blank(end - 1)) --end;
    size_t k = start[2] + length[2];
    if (k == end) return true;
    if (CodeOf(v[k]) != U' ' && CodeOf(v[k]) != U'T') return false;
    bool colon = false;
    for (++k; k < end; ++k) {
        const char32_t c = CodeOf(v[k]);
        colon = colon || c == U':';
        if (!IsDigit(c) && c != U':' && c != U'.' && c != U',' && c != U' ' && c != U'+' && c != U'-' &&
            c != U'Z' && c != U'A' && c != U'P' && c != U'M' && c != U'a' && c != U'p' && c != U'm')
            return false;
    }
    return colon;
}

inline CDateParts<size_t> DateParts(const unsigned char* v, size_t m) {
    auto digit = [&](size_t k) { return static_cast<unsigned>(v[k] - '0') <= 9; };
    CDateParts<size_t> parts;
    size_t i = 0;
    while (i < m && !digit(i)) ++i;
    if (i == m) {
        // A value without digits is an empty date when it is blank or marks a missing value, else no date.
        if (!QrIsMissingMarker(std::string_view(reinterpret_cast<const char*>(v), m)) &&
            std::any_of(v, v + m, [](unsigned char c) { return c != ' ' && c != '\t'; }))
            parts.form = parts.kNoDate;
        return parts;
    }
    size_t firstRun = 0;
    while (i + firstRun < m && digit(i + firstRun)) ++firstRun;
    const bool yearFirst = firstRun == 4;
    for (int g = 0; g < 3; ++g) {
        while (i < m && !digit(i)) ++i;
        if (i >= m) break;
        const size_t limit = yearFirst ? (g == 0 ? 4 : 2) : (g < 2 ? 2 : SIZE_MAX);
        parts.start[g] = i;
        while (i < m && digit(i) && i - parts.start[g] < limit) ++i;
        parts.length[g] = i - parts.start[g];
    }
    const size_t yearDigits = parts.length[yearFirst ? 0 : 2];
    parts.form = yearDigits == 0 || yearDigits > 4 || !WhollyDate(v, m, parts.start, parts.length)
                     ? parts.kNoDate
                 : yearFirst ? parts.kYearFirst
                             : parts.kYearLast;
    return parts;
}

// Whether the value v of those parts reads as a valid date, as the reading's date normalisation decides it:
// the runs make a valid calendar day, a year of at most two digits taken as 1938-2037. For day first
// (valid[0]) and month first (valid[1]).
template <class Index>
[[gnu::always_inline]] inline void DateValidity(const CDateParts<Index>& parts, const unsigned char* v,
                                                bool (&valid)[2]) {
    valid[0] = valid[1] = parts.form == parts.kNoDigits;
    if (parts.form == parts.kNoDigits || parts.form == parts.kNoDate) return;
    int number[3];
    for (int g = 0; g < 3; ++g) {
        int n = 0;
        const size_t from = parts.start[g], to = from + parts.length[g];
        for (size_t k = from; k < to; ++k) {
            if (n > 100000) break;
            n = n * 10 + (v[k] - '0');
        }
        number[g] = n;
    }
    const bool yearFirst = parts.form == parts.kYearFirst;
    const int yearPart = yearFirst ? 0 : 2;
    int year = number[yearPart];
    if (parts.length[yearPart] <= 2) year += year > 37 ? 1900 : 2000;
    if (year < 1 || year > 9998) return;
    if (yearFirst) {
        valid[0] = valid[1] = IsCivilDate(year, number[1], number[2]);
        return;
    }
    valid[0] = IsCivilDate(year, number[1], number[0]);
    valid[1] = IsCivilDate(year, number[0], number[1]);
}

// The longest value whose shape the widths pass's sketch keeps.
constexpr size_t kLongestShape = 32;
constexpr std::array<uint8_t, kLongestShape> kNoSmallest = [] {
    std::array<uint8_t, kLongestShape> none{};
    none.fill(255);
    return none;
}();

}  // namespace qrtext

// What the widths pass finds of one column's values, by position in the value (the laid-out record holds
// the value at the column's start, so position p of the value is position start + p there): the class
// bits, the largest and smallest two-digit number, the shortest and longest value padded (followed by a
// delimiter), and the values that are no valid dates with day first (0) and month first (1).
struct CTextRecordEngine::CColumnSketch {
    std::vector<uint8_t> mask, largest, smallest;
    // The two-digit numbers of the first kLongestShape positions while a worker reads: a value whose shape
    // is kept adds its own 16 at once. Fold moves them into largest and smallest.
    alignas(16) std::array<uint8_t, qrtext::kLongestShape> largestFirst{};
    alignas(16) std::array<uint8_t, qrtext::kLongestShape> smallestFirst = qrtext::kNoSmallest;
    uint64_t shortestPadded = UINT64_MAX, longestPadded = 0;
    uint64_t invalidDates[2] = {0, 0};
    uint64_t firstInvalid[2] = {UINT64_MAX, UINT64_MAX};
    // The values as CountColumnValues sorts them: numbers, other texts (with the first of them and its
    // record) and missing-value markers (with their counts and first records).
    static constexpr uint8_t kEmptyValue = 0, kMarkerValue = 1, kNumberValue = 2, kTextValue = 3;
    uint64_t numbers = 0, texts = 0;
    std::string firstText;
    uint64_t firstTextRecord = UINT64_MAX;
    struct CMarker {
        std::string text;
        uint64_t count = 0, first = UINT64_MAX;
    };
    std::vector<CMarker> markers;
    // A column whose values are no dates in either order again and again is no date column: its dates are
    // no longer checked (a date check asked for it then reads the records).
    static constexpr uint64_t kNoDateColumn = 2000;
    bool datesChecked = true;
    // A character of the text class was seen at a position that every padded value's column holds: the
    // column is read as text whatever else its values hold, so the classes and two-digit numbers of its
    // padded values are no longer marked (a value that ends its record still is: it may reach into the
    // next column's positions).
    bool certainlyText = false;
    // A column whose counts and dates no step will ask for once it is certainly text (SetSketchTextColumns):
    // from then on its padded values add their lengths alone, and its counts and dates are marked as not
    // kept (`counted`, datesChecked), so that a step asking for them after all reads the records.
    bool textOnly = false, settled = false, counted = true;
    // The shapes of values met lately (their bytes with every digit made '0' and zeros after them) with what
    // the shape tells of a value: the classes of its characters (marked when the shape was first met), what
    // it is as CountColumnValues sorts it (a marker has no digits) and where its date parts lie. Its
    // two-digit numbers and whether it is a valid date follow from its digits.
    // Shapes of at most 16 K bytes.
    template <int K>
    struct alignas(16) CShape {
        uint8_t bytes[16 * K] = {};
        uint32_t tag = 0;  // 0 for none, else kSeen | length (| kLast: the value ended its record)
        uint8_t sort = 0;
        qrtext::CDateParts<uint8_t> date;
    };
    static constexpr uint32_t kSeen = 0x100, kLast = 0x80;
    // Two ways of 64 sets: a shape is looked for in both ways of the set its hash picks.
    static constexpr unsigned kShapeSetBits = 6;
    template <int K>
    using CShapes = std::array<CShape<K>, 2u << kShapeSetBits>;
    struct CMet {
        CShapes<1> shapes{};
        std::unique_ptr<CShapes<2>> longer;  // made when a column meets a value of 17 to 32 bytes
    };
    // Kept by a worker for the first kMetColumns columns only, so that a table of thousands of columns
    // takes no more room than their values.
    std::unique_ptr<CMet> met;
    static constexpr size_t kMetColumns = 1024;

    void Widen(size_t m) {
        if (mask.size() >= m) return;
        mask.resize(m, 0);
        largest.resize(m, 0);
        smallest.resize(m, 255);
    }
    // Moves the two-digit numbers of the first positions into largest and smallest (a pair begins before
    // the longest value's last byte, so inside them).
    void Fold() {
        for (size_t p = 0; p < qrtext::kLongestShape && p < largest.size(); ++p) {
            largest[p] = std::max(largest[p], largestFirst[p]);
            smallest[p] = std::min(smallest[p], smallestFirst[p]);
        }
        largestFirst.fill(0);
        smallestFirst = qrtext::kNoSmallest;
    }
    // Takes in another worker's sketch of the column (both folded).
    void Add(const CColumnSketch& o) {
        Widen(o.mask.size());
        for (size_t p = 0; p < o.mask.size(); ++p) {
            mask[p] |= o.mask[p];
            largest[p] = std::max(largest[p], o.largest[p]);
            smallest[p] = std::min(smallest[p], o.smallest[p]);
        }
        shortestPadded = std::min(shortestPadded, o.shortestPadded);
        longestPadded = std::max(longestPadded, o.longestPadded);
        datesChecked = datesChecked && o.datesChecked;
        counted = counted && o.counted;
        numbers += o.numbers;
        texts += o.texts;
        if (o.firstTextRecord < firstTextRecord) {
            firstTextRecord = o.firstTextRecord;
            firstText = o.firstText;
        }
        for (const CMarker& marker : o.markers) {
            auto at = std::find_if(markers.begin(), markers.end(),
                                   [&](const CMarker& m) { return m.text == marker.text; });
            if (at == markers.end()) {
                markers.push_back(marker);
            } else {
                at->count += marker.count;
                at->first = std::min(at->first, marker.first);
            }
        }
        for (int k = 0; k < 2; ++k) {
            invalidDates[k] += o.invalidDates[k];
            firstInvalid[k] = std::min(firstInvalid[k], o.firstInvalid[k]);
        }
    }
};

// The definition a sketch was made for: every setting the layout of a record, its classes and its split
// depend on, with the file's size and records.
struct CSketchKey {
    std::vector<uint32_t> skipped, widths;
    std::u32string delimiters;
    uint32_t flags = 0, encoding = 0, completeParse = 0, resumeColumn = 0;
    char32_t qualifier = 0, decimal = 0, thousands = 0, dateSeparator = 0;
    std::string special;
    int32_t extraWidth = 0, lastColumn = -1;
    uint64_t records = 0, size = 0;
    uint32_t longest = 0;
    bool operator==(const CSketchKey&) const = default;
};

// The sketch of a whole widths pass, or of one worker's records: the columns' sketches, and the records
// read as the kind guess and the date check usually read them (in order once the pass is done).
struct CTextRecordEngine::CRecordSketch {
    std::vector<CColumnSketch> columns;
    std::vector<uint64_t> unread;
    std::array<uint8_t, 128> quick{};
    CTextRegional regional;
    // Whether a value's shape tells its classes: no regional symbol is a digit (and so equal to another).
    bool shapesHold = true;
    // The record's bytes, and AddQuotedRecord's value, with room after them: a value's first kLongestShape
    // bytes and 64 bytes of a record are read at once.
    static constexpr size_t kRoom = 64;
    static_assert(kRoom >= qrtext::kLongestShape && C_ASCII_MappedFile::CReadAhead::kRoom >= kRoom,
                  "a record's bytes are read 64 at a time, its values' bytes kLongestShape at a time");
    std::vector<unsigned char> record, quoted;
    std::vector<uint64_t> words;  // FindDelimiters's
    std::vector<bool> textOnly;   // the columns of SetSketchTextColumns
    // The delimiters (ASCII), as the bytes compared 16 at a time when there are at most kMostStops of them.
    static constexpr int kMostStops = 6;
    bool stop[128] = {};
    int stopCount = 0;
#if defined(__SSE2__)
    __m128i stops[kMostStops];
#endif
    CSketchKey key;

    // Takes the delimiters of the records.
    void TakeDelimiters(const bool (&ascii)[128]) {
        stopCount = 0;
        for (int c = 0; c < 128; ++c) {
            stop[c] = ascii[c];
            if (!ascii[c] || stopCount < 0) continue;
            if (stopCount == kMostStops) {
                stopCount = -1;
                continue;
            }
#if defined(__SSE2__)
            stops[stopCount] = _mm_set1_epi8(static_cast<char>(c));
#endif
            ++stopCount;
        }
    }

    // Makes columns up to column k.
    void MakeColumn(size_t k) {
        if (k < columns.size()) return;
        const size_t from = columns.size();
        columns.resize(k + 1);
        for (size_t c = from; c <= k; ++c) {
            if (c < CColumnSketch::kMetColumns) columns[c].met = std::make_unique<CColumnSketch::CMet>();
            columns[c].textOnly = c < textOnly.size() && textOnly[c];
        }
    }

    // The record's bytes p[0, n) where AddRecord can take them.
    const unsigned char* Keep(const unsigned char* p, size_t n) {
        if (record.size() < n + kRoom) record.resize(n + kRoom);
        std::memcpy(record.data(), p, n);
        return record.data();
    }

    // Marks the delimiters of the ASCII bytes p[0, n) (with room after them) in `words`: bit i of word w
    // for the byte at 64 w + i. With kCheck, answers whether the bytes also hold a byte that makes the
    // record no plain one: the qualifier `odd`, a carriage return, a line feed or a byte beyond ASCII (else
    // false).
    template <bool kCheck>
    bool FindDelimiters(const unsigned char* p, size_t n, unsigned char odd) {
        const size_t count = (n + 63) / 64;
        if (words.size() < count) words.resize(count);
        uint64_t special = 0;
#if defined(__SSE2__)
        if (stopCount >= 0) {
            const __m128i qualifier = _mm_set1_epi8(static_cast<char>(odd));
            for (size_t w = 0; w < count; ++w) {
                uint64_t bits = 0, other = 0;
                for (int q = 0; q < 4; ++q) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * w + 16 * q));
                    __m128i hit = _mm_cmpeq_epi8(v, stops[0]);
                    for (int k = 1; k < stopCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, stops[k]));
                    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * q);
                    if constexpr (kCheck) {
                        const __m128i marks =
                            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, qualifier),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), v));
                        other |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marks)))
                                 << (16 * q);
                    }
                }
                if (n - 64 * w < 64) {
                    const uint64_t inside = (uint64_t(1) << (n - 64 * w)) - 1;
                    bits &= inside;
                    other &= inside;
                }
                words[w] = bits;
                special |= other;
            }
            return special != 0;
        }
#endif
        for (size_t w = 0; w < count; ++w) {
            uint64_t bits = 0;
            for (size_t i = 0; i < 64 && 64 * w + i < n; ++i) {
                const unsigned char c = p[64 * w + i];
                if (kCheck && (c >= 128 || c == odd || c == '\r' || c == '\n')) special = 1;
                bits |= static_cast<uint64_t>(stop[c & 0x7F]) << i;
            }
            words[w] = bits;
        }
        return special != 0;
    }

    // Adds record r as the file holds it, p[0, size) with its line end (and room after the bytes), when it
    // is a plain record whose bytes are its characters: ASCII bytes without the qualifier (`odd`), a line
    // feed before its end or a carriage return but one before the line feed that ends it. Answers its
    // length without the line end in `n`; false, adding nothing, for another record.
    template <class Scan>
    bool AddPlainRecord(Scan& scan, std::vector<uint32_t>& widths, const unsigned char* p, size_t size,
                        unsigned char odd, uint64_t r, size_t& n) {
        n = size;
        if (n > 0 && p[n - 1] == '\n') --n;
        if (n > 0 && p[n - 1] == '\r') --n;
        if (FindDelimiters<true>(p, n, odd)) return false;
        AddSplitRecord(scan, widths, p, n, r);
        return true;
    }

    // Adds the values of record `r`, ASCII bytes p[0, n) without a qualifier (kept by Keep, so with room
    // after them), split as the layout splits them at the delimiters of `scan`, and widens `widths` to its
    // columns as scan.Scan does (with its findings in `scan`); answers n. A record with more than
    // kMaxColumns fields is left at that field.
    template <class Scan>
    size_t AddRecord(Scan& scan, std::vector<uint32_t>& widths, const unsigned char* p, size_t n,
                     uint64_t r) {
        FindDelimiters<false>(p, n, 0);
        AddSplitRecord(scan, widths, p, n, r);
        return n;
    }

    // AddRecord with the delimiters found.
    template <class Scan>
    void AddSplitRecord(Scan& scan, std::vector<uint32_t>& widths, const unsigned char* p, size_t n,
                        uint64_t r) {
        scan.afterLast = 0;
        scan.tooWide = false;
        // The columns, the widths and the count of delimiters are held here: the sketch's byte tables could
        // alias them for the compiler, which would load them again for every value.
        CColumnSketch* sketched = columns.data();
        size_t made = columns.size();
        uint32_t* width = widths.data();
        size_t measured = widths.size();
        size_t k = 0;         // the delimiters counted
        size_t previous = 0;  // position of the previous delimiter
        size_t start = 0;     // where the value begins
        for (size_t w = 0; 64 * w < n; ++w) {
            for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                const size_t j = 64 * w + static_cast<size_t>(__builtin_ctzll(bits));
                if (j < start) continue;  // a delimiter of a run taken as one
                if (k >= made) {
                    MakeColumn(k);
                    sketched = columns.data();
                    made = columns.size();
                }
                // As WidenColumn widens the column.
                if (k + 1 >= CTextRecordEngine::kMaxColumns) {
                    scan.k = k;
                    scan.tooWide = true;
                    return;
                }
                const auto value = static_cast<uint32_t>(k == 0 ? j : j - previous);
                if (k < measured) {
                    width[k] = std::max(width[k], value);
                } else {
                    widths.push_back(value);
                    width = widths.data();
                    measured = widths.size();
                }
                AddValue(sketched[k], p + start, j - start, false, r);
                ++k;
                previous = j;
                if (scan.asOne)
                    while (previous + 1 < n && stop[p[previous + 1]]) ++previous;
                scan.afterLast = previous + 1;
                start = previous + 1;
            }
        }
        scan.k = k;
        if (k >= made) MakeColumn(k);
        AddValue(columns[k], p + start, n - start, true, r);
    }

    // The same for a record holding the (ASCII) qualifier and no line feed: the values are the characters
    // the layout keeps of them (without the qualifiers that open and close quotes, a doubled one inside
    // quotes made one), and the delimiters inside quotes part nothing.
    template <class Scan>
    size_t AddQuotedRecord(Scan& scan, std::vector<uint32_t>& widths, const unsigned char* p, size_t n,
                           uint64_t r) {
        const unsigned char qualifier = static_cast<unsigned char>(scan.qualifier);
        scan.k = 0;
        scan.afterLast = 0;
        scan.tooWide = false;
        size_t previous = 0;
        bool quoted = false;
        if (this->quoted.size() < n + kRoom) this->quoted.resize(n + kRoom);
        unsigned char* value = this->quoted.data();
        size_t m = 0;  // the value's length
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            if (c == qualifier) {
                if (!quoted) {
                    quoted = true;
                } else if (i + 1 < n && p[i + 1] == qualifier) {
                    value[m++] = c;
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            if (quoted || !scan.delimiters.ascii[c]) {
                value[m++] = c;
                continue;
            }
            if (!qrtext::WidenColumn(widths, scan.k, i, previous)) {
                scan.tooWide = true;
                return n;
            }
            if (scan.k >= columns.size()) MakeColumn(scan.k);
            AddValue(columns[scan.k], value, m, false, r);
            m = 0;
            ++scan.k;
            previous = i;
            if (scan.asOne)
                while (previous + 1 < n && scan.delimiters.ascii[p[previous + 1]]) ++previous;
            scan.afterLast = previous + 1;
            i = previous;
        }
        if (scan.k >= columns.size()) MakeColumn(scan.k);
        AddValue(columns[scan.k], value, m, true, r);
        return n;
    }

    // Adds the value v[0, m) of record r, with at least kLongestShape bytes readable from v on; `last`: the
    // record ends after it, else padding blanks follow it.
    [[gnu::always_inline]] void AddValue(CColumnSketch& column, const unsigned char* v, size_t m, bool last,
                                         uint64_t r) {
        if (!last) {
            column.shortestPadded = std::min<uint64_t>(column.shortestPadded, m);
            column.longestPadded = std::max<uint64_t>(column.longestPadded, m);
            if (column.settled) {
                column.Widen(m);
                return;
            }
        }
#if defined(__SSE2__)
        if (m <= 16 && column.met && shapesHold) {
            AddShapedValue<1>(column, column.met->shapes, v, m, last, r);
            return;
        }
        if (m <= qrtext::kLongestShape && column.met && shapesHold) {
            if (!column.met->longer) column.met->longer = std::make_unique<CColumnSketch::CShapes<2>>();
            AddShapedValue<2>(column, *column.met->longer, v, m, last, r);
            return;
        }
#endif
        AddLongValue(column, v, m, last, r);
    }

    // A value the shapes do not take: every character looked at.
    [[gnu::noinline]] void AddLongValue(CColumnSketch& column, const unsigned char* v, size_t m, bool last,
                                        uint64_t r) {
        // A worker may take the runs of a block in any order: the first records are the least ones.
        column.Widen(m);
        if (last || !column.certainlyText) {
            AddClasses(column, v, m, last);
            AddTwoDigitNumbers(column, v, m);
        }
        CountValue(column, SortOfValue(v, m), v, m, r);
        if (column.datesChecked) CheckDate(column, qrtext::DateParts(v, m), v, r);
    }

#if defined(__SSE2__)
    // A value of at most 16 K bytes (with 16 K readable from v on): its two-digit numbers all at once, and
    // the rest from its shape, looked for in `shapes`.
    template <int K>
    [[gnu::always_inline]] void AddShapedValue(CColumnSketch& column, CColumnSketch::CShapes<K>& shapes,
                                               const unsigned char* v, size_t m, bool last, uint64_t r) {
        const __m128i zero = _mm_setzero_si128(), nine = _mm_set1_epi8(9);
        const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        __m128i bytes[K], d[K], digit[K];
        for (int q = 0; q < K; ++q) {
            bytes[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * q));
            const __m128i inValue =
                _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(static_cast<int>(m) - 16 * q)), places);
            d[q] = _mm_sub_epi8(bytes[q], _mm_set1_epi8('0'));
            digit[q] = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(d[q], nine), d[q]), inValue);
            bytes[q] = _mm_and_si128(bytes[q], inValue);
        }
        // A two-digit number begins at each digit followed by a digit.
        __m128i pair[K], next[K];
        int pairs = 0;
        for (int q = 0; q < K; ++q) {
            const __m128i nextDigit =
                _mm_or_si128(_mm_srli_si128(digit[q], 1),
                             q + 1 < K ? _mm_slli_si128(digit[q + 1 < K ? q + 1 : q], 15) : zero);
            next[q] = _mm_or_si128(_mm_srli_si128(d[q], 1),
                                   q + 1 < K ? _mm_slli_si128(d[q + 1 < K ? q + 1 : q], 15) : zero);
            pair[q] = _mm_and_si128(digit[q], nextDigit);
            pairs |= _mm_movemask_epi8(pair[q]);
        }
        if (pairs != 0) {
            for (int q = 0; q < K; ++q) {
                const __m128i d2 = _mm_add_epi8(d[q], d[q]);
                const __m128i d8 = _mm_add_epi8(_mm_add_epi8(d2, d2), _mm_add_epi8(d2, d2));
                const __m128i two = _mm_add_epi8(_mm_add_epi8(d8, d2), next[q]);
                auto* large = reinterpret_cast<__m128i*>(column.largestFirst.data() + 16 * q);
                auto* small = reinterpret_cast<__m128i*>(column.smallestFirst.data() + 16 * q);
                _mm_store_si128(large, _mm_max_epu8(_mm_load_si128(large), _mm_and_si128(two, pair[q])));
                _mm_store_si128(
                    small, _mm_min_epu8(_mm_load_si128(small),
                                        _mm_or_si128(two, _mm_andnot_si128(pair[q], _mm_set1_epi8(-1)))));
            }
        }
        // The shape: every digit made '0', zeros after the value.
        __m128i shape[K];
        for (int q = 0; q < K; ++q)
            shape[q] = _mm_or_si128(_mm_andnot_si128(digit[q], bytes[q]),
                                    _mm_and_si128(digit[q], _mm_set1_epi8('0')));
        const uint32_t tag =
            CColumnSketch::kSeen | (last ? CColumnSketch::kLast : 0) | static_cast<uint32_t>(m);
        uint64_t mixed = tag;
        for (int q = 0; q < K; ++q) {
            const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(shape[q]));
            const auto hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(shape[q], shape[q])));
            mixed = (mixed ^ lo ^ (hi << 29 | hi >> 35)) * 0x9E3779B97F4A7C15ull;
        }
        CColumnSketch::CShape<K>* set = &shapes[(mixed >> (64 - CColumnSketch::kShapeSetBits)) * 2];
        auto holds = [&](const CColumnSketch::CShape<K>& met) {
            __m128i same =
                _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(met.bytes)), shape[0]);
            for (int q = 1; q < K; ++q)
                same = _mm_and_si128(
                    same, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(met.bytes + 16 * q)),
                                         shape[q]));
            return (_mm_movemask_epi8(same) == 0xFFFF) & (met.tag == tag);
        };
        const bool first = holds(set[0]), second = holds(set[1]);
        const CColumnSketch::CShape<K>* met = second ? set + 1 : set;
        if (!first && !second) AddShape<K>(column, set, shape, tag, v, m, last);
        CountValue(column, met->sort, v, m, r);
        if (column.datesChecked && met->date.form != met->date.kNoDigits) CheckDate(column, met->date, v, r);
    }

    // Keeps the shape of a value not met lately in the first way of its set (the shape there moves to the
    // second), and marks the classes of its characters.
    template <int K>
    [[gnu::noinline]] void AddShape(CColumnSketch& column, CColumnSketch::CShape<K>* set,
                                    const __m128i (&shape)[K], uint32_t tag, const unsigned char* v, size_t m,
                                    bool last) {
        set[1] = set[0];
        for (int q = 0; q < K; ++q)
            _mm_store_si128(reinterpret_cast<__m128i*>(set[0].bytes + 16 * q), shape[q]);
        set[0].tag = tag;
        set[0].sort = SortOfValue(v, m);
        const qrtext::CDateParts<size_t> parts = qrtext::DateParts(v, m);
        set[0].date.form = parts.form;
        for (int g = 0; g < 3; ++g) {
            set[0].date.start[g] = static_cast<uint8_t>(parts.start[g]);
            set[0].date.length[g] = static_cast<uint8_t>(parts.length[g]);
        }
        column.Widen(m);
        if (last || !column.certainlyText) AddClasses(column, v, m, last);
    }
#endif

    template <class Index>
    [[gnu::always_inline]] static void CheckDate(CColumnSketch& column,
                                                 const qrtext::CDateParts<Index>& parts,
                                                 const unsigned char* v, uint64_t r) {
        bool valid[2];
        qrtext::DateValidity(parts, v, valid);
        for (int k = 0; k < 2; ++k)
            if (!valid[k]) Invalid(column, k, r);
    }

    static void Invalid(CColumnSketch& column, int k, uint64_t r) {
        ++column.invalidDates[k];
        column.firstInvalid[k] = std::min(column.firstInvalid[k], r);
        if (std::min(column.invalidDates[0], column.invalidDates[1]) >= CColumnSketch::kNoDateColumn)
            column.datesChecked = false;
    }

    // What a value is as the file has it, blanks around it aside (CountColumnValues): empty, a missing-value
    // marker, a number with the regional decimal and thousands characters, or another text.
    uint8_t SortOfValue(const unsigned char* v, size_t m) const {
        size_t b = 0, e = m;
        while (b < e && v[b] == ' ') ++b;
        while (e > b && v[e - 1] == ' ') --e;
        if (b == e) return CColumnSketch::kEmptyValue;
        const std::string_view text(reinterpret_cast<const char*>(v) + b, e - b);
        if (QrIsMissingMarker(text)) return CColumnSketch::kMarkerValue;
        // A number begins with a sign, "$", a digit or the decimal character.
        const unsigned c = v[b];
        const bool mayBeNumber = c == '$' || c == '+' || c == '-' || c - '0' <= 9u || c == regional.decimal;
        return mayBeNumber && QrAsciiReadsAsNumber(text, regional.decimal, regional.thousands)
                   ? CColumnSketch::kNumberValue
                   : CColumnSketch::kTextValue;
    }

    [[gnu::always_inline]] static void CountValue(CColumnSketch& column, uint8_t sort, const unsigned char* v,
                                                  size_t m, uint64_t r) {
        column.numbers += sort == CColumnSketch::kNumberValue;
        column.texts += sort == CColumnSketch::kTextValue;
        if ((sort == CColumnSketch::kTextValue && r < column.firstTextRecord) ||
            sort == CColumnSketch::kMarkerValue)
            CountText(column, sort, v, m, r);
    }

    // A text's or marker's part of CountValue.
    [[gnu::noinline]] static void CountText(CColumnSketch& column, uint8_t sort, const unsigned char* v,
                                            size_t m, uint64_t r) {
        size_t b = 0, e = m;
        while (b < e && v[b] == ' ') ++b;
        while (e > b && v[e - 1] == ' ') --e;
        const std::string_view text(reinterpret_cast<const char*>(v) + b, e - b);
        if (sort == CColumnSketch::kTextValue) {
            column.firstTextRecord = r;
            column.firstText.assign(text);
            return;
        }
        for (CColumnSketch::CMarker& marker : column.markers)
            if (marker.text == text) {
                ++marker.count;
                marker.first = std::min(marker.first, r);
                return;
            }
        column.markers.push_back({std::string(text), 1, r});
    }

    // Marks the classes of the value's characters (the column widened to it). A character of the text class
    // where every padded value's column lies makes the column certainly text.
    void AddClasses(CColumnSketch& column, const unsigned char* v, size_t m, bool last) {
        // The laid-out record has at least three padding blanks after a value followed by a delimiter: the
        // characters a class looks at ahead.
        const size_t n = last ? m : m + 4;
        auto at = [&](size_t k) -> char32_t { return k < m ? v[k] : U' '; };
        uint8_t* mask = column.mask.data();
        uint8_t all = 0;
        const size_t padded = std::min<uint64_t>(m, column.longestPadded);
        for (size_t i = 0; i < m; ++i) {
            uint8_t bits = quick[v[i]];
            if (bits == qrtext::kClassifyFully)
                bits = qrtext::kClassBits[qrtext::ClassOfChar(at, i, n, false, regional)];
            mask[i] |= bits;
            if (i < padded) all |= bits;
        }
        if (all & qrtext::kClassBits[3] & ~qrtext::kNotDigit) {
            column.certainlyText = true;
            if (column.textOnly) column.settled = true, column.counted = false, column.datesChecked = false;
        }
    }

    // Marks the two-digit numbers of the value (the column widened to it).
    static void AddTwoDigitNumbers(CColumnSketch& column, const unsigned char* v, size_t m) {
        for (size_t i = 0; i + 1 < m; ++i) {
            const unsigned a = v[i] - '0', b = v[i + 1] - '0';
            if (a > 9 || b > 9) continue;
            const uint8_t two = static_cast<uint8_t>(a * 10 + b);
            column.largest[i] = std::max(column.largest[i], two);
            column.smallest[i] = std::min(column.smallest[i], two);
        }
    }

    void Add(const CRecordSketch& o) {
        if (columns.size() < o.columns.size()) columns.resize(o.columns.size());
        for (size_t c = 0; c < o.columns.size(); ++c) columns[c].Add(o.columns[c]);
        unread.insert(unread.end(), o.unread.begin(), o.unread.end());
    }
};
