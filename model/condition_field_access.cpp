/*
 * Answers questions about a field whose concrete class the caller need not know. Functions for one
 * kind of field find that kind by dynamic_cast, then forward to the field or to the table it
 * holds. A field of another kind is no error: the caller gets a neutral result, which may be 0,
 * -1, an empty text or the largest 32-bit number, depending on the function. Range checks are made
 * here in some functions and left to the called class in others. The rest forwards to the range
 * table, the print target and the archive.
 */
#include "model/condition_field_access.h"

#include <cfloat>

#include "common/archive.h"
#include "common/stringtable.h"
#include "model/condition.h"
#include "model/field.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/quantity_intervals.h"
#include "model/value_parts.h"

namespace qrcond {

namespace {

const CQrQualityField* AsQuality(const CQrField& field) {
    return dynamic_cast<const CQrQualityField*>(&field);
}
// Null has two causes, a field that is not hashed and a hashed field that has no parts; callers
// treat both alike.
const CQrQualParts* PartsOf(const CQrField& field) {
    const auto* hashed = dynamic_cast<const CQrQualityHashedField*>(&field);
    return hashed ? hashed->GetParts() : nullptr;
}
// The returned table still belongs to the field and must not be kept beyond it.
const CQuantityIntervals* IntervalsOf(const CQrField& field) {
    const auto* quantity = dynamic_cast<const CQrQuantityField*>(&field);
    return quantity ? quantity->GetIntervals() : nullptr;
}
const CQrDateField* AsDate(const CQrField& field) {
    return dynamic_cast<const CQrDateField*>(&field);
}
// Covers the missing table as well as the index, so callers may use the table right after a true
// result.
bool ValidInterval(const CQuantityIntervals* table, int i) {
    return table && i >= 0 && i < table->GetCount();
}

}  // namespace

// ---- every field

int FieldNumber(const CQrField* field) {
    // A null pointer is accepted here, unlike in the functions that take a reference.
    return field ? field->GetFieldNumber() : -1;
}
std::string DisplayName(const CQrField& field) {
    return field.GetDisplayName();
}
std::string FieldName(const CQrField& field) {
    return field.GetName();
}
int StorePosition(const CQrField& field) {
    return field.GetStorePosition();
}
bool EmptyIsValue(const CQrField& field) {
    return field.GetEmptyAsValue() != 0;
}
int Kind(const CQrField& field) {
    return field.GetKind();
}
int Origin(const CQrField& field) {
    return field.GetOrigin();
}
std::string FormatValue(const CQrField& field, double number) {
    return field.FormatValue(number);
}

std::string BoundsText(const CQrField& field, double smallest, double largest) {
    return field.BoundsText(smallest, largest);
}
// This overload gives write access to the field's own array; the const one below serves readers.
CQrSingleConditionArray& Conditions(CQrField& field) {
    return field.GetConditions();
}
const CQrSingleConditionArray& Conditions(const CQrField& field) {
    return field.GetConditions();
}

// ---- categorical fields

bool IsQualityField(const CQrField& field) {
    return AsQuality(field) != nullptr;
}

int ValueCount(const CQrField& field) {
    const CQrQualityField* quality = AsQuality(field);
    return quality ? quality->GetValueCount() : 0;
}

// The code is passed on unchecked; only the kind of field is tested here.
uint32_t ValueRecordCount(const CQrField& field, int code) {
    const CQrQualityField* quality = AsQuality(field);
    return quality ? quality->GetValueRecordCount(code) : 0;
}

std::string ValueLabel(const CQrField& field, int code, int partWidth) {
    const CQrQualityField* quality = AsQuality(field);
    return quality ? quality->GetValueLabel(code, partWidth) : std::string();
}

std::string ValueText(const CQrField& field, int code) {
    const CQrQualityField* quality = AsQuality(field);
    // Valid codes run from 0 to the value count minus 1. With 5 values, code 4 has a text and code
    // 5 gives an empty one.
    if (!quality || code < 0 || code >= quality->GetValueCount()) return {};
    return quality->GetValueText(code);
}

// ---- value parts

bool HasValueParts(const CQrField& field) {
    const CQrQualityField* quality = AsQuality(field);
    return quality && quality->HasValueParts();
}

int PartLevels(const CQrField& field) {
    const CQrQualParts* parts = PartsOf(field);
    return parts ? parts->GetPrefixLength() : 0;
}

int PartClassOfCode(const CQrField& field, int code) {
    const CQrQualParts* parts = PartsOf(field);
    if (!parts || code <= 0) return -1;
    const int row = parts->GetPartOfValue(code);
    // Row 255 means that the value belongs to no part, so it is refused even before the row count
    // is looked at. With 10 rows, 4 is returned as it is, while 12 and 255 become -1.
    return row == 255 || row >= parts->GetRowCount() ? -1 : row;
}

int PartCountAtLevel(const CQrField& field, int level) {
    const CQrQualParts* parts = PartsOf(field);
    return parts ? parts->GetPartsAtLevel(level) : 0;
}

int PartFirstClass(const CQrField& field, int level, int index) {
    const CQrQualParts* parts = PartsOf(field);
    if (!parts) return 0;
    // At the finest level each part is one class, so the index already is the class and no lookup
    // is needed. On coarser levels the first classes of part i and part i + 1 enclose the classes
    // of part i.
    if (level >= parts->GetPrefixLength()) return index;
    return parts->GetFirstRow(level, index);
}

uint32_t PartClassRecordCount(const CQrField& field, int row) {
    const CQrQualParts* parts = PartsOf(field);
    if (!parts || row < 0 || row >= parts->GetRowCount()) return 0;
    return parts->GetPartCount(row);
}

int PartSingleValue(const CQrField& field, int index, int level) {
    const CQrQualParts* parts = PartsOf(field);
    return parts ? parts->GetSingleValueOfPart(index, level) : -1;
}

bool PartSplitsFurther(const CQrField& field, int group, int level) {
    const CQrQualParts* parts = PartsOf(field);
    return parts && parts->SplitsFurther(group, level);
}

// Without parts the result is 0 and level and index keep the values the caller gave them, so check
// the result before using either.
uint32_t FindFirstPartWithCount(const CQrField& field, uint32_t threshold, int& level, int& index) {
    const CQrQualParts* parts = PartsOf(field);
    return parts ? parts->FindFirstPartWithCount(threshold, level, index) : 0;
}

// ---- numeric fields

bool HasIntervals(const CQrField& field) {
    return IntervalsOf(field) != nullptr;
}

int IntervalCount(const CQrField& field) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return table ? table->GetCount() : 0;
}

