/*
 * Drives a rule search over a context's records from first pass to deviation summary, then answers
 * questions about the rules and deviations found. The constructor prepares the fields and makes
 * two containers, one for if-then rules and one for formulas. Run repeats search iterations until
 * neither container has its search open, then CompleteRun prunes the rules, opens the deviation
 * pass, ends the search and runs that pass. Finish takes the same closing path after a cancel.
 * Both need m_nState at StateReady, and SetPercent serves as progress report and stop signal
 * alike. The queries share one numbering, with if-then rules below GetFormulaRuleBase() and
 * formulas from it upwards.
 */
#include "engine/algorythm.h"

#include <algorithm>
#include <cmath>

#include "common/progress.h"
#include "common/run_counter.h"
#include "engine/count_tables.h"
#include "engine/outstanding_rules.h"
#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "engine/worker_pool.h"
#include "input/input_result.h"
#include "input/tmpfile.h"
#include "laws/formula_container.h"
#include "laws/formula_pruning.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/condition.h"
#include "model/condition_date.h"
#include "model/field.h"
#include "model/field_quantity.h"

QR_IMPLEMENT_DYNAMIC(CQrAlgorythm, CQrObject)

namespace {

// Reads a CQrQualityLaw as the deviation pass needs it.
class CQualityRuleView : public CQrIfThenDeviationRule {
public:
    // The view keeps a reference and copies nothing, so the law must outlive it.
    explicit CQualityRuleView(CQrQualityLaw& law) : m_law(law) {}
    const CQrCondition* GetIfCondition() const override { return m_law.GetIfCondition().get(); }
    const CQrCondition* GetThenCondition() const override { return m_law.GetThenCondition().get(); }
    // A code without an entry among the law's deviations gives level 0.0.
    double GetValueLevel(int valueCode) const override {
        const int i = m_law.GetDeviations().FindValue(valueCode);
        return i < 0 ? 0.0 : m_law.GetDeviations().GetEntries()[static_cast<size_t>(i)].level;
    }
    // A linear search through the record lists of the deviation entries. The first entry that
    // holds the record decides the level, and a record in none of them has level 0.0.
    double GetRecordLevel(uint32_t recordNumber) const override {
        for (const CDeviationValue& entry : m_law.GetDeviations().GetEntries())
            if (std::find(entry.records.begin(), entry.records.end(), recordNumber) != entry.records.end())
                return entry.level;
        return 0.0;
    }
    double GetDeviationLevel(int occurrences, int groupSize, uint32_t recordCount,
                             uint32_t recordNumber) override {
        // Negative counts are raised to 0 before the cast to unsigned, because -1 would otherwise
        // arrive as 4294967295 occurrences.
        return m_law.GetDeviationLevel(static_cast<uint32_t>(std::max(occurrences, 0)),
                                       static_cast<uint32_t>(std::max(groupSize, 0)), recordCount,
                                       recordNumber);
    }
    const CQrLaw* Law() const { return &m_law; }

private:
    CQrQualityLaw& m_law;
};

// The built-in makers, constructed once at the first call. The if-then settings are gathered when
// a container is made, not when the table is built, so each run takes the report words its context
// has at that moment.
const CQrRunContainerFactories& DefaultFactories() {
    static const CQrRunContainerFactories factories{
        [](CQr2InputResult& context, CQrRunContext& run) -> std::unique_ptr<CQrContainer> {
            CQrIfThenSettings settings;
            // A comparison that runs brings its own mode; otherwise the process-wide mode of
            // g_RunCounter applies.
            settings.compareMode =
                context.GetComparePart().Runs() ? context.GetComparePart().mode : g_RunCounter.m_nMode;
            settings.ruleMode = run.Settings().report.rulesChoice;
            settings.firstRule = context.ReportWords()[kWordFirstRule];
            settings.sortOption = context.ReportWords()[kWordSort];
            settings.progress = context.GetProgressDialog();
            // A pointer into the context, not a copy: the context must stay alive for as long as
            // the container uses these settings.
            settings.hiddenRules = &context.HiddenRules();
            return std::make_unique<CQrQualityLawContainer>(run, settings);
        },
        [](CQr2InputResult&, CQrRunContext& run, int numericCount) -> std::unique_ptr<CQrContainer> {
            return std::make_unique<CQrQuantityLawContainer>(run, numericCount);
        }};
    return factories;
}

bool IsFieldTakingPart(const CQrField& field) {
    return field.IsUsed();
}

// The parts of a condition: a conjunction's parts, a single condition alone.
std::vector<const CQrCondition*> ConditionParts(const CQrCondition* condition) {
    // No condition gives an empty list, and null parts of a conjunction are left out, so callers
    // can use the pointers without testing them.
    std::vector<const CQrCondition*> parts;
    if (!condition) return parts;
    const int count = condition->GetCount();
    for (int i = 0; i < count; ++i)
        if (const CQrCondition* part = count == 1 ? condition : condition->GetPart(i)) parts.push_back(part);
    return parts;
}

// Whether a condition part holds on the records of one code of its field and no others: a value
// condition (not a date part) or an interval condition. Gives the field list index and the code.
bool PinsOneCode(const CQrCondition& part, int32_t& field, int32_t& code) {
    const auto* single = dynamic_cast<const CQrSingleCondition*>(&part);
    if (!single) return false;
    // The kind code alone does not rule out a date condition, which is why the class is tested as
    // well for the value kind.
    const int kind = single->GetKindCode();
    if (kind != QrConditionKindInterval &&
        (kind != QrConditionKindValue || dynamic_cast<const CQrDateCondition*>(single)))
        return false;
    // Both outputs are written before the last test, so after a false result field may be -1 and
    // code means nothing. Callers read them only on true.
    field = QrLawFieldColumn(single->GetField());
    code = single->GetValueCode();
    return field >= 0;
}

// Whether a condition part holds exactly on the records of a formula law's condition.
bool IsLawCondition(const CQrCondition& part, const CQrFormulaFieldSet& set) {
    int32_t field = -1, code = 0;
    return PinsOneCode(part, field, code) && field == set.conditionField && code == set.conditionValue;
}

// The If and Then parts of an if-then rule (type 5), whichever class holds it; false for other laws.
bool RuleParts(CQrLaw& law, const CQrCondition*& ifPart, const CQrCondition*& thenPart) {
    // On false both outputs keep what the caller put there. A law that implements
    // CQrIfThenDeviationRule itself hands over plain pointers, while a CQrQualityLaw is asked
    // through its own accessors; in both cases the conditions stay owned by the law.
    if (law.GetType() != 5) return false;
    if (auto* quality = dynamic_cast<CQrQualityLaw*>(&law)) {
        ifPart = quality->GetIfCondition().get();
        thenPart = quality->GetThenCondition().get();
        return true;
    }
    if (auto* rule = dynamic_cast<CQrIfThenDeviationRule*>(&law)) {
        ifPart = rule->GetIfCondition();
        thenPart = rule->GetThenCondition();
        return true;
    }
    return false;
}

// Whether a formula law explains an if-then rule: the rule relates fields of the formula, all its If and
// Then fields lying among them. A law that holds only under a condition explains only rules about its own
// records: the rule's If part must contain that condition, and its other fields lie among the formula's,
// with at least one If part on a field of the formula (a rule that only narrows the records to the
// condition relates nothing the formula relates).
bool FormulaExplains(const CQrCondition* ifPart, const CQrCondition* thenPart,
                     const CQrFormulaFieldSet& set) {
    // For a formula over columns 2, 3 and 5 that holds only where field 7 has code 4: "If 7 is 4
    // and 2 is 1, then 3 is 6" is explained. "If 7 is 4, then 3 is 6" is not, since no If part
    // touches the formula's columns. "If 7 is 4 and 9 is 1, then 3 is 6" is not either, since
    // field 9 lies outside them.
    const auto within = [&set](const CQrCondition& part) {
        const int column = QrLawFieldColumn(part.GetField());
        return std::find(set.columns.begin(), set.columns.end(), column) != set.columns.end();
    };
    for (const CQrCondition* part : ConditionParts(thenPart))
        if (!within(*part)) return false;
    const std::vector<const CQrCondition*> ifParts = ConditionParts(ifPart);
    // Column -1 marks a formula that holds without a condition; there it is enough that the If
    // fields lie among its columns.
    if (set.conditionField == -1)
        return std::all_of(ifParts.begin(), ifParts.end(), [&](const CQrCondition* p) { return within(*p); });
    bool condition = false, related = false;
    for (const CQrCondition* part : ifParts) {
        const bool inFormula = within(*part);
        // Just the first matching part is taken as the formula's condition. A second part equal to
        // it is judged like the others and must lie on a column of the formula.
        if (!condition && IsLawCondition(*part, set)) {
            condition = true;
        } else if (!inFormula) {
            return false;
        }
        // The condition part itself counts as related when its field is also one of the formula's
        // columns.
        related = related || inFormula;
    }
    return condition && related;
}

}  // namespace

