#include "common/sort.h"

bool COrvSort::Sort(int n) {
    if (n <= 0)
        n = m_nCount;
    return n < 2 || SortRange(0, n - 1);
}

bool COrvSort::SortRange(int lo, int hi) {
    Start();
    if (lo < hi && !IsNonDecreasing(lo, hi))
        SortPart(lo, hi);
    return !m_bStopped;
}

// A stopped check answers true, so that nothing more is done.
bool COrvSort::IsNonDecreasing(int lo, int hi) {
    for (int i = lo + 1; i <= hi; ++i) {
        if (CompareAndPoll(i, i - 1) < 0)
            return false;
        if (m_bStopped)
            return true;
    }
    return true;
}

void COrvSort::SortPart(int lo, int hi) {
    int r = hi + 1;
    while (lo < hi && !m_bStopped) {
        int duplicates = 0;
        bool inOrder = true;
        int i = lo + 1;
        for (;;) {
            // Left scan: stop at the first element above the pivot.
            for (; i < hi; ++i) {
                const int c = CompareAndPoll(i, lo);
                if (m_bStopped)
                    return;
                if (c > 0) {
                    inOrder = false;
                    break;
                }
                if (c == 0)
                    ++duplicates;
                if (inOrder && CompareAndPoll(i, i - 1) < 0)
                    inOrder = false;
            }
            // Everything before hi equals the pivot and the last is not smaller: the range is in order.
            if (inOrder && i == hi && CompareAndPoll(hi, hi - 1) >= 0)
                return;
            // Right scan: stop at the first element below the pivot.
            do {
                --r;
            } while (r > lo && CompareAndPoll(r, lo) >= 0 && !m_bStopped);
            if (m_bStopped)
                return;
            if (i < r) {
                Swap(i, r);
                ++i;
                continue;
            }
            break;
        }

        if (lo != r)
            Swap(lo, r);
        // The pivot stands at r. Recurse into the smaller part, loop on the larger.
        if (r - lo >= hi - r) {
            if (hi - r >= 2)
                SortPart(r + 1, hi);
            hi = r - 1;   // r is the new hi + 1
        } else {
            if (r == lo) {
                lo = r + duplicates + 1;   // skip the run of elements equal to the pivot
            } else {
                if (r - lo >= 2)
                    SortPart(lo, r - 1);
                lo = r + 1;
            }
            r = hi + 1;
        }
    }
}
