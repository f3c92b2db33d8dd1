#include "model/field_quantity.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <new>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/numtext.h"
#include "common/stringtable.h"
#include "model/field_archive.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/saved_field.h"
#include "model/value_dictionary.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLeapEveryFourth(int64_t year) {
    return year % 4 == 0;
}

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Whether only blanks follow `p`.
bool BlanksToEnd(const char* p, const char* end) {
    while (p < end && (IsBlank(*p) || *p == '\r' || *p == '\n')) ++p;
    return p == end;
}

// Reads a number as the C library's string-to-double does, independent of the process locale: leading
// blanks, a sign, digits with an optional fraction and exponent. False unless digits were read and only
// blanks follow them: a text is read whole, never as the number it begins with ("3 kg" is no 3).
bool ParseNumberText(std::string_view text, double& value) {
    size_t pos = 0;
    while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == '\r' || text[pos] == '\n')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[pos])) ||
                                (text[pos] == '.' && pos + 1 < text.size() &&
                                 std::isdigit(static_cast<unsigned char>(text[pos + 1])))))
        return false;
    double x = 0;
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    // Most numbers have at most 15 digits, some of them after a point, and no exponent: the digits as a whole
    // number and a power of ten are both exact doubles, so their quotient is the correctly rounded value, as
    // the full reading gives it.
    {
        const char* p = begin;
        uint64_t digits = 0;
        int count = 0, after = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        if (p < end && *p == '.') {
            for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++count, ++after)
                digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            if (after == 0) count = 99;  // "5." is left to the full reading
        }
        if (count > 0 && count <= 15 && BlanksToEnd(p, end)) {
            static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            x = static_cast<double>(digits) / kPowers[after];
            value = negative ? -x : x;
            return true;
        }
    }
    const auto result = std::from_chars(begin, end, x, std::chars_format::general);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return false;
    if (!BlanksToEnd(result.ptr, end)) return false;
    // A value beyond the largest double is no number that can be read; one nearer zero than the
    // smallest reads as zero.
    if (result.ec == std::errc::result_out_of_range) {
        if (QrDecimalOverflows(std::string_view(begin, static_cast<size_t>(result.ptr - begin))))
            return false;
        x = 0;
    }
    if (!std::isfinite(x)) return false;
    value = negative ? -x : x;
    return true;
}

}  // namespace

// ---- day numbers -----------------------------------------------------------------------------------------

int64_t QrDayNumber(int year, int month, int day) {
    int64_t dayOfYear = day;
    for (int m = 1; m < month; ++m)
        dayOfYear += kMonthDays[m - 1] + (m == 2 && IsLeapEveryFourth(year) ? 1 : 0);
    const int64_t y = year;
    return dayOfYear + 365 * y + (y - 1 >= 0 ? (y - 1) / 4 : -((3 - (y - 1)) / 4)) - 366;
}

void QrDateOfDayNumber(int64_t n, int& year, int& month, int& day) {
    const int64_t cycle = n >= 0 ? n / 1461 : -((1460 - n) / 1461);
    int64_t rest = n - cycle * 1461;
    int64_t y = cycle * 4 + 1;
    for (;;) {
        const int64_t length = IsLeapEveryFourth(y) ? 366 : 365;
        if (rest < length) break;
        rest -= length;
        ++y;
    }
    int m = 1;
    for (;; ++m) {
        const int length = kMonthDays[m - 1] + (m == 2 && IsLeapEveryFourth(y) ? 1 : 0);
        if (rest < length || m == 12) break;
        rest -= length;
    }
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(rest) + 1;
}

QR_IMPLEMENT_SERIAL(CQrStatistics, CQrObject, 7)
QR_IMPLEMENT_SERIAL(CQrQuantityField, CQrField, 7)
QR_IMPLEMENT_SERIAL(CQrDateQuantityField, CQrQuantityField, 7)

// ---- CQrStatistics ---------------------------------------------------------------------------------------

