/*
 * Checks drawing through the canvas interface in two ways. One test draws on a bitmap through a
 * wxDC and reads single pixels back; the other uses the recording canvas, which draws nothing and
 * keeps each drawing call with the tools set at that time.
 */
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "common/recording_canvas.h"
#include "common/ui/wx_canvas.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

class WxCanvas : public qrtest::GuiTest {};

wxColour PixelAt(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The same calls land on a bitmap as the recording canvas records them: fills without outline, outlined
// rectangles in the pen colour, text with a real extent.
TEST_F(WxCanvas, DrawsFillsOutlinesAndTextOnABitmap) {
    wxBitmap bitmap(100, 60, 24);
    {
        // The bitmap is selected into the DC, so both DC and canvas must be gone before the pixels
        // are read below.
        wxMemoryDC dc(bitmap);
        QrWxCanvas canvas(dc);
        EXPECT_EQ(canvas.ClipBox(), (QrRect{0, 0, 100, 60}));
        canvas.FillRect({0, 0, 100, 60}, {{255, 255, 255}, QrBrushStyle::Solid});
        canvas.FillRect({10, 10, 30, 30}, {{200, 0, 0}, QrBrushStyle::Solid});
        canvas.SetPen({{0, 100, 0}, 1, QrPenStyle::Solid});
        canvas.SetBrush({{0, 0, 0}, QrBrushStyle::Transparent});
        canvas.DrawRectangle({50, 10, 70, 30});
        canvas.SetFont({"", 12, true, false, false});
        const QrSize extent = canvas.TextExtent("Total");
        EXPECT_GT(extent.width, 10);
        EXPECT_GT(extent.height, 5);
        EXPECT_GT(canvas.TextExtent("Total : 10 records").width, extent.width);
    }
    EXPECT_EQ(PixelAt(bitmap, 20, 20), wxColour(200, 0, 0));
    // One pixel outside the red rectangle, which starts at 10, 10.
    EXPECT_EQ(PixelAt(bitmap, 9, 9), wxColour(255, 255, 255));
    EXPECT_EQ(PixelAt(bitmap, 50, 20), wxColour(0, 100, 0));  // the outline
    EXPECT_EQ(PixelAt(bitmap, 60, 20), wxColour(255, 255, 255));  // transparent inside
}

TEST(RecordingCanvas, KeepsCallsWithTheirToolsAndFixedExtents) {
    QrRecordingCanvas canvas({0, 0, 300, 200}, 8, 16);
    canvas.SetPen({{1, 2, 3}, 2, QrPenStyle::Dot});
    canvas.DrawLine({0, 0}, {10, 10});
    canvas.SetFont({"", 0, true});
    canvas.DrawText("Größe", {5, 6});
    // 5 * 8 + 5 = 45, although the text has seven bytes in UTF-8.
    EXPECT_EQ(canvas.TextExtent("Größe"), (QrSize{45, 16}));  // five code points, bold adds one each
    // Only the line and the text count as calls; setting tools and measuring text add none.
    ASSERT_EQ(canvas.Calls().size(), 2u);
    EXPECT_EQ(canvas.Calls()[0].pen.style, QrPenStyle::Dot);
    ASSERT_NE(canvas.FindText("Größe"), nullptr);
    EXPECT_EQ(canvas.FindText("Größe")->points[0], (QrPoint{5, 6}));
    EXPECT_EQ(canvas.CallsOf(QrCanvasOp::Line).size(), 1u);
}

}  // namespace
