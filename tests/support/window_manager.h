// Window tests: a window manager (openbox) on the test's display while a scope lasts, so that windows are
// placed, focused and raised as on a desktop; none where openbox is missing (Running() says so).
//
// Interface thread only.
#pragma once

#include <string>

#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace qrtest {

class WindowManagerScope {
public:
    WindowManagerScope() {
        if (Shell("command -v openbox").empty()) return;
        const std::string started = Shell("openbox >/dev/null 2>&1 & echo $!");
        m_pid = started.substr(0, started.find_first_not_of("0123456789"));
        PumpEvents(1500);
    }
    ~WindowManagerScope() {
        if (!m_pid.empty()) Shell("kill " + m_pid + " 2>/dev/null");
    }
    WindowManagerScope(const WindowManagerScope&) = delete;
    WindowManagerScope& operator=(const WindowManagerScope&) = delete;
    bool Running() const { return !m_pid.empty(); }

private:
    std::string m_pid;
};

}  // namespace qrtest