// Makers placed in the run services' slot replace the built-in ones as a whole: an entry left
// empty there is not filled from the defaults, and the constructor then uses an empty container
// for it.
const CQrRunContainerFactories& QrGetRunContainerFactories(const QrServices& services) {
    const CQrRunContainerFactories* factories = QrRunServices::Of(services).runContainers.Get();
    return factories ? *factories : DefaultFactories();
}

CQrAlgorythm::CQrAlgorythm(CQr2InputResult* context)
    : CQrAlgorythm(context, context->GetAnalysisSettings()) {}

// Builds everything a run needs and sets StateReady as its very last step. Until then the state is
// StateBuildFailed, so an early return leaves a driver that Run and Finish refuse with 0. Progress
// results are ignored here, so a cancel during construction does not stop it.
CQrAlgorythm::CQrAlgorythm(CQr2InputResult* context, QrAnalysisSettings settings)
    : m_pContext(context), m_run(*context, settings) {
    m_nState = StateBuildFailed;
    const uint32_t n = context->GetRecordCount();
    m_record.recordCount = n;
    m_record.context = &m_run;
    const double accuracy = GetSettings().thresholds.accuracy;
    // The share of records allowed to break a rule, rounded to the nearest whole number. With
    // accuracy 0.95, 205 records give 10.25 and so 10, while 215 give 10.75 and so 11. An accuracy
    // within 1e-7 of 1, or rule choice 2, allows no exceptions.
    m_record.exceptionAllowance = GetSettings().report.rulesChoice == 2 || std::fabs(accuracy - 1.0) <= 1e-7
                                      ? 0
                                      : static_cast<uint32_t>((1 - accuracy) * n + 0.5);
    // With fewer than 3 records no container is made, and the rule counts answer 0.
    if (n < 3) {
        m_nState = StateTooFewRecords;
        return;
    }
    for (int i = 0; i < context->GetFieldCount(); ++i)
        if (CQrField* field = context->GetFieldAt(i); field && IsFieldTakingPart(*field))
            field->PrepareAnalysis(m_run);

    const int c = context->GetCategoricalFieldCount();
    const int numeric = context->GetNumericFieldCount();
    SetPercent(CQrPercentState::Run::kStart);
    const auto& makers = QrGetRunContainerFactories(context->Services());
    const QrRuleKinds& kinds = GetSettings().kinds;
    // A formula relates at least two numeric fields, so with fewer no formula container is asked
    // for. An empty container stands in when none was made, and so the loops of the run can call
    // both containers without testing for null.
    if (numeric >= 2 && kinds.AnyFormula() && makers.makeFormula)
        m_pQuantContainer = makers.makeFormula(*context, m_run, numeric);
    if (!m_pQuantContainer) m_pQuantContainer = std::make_unique<CQrEmptyContainer>(context);
    SetPercent(CQrPercentState::Run::kFormulaContainerMade);
    if ((kinds.simple || kinds.outstanding || kinds.dateParts || kinds.startsWith || kinds.interval) &&
        makers.makeIfThen)
        m_pQualContainer = makers.makeIfThen(*context, m_run);
    if (!m_pQualContainer) m_pQualContainer = std::make_unique<CQrEmptyContainer>(context);
    SetPercent(CQrPercentState::Run::kIfThenContainerMade);
    // A container whose work tables could not be set up keeps the driver in state 2.
    if (m_pQualContainer->searchOff || m_pQuantContainer->searchOff) return;

    m_cache = std::make_unique<CQrRecordConditionCache>(std::max(context->GetFieldCount(), 0));
    m_cache->Attach(m_record);
    // Step counts by example: 4 categorical and some numeric fields make 6 pairs, so m_nStepsL is
    // 6 and m_nStepsM is the larger of 4 * 125 * 2 = 1000 and 2 * 6 = 12, thus 1000. With 300
    // categorical fields 500 / 300 is 1 and is raised to 2, giving 1200, but twice the 44850 pairs
    // is more and m_nStepsM becomes 89700. Without numeric fields both counts are the number of
    // pairs.
    m_nStepsM = m_nStepsL = numeric > 0 ? 2 : 0;
    if (c > 0) {
        const int p = c * (c - 1) / 2;
        m_nStepsL = m_nStepsM = std::max(m_nStepsM, p);
        if (numeric > 0) {
            m_nStepsM = std::max(m_nStepsM, c * std::max(500 / c, 2) * 2);
            m_nStepsM = std::max(m_nStepsM, 2 * p);
        }
    }
    m_nState = StateReady;
}

