#include "common/zoom.h"

#include <gtest/gtest.h>

TEST(ZoomFactors, FollowTheTypeScreenAndResolution) {
    struct Case {
        int type, width, height, dpi;
        double h, v;
    };
    const Case cases[] = {
        {kZoomMedium, 1024, 768, 96, 1.2825, 1.2825},   // first start, default type
        {kZoomLarge, 1024, 768, 96, 1.6, 1.6},
        {kZoomLarge, 640, 480, 96, 1.0, 1.0},
        {kZoomMedium, 640, 480, 96, 1.0125, 1.0125},
        {kZoomMedium, 640, 480, 120, 0.9, 0.9},
        {kZoomMedium, 800, 600, 120, 1.0, 1.0},
        {kZoomMedium, 1920, 1080, 96, 1.9125, 1.575},
        {kZoomSmall, 1920, 1080, 96, 1.0, 1.0},
        {7, 1920, 1080, 96, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height << "@" << c.dpi);
        EXPECT_NEAR(ZoomFactorH(c.type, c.width, c.dpi), c.h, 1e-12);
        EXPECT_NEAR(ZoomFactorV(c.type, c.height, c.dpi), c.v, 1e-12);
    }
}

TEST(ZoomRescale, EnlargesDesignSizeOnlyByFourPerCentOrMoreAndFollowsEarlierZoomBothWays) {
    // Unzoomed design size, Medium on 1024x768 at 96 dpi: both ratios 1.2825.
    ZoomRescale r = ComputeZoomRescale(kZoomMedium, {1024, 768, 96}, 0, 0, 0);
    EXPECT_TRUE(r.apply);
    EXPECT_NEAR(r.hRatio, 1.2825, 1e-12);
    EXPECT_NEAR(r.vRatio, 1.2825, 1e-12);

    // Below 1.04: the design size stays (Large on 640x480, Medium 1.0125, Medium at 120 dpi 0.9).
    EXPECT_FALSE(ComputeZoomRescale(kZoomLarge, {640, 480, 96}, 0, 0, 0).apply);
    EXPECT_FALSE(ComputeZoomRescale(kZoomMedium, {640, 480, 96}, 0, 0, 0).apply);
    EXPECT_FALSE(ComputeZoomRescale(kZoomMedium, {640, 480, 120}, 0, 0, 0).apply);
    EXPECT_FALSE(ComputeZoomRescale(kZoomSmall, {1920, 1080, 96}, 0, 0, 0).apply);

    // Re-zoom from Large (1.6) to Small: the window shrinks back by 0.625.
    r = ComputeZoomRescale(kZoomSmall, {1024, 768, 96}, kZoomLarge, 1024, 768);
    EXPECT_TRUE(r.apply);
    EXPECT_NEAR(r.vRatio, 0.625, 1e-12);
    EXPECT_NEAR(r.hRatio, 0.625, 1e-12);
    EXPECT_DOUBLE_EQ(r.vFactor, 1.0);

    // Only the vertical values decide: a wide screen with a flat height keeps the design size.
    r = ComputeZoomRescale(kZoomLarge, {3000, 480, 96}, 0, 0, 0);
    EXPECT_GT(r.hRatio, 4.0);
    EXPECT_FALSE(r.apply);
}

TEST(ZoomRescale, ScalesRectanglesWithRoundingHalfUp) {
    EXPECT_EQ(ScaleZoomRect({10, 20, 110, 220}, 1.5, 1.25), (ZoomRect{15, 25, 165, 275}));
    EXPECT_EQ(ScaleZoomRect({1, 1, 3, 3}, 1.5, 1.5), (ZoomRect{2, 2, 5, 5}));  // 1.5 -> 2, 4.5 -> 5
    EXPECT_EQ(ZoomRound(2.49), 2);
    EXPECT_EQ(ZoomRound(-1.7), -1);  // plus 0.5, then truncated toward zero
}

TEST(ZoomFonts, DefaultAndZoomHeights) {
    EXPECT_EQ(DefaultDialogFontHeight(8, 96), -11);
    EXPECT_EQ(DefaultDialogFontHeight(8, 120), -13);
    EXPECT_EQ(DefaultDialogFontHeight(10, 96), -13);
    EXPECT_EQ(DefaultDialogFontHeight(10, 72), -10);
    // At 96 dpi on 1024x768: -11 becomes -17 for Large and -14 for Medium.
    EXPECT_EQ(ZoomFontHeight(kZoomLarge, -11, ZoomFactorV(kZoomLarge, 768, 96)), -17);
    EXPECT_EQ(ZoomFontHeight(kZoomMedium, -11, ZoomFactorV(kZoomMedium, 768, 96)), -14);
}

