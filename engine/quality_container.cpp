// The if-then container: construction with the single-field rules, the search steps, redundancy, pruning,
// the rule index and the rules part of the report.

#include "engine/quality_container.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "common/progress.h"
#include "common/run_settings.h"
#include "common/stringtable.h"
#include "engine/mono_law.h"
#include "engine/outstanding_rules.h"
#include "engine/worker_pool.h"
#include "input/input_result.h"
#include "input/rule_options.h"
#include "input/run_context.h"
#include "laws/rule_pillars.h"
#include "model/condition_value.h"
#include "model/conjunction.h"
#include "model/field.h"
#include "model/printinfo.h"
#include "model/single_field_rules.h"

QR_IMPLEMENT_DYNAMIC(CQrQualityLawContainer, CQrLawContainer)

namespace {

constexpr uint32_t IDS_QR_RULES_DISCOVERED = 64013;  // " rules discovered"
constexpr uint32_t IDS_QR_UNCONDITIONAL = 64048;     // "UNCONDITIONAL RULES"
constexpr double kPercentCap = CQrPercentState::Run::kIfThenSearchCap;

bool MayBeIf(const CQrField& field) {
    return (field.GetIfUse() & CQrField::IfUseRules) != 0;
}

// Whether a field's conditions can form rules: a numeric field, a field that counts its empty value, or a
// field with more than one condition.
bool CanFormConditions(const CQrField& field) {
    return (field.GetKind() & 1) == 0 || field.GetEmptyAsValue() || field.GetConditionCount() > 1;
}

// A rule key as one number: the group of the grouped rule lists (of its forward reading).
constexpr uint64_t kAnyRuleGroup = ~uint64_t{0};
uint64_t GroupOf(CQrQualityLawContainer::RuleKey key) {
    if (key.field < 0) return kAnyRuleGroup;
    return static_cast<uint64_t>(static_cast<uint32_t>(key.field)) << 32 | static_cast<uint32_t>(key.code);
}

// The groups a rule's entries stand in: that of its key, and for an if-and-only-if rule that of its
// backward reading too (the same group counted once).
std::array<uint64_t, 2> GroupsOf(CQrQualityLawContainer::RuleKey key, size_t& count) {
    std::array<uint64_t, 2> groups{GroupOf(key), 0};
    count = 1;
    if (key.iff) {
        const uint64_t back = GroupOf(key.Backward());
        if (back != groups[0]) groups[count++] = back;
    }
    return groups;
}

// The If fields a grouped entry carries: 0 for a rule compared with every rule or read both ways (0
// passes the walk's test of If fields, and its key decides).
uint64_t GroupIfFields(CQrQualityLawContainer::RuleKey key) {
    return key.field < 0 || key.iff ? 0 : key.ifFields;
}

// Whether the If fields of one rule may all be fields of the other's, or the other way round.
bool IfFieldsNest(uint64_t a, uint64_t b) {
    return (a & ~b) == 0 || (b & ~a) == 0;
}

// A plain value or interval: it includes another condition of its field only when the two are the same
// condition (the same value code). Value parts and date parts may include other conditions of their field.
bool IsPlainCondition(const CQrCondition& condition) {
    const std::type_info& kind = typeid(condition);
    return kind == typeid(CQrQualityCondition) || kind == typeid(CQrQuantityCondition);
}

// The bit of a plain If part (field, value code) in a rule key's ifParts.
uint64_t PartBit(int32_t field, int32_t code) {
    const uint64_t mixed =
        (static_cast<uint64_t>(static_cast<uint32_t>(field)) << 32 | static_cast<uint32_t>(code)) *
        0x9E3779B97F4A7C15ull;
    return uint64_t{1} << (mixed >> 58);
}

// Compares two doubles with the 1e-7 dead band: -1, 0 or 1.
int CompareBand(double a, double b) {
    const double d = a - b;
    return d < -1e-7 ? -1 : (d > 1e-7 ? 1 : 0);
}

// The container as the receiver of the fields' single-field rules: each rule becomes a single-field rule
// object with its deviating values, added to the container.
class CContainerSingleFieldRules : public CQrSingleFieldRules {
public:
    explicit CContainerSingleFieldRules(CQrQualityLawContainer& container) : m_container(container) {}

    void AddRule(const CQrConditionPtr& ifCondition, CQrConditionPtr thenCondition, double probability,
                 uint32_t cases, const std::vector<CQrDeviatingValue>& deviating) override {
        Add(std::make_unique<CQrQualityMonoLaw>(ifCondition, std::move(thenCondition), probability, cases),
            deviating);
    }
    void AddValueListRule(const CQrConditionPtr& ifCondition, const CQrSingleConditionArray& conditions,
                          const std::vector<uint16_t>& codes, double probability, uint32_t cases,
                          const std::vector<CQrDeviatingValue>& deviating) override {
        Add(CQrQualityMonoLaw::CreateFromValues(ifCondition, conditions, probability, cases, codes),
            deviating);
    }
    void ClearFieldFlag(int fieldNumber) override { m_container.ClearFieldFlag(fieldNumber); }

private:
    void Add(std::unique_ptr<CQrQualityMonoLaw> law, const std::vector<CQrDeviatingValue>& deviating) {
        for (const CQrDeviatingValue& d : deviating) law->GetDeviations().AddDeviationValue(d.value, d.level);
        m_container.AddLaw(std::move(law));
    }

    CQrQualityLawContainer& m_container;
};

// Whether `before` orders `keys` as a strict weak order: the keys it leaves unordered against each other
// (within the dead band) must fall into groups, so that no key is unordered against two keys it orders
// apart. `before` follows the keys' values (either way round) with a dead band of a fixed width, so in
// value order each group is a run whose keys all tie with its first. A key that is no number (NaN) ties
// with every key and has no value order: it answers no.
template <typename Key, typename Before>
bool OrdersWeakly(std::vector<Key> keys, Before before) {
    if constexpr (std::is_floating_point_v<Key>) {
        for (const Key key : keys)
            if (std::isnan(key)) return false;
    }
    std::sort(keys.begin(), keys.end());
    size_t groupStart = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const bool tied = !before(keys[i - 1], keys[i]) && !before(keys[i], keys[i - 1]);
        if (!tied) {
            groupStart = i;
        } else if (before(keys[groupStart], keys[i]) || before(keys[i], keys[groupStart])) {
            return false;
        }
    }
    return true;
}

