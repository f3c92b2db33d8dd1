// The window start of the setup launcher and of Regwell, included by each program's main file alone (it
// implements the program's wxApp). Both programs run without a message loop of their own: they start
// wxWidgets only when a display is there and use modal dialogs or pump events themselves.
#pragma once

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <vector>

namespace setup_windows {

class App : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts wxWidgets when a display is named; false (nothing started) without one or when it fails. The
// toolkit may take its own options out of the arguments, so it gets a copy of them.
inline bool Start(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.push_back(nullptr);
    int count = argc;
    wxLog::EnableLogging(false);
    if (!wxEntryStart(count, arguments.data())) return false;
    wxLog::EnableLogging(true);
    wxTheApp->CallOnInit();
    return true;
}

inline void Stop() {
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace setup_windows

wxIMPLEMENT_APP_NO_MAIN(setup_windows::App);
