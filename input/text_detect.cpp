// Column detection and kind guessing of the text record engine: the sample of a partial parse, the column
// widths of a delimited file, the ignore prefix, the character classes, the parse that finds the columns
// and guesses their kinds, and the field-name record.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/dates.h"
#include "common/exceptions.h"
#include "common/numtext.h"
#include "input/field_workers.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"

namespace {

// The data number of a physical record: the records before it less the skipped ones (each counted once).
uint32_t DataNumberOfRecord(const C_ASCII_File_Settings& settings, uint64_t record) {
    uint64_t skippedBefore = 0;
    uint64_t previous = UINT64_MAX;
    for (uint32_t k : settings.SkippedRecords()) {
        if (k >= record) break;
        if (k != previous) ++skippedBefore;
        previous = k;
    }
    return static_cast<uint32_t>(record - skippedBefore);
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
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

}  // namespace

namespace {

// Records a detection pass hands to the workers at once: their offsets are read from the index in one go.
constexpr uint64_t kDetectBlockRecords = 65536;
// The most room the per-worker tables of the kind guess may take together; a wider layout uses fewer
// workers.
constexpr uint64_t kDetectTableBytes = 256ull << 20;

}  // namespace

bool CTextRecordEngine::RunDetectionPass(
    uint64_t end, unsigned workers, const std::function<bool(uint64_t)>& step, const DetectionWork& work,
    const std::vector<std::unique_ptr<C_ASCII_File_Settings>>* settingsOf) {
    CQrFieldWorkers pool(workers);
    std::vector<std::unique_ptr<CTextRecordEngine>> engines;
    for (unsigned k = 0; k < pool.GetWorkerCount(); ++k) {
        C_ASCII_File_Settings& settings = settingsOf ? *(*settingsOf)[k] : m_settings;
        engines.push_back(std::make_unique<CTextRecordEngine>(settings, *this));
        // The pass bounds the records itself; the warnings name the record this engine would name.
        engines.back()->m_recordLimit = -1;
        engines.back()->m_currentRecord = m_currentRecord;
        engines.back()->HoldColumnsForPass();
    }
    std::vector<std::vector<std::string>> warnings;
    const uint64_t count = m_file.GetRecordCount64();
    end = std::min(end, count);
    // The offsets of the block the workers read and of the next, which this thread reads from the index
    // (stepping the progress over its records) while they do.
    std::vector<uint64_t> blocks[2];
    auto prepare = [&](uint64_t from, std::vector<uint64_t>& offsets) {
        const uint64_t to = std::min(end, from + kDetectBlockRecords);
        for (uint64_t r = from; r < to; ++r)
            if (!step(r)) return false;
        offsets.resize(static_cast<size_t>(to - from));
        for (size_t done = 0; done < offsets.size();) {
            const size_t take = std::min(offsets.size() - done, C_ASCII_MapTmpFile::kBatch);
            m_file.ReadOffsets(from + done, take, offsets.data() + done);
            done += take;
        }
        offsets.push_back(to < count ? m_file.Offset(to) : m_file.GetFileSize());
        return true;
    };
    if (end > 0 && !prepare(0, blocks[0])) return false;
    for (uint64_t from = 0, block = 0; from < end; from += kDetectBlockRecords, ++block) {
        const uint64_t to = std::min(end, from + kDetectBlockRecords);
        const std::vector<uint64_t>& offsets = blocks[block & 1];
        for (auto& engine : engines) engine->UseRecordOffsets(from, &offsets);
        // More runs than workers, so that a worker held up by the machine leaves its share to the others.
        const uint64_t runs = std::min<uint64_t>(to - from, 4 * engines.size());
        const uint64_t perRun = (to - from + runs - 1) / runs;
        if (warnings.size() < runs) warnings.resize(static_cast<size_t>(runs));
        pool.Start(static_cast<size_t>(runs), [&](size_t run, unsigned worker) {
            const uint64_t first = from + run * perRun;
            const uint64_t last = std::min(to, first + perRun);
            engines[worker]->ReadAheadUntil(last);
            work(*engines[worker], worker, first, last);
            engines[worker]->TakeWarnings(warnings[run]);
            return true;
        });
        // A cancel heard while the next block is prepared ends the pass once this block is read.
        const bool next = to >= end || prepare(to, blocks[(block + 1) & 1]);
        pool.Wait();
        for (size_t run = 0; run < runs; ++run)
            for (const std::string& w : warnings[run]) Warn(w);
        ReleasePagesBefore(to - 1);
        if (!next) return false;
    }
    return step(end);
}

unsigned CTextRecordEngine::DetectionWorkers(uint64_t end) const {
    const uint64_t count = m_file.GetRecordCount64();
    const uint64_t size = m_file.GetFileSize();
    // The bytes of the records read, taken as an even share of the file's.
    const uint64_t bytes =
        end >= count || count == 0 ? size : static_cast<uint64_t>(static_cast<double>(size) * end / count);
    return QrReadingWorkersForBytes(0, bytes);
}

int64_t CTextRecordEngine::GetSampleSize() const {
    const uint64_t size = m_file.GetFileSize();
    const uint64_t count = m_file.GetRecordCount64();
    if (size == 0 || count == 0 || size <= 40000) return -1;
    const uint64_t average = size / count;
    if (average == 0) return -1;
    return std::max<int64_t>(8, static_cast<int64_t>(40000 / average));
}

namespace {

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

}  // namespace

int CTextRecordEngine::ClassifyChar(const std::u32string& text, size_t i) const {
    return ClassOfChar([&](size_t k) { return text[k]; }, i, text.size(), text.back() == U'\n', m_regional);
}

namespace {

// The kind guess's classes of a character as bits of one byte: bit c for class c (ClassifyChar), and
// kNotDigit for a character other than a digit or a blank.
constexpr uint8_t kNotDigit = 1 << 5;
constexpr uint8_t kClassBits[5] = {1, 2 | kNotDigit, 4 | kNotDigit, 8 | kNotDigit, 16};
// The mark of an ASCII character whose class the quick table cannot give.
constexpr uint8_t kClassifyFully = 0xFF;

// The class bits of the ASCII characters whose class depends neither on their neighbours nor on the
// regional symbols (blanks, digits, and letters and marks that can be no part of a number or date);
// kClassifyFully for the others.
std::array<uint8_t, 128> QuickClasses(const CTextRegional& r) {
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

}  // namespace

namespace {

// The runs of digits a date value is read from, as the reading's date normalisation finds them: three runs
// (day and month at most two digits each; a first run of four digits is the year, followed by month and
// day). Where the value's digits stand alone decides them, so the values of one shape share them.
template <class Index>
struct CDateParts {
    // kNoDigits: no digits, a valid (empty) date; kNoDate: no year that makes a date; else the year's run.
    static constexpr uint8_t kNoDigits = 0, kNoDate = 1, kYearLast = 2, kYearFirst = 3;
    uint8_t form = kNoDigits;
    Index start[3] = {0, 0, 0}, length[3] = {0, 0, 0};
};

CDateParts<size_t> DateParts(const unsigned char* v, size_t m) {
    auto digit = [&](size_t k) { return static_cast<unsigned>(v[k] - '0') <= 9; };
    CDateParts<size_t> parts;
    size_t i = 0;
    while (i < m && !digit(i)) ++i;
    if (i == m) return parts;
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
    parts.form = yearDigits == 0 || yearDigits > 4 ? parts.kNoDate
                 : yearFirst                       ? parts.kYearFirst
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

}  // namespace

// What the widths pass finds of one column's values, by position in the value (the laid-out record holds
// the value at the column's start, so position p of the value is position start + p there): the class
// bits, the largest and smallest two-digit number, the shortest and longest value padded (followed by a
// delimiter), and the values that are no valid dates with day first (0) and month first (1).
struct CTextRecordEngine::CColumnSketch {
    std::vector<uint8_t> mask, largest, smallest;
    // The two-digit numbers of the first kLongestShape positions while a worker reads: a value whose shape
    // is kept adds its own 16 at once. Fold moves them into largest and smallest.
    alignas(16) std::array<uint8_t, kLongestShape> largestFirst{};
    alignas(16) std::array<uint8_t, kLongestShape> smallestFirst = kNoSmallest;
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
        CDateParts<uint8_t> date;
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
        for (size_t p = 0; p < kLongestShape && p < largest.size(); ++p) {
            largest[p] = std::max(largest[p], largestFirst[p]);
            smallest[p] = std::min(smallest[p], smallestFirst[p]);
        }
        largestFirst.fill(0);
        smallestFirst = kNoSmallest;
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
    static_assert(kRoom >= kLongestShape && C_ASCII_MappedFile::CReadAhead::kRoom >= kRoom,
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
            if (!WidenColumn(widths, scan.k, i, previous)) {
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
        if (m <= kLongestShape && column.met && shapesHold) {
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
        if (column.datesChecked) CheckDate(column, DateParts(v, m), v, r);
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
        const CDateParts<size_t> parts = DateParts(v, m);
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
    [[gnu::always_inline]] static void CheckDate(CColumnSketch& column, const CDateParts<Index>& parts,
                                                 const unsigned char* v, uint64_t r) {
        bool valid[2];
        DateValidity(parts, v, valid);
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
            if (bits == kClassifyFully) bits = kClassBits[ClassOfChar(at, i, n, false, regional)];
            mask[i] |= bits;
            if (i < padded) all |= bits;
        }
        if (all & kClassBits[3] & ~kNotDigit) {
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

// What a worker of the widths pass finds in the records it reads; every part is a maximum, a minimum or a
// sum, so the parts give together what one reading of the records in order gives. Each worker's part
// lies in cache lines of its own: a worker writes it for every record.
struct alignas(64) CTextRecordEngine::CWidthPart {
    std::vector<uint32_t> widths;
    // Records by their number of fields: how many, and the first of them.
    std::map<size_t, std::pair<uint64_t, uint64_t>> fieldCounts;
    size_t headerFields = 0;
    uint64_t tooWide = UINT64_MAX;  // the first record with more than kMaxColumns fields
    bool any = false;               // the last record read: its number, length and end of its last delimiter
    uint64_t last = 0;
    int64_t lastLength = 0, lastAfter = 0;
    std::u32string text;
    std::unique_ptr<CRecordSketch> sketch;  // made by a complete pass
};

// The scan of one record's delimiters by the widths pass, with what it found of the record last scanned.
struct CTextRecordEngine::CWidthScan {
    // The delimiters, and with them the qualifier as the finder of a record's bytes (only read).
    CDelimiterSet delimiters;
    const qrtext::CMarkedByteFinder& finder;
    char32_t qualifier = 0;
    bool asOne = false;
    size_t k = 0;          // the delimiters counted
    size_t afterLast = 0;  // position after the last delimiter
    bool tooWide = false;  // more than kMaxColumns fields

    bool IsDelimiter(char32_t c) const { return c < 128 ? delimiters.ascii[c] : delimiters.Is(c); }
    bool IsMarked(char32_t c) const {
        return c < 128 ? finder.IsMarked(c) : (qualifier != 0 && c == qualifier) || delimiters.Is(c);
    }
    // Scans the record's characters p[0, n) (code points, or the bytes of an ASCII record: the same on
    // both) and widens part.widths to its columns; answers n.
    template <class C>
    size_t Scan(const C* p, size_t n, CWidthPart& part) {
        bool quoted = false;
        size_t previous = 0;  // position of the previous delimiter
        k = 0;
        afterLast = 0;
        tooWide = false;
        for (size_t i = 0; i < n; ++i) {
            // Ordinary characters are passed over in a tight run.
            if constexpr (sizeof(*p) == 1)
                i = finder.Find(p, i, n);
            else
                while (i < n && !IsMarked(p[i])) ++i;
            if (i == n) break;
            const char32_t c = p[i];
            if (qualifier != 0 && c == qualifier) {
                quoted = !quoted;
                if (quoted) {
                    // Inside quotes only the closing qualifier counts.
                    while (i + 1 < n && p[i + 1] != qualifier) ++i;
                }
                continue;
            }
            if (quoted) continue;
            if (!WidenColumn(part.widths, k, i, previous)) {
                tooWide = true;
                break;
            }
            ++k;
            previous = i;
            if (asOne)
                while (i + 1 < n && IsDelimiter(p[i + 1])) previous = ++i;
            afterLast = i + 1;
        }
        return n;
    }
};

void CTextRecordEngine::MeasureRecords(CWidthPart& part, CWidthScan scan, uint64_t first, uint64_t last,
                                       int64_t header) {
    const C_ASCII_File_Settings& s = m_settings;
    std::u32string& text = part.text;
    std::string_view bytes;
    // The entry of the field count met last (records mostly have the same number of fields).
    size_t lastFields = 0;
    std::pair<uint64_t, uint64_t>* lastSeen = nullptr;
    // A qualifier beyond ASCII is no byte of a record of ASCII bytes.
    const auto odd =
        static_cast<unsigned char>(scan.qualifier != 0 && scan.qualifier < 128 ? scan.qualifier : '\n');
    for (uint64_t r = first; r < last; ++r) {
        if (s.IsSkippedRecord(static_cast<uint32_t>(r), static_cast<int64_t>(r) == header)) continue;
        // The kind guess reads no skipped record (the field-name record is one); the sketch takes a record
        // of ASCII bytes, and measures it as it goes.
        const bool guessed = part.sketch && (static_cast<int64_t>(r) != header ||
                                             !s.IsSkippedRecord(static_cast<uint32_t>(r), false));
        size_t length;
        // A plain record is taken where the read-ahead holds it, without copying it.
        if (guessed && m_offsets && r >= m_offsetsFirst && r - m_offsetsFirst + 1 < m_offsets->size()) {
            const uint64_t from = (*m_offsets)[r - m_offsetsFirst], to = (*m_offsets)[r - m_offsetsFirst + 1];
            const char* held = m_source->HeldBytes(from, to, m_readAhead);
            if (held &&
                part.sketch->AddPlainRecord(scan, part.widths, reinterpret_cast<const unsigned char*>(held),
                                            static_cast<size_t>(to - from), odd, r, length)) {
                Measured(part, scan, r, length, header, lastFields, lastSeen);
                continue;
            }
        }
        // A record of ASCII bytes is scanned as it stands, without decoding.
        if (!GetRawRecord(r, text, bytes, true)) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const bool quoted = guessed && p && scan.qualifier != 0 && scan.qualifier < 128 &&
                            std::memchr(p, static_cast<int>(scan.qualifier), bytes.size());
        // A line break inside quotes would end the laid-out record where the sketch sees none.
        const bool sketched = guessed && p && (!quoted || !std::memchr(p, '\n', bytes.size()));
        if (sketched && quoted) {
            length = part.sketch->AddQuotedRecord(scan, part.widths, p, bytes.size(), r);
        } else if (sketched) {
            length = part.sketch->AddRecord(scan, part.widths, part.sketch->Keep(p, bytes.size()),
                                            bytes.size(), r);
        } else {
            length = p ? scan.Scan(p, bytes.size(), part) : scan.Scan(text.data(), text.size(), part);
            if (guessed && !scan.tooWide) part.sketch->unread.push_back(r);
        }
        Measured(part, scan, r, length, header, lastFields, lastSeen);
    }
}

void CTextRecordEngine::Measured(CWidthPart& part, const CWidthScan& scan, uint64_t r, size_t length,
                                 int64_t header, size_t& lastFields,
                                 std::pair<uint64_t, uint64_t>*& lastSeen) {
    if (scan.tooWide) {
        part.tooWide = std::min(part.tooWide, r);
        return;
    }
    if (!part.any || r > part.last) {
        part.any = true;
        part.last = r;
        part.lastLength = static_cast<int64_t>(length);
        part.lastAfter = static_cast<int64_t>(scan.afterLast);
    }
    if (static_cast<int64_t>(r) == header) {
        part.headerFields = scan.k + 1;
    } else {
        if (!lastSeen || lastFields != scan.k + 1) {
            lastFields = scan.k + 1;
            lastSeen = &part.fieldCounts[lastFields];
        }
        if (lastSeen->first++ == 0 || r < lastSeen->second) lastSeen->second = r;
    }
}

void CTextRecordEngine::TakeWidthParts(const std::vector<CWidthPart>& parts) {
    C_ASCII_File_Settings& s = m_settings;
    int64_t lastLength = -1, lastAfter = 0;
    uint64_t lastRecord = 0;
    std::map<size_t, std::pair<uint64_t, uint64_t>> fieldCounts;
    size_t headerFields = 0;
    for (const CWidthPart& part : parts) {
        if (s.m_widths.size() < part.widths.size()) s.m_widths.resize(part.widths.size(), 0);
        for (size_t k = 0; k < part.widths.size(); ++k)
            s.m_widths[k] = std::max(s.m_widths[k], part.widths[k]);
        for (const auto& [fields, seen] : part.fieldCounts) {
            auto [at, added] = fieldCounts.emplace(fields, seen);
            if (added) continue;
            at->second.first += seen.first;
            at->second.second = std::min(at->second.second, seen.second);
        }
        if (part.headerFields > 0) headerFields = part.headerFields;
        if (part.any && (lastLength < 0 || part.last > lastRecord)) {
            lastRecord = part.last;
            lastLength = part.lastLength;
            lastAfter = part.lastAfter;
        }
    }
    if (headerFields > 0) {
        m_ragged.headerFields = headerFields;
        for (const auto& [fields, seen] : fieldCounts) {
            if (fields == headerFields) continue;
            const bool more = fields > headerFields;
            uint64_t& n = more ? m_ragged.more : m_ragged.fewer;
            uint64_t& first = more ? m_ragged.firstMore : m_ragged.firstFewer;
            if (n == 0 || seen.second < first) first = seen.second;
            n += seen.first;
            if (more) m_ragged.mostFields = std::max(m_ragged.mostFields, fields);
            if (!more && (m_ragged.fewestFields == 0 || fields < m_ragged.fewestFields))
                m_ragged.fewestFields = fields;
        }
    }
    if (lastLength >= 0 && lastLength - lastAfter > 0)
        s.m_nExtraWidth = static_cast<int32_t>(lastLength - lastAfter);
}

bool CTextRecordEngine::ComputeColumnWidths() {
    C_ASCII_File_Settings& s = m_settings;
    m_sketch.reset();
    if (!s.IsDelimited() || s.GetFieldCount() != 0) return true;
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    s.m_widths.clear();
    s.m_nExtraWidth = 0;
    const uint64_t count = m_file.GetRecordCount64();
    const int64_t header = s.GetHeaderRecord();
    const uint64_t end =
        m_recordLimit >= 0 ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit)) : count;
    CDetectProgress progress(m_ui, end);
    m_limitText.clear();
    m_ragged = CRaggedRecords();
    std::vector<CWidthPart> parts(DetectionWorkers(end));
    const CWidthScan scan{Delimiters(), ByteStops(), s.m_cQualifier, s.ConsecutiveAsOne()};
    // A complete pass over records of ASCII bytes also sketches their columns for the kind guess.
    if (m_sketchOn && m_recordLimit < 0 && AsciiBytesAreText())
        for (CWidthPart& part : parts) {
            part.sketch = std::make_unique<CRecordSketch>();
            part.sketch->quick = QuickClasses(m_regional);
            part.sketch->regional = m_regional;
            part.sketch->shapesHold = !IsDigit(m_regional.decimal) && !IsDigit(m_regional.thousands) &&
                                      !IsDigit(m_regional.dateSeparator);
            part.sketch->TakeDelimiters(scan.delimiters.ascii);
            part.sketch->textOnly = m_sketchTextColumns;
        }
    const bool done = RunDetectionPass(
        end, static_cast<unsigned>(parts.size()), [&](uint64_t r) { return progress.Step(r); },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t first, uint64_t last) {
            engine.MeasureRecords(parts[worker], scan, first, last, header);
        });
    if (!done) {
        s.m_widths.clear();
        s.m_nExtraWidth = 0;
        s.ClearFields();
        m_recordLimit = -1;
        return false;
    }
    uint64_t tooWide = UINT64_MAX;
    for (const CWidthPart& part : parts) tooWide = std::min(tooWide, part.tooWide);
    if (tooWide != UINT64_MAX) {
        // Refused before the widths and the columns of such a record take any room.
        m_limitText = "Line " + std::to_string(tooWide + 1) + " has more than " + QrFormatCount(kMaxColumns) +
                      " fields, the most a table may have: the working files of the analysis number the "
                      "fields of a record with 16 bits. Check the delimiters, or split the table into "
                      "narrower files.";
        s.m_widths.clear();
        s.m_nExtraWidth = 0;
        m_recordLimit = -1;
        return false;
    }
    TakeWidthParts(parts);
    for (uint32_t& w : s.m_widths) w += 3;
    m_recordLimit = -1;
    if (parts[0].sketch) {
        for (CWidthPart& part : parts)
            for (CColumnSketch& column : part.sketch->columns) column.Fold();
        for (size_t k = 1; k < parts.size(); ++k) {
            parts[0].sketch->Add(*parts[k].sketch);
            parts[k].sketch.reset();
        }
        std::sort(parts[0].sketch->unread.begin(), parts[0].sketch->unread.end());
        for (CColumnSketch& column : parts[0].sketch->columns) column.met.reset();
        parts[0].sketch->key = SketchKey();
        m_sketch = std::move(parts[0].sketch);
    }
    return true;
}

void CTextRecordEngine::MakeDelimitedColumns() {
    C_ASCII_File_Settings& s = m_settings;
    uint32_t start = 0;
    for (uint32_t w : s.m_widths) {
        const uint32_t end = w == 0 ? start : start + w - 1;
        s.AddField(start, end);
        start = end;
    }
    const uint64_t laidOut = LaidOutWidth();
    s.AddField(start,
               laidOut > start ? static_cast<uint32_t>(std::min<uint64_t>(laidOut - 1, UINT32_MAX)) : start);
}

bool CTextRecordEngine::ApplyIgnorePrefix() {
    C_ASCII_File_Settings& s = m_settings;
    if (!s.IsDelimited() || s.GetFieldCount() != 0 || s.m_strIgnorePrefix.empty()) return true;
    const std::u32string prefix = Utf8ToU32(s.m_strIgnorePrefix);
    const uint64_t count = m_file.GetRecordCount64();
    CDetectProgress progress(m_ui, count);
    std::u32string text;
    for (uint64_t r = 0; r < count; ++r) {
        if (!progress.Step(r)) return false;
        if (!DecodeRecord(r, text)) break;
        if (text.compare(0, prefix.size(), prefix) == 0 &&
            !s.IsSkippedRecord(static_cast<uint32_t>(r), false))
            s.AddSkippedRecord(static_cast<uint32_t>(r));
    }
    return true;
}

// What a worker of the kind guess finds at each position of the laid-out records: whether a character of
// each class (ClassifyChar) was seen there, whether a character other than a digit or a blank was, and the
// largest and smallest two-digit number that begins there; with the runs of padding blanks left out of the
// laid-out records (end of a run -> its smallest start). Every part is a union, a maximum or a minimum, so
// the parts give together what one reading of the records in order gives.
// While the workers read, the classes seen and the mark of a character other than a digit or a blank are
// bits of one byte per position (`mask`); Spread sets them out into `seen` and `notDigit` at the end.
struct CTextRecordEngine::CPositionClasses {
    std::vector<uint8_t> mask, largest, smallest;
    std::vector<uint8_t> seen[5], notDigit;
    std::map<uint64_t, uint64_t> blankRuns;
    bool tooLong = false;  // a laid-out record longer than the tables
    std::u32string text, laidOut;
    std::vector<CSkippedBlanks> skipped;

    void Make(uint64_t L) {
        mask.assign(L, 0);
        largest.assign(L, 0);
        smallest.assign(L, 255);
    }
    // Takes in what another worker found.
    void Add(const CPositionClasses& part, uint64_t L) {
        for (uint64_t j = 0; j < L; ++j) {
            mask[j] |= part.mask[j];
            largest[j] = std::max(largest[j], part.largest[j]);
            smallest[j] = std::min(smallest[j], part.smallest[j]);
        }
        for (const auto& [runEnd, start] : part.blankRuns) {
            auto [run, added] = blankRuns.try_emplace(runEnd, start);
            if (!added) run->second = std::min(run->second, start);
        }
    }
    // Sets the bits out into `seen` and `notDigit`, the left-out padding runs marked as blanks.
    void Spread(uint64_t L) {
        for (int c = 0; c < 5; ++c) {
            seen[c].resize(L);
            for (uint64_t j = 0; j < L; ++j) seen[c][j] = (mask[j] >> c) & 1;
        }
        notDigit.resize(L);
        for (uint64_t j = 0; j < L; ++j) notDigit[j] = (mask[j] & kNotDigit) != 0;
        for (const auto& [runEnd, start] : blankRuns)
            std::fill(seen[4].begin() + static_cast<ptrdiff_t>(start),
                      seen[4].begin() + static_cast<ptrdiff_t>(runEnd), 1);
    }
};

uint64_t CTextRecordEngine::ParsedRecordWidth() const {
    const C_ASCII_File_Settings& s = m_settings;
    if (s.IsDelimited())
        // A laid-out record fills every column but the last to its width (the widths come from all records,
        // the field-name record among them) and then holds its last value, at most a whole record long.
        return m_file.GetLongestRecord() + s.GetWidthSum() + 2 * s.GetFieldCount() +
               static_cast<uint64_t>(std::max(0, s.m_nExtraWidth));
    return static_cast<uint64_t>(std::floor(m_file.GetLongestRecord() * 1.1));
}

void CTextRecordEngine::ClassifyLaidOutRecord(CPositionClasses& part, const uint8_t* quickClass) {
    const std::u32string& text = part.text;
    const std::vector<CSkippedBlanks>& skipped = part.skipped;
    uint64_t shift = 0;  // blanks left out before the current character
    size_t nextRun = 0;
    const char32_t* p = text.data();
    const size_t n = text.size();
    uint8_t* mask = part.mask.data();
    uint8_t* largest = part.largest.data();
    uint8_t* smallest = part.smallest.data();
    // A record's runs end in the order of its columns, mostly at the ends the records before met: each is
    // looked for just after the previous one first.
    auto hint = part.blankRuns.begin();
    for (size_t i = 0; i < n;) {
        for (; nextRun < skipped.size() && skipped[nextRun].at == i; ++nextRun) {
            const uint64_t start = i + shift, runEnd = start + skipped[nextRun].count;
            const auto run = part.blankRuns.try_emplace(hint, runEnd, start);
            run->second = std::min(run->second, start);
            hint = std::next(run);
            shift += skipped[nextRun].count;
        }
        // The characters up to the next left-out run sit at one shift.
        const size_t stop = nextRun < skipped.size() ? std::min(n, skipped[nextRun].at) : n;
        uint8_t* at = mask + shift;
        for (; i < stop; ++i) {
            const char32_t c = p[i];
            uint8_t bits = c < 128 ? quickClass[c] : kClassifyFully;
            if (bits == kClassifyFully) bits = kClassBits[ClassifyChar(text, i)];
            at[i] |= bits;
            if (c - U'0' <= 9 && i + 1 < n && p[i + 1] - U'0' <= 9) {
                const uint8_t v = static_cast<uint8_t>((c - U'0') * 10 + (p[i + 1] - U'0'));
                largest[i + shift] = std::max(largest[i + shift], v);
                smallest[i + shift] = std::min(smallest[i + shift], v);
            }
        }
    }
}

void CTextRecordEngine::ClassifyRecords(CPositionClasses& part, const uint8_t* quickClass, uint64_t first,
                                        uint64_t last, uint64_t L) {
    const C_ASCII_File_Settings& s = m_settings;
    std::u32string& text = part.text;
    std::string_view bytes;
    for (uint64_t r = first; r < last && !part.tooLong; ++r) {
        if (s.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
        // A delimited record of ASCII bytes is laid out from its bytes.
        if (!GetRawRecord(r, text, bytes, s.IsDelimited())) continue;
        if (bytes.data() ? bytes.empty() : text.empty()) continue;
        part.skipped.clear();
        uint64_t length = text.size();
        if (s.IsDelimited()) {
            // The long padding runs of the laid-out records are left out and counted: a record costs its
            // own length, however wide the columns are.
            if (bytes.data()) {
                LayOutDelimited(bytes, part.laidOut, &part.skipped);
            } else {
                text.push_back(U'\n');
                LayOutDelimited(text, part.laidOut, &part.skipped);
            }
            part.laidOut.pop_back();
            text.swap(part.laidOut);
            length = text.size();
            for (const CSkippedBlanks& run : part.skipped) length += run.count;
        }
        if (length > L) {
            part.tooLong = true;
            return;
        }
        ClassifyLaidOutRecord(part, quickClass);
    }
}

int CTextRecordEngine::GatherPositionClasses(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L,
                                             const std::vector<uint64_t>* only) {
    const std::array<uint8_t, 128> quickClass = QuickClasses(m_regional);
    CDetectProgress progress(m_ui, end);
    const bool done = RunDetectionPass(
        end, static_cast<unsigned>(parts.size()), [&](uint64_t r) { return progress.Step(r); },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t first, uint64_t last) {
            if (!only) {
                engine.ClassifyRecords(parts[worker], quickClass.data(), first, last, L);
                return;
            }
            for (auto r = std::lower_bound(only->begin(), only->end(), first); r != only->end() && *r < last;
                 ++r)
                engine.ClassifyRecords(parts[worker], quickClass.data(), *r, *r + 1, L);
        });
    if (!done) return -1;
    for (const CPositionClasses& part : parts)
        if (part.tooLong) return 0;
    // The parts are gathered into the first. The blank positions the left-out runs stand for are marked
    // at the end, one range per run end (the runs of a column end where the column ends).
    for (size_t k = 1; k < parts.size(); ++k) {
        parts[0].Add(parts[k], L);
        parts[k] = CPositionClasses();
    }
    parts[0].Spread(L);
    return 1;
}

CSketchKey CTextRecordEngine::SketchKey() const {
    const C_ASCII_File_Settings& s = m_settings;
    CSketchKey key;
    key.skipped = s.SkippedRecords();
    key.widths = s.m_widths;
    key.delimiters = s.m_strDelimiters;
    key.flags = s.m_nFlags;
    key.encoding = s.m_nEncoding;
    key.completeParse = s.m_bCompleteParse;
    key.resumeColumn = s.m_nResumeColumn;
    key.qualifier = s.m_cQualifier;
    key.decimal = m_regional.decimal;
    key.thousands = m_regional.thousands;
    key.dateSeparator = m_regional.dateSeparator;
    key.special = s.m_strSpecial;
    key.extraWidth = s.m_nExtraWidth;
    key.lastColumn = s.m_nLastColumn;
    key.records = m_file.GetRecordCount64();
    key.size = m_file.GetFileSize();
    key.longest = m_file.GetLongestRecord();
    return key;
}

const CTextRecordEngine::CRecordSketch* CTextRecordEngine::CurrentSketch() const {
    if (!m_sketch || m_settings.m_nLastColumn >= 0 || !(m_sketch->key == SketchKey())) return nullptr;
    return m_sketch.get();
}

bool CTextRecordEngine::SketchCanClassify() const {
    const CRecordSketch* sketch = CurrentSketch();
    return sketch && sketch->columns.size() <= m_settings.m_widths.size() + 1;
}

bool CTextRecordEngine::PlaceSketch(CPositionClasses& all, uint64_t L) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch& sketch = *m_sketch;
    const size_t widths = s.m_widths.size();
    uint64_t start = 0;  // where the column's values begin in the laid-out records
    for (size_t k = 0; k < sketch.columns.size(); ++k) {
        const CColumnSketch& column = sketch.columns[k];
        // The width the layout pads a column followed by a delimiter to: w0 for the first, wk - 1 later.
        const uint64_t pad = k >= widths ? 0
                             : k == 0    ? s.m_widths[0]
                                         : (s.m_widths[k] > 0 ? s.m_widths[k] - 1 : 0);
        const bool padded = column.shortestPadded != UINT64_MAX;
        // The sketch stands for the laid-out records when every padded value has three blanks after it and
        // every position lies inside the tables (as the widths make them).
        if ((padded && column.longestPadded + 3 > pad) || start + column.mask.size() > L || start + pad > L)
            return false;
        for (size_t p = 0; p < column.mask.size(); ++p) {
            all.mask[start + p] |= column.mask[p];
            all.largest[start + p] = std::max(all.largest[start + p], column.largest[p]);
            all.smallest[start + p] = std::min(all.smallest[start + p], column.smallest[p]);
        }
        if (padded)
            for (uint64_t p = column.shortestPadded; p < pad; ++p) all.mask[start + p] |= kClassBits[4];
        start += pad;
    }
    return true;
}

int CTextRecordEngine::ClassesFromSketch(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L) {
    if (!PlaceSketch(parts[0], L)) return -2;
    const std::vector<uint64_t>& unread = m_sketch->unread;
    if (!unread.empty()) return GatherPositionClasses(parts, end, L, &unread);
    // Nothing to read: the progress still starts and ends (where a cancel is still heard).
    CDetectProgress progress(m_ui, end);
    if (!progress.Step(0) || !progress.Step(end)) return -1;
    parts[0].Spread(L);
    return 1;
}

const CTextRecordEngine::CRecordSketch* CTextRecordEngine::DateSketch(
    const std::vector<size_t>& dates) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch* sketch = CurrentSketch();
    // The values the sketch holds are the split's when the columns are the laid-out ones of a complete
    // parse.
    if (!sketch || !s.m_bCompleteParse || !HasLaidOutColumns()) return nullptr;
    for (size_t column : dates)
        if (column < sketch->columns.size() && !sketch->columns[column].datesChecked) return nullptr;
    return sketch;
}

bool CTextRecordEngine::ColumnValuesFromSketch(const std::vector<size_t>& columns,
                                               std::vector<CColumnValues>& found) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch* sketch = CurrentSketch();
    // The sketch holds the split's values when the columns are the laid-out ones of a complete parse, and
    // every data record's values when it took them all.
    if (!sketch || !sketch->unread.empty() || !sketch->shapesHold || !s.m_bCompleteParse ||
        !HasLaidOutColumns())
        return false;
    for (size_t column : columns)
        if (column < sketch->columns.size() && !sketch->columns[column].counted) return false;
    for (size_t column : columns) {
        CColumnValues values{column, 0, 0, {}, {}, UINT64_MAX};
        if (column < sketch->columns.size() && column < s.GetFieldCount() &&
            s.GetField(column).IsImported()) {
            const CColumnSketch& sketched = sketch->columns[column];
            values.numbers = sketched.numbers;
            values.texts = sketched.texts;
            values.firstText = sketched.firstText;
            values.firstTextRecord = sketched.firstTextRecord;
            // In the order one reading meets them.
            std::vector<const CColumnSketch::CMarker*> markers;
            for (const CColumnSketch::CMarker& marker : sketched.markers) markers.push_back(&marker);
            std::sort(markers.begin(), markers.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const CColumnSketch::CMarker* marker : markers)
                values.markers.emplace_back(marker->text, marker->count);
        }
        found.push_back(std::move(values));
    }
    return true;
}

void CTextRecordEngine::FindFixedColumns(const CPositionClasses& all, uint64_t L) {
    const std::vector<uint8_t>(&seen)[5] = all.seen;
    auto isSeparator = [&](uint64_t j) {
        return j < L && seen[4][j] && !seen[0][j] && !seen[1][j] && !seen[2][j] && !seen[3][j];
    };
    uint64_t j = 0;
    while (j < L + 2) {
        if (isSeparator(j)) {
            ++j;
            continue;
        }
        const uint64_t start = j;
        while (j < L + 2 && !isSeparator(j)) ++j;
        const uint64_t end = j < L ? j : (L == 0 ? 0 : L - 1);
        m_settings.AddField(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
        if (j < L) ++j;  // the separator closes the column
    }
}

void CTextRecordEngine::GuessColumnKind(C_ASCII_Field& f, const CPositionClasses& all, uint64_t L) {
    const std::vector<uint8_t>(&seen)[5] = all.seen;
    bool digit = false, sign = false, date = false, text = false, blank = false;
    int digitPositions = 0;
    std::vector<int> large, small;
    for (uint64_t j = f.m_nStart; j <= f.m_nEnd && j < L; ++j) {
        digit |= seen[0][j] != 0;
        sign |= seen[1][j] != 0;
        date |= seen[2][j] != 0;
        text |= seen[3][j] != 0;
        blank |= seen[4][j] != 0;
        if (seen[0][j]) ++digitPositions;
        if (all.largest[j] != 0) large.push_back(all.largest[j]);
        if (all.smallest[j] < 255) small.push_back(all.smallest[j]);
    }
    if (text || (blank && !digit && !sign && !date)) {
        f.m_nKind = kAsciiCategorical;
        return;
    }
    if (digit && !date) {
        f.m_nKind = kAsciiNumeric;
        return;
    }
    // Values that begin with a group of four digits have their year first (2023-10-03): the reader takes
    // such a value as year, month and day in either date order, so the column is a date column.
    uint64_t first = f.m_nStart;
    while (first <= f.m_nEnd && first < L && !seen[0][first]) ++first;
    bool yearFirst = first <= f.m_nStart + 1 && first + 4 < L && first + 4 <= f.m_nEnd + 1;
    for (uint64_t j = first; yearFirst && j < first + 4; ++j) yearFirst = seen[0][j] && !all.notDigit[j];
    if (date && yearFirst) {
        f.m_nKind = kAsciiDateDMY;
        return;
    }
    if (digitPositions > 5 && digit && (date || sign)) {
        const size_t m = large.size() + small.size();
        if (m > 1 && m < 11 && !small.empty() && small[0] >= 1) {
            auto at = [](const std::vector<int>& v, size_t k, int missing) {
                return k < v.size() ? v[k] : missing;
            };
            const int l1 = at(large, 0, 0), l2 = at(large, 1, 0), s2 = at(small, 1, 0);
            if (l1 <= 12 && s2 >= 1 && l2 <= 31) {
                f.m_nKind = kAsciiDateMDY;
                return;
            }
            if (l1 <= 31 && s2 >= 1 && l2 <= 12) {
                f.m_nKind = kAsciiDateDMY;
                return;
            }
        }
    }
    if (date) f.m_nKind = kAsciiCategorical;
}

int CTextRecordEngine::Parse() {
    C_ASCII_File_Settings& s = m_settings;
    const bool hadColumns = s.GetFieldCount() != 0;
    const uint64_t L = ParsedRecordWidth();
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    const uint64_t count = m_file.GetRecordCount64();
    const uint64_t end =
        m_recordLimit >= 0 ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit)) : count;
    std::vector<CPositionClasses> parts;
    auto makeParts = [&](unsigned workers) {
        try {
            parts.clear();
            parts.resize(workers);
            for (CPositionClasses& part : parts) part.Make(L);
        } catch (const std::bad_alloc&) {
            m_recordLimit = -1;
            throw CMemoryException();  // a shortage, not a file whose columns cannot be found
        }
    };
    // The classes come from the sketch of the widths pass where it was made for this definition; else
    // from a pass over the records.
    const unsigned workers = static_cast<unsigned>(
        std::clamp<uint64_t>(kDetectTableBytes / (8 * std::max<uint64_t>(L, 1)), 1, DetectionWorkers(end)));
    int gathered = -2;
    if (m_recordLimit < 0 && SketchCanClassify()) {
        // The workers read only the records the sketch could not take.
        makeParts(m_sketch->unread.empty() ? 1 : workers);
        gathered = ClassesFromSketch(parts, end, L);
    }
    if (gathered == -2) {
        makeParts(workers);
        gathered = GatherPositionClasses(parts, end, L);
    }
    if (gathered < 0) {
        s.ClearFields();
        m_recordLimit = -1;
        return 1;
    }
    if (gathered == 0) {
        m_recordLimit = -1;
        return 0;
    }
    const CPositionClasses& all = parts[0];
    if (!hadColumns) {
        s.ClearFields();
        if (s.IsDelimited())
            MakeDelimitedColumns();
        else
            FindFixedColumns(all, L);
        s.SetDefaultNames();
    }
    for (size_t c = 0; c < s.GetFieldCount(); ++c) GuessColumnKind(s.GetField(c), all, L);
    if (!hadColumns)
        for (int k = 0; k < 3 && s.GetFieldCount() > 0; ++k)
            if (s.GetField(s.GetFieldCount() - 1).m_nKind == kAsciiUndecided)
                s.RemoveField(s.GetFieldCount() - 1);
    if (s.GetFieldCount() > 0) s.GetField(0).m_nStart = 0;
    m_recordLimit = -1;
    return 1;
}

void CTextRecordEngine::SetFieldNameRecord(bool on) {
    C_ASCII_File_Settings& s = m_settings;
    if (on) {
        if (s.GetHeaderRecord() >= 0) return;
        const uint64_t count = m_file.GetRecordCount64();
        uint64_t r = 0;
        while (r < count && s.IsSkippedRecord(static_cast<uint32_t>(r), false)) ++r;
        if (r >= count) return;
        s.SetHeaderRecord(static_cast<int64_t>(r));
        s.AddSkippedRecord(static_cast<uint32_t>(r));
        std::u32string text;
        const int64_t limit = m_recordLimit;
        m_recordLimit = -1;
        GetRecord(r, text, kDisplay);
        m_recordLimit = limit;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            C_ASCII_Field& f = s.GetField(c);
            std::u32string name;
            if (f.m_nStart < text.size()) {
                size_t last = text.size();  // exclusive
                if (c + 1 < s.GetFieldCount()) {
                    const uint32_t next = s.GetField(c + 1).m_nStart;
                    last = next >= 1 + f.m_nStart + 1 ? std::min<size_t>(last, next - 1) : f.m_nStart;
                }
                if (last > f.m_nStart) name = text.substr(f.m_nStart, last - f.m_nStart);
            }
            f.SetName(U32ToUtf8(name));
        }
    } else {
        const int64_t header = s.GetHeaderRecord();
        if (header < 0) return;
        s.RemoveSkippedRecord(static_cast<uint32_t>(header));
        s.m_nHeaderRecord = 0;
        s.SetDefaultNames();
    }
}

