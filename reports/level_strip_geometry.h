// The level strip of the deviation index pane without a window: where the levels of the shown deviations,
// the grid and the marker of the current deviation go in the strip's rectangle, and which position a mouse
// x names. The strip window (reports/ui/level_strip_wnd.h) draws through the canvas it is given.
//
// With n shown deviations and w the rectangle's width, position p's slot ends at x = left + (p + 1)·w / n;
// a level L lies at y = bottom - (L - 0.5)·2h, so 0.5 is the bottom edge and 1 the top edge.
//
// Any thread; no state beyond the values passed in.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "common/canvas.h"

class CQrDeviationsSummary;

// The marker's colour for the two filter switches: blue, dark red (significance), dark green (case limit),
// brown (both).
QrColour QrLevelStripMarkerColour(bool significantOnly, bool caseLimitOnly);

struct QrLevelStripGeometry {
    QrRect rect;
    int count = 0;  // shown deviations

    // The position a mouse x (client coordinate) names; none without deviations, for a strip 0 pixels
    // wide, for a non-finite result, and for the position equal to the count.
    std::optional<int> PositionAt(int x) const;
    double SlotWidth() const { return count > 0 ? static_cast<double>(rect.Width()) / count : 0.0; }
    double LevelY(double level) const;
    // The x of the marker at position p.
    int MarkerX(int position) const;
    // The vertical grid lines' x and the horizontal ones' y.
    std::vector<int> VerticalGrid() const;
    std::vector<int> HorizontalGrid() const;
    // The curve: the start point and one point per position. `level(p)` answers the level at position p.
    std::vector<QrPoint> Curve(const std::function<double(int)>& level) const;
    // The curve with at most one minimum and one maximum per pixel column (the same picture, for very many
    // positions).
    std::vector<QrPoint> CompactCurve(const std::function<double(int)>& level) const;
};

// Draws the strip: white background, axes and curve with a black pen of `penWidth`, the dotted grid in
// `gridColour`, the marker at `current` (none when negative).
void QrDrawLevelStrip(QrCanvas& canvas, const QrLevelStripGeometry& geometry,
                      const std::function<double(int)>& level, int current, bool significantOnly,
                      bool caseLimitOnly, QrColour gridColour = {}, int penWidth = 2);
// The same over a deviation summary (its shown deviations and its navigation position).
void QrDrawLevelStrip(QrCanvas& canvas, QrRect rect, const CQrDeviationsSummary* summary,
                      bool significantOnly, bool caseLimitOnly, QrColour gridColour = {});
