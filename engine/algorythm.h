// One analysis run over the records the analysis context has read into its three temporary stores, and
// afterwards the holder of the run's results.
//
// CQrAlgorythm owns the run's two rule containers (if-then rules and formula rules, or an empty container
// for a kind that is not searched) and drives them: repeated search iterations (a record pass on the worker
// pool, then a search step of each container) until no container searches any more, pruning, the end of
// the search and the deviation pass, which grades every record by its level of unlikelihood into the
// deviation summary and collects the value-part deviations and the spelling findings. Progress: 0-2 while
// it is built, 6-86 for the record passes, 86, 87, 88, 89-98 for the deviation pass, 95 at the end; every
// false answer of the progress dialog ends the current operation with 0.
//
// Rules are named by number: an if-then rule by its position in the if-then container, a formula rule by
// the if-then container's capacity plus its position in the formula container.
//
// State codes: 0 ready; 1 fewer than 3 records; 2 a container could not be built (or memory ran out in the
// deviation pass); 6 memory ran out in a report; 7 a container operation failed (also a cancel that a
// container noticed itself).
//
// Containers are made through CQrRunContainerFactories: by default the run's if-then container
// (CQrQualityLawContainer) and its formula container (CQrQuantityLawContainer); a benchmark may set other
// makers, and a maker left empty gives an empty container. The if-then container divides its count
// tables among the pool's workers when it implements CQrCountTableOwner; the run's if-then container has its
// step's tables counted by runs of records (record_passes.cpp). Its rules take part in the deviation pass
// through CQrIfThenDeviationRule. The formula container's record work of a pass is divided among the
// workers in parts (CQrQuantityLawContainer::GetRecordPartCount) when it has them, else it runs whole on
// one worker.
//
// Threading: Run, Finish and the accessors run on one thread at a time; only the record passes of the
// search use worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/columnstring.h"
#include "common/object.h"
#include "engine/deviations_summary.h"
#include "engine/run_services.h"
#include "engine/spelling_findings.h"
#include "engine/value_part_store.h"
#include "input/analysis_settings.h"
#include "input/run_context.h"
#include "model/condition_record.h"

class QrServices;

class CArchive;
class CQr2InputResult;
class CQrCondition;
class CQrPrintInfo;
class CQrValueDependencyTable;
class CQrContainer;
class CQrLaw;
class CQrOdbcValue;
class CQrRecordConditionCache;
class CQrStoreWalker;
class CQrWorker;
class CQrWorkerPool;

// An if-then container whose count tables the parallel record pass divides among its workers: each worker
// counts a record only into the tables [firstTable, endTable) of its record context. The run's if-then
// container (CQrQualityLawContainer) is taken as one without implementing it.
class CQrCountTableOwner {
public:
    virtual ~CQrCountTableOwner() = default;
    virtual int GetCountTableCount() const = 0;
};

// What the deviation pass reads of an if-then rule (type 5); the run's if-then rules (CQrQualityLaw) are
// read through an adapter of the driver.
class CQrIfThenDeviationRule {
public:
    virtual ~CQrIfThenDeviationRule() = default;
    virtual const CQrCondition* GetIfCondition() const = 0;
    virtual const CQrCondition* GetThenCondition() const = 0;
    // The level of a value code in the rule's deviation list; 0 when the list has no entry for it.
    virtual double GetValueLevel(int valueCode) const = 0;
    // The level of the deviation entry whose record list holds the record number; 0 when none.
    virtual double GetRecordLevel(uint32_t recordNumber) const = 0;
    // The group level of a value-part text seen `occurrences` times, `groupSize` of whose records break
    // the rule.
    virtual double GetDeviationLevel(int occurrences, int groupSize, uint32_t recordCount,
                                     uint32_t recordNumber) = 0;
};

// The makers of a run's containers (CQrRunContainerFactories, common/services.h) in force for a context
// with these services: the services' (QrServices::runContainers), else the program's own: the quality-law
// container for the if-then rules and the formula container of the chosen kinds.
const CQrRunContainerFactories& QrGetRunContainerFactories(const QrServices& services);

