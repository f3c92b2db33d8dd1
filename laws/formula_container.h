// The formula-rule container: holds the formula rules of one analysis run and drives their discovery.
//
// Right after the run driver is built, FindConstantLaws marks the numeric fields that take part in the
// search and adds the constant laws (fields that are nearly always 0, 1 or one value). The driver then runs
// record passes: it hands every record to AddRecord, calls SearchStep after the pass and repeats while
// IsSearchOpen answers 1. The steps:
//
//   step 1   the pass keeps sample records (laws/formula_sample.h); the step finds exact lines,
//            hyperbolas and three-field identities in them (laws/formula_search.h), verifies each on all
//            sample rows and adds it
//   step 2   every law tests every record; the step prunes the laws (PruneFormulaRules) and prepares the
//            first batch of condition tables. A law that the sample rows showed to hold within the
//            tolerance but not exactly (laws/formula_near_lines.h) sums the records it fits in this pass
//            and gets the least-squares coefficients over them; when they differ from the sample's, one
//            more pass counts that law again before the pruning
//   later    phase 1: the condition sums tables add the records (laws/condition_sums.h) and the step fits
//            them; phase 2: the new laws test every record, each new line and hyperbola summing the
//            records it fits as a near law does (one more pass counts those whose refitted coefficients
//            differ), and the step prunes; phase 3: closed
//
// Afterwards the driver calls PruneRules and EndSearch, and CheckRecord for every record of the deviation
// pass. The pruning and the report of the formula rules section are laws/formula_pruning.h's; the
// container calls them from PruneFormulaRules (virtual, so a run may replace it), PruneRules and the print
// operations.
//
// Ownership: the container owns its laws, its work tables and the "Dummy" field; the analysis context and
// its fields are not owned. Threading: AddRecord, SearchStep and the search operations run on the one
// thread that drives the search (they change the sample table, the condition tables and the law list),
// except that the parts of a pass's record work (AddRecordParts) may be shared out among workers, each
// part to one worker; CheckRecord only lets the laws test the record, and a law takes no lock, so a driver
// that splits the deviation pass over workers gives each law to one worker at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "laws/condition_sums.h"
#include "laws/formula_near_lines.h"
#include "laws/formula_pruning.h"
#include "laws/formula_sample.h"
#include "laws/formula_search.h"
#include "laws/law_container.h"

class CQrQuantityField;
class CQrQuantityLawContainer;
class CQrRunContext;
struct CQrTargetFound;

// The formula container of a run: the empty container when the field list has at most one numeric field
// (numericCount) or when the rule-kind options "LinearB", "ParabolaB" and "MultiParamB" are all off.
std::unique_ptr<CQrLawContainer> QrMakeFormulaContainer(CQrInputResult* analysisContext, int numericCount);

// The most numeric fields the formula search takes. Its work tables hold an entry per ordered pair of
// numeric fields: the sums of the records of one condition (84 bytes a pair) and the sums and products of
// one sample record in the three-field search (24 bytes a pair, sorted). At 2,500 fields such a table
// takes about 525 MB; at 20,000 one table alone would need 34 GB.
constexpr int kQrMaxFormulaFields = 2500;

// Refuses a formula search over more numeric fields than it takes (numericCount: the numeric fields taking
// part), before any work table is made: throws CException with a text that names the limit. Nothing is
// refused when "LinearB", "ParabolaB" and "MultiParamB" are all off or numericCount is at most the limit.
void QrCheckFormulaSearchWidth(const CQrInputResult& analysisContext, int numericCount);

class CQrQuantityLawContainer : public CQrLawContainer, public CQrConditionFitHost {
    QR_DECLARE_DYNAMIC(CQrQuantityLawContainer)
public:
    static constexpr int kSampleRows = CQrBuildTable::kBaseRows;
    static constexpr int kLawLimit = 500000;
    // The deviations a law may show on the sample rows and still be kept.
    static constexpr int kSampleDeviations = 7;

    // numericCount: the number of numeric fields in the stores (the width of a record's numbers). When the
    // sample table cannot be made or the work is cancelled, the work tables are freed and searchOff is 1.
    // A run's container: its settings are the run's (the run's view of the analysis context, not owned).
    CQrQuantityLawContainer(CQrRunContext& run, int numericCount);
    // A container of its own: the analysis context's settings as they are when it is made.
    CQrQuantityLawContainer(CQrInputResult* analysisContext, int numericCount);
    ~CQrQuantityLawContainer() override;

