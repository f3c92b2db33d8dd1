// The single-field rule: what differs from the if-then rule.

#include "engine/mono_law.h"

#include <algorithm>
#include <cmath>

#include "common/archive.h"
#include "common/exceptions.h"
#include "model/condition_field_access.h"
#include "model/condition_sql.h"
#include "model/field.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

QR_IMPLEMENT_DYNAMIC(CQrQualityMonoLaw, CQrQualityLaw)

namespace {

constexpr uint32_t IDS_QR_OR = 61248;  // " or "

}  // namespace

CQrQualityMonoLaw::CQrQualityMonoLaw(CQrConditionPtr ifCondition, CQrConditionPtr thenCondition,
                                     double probability, uint32_t cases)
    : CQrQualityLaw(std::move(ifCondition), std::move(thenCondition), probability, cases, 0) {}

std::unique_ptr<CQrQualityMonoLaw> CQrQualityMonoLaw::CreateFromValues(
    CQrConditionPtr ifCondition, const CQrSingleConditionArray& conditions, double probability,
    uint32_t cases, const std::vector<uint16_t>& codes) {
    // Only the first code is checked here, because it selects the Then condition. The further
    // codes are stored as given, and SetRuleNumber checks their range itself.
    if (codes.empty() || codes.front() >= conditions.GetSize()) throw CMemoryException();
    auto law = std::make_unique<CQrQualityMonoLaw>(std::move(ifCondition), conditions.GetAt(codes.front()),
                                                   probability, cases);
    try {
        // Codes 3, 5, 7 make condition 3 the Then part and leave 5 and 7 as further values.
        law->m_values.assign(codes.begin() + 1, codes.end());
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    return law;
}

void CQrQualityMonoLaw::SetRuleNumber(int number) {
    // The base class handles the number first; a Then condition without a field gets nothing more.
    // Further values beyond the field's conditions are skipped.
    CQrQualityLaw::SetRuleNumber(number);
    CQrField* field = m_thenCondition->GetField();
    if (!field) return;
    const CQrSingleConditionArray& conditions = field->GetConditions();
    for (uint32_t value : m_values)
        if (static_cast<int>(value) < conditions.GetSize())
            conditions.GetCondition(static_cast<int>(value))->AddHitRecord(static_cast<uint32_t>(number));
}

int CQrQualityMonoLaw::CompareTo(const CQrGeneralLaw& other) const {
    // Equal types must be established before the cast below. Different types are ordered by their
    // type number.
    if (GetType() != other.GetType()) return GetType() - other.GetType();
    // Further values do not take part: "3" and "3 or 5" compare by the condition for 3 alone.
    return m_thenCondition->CompareTo(*static_cast<const CQrQualityLaw&>(other).GetThenCondition());
}

void CQrQualityMonoLaw::AddFieldsTo(CQrPrintInfo& target) {
    m_thenCondition->AddToFieldIndex(target);
}

int CQrQualityMonoLaw::MatchesFieldFilter(CQrHiddenRulesLookup& table) {
    return m_thenCondition->IsShown(table, GetThenFieldNumber());
}

std::unique_ptr<CQrSqlCondition> CQrQualityMonoLaw::CreateIfSqlCondition() const {
    return nullptr;
}

int CQrQualityMonoLaw::MarkFields(std::vector<uint8_t>& marks) const {
    std::vector<uint16_t> fields;
    m_thenCondition->AppendFieldIndex(fields);
    // Marks are only set, not cleared, so several rules can add to the same list. Field indexes
    // beyond its end are ignored.
    for (uint16_t field : fields)
        if (field < marks.size()) marks[field] = 1;
    return 1;
}

// Answers 1 when this rule makes the other one redundant. A rule with further values does not,
// since its Then condition alone does not express it.
int CQrQualityMonoLaw::CompareGenerality(const CQrQualityLaw& other) const {
    if (!m_values.empty() || other.GetIfAndOnlyIf()) return 0;
    if (m_thenCondition->CompareTo(*other.GetThenCondition()) == 0) return 1;
    // A one-value rule that holds almost always makes every rule with that value as its If part redundant.
    if (m_thenCondition->CompareTo(*other.GetIfCondition()) == 0 && std::fabs(accLevel - 1.0) < 0.001)
        return 1;
    return 0;
}

// Continues the Then text that PrintRule has just written, adding " or " and a label for each
// further value in stored order.
void CQrQualityMonoLaw::WriteAlternativeValues(CQrPrintInfo& target) const {
    const CQrField* field = m_thenCondition->GetField();
    if (!field) return;
    for (uint32_t value : m_values) {
        PrintLabel(IDS_QR_OR, target);
        PrintValueText(qrcond::ValueLabel(*field, static_cast<int>(value), 0), target);
    }
}

void CQrQualityMonoLaw::FinishStatistics(const CQrConditionContext&) {
    // A rule that is not valid is left as it is, including its error probability.
    if (!valid) return;
    FinishRangesAndList();
    m_dErrorProbability = 0;
}

void CQrQualityMonoLaw::SerializeRule(CArchive& ar) {
    // The word is only written here. When loading, the caller must already have read it, because
    // the statistics are expected next.
    if (ar.IsStoring()) ar << kDocumentWord;
    SerializeStatistics(ar);
}

bool CQrQualityMonoLaw::HasFurtherValue(const CQrRecordContext& record) const {
    if (m_values.empty()) return false;
    const int v = m_thenCondition->GetRecordValue(record);
    // The sign test comes before the cast, since a negative value would turn into a large unsigned
    // one.
    return v >= 0 && std::find(m_values.begin(), m_values.end(), static_cast<uint32_t>(v)) != m_values.end();
}

// Enters a deviating record under the entry for its value and updates the value ranges. It returns
// 1 on every path, so the result does not tell whether the record deviates.
int CQrQualityMonoLaw::CheckRecordDeviation(const CQrRecordContext& record) {
    if (m_ifCondition->Evaluate(record) != QrConditionHolds) return 1;
    const int t = m_thenCondition->Evaluate(record);
    if (t == QrConditionFails) {
        // A further value also fulfils the rule, so the record is not listed as a deviation, and
        // its ranges are not updated in this method.
        if (HasFurtherValue(record)) return 1;
        const int v = m_thenCondition->GetRecordValue(record);
        const CQrField* field = m_thenCondition->GetField();
        const bool oddKind = field && (field->GetKind() & 1) != 0;
        // Record numbers start at 1, the index at 0.
        const uint32_t number = record.recordIndex + 1;
        // No entry is made here: the entries come with the rule from the field that built it.
        const int entry = oddKind ? (v >= 16000 ? m_deviations.FindValue(16000) : -1)
                                  : (v >= 0 ? m_deviations.FindValue(v) : -1);
        if (entry >= 0) m_deviations[entry].AddRecord(number);
    }
    // A missing Then value counts neither for nor against the rule here, so the ranges stay
    // unchanged.
    if (t != QrConditionMissing) UpdateValueRanges(record, t == QrConditionFails);
    return 1;
}

int CQrQualityMonoLaw::TestRecord(const CQrRecordContext& record) {
    // A deviating record is left out of the ranges. Unlike in CheckRecordDeviation, the If
    // condition is not evaluated, and a missing Then value does reach the update.
    if (m_thenCondition->Evaluate(record) == QrConditionFails && !HasFurtherValue(record)) return 1;
    UpdateValueRanges(record, false);
    return 1;
}

std::string CQrQualityMonoLaw::PrintRule(CQrPrintInfo& target) {
    // Calls the CQrLaw version directly, passing over the if-then rule's own, and then writes only
    // the Then part.
    CQrLaw::PrintRule(target);
    target.AppendText(target.PlainStyle());
    target.AppendBreak(0);
    target.AppendText(ConditionText(target, *m_thenCondition, 0));
    WriteAlternativeValues(target);
    target.AppendBreak(1);
    PrintProbability(target);
    PrintCaseCount(target);
    PrintDeviations(target);
    // Failure of the target is looked at once, after all output, and gives an empty string instead
    // of the name.
    if (target.IsFailed()) return {};
    return "QualityMonoLaw";
}
