#include "model/quantity_intervals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "common/exceptions.h"
#include "model/field_archive.h"

CQuantityIntervals::CQuantityIntervals(double center, double halfWidth) {
    // Values near the largest double give a center or half-width at or beyond it: both are brought within
    // the doubles, and a bound beyond them is taken as the largest or lowest double, so that every bound is
    // a finite number and the table has its 50 intervals.
    const auto within = [](double x) { return std::isnan(x) ? 0.0 : std::clamp(x, -DBL_MAX, DBL_MAX); };
    center = within(center);
    halfWidth = within(halfWidth);
    const double width = 0.04 * halfWidth;
    int n = 1;
    double start = center;
    if (std::fabs(width) > 1e-7) {
        n = static_cast<int>(2 * (halfWidth / width) + 0.5);
        start = center - halfWidth;
    }
    m_arrIntervals.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        Interval& interval = m_arrIntervals[static_cast<size_t>(j)];
        interval.upper = start + j * width;
        if (!std::isfinite(interval.upper)) interval.upper = within(center + halfWidth * (0.04 * j - 1));
        interval.largest = within(interval.upper - width);
        interval.smallest = interval.upper;
        interval.count = 0;
    }
    m_arrIntervals.back().upper = DBL_MAX;
    m_arrIntervals.back().smallest = DBL_MAX;
    m_arrIntervals.front().largest = -DBL_MAX;
    NoteOrder();
}

void CQuantityIntervals::SetUpperBound(int i, double upper) {
    m_arrIntervals[static_cast<size_t>(i)].upper = upper;
    NoteOrder();
}

void CQuantityIntervals::NoteOrder() {
    m_bAscending = true;
    for (size_t i = 1; i < m_arrIntervals.size() && m_bAscending; ++i)
        m_bAscending = m_arrIntervals[i - 1].upper <= m_arrIntervals[i].upper;  // false for a NaN bound
    // The bounds before the last one, spread evenly from the first to the last of them, give the guess.
    m_guessBase = 0;
    m_guessScale = 0;
    const size_t n = m_arrIntervals.size();
    if (m_bAscending && n >= 3) {
        const double first = m_arrIntervals.front().upper, last = m_arrIntervals[n - 2].upper;
        const double scale = static_cast<double>(n - 2) / (last - first);
        if (std::isfinite(first) && std::isfinite(last) && last > first && std::isfinite(scale)) {
            m_guessBase = first;
            m_guessScale = scale;
        }
    }
}

int CQuantityIntervals::FindIndexOfValue(double x) const {
    if (m_arrIntervals.empty()) return 0;
    const double tolerance = std::fabs(x) > 0.001 ? 1e-7 : 1e-7 * x;
    // The first interval (the last one at most) whose upper bound x does not pass by more than the
    // tolerance; with ascending bounds x - upper falls along the table, so the first one is found by halving.
    const auto passes = [&](const Interval& interval) { return !(x - interval.upper <= tolerance); };
    size_t i = 0;
    if (m_bAscending) {
        // The first of the intervals before the last one that x does not pass lies in [base, base + n];
        // each step halves n with a conditional move rather than a branch, whose outcome would be
        // mispredicted half the time (the values of a reading pass fall anywhere).
        const Interval* base = m_arrIntervals.data();
        const size_t last = m_arrIntervals.size() - 1;
        // The interval is first guessed from the even spread of the bounds (the fixed intervals of a first
        // reading are spread evenly, so the guess or a neighbour is the one), and taken when its bounds
        // hold x; else it is searched by halving.
        if (m_guessScale > 0) {
            const double t = (x - m_guessBase) * m_guessScale;
            const size_t g = !(t > 0)                         ? 0
                             : t >= static_cast<double>(last) ? last
                                                              : static_cast<size_t>(std::ceil(t));
            const auto holds = [&](size_t k) {
                return (k == 0 || passes(base[k - 1])) && (k == last || !passes(base[k]));
            };
            if (holds(g)) return static_cast<int>(g);
            if (g > 0 && holds(g - 1)) return static_cast<int>(g - 1);
            if (g < last && holds(g + 1)) return static_cast<int>(g + 1);
        }
        size_t n = last;
        while (n > 1) {
            const size_t half = n / 2;
            base += passes(base[half - 1]) ? half : 0;
            n -= half;
        }
        i = static_cast<size_t>(base - m_arrIntervals.data()) + (n == 1 && passes(*base) ? 1 : 0);
    } else {
        while (i + 1 < m_arrIntervals.size() && passes(m_arrIntervals[i])) ++i;
    }
    return static_cast<int>(i);
}

int CQuantityIntervals::GetIndexOfValue(double x) {
    if (m_arrIntervals.empty()) return 0;
    const int i = FindIndexOfValue(x);
    CountValue(m_arrIntervals[static_cast<size_t>(i)], x);
    return i;
}

