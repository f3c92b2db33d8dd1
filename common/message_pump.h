// The interface thread's message pump, as the core sees it.
//
// Waiting for a worker while windows keep repainting and the Cancel button of a progress box keeps working
// means running the interface's events while waiting. The core does that through this interface: the
// application puts in the environment a pump over the windowing toolkit's event loop (common/ui/), tests and
// programs without windows use the HeadlessMessagePump, whose events are the tasks posted to it.
//
// A quit request (the user closing the program) is kept by the pump: a pumping wait that sees it answers
// false and the waiting code ends the process with exit code 1; PumpOne answers false from then on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/service_slot.h"


class MessagePump {
public:
    virtual ~MessagePump() = default;

    // Interface thread only. Runs the interface's events until `finished` answers true; `finished` is
    // tested before any event runs and again after every event and every Wake(). Answers true when
    // finished, false when a quit request arrived first. An exception thrown by an event passes on.
    virtual bool PumpUntil(const std::function<bool()>& finished) = 0;

    // Interface thread only. Runs one waiting event, if any, without blocking. Answers false when a quit
    // request is pending.
    virtual bool PumpOne() = 0;

    // Interface thread only. Runs the events waiting now (those that arrive meanwhile too, for at most
    // about 50 ms), without blocking: a long work that steps a progress box between short pieces keeps
    // its windows drawn and answering however many events a click or a repaint makes. Answers false when
    // a quit request is pending. The headless pump runs one task, as PumpOne.
    virtual bool PumpWaiting() { return PumpOne(); }

    // Any thread. Makes a pumping wait test its condition again.
    virtual void Wake() = 0;

    // Any thread. Runs the task on the interface thread, in order, the next time it pumps (its pumping
    // wait, PumpOne or its main loop).
    virtual void Post(std::function<void()> task) = 0;

    // Any thread. Asks the program to end; kept until the process ends.
    virtual void RequestQuit() = 0;
    virtual bool IsQuitRequested() const = 0;

    // True on the thread whose events this pump runs.
    virtual bool IsInterfaceThread() const = 0;
};

// Pump without windows: its events are the posted tasks. The interface thread is the thread that made it.
// All operations are safe from any thread except those marked "interface thread only" above.
class HeadlessMessagePump : public MessagePump {
public:
    HeadlessMessagePump();
    ~HeadlessMessagePump() override;

    bool PumpUntil(const std::function<bool()>& finished) override;
    bool PumpOne() override;
    void Wake() override;
    void Post(std::function<void()> task) override;
    void RequestQuit() override;
    bool IsQuitRequested() const override;
    bool IsInterfaceThread() const override;

    // Tasks posted and not yet run.
    size_t PendingCount() const;

private:
    std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    bool m_woken = false;
    bool m_quit = false;
};

// The environment's pump (QrEnvironment::pump), one for the whole program and every document; empty: the
// default headless pump, whose interface thread is the thread that started the program. Fill the slot on the
// interface thread before any worker starts.
MessagePump& GetMessagePump();

// Puts a pump in the environment for one scope and puts the previous one back.
class ScopedMessagePump {
public:
    explicit ScopedMessagePump(MessagePump& pump);
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

private:
    QrServiceScope<MessagePump> m_scope;
};

// Runs the task on the interface thread and waits for it: at once when called there, else posted to the
// pump. The task's exception passes on to the caller. A pump that goes away without running the task makes
// the call throw std::future_error.
void RunOnInterfaceThread(const std::function<void()>& task);

// Ends the whole process at once with exit code 1 (a quit request during a pumping wait).
[[noreturn]] void QrEndProcessOnQuit();