// The progress percentage of a record pass at record r (the worker average in the parallel pass) of
// iteration k, with the run's step counts L and M.
double QrPassPercent(int k, double r, uint32_t n, int m);
double QrRecordPassPercent(int k, double r, uint32_t n, int l, int m);

class CQrAlgorythm : public CQrObject, public CQrDeviationRuleSource, public CQrValuePartRuleSource {
    QR_DECLARE_DYNAMIC(CQrAlgorythm)
public:
    enum State {
        StateReady = 0,
        StateTooFewRecords = 1,
        StateBuildFailed = 2,
        StateReportMemory = 6,
        StateContainerFailed = 7
    };

    // A run over the context's records with the settings it takes by value when it starts; without them,
    // the context's settings as they are now. Every part of the run (its fields, its containers, its
    // record contexts, its report) reads them from the run's view of the context (GetRunContext), never
    // from the context itself, so that a change of the context's settings reaches only the next run.
    CQrAlgorythm(CQr2InputResult* context, QrAnalysisSettings settings);
    explicit CQrAlgorythm(CQr2InputResult* context);
    ~CQrAlgorythm() override;
    CQrAlgorythm(const CQrAlgorythm&) = delete;
    CQrAlgorythm& operator=(const CQrAlgorythm&) = delete;

    // ---- the run ----
    // The formula container's constant laws and field marks; called once right after construction, before
    // Run. Answers the formula container's answer (0 without a formula container).
    int FindConstantLaws();
    int Run();
    int Finish();
    int RunSearchIteration();
    int SearchStep();
    int PruneRules();
    int BeginDeviationPass();
    int EndSearch();
    int RewindTempFiles();
    void FreeWorkTables();
    void BuildRuleIndex();
    // Empties the context's hidden-rules table and lets both containers add their field dependencies.
    void CollectFieldDependencies();
    // Gives the value-dependency table the context's minimum number of cases and lets both containers
    // register their rules' value dependencies in it.
    void CollectValueDependencies(CQrValueDependencyTable& table);

    // ---- record passes ----
    // The pass on the worker pool, as independent jobs: the if-then tables counted by runs of records
    // (each run into its own count copy, added up afterwards), the formula work by its parts. The result
    // is that of the single-thread pass for any worker count.
    int RunParallelPass();
    // The if-then counting of a pass by a table counter on `workers` threads (the step's tables shared
    // out, every record read by every worker); formulaWork: the records the pass's formula jobs walked,
    // for the bar. 0 on a cancel or a failure.
    int CountSharedTables(int workers, uint64_t formulaWork);
    int RunSingleThreadPass();
    // False when neither container has anything to count in the coming pass: it is then not walked.
    bool PassHasRecordWork() const;
    // Rewinds the stores and makes their last section readable for the store walkers of a parallel pass.
    void PrepareStoreWalks();
    struct PassJob;
    // One job on a worker with its own store walker and condition cache; 0 when it stopped (failed set
    // when a container failed).
    int RunPassJob(CQrWorker& worker, const PassJob& job, uint64_t totalWork, std::atomic<bool>& failed);

    // ---- deviation pass ----
    int RunDeviationPass();
    // Every rule of both containers sees every record, on the worker pool: each job takes a share of the
    // rules and walks all records in order (CheckEveryRuleOnEveryRecord when the run settings ask for it).
    int CheckAllRecords();
    struct CheckRule;
    struct CheckJob;
    int RunCheckJob(CQrWorkerPool& pool, const std::vector<CheckRule>& rules, const CheckJob& job,
                    std::atomic<bool>& failed);
    // The deviation pass's check record by record on one thread, every rule on every record.
    int CheckEveryRuleOnEveryRecord();
    // Grades every record into the deviation summary (and the value-part stores), the records shared
    // among the workers in runs whose findings are taken in record order.
    int BuildRecordSummaries();
    struct GradeShared;
    struct GradeJob;
    int GradeRecords(CQrWorkerPool& pool, const GradeShared& shared, GradeJob& job);
    void BuildValueFindings();
    int ScanRareValues(const std::vector<uint16_t>& fieldMap);
    int RebuildDeviationSummary();
    // The shown level of an entry with the rules the hidden-rules table lets through (the others marked
    // hidden).
    void ReevaluateSummary(CQrRecordSummary& entry);
    // The level an entry has through the rules it does not mark hidden.
    double GetKeptRulesLevel(const CQrRecordSummary& entry) const;
    // Every entry's shown level from the hidden marks it carries, the table left aside (a document read
    // from its file brings the marks as they were saved); then the summary is prepared again.
    void RegradeByHiddenMarks();

