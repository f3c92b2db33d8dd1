/*
 * Reads the figures of fields and their classes through CQrOverviewSource and turns them into a
 * sort order, a written field block and bar sizes. CQrContextOverviewSource answers from the
 * context. CQrTrendRptSorter orders either the fields or the classes of one field by a list of
 * keys, and its items are then field or class numbers that index back into the source.
 * QrWriteFieldOverview therefore needs a sorter last filled by SortValues for the same field.
 * CQrOverviewIndexModel keeps the chosen field through a new sort, and CQrTrendGraphData scales
 * bars to the largest class shown.
 */
#include "reports/overview_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "common/columnstring.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "common/tolerance.h"
#include "input/input_result.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/quantity_intervals.h"
#include "model/value_dictionary.h"

namespace {

constexpr uint32_t IDS_QR_FIELD_NAME = 65055;           // "Field Name"
constexpr uint32_t IDS_QR_TOTAL_RECORDS = 61234;        // "Total No. of Records: "
constexpr uint32_t IDS_QR_LEVEL_OF_UNIFORMITY = 61641;  // "Level of Uniformity"
constexpr uint32_t IDS_QR_AVERAGE_IS = 61642;           // " Average is "
constexpr uint32_t IDS_QR_DEVIATION_IS = 61643;         // " , Standard Deviation is "
constexpr uint32_t IDS_QR_FIELD_VALUE_TIP = 61644;      // "Field value #"

// Which keys count as identity depends on what is sorted: a key meant for classes is an identity
// key among fields, and the other way round.
bool IsIdentityKey(int key, bool classes) {
    using namespace qroverview;
    if (classes) return key != kKeyValue && key != kKeyCases;
    return key != kKeyFieldName && key != kKeyLevel;
}

int Sign(double value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

}  // namespace

// ---- the context's Overview ----------------------------------------------------------------------------

int CQrContextOverviewSource::GetFieldCount() const {
    return m_context.GetFieldCount();
}

// Where the context returns no field, the accessors here fall back to neutral answers: an empty
// name, QrKindNotSet, no classes and -1 for the mean class.
std::string CQrContextOverviewSource::GetFieldName(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetName() : std::string();
}

int CQrContextOverviewSource::GetFieldKind(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetKind() : QrKindNotSet;
}

uint32_t CQrContextOverviewSource::GetClassCount(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetClassCount(m_context) : 0;
}

void CQrContextOverviewSource::GetClassLine(int field, int i, uint32_t& count, std::string& text) const {
    // Callers reuse the same variables from class to class, so both are cleared first; otherwise a
    // missing field would show the previous class's figures.
    count = 0;
    text.clear();
    if (const CQrField* f = m_context.GetFieldAt(field)) f->GetClassLine(m_context, i, count, text, true);
}

QrClassSortValue CQrContextOverviewSource::GetClassSortValue(int field, int i) const {
    return QrClassSortValueOf(m_context.GetFieldAt(field), i);
}

// Gives the value by which a class is ordered: the text for a categorical field, the upper bound
// of the interval otherwise. A class with no value or interval of its own is marked last. A null
// field fails both casts and ends up numeric and last.
QrClassSortValue QrClassSortValueOf(const CQrField* f, int i) {
    QrClassSortValue value;
    if (const auto* categorical = dynamic_cast<const CQrQualityField*>(f)) {
        // Class i stands for the code its class line reads: i + 1 when the empty value has no records.
        const int code = categorical->GetValueRecordCount(0) == 0 ? i + 1 : i;
        // A class number past the field's values has no text to compare. With 5 values and no
        // empty records, class 4 stands for code 5 and is marked last.
        if (code >= categorical->GetValueCount())
            value.last = true;
        else
            value.text = categorical->GetValueText(code);
        return value;
    }
    value.numeric = true;
    const auto* numeric = dynamic_cast<const CQrQuantityField*>(f);
    const CQuantityIntervals* intervals = numeric ? numeric->GetIntervals() : nullptr;
    // Classes are counted over the non-empty intervals only, so the class number must first be
    // turned into an interval position.
    const int position = intervals ? intervals->GetNonEmptyPosition(i) : 0;
    if (!intervals || position >= intervals->GetCount()) {
        value.last = true;
        value.upper = DBL_MAX;
    } else {
        value.upper = intervals->GetInterval(position).upper;
    }
    return value;
}

int32_t CQrContextOverviewSource::GetUniformityLevel(int field) const {
    return m_context.GetUniformityLevel(field);
}

int CQrContextOverviewSource::GetMeanClass(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetMeanClass() : -1;
}

bool CQrContextOverviewSource::GetStatisticsTexts(int field, std::string& mean,
                                                  std::string& deviation) const {
    return m_context.GetStatisticsTexts(field, mean, deviation);
}

uint32_t CQrContextOverviewSource::GetRecordCount() const {
    return m_context.GetRecordCount();
}

uint32_t CQrContextOverviewSource::GetMinCases() const {
    return m_context.Thresholds().minCases;
}

double CQrContextOverviewSource::GetReferenceLevel() const {
    return m_context.GetReferenceConstant();
}

// ---- sorter --------------------------------------------------------------------------------------------

void CQrTrendRptSorter::Start(const CQrOverviewSource& source, const std::vector<int>& keys) {
    // Only the addresses are kept. The key list is needed just until SortItems returns, but the
    // source must outlive the sorter's later level queries. The caches are dropped because they
    // belong to the previous source or field.
    m_source = &source;
    m_keys = &keys;
    m_levels.clear();
    m_sortValues.clear();
    m_cases.clear();
    m_items.clear();
}

// Fields without classes are left out, so a position in the list is in general not the field
// number.
void CQrTrendRptSorter::SortFields(const CQrOverviewSource& source, const std::vector<int>& keys) {
    Start(source, keys);
    m_bClasses = false;
    m_field = -1;
    m_reference = -1.0;
    const int fields = source.GetFieldCount();
    for (int f = 0; f < fields; ++f)
        if (source.GetClassCount(f) > 0) m_items.push_back(f);
    SortItems(false);
}

// The case counts are indexed by class number, not by position, and so stay right while the sort
// moves the items. They remain after the sort for GetCasesAt.
void CQrTrendRptSorter::SortValues(const CQrOverviewSource& source, int field, const std::vector<int>& keys) {
    Start(source, keys);
    m_bClasses = true;
    m_field = field;
    m_reference = source.GetReferenceLevel();
    const int classes = static_cast<int>(source.GetClassCount(field));
    m_items.resize(static_cast<size_t>(classes));
    for (int c = 0; c < classes; ++c) m_items[static_cast<size_t>(c)] = c;
    // Each class is read once; the comparisons use these.
    m_cases.resize(static_cast<size_t>(classes));
    std::string text;
    for (int c = 0; c < classes; ++c) source.GetClassLine(field, c, m_cases[static_cast<size_t>(c)], text);
    // The sort values are fetched only when a key asks for them; CompareByKey indexes them
    // unchecked, so they must be complete before the sort starts.
    if (std::find(keys.begin(), keys.end(), qroverview::kKeyValue) != keys.end()) {
        m_sortValues.reserve(static_cast<size_t>(classes));
        for (int c = 0; c < classes; ++c) m_sortValues.push_back(source.GetClassSortValue(field, c));
    }
    SortItems(true);
}

void CQrTrendRptSorter::SortItems(bool classes) {
    // A list that starts with a key answering 1 to every comparison keeps the collected order: no sort.
    if (!m_keys->empty() && !IsIdentityKey(m_keys->front(), classes)) {
        SetCount(GetSize());
        Sort();
    }
    // The list belongs to the caller and may be a temporary, as in Resort, so the pointer is not
    // kept. Compare is therefore usable only during the sort.
    m_keys = nullptr;
    m_sortValues.clear();
}

// Compares two item numbers by one key; 0 means a tie and hands over to the next key. Names run in
// ascending order, while levels and case counts run the opposite way, with the larger one first.
int CQrTrendRptSorter::CompareByKey(int key, int a, int b) {
    using namespace qroverview;
    switch (key) {
        case kKeyFieldName:
            return QrCompareTexts(m_source->GetFieldName(a), m_source->GetFieldName(b));
        case kKeyLevel:
            // Levels of 60 for a and 80 for b give 20, which places b ahead.
            return GetFieldLevel(b) - GetFieldLevel(a);
        case kKeyValue: {
            const QrClassSortValue& x = m_sortValues[static_cast<size_t>(a)];
            const QrClassSortValue& y = m_sortValues[static_cast<size_t>(b)];
            // A class marked last goes behind all those with a value, whatever the kind of field;
            // two such classes tie.
            if (x.last != y.last) return x.last ? 1 : -1;
            if (x.last) return 0;
            if (x.numeric) return CompareToZero(x.upper - y.upper);
            return Sign(QrCompareTexts(x.text, y.text));
        }
        case kKeyCases: {
            const uint32_t x = m_cases[static_cast<size_t>(a)];
            const uint32_t y = m_cases[static_cast<size_t>(b)];
            // The counts are unsigned, so they are compared rather than subtracted: 3 - 5 would
            // wrap to a huge number.
            return x == y ? 0 : (x > y ? -1 : 1);
        }
        default:
            return 1;
    }
}

// Takes positions, not item numbers, and asks the keys in turn. With the keys cases and value, two
// classes of 12 cases each are decided by their values. An identity key ends the search, so keys
// behind it have no effect, and a full tie answers 1 rather than 0.
int CQrTrendRptSorter::Compare(int i, int j) {
    const int a = m_items[static_cast<size_t>(i)];
    const int b = m_items[static_cast<size_t>(j)];
    for (const int key : *m_keys) {
        if (IsIdentityKey(key, m_bClasses)) return 1;
        const int result = CompareByKey(key, a, b);
        if (result != 0) return result;
    }
    return 1;
}

void CQrTrendRptSorter::Swap(int i, int j) {
    // Only the item order changes; levels, cases and sort values are indexed by item number and
    // must stay where they are.
    std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(j)]);
}

