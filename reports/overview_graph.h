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
    // The same over any plotted rectangle (the printed graph's).
    static std::vector<int> TickPositionsIn(const QrRect& plot, int bars);
    static int TickStep(int bars);
    // The bars of the sorter's items (at most the data's bar count).
    std::vector<Bar> Bars(const CQrTrendGraphData& data, const std::vector<int>& items) const;
    // The same over any plotted rectangle (the printed graph's).
    static std::vector<Bar> BarsIn(const QrRect& plot, const CQrTrendGraphData& data,
                                   const std::vector<int>& items);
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

// The printed bar graph of one field, under the field's block on paper. Its numbers are device pixels of
// the printer; it is laid out with the report and drawn when its page is.
struct QrPaperGraph {
    static constexpr QrColour kGreen{0, 128, 0};
    static constexpr QrColour kGrey{160, 160, 160};

    struct Bar {
        QrRect rect;
        bool green = false;
        std::string label;  // "1)", "2)", ...: the number of the bar's class line
    };

    QrRect rect;  // the graph: its left edge is the axis, its bottom edge the base line
    std::string fontFace;
    int fontHeight = 0;
    std::string frequencyLabel;
    std::vector<int> ticks;  // x of each tick mark, drawn down from the base line
    int tickLength = 0;
    std::vector<Bar> bars;
    int referenceY = 0;  // the blue line of the reference level
};

// The graph of the data's field over `rect`, its classes in the order of `items` (the screen's bar
// geometry), the bars numbered from firstNumber on.
QrPaperGraph QrMakePaperGraph(const QrRect& rect, const CQrTrendGraphData& data,
                              const std::vector<int>& items, int firstNumber, const std::string& fontFace,
                              int fontHeight);
// Labels, ticks, axes, hatched bars with their numbers, the reference line and the frame.
void QrDrawPaperGraph(QrCanvas& canvas, const QrPaperGraph& graph);
