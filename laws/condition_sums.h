// Condition sums tables and least-squares fits: the search for two-field formulas that hold only among the
// records sharing one value of a further field ("if g is p, then y = 3x + 1").
//
// The formula container works through the conditions (field = value code, or numeric field = interval code)
// in batches, the fields in an order of their own (categories first, see OrderConditionFields). For each
// condition of a batch CQrCondQnTable keeps, over one record pass, the sums of every ordered pair of numeric
// fields that can still give a law under it (CQrConditionFitHost::GetPairGroup) over the records of the
// condition (cell (a, b): x is field a's value, y field b's) and a small sample of those records (a
// condition without such a pair gets no tables); afterwards it screens the fields, keeps the correlated
// pairs and fits lines, parabolas and hyperbolas to the sums. A fitted law carries the mean of its result
// over the condition's records as the value its counting pass compares it with (a law that fits no more
// records than that one value goes in the pruning). Every fitted law goes to the container
// through CQrConditionFitHost::AddFittedLaw, which gives it its condition and keeps it unless an equal law
// is already there.
//
// A batch holds at most 999,999 cells (10 doubles and a count each, about 84 MB) but always at least its
// first condition, so that a field list with 1,000 or more numeric fields still moves on.
//
// Threading: a batch's tables get their memory on the host's workers, a table each. The conditions of a
// batch are fitted at the same time on the workers (each condition's tables by one worker, or, when the
// batch has fewer conditions than the workers can share, its curves in parts of its rows, whose laws are
// put back in row order; the host's questions are asked from all of them); each condition's laws are then
// checked against the host's laws on a worker (CQrConditionFitHost::ScreenConditionLaws) and handed to
// the host on the thread that runs the formula search, condition by condition in the batch's order, so the
// laws do not depend on the worker count. In the counting pass of a batch's laws a record is tested only
// with the laws whose condition holds on it. During a record pass
// the work of a batch may be shared out among workers in parts (CQrFieldsQnTables::AddRecordParts), a part
// being the rows of one field's tables (each cell, and each condition's sample, filled by one worker,
// record by record in order, so that every sum is the same for any split).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/zeroed_block.h"
#include "laws/formula_sample.h"
#include "model/condition_record.h"

class CQrConditionContext;
class CQrField;
class CQrLawContainer;
class CQrQuantityLaw;

// The budget of one batch of condition tables, in cells (a cell per ordered pair of numeric fields).
constexpr uint32_t kQrConditionBatchCells = 999999;

// The most laws the fits of one condition may offer: a condition of a few records over thousands of
// numeric fields fits millions of curves that its records cannot tell from chance, each of which would be
// tested on every record. A condition whose fits offer more ends the conditional search (see
// CQrFieldsQnTables::FitConditionTables).
constexpr uint64_t kQrConditionLawLimit = 1000000;

// The most laws the fits of all the conditions of a search may offer together. Each condition of a table of
// few records over many numeric fields stays under the limit above and still fits curves by the hundred
// thousand, so the work grows with the cube of the fields (a condition per value, the pairs of fields per
// condition) while nothing it finds can be told from chance. The condition whose laws would carry the total
// past this budget ends the conditional search as the limit does.
constexpr uint64_t kQrConditionLawBudget = 4000000;

// The pair group of a field none of whose pairs is fitted under a condition
// (CQrConditionFitHost::GetPairGroup).
constexpr int kQrAllPairsLeftOut = -2;

// Solves a 3 x 3 linear system given as twelve doubles: the matrix row by row, then the right-hand side.
// Cramer's rule with the determinant expanded along the first row; the solution replaces the first three
// doubles. A determinant within 1e-7 of 0 gives 0, 0, 0.
void SolveLinearSystem3(double block[12]);

// A law fitted to one condition's sums, kept until the host takes it; the law carries its condition
// (CQrQuantityLaw::SetCondition), as a batch may hold millions of them. `screened`: the host has already
// checked it against its laws and those before it in its condition's list (CQrConditionFitHost::
// ScreenConditionLaws), so that taking it only appends it.
struct CQrFittedLaw {
    std::unique_ptr<CQrQuantityLaw> law;
    bool screened = false;
};