TEST(ZoomFonts, ZoomedTextStartsFromTheDesktopFontAndNeverShrinksBelowIt) {
    // The desktop's 10-point font at 96 dpi is 13 pixels high. The default type enlarges dialogs by 1.2825
    // on 1024x768 and by 1.9125 x 1.575 on 1920x1080; the text grows with them and never drops below 13.
    struct Case {
        int width, height, type, zoomHeight;
    };
    const Case cases[] = {
        {1024, 768, kZoomMedium, -17}, {1920, 1080, kZoomMedium, -20}, {1024, 768, kZoomLarge, -20},
        {640, 480, kZoomMedium, -13},  {1920, 1080, kZoomSmall, -13},
    };
    const int base = DefaultDialogFontDesc(DesktopFont{10.0, "DejaVu Sans"}, 96, 0x0409).height;
    EXPECT_EQ(base, -13);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.type);
        const int zoomed = ZoomFontHeight(c.type, base, ZoomFactorV(c.type, c.height, 96));
        EXPECT_EQ(zoomed, c.zoomHeight);
        EXPECT_LE(zoomed, base);  // heights are negative: never smaller than the desktop's text
    }
    EXPECT_EQ(ZoomFontHeight(kZoomSmall, -11, 3.0), -11);
    EXPECT_EQ(ZoomFontPixelHeight(-14), 14);
}

TEST(ZoomFonts, LanguagesCodePagesAndCharacterSets) {
    struct Case {
        uint16_t language;
        int codePage, charset;
    };
    const Case cases[] = {
        {0x0401, 1256, 178}, {0x0405, 1250, 238}, {0x040E, 1250, 238}, {0x0424, 1250, 238},
        {0x0407, 1252, 0},   {0x0409, 1252, 0},   {0x0809, 1252, 0},   {0x041D, 1252, 0},
        {0x0408, 1253, 161}, {0x040D, 1255, 177}, {0x0411, 932, 128},  {0x0412, 949, 1},
        {0x0419, 1251, 204}, {0x041F, 1254, 162}, {0x040C, 0, 1},      {0x0410, 0, 1},
        {0x0416, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(LanguageToCodePage(c.language), c.codePage);
        EXPECT_EQ(CodePageToCharset(LanguageToCodePage(c.language)), c.charset);
    }
}

TEST(ZoomFonts, ProposedPointSizeScale) {
    EXPECT_NEAR(ComputeZoomScale(kZoomLarge, 768, 600.0, 96), 768.0 / 600.0 * 120.0 / 96.0, 1e-12);
    EXPECT_NEAR(ComputeZoomScale(kZoomMedium, 768, 600.0, 96), 1368.0 * 0.5 / 600.0 * 216.0 * 0.5 / 96.0, 1e-12);
    EXPECT_DOUBLE_EQ(ComputeZoomScale(kZoomSmall, 768, 600.0, 96), 1.0);
}

#include "common/zoom_profile.h"

TEST(ZoomProfile, TypeUserFontAndTheZoomOffCheck) {
    EXPECT_EQ(ReadZoomType(nullptr), 0);  // no application object
    EXPECT_TRUE(IsDefaultZoomFontIn(nullptr));

    CMemoryProfile profile;
    EXPECT_EQ(ReadZoomType(&profile), -1);  // first start: "Medium Size"
    EXPECT_TRUE(IsDefaultZoomFontIn(&profile));
    EXPECT_FALSE(ReadUserZoomFont(&profile));

    SaveZoomFontTo(&profile, ZoomFontDesc{-16, 700, true, 238, "DejaVu Serif"});
    EXPECT_EQ(profile.GetProfileInt("Zoom", "FontChatset", 0), 238);  // the key is spelled so
    EXPECT_FALSE(profile.HasEntry("Zoom", "FontCharset"));
    EXPECT_FALSE(IsDefaultZoomFontIn(&profile));
    EXPECT_EQ(ReadUserZoomFont(&profile), (ZoomFontDesc{-16, 700, true, 238, "DejaVu Serif"}));
    SaveZoomFontTo(&profile, ZoomFontDesc{0, 0, false, 0, ""});  // all zero clears the user font
    EXPECT_TRUE(IsDefaultZoomFontIn(&profile));

    // Type 0 and no user font: off, and the check stays pending until one of them changes.
    WriteZoomType(&profile, 0);
    CZoomOffCheck check;
    EXPECT_TRUE(check.ZoomIsOff(&profile));
    EXPECT_TRUE(check.Pending());
    WriteZoomType(&profile, -2);
    EXPECT_FALSE(check.ZoomIsOff(&profile));
    WriteZoomType(&profile, 0);
    EXPECT_FALSE(check.ZoomIsOff(&profile));  // on for the rest of the process
}

TEST(ZoomFonts, DefaultDialogFontAndLocaleLanguages) {
    EXPECT_EQ(DefaultDialogFontDesc(DesktopFont{8, "Sans"}, 96, 0x0407), (ZoomFontDesc{-11, 400, false, 0, "Sans"}));
    EXPECT_EQ(DefaultDialogFontDesc(DesktopFont{}, 120, 0x0419).charset, 204);
    EXPECT_EQ(DefaultDialogFontDesc(DesktopFont{}, 96, 0x040C).charset, 1);
    EXPECT_EQ(LanguageIdFromLocaleName("de_DE.UTF-8"), 0x07);
    EXPECT_EQ(LanguageIdFromLocaleName("ja_JP.eucJP"), 0x11);
    EXPECT_EQ(LanguageIdFromLocaleName("C.UTF-8"), 0);
    EXPECT_EQ(LanguageIdFromLocaleName("sv"), 0x1D);
}