std::vector<CTextRecordEngine::CInvalidDates> CTextRecordEngine::FindInvalidDates() {
    C_ASCII_File_Settings& s = m_settings;
    std::vector<CInvalidDates> found;
    std::vector<size_t> dates;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        C_ASCII_Field& f = s.GetField(c);
        if (f.m_nKind == kAsciiDateDMY || f.m_nKind == kAsciiDateMDY) dates.push_back(c);
        f.m_nUnrecognized = 0;
    }
    if (dates.empty()) return found;
    s.CountImportedFields();
    // Per date column: the values that are no dates, and the first record holding one. The sketch of the
    // widths pass has them for the records it took; the others are read.
    std::vector<uint64_t> count(dates.size(), 0), first(dates.size(), UINT64_MAX);
    const CRecordSketch* sketch = DateSketch(dates);
    if (sketch)
        for (size_t i = 0; i < dates.size(); ++i) {
            if (dates[i] >= sketch->columns.size()) continue;
            const CColumnSketch& column = sketch->columns[dates[i]];
            const int k = s.GetField(dates[i]).m_nKind == kAsciiDateMDY ? 1 : 0;
            count[i] = column.invalidDates[k];
            first[i] = column.firstInvalid[k];
        }
    const uint32_t n = GetDataRecordCount();
    if (!sketch || !sketch->unread.empty())
        ReadInvalidDates(dates, sketch ? &sketch->unread : nullptr, count, first);
    // In the order one reading finds them: by the first record holding one, then by column.
    std::vector<std::pair<uint64_t, size_t>> order;
    for (size_t i = 0; i < dates.size(); ++i)
        if (count[i] != 0) order.emplace_back(first[i], i);
    std::sort(order.begin(), order.end());
    for (const auto& [firstRecord, i] : order) found.push_back({dates[i], count[i], firstRecord});
    if (n > 0) m_currentRecord = n - 1;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nUnrecognized = 0;
    return found;
}