// The containers were made with a reference to m_run. Releasing them in the body destroys them
// while m_run and the other members still exist, whatever order the members are declared in.
CQrAlgorythm::~CQrAlgorythm() {
    m_pQualContainer.reset();
    m_pQuantContainer.reset();
}

// Without a progress dialog the answer is true, so such a run is not stopped from here. The run's
// steps take false as the order to stop.
bool CQrAlgorythm::SetPercent(int percent) {
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    return !dialog || dialog->SetPercent(percent);
}

bool CQrAlgorythm::Cancelled() const {
    const CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    return dialog && dialog->IsCancelled();
}

void CQrAlgorythm::IsNotCancelled() {
    if (CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog()) dialog->IsNotCancelled();
}

// Stores the context does not have are skipped, and the result is 1 even when none exists.
int CQrAlgorythm::RewindTempFiles() {
    for (int i = 0; i < 3; ++i) {
        IsNotCancelled();
        if (CQrTmpFile* store = m_pContext->GetStore(i)) store->Rewind();
    }
    return 1;
}

// ---- the run ---------------------------------------------------------------------------------------------

int CQrAlgorythm::FindConstantLaws() {
    // With the empty container in place of a formula container the cast fails and the answer is 0.
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    return formulas ? formulas->FindConstantLaws() : 0;
}

