/*
 * Tests, prints and compares conditions that hold when one part of a record's date, such as its
 * month, falls in a given class. The base class does the shared work and asks the derived class
 * which part it stands for. Evaluation goes from the record's value code through the field's date
 * table to a class, which is compared with m_nPartValue. Classes are list indexes, so the text
 * methods turn them into calendar numbers before printing.
 */
#include "model/condition_date.h"

#include "common/stringtable.h"
#include "model/rule_writer.h"

namespace {

constexpr uint32_t kInTheLabelId = 61337;    // "in the "
constexpr uint32_t kFieldLabelId = 61338;    // " field "
// Both bases are added to a number that starts at 1: Sunday loads 61300, December 61331. A class
// without a display number counts as 0 and loads the base id itself.
constexpr uint32_t kFirstWeekdayId = 61299;  // + weekday number (Sunday 1)
constexpr uint32_t kFirstMonthId = 61319;    // + month number (January 1)

// The end of a part's range of conditions: the next part's start that is not negative, else the end.
int GroupEnd(const CQrField& field, qrcond::DatePart part, int conditionCount) {
    // Relies on the groups lying in the field's condition array in DatePart order. Negative starts
    // are skipped: with day 0, month -1 and weekday 31, the day group ends at 31.
    for (int next = part + 1; next <= qrcond::DateYear; ++next) {
        const int start = qrcond::DateGroupStart(field, static_cast<qrcond::DatePart>(next));
        if (start >= 0) return start;
    }
    return conditionCount;
}

}  // namespace

CQrDateCondition* QrNewDateCondition(qrcond::DatePart part, CQrField* field, int valueCode, int partValue) {
    switch (part) {
        case qrcond::DateDay:
            return new CQrDayCondition(field, valueCode, partValue);
        case qrcond::DateMonth:
            return new CQrMonthCondition(field, valueCode, partValue);
        case qrcond::DateWeekday:
            return new CQrDayOfWeekCondition(field, valueCode, partValue);
        case qrcond::DateYear:
            return new CQrYearCondition(field, valueCode, partValue);
    }
    // Reached only for a value outside the enum; otherwise the caller receives a new object that
    // nothing here keeps.
    return nullptr;
}

std::string CQrDateCondition::PartText() const {
    return std::to_string(qrcond::DateDisplayNumber(*m_pField, GetDatePart(), m_nPartValue));
}

std::string CQrMonthCondition::PartText() const {
    return QrLoadString(kFirstMonthId + qrcond::DateDisplayNumber(*m_pField, GetDatePart(), m_nPartValue));
}

std::string CQrDayOfWeekCondition::PartText() const {
    return QrLoadString(kFirstWeekdayId + qrcond::DateDisplayNumber(*m_pField, GetDatePart(), m_nPartValue));
}

std::string CQrDateCondition::WriteText(CQrPrintInfo& target) const {
    PrintLabel(kInTheLabelId, target);
    PrintFieldName(*m_pField, target);
    PrintLabel(kFieldLabelId, target);
    PrintLabel(ValueLabelId(), target);
    PrintValueText(PartText(), target);
    if (const uint32_t trailing = TrailingLabelId()) PrintLabel(trailing, target);
    // The text has gone to the target piece by piece, so the returned string stays empty.
    return {};
}

int CQrDateCondition::GetValueText(std::string& text) const {
    text = PartText();
    return GetFieldNumber();
}

int CQrDateCondition::Evaluate(const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(qrcond::StorePosition(*m_pField));
    if (code == 0) return QrConditionMissing;
    // A code past the date table (a value beyond the dictionary, or missing) has no known date parts.
    if (code >= 16000 || code >= qrcond::ValueCount(*m_pField)) return QrConditionMissing;
    return qrcond::DatePartOfCode(*m_pField, code, GetDatePart()) == m_nPartValue ? QrConditionHolds
                                                                                  : QrConditionFails;
}

int CQrDateCondition::CompareInclusion(const CQrCondition& other) const {
    if (!other.IsSingle()) return -other.CompareInclusion(*this);
    // Double dispatch: the other condition knows its own kind and compares itself with this one,
    // and the minus sign turns its answer round to this side. Two date-part conditions give 0.
    return -static_cast<const CQrSingleCondition&>(other).CompareWithDatePart(*this);
}

int CQrDateCondition::CompareWithValue(const CQrSingleCondition& value) const {
    if (value.GetField() != m_pField) return 0;
    const int code = value.GetValueCodeInt();
    // Codes without a date table entry prove no inclusion, so the answer is 0, as for a date
    // outside the class.
    if (code <= 0 || code >= 16000 || code >= qrcond::ValueCount(*m_pField)) return 0;
    return qrcond::DatePartOfCode(*m_pField, code, GetDatePart()) == m_nPartValue ? 1 : 0;
}

int CQrDateCondition::ListFields(CQrRecordWrongFieldArray& list) const {
    list.push_back({GetFieldNumber(), std::string(), 1});
    return 1;
}

int CQrDateCondition::GetValueCount() const {
    const int n = qrcond::DateClassCount(*m_pField, GetDatePart());
    return n < 1 ? 1 : n;
}

uint32_t CQrDateCondition::GetHitCount() const {
    return qrcond::DateClassRecordCount(*m_pField, GetDatePart(), m_nPartValue);
}

// The 64-bit result keeps the 0xFFFFFFFF of a field without date parts positive.
int64_t CQrDateCondition::GetMinValueCount() const {
    return qrcond::DateSmallestClassCount(*m_pField, GetDatePart());
}

// Returns the position in the field's whole condition array, not the class; -1 when no condition
// of this part holds.
int CQrDateCondition::GetRecordValue(const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(qrcond::StorePosition(*m_pField));
    if (code == 0) return -1;
    const CQrSingleConditionArray& conditions = qrcond::Conditions(*m_pField);
    const int start = qrcond::DateGroupStart(*m_pField, GetDatePart());
    if (start < 0) return -1;
    const int end = GroupEnd(*m_pField, GetDatePart(), conditions.GetSize());
    for (int i = start; i < end && i < conditions.GetSize(); ++i) {
        const CQrSingleCondition* condition = conditions.GetCondition(i);
        if (condition && condition->Evaluate(record) == QrConditionHolds) return i;
    }
    return -1;
}