void CTextRecordEngine::ReadInvalidDates(const std::vector<size_t>& dates, const std::vector<uint64_t>* only,
                                         std::vector<uint64_t>& count, std::vector<uint64_t>& first) {
    C_ASCII_File_Settings& s = m_settings;
    // Only the date columns are checked, and a record is split no further than the last of them.
    struct CSplitState {
        C_ASCII_File_Settings& s;
        uint32_t readAll = s.m_bReadAllColumns;
        int32_t last = s.m_nLastColumn;
        std::vector<int32_t> analysis;
        explicit CSplitState(C_ASCII_File_Settings& settings) : s(settings) {
            for (size_t c = 0; c < s.GetFieldCount(); ++c) analysis.push_back(s.GetField(c).m_nAnalysisIndex);
        }
        ~CSplitState() {
            s.m_bReadAllColumns = readAll;
            s.m_nLastColumn = last;
            for (size_t c = 0; c < analysis.size() && c < s.GetFieldCount(); ++c)
                s.GetField(c).m_nAnalysisIndex = analysis[c];
        }
    } restore(s);
    s.m_bReadAllColumns = 0;
    s.m_nLastColumn = static_cast<int32_t>(dates.back());
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nAnalysisIndex = -1;
    for (size_t c : dates) s.GetField(c).m_nAnalysisIndex = static_cast<int32_t>(c);
    const int64_t limit = m_recordLimit;
    m_recordLimit = -1;
    // Every worker splits through its own copy of the definition, whose columns count the values that are
    // no dates; per column a worker keeps how many it met and the first record holding one.
    const unsigned workers = DetectionWorkers(UINT64_MAX);
    std::vector<std::unique_ptr<C_ASCII_File_Settings>> copies;
    struct CPart {
        std::vector<uint64_t> count, first;
    };
    std::vector<CPart> parts(workers);
    for (unsigned k = 0; k < workers; ++k) {
        copies.push_back(std::make_unique<C_ASCII_File_Settings>(s));
        parts[k].count.assign(dates.size(), 0);
        parts[k].first.assign(dates.size(), UINT64_MAX);
    }
    const uint32_t n = GetDataRecordCount();
    const uint64_t end = n == 0 ? 0 : DataToPhysical(n - 1) + 1;
    RunDetectionPass(
        end, workers, [](uint64_t) { return true; },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t firstRecord, uint64_t lastRecord) {
            C_ASCII_File_Settings& own = *copies[worker];
            CPart& part = parts[worker];
            uint32_t data = DataNumberOfRecord(own, firstRecord);
            auto next = only ? std::lower_bound(only->begin(), only->end(), firstRecord)
                             : std::vector<uint64_t>::const_iterator();
            std::vector<uint32_t> before(dates.size());
            for (uint64_t r = firstRecord; r < lastRecord && data < n; ++r) {
                if (own.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
                if (only) {
                    // A record the sketch took is counted there.
                    if (next == only->end() || *next != r) {
                        ++data;
                        continue;
                    }
                    ++next;
                }
                for (size_t i = 0; i < dates.size(); ++i) before[i] = own.GetField(dates[i]).m_nUnrecognized;
                if (!engine.GetRecordFields(data++)) continue;
                for (size_t i = 0; i < dates.size(); ++i) {
                    const uint32_t after = own.GetField(dates[i]).m_nUnrecognized;
                    if (after == before[i]) continue;
                    part.count[i] += after - before[i];
                    part.first[i] = std::min(part.first[i], r);
                }
            }
        },
        &copies);
    for (const CPart& part : parts)
        for (size_t i = 0; i < dates.size(); ++i) {
            count[i] += part.count[i];
            first[i] = std::min(first[i], part.first[i]);
        }
    m_recordLimit = limit;
}

