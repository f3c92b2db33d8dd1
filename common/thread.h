// Worker threads of the program.
//
// COrvThread runs one procedure on a worker while the calling interface thread keeps pumping its events
// (windows repaint, a progress box's Cancel works), and returns when the worker has ended. COrvThreadHandle
// is the handle of a started worker that a pool keeps and waits on without pumping.
//
// No worker is ever killed: a cancel is asked for through the progress dialog the worker polls, and every
// worker is joined. An exception that leaves a procedure is caught on the worker and carried to the waiting
// thread as one CQrThreadException (its text at most 2000 characters).
//
// Threading: a COrvThread lives on the stack of the thread that waits for it; a COrvThreadHandle belongs to
// the pool that made it (one owner thread). CQrFirstThreadError is safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/exceptions.h"

class CQrNullPercentDialog;
class MessagePump;
struct QrWorkerState;  // what a worker shares with the thread that waits for it

// Procedure of a worker: answers its exit code.
using AFX_THREADPROC = uint32_t (*)(void* parameter);

constexpr uint32_t STILL_ACTIVE = 259;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t CREATE_SUSPENDED = 0x4;
constexpr int THREAD_PRIORITY_NORMAL = 0;

// Carries the message text of an exception caught on a worker to the thread that waits for the worker,
// which throws it again. The text is cut to at most 2000 characters (never inside a character).
class CQrThreadException : public CException {
public:
    static constexpr size_t kMaxTextLength = 2000;

    explicit CQrThreadException(const std::string& text);

    // The exception that is being handled (call inside a catch block) as a thread exception: its message
    // text as the exception reporter would show it.
    static CQrThreadException FromCurrentException();

    const std::string& GetText() const { return m_description; }

    // Copies the text into `out`; answers whether it is not empty.
    bool GetErrorMessage(std::string& out) const;

    // Sounds the error beep and shows the text in a stop box.
    void ReportError() const;
};

// Keeps the first exception that the workers of a pool report, as a CQrThreadException. Safe from any
// thread.
class CQrFirstThreadError {
public:
    // Call inside a catch block on a worker: keeps the exception being handled unless one is kept already.
    // Answers true when this was the first.
    bool CaptureCurrent();
    bool Capture(const CQrThreadException& e);

    bool HasError() const;
    std::optional<CQrThreadException> Get() const;

    // Throws the kept exception, if any (on the waiting thread, after every worker ended).
    void ThrowIfAny() const;

private:
    mutable std::mutex m_mutex;
    std::optional<CQrThreadException> m_error;
};

// Runs a procedure on a new worker and returns when the worker has ended, pumping the interface's events
// meanwhile when constructed on the interface thread (elsewhere it waits plainly). A quit request seen while
// pumping ends the process with exit code 1. An exception that left the procedure is thrown again from the
// constructor as CQrThreadException. An exception thrown by an event handler while pumping asks the worker
// to stop (the progress dialog given here is marked cancelled), keeps pumping until the worker ended, sets
// the exit code 0 and passes on. A worker that cannot be started throws CMemoryException.
class COrvThread {
public:
    COrvThread(AFX_THREADPROC procedure, void* parameter, CQrNullPercentDialog* cancelOnAbandon = nullptr,
               MessagePump* pump = nullptr);
    COrvThread(std::function<uint32_t()> procedure, CQrNullPercentDialog* cancelOnAbandon = nullptr,
               MessagePump* pump = nullptr);
    COrvThread(const COrvThread&) = delete;
    COrvThread& operator=(const COrvThread&) = delete;

    uint32_t m_exitCode = 0;  // the worker's exit code once the constructor returned

private:
    void Run(std::function<uint32_t()> procedure, CQrNullPercentDialog* cancelOnAbandon, MessagePump* pump);
};

// The handle of a started worker, kept by a pool. The pool waits with Wait (no pumping), reads the exit
// code and then deletes the thread (joins it). Owner thread only.
class COrvThreadHandle {
public:
    COrvThreadHandle();
    ~COrvThreadHandle();  // joins a worker that is still running
    COrvThreadHandle(const COrvThreadHandle&) = delete;
    COrvThreadHandle& operator=(const COrvThreadHandle&) = delete;

    // Starts the worker. Flags, priority, stack size and security are accepted for the callers' sake;
    // every caller passes the defaults. A worker that cannot be started throws CMemoryException.
    void Begin(AFX_THREADPROC procedure, void* parameter, uint32_t creationFlags = 0,
               int priority = THREAD_PRIORITY_NORMAL, unsigned stackSize = 0, void* security = nullptr);
    void Begin(std::function<uint32_t()> procedure);

    // Waits up to `milliseconds` (INFINITE: no limit) for the worker's end: WAIT_OBJECT_0 or WAIT_TIMEOUT.
    // A handle without a worker answers WAIT_OBJECT_0.
    uint32_t Wait(uint32_t milliseconds);

    // The worker's exit code; STILL_ACTIVE while it runs.
    uint32_t GetExitCode() const;

    bool IsStarted() const { return m_state != nullptr; }

    // The exception that left the procedure (the worker then ended with exit code 0), if any.
    std::optional<CQrThreadException> GetException() const;

    // Joins the worker (waiting for it if it still runs) and forgets it.
    void DeleteThread();

private:
    std::shared_ptr<QrWorkerState> m_state;
    std::thread m_thread;
};

// Waits the given time on a worker while the interface thread keeps pumping its events.
void SleepWithMessages(uint32_t milliseconds);