    // ---- container operations -------------------------------------------------------------------------
    int PrintRules(CQrPrintInfo& target, int count) override;
    int AddRecord(const CQrRecordContext& record) override;
    // The record work of the current pass as independent parts that workers may share, each part reading
    // every record in order: the laws that test the records (step 2 and phase 2), the refitted laws that
    // count them again (the pass after step 2 or phase 2) or the row shares of the condition fields whose
    // sums the records add to (phase 1). 0 when the pass's work is one piece (the
    // sample of step 1, a continued search) or there is none: AddRecord then does it.
    int GetRecordPartCount() const;
    // The parts [first, end) of the current pass's work for one record; the parts [0, count) together do
    // what AddRecord does. Parts given to different threads touch disjoint laws and tables.
    int AddRecordParts(const CQrRecordContext& record, int first, int end);
    // Whether AddRecord does anything in the current pass: false when the pass has no law to test, no
    // condition sums to add and no sample to take (a test pass after fits that found no new law, a closed
    // search), so that the driver need not walk the records for it.
    bool HasRecordWork() const;
    // Every law tests the record; 0 at the first law that answers 0.
    int CheckRecord(const CQrRecordContext& record) override;
    // The law at position i tests the record, as CheckRecord does for every law; laws given to different
    // threads touch nothing in common.
    int CheckRecordLaw(int i, const CQrRecordContext& record) { return TestLawAt(i, record); }
    int SearchStep(int step) override;
    // Removes the dropped laws; frees the work tables once the search is closed and not cancelled.
    int EndSearch() override;
    int IsSearchOpen() override { return numericCount > 0 && qnTables.phase <= 2; }
    // Keeps only the laws that a finished test step verified over every record and pruned (none before the
    // first such step): the laws of the unfinished step have counts of part of the records, or none.
    void CloseCancelledSearch() override;
    int GetFinishedRuleCount() override { return IsSearchOpen() ? m_verifiedLawCount : GetRuleCount(); }
    int PruneRules() override;
    int PrintFieldStatistics(CQrPrintInfo& target) override;
    std::string GetSectionTitle() override { return QrFormulaSectionTitle(*this); }
    double GetResultPercent() override;
    // How much of the field list the condition fits have worked through, in percent.
    double GetCoveragePercent() const;
    void FreeRuleIndex() override { ruleIndex.Free(); }
    void BuildRuleIndex() override { ruleIndex.Build(*this); }
    int GetIndexedRuleCount() const override { return static_cast<int>(ruleIndex.GetLength()); }

    // The most laws the search makes; a step that adds a tenth of it leaves the remaining sample rows to
    // the next steps.
    virtual int GetLawLimit() const { return kLawLimit; }
    // The most candidate formulas the three-field search tests in one sample row, each value of the row
    // getting an equal share; a value made by more than its share ends the three-field search with a
    // message (kQrRowCandidateLimit).
    virtual uint64_t GetRowCandidateLimit() const { return kQrRowCandidateLimit; }

    // ---- the search -----------------------------------------------------------------------------------
    // Marks the fields and adds the constant laws; returns the number of fields of the field list.
    int FindConstantLaws();
    // Fields of mark 1 that are 0 in more than half of the sample rows get mark 2 and a constant law 0.
    void MarkMostlyZeroFields();
    // The search of the first step (and of later steps while sample rows remain); 0 on failure or cancel.
    int SearchFormulas();
    // Exact lines and hyperbolas of the sample rows; 0 when adding a law failed.
    int FindSampleLines();
    // The three-field search, sample row by sample row; 0 on failure or cancel.
    int BuildCombinationTable(int fieldCount);
    // Whether a law holds on the sample rows (at most 7 deviations, y not 0 in half of them).
    bool VerifyOnSampleRows(CQrQuantityLaw& law);
    // Whether VerifyOnSampleRows would refuse the three-field law that the canonical combination `found`
    // describes (law type `type`, term words flags1 and flags2), judged from the sample rows' numbers with
    // the record test's own prediction and tolerance, without making the law; false when the law would hold,
    // when a field it reads is not a numeric field of the list (the law is then made and verified) and
    // before PrepareSampleJudgement. The three-field search offers millions of candidates on a wide table,
    // and nearly all of them fail. Threads may ask at once.
    bool RefutedOnSampleRows(const CQrCombination& found, uint16_t type, int flags1, int flags2) const;
    // Takes what RefutedOnSampleRows reads of the fields (their positions, whether they read empty values
    // as 0, the result tolerance), for the search step that follows; the field list must not change
    // meanwhile.
    void PrepareSampleJudgement();
    // The pruning after every test pass; 0 on failure.
    virtual int PruneFormulaRules();
    // Before the conditional search: marks 0 every field that a law of one field (a constant) explains,
    // and ties together the fields of every law of two or more fields, and the fields of laws that share
    // one, so that the condition fits leave those pairs alone (IsPairLeftOut); false when cancelled.
    bool ExcludeFieldsOfLaws();
    // Keeps a correlation whose coefficient passes the accuracy level minus the tolerance; 1 unless the
    // append failed.
    int AddCorrelation(int firstField, int secondField, double coefficient);
    void FreeWorkTables();
    // A container read from a document is closed for searching.
    void SetLoadedState();
    // After a document's formulas are read: a line or hyperbola over all records leaves the records of the
    // formulas of the same kind and pair of fields under conditions to them, as it did in the run that
    // found them (the document holds those formulas, not the conditions left).
    void RestoreLeftConditions();