namespace {

// The workers' parts of CountColumnValues gathered into one: the counts added, the first text the least
// record's, and the markers in the order one reading meets them (a worker may take the runs in any order),
// by their first records (markerFirsts[worker][column][marker]).
std::vector<CTextRecordEngine::CColumnValues> GatherColumnValues(
    std::vector<std::vector<CTextRecordEngine::CColumnValues>>& parts,
    std::vector<std::vector<std::vector<uint64_t>>>& markerFirsts) {
    std::vector<CTextRecordEngine::CColumnValues> found = std::move(parts[0]);
    for (size_t i = 0; i < found.size(); ++i) {
        CTextRecordEngine::CColumnValues& all = found[i];
        std::vector<uint64_t> firsts = std::move(markerFirsts[0][i]);
        for (size_t k = 1; k < parts.size(); ++k) {
            const CTextRecordEngine::CColumnValues& part = parts[k][i];
            all.numbers += part.numbers;
            all.texts += part.texts;
            for (size_t m = 0; m < part.markers.size(); ++m) {
                const std::string& marker = part.markers[m].first;
                const uint64_t count = part.markers[m].second;
                auto it = std::find_if(all.markers.begin(), all.markers.end(),
                                       [&](const auto& known) { return known.first == marker; });
                if (it == all.markers.end()) {
                    all.markers.emplace_back(marker, count);
                    firsts.push_back(markerFirsts[k][i][m]);
                } else {
                    it->second += count;
                    uint64_t& first = firsts[static_cast<size_t>(it - all.markers.begin())];
                    first = std::min(first, markerFirsts[k][i][m]);
                }
            }
            if (part.firstTextRecord < all.firstTextRecord) {
                all.firstTextRecord = part.firstTextRecord;
                all.firstText = part.firstText;
            }
        }
        std::vector<size_t> order(all.markers.size());
        for (size_t m = 0; m < order.size(); ++m) order[m] = m;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return firsts[a] < firsts[b]; });
        std::vector<std::pair<std::string, uint64_t>> sorted;
        for (size_t m : order) sorted.push_back(std::move(all.markers[m]));
        all.markers = std::move(sorted);
    }
    return found;
}

}  // namespace

