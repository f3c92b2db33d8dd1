// COrvSort: the in-place sorter of an index range that every sorter of the program derives from. A subclass
// says how two positions compare and how they swap; the sorter never touches the elements otherwise, so one
// algorithm sorts index arrays, pointer arrays and parallel arrays alike.
//
// The algorithm is a quicksort with the first element of each range as pivot. It is not stable, and the
// order in which it leaves equal elements is part of what reports show, so it must not be replaced. A range
// that is already non-decreasing is left as it is after one linear check (the algorithm would make no swap on
// it either, but in quadratic time).
//
// A long sort can be stopped: every kPollInterval comparisons the sorter asks KeepSorting, and a false
// answer ends the sort at once, leaving the range a permutation of what it was but not sorted. A sorter
// that works for a cancellable operation answers its progress there, so a cancel stops even a sort of
// millions of elements (or one in its quadratic worst case) within a moment.
//
// Threading: a sorter is used by one thread; it calls Compare, Swap and KeepSorting on that thread.
#pragma once

#include <cstdint>

class COrvSort {
public:
    explicit COrvSort(int count = 0) : m_nCount(count) {}
    virtual ~COrvSort() = default;

    // Negative, zero or positive as element i sorts before, with or after element j.
    virtual int Compare(int i, int j) = 0;
    virtual void Swap(int i, int j) = 0;

    // Asked every kPollInterval comparisons; false stops the sort.
    virtual bool KeepSorting() { return true; }
    static constexpr int kPollInterval = 4096;

    // Sorts positions 0..n-1; n of 0 or less means the stored count. Fewer than two elements: nothing.
    // False when KeepSorting stopped the sort before the range was sorted.
    bool Sort(int n = 0);
    // Sorts positions lo..hi inclusive; false when stopped.
    bool SortRange(int lo, int hi);

    int GetCount() const { return m_nCount; }
    void SetCount(int count) { m_nCount = count; }

protected:
    // The quicksort alone, without the in-order check in front (the results are the same; tests compare).
    void SortRangeWithoutOrderCheck(int lo, int hi) {
        Start();
        if (lo < hi)
            SortPart(lo, hi);
    }

    int m_nCount;

private:
    void Start() {
        m_nUntilPoll = kPollInterval;
        m_bStopped = false;
    }
    // Compare, with the stop question every kPollInterval calls.
    int CompareAndPoll(int i, int j) {
        if (--m_nUntilPoll <= 0) {
            m_nUntilPoll = kPollInterval;
            if (!m_bStopped && !KeepSorting())
                m_bStopped = true;
        }
        return Compare(i, j);
    }
    bool IsNonDecreasing(int lo, int hi);
    void SortPart(int lo, int hi);

    int m_nUntilPoll = kPollInterval;
    bool m_bStopped = false;
};