uint32_t IntervalRecordCount(const CQrField& field, int interval) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return ValidInterval(table, interval) ? static_cast<uint32_t>(table->GetInterval(interval).count) : 0;
}

// For an invalid interval this gives -1 and IntervalSmallest gives 0. The upper end then lies
// below the lower one, so the pair encloses no number.
double IntervalLargest(const CQrField& field, int interval) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return ValidInterval(table, interval) ? table->GetInterval(interval).largest : -1.0;
}

double IntervalSmallest(const CQrField& field, int interval) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return ValidInterval(table, interval) ? table->GetInterval(interval).smallest : 0.0;
}

uint32_t IntervalCountBelow(const CQrField& field, int interval) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return table ? table->GetCountBelow(interval) : 0;
}

int IntervalNonEmptyCount(const CQrField& field) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return table ? table->GetNonEmptyCount() : 0;
}

// Without a table the result is 0, which is also the index of the first interval; HasIntervals
// tells the two apart.
int IntervalIndexOf(const CQrField& field, double number) {
    const CQuantityIntervals* table = IntervalsOf(field);
    return table ? table->GetIntervalIndex(number) : 0;
}

// ---- split date fields

bool IsDateField(const CQrField& field) {
    return AsDate(field) != nullptr;
}

// A date field may exist without being split, so this asks for more than IsDateField does.
bool IsSplitDate(const CQrField& field) {
    const CQrDateField* date = AsDate(field);
    return date && date->IsSplit();
}

// Yields a class, an index into the part's value list. DateDisplayNumber turns it into the number
// to show.
int DatePartOfCode(const CQrField& field, int code, DatePart part) {
    const CQrDateField* date = AsDate(field);
    // Code 0, the empty value, has no date parts and is refused together with codes past the
    // table.
    if (!date || code <= 0 || code >= date->GetValueCount()) return -1;
    const CQrDateField::ValueParts& parts = date->GetValueParts(code);
    switch (part) {
        case DateDay:
            return parts.Day();
        case DateMonth:
            return parts.Month();
        case DateWeekday:
            return parts.Weekday();
        case DateYear:
            return parts.year;
    }
    return -1;
}

int DateClassCount(const CQrField& field, DatePart part) {
    const CQrDateField* date = AsDate(field);
    return date ? static_cast<int>(date->GetPartValues(part).size()) : 0;
}

int DateClassesInUse(const CQrField& field, DatePart part) {
    const CQrDateField* date = AsDate(field);
    return date ? date->GetPartsInUse(part) : 0;
}

