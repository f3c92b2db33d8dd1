// The combination table: descending sort with the dead band, leadingCount, growth of the slots.
#include "laws/field_combination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Numbers the pairs by insertion order as their first field, sorts them and returns the values in
// table order. leadingCount goes out through the pointer.
std::vector<double> Sorted(const std::vector<double>& values, int* leading) {
    CQrCombinationTable table;
    int field = 0;
    for (double v : values) EXPECT_EQ(table.AddPair(v, field++, -1, 0, 1), 1);
    table.SortDescending();
    *leading = table.leadingCount;
    std::vector<double> out;
    for (int i = 0; i < table.pairCount; ++i) out.push_back(table.GetPair(i).value);
    return out;
}

// The leading count is how many sorted values are not negative: 5, 3 and 0 give 3. An empty table
// gives 0, not the -1 of an unsorted one.
TEST(CombinationTable, SortsDescendingAndCountsTheNonNegativeLead) {
    const struct {
        std::vector<double> values;
        std::vector<double> sorted;
        int leading;
    } cases[] = {
        {{3, -2, 0, 5}, {5, 3, 0, -2}, 3},
        {{-5e-8, -1, 2}, {2, -5e-8, -1}, 2},  // within the band below 0 counts as not negative
        {{}, {}, 0},
        {{-1, -3}, {-1, -3}, 0},
        {{1, 2}, {2, 1}, 2},
    };
    for (const auto& c : cases) {
        // Neither a count nor the unsorted mark -1, so a value that was never written would show.
        int leading = -2;
        EXPECT_EQ(Sorted(c.values, &leading), c.sorted);
        EXPECT_EQ(leading, c.leading);
    }
}

// The larger value is added second, so the sort has to swap the pairs; each field differs between
// the two, which exposes any that stayed behind.
TEST(CombinationTable, SortCarriesEachPairsFields) {
    CQrCombinationTable table;
    EXPECT_EQ(table.leadingCount, -1);
    table.AddPair(1.5, 3, -1, 0x01, 1);
    table.AddPair(7.25, 4, 5, 0x10, 2);
    table.SortDescending();
    const CQrCombPair& top = table.GetPair(0);
    EXPECT_EQ(top.value, 7.25);
    EXPECT_EQ(top.firstField, 4);
    EXPECT_EQ(top.secondField, 5);
    EXPECT_EQ(top.termFlags, 0x10);
    EXPECT_EQ(top.subtype, 2);
    EXPECT_EQ(table.GetPair(1).firstField, 3);
}

TEST(CombinationTable, AStoppedSortAnswersFalseAndLeavesNoLeadingCount) {
    CQrCombinationTable table;
    for (int i = 0; i < 20000; ++i) table.AddPair(i % 7, i, -1, 0, 1);
    int asked = 0;
    // The callback says go on at the first question and stop at the second. A count of exactly 2
    // means that it was not asked again after the stop.
    EXPECT_FALSE(table.SortDescending([&] { return ++asked < 2; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(table.leadingCount, -1);
    // A stopped sort leaves the table usable: sorting again succeeds and counts all 20000 pairs,
    // as the values run from 0 to 6.
    EXPECT_TRUE(table.SortDescending([] { return true; }));
    EXPECT_EQ(table.leadingCount, 20000);
    EXPECT_EQ(table.GetPair(0).value, 6);
    EXPECT_EQ(table.GetPair(19999).value, 0);
}

TEST(CombinationTable, FewDistinctValuesAreSortedWithEveryPairKept) {
    // 400,000 pairs of five values: the quicksort alone would take about 1.6e10 comparisons.
    CQrCombinationTable table;
    const int n = 400000;
    // The first field is unique to each pair and determines its value, for example 4 gives 12 % 5
    // = 2, so the loop below can check that the two stayed together.
    for (int i = 0; i < n; ++i) table.AddPair((i * 3) % 5, i, -1, 0, 1);
    ASSERT_TRUE(table.SortDescending());
    EXPECT_EQ(table.leadingCount, n);
    std::vector<bool> seen(n, false);
    for (int i = 0; i < n; ++i) {
        const CQrCombPair& p = table.GetPair(i);
        if (i > 0) {
            ASSERT_LE(p.value, table.GetPair(i - 1).value) << i;
        }
        ASSERT_EQ(p.value, (p.firstField * 3) % 5);
        seen[static_cast<size_t>(p.firstField)] = true;
    }
    // A pair lost or overwritten by a copy of another would leave its field unseen and the count
    // below n.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);

    // Within the budget the quicksort's own order of equal values stands.
    CQrCombinationTable small, plain;
    for (int i = 0; i < 3000; ++i) {
        small.AddPair(i % 11, i, -1, 0, 1);
        plain.AddPair(i % 11, i, -1, 0, 1);
    }
    ASSERT_TRUE(small.SortDescending());
    // Sorts the same input with the quicksort directly. Values repeat every 11 pairs, so the first
    // field is compared: it alone tells equal pairs apart.
    CQrCombTableSort quicksort(plain);
    ASSERT_TRUE(quicksort.Sort());
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(small.GetPair(i).firstField, plain.GetPair(i).firstField) << i;
}

TEST(CombinationTable, SlotsGrowByAQuarterAtLeast256) {
    CQrCombinationTable table;
    table.AddPair(0, 0, -1, 0, 0);
    EXPECT_EQ(table.GetAllocatedSlots(), 256u);
    for (int i = 1; i < 256; ++i) table.AddPair(i, 0, -1, 0, 0);
    EXPECT_EQ(table.GetAllocatedSlots(), 256u);
    // A quarter of 256 is only 64, so the minimum step of 256 applies and gives 512.
    table.AddPair(256, 0, -1, 0, 0);  // the 257th pair
    EXPECT_EQ(table.GetAllocatedSlots(), 512u);
    while (table.pairCount < 4000) table.AddPair(0, 0, -1, 0, 0);
    // Fill to the allocation, then one more: the growth is a quarter of the size.
    while (static_cast<size_t>(table.pairCount) < table.GetAllocatedSlots()) table.AddPair(0, 0, -1, 0, 0);
    // Read before the next pair is added, while every slot is taken. With at least 4000 slots a
    // quarter is 1000 or more, well above the minimum step, so the quarter decides the growth; the
    // division drops the remainder.
    const size_t full = table.GetAllocatedSlots();
    table.AddPair(0, 0, -1, 0, 0);
    EXPECT_EQ(table.GetAllocatedSlots(), full + full / 4);
}

}  // namespace
