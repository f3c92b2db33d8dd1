// Count tables: how if-then rules are found. For one step of the search the if-then container makes a set
// of tables; one record pass lets every table count the current record; then each table turns its counts
// into rules, hands them to the container and, for every rule that does not hold in all its cases, records
// the values in which records break it.
//
// - CQrFieldsTable: the conditions of two fields against each other; finds rules with one If condition and
//   proposes the two-condition conjunctions of the next steps.
// - CQrFieldAndCondTable: one field's conditions against a range of the container's conjunctions; finds
//   rules whose If part is a conjunction of two to six conditions.
//
// Layout: the counters of a table are one contiguous block of R x C 32-bit cells, row-major, indexed by the
// condition positions of the row and column field, with the row and column sums beside it; counting a
// record touches only the cells of the record's condition positions.
//
// Threading: a record pass may be split by records: each worker counts its own run of records into its own
// count copies of the step's tables (CQrTablesArray::MakeCountCopies), and the copies are added into the
// tables when the pass ends (AddCounts). Every cell and sum is a count, so the sum does not depend on the
// split. The tables of a step may also be split among workers (CQrTableCounter): each worker counts every
// record into its own tables only. Either way no cell is written by two workers; each worker has its own
// record context and condition cache. Rule building runs on one thread after the pass.
//
// Memory of a split pass: the copies of all runs together stay within 32 Mi cells (128 MB; the record
// pass's kCopyCellBudget): a step's tables hold about 4,000,000 cells (the if-then container's
// kCellsPerStep), so up to eight runs get copies, and a step of larger tables is split into fewer runs. A
// run is never shorter than 4,096 records nor than one record per 256 cells of the step's tables (a copy
// costs about that much counting: kCopyCellsPerRecord), and there are never more runs than workers or
// processors. Each worker makes its own copy, so the copies are zeroed on all workers at once. Each
// run's block counter adds kBlockRecords condition lists per field of the tables (about 28 KB a field).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/orvarr.h"
#include "common/zeroed_block.h"
#include "model/condition.h"
#include "model/conjunction_store.h"

class CQrField;
class CQrFieldContext;
class CQrQualityLaw;
class CQrQualityLawContainer;

// The condition positions of each field for the current record, per worker: an entry is filled at most
// once per record (CQrField::CollectRecordConditions) and shared by all tables of that worker. Attach
// hands the cache to a record context (its field-cache slots, by field number).
class CQrRecordConditionCache {
public:
    struct Entry {
        COrvFixedArray<int, 6> list;
        int64_t record = -1;  // the record index the list was filled for; -1 none
    };

    explicit CQrRecordConditionCache(int fieldCount);
    CQrRecordConditionCache(const CQrRecordConditionCache&) = delete;
    CQrRecordConditionCache& operator=(const CQrRecordConditionCache&) = delete;

    void Attach(CQrRecordContext& record) { record.fieldCache = m_slots.data(); }
    // Every entry stale (a new pass).
    void Invalidate();

private:
    std::vector<Entry> m_entries;
    std::vector<void*> m_slots;
};

class CQrTable {
public:
    // Tables of this many cells or more are refused with the memory exception.
    static constexpr double kMaxCells = 536870911.0;

    CQrTable(uint32_t rows, uint32_t columns);
    virtual ~CQrTable();
    CQrTable(const CQrTable&) = delete;
    CQrTable& operator=(const CQrTable&) = delete;

    virtual int GetFirstColumn() const { return 0; }
    // A table over the same fields (or conjunction range) with all counts 0, for a worker that counts a
    // run of records on its own; only its counting is used.
    virtual std::unique_ptr<CQrTable> MakeCountCopy() const = 0;
    // Adds the counts of a count copy of this table (or of a table of the same shape).
    void AddCounts(const CQrTable& other);
    // Counts the record; 0 ends the pass.
    virtual int AddRecord(CQrRecordContext& record) = 0;
    // Turns the counts into rules; 0 ends the step.
    virtual int BuildRules(CQrQualityLawContainer& container) = 0;
    // What BuildRules may do beforehand without the container, for all the tables of a step on the workers
    // at once (each table on one thread): the rules and their order stay those of BuildRules alone.
    virtual void PrepareRules(const CQrFieldContext&) {}

