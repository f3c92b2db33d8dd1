// The Windows bar's sizes and tree model, and the About box's ticker, without windows.
#include "app/windows_bar.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsBarSizes, WidthsStoredSizesAndTheDockedExtra) {
    const QrWindowsBarWidths widths = QrWindowsBarWidthsOf(300);
    EXPECT_EQ(widths.small, 150);
    EXPECT_EQ(widths.medium, 225);
    EXPECT_EQ(widths.large, 300);
    // Odd widths halve as integers.
    EXPECT_EQ(QrWindowsBarWidthsOf(301).medium, (301 + 150) / 2);

    struct Case {
        int stored;
        int vertical;
        int horizontal;
    };
    const Case cases[] = {{0, 225, 300}, {400, 225, 300}, {180, 180, 180}, {300, 300, 300}, {-5, 225, 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(QrInitialVerticalWidth(c.stored, 300), c.vertical) << c.stored;
        EXPECT_EQ(QrInitialHorizontalWidth(c.stored, 300), c.horizontal) << c.stored;
    }

    EXPECT_EQ(QrWindowsBarSizeIndexWidth(widths, 2, true), 320);
    EXPECT_EQ(QrWindowsBarSizeIndexWidth(widths, 2, false), 300);
    EXPECT_EQ(QrWindowsBarSizeIndexWidth(widths, 0, false), 150);
    EXPECT_EQ(QrWindowsBarSizeIndexWidth(widths, 1, true), 245);
    EXPECT_EQ(QrWindowsBarTreeExtent(200), 190);
    EXPECT_EQ(QrWindowsBarTreeExtent(4), 0);
}

TEST(WindowsBarSizes, KindsLabelsAndCommands) {
    const uint32_t labels[] = {1200, 1504, 1201, 1202, 1203, 1204, 1205};
    const int commands[] = {104, 302, 106, 109, 107, 32858, 111};
    for (int k = 0; k < kQrWindowKindCount; ++k) {
        EXPECT_EQ(QrWindowKindLabelId(static_cast<QrWindowKind>(k)), labels[k]);
        EXPECT_EQ(QrWindowKindCommand(static_cast<QrWindowKind>(k)), commands[k]);
    }
}

QrWindowKinds Kinds(std::initializer_list<QrWindowKind> kinds) {
    QrWindowKinds set;
    for (QrWindowKind k : kinds) set.set(static_cast<size_t>(k));
    return set;
}

class WindowsTreeTest : public ::testing::Test {
protected:
    int a = 0, b = 0;  // the documents' identities
    std::vector<QrOpenDocument> docs{
        {&a, "A", Kinds({QrWindowKind::MainWindow, QrWindowKind::RuleReport})},
        {&b, "B", Kinds({QrWindowKind::MainWindow})},
    };
    CQrWindowsTreeModel model;

    // The bar's idle work: synchronise, and on a mismatch refill and synchronise again.
    void Follow(const QrActiveWindow& active) {
        if (!model.Synchronize(docs, active)) {
            model.Refill(docs);
            model.Synchronize(docs, active);
        }
    }
};

TEST_F(WindowsTreeTest, TwoDocumentsWithTheirWindows) {
    model.SetCurrentDocument(&a);
    Follow({&a, static_cast<int>(QrWindowKind::RuleReport)});
    ASSERT_EQ(model.Items().size(), 2u);
    EXPECT_EQ(model.RefillCount(), 1);
    EXPECT_EQ(model.Items()[0].text, "A");
    EXPECT_EQ(model.Items()[1].text, "B");
    EXPECT_TRUE(model.Items()[0].expanded);
    EXPECT_FALSE(model.Items()[1].expanded);
    ASSERT_EQ(model.Items()[0].windows.size(), 2u);
    EXPECT_EQ(model.Items()[0].windows[0].kind, QrWindowKind::MainWindow);
    EXPECT_EQ(model.Items()[0].windows[1].kind, QrWindowKind::RuleReport);
    ASSERT_EQ(model.Items()[1].windows.size(), 1u);
    // The active window's item is selected.
    EXPECT_EQ(model.GetSelection(), (CQrWindowsTreeModel::Selection{0, 1}));

    // Nothing changed: no refill.
    Follow({&a, static_cast<int>(QrWindowKind::RuleReport)});
    EXPECT_EQ(model.RefillCount(), 1);

    // A's rule report closes: the tree no longer matches and is filled again.
    docs[0].windows = Kinds({QrWindowKind::MainWindow});
    EXPECT_FALSE(model.Synchronize(docs, {&a, 0}));
    Follow({&a, 0});
    EXPECT_EQ(model.RefillCount(), 2);
    EXPECT_EQ(model.Items()[0].windows.size(), 1u);

    // B renamed: the text changes without a refill.
    docs[1].title = "B2";
    EXPECT_TRUE(model.Synchronize(docs, {&a, 0}));
    EXPECT_EQ(model.Items()[1].text, "B2");
    EXPECT_EQ(model.Renamed(), std::vector<int>{1});
    EXPECT_EQ(model.RefillCount(), 2);

    // A third document, or one fewer: refill.
    int c = 0;
    docs.push_back({&c, "C", Kinds({QrWindowKind::MainWindow})});
    EXPECT_FALSE(model.Synchronize(docs, {&c, 0}));
    docs.erase(docs.begin());
    Follow({&b, 0});
    ASSERT_EQ(model.Items().size(), 2u);
    EXPECT_EQ(model.Items()[0].document, &b);
}

