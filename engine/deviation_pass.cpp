// The deviation pass: every rule sees every record once more; per record and field the levels of the
// broken rules combine into the record's level of unlikelihood, and the fields whose level is high enough
// become entries of the deviation summary. Then the value-part deviations and the spelling findings.
#include <algorithm>
#include <cstring>
#include <new>

#include "common/exceptions.h"
#include "common/orvarr.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/count_tables.h"
#include "engine/quality_container.h"
#include "engine/rule_candidates.h"
#include "engine/store_walker.h"
#include "engine/worker_pool.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "input/odbc_value.h"
#include "input/record_exchange.h"
#include "input/tmpfile.h"
#include "laws/formula_container.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "laws/two_field_laws.h"
#include "model/condition.h"
#include "model/field.h"
#include "model/field_quantity.h"

namespace {

constexpr double kLevelGate = 0.6;
constexpr double kNotReported = -1000.0;
constexpr uint16_t kPartCode = 16000;

// Records between two polls of a deviation-pass job's progress and stop flag.
constexpr uint32_t kPollRecords = 64;

// Records a run of the grading has at least. A record is tried on every rule whose If part can hold on it,
// tens of microseconds with thousands of rules, so runs of a thousand records are worth a job each.
constexpr uint32_t kMinGradeRecords = 1024;

// Rules a check job has at least: every job reads every record and looks up its candidate rules there,
// which costs more than trying a rule or two, so a small rule set is checked by fewer jobs than workers.
// (With 16, the 29 rules of a generated table of 10^6 records were checked by one job, 0.4 s on one
// thread.)
constexpr int kMinCheckJobRules = 4;

}  // namespace

// One job of the deviation pass's check: its share of the rules, each tried on every record in order.
// A rule of the check as the jobs read it: the rule, its parts and whether a record on which the Then part
// holds leaves it unchanged (so that the rule itself, one of many in memory, is not reached there). A rule
// changes nothing on a record where its If part does not hold, and most candidates of a record are such
// rules (the candidates share only the first part of their If parts with the record).
struct CQrAlgorythm::CheckRule {
    CQrQualityLaw* rule = nullptr;
    const CQrCondition* ifPart = nullptr;
    const CQrCondition* thenPart = nullptr;
    bool unchangedWhereThenHolds = false;
};

struct CQrAlgorythm::CheckJob {
    std::unique_ptr<CQrRuleCandidates> rules;  // its if-then rules, by the conditions of their If parts
    std::vector<int> formulaLaws;              // its formula laws, by position
    bool wholeIfThen = false;                  // another if-then container: its CheckRecord, whole
    bool wholeFormula = false;                 // another formula container: its CheckRecord, whole
};

int CQrAlgorythm::RunDeviationPass() {
    IsNotCancelled();
    int ok = RewindTempFiles();
    m_bNeedsValueCodes = m_bNeedsNumbers = 1;
    if (!ok) return 0;
    const bool grade = m_run.Thresholds().probability >= kLevelGate - 1e-12;
    if (grade) {
        m_record.deviationPass = 1;
        for (int j = 0; j < m_pQuantContainer->GetSize(); ++j)
            if (CQrLaw* law = m_pQuantContainer->GetLaw(j)) law->ClearExceptions();
        if (!CheckAllRecords()) return 0;
    }
    IsNotCancelled();
    for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()})
        if (!container->FinishNewRules()) m_nState = StateContainerFailed;
    if (!grade) return 1;
    try {
        IsNotCancelled();
        if (RewindTempFiles()) {
            m_valueParts.Resize(static_cast<size_t>(std::max(m_pContext->GetCategoricalFieldCount(), 0)));
            SetPercent(CQrPercentState::Run::kRecordSummaries);
            BuildRecordSummaries();
        }
        SetPercent(CQrPercentState::Run::kValueFindings);
        SetPercent(CQrPercentState::Run::kRareValuesMarked);
        BuildValueFindings();
        // The values move into the summary, which keeps their texts from now on (once each).
        m_deviations.AddUnread(std::move(m_unreadValues));
        m_unreadValues = CQrUnreadList();
        SetPercent(CQrPercentState::Run::kDeviationsPrepared);
        m_deviations.Prepare(this);
    } catch (const CMemoryException&) {
        m_nState = StateBuildFailed;
    } catch (const std::bad_alloc&) {
        m_nState = StateBuildFailed;
    }
    return 1;
}

