#include "common/orvarr.h"
#include "common/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// Sorts (key, tag) pairs by key only and records every call.
class CRecordingSort : public COrvSort {
public:
    explicit CRecordingSort(std::vector<std::pair<int, char>> items, int storedCount = -1)
        : COrvSort(storedCount < 0 ? static_cast<int>(items.size()) : storedCount), items(std::move(items)) {}

    int Compare(int i, int j) override {
        ++compares;
        return (items[i].first > items[j].first) - (items[i].first < items[j].first);
    }
    void Swap(int i, int j) override {
        swaps.emplace_back(i, j);
        std::swap(items[i], items[j]);
    }
    void SortWithoutCheck() { SortRangeWithoutOrderCheck(0, static_cast<int>(items.size()) - 1); }

    std::vector<std::pair<int, char>> items;
    std::vector<std::pair<int, int>> swaps;
    int compares = 0;
};

std::vector<std::pair<int, char>> Tagged(std::initializer_list<int> keys) {
    std::vector<std::pair<int, char>> items;
    char tag = 'a';
    for (int key : keys)
        items.emplace_back(key, tag++);
    return items;
}

std::string Tags(const CRecordingSort& sorter) {
    std::string tags;
    for (const auto& item : sorter.items)
        tags += item.second;
    return tags;
}

TEST(OrvSortTest, FewerThanTwoElementsAreNotTouched) {
    CRecordingSort one(Tagged({3, 1}), 2);
    one.Sort(1);
    CRecordingSort storedZero(Tagged({3, 1}), 0);
    storedZero.Sort(0);
    CRecordingSort storedOne(Tagged({3, 1}), 1);
    storedOne.Sort(-4);
    CRecordingSort storedOneSortZero(Tagged({3, 1}), 1);
    storedOneSortZero.Sort(0);
    for (const CRecordingSort* sorter : {&one, &storedZero, &storedOne, &storedOneSortZero}) {
        EXPECT_EQ(sorter->compares, 0);
        EXPECT_TRUE(sorter->swaps.empty());
    }
    CRecordingSort stored(Tagged({5, 4, 3, 2, 1, 0}), 5);
    stored.Sort(0);
    EXPECT_EQ(Tags(stored), "edcbaf");   // the stored count of 5 leaves the sixth alone
}

TEST(OrvSortTest, TieOrderAndSwapSequenceFollowTheFirstElementPivot) {
    // Pivot 2a; 1d goes to the front, the range 0..2 is then found in order.
    CRecordingSort ties(Tagged({2, 1, 2, 1, 2}));
    ties.Sort();
    EXPECT_EQ(Tags(ties), "dbcae");
    EXPECT_EQ(ties.swaps, (std::vector<std::pair<int, int>>{{0, 3}}));

    // A swap inside the partition, the left part sorted by recursion, the right part by the loop.
    CRecordingSort mixed(Tagged({3, 5, 1, 4, 2, 3}));
    mixed.Sort();
    EXPECT_EQ(Tags(mixed), "ceafdb");
    EXPECT_EQ(mixed.swaps, (std::vector<std::pair<int, int>>{{1, 4}, {0, 2}, {4, 5}, {3, 4}}));
}

TEST(OrvSortTest, EqualAndOrderedRangesAreLeftAlone) {
    CRecordingSort equal(Tagged({7, 7, 7, 7, 7, 7}));
    equal.SortWithoutCheck();
    EXPECT_TRUE(equal.swaps.empty());
    EXPECT_EQ(equal.compares, 4 * 2 + 1);   // one left scan (pivot and neighbour) and the last pair

    CRecordingSort ascending(Tagged({1, 2, 2, 3, 5, 8}));
    ascending.Sort();
    EXPECT_TRUE(ascending.swaps.empty());
    EXPECT_EQ(ascending.compares, 5);   // the linear check alone
}

