/*
 * Filters and sorts groups of rules for an index pane and keeps that pane's state.
 * CQrContainerRuleSource reads single rules, QrOutstandingMeasure condenses a group's rules into
 * one number, and CQrDRRulesSorter sorts the accepted groups by it, taking the groups of a chosen
 * field from CQrDRFields. CQrOutstandingIndexModel turns its choices into keys, lets the sorter
 * rebuild its list and then looks up the shown group in the new order. Initialize must run before
 * a kind or field item can be chosen, because it fills both item lists from the sorter's first
 * build.
 */
#include "reports/outstanding_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/columnstring.h"
#include "common/intl.h"
#include "common/richtext_model.h"
#include "common/tolerance.h"
#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "input/deviated_rule_index.h"
#include "laws/law.h"
#include "model/condition.h"
#include "model/field.h"

using namespace qroutstanding;

// ---- the rules of the container
// ----------------------------------------------------------------------------

namespace {

// Null for a position outside the container, so FirstRule's -1 may be passed on unchecked; the
// getters below turn the null into 0.
const CQrQualityLaw* RuleAt(const CQrQualityLawContainer& container, int32_t rule) {
    if (rule < 0 || rule >= container.GetSize()) return nullptr;
    return container.GetRule(rule);
}

// The first rule of a group, -1 when the group has none.
int32_t FirstRule(const CDeviatedRuleIndex& groups, int group) {
    // This one rule decides a group's kind and If fields, while its measures run over all of its
    // rules.
    const CDeviatedRuleNumber* g = groups.GetAt(group);
    return g && !g->ruleNumbers.empty() ? g->ruleNumbers.front() : -1;
}

}  // namespace

// Type 0 matches neither kind code, so a group without rules passes the kind filter only when that
// filter is 0.
int CQrContainerRuleSource::GetRuleType(int32_t rule) const {
    const CQrQualityLaw* law = RuleAt(m_container, rule);
    return law ? law->GetType() : 0;
}

double CQrContainerRuleSource::GetProbability(int32_t rule) const {
    const CQrQualityLaw* law = RuleAt(m_container, rule);
    return law ? law->accLevel : 0;
}

uint32_t CQrContainerRuleSource::GetCaseCount(int32_t rule) const {
    const CQrQualityLaw* law = RuleAt(m_container, rule);
    return law ? law->caseCount : 0;
}

double CQrContainerRuleSource::GetErrorProbability(int32_t rule) const {
    const CQrQualityLaw* law = RuleAt(m_container, rule);
    return law ? law->GetErrorProbability() : 0;
}

void CQrContainerRuleSource::GetIfFields(int32_t rule, std::vector<int>& fields) const {
    // CQrDRFields::Build hands in the same vector for every group, so the fields of the previous
    // rule have to go before any early return.
    fields.clear();
    const CQrQualityLaw* law = RuleAt(m_container, rule);
    const CQrCondition* condition = law ? law->GetIfCondition().get() : nullptr;
    if (!condition) return;
    const int count = condition->GetCount();
    if (count <= 0) return;
    // A single condition carries its field itself; otherwise the fields are those of the direct
    // parts, and a null part is skipped.
    if (condition->IsSingle()) {
        fields.push_back(QrLawFieldColumn(condition->GetField()));
        return;
    }
    for (int i = 0; i < count; ++i)
        if (const CQrCondition* part = condition->GetPart(i))
            fields.push_back(QrLawFieldColumn(part->GetField()));
}

// ---- measures
// ----------------------------------------------------------------------------------------------

double QrOutstandingMeasure(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules,
                            int group, int measure) {
    const CDeviatedRuleNumber* g = groups.GetAt(group);
    // Besides covering an unknown group, this keeps the division at the end from running with a
    // size of 0.
    if (!g || g->ruleNumbers.empty()) return 0;
    double sum = 0;
    for (const int32_t rule : g->ruleNumbers) {
        switch (measure) {
            case kTotalCases:
                sum += rules.GetCaseCount(rule);
                break;
            case kMeanErrorProbability:
                sum += rules.GetErrorProbability(rule);
                break;
            // Any code other than the two above counts as the mean probability, so an unknown
            // measure still gives a number.
            default:
                sum += rules.GetProbability(rule);
                break;
        }
    }
    // Case counts stay a sum, the other measures become a mean: rules with 40 and 60 cases give
    // 100, probabilities 0.9 and 0.7 give 0.8.
    if (measure == kTotalCases) return sum;
    return sum / static_cast<double>(g->ruleNumbers.size());
}

// ---- CQrDRFields
// -------------------------------------------------------------------------------------------

