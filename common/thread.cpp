/*
 * Runs procedures on worker threads and carries their exit code or exception back through a state
 * block owned jointly by both sides. COrvThread does its whole work in the constructor: it starts
 * the worker, keeps events running if the caller is the interface thread, joins, and then throws
 * what the worker threw. COrvThreadHandle returns after starting, and its owner waits or asks for
 * the result later. Exceptions cross threads as a text of limited length, and a separate
 * mutex-guarded holder keeps the first error among several workers.
 */
#include "common/thread.h"

#include <chrono>
#include <system_error>

#include "common/exception_report.h"
#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/run_settings.h"
#include "common/utf8.h"

namespace {

// The first `limit` characters of a UTF-8 text (a character is a code point; never cut inside one).
std::string CutToCharacters(const std::string& text, size_t limit) {
    return text.substr(0, QrUtf8PrefixBytes(text, limit));
}

}  // namespace

CQrThreadException::CQrThreadException(const std::string& text)
    : CException(CutToCharacters(text, kMaxTextLength)) {}

CQrThreadException CQrThreadException::FromCurrentException() {
    return CQrThreadException(ErrorMessageOf(std::current_exception()));
}

bool CQrThreadException::GetErrorMessage(std::string& out) const {
    out = m_description;
    return !m_description.empty();
}

void CQrThreadException::ReportError() const {
    QrMessageBeep(MB_ICONHAND);
    QrMessageBox(m_description, MB_OK | MB_ICONHAND, 0);
}

bool CQrFirstThreadError::CaptureCurrent() { return Capture(CQrThreadException::FromCurrentException()); }

bool CQrFirstThreadError::Capture(const CQrThreadException& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first error wins; the result tells a worker whether its own error was the one kept.
    if (m_error) return false;
    m_error = e;
    return true;
}

bool CQrFirstThreadError::HasError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error.has_value();
}

std::optional<CQrThreadException> CQrFirstThreadError::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void CQrFirstThreadError::ThrowIfAny() const {
    // Get returns a copy, so the mutex is already released when the exception is thrown.
    std::optional<CQrThreadException> error = Get();
    if (error) throw *error;
}

// What a worker and its waiting thread share; outlives both through shared ownership.
struct QrWorkerState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    uint32_t exitCode = STILL_ACTIVE;
    std::optional<CQrThreadException> error;
    // Mirrors done for the event pump, whose condition reads it without taking the mutex; done
    // itself serves the condition variable.
    std::atomic<bool> doneFlag{false};
};

namespace {

// Starts the worker; its end is published in `state` and, when a pump waits for it, the pump is woken.
std::thread StartWorker(const std::shared_ptr<QrWorkerState>& state, std::function<uint32_t()> procedure,
                        MessagePump* wake) {
    try {
        // The worker works for the same analysis as the thread that starts it.
        return std::thread(QrWithRunSettings([state, procedure = std::move(procedure), wake] {
            uint32_t code = 0;
            std::optional<CQrThreadException> error;
            try {
                code = procedure();
            } catch (...) {
                // An exception leaving the thread function would end the process through
                // std::terminate, so everything is caught here and stored as text.
                error = CQrThreadException::FromCurrentException();
                code = 0;
            }
            {
                // Result and flags change under one lock, with the flags last, so whoever sees the
                // end also finds the code and the error in place.
                std::lock_guard<std::mutex> lock(state->mutex);
                state->exitCode = code;
                state->error = std::move(error);
                state->done = true;
                state->doneFlag.store(true);
            }
            state->ended.notify_all();
            // The pump must outlive the worker; COrvThread::Run ensures its own use of it by
            // joining before it returns.
            if (wake) wake->Wake();
        }));
    } catch (const std::system_error&) {
        throw CMemoryException();
    }
}

std::function<uint32_t()> BindProcedure(AFX_THREADPROC procedure, void* parameter) {
    return [procedure, parameter] { return procedure(parameter); };
}

}  // namespace