    // ---- what the condition fits ask (CQrConditionFitHost) ---------------------------------------------
    const CQrConditionContext& GetContext() const override;
    bool IsNotCancelled() override { return CQrLawContainer::IsNotCancelled(); }
    int GetNumericCount() const override { return numericCount; }
    int GetNumericPosition(int field) const override;
    int IsFieldUsed(int field) const override;
    int GetPairGroup(int conditionField, int field) const override;
    int GetCoefficientDigits() const override { return coefficientDigits; }
    double GetAccuracyLevel() const override;
    double GetTolerance() const override;
    // True for n < 5; else s / n - ln(m) * (1 - accuracy level) / ln(n) <= 1e-7.
    bool IsGoodSampleFit(uint32_t n, uint32_t m, double s) const override;
    // Whether the condition is on the law's result or argument field (such a law is not kept).
    bool ConditionOnOwnField(const CQrQuantityLaw& law, int conditionField) const;
    // Gives the law its condition and keeps it unless an equal law exists or the condition is on one of the
    // law's own fields: 1 when added or dropped, 0 when adding failed.
    int AddFittedLaw(std::unique_ptr<CQrQuantityLaw> law, int conditionField, int conditionValue) override;
    // The check of AddFittedLaw for a condition's two-field laws on a worker (laws of other kinds are left
    // to AddFittedLaw); PrepareLawScreen brings the two-field law buckets up to date first.
    void PrepareLawScreen() override;
    void ScreenConditionLaws(std::vector<CQrFittedLaw>& laws) const override;
    int AddScreenedLaw(CQrFittedLaw& fitted) override;
    CQrLawContainer& GetLawContainer() override { return *this; }
    // The run's worker count (engine/worker_pool.h): the condition fits and the three-field search of a
    // sample row are shared out among that many threads.
    int GetWorkerCount() const override;

    // ---- members --------------------------------------------------------------------------------------
    CQrQuantityField* GetDummyField() const { return m_dummy.get(); }
    CQrQuantityField* GetNumericField(int field) const;
    CQrQuantityLaw* GetFormulaLaw(int i) const;
    // The field list's size as the search sees it.
    int GetFieldCount() const;