int CQrAlgorythm::CheckAllRecords() {
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get());
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    if (m_pContext->GetRunSettings().checkEveryRule) return CheckEveryRuleOnEveryRecord();

    // The rules are shared among the jobs, each rule to one job; every job walks all records in order,
    // since a rule's value ranges add up its records' numbers in record order. A job tries a record only
    // on its rules whose If part can hold there.
    std::unique_ptr<CQrWorkerPool> ownPool;
    CQrWorkerPool* pool = m_pPool;
    if (!pool) {
        ownPool = std::make_unique<CQrWorkerPool>(0, m_pContext->GetProgressDialog());
        pool = ownPool.get();
    }
    const int fieldCount = m_pContext->GetFieldCount();
    const int firstRule = ifThen ? ifThen->GetFirstNewRule() : 0;
    const int ruleCount =
        (ifThen ? std::max(ifThen->GetRuleCount() - firstRule, 0) : 0) + (formulas ? formulas->GetSize() : 0);
    const int jobCount = std::clamp(ruleCount / kMinCheckJobRules, 1, std::max(pool->GetSlotCount(), 1));
    std::vector<CheckRule> rules;
    if (ifThen) {
        rules.resize(static_cast<size_t>(std::max(ifThen->GetRuleCount(), 0)));
        for (int n = firstRule; n < ifThen->GetRuleCount(); ++n) {
            CheckRule& rule = rules[static_cast<size_t>(n)];
            rule.rule = ifThen->GetRule(n);
            rule.ifPart = rule.rule->GetIfCondition().get();
            rule.thenPart = rule.rule->GetThenCondition().get();
            rule.unchangedWhereThenHolds = rule.thenPart && rule.rule->IsUnchangedWhereThenHolds();
        }
    }
    std::vector<CheckJob> jobs(static_cast<size_t>(jobCount));
    for (int j = 0; j < jobCount; ++j) {
        CheckJob& job = jobs[static_cast<size_t>(j)];
        if (ifThen) {
            job.rules = std::make_unique<CQrRuleCandidates>(
                ifThen->GetRuleCount(), fieldCount, [&](int n) -> const CQrCondition* {
                    if (n < firstRule || (n - firstRule) % jobCount != j) return nullptr;
                    return ifThen->GetRule(n)->GetIfCondition().get();
                });
        } else {
            job.wholeIfThen = j == 0;
        }
        if (formulas) {
            for (int i = j; i < formulas->GetSize(); i += jobCount) job.formulaLaws.push_back(i);
        } else {
            job.wholeFormula = j == 0;
        }
    }
    PrepareStoreWalks();
    std::atomic<bool> failed{false};
    const CQrWorkerPool::JobProcedure run = [&](CQrWorker& worker, int j) {
        return RunCheckJob(worker.pool, rules, jobs[static_cast<size_t>(j)], failed);
    };
    const int result = pool->RunJobs(jobCount, run);
    if (failed.load()) m_nState = StateContainerFailed;
    return result && !failed.load() ? 1 : 0;
}

int CQrAlgorythm::RunCheckJob(CQrWorkerPool& pool, const std::vector<CheckRule>& rules, const CheckJob& job,
                              std::atomic<bool>& failed) {
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    const uint32_t n = m_record.recordCount;
    CQrRecordContext record = m_record;
    record.fieldCache = nullptr;
    CQrStoreWalker walker(m_pContext->GetStores());
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    const bool hasRules = job.rules && !job.rules->IsEmpty();
    std::vector<uint32_t> candidates;
    candidates.reserve(1024);
    const auto fail = [&] {
        failed.store(true);
        pool.ClearRunning();
        return 0;
    };
    for (uint32_t i = 0; i < n; ++i) {
        if (i % kPollRecords == 0) {
            if (!pool.IsRunning()) return 0;
            if (dialog && !dialog->SetPercent(-1)) {
                pool.ClearRunning();
                return 0;
            }
        }
        record.recordIndex = i;
        ReadRecord(walker, i, record);
        if (hasRules) {
            candidates.clear();
            job.rules->GetRulesOfRecord(candidates, record, *m_pContext);
            for (const uint32_t c : candidates) {
                const CheckRule& rule = rules[c];
                if (rule.ifPart && rule.ifPart->Evaluate(record) != QrConditionHolds) continue;
                if (rule.unchangedWhereThenHolds && rule.thenPart->Evaluate(record) == QrConditionHolds)
                    continue;
                if (!rule.rule->CheckRecordDeviation(record)) return fail();
            }
        }
        if (job.wholeIfThen && !m_pQualContainer->CheckRecord(record)) return fail();
        for (const int law : job.formulaLaws)
            if (!formulas->CheckRecordLaw(law, record)) return fail();
        if (job.wholeFormula && !m_pQuantContainer->CheckRecord(record)) return fail();
    }
    return 1;
}