// What the condition fits need of the formula container.
class CQrConditionFitHost {
public:
    virtual ~CQrConditionFitHost() = default;

    // The analysis context: field list, record count, minimum number of cases, rule-kind options.
    virtual const CQrConditionContext& GetContext() const = 0;
    // The lent progress dialog's answer; false stops the work.
    virtual bool IsNotCancelled() = 0;
    // The number of numeric fields (the width of a record's numbers) and a field's position among them.
    virtual int GetNumericCount() const = 0;
    virtual int GetNumericPosition(int field) const = 0;
    // The field's search mark: 0 not searched, 1 searched, 2 searched and explained by a constant law.
    virtual int IsFieldUsed(int field) const = 0;
    // The group of a field's pairs that are left out of the fits under a condition on `conditionField` (-1
    // none): -1 when none of its pairs is, a group number g >= 0 when its pairs with the other fields of
    // group g are, kQrAllPairsLeftOut when every pair of it is. The groups are those of the formula laws
    // found before the conditional search (one law holds both fields, or laws holding each share fields);
    // under an interval of a numeric field every field of such a law is left out whole (a narrow interval
    // of one field of a formula makes a spurious curve of its others).
    virtual int GetPairGroup(int conditionField, int field) const {
        (void)conditionField;
        (void)field;
        return -1;
    }
    // Whether the pair of fields is left out of the fits under a condition on `conditionField`, by their
    // groups: the condition sums add nothing for such a pair.
    bool IsPairLeftOut(int conditionField, int first, int second) const {
        const int a = GetPairGroup(conditionField, first);
        const int b = GetPairGroup(conditionField, second);
        return a == kQrAllPairsLeftOut || b == kQrAllPairsLeftOut || (a >= 0 && a == b);
    }
    // Decimal digits of fitted coefficients.
    virtual int GetCoefficientDigits() const = 0;
    // The analysis context's accuracy level and tolerance.
    virtual double GetAccuracyLevel() const = 0;
    virtual double GetTolerance() const = 0;
    // Whether a curve fits its sample rows well enough: rows r, cases c, sum of relative deviations s.
    virtual bool IsGoodSampleFit(uint32_t rows, uint32_t cases, double sum) const = 0;
    // Gives a fitted law its condition and keeps it unless an equal law exists (an invalid law, and a law
    // whose condition is on its own result field, are refused). 1 when added or dropped, 0 when adding
    // failed.
    virtual int AddFittedLaw(std::unique_ptr<CQrQuantityLaw> law, int conditionField, int conditionValue) = 0;
    // The same decision as AddFittedLaw's, taken for a whole condition's laws on a worker, so that the
    // laws of a batch's conditions are checked at the same time: called once before the batch's laws are
    // screened, PrepareLawScreen readies what ScreenConditionLaws reads; ScreenConditionLaws (called on
    // several threads at once, each with the laws of another condition, while the host adds no law) drops
    // (resets) the laws it can decide that AddFittedLaw would refuse, given the
    // laws of the list before them that it would keep, and marks the others `screened`; a law left
    // unscreened goes through AddFittedLaw. AddScreenedLaw appends a screened law: 1 when added (or
    // dropped for want of room), 0 when adding failed. By default nothing is screened.
    virtual void PrepareLawScreen() {}
    virtual void ScreenConditionLaws(std::vector<CQrFittedLaw>& laws) const { (void)laws; }
    virtual int AddScreenedLaw(CQrFittedLaw& fitted) { return AddFittedLawOf(fitted); }
    // Offers the law of the list to AddFittedLaw with the condition it carries.
    int AddFittedLawOf(CQrFittedLaw& fitted);
    // The formula container's laws.
    virtual CQrLawContainer& GetLawContainer() = 0;
    // How many threads the fits of a batch's conditions may run on at the same time.
    virtual int GetWorkerCount() const { return 1; }
    // The most laws the fits of one condition may offer.
    virtual uint64_t GetConditionLawLimit() const { return kQrConditionLawLimit; }
    // The most laws the fits of all the conditions of the search may offer together.
    virtual uint64_t GetConditionLawBudget() const { return kQrConditionLawBudget; }
};