    int numericCount = 0;
    std::vector<std::unique_ptr<CQrCorrelation>> correlations;
    std::unique_ptr<CQrBuildTable> buildTable;
    CQrFieldsQnTables qnTables;
    std::vector<int> fieldPositions;  // per field of the list: its position among a record's numbers, or -1
    int coefficientDigits = 4;
    int nextSampleRow = 0;
    int searchContinues = 0;
    int stepStartLawCount = 0;
    int rowStartLawCount = 0;
    std::vector<uint8_t> fieldMarks;  // per field: 0 not searched, 1 searched, 2 searched with a constant law
    std::vector<int> lawGroups;       // per field: the group of fields the laws tie it into, or -1
    int currentSampleRow = -1;
    int markedFieldCount = 0;
    CQrFormulaRuleIndex ruleIndex;  // report order (the report builds it)

private:
    // Two-field laws (types 33 to 36) are the same law only when they have the same type and the same pair
    // of fields in either order, so the duplicate check of a fitted law looks only at the laws of its bucket
    // instead of every law: the condition fits add tens of thousands of laws on tables with many numeric
    // fields. The buckets hold positions and are rebuilt when a law has left its position.
    // A conditional law can only be the same as a law of its own condition or an unconditional one, so
    // each bucket is also split by condition: the check of a fitted law of one condition reads the laws of
    // that condition and the unconditional ones, not those of every other condition of the same pair.
    bool FindSameTwoFieldLaw(const CQrQuantityLaw& law);
    // Files the laws not yet in the buckets (after trimming those that have left their positions).
    void IndexTwoFieldLaws();
    // Whether a law in the buckets is the same as the two-field law.
    bool HasSameIndexedLaw(const CQrQuantityLaw& law) const;
    static uint64_t TwoFieldKey(const CQrQuantityLaw& law);
    struct ConditionKey {
        uint64_t fields;
        int32_t conditionField;
        int32_t conditionValue;
        bool operator==(const ConditionKey&) const = default;
    };
    struct ConditionKeyHash {
        size_t operator()(const ConditionKey& k) const {
            return std::hash<uint64_t>()(
                k.fields * 0x9E3779B97F4A7C15ull ^
                (uint64_t(uint32_t(k.conditionField)) << 32 | uint32_t(k.conditionValue)));
        }
    };
    // The bucket keys of a law (fields 0 for a law that is no two-field law).
    static ConditionKey BucketKeyOf(const CQrQuantityLaw& law);
    // After laws have left their positions: takes out of the buckets the positions from the first one
    // whose law's key is no longer the key it was filed under (the laws before it keep their positions
    // when only later laws were removed, as the condition batches remove only their own new laws).
    void TrimTwoFieldBuckets();
    std::unordered_map<uint64_t, std::vector<int>> m_twoFieldBuckets;
    std::unordered_map<ConditionKey, std::vector<int>, ConditionKeyHash> m_twoFieldConditionBuckets;
    std::vector<ConditionKey> m_twoFieldKeys;  // per position in the buckets: the key it was filed under
    int m_twoFieldIndexed = 0;      // laws [0, m_twoFieldIndexed) are in the buckets
    uint64_t m_twoFieldLayout = 0;  // the container's layout the buckets were made for

    class RowSearch;
    // Takes the verified laws of a sample row's targets in order, as the one-thread search did: each law
    // unless the law limit is reached or the step already holds the same law; false when adding failed, a
    // law could not be made or a target's search was cancelled.
    bool TakeFound(std::vector<CQrTargetFound>& found);

    // A law of the near sample search (or a new line or hyperbola of a condition batch): its least-squares
    // sums over the records it fits in step 2 (or the batch's counting pass).
    struct NearRefit {
        CQrQuantityLaw* law;
        CQrNearLawRefit sums;
    };
    // The new laws of a batch ([firstNewLaw, size) when they were placed, at the container's layout then)
    // in runs of laws of one condition, placed before the batch's counting pass, so that the pass tests a
    // record only with the laws whose condition holds on it; TestNewLaws tests laws [first, end) so, or one
    // by one when the runs are not those of the laws as they stand.
    struct ConditionRun {
        int begin;
        int end;
        int32_t field;
        int32_t value;
    };
    std::vector<ConditionRun> m_conditionRuns;
    int m_runsFirst = -1;
    int m_runsEnd = -1;
    uint64_t m_runsLayout = ~uint64_t{0};
    void PlaceConditionRuns();
    int TestNewLaws(const CQrRecordContext& record, int first, int end);
    // Law i tests the record; in step 2 a near law also sums the record when it fits.
    int TestLawAt(int i, const CQrRecordContext& record);
    // Finds the near laws' positions once the search step has settled the law list.
    void PlaceNearRefits();
    // Makes every new line and hyperbola of a condition batch a law refitted like a near law: the fits under
    // a condition take all its records, those that break the law too, so its coefficients are fitted again
    // over the records it fits in the batch's counting pass.
    void PlaceConditionRefits();
    // Frees the refit list and its positions (a batch's may hold millions of entries).
    void FreeRefitLists();
    // Gives each near law its coefficients fitted over the records it fitted; true when some changed, and
    // those laws' counts start again for the recount pass. Only the changed laws stay in the refit list.
    bool RefitNearLaws();
    // The recount pass: refitted laws [first, end) of the list test the record; a run of laws under one
    // condition that does not hold on the record is passed over whole. 0 at the first that answers 0.
    int RecountRefits(const CQrRecordContext& record, int first, int end);

    // Pass 1: the record's sample codes and score, offered to the sample table.
    int AddSampleRecord(const CQrRecordContext& record);
    // Laws from `first` on test the record; 0 at the first that answers 0.
    int TestLaws(const CQrRecordContext& record, int first);
    // The phase-2 step (and step 2).
    int EndTestStep();
    std::vector<CQrSearchField> SearchFields() const;
    // A record view over sample row r for a law's record test.
    CQrRecordContext SampleView(int r) const;
    int AddConstantLaw(CQrQuantityField& field, double value);