int CQrAlgorythm::CheckEveryRuleOnEveryRecord() {
    const uint32_t n = m_record.recordCount;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    m_cache->Invalidate();
    m_record.firstTable = 0;
    m_record.endTable = -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (i % kPollRecords == 0 && !SetPercent(-1)) return 0;
        m_record.recordIndex = i;
        if (i >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(i), 0);
        ReadRecord(cursor, m_record);
        if (!m_pQualContainer->CheckRecord(m_record) || !m_pQuantContainer->CheckRecord(m_record)) {
            m_nState = StateContainerFailed;
            return 0;
        }
        cursor.NextRecord();
    }
    return 1;
}

// What every grading job reads: the fields' store positions and uses, the candidate index, the if-then
// rules by position and the formula laws with their factors. Made on the run's thread, then read-only.
namespace {

// The grades of one record: per field the product of (1 - level) over the rules it breaks (kNotReported
// where a rule vouches for the field), and those rules.
struct RecordGrades {
    explicit RecordGrades(int fieldCount)
        : product(static_cast<size_t>(fieldCount), 1.0), ruleLists(static_cast<size_t>(fieldCount)) {
        for (auto& list : ruleLists) list.reserve(16);
    }
    void Clear() {
        std::fill(product.begin(), product.end(), 1.0);
        for (auto& list : ruleLists) list.clear();
    }
    std::vector<double> product;
    std::vector<std::vector<CQrRuleRef>> ruleLists;
};

}  // namespace

struct CQrAlgorythm::GradeShared {
    int fieldCount = 0;
    bool filter = false;
    uint32_t formulaBase = 0;
    std::vector<int> categoricalPosition;  // the categorical store position of every field (-1 others)
    std::vector<int> thenUse;
    std::unique_ptr<CQrRuleCandidates> index;  // null without if-then rules
    // An if-then rule with its parts and its Then field, read here once rather than from the rule at each
    // record.
    struct Rule {
        CQrIfThenDeviationRule* rule = nullptr;
        const CQrCondition* ifPart = nullptr;
        const CQrCondition* thenPart = nullptr;
        int thenField = -1;
        bool singleField = false;
    };
    std::vector<Rule> rules;  // by position
    // A formula law: its first field and factor (no law: it grades nothing).
    struct Formula {
        CQrQuantityLaw* law = nullptr;
        int field = -1;
        double factor = 0;
    };
    std::vector<Formula> formulas;

    // Per formula law, the place in its ascending exception list of the first exception at or after the
    // record `first` (0-based).
    std::vector<uint32_t> FirstExceptions(uint32_t first) const;
    // What the if-then rules whose If part holds on the record say of its fields; the value-part records
    // of the rules broken by a value part go to the job for the value-part stores (`partStores` of them).
    void GradeByIfThenRules(const CQrRecordContext& record, const CQr2InputResult& context, size_t partStores,
                            std::vector<uint32_t>& candidates, RecordGrades& grades, GradeJob& job) const;
    // What the formula laws say of the record `r` (0-based), each law's exception cursor moved up to it.
    void GradeByFormulaLaws(const CQrRecordContext& record, uint32_t r, std::vector<uint32_t>& cursors,
                            RecordGrades& grades) const;
};

// One grading job: a run of records, and what it found there, in record order.
struct CQrAlgorythm::GradeJob {
    uint32_t first = 0, end = 0;
    std::vector<CQrRecordSummary> entries;
    struct PartRecord {
        uint32_t store, record, rule;
    };
    std::vector<PartRecord> partRecords;  // records of value parts for the value-part stores
};

