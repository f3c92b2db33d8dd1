/*
 * Turns one analysis into the plain records the database writers ask for, reading the context, the
 * results and the Overview afresh on each call. Rules are addressed by storage position; the index
 * order and the deviations refer back to them by number. Deviation and spelling ranges are set
 * beforehand, and entry numbers then count from the start of the range, so a range must stay put
 * while an export uses it. Where the results, the Overview or a rule of the expected type is
 * absent, the answer is an empty or default record instead of a failure.
 */
#include "reports/dao_document_source.h"

#include <algorithm>

#include "common/run_counter.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "input/record_source.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "reports/overview_model.h"

namespace {

constexpr int kFormulaRuleBase = 5000000;  // how the writers number formula rules

// The single conditions of a rule side; the always-true side gives one part without a field.
std::vector<const CQrCondition*> PartsOf(const CQrCondition* side) {
    std::vector<const CQrCondition*> parts;
    if (!side || side->GetCount() == 0) {
        // The null stands for the always-true side: MakePart turns it into a default part, so the
        // side still has one entry and no range entry is used up.
        parts.push_back(nullptr);
    } else if (side->GetCount() == 1) {
        // A single condition is its own part, so it is taken directly and not through GetPart.
        parts.push_back(side);
    } else {
        for (int i = 0; i < side->GetCount(); ++i) parts.push_back(side->GetPart(i));
    }
    return parts;
}

// One part with the interval text of its range entry (numeric) or its value text (code 0).
CQrDaoPart MakePart(const CQrCondition* condition, const CIntervalTable& ranges, int& entry) {
    CQrDaoPart part;
    if (!condition || !condition->GetField()) return part;
    int code = 0;
    part.field = condition->GetFieldAndValue(code);
    part.code = code;
    part.numeric = condition->IsNumeric() != 0;
    // `entry` is shared by the parts of a rule and moves on for numeric parts only. With the parts
    // numeric, text, numeric, the first reads range entry 0 and the third entry 1. A non-numeric
    // part with a code other than 0 keeps an empty text, its code alone naming the value.
    if (part.numeric)
        condition->GetRangeText(part.text, ranges, entry++, true);
    else if (code == 0)
        condition->GetValueText(part.text);
    return part;
}

}  // namespace

// The context, results, print context and overview are held by reference or pointer, so they must
// outlive this source.
CQrDocDaoSource::CQrDocDaoSource(CQr2InputResult& context, CQrAlgorythm* results,
                                 CQrPrintContext& printContext, const CQrOverviewSource* overview)
    : m_context(context), m_results(results), m_printContext(printContext), m_overview(overview) {}

bool CQrDocDaoSource::SkipsInvalidRules() const {
    return g_RunCounter.m_nMode != QrCompareNotOffered;
}

int CQrDocDaoSource::GetFieldCount() const {
    // A negative count is answered as 0, so callers can loop up to it.
    return std::max(m_context.GetFieldCount(), 0);
}

std::string CQrDocDaoSource::GetFieldName(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetName() : std::string();
}

int CQrDocDaoSource::GetFieldKind(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetKind() : 0;
}

int CQrDocDaoSource::GetValueCount(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetConditionCount() : 0;
}

std::string CQrDocDaoSource::GetValueText(int field, int code) const {
    std::string text;
    if (const CQrField* f = m_context.GetFieldAt(field))
        if (const CQrCondition* condition = f->GetConditions().GetCondition(code))
            condition->GetValueText(text);
    return text;
}

std::string CQrDocDaoSource::GetIntervalText(int field, int code) const {
    // The cast gives null both for a position without a field and for a field that has no
    // intervals; either way the text is empty.
    const auto* f = dynamic_cast<const CQrQuantityField*>(m_context.GetFieldAt(field));
    return f ? f->GetIntervalText(code) : std::string();
}

bool CQrDocDaoSource::HasIfThen() const {
    return m_results && m_results->GetIfThenContainer();
}

int CQrDocDaoSource::GetIfThenCount() const {
    return HasIfThen() ? m_results->GetIfThenContainer()->GetSize() : 0;
}