void CQrDRFields::Build(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules) {
    m_pairs.clear();
    m_map.clear();
    std::vector<int> fields;
    for (int g = 0; g < groups.GetSize(); ++g) {
        const int32_t first = FirstRule(groups, g);
        // A group without rules has no If fields and therefore never turns up under a field
        // filter.
        if (first < 0) continue;
        rules.GetIfFields(first, fields);
        for (const int field : fields) m_pairs.push_back({g, field});
    }
    // The sort works on positions through Compare and Swap, so m_pairs must be complete before its
    // count is set.
    SetCount(static_cast<int>(m_pairs.size()));
    Sort();
    // Relies on the sorted order, in which the pairs of one field lie side by side. If group 0 has
    // fields 4 and 2 and group 1 has field 2, the sorted pairs are (0,2), (1,2), (0,4), and the
    // map gets field 2 with positions 0 to 1 and field 4 with position 2 alone.
    for (int i = 0; i < static_cast<int>(m_pairs.size()); ++i) {
        if (m_map.empty() || m_map.back().field != m_pairs[static_cast<size_t>(i)].field)
            m_map.push_back({m_pairs[static_cast<size_t>(i)].field, i, i});
        else
            m_map.back().last = i;
    }
}

int CQrDRFields::Compare(int i, int j) {
    // By field; the pairs of one field keep the order of their groups (no two pairs compare equal, which
    // also keeps the sort fast when a few fields hold many groups).
    const Pair& a = m_pairs[static_cast<size_t>(i)];
    const Pair& b = m_pairs[static_cast<size_t>(j)];
    if (a.field != b.field) return a.field < b.field ? -1 : 1;
    return a.group < b.group ? -1 : (a.group > b.group ? 1 : 0);
}

void CQrDRFields::Swap(int i, int j) {
    std::swap(m_pairs[static_cast<size_t>(i)], m_pairs[static_cast<size_t>(j)]);
}

// ---- CQrDRRulesSorter
// --------------------------------------------------------------------------------------

void CQrDRRulesSorter::Build(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules,
                             const QrOutstandingKeys& keys) {
    m_list.clear();
    m_values.clear();
    m_keys = keys;
    // The field table and the kind flags depend on the groups and rules but not on the keys, so
    // later builds reuse them. A sorter must therefore keep being given the same groups and rules;
    // with others the table would name the wrong groups.
    if (!m_bKindsKnown) {
        m_fields.Build(groups, rules);
        for (int g = 0; g < groups.GetSize(); ++g) {
            const int type = rules.GetRuleType(FirstRule(groups, g));
            if (type == kIfThenType) m_bIfThen = true;
            if (type == kIfThenNotType) m_bIfThenNot = true;
        }
        m_bKindsKnown = true;
    }
    // Tests a group by the type of its first rule only.
    auto accepts = [&](int g) {
        if (keys.kind == 0) return true;
        const int type = rules.GetRuleType(FirstRule(groups, g));
        return (keys.kind == 1 && type == kIfThenType) || (keys.kind == 2 && type == kIfThenNotType);
    };
    const auto& map = m_fields.Map();
    // keys.field is an index into the field map, not a field number. An index past the map leaves
    // the list empty instead of dropping the filter.
    if (keys.field >= 0) {
        if (keys.field < static_cast<int>(map.size())) {
            const CQrDRFields::MapEntry& entry = map[static_cast<size_t>(keys.field)];
            for (int p = entry.first; p <= entry.last; ++p) {
                const int g = m_fields.Pairs()[static_cast<size_t>(p)].group;
                if (accepts(g)) m_list.push_back(g);
            }
        }
    } else {
        for (int g = 0; g < groups.GetSize(); ++g)
            if (accepts(g)) m_list.push_back(g);
    }
    // Measures are worked out once per listed group, parallel to m_list, so that Compare need not
    // run over the rules again for each comparison.
    for (const int g : m_list) m_values.push_back(QrOutstandingMeasure(groups, rules, g, keys.measure));
    SetCount(static_cast<int>(m_list.size()));
    Sort();
    // From here on m_values no longer matches m_list, so Compare and Swap may be called only
    // during the sort above.
    m_values.clear();
}

int CQrDRRulesSorter::Compare(int i, int j) {
    const double a = m_values[static_cast<size_t>(i)], b = m_values[static_cast<size_t>(j)];
    // Descending; equal measures answer 1.
    if (m_keys.measure == kTotalCases) return a > b ? -1 : 1;
    // Taking b - a puts the larger value first. Case totals are compared directly above, while
    // means go through CompareToZero.
    const int sign = CompareToZero(b - a);
    return sign != 0 ? sign : 1;
}

// Both vectors move together; otherwise a group would be compared by another group's measure.
void CQrDRRulesSorter::Swap(int i, int j) {
    std::swap(m_list[static_cast<size_t>(i)], m_list[static_cast<size_t>(j)]);
    std::swap(m_values[static_cast<size_t>(i)], m_values[static_cast<size_t>(j)]);
}