// Orders the index by adjacent-swap passes until a pass swaps nothing, above 100 entries first over the
// interleaved chains of the gaps 47, 23, 11, 5 and 2, then over the whole (gap 1). `before` answers
// whether a rule of the first key belongs before one of the second; `keys` holds each rule's key by its
// number. The chains are independent, so each is ordered on its own, as pairs of key and rule number
// without a walk to each rule. Where `before` orders the chain's keys as a strict weak order, the passes
// leave the chain in the order of a stable sort, which is taken at once (an index of a million rules takes
// a fraction of a second; the passes took minutes). Where the dead band makes the comparison intransitive
// (error probabilities within 1e-7 of each other but not of a third, printed "almost 0" or just above), the
// order depends on the passes' steps, and the passes themselves run: the same rules keep the same numbers
// whichever version lists them.
template <typename Key, typename Before>
void SortIndex(std::vector<int32_t>& index, const std::vector<Key>& keys, Before before) {
    static const size_t kGaps[] = {47, 23, 11, 5, 2, 1};
    const size_t n = index.size();
    std::vector<std::pair<Key, int32_t>> chain;
    std::vector<Key> chainKeys;
    chain.reserve(n);
    const auto pairBefore = [&before](const std::pair<Key, int32_t>& a, const std::pair<Key, int32_t>& b) {
        return before(a.first, b.first);
    };
    for (const size_t gap : kGaps) {
        if (n <= 100 && gap != 1) continue;
        for (size_t start = 0; start < gap && start < n; ++start) {
            chain.clear();
            chainKeys.clear();
            for (size_t i = start; i < n; i += gap) {
                const Key& key = keys[static_cast<size_t>(index[i])];
                chain.emplace_back(key, index[i]);
                chainKeys.push_back(key);
            }
            if (OrdersWeakly(std::move(chainKeys), before)) {
                std::stable_sort(chain.begin(), chain.end(), pairBefore);
            } else {
                for (bool swapped = true; swapped;) {
                    swapped = false;
                    for (size_t k = 1; k < chain.size(); ++k) {
                        if (pairBefore(chain[k], chain[k - 1])) {
                            std::swap(chain[k], chain[k - 1]);
                            swapped = true;
                        }
                    }
                }
            }
            for (size_t i = start, k = 0; i < n; i += gap, ++k) index[i] = chain[k].second;
        }
    }
}

// Sorts both parts of the index by the key each rule gets from `keyOf`, with `before` comparing keys.
template <typename KeyOf, typename Before>
void SortIndexParts(const CQrQualityLawContainer& container, std::vector<int32_t>& part1,
                    std::vector<int32_t>& part2, KeyOf keyOf, Before before) {
    using Key = decltype(keyOf(std::declval<const CQrQualityLaw&>()));
    std::vector<Key> keys(static_cast<size_t>(std::max(container.GetRuleCount(), 0)));
    for (const std::vector<int32_t>* part : {&part1, &part2})
        for (const int32_t i : *part) keys[static_cast<size_t>(i)] = keyOf(*container.GetRule(i));
    SortIndex(part1, keys, before);
    SortIndex(part2, keys, before);
}

// The analysis context behind a field context: the one a run's view wraps, or the context itself.
CQrInputResult* AnalysisOf(CQrFieldContext& context) {
    if (auto* run = dynamic_cast<CQrRunContext*>(&context)) return &run->Analysis();
    return dynamic_cast<CQrInputResult*>(&context);
}

}  // namespace

CQrQualityLawContainer::CQrQualityLawContainer(CQrFieldContext& context, CQrIfThenSettings settings)
    : CQrLawContainer(AnalysisOf(context)), m_context(context), m_settings(settings) {
    try {
        m_pStore = CQrMltCndArrPtr(new CQrMltCndArr(context));
        m_root = CQrConditionPtr(new CQrYesCondition());
        m_fieldFlags.assign(static_cast<size_t>(std::max(context.GetFieldCount(), 0)), 0);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    CContainerSingleFieldRules singleFieldRules(*this);
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        CQrField* field = context.GetFieldAt(f);
        if (!field || !field->IsUsed()) continue;
        m_fieldFlags[static_cast<size_t>(f)] = 1;
        field->BuildSingleFieldLaws(singleFieldRules, m_root, context);
    }
    m_nFirstField = NextUsedField(-1);
    m_nSecondField = m_nFirstField >= 0 ? NextUsedField(m_nFirstField) : -1;
    if (m_nSecondField < 0) m_nFirstField = -1;
    // Conjunctions per step: the cells of one step spread over the conditions of the Then fields.
    uint64_t conditions = 0;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const CQrField* field = context.GetFieldAt(f);
        if (field && m_fieldFlags[static_cast<size_t>(f)] && field->GetThenUse() != 0)
            conditions += static_cast<uint64_t>(field->GetConditionCount());
    }
    m_nConjunctionsPerStep =
        conditions == 0 ? 100 : static_cast<int>(std::max<uint64_t>(kCellsPerStep / conditions, 1));
}

CQrQualityLawContainer::~CQrQualityLawContainer() {
    m_tables.DeleteAll();
    m_pStore.Release();
    RemoveAllLaws();
}

// ---- the law array