void CQrStatistics::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        QrStoreDouble(ar, m_dMean);
        QrStoreDouble(ar, m_dDeviation);
    } else {
        m_dMean = QrLoadDouble(ar);
        m_dDeviation = QrLoadDouble(ar);
    }
}

void CQrStatistics::SetFromSums(double sum, double sumOfSquares, uint32_t n, int scale) {
    // v = (q - s x mean) / (n - 1), taken over the values scaled by 2^-scale, whose squares and products
    // stay finite; the deviation, the root of v scaled back, is then at most the largest double.
    if (n > 1) {
        const double mean = sum / n;
        const double v = (sumOfSquares - sum * mean) / (n - 1);
        m_dMean = std::ldexp(mean, scale);
        m_dDeviation = v > 0 ? std::min(std::ldexp(std::sqrt(v), scale), DBL_MAX) : 0;
    } else if (n == 1) {
        m_dMean = std::ldexp(sum, scale);
        m_dDeviation = 0;
    } else {
        m_dMean = 0;
        m_dDeviation = 0;
    }
}

void CQrStatistics::ScaleDown() {
    m_dMean *= kScaleDown;
    m_dDeviation *= kScaleDown * kScaleDown;
    m_nScale = kScaleExponent;
}

bool CQrStatistics::HasNonZeroSums() const {
    // A difference so large that the sums were scaled down is no sum about 0.
    if (m_nScale != 0) return true;
    const double n = static_cast<double>(m_nAdded);
    const double sum = m_dMean + n * m_dShift;
    const double squares = m_dDeviation + 2 * m_dShift * m_dMean + n * m_dShift * m_dShift;
    return std::fabs(sum) > 1e-7 || std::fabs(squares) > 1e-7;
}

void CQrStatistics::Finish(uint32_t n) {
    if (n == 0) {
        SetFromSums(0, 0, 0);
        return;
    }
    // The sums are of x - shift: the mean shifts back, the spread does not change. Scaled sums shift back
    // before they are scaled up, so that a mean near the largest double does not pass it on the way.
    const double sum = m_dMean, squares = m_dDeviation;
    const int scale = m_nScale;
    SetFromSums(sum, squares, n, scale);
    if (scale == 0)
        m_dMean += m_dShift;
    else
        m_dMean = std::ldexp(sum / n + m_dShift * kScaleDown, scale);
    m_dShift = 0;
    m_nAdded = 0;
    m_nScale = 0;
}

// ---- CQrQuantityField ------------------------------------------------------------------------------------

CQrQuantityField::CQrQuantityField() = default;

CQrQuantityField::CQrQuantityField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse,
                                   int thenUse, int subtype)
    : CQrField(std::move(name), fieldNumber, origin, emptyAsValue, ifUse, thenUse), m_nSubtype(subtype) {}

CQrQuantityField::~CQrQuantityField() = default;

bool CQrQuantityField::ParseValue(const std::string& text, double& value) {
    double x = 0;
    value = ParseNumberText(text, x) ? x : 0.0;
    return true;
}

bool CQrQuantityField::PrepareAnalysis(CQrFieldContext& context) {
    BuildConditions(context);
    return true;
}

void CQrQuantityField::ResetValues() {
    CQrField::ResetValues();
    m_statValues.Clear();
    m_statRecords.Clear();
    m_nNonEmpty = 0;
    m_wholeness = Wholeness::Unknown;
    m_pIntervals.reset();
}

void CQrQuantityField::NoteWholeness(double x) {
    // 2^53: every whole double up to it is one integer exactly, so its integer form is the value itself.
    constexpr double kExactWhole = 9007199254740992.0;
    // The pass's first value starts the judgement (a field made for the run has had no ResetValues).
    if (m_nNonEmpty == 0) m_wholeness = Wholeness::Whole;
    if (m_wholeness == Wholeness::Whole && !(std::floor(x) == x && std::fabs(x) <= kExactWhole))
        m_wholeness = Wholeness::Fractional;
}