TEST_F(WindowsTreeTest, CollapsedActiveDocumentIsSelectedAndDocumentItemsTakeTheirFirstWindow) {
    model.Refill(docs);  // no current document: everything collapsed
    EXPECT_TRUE(model.Synchronize(docs, {&b, 0}));
    EXPECT_EQ(model.GetSelection(), (CQrWindowsTreeModel::Selection{1, -1}));
    EXPECT_EQ(model.SelectedWindowOf({1, -1}), 0);
    EXPECT_EQ(model.SelectedWindowOf({0, 1}), 1);
    EXPECT_EQ(model.SelectedWindowOf({-1, -1}), -1);
    EXPECT_EQ(model.SelectedWindowOf({5, -1}), -1);

    // A collapsed item is not looked into: its windows may change without a refill until it is expanded.
    docs[0].windows = Kinds({QrWindowKind::MainWindow});
    EXPECT_TRUE(model.Synchronize(docs, {&b, 0}));
    model.SetExpanded(0, true);
    EXPECT_FALSE(model.Synchronize(docs, {&b, 0}));
    EXPECT_EQ(model.CurrentDocument(), &a);

    // A document without windows has nothing to take.
    std::vector<QrOpenDocument> empty{{&a, "A", {}}};
    model.Refill(empty);
    EXPECT_EQ(model.SelectedWindowOf({0, -1}), -1);
}

TEST(CreditsTicker, FilmStripGeometryOfTheExample) {
    CQrTickerMotion ticker;
    ASSERT_TRUE(ticker.Start("Quarnel is written by : us", 200, 40, 300, 16));
    EXPECT_EQ(ticker.Margin(), 12);
    EXPECT_EQ(ticker.PictureWidth(), 708);
    EXPECT_EQ(ticker.PerforationSize(), 2);
    EXPECT_EQ(ticker.TextX(), 200);
    EXPECT_EQ(ticker.TextY(), 12);
    const auto holes = ticker.Perforations();
    ASSERT_EQ(holes.size(), 59u);
    using R = CQrTickerMotion::Rect;
    EXPECT_EQ(holes[0].first, (R{0, 2, 8, 8}));
    EXPECT_EQ(holes[0].second, (R{0, 32, 8, 38}));
    EXPECT_EQ(holes[58].first, (R{696, 2, 704, 8}));
    EXPECT_EQ(holes[58].second, (R{696, 32, 704, 38}));

    // The first pass draws at offsets 1 to 506 and then starts over at 0.
    EXPECT_EQ(ticker.Offset(), 1);
    int last = 0;
    while (ticker.Passes() == 0) last = ticker.Step();
    EXPECT_EQ(last, 506);
    EXPECT_EQ(ticker.Offset(), 0);
    EXPECT_EQ(ticker.Passes(), 1);
}

TEST(CreditsTicker, StopsAfterTheTwentyFirstPassAndIgnoresASecondStart) {
    CQrTickerMotion ticker;
    ASSERT_TRUE(ticker.Start("  credits", 200, 40, 300, 16));
    EXPECT_EQ(ticker.Text(), "credits");
    EXPECT_FALSE(ticker.Start("other", 100, 20, 10, 10));
    EXPECT_EQ(ticker.PictureWidth(), 708);
    int steps = 0;
    while (ticker.IsRunning() && steps < 100000) {
        ticker.Step();
        ++steps;
        if (ticker.Passes() == 20) {
            EXPECT_TRUE(ticker.IsRunning());
        }
    }
    EXPECT_FALSE(ticker.IsRunning());
    // 21 passes: the first from offset 1, the others from 0, each up to 506.
    EXPECT_EQ(steps, 506 + 20 * 507);
    EXPECT_EQ(ticker.Offset(), 0);
    EXPECT_EQ(ticker.Passes(), 0);
}

TEST(CreditsTicker, BlankTextDoesNotStartAndATallTextKeepsAMarginOfOne) {
    CQrTickerMotion ticker;
    EXPECT_FALSE(ticker.Start("    ", 200, 40, 0, 16));
    EXPECT_FALSE(ticker.Start("", 200, 40, 0, 16));
    EXPECT_FALSE(ticker.IsRunning());

    // Text as tall as the control or taller: m would be 0 or negative.
    for (int textHeight : {40, 39, 55}) {
        CQrTickerMotion tall;
        ASSERT_TRUE(tall.Start("x", 200, 40, 33, textHeight)) << textHeight;
        EXPECT_EQ(tall.Margin(), 1);
        EXPECT_EQ(tall.PictureWidth(), 433);
        EXPECT_EQ(tall.PerforationSize(), 0);
        EXPECT_EQ(tall.Perforations().size(), 433u);
        tall.Step();
        EXPECT_EQ(tall.Offset(), 2);
    }
}

}  // namespace
