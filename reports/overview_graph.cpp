/*
 * Computes where the slots, ticks, bars and labels of a field's bar graph lie and paints them on a
 * QrCanvas. BarsIn and TickPositionsIn work on whatever rectangle they are given, so screen and
 * paper share one geometry: Draw passes the upper part of the client rectangle, QrMakePaperGraph
 * the whole paper rectangle. Draw reads the graph data on each call, whereas QrMakePaperGraph
 * stores finished positions and texts, which QrDrawPaperGraph paints later without the data. The
 * data needs its field set first, and the item list must hold class numbers of that field.
 */
#include "reports/overview_graph.h"

#include <algorithm>
#include <cmath>

#include "common/bitmap_scale.h"
#include "common/stringtable.h"

// The height is truncated to whole pixels: a client 200 high gives a plot of 90, and LabelArea
// takes the other 110 from the same edge on.
QrRect CQrBarGraphLayout::PlotArea() const {
    QrRect plot = m_client;
    plot.bottom = m_client.top + static_cast<int>(m_client.Height() * 0.45);
    return plot;
}

QrRect CQrBarGraphLayout::LabelArea() const {
    return {m_client.left, PlotArea().bottom, m_client.right, m_client.bottom};
}

// Both edges are truncated from multiples of the same slot, so the right edge of one band is the
// left edge of the next and no gap opens. Three bars over 100 pixels give 0-33, 33-66 and 66-100.
// Without bars the band is empty.
QrRect CQrBarGraphLayout::Band(int i, int bars) const {
    const QrRect plot = PlotArea();
    const double slot = bars > 0 ? static_cast<double>(plot.Width()) / bars : 0.0;
    return {plot.left + static_cast<int>(i * slot), plot.top, plot.left + static_cast<int>((i + 1) * slot),
            plot.bottom};
}

// 7 or 10 bars give a step of 1, 11 to 100 bars a step of 10, 101 bars a step of 100.
int CQrBarGraphLayout::TickStep(int bars) {
    int power = 10;
    while (power < bars) power *= 10;
    return power / 10;
}

std::vector<int> CQrBarGraphLayout::TickPositions(int bars) const {
    return TickPositionsIn(PlotArea(), bars);
}

// With 250 bars over 500 pixels a slot is 2 wide and the step 100, so ticks fall at 200 and 400
// from the left edge; the next, at 600, ends the loop.
std::vector<int> CQrBarGraphLayout::TickPositionsIn(const QrRect& plot, int bars) {
    std::vector<int> ticks;
    if (bars <= 0) return ticks;
    const double slot = static_cast<double>(plot.Width()) / bars;
    const int step = TickStep(bars);
    // bars - 1 ticks; those past the right edge would be clipped, so they are left out.
    for (int k = 1; k < bars; ++k) {
        const double x = plot.left + static_cast<double>(k) * step * slot;
        // A tick exactly on the right edge is kept: 20 bars have a step of 10 and get one tick in
        // the middle and one at the end.
        if (x > plot.right) break;
        ticks.push_back(static_cast<int>(x));
    }
    return ticks;
}

std::vector<CQrBarGraphLayout::Bar> CQrBarGraphLayout::Bars(const CQrTrendGraphData& data,
                                                            const std::vector<int>& items) const {
    return BarsIn(PlotArea(), data, items);
}

// Each bar stands against the right side of its slot, 5 % short of the boundary, and grows to the
// left with its frequency. In a slot 100 wide the first bar ends at 95 and may be up to 90 wide.
std::vector<CQrBarGraphLayout::Bar> CQrBarGraphLayout::BarsIn(const QrRect& plot,
                                                              const CQrTrendGraphData& data,
                                                              const std::vector<int>& items) {
    std::vector<Bar> bars;
    const int n = data.GetBarCount();
    if (n <= 0) return bars;
    const double slot = static_cast<double>(plot.Width()) / n;
    const double margin = slot * 0.05;
    // Slots are sized by the data's bar count, not by the items: a shorter item list leaves slots
    // free on the right, a longer one is cut off.
    const int shown = std::min(n, static_cast<int>(items.size()));
    bars.reserve(static_cast<size_t>(shown));
    for (int i = 0; i < shown; ++i) {
        const double right = plot.left + (i + 1) * slot - margin;
        // Height and width go in as the largest size a bar may have and come back scaled by
        // GetBarGeometry. The colour class must be preset, because it is written only for a green
        // bar.
        double height = plot.Height();
        double width = slot - 2 * margin;
        int colourClass = 0;
        Bar bar;
        data.GetBarGeometry(items[static_cast<size_t>(i)], height, width, bar.text, colourClass);
        bar.rect = {static_cast<int>(right - width), static_cast<int>(plot.bottom - height),
                    static_cast<int>(right), plot.bottom};
        bar.colour = colourClass == CQrTrendGraphData::kColourClassGreen ? kGreen : kGrey;
        bar.label = {static_cast<int>(plot.left + (i + 1) * slot - 20), plot.bottom};
        bars.push_back(std::move(bar));
    }
    return bars;
}