// The fields a record of the condition sums is read by: every field with a numeric position, in field-list
// order, with its search mark, its empty-as-value flag and its pair group under the conditions of one
// field. Gathered once per batch and condition field (the marks do not change during its record pass).
struct CQrFitColumns {
    struct Column {
        int position;      // among a record's numbers
        bool used;         // the search uses the field (its mark is not 0)
        bool emptyCounts;  // an empty value reads as 0 and counts
        int group;         // CQrConditionFitHost::GetPairGroup: the pairs whose sums are not added
    };
    std::vector<Column> columns;
    // Whether some pair of used fields is summed: a condition whose columns have none adds no record.
    bool anyPair = false;

    static CQrFitColumns Of(CQrConditionFitHost& host, int conditionField = -1);
};

// A pair of correlated fields of one condition (field-list positions) with |r|.
struct CQrConditionCorrelation {
    int firstField = -1;
    int secondField = -1;
    double coefficient = 0;
};

// The sums of one condition.
class CQrCondQnTable {
public:
    // One cell: the sums over the records of the condition in which both fields count.
    struct Cell {
        double sumX = 0;  // after FindCorrelations: the mean of x
        double sumY = 0;  // after FindCorrelations: the mean of y
        double sumXY = 0;
        double sumXX = 0;
        double sumYY = 0;
        double sumXXX = 0;
        double sumXXXX = 0;
        double sumYXX = 0;
        double sumXdivY = 0;  // only records with y not within 1e-7 of 0
        double sumInvYY = 0;  // 1 / y^2, the same records
    };

    CQrCondQnTable(int numericCount, uint32_t recordCount);

    // The cells, count table and sample; false when the memory cannot be had.
    bool AllocateTables();
    void FreeTables();
    bool HasTables() const { return !m_arrCells.empty(); }

    // The work arrays of adding a record, one entry per numeric position; one per thread.
    struct RecordWork {
        struct YTerms {
            int position;
            int group;
            double y, yy, inverse, inverseSquare;
        };
        std::vector<uint8_t> codes;
        std::vector<int> xFields;
        std::vector<int> yFields;
        std::vector<YTerms> yTerms;
        std::vector<int> yGroups;  // per entry of yFields: its column's pair group
        std::vector<int> xGroups;  // per entry of xFields
        uint32_t records = 0;      // records added with these arrays (the cancel is asked once per block)
    };

    // Adds one record that satisfies the condition; false when the run was cancelled.
    bool AddRecord(const CQrRecordContext& record, CQrConditionFitHost& host, const CQrFitColumns& columns);
    // Adds the record to the cells of the rows (x positions) [firstRow, endRow) only, and to the sample
    // when firstRow is 0: the parts of a record's rows may be added on different threads at once, each
    // with work arrays of its own; together they add what AddRecord adds.
    bool AddRecordRows(const CQrRecordContext& record, CQrConditionFitHost& host,
                       const CQrFitColumns& columns, int firstRow, int endRow, RecordWork& work);
    bool AddRecord(const CQrRecordContext& record, CQrConditionFitHost& host) {
        return AddRecord(record, host, CQrFitColumns::Of(host));
    }
    // Copies the container's marks and clears the fields whose sample values hardly vary.
    void ScreenFields(CQrConditionFitHost& host);
    // Turns the sums of the marked pairs into means and keeps the correlated pairs; false on cancel.
    bool FindCorrelations(CQrConditionFitHost& host, int conditionField = -1);
    // Lines through the correlated pairs; false on cancel or a failed add.
    bool FitLinear(CQrConditionFitHost& host, int conditionField, int conditionValue);
    // Parabolas and hyperbolas of every ordered pair of marked fields whose first field lies in
    // [firstField, endField) (field-list indexes), in pair order; false on cancel or a failed add.
    bool FitCurves(CQrConditionFitHost& host, int conditionField, int conditionValue, int firstField = 0,
                   int endField = std::numeric_limits<int>::max());

