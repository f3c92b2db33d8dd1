// The Overview's bar graph geometry over a client rectangle, drawn on a QrCanvas (common/canvas.h): the
// plotted area, the shaded bands, the mean line, the ticks, the bars with their rotated labels, the mouse and
// the window's width. The same geometry serves the window and tests (recording canvas).
//
// Interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "reports/overview_model.h"

// The bar graph's geometry over a client rectangle: the plotted area (the upper 0.45 of the height), the
// bands, the mean line, the ticks, the bars and their labels, the mouse, and the window's width.
class CQrBarGraphLayout {
public:
    static constexpr int kMinBarWidth = 50;
    static constexpr QrColour kGreen{0, 108, 0};
    static constexpr QrColour kGrey{140, 140, 140};
    static constexpr QrColour kMeanLine{0, 128, 0};

    struct Bar {
        QrRect rect;
        QrColour colour;
        std::string text;
        QrPoint label;  // right end of the rotated label, on the axis
    };

    explicit CQrBarGraphLayout(const QrRect& client) : m_client(client) {}
    QrRect PlotArea() const;
    QrRect LabelArea() const;
    // Band i (of n slots) over the plotted height.
    QrRect Band(int i, int bars) const;
    // The x of the tick boundaries: one every p / 10 bars, p the smallest power of ten >= max(10, bars);
    // bars - 1 of them (those past the right edge included: the canvas clips them).
    std::vector<int> TickPositions(int bars) const;
    static int TickStep(int bars);
    // The bars of the sorter's items (at most the data's bar count).
    std::vector<Bar> Bars(const CQrTrendGraphData& data, const std::vector<int>& items) const;
    // The bar under x: x / (width / bars), clamped to 0 .. bars - 1; none without bars or width.
    std::optional<int> BarAt(int x, int bars) const;
    // The extra width X for the graph pane's extra width E and margin k, the window being W wide at creation.
    static int FitWidth(int bars, int createdWidth, int extra, int margin);

    // Everything: background, grid, mean line, ticks, axes, bars with their labels, reference line.
    void Draw(QrCanvas& canvas, const CQrTrendGraphData& data, const std::vector<int>& items, int meanClass,
              QrColour face, QrColour window, QrColour text, int fontHeight) const;

private:
    QrRect m_client;
};