int CQrAlgorythm::Run() {
    if (m_nState != StateReady) return 0;
    // Before the first iteration no container has said what it needs, so both value codes and
    // numbers are requested. Later iterations narrow this in RunSearchIteration.
    m_bNeedsValueCodes = m_bNeedsNumbers = 1;
    CQrWorkerPool pool(0, m_pContext->GetProgressDialog());
    m_pPool = &pool;
    // The pool lives on this stack frame, so m_pPool must not outlast the call. The guard is
    // declared after the pool and is therefore destroyed first, which clears the pointer on every
    // way out while the pool still exists. CompleteRun, called in the return statement, still runs
    // with the pool.
    struct PoolRelease {
        CQrAlgorythm& driver;
        ~PoolRelease() { driver.m_pPool = nullptr; }
    } release{*this};

    int result = 1;
    while (m_nIteration > 0 && result) result = RunSearchIteration();
    return result ? CompleteRun() : 0;
}

// Ends a cancelled run with what it has. This works because SearchStep leaves m_nState at
// StateReady when a container stops for a cancel; after a real container failure the state differs
// and the answer is 0.
int CQrAlgorythm::Finish() {
    if (m_nState != StateReady) return 0;
    // The rules found so far are those of the finished steps; the step the cancel interrupted is dropped.
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        container->CloseCancelledSearch();
    return CompleteRun();
}

