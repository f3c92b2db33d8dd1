// The worker pool of a run's record passes: one worker per processor (the count can be forced, for tests
// and benchmarks), each with a start and a done event; workers live across the search iterations of a run
// and wait on their start events between passes.
//
// Every worker reads every record but counts it only into its own share [first, end) of the if-then
// container's count tables; a worker whose share is empty (first -1) still answers every handshake. The
// stores' sections are changed only by the coordinating thread while every worker is blocked on its start
// event: a worker that reaches the end of the mapped window requests a section change (sets the pool's
// flag, signals its done event and waits for its start event); the coordinator waits for every done event,
// repositions the stores at the record the workers stopped at and starts them all again.
//
// A container failure, a cancel or an exception on any worker clears the running flag: every worker stops
// at its next record, the coordinator leaves its loop, and the pass answers 0. The first exception is kept
// and thrown on the coordinating thread.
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

// A barrier for the workers of one pass that share work: ArriveAndWait returns when every party arrived,
// or with false as soon as the pool stops running (a cancel, a failure or an exception on any worker), so
// that a worker that left the pass early cannot leave the others waiting.
class CQrPassBarrier {
public:
    explicit CQrPassBarrier(int parties) : m_parties(parties) {}
    bool ArriveAndWait(const CQrWorkerPool& pool);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_parties;
    int m_arrived = 0;
    uint64_t m_generation = 0;
};

class CQrWorker {
public:
    CQrWorker(CQrWorkerPool& pool, int index, int first, int end);
    ~CQrWorker();
    CQrWorker(const CQrWorker&) = delete;
    CQrWorker& operator=(const CQrWorker&) = delete;

    const int workerIndex;
    const int firstTableOnly = 0;  // copied into the worker's record contexts
    std::atomic<int> firstTable;   // -1: idle in this pass
    std::atomic<int> endTable;
    std::atomic<uint32_t> recordsDone{0};
    CQrAutoResetEvent startEvent{true};
    CQrAutoResetEvent doneEvent{false};
    CQrWorkerPool& pool;

private:
    friend class CQrWorkerPool;
    std::thread m_thread;
};

class CQrWorkerPool {
public:
    // One pass of one worker: answers 1 when it went through, 0 when it stopped.
    using PassProcedure = std::function<int(CQrWorker&)>;
    // The coordinator's section change: repositions the stores at the given record.
    using SectionProcedure = std::function<void(uint32_t record)>;

    // slots 0: one per processor (or the forced count).
    explicit CQrWorkerPool(int slots = 0, CQrNullPercentDialog* progress = nullptr);
    ~CQrWorkerPool();  // stops the workers
    CQrWorkerPool(const CQrWorkerPool&) = delete;
    CQrWorkerPool& operator=(const CQrWorkerPool&) = delete;

    // The number of workers a new pool makes when asked for 0: the forced count when one is set (n > 0),
    // else the processor count.
    static void ForceWorkerCount(int n);
    static int GetDefaultWorkerCount();

    int GetSlotCount() const { return static_cast<int>(m_slots); }
    int GetMadeCount() const { return static_cast<int>(m_workers.size()); }
    CQrWorker& GetWorker(int i) { return *m_workers[static_cast<size_t>(i)]; }

    // One pass over T tables: shares of T / W (at least 1), the rest to the last worker, idle workers for
    // shares starting at T or beyond; missing workers are made (a worker that cannot be made stops the
    // making and the pass). Coordinates the section changes until every worker is done. Answers 1 when the
    // pass went through, 0 when the running flag was cleared (failure or cancel); throws the first worker
    // exception.
    int RunPass(int tableCount, const PassProcedure& pass, const SectionProcedure& changeSection);

    // ---- used by the workers' pass procedures ----
    bool IsRunning() const { return m_running.load(std::memory_order_relaxed); }
    void ClearRunning() { m_running.store(false, std::memory_order_relaxed); }
    // At the end of the mapped window: asks the coordinator for the next sections and waits until every
    // worker got there and the stores moved on.
    void RequestSectionChange(CQrWorker& worker);
    // The mean of the workers' records-done counters.
    double GetAverageRecordsDone() const;

    // Clears the running flag and ends every worker (joined); the pool can make new workers afterwards.
    void Stop();
    void Reset();

private:
    void WorkerThreadProc(CQrWorker& worker);
    bool MakeWorker(int first, int end);
    void WaitAll();
    void StartAll();

    size_t m_slots;
    std::vector<std::unique_ptr<CQrWorker>> m_workers;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_sectionChange{false};
    CQrFirstThreadError m_firstError;
    CQrNullPercentDialog* m_progress;
    const PassProcedure* m_pass = nullptr;
};
