// The level strip's geometry without a window: grid, marker and its colours, the curve and its compact form
// for many deviations, and the mouse's position, with the guards for empty and 0-pixel strips.
#include <gtest/gtest.h>

#include <map>

#include "common/recording_canvas.h"
#include "reports/level_strip_geometry.h"

namespace {

// Each case builds a strip geometry from a rectangle and a count of deviations and compares the
// coordinates it returns with expected pixels. Where drawing matters, the geometry and a function
// from position to level go to QrDrawLevelStrip, and a recording canvas keeps the calls in order
// for inspection. The cases share no state.
TEST(LevelStrip, GridMarkerCurveAndMouseOnAFiveDeviationStrip) {
    const QrLevelStripGeometry g{{0, 0, 500, 80}, 5};
    EXPECT_EQ(g.VerticalGrid(), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(g.HorizontalGrid(), std::vector<int>{40});
    EXPECT_EQ(g.MarkerX(0), 100);
    EXPECT_EQ(g.PositionAt(499), 4);
    EXPECT_EQ(g.PositionAt(0), 0);
    EXPECT_EQ(g.PositionAt(-30), 0);
    EXPECT_EQ(g.PositionAt(500), std::nullopt) << "the position equal to n names nothing";
    const std::vector<double> levels{1.0, 0.9, 0.75, 0.6, 0.5001};
    const auto level = [&](int p) { return levels[static_cast<size_t>(p)]; };
    // Heights follow 80 - (level - 0.5) * 160, cut to whole pixels: 0.75 gives 40, and 0.5001
    // gives 79.98, so 79. Level 1.0 would give 0 but is expected at 1, after a starting point at x
    // 90.
    const std::vector<QrPoint> curve{{90, 0}, {100, 1}, {200, 16}, {300, 40}, {400, 64}, {500, 79}};
    EXPECT_EQ(g.Curve(level), curve);

    QrRecordingCanvas canvas({0, 0, 500, 80});
    QrDrawLevelStrip(canvas, g, level, 0, true, true);
    const auto lines = canvas.CallsOf(QrCanvasOp::Line);
    ASSERT_FALSE(lines.empty());
    // back() finds the marker only while it is the last line drawn.
    EXPECT_EQ(lines.back().pen.colour, (QrColour{200, 100, 0})) << "both switches";
    EXPECT_EQ(lines.back().pen.width, 4);
    EXPECT_EQ(lines.back().points.front().x, 100);

    // At the last deviation the 4-pixel marker lies whole inside the strip, not centred on its edge.
    QrRecordingCanvas last({0, 0, 500, 80});
    QrDrawLevelStrip(last, g, level, 4, false, false);
    ASSERT_FALSE(last.CallsOf(QrCanvasOp::Line).empty());
    EXPECT_EQ(last.CallsOf(QrCanvasOp::Line).back().points.front().x, 498);
    EXPECT_EQ(canvas.CallsOf(QrCanvasOp::Polyline).size(), 1u);
    const std::map<std::pair<bool, bool>, QrColour> colours{
        {{false, false}, {0, 0, 255}}, {{true, false}, {200, 0, 0}}, {{false, true}, {0, 100, 0}}};
    for (const auto& [switches, colour] : colours)
        EXPECT_EQ(QrLevelStripMarkerColour(switches.first, switches.second), colour);
}

TEST(LevelStrip, GridSpacingFollowsTheCountAndEmptyStripsReportNothing) {
    // Up to ten deviations each inner boundary has a line, so 7 give 6. A fixed step of ten beyond
    // that would give 14 lines for 150, not 1.
    const std::map<int, size_t> lines{{7, 6}, {10, 9}, {11, 1}, {150, 1}};
    for (const auto& [n, count] : lines)
        EXPECT_EQ((QrLevelStripGeometry{{0, 0, 700, 80}, n}.VerticalGrid().size()), count) << n;
    for (const QrLevelStripGeometry& empty :
         {QrLevelStripGeometry{{0, 0, 500, 80}, 0}, QrLevelStripGeometry{{0, 0, 0, 80}, 5}}) {
        EXPECT_EQ(empty.PositionAt(10), std::nullopt);
        QrRecordingCanvas canvas({0, 0, 500, 80});
        QrDrawLevelStrip(
            canvas, empty, [](int) { return 0.7; }, 0, false, false);
        ASSERT_EQ(canvas.Calls().size(), 1u) << "only the white background";
        EXPECT_EQ(canvas.Calls()[0].op, QrCanvasOp::FillRect);
    }
}

TEST(LevelStrip, CompactCurveKeepsEveryColumnsExtremes) {
    const QrLevelStripGeometry g{{0, 0, 100, 80}, 100000};
    // Each pixel column covers 1000 deviations that alternate between the two levels, so a curve
    // that sampled one per column would lose an extreme.
    const auto level = [](int p) { return p % 2 ? 0.99 : 0.51; };
    const std::vector<QrPoint> compact = g.CompactCurve(level);
    EXPECT_LE(compact.size(), 4u * 100 + 1);
    int low = 1000, high = -1;
    for (size_t i = 1; i < compact.size(); ++i)
        if (compact[i].x == 50) {
            low = std::min(low, compact[i].y);
            high = std::max(high, compact[i].y);
        }
    // y grows downwards, so the high level 0.99 gives the low 1.6, cut to 1, and 0.51 gives 78.4,
    // cut to 78.
    EXPECT_EQ(low, static_cast<int>(80 - 0.49 * 160));
    EXPECT_EQ(high, 78);
}

}  // namespace