std::vector<CTextRecordEngine::CColumnValues> CTextRecordEngine::CountColumnValues(
    const std::vector<size_t>& columns) {
    C_ASCII_File_Settings& s = m_settings;
    std::vector<CColumnValues> found;
    if (columns.empty()) return found;
    s.CountImportedFields();
    // Where each column's value lands in a split (one place per imported column), with the columns read
    // as texts so that the values come as the file has them.
    struct CSplitState {
        C_ASCII_File_Settings& s;
        std::vector<uint8_t> kinds;
        explicit CSplitState(C_ASCII_File_Settings& settings) : s(settings) {
            for (size_t c = 0; c < s.GetFieldCount(); ++c) kinds.push_back(s.GetField(c).m_nKind);
        }
        ~CSplitState() {
            for (size_t c = 0; c < kinds.size() && c < s.GetFieldCount(); ++c)
                s.GetField(c).m_nKind = kinds[c];
        }
    } restore(s);
    std::vector<size_t> place;
    size_t imported = 0;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        place.push_back(s.GetField(c).IsImported() ? imported++ : SIZE_MAX);
        if (s.GetField(c).IsImported()) s.GetField(c).m_nKind = kAsciiCategorical;
    }
    if (ColumnValuesFromSketch(columns, found)) {
        const uint32_t n = GetDataRecordCount();
        if (n > 0) m_currentRecord = n - 1;
        return found;
    }
    const int64_t limit = m_recordLimit;
    m_recordLimit = -1;
    const unsigned workers = DetectionWorkers(UINT64_MAX);
    std::vector<std::unique_ptr<C_ASCII_File_Settings>> copies;
    std::vector<std::vector<CColumnValues>> parts(workers);
    // Per worker and column, the first record of each marker in the part's list.
    std::vector<std::vector<std::vector<uint64_t>>> markerFirsts(workers);
    for (unsigned k = 0; k < workers; ++k) {
        copies.push_back(std::make_unique<C_ASCII_File_Settings>(s));
        for (size_t column : columns) parts[k].push_back({column, 0, 0, {}, {}, UINT64_MAX});
        markerFirsts[k].resize(columns.size());
    }
    const uint32_t n = GetDataRecordCount();
    const uint64_t end = n == 0 ? 0 : DataToPhysical(n - 1) + 1;
    RunDetectionPass(
        end, workers, [](uint64_t) { return true; },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t firstRecord, uint64_t lastRecord) {
            C_ASCII_File_Settings& own = *copies[worker];
            std::vector<CColumnValues>& part = parts[worker];
            uint32_t data = DataNumberOfRecord(own, firstRecord);
            for (uint64_t r = firstRecord; r < lastRecord && data < n; ++r) {
                if (own.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
                const std::vector<std::string>* values = engine.GetRecordFields(data++);
                if (!values) continue;
                for (size_t i = 0; i < part.size(); ++i) {
                    CColumnValues& column = part[i];
                    const size_t at = column.column < place.size() ? place[column.column] : SIZE_MAX;
                    if (at >= values->size()) continue;
                    const std::string& value = (*values)[at];
                    if (value.empty()) continue;
                    if (QrIsMissingMarker(value)) {
                        auto known = std::find_if(column.markers.begin(), column.markers.end(),
                                                  [&](const auto& m) { return m.first == value; });
                        std::vector<uint64_t>& firsts = markerFirsts[worker][i];
                        if (known == column.markers.end())
                            firsts.push_back(r);
                        else
                            firsts[static_cast<size_t>(known - column.markers.begin())] =
                                std::min(firsts[static_cast<size_t>(known - column.markers.begin())], r);
                        QrCountMarker(column.markers, value);
                    } else if (QrReadsAsNumber(value, m_regional.decimal, m_regional.thousands)) {
                        ++column.numbers;
                    } else {
                        ++column.texts;
                        if (r < column.firstTextRecord) {
                            column.firstTextRecord = r;
                            column.firstText = value;
                        }
                    }
                }
            }
        },
        &copies);
    found = GatherColumnValues(parts, markerFirsts);
    if (n > 0) m_currentRecord = n - 1;
    m_recordLimit = limit;
    return found;
}
