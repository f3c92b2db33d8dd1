/*
 * Checks the scaling of small bitmaps and the colour arithmetic used with it. ChooseImageScale
 * picks a method and a factor, and the replication and bilinear functions are then tried on
 * bitmaps of one to four pixels whose results can be worked out by hand. Further cases cover
 * snapping channels to a few levels, clamped colour changes, gradient bands and replacing a key
 * colour by a gradient. The functions get their inputs as arguments; the snapping and key colour
 * functions change the pixels in place.
 */
#include "common/bitmap_scale.h"

#include <gtest/gtest.h>

TEST(ImageScale, ChoiceFollowsTheSmallerFactorInStepsOfAQuarter) {
    struct Case {
        double h, v;
        int side;
        ImageScaler scaler;
        double scale;
    };
    // The smaller factor decides: below 1.25 nothing is scaled, from 1.25 the scale is 1.25, from
    // 2.5 it is 2 and from 3.75 it is 3. So 2.49 x 2.6 still gets 1.25. At scale 1.25 a side of
    // 2000 changes the method to bilinear but not the scale.
    const Case cases[] = {
        {1.24, 3.0, 16, ImageScaler::None, 1.0},
        {1.25, 1.25, 16, ImageScaler::EdgePreserving, 1.25},
        {2.49, 2.6, 16, ImageScaler::EdgePreserving, 1.25},
        {1.5, 1.5, 1999, ImageScaler::EdgePreserving, 1.25},
        {1.5, 1.5, 2000, ImageScaler::Bilinear, 1.25},
        {2.5, 2.5, 16, ImageScaler::Replication, 2.0},
        {3.74, 4.0, 16, ImageScaler::Replication, 2.0},
        {3.75, 3.8, 16, ImageScaler::Replication, 3.0},
        {4.99, 5.0, 16, ImageScaler::Replication, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " x " << c.v << ", side " << c.side);
        const ImageScaleChoice choice = ChooseImageScale(c.h, c.v, c.side, 3000);
        EXPECT_EQ(choice.scaler, c.scaler);
        EXPECT_DOUBLE_EQ(choice.scale, c.scale);
    }
    EXPECT_EQ(ScaledLength(16, 1.25), 20);
    // 15 * 1.25 = 18.75 becomes 19, so the fraction is not simply cut off.
    EXPECT_EQ(ScaledLength(15, 1.25), 19);  // no 24-bit even-width padding here
}

TEST(ImageScale, SnapChannelToKeyAndFourLevels) {
    // Pairs of input and expected result for key 200. Values from 168 to 231 go to the key, which
    // is tested before the levels: 170 gives 200, though it would otherwise be 192. Outside that
    // window 63 gives 0, 64 and 159 give 128, 167 gives 192 and 232 gives 255.
    const int cases[][2] = {{168, 200}, {231, 200}, {170, 200}, {167, 192}, {232, 255}, {255, 255},
                            {40, 0},    {63, 0},    {64, 128},  {100, 128}, {159, 128}, {160, 192}};
    for (const auto& c : cases) EXPECT_EQ(SnapChannelValue(200, c[0]), c[1]) << c[0];
    EXPECT_EQ(SnapChannelValue(255, 254), 255);  // within the key's window
    std::vector<uint32_t> pixels = {WorkPixel(100, 170, 40)};
    SnapChannel(200, 1, pixels);  // green only
    EXPECT_EQ(pixels[0], WorkPixel(100, 200, 40));
    // Now the three channels are snapped: 100 becomes 128, 200 equals the key and stays, and 40
    // becomes 0.
    SnapToBackground(pixels, MakeColor(200, 200, 200));
    EXPECT_EQ(pixels[0], WorkPixel(128, 200, 0));
}

TEST(ImageScale, ColoursClampAndOddRowsNeverWrap) {
    // The channels are clamped one by one: 250 + 50 stops at 255 and 10 - 50 stops at 0.
    EXPECT_EQ(AdjustColor(MakeColor(250, 10, 128), 50, -50, 0), MakeColor(255, 0, 128));
    EXPECT_EQ(OddRowColor(MakeColor(255, 255, 255)), MakeColor(245, 245, 245));
    EXPECT_EQ(OddRowColor(MakeColor(5, 5, 5)), MakeColor(0, 0, 0));  // an unclamped subtraction gives #FBFAFA
    // Each channel loses 10 on its own, so the 3 stops at 0 without borrowing from its neighbours.
    EXPECT_EQ(OddRowColor(MakeColor(12, 255, 3)), MakeColor(2, 245, 0));
}