void CQrQualityLawContainer::ReplaceLaw(int i, std::unique_ptr<CQrQualityLaw> law) {
    law->SetRuleNumber(i);
    const auto at = static_cast<size_t>(i);
    const bool keysInStep = m_keysLayout == m_layout && at < m_ruleKeys.size();
    if (keysInStep) {
        const RuleKey key = KeyOf(*law);
        size_t newCount = 0, oldCount = 0;
        const std::array<uint64_t, 2> newGroups = GroupsOf(key, newCount);
        const std::array<uint64_t, 2> oldGroups = GroupsOf(m_ruleKeys[at], oldCount);
        // The entries of number i grouped so far are grouped again under the new rule's key, in order.
        for (size_t g = 0; g < newCount && at < m_entriesOf.size(); ++g) {
            const uint64_t group = newGroups[g];
            if (std::find(oldGroups.begin(), oldGroups.begin() + static_cast<std::ptrdiff_t>(oldCount),
                          group) != oldGroups.begin() + static_cast<std::ptrdiff_t>(oldCount))
                continue;
            for (const auto& [condition, position] : m_entriesOf[at]) {
                const auto found = m_listIndex.find(condition);
                if (found == m_listIndex.end() || found->second.list != condition->GetHitRecords() ||
                    position >= found->second.synced)
                    continue;
                std::vector<GroupEntry>& entries = found->second.byKey[group];
                const auto place =
                    std::lower_bound(entries.begin(), entries.end(), position,
                                     [](const GroupEntry& e, uint32_t p) { return e.position < p; });
                if (place == entries.end() || place->position != position)
                    entries.insert(place, {position, static_cast<uint32_t>(at), GroupIfFields(key)});
            }
        }
        if (!(m_ruleKeys[at] == key)) {
            if (m_keyChanged.size() <= at) m_keyChanged.resize(at + 1, 0);
            m_keyChanged[at] = 1;
        }
        m_ruleKeys[at] = key;
    }
    m_laws[at] = std::move(law);
    ++m_layout;
    if (keysInStep) m_keysLayout = m_layout;
}

int CQrQualityLawContainer::GetFieldFlag(int field) const {
    return field >= 0 && static_cast<size_t>(field) < m_fieldFlags.size()
               ? m_fieldFlags[static_cast<size_t>(field)]
               : 0;
}

void CQrQualityLawContainer::ClearFieldFlag(int field) {
    if (field >= 0 && static_cast<size_t>(field) < m_fieldFlags.size())
        m_fieldFlags[static_cast<size_t>(field)] = 0;
}

bool CQrQualityLawContainer::SetPercent(int percent) const {
    CQrNullPercentDialog* progress = m_settings.progress;
    if (!progress && context) progress = context->GetProgressDialog();
    return !progress || progress->SetPercent(percent);
}

// ---- record passes

int CQrQualityLawContainer::NoteRecordProgress(const CQrRecordContext& record) const {
    if (m_dStepStart != 0 && record.recordCount > 0) {
        const double percent =
            m_dStepStart + static_cast<double>(record.recordIndex) * m_dStepSpan / record.recordCount * 0.5;
        if (!SetPercent(static_cast<int>(std::min(percent, kPercentCap)))) return 0;
    }
    return 1;
}

int CQrQualityLawContainer::AddRecord(const CQrRecordContext& record) {
    if (!NoteRecordProgress(record)) return 0;
    // The tables note the current table in the record context: a copy of this worker's context.
    CQrRecordContext local = record;
    return m_tables.AddRecord(local);
}

int CQrQualityLawContainer::CheckRecord(const CQrRecordContext& record) {
    for (int i = m_nFirstNewRule; i < GetRuleCount(); ++i) GetRule(i)->CheckRecordDeviation(record);
    return 1;
}

int CQrQualityLawContainer::FinishNewRules() {
    const bool noDeviationPass = m_context.Thresholds().probability < kDeviationPassLevel;
    const int first = m_nFirstNewRule, end = GetRuleCount();
    // Each rule's statistics read only the rule and its conditions' counts: many rules are shared out
    // among threads, a few at a time.
    auto finish = [&](int i) {
        CQrQualityLaw& rule = *GetRule(i);
        if (noDeviationPass) rule.ResetValueRanges();
        rule.FinishStatistics(m_context);
    };
    constexpr int kShareFrom = 512, kShare = 64;
    const unsigned workers = QrWorkerCount();
    if (workers <= 1 || end - first < kShareFrom) {
        for (int i = first; i < end; ++i) finish(i);
    } else {
        std::atomic<int> next{first};
        std::mutex errorLock;
        std::exception_ptr error;
        const std::function<void()> work = [&] {
            try {
                for (int begin = next.fetch_add(kShare); begin < end; begin = next.fetch_add(kShare))
                    for (int i = begin; i < std::min(begin + kShare, end); ++i) finish(i);
            } catch (...) {
                next.store(end);
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!error) error = std::current_exception();
            }
        };
        if (!m_walkHelpers) m_walkHelpers = std::make_unique<CQrLoopHelpers>(workers - 1);
        m_walkHelpers->Run(work);
        if (error) std::rethrow_exception(error);
    }
    m_nFirstNewRule = end;
    return 1;
}

int CQrQualityLawContainer::NeedsNumbers() {
    return m_nFirstNewRule < GetRuleCount() ? 1 : 0;
}

int CQrQualityLawContainer::GetValidRuleCount() const {
    return static_cast<int>(
        std::count_if(m_laws.begin(), m_laws.end(), [](const auto& law) { return law->valid == 1; }));
}

double CQrQualityLawContainer::GetResultPercent() {
    return m_dStepSpan != 0 ? -1.0 : static_cast<double>(m_tables.GetSize());
}

void CQrQualityLawContainer::AddFieldDependenciesTo(CQrHiddenRulesArray& table) {
    for (int i = 0; i < GetRuleCount(); ++i) {
        CQrQualityLaw& law = *GetRule(i);
        if (law.GetType() == CQrQualityMonoLaw::kType) continue;
        if (m_settings.ruleMode == 1 && law.GetDeviations().IsEmpty()) continue;
        law.AddFieldDependencyTo(table);
    }
}

