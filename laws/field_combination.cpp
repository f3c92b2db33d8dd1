#include "laws/field_combination.h"

#include <algorithm>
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
    CQrCombTableSort sorter(*this, keepSorting);
    if (!sorter.Sort()) {
        leadingCount = -1;
        return false;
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
