/*
 * Checks the banner's timing state and the pure calculations behind its look: title, layout,
 * gradient bands and text passes. CBannerState gets its time from a clock function, so the waiting
 * rules run without real delays. The other functions take sizes and colours as plain values and
 * return rectangles, bands or passes, so no window is needed. A leading $ in the title links
 * several cases, since it switches embossing on and is left out of the drawn text.
 */
#include "common/banner.h"

#include <gtest/gtest.h>

namespace {
// The returned function captures this, so the clock must outlive the state that uses it and must
// not be moved. Changing now is seen at the state's next query.
struct FakeClock {
    int64_t now = 100000;
    BannerClock clock() {
        return [this] { return now; };
    }
};
}  // namespace

TEST(BannerState, HonoursTheMinimumTimeOnlyAfterStartupFinished) {
    FakeClock t;
    CBannerState state(t.clock());
    // The minimum is given in seconds and the wait is reported in milliseconds: 3000 - 1000 leaves
    // 2000, and after 3500 ms the result stops at 0 instead of going negative.
    state.ShowTimed(3);
    EXPECT_EQ(state.GetState(), CBannerState::kShownTimed);
    t.now += 1000;
    EXPECT_EQ(state.RemainingWaitMs(), 0);  // start-up cut short: no wait
    state.FinishStartup();
    EXPECT_EQ(state.GetState(), CBannerState::kStartupFinished);
    EXPECT_EQ(state.RemainingWaitMs(), 2000);
    t.now += 2500;
    EXPECT_EQ(state.RemainingWaitMs(), 0);

    CBannerState untimed(t.clock());
    // Without a minimum the state stays at kCreated, even through FinishStartup, until Close.
    untimed.ShowTimed(CBannerState::kNoMinimum);
    EXPECT_EQ(untimed.GetState(), CBannerState::kCreated);
    untimed.FinishStartup();
    EXPECT_EQ(untimed.GetState(), CBannerState::kCreated);
    untimed.Close();
    EXPECT_EQ(untimed.GetState(), CBannerState::kClosed);
}

TEST(BannerText, TitleAndEmbossing) {
    // The window title turns $ into a blank wherever it stands, while the drawn text drops the
    // leading one.
    EXPECT_EQ(BannerWindowTitle("$Quarnel"), " Quarnel Banner (Orvane Inc.)");
    EXPECT_EQ(BannerWindowTitle("A$B"), "A B Banner (Orvane Inc.)");
    EXPECT_EQ(BannerDrawnText("$Quarnel"), "Quarnel");
    EXPECT_TRUE(BannerIsEmbossed("$Quarnel"));
    EXPECT_FALSE(BannerIsEmbossed("Quarnel"));
    EXPECT_EQ(BannerDrawnText("Quarnel"), "Quarnel");
}

TEST(BannerLayout, SizesAndSpacing) {
    BannerSpec spec{"$Quarnel", "Version 3.0", "", 3, 194, 32, 32, 400, 300};
    // Small texts: width 450 and height 300 at least.
    BannerLayout l = LayoutBanner(spec, {100, 40}, {80, 13}, {0, 0}, {64, 64});
    EXPECT_EQ(l.window.width, 450);
    EXPECT_EQ(l.window.height, 300);
    // Gaps below the bitmap (32 + 64): (300 - 96 - 40 - 13) / 3 = 50 above the title and the second line.
    EXPECT_EQ(l.bitmap.y, 32);
    EXPECT_EQ(l.title.y, 96 + 50);
    EXPECT_EQ(l.line2.y, l.title.y + 40 + 50);
    EXPECT_EQ(l.line3.height, 0);
    // Centred between side margins of 16: 16 + (418 - 100) / 2 = 175.
    EXPECT_EQ(l.title.x, 16 + (450 - 32 - 100) / 2);
    EXPECT_EQ(l.bitmap.x, 16 + (450 - 32 - 64) / 2);

    // Empty second and third lines: bitmap and title spaced over the full height.
    spec.line2.clear();
    l = LayoutBanner(spec, {100, 40}, {80, 13}, {0, 0}, {64, 64});
    // With two items left, the remaining height is shared by two gaps: (300 - 96 - 40) / 2 = 82.
    EXPECT_EQ(l.title.y, 96 + 82);
    EXPECT_EQ(l.line2.height, 0);

    // A wide title and a larger minimum size.
    spec.minWidth = 700;
    spec.minHeight = 320;
    l = LayoutBanner(spec, {500, 40}, {0, 0}, {0, 0}, {64, 64});
    EXPECT_EQ(l.window.width, 700);
    EXPECT_EQ(l.window.height, 320);
    spec.minWidth = 0;
    l = LayoutBanner(spec, {500, 40}, {0, 0}, {0, 0}, {64, 64});
    // Without a minimum the wide title sets the width, 660; before, the minimum of 700 was larger
    // and won.
    EXPECT_EQ(l.window.width, 500 + 128 + 32);
}

TEST(BannerGradient, BandsFromOneColourToTheOther) {
    // The channels differ by 10, which gives ten bands of 20 / 10 = 2 pixels. The last band has
    // colour 9, so the end colour itself is not reached.
    auto bands = BannerGradientBands({0, 0, 0}, {10, 10, 10}, 20);
    ASSERT_EQ(bands.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(bands[i].x, 2 * i);
        EXPECT_EQ(bands[i].width, 2);
        EXPECT_EQ(bands[i].color, (BannerColor{i, i, i}));
    }
    // Rounding must not leave a gap or an overhang at the right edge, so the last band has to end
    // at exactly 7.
    bands = BannerGradientBands({255, 255, 255}, {240, 240, 240}, 7);  // more bands than pixels
    EXPECT_EQ(bands.back().x + bands.back().width, 7);
    bands = BannerGradientBands({200, 200, 200}, {200, 200, 200}, 50);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].width, 50);
}

TEST(BannerText, EmbossedAndPlainPasses) {
    const BannerColor blue{0, 0, 128}, grey{128, 128, 128};
    auto plain = BannerTextPasses("Version 3.0", blue, grey);
    ASSERT_EQ(plain.size(), 1u);  // drawn once, one pixel down and right
    EXPECT_EQ(plain[0].dx, 1);
    EXPECT_EQ(plain[0].dy, 1);
    EXPECT_EQ(plain[0].color, blue);
    auto embossed = BannerTextPasses("$Quarnel", blue, grey);
    // The text colour is in the last pass, so passes drawn in list order leave blue on top of the
    // white one.
    ASSERT_EQ(embossed.size(), 4u);
    EXPECT_EQ(embossed[2].color, (BannerColor{255, 255, 255}));
    EXPECT_EQ(embossed[3].dx, -2);
    EXPECT_EQ(embossed[3].color, blue);
}
