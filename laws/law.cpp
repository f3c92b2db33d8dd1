/*
 * Supplies the default answers of a plain law and the shared behaviour of a law that ties a result
 * field to an argument field, optionally under a condition on a third field. Fields are compared,
 * marked and listed by column number, with -1 standing for a missing field. Printing runs from
 * PrintRule through AddFieldsTo to PrintConditionPart, all writing into the print target.
 * Exception texts come from GetExpectedValue, which runs the law's own prediction and then
 * restores the value ranges it touched. Two laws are compared by type, condition and columns, and
 * the exception list and counters are emptied together or resized for another pass.
 */
#include "laws/law.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>

#include "common/archive.h"
#include "common/tolerance.h"
#include "input/record_walks.h"
#include "laws/two_field_laws.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

QR_IMPLEMENT_DYNAMIC(CQrGeneralLaw, CQrObject)
QR_IMPLEMENT_DYNAMIC(CQrLaw, CQrGeneralLaw)
QR_IMPLEMENT_DYNAMIC(CQrCorrelation, CQrGeneralLaw)
QR_IMPLEMENT_DYNAMIC(CQrQuantityLaw, CQrLaw)

CQrGeneralLaw::~CQrGeneralLaw() = default;
CQrLaw::~CQrLaw() = default;
CQr_2FieldLaw::~CQr_2FieldLaw() = default;
CQrCorrelation::~CQrCorrelation() = default;
CQrQuantityLaw::~CQrQuantityLaw() = default;

// A null field gives -1, so callers can compare columns without testing pointers; two missing
// fields count as equal.
int QrLawFieldColumn(const CQrField* field) {
    return field ? field->GetFieldNumber() : -1;
}

// ---- CQrLaw ---------------------------------------------------------------------------------------------

std::string CQrLaw::PrintRule(CQrPrintInfo& target) {
    // The rule goes into the target and the returned string is empty. An item number is requested
    // only when numbering is on, so unnumbered output uses none up.
    target.ResetNumberFormat();
    if (target.IsNumbering()) {
        const int32_t number = target.NextItemNumber();
        target.AppendBreak(1);
        target.SetAlignment(1);
        target.AppendText(target.LeftToRightCode());
        target.AppendInt(number);
        target.AppendText(")");
        target.AppendText(target.RightToLeftCode());
    } else {
        target.AppendBreak(2);
    }
    AddFieldsTo(target);
    PrintConditionPart(target);
    return {};
}

std::string CQrLaw::PrintConditionPart(CQrPrintInfo& /*target*/) {
    return {};
}

int CQrLaw::MatchesFieldFilter(CQrHiddenRulesLookup& /*filter*/) {
    return 1;
}

int CQrLaw::ListFields(CQrRecordWrongFieldArray& /*list*/) const {
    return 0;
}

// Answers 0 for every index, while CQrQuantityLaw answers -1 for an index outside its list.
int64_t CQrLaw::GetExceptionRecord(int /*i*/) const {
    return 0;
}

CColumnString CQrLaw::GetExceptionText(const CQrRecordContext& /*record*/) const {
    CColumnString text;
    text.m_nWidth = -1;
    text.m_nPrecision = -1;
    text.m_bRightAlign = true;
    return text;
}

// The pattern pointer is never written here, so a caller must not expect it to be set even when
// the answer is 1.
int CQrLaw::IsOutstanding(const CQrNormSet& norms, CQrNormPattern** /*pattern*/) {
    return norms.GetFlagWord() == 0 ? 1 : 0;
}

// ---- CQrQuantityLaw -------------------------------------------------------------------------------------

void CQrQuantityLaw::ClearExceptions() {
    // The list must be sized before the count is zeroed. With 3 exceptions counted it becomes
    // three zero serials and the count restarts at 0; in the reverse order the list would end up
    // empty.
    exceptions.serials.assign(exceptions.exceptionCount, 0u);
    exceptions.minorCount = 0;
    exceptions.exceptionCount = 0;
}

void CQrQuantityLaw::AddFieldsTo(CQrPrintInfo& target) {
    if (resultField) target.AddRuleToIndex(*resultField);
    if (argumentField) target.AddRuleToIndex(*argumentField);
}

