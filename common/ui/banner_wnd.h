// The start-up banner window: a top-most pop-up without a taskbar entry, painted by hand (shaded
// background, an etched frame 16 pixels in, the picture and up to three centred lines, the first in a
// large embossed title font). It stays at least its minimum time once the application's start-up went
// through: its destruction waits out the rest while the interface keeps pumping, so it keeps repainting.
// A modal dialog opened while it shows (a question while a document opens from the command line) hides
// it, so that the dialog is not hidden behind the top-most banner; a hidden banner waits for nothing.
//
// The logic (states, layout, colour bands, text passes) is CBannerState and friends in common/banner.h.
// Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>

#include <functional>
#include <memory>

#include "common/banner.h"

class CBannerWindow;
class CBannerDialogHook;

class CBanner {
public:
    // Waits the given milliseconds while the interface keeps handling its events.
    using Waiter = std::function<void(int64_t milliseconds)>;

    // Creates the window, shows it (noting the end of the minimum time) and paints it at once. The waiter
    // defaults to SleepWithMessages.
    explicit CBanner(const BannerSpec& spec, BannerClock clock = SteadyBannerClock(), Waiter waiter = {});
    // In state 2 waits out the rest of the minimum time first; then hides and destroys the window.
    ~CBanner();
    CBanner(const CBanner&) = delete;
    CBanner& operator=(const CBanner&) = delete;

    // Hides and destroys the window at once (state 3), whatever the minimum time.
    void Close();
    // The application's start-up went through: destruction honours the minimum time (state 1 -> 2).
    void StartupFinished() { m_state.FinishStartup(); }

    const CBannerState& State() const { return m_state; }
    CBannerState& State() { return m_state; }
    bool NotCreated() const { return m_notCreated; }
    wxFrame* Window() const;  // null once closed
    const BannerLayout& Layout() const { return m_layout; }
    int PaintCount() const { return m_paintCount; }
    // True while the window is on the screen.
    bool IsShown() const;

private:
    friend class CBannerWindow;
    friend class CBannerDialogHook;
    void StepAside();
    void CreateBannerWindow();
    void LayOut();
    void ShowTimed();
    void Paint(wxWindow* window);

    BannerSpec m_spec;
    CBannerState m_state;
    Waiter m_waiter;
    CBannerWindow* m_window = nullptr;
    std::unique_ptr<wxFont> m_titleFont;
    wxBitmap m_bitmap;
    BannerLayout m_layout;
    bool m_notCreated = false;
    bool m_shown = false;
    int m_paintCount = 0;
    std::unique_ptr<CBannerDialogHook> m_dialogHook;
};