// Levels are read from the source on first use and then kept until the next Start. In the cache -1
// means not read yet; as an answer it also stands for a field out of range or a sorter that was
// never started.
int CQrTrendRptSorter::GetFieldLevel(int field) {
    if (!m_source || field < 0 || field >= m_source->GetFieldCount()) return -1;
    if (m_levels.size() != static_cast<size_t>(m_source->GetFieldCount()))
        m_levels.assign(static_cast<size_t>(m_source->GetFieldCount()), -1);
    int& level = m_levels[static_cast<size_t>(field)];
    if (level == -1) level = m_source->GetUniformityLevel(field);
    return level;
}

// Meaningful only after SortFields: after SortValues the items are class numbers, which would be
// taken for field numbers here.
int CQrTrendRptSorter::GetLevelOfUniformity(int i) {
    return GetFieldLevel(GetItem(i));
}

// After SortFields there are no case counts, and the answer is 0 for each position.
uint32_t CQrTrendRptSorter::GetCasesAt(int i) const {
    const int c = GetItem(i);
    return c >= 0 && static_cast<size_t>(c) < m_cases.size() ? m_cases[static_cast<size_t>(c)] : 0;
}

// A number that is not listed answers 0, the same as the first item; Resort relies on this to fall
// back to the top of the list.
int CQrTrendRptSorter::IndexOf(int number) const {
    const auto at = std::find(m_items.begin(), m_items.end(), number);
    return at == m_items.end() ? 0 : static_cast<int>(at - m_items.begin());
}