COrvThread::COrvThread(AFX_THREADPROC procedure, void* parameter, CQrNullPercentDialog* cancelOnAbandon,
                       MessagePump* pump) {
    Run(BindProcedure(procedure, parameter), cancelOnAbandon, pump);
}

COrvThread::COrvThread(std::function<uint32_t()> procedure, CQrNullPercentDialog* cancelOnAbandon,
                       MessagePump* pump) {
    Run(std::move(procedure), cancelOnAbandon, pump);
}

void COrvThread::Run(std::function<uint32_t()> procedure, CQrNullPercentDialog* cancelOnAbandon,
                     MessagePump* pump) {
    m_exitCode = 0;
    MessagePump& events = pump ? *pump : GetMessagePump();
    const bool pumping = events.IsInterfaceThread();
    auto state = std::make_shared<QrWorkerState>();
    std::thread worker = StartWorker(state, std::move(procedure), pumping ? &events : nullptr);

    std::exception_ptr abandoned;
    if (pumping) {
        for (;;) {
            try {
                if (!events.PumpUntil([&state] { return state->doneFlag.load(); })) QrEndProcessOnQuit();
                break;
            } catch (...) {
                // An event handler failed: the worker is asked to stop (never killed) and the events keep
                // running until it has, so a box it asks for can still be answered.
                if (!abandoned) {
                    // Only the first handler failure is kept. Later ones are dropped, and the loop
                    // goes back to pumping until the worker has ended.
                    abandoned = std::current_exception();
                    if (cancelOnAbandon) cancelOnAbandon->MarkCancelled();
                }
            }
        }
    }
    // After the join the worker can no longer write, so the state is read below without its mutex.
    worker.join();
    // A handler's exception takes precedence: an error the worker stored as well is not thrown.
    if (abandoned) {
        m_exitCode = 0;
        std::rethrow_exception(abandoned);
    }
    m_exitCode = state->exitCode;
    if (state->error) throw *state->error;
}

COrvThreadHandle::COrvThreadHandle() = default;

COrvThreadHandle::~COrvThreadHandle() { DeleteThread(); }

// The four unnamed arguments are ignored, so the worker starts at once whatever they ask for.
void COrvThreadHandle::Begin(AFX_THREADPROC procedure, void* parameter, uint32_t, int, unsigned, void*) {
    Begin(BindProcedure(procedure, parameter));
}

void COrvThreadHandle::Begin(std::function<uint32_t()> procedure) {
    // Joins the previous worker first, which can block; assigning to a thread object that is still
    // joinable would call std::terminate.
    DeleteThread();
    auto state = std::make_shared<QrWorkerState>();
    m_thread = StartWorker(state, std::move(procedure), nullptr);
    // Set only after a successful start. If StartWorker throws, the handle stays empty and Wait
    // returns at once.
    m_state = std::move(state);
}

uint32_t COrvThreadHandle::Wait(uint32_t milliseconds) {
    if (!m_state) return WAIT_OBJECT_0;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (milliseconds == INFINITE) {
        m_state->ended.wait(lock, [this] { return m_state->done; });
        return WAIT_OBJECT_0;
    }
    // The condition is tested before sleeping, so 0 milliseconds works as a poll. A timeout leaves
    // the worker running.
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_state->done; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

uint32_t COrvThreadHandle::GetExitCode() const {
    if (!m_state) return 0;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A procedure that threw reports 0, the same as success; GetException tells the two apart.
    return m_state->done ? m_state->exitCode : STILL_ACTIVE;
}

std::optional<CQrThreadException> COrvThreadHandle::GetException() const {
    if (!m_state) return std::nullopt;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->error;
}

void COrvThreadHandle::DeleteThread() {
    // Nothing asks the procedure to stop, so this lasts until it returns by itself, also when
    // called from the destructor.
    if (m_thread.joinable()) m_thread.join();
    m_state.reset();
}

void SleepWithMessages(uint32_t milliseconds) {
    // The constructor returns once the sleeping worker has ended; on the interface thread events
    // are handled in the meantime.
    COrvThread sleeper([milliseconds]() -> uint32_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return 0;
    });
}
