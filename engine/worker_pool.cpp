#include "engine/worker_pool.h"

#include <algorithm>
#include <chrono>

#include "common/exceptions.h"
#include "common/progress.h"
#include "common/run_settings.h"

namespace {
// A pause hint for spin loops.
inline void QrCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

void CQrAutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_one();
}

void CQrAutoResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

bool CQrPassBarrier::ArriveAndWait(const CQrWorkerPool& pool) {
    // The generation cannot move before this party arrives: it is read first.
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    if (m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_parties) {
        m_arrived.store(0, std::memory_order_relaxed);
        {
            // Under the lock, so that a waiter between its check and its sleep cannot miss the notify.
            std::lock_guard lock(m_mutex);
            m_generation.store(generation + 1, std::memory_order_release);
        }
        m_cv.notify_all();
        return true;
    }
    for (int spin = 0; spin < kSpins; ++spin) {
        if (m_generation.load(std::memory_order_acquire) != generation) return true;
        if (!pool.IsRunning()) return false;
        QrCpuRelax();
    }
    // The running flag is an atomic without a notification: it is polled while waiting.
    std::unique_lock lock(m_mutex);
    while (m_generation.load(std::memory_order_acquire) == generation) {
        if (!pool.IsRunning()) return false;
        m_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

CQrWorker::CQrWorker(CQrWorkerPool& owner, int index, int first, int end)
    : workerIndex(index), firstTable(first), endTable(end), pool(owner) {}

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
            const bool working = worker.firstTable.load() >= 0 || worker.firstPart.load() >= 0;
            if (IsRunning() && working && m_pass) (*m_pass)(worker);
            worker.doneEvent.Set();
            if (!IsRunning()) break;
        }
    } catch (...) {
        m_firstError.CaptureCurrent();
        ClearRunning();
        worker.doneEvent.Set();
    }
}

bool CQrWorkerPool::MakeWorker(Share tables, Share parts) {
    try {
        auto worker =
            std::make_unique<CQrWorker>(*this, static_cast<int>(m_workers.size()), tables.first, tables.end);
        CQrWorker& w = *worker;
        w.firstPart.store(parts.first);
        w.endPart.store(parts.end);
        m_workers.push_back(std::move(worker));
        try {
            w.m_thread = std::thread(QrWithRunSettings([this, &w] { WorkerThreadProc(w); }));
        } catch (const std::system_error&) {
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

void CQrWorkerPool::WaitAll() {
    for (auto& w : m_workers) w->doneEvent.Wait();
}

void CQrWorkerPool::StartAll() {
    for (auto& w : m_workers) w->startEvent.Set();
}

void CQrWorkerPool::RequestSectionChange(CQrWorker& worker, uint32_t record) {
    worker.recordsDone.store(record, std::memory_order_relaxed);
    m_sectionRecord.store(record, std::memory_order_relaxed);
    m_sectionChange.store(true, std::memory_order_relaxed);
    if (m_progress) m_progress->SetAnimationMode(1);
    worker.doneEvent.Set();
    worker.startEvent.Wait();
}

double CQrWorkerPool::GetAverageRecordsDone() const {
    uint64_t sum = 0;
    for (const auto& w : m_workers) sum += w->recordsDone.load(std::memory_order_relaxed);
    return m_slots ? static_cast<double>(sum) / static_cast<double>(m_slots) : 0.0;
}

CQrWorkerPool::Share CQrWorkerPool::GetShare(int worker, int workers, int count) {
    if (count <= 0 || workers <= 0 || worker < 0 || worker >= workers) return {};
    if (count < workers) return worker < count ? Share{worker, worker + 1} : Share{};
    const auto at = [&](int i) { return static_cast<int>(static_cast<int64_t>(i) * count / workers); };
    return {at(worker), at(worker + 1)};
}

int CQrWorkerPool::RunPass(int tableCount, int partCount, const PassProcedure& pass,
                           const SectionProcedure& changeSection) {
    if (!IsRunning()) return 0;
    m_pass = &pass;
    m_sectionChange.store(false);
    const int w = static_cast<int>(m_slots);
    for (int i = 0; i < w && IsRunning(); ++i) {
        const Share tables = GetShare(i, w, tableCount);
        const Share parts = GetShare(w - 1 - i, w, partCount);
        if (i < GetMadeCount()) {
            CQrWorker& worker = GetWorker(i);
            worker.firstTable.store(tables.first);
            worker.endTable.store(tables.end);
            worker.firstPart.store(parts.first);
            worker.endPart.store(parts.end);
            worker.recordsDone.store(0);
        } else if (!MakeWorker(tables, parts)) {
            break;
        }
    }
    // Every worker is made before any starts: the workers read the worker list (their progress is the
    // mean over it) while they run. A worker that finds the pool stopped answers at once.
    StartAll();
    for (;;) {
        WaitAll();
        if (!m_sectionChange.load() || !IsRunning()) break;
        m_sectionChange.store(false);
        changeSection(m_sectionRecord.load());
        if (m_progress) m_progress->SetAnimationMode(0);
        StartAll();
    }
    const bool running = IsRunning();
    if (!running) Stop();
    m_pass = nullptr;
    m_firstError.ThrowIfAny();
    return running ? 1 : 0;
}

void CQrWorkerPool::Stop() {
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
    m_sectionChange.store(false);
}