void CQuantityIntervals::AddCounted(const std::vector<Interval>& seen) {
    // The later values widen the values seen only by passing them, as each would have when counted here:
    // of equal values the one counted first stays.
    for (size_t i = 0; i < seen.size() && i < m_arrIntervals.size(); ++i) {
        Interval& interval = m_arrIntervals[i];
        if (seen[i].count == 0) continue;
        if (seen[i].largest > interval.largest) interval.largest = seen[i].largest;
        if (seen[i].smallest < interval.smallest) interval.smallest = seen[i].smallest;
        interval.count += seen[i].count;
    }
}

int CQuantityIntervals::GetIntervalIndex(double x) const {
    const auto below = [&](const Interval& interval) { return interval.upper < x; };
    if (m_bAscending) {
        const auto at = std::partition_point(m_arrIntervals.begin(), m_arrIntervals.end(), below);
        if (at != m_arrIntervals.end()) return static_cast<int>(at - m_arrIntervals.begin());
    } else {
        for (size_t i = 0; i < m_arrIntervals.size(); ++i)
            if (!below(m_arrIntervals[i])) return static_cast<int>(i);
    }
    return m_arrIntervals.empty() ? 0 : GetCount() - 1;
}

uint32_t CQuantityIntervals::GetCountBelow(int n) const {
    uint32_t sum = 0;
    for (int i = 0; i < n && i < GetCount(); ++i)
        sum += static_cast<uint32_t>(m_arrIntervals[static_cast<size_t>(i)].count);
    return sum;
}

int CQuantityIntervals::GetNonEmptyCount() const {
    int n = 0;
    for (const Interval& interval : m_arrIntervals)
        if (interval.count > 0) ++n;
    return n;
}

int CQuantityIntervals::GetNonEmptyPosition(int k) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_arrIntervals[static_cast<size_t>(i)].count > 0 && k-- == 0) return i;
    return GetCount();
}

double CQuantityIntervals::GetClassSortValue(int k) const {
    const int position = GetNonEmptyPosition(k);
    if (position >= GetCount()) return -DBL_MAX;
    return m_arrIntervals[static_cast<size_t>(position)].smallest;
}

void CQuantityIntervals::Reset() {
    GetResetCopy(m_arrIntervals);
}

void CQuantityIntervals::GetResetCopy(std::vector<Interval>& copy) const {
    copy.resize(m_arrIntervals.size());
    for (size_t i = 0; i < m_arrIntervals.size(); ++i) {
        Interval& interval = copy[i];
        interval.upper = m_arrIntervals[i].upper;
        interval.smallest = interval.upper;
        interval.largest = i == 0 ? -DBL_MAX : m_arrIntervals[i - 1].upper;
        interval.count = 0;
    }
}

uint64_t CQuantityIntervals::GetTotalCount() const {
    uint64_t sum = 0;
    for (const Interval& interval : m_arrIntervals) sum += static_cast<uint32_t>(interval.count);
    return sum;
}

std::unique_ptr<CQuantityIntervals> CQuantityIntervals::MergeSparse(uint32_t threshold) const {
    const int n = GetCount();
    if (n < 3) return nullptr;
    const int64_t a = threshold;
    std::vector<double> upper(static_cast<size_t>(n));
    std::vector<int64_t> count(static_cast<size_t>(n));
    std::vector<int> groupStart(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        upper[static_cast<size_t>(i)] = m_arrIntervals[static_cast<size_t>(i)].upper;
        count[static_cast<size_t>(i)] = static_cast<uint32_t>(m_arrIntervals[static_cast<size_t>(i)].count);
        groupStart[static_cast<size_t>(i)] = i;
    }
    const auto cnt = [&](int i) -> int64_t& { return count[static_cast<size_t>(i)]; };
    // Joins the intervals from the group of `from` to `to` into one ending at `to`, holding `total`.
    const auto join = [&](int from, int to, int64_t total) {
        const int first = groupStart[static_cast<size_t>(from)];
        for (int k = first; k <= to; ++k) {
            upper[static_cast<size_t>(k)] = upper[static_cast<size_t>(to)];
            cnt(k) = 0;
            groupStart[static_cast<size_t>(k)] = first;
        }
        cnt(to) = total;
    };

    bool merged = false;
    const int last = n - 1;
    int p = 1;
    while (p < last) {
        if (cnt(p) >= a || cnt(p) == 0) {
            ++p;
            continue;
        }
        int64_t e = cnt(p);
        int q = p + 1;
        while (q < last && q - p <= 5 && e < a && cnt(q) < a) {
            e += cnt(q);
            ++q;
        }
        if (e >= a) {
            join(p, q - 1, e);
            merged = true;
            p = q;
            continue;
        }
        int left = -1;
        for (int k = p - 1; k >= 1 && k >= p - 5; --k) {
            if (cnt(k) >= a) {
                left = k;
                break;
            }
        }
        const bool right = q < last && q - p < 5;
        if (left < 0 && !right) {
            p = q;
            continue;
        }
        const int64_t d = left >= 0 ? cnt(left) : 0;
        const int64_t t = right ? cnt(q) : 0;
        if (left >= 0 && (!right || d < t)) {
            join(left, q - 1, d + e);
        } else {
            join(p, q, e + t);
        }
        merged = true;
        p = q;
    }
    if (!merged) return nullptr;

    auto table = std::make_unique<CQuantityIntervals>();
    double previous = -DBL_MAX;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && upper[static_cast<size_t>(i)] == upper[static_cast<size_t>(i - 1)]) continue;
        Interval interval;
        interval.upper = upper[static_cast<size_t>(i)];
        interval.largest = previous;
        interval.smallest = interval.upper;
        interval.count = 0;
        table->m_arrIntervals.push_back(interval);
        previous = interval.upper;
    }
    table->NoteOrder();
    return table;
}