    const Cell& GetCell(int a, int b) const { return m_arrCells[Index(a, b)]; }
    uint32_t GetCount(int a, int b) const { return m_arrCounts[Index(a, b)]; }
    // The condition's sample records (15 rows spread over its first records).
    const CQrBuildTable& GetSample() const { return *m_pSample; }
    const std::vector<uint8_t>& GetCandidateMarks() const { return m_arrMarks; }
    const std::vector<CQrConditionCorrelation>& GetCorrelations() const { return m_arrCorrelations; }

private:
    size_t Index(int a, int b) const {
        return static_cast<size_t>(a) * static_cast<size_t>(m_nNumeric) + static_cast<size_t>(b);
    }
    void AddCorrelation(int i, int j, double coefficient, const CQrConditionFitHost& host);
    bool FitParabola(CQrConditionFitHost& host, int i, int j, int conditionField, int conditionValue);
    bool FitHyperbola(CQrConditionFitHost& host, int i, int j, int conditionField, int conditionValue);
    // Sum of relative deviations of the sample rows from the parabola; rows counted in `rows`.
    double CheckParabolaSample(const double c[3], int a, int b, bool yEmptyAsValue, uint32_t& rows) const;
    // The same for x = k / y; false when a row with x not 0 has y within 1e-7 of 0.
    bool CheckHyperbolaSample(double k, int a, int b, uint32_t& rows, double& sum) const;

    // n elements whose zero bytes are their zero value, allocated zeroed (common/zeroed_block.h): a
    // batch's tables are made at once, and their pages are first written by the workers that add the
    // records.
    template <typename T>
    class ZeroedArray {
    public:
        void Allocate(size_t n) {
            m_block.reset(static_cast<T*>(QrAllocateZeroed((n > 0 ? n : 1) * sizeof(T))));
            if (!m_block) throw std::bad_alloc();
            m_size = n;
        }
        void Free() {
            m_block.reset();
            m_size = 0;
        }
        bool empty() const { return m_size == 0; }
        T& operator[](size_t i) { return m_block[i]; }
        const T& operator[](size_t i) const { return m_block[i]; }

    private:
        std::unique_ptr<T[], QrZeroedBlockFree> m_block;
        size_t m_size = 0;
    };

    int m_nNumeric;
    uint32_t m_nRecordCount;
    ZeroedArray<Cell> m_arrCells;
    ZeroedArray<uint32_t> m_arrCounts;
    std::unique_ptr<CQrBuildTable> m_pSample;
    std::vector<CQrConditionCorrelation> m_arrCorrelations;
    std::vector<uint8_t> m_arrMarks;
    using YTerms = RecordWork::YTerms;
};

// The condition tables of one field: table k stands for the condition "field has value index first + k".
class CQrFieldQnTables {
public:
    CQrFieldQnTables(int field, int firstValue) : m_nField(field), m_nFirstValue(firstValue) {}

    // The columns its records are read by (the pair groups under a condition on this field).
    CQrFitColumns columns;

    int GetField() const { return m_nField; }
    int GetFirstValue() const { return m_nFirstValue; }
    int GetTableCount() const { return static_cast<int>(m_arrTables.size()); }
    CQrCondQnTable& GetTable(int k) { return *m_arrTables[static_cast<size_t>(k)]; }
    void Append(std::unique_ptr<CQrCondQnTable> table) { m_arrTables.push_back(std::move(table)); }

private:
    int m_nField;
    int m_nFirstValue;
    std::vector<std::unique_ptr<CQrCondQnTable>> m_arrTables;
};