TEST(OrvSortTest, OrderCheckChangesNeitherResultNorSwaps) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int n = 2 + static_cast<int>(random() % 12);
        std::vector<std::pair<int, char>> items;
        for (int i = 0; i < n; ++i)
            items.emplace_back(static_cast<int>(random() % 4), static_cast<char>('a' + i));
        if (round % 3 == 0)
            std::sort(items.begin(), items.end(), [](auto& x, auto& y) { return x.first < y.first; });
        CRecordingSort checked(items);
        checked.Sort();
        CRecordingSort plain(items);
        plain.SortWithoutCheck();
        ASSERT_EQ(checked.items, plain.items) << round;
        ASSERT_EQ(checked.swaps, plain.swaps) << round;
        ASSERT_TRUE(std::is_sorted(checked.items.begin(), checked.items.end(),
                                   [](auto& x, auto& y) { return x.first < y.first; }));
    }
}

TEST(OrvSortTest, RandomKeysEndAscending) {
    std::mt19937 random(42);
    std::vector<std::pair<int, char>> items;
    for (int i = 0; i < 10000; ++i)
        items.emplace_back(static_cast<int>(random() % 100000), 'x');
    CRecordingSort sorter(items);
    sorter.Sort();
    EXPECT_TRUE(std::is_sorted(sorter.items.begin(), sorter.items.end()));
    // Reverse order stays correct (and quadratic; kept small here).
    std::vector<std::pair<int, char>> reverse;
    for (int i = 2000; i > 0; --i)
        reverse.emplace_back(i, 'r');
    CRecordingSort reverseSorter(reverse);
    reverseSorter.Sort();
    EXPECT_TRUE(std::is_sorted(reverseSorter.items.begin(), reverseSorter.items.end()));
}

// A sorter that answers KeepSorting true `polls` times, then false.
class CStoppingSort : public CRecordingSort {
public:
    CStoppingSort(std::vector<std::pair<int, char>> items, int polls)
        : CRecordingSort(std::move(items)), pollsLeft(polls) {}
    bool KeepSorting() override {
        ++asked;
        return pollsLeft-- > 0;
    }
    int pollsLeft;
    int asked = 0;
};

TEST(OrvSortTest, KeepSortingIsAskedEveryPollIntervalAndItsFalseStopsTheSort) {
    // Reverse order is the quadratic worst case: about n * n / 2 comparisons.
    std::vector<std::pair<int, char>> reverse;
    for (int i = 3000; i > 0; --i)
        reverse.emplace_back(i, 'r');
    const struct {
        int polls;
        bool finished;
    } cases[] = {{0, false}, {5, false}, {1'000'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polls);
        CStoppingSort sorter(reverse, c.polls);
        EXPECT_EQ(sorter.Sort(), c.finished);
        std::vector<std::pair<int, char>> items = sorter.items;
        EXPECT_EQ(std::is_sorted(items.begin(), items.end()), c.finished);
        // Stopped or not, the range holds the same elements.
        std::sort(items.begin(), items.end());
        std::vector<std::pair<int, char>> expected = reverse;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(items, expected);
        if (!c.finished) {
            // Stopped at the first false answer: no comparison beyond one more poll interval.
            EXPECT_EQ(sorter.asked, c.polls + 1);
            EXPECT_LE(sorter.compares, (c.polls + 1) * COrvSort::kPollInterval + 2);
        } else {
            EXPECT_EQ(sorter.asked, sorter.compares / COrvSort::kPollInterval);
        }
    }
    // A stop lasts for one sort only: the next sort of the same sorter finishes.
    CStoppingSort again(reverse, 0);
    EXPECT_FALSE(again.Sort());
    again.pollsLeft = 1'000'000;
    EXPECT_TRUE(again.Sort());
    EXPECT_TRUE(std::is_sorted(again.items.begin(), again.items.end()));
}

struct CEntry {
    int key;
    std::string name;
};
struct CEntryCompare {
    int operator()(const CEntry& a, const CEntry& b) const { return (a.key > b.key) - (a.key < b.key); }
};

TEST(OrvArrSortTest, SortsWholeElementsOfAnArray) {
    COrvArr<CEntry> entries(4);
    for (int key : {3, 1, 2})
        entries.Add({key, "n" + std::to_string(key)});
    COrvArrSort<COrvArr<CEntry>, CEntryCompare>(entries).Sort();
    EXPECT_EQ(entries[0].name, "n1");
    EXPECT_EQ(entries[1].name, "n2");
    EXPECT_EQ(entries[2].name, "n3");
}

}  // namespace
