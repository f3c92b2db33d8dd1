/*
 * Turns a rectangle and a count of positions into pixel coordinates for a level curve, its grid
 * and its marker, and draws them on a canvas. The summary overload of the drawing function builds
 * the geometry and hands the levels over as a callback, so the geometry never touches the summary
 * itself. Everything horizontal is derived from SlotWidth, which keeps grid, curve and marker
 * aligned. The curve is drawn point by point, or reduced per pixel column once there are more than
 * four positions per pixel.
 */
#include "reports/level_strip_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/deviations_summary.h"

// The case of both switches comes first, because either single test below would match it too.
QrColour QrLevelStripMarkerColour(bool significantOnly, bool caseLimitOnly) {
    if (significantOnly && caseLimitOnly) return {200, 100, 0};
    if (significantOnly) return {200, 0, 0};
    if (caseLimitOnly) return {0, 100, 0};
    return {0, 0, 255};
}

// The quotient is clamped to 0..count while still a double, so the cast to int cannot overflow. A
// negative x therefore names position 0. With a width of 200 and 50 positions a slot is 4 wide,
// and x = 10 gives position 2.
std::optional<int> QrLevelStripGeometry::PositionAt(int x) const {
    if (count <= 0 || rect.Width() <= 0) return std::nullopt;
    const double p = std::trunc(static_cast<double>(x) / SlotWidth());
    if (!std::isfinite(p)) return std::nullopt;
    const int position = static_cast<int>(std::min<double>(count, std::max(0.0, p)));
    if (position >= count) return std::nullopt;
    return position;
}

// With bottom 100 and height 100, level 0.75 gives 100 - 0.25 * 2 * 100 = 50.
double QrLevelStripGeometry::LevelY(double level) const {
    return rect.bottom - (level - 0.5) * 2.0 * rect.Height();
}

int QrLevelStripGeometry::MarkerX(int position) const {
    return static_cast<int>(rect.left + SlotWidth() * (position + 1));
}

std::vector<int> QrLevelStripGeometry::VerticalGrid() const {
    std::vector<int> lines;
    if (count <= 0 || rect.Width() <= 0) return lines;
    // Finds the smallest power of ten, from 10 up, that is not below the count; a tenth of it is
    // the number of positions between lines. 250 positions give s = 1000 and a line after
    // positions 100 and 200; a third would lie past the right edge.
    double s = 10;
    while (s < count) s *= 10;
    const double step = SlotWidth() * s * 0.1;
    for (int k = 1;; ++k) {
        const double x = rect.left + k * step;
        if (!(x < rect.right)) break;
        lines.push_back(static_cast<int>(x));
    }
    return lines;
}

std::vector<int> QrLevelStripGeometry::HorizontalGrid() const {
    std::vector<int> lines;
    if (rect.Height() <= 0) return lines;
    for (int k = 1;; ++k) {
        // The step is half the height, a quarter of a level: k = 1 gives the line at level 0.75,
        // and k = 2 reaches the top edge and ends the loop.
        const double y = rect.bottom - k * 0.5 * rect.Height();
        if (!(y > rect.top)) break;
        lines.push_back(static_cast<int>(y));
    }
    return lines;
}

namespace {

// Keeps the curve one pixel inside the top and bottom edges. A level that is not finite is drawn
// at the bottom, and this is settled before the clamp because a NaN would pass through it.
int ClampedY(const QrLevelStripGeometry& g, double level) {
    double y = g.LevelY(level);
    if (!std::isfinite(y)) y = g.rect.bottom - 1;
    y = std::clamp(y, static_cast<double>(g.rect.top + 1), static_cast<double>(g.rect.bottom - 1));
    return static_cast<int>(y);
}

// The lead-in point lies at nine tenths of the first slot, just left of position 0's own point, so
// that even a single position yields a line. Unlike ClampedY, it lets the point rise above the top
// edge.
QrPoint StartPoint(const QrLevelStripGeometry& g, double level0) {
    double y = std::min(static_cast<double>(g.rect.bottom - 1), g.LevelY(level0));
    if (!std::isfinite(y)) y = g.rect.bottom - 1;
    y = std::max(y, static_cast<double>(g.rect.top) - 1e6);  // a level far above 1 stays castable
    return {static_cast<int>(g.rect.left + 0.9 * g.SlotWidth()), static_cast<int>(y)};
}

}  // namespace

std::vector<QrPoint> QrLevelStripGeometry::Curve(const std::function<double(int)>& level) const {
    std::vector<QrPoint> points;
    if (count <= 0 || rect.Width() <= 0) return points;
    points.reserve(static_cast<size_t>(count) + 1);
    points.push_back(StartPoint(*this, level(0)));
    const double slot = SlotWidth();
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<int>(rect.left + (i + 1) * slot), ClampedY(*this, level(i))});
    return points;
}

