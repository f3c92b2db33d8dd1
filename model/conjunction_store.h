// The conjunction store: the conjunctions of one level of the rule search (all with the same number of
// conditions), sorted by their parts, with a first-entry table that gives the block of entries whose first
// part is a given condition in constant time. Extend builds the next level by joining conjunctions that
// share all but one condition and dropping every candidate one of whose subsets is missing.
//
// Threading: the store is built, filled, indexed and extended on one thread. The work lists (one per
// processor) are then used by the rule search's workers, each worker only its own list: distinct workers
// may use their lists at the same time without a lock. Support counts are written by the rule search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/sort.h"
#include "model/condition.h"
#include "model/conjunction.h"

class CQrConditionContext;

// One entry: a conjunction and the number of records that satisfy it (0 when added).
struct CQrMltCndArrEntry {
    CQrConditionPtr condition;
    int32_t support = 0;
    // The conjunction's number of parts, and the store's cell (field, value code) of each part, -1 for a
    // part without a cell of its own: where a worker keeps the part's answer for the record at hand
    // (CQrMltCndArr::AppendHolding).
    int32_t partCount = 0;
    std::array<int32_t, CQrMultiCondition::kMaxParts> partCells{};

    CQrMultiCondition& Conjunction() const { return static_cast<CQrMultiCondition&>(*condition); }
};

class CQrMltCndArr {
public:
    static constexpr int kGrowBy = 80200;              // entries added to the block at a time
    static constexpr int kLevelLimit = 200000;         // a level stops growing past this many entries
    static constexpr uint32_t kFullMessageId = 61380;  // "Conditions container is full"

    // Builds the first-entry table from the context's field list and one work list per processor.
    explicit CQrMltCndArr(CQrConditionContext& context);
    CQrMltCndArr(const CQrMltCndArr&) = delete;
    CQrMltCndArr& operator=(const CQrMltCndArr&) = delete;

    // Appends a new conjunction (taken over) with support 0; null throws the memory exception.
    int AddCondition(CQrMultiCondition* conjunction);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    CQrMltCndArrEntry& operator[](int i) { return m_entries[static_cast<size_t>(i)]; }
    const CQrMltCndArrEntry& operator[](int i) const { return m_entries[static_cast<size_t>(i)]; }

    // Sorts a store of two-condition conjunctions, then fills the first-entry table; -1 for an empty store.
    int BuildIndex();
    // The store of the next level (empty once the context's largest number of conditions is reached).
    CQrCountedPtr<CQrMltCndArr> Extend(CQrConditionContext& context);

    // Position of the first entry whose first part is field f's condition v (or of the next pair's first
    // entry when it has none); -1 when (f, v) has no cell.
    int FirstEntryOf(int field, int valueCode) const;
    // The first entry after the block of (f, v).
    int FirstEntryAfter(int field, int valueCode) const;

    // The work list of one worker; each worker uses only its own.
    int GetWorkListCount() const { return static_cast<int>(m_workLists.size()); }
    std::vector<uint32_t>& GetWorkList(int worker) {
        return m_workLists.at(static_cast<size_t>(worker)).items;
    }

    // Starts a new record on the worker: the answers its parts gave for the last record are forgotten.
    void BeginRecord(int worker);
    // Appends to holding the entries of [begin, end) whose conjunction holds on the record, as their
    // Evaluate answers QrConditionHolds, in store order. Each part is evaluated at most once per record on
    // the worker (since its BeginRecord): conjunctions share their parts. Where a part fails, the entries
    // that follow with the same parts up to it are passed over.
    void AppendHolding(int worker, int begin, int end, const CQrRecordContext& record,
                       std::vector<uint32_t>& holding);
    // The same for several ranges of entries, one after another in the given order.
    struct EntryRange {
        int begin, end;
    };
    void AppendHolding(int worker, std::span<const EntryRange> ranges, const CQrRecordContext& record,
                       std::vector<uint32_t>& holding);

    // Entry order: parts compared in turn by field number, then value code, as unsigned 16-bit numbers,
    // over the smaller number of parts. -1, 0 or 1.
    static int CompareEntries(const CQrMltCndArrEntry& a, const CQrMltCndArrEntry& b);

private:
    // Sorts entries of two parts each into the entry order when no two have the same parts (the order is
    // then the one every sort gives); false, the entries unchanged, when two have, or when another entry
    // is among them.
    bool SortByDistinctKeys();
    int CellIndex(int field, int valueCode) const;  // -1 when the pair has no cell
    int RowEnd(int field) const;                    // cell index past the field's row: the next row's first
    void BuildPrefixJumps();                        // fills m_nextPrefix
    void BuildDirectWalk();                         // fills m_directCells and m_directNext
    void BuildCellAnswers(const std::vector<char>& used);  // fills m_codeRows, m_otherCells, m_cellFlags
    struct WorkList;
    // AppendHolding over a store whose entries all address their parts' cells (m_nDirectParts > 0).
    void AppendDirect(WorkList& list, std::span<const EntryRange> ranges, const CQrRecordContext& record,
                      std::vector<uint32_t>& holding) const;
    // AppendHolding over any other store: the parts are evaluated, each once per record.
    void AppendEvaluated(WorkList& list, int begin, int end, const CQrRecordContext& record,
                         std::vector<uint32_t>& holding) const;
    // Fills the list's flags for the record (see m_codeRows).
    void AnswerCells(WorkList& list, const CQrRecordContext& record) const;

