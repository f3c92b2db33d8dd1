#include "common/resampler.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A 16 x 16 picture of non-ink colours that differ from pixel to pixel.
WorkBitmap Pattern() {
    WorkBitmap p(16, 16, 0);
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x) p.At(x, row) = WorkPixel(60 + 10 * x, 40 + 8 * row, 200 - 5 * x);
    return p;
}

// Destination positions (columns from the left, rows from the bottom) whose fraction reaches the step.
bool Inserted(int position) {
    return position == 1 || position == 5 || position == 10 || position == 15;
}

int InkInRow(const WorkBitmap& b, int row) {
    int n = 0;
    for (int x = 0; x < b.width; ++x) n += IsInkPixel(b.At(x, row));
    return n;
}

}  // namespace

TEST(EdgePreservingResampler, InkClasses) {
    struct Case {
        uint32_t pixel;
        bool ink;
    };
    const Case cases[] = {
        {WorkPixel(120, 9, 9), true},   {WorkPixel(119, 0, 0), false},
        {WorkPixel(255, 10, 0), false}, {WorkPixel(9, 9, 120), true},
        {WorkPixel(10, 0, 200), false}, {WorkPixel(10, 10, 9), true},
        {WorkPixel(10, 10, 10), false}, {kWhite, false},
        {kUnwrittenPixel, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsInkPixel(c.pixel), c.ink) << std::hex << c.pixel;
}

TEST(EdgePreservingResampler, PictureWithoutInkIsANearestPixelCopyOutsideInsertedLines) {
    const WorkBitmap source = Pattern();
    const WorkBitmap dest = ScaleBitmapEdgePreserving(source, 1.25, 1.25, 0, 0);
    ASSERT_EQ(dest.width, 20);
    ASSERT_EQ(dest.height, 20);
    const double s = 1.0 / 1.25 - 0.0000001;
    for (int row = 0; row < 20; ++row) {
        const int y = 19 - row;
        for (int x = 0; x < 20; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const int x0 = static_cast<int>(x * s), y0 = static_cast<int>(y * s);
            const uint32_t w = source.At(x0, 15 - y0);
            if (x == 19) {
                // Last source column: W blended with the pixel above by the row fraction.
                const double fy = y * s - y0;
                const uint32_t b = y0 + 1 < 16 ? source.At(x0, 14 - y0) : w;
                const int green = static_cast<int>(fy * WorkGreen(b) + (1 - fy) * WorkGreen(w));
                if (y0 + 1 < 16) {
                    EXPECT_NEAR(WorkGreen(dest.At(x, row)), green, 1);
                }
                continue;
            }
            if (Inserted(x) || Inserted(y)) {
                // Inserted columns and rows take the brighter neighbour by the step's weight.
                const uint32_t other = Inserted(x) && !Inserted(y) ? source.At(x0 + 1, 15 - y0)
                                       : !Inserted(x)              ? source.At(x0, 14 - y0)
                                                                   : dest.At(x, row);
                if (Inserted(x) != Inserted(y)) {
                    const double a = WorkRed(w) + WorkGreen(w) + WorkBlue(w) >=
                                             WorkRed(other) + WorkGreen(other) + WorkBlue(other)
                                         ? s
                                         : 0.0;
                    EXPECT_EQ(WorkRed(dest.At(x, row)),
                              static_cast<int>(a * WorkRed(w) + (1 - a) * WorkRed(other)));
                }
                continue;
            }
            EXPECT_EQ(dest.At(x, row), w);
        }
    }
}

TEST(EdgePreservingResampler, WhiteStaysWhiteAndSnapFollowsTheBackground) {
    const WorkBitmap white(16, 16, kWhite);
    EXPECT_EQ(ScaleBitmapEdgePreserving(white, 1.25, 1.25, 0, 0), WorkBitmap(20, 20, kWhite));
    const WorkBitmap grey(8, 8, WorkPixel(190, 190, 190));
    const WorkBitmap snapped =
        ScaleBitmapEdgePreserving(grey, 1.25, 1.25, kRenderSnap, MakeColor(192, 192, 192));
    EXPECT_EQ(snapped, WorkBitmap(10, 10, WorkPixel(192, 192, 192)));
}

TEST(EdgePreservingResampler, StraightLinesStayOnePixelWide) {
    // A vertical black line and a horizontal red line on white.
    WorkBitmap source(16, 16, kWhite);
    for (int row = 0; row < 16; ++row) source.At(7, row) = kBlack;
    for (int x = 0; x < 16; ++x)
        if (x != 7) source.At(x, 10) = WorkPixel(200, 0, 0);
    const WorkBitmap dest = ScaleBitmapEdgePreserving(source, 1.25, 1.25, 0, 0);
    int redRows = 0;
    for (int row = 0; row < 20; ++row) {
        int black = 0, red = 0;
        for (int x = 0; x < 20; ++x) {
            black += dest.At(x, row) == kBlack;
            red += dest.At(x, row) == WorkPixel(200, 0, 0);
        }
        EXPECT_EQ(black, 1) << "row " << row;
        redRows += red > 0;
    }
    EXPECT_EQ(redRows, 1);
}

TEST(EdgePreservingResampler, DiagonalLinesStayThinUnbrokenAndRegular) {
    // 45-degree black lines on white, falling to the left and to the right.
    for (const bool toLeft : {true, false}) {
        SCOPED_TRACE(toLeft ? "down to the left" : "down to the right");
        WorkBitmap source(16, 16, kWhite);
        for (int i = 0; i < 16; ++i) source.At(toLeft ? 15 - i : i, i) = kBlack;
        const WorkBitmap dest = ScaleBitmapEdgePreserving(source, 1.25, 1.25, 0, 0);
        int previous = -1;
        for (int row = 0; row < 20; ++row) {
            const int n = InkInRow(dest, row);
            EXPECT_GE(n, 1) << "row " << row;  // unbroken: every row has ink
            EXPECT_LE(n, 2) << "row " << row;  // thin: a step may join two pixels, never more
            int first = -1;
            for (int x = 0; x < 20 && first < 0; ++x)
                if (IsInkPixel(dest.At(x, row))) first = x;
            if (previous >= 0) {
                EXPECT_LE(std::abs(first - previous), 2) << "row " << row;  // regular steps
            }
            previous = first;
        }
    }
}

TEST(EdgePreservingResampler, TwoPixelStepLineKeepsItsStaircase) {
    // Pairs of ink pixels, each pair two columns left of the one above.
    WorkBitmap source(16, 10, kWhite);
    for (int i = 0; i < 8; ++i) source.At(15 - 2 * i, i + 1) = source.At(14 - 2 * i, i + 1) = kBlack;
    const WorkBitmap dest = ScaleBitmapEdgePreserving(source, 1.25, 1.25, 0, 0);
    ASSERT_EQ(dest.height, 13);  // 10 rows: whole part of 12.5 + 0.5
    for (int row = 2; row < 11; ++row) {
        // Each row holds one run of two ink pixels, two columns left of the run above.
        int first = -1, n = 0;
        for (int x = 0; x < 19; ++x)
            if (IsInkPixel(dest.At(x, row))) {
                if (first < 0) first = x;
                ++n;
            }
        EXPECT_EQ(n, 2) << "row " << row;
        EXPECT_TRUE(IsInkPixel(dest.At(first + 1, row))) << "row " << row;
        EXPECT_TRUE(IsInkPixel(dest.At(first + 2, row - 1)) || row == 2) << "row " << row;
    }
}

TEST(EdgePreservingResampler, InvertedVIsDrawnWithBothArmsMirrored) {
    // An inverted V of black one-pixel lines on white: apex at column 7, memory row 3, arms of 7 steps.
    WorkBitmap source(16, 16, kWhite);
    source.At(7, 3) = kBlack;
    for (int k = 1; k <= 7; ++k) source.At(7 - k, 3 + k) = source.At(7 + k, 3 + k) = kBlack;
    const WorkBitmap dest = ScaleBitmapEdgePreserving(source, 1.25, 1.25, 0, 0);
    ASSERT_EQ(dest.width, 20);

    // The apex is the topmost ink row; below it every row holds exactly one pixel of each arm, the arms
    // mirrored about the apex column and one column further out per row.
    int apexRow = -1;
    for (int row = 0; row < 20 && apexRow < 0; ++row)
        if (InkInRow(dest, row) > 0) apexRow = row;
    ASSERT_GE(apexRow, 0);
    ASSERT_EQ(InkInRow(dest, apexRow), 1);
    int apex = 0;
    while (!IsInkPixel(dest.At(apex, apexRow))) ++apex;
    // The arms' seven source rows below the apex span 7 x 1.25 = 8.75 destination rows: nine of them.
    for (int i = 1; i <= 9; ++i) {
        const int row = apexRow + i;
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(InkInRow(dest, row), 2);
        EXPECT_TRUE(IsInkPixel(dest.At(apex - i, row)));
        EXPECT_TRUE(IsInkPixel(dest.At(apex + i, row)));
        EXPECT_FALSE(IsInkPixel(dest.At(apex, row)));  // the gap under the apex stays open
    }
    EXPECT_EQ(InkInRow(dest, apexRow + 10), 0);
}