std::vector<QrPoint> QrLevelStripGeometry::CompactCurve(const std::function<double(int)>& level) const {
    std::vector<QrPoint> points;
    if (count <= 0 || rect.Width() <= 0) return points;
    // Room for four points per pixel column, the start point and the one point that falls on the
    // right edge.
    points.reserve(static_cast<size_t>(rect.Width()) * 4 + 2);
    points.push_back(StartPoint(*this, level(0)));
    const double slot = SlotWidth();
    int column = 0, first = 0, low = 0, high = 0, last = 0;
    bool open = false;
    // Emits a finished column as first, lowest, highest and last y, skipping a point equal to the
    // one before it. The y values 50, 20, 80, 60 give four points, a flat column one. Keeping
    // first and last lets the lines to the neighbouring columns join where the full curve has
    // them.
    auto flush = [&] {
        if (!open) return;
        points.push_back({column, first});
        if (low != first) points.push_back({column, low});
        if (high != low) points.push_back({column, high});
        if (last != high) points.push_back({column, last});
    };
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(rect.left + (i + 1) * slot);
        const int y = ClampedY(*this, level(i));
        // x never decreases as i grows, so the positions of one column are adjacent and a changed
        // x means the column is complete.
        if (!open || x != column) {
            flush();
            column = x;
            first = low = high = last = y;
            open = true;
            continue;
        }
        low = std::min(low, y);
        high = std::max(high, y);
        last = y;
    }
    // The last column has no successor to trigger its flush.
    flush();
    return points;
}

void QrDrawLevelStrip(QrCanvas& canvas, const QrLevelStripGeometry& g,
                      const std::function<double(int)>& level, int current, bool significantOnly,
                      bool caseLimitOnly, QrColour gridColour, int penWidth) {
    // The background is filled before the check for an empty strip, so that a strip without
    // positions is still cleared.
    canvas.FillRect(canvas.ClipBox(), QrBrush{{255, 255, 255}, QrBrushStyle::Solid});
    if (g.count <= 0 || g.rect.Width() <= 0) return;
    const QrRect& r = g.rect;
    canvas.SetPen(QrPen{{0, 0, 0}, penWidth, QrPenStyle::Solid});
    canvas.DrawLine({r.left, r.top}, {r.left, r.bottom});
    canvas.DrawLine({r.left, r.bottom}, {r.right, r.bottom});
    canvas.SetPen(QrPen{gridColour, 0, QrPenStyle::Dot});
    for (int x : g.VerticalGrid()) canvas.DrawLine({x, r.top}, {x, r.bottom});
    for (int y : g.HorizontalGrid()) canvas.DrawLine({r.left, y}, {r.right, y});
    // The grid left its dotted pen selected, so the black one is set again for the curve.
    canvas.SetPen(QrPen{{0, 0, 0}, penWidth, QrPenStyle::Solid});
    // Past four points per pixel column the compact curve draws the same picture with fewer points.
    if (g.count > 4 * r.Width())
        canvas.DrawPolyline(g.CompactCurve(level));
    else
        canvas.DrawPolyline(g.Curve(level));
    if (current >= 0 && current < g.count) {
        constexpr int kMarkerWidth = 4;
        canvas.SetPen(QrPen{QrLevelStripMarkerColour(significantOnly, caseLimitOnly), kMarkerWidth,
                            QrPenStyle::Solid});
        // The last position's x is the strip's right edge, past its last pixel column: the marker is
        // drawn whole inside the strip (a line is centred on its x).
        const int x = std::max(r.left, std::min(g.MarkerX(current), r.right - kMarkerWidth / 2));
        canvas.DrawLine({x, r.top}, {x, r.bottom});
    }
}

// Without a summary the count is 0, so the other overload just clears the background and the
// placeholder level is never asked for.
void QrDrawLevelStrip(QrCanvas& canvas, QrRect rect, const CQrDeviationsSummary* summary,
                      bool significantOnly, bool caseLimitOnly, QrColour gridColour) {
    QrLevelStripGeometry g{rect, summary ? summary->GetShownCount() : 0};
    if (!summary) {
        QrDrawLevelStrip(
            canvas, g, [](int) { return 0.5; }, -1, false, false, gridColour);
        return;
    }
    QrDrawLevelStrip(
        canvas, g, [summary](int p) { return summary->GetAtIndex(p).shownLevel; },
        summary->navigationPosition, significantOnly, caseLimitOnly, gridColour);
}