// Orders by type code, then result column, then argument column; the accuracy level decides only
// between laws equal in all three.
int CQrQuantityLaw::CompareTo(const CQrGeneralLaw& other) const {
    const int typeDifference = static_cast<int>(GetType()) - static_cast<int>(other.GetType());
    if (typeDifference != 0) return typeDifference;
    // Equal formula type codes mean the other law is a formula law too; the cast is checked only for the
    // base codes that several kinds share.
    const auto* law = QrIsFormulaLawType(GetType()) ? static_cast<const CQrQuantityLaw*>(&other)
                                                    : dynamic_cast<const CQrQuantityLaw*>(&other);
    // A law of another class with the same base code can't be compared by fields, so the two rank
    // as equal.
    if (!law) return 0;
    if (int d = QrLawFieldColumn(resultField) - QrLawFieldColumn(law->resultField)) return d;
    if (int d = QrLawFieldColumn(argumentField) - QrLawFieldColumn(law->argumentField)) return d;
    return CompareToZero(accLevel - law->accLevel);
}

int CQrQuantityLaw::MatchesFieldFilter(CQrHiddenRulesLookup& filter) {
    if (!filter.IsFieldFilterOn()) return 1;
    const int column = filter.GetFilterField();
    return column == QrLawFieldColumn(resultField) || column == QrLawFieldColumn(argumentField) ? 1 : 0;
}

int CQrQuantityLaw::ListFields(CQrRecordWrongFieldArray& list) const {
    list.push_back({QrLawFieldColumn(resultField), {}, 0});
    // A law whose result and argument are the same field lists it once.
    if (argumentField != resultField) list.push_back({QrLawFieldColumn(argumentField), {}, 0});
    return 1;
}

int64_t CQrQuantityLaw::GetExceptionRecord(int i) const {
    // The bound is the length of the serial list, not exceptionCount, so slots just resized by
    // ClearExceptions can be read and give 0.
    if (i < 0 || static_cast<size_t>(i) >= exceptions.serials.size()) return -1;
    return exceptions.serials[static_cast<size_t>(i)];
}

int CQrQuantityLaw::MarkFields(std::vector<uint8_t>& marks) const {
    auto mark = [&](int column, uint8_t value) {
        if (column >= 0 && static_cast<size_t>(column) < marks.size())
            marks[static_cast<size_t>(column)] = value;
    };
    // The condition field is marked first so that a later 1 wins: if column 4 is both condition
    // and argument, it ends as 1. Columns outside the marks, including -1, are ignored.
    if (conditionField != -1) mark(conditionField, 0);
    mark(QrLawFieldColumn(resultField), 1);
    mark(QrLawFieldColumn(argumentField), 1);
    return 1;
}

bool CQrQuantityLaw::GetExpectedValue(const CQrRecordContext& record, double& value) const {
    auto* self = const_cast<CQrQuantityLaw*>(this);
    // The prediction counts the record into the law's value ranges, as it does in a record pass; a value
    // asked for afterwards must not count it again, so the ranges are put back.
    CIntervalTable* ranges = self->GetValueRanges();
    // The table is copied only when the law has one. The same pointer is tested before the
    // restore, so an empty optional is never read.
    std::optional<CIntervalTable> kept;
    if (ranges) kept = *ranges;
    const int predicted = self->PredictValue(record, value);
    if (ranges) *ranges = std::move(*kept);
    return predicted != 0;
}

CColumnString CQrQuantityLaw::GetExceptionText(const CQrRecordContext& record) const {
    CColumnString text = CQrLaw::GetExceptionText(record);
    double value = 0;
    // Without a prediction the text stays empty, keeping just the base layout settings.
    if (!GetExpectedValue(record, value)) return text;
    if (argumentField && (argumentField->GetKind() & 2))
        text.Append(argumentField->FormatValue(value));
    else
        text.Append(QrFormatProgramNumber(value));
    return text;
}

bool CQrQuantityLaw::ReadsRecordValues(const CQrRecordContext& record) const {
    // One scratch variable serves both reads, since only their success matters; the argument isn't
    // read if the result field fails.
    double value = 0;
    return QrReadFormulaValue(resultField, record, value) && QrReadFormulaValue(argumentField, record, value);
}

// Unlike ClearExceptions, this leaves the serial list empty rather than sized to the last count,
// and it also drops the accuracy level, case count and constant comparison.
int CQrQuantityLaw::ResetCounts() {
    accLevel = 0;
    caseCount = 0;
    exceptions.serials.clear();
    exceptions.minorCount = 0;
    exceptions.exceptionCount = 0;
    constantComparison.Reset();
    return 1;
}