    uint32_t GetRowCount() const { return m_nRows; }
    uint32_t GetColumnCount() const { return m_nColumns; }
    uint64_t GetCellCount() const { return static_cast<uint64_t>(m_nRows) * m_nColumns; }
    uint32_t GetCount(uint32_t row, uint32_t column) const { return m_pCounts[Cell(row, column)]; }
    uint32_t GetRowSum(uint32_t row) const { return m_pRowSums[row]; }
    uint32_t GetColumnSum(uint32_t column) const;

protected:
    size_t Cell(uint32_t row, uint32_t column) const {
        return static_cast<size_t>(row) * m_nColumns + column;
    }
    // The level a candidate value gets when its association gives none.
    virtual double FallbackLevel(uint32_t w, uint32_t minCases) const = 0;
    // Records the deviation entries of the rule just kept from the cell (row, column). The If line is the
    // row, or the column when columnIsIf; the candidates are the other values of the Then field in the code
    // group of the rule's Then value, read along the If line.
    void FindDeviations(bool columnIsIf, uint32_t row, uint32_t column, CQrQualityLaw& rule,
                        const CQrField& thenField, CQrQualityLawContainer& container) const;
    // The column's sum; while the sums are pending (m_bColumnCellsPending), its cells are first added to
    // it, once. Only the columns that have a cell of cases enough are settled when the rules are built.
    uint32_t SettleColumnSum(uint32_t column);

    uint32_t m_nRows;
    uint32_t m_nColumns;
    // One block: the R x C cells, then the R row sums, then the C column sums. Allocated zeroed
    // (common/zeroed_block.h: fresh pages of a large block are zero without being written, so the cells a
    // pass never counts cost no memory, and a worker's count copy is zeroed as the worker counts).
    std::unique_ptr<uint32_t[], QrZeroedBlockFree> m_pBlock;
    uint32_t* m_pCounts;
    uint32_t* m_pRowSums;
    uint32_t* m_pColumnSums;
    // While set, a column sum holds only what its cells do not: the true sum is the stored value plus
    // the column's cells. Counting a record with one row position then writes only its cells, which
    // halves the writes of the conjunction tables; a sum is settled when the rules first need it.
    bool m_bColumnCellsPending = false;
    std::vector<uint8_t> m_columnSettled;  // pending: 1 where the column's sum holds its cells
};

class CQrFieldsTable : public CQrTable {
public:
    // Rows: the row field's conditions; columns: the column field's.
    CQrFieldsTable(CQrField& rowField, CQrField& columnField);

    std::unique_ptr<CQrTable> MakeCountCopy() const override;
    int AddRecord(CQrRecordContext& record) override;
    int BuildRules(CQrQualityLawContainer& container) override;
    // Takes the records in which the other field is empty out of the sums and lists the cells with cases
    // enough for a rule: a step of a wide table has millions of cells, few of them with cases.
    void PrepareRules(const CQrFieldContext& context) override;

    CQrField& GetRowField() const { return m_rowField; }
    CQrField& GetColumnField() const { return m_columnField; }

    // Counts one record given both fields' condition positions.
    void CountOne(const COrvFixedArray<int, 6>& rows, const COrvFixedArray<int, 6>& columns);
    // Counts n records. Record k's positions are its single position rowSingles[k] (columnSingles[k]), or
    // -1 for none, or kSeveralPositions, when rows[k] (columns[k]) holds them.
    static constexpr int16_t kSeveralPositions = -2;
    void CountBlock(const int16_t* rowSingles, const COrvFixedArray<int, 6>* rows,
                    const int16_t* columnSingles, const COrvFixedArray<int, 6>* columns, int n);

protected:
    double FallbackLevel(uint32_t w, uint32_t minCases) const override;

private:
    CQrField& m_rowField;
    CQrField& m_columnField;
    int m_nRowNumber, m_nColumnNumber;  // the fields' numbers: their slots in the condition cache
    bool m_bRowOdd, m_bColumnOdd;
    bool m_bPrepared = false;
    std::vector<uint32_t> m_ruleCells;  // prepared: the cells with cases enough, in row-major order
};

class CQrFieldAndCondTable : public CQrTable {
public:
    // Rows: the field's conditions; column j: the conjunction first + j of the store, up to end.
    // A range wider than 2147483646 conjunctions is reported ("Table container is full") through the
    // context's message interface; the table is still made. With `indexed` the store's first-entry table
    // is built: the holding conjunctions are then looked for only among those whose first part holds.
    // The fields whose conditions can be a conjunction's first part (IndexFieldsOf) are the same for
    // every table of a step: given, they are shared instead of listed again for each table.
    using IndexFieldList = std::vector<std::pair<int, const CQrField*>>;  // field number, field
    CQrFieldAndCondTable(CQrField& field, CQrMltCndArrPtr store, int first, int end, bool designated,
                         CQrConditionContext& context, bool indexed = false,
                         std::shared_ptr<const IndexFieldList> indexFields = nullptr);
    // The fields with conditions, in field order.
    static std::shared_ptr<const IndexFieldList> IndexFieldsOf(const CQrConditionContext& context);
    ~CQrFieldAndCondTable() override;

