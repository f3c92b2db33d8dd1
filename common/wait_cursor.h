// The wait cursor shown while the document does something short but noticeable (storing a chosen font,
// taking an index file name). Core code makes a CQrWaitCursor; the application installs the hooks that show
// and end the real cursor (a wxBusyCursor), so the core never touches a window. Without hooks nothing is
// shown.
//
// Threading: interface thread only.
#pragma once

#include <functional>

struct CQrWaitCursorHooks {
    std::function<void()> begin;    // shows the wait cursor
    std::function<void()> end;      // ends it
    std::function<void()> restore;  // shows it again after a dialog ended it
};

class CQrWaitCursor {
public:
    CQrWaitCursor() {
        if (Hooks().begin) Hooks().begin();
    }
    ~CQrWaitCursor() {
        if (Hooks().end) Hooks().end();
    }
    CQrWaitCursor(const CQrWaitCursor&) = delete;
    CQrWaitCursor& operator=(const CQrWaitCursor&) = delete;

    void Restore() {
        if (Hooks().restore) Hooks().restore();
    }

    static void SetHooks(CQrWaitCursorHooks hooks) { Hooks() = std::move(hooks); }

private:
    static CQrWaitCursorHooks& Hooks() {
        static CQrWaitCursorHooks hooks;
        return hooks;
    }
};