// The closing steps in their fixed order: the rules are pruned before the deviation pass is
// opened, and both containers have opened it before EndSearch is called. A false from SetPercent
// between steps ends the run with 0. The last report is not tested, since the work is done by
// then.
int CQrAlgorythm::CompleteRun() {
    if (!SetPercent(CQrPercentState::Run::kRulesPruned)) return 0;
    if (!PruneRules()) return 0;
    if (!SetPercent(CQrPercentState::Run::kDeviationPassBegun)) return 0;
    if (!BeginDeviationPass()) return 0;
    EndSearch();
    if (!SetPercent(CQrPercentState::Run::kDeviationPass)) return 0;
    if (!RunDeviationPass()) return 0;
    SetPercent(CQrPercentState::Run::kFinished);
    return 1;
}

// One pass over the rewound stores followed by one search step of each container. A 0 from an
// earlier stage skips the later ones, and a stop signalled at either end also gives 0, which ends
// the loop in Run.
int CQrAlgorythm::RunSearchIteration() {
    IsNotCancelled();
    if (!SetPercent(CQrPercentState::Run::kStart)) return 0;
    int ok = RewindTempFiles();
    if (ok) ok = RunParallelPass();
    IsNotCancelled();
    if (ok) ok = SearchStep();
    IsNotCancelled();
    if (!SetPercent(CQrPercentState::Run::kStart)) return 0;
    if (ok) {
        // The needs are cleared and gathered again from the containers still searching. If just
        // the if-then container is open and asks for value codes, the next pass has
        // m_bNeedsValueCodes 1 and m_bNeedsNumbers 0.
        m_bNeedsValueCodes = m_bNeedsNumbers = 0;
        bool open = false;
        for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()}) {
            if (!container->IsSearchOpen()) continue;
            open = true;
            if (m_bNeedsValueCodes && m_bNeedsNumbers) continue;
            if (container->NeedsValueCodes()) m_bNeedsValueCodes = 1;
            if (container->NeedsNumbers()) m_bNeedsNumbers = 1;
        }
        // The number rises by one while a container is still open, for example from 1 to 2, and
        // drops to 0 once both are closed. 0 is what ends the loop in Run.
        m_nIteration = open && m_nIteration > 0 ? m_nIteration + 1 : 0;
    }
    IsNotCancelled();
    return SetPercent(CQrPercentState::Run::kStart) ? ok : 0;
}

int CQrAlgorythm::SearchStep() {
    // The if-then container steps first. If it fails, the formula container does not take this
    // step.
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()}) {
        SetPercent(-1);
        if (!container->SearchStep(m_nIteration)) {
            // A step that stopped for a cancel has not failed: the run may still be finished with the
            // rules of its finished steps.
            if (!Cancelled()) m_nState = StateContainerFailed;
            return 0;
        }
        auto* ifThen = dynamic_cast<CQrLawContainer*>(m_pQualContainer.get());
        auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
        // The formula tables' coverage is shown only when both real containers exist, the if-then
        // one reports no positive percentage and the formula one reports no negative one.
        if (ifThen && formulas && ifThen->GetResultPercent() <= 0 && formulas->GetResultPercent() >= 0)
            SetPercent(static_cast<int>(formulas->qnTables.GetCoveragePercent(m_run)));
    }
    return 1;
}