// Works the measure out afresh, since the sorted values are gone after Build; the measure asked
// for may differ from the one sorted by.
double CQrDRRulesSorter::GetValue(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules,
                                  int measure, int position) const {
    if (position < 0 || position >= GetListSize()) return 0;
    return QrOutstandingMeasure(groups, rules, m_list[static_cast<size_t>(position)], measure);
}

int CQrDRRulesSorter::FindPosition(int group) const {
    if (m_list.empty()) return -1;
    for (int p = 0; p < GetListSize(); ++p)
        if (m_list[static_cast<size_t>(p)] == group) return p;
    // Falling back to the first entry lets a rebuild land on a valid position when the filter has
    // removed the group.
    return 0;
}

// ---- texts
// -------------------------------------------------------------------------------------------------

std::vector<QrOutstandingKindItem> QrOutstandingKindItems(bool ifThen, bool ifThenNot) {
    std::vector<QrOutstandingKindItem> items{{"All", 0}};
    if (ifThen) items.push_back({"\"if-then\" only", 1});
    if (ifThenNot) items.push_back({"\"if-then-not\" only", 2});
    return items;
}

// The order of the texts is tied to the measure codes 2, 3 and 4, so an item moved here would name
// the wrong measure.
const std::vector<std::string>& QrOutstandingMeasureItems() {
    static const std::vector<std::string> items{"Rule's Probability", "Number of Cases", "Error Probability"};
    return items;
}

std::string QrOutstandingValueText(double value, int measure, const std::string& thousand,
                                   const std::string& decimal, int digits) {
    // The total arrives as a double because all measures share one type; rounding brings it back
    // to a whole number.
    if (measure == kTotalCases) return std::to_string(static_cast<long long>(std::llround(value)));
    CColumnString text;
    text.AppendGroupedNumber(value, thousand, decimal, std::max(digits, 3));
    return text.GetText();
}

// In "\tOutstanding Rule # 3  (out of  12)" the "#" is at 18 and the "(" at 23, so the span is
// [20, 21), which holds just the "3". The offsets of two skip the one blank after the "#" and the
// two before the "(".
bool QrRuleNumberSpan(const std::string& text, size_t& start, size_t& end) {
    constexpr size_t kLimit = 30;
    const size_t limit = std::min(text.size(), kLimit);
    const size_t hash = text.substr(0, limit).find('#');
    if (hash == std::string::npos) return false;
    const size_t paren = text.substr(0, limit).find('(', hash);
    if (paren == std::string::npos) return false;
    // Marks too close together give no span (nothing is replaced).
    if (paren < 2 || paren - 2 < hash + 2) return false;
    start = hash + 2;
    end = paren - 2;
    return true;
}

bool QrSetRuleNumber(ReportText& text, int number) {
    size_t start = 0, end = 0;
    if (!QrRuleNumberSpan(text.GetText(), start, end)) return false;
    const std::string digits = std::to_string(number);
    ReportTextContent content;
    content.text = text.GetText();
    content.text.replace(start, end - start, digits);
    // Runs after the span move with the text; a run inside it starts at the span.
    const long shift = static_cast<long>(digits.size()) - static_cast<long>(end - start);
    for (QrTextRun run : text.GetRuns()) {
        // A run that starts exactly at the end of the span belongs to the text behind it and so
        // moves along; runs before the span stay put.
        if (run.start >= end)
            run.start = static_cast<size_t>(static_cast<long>(run.start) + shift);
        else if (run.start > start)
            run.start = start;
        content.runs.push_back(run);
    }
    // The content is put together anew, so the tab settings have to be carried over by hand like
    // the runs.
    content.tabStops = text.GetTabStops();
    content.defaultTab = text.GetDefaultTab();
    text.Load(std::move(content));
    text.SetSel(0, 0);
    return true;
}

// ---- the index pane
// ----------------------------------------------------------------------------------------

CQrOutstandingIndexModel::CQrOutstandingIndexModel(const CDeviatedRuleIndex& groups,
                                                   const CQrOutstandingRuleSource& rules)
    : m_groups(groups), m_rules(rules) {}

// Counts all groups whatever the filters, so the total shown can exceed the length of the list.
int CQrOutstandingIndexModel::GetGroupCount() const {
    return m_groups.GetSize();
}

void CQrOutstandingIndexModel::Initialize(const std::vector<std::string>& fieldNames) {
    m_position = 0;
    // Must come first: the kind flags and the field map read below are filled by this build.
    BuildOrder();
    m_kindItems = QrOutstandingKindItems(m_sorter.HasIfThenGroup(), m_sorter.HasIfThenNotGroup());
    m_fieldItems.clear();
    for (const CQrDRFields::MapEntry& entry : m_sorter.Fields().Map()) {
        // A field without a name still gets an empty item, because an item's index serves directly
        // as the index into the field map.
        const bool named = entry.field >= 0 && entry.field < static_cast<int>(fieldNames.size());
        m_fieldItems.push_back(named ? fieldNames[static_cast<size_t>(entry.field)] : std::string());
    }
    m_fieldItem = m_fieldItems.empty() ? -1 : 0;
}