    CQrConditionContext* m_pContext;
    std::vector<CQrMltCndArrEntry> m_entries;
    std::vector<int> m_rowStart;  // per field number: index of the row's first cell, -1 without a row
    std::vector<int> m_rowSize;   // per field number: number of cells
    std::vector<int> m_cells;     // the rows one after another, then the sentinel cell
    // Per entry and part p: the first entry after it whose parts 0 .. p are not all the same objects as
    // its own. An entry whose part p fails on a record shares that failure with every entry up to there.
    // Made by BuildIndex; while its size is not the entry count, no entry is passed over.
    std::vector<std::array<int32_t, CQrMultiCondition::kMaxParts>> m_nextPrefix;
    // Per cell: the part whose answers the cell keeps. Another condition object with the same field and
    // value code gets no cell and is evaluated each time.
    std::vector<const CQrCondition*> m_cellParts;
    // The walk of a store whose entries all have k parts, each with a cell of its own (k = m_nDirectParts,
    // 0 otherwise): per entry its k cells and its k prefix jumps, side by side, so that finding the holding
    // entries reads a few bytes per entry instead of the whole entry. Made by BuildIndex.
    int m_nDirectParts = 0;
    std::vector<int32_t> m_directCells;
    std::vector<int32_t> m_directNext;
    // The cells the walk asks are answered as bytes at a record's first walk (AnswerCells):
    // - a cell whose part holds exactly where the record's value code (or interval code) of its field is
    //   the part's code is answered from that code, one lookup per field (m_codeRows);
    // - the other cells, up to kEagerCells of them, are all evaluated (a cheap pass beside the walk's
    //   thousands of steps); more are marked kAskCell and evaluated as the walk meets them.
    static constexpr size_t kEagerCells = 512;
    static constexpr uint8_t kAskCell = 2;
    struct CodeRow {
        int storePosition;  // the field's place in the record's codes
        int32_t firstCell;  // the cell of code 0
        int cells;          // the codes that have a cell
        bool interval;      // interval codes (numbers), else value codes
        bool emptyIsValue;  // value code 0 (empty) is a value, else it leaves every part unanswered
    };
    std::vector<CodeRow> m_codeRows;
    // Stores of pairs whose cells all fit 16 bits: per pair of cells (first part, second part) its entry,
    // in open addressing (key << 32 | entry; kNoPair empty), so that a large block of entries sharing a
    // first part is searched by the record's holding cells instead of walked. Empty when not built.
    static constexpr uint64_t kNoPair = ~uint64_t{0};
    static constexpr size_t kPairLookupCost = 4;  // a lookup costs about this many steps of the walk
    std::vector<uint64_t> m_pairSlots;
    void BuildPairLookup();
    int FindPair(uint32_t first, uint32_t second) const;
    std::vector<int32_t> m_otherCells;  // the used cells not answered from a code, ascending
    std::vector<uint8_t> m_cellFlags;   // a record's flags before its codes: 0 or kAskCell per cell
    uint32_t m_nWalkBuild = 0;          // counts the builds of the walk; a work list's flags follow it

    struct alignas(64) WorkList {
        std::vector<uint32_t> items;
        // Per cell: the record's stamp shifted left by one, then 1 when the cell's part holds. A cell
        // whose stamp is not the current one has not been evaluated for the record.
        std::vector<uint32_t> answers;
        uint32_t stamp = 0;
        // The answers of the used cells as bytes (0, 1 or kAskCell), valid for the record of flagsStamp
        // and the walk of flagsBuild (the direct walk); setCells: the cells a code set to 1.
        std::vector<uint8_t> flags;
        std::vector<int32_t> setCells;
        // With the pair lookup and every cell answered at once: the cells that hold, ascending.
        std::vector<int32_t> holdingCells;
        bool holdingCellsKnown = false;
        std::vector<uint32_t> scratch;  // a block's entries while the walk asks their last parts
        uint32_t flagsStamp = 0;
        uint32_t flagsBuild = 0;
    };
    std::vector<WorkList> m_workLists;
};

using CQrMltCndArrPtr = CQrCountedPtr<CQrMltCndArr>;

// Sorts a store's entries in the entry order (CQrMltCndArr::CompareEntries); a swap exchanges whole entries.
class CQrMltCndArrSorter : public COrvSort {
public:
    explicit CQrMltCndArrSorter(std::vector<CQrMltCndArrEntry>& entries)
        : COrvSort(static_cast<int>(entries.size())), m_entries(entries) {}
    int Compare(int i, int j) override {
        return CQrMltCndArr::CompareEntries(m_entries[static_cast<size_t>(i)],
                                            m_entries[static_cast<size_t>(j)]);
    }
    void Swap(int i, int j) override {
        std::swap(m_entries[static_cast<size_t>(i)], m_entries[static_cast<size_t>(j)]);
    }

private:
    std::vector<CQrMltCndArrEntry>& m_entries;
};
