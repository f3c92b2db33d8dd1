#include "input/field_workers.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/run_settings.h"

namespace {

size_t CellBytes(int store) {
    return store == CQrRecordCells::NumbersStore ? 8 : 2;
}

}  // namespace

unsigned QrReadingWorkerCount() {
    return QrWorkerCount();
}

bool CQrCellRecorder::WriteCell(int store, const void* bytes, uint16_t item) {
    if (store < 0 || store > IntervalCodesStore) return false;
    CCell cell{m_record, item, static_cast<uint8_t>(store), 0};
    std::memcpy(&cell.bytes, bytes, CellBytes(store));
    m_cells.push_back(cell);
    return true;
}

bool CQrCellRecorder::ReadCell(int store, void* bytes, uint16_t item) const {
    for (auto it = m_cells.rbegin(); it != m_cells.rend() && it->record == m_record; ++it) {
        if (it->store != store || it->item != item) continue;
        std::memcpy(bytes, &it->bytes, CellBytes(store));
        return true;
    }
    return false;
}

bool CQrCellRecorder::Replay(uint32_t record, CQrRecordCells& cells, size_t& next) const {
    for (; next < m_cells.size() && m_cells[next].record == record; ++next) {
        const CCell& c = m_cells[next];
        if (!cells.WriteCell(c.store, &c.bytes, c.item)) return false;
    }
    return true;
}

CQrFieldWorkers::CQrFieldWorkers(unsigned workers) : m_workers(QrReadingWorkerCountFor(workers)) {}

CQrFieldWorkers::~CQrFieldWorkers() {
    // Work still running is waited for; its outcome no longer matters.
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void CQrFieldWorkers::RunSlots(unsigned worker) {
    for (;;) {
        const size_t slot = m_next.fetch_add(1);
        if (slot >= m_slots) return;
        // A failed slot ends the pass: the slots not begun are left, the others finish their block.
        if (m_failed.load()) continue;
        try {
            if (!m_work(slot, worker)) m_failed.store(true);
        } catch (...) {
            m_errors[slot] = std::current_exception();
            m_failed.store(true);
        }
    }
}

void CQrFieldWorkers::Start(size_t slots, Work work) {
    m_work = std::move(work);
    m_slots = slots;
    m_next.store(0);
    m_failed.store(false);
    m_errors.assign(slots, nullptr);
    const size_t threads = std::min<size_t>(m_workers, slots);
    if (threads <= 1) {
        RunSlots(0);
        return;
    }
    m_threads.clear();
    m_threads.reserve(threads);
    for (size_t t = 0; t < threads; ++t) {
        try {
            m_threads.emplace_back(QrWithRunSettings([this, t] { RunSlots(static_cast<unsigned>(t)); }));
        } catch (const std::system_error&) {
            // No room for another thread (an address-space limit, say). The threads already started use
            // the work and what it refers to, so this one may not leave: it takes the missing worker's
            // place, and the slots are shared among the threads there are.
            RunSlots(static_cast<unsigned>(t));
            return;
        }
    }
}

bool CQrFieldWorkers::Wait() {
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    for (std::exception_ptr& e : m_errors)
        if (e) {
            std::exception_ptr first = e;
            m_errors.clear();
            std::rethrow_exception(first);
        }
    m_errors.clear();
    m_slots = 0;
    return !m_failed.load();
}

bool QrReplayRecordedCells(CQrReadingTarget& target, uint32_t first, uint32_t count,
                           const std::vector<CQrCellRecorder>& recorders) {
    std::vector<size_t> next(recorders.size(), 0);
    for (uint32_t r = 0; r < count; ++r) {
        CQrRecordCells& cells = target.MoveToRecord(first + r);
        for (size_t k = 0; k < recorders.size(); ++k)
            if (!recorders[k].Replay(r, cells, next[k])) return false;
    }
    return true;
}
