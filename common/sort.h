// COrvSort: the in-place sorter of an index range that every sorter of the program derives from. A subclass
// says how two positions compare and how they swap; the sorter never touches the elements otherwise, so one
// algorithm sorts index arrays, pointer arrays and parallel arrays alike.
//
// The algorithm is a quicksort with the first element of each range as pivot. It is not stable, and the
// order in which it leaves equal elements is part of what reports show, so it must not be replaced. A range
// that is already non-decreasing is left as it is after one linear check (the algorithm would make no swap on
// it either, but in quadratic time).
//
// Threading: a sorter is used by one thread; it calls Compare and Swap on that thread.
#pragma once

#include <cstdint>

class COrvSort {
public:
    explicit COrvSort(int count = 0) : m_nCount(count) {}
    virtual ~COrvSort() = default;

    // Negative, zero or positive as element i sorts before, with or after element j.
    virtual int Compare(int i, int j) = 0;
    virtual void Swap(int i, int j) = 0;

    // Sorts positions 0..n-1; n of 0 or less means the stored count. Fewer than two elements: nothing.
    void Sort(int n = 0);
    // Sorts positions lo..hi inclusive.
    void SortRange(int lo, int hi);

    int GetCount() const { return m_nCount; }
    void SetCount(int count) { m_nCount = count; }

protected:
    // The quicksort alone, without the in-order check in front (the results are the same; tests compare).
    void SortRangeWithoutOrderCheck(int lo, int hi) {
        if (lo < hi)
            SortPart(lo, hi);
    }

    int m_nCount;

private:
    bool IsNonDecreasing(int lo, int hi);
    void SortPart(int lo, int hi);
};