int CQrAlgorythm::BuildRecordSummaries() {
    const int fieldCount = m_pContext->GetFieldCount();
    const uint32_t n = m_record.recordCount;
    GradeShared shared;
    shared.fieldCount = fieldCount;
    shared.filter = m_run.GetRuleKinds().filterFalseAlarms;
    shared.formulaBase = GetFormulaRuleBase();
    shared.categoricalPosition.assign(static_cast<size_t>(std::max(fieldCount, 0)), -1);
    shared.thenUse.assign(static_cast<size_t>(std::max(fieldCount, 0)), 0);
    for (int f = 0; f < fieldCount; ++f)
        if (const CQrField* field = m_pContext->GetFieldAt(f)) {
            if (field->GetKind() & 1)
                shared.categoricalPosition[static_cast<size_t>(f)] = field->GetStorePosition();
            shared.thenUse[static_cast<size_t>(f)] = field->GetThenUse();
        }
    const int ruleCount = m_pQualContainer->GetSize();
    shared.rules.resize(static_cast<size_t>(std::max(ruleCount, 0)));
    for (int r = 0; r < ruleCount; ++r) {
        GradeShared::Rule& rule = shared.rules[static_cast<size_t>(r)];
        rule.rule = GetIfThenRule(r);
        if (!rule.rule) continue;
        rule.ifPart = rule.rule->GetIfCondition();
        rule.thenPart = rule.rule->GetThenCondition();
        if (rule.ifPart) rule.singleField = CQrRuleCandidates::HoldsOnEveryRecord(*rule.ifPart);
        if (rule.thenPart) rule.thenField = QrLawFieldColumn(rule.thenPart->GetField());
    }
    if (ruleCount > 0)
        shared.index = std::make_unique<CQrRuleCandidates>(
            ruleCount, fieldCount, [&](int r) { return shared.rules[static_cast<size_t>(r)].ifPart; });
    // Formula laws: their first field and factor. With 5 records or fewer the factor has no positive
    // denominator and formula laws grade nothing.
    if (n > 5)
        for (int j = 0; j < m_pQuantContainer->GetSize(); ++j) {
            auto* law = dynamic_cast<CQrQuantityLaw*>(m_pQuantContainer->GetLaw(j));
            const int field = law ? GetFormulaFirstField(*law) : -1;
            if (field < 0 || field >= fieldCount) {
                shared.formulas.push_back({});
                continue;
            }
            const double w = law->accLevel;
            shared.formulas.push_back({law, field, 1 - (w * n - 5) / (static_cast<double>(n) - 5)});
        }

    // The records in runs, one job each; the runs' findings are taken in record order afterwards, so the
    // summary does not depend on the number of runs.
    std::unique_ptr<CQrWorkerPool> ownPool;
    CQrWorkerPool* pool = m_pPool;
    if (!pool) {
        ownPool = std::make_unique<CQrWorkerPool>(0, m_pContext->GetProgressDialog());
        pool = ownPool.get();
    }
    const uint32_t byRecords = std::max<uint32_t>(n / kMinGradeRecords, 1);
    const uint32_t runs =
        std::min<uint32_t>(static_cast<uint32_t>(std::max(pool->GetSlotCount(), 1)), byRecords);
    std::vector<GradeJob> jobs(runs);
    for (uint32_t j = 0; j < runs; ++j) {
        jobs[j].first = static_cast<uint32_t>(static_cast<uint64_t>(n) * j / runs);
        jobs[j].end = static_cast<uint32_t>(static_cast<uint64_t>(n) * (j + 1) / runs);
    }
    PrepareStoreWalks();
    const CQrWorkerPool::JobProcedure run = [&](CQrWorker& worker, int j) {
        return GradeRecords(worker.pool, shared, jobs[static_cast<size_t>(j)]);
    };
    if (!pool->RunJobs(static_cast<int>(runs), run)) return 0;
    for (GradeJob& job : jobs) {
        for (CQrRecordSummary& entry : job.entries) m_deviations.Add(std::move(entry));
        for (const GradeJob::PartRecord& p : job.partRecords)
            m_valueParts.stores[p.store].AddRecordRule(p.record, p.rule);
        job = GradeJob();
    }
    return 1;
}

std::vector<uint32_t> CQrAlgorythm::GradeShared::FirstExceptions(uint32_t first) const {
    std::vector<uint32_t> cursors(formulas.size(), 0);
    for (size_t j = 0; j < formulas.size(); ++j) {
        const CQrQuantityLaw* law = formulas[j].law;
        if (!law) continue;
        uint32_t low = 0, high = law->GetExceptionCount();
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            if (law->GetExceptionRecord(static_cast<int>(mid)) < int64_t{first} + 1)
                low = mid + 1;
            else
                high = mid;
        }
        cursors[j] = low;
    }
    return cursors;
}