bool CQrQuantityField::AddValue(CQrValueSource& source) {
    const double x = source.GetValueAsDouble();
    NoteWholeness(x);
    ++m_nNonEmpty;
    m_statValues.Add(x);
    m_statRecords.Add(x);
    return true;
}

bool CQrQuantityField::ReadValueText(std::string_view text, double& x) const {
    x = 0;
    // A text that is no number ("NA", "n.a.", a stray word) is read as an empty value, never as a 0 that
    // would move the mean and stand out as a deviation of its own. The reading skips the blanks around a
    // number and finds none in a text of blanks.
    if (GetKind() != QrKindDateNumber) {
        if (ParseNumberText(text, x)) return true;
        x = 0;
        return false;
    }
    if (QrTrimmedBlanks(text).empty()) return false;
    // The day number of a date, as CQrDateQuantityField::ParseValue reads it.
    int year = 0, month = 0, day = 0;
    if (QrReadDayMonthYear(text, year, month, day)) x = static_cast<double>(QrDayNumber(year, month, day));
    // A date field holds no day 0: a text that is no valid date is read as an empty value (its display
    // is "<Empty>" too), never as a date of day 0 that would move the mean and widen the intervals.
    return x != 0;
}

bool CQrQuantityField::ReadText(std::string_view text, double& x) {
    // A number reads as ReadValueText reads it; a date through the field's own (virtual) parse.
    if (GetKind() != QrKindDateNumber) return ReadValueText(text, x);
    x = 0;
    if (QrTrimmedBlanks(text).empty()) return false;
    ParseValue(std::string(text), x);
    // A date field holds no day 0: a text that is no valid date is read as an empty value.
    return x != 0;
}

bool CQrQuantityField::AddValueText(std::string_view text) {
    double x = 0;
    const bool read = ReadText(text, x);
    AddReadValue(read, x);
    return true;
}

void CQrQuantityField::AddReadValue(bool read, double x) {
    if (read) {
        NoteWholeness(x);
        ++m_nNonEmpty;
        m_statValues.Add(x);
    }
    m_statRecords.Add(x);
}

void CQrQuantityField::SetTolerance() {
    m_dTolerance = m_nSubtype == 3 ? 1e-4 : 1e-6;
}

const CQrStatistics& CQrQuantityField::AnalysisStatistics() const {
    return m_bEmptyAsValue && GetKind() != QrKindDateNumber ? m_statRecords : m_statValues;
}

double CQrQuantityField::GetAnalysisMean() const {
    return (m_bEmptyAsValue ? m_statRecords : m_statValues).m_dMean;
}