// ---- texts and the field block -------------------------------------------------------------------------

double QrOverviewFraction(uint32_t count, uint32_t records) {
    return records == 0 ? 0.0 : static_cast<double>(count) / records;
}

// 1 of 8 records gives 12.5, which is then written with the regional separators and number of
// digits. Without records the text is that of zero, not a division by zero.
std::string QrOverviewPercentText(uint32_t count, uint32_t records, const QrRegionalSettings& regional) {
    const double percent = records == 0 ? 0.0 : static_cast<double>(count) * 100.0 / records;
    CColumnString text;
    text.AppendGroupedNumber(percent, regional.thousand, regional.decimal, regional.digits);
    return text.GetText();
}

std::string QrOverviewPercentText(uint32_t count, uint32_t records) {
    return QrOverviewPercentText(count, records, QrRegional());
}

std::string QrOverviewStatisticsText(const CQrOverviewSource& source, int field) {
    std::string mean, deviation;
    // Without statistics the whole text is empty, so no caption appears without its number.
    if (!source.GetStatisticsTexts(field, mean, deviation)) return {};
    return QrLoadString(IDS_QR_AVERAGE_IS) + mean + QrLoadString(IDS_QR_DEVIATION_IS) + deviation;
}

std::string QrOverviewBarTip(int bar) {
    // Bars are counted from 0 but shown from 1: bar 0 gets the number 1.
    return QrLoadString(IDS_QR_FIELD_VALUE_TIP) + std::to_string(bar + 1);
}