std::optional<int> CQrBarGraphLayout::BarAt(int x, int bars) const {
    const int width = m_client.Width();
    if (bars <= 0 || width <= 0) return std::nullopt;
    const double slot = static_cast<double>(width) / bars;
    const double at = std::floor((x - m_client.left) / slot);
    // Positions left of the client count as the first bar. The upper clamp is applied while the
    // value is still a double, so a far-off x cannot overflow the conversion to int.
    if (!(at >= 0)) return 0;
    return static_cast<int>(std::min<double>(at, bars - 1));
}

// For 20 bars in a window created 600 wide a bar would get 30 pixels, under the minimum of 50, so
// at least 1000 - 600 = 400 extra are asked for, less the margin. With 10 bars, 60 pixels each are
// enough and only the pane's own extra width counts.
int CQrBarGraphLayout::FitWidth(int bars, int createdWidth, int extra, int margin) {
    if (bars > 0 && static_cast<double>(createdWidth) / bars < kMinBarWidth)
        return std::max(extra, kMinBarWidth * bars - createdWidth) - margin;
    return extra - margin;
}

namespace {

QrColour ColourOf(uint32_t c) {
    return {static_cast<uint8_t>(ColorRed(c)), static_cast<uint8_t>(ColorGreen(c)),
            static_cast<uint8_t>(ColorBlue(c))};
}

uint32_t RefOf(QrColour c) {
    return MakeColor(c.red, c.green, c.blue);
}

// A bar with a light top edge shading down to its colour.
void DrawShadedBar(QrCanvas& canvas, const QrRect& rect, QrColour colour) {
    const uint32_t light = AdjustColor(RefOf(colour), 50, 50, 50);
    // The plain fill comes first, as a bar less than 3 pixels high gets neither light edge nor
    // gradient.
    canvas.FillRect(rect, {colour, QrBrushStyle::Solid});
    if (rect.Height() < 3) return;
    canvas.SetPen({ColourOf(light), 1, QrPenStyle::Solid});
    canvas.DrawLine({rect.left + 1, rect.top}, {rect.right - 1, rect.top});
    for (const GradientBand& band :
         VerticalGradientBands(rect.top + 1, rect.bottom - 1, light, RefOf(colour)))
        canvas.FillRect({rect.left, band.top, rect.right, band.bottom},
                        {ColourOf(band.color), QrBrushStyle::Solid});
}

}  // namespace

// The order of painting matters, since each step covers what lies below it: backgrounds, bands,
// mean line and ticks, then axes, bars and finally the reference line across the bars. An empty
// item list still gets axes and reference line.
void CQrBarGraphLayout::Draw(QrCanvas& canvas, const CQrTrendGraphData& data, const std::vector<int>& items,
                             int meanClass, QrColour face, QrColour window, QrColour text,
                             int fontHeight) const {
    const QrRect plot = PlotArea();
    canvas.FillRect(m_client, {{255, 255, 255}, QrBrushStyle::Solid});
    canvas.FillRect(LabelArea(), {face, QrBrushStyle::Solid});
    canvas.SetFont({"Arial", fontHeight > 0 ? fontHeight : 11, false, false, true});
    canvas.SetTextColour(text);
    const int n = data.GetBarCount();
    const QrPen dotted{text, 1, QrPenStyle::Dot};
    if (!items.empty() && n > 0) {
        const QrColour band = ColourOf(AdjustColor(RefOf(window), -7, -8, -7));
        // Only the even slots are tinted; the odd ones keep the white background.
        for (int i = 0; i < n; i += 2) canvas.FillRect(Band(i, n), {band, QrBrushStyle::Solid});
        if (meanClass >= 0) {
            // The mean class is a class number, while the line needs its place in the sorted
            // order. With items 2, 0, 1 and mean class 0 the line stands at the left edge of the
            // second band. A class outside the drawn bars gets no line.
            const auto at =
                std::find(items.begin(), items.begin() + std::min<size_t>(items.size(), n), meanClass);
            if (at != items.begin() + std::min<size_t>(items.size(), n)) {
                const int x = Band(static_cast<int>(at - items.begin()), n).left;
                canvas.SetPen({kMeanLine, 1, QrPenStyle::DotDash});
                canvas.DrawLine({x, plot.top}, {x, plot.bottom});
            }
        }
        canvas.SetPen(dotted);
        for (const int x : TickPositions(n))
            canvas.DrawLine({x, plot.bottom}, {x, plot.bottom + plot.Height() / 20});
    }
    canvas.SetPen({{0, 0, 0}, 2, QrPenStyle::Solid});
    canvas.DrawPolyline({{plot.left, plot.top}, {plot.left, plot.bottom}, {plot.right, plot.bottom}});
    constexpr double kCos45 = 0.70710678118654752;
    for (const Bar& bar : Bars(data, items)) {
        DrawShadedBar(canvas, bar.rect, bar.colour);
        // Right-aligned at the label point, rising at 45 degrees towards it.
        const QrSize extent = canvas.TextExtent(bar.text);
        // A text 100 pixels wide starts 70 to the left of the label point and 70 below it, so its
        // end meets the point.
        const int dx = static_cast<int>(extent.width * kCos45);
        canvas.DrawRotatedText(bar.text, {bar.label.x - dx, bar.label.y + dx}, 45.0);
    }
    const int y = plot.bottom - static_cast<int>(data.GetReferenceLevel() * plot.Height());
    canvas.SetPen({{0, 0, 255}, 2, QrPenStyle::Solid});
    canvas.DrawLine({plot.left, y}, {plot.right, y});
}

