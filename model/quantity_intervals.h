// The interval table of a numeric field: fixed intervals laid over mean +- 1.5 standard deviations (50 of
// them, or one when the spread is 0), each counting its records and remembering the smallest and largest
// value seen; sparse neighbours can be merged into a new table.
//
// Also CIntervalTable, the range table that rules keep of the numeric fields they involve.
//
// Threading: counted by one thread (the second reading pass or a recount); read concurrently afterwards.
// The interval rewrite finds intervals on several threads at once (FindIndexOfValue only reads) and counts
// into copies, which its own thread adds afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CArchive;

class CQuantityIntervals {
public:
    struct Interval {
        double upper = 0;     // interval i holds the numbers above the upper bound of i-1 up to this
        double largest = 0;   // largest value seen (starts at the lower bound)
        double smallest = 0;  // smallest value seen (starts at the upper bound)
        int32_t count = 0;
    };

    // An empty table (no intervals).
    CQuantityIntervals() = default;
    // 50 intervals over [c - h, c + h] (one when the width 0.04 h is within 1e-7 of 0).
    CQuantityIntervals(double center, double halfWidth);
    virtual ~CQuantityIntervals() = default;

    // Counts x and answers its interval (0 for an empty table).
    int GetIndexOfValue(double x);
    // The interval GetIndexOfValue counts x in (0 for an empty table); nothing counted.
    int FindIndexOfValue(double x) const;
    // Counts x in `interval` as GetIndexOfValue does: one more record, and the values seen widened.
    static void CountValue(Interval& interval, double x) {
        if (x > interval.largest) interval.largest = x;
        if (x < interval.smallest) interval.smallest = x;
        ++interval.count;
    }
    // Adds what `seen` (a copy of this table's intervals that counted later values from the same start)
    // counted: the totals and the values seen come out as if this table had counted those values itself.
    void AddCounted(const std::vector<Interval>& seen);
    // The intervals as Reset leaves them: the bounds kept, nothing counted.
    void GetResetCopy(std::vector<Interval>& copy) const;
    // The first interval whose upper bound is not below x; nothing counted.
    int GetIntervalIndex(double x) const;
    // The records of intervals 0 .. n-1.
    virtual uint32_t GetCountBelow(int n) const;
    virtual int GetNonEmptyCount() const;
    // The table position of the k-th interval holding records; the interval count when there are fewer.
    virtual int GetNonEmptyPosition(int k) const;
    // The sort value of value class k: the smallest value seen of the k-th non-empty interval; the lowest
    // double for the class past the last.
    virtual double GetClassSortValue(int k) const;
    // Zeroes the counts and the values seen before a recount.
    void Reset();
    // A new table with sparse intervals merged, or none when nothing was merged.
    std::unique_ptr<CQuantityIntervals> MergeSparse(uint32_t threshold) const;
    // For a table this one was merged from (MergeSparse's bounds, unchanged here and there since), the
    // interval of this table that each interval of `source` went into: x lies in interval
    // at[source.FindIndexOfValue(x)] here, which the source may find faster (its bounds evenly spread).
    // Empty when the bounds of either table do not rise throughout or are not those of a merge: x is then
    // looked up here.
    std::vector<int> IntervalsOf(const CQuantityIntervals& source) const;

    // Document piece: 16-bit count, then per interval upper, largest, smallest and the record count.
    virtual void Save(CArchive& ar) const;
    virtual void Load(CArchive& ar);

    int GetCount() const { return static_cast<int>(m_arrIntervals.size()); }
    const Interval& GetInterval(int i) const { return m_arrIntervals[static_cast<size_t>(i)]; }
    // An interval whose counts and values seen may change; its upper bound changes through SetUpperBound.
    Interval& GetInterval(int i) { return m_arrIntervals[static_cast<size_t>(i)]; }
    // Sets an interval's upper bound; the lookups go by halving only while the bounds never fall.
    void SetUpperBound(int i, double upper);
    // The sum of all interval counts.
    uint64_t GetTotalCount() const;

private:
    std::vector<Interval> m_arrIntervals;
    // Looks whether the upper bounds never fall (false with a NaN bound).
    void NoteOrder();

    bool m_bAscending = true;  // the upper bounds never fall: lookups search by halving
    // Ascending bounds: interval (x - m_guessBase) * m_guessScale, rounded up, is the first one looked at
    // (0 for no guess). Only a start: the bounds decide.
    double m_guessBase = 0;
    double m_guessScale = 0;
};

// The range table of a rule: per entry two bounds, a third value, a key and a value.
class CIntervalTable {
public:
    struct Entry {
        double first = 0;
        double second = 0;
        double third = 0;
        int16_t key = -1;
        int32_t value = 0;
    };

    explicit CIntervalTable(int n);
    CIntervalTable(const CIntervalTable& other);
    CIntervalTable& operator=(const CIntervalTable& other);
    // A table moved from is left empty.
    CIntervalTable(CIntervalTable&& other) noexcept
        : m_arrEntries(std::move(other.m_arrEntries)), m_nCount(std::exchange(other.m_nCount, 0)) {}
    CIntervalTable& operator=(CIntervalTable&& other) noexcept {
        m_arrEntries = std::move(other.m_arrEntries);
        m_nCount = std::exchange(other.m_nCount, 0);
        return *this;
    }

    // Key and value; the whole number line when high and low are both within 1e-7 of 0, else first = low,
    // second = high. False when i is past the last entry.
    bool SetEntry(int i, int key, int value, double high, double low);
    // first = high, second = low, third as given; key and value stay. False when i is past the last entry.
    bool SetBounds(int i, int key, double low, double high, double third);

    int GetCount() const { return m_nCount; }
    const Entry& GetEntry(int i) const { return m_arrEntries[static_cast<size_t>(i)]; }

private:
    // The entries and their count rather than a vector: every formula law of a search holds a table, and
    // the search keeps millions of candidate laws at once.
    std::unique_ptr<Entry[]> m_arrEntries;
    int m_nCount = 0;
};
