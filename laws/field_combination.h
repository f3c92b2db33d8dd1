// The combination table of the three-field formula search: for one sample record, the values of single
// numeric fields and of derived combinations of one or two fields (a field's value plus or minus 1, a
// percentage factor, the product or sum of two fields), sorted by value from the largest down so that the
// search can look for combinations whose values relate.
//
// Which combinations go in, with which term flags, and how the sorted table is searched is the search's;
// this table only holds, grows and sorts them.
//
// Threading: one table per search thread; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/sort.h"

// One combination: its value in the sample record, its one or two fields (indexes in the analysis
// context's field list; second -1 for a single field), its term flags and its numeric subtype.
struct CQrCombPair {
    double value = 0;
    int firstField = -1;
    int secondField = -1;
    int termFlags = 0;
    int subtype = 0;
};

class CQrCombinationTable {
public:
    static constexpr int kFirstSlots = 256;

    CQrCombinationTable() = default;

    // Appends a pair; 1 when stored, 0 when memory ran out (the table is then unchanged).
    int AddPair(double value, int firstField, int secondField, int termFlags, int subtype);
    // Sorts the pairs from the largest value down (values within 1e-7 of each other in no defined order)
    // and sets leadingCount to the number of leading pairs that are not below -1e-7. The quicksort would
    // take quadratic time over a table of few distinct values: once a budget of comparisons is spent, the
    // table is sorted by value instead. A table of millions of pairs takes long to sort: keepSorting (when
    // given) is asked every few thousand comparisons, and its false stops the sort; the table is then
    // unsorted, leadingCount stays -1 and the answer is false.
    bool SortDescending(const std::function<bool()>& keepSorting = {});

    const CQrCombPair& GetPair(int i) const { return pairs[static_cast<size_t>(i)]; }
    // Slots allocated: the first pair allocates 256; a full table grows by a quarter, at least 256.
    size_t GetAllocatedSlots() const { return pairs.capacity(); }

    int pairCount = 0;
    int leadingCount = -1;  // -1 until the first sort
    int failed = 0;         // set by the search when the table cannot serve it
    std::vector<CQrCombPair> pairs;
};

// Orders a table's pairs by value, larger values first; exchanges the pairs' contents. keepSorting, when
// given, answers KeepSorting.
class CQrCombTableSort : public COrvSort {
public:
    explicit CQrCombTableSort(CQrCombinationTable& table, std::function<bool()> keepSorting = {})
        : COrvSort(table.pairCount), m_table(table), m_keepSorting(std::move(keepSorting)) {}
    int Compare(int i, int j) override;
    void Swap(int i, int j) override;
    bool KeepSorting() override { return !m_keepSorting || m_keepSorting(); }

private:
    CQrCombinationTable& m_table;
    std::function<bool()> m_keepSorting;
};