CQrDaoIfThenRule CQrDocDaoSource::GetIfThenRule(int storagePosition) const {
    CQrDaoIfThenRule rule;
    if (!HasIfThen()) return rule;
    CQrLaw* law = m_results->GetIfThenContainer()->GetLaw(storagePosition);
    const auto* quality = dynamic_cast<const CQrQualityLaw*>(law);
    // A missing law or one of another type answers a default rule. GetIfThenCount still counts its
    // position, so the storage positions of the rules after it do not shift.
    if (!quality) return rule;
    rule.typeCode = quality->GetType();
    rule.iff = quality->GetIfAndOnlyIf() != 0;
    rule.valid = quality->valid != 0;
    rule.probability = quality->accLevel;
    // The unsigned count is capped at the largest int: 3000000000 cases become 2147483647, where a
    // bare cast would turn negative.
    rule.cases = int(std::min<uint32_t>(quality->caseCount, 2147483647u));
    rule.errorProbability = quality->GetErrorProbability();
    // Range entries: the If side's numeric parts first, then the Then side's.
    const CIntervalTable& ranges = quality->GetValueRanges();
    // One counter runs through both loops, so the If side must be walked before the Then side;
    // swapping them would give the numeric parts each other's intervals.
    int entry = 0;
    for (const CQrCondition* part : PartsOf(quality->GetIfCondition().get()))
        rule.ifParts.push_back(MakePart(part, ranges, entry));
    for (const CQrCondition* part : PartsOf(quality->GetThenCondition().get()))
        rule.thenParts.push_back(MakePart(part, ranges, entry));
    for (int k = 0; k < quality->GetAlternativeCount(); ++k)
        rule.extraThenCodes.push_back(quality->GetAlternativeValue(k));
    return rule;
}

std::vector<int> CQrDocDaoSource::GetIfThenIndexOrder() const {
    std::vector<int> order;
    const auto* container =
        HasIfThen() ? dynamic_cast<const CQrQualityLawContainer*>(m_results->GetIfThenContainer()) : nullptr;
    if (!container) return order;
    // Each rule's pointer is paired with its storage position and sorted, so an indexed rule is
    // found by binary search and not by a scan of the container for each one.
    std::vector<std::pair<const CQrLaw*, int>> positions;
    for (int i = 0; i < container->GetSize(); ++i) positions.emplace_back(container->GetLaw(i), i);
    std::sort(positions.begin(), positions.end());
    for (int i = 0; i < container->GetIndexedRuleCount(); ++i) {
        const CQrLaw* law = container->GetRuleOfPosition(i);
        // Storage positions start at 0, so -1 sorts before them: for a rule stored at 7, {law, -1}
        // comes just before {law, 7} and the search lands on that pair.
        const auto it = std::lower_bound(positions.begin(), positions.end(), std::pair{law, -1});
        // An indexed position without a rule, or whose rule is not in the container, is left out,
        // so the order can be shorter than the index.
        if (law && it != positions.end() && it->first == law) order.push_back(it->second);
    }
    return order;
}

bool CQrDocDaoSource::HasFormula() const {
    return m_results && m_results->GetFormulaContainer();
}

int CQrDocDaoSource::GetFormulaCount() const {
    return HasFormula() ? m_results->GetFormulaContainer()->GetSize() : 0;
}

CQrDaoFormulaRule CQrDocDaoSource::GetFormulaRule(int i) const {
    CQrDaoFormulaRule rule;
    CQrLaw* law = HasFormula() ? m_results->GetFormulaContainer()->GetLaw(i) : nullptr;
    if (!law) return rule;
    // A fresh string target gives the formula's fields the codes A, B, C, ... in order of first mention.
    CQrPrintToString target(&m_printContext);
    law->PrintRule(target);
    rule.text = target.GetText();
    // This must follow PrintRule, as printing is what hands out the codes. The first five, A to E,
    // are looked up.
    for (int k = 0; k < 5; ++k) rule.letterFields[k] = target.FindGlossaryCode(std::string(1, char('A' + k)));
    rule.accuracy = law->accLevel;
    rule.cases = int(std::min<uint32_t>(law->caseCount, 2147483647u));
    return rule;
}

std::vector<CQrDaoDeviation> CQrDocDaoSource::GetDeviations(bool selected) const {
    std::vector<CQrDaoDeviation> entries;
    if (!m_results) return entries;
    const CQrDeviationsSummary& summary =
        selected ? m_results->GetFilteredSummary() : m_results->GetDeviationsSummary();
    // The end is the smallest of the shown count, the index size and the range's end. With 120
    // shown, 100 indexed and the range [20, 50), it is 50 and 30 entries are given.
    int shown = std::min(summary.GetShownCount(), int(summary.GetIndex().size()));
    if (m_deviationLast >= 0) shown = std::min(shown, m_deviationLast);
    const int first = std::max(m_deviationFirst, 0);
    const uint32_t base = m_results->GetFormulaRuleBase();
    // A range starting past the end would make the difference negative, and as a size_t that would
    // be a huge reservation; 0 is reserved instead.
    entries.reserve(size_t(std::max(shown - first, 0)));
    for (int j = first; j < shown; ++j) {
        const CQrRecordSummary& entry = summary.GetAtIndex(j);
        CQrDaoDeviation d;
        d.field = entry.field;
        d.valueCode = entry.value;
        d.record = entry.recordNumber;
        d.level = entry.shownLevel;
        d.unread = summary.GetUnreadTexts(entry, d.unreadText, d.reason);
        const int32_t rule = entry.GetFirstRuleNumber();
        // A negative number means there is no rule to name, so the rule number and expected code
        // keep their defaults.
        if (rule >= 0) {
            // Numbers below the base are if-then rules and stay as they are; those from the base
            // on are formula rules and move to the writers' numbering. With a base of 40, rule 39
            // stays 39 and rule 42 becomes 5000002.
            d.ruleNumber = uint32_t(rule) < base ? rule : kFormulaRuleBase + int(uint32_t(rule) - base);
            d.expectedCode = m_results->GetDeviationValueCode(entry);
        }
        entries.push_back(d);
    }
    return entries;
}

