#include "laws/field_combination.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "common/exceptions.h"
#include "common/tolerance.h"

int CQrCombinationTable::AddPair(double value, int firstField, int secondField, int termFlags, int subtype) {
    try {
        if (pairs.size() == pairs.capacity()) {
            const size_t growBy = std::max<size_t>(pairs.size() / 4, kFirstSlots);
            pairs.reserve(pairs.size() + growBy);
        }
        pairs.push_back({value, firstField, secondField, termFlags, subtype});
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const CMemoryException&) {
        return 0;
    }
    ++pairCount;
    return 1;
}

bool CQrCombinationTable::SortDescending(const std::function<bool()>& keepSorting) {
    // The quicksort takes its first element as the pivot, which costs about n * n / (2 * k) comparisons on
    // a table of only k distinct values (a wide table of small whole numbers: millions of pairs with a
    // hundred values). Within a budget of comparisons its order stands; past it the table is sorted by
    // value, equal values kept in the order the quicksort left them.
    const double n = std::max(pairCount, 2);
    const uint64_t budget =
        std::max<uint64_t>(uint64_t{1} << 20, static_cast<uint64_t>(12 * n * (std::log2(n) + 1)));
    bool overBudget = false;
    uint64_t polls = 0;
    CQrCombTableSort sorter(*this, [&] {
        if (keepSorting && !keepSorting()) return false;
        if (++polls * COrvSort::kPollInterval <= budget) return true;
        overBudget = true;
        return false;
    });
    if (!sorter.Sort()) {
        if (!overBudget) {
            leadingCount = -1;
            return false;
        }
        // NaN (an overflowed product) sorts last, so that the comparison is a strict order.
        std::stable_sort(pairs.begin(), pairs.begin() + pairCount,
                         [](const CQrCombPair& a, const CQrCombPair& b) {
                             if (std::isnan(a.value) || std::isnan(b.value))
                                 return !std::isnan(a.value) && std::isnan(b.value);
                             return a.value > b.value;
                         });
    }
    leadingCount = pairCount;
    for (int i = 0; i < pairCount; ++i)
        if (pairs[static_cast<size_t>(i)].value < -1e-7) {
            leadingCount = i;
            break;
        }
    return true;
}

int CQrCombTableSort::Compare(int i, int j) {
    return CompareToZero(m_table.GetPair(j).value - m_table.GetPair(i).value);
}

void CQrCombTableSort::Swap(int i, int j) {
    std::swap(m_table.pairs[static_cast<size_t>(i)], m_table.pairs[static_cast<size_t>(j)]);
}
