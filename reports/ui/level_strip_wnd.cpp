// The level strip window of the deviation index pane (declared in deviation_index_pane.h).
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "common/ui/wx_canvas.h"
#include "engine/deviations_summary.h"
#include "reports/level_strip_geometry.h"
#include "reports/ui/deviation_index_pane.h"

namespace {

// The up-arrow cursor over the strip: a black arrow with a white edge, its hot spot at the tip.
wxCursor UpArrowCursor() {
    // The mask colour is nearly black but not the arrow's own 0, 0, 0; with pure black as the mask
    // the arrow's body would turn transparent along with the background.
    wxImage image(16, 16);
    image.SetMaskColour(1, 2, 3);
    image.SetRGB(wxRect(0, 0, 16, 16), 1, 2, 3);
    for (int y = 0; y < 16; ++y) {
        // Row 0 covers x 6 to 8: a black pixel at 7 between two white ones. Row 6 covers x 0 to
        // 14, and the shaft rows cover x 5 to 9 with white at both ends.
        const int half = y < 7 ? y : 1;  // the head widens to row 6, then the shaft
        for (int x = 7 - half - 1; x <= 8 + half; ++x) {
            if (x < 0 || x > 15) continue;
            const bool edge = x == 7 - half - 1 || x == 8 + half || (y == 6 && (x < 6 || x > 9)) || y == 15;
            const unsigned char v = edge ? 255 : 0;
            image.SetRGB(x, y, v, v, v);
        }
    }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 7);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
}

}  // namespace

CQrStraightLevelGraphWnd::CQrStraightLevelGraphWnd(wxWindow* parent, CQrNewIndexPane* pane, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(200, 60), wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      m_pane(pane) {
    // The buffered paint DC in OnPaint requires this style: the toolkit then erases nothing
    // itself, and Draw has to cover the client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(UpArrowCursor());
    Bind(wxEVT_PAINT, &CQrStraightLevelGraphWnd::OnPaint, this);
    Bind(wxEVT_MOTION, &CQrStraightLevelGraphWnd::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CQrStraightLevelGraphWnd::OnLeftDown, this);
}

// Only the pointer is kept, so the summary must stay alive until the next call replaces it. Null
// is accepted: the strip then counts no deviations.
void CQrStraightLevelGraphWnd::SetData(const CQrDeviationsSummary* summary) {
    m_summary = summary;
    Show();
    Refresh();
}

void CQrStraightLevelGraphWnd::Draw(wxDC& dc) {
    QrWxCanvas canvas(dc);
    const wxSize size = GetClientSize();
    const QrColour grid{dc.GetTextForeground().Red(), dc.GetTextForeground().Green(),
                        dc.GetTextForeground().Blue()};
    QrDrawLevelStrip(canvas, QrRect{0, 0, size.x, size.y}, m_summary, m_pane->IsSignificantOnly(),
                     m_pane->IsCaseLimitOnly(), grid);
}

// The geometry is built anew from the present client size and shown count, so a resize or a
// changed filter needs no update here. An empty answer makes both mouse handlers do nothing.
std::optional<int> CQrStraightLevelGraphWnd::PositionAt(int x) const {
    const wxSize size = GetClientSize();
    return QrLevelStripGeometry{{0, 0, size.x, size.y}, m_summary ? m_summary->GetShownCount() : 0}
        .PositionAt(x);
}

// Takes the same rectangle and count as PositionAt, so a marker and a click refer to the same
// layout.
int CQrStraightLevelGraphWnd::MarkerX(int position) const {
    const wxSize size = GetClientSize();
    return QrLevelStripGeometry{{0, 0, size.x, size.y}, m_summary ? m_summary->GetShownCount() : 0}.MarkerX(
        position);
}

void CQrStraightLevelGraphWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CQrStraightLevelGraphWnd::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    if (const std::optional<int> p = PositionAt(event.GetX())) m_pane->ShowHoverPosition(*p);
}

void CQrStraightLevelGraphWnd::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (const std::optional<int> p = PositionAt(event.GetX())) m_pane->OnStripClicked(*p);
}