    std::vector<NearRefit> m_nearRefits;
    std::vector<int> m_nearRefitOf;  // per law position in step 2: its entry in m_nearRefits, or -1
    bool m_recountPass = false;      // the current pass counts the refitted near laws again

    // One formula, one rule: a two-field formula found under several conditions is counted over all records
    // once the conditions are searched (one more counting pass). Any other formula under a condition whose
    // result is one of its two fields (another line where a category has another value, a parabola, a
    // hyperbola, a constant) stays when at least the minimum cases of the records it fits are records the
    // formula over all records misses; the formula over all records then leaves that condition's records to
    // it. When the formula over all records fits at least the accuracy level less the tolerance of the rest,
    // missing at most twice the share the level allows, and fits as well the records of the rest where no
    // copy's condition holds (unless it misses fewer than the minimum cases there), it is kept once over
    // all records with the accuracy it has there, and its copies under conditions go, with the lines and
    // hyperbolas of its two fields under conditions that it covers; otherwise the copy of the most records
    // stays, and another copy only when at least the minimum cases of the records it fits lie outside that
    // copy's condition (a copy under a condition that holds within the other's, as a narrow interval of a
    // field that follows the category, goes). So a group of records no formula was found for (its own line
    // fits too few of them) is left unjudged, as the copies leave it, not listed whole by the formula over
    // all records.
    enum class MergeState { NotYet, Counting, Done };
    MergeState m_mergeState = MergeState::NotYet;
    // Counts of the formula over all records on the records where one set of the other formulas' conditions
    // holds.
    struct MergedTally {
        uint32_t cases = 0, reported = 0, minor = 0;
    };
    struct MergedFormula {
        CQrQuantityLaw* law;                  // the formula over all records, at the end of the container
        std::vector<CQrQuantityLaw*> copies;  // its copies under conditions, the copy of most records first
        // Per copy, the records of the counting pass the formula fits under its condition but not under the
        // first copy's.
        std::vector<uint32_t> outside;
        // The other formulas under conditions whose result is one of the two fields, most records first (at
        // most 64); further ones that are lines or hyperbolas of the two fields go with the copies when the
        // formula over all records stays.
        std::vector<CQrQuantityLaw*> others, untracked;
        // Per other formula, the records of the counting pass it fits and the formula over all records
        // does not.
        std::vector<uint32_t> uncovered;
        // By the set of other formulas whose condition holds on the record (bit k: others[k]): over every
        // record counted, and over those where no copy's condition holds.
        std::map<uint64_t, MergedTally> tallies, beyondCopies;
    };
    std::vector<MergedFormula> m_merged;
    int m_mergedFirst = 0;  // the position of the first formula over all records while they are counted
    // Adds the formula over all records of every formula found under several conditions and readies their
    // counting pass; false when there is none (or adding failed: `failed`).
    bool StartMergedFormulas(bool& failed);
    // After their counting pass: keeps each formula over all records or its copies, as said above.
    void SettleMergedFormulas();
    // Their counting pass: laws [first, end) of the container test the record.
    int CountMergedFormulas(const CQrRecordContext& record, int first, int end);
    // The laws before this position were verified over every record and pruned by the last finished test
    // step; the laws after it belong to the step under way.
    int m_verifiedLawCount = 0;

    // A field as the record test of a law reads it in the sample rows (RefutedOnSampleRows).
    struct SampleRead {
        bool numeric = false;    // a numeric field of the list ("Dummy" too)
        int position = -1;       // its position among a record's numbers
        bool emptyAsValue = false;
        double tolerance = 0;    // the relative tolerance of the field as a result
    };
    // Per field of the list; the last entry is the "Dummy" field (the index -1 of a combination).
    std::vector<SampleRead> m_sampleReads;
    const SampleRead& SampleReadOf(int field) const {
        return m_sampleReads[field < 0 ? m_sampleReads.size() - 1 : static_cast<size_t>(field)];
    }

    CQrQuantityLawContainer(CQrInputResult* analysisContext, CQrRunContext* run, int numericCount);

    std::unique_ptr<CQrRunContext> m_ownRun;  // the settings of a container made without a run
    CQrRunContext* m_run = nullptr;           // where the search reads its settings; null without a context
    std::unique_ptr<CQrQuantityField> m_dummy;
    std::vector<uint8_t> m_sampleCodes;  // the column codes of the record being offered to the sample table
};