    int GetFirstColumn() const override { return m_nFirst; }
    std::unique_ptr<CQrTable> MakeCountCopy() const override;
    int AddRecord(CQrRecordContext& record) override;
    int BuildRules(CQrQualityLawContainer& container) override;

    CQrField& GetField() const { return m_field; }
    bool IsDesignated() const { return m_bDesignated; }

    // Whether the other table counts the same conjunctions of the same store (the tables of one step).
    bool SharesRangeWith(const CQrFieldAndCondTable& other) const;
    // Appends to holding the store positions of the conjunctions of the range that hold on the record.
    void FindHoldingConjunctions(CQrRecordContext& record, std::vector<uint32_t>& holding) const;
    // Counts n records: record k's field positions as for CQrFieldsTable::CountBlock, holding[k] its
    // holding conjunctions.
    void CountBlock(const int16_t* rowSingles, const COrvFixedArray<int, 6>* rows,
                    const std::span<const uint32_t>* holding, int n);

protected:
    double FallbackLevel(uint32_t, uint32_t) const override { return 0.61; }

private:
    // The count copy: the same field, store and range, nothing reported.
    CQrFieldAndCondTable(const CQrFieldAndCondTable& other);
    // Whether a part of the conjunction lies on this table's field.
    bool InvolvesField(const CQrCondition& conjunction) const;

    CQrField& m_field;
    CQrMltCndArrPtr m_pStore;
    const CQrConditionContext& m_context;
    int m_nFirst;
    bool m_bDesignated;
    bool m_bOdd;
    bool m_bIndexed;
    // Indexed: the fields with conditions, taken when the table is made (the step's fields do not change);
    // shared by the tables of a step and their count copies.
    std::shared_ptr<const IndexFieldList> m_indexFields;
};

// The tables of the current step; owns them.
class CQrTablesArray {
public:
    int GetSize() const { return static_cast<int>(m_tables.size()); }
    CQrTable* GetAt(int i) const { return m_tables[static_cast<size_t>(i)].get(); }
    void Add(std::unique_ptr<CQrTable> table);
    uint64_t GetCellCount() const;
    // A count copy of every table, in the same order (the copies refer to the same fields and stores).
    std::unique_ptr<CQrTablesArray> MakeCountCopies() const;
    // Adds the counts of an array of count copies made by MakeCountCopies.
    void AddCounts(const CQrTablesArray& copies);

    // Lets the tables of the context's range count the record (from its first table to its end table,
    // limited to the table count, all for a negative end; only table 0 when the first-table-only flag is
    // set), setting the current table index before each. Stops with 0 at a table that answers 0.
    int AddRecord(CQrRecordContext& record);
    // Lets each table build its rules in order, stepping the progress between tables; 0 on a cancel or a
    // table that answers 0.
    int BuildRules(CQrQualityLawContainer& container);
    void DeleteAll() { m_tables.clear(); }

private:
    std::vector<std::unique_ptr<CQrTable>> m_tables;
};

// Counts the records of a pass into the tables of a step on a number of workers. Worker i counts every
// record into tables [i x share, (i + 1) x share), share = max(T / W, 1), the rest to the last worker;
// workers without tables stay idle. Steps whose workers gather the records' conditions together
// (SharesGathering) give worker i the tables [T x i / W, T x (i + 1) / W) instead. The worker count is
// limited to the context's processor count (the conjunction store keeps one work list per processor).
class CQrTableCounter {
public:
    // Fills the record context of record i (numbers, codes, interval codes, index) for the worker (0 .. the
    // worker count - 1; a worker's calls come from one thread, one after another); the counter sets the
    // cache, the worker index and the table range. Called from the workers at once, for distinct records.
    using RecordSource = std::function<void(int worker, uint32_t i, CQrRecordContext& record)>;
    // Asked by worker 0 before each block of a shared count with the records counted so far; false stops
    // the count (Count then answers 0).
    using Poll = std::function<bool(uint32_t done)>;

    // Each worker's condition cache has a slot for every field of the context's field list.
    CQrTableCounter(CQrTablesArray& tables, const CQrConditionContext& context)
        : m_tables(tables), m_context(context) {}