void CQrAlgorythm::GradeShared::GradeByIfThenRules(const CQrRecordContext& record,
                                                   const CQr2InputResult& context, size_t partStores,
                                                   std::vector<uint32_t>& candidates, RecordGrades& grades,
                                                   GradeJob& job) const {
    candidates.clear();
    index->GetRulesOfRecord(candidates, record, context);
    for (const uint32_t c : candidates) {
        const Rule& g = rules[c];
        CQrIfThenDeviationRule* rule = g.rule;
        const CQrCondition* thenPart = g.thenPart;
        if (!rule || !g.ifPart || !thenPart || g.ifPart->Evaluate(record) != 0) continue;
        // A single-field rule only grades through its entries: it neither vouches for its field nor hands
        // its value-part records to the value-part stores.
        const bool singleField = g.singleField;
        int t = thenPart->Evaluate(record);
        if (t == 2) continue;
        if (t == 1) t = thenPart->EvaluateNear(record);
        const int f = g.thenField;
        if (f < 0 || f >= fieldCount) continue;
        double& p = grades.product[static_cast<size_t>(f)];
        if (t == 0) {
            if (filter && !singleField) p = kNotReported;
            continue;
        }
        const int v = thenPart->GetRecordValue(record);
        const bool part = v >= 0 && thenPart->IsPartCode(static_cast<uint16_t>(v));
        double u = -1;
        if (!part)
            u = rule->GetValueLevel(v);
        else if (!filter || singleField)
            u = rule->GetValueLevel(kPartCode);
        if (u >= 0 && p >= 0 && u >= kLevelGate) {
            p *= 1 - u;
            grades.ruleLists[static_cast<size_t>(f)].push_back({c, false});
        }
        if (part && !singleField) {
            const int store = categoricalPosition[static_cast<size_t>(f)];
            if (store >= 0 && static_cast<size_t>(store) < partStores)
                job.partRecords.push_back({static_cast<uint32_t>(store), record.recordIndex, c});
        }
    }
}

void CQrAlgorythm::GradeShared::GradeByFormulaLaws(const CQrRecordContext& record, uint32_t r,
                                                   std::vector<uint32_t>& cursors,
                                                   RecordGrades& grades) const {
    for (size_t j = 0; j < formulas.size(); ++j) {
        const Formula& g = formulas[j];
        if (!g.law) continue;
        uint32_t& cursor = cursors[j];
        const uint32_t count = g.law->GetExceptionCount();
        while (cursor < count && g.law->GetExceptionRecord(static_cast<int>(cursor)) < int64_t{r} + 1)
            ++cursor;
        const bool hit =
            cursor < count && g.law->GetExceptionRecord(static_cast<int>(cursor)) == int64_t{r} + 1;
        double& p = grades.product[static_cast<size_t>(g.field)];
        if (hit) {
            p *= g.factor;
            grades.ruleLists[static_cast<size_t>(g.field)].push_back(
                {formulaBase + static_cast<uint32_t>(j), false});
        } else if (filter && thenUse[static_cast<size_t>(g.field)] != 0 &&
                   QrFormulaLawApplies(*g.law, record)) {
            // A law that holds on the record vouches for its result field there, as an if-then rule whose
            // If part holds does; a law whose condition does not hold on the record, or whose values the
            // record lacks, says nothing about it.
            p = kNotReported;
        }
    }
}

int CQrAlgorythm::GradeRecords(CQrWorkerPool& pool, const GradeShared& shared, GradeJob& job) {
    const int fieldCount = shared.fieldCount;
    CQrRecordContext record = m_record;
    record.fieldCache = nullptr;
    CQrStoreWalker walker(m_pContext->GetStores());
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    RecordGrades grades(fieldCount);
    std::vector<uint32_t> candidates;
    candidates.reserve(1024);
    // A cursor into every formula law's ascending exception list, at the first exception of the run.
    std::vector<uint32_t> cursors = shared.FirstExceptions(job.first);

    for (uint32_t r = job.first; r < job.end; ++r) {
        if ((r - job.first) % kPollRecords == 0) {
            if (!pool.IsRunning()) return 0;
            if (dialog && !dialog->SetPercent(-1)) {
                pool.ClearRunning();
                return 0;
            }
        }
        record.recordIndex = r;
        ReadRecord(walker, r, record);
        grades.Clear();
        if (shared.index)
            shared.GradeByIfThenRules(record, *m_pContext, m_valueParts.GetSize(), candidates, grades, job);
        shared.GradeByFormulaLaws(record, r, cursors, grades);

        for (int f = 0; f < fieldCount; ++f) {
            const double p = grades.product[static_cast<size_t>(f)];
            if (!(p >= 0 && p < 1 - kLevelGate)) continue;
            const CQrField* field = m_pContext->GetFieldAt(f);
            const int position = field ? field->GetStorePosition() : -1;
            CQrRecordSummary entry;
            entry.recordNumber = r + 1;
            entry.level = entry.shownLevel = 1 - p;
            entry.field = static_cast<uint16_t>(f);
            if (field && position >= 0) {
                const uint16_t* codes = (field->GetKind() & 1) ? record.valueCodes : record.intervalCodes;
                entry.value = codes ? codes[position] : 0;
            }
            entry.rules = grades.ruleLists[static_cast<size_t>(f)];
            job.entries.push_back(std::move(entry));
        }
    }
    return 1;
}

