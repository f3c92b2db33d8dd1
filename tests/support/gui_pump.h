// Window tests: runs the interface's pending events for a while (painting, timers, deferred calls).
// Interface thread only.
#pragma once

#include <wx/app.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace qrtest {

inline void PumpEvents(int milliseconds = 0) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    do {
        wxTheApp->Yield(true);
        if (milliseconds) wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

}  // namespace qrtest