// ---- the printed graph -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t IDS_QR_FREQUENCY_PERCENT = 61649;  // "Frequency(%)"

}  // namespace

// The result holds no reference to the data, so the data may move on to another field before the
// page is drawn.
QrPaperGraph QrMakePaperGraph(const QrRect& rect, const CQrTrendGraphData& data,
                              const std::vector<int>& items, int firstNumber, const std::string& fontFace,
                              int fontHeight) {
    QrPaperGraph graph;
    graph.rect = rect;
    graph.fontFace = fontFace;
    graph.fontHeight = fontHeight;
    graph.frequencyLabel = QrLoadString(IDS_QR_FREQUENCY_PERCENT);
    const int n = data.GetBarCount();
    graph.ticks = CQrBarGraphLayout::TickPositionsIn(rect, n);
    graph.tickLength = rect.Height() / 20;
    int number = firstNumber;
    for (CQrBarGraphLayout::Bar& bar : CQrBarGraphLayout::BarsIn(rect, data, items)) {
        QrPaperGraph::Bar paper;
        paper.rect = bar.rect;
        paper.green = bar.colour == CQrBarGraphLayout::kGreen;
        // The number replaces the class text, so it matches the printed class line only if the
        // lines were written in the same item order and numbered from the same start.
        paper.label = std::to_string(number++) + ")";
        graph.bars.push_back(std::move(paper));
    }
    graph.referenceY = rect.bottom - static_cast<int>(data.GetReferenceLevel() * rect.Height());
    return graph;
}

void QrDrawPaperGraph(QrCanvas& canvas, const QrPaperGraph& graph) {
    const QrRect& r = graph.rect;
    constexpr QrColour kBlack{0, 0, 0};
    canvas.SetFont({graph.fontFace, graph.fontHeight, false, false, false});
    canvas.SetTextColour(kBlack);
    const QrSize frequency = canvas.TextExtent(graph.frequencyLabel);
    canvas.DrawText(graph.frequencyLabel, {r.left + 10, r.top - frequency.height});
    // The axis counts in percent, as its caption says: the top edge is 100 % of the records.
    const QrSize hundred = canvas.TextExtent("100");
    canvas.DrawText("100", {r.left - 5 - hundred.width, r.top});
    const QrSize zero = canvas.TextExtent("0");
    canvas.DrawText("0", {r.left - 5 - zero.width, r.bottom - zero.height});

    canvas.SetPen({kBlack, 1, QrPenStyle::Dot});
    for (const int x : graph.ticks) canvas.DrawLine({x, r.bottom}, {x, r.bottom + graph.tickLength});
    canvas.SetPen({kBlack, 2, QrPenStyle::Solid});
    canvas.DrawPolyline({{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}});

    canvas.SetPen({kBlack, 1, QrPenStyle::Solid});
    for (const QrPaperGraph::Bar& bar : graph.bars) {
        // Different hatches keep the two kinds of bar apart even when printed without colour.
        canvas.SetBrush(bar.green ? QrBrush{QrPaperGraph::kGreen, QrBrushStyle::BDiagonalHatch}
                                  : QrBrush{QrPaperGraph::kGrey, QrBrushStyle::CrossDiagHatch});
        canvas.DrawRectangle(bar.rect);
        const QrSize label = canvas.TextExtent(bar.label);
        canvas.DrawText(bar.label, {bar.rect.right - label.width, r.bottom + 3});
    }

    // A reference level above 100 % (the usual 1.1) would run through the caption: it is drawn only where
    // it lies on the graph.
    if (graph.referenceY >= r.top && graph.referenceY <= r.bottom) {
        canvas.SetPen({{0, 0, 255}, 2, QrPenStyle::Solid});
        canvas.DrawLine({r.left, graph.referenceY}, {r.right, graph.referenceY});
    }
    canvas.SetPen({kBlack, 1, QrPenStyle::Solid});
    // The frame is drawn last and needs the transparent brush; a filled rectangle would cover the
    // whole graph.
    canvas.SetBrush({kBlack, QrBrushStyle::Transparent});
    canvas.DrawRectangle(r);
}