void CQrQualityLawContainer::AddValueDependenciesTo(CQrValueDependencyTable& table) {
    for (int i = 0; i < GetRuleCount(); ++i) {
        const CQrQualityLaw& law = *GetRule(i);
        if (law.GetType() == CQrQualityMonoLaw::kType) continue;
        if (m_settings.ruleMode == 1 && law.GetDeviations().IsEmpty()) continue;
        QrAddValueDependency(law, table);
    }
}

int CQrQualityLawContainer::PrintFieldStatistics(CQrPrintInfo& target) {
    return PrintValueFieldStatistics(target, m_context);
}

// ---- the search

int CQrQualityLawContainer::SearchStep(int) {
    const int result = m_tables.BuildRules(*this);
    if (result) SearchFieldPairs();
    if (m_settings.progress)
        m_settings.progress->SetStepText(
            std::to_string(GetRuleCount()) + QrLoadString(IDS_QR_RULES_DISCOVERED), true);
    m_bSearchOpen =
        (m_tables.GetSize() > 0 || (m_pStore && m_pStore->GetSize() > 0)) && GetRuleCount() < capacity ? 1
                                                                                                       : 0;
    return result;
}

CQrField* CQrQualityLawContainer::UsedFieldWithConditions(int position) const {
    if (!GetFieldFlag(position)) return nullptr;
    CQrField* field = m_context.GetFieldAt(position);
    return field && field->GetConditionCount() > 0 ? field : nullptr;
}

int CQrQualityLawContainer::NextUsedField(int after) const {
    for (int f = after + 1; f < m_context.GetFieldCount(); ++f)
        if (UsedFieldWithConditions(f)) return f;
    return -1;
}

void CQrQualityLawContainer::AdvancePair() {
    m_nSecondField = NextUsedField(m_nSecondField);
    while (m_nSecondField < 0 && m_nFirstField >= 0) {
        m_nFirstField = NextUsedField(m_nFirstField);
        if (m_nFirstField < 0) break;
        m_nSecondField = NextUsedField(m_nFirstField);
    }
    if (m_nSecondField < 0) m_nFirstField = -1;
}

void CQrQualityLawContainer::SearchFieldPairs() {
    m_tables.DeleteAll();
    m_dStepSpan = 0;
    const int maxConditions = std::max(m_context.Thresholds().maxConditions, 1);
    const double phase = kPercentCap / maxConditions;
    const double fields = m_context.GetFieldCount();
    const double pairsTotal = std::max(fields * fields, 1.0);

    if (m_nFirstField >= 0) {
        const double pairIndex = fields * m_nFirstField + m_nSecondField;
        m_dStepStart = std::max(std::min(std::trunc(phase * pairIndex / pairsTotal), kPercentCap), 0.1);
        uint64_t cells = 0;
        int covered = 0;
        while (m_nFirstField >= 0 && cells < kCellsPerStep) {
            CQrField* first = UsedFieldWithConditions(m_nFirstField);
            CQrField* second = UsedFieldWithConditions(m_nSecondField);
            if (first && second && (MayBeIf(*first) || MayBeIf(*second)) && CanFormConditions(*first) &&
                CanFormConditions(*second)) {
                auto table = std::make_unique<CQrFieldsTable>(*first, *second);
                cells += table->GetCellCount();
                m_tables.Add(std::move(table));
            }
            ++covered;
            AdvancePair();
        }
        if (m_tables.GetSize() > 0) {
            m_dStepSpan = phase * covered / pairsTotal;
            return;
        }
    }

    // The conjunction phase.
    if (!m_pStore || m_pStore->GetSize() == 0 || m_nConjunctionsPerStep <= 0) return;
    if (m_nStorePosition >= m_pStore->GetSize()) {
        // The conjunctions of this size are all counted: on to one more condition.
        RemoveInvalidLaws();
        m_nFirstNewRule = std::min(m_nFirstNewRule, GetRuleCount());
        ReleaseRuleNumbers();
        RenumberRules();
        m_pStore = m_pStore->Extend(m_context);
        m_nStorePosition = 0;
        if (!m_pStore || m_pStore->GetSize() == 0) {
            m_pStore.Release();
            m_nConjunctionField = -1;
            return;
        }
    }
    CQrMltCndArr& store = *m_pStore;
    const int size = store.GetSize();
    const int conjunctionSize = store[0].condition->GetCount();
    if (conjunctionSize == 2 && m_nStorePosition == 0) store.BuildIndex();
    const int end = std::min(m_nStorePosition + m_nConjunctionsPerStep, size);
    bool designated = true;
    const auto indexFields = CQrFieldAndCondTable::IndexFieldsOf(m_context);
    for (int f = 0; f < m_context.GetFieldCount(); ++f) {
        CQrField* field = UsedFieldWithConditions(f);
        if (!field || field->GetThenUse() == 0) continue;
        // The store is indexed: by BuildIndex above for two conditions, by Extend for more.
        m_tables.Add(std::make_unique<CQrFieldAndCondTable>(*field, m_pStore, m_nStorePosition, end,
                                                            designated, m_context, true, indexFields));
        m_nConjunctionField = f;
        designated = false;
    }
    const double done = std::max(end - m_nConjunctionsPerStep, 0);
    m_dStepStart = std::min(std::trunc(phase * (conjunctionSize - 1) + phase * done / size), kPercentCap);
    m_dStepSpan = phase * std::min(m_nConjunctionsPerStep, size) / size;
    SetPercent(static_cast<int>(m_dStepStart));
    m_nStorePosition = end;
}

int CQrQualityLawContainer::EndSearch() {
    RemoveInvalidLaws();
    m_nFirstNewRule = std::min(m_nFirstNewRule, GetRuleCount());
    m_tables.DeleteAll();
    m_pStore.Release();
    m_nFirstField = m_nSecondField = m_nConjunctionField = -1;
    FreeRuleIndex();
    ReleaseRuleNumbers();
    return 1;
}