    // ---- results in the document file (algorythm_results.cpp) ----
    // Writes or reads the run's rules, deviation summary and spelling findings; a damaged piece throws the
    // archive exception after the partly read rules were released. Answers 1.
    int SerializeResults(CArchive& ar);
    // The results tag of the document being read: below 56 the deviation summary holds no values.
    void SetResultsTag(uint32_t tag) { m_nResultsTag = tag; }

    // ---- the run report (run_report.cpp) ----
    int PrintReport(CQrPrintInfo& target, CQrPrintInfo* indexTarget);
    int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry);
    int PrintOneRule(CQrPrintInfo& target, CQrLaw& law);
    CColumnString PrintReportHeader(CQrPrintInfo& target);
    CColumnString PrintSettings(CQrPrintInfo& target);
    CColumnString PrintFieldList(CQrPrintInfo& target);
    // The values the reading could not read, each with its record, field, text and reason.
    void PrintUnreadValues(CQrPrintInfo& target);
    // The texts taken for codes of their fields and the rows of totals, one line each.
    void PrintUnreadCodes(CQrPrintInfo& target);
    // The end of the report's rule range minus its first rule.
    int GetReportRuleCount() const;

    // ---- the filtered deviation search (filtered_deviations.cpp) ----
    // Copies every record summary whose record passes the context's deviation filter into the filtered
    // summary. 0 when the first progress poll reports a cancel; a later cancel keeps what was copied.
    int FindDeviationsInSelectedSet();

    // ---- results ----
    int GetState() const { return m_nState; }
    int GetRuleCount() const;
    int GetIfThenRuleCount() const;
    int GetFormulaRuleCount() const;
    // After a cancel during the search: the rules of both kinds that Finish starts from (the rules of the
    // finished steps).
    int GetFinishedRuleCount() const;
    int GetIndexedRuleCount(int i) const;
    int GetTotalIndexedRuleCount() const;
    // The rule of a rule number; null when there is none.
    CQrLaw* GetLaw(uint32_t ruleNumber) const;
    uint32_t GetFormulaRuleBase() const;
    CQrContainer* GetIfThenContainer() const { return m_pQualContainer.get(); }
    CQrContainer* GetFormulaContainer() const { return m_pQuantContainer.get(); }
    CQr2InputResult* GetContext() const { return m_pContext; }
    // The settings the run started with.
    const QrAnalysisSettings& GetSettings() const { return m_run.Settings(); }
    // The context as the run sees it: the field list and progress of the context, the run's settings.
    CQrRunContext& GetRunContext() { return m_run; }
    int GetStepCountM() const { return m_nStepsM; }
    int GetStepCountL() const { return m_nStepsL; }
    int GetIterationNumber() const { return m_nIteration; }
    const CQrRecordContext& GetRecordContext() const { return m_record; }

    CQrDeviationsSummary& GetDeviationsSummary() { return m_deviations; }
    // The values of number and date fields the reading could not read (markers of missing values left
    // out): the deviation pass lists them in the summary, above the graded entries.
    // The recurring texts and rows of totals left out of them are named once each in the run report.
    void SetUnreadValues(CQrUnreadList values, std::vector<CQrUnreadCode> codes = {}) {
        m_unreadValues = std::move(values);
        m_unreadCodes = std::move(codes);
    }
    CQrDeviationsSummary& GetFilteredSummary() { return m_filteredDeviations; }
    CQrFieldHipDevRecSummary& GetValuePartStores() { return m_valueParts; }
    CSimilarQualValuesSummary& GetSpellingFindings() { return m_spelling; }

    // ---- deviation accessors ----
    CColumnString GetLawTextForRecord(const CQrRecordSummary& entry, CQrLaw& law);
    CColumnString GetDeviationRuleText(const CQrRecordSummary& entry);
    // The value a formula law expects on the entry's record, computed from the record's numbers; none when
    // the law is no formula or predicts nothing there.
    std::optional<double> GetExpectedFormulaValue(const CQrRecordSummary& entry, CQrLaw& law);
    // The number GetDeviationRuleText writes for an entry of one shown formula rule (unrounded); none
    // otherwise, and none for a value written as a date.
    std::optional<double> GetDeviationRuleNumber(const CQrRecordSummary& entry);
    int GetDeviationValueCode(const CQrRecordSummary& entry) const;
    void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const;

    // ---- what the deviation summary and the value-part stores read ----
    int GetFieldCount() const override;
    bool GetValueBounds(int field, uint16_t value, double& low, double& high,
                        double& tolerance) const override;
    bool GetExpectedBounds(const CQrRecordSummary& entry, uint32_t rule, double& low, double& high) override;
    uint32_t GetRuleExceptionCount(uint32_t rule) const override;
    uint8_t GetDeviationCaseLimit() const override;
    int GetThenFieldPosition(uint32_t rule) const override;
    double GetDeviationLevel(uint32_t rule, int occurrences, int groupSize, uint32_t recordNumber) override;

