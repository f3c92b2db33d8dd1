// The worker pool of a run's record passes: one worker per processor (the count can be forced, for tests
// and benchmarks), each with a start and a done event; workers live across the search iterations of a run
// and wait on their start events between passes.
//
// Every worker reads every record but does only its own share of the pass's work: its range [first, end)
// of the if-then container's count tables and its range of the formula container's record-work parts
// (laws to test, condition fields to sum). Both kinds are shared out evenly, the tables from the first
// worker on and the parts from the last worker back, so that a pass with few tables puts the formula work
// on other workers. A worker with neither (both firsts -1) still answers every handshake. The stores'
// sections are changed only by the coordinating thread while every worker is blocked on its start event:
// a worker that reaches the end of the mapped window requests a section change (notes the record it
// stopped at, sets the pool's flag, signals its done event and waits for its start event); the coordinator
// waits for every done event, repositions the stores at that record and starts them all again. Every
// working worker walks the same records, so all of them stop at the same window end.
//
// A container failure, a cancel or an exception on any worker clears the running flag: every worker stops
// at its next poll (every few records) or handshake, the coordinator leaves its loop, and the pass answers 0.
// The first exception is kept and thrown on the coordinating thread.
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
// that a worker that left the pass early cannot leave the others waiting. The workers meet at it twice per
// block of records, mostly within microseconds of one another: a waiter first spins on the generation
// word for a short while (a fraction of a millisecond) and only then sleeps on the condition variable.
class CQrPassBarrier {
public:
    explicit CQrPassBarrier(int parties) : m_parties(parties) {}
    bool ArriveAndWait(const CQrWorkerPool& pool);

private:
    // Polls of the generation word before a waiter sleeps.
    static constexpr int kSpins = 4000;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    const int m_parties;
    std::atomic<int> m_arrived{0};
    std::atomic<uint64_t> m_generation{0};
};

class CQrWorker {
public:
    CQrWorker(CQrWorkerPool& pool, int index, int first, int end);
    ~CQrWorker();
    CQrWorker(const CQrWorker&) = delete;
    CQrWorker& operator=(const CQrWorker&) = delete;

    const int workerIndex;
    const int firstTableOnly = 0;  // copied into the worker's record contexts
    std::atomic<int> firstTable;   // -1: no tables in this pass
    std::atomic<int> endTable;
    std::atomic<int> firstPart{-1};  // the formula container's record-work parts; -1: none
    std::atomic<int> endPart{-1};
    std::atomic<uint32_t> recordsDone{0};
    CQrAutoResetEvent startEvent{false};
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

    // One pass over T tables and P formula parts: worker i gets the tables GetShare(i, W, T) and the parts
    // GetShare(W - 1 - i, W, P); workers without either stay idle; missing workers are made (a worker that
    // cannot be made stops the making and the pass). Coordinates the section changes until every worker is
    // done. Answers 1 when the pass went through, 0 when the running flag was cleared (failure or cancel);
    // throws the first worker exception.
    int RunPass(int tableCount, int partCount, const PassProcedure& pass,
                const SectionProcedure& changeSection);

    // ---- used by the workers' pass procedures ----
    bool IsRunning() const { return m_running.load(std::memory_order_relaxed); }
    void ClearRunning() { m_running.store(false, std::memory_order_relaxed); }
    // At the end of the mapped window (before the record `record`): asks the coordinator for the next
    // sections and waits until every worker got there and the stores moved on.
    void RequestSectionChange(CQrWorker& worker, uint32_t record);
    // The mean of the workers' records-done counters.
    double GetAverageRecordsDone() const;

    // Clears the running flag and ends every worker (joined); the pool can make new workers afterwards.
    void Stop();
    void Reset();

private:
    void WorkerThreadProc(CQrWorker& worker);
    bool MakeWorker(Share tables, Share parts);
    void WaitAll();
    void StartAll();

    size_t m_slots;
    std::vector<std::unique_ptr<CQrWorker>> m_workers;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_sectionChange{false};
    std::atomic<uint32_t> m_sectionRecord{0};  // where the workers that asked for a section change stopped
    CQrFirstThreadError m_firstError;
    CQrNullPercentDialog* m_progress;
    const PassProcedure* m_pass = nullptr;
};
