/*
 * Tests the sorting of a double into below, at or above zero, and a string resource object that
 * loads its text late and can switch entries.
 */
#include "reports/reportutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CompareToZero, DeadBandIsClosedAndNanIsNegative) {
    struct Case {
        double value;
        int sign;
    };
    // Both ends belong to the band: 1e-7 gives 0 and 1.0000001e-7 gives 1.
    const Case cases[] = {
        {0.0, 0},      {1e-7, 0},      {-1e-7, 0}, {1.0000001e-7, 1},
        {-2e-7, -1},   {5.0, 1},       {-0.5, -1}, {std::numeric_limits<double>::quiet_NaN(), -1},
        {INFINITY, 1}, {-INFINITY, -1}};
    for (const Case& c : cases) EXPECT_EQ(CompareToZero(c.value), c.sign) << c.value;
}

// Ids 47901.. hold "Reading Files", "Calculating", "Marking Rules ...".
TEST(ResourceString, LoadsOnFirstReadOnly) {
    CQrResourceString caption(47901, -1);
    EXPECT_EQ(caption.GetLoadedText(), "");
    EXPECT_EQ(caption.GetIndex(), -1);
    EXPECT_EQ(caption.GetText(), "Reading Files");
    EXPECT_EQ(caption.GetIndex(), 0);
    // Equal addresses mean that both getters return a reference to one stored string.
    EXPECT_EQ(&caption.GetText(), &caption.GetLoadedText());
}

TEST(ResourceString, IndexedEntryThenBackToTheFirst) {
    CQrResourceString caption(47901, 2);
    EXPECT_EQ(caption.GetLoadedText(), "Marking Rules ...");
    EXPECT_EQ(caption.GetIndex(), 2);
    // GetText falls back to entry 0 although entry 2 is loaded, hence the index 0 afterwards.
    EXPECT_EQ(caption.GetText(), "Reading Files");
    EXPECT_EQ(caption.GetIndex(), 0);
    caption.SetIndex(1);
    EXPECT_EQ(caption.GetLoadedText(), "Calculating");
    caption.SetIndex(-1);  // negative: nothing changes
    EXPECT_EQ(caption.GetIndex(), 1);
}