void CQrQualityLawContainer::ReleaseRuleNumbers() {
    ResetListIndex();
    for (int f = 0; f < m_context.GetFieldCount(); ++f) {
        CQrField* field = m_context.GetFieldAt(f);
        if (!field) continue;
        const CQrSingleConditionArray& conditions = field->GetConditions();
        for (int i = 0; i < conditions.GetSize(); ++i)
            if (CQrSingleCondition* condition = conditions.GetCondition(i)) condition->ClearHitRecords();
    }
    // Date-part rules have Then conditions of their own, outside the fields' arrays.
    for (int i = 0; i < GetRuleCount(); ++i) GetRule(i)->GetThenCondition()->ClearHitRecords();
    if (m_root) m_root->ClearHitRecords();
}

void CQrQualityLawContainer::RenumberRules() {
    for (int i = 0; i < GetRuleCount(); ++i) GetLaw(i)->SetRuleNumber(i);
}

// ---- redundancy and pruning

bool CQrQualityLawContainer::Subsumes(const CQrQualityLaw& stronger, const CQrQualityLaw& other) {
    if (stronger.GetType() == CQrQualityMonoLaw::kType || stronger.accLevel == 1.0 || other.accLevel == 1.0)
        return !(other.accLevel > stronger.accLevel);
    // The stronger rule may be up to 0.009999 less probable.
    return stronger.accLevel > other.accLevel - 0.009999;
}

void CQrQualityLawContainer::DropSubsumedRule(CQrQualityLaw& stronger, CQrQualityLaw& other) {
    if (Subsumes(stronger, other)) other.valid = 0;
}

namespace {

// Walks the valid rules other than `rule` that share a condition with it (its Then condition or a part of its
// If condition), through the rule numbers those conditions hold: `visit` is called with each, once, and the
// walk stops at its first answer other than -1 and gives that answer back; -1 when it ran through.
// `reached` and `walk` mark the rules the walk has reached (a visit that answers -1 has changed nothing the
// visit of the same rule would read, or has cleared its valid flag).
template <class Visit>
int VisitRulesSharingCondition(const CQrQualityLawContainer& container, const CQrQualityLaw& rule,
                               std::vector<uint32_t>& reached, uint32_t& walk, Visit visit) {
    const auto rules = static_cast<uint32_t>(std::max(container.GetRuleCount(), 0));
    if (reached.size() < rules) reached.resize(rules, 0);
    if (++walk == 0) {
        std::fill(reached.begin(), reached.end(), 0);
        walk = 1;
    }
    auto examine = [&](const CQrCondition* condition) -> int {
        const std::vector<uint32_t>* numbers = condition ? condition->GetHitRecords() : nullptr;
        if (!numbers) return -1;
        for (size_t k = 0; k < numbers->size(); ++k) {
            const uint32_t n = (*numbers)[k];
            if (n >= rules || reached[n] == walk) continue;
            reached[n] = walk;
            CQrQualityLaw& other = *container.GetRule(static_cast<int>(n));
            if (!other.valid || &other == &rule) continue;
            if (const int answer = visit(other, n); answer != -1) return answer;
        }
        return -1;
    };
    int answer = examine(rule.GetThenCondition().get());
    if (answer != -1) return answer;
    const CQrCondition& ifPart = *rule.GetIfCondition();
    if (ifPart.IsSingle()) return examine(&ifPart);
    for (int p = 0; p < ifPart.GetCount(); ++p) {
        answer = examine(ifPart.GetPart(p));
        if (answer != -1) return answer;
    }
    return -1;
}

// The conditions a rule shares with others, in the order the walk reads their rule lists: its Then
// condition, then its If condition or each part of it.
std::vector<CQrConditionPtr> SharedConditions(const CQrQualityLaw& rule) {
    std::vector<CQrConditionPtr> conditions;
    auto add = [&](const CQrConditionPtr& condition) {
        if (condition) conditions.push_back(condition);
    };
    add(rule.GetThenCondition());
    const CQrConditionPtr& ifPart = rule.GetIfCondition();
    if (ifPart->IsSingle()) {
        add(ifPart);
    } else if (const CQrMultiCondition* conjunction = ifPart->AsConjunction()) {
        for (int p = 0; p < conjunction->GetCount(); ++p) add(conjunction->GetPartPtr(p));
    }
    return conditions;
}

}  // namespace

namespace {

// The key members of the reading "If ifPart Then then" of a rule: the Then field and code, the If fields
// and plain parts. False (and the key left as it was) when the Then part is not a single condition: the
// reading is then compared with every rule.
bool ReadingKey(const CQrCondition& ifPart, const CQrCondition& then, int32_t& field, int32_t& code,
                uint64_t& ifFields, uint64_t& ifParts, bool& plainIf) {
    if (!then.IsSingle()) return false;
    const auto& single = static_cast<const CQrSingleCondition&>(then);
    field = single.GetFieldNumber();
    // Two plain values, or two intervals, or a value and an interval of one field include one another
    // only when they are the same condition (same value code); value parts and date parts may include
    // other conditions of their field.
    code = IsPlainCondition(single) ? single.GetValueCodeInt() : -1;
    std::vector<uint16_t> fields;
    ifPart.AppendFieldIndex(fields);
    ifFields = 0;
    for (const uint16_t f : fields) ifFields |= uint64_t{1} << (f & 63);
    ifParts = 0;
    auto addPart = [&ifParts](const CQrCondition* part) {
        if (!part || !part->IsSingle() || !IsPlainCondition(*part)) return false;
        const auto& plain = static_cast<const CQrSingleCondition&>(*part);
        ifParts |= PartBit(plain.GetFieldNumber(), plain.GetValueCodeInt());
        return true;
    };
    plainIf = false;
    if (ifPart.IsSingle()) {
        plainIf = addPart(&ifPart);
    } else if (const CQrMultiCondition* conjunction = ifPart.AsConjunction()) {
        plainIf = true;
        for (int p = 0; p < conjunction->GetCount() && plainIf; ++p)
            plainIf = addPart(conjunction->GetPart(p));
    }
    if (!plainIf) ifParts = 0;
    return true;
}

}  // namespace