// ---- value parts and spelling ---------------------------------------------------------------------------

void CQrAlgorythm::BuildValueFindings() {
    const bool spelling = m_run.GetRuleKinds().spelling;
    if (!m_valueParts.HasRecords() && !spelling) return;
    CQrDatabaseFile* reader = m_pContext->GetReader();
    CQrReadingTarget& target = m_pContext->GetReadingTarget();
    if (reader && m_valueParts.HasRecords()) {
        reader->GoToRecord(1);
        std::vector<int> stores;
        std::vector<uint32_t> positions;
        std::vector<std::string> texts;
        m_valueParts.BeginRecordWalk();
        for (int64_t rec = m_valueParts.FindNextRecord(-1, stores, positions); rec >= 0;
             rec = m_valueParts.FindNextRecord(rec, stores, positions)) {
            texts.clear();
            reader->GetSelectedFieldTexts(texts, target, stores, static_cast<uint32_t>(rec + 1));
            for (size_t i = 0; i < stores.size() && i < texts.size(); ++i)
                m_valueParts.stores[static_cast<size_t>(stores[i])].AddRecord(texts[i], positions[i]);
        }
    }
    SetPercent(CQrPercentState::Run::kRareValuesMarked);
    m_bNeedsNumbers = 0;
    m_bNeedsValueCodes = 1;
    const int ok = RewindTempFiles();
    const uint32_t m = std::max<uint32_t>(20, m_run.Thresholds().minCases);
    std::vector<uint16_t> fieldMap(static_cast<size_t>(std::max(m_pContext->GetCategoricalFieldCount(), 0)),
                                   0xFFFF);
    if (spelling)
        for (int f = 0; f < m_pContext->GetFieldCount(); ++f) {
            CQrField* field = m_pContext->GetFieldAt(f);
            if (!field || !(field->GetKind() & 1) || field->GetStorePosition() < 0) continue;
            const auto position = static_cast<size_t>(field->GetStorePosition());
            auto* categorical = dynamic_cast<CQrQualityField*>(field);
            if (position < fieldMap.size() && categorical &&
                categorical->FindSimilarValues(m, m_pContext->GetRecordCount()))
                fieldMap[position] = static_cast<uint16_t>(f);
        }
    if (!ok || ScanRareValues(fieldMap)) {
        SetPercent(CQrPercentState::Run::kRuleDeviations);
        m_valueParts.AddRuleDeviations(m_deviations, *this);
        if (spelling)
            for (const uint16_t f : fieldMap) {
                if (f == 0xFFFF) continue;
                const auto* field = dynamic_cast<const CQrQualityField*>(m_pContext->GetFieldAt(f));
                const std::vector<CQlFieldSimilValue>* groups = field ? field->GetSimilarValues() : nullptr;
                if (groups) m_spelling.AddFieldGroups(f, *groups, field->GetValueCounts());
            }
        SetPercent(CQrPercentState::Run::kDeviationsPrepared);
    }
}

