// The application shell's rules without windows: placement clamp and profile keys, command line, titles,
// combo width, disable count, clock, bars brought into view, zoom checks, edit target and summary lines.
#include <gtest/gtest.h>

#include "common/shell.h"
#include "common/profile.h"
#include "common/zoom.h"

namespace {

const QrPlacementRect kScreen{0, 0, 1024, 768};

TEST(PlacementClamp, EachEdgeFollowsTheClampOrder) {
    struct Case {
        QrPlacementRect stored;
        QrPlacementRect expected;
    };
    const Case cases[] = {
        {{5000, 10, 5400, 300}, {0, 10, 1024, 300}},   // left past the right less 40, right past the right
        {{0, 10, -100, 300}, {0, 10, 1024, 300}},      // right before left less 40
        {{10, 750, 300, 760}, {10, 0, 300, 760}},      // top past the bottom less 40
        {{10, 0, 300, -50}, {10, 0, 300, 768}},        // bottom before top less 40
        {{-20, -30, 300, 900}, {0, 0, 300, 768}},      // before the left and top, past the bottom
        {{984, 20, 1000, 400}, {984, 20, 1000, 400}},  // left at the right less 40 stays
        {{100, 100, 70, 200}, {100, 100, 70, 200}},    // right 30 before left is within the 40
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QrClampPlacement(c.stored, kScreen), c.expected)
            << c.stored.left << "," << c.stored.top << "," << c.stored.right << "," << c.stored.bottom;
    }
}

TEST(PlacementClamp, ProfileKeysRoundTripUnderTheClassSection) {
    CMemoryProfile profile;
    QrSavePlacement(profile, "CMainFrame", {{10, 20, 810, 620}, true});
    EXPECT_EQ(profile.GetProfileInt("windowCMainFrame", "lft", 0), 10);
    EXPECT_EQ(profile.GetProfileInt("windowCMainFrame", "btm", 0), 620);
    EXPECT_EQ(profile.GetProfileInt("windowCMainFrame", "Maximized", 0), 1);

    const QrWindowPlacement loaded = QrLoadPlacement(profile, "CMainFrame", {1, 2, 3, 4}, kScreen, 5, 6);
    EXPECT_EQ(loaded.normal, (QrPlacementRect{15, 26, 815, 626}));
    EXPECT_TRUE(loaded.maximized);

    // Keys that are missing keep the window's current position.
    const QrWindowPlacement fresh = QrLoadPlacement(profile, "Other", {30, 40, 500, 400}, kScreen);
    EXPECT_EQ(fresh.normal, (QrPlacementRect{30, 40, 500, 400}));
    EXPECT_FALSE(fresh.maximized);
}

TEST(PlacementClamp, AFirstStartTakesMostOfTheWorkAreaCentredUntilAPlacementIsStored) {
    // A work area below a 32-pixel panel, and one that does not start at the origin.
    EXPECT_EQ(QrFirstStartPlacement({0, 32, 1920, 1080}), (QrPlacementRect{96, 84, 1824, 1027}));
    EXPECT_EQ(QrFirstStartPlacement({1920, 0, 2944, 768}), (QrPlacementRect{1971, 38, 2892, 729}));

    CMemoryProfile profile;
    EXPECT_FALSE(QrHasStoredPlacement(profile, "CMainFrame"));
    profile.WriteProfileInt("windowCMainFrame", "lft", 10);
    EXPECT_FALSE(QrHasStoredPlacement(profile, "CMainFrame"));  // one edge is not a placement
    QrSavePlacement(profile, "CMainFrame", {{10, 20, 810, 620}, false});
    EXPECT_TRUE(QrHasStoredPlacement(profile, "CMainFrame"));
    EXPECT_FALSE(QrHasStoredPlacement(profile, "Other"));
}