std::vector<int> CQuantityIntervals::IntervalsOf(const CQuantityIntervals& source) const {
    // With rising bounds, each of this table's bounds one of the source's and the last bounds the same, a
    // value found in source interval i passes the source bounds below bound i and no bound from bound i
    // on: of this table's bounds it passes those below bound i and no other, so the lookup here finds the
    // first interval whose bound is not below bound i (the last one at most, as in the source).
    const auto rising = [](const std::vector<Interval>& t) {
        for (size_t i = 1; i < t.size(); ++i)
            if (!(t[i - 1].upper < t[i].upper)) return false;  // also false for a NaN bound
        return !t.empty();
    };
    const std::vector<Interval>& from = source.m_arrIntervals;
    const size_t m = m_arrIntervals.size();
    if (!rising(from) || !rising(m_arrIntervals) || !(m_arrIntervals.back().upper == from.back().upper))
        return {};
    // Every bound here is one of the source's.
    for (size_t k = 0, i = 0; k < m; ++k) {
        while (i < from.size() && from[i].upper < m_arrIntervals[k].upper) ++i;
        if (i == from.size() || from[i].upper != m_arrIntervals[k].upper) return {};
    }
    std::vector<int> at(from.size());
    size_t k = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        while (m_arrIntervals[k].upper < from[i].upper) ++k;
        at[i] = static_cast<int>(k);
    }
    return at;
}

void CQuantityIntervals::Save(CArchive& ar) const {
    QrStoreWord(ar, static_cast<uint16_t>(m_arrIntervals.size()));
    for (const Interval& interval : m_arrIntervals) {
        QrStoreDouble(ar, interval.upper);
        QrStoreDouble(ar, interval.largest);
        QrStoreDouble(ar, interval.smallest);
        QrStoreCount(ar, static_cast<uint32_t>(interval.count));
    }
}

void CQuantityIntervals::Load(CArchive& ar) {
    m_arrIntervals.clear();
    const uint16_t n = QrLoadWord(ar);
    QrCheckCount(ar, n, 3 * 8 + 4);
    m_arrIntervals.resize(n);
    for (Interval& interval : m_arrIntervals) {
        interval.upper = QrLoadDouble(ar);
        interval.largest = QrLoadDouble(ar);
        interval.smallest = QrLoadDouble(ar);
        interval.count = static_cast<int32_t>(QrLoadCount(ar));
    }
    NoteOrder();
}

// ---- CIntervalTable --------------------------------------------------------------------------------------

CIntervalTable::CIntervalTable(int n) {
    if (n <= 0) return;
    try {
        m_arrEntries = std::make_unique<Entry[]>(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    m_nCount = n;
}

CIntervalTable::CIntervalTable(const CIntervalTable& other) : CIntervalTable(other.m_nCount) {
    std::copy(other.m_arrEntries.get(), other.m_arrEntries.get() + m_nCount, m_arrEntries.get());
}

CIntervalTable& CIntervalTable::operator=(const CIntervalTable& other) {
    if (this != &other) *this = CIntervalTable(other);
    return *this;
}

bool CIntervalTable::SetEntry(int i, int key, int value, double high, double low) {
    if (i < 0 || i >= GetCount()) return false;
    Entry& entry = m_arrEntries[static_cast<size_t>(i)];
    entry.key = static_cast<int16_t>(key);
    entry.value = value;
    if (std::fabs(high) <= 1e-7 && std::fabs(low) <= 1e-7) {
        entry.first = -DBL_MAX;
        entry.second = DBL_MAX;
    } else {
        entry.first = low;
        entry.second = high;
    }
    entry.third = 0;
    return true;
}

bool CIntervalTable::SetBounds(int i, int /*key*/, double low, double high, double third) {
    if (i < 0 || i >= GetCount()) return false;
    Entry& entry = m_arrEntries[static_cast<size_t>(i)];
    entry.first = high;
    entry.second = low;
    entry.third = third;
    return true;
}