bool CQrQuantityField::EndValues(CQrFieldContext& context) {
    if (m_statRecords.HasNonZeroSums()) {
        SetTolerance();
        m_statRecords.Finish(context.GetRecordCount());
        m_statValues.Finish(m_nNonEmpty);
    }
    const CQrStatistics* statistics = &AnalysisStatistics();
    // Comparing two files: both get the intervals of the first file's field of the same name.
    if (const CQrField* other = context.GetCompareField(m_nFieldNumber)) {
        const auto* quantity = dynamic_cast<const CQrQuantityField*>(other);
        if (quantity && other->GetName() == m_strName && (other->GetKind() & 1) == 0)
            statistics = &quantity->AnalysisStatistics();
    }
    const double mean = statistics->m_dMean;
    const double deviation = statistics->m_dDeviation;
    try {
        m_pIntervals = std::make_unique<CQuantityIntervals>(mean, 1.5 * deviation);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    if (GetKind() == QrKindDateNumber && m_bEmptyAsValue && m_pIntervals->GetCount() > 0) {
        m_pIntervals->SetUpperBound(0, 0);
        CQuantityIntervals::Interval& empty = m_pIntervals->GetInterval(0);
        empty.smallest = 0;
        empty.largest = 0;
    }
    return true;
}

bool CQrQuantityField::StoreNumber(CQrRecordCells& record, double x, uint16_t code) {
    const auto item = static_cast<uint16_t>(m_nStorePosition);
    if (!record.WriteCode(CQrRecordCells::IntervalCodesStore, item, code)) return false;
    return record.WriteNumber(item, x);
}

int CQrQuantityField::GetIntervalCode(double x) {
    return m_pIntervals ? m_pIntervals->GetIndexOfValue(x) : 0;
}

bool CQrQuantityField::StoreRecordValue(CQrRecordCells& record, CQrValueSource& source) {
    const double x = source.GetValueAsDouble();
    return StoreNumber(record, x, static_cast<uint16_t>(GetIntervalCode(x)));
}

bool CQrQuantityField::StoreRecordText(CQrRecordCells& record, std::string_view text) {
    double x = 0;
    const bool read = ReadText(text, x);
    return StoreReadValue(record, read, x);
}

bool CQrQuantityField::StoreReadValue(CQrRecordCells& record, bool read, double x) {
    uint16_t code = QR_CODE_MISSING;
    if (read) {
        code = static_cast<uint16_t>(GetIntervalCode(x));
    } else if (m_bEmptyAsValue) {
        code = static_cast<uint16_t>(GetIntervalCode(0));
    }
    return StoreNumber(record, x, code);
}

bool CQrQuantityField::MergeSparseIntervals(uint32_t threshold) {
    if (m_nStorePosition < 0 || !m_pIntervals) return false;
    std::unique_ptr<CQuantityIntervals> merged = m_pIntervals->MergeSparse(threshold);
    if (!merged) return false;
    m_pIntervals = std::move(merged);
    return true;
}

bool CQrQuantityField::ResetIntervals() {
    if (m_nStorePosition < 0) return false;
    if (m_pIntervals) m_pIntervals->Reset();
    return true;
}

std::string CQrQuantityField::GetIntervalText(int i) const {
    if (!m_pIntervals || i < 0 || i >= m_pIntervals->GetCount()) return QrLoadString(IDS_QR_EMPTY_VALUE);
    const CQuantityIntervals::Interval& interval = m_pIntervals->GetInterval(i);
    if (std::fabs(interval.largest - interval.smallest) <= 1e-7) return FormatValue(interval.largest);
    return BoundsText(interval.smallest, interval.largest);
}

std::string CQrQuantityField::BoundsText(double smallest, double largest) const {
    std::string low = FormatValue(smallest), high = FormatValue(largest);
    // Bounds that print alike at the program's decimals ("0.02 ... 0.02") get as many more decimals as
    // tell them apart; a date prints whole days.
    if (GetKind() != QrKindDateNumber) {
        const QrRegionalSettings& regional = QrRegional();
        for (int digits = regional.digits + 1; low == high && digits <= 15; ++digits) {
            CColumnString a, b;
            a.AppendGroupedNumber(smallest, regional.thousand, regional.decimal, digits);
            b.AppendGroupedNumber(largest, regional.thousand, regional.decimal, digits);
            low = a.GetText();
            high = b.GetText();
        }
    }
    return low + " ... " + high;
}

void CQrQuantityField::GetIntervalRange(int i, double& low, double& high) const {
    if (!m_pIntervals || i < 0 || i >= m_pIntervals->GetCount()) {
        low = 0;
        high = -1.0;
        return;
    }
    low = m_pIntervals->GetInterval(i).smallest;
    high = m_pIntervals->GetInterval(i).largest;
}

bool CQrQuantityField::GetKindChoices(std::vector<std::string>& list, int& current) const {
    list = {QrLoadString(IDS_QR_KIND_NUMBER), QrLoadString(IDS_QR_KIND_QUANTITY),
            QrLoadString(IDS_QR_KIND_MONEY), QrLoadString(IDS_QR_KIND_QUALITY)};
    current = m_nSubtype - 1;
    return true;
}

std::unique_ptr<CQrField> CQrQuantityField::CreateFieldOfKind(int choice) {
    if (choice >= 0 && choice <= 2) {
        m_nSubtype = choice + 1;
        return nullptr;
    }
    if (choice != 3) return nullptr;
    auto field = std::make_unique<CQrQualityHashedField>(m_strName, m_nFieldNumber, QrOriginNumberAsCategory,
                                                         m_bEmptyAsValue, m_nIfUse, m_nThenUse);
    CopySettingsTo(*field);
    return field;
}

void CQrQuantityField::SaveDefinition(CQrSavedField& saved) const {
    CQrField::SaveDefinition(saved);
    saved.m_nKind = static_cast<int16_t>(GetKind());
    saved.m_nSubtype = static_cast<int16_t>(m_nSubtype);
}

bool CQrQuantityField::ClassesFit(uint32_t records) const {
    if (m_nNonEmpty > records) return false;
    if (!m_pIntervals) return true;
    uint64_t sum = 0;
    const int n = m_pIntervals->GetCount();
    // Bounds the counting compared a value with are passed by no more than its tolerance.
    const auto slack = [](double bound) { return 1e-6 * std::max(1.0, std::fabs(bound)); };
    for (int i = 0; i < n; ++i) {
        const CQuantityIntervals::Interval& interval = m_pIntervals->GetInterval(i);
        if (interval.count < 0) return false;
        sum += static_cast<uint64_t>(interval.count);
        if (interval.count == 0) continue;
        // The values seen are numbers, in order (a NaN fails the comparisons as well), and lie in their
        // interval: above the bound of the one before, up to its own (the first and the last take what lies
        // beyond them).
        if (!std::isfinite(interval.smallest) || !std::isfinite(interval.largest) ||
            !(interval.smallest <= interval.largest))
            return false;
        if (i > 0 && std::isfinite(m_pIntervals->GetInterval(i - 1).upper) &&
            interval.smallest < m_pIntervals->GetInterval(i - 1).upper - slack(interval.smallest))
            return false;
        if (i < n - 1 && std::isfinite(interval.upper) &&
            interval.largest > interval.upper + slack(interval.upper))
            return false;
    }
    // The intervals count every value once, and, where empty values count as 0, the empty records too; a
    // field the run did not keep counted nothing.
    if (sum == 0) return true;
    return m_bEmptyAsValue ? sum >= m_nNonEmpty && sum <= records : sum == m_nNonEmpty;
}

uint32_t CQrQuantityField::GetClassCount(const CQrFieldContext& context) const {
    if (!IsUsed() || !m_pIntervals || m_pIntervals->GetCount() <= 1) return 0;
    uint32_t count = static_cast<uint32_t>(m_pIntervals->GetNonEmptyCount());
    if (!m_bEmptyAsValue && context.GetRecordCount() - m_nNonEmpty != context.GetLeftOutRecords()) ++count;
    return count;
}

void CQrQuantityField::GetClassLine(const CQrFieldContext& context, int i, uint32_t& count, std::string& text,
                                    bool nonEmpty) const {
    const int intervals = m_pIntervals ? m_pIntervals->GetCount() : 0;
    const int position = nonEmpty && m_pIntervals ? m_pIntervals->GetNonEmptyPosition(i) : i;
    if (position >= 0 && position < intervals) {
        const CQuantityIntervals::Interval& interval = m_pIntervals->GetInterval(position);
        count = static_cast<uint32_t>(interval.count);
        text = interval.smallest == interval.largest ? FormatValue(interval.smallest)
                                                     : BoundsText(interval.smallest, interval.largest);
        return;
    }
    count = context.GetRecordCount() - context.GetLeftOutRecords() - m_nNonEmpty;
    text = QrLoadString(IDS_QR_EMPTY_VALUE);
}

int CQrQuantityField::CompareClasses(int i, int j) const {
    if (!m_pIntervals) return 0;
    const double difference = m_pIntervals->GetClassSortValue(j) - m_pIntervals->GetClassSortValue(i);
    if (difference > 1e-7) return 1;
    if (difference < -1e-7) return -1;
    return 0;
}

int CQrQuantityField::GetMeanClass() const {
    if (!m_pIntervals) return -1;
    const double mean = GetAnalysisMean();
    int rank = -1;
    for (int i = 0; i < m_pIntervals->GetCount(); ++i) {
        const CQuantityIntervals::Interval& interval = m_pIntervals->GetInterval(i);
        if (interval.count <= 0) continue;
        ++rank;
        if (interval.smallest >= mean) return rank;
    }
    return rank;
}

bool CQrQuantityField::SerializeValues(CArchive& ar, CQrFieldContext&) {
    if (ar.IsStoring()) {
        if (!m_pIntervals) m_pIntervals = std::make_unique<CQuantityIntervals>();
        m_pIntervals->Save(ar);
        QrStoreCount(ar, m_nNonEmpty);
        QrStoreDouble(ar, m_dTolerance);
        QrStoreWord(ar, static_cast<uint16_t>(m_nSubtype));
    } else {
        auto intervals = std::make_unique<CQuantityIntervals>();
        intervals->Load(ar);
        m_pIntervals = std::move(intervals);
        m_nNonEmpty = QrLoadCount(ar);
        m_dTolerance = QrLoadDouble(ar);
        m_nSubtype = QrLoadWord(ar);
    }
    return true;
}

// ---- CQrDateQuantityField --------------------------------------------------------------------------------

CQrDateQuantityField::CQrDateQuantityField() {
    BuildDateFormat(m_strFormat);
}

CQrDateQuantityField::CQrDateQuantityField(std::string name, int fieldNumber, int emptyAsValue, int ifUse,
                                           int thenUse)
    : CQrQuantityField(std::move(name), fieldNumber, QrOriginNumberOrDate, emptyAsValue, ifUse, thenUse, 1) {
    BuildDateFormat(m_strFormat);
}

bool CQrDateQuantityField::ParseValue(const std::string& text, double& value) {
    int year = 0, month = 0, day = 0;
    value =
        QrReadDayMonthYear(text, year, month, day) ? static_cast<double>(QrDayNumber(year, month, day)) : 0.0;
    return true;
}

bool CQrDateQuantityField::GetKindChoices(std::vector<std::string>& list, int& current) const {
    list = {QrLoadString(IDS_QR_KIND_DATE), QrLoadString(IDS_QR_KIND_DATE_TYPE),
            QrLoadString(IDS_QR_KIND_QUALITY)};
    current = 0;
    return true;
}

std::unique_ptr<CQrField> CQrDateQuantityField::CreateFieldOfKind(int choice) {
    if (choice != 1 && choice != 2) return nullptr;
    auto field = std::make_unique<CQrDateField>(m_strName, m_nFieldNumber, m_bEmptyAsValue, m_nIfUse,
                                                m_nThenUse, choice == 1 ? 1 : 0);
    CopySettingsTo(*field);
    return field;
}

void CQrDateQuantityField::FormatDateValue(int year, int month, int day, std::string& text) const {
    text = FormatCivilDate(m_strFormat, year, month, day);
}

void CQrDateQuantityField::FormatDateParts(int day0, int month0, int year, std::string& text) const {
    text = FormatCivilDate(m_strFormat, year, month0 + 1, day0 + 1);
}

std::string CQrDateQuantityField::FormatValue(double number) const {
    if (number == 0) return QrLoadString(IDS_QR_EMPTY_VALUE);
    int year = 0, month = 0, day = 0;
    QrDateOfDayNumber(static_cast<int64_t>(std::llround(number)), year, month, day);
    return FormatCivilDate(m_strFormat, year, month, day);
}
