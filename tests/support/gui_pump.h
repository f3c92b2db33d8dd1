// Window tests: runs the interface's pending events for a while (painting, timers, deferred calls), and
// clicks a spin button's arrow as a user does. Interface thread only.
#pragma once

#include <wx/app.h>
#include <wx/time.h>
#include <wx/uiaction.h>
#include <wx/window.h>
#include <wx/utils.h>

namespace qrtest {

inline void PumpEvents(int milliseconds = 0) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    do {
        wxTheApp->Yield(true);
        if (milliseconds) wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

// Runs the pending events until `done` holds or `milliseconds` have passed; whether it holds. For what the
// interface does later (a deferred call, a timer), so that a busy machine makes the test wait, not fail.
template <class Done>
bool PumpUntil(Done&& done, int milliseconds = 5000) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    for (;;) {
        wxTheApp->Yield(true);
        if (done()) return true;
        if (wxGetLocalTimeMillis() >= end) return false;
        wxMilliSleep(5);
    }
}

// Clicks the "+" (up) or "-" arrow of a spin button through the pointer. GTK 3 lays the arrows out side by
// side ("-" left, "+" right); stacked, "+" is on top.
inline void ClickSpinArrow(wxWindow* spin, bool up) {
    wxUIActionSimulator sim;
    const wxSize size = spin->GetSize();
    const wxPoint at = size.x > size.y ? wxPoint(up ? size.x * 3 / 4 : size.x / 4, size.y / 2)
                                       : wxPoint(size.x / 2, up ? size.y / 4 : size.y * 3 / 4);
    sim.MouseMove(spin->ClientToScreen(at));
    PumpEvents(50);
    sim.MouseClick();
    PumpEvents(150);
}

}  // namespace qrtest
