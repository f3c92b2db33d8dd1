#include "common/message_pump.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "common/environment.h"

HeadlessMessagePump::HeadlessMessagePump() : m_owner(std::this_thread::get_id()) {}

HeadlessMessagePump::~HeadlessMessagePump() = default;

bool HeadlessMessagePump::PumpUntil(const std::function<bool()>& finished) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                // The end of the awaited work is seen before anything else, as a waiting thread sees its
                // worker's end before it looks at its messages.
                if (finished()) return true;
                if (m_quit) return false;
                if (!m_tasks.empty()) break;
                m_cv.wait(lock, [this] { return m_quit || m_woken || !m_tasks.empty(); });
                m_woken = false;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

bool HeadlessMessagePump::PumpOne() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit) return false;
        if (m_tasks.empty()) return true;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    task();
    return !IsQuitRequested();
}

void HeadlessMessagePump::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_all();
}

void HeadlessMessagePump::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void HeadlessMessagePump::RequestQuit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
}

bool HeadlessMessagePump::IsQuitRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quit;
}

bool HeadlessMessagePump::IsInterfaceThread() const { return std::this_thread::get_id() == m_owner; }

size_t HeadlessMessagePump::PendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

namespace {

HeadlessMessagePump& DefaultPump() {
    static HeadlessMessagePump pump;
    return pump;
}

// Made while the program starts, so its interface thread is the thread that runs main().
[[maybe_unused]] HeadlessMessagePump& g_defaultPumpAtStart = DefaultPump();

}  // namespace

MessagePump& GetMessagePump() {
    MessagePump* pump = QrEnvironment::Process().pump.Get();
    return pump ? *pump : DefaultPump();
}

ScopedMessagePump::ScopedMessagePump(MessagePump& pump) : m_scope(QrEnvironment::Process().pump, &pump) {}

void RunOnInterfaceThread(const std::function<void()>& task) {
    MessagePump& pump = GetMessagePump();
    if (pump.IsInterfaceThread()) {
        task();
        return;
    }
    // The promise travels with the posted task: a pump that drops the task breaks the promise, and the
    // waiting caller gets std::future_error instead of waiting for ever.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    pump.Post([done, &task] {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    pump.Wake();
    result.get();
}

void QrEndProcessOnQuit() {
    std::fflush(nullptr);
    std::_Exit(1);
}