TEST(CommandLine, OnlyDocumentPathsOpenAndEmptyMakesANewDocument) {
    EXPECT_EQ(QrStartActionOf("/r"), QrStartAction::Nothing);
    EXPECT_EQ(QrStartActionOf("/R"), QrStartAction::Nothing);
    EXPECT_EQ(QrStartActionOf("a.QNL"), QrStartAction::OpenDocument);
    EXPECT_EQ(QrStartActionOf("/home/x/my file.qnl"), QrStartAction::OpenDocument);
    EXPECT_EQ(QrStartActionOf("a.Qnl"), QrStartAction::Nothing);
    EXPECT_EQ(QrStartActionOf("a.txt"), QrStartAction::Nothing);
    EXPECT_EQ(QrStartActionOf(""), QrStartAction::NewDocument);
}

TEST(ChildFrameTitle, WindowNumberAboveZeroAddsTheOwnTitle) {
    EXPECT_EQ(QrChildFrameTitle("Quarne1", 2, "Rule Report"), "Quarne1:2 - Rule Report");
    EXPECT_EQ(QrChildFrameTitle("Quarne1", 1, "Deviation Report"), "Quarne1:1 - Deviation Report");
    EXPECT_EQ(QrChildFrameTitle("Quarne1", 0, "Rule Report"), "Quarne1");
    EXPECT_EQ(QrChildFrameTitle("Quarne1", 3, ""), "Quarne1");
}

TEST(ComboDropWidth, WidensOnlyWhenTheWidestItemDoesNotFit) {
    EXPECT_EQ(QrComboDropWidth(120, 16, 150), 170);
    EXPECT_EQ(QrComboDropWidth(120, 16, 90), 120);
    EXPECT_EQ(QrComboDropWidth(120, 16, 104), 120);  // 120 - 16 is not below 104
    EXPECT_EQ(QrComboDropWidth(120, 16, 105), 125);
}

TEST(DisableCounter, PagesChangeOnlyAtZeroAndNeverGoBelow) {
    CQrDisableCounter counter;
    EXPECT_TRUE(counter.Change(true));
    EXPECT_FALSE(counter.Change(true));
    EXPECT_FALSE(counter.Change(false));
    EXPECT_TRUE(counter.Disabled());
    EXPECT_TRUE(counter.Change(false));
    EXPECT_FALSE(counter.Disabled());
    // A further enable at 0 changes nothing; the next disable disables at once.
    EXPECT_FALSE(counter.Change(false));
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_TRUE(counter.Change(true));
}

TEST(FindStringIndex, ExactAndCaseSensitive) {
    const std::vector<std::string> items{"Age", "age", "City"};
    EXPECT_EQ(FindStringIndex(items, "age"), 1);
    EXPECT_EQ(FindStringIndex(items, "City"), 2);
    EXPECT_EQ(FindStringIndex(items, "Cit"), -1);
}

TEST(ClockText, TwelveHourDial) {
    EXPECT_EQ(QrClockText(0, 5, 9), "0:05:09");
    EXPECT_EQ(QrClockText(12, 0, 0), "12:00:00");
    EXPECT_EQ(QrClockText(13, 7, 2), "1:07:02");
    EXPECT_EQ(QrClockText(23, 59, 59), "11:59:59");
}

TEST(BringBarIntoView, FloatingFrameReturnsToTheRightAndBottomEdges) {
    EXPECT_EQ(QrFloatingBarIntoView({1010, 300, 1130, 360}, 1024, 768), (QrPoint{904, 300}));
    EXPECT_EQ(QrFloatingBarIntoView({-130, 760, -10, 820}, 1024, 768), (QrPoint{904, 708}));
    EXPECT_EQ(QrFloatingBarIntoView({100, 100, 220, 160}, 1024, 768), (QrPoint{100, 100}));
    EXPECT_EQ(QrFloatingBarIntoView({100, -50, 220, 10}, 1024, 768), (QrPoint{100, 708}));
}

TEST(BringBarIntoView, DockedBarOutsideTheWindowIsFloated) {
    const QrPlacementRect window{0, 0, 800, 600};
    // Inside: stays docked.
    EXPECT_FALSE(QrDockedBarIntoView({0, 0, 300, 30}, window).floatBar);
    // Past the right edge only: floated at the new x with the top alignment.
    QrDockedBarMove right = QrDockedBarIntoView({900, 10, 1200, 40}, window);
    EXPECT_TRUE(right.floatBar);
    EXPECT_FALSE(right.leftAlignment);
    EXPECT_EQ(right.point, (QrPoint{500, 10}));
    // Below the bottom: floated at the bottom with the left alignment.
    QrDockedBarMove below = QrDockedBarIntoView({10, 650, 310, 680}, window);
    EXPECT_TRUE(below.floatBar);
    EXPECT_TRUE(below.leftAlignment);
    EXPECT_EQ(below.point, (QrPoint{10, 570}));
}

