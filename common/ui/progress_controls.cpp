/*
 * Shows progress as a gauge that follows a stored position and as an icon that plays frames cut
 * from one wide bitmap. Prepare draws the images given to SetFrames into that strip, so SetFrames
 * has to come first. ShowFrame then just picks a cell and asks for a repaint, and OnPaint copies
 * the cell to the window.
 */
#include "common/ui/progress_controls.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

COrvProgressCtrl::COrvProgressCtrl(wxWindow* parent, wxWindowID id)
    : wxGauge(parent, id, COrvProgressBarState::kRange, wxDefaultPosition, wxSize(240, -1),
              wxGA_HORIZONTAL | wxGA_SMOOTH) {}

void COrvProgressCtrl::Reset() {
    m_state.Reset();
    SetRange(COrvProgressBarState::kRange);
    SetValue(m_state.Position());
}

void COrvProgressCtrl::SetPercent(int percent) {
    // The gauge is touched only when the state reports a move; the cap keeps the value within its
    // range.
    if (m_state.SetPercent(percent)) SetValue(std::min(m_state.Position(), COrvProgressBarState::kRange));
}

CQrAnimatedIcon::CQrAnimatedIcon(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE) {
    SetMinSize(size);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CQrAnimatedIcon::OnPaint, this);
}

bool CQrAnimatedIcon::Prepare(const wxColour& background, bool show) {
    if (show) {
        Show();
        Enable();
    }
    // Cleared first, so that a failed bitmap leaves OnPaint drawing nothing.
    m_stripReady = false;
    const wxSize size = GetSize();
    m_frameWidth = std::max(1, size.x);
    m_frameHeight = std::max(1, size.y);
    m_strip = wxBitmap(m_frameWidth * kFrameCount, m_frameHeight);
    if (!m_strip.IsOk()) return false;
    {
        // The inner scope ends this drawing context and so releases the strip before OnPaint
        // selects it into another.
        wxMemoryDC dc(m_strip);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        for (int i = 0; i < kFrameCount && i < static_cast<int>(m_frames.size()); ++i) {
            if (!m_frames[i].IsOk()) continue;
            const wxBitmap& frame = m_frames[i];
            // Centres the frame in its cell: frame 2, 16 pixels wide in 32-pixel cells, starts at
            // 64 + 8 = 72.
            dc.DrawBitmap(frame, i * m_frameWidth + (m_frameWidth - frame.GetWidth()) / 2,
                          (m_frameHeight - frame.GetHeight()) / 2, true);
        }
    }
    m_stripReady = true;
    if (m_currentFrame != 0) {
        m_currentFrame = 0;
        Refresh(false);
    }
    return true;
}

void CQrAnimatedIcon::ShowFrame(int frame) {
    if (frame == m_currentFrame) return;
    m_currentFrame = frame;
    Refresh(false);
}

void CQrAnimatedIcon::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    ++m_paintCount;
    if (!m_stripReady || m_currentFrame < 0) return;
    wxMemoryDC strip(m_strip);
    dc.Blit(0, 0, m_frameWidth, m_frameHeight, &strip, m_currentFrame * m_frameWidth, 0);
}