private:
    bool SetPercent(int percent);
    void IsNotCancelled();
    // Whether the lent progress dialog was cancelled (false without one).
    bool Cancelled() const;
    // From 86 percent on: pruning, the end of the search and the deviation pass (the end of Run and Finish).
    int CompleteRun();
    // The if-then or single-field rule of a position as the deviation pass reads it; null for other rules.
    CQrIfThenDeviationRule* GetIfThenRule(int position) const;
    // The field-list position of a formula law's first field; -1 when it has none.
    int GetFormulaFirstField(const CQrLaw& law) const;
    // Reads the record under the cursor into a record context as the needs flags say.
    void ReadRecord(const CQrOdbcValue& cursor, CQrRecordContext& record) const;
    void ReadRecord(CQrStoreWalker& walker, uint32_t i, CQrRecordContext& record) const;
    // The values of one record read apart from a pass, held for the record context that points into them.
    struct HeldRecord {
        std::vector<double> numbers;
        std::vector<uint16_t> codes, intervals;
        CQrRecordContext record;
    };
    // Record n (1-based) as the analysis read it: its numbers and codes from the run's stores while they are
    // kept; else its numbers read again from its texts as the source has them, each by its field as the
    // reading reads it (an empty value marked as missing). False when the record cannot be read.
    bool ReadHeldRecord(uint32_t n, HeldRecord& held);
    // The number of count tables of the if-then container; -1 when it has none to divide.
    int GetCountTableCount() const;
    double GetPassPercent(double r) const;

    CQr2InputResult* m_pContext;
    CQrRunContext m_run;  // the run's settings, handed to every part of the run
    std::unique_ptr<CQrContainer> m_pQualContainer;
    std::unique_ptr<CQrContainer> m_pQuantContainer;
    CQrRecordContext m_record;
    std::unique_ptr<CQrRecordConditionCache> m_cache;  // the condition cache of the driver's passes
    mutable std::vector<std::unique_ptr<CQrIfThenDeviationRule>> m_ruleViews;  // adapters by rule position
    int m_nIteration = 1;
    int m_nStepsM = 0;
    int m_nStepsL = 0;
    int m_bNeedsValueCodes = 1;
    int m_bNeedsNumbers = 1;
    std::atomic<int> m_nState{StateBuildFailed};  // workers set 7 when a container fails
    CQrDeviationsSummary m_deviations;
    CQrUnreadList m_unreadValues;                // until the deviation pass moves them into its summary
    std::vector<CQrUnreadCode> m_unreadCodes;    // for the run report
    CQrFieldHipDevRecSummary m_valueParts;
    CSimilarQualValuesSummary m_spelling;
    CQrDeviationsSummary m_filteredDeviations;
    CQrWorkerPool* m_pPool = nullptr;  // while Run runs
    uint32_t m_nResultsTag = 56;
};
