// The Overview's graph window. Kept apart from the frame's file: the drawing surface's types and the
// application shell's share names, so the two are never included together.
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "common/ui/wx_canvas.h"
#include "common/ui/zoom_wx.h"
#include "reports/overview_graph.h"
#include "reports/ui/overview_frame.h"

namespace {

// Carries over red, green and blue only; an alpha value in the wxColour is dropped.
QrColour ColourOf(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}

}  // namespace

// ---- graph window ----------------------------------------------------------------------------------------

CQrTrendRptGraphWnd::CQrTrendRptGraphWnd(CQrTrendRptGraphView* owner, const wxRect& rect)
    : wxWindow(owner, qroverview::kGraph, rect.GetPosition(), rect.GetSize(), wxFULL_REPAINT_ON_RESIZE,
               "CQrTrendRptGraphWnd"),
      m_owner(owner),
      m_createdWidth(rect.width) {
    // wxAutoBufferedPaintDC in OnPaint needs this style; it also stops the system from erasing the
    // background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CQrTrendRptGraphWnd::OnPaint, this);
    Bind(wxEVT_MOTION, &CQrTrendRptGraphWnd::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &CQrTrendRptGraphWnd::OnMouse, this);
}

// Loads the current field into m_data on each call, so the bars, the sorter's order and the mean
// class are asked for together at drawing time. The layout comes from the client size, the same
// rectangle BarAt uses, so a mouse position matches the bar drawn there.
void CQrTrendRptGraphWnd::Draw(wxDC& dc) {
    CQrTrendRptSplitFrame* frame = m_owner->Frame();
    const wxSize size = GetClientSize();
    const CQrBarGraphLayout layout({0, 0, size.x, size.y});
    QrWxCanvas canvas(dc);
    const int field = frame->GetCurrentField();
    m_data.SetField(frame->Source(), field);
    layout.Draw(canvas, m_data, m_owner->Sorter().Items(), frame->Source().GetMeanClass(field),
                ColourOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
                ColourOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
                ColourOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)), m_fontHeight);
}

void CQrTrendRptGraphWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

// x is set whatever the answer. It counts from the width at creation, not the present one, so
// repeated calls do not add up: created at 400 with x = 50, the answer is true while the window is
// 400 wide and false once it is 450.
bool CQrTrendRptGraphWnd::FitWidth(int extra, int margin, int& x) {
    CQrTrendRptSplitFrame* frame = m_owner->Frame();
    m_data.SetField(frame->Source(), frame->GetCurrentField());
    x = CQrBarGraphLayout::FitWidth(m_data.GetBarCount(), m_createdWidth, extra, margin);
    return m_createdWidth + x != GetSize().x;
}

void CQrTrendRptGraphWnd::SetRect(const wxRect& rect) {
    SetSize(rect);
    Refresh();
}

// The bar count is the one m_data got from the last Draw or FitWidth; this method does not load
// the field itself.
std::optional<int> CQrTrendRptGraphWnd::BarAt(int x) const {
    const CQrBarGraphLayout layout({0, 0, GetClientSize().x, GetClientSize().y});
    return layout.BarAt(x, m_data.GetBarCount());
}

void CQrTrendRptGraphWnd::ApplyZoom() {
    // The zoom font's height while a display zoom is in force, else 11 pixels.
    const wxFont* zoom = GetZoomFont(this);
    // A zoom font without a positive pixel height counts as none, so the labels never get a height
    // of 0 or less.
    m_fontHeight = zoom && zoom->GetPixelSize().y > 0 ? zoom->GetPixelSize().y : 11;
    Refresh();
}

void CQrTrendRptGraphWnd::OnMouse(wxMouseEvent& event) {
    // Lets the default handling go on, such as taking the focus on a click.
    event.Skip();
    const std::optional<int> bar = BarAt(event.GetX());
    // Off the bars the earlier selection, the tip and the cursor stay as they were.
    if (!bar) return;
    // Set before the owner is called, so that its handlers can already read the bar from Data().
    m_data.m_nSelectedBar = *bar;
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        m_owner->OnGraphClick(*bar);
        return;
    }
    m_owner->ShowValueTip(*bar);
    static const wxCursor pointer(wxCURSOR_HAND);
    // Motion events come in quick succession, so the cursor is set only when it differs.
    if (!GetCursor().IsSameAs(pointer)) SetCursor(pointer);
}
