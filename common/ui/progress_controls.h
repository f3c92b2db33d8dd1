// Controls of the progress boxes: the forward-only bar (COrvProgressCtrl) and the animated icon
// (CQrAnimatedIcon), which draws its frames from one strip bitmap.
//
// Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/gauge.h>
#include <wx/window.h>

#include <vector>

#include "common/progress_boxes.h"

class COrvProgressCtrl : public wxGauge {
public:
    COrvProgressCtrl(wxWindow* parent, wxWindowID id);

    // Range 0 to 1000, position 10.
    void Reset();
    // Moves to percent x 10 when the percent is above the last one shown; never back.
    void SetPercent(int percent);
    const COrvProgressBarState& State() const { return m_state; }

private:
    COrvProgressBarState m_state;
};

class CQrAnimatedIcon : public wxWindow {
public:
    static constexpr int kFrameCount = 8;

    CQrAnimatedIcon(wxWindow* parent, wxWindowID id, const wxSize& size = wxSize(32, 32));

    // The frame images (missing ones stay empty frames).
    void SetFrames(std::vector<wxBitmap> frames) { m_frames = std::move(frames); }
    // Builds the strip on the background colour: every frame side by side at the control's size; shows
    // frame 0. False when the strip cannot be made.
    bool Prepare(const wxColour& background, bool show);
    // Shows a frame; nothing when it is the current one.
    void ShowFrame(int frame);

    int CurrentFrame() const { return m_currentFrame; }
    const wxBitmap& Strip() const { return m_strip; }
    int PaintCount() const { return m_paintCount; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<wxBitmap> m_frames;
    wxBitmap m_strip;
    bool m_stripReady = false;
    int m_currentFrame = -1;
    int m_frameWidth = 32;
    int m_frameHeight = 32;
    int m_paintCount = 0;
};