// One batch of condition tables, with the cursors that carry the conditional search over the batches.
class CQrFieldsQnTables {
public:
    // Builds the next batch; 1 (also when no condition is left), 0 when memory failed or on cancel.
    int BuildConditionTables(CQrConditionFitHost& host);
    // Adds one record of the search pass to the batch; 0 when cancelled.
    int AddRecord(const CQrRecordContext& record, CQrConditionFitHost& host) {
        return AddRecordParts(record, host, 0, GetPartCount());
    }
    // The record work of a pass in parts: part p is the rows (x positions) share p % R of the tables of
    // the batch's field p / R, R row shares per field, so that a batch of few fields still has work for
    // every worker.
    int GetPartCount() const;
    // Adds one record to the parts [first, end) of the batch only (no cell is in two parts; a part is
    // touched by one thread at a time); 0 when cancelled.
    int AddRecordParts(const CQrRecordContext& record, CQrConditionFitHost& host, int first, int end);
    // Screens, correlates and fits every condition of the batch, freeing each condition's tables once
    // fitted, then resets the counts of the new laws and simplifies them; 0 when cancelled or when adding a
    // law failed. A condition whose fits offer more laws than the host's limit ends the conditional
    // search: the laws of the conditions before it are taken, its own and those of the batch's later
    // conditions are not (the same for every worker count), no further batch is built, and the user is
    // told which limit was met. So does a condition whose laws would carry those offered by all the
    // conditions taken so far past the host's budget.
    int FitConditionTables(CQrConditionFitHost& host);
    // Lets every law from firstNewLaw on test the record, in order; 0 on cancel or when a law answers 0.
    int TestNewLaws(const CQrRecordContext& record, CQrLawContainer& container) const;
    // Ends the pass of every law from firstNewLaw on; 0 on cancel or when a law answers 0.
    int EndPassNewLaws(CQrLawContainer& container, int phase) const;
    // Replaces every new law that has a simpler form by that form (with the old law's condition), unless a
    // new law of that condition is already the same law; the replaced laws are removed. 0 when adding a
    // simpler law failed, or on cancel (the laws are then left part simplified: a cancelled search drops
    // the batch's laws).
    int SimplifyNewLaws(CQrLawContainer& container) const;
    // Deletes the batch.
    void Clear() { m_arrSets.clear(); }
    // -1 while no formula rule kind is on or no condition is left, else the fields of the current batch as
    // a percentage of the field list (the run shows the coverage then).
    double GetResultPercent(const CQrConditionContext& context) const;
    // The fields whose conditions were fitted or are being fitted, as a percentage of the field list.
    double GetCoveragePercent(const CQrConditionContext& context) const;

    int GetSetCount() const { return static_cast<int>(m_arrSets.size()); }
    CQrFieldQnTables& GetSet(int i) { return *m_arrSets[static_cast<size_t>(i)]; }
    // The number of conditions in the batch.
    int GetConditionCount() const;

    // The conditional search takes the fields in an order of their own (OrderConditionFields), so that the
    // conditions the law budget reaches do not depend on the column order.
    int fieldCursor = 0;  // how many fields of that order have had their condition tables built
    int valueCursor = 0;  // the next value index of that field
    int firstNewLaw = 0;  // container position of the first law of the current batch
    uint64_t offeredLaws = 0;  // laws offered by the fits of the conditions taken so far
    int phase = 1;        // 1 adding records, 2 testing the new laws, 3 no condition left

private:
    // Parts the record work of a batch is cut into at least (row shares of its fields).
    static constexpr int kRecordParts = 32;
    // Chooses the row shares per field of the batch just built.
    void SplitRows(int numeric);
    // The order the fields' conditions are searched in: the conditions of categorical fields, where a
    // formula under a condition is likeliest, before the intervals of numeric fields, and a field of fewer
    // conditions before one of more, fields alike by name.
    void OrderConditionFields(const CQrConditionContext& context);
    // The names of the fields whose conditions are not searched when the search stops at a condition on
    // `field`: it and the fields after it in the search order.
    std::string UnsearchedFields(const CQrConditionContext& context, int field) const;
    std::vector<int> m_fieldOrder;

    std::vector<std::unique_ptr<CQrFieldQnTables>> m_arrSets;
    int m_nRowParts = 1;      // row shares per field
};

// The record's value index of a condition field: the value code of a categorical field (none for the
// empty value unless it counts as a value, none for a value part), the interval code of a numeric field
// (none when missing). -1 for none.
int QrConditionValueIndex(const CQrField& field, const CQrRecordContext& record);