// `entry` is a position in the list GetDeviations gives for the same `selected` and the same
// range.
std::vector<uint8_t> CQrDocDaoSource::GetDeviationMarks(bool selected, int entry) const {
    std::vector<uint8_t> marks;
    if (!m_results) return marks;
    const CQrDeviationsSummary& summary =
        selected ? m_results->GetFilteredSummary() : m_results->GetDeviationsSummary();
    // Entries count from the first position of the range.
    entry += std::max(m_deviationFirst, 0);
    // With a range starting at 20, entry 3 is now position 23. The test is against the whole
    // index, not the range's end, so keeping within the range is up to the caller.
    if (entry < 0 || size_t(entry) >= summary.GetIndex().size()) return marks;
    m_results->MarkDeviationFields(marks, summary.GetAtIndex(entry));
    return marks;
}

bool CQrDocDaoSource::HasReader() const {
    return m_context.GetReader() != nullptr;
}

bool CQrDocDaoSource::ReadRecordTexts(int64_t record, std::vector<std::string>& texts) const {
    // Record numbers start at 1 and must fit 32 bits; without the upper limit the cast below would
    // wrap, and 4294967297 would read record 1.
    if (!HasReader() || record < 1 || record > int64_t(UINT32_MAX)) return false;
    try {
        CQrContextRecordSource(m_context).ReadRecord(uint32_t(record), texts);
    } catch (...) {
        return false;  // the source's failure ends the table like a failed append
    }
    return true;
}

std::vector<CQrDaoSpellingFinding> CQrDocDaoSource::GetSpellingFindings() const {
    std::vector<CQrDaoSpellingFinding> findings;
    if (!m_results) return findings;
    const CSimilarQualValuesSummary& summary = m_results->GetSpellingFindings();
    const int end = m_spellingLast >= 0 ? std::min(summary.GetSize(), m_spellingLast) : summary.GetSize();
    for (int i = std::max(m_spellingFirst, 0); i < end; ++i) {
        const CSimilarQualValue& entry = summary.GetEntry(i);
        CQrDaoSpellingFinding finding;
        finding.field = entry.field;
        // A finding whose field is not a quality field still lists its records, but keeps the
        // default text and case count.
        if (const auto* field = dynamic_cast<const CQrQualityField*>(m_context.GetFieldAt(entry.field))) {
            finding.expectedText = field->GetValueText(entry.valueCode);
            const std::vector<uint32_t>& counts = field->GetValueCounts();
            // A value code beyond the counts gives 0 cases instead of reading past the vector.
            finding.cases = entry.valueCode < counts.size() ? double(counts[entry.valueCode]) : 0.0;
        }
        finding.records.assign(entry.records.begin(), entry.records.end());
        findings.push_back(std::move(finding));
    }
    return findings;
}

std::vector<CQrDaoTrendField> CQrDocDaoSource::GetTrendFields() const {
    if (!m_overview) return {};
    // Indexed by the Overview's list position, non-participating fields included, since
    // QrDaoTrendFieldsOf looks columns up by that position.
    std::vector<int> columns;
    for (int i = 0; i < m_overview->GetFieldCount(); ++i) {
        const CQrField* f = m_context.GetFieldAt(i);
        columns.push_back(f ? f->GetFieldNumber() : i);
    }
    return QrDaoTrendFieldsOf(*m_overview, columns);
}

int64_t CQrDocDaoSource::GetRecordCount() const {
    // The count is the Overview's, so without one it is 0 even when the context has records.
    return m_overview ? int64_t(m_overview->GetRecordCount()) : 0;
}

std::vector<CQrDaoTrendField> QrDaoTrendFieldsOf(const CQrOverviewSource& overview,
                                                 const std::vector<int>& columns) {
    std::vector<CQrDaoTrendField> fields;
    for (int i = 0; i < overview.GetFieldCount(); ++i) {
        if (!overview.IsParticipating(i)) continue;
        CQrDaoTrendField field;
        // Skipped fields leave gaps: if field 1 of 0, 1, 2 does not participate, the positions
        // given are 0 and 2.
        field.position = i;
        field.column = size_t(i) < columns.size() ? columns[size_t(i)] : i;
        field.name = overview.GetFieldName(i);
        field.uniformity = overview.GetUniformityLevel(i);
        for (uint32_t c = 0; c < overview.GetClassCount(i); ++c) {
            uint32_t count = 0;
            std::string text;
            overview.GetClassLine(i, int(c), count, text);
            field.classes.emplace_back(text, count);
        }
        fields.push_back(std::move(field));
    }
    return fields;
}