// Formulas prune the if-then rules first, then each container prunes its own. The two callbacks
// give the shared pruning code its view of a rule: whether a formula explains it, and which field
// and code pairs its If part pins.
int CQrAlgorythm::PruneRules() {
    // Only if-then rules (type 5) are explained by a formula; a single-field rule says something of one
    // field's values that no relation between fields makes redundant.
    const std::vector<int> explained = QrDropRulesExplainedByFormulas(
        *m_pQuantContainer, *m_pQualContainer,
        [](CQrLaw& law, const CQrFormulaFieldSet& set) {
            const CQrCondition* ifPart = nullptr;
            const CQrCondition* thenPart = nullptr;
            return RuleParts(law, ifPart, thenPart) && FormulaExplains(ifPart, thenPart, set);
        },
        [](CQrLaw& law, std::vector<std::pair<int32_t, int32_t>>& pinned) {
            const CQrCondition* ifPart = nullptr;
            const CQrCondition* thenPart = nullptr;
            if (!RuleParts(law, ifPart, thenPart)) return;
            // Parts that do not pin a single code are passed over, so the list may be shorter than
            // the If part or stay empty.
            for (const CQrCondition* part : ConditionParts(ifPart)) {
                int32_t field = -1, code = 0;
                if (PinsOneCode(*part, field, code)) pinned.emplace_back(field, code);
            }
        });
    // The rules that only narrow an explained rule go with it.
    if (auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get()))
        ifThen->DropNarrowingsOf(explained);
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()}) {
        if (!SetPercent(CQrPercentState::Run::kStart)) return 0;
        if (!container->PruneRules()) {
            m_nState = StateContainerFailed;
            return 0;
        }
    }
    return 1;
}

// The first container that refuses ends the step and puts the driver in StateContainerFailed. The
// progress result is not looked at here; CompleteRun tests for a stop once the search has ended.
int CQrAlgorythm::BeginDeviationPass() {
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()}) {
        SetPercent(CQrPercentState::Run::kStart);
        if (!container->BeginDeviationPass()) {
            m_nState = StateContainerFailed;
            return 0;
        }
    }
    return 1;
}

// A failure is recorded in m_nState alone: the other container is still ended and the result is 1.
int CQrAlgorythm::EndSearch() {
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (!container->EndSearch()) m_nState = StateContainerFailed;
    SetPercent(CQrPercentState::Run::kStart);
    return 1;
}

void CQrAlgorythm::FreeWorkTables() {
    // The cast yields null for a missing container as well as for an empty one, so both are passed
    // over.
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(container)) formulas->FreeWorkTables();
}

void CQrAlgorythm::BuildRuleIndex() {
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (container) container->BuildRuleIndex();
}

void CQrAlgorythm::CollectFieldDependencies() {
    // Cleared first, so that repeated calls do not add up the dependencies of earlier ones.
    m_pContext->HiddenRules().RemoveAll();
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (container) container->AddFieldDependenciesTo(m_pContext->HiddenRules());
}

void CQrAlgorythm::CollectValueDependencies(CQrValueDependencyTable& table) {
    // The case minimum is set even when there is no if-then container to add dependencies.
    table.minCases = m_run.Thresholds().minCases;
    // Only if-then rules take part in the outstanding-rule search.
    if (auto* rules = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get()))
        rules->AddValueDependenciesTo(table);
}

// ---- results ----------------------------------------------------------------------------------------------

int CQrAlgorythm::GetIfThenRuleCount() const {
    return m_pQualContainer ? m_pQualContainer->GetRuleCount() : 0;
}
int CQrAlgorythm::GetFormulaRuleCount() const {
    return m_pQuantContainer ? m_pQuantContainer->GetRuleCount() : 0;
}
int CQrAlgorythm::GetFinishedRuleCount() const {
    int count = 0;
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (container) count += container->GetFinishedRuleCount();
    return count;
}
int CQrAlgorythm::GetRuleCount() const {
    return GetIfThenRuleCount() + GetFormulaRuleCount();
}

int CQrAlgorythm::GetIndexedRuleCount(int i) const {
    // Container 0 holds the if-then rules and 1 the formulas; other numbers count as a container
    // without rules.
    const CQrContainer* container = i == 0   ? m_pQualContainer.get()
                                    : i == 1 ? m_pQuantContainer.get()
                                             : nullptr;
    return container ? container->GetIndexedRuleCount() : 0;
}

