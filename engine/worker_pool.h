// The worker pool of a run's record passes: one worker per processor (the count can be forced, for tests
// and benchmarks), each with a start and a done event; workers live across the search iterations of a run
// and wait on their start events between passes.
//
// A pass is a list of independent jobs (RunJobs): each worker takes the next job number from a shared
// counter until none is left, so a worker slowed down by other work simply takes fewer jobs. A job owns
// everything it writes (its own cursor over the stores, its own count tables or its own part of the
// formula work), so the workers never wait for one another during a pass and what a job computes does not
// depend on which worker ran it or on how many workers there are.
//
// A failed job, a cancel or an exception on any worker clears the running flag: every worker stops at its
// next poll (every few records) or before its next job, and the pass answers 0. The first exception is
// kept and thrown on the coordinating thread.
//
// Threading: the pool's shared words are atomics; the events are mutex + condition variable. The pool
// itself is made, run and destroyed by the coordinating thread (the run's thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/thread.h"

class CQrNullPercentDialog;
class CQrWorkerPool;

// An auto-reset event: Set wakes one Wait (or the next one), which resets it.
class CQrAutoResetEvent {
public:
    explicit CQrAutoResetEvent(bool signalled) : m_signalled(signalled) {}
    void Set();
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
};

class CQrWorker {
public:
    CQrWorker(CQrWorkerPool& pool, int index);
    ~CQrWorker();
    CQrWorker(const CQrWorker&) = delete;
    CQrWorker& operator=(const CQrWorker&) = delete;

    const int workerIndex;
    CQrAutoResetEvent startEvent{false};
    CQrAutoResetEvent doneEvent{false};
    CQrWorkerPool& pool;

private:
    friend class CQrWorkerPool;
    std::thread m_thread;
};

class CQrWorkerPool {
public:
    // One job of a pass on the worker that took it: answers 1 when it went through, 0 when it stopped
    // (the pool then stops the pass).
    using JobProcedure = std::function<int(CQrWorker&, int job)>;

    // slots 0: one per processor (or the forced count).
    explicit CQrWorkerPool(int slots = 0, CQrNullPercentDialog* progress = nullptr);
    ~CQrWorkerPool();  // stops the workers
    CQrWorkerPool(const CQrWorkerPool&) = delete;
    CQrWorkerPool& operator=(const CQrWorkerPool&) = delete;

    // The number of workers a new pool makes when asked for 0: the worker count of the run the calling
    // thread works for (QrWorkerCount, common/run_settings.h).
    static int GetDefaultWorkerCount();

    int GetSlotCount() const { return static_cast<int>(m_slots); }
    int GetMadeCount() const { return static_cast<int>(m_workers.size()); }
    CQrWorker& GetWorker(int i) { return *m_workers[static_cast<size_t>(i)]; }

    // Worker i's share of `count` things among `workers`: [i x count / W, (i + 1) x count / W) when there
    // are at least as many things as workers, else thing i alone for the first `count` workers; {-1, -1}
    // for none.
    struct Share {
        int first = -1;
        int end = -1;
    };
    static Share GetShare(int worker, int workers, int count);

    // Runs jobs 0 .. jobCount - 1 on the workers (at most one worker per job; missing workers are made, and
    // a worker that cannot be made stops the making and the pass). Answers 1 when every job went through,
    // 0 when the running flag was cleared (a failed job or a cancel); throws the first worker exception.
    int RunJobs(int jobCount, const JobProcedure& job);

    // ---- used by the jobs ----
    bool IsRunning() const { return m_running.load(std::memory_order_relaxed); }
    void ClearRunning() { m_running.store(false, std::memory_order_relaxed); }
    // The records the jobs of the current pass have walked so far (noted every few records).
    void NoteRecordsDone(uint32_t records) { m_recordsDone.fetch_add(records, std::memory_order_relaxed); }
    uint64_t GetRecordsDone() const { return m_recordsDone.load(std::memory_order_relaxed); }

    // Clears the running flag and ends every worker (joined); the pool can make new workers afterwards.
    void Stop();
    void Reset();

private:
    void WorkerThreadProc(CQrWorker& worker);
    bool MakeWorker();
    void WaitAll(int workers);
    void StartAll(int workers);

    size_t m_slots;
    std::vector<std::unique_ptr<CQrWorker>> m_workers;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_nextJob{0};
    std::atomic<uint64_t> m_recordsDone{0};
    int m_jobCount = 0;
    CQrFirstThreadError m_firstError;
    CQrNullPercentDialog* m_progress;
    const JobProcedure* m_job = nullptr;
};

// Threads that help one caller with one loop at a time, for work too short to start threads for each time
// (a few milliseconds, thousands of times in a run): the helpers are made once, wait between loops, and
// end with the object. Run calls the work on the calling thread and on every helper at once and returns
// when all of them have returned; the work shares itself out (an atomic counter) and must not throw. The
// helpers run with the run settings of the thread that made them. One caller at a time.
class CQrLoopHelpers {
public:
    explicit CQrLoopHelpers(unsigned helpers);
    ~CQrLoopHelpers();
    CQrLoopHelpers(const CQrLoopHelpers&) = delete;
    CQrLoopHelpers& operator=(const CQrLoopHelpers&) = delete;

    unsigned GetHelperCount() const { return static_cast<unsigned>(m_threads.size()); }
    void Run(const std::function<void()>& work);

private:
    void HelperProc();

    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void()>* m_work = nullptr;
    uint64_t m_generation = 0;
    unsigned m_busy = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
