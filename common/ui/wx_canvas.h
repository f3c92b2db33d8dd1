// The canvas over a wx device context: a window's paint DC, a memory DC for bitmaps, or the printer DC of
// a printout. The DC must outlive the canvas. Interface thread only (wx drawing).
#pragma once

#include <wx/dc.h>

#include "common/canvas.h"

wxColour ToWxColour(QrColour colour);

class QrWxCanvas final : public QrCanvas {
public:
    explicit QrWxCanvas(wxDC& dc);

    void SetPen(const QrPen& pen) override;
    void SetBrush(const QrBrush& brush) override;
    void SetFont(const QrFont& font) override;
    void SetTextColour(QrColour colour) override;

    void DrawLine(QrPoint from, QrPoint to) override;
    void DrawPolyline(const std::vector<QrPoint>& points) override;
    void DrawRectangle(const QrRect& rect) override;
    void DrawEllipse(const QrRect& rect) override;
    void FillRect(const QrRect& rect, const QrBrush& brush) override;
    QrRect ClipBox() const override;
    void DrawText(const std::string& text, QrPoint at) override;
    void DrawRotatedText(const std::string& text, QrPoint at, double degrees) override;
    QrSize TextExtent(const std::string& text) const override;

    wxDC& Dc() { return dc_; }

private:
    wxDC& dc_;
};