// Mode 2 writes only the total number of records and ignores field and sorter; any other mode
// writes the field's block with one numbered line per class. The answer is false when the target
// reports failure or memory runs out, and the document is then left without EndDocument and Flush.
bool QrWriteFieldOverview(const CQrOverviewSource& source, int field, const CQrTrendRptSorter& sorter,
                          CQrPrintInfo& target, int mode) {
    try {
        if (mode == 2) {
            target.ReserveChars(600);
            target.BeginDocument();
            target.AppendText(target.PlainStyle());
            target.AppendResourceString(IDS_QR_TOTAL_RECORDS);
            target.AppendText(target.BoldOn());
            target.AppendText(" ");
            target.AppendULong(source.GetRecordCount());
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
        } else {
            const uint32_t n = source.GetClassCount(field);
            // The room is reserved in advance at 500 characters a class, so 10 classes ask for
            // 5100.
            target.ReserveChars(static_cast<size_t>(n) * 500 + 100);
            target.BeginDocument();
            target.AppendText(target.PlainStyle());
            target.AppendText(" ").AppendResourceString(IDS_QR_FIELD_NAME).AppendText(": ");
            target.AppendText(target.BoldOn());
            target.AppendCString(source.GetFieldName(field));
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
            target.AppendText(" ").AppendResourceString(IDS_QR_LEVEL_OF_UNIFORMITY).AppendText(": ");
            target.AppendText(target.BoldOn());
            target.AppendLong(source.GetUniformityLevel(field));
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
            // Column heading in bold italic.
            target.AppendText(target.PlainStyle());
            target.AppendBreak(0);
            target.AppendText(target.BoldOn());
            target.AppendText(target.ItalicOn());
            target.AppendText("Frequency  ").AppendBreak(0).AppendBreak(0).AppendText("No.");
            target.AppendBreak(0).AppendBreak(0).AppendBreak(0).AppendText("Value").AppendBreak(1);
            target.AppendBreak(0).AppendText("(%)  ").AppendBreak(0).AppendBreak(0).AppendBreak(0);
            target.AppendText("of cases");
            target.AppendText(target.PlainStyle());
            const uint32_t records = source.GetRecordCount();
            uint32_t count = 0;
            std::string text;
            // The sorter's order decides the order of the lines, and each item is passed to the
            // source as a class number. The share is taken of all records of the source.
            for (const int c : sorter.Items()) {
                target.AppendText(target.PlainStyle());
                target.BeginItem(nullptr);
                target.ResetNumberFormat();
                const int32_t item = target.NextItemNumber();
                target.AppendBreak(1);
                target.SetAlignment(1);
                target.AppendInt(item).AppendText(")");
                source.GetClassLine(field, c, count, text);
                target.AppendBreak(0).AppendText(QrOverviewPercentText(count, records));
                target.AppendBreak(0).AppendBreak(0).AppendBreak(0).AppendULong(count);
                target.AppendBreak(0).AppendBreak(0).AppendBreak(0).AppendCString(text);
                target.EndItem();
                // Stops at the first failure instead of formatting the remaining classes for a
                // target that has already failed.
                if (target.IsFailed()) return false;
            }
        }
        if (target.IsFailed()) return false;
        target.EndDocument();
        target.Flush();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---- index pane ----------------------------------------------------------------------------------------

void CQrOverviewIndexModel::Resort(const CQrOverviewSource& source) {
    // The field must be read before the sort, which rebuilds the list and makes the old position
    // meaningless. The position then follows the field: if it moves from place 0 to place 3, the
    // position becomes 3.
    const int current = GetCurrentField();
    m_sorter.SortFields(source, {m_nSortChoice});
    m_nPosition = m_sorter.IndexOf(current);
}

void CQrOverviewIndexModel::SetSortChoice(const CQrOverviewSource& source, int choice) {
    m_nSortChoice = choice;
    Resort(source);
}

bool CQrOverviewIndexModel::SetPosition(int i) {
    // A position outside the list leaves the current one unchanged.
    if (i < 0 || i >= GetCount()) return false;
    m_nPosition = i;
    return true;
}

int CQrOverviewIndexModel::GetCurrentField() const {
    const int field = m_sorter.GetItem(m_nPosition);
    // With an empty list there is no item at the position and field 0 is answered, so callers get
    // no sign that nothing is listed.
    return field < 0 ? 0 : field;
}

// ---- bar graph -----------------------------------------------------------------------------------------

int QrGraphScale(double highest) {
    // Finds the largest power of ten that keeps the highest fraction below 1, so that narrow bars
    // can be widened together. 0.03 gives 10, as 0.3 still fits and 3 does not. Zero, a negative
    // value, NaN and anything from 1 up give 1; tiny fractions stop at 100,000,000.
    if (!(highest > 0) || highest >= 1) return 1;
    int scale = 1;
    while (scale < 1'000'000'000 / 10 && 10.0 * scale * highest < 1) scale *= 10;
    return scale;
}

// A repeated call with the same field and the same source object does nothing, which also keeps
// the selected bar. Otherwise the figures are read anew and the selection is cleared, because its
// bar number belongs to the previous field.
void CQrTrendGraphData::SetField(const CQrOverviewSource& source, int field) {
    if (field == m_nField && &source == m_pSource) return;
    m_pSource = &source;
    m_nField = field;
    m_dRecords = source.GetRecordCount();
    m_dReference = source.GetReferenceLevel();
    // The limit is applied before the conversion to int. Classes beyond it also stay out of the
    // scale worked out below.
    m_nBars = static_cast<int>(std::min<uint32_t>(source.GetClassCount(field), kMaxBars));
    double highest = 0;
    uint32_t count = 0;
    std::string text;
    for (int i = 0; i < m_nBars; ++i) {
        source.GetClassLine(field, i, count, text);
        highest = std::max(highest, QrOverviewFraction(count, source.GetRecordCount()));
    }
    m_nScale = QrGraphScale(highest);
    m_nSelectedBar = -1;
}

// Height and width are both input and output: the caller passes the full size and gets the bar's.
// For 3 of 100 records with a scale of 10, a height of 200 becomes 6 and a width of 90 becomes 27.
// Before SetField has given a source, all four arguments stay as they were.
void CQrTrendGraphData::GetBarGeometry(int cls, double& height, double& width, std::string& text,
                                       int& colourClass) const {
    if (!m_pSource) return;
    uint32_t count = 0;
    m_pSource->GetClassLine(m_nField, cls, count, text);
    const double f = m_dRecords > 0 ? count / m_dRecords : 0.0;
    // The minimum sizes keep a class with few or no records visible as a small mark.
    height = std::max(f * height, 5.0);
    width = std::max(f * m_nScale * width, 4.0);
    static const std::string others = QrLoadString(IDS_QR_THE_OTHERS);
    static const std::string empty = QrLoadString(IDS_QR_EMPTY_VALUE);
    // Green needs the minimum number of cases and a class that stands for a value of its own. That
    // is judged by the class text, so it must equal the resource string exactly. The empty value
    // is excluded only for numeric fields; otherwise the colour class is left as the caller set
    // it.
    if (count >= m_pSource->GetMinCases() && text != others &&
        (m_pSource->GetFieldKind(m_nField) != QrKindNumeric || text != empty))
        colourClass = kColourClassGreen;
}
