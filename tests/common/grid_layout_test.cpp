/*
 * Checks the lookup of grid layouts by name, the scaling of column widths by a zoom factor, and
 * the split of a field's rectangle between an edit box and a button.
 */
#include "common/grid_layout.h"

#include <gtest/gtest.h>

TEST(GridLayout, ProgramLayoutsByName) {
    const GridLayout* fields = FindGridLayout("SPREAD1");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->headers, (std::vector<std::string>{"Field Name", "Field Type", "Analyze if Empty",
                                                         "Ignore \"If\"", "Ignore \"Then\""}));
    EXPECT_EQ(fields->widths.size(), 5u);
    const GridLayout* filter = FindGridLayout("SPREAD_SELECT_RECORDS");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->headers[3], "Field Value ");
    EXPECT_EQ(filter->widths[0], 0);  // column 1 is not used
    EXPECT_EQ(FindGridLayout(""), nullptr);
    EXPECT_EQ(FindGridLayout("spread1"), nullptr);  // names are exact
    // The name can be looked up at once after registering, so the result is used without a null
    // check.
    RegisterGridLayout({"MINE", {"A"}, 20, {50}, 3});
    EXPECT_EQ(FindGridLayout("MINE")->rows, 3);
}

// The first width is the row header and scales too: 40 * 1.5 is 60. The last column keeps its 100
// at any zoom. With 1.2825 the products 51.3 and 128.25 lose their fractions.
TEST(GridLayout, ZoomWidensRowHeaderAndAllButTheLastColumn) {
    EXPECT_EQ(ZoomGridColumnWidths({40, 100, 100, 100}, 1.5), (std::vector<int>{60, 150, 150, 100}));
    EXPECT_EQ(ZoomGridColumnWidths({40, 100, 100}, 1.2825), (std::vector<int>{51, 128, 100}));  // truncated
    EXPECT_EQ(ZoomGridColumnWidths({40}, 2.0), (std::vector<int>{40}));  // no data columns: nothing scaled
    EXPECT_TRUE(ZoomGridColumnWidths({}, 2.0).empty());
}

TEST(GridLayout, CompanionButtonIsASquareAtTheRightEnd) {
    // The button's side is the height, 25 - 5 = 20, so it starts at 210 - 20 = 190, exactly where
    // the edit box ends.
    const CompanionLayout l = LayoutCompanionButton({10, 5, 210, 25});  // 20 pixels high
    EXPECT_EQ(l.button, (CompanionRect{190, 5, 210, 25}));
    EXPECT_EQ(l.edit, (CompanionRect{10, 5, 190, 25}));
}