// Two conditioned laws match only on the same field and value. Otherwise an unconditioned law is
// compared with the other one, whichever side it is on.
bool CQrQuantityLaw::ConditionsMatch(const CQrQuantityLaw& other) const {
    if (conditionField != -1 && other.conditionField != -1)
        return conditionField == other.conditionField && conditionValue == other.conditionValue;
    const CQrQuantityLaw& whole = conditionField == -1 ? *this : other;
    const CQrQuantityLaw& part = conditionField == -1 ? other : *this;
    // Two unconditioned laws always match. If the whole law has left out (3, 1), a law conditioned
    // on field 3 = 1 doesn't match it, but one on 3 = 2 does.
    if (part.conditionField == -1 || !whole.leftConditions) return true;
    const std::pair<int32_t, int32_t> condition{part.conditionField, part.conditionValue};
    return std::find(whole.leftConditions->begin(), whole.leftConditions->end(), condition) ==
           whole.leftConditions->end();
}

int CQrQuantityLaw::IsSameLaw(const CQrQuantityLaw& other) const {
    // An invalid law is the same as no law, not even itself. The accuracy level plays no part
    // here, though CompareTo uses it.
    if (!valid || !other.valid || GetType() != other.GetType()) return 0;
    if (!ConditionsMatch(other)) return 0;
    return QrLawFieldColumn(resultField) == QrLawFieldColumn(other.resultField) &&
                   QrLawFieldColumn(argumentField) == QrLawFieldColumn(other.argumentField)
               ? 1
               : 0;
}

// The order, result before argument, is what GetValueFields relies on. Both fields must be set,
// because -1 would be stored as 65535.
void CQrQuantityLaw::GetFieldIndexes(std::vector<uint16_t>& indexes) const {
    if (GetType() == QrLawConstant) return;
    indexes.push_back(static_cast<uint16_t>(QrLawFieldColumn(resultField)));
    indexes.push_back(static_cast<uint16_t>(QrLawFieldColumn(argumentField)));
}

CQrRuleValueFields CQrQuantityLaw::GetValueFields() const {
    CQrRuleValueFields fields;
    // A constant law gives no indexes, so its result column is taken directly and the x field
    // keeps its default.
    if (GetType() == QrLawConstant) {
        fields.yField = QrLawFieldColumn(resultField);
    } else {
        std::vector<uint16_t> indexes;
        GetFieldIndexes(indexes);
        const int first = indexes.size() > 0 ? indexes[0] : -1;
        const int second = indexes.size() > 1 ? indexes[1] : -1;
        // A hyperbola swaps the axes: indexes 2 and 5 give y = 2, x = 5 for other types, but y =
        // 5, x = 2 for a hyperbola. An absent index becomes -1.
        fields.yField = GetType() == QrLawHyperb ? second : first;
        fields.xField = GetType() == QrLawHyperb ? first : second;
    }
    fields.conditionField = conditionField;
    fields.conditionValue = conditionValue;
    if (leftConditions) fields.leftConditions = *leftConditions;
    return fields;
}

void CQrQuantityLaw::ReadFormula(CArchive& ar, const CQrLawFieldLookup& /*fields*/) {
    SerializeFormula(ar);
}

// Answers DBL_MAX whatever x is, so a caller must test for it before calculating with the result.
double CQrQuantityLaw::EvaluateAt(double /*x*/) const {
    return DBL_MAX;
}

std::string CQrQuantityLaw::PrintConditionPart(CQrPrintInfo& target) {
    if (conditionField == -1) return {};
    CQrPrintContext* context = target.GetContext();
    CQrField* field = context ? context->GetFieldAt(conditionField) : nullptr;
    // Nothing is printed, not even the opening label, when there is no context or it has no such
    // field.
    if (!field) return {};
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_IF, target);
    target.AppendBreak(2);
    PrintFieldName(*field, target);
    PrintLabel(IDS_QR_RULE_IS, target);
    // The kind bit decides how conditionValue is read: as a value whose label is printed, or as
    // the number of an interval whose text is printed.
    if (field->GetKind() & 1) {
        const auto* quality = dynamic_cast<const CQrQualityField*>(field);
        PrintValueText(quality ? quality->GetValueLabel(conditionValue, 0) : std::string(), target);
    } else {
        const auto* quantity = dynamic_cast<const CQrQuantityField*>(field);
        target.AppendText(target.BoldOn());
        target.AppendText(target.UnderlineOn());
        if (quantity) target.AppendText(quantity->GetIntervalText(conditionValue));
        target.AppendText(target.BoldOff());
        target.AppendText(target.UnderlineOff());
    }
    target.AppendBreak(1);
    PrintLabel(IDS_QR_RULE_THEN, target);
    target.AppendBreak(1);
    // The condition field is indexed here, not in AddFieldsTo, so it enters the index only when
    // the condition was really printed.
    target.AddRuleToIndex(*field);
    return {};
}
