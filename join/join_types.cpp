/*
 * Decides whether two column types may be joined and maps provider categories to SQL type codes.
 * CanJoinTypes first narrows both codes, then checks their range, then looks the pair up in a
 * table built on first use. The category mapping does not use that table.
 */
#include "join/join_types.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

// Codes -7 to 12 are shifted by 7 to become indexes 0 to 19; a code outside them must not reach a
// row or column index.
constexpr int kLowest = -7;
constexpr int kCount = 20;

// Wide character types join as their narrow forms (unixODBC's Unicode drivers report text columns so).
int32_t Narrow(int32_t type) {
    switch (type) {
        case -8:
            return 1;
        case -9:
            return 12;
        case -10:
            return -1;
        default:
            return type;
    }
}

using Row = std::array<bool, kCount>;

Row Allow(std::initializer_list<int> types) {
    Row row{};
    for (int t : types) row[static_cast<size_t>(t - kLowest)] = true;
    return row;
}

const std::array<Row, kCount>& Table() {
    // Built once, at the first call; C++ makes this initialization safe between threads.
    static const std::array<Row, kCount> table = [] {
        std::array<Row, kCount> t{};
        auto set = [&](std::initializer_list<int> rows, const Row& allowed) {
            for (int r : rows) t[static_cast<size_t>(r - kLowest)] = allowed;
        };
        set({-7, -6, -5, 4, 5}, Allow({-7, -6, -5, 4, 5}));
        set({-1, 1, 12}, Allow({-1, 1, 12}));
        set({0}, Allow({-7, -6, -5, -1, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12}));
        set({2}, Allow({2}));
        set({3}, Allow({3}));
        set({9, 10, 11}, Allow({9, 10, 11}));
        // Binary (-4, -3, -2) and floating-point (6, 7, 8) rows allow nothing.
        return t;
    }();
    return table;
}

}  // namespace

bool CSqlRelatedTypes::CanJoinTypes(int32_t first, int32_t second) {
    // Narrowing has to come before the range check: -9 lies below the table but becomes 12, which
    // is inside it.
    first = Narrow(first);
    second = Narrow(second);
    if (first < kLowest || first >= kLowest + kCount || second < kLowest || second >= kLowest + kCount)
        return false;
    return Table()[static_cast<size_t>(first - kLowest)][static_cast<size_t>(second - kLowest)];
}

int16_t QrOleDbCategoryToSqlType(int category) {
    // The position is the category, so the order matters: category 9 gives 1 and category 10 gives
    // -5.
    static constexpr int16_t kMap[] = {-4, -7, -6, 3, 9, 8, 4, 5, 6, 1, -5};
    if (category < 0 || category > 10) return 0;
    return kMap[category];
}