CQrQualityLawContainer::RuleKey CQrQualityLawContainer::KeyOf(const CQrQualityLaw& rule) {
    RuleKey key;
    // A single-field rule compares its Then condition with the other rule's If part: it is compared with
    // every rule.
    if (rule.GetType() != CQrQualityLaw::kType) return key;
    const CQrCondition* then = rule.GetThenCondition().get();
    const CQrCondition* ifPart = rule.GetIfCondition().get();
    if (!then || !ifPart) return key;
    if (!ReadingKey(*ifPart, *then, key.field, key.code, key.ifFields, key.ifParts, key.plainIf)) return key;
    if (rule.GetIfAndOnlyIf()) {
        // An if-and-only-if rule reads backwards as well; a backward Then part that is not a single
        // condition leaves the back field -1, and that reading is compared with every rule.
        key.iff = true;
        ReadingKey(*then, *ifPart, key.backField, key.backCode, key.backIfFields, key.backIfParts,
                   key.backPlainIf);
    }
    return key;
}

void CQrQualityLawContainer::SyncRuleKeys() {
    const auto rules = static_cast<size_t>(std::max(GetRuleCount(), 0));
    // A change other than an append (a replacement outside ReplaceLaw, a removal) makes every key anew.
    if (m_keysLayout != GetLayout()) {
        m_ruleKeys.clear();
        m_keysLayout = GetLayout();
        ResetListIndex();
    }
    if (m_ruleKeys.size() > rules) m_ruleKeys.resize(rules);
    while (m_ruleKeys.size() < rules) m_ruleKeys.push_back(KeyOf(*GetRule(static_cast<int>(m_ruleKeys.size()))));
}

bool CQrQualityLawContainer::MayDecideOneWay(const RuleKey& a, const RuleKey& b) {
    if (a.field < 0 || b.field < 0) return true;
    if (a.field != b.field) return false;
    if (a.code >= 0 && b.code >= 0 && a.code != b.code) return false;
    if (a.plainIf && b.plainIf)
        return ((a.ifFields & ~b.ifFields) == 0 && (a.ifParts & ~b.ifParts) == 0) ||
               ((b.ifFields & ~a.ifFields) == 0 && (b.ifParts & ~a.ifParts) == 0);
    return IfFieldsNest(a.ifFields, b.ifFields);
}

bool CQrQualityLawContainer::MayDecide(const RuleKey& a, const RuleKey& b) {
    if (!a.iff && !b.iff) return MayDecideOneWay(a, b);
    // A comparison with an if-and-only-if rule reads it forwards and backwards.
    if (a.iff) return MayDecide(a.Backward(), b) || MayDecide(a.Forward(), b);
    return MayDecideOneWay(a, b.Backward()) || MayDecideOneWay(a, b.Forward());
}

void CQrQualityLawContainer::ResetListIndex() {
    m_listIndex.clear();
    m_entriesOf.clear();
    m_keyChanged.clear();
}

CQrQualityLawContainer::ListIndex* CQrQualityLawContainer::SyncListIndex(const CQrConditionPtr& condition) {
    const std::vector<uint32_t>* list = condition->GetHitRecords();
    if (!list) return nullptr;
    ListIndex& index = m_listIndex[condition.get()];
    if (index.list != list || list->size() < index.synced) {
        index = ListIndex();
        index.list = list;
        // Held, so that no other condition (and list) takes its place while it is grouped.
        index.condition = condition;
    }
    const size_t rules = m_ruleKeys.size();
    if (m_entriesOf.size() < rules) m_entriesOf.resize(rules);
    for (; index.synced < list->size(); ++index.synced) {
        const uint32_t n = (*list)[index.synced];
        const auto position = static_cast<uint32_t>(index.synced);
        // A number past the rules (never read by the walk while it is) stays in the group every walk reads.
        if (n >= rules) {
            index.byKey[kAnyRuleGroup].push_back({position, n, 0});
            continue;
        }
        const RuleKey& key = m_ruleKeys[n];
        size_t count = 0;
        const std::array<uint64_t, 2> groups = GroupsOf(key, count);
        for (size_t g = 0; g < count; ++g)
            index.byKey[groups[g]].push_back({position, n, GroupIfFields(key)});
        m_entriesOf[n].emplace_back(condition.get(), position);
    }
    return &index;
}

size_t CQrQualityLawContainer::PrepareWalk(const CQrQualityLaw& rule) {
    SyncRuleKeys();
    m_walkKey = m_sharedWalk.everyRule ? RuleKey() : KeyOf(rule);
    const RuleKey key = m_walkKey;
    m_walkLists.clear();
    m_walkGroups.clear();
    size_t entries = 0;
    for (const CQrConditionPtr& condition : SharedConditions(rule)) {
        WalkList walk;
        if (key.field < 0 || key.iff) {
            // A rule compared with every rule, or read both ways, reads the whole list.
            walk.list = condition->GetHitRecords();
            walk.whole = true;
            if (walk.list) {
                entries += walk.list->size();
                m_walkLists.push_back(walk);
            }
            continue;
        }
        ListIndex* index = SyncListIndex(condition);
        if (!index) continue;
        walk.list = index->list;
        walk.firstGroup = m_walkGroups.size();
        // The groups of the rules that may decide.
        auto addGroup = [&](uint64_t group) {
            const auto found = index->byKey.find(group);
            if (found == index->byKey.end() || found->second.empty()) return;
            m_walkGroups.push_back(&found->second);
            entries += found->second.size();
        };
        if (key.code >= 0) {
            addGroup(GroupOf(key));
            addGroup(GroupOf({key.field, -1}));
        } else {
            for (const auto& [group, positions] : index->byKey)
                if (group != kAnyRuleGroup && static_cast<int32_t>(group >> 32) == key.field) addGroup(group);
        }
        addGroup(kAnyRuleGroup);
        walk.groups = m_walkGroups.size() - walk.firstGroup;
        if (walk.groups > 0) m_walkLists.push_back(walk);
    }
    return entries;
}

