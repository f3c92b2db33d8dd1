#include "common/ui/wx_message_pump.h"

#include <chrono>
#include <memory>
#include <optional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

namespace {

// The active event loop, or a loop of our own made active for the caller's scope when none runs (before
// the main loop starts, and in tests).
class ActiveLoop {
public:
    ActiveLoop() {
        m_loop = wxEventLoopBase::GetActive();
        if (!m_loop) {
            m_own = std::make_unique<wxGUIEventLoop>();
            m_activator.emplace(m_own.get());
            m_loop = m_own.get();
        }
    }
    wxEventLoopBase* operator->() const { return m_loop; }

private:
    wxEventLoopBase* m_loop = nullptr;
    std::unique_ptr<wxGUIEventLoop> m_own;
    std::optional<wxEventLoopActivator> m_activator;
};

}  // namespace

bool WxMessagePump::PumpUntil(const std::function<bool()>& finished) {
    if (finished()) return true;
    if (m_quit) return false;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_waitDepth);

    // A nested loop of our own: each Dispatch blocks until an event arrives (a worker's Wake is one) and
    // handles it; the worker's end is tested after each.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (;;) {
        if (finished()) return true;
        if (m_quit) return false;
        loop.Dispatch();
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
    }
}

bool WxMessagePump::PumpOne() {
    if (m_quit) return false;
    ActiveLoop loop;
    if (loop->Pending()) loop->Dispatch();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    return !m_quit;
}

bool WxMessagePump::PumpWaiting() {
    if (m_quit) return false;
    ActiveLoop loop;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (!m_quit && loop->Pending() && std::chrono::steady_clock::now() < until) loop->Dispatch();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    return !m_quit;
}

void WxMessagePump::Wake() { wxWakeUpIdle(); }

void WxMessagePump::Post(std::function<void()> task) {
    if (!wxTheApp) return;  // the toolkit is gone: the task is dropped (a waiting caller is told so)
    wxTheApp->CallAfter([task = std::move(task)] { task(); });
}

void WxMessagePump::RequestQuit() {
    m_quit = true;
    Wake();
}

bool WxMessagePump::IsInterfaceThread() const { return wxIsMainThread(); }