int CQrOutstandingIndexModel::GetCurrentGroup() const {
    const std::vector<int>& list = m_sorter.List();
    if (m_position < 0 || list.empty()) return -1;
    // A position past the list stands for its first entry.
    return m_position < static_cast<int>(list.size()) ? list[static_cast<size_t>(m_position)] : list.front();
}

std::string CQrOutstandingIndexModel::GetValueText() const {
    const QrRegionalSettings& regional = QrRegional();
    return QrOutstandingValueText(m_sorter.GetValue(m_groups, m_rules, m_measure, m_position), m_measure,
                                  regional.thousand, regional.decimal, regional.digits);
}

void CQrOutstandingIndexModel::BuildOrder() {
    // Read before the build, which replaces the list that m_position refers to.
    const int previous = GetCurrentGroup();
    QrOutstandingKeys keys;
    keys.kind = m_kind;
    // The chosen field filters only in sort mode 1; in mode 0 it is kept but has no effect on the
    // order.
    keys.field = m_sortMode == 1 ? m_fieldItem : -1;
    keys.measure = m_measure;
    m_sorter.Build(m_groups, m_rules, keys);
    m_position = m_sorter.FindPosition(previous);
}

bool CQrOutstandingIndexModel::GoTo(Step step) {
    const int last = m_sorter.GetListSize() - 1;
    int p = m_position;
    switch (step) {
        case Step::First:
            p = 0;
            break;
        case Step::Previous:
            p = m_position - 1;
            break;
        case Step::Next:
            p = m_position + 1;
            break;
        case Step::Last:
            p = last;
            break;
    }
    // With an empty list last is -1, so all four steps fail here. First and Last succeed even when
    // the position is already there.
    if (p < 0 || p > last) return false;
    m_position = p;
    return true;
}

bool CQrOutstandingIndexModel::RebuildAndShowFirst() {
    const int remembered = GetCurrentGroup();
    BuildOrder();
    // Overrides the position BuildOrder found for the old group; -1 marks an empty list.
    m_position = m_sorter.GetListSize() > 0 ? 0 : -1;
    return GetCurrentGroup() != remembered;
}

bool CQrOutstandingIndexModel::SetSortMode(int mode) {
    // The mode already set is not turned away: choosing it again rebuilds and goes back to the
    // first entry.
    if (mode != 0 && mode != 1) return false;
    m_sortMode = mode;
    return RebuildAndShowFirst();
}

bool CQrOutstandingIndexModel::SetFieldItem(int item) {
    if (item == m_fieldItem || item < 0 || item >= static_cast<int>(m_fieldItems.size())) return false;
    m_fieldItem = item;
    // The item is stored before this test, so a later switch to mode 1 picks it up.
    if (m_sortMode != 1) return false;
    return RebuildAndShowFirst();
}

void CQrOutstandingIndexModel::SetMeasure(int measure) {
    if (measure == m_measure || measure < kMeanProbability || measure > kMeanErrorProbability) return;
    m_measure = measure;
    // A measure changes the order but not which groups are listed, so the shown group is found
    // again at its new place.
    BuildOrder();
}

bool CQrOutstandingIndexModel::SetKindItem(int item) {
    if (item < 0 || item >= static_cast<int>(m_kindItems.size())) return false;
    const int kind = m_kindItems[static_cast<size_t>(item)].kind;
    if (kind == m_kind) return false;
    m_kind = kind;
    // The shown group stays if it passes the new filter; otherwise the first entry is shown, or
    // none if the list is empty. The answer is true even when the group stays.
    BuildOrder();
    return true;
}

int CQrOutstandingIndexModel::GetKindItem() const {
    for (size_t i = 0; i < m_kindItems.size(); ++i)
        if (m_kindItems[i].kind == m_kind) return static_cast<int>(i);
    return 0;
}

// ---- printing
// ----------------------------------------------------------------------------------------------

bool QrOutstandingPrintRange(int range, int current, int from, int to, int entries, int& start, int& end) {
    switch (range) {
        case 0:
            start = current;
            end = current + 1;
            break;
        case 1:
            start = 0;
            end = entries;
            break;
        default:
            // from and to count from 1 and both are included: 3 to 5 of 10 entries gives [2, 5),
            // and a to of 99 is cut to 10.
            start = std::max(0, from - 1);
            end = std::min(entries, to);
            break;
    }
    return start < end;
}