int CQrAlgorythm::ScanRareValues(const std::vector<uint16_t>& fieldMap) {
    if (fieldMap.size() > 65535) return 0;
    const uint32_t n = m_record.recordCount;
    const uint32_t m = std::max<uint32_t>(20, m_run.Thresholds().minCases);
    CQrDatabaseFile* reader = m_pContext->GetReader();
    CQrReadingTarget& target = m_pContext->GetReadingTarget();
    // The categorical field of every store position.
    std::vector<CQrQualityField*> fields(fieldMap.size(), nullptr);
    for (int f = 0; f < m_pContext->GetFieldCount(); ++f)
        if (CQrField* field = m_pContext->GetFieldAt(f); field && (field->GetKind() & 1)) {
            const int position = field->GetStorePosition();
            if (position >= 0 && static_cast<size_t>(position) < fields.size())
                fields[static_cast<size_t>(position)] = dynamic_cast<CQrQualityField*>(field);
        }
    // A value is tested for resembling a frequent one when it is rare beside the field's most frequent value
    // (kQrMisspellingShare times fewer records), or held by fewer than 4 records: a bound of its own that
    // does not grow with the table, whose misspelt texts recur more often the more records it has.
    std::vector<uint64_t> rareBelow(fieldMap.size(), 4);
    for (size_t c = 0; c < fieldMap.size(); ++c) {
        if (fieldMap[c] == 0xFFFF || !fields[c]) continue;
        const std::vector<uint32_t>& counts = fields[c]->GetValueCounts();
        const uint32_t largest = counts.size() > 1 ? *std::max_element(counts.begin() + 1, counts.end()) : 0;
        rareBelow[c] = std::max<uint64_t>(4, (largest + kQrMisspellingShare - 1) / kQrMisspellingShare);
    }
    std::vector<int> listed;
    std::vector<std::string> texts;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    for (uint32_t r = 0; r < n; ++r) {
        m_record.recordIndex = r;
        if (r % kPollRecords == 0 && !SetPercent(CQrPercentState::Run::kRareValueScan.At(r, n))) return 0;
        if (r >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(r), 0);
        ReadRecord(cursor, m_record);
        listed.clear();
        for (size_t c = 0; c < fieldMap.size(); ++c) {
            const uint16_t v = m_record.valueCodes ? m_record.valueCodes[c] : 0;
            const bool partCode = v >= kPartCode && v != 0xFFFF;
            bool take = false;
            if (fieldMap[c] != 0xFFFF)
                take = partCode ||
                       (fields[c] && v < kPartCode && fields[c]->GetValueRecordCount(v) < rareBelow[c]);
            if (!take) take = partCode && c < m_valueParts.GetSize() && m_valueParts.stores[c].HasRecords();
            if (take) listed.push_back(static_cast<int>(c));
        }
        if (!listed.empty() && reader) {
            texts.clear();
            reader->GetSelectedFieldTexts(texts, target, listed, r + 1);
            for (size_t i = 0; i < listed.size() && i < texts.size(); ++i) {
                const auto c = static_cast<size_t>(listed[i]);
                if (c < m_valueParts.GetSize()) m_valueParts.stores[c].CountText(texts[i]);
                if (fieldMap[c] != 0xFFFF && fields[c])
                    fields[c]->IsSimilarValue(texts[i], m, static_cast<int>(r + 1));
            }
        }
        cursor.NextRecord();
    }
    return 1;
}

// ---- hidden rules ---------------------------------------------------------------------------------------

void CQrAlgorythm::ReevaluateSummary(CQrRecordSummary& entry) {
    for (CQrRuleRef& rule : entry.rules) {
        CQrLaw* law = GetLaw(rule.number);
        rule.hidden = !law || !law->MatchesFieldFilter(m_pContext->HiddenRules());
    }
    entry.shownLevel = GetKeptRulesLevel(entry);
}

double CQrAlgorythm::GetKeptRulesLevel(const CQrRecordSummary& entry) const {
    // A value that could not be read stays a suspected error whatever rules are hidden.
    if (entry.IsUnread()) return entry.level;
    const uint32_t base = GetFormulaRuleBase();
    const uint32_t n = m_pContext->GetRecordCount();
    double q = 1.0;
    for (const CQrRuleRef& rule : entry.rules) {
        const CQrLaw* law = rule.hidden ? nullptr : GetLaw(rule.number);
        if (!law) continue;
        if (rule.number < base) {
            // The run's if-then rules are read through the driver's adapter, as in the deviation pass.
            const CQrIfThenDeviationRule* r = GetIfThenRule(static_cast<int>(rule.number));
            q *= 1 - (r ? r->GetRecordLevel(entry.recordNumber) : 0.0);
        } else if (n > 5) {
            q *= 1 - (law->accLevel * n - 5) / (static_cast<double>(n) - 5);
        }
    }
    return 1 - q;
}

int CQrAlgorythm::RebuildDeviationSummary() {
    FreeWorkTables();
    // An unread value's entry never handed out holds no rules, and its level is its shown level.
    for (int i = 0; i < m_deviations.GetSize(); ++i)
        if (!m_deviations.IsPlainUnreadEntry(i)) ReevaluateSummary(m_deviations[i]);
    m_deviations.Prepare(this);
    return 1;
}