int CQrAlgorythm::GetTotalIndexedRuleCount() const {
    return GetIndexedRuleCount(0) + GetIndexedRuleCount(1);
}

// The base is the if-then container's capacity, not its present size, so adding if-then rules
// within that capacity does not shift the formulas' numbers.
uint32_t CQrAlgorythm::GetFormulaRuleBase() const {
    return m_pQualContainer ? static_cast<uint32_t>(m_pQualContainer->capacity)
                            : static_cast<uint32_t>(CQrContainer::kDefaultCapacity);
}

// With a capacity of 1000 and 40 if-then rules, number 39 is the last if-then rule, 40 to 999 give
// null, and 1003 is the formula at position 3.
CQrLaw* CQrAlgorythm::GetLaw(uint32_t ruleNumber) const {
    const uint32_t base = GetFormulaRuleBase();
    const CQrContainer* container = ruleNumber < base ? m_pQualContainer.get() : m_pQuantContainer.get();
    const uint32_t position = ruleNumber < base ? ruleNumber : ruleNumber - base;
    if (!container || position >= static_cast<uint32_t>(container->GetSize())) return nullptr;
    return container->GetLaw(static_cast<int>(position));
}

// Gives the deviation pass one interface for both kinds of if-then law. A law that implements it
// is returned directly; a CQrQualityLaw gets a view, made on first request and kept in m_ruleViews
// under its position. The caller does not own the result.
CQrIfThenDeviationRule* CQrAlgorythm::GetIfThenRule(int position) const {
    if (position < 0 || position >= m_pQualContainer->GetSize()) return nullptr;
    CQrLaw* law = m_pQualContainer->GetLaw(position);
    if (!law || (law->GetType() != 5 && law->GetType() != QrLawQualityMono)) return nullptr;
    if (auto* rule = dynamic_cast<CQrIfThenDeviationRule*>(law)) return rule;
    auto* quality = dynamic_cast<CQrQualityLaw*>(law);
    if (!quality) return nullptr;
    if (m_ruleViews.size() < static_cast<size_t>(m_pQualContainer->GetSize()))
        m_ruleViews.resize(static_cast<size_t>(m_pQualContainer->GetSize()));
    auto& view = m_ruleViews[static_cast<size_t>(position)];
    // A position may hold another law than when its view was made, so the view's law is compared
    // and a stale view is replaced. The static cast holds because m_ruleViews is filled here with
    // CQualityRuleView objects.
    if (!view || static_cast<CQualityRuleView*>(view.get())->Law() != law)
        view = std::make_unique<CQualityRuleView>(*quality);
    return view.get();
}

int CQrAlgorythm::GetCountTableCount() const {
    if (auto* owner = dynamic_cast<CQrCountTableOwner*>(m_pQualContainer.get()))
        return owner->GetCountTableCount();
    if (auto* quality = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get()))
        return quality->GetTables().GetSize();
    // -1 tells a container that keeps no count tables from one whose tables number 0.
    return -1;
}

// The field answered is the formula's result field; other laws give -1.
int CQrAlgorythm::GetFormulaFirstField(const CQrLaw& law) const {
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(&law);
    return formula ? QrLawFieldColumn(formula->resultField) : -1;
}

// ---- what the deviation summary and the value-part stores read -------------------------------------------

int CQrAlgorythm::GetFieldCount() const {
    return m_pContext->GetFieldCount();
}

bool CQrAlgorythm::GetValueBounds(int field, uint16_t value, double& low, double& high,
                                  double& tolerance) const {
    const auto* numeric = dynamic_cast<const CQrQuantityField*>(m_pContext->GetFieldAt(field));
    // On false the three outputs keep their values, so the caller must test the result before
    // reading them.
    if (!numeric || (numeric->GetKind() & 1)) return false;
    numeric->GetIntervalRange(value, low, high);
    tolerance = numeric->GetTolerance();
    return true;
}