    // Counts records 0 .. count - 1 with the given number of workers; 0 when a table ended the pass or a
    // worker failed (the first failure's exception is passed on).
    int Count(uint32_t count, int workers, const RecordSource& source);
    // Whether the workers gather each record's conditions once for all tables (a step of fields tables
    // only, or of conjunction tables over one range) rather than each worker on its own.
    bool SharesGathering() const;
    void SetPoll(Poll poll) { m_poll = std::move(poll); }

private:
    // Records whose condition positions are gathered before the tables count them: fewer for many fields,
    // so that a block's positions stay within some tens of megabytes.
    static uint32_t BlockRecords(size_t fields) { return fields <= 64 ? 8192 : 2048; }

    bool AllFieldsTables(int first, int end) const;
    // The first table when every table is a conjunction table over the same range; else null.
    const CQrFieldAndCondTable* SharedConjunctionRange() const;
    // Record by record through the tables array (any kind of table).
    int CountRecords(uint32_t count, int worker, int first, int end, const RecordSource& source);
    // Steps of fields tables only, or of conjunction tables over one range, block by block: the workers
    // first gather the condition positions (and the holding conjunctions) of a block of records together,
    // each a part of the records, then each counts the whole block into its own tables, table by table, so
    // that a table's counters stay in the processor's cache.
    int CountShared(uint32_t count, int workers, const RecordSource& source);

    CQrTablesArray& m_tables;
    const CQrConditionContext& m_context;
    Poll m_poll;
};

// One worker's share of a record pass, counted block by block: each record's condition positions of the
// fields of the worker's tables (and, for a step of conjunction tables, the list of holding conjunctions)
// are gathered as the record is read, and every block of kBlockRecords records is then counted table by
// table, so that a table's counters stay in the processor's cache for the whole block. The counts are the
// same as those of record-by-record AddRecord calls. Usable for a range of fields tables only or of
// conjunction tables over one conjunction range; other ranges count record by record.
class CQrBlockCounter {
public:
    static constexpr int kBlockRecords = 1024;
    // A conjunction step's block is counted early once its records' holding conjunctions reach this many
    // (256 KB): where thousands hold on each record, the lists stay in the processor's cache.
    static constexpr size_t kHeldLimit = 65536;

    // The tables [first, end) of the array (end < 0 or beyond the count: to the last table). `records`:
    // how many records the counter will see at most; a block holds no more than that (a small table's
    // buffers are made, and cleared, for its own records only).
    CQrBlockCounter(CQrTablesArray& tables, int first, int end, int fieldCount,
                    uint32_t records = kBlockRecords);
    CQrBlockCounter(const CQrBlockCounter&) = delete;
    CQrBlockCounter& operator=(const CQrBlockCounter&) = delete;

    bool IsConjunctionStep() const { return m_pConjunctions != nullptr; }

    bool IsUsable() const { return m_bUsable; }
    // Gathers the record (its context carries the worker's condition cache and index); counts the block
    // when it is full. 1 done; 0 when a field of the tables cannot collect the record's conditions.
    int AddRecord(CQrRecordContext& record);
    // Counts the records gathered since the last block; 1 done.
    int Flush();

private:
    using ConditionList = COrvFixedArray<int, 6>;

    CQrTablesArray& m_tables;
    int m_nFirst = 0, m_nEnd = 0;
    bool m_bUsable = false;
    const CQrFieldAndCondTable* m_pConjunctions = nullptr;  // the shared range of a conjunction step
    std::vector<const CQrField*> m_fields;                  // the fields of the tables, by slot
    std::vector<int> m_slotOfField;                         // field number -> slot, -1 none
    std::vector<ConditionList> m_lists;                     // slot x m_nBlock
    std::vector<int16_t> m_singles;                         // beside each list: its one position
    // Conjunction steps: the block's holding conjunctions one record after another, the end of each
    // record's in m_held, and the records' lists as the tables read them (made when the block is counted).
    std::vector<uint32_t> m_held;
    std::vector<size_t> m_heldEnd;
    std::vector<std::span<const uint32_t>> m_holding;
    int m_nGathered = 0;
    int m_nBlock = kBlockRecords;  // records of a full block
};

// Creates the rule "If ifCondition Then thenCondition" and places it in the container. With the check flag,
// a rule that a stored rule makes redundant is deleted (-1), and a rule that makes a stored rule redundant
// takes that rule's place and number. Answers the position of the kept rule, -1 when it was not kept.
int CreateIfThenRule(CQrQualityLawContainer& container, double probability, uint32_t cases,
                     const CQrConditionPtr& ifCondition, const CQrConditionPtr& thenCondition,
                     int ifAndOnlyIf, bool check);