void CQrAlgorythm::RegradeByHiddenMarks() {
    for (int i = 0; i < m_deviations.GetSize(); ++i)
        if (!m_deviations.IsPlainUnreadEntry(i))
            m_deviations[i].shownLevel = GetKeptRulesLevel(m_deviations[i]);
    m_deviations.Prepare(this);
}

bool CQrAlgorythm::ReadHeldRecord(uint32_t n, HeldRecord& held) {
    const int numeric = std::max(m_pContext->GetNumericFieldCount(), 0);
    const int categorical = std::max(m_pContext->GetCategoricalFieldCount(), 0);
    held.numbers.assign(static_cast<size_t>(numeric) + 1, 0.0);
    held.codes.assign(static_cast<size_t>(categorical) + 1, 0);
    held.intervals.assign(held.numbers.size(), 0);
    held.record = m_record;
    held.record.fieldCache = nullptr;
    held.record.numbers = held.numbers.data();
    held.record.valueCodes = held.codes.data();
    held.record.intervalCodes = held.intervals.data();
    if (n == 0 || n > m_pContext->GetRecordCount()) return false;
    held.record.recordIndex = n - 1;

    // The record's row of each store, read alone (a record asked for now and then, not a run of them).
    CQrTmpFile* const* stores = m_pContext->GetStores();
    const auto copyRow = [&](int store, void* into, size_t room) {
        CQrTmpFile* file = stores[store];
        const uint32_t width = file ? file->GetRecordWidth() : 0;
        if (width > 0 && width <= room) file->ReadAt(uint64_t{n - 1} * width, into, width);
    };
    if (stores && stores[CQrRecordCells::NumbersStore] && stores[CQrRecordCells::IntervalCodesStore]) {
        try {
            copyRow(CQrRecordCells::NumbersStore, held.numbers.data(), held.numbers.size() * sizeof(double));
            copyRow(CQrRecordCells::IntervalCodesStore, held.intervals.data(),
                    held.intervals.size() * sizeof(uint16_t));
            copyRow(CQrRecordCells::CodesStore, held.codes.data(), held.codes.size() * sizeof(uint16_t));
            return true;
        } catch (const CException&) {
            // A store that cannot be read: the record is read from its source as below.
        }
    }

    CQrDatabaseFile* reader = m_pContext->GetReader();
    if (!reader) return false;
    std::vector<std::string> texts;
    reader->GetRecordFieldTexts(texts, m_pContext->GetReadingTarget(), n, false);
    const int fieldCount = m_pContext->GetFieldCount();
    for (int f = 0; f < fieldCount && static_cast<size_t>(f) < texts.size(); ++f) {
        const auto* field = dynamic_cast<const CQrQuantityField*>(m_pContext->GetFieldAt(f));
        if (!field || (field->GetKind() & 1) || field->GetStorePosition() < 0) continue;
        const auto position = static_cast<size_t>(field->GetStorePosition());
        if (position >= held.numbers.size()) continue;
        double x = 0;
        if (!field->ReadValueText(texts[static_cast<size_t>(f)], x))
            held.intervals[position] = kQrMissingCode;
        held.numbers[position] = x;
    }
    return true;
}

std::optional<double> CQrAlgorythm::GetExpectedFormulaValue(const CQrRecordSummary& entry, CQrLaw& law) {
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(&law);
    HeldRecord held;
    double value = 0;
    if (!formula || !ReadHeldRecord(entry.recordNumber, held) ||
        !formula->GetExpectedValue(held.record, value))
        return std::nullopt;
    return value;
}

std::optional<double> CQrAlgorythm::GetDeviationRuleNumber(const CQrRecordSummary& entry) {
    if (entry.rules.size() != 1 || !entry.rules[0].IsShown()) return std::nullopt;
    CQrLaw* law = GetLaw(entry.rules[0].number);
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(law);
    // A value written as a date is no number of the lists.
    if (!formula || (formula->argumentField && (formula->argumentField->GetKind() & 2))) return std::nullopt;
    return GetExpectedFormulaValue(entry, *law);
}

CColumnString CQrAlgorythm::GetLawTextForRecord(const CQrRecordSummary& entry, CQrLaw& law) {
    HeldRecord held;
    if (!ReadHeldRecord(entry.recordNumber, held)) return CColumnString();
    return law.GetExceptionText(held.record);
}
