// The list of values read as empty: what goes in comes out in order, fields that share a name stay apart by
// place, copies share until one is changed, and a record past 32 bits fails rather than wraps.
#include "input/reading_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/exceptions.h"

namespace {

// A value as the test expects it, owning its texts.
struct Expected {
    uint64_t record;
    std::string field;
    std::string value;
    QrEmptiedReason reason;
    uint32_t position;
    bool sourceText;
};

// Covers the edges of what an entry can hold: an empty value, a zero byte inside a text, a text of
// 300 characters, an unknown position and the largest record number that fits in 32 bits. Tests
// below rely on its counts, such as four entries named "x", so a new entry changes them too.
std::vector<Expected> Mixed() {
    constexpr uint32_t kUnknown = QrEmptiedValue::kUnknownPosition;
    return {
        {1, "x", "50x38", QrEmptiedReason::NoNumber, 0, true},
        {1, "when", "31.02.2001", QrEmptiedReason::NoDate, 2, true},
        {2, "x", "", QrEmptiedReason::NoNumber, 0, true},
        // A second field named "x", at another place.
        {2, "x", "n/a", QrEmptiedReason::NoNumber, 5, true},
        {3, "sum", "(a formula without its value)", QrEmptiedReason::NoFormulaValue, 3, true},
        {3, "sum", "(an error value)", QrEmptiedReason::ErrorValue, 3, true},
        {4, "n", "NaN", QrEmptiedReason::DatabaseText, kUnknown, false},
        {4, "n", "NaN", QrEmptiedReason::DatabaseText, kUnknown, true},
        {5, "x", std::string("a\0b", 3), QrEmptiedReason::NoNumber, 0, true},
        {0xFFFFFFFF, "when", std::string(300, 'w'), QrEmptiedReason::NoDate, 2, true},
    };
}

QrEmptiedValues ListOf(const std::vector<Expected>& values) {
    QrEmptiedValues list;
    for (const Expected& e : values)
        list.Add({e.record, e.field, e.value, e.reason, e.position, e.sourceText});
    return list;
}

// Compares the list with the expected values both by iteration and by index. The size check comes
// first because a longer list would run past the end of expected; when it fails, it leaves only
// this function and the calling test goes on.
void ExpectHolds(const QrEmptiedValues& list, const std::vector<Expected>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    size_t i = 0;
    for (const QrEmptiedValue v : list) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(v.record, e.record);
        EXPECT_EQ(v.field, e.field);
        EXPECT_EQ(v.value, e.value);
        EXPECT_EQ(v.reason, e.reason);
        EXPECT_EQ(v.position, e.position);
        EXPECT_EQ(v.sourceText, e.sourceText);
        EXPECT_EQ(list[i].value, e.value);
        ++i;
    }
}

TEST(EmptiedValues, HoldEachValueAsAddedAndCountItsFields) {
    const std::vector<Expected> expected = Mixed();
    const QrEmptiedValues list = ListOf(expected);
    ExpectHolds(list, expected);
    EXPECT_EQ(list.CountOf("x"), 4u);  // both fields named "x"
    EXPECT_EQ(list.CountOf("when"), 2u);
    EXPECT_EQ(list.CountOf("y"), 0u);
    // Fields come in the order they first appear, merged by name whatever their position; the
    // counts add up to the ten entries.
    EXPECT_EQ(list.Fields(),
              (std::vector<std::pair<std::string, size_t>>{{"x", 4}, {"when", 2}, {"sum", 2}, {"n", 2}}));
    EXPECT_TRUE(QrEmptiedValues().empty());
    EXPECT_TRUE(QrEmptiedValues().Fields().empty());
}

TEST(EmptiedValues, CopiesShareUntilEitherIsChanged) {
    const std::vector<Expected> expected = Mixed();
    QrEmptiedValues original = ListOf(expected);
    QrEmptiedValues copy = original;
    // The copy is changed first and the original after it, so a change on either side is shown not
    // to reach the other.
    copy.Add({9, "late", "9y", QrEmptiedReason::NoNumber});
    ExpectHolds(original, expected);
    original.Add({8, "x", "8x", QrEmptiedReason::NoNumber, 0});
    ASSERT_EQ(copy.size(), expected.size() + 1);
    EXPECT_EQ(copy[expected.size()].field, "late");
    EXPECT_EQ(copy.CountOf("x"), 4u);
    EXPECT_EQ(original.CountOf("x"), 5u);
    EXPECT_EQ(original.CountOf("late"), 0u);
    QrEmptiedValues assigned;
    assigned = copy;
    // Clearing one holder must leave the other its entries: assigned still has the ten from Mixed
    // and "late".
    copy.Clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(assigned.size(), expected.size() + 1);
    std::vector<Expected> grown = expected;
    // The Add above gave no sourceText, so the true here also checks its default.
    grown.push_back({8, "x", "8x", QrEmptiedReason::NoNumber, 0, true});
    ExpectHolds(original, grown);
}

// A copy read on another thread while its original grows on this one keeps its values.
TEST(EmptiedValues, ACopyReadOnAThreadKeepsItsValuesWhileTheOriginalGrows) {
    const std::vector<Expected> expected = Mixed();
    QrEmptiedValues original = ListOf(expected);
    const QrEmptiedValues copy = original;
    // The thread reads copy and expected by reference, so it has to be joined before they go out
    // of scope.
    std::thread reader([&] {
        for (int round = 0; round < 200; ++round) ExpectHolds(copy, expected);
    });
    // Records 10 to 19999 make 19990 additions, enough for the list to grow many times while the
    // thread is reading.
    for (uint32_t r = 10; r < 20000; ++r)
        original.Add({r, "x", std::to_string(r), QrEmptiedReason::NoNumber, 0});
    reader.join();
    EXPECT_EQ(original.size(), expected.size() + 19990);
    EXPECT_EQ(original[original.size() - 1].value, "19999");
}

TEST(EmptiedValues, ARecordPast32BitsFailsAndLeavesTheListAsItWas) {
    const std::vector<Expected> expected = Mixed();
    QrEmptiedValues list = ListOf(expected);
    // This is 4294967296, one more than the largest record in Mixed; cut to 32 bits it would
    // become 0. The shift is done on a uint64_t because a plain int is too narrow for it.
    EXPECT_THROW(list.Add({uint64_t{1} << 32, "x", "1", QrEmptiedReason::NoNumber, 0}), CMemoryException);
    // The failed Add must leave no part of its entry behind, so the size and every value are
    // compared again.
    ExpectHolds(list, expected);
}

}  // namespace