template <class Visit>
bool CQrQualityLawContainer::WalkCandidates(Visit visit) {
    const auto rules = static_cast<uint32_t>(m_ruleKeys.size());
    if (m_reachedInWalk.size() < rules) m_reachedInWalk.resize(rules, 0);
    if (++m_nWalk == 0) {
        std::fill(m_reachedInWalk.begin(), m_reachedInWalk.end(), 0);
        m_nWalk = 1;
    }
    const RuleKey key = m_walkKey;
    auto take = [&](uint32_t n) {
        if (n >= rules || m_reachedInWalk[n] == m_nWalk) return false;
        m_reachedInWalk[n] = m_nWalk;
        return MayDecide(key, m_ruleKeys[n]) && visit(n);
    };
    // A group's rules lie on the walk's Then field with a code that may decide (or stand in the group of
    // any rule, with If fields 0): unless a replacement changed its key since, an entry whose If fields
    // do not nest with the walk's cannot decide, and is passed over where it stands.
    const char* changed = m_keyChanged.data();
    const size_t changedCount = m_keyChanged.size();
    auto takeEntry = [&](const GroupEntry& entry) {
        if (!IfFieldsNest(key.ifFields, entry.ifFields) &&
            (entry.rule >= changedCount || !changed[entry.rule]))
            return false;
        return take(entry.rule);
    };
    // The cursors of one list's groups, merged back into the list's order. An entry may stand in two
    // groups (its rule's key changed); the walk's marks read it once.
    std::vector<std::pair<const GroupEntry*, const GroupEntry*>>& cursors = m_walkCursors;
    for (const WalkList& walk : m_walkLists) {
        if (walk.whole) {
            for (const uint32_t n : *walk.list)
                if (take(n)) return true;
            continue;
        }
        if (walk.groups == 1) {
            for (const GroupEntry& entry : *m_walkGroups[walk.firstGroup])
                if (takeEntry(entry)) return true;
            continue;
        }
        cursors.clear();
        for (size_t g = 0; g < walk.groups; ++g) {
            const std::vector<GroupEntry>& entries = *m_walkGroups[walk.firstGroup + g];
            cursors.emplace_back(entries.data(), entries.data() + entries.size());
        }
        for (;;) {
            std::pair<const GroupEntry*, const GroupEntry*>* least = nullptr;
            for (auto& cursor : cursors)
                if (cursor.first != cursor.second &&
                    (!least || cursor.first->position < least->first->position))
                    least = &cursor;
            if (!least) break;
            if (takeEntry(*least->first++)) return true;
        }
    }
    return false;
}

int CQrQualityLawContainer::FindFirstDecisiveRule(const CQrQualityLaw& rule) {
    const size_t entries = PrepareWalk(rule);
    // The walk stops at the first rule whose comparison changes a valid flag; every comparison before it
    // changes nothing, so each rule's answer depends only on the two rules, and the first rule that
    // decides, in the walk's order, is the same whoever compares it.
    auto decides = [&](uint32_t n) {
        const CQrQualityLaw& other = *GetRule(static_cast<int>(n));
        if (!other.valid || &other == &rule) return false;
        const int g = rule.CompareGenerality(other);
        return (g == -1 && Subsumes(other, rule)) || (g == 1 && Subsumes(rule, other));
    };
    const size_t chunk = std::max<size_t>(m_sharedWalk.chunk, 1);
    const unsigned workers = QrWorkerCount();
    if (entries < m_sharedWalk.parallelFrom || workers <= 1 || entries <= chunk) {
        // Most new rules meet a rule that decides early in the walk: compared as they come.
        int found = -1;
        WalkCandidates([&](uint32_t n) {
            if (!decides(n)) return false;
            found = static_cast<int>(n);
            return true;
        });
        return found;
    }
    m_walkRules.clear();
    WalkCandidates([&](uint32_t n) {
        m_walkRules.push_back(n);
        return false;
    });
    const size_t count = m_walkRules.size();
    if (count <= chunk) {
        for (const uint32_t n : m_walkRules)
            if (decides(n)) return static_cast<int>(n);
        return -1;
    }
    std::atomic<size_t> next{0};
    std::atomic<size_t> first{count};
    const std::function<void()> work = [&] {
        for (;;) {
            const size_t begin = next.fetch_add(chunk);
            if (begin >= count || begin >= first.load(std::memory_order_relaxed)) return;
            const size_t end = std::min(begin + chunk, count);
            for (size_t place = begin; place < end; ++place) {
                if (place >= first.load(std::memory_order_relaxed)) return;
                if (!decides(m_walkRules[place])) continue;
                size_t seen = first.load();
                while (place < seen && !first.compare_exchange_weak(seen, place)) {
                }
                return;
            }
        }
    };
    if (!m_walkHelpers) m_walkHelpers = std::make_unique<CQrLoopHelpers>(workers - 1);
    m_walkHelpers->Run(work);
    const size_t found = first.load();
    return found < count ? static_cast<int>(m_walkRules[found]) : -1;
}

int CQrQualityLawContainer::DropRedundantRule(CQrQualityLaw& rule) {
    // The first rule sharing a condition with it whose comparison changes a valid flag, compared again
    // to change it.
    const int decisive = FindFirstDecisiveRule(rule);
    if (decisive < 0) return -1;
    CQrQualityLaw& other = *GetRule(decisive);
    if (rule.CompareGenerality(other) == -1)
        DropSubsumedRule(other, rule);
    else
        DropSubsumedRule(rule, other);
    return rule.valid ? decisive : -2;
}

void CQrQualityLawContainer::DropNarrowingsOf(const std::vector<int>& positions) {
    if (positions.empty()) return;
    ReleaseRuleNumbers();
    RenumberRules();
    for (const int position : positions) {
        if (position < 0 || position >= GetRuleCount()) continue;
        const CQrQualityLaw& wide = *GetRule(position);
        if (wide.GetType() != CQrQualityLaw::kType) continue;
        VisitRulesSharingCondition(
            *this, wide, m_reachedInWalk, m_nWalk, [&](CQrQualityLaw& other, uint32_t) {
                if (other.GetType() == CQrQualityLaw::kType && wide.CompareGenerality(other) == 1)
                    other.valid = 0;
                return -1;
            });
    }
    ReleaseRuleNumbers();
}

