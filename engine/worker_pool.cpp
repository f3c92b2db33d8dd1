/*
 * Hands numbered jobs to threads that outlive a pass, and separately runs one function on a caller
 * and its helper threads at once. RunJobs publishes the job, tops up the workers, sets their start
 * events and waits for as many done events; in between, the workers draw job numbers from one
 * atomic counter. A cleared running flag ends the worker threads, and later passes answer 0 until
 * Reset. CQrLoopHelpers instead uses one mutex, a generation number and a busy count.
 */
#include "engine/worker_pool.h"

#include <algorithm>
#include <system_error>

#include "common/exceptions.h"
#include "common/progress.h"
#include "common/run_settings.h"

void CQrAutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        // The flag keeps a Set that comes before its Wait; two Sets with no Wait between them
        // count as one.
        m_signalled = true;
    }
    m_cv.notify_one();
}

void CQrAutoResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

CQrWorker::CQrWorker(CQrWorkerPool& owner, int index) : workerIndex(index), pool(owner) {}

CQrWorker::~CQrWorker() {
    if (m_thread.joinable()) m_thread.join();
}

CQrWorkerPool::CQrWorkerPool(int slots, CQrNullPercentDialog* progress)
    : m_slots(static_cast<size_t>(slots > 0 ? slots : GetDefaultWorkerCount())), m_progress(progress) {
    m_workers.reserve(m_slots);
}

CQrWorkerPool::~CQrWorkerPool() {
    Stop();
}

int CQrWorkerPool::GetDefaultWorkerCount() {
    return static_cast<int>(QrWorkerCount());
}

void CQrWorkerPool::WorkerThreadProc(CQrWorker& worker) {
    try {
        // Every start is answered by exactly one done, also when the pool stopped meanwhile.
        for (;;) {
            worker.startEvent.Wait();
            while (IsRunning() && m_job) {
                // Each number goes to one worker. The counter may run past m_jobCount, since every
                // worker draws once more to learn that nothing is left.
                const int job = m_nextJob.fetch_add(1, std::memory_order_relaxed);
                if (job >= m_jobCount) break;
                if (!(*m_job)(worker, job)) ClearRunning();
            }
            worker.doneEvent.Set();
            if (!IsRunning()) break;
        }
    } catch (...) {
        // The error is kept before the done event is set, so the coordinator finds it once WaitAll
        // returns.
        m_firstError.CaptureCurrent();
        ClearRunning();
        worker.doneEvent.Set();
    }
}

bool CQrWorkerPool::MakeWorker() {
    try {
        auto worker = std::make_unique<CQrWorker>(*this, static_cast<int>(m_workers.size()));
        CQrWorker& w = *worker;
        m_workers.push_back(std::move(worker));
        try {
            w.m_thread = std::thread(QrWithRunSettings([this, &w] { WorkerThreadProc(w); }));
        } catch (const std::system_error&) {
            // Without a thread this entry would never set its done event, and WaitAll would hang
            // on it.
            m_workers.pop_back();
            throw CMemoryException();
        }
        return true;
    } catch (...) {
        m_firstError.CaptureCurrent();
        ClearRunning();
        return false;
    }
}

void CQrWorkerPool::WaitAll(int workers) {
    for (int i = 0; i < workers; ++i) m_workers[static_cast<size_t>(i)]->doneEvent.Wait();
}

void CQrWorkerPool::StartAll(int workers) {
    for (int i = 0; i < workers; ++i) m_workers[static_cast<size_t>(i)]->startEvent.Set();
}

CQrWorkerPool::Share CQrWorkerPool::GetShare(int worker, int workers, int count) {
    if (count <= 0 || workers <= 0 || worker < 0 || worker >= workers) return {};
    if (count < workers) return worker < count ? Share{worker, worker + 1} : Share{};
    // Neighbours share a bound, so no gaps arise: 10 things among 4 workers give 0-2, 2-5, 5-7,
    // 7-10. The 64-bit product cannot overflow.
    const auto at = [&](int i) { return static_cast<int>(static_cast<int64_t>(i) * count / workers); };
    return {at(worker), at(worker + 1)};
}

int CQrWorkerPool::RunJobs(int jobCount, const JobProcedure& job) {
    if (!IsRunning()) return 0;
    if (jobCount <= 0) return 1;
    // The job list and the counters are set while every worker waits on its start event: the start
    // (a mutex) publishes them.
    m_job = &job;
    m_jobCount = jobCount;
    m_nextJob.store(0);
    m_recordsDone.store(0);
    const int wanted = std::min(static_cast<int>(m_slots), jobCount);
    while (GetMadeCount() < wanted && IsRunning() && MakeWorker()) {
    }
    const int workers = std::min(GetMadeCount(), wanted);
    StartAll(workers);
    WaitAll(workers);
    const bool running = IsRunning();
    // Workers leave their loop once the flag is cleared, so they are joined and removed here.
    // Throwing comes last, with the pool already tidy.
    if (!running) Stop();
    m_job = nullptr;
    m_firstError.ThrowIfAny();
    return running ? 1 : 0;
}

void CQrWorkerPool::Stop() {
    // Must precede the start events: a woken worker that still saw the flag set would wait again,
    // and the join would hang.
    ClearRunning();
    for (auto& w : m_workers) {
        w->startEvent.Set();
        if (w->m_thread.joinable()) w->m_thread.join();
    }
    m_workers.clear();
}

void CQrWorkerPool::Reset() {
    Stop();
    m_running.store(true);
}

// ---- CQrLoopHelpers -------------------------------------------------------------------------------------

CQrLoopHelpers::CQrLoopHelpers(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            m_threads.emplace_back(QrWithRunSettings([this] { HelperProc(); }));
        } catch (const std::system_error&) {
            break;  // fewer helpers: the loops share themselves out among those made
        }
    }
}

CQrLoopHelpers::~CQrLoopHelpers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CQrLoopHelpers::HelperProc() {
    // Matches the initial m_generation, so a helper that first gets the lock after Run has begun
    // still sees 1 against 0 and joins in.
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        const std::function<void()>* work = m_work;
        lock.unlock();
        (*work)();
        lock.lock();
        if (--m_busy == 0) m_done.notify_one();
    }
}

void CQrLoopHelpers::Run(const std::function<void()>& work) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = &work;
        m_busy = static_cast<unsigned>(m_threads.size());
        ++m_generation;
    }
    m_start.notify_all();
    work();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Helpers hold a pointer to the caller's work, so Run may not return earlier. With no helpers
    // the count is 0 and this passes at once.
    m_done.wait(lock, [&] { return m_busy == 0; });
    m_work = nullptr;
}