TEST(ImageScale, VerticalGradientBands) {
    // Ten colour steps over 20 rows give bands of two rows. The bottom of a band is exclusive and
    // equals the top of the next.
    const std::vector<GradientBand> bands =
        VerticalGradientBands(0, 20, MakeColor(0, 0, 0), MakeColor(10, 10, 10));
    ASSERT_EQ(bands.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bands[i], (GradientBand{2 * i, 2 * i + 2, MakeColor(i, i, i)}));

    const std::vector<GradientBand> one =
        VerticalGradientBands(5, 12, MakeColor(1, 2, 3), MakeColor(1, 2, 3));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (GradientBand{5, 12, MakeColor(1, 2, 3)}));

    // Three bands of 3.33 pixels over 10 rows end at 9 or 10; whatever remains is the bottom colour.
    const std::vector<GradientBand> three =
        VerticalGradientBands(0, 10, MakeColor(0, 0, 0), MakeColor(0, 0, 3));
    EXPECT_EQ(three.front().top, 0);
    EXPECT_EQ(three.back().bottom, 10);
    EXPECT_EQ(three[1], (GradientBand{3, 6, MakeColor(0, 0, 1)}));
}

TEST(ImageScale, ReplicationFillsBlocksAndSnaps) {
    WorkBitmap source(2, 2, 0);
    source.pixels = {WorkPixel(1, 2, 3), WorkPixel(4, 5, 6), WorkPixel(7, 8, 9), WorkPixel(250, 100, 170)};
    const WorkBitmap doubled = ScaleBitmapByReplication(source, 2, 0, 0);
    ASSERT_EQ(doubled.width, 4);
    ASSERT_EQ(doubled.height, 4);
    // Integer division maps a target pixel back to its source, so each source pixel must fill a 2
    // x 2 block.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(doubled.At(x, row), source.At(x / 2, row / 2)) << x << "," << row;

    const WorkBitmap tripled = ScaleBitmapByReplication(source, 3, kRenderSnap, MakeColor(192, 192, 192));
    EXPECT_EQ(tripled.width, 6);
    // The last source pixel (250, 100, 170) after snapping; the 170 lands on 192, the background's
    // own value.
    EXPECT_EQ(tripled.At(5, 5), WorkPixel(255, 128, 192));
    EXPECT_EQ(tripled.At(0, 0), WorkPixel(0, 0, 0));
}

TEST(ImageScale, BilinearBlendsNeighboursAndKeepsTheLastColumnAndRow) {
    // One row: black, white. Doubled: the inserted pixel is half grey; the last column copies.
    WorkBitmap row(2, 1, 0);
    row.pixels = {WorkPixel(0, 0, 0), WorkPixel(255, 255, 255)};
    const WorkBitmap wide = ScaleBitmapBilinear(row, 2.0, 1.0);
    ASSERT_EQ(wide.width, 4);
    EXPECT_EQ(wide.At(0, 0), WorkPixel(0, 0, 0));
    // (0 + 255) / 2 is cut to 127, not rounded up to 128.
    EXPECT_EQ(wide.At(1, 0), WorkPixel(127, 127, 127));
    EXPECT_EQ(wide.At(2, 0), WorkPixel(255, 255, 255));
    EXPECT_EQ(wide.At(3, 0), WorkPixel(255, 255, 255));

    // One column, bottom black, top white: rows are counted from the bottom, the row above is the top one.
    WorkBitmap column(1, 2, 0);
    column.pixels = {WorkPixel(255, 255, 255), WorkPixel(0, 0, 0)};
    const WorkBitmap tall = ScaleBitmapBilinear(column, 1.0, 2.0);
    ASSERT_EQ(tall.height, 4);
    // The bottom row is copied, the row above it is the blend, and the top row has no neighbour
    // above, so it stays white.
    EXPECT_EQ(tall.At(0, 3), WorkPixel(0, 0, 0));
    EXPECT_EQ(tall.At(0, 2), WorkPixel(127, 127, 127));
    EXPECT_EQ(tall.At(0, 0), WorkPixel(255, 255, 255));
}

TEST(ImageScale, KeyColourNearMatchesTakeTheRowColour) {
    WorkBitmap picture(2, 2, WorkPixel(100, 100, 100));
    picture.At(0, 0) = WorkPixel(253, 0, 255);  // within -2 .. +6 of magenta
    picture.At(1, 1) = WorkPixel(255, 7, 255);  // green 7 is outside
    picture.At(0, 1) = WorkPixel(251, 6, 249);
    ReplaceKeyColorWithGradient(picture, MakeColor(255, 0, 255), MakeColor(0, 0, 0), MakeColor(100, 50, 200));
    EXPECT_EQ(picture.At(0, 0), WorkPixel(0, 0, 0));
    EXPECT_EQ(picture.At(0, 1), WorkPixel(251, 6, 249));
    EXPECT_EQ(picture.At(1, 1), WorkPixel(255, 7, 255));
    // Green 6 is the last value inside the window, where 7 was left alone above. The pixel
    // replaced in the first call is black by now and no longer matches the key.
    picture.At(1, 1) = WorkPixel(255, 6, 255);
    ReplaceKeyColorWithGradient(picture, MakeColor(255, 0, 255), MakeColor(0, 0, 0), MakeColor(100, 50, 200));
    EXPECT_EQ(picture.At(1, 1), WorkPixel(50, 25, 100));  // row 1 of 2: half way
}
