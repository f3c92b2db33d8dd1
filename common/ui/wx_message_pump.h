// The message pump of the application: runs wxWidgets' events on a nested event loop while the interface
// thread waits for a worker.
//
// Make it on the interface thread once wxWidgets has started and put it in the environment
// (QrEnvironment::pump). The application asks it to quit (RequestQuit) when the user ends the program while a
// worker runs: its ExitMainLoop and end-of-session handling call RequestQuit while IsWaiting answers true; a
// pumping wait then ends the process with exit code 1.
#pragma once

#include <atomic>

#include "common/message_pump.h"

class WxMessagePump : public MessagePump {
public:
    WxMessagePump() = default;

    bool PumpUntil(const std::function<bool()>& finished) override;
    bool PumpOne() override;
    bool PumpWaiting() override;
    void Wake() override;
    void Post(std::function<void()> task) override;
    void RequestQuit() override;
    bool IsQuitRequested() const override { return m_quit.load(); }
    bool IsInterfaceThread() const override;

    // True while a pumping wait runs (interface thread).
    bool IsWaiting() const { return m_waitDepth > 0; }

private:
    std::atomic<bool> m_quit{false};
    int m_waitDepth = 0;
};
