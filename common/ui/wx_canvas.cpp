/*
 * Carries out canvas calls on a wx device context, converting colours, pens, brushes, fonts and
 * rectangles to wx's own on each call. The DC holds the current pen, brush, font and text colour,
 * so a setter applies to the drawing calls that follow it. FillRect takes its own brush instead
 * and puts the DC's pen and brush back afterwards.
 */
#include "common/ui/wx_canvas.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/settings.h>

wxColour ToWxColour(QrColour colour) { return wxColour(colour.red, colour.green, colour.blue); }

namespace {

wxPenStyle ToWxPenStyle(QrPenStyle style) {
    switch (style) {
    case QrPenStyle::Dot: return wxPENSTYLE_DOT;
    case QrPenStyle::DotDash: return wxPENSTYLE_DOT_DASH;
    case QrPenStyle::Transparent: return wxPENSTYLE_TRANSPARENT;
    // Solid leaves the switch for the return below it, which also gives the function an answer for
    // a value outside the enumeration.
    case QrPenStyle::Solid: break;
    }
    return wxPENSTYLE_SOLID;
}

wxBrush ToWxBrush(const QrBrush& brush) {
    switch (brush.style) {
    case QrBrushStyle::BDiagonalHatch: return wxBrush(ToWxColour(brush.colour), wxBRUSHSTYLE_BDIAGONAL_HATCH);
    case QrBrushStyle::CrossDiagHatch: return wxBrush(ToWxColour(brush.colour), wxBRUSHSTYLE_CROSSDIAG_HATCH);
    case QrBrushStyle::Transparent: return *wxTRANSPARENT_BRUSH;
    case QrBrushStyle::Solid: break;
    }
    return wxBrush(ToWxColour(brush.colour), wxBRUSHSTYLE_SOLID);
}

}  // namespace

QrWxCanvas::QrWxCanvas(wxDC& dc) : dc_(dc) { dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT); }

void QrWxCanvas::SetPen(const QrPen& pen) {
    dc_.SetPen(wxPen(ToWxColour(pen.colour), pen.width, ToWxPenStyle(pen.style)));
}

void QrWxCanvas::SetBrush(const QrBrush& brush) { dc_.SetBrush(ToWxBrush(brush)); }

void QrWxCanvas::SetFont(const QrFont& font) {
    wxFont made = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A face the system does not have leaves the interface font's face (the toolkit would make the font
    // invalid instead).
    if (!font.face.empty()) {
        wxFont named = made;
        if (named.SetFaceName(wxString::FromUTF8(font.face)) && named.IsOk()) made = named;
    }
    // The width of 0 lets the toolkit choose it to suit the height in pixels; a height of 0 or
    // less keeps the interface font's size.
    if (font.height > 0) made.SetPixelSize(wxSize(0, font.height));
    made.SetWeight(font.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    made.SetStyle(font.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    made.SetUnderlined(font.underline);
    dc_.SetFont(made);
}

void QrWxCanvas::SetTextColour(QrColour colour) { dc_.SetTextForeground(ToWxColour(colour)); }

void QrWxCanvas::DrawLine(QrPoint from, QrPoint to) { dc_.DrawLine(from.x, from.y, to.x, to.y); }

void QrWxCanvas::DrawPolyline(const std::vector<QrPoint>& points) {
    if (points.size() < 2) return;
    std::vector<wxPoint> wxPoints;
    wxPoints.reserve(points.size());
    for (const QrPoint& p : points) wxPoints.emplace_back(p.x, p.y);
    dc_.DrawLines(static_cast<int>(wxPoints.size()), wxPoints.data());
}

void QrWxCanvas::DrawRectangle(const QrRect& rect) {
    dc_.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void QrWxCanvas::DrawEllipse(const QrRect& rect) {
    dc_.DrawEllipse(rect.left, rect.top, rect.Width(), rect.Height());
}

void QrWxCanvas::FillRect(const QrRect& rect, const QrBrush& brush) {
    const wxPen oldPen = dc_.GetPen();
    const wxBrush oldBrush = dc_.GetBrush();
    // Without the transparent pen, the caller's current pen would draw an outline around the
    // filled area.
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(ToWxBrush(brush));
    dc_.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
    dc_.SetPen(oldPen);
    dc_.SetBrush(oldBrush);
}

QrRect QrWxCanvas::ClipBox() const {
    wxCoord x = 0, y = 0, w = 0, h = 0;
    dc_.GetClippingBox(&x, &y, &w, &h);
    // A clipping box without width or height makes the DC's whole surface the answer.
    if (w <= 0 || h <= 0) {
        const wxSize size = dc_.GetSize();
        return {0, 0, size.x, size.y};
    }
    // The result holds edges, not sizes: a box at (10, 20) that is 30 wide and 40 high becomes
    // {10, 20, 40, 60}.
    return {x, y, x + w, y + h};
}

void QrWxCanvas::DrawText(const std::string& text, QrPoint at) {
    dc_.DrawText(wxString::FromUTF8(text), at.x, at.y);
}

void QrWxCanvas::DrawRotatedText(const std::string& text, QrPoint at, double degrees) {
    // The angle goes to wx unchanged, so positive degrees turn the text counter-clockwise.
    dc_.DrawRotatedText(wxString::FromUTF8(text), at.x, at.y, degrees);
}

QrSize QrWxCanvas::TextExtent(const std::string& text) const {
    // Measures with the font the DC holds now, so SetFont must come before it.
    const wxSize size = dc_.GetTextExtent(wxString::FromUTF8(text));
    return {size.x, size.y};
}