uint32_t DateClassRecordCount(const CQrField& field, DatePart part, int cls) {
    const CQrDateField* date = AsDate(field);
    if (!date || cls < 0) return 0;
    const std::vector<uint32_t>& counts = date->GetPartCounts(part);
    // The class is known to be non-negative here, so the cast cannot turn it into a huge index. A
    // class past the end has no records.
    return static_cast<size_t>(cls) < counts.size() ? counts[static_cast<size_t>(cls)] : 0;
}

uint32_t DateSmallestClassCount(const CQrField& field, DatePart part) {
    const CQrDateField* date = AsDate(field);
    // The largest 32-bit number stands for no count at all, so it never wins when a minimum is
    // sought. Zero would look like a real, very small class.
    return date ? date->GetSmallestCount(part) : 0xFFFFFFFFu;
}

int DateDisplayNumber(const CQrField& field, DatePart part, int cls) {
    const CQrDateField* date = AsDate(field);
    if (!date || cls < 0) return 0;
    const std::vector<int>& values = date->GetPartValues(part);
    // With the years 1998, 1999 and 2001 in the list, class 2 shows 2001 and class 3 shows 0.
    return static_cast<size_t>(cls) < values.size() ? values[static_cast<size_t>(cls)] : 0;
}

int DateDominantClass(const CQrField& field, DatePart part) {
    const CQrDateField* date = AsDate(field);
    return date ? date->GetDominantClass(part) : -1;
}

// The start is a position in the field's condition array. A negative value tells callers that the
// part has no group there, which differs from 0, the first position.
int DateGroupStart(const CQrField& field, DatePart part) {
    const CQrDateField* date = AsDate(field);
    return date ? date->GetGroupStart(part) : -1;
}

void SetDateGroupStart(CQrField& field, DatePart part, int start) {
    // Fields that are not dates are left unchanged without a message.
    if (auto* date = dynamic_cast<CQrDateField*>(&field)) date->SetGroupStart(part, start);
}

// ---- range table

void SetRangeTableEntry(CIntervalTable& table, int entry, int key, int value, double high, double low) {
    table.SetEntry(entry, key, value, high, low);
}

void SetRangeTableBounds(CIntervalTable& table, int entry, int key, double low, double high, double third) {
    table.SetBounds(entry, key, low, high, third);
}

void GetRangeTableEntry(const CIntervalTable& table, int entry, double& first, double& second,
                        double& third) {
    if (entry < 0 || entry >= table.GetCount()) {
        first = second = 0;
        // The largest double marks a missing third value, since 0 could be a real mean.
        third = DBL_MAX;
        return;
    }
    const CIntervalTable::Entry& e = table.GetEntry(entry);
    first = e.first;
    second = e.second;
    third = e.third;
}

// ---- print target

void AppendText(CQrPrintInfo& target, const std::string& text) {
    target.AppendText(text);
}
void AppendCString(CQrPrintInfo& target, const std::string& text) {
    target.AppendCString(text);
}
void AppendResourceString(CQrPrintInfo& target, uint32_t id) {
    target.AppendResourceString(id);
}
void AppendBreak(CQrPrintInfo& target, int kind) {
    target.AppendBreak(kind);
}
// The style functions hand back a string to the caller, whereas the appends above return nothing.
std::string BoldOn(CQrPrintInfo& target) {
    return target.BoldOn();
}
std::string BoldOff(CQrPrintInfo& target) {
    return target.BoldOff();
}
std::string ItalicOn(CQrPrintInfo& target) {
    return target.ItalicOn();
}
std::string ItalicOff(CQrPrintInfo& target) {
    return target.ItalicOff();
}
std::string UnderlineOn(CQrPrintInfo& target) {
    return target.UnderlineOn();
}
std::string UnderlineOff(CQrPrintInfo& target) {
    return target.UnderlineOff();
}
std::string RightToLeftCode(CQrPrintInfo& target) {
    return target.RightToLeftCode();
}
std::string LeftToRightCode(CQrPrintInfo& target) {
    return target.LeftToRightCode();
}
void AddRuleToIndex(CQrPrintInfo& target, CQrField* field) {
    // Without a field there is nothing to index, so null is skipped.
    if (field) target.AddRuleToIndex(*field);
}

// ---- archive

void WriteWord(CArchive& ar, uint16_t word) {
    // The 16-bit type selects the archive operator and so the stored width. ReadWord must use the
    // same type, and reads must follow the order of the writes.
    ar << word;
}

uint16_t ReadWord(CArchive& ar) {
    uint16_t word = 0;
    ar >> word;
    return word;
}

}  // namespace qrcond