int CQrQualityLawContainer::PruneRules() {
    ReleaseRuleNumbers();
    RenumberRules();
    for (int i = 0; i < GetRuleCount(); ++i) {
        CQrQualityLaw& rule = *GetRule(i);
        if (rule.valid != 1) continue;
        if (rule.GetType() == CQrQualityLaw::kType && !rule.GetDeviations().IsEmpty() &&
            m_settings.ruleMode == 2)
            rule.valid = 0;
        else
            DropRedundantRule(rule);
    }
    ReleaseRuleNumbers();
    return 1;
}

// ---- rule index and report

void CQrQualityLawContainer::FreeRuleIndex() {
    std::vector<int32_t>().swap(m_indexPart1);
    std::vector<int32_t>().swap(m_indexPart2);
    m_bIndexBuilt = false;
}

void CQrQualityLawContainer::BuildRuleIndex() {
    if (m_bIndexBuilt) return;
    FreeRuleIndex();
    m_nSingleFieldRules = 0;
    while (m_nSingleFieldRules < GetRuleCount() &&
           GetLaw(m_nSingleFieldRules)->GetType() == CQrQualityMonoLaw::kType)
        ++m_nSingleFieldRules;
    auto passes = [&](CQrQualityLaw& rule) {
        if (m_settings.hiddenRules && !rule.MatchesFieldFilter(*m_settings.hiddenRules)) return false;
        return m_settings.ruleMode != 1 || !rule.GetDeviations().IsEmpty();
    };
    // While the outstanding-rule search runs, single-field rules are left out and an if-then rule is listed
    // only when it breaks its field pair's pattern.
    // The display option of outstanding rules lists them in the same way from the table the search filled.
    CQrValueDependencyTable* outstanding = m_settings.valueDependencies;
    const bool searching =
        outstanding != nullptr && (outstanding->GetFlagWord() != 0 || m_settings.outstandingOnly);
    for (int i = 0; i < GetRuleCount(); ++i) {
        CQrQualityLaw& rule = *GetRule(i);
        if (!passes(rule)) continue;
        if (i < m_nSingleFieldRules) {
            if (!searching) m_indexPart1.push_back(i);
        } else if (!searching || QrBreaksPattern(rule, *outstanding, nullptr)) {
            m_indexPart2.push_back(i);
        }
    }
    switch (m_settings.sortOption) {
        case 0:
            SortIndexParts(
                *this, m_indexPart1, m_indexPart2,
                [](const CQrQualityLaw& rule) { return rule.GetErrorProbability(); },
                [](double a, double b) { return CompareBand(a, b) < 0; });
            break;
        case 1:
            SortIndexParts(
                *this, m_indexPart1, m_indexPart2, [](const CQrQualityLaw& rule) { return rule.accLevel; },
                [](double a, double b) { return CompareBand(a, b) > 0; });
            break;
        case 2:
            SortIndexParts(
                *this, m_indexPart1, m_indexPart2, [](const CQrQualityLaw& rule) { return rule.caseCount; },
                [](auto a, auto b) { return a > b; });
            break;
        default:
            break;
    }
    m_bIndexBuilt = true;
}

int CQrQualityLawContainer::GetIndexedRuleCount() const {
    return static_cast<int>(m_indexPart1.size() + m_indexPart2.size());
}

CQrQualityLaw* CQrQualityLawContainer::GetRuleOfPosition(int position) const {
    const int part1 = static_cast<int>(m_indexPart1.size());
    if (position < 0) return nullptr;
    if (position < part1) return GetRule(m_indexPart1[static_cast<size_t>(position)]);
    const auto second = static_cast<size_t>(position - part1);
    return second < m_indexPart2.size() ? GetRule(m_indexPart2[second]) : nullptr;
}

int CQrQualityLawContainer::PrintRules(CQrPrintInfo& target, int limit) {
    BuildRuleIndex();
    const int part1 = static_cast<int>(m_indexPart1.size());
    const int total = GetIndexedRuleCount();
    const int start = std::max(m_settings.firstRule, 0);
    int end = total;
    if (m_settings.maxRules >= 0) end = std::min(end, start + m_settings.maxRules);
    if (limit >= 0) end = std::min(end, start + limit);
    target.SetItemCounter(start);
    auto heading = [&](uint32_t id) {
        target.BeginHeading();
        target.AppendBreak(1);
        target.AppendResourceString(id);
        target.AppendBreak(1);
        target.EndHeading();
    };
    for (int position = start; position < end; ++position) {
        if (position == start && position < part1) heading(IDS_QR_UNCONDITIONAL);
        if (position == std::max(start, part1)) heading(IDS_QR_IF_THEN_RULES);
        CQrQualityLaw* rule = GetRuleOfPosition(position);
        const bool marked = position >= part1 && m_settings.markDeleted && !rule->valid;
        if (marked) target.AppendText(target.ColourOnCode());
        target.BeginItem(rule);
        const std::string kind = rule->PrintRule(target);
        if (m_settings.ruleGraphs != 0 && !kind.empty() && !target.IsFailed()) {
            // The chart follows the rule's text; a target that draws none ends this part of the report.
            target.AppendBreak(1);
            target.FlushBlock();
            CZhRulePillarsInfo chart(context, rule);
            if (QrPrintRuleGraph(target, chart, rule) == 0) {
                target.EndItem();
                if (marked) target.AppendText(target.ColourOffCode());
                target.FlushBlock();
                return 1;
            }
            if (position + 1 < end) {
                target.AppendBreak(1);
                target.FlushBlock();
            }
        }
        target.EndItem();
        if (marked) target.AppendText(target.ColourOffCode());
        target.FlushBlock();
        if (kind.empty() || target.IsFailed()) return 0;
    }
    return 1;
}