TEST(ZoomCommands, ExactlyOneSizeIsChecked) {
    for (int type : {0, -1, -2}) {
        int checked = 0;
        for (int id : {ID_ZOOM_SMALL, ID_ZOOM_MEDIUM, ID_ZOOM_LARGE}) checked += QrZoomCommandChecked(id, type);
        EXPECT_EQ(checked, 1) << type;
    }
    EXPECT_TRUE(QrZoomCommandChecked(ID_ZOOM_LARGE, -2));
    EXPECT_FALSE(QrZoomCommandChecked(ID_ZOOM_RESTORE, 1));
}

TEST(ZoomCommands, DisplayFontRange) {
    const QrFontRange plain = QrDisplayFontRange(false, -1, 768, 96, -13);
    EXPECT_EQ(plain.minPoints, 7);
    EXPECT_EQ(plain.maxPoints, 24);
    const QrFontRange large = QrDisplayFontRange(true, -2, 768, 96, -13);
    EXPECT_EQ(large.minPoints, 7);
    EXPECT_EQ(large.maxPoints, static_cast<int>(ComputeZoomScale(-2, 768, 600.0, 96) * 13 * 0.75));
    EXPECT_EQ(QrClampReportFontPoints(1), 3);
    EXPECT_EQ(QrClampReportFontPoints(2000), 1000);
    EXPECT_EQ(QrClampReportFontPoints(12), 12);
}

TEST(EditCommands, RulePaneFirstAndOneLinePanesDoNotCount) {
    EXPECT_EQ(QrEditTargetPane(true, 20, true, 20), QrEditPane::Rules);
    EXPECT_EQ(QrEditTargetPane(true, 1, true, 20), QrEditPane::Index);
    EXPECT_EQ(QrEditTargetPane(false, 20, true, 1), QrEditPane::None);
    EXPECT_EQ(QrFindCommandTextId(QrEditPane::Rules), 32815u);
    EXPECT_EQ(QrFindCommandTextId(QrEditPane::Index), 32816u);
    EXPECT_EQ(QrFindCommandTextId(QrEditPane::None), 64028u);
}

TEST(DocumentSummary, SourceCountAndFieldKinds) {
    const auto lines = QrDocumentSummaryLines("/data/staff.csv", 42, {{"Name", "Category"}, {"Age", "Number"},
                                                                      {"Note", ""}});
    const std::vector<std::string> expected{
        "Quarnel:\t/data/staff.csv", "No. of Records:\t42", "", "Fields in the Data File:", "Field\tType:",
        "Name:\tCategory", "Age:\tNumber", "Note:\t"};
    EXPECT_EQ(lines, expected);
    // Without records the program line stands alone; without fields there is no table.
    EXPECT_EQ(QrDocumentSummaryLines("x", 0, {}), std::vector<std::string>{"Quarnel:\t"});
}

TEST(DocumentSummary, ShownInTwoColumnsWhateverTheNamesLengths) {
    // Tabs without tab stops left the kinds ragged: the shown text puts them in one column.
    const auto lines = QrDocumentSummaryLines(
        "s.csv", 3, {{"Id", "Number"}, {"Customer number", "Category"}, {"Straße", "Text"}});
    const std::string shown = QrSummaryColumns(lines);
    EXPECT_EQ(shown,
              "Quarnel:          s.csv\n"
              "No. of Records:   3\n"
              "\n"
              "Fields in the Data File:\n"
              "Field             Type:\n"
              "Id:               Number\n"
              "Customer number:  Category\n"
              "Straße:           Text\n");
    EXPECT_EQ(QrSummaryColumns({}), "");
    EXPECT_EQ(QrSummaryColumns({"a\tb", "abc"}), "a  b\nabc\n");
}

}  // namespace