bool CQrAlgorythm::GetExpectedBounds(const CQrRecordSummary& entry, uint32_t rule, double& low,
                                     double& high) {
    CQrLaw* law = GetLaw(rule);
    const auto* numeric = dynamic_cast<const CQrQuantityField*>(m_pContext->GetFieldAt(entry.field));
    if (!law || !numeric) return false;
    int expected = -1;
    // A formula predicts a number, which is turned into the interval it falls in; an if-then rule
    // already names a code. Either way the bounds are those of a whole interval of the entry's
    // field, not of the exact prediction.
    if (rule >= GetFormulaRuleBase()) {
        const std::optional<double> x = GetExpectedFormulaValue(entry, *law);
        if (!x || !numeric->GetIntervals()) return false;
        expected = numeric->GetIntervals()->GetIntervalIndex(*x);
    } else {
        expected = law->GetThenValueCode();
    }
    numeric->GetIntervalRange(expected, low, high);
    return true;
}

uint32_t CQrAlgorythm::GetRuleExceptionCount(uint32_t rule) const {
    const CQrLaw* law = GetLaw(rule);
    return law ? law->GetExceptionCount() : 0;
}

uint8_t CQrAlgorythm::GetDeviationCaseLimit() const {
    // The result keeps the low 8 bits, so a limit passes unchanged from 0 to 255, while 300 would
    // come out as 44.
    return static_cast<uint8_t>(m_pContext->RuleOptions().m_nCaseLimit);
}

// Formula numbers are turned away before the conversion to a position, so they give -1, as does a
// rule without a Then condition.
int CQrAlgorythm::GetThenFieldPosition(uint32_t rule) const {
    const CQrIfThenDeviationRule* r =
        rule < GetFormulaRuleBase() ? GetIfThenRule(static_cast<int>(rule)) : nullptr;
    const CQrCondition* then = r ? r->GetThenCondition() : nullptr;
    return then ? QrLawFieldColumn(then->GetField()) : -1;
}

// Formula rules and numbers without an if-then rule have level 0.0.
double CQrAlgorythm::GetDeviationLevel(uint32_t rule, int occurrences, int groupSize, uint32_t recordNumber) {
    CQrIfThenDeviationRule* r = rule < GetFormulaRuleBase() ? GetIfThenRule(static_cast<int>(rule)) : nullptr;
    return r ? r->GetDeviationLevel(occurrences, groupSize, m_pContext->GetRecordCount(), recordNumber) : 0.0;
}

int CQrAlgorythm::GetDeviationValueCode(const CQrRecordSummary& entry) const {
    // The first rule alone decides: if it is hidden the answer is -1, even when a later rule of
    // the entry is shown.
    const CQrRuleRef* first = entry.GetFirstRule();
    if (!first || !first->IsShown()) return -1;
    const CQrLaw* law = GetLaw(first->number);
    return law ? law->GetThenValueCode() : -1;
}

void CQrAlgorythm::MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const {
    // Marks that are already filled are kept and added to, so one vector can gather the fields of
    // several entries.
    if (marks.empty()) m_pContext->MakeFieldMask(marks, -1);
    // A value that could not be read marks its own field, as a broken rule marks its Then field.
    if (entry.IsUnread() && entry.field < marks.size()) marks[entry.field] = 1;
    for (const CQrRuleRef& rule : entry.rules)
        if (rule.IsShown())
            if (const CQrLaw* law = GetLaw(rule.number)) law->MarkFields(marks);
}

CColumnString CQrAlgorythm::GetDeviationRuleText(const CQrRecordSummary& entry) {
    // The text is given only for an entry with exactly one rule, and that one shown. Two rules
    // give an empty text even when one of them is hidden.
    if (entry.rules.size() == 1 && entry.rules[0].IsShown())
        if (CQrLaw* law = GetLaw(entry.rules[0].number)) return GetLawTextForRecord(entry, *law);
    return CColumnString();
}
