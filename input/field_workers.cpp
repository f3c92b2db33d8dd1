#include "input/field_workers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/exceptions.h"
#include "common/run_settings.h"
#include "input/tmpfile.h"

namespace {

size_t CellBytes(int store) {
    return store == CQrRecordCells::NumbersStore ? 8 : 2;
}

}  // namespace

unsigned QrReadingWorkerCount() {
    return QrWorkerCount();
}

void CQrCellRecorder::Clear() {
    for (CColumn& column : m_columns)
        std::fill(column.written.begin(),
                  column.written.begin() + std::min<size_t>(m_used, column.written.size()), uint8_t{0});
    m_record = 0;
    m_used = 0;
}

CQrCellRecorder::CColumn* CQrCellRecorder::FindColumn(int store, uint16_t item) {
    for (CColumn& column : m_columns)
        if (column.store == store && column.item == item) return &column;
    return nullptr;
}

const CQrCellRecorder::CColumn* CQrCellRecorder::FindColumn(int store, uint16_t item) const {
    for (const CColumn& column : m_columns)
        if (column.store == store && column.item == item) return &column;
    return nullptr;
}

bool CQrCellRecorder::WriteCell(int store, const void* bytes, uint16_t item) {
    if (store < 0 || store > IntervalCodesStore) return false;
    if (m_rows) {
        const CQrBlockRows::CStoreRows& rows = m_rows->stores[static_cast<size_t>(store)];
        if (item >= rows.items) return false;
        uint8_t* cell =
            rows.data + static_cast<size_t>(m_record) * rows.width + size_t{item} * rows.itemWidth;
        // A cell is a code (2 bytes) or a number (8): copies of a known size, not a call for each cell.
        if (rows.itemWidth == 2)
            std::memcpy(cell, bytes, 2);
        else if (rows.itemWidth == 8)
            std::memcpy(cell, bytes, 8);
        else
            std::memcpy(cell, bytes, rows.itemWidth);
        return true;
    }
    CColumn* column = FindColumn(store, item);
    if (!column) {
        m_columns.emplace_back();
        column = &m_columns.back();
        column->store = static_cast<uint8_t>(store);
        column->item = item;
    }
    if (m_record >= column->written.size()) {
        // Grown for the whole block at once where the records before show its size.
        const size_t size = std::max<size_t>({m_record + size_t{1}, 2 * column->written.size(), 64});
        column->cells.resize(size, 0);
        column->written.resize(size, 0);
    }
    uint64_t cell = 0;
    std::memcpy(&cell, bytes, CellBytes(store));
    column->cells[m_record] = cell;
    column->written[m_record] = 1;
    m_used = std::max(m_used, m_record + 1);
    return true;
}

bool CQrCellRecorder::ReadCell(int store, void* bytes, uint16_t item) const {
    if (store < 0 || store > IntervalCodesStore) return false;
    if (m_rows) {
        const CQrBlockRows::CStoreRows& rows = m_rows->stores[static_cast<size_t>(store)];
        if (item >= rows.items) return false;
        std::memcpy(bytes,
                    rows.data + static_cast<size_t>(m_record) * rows.width + size_t{item} * rows.itemWidth,
                    rows.itemWidth);
        return true;
    }
    const CColumn* column = FindColumn(store, item);
    if (!column || m_record >= m_used || m_record >= column->written.size() || !column->written[m_record])
        return false;
    std::memcpy(bytes, &column->cells[m_record], CellBytes(store));
    return true;
}

bool CQrCellRecorder::Replay(uint32_t record, CQrRecordCells& cells, size_t&) const {
    if (record >= m_used) return true;
    for (const CColumn& column : m_columns) {
        if (record >= column.written.size() || !column.written[record]) continue;
        if (!cells.WriteCell(column.store, &column.cells[record], column.item)) return false;
    }
    return true;
}

CQrFieldWorkers::CQrFieldWorkers(unsigned workers) : m_workers(QrReadingWorkerCountFor(workers)) {}

CQrFieldWorkers::~CQrFieldWorkers() {
    // Work still running is waited for; its outcome no longer matters.
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_active == 0; });
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void CQrFieldWorkers::RunSlots(unsigned worker) {
    for (;;) {
        const size_t task = m_next.fetch_add(1);
        if (task >= m_slots) return;
        const size_t slot = m_order && task < m_order->size() ? (*m_order)[task] : task;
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

void CQrFieldWorkers::ThreadMain(unsigned worker) {
    uint64_t seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
        if (m_quit) return;
        seen = m_generation;
        if (worker >= m_wanted) continue;
        lock.unlock();
        RunSlots(worker);
        lock.lock();
        if (--m_active == 0) m_done.notify_all();
    }
}

void CQrFieldWorkers::AddThreads(size_t count) {
    while (m_threads.size() < count) {
        const auto worker = static_cast<unsigned>(m_threads.size());
        try {
            m_threads.emplace_back(QrWithRunSettings([this, worker] { ThreadMain(worker); }));
        } catch (const std::system_error&) {
            // No room for another thread (an address-space limit, say): the pool stays smaller.
            return;
        }
    }
}

void CQrFieldWorkers::Start(size_t slots, Work work, const std::vector<size_t>* order) {
    // Work of an earlier start that was not waited for finishes before its work is replaced.
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_active == 0; });
    }
    m_work = std::move(work);
    m_slots = slots;
    m_order = order;
    m_next.store(0);
    m_failed.store(false);
    m_errors.assign(slots, nullptr);
    const size_t threads = std::min<size_t>(m_workers, slots);
    if (threads <= 1) {
        RunSlots(0);
        return;
    }
    AddThreads(threads);
    const size_t pooled = std::min(m_threads.size(), threads);
    {
        std::lock_guard lock(m_mutex);
        m_wanted = pooled;
        m_active = pooled;
        ++m_generation;
    }
    m_wake.notify_all();
    // A worker the system refused a thread for: this thread takes its place, and the slots are shared
    // among the threads there are, before Start returns.
    if (pooled < threads) RunSlots(static_cast<unsigned>(pooled));
}

bool CQrFieldWorkers::HelpAndWait() {
    RunSlots(m_workers);
    return Wait();
}

bool CQrFieldWorkers::Wait() {
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_active == 0; });
    }
    for (std::exception_ptr& e : m_errors)
        if (e) {
            std::exception_ptr first = e;
            m_errors.clear();
            std::rethrow_exception(first);
        }
    m_errors.clear();
    m_slots = 0;
    m_order = nullptr;
    return !m_failed.load();
}

CQrSlotTimes::CQrSlotTimes(size_t slots) : m_order(slots), m_nanos(slots, 0) {
    for (size_t slot = 0; slot < slots; ++slot) m_order[slot] = slot;
}

const std::vector<size_t>& CQrSlotTimes::Order() {
    for (size_t slot = 0; slot < m_order.size(); ++slot) m_order[slot] = slot;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](size_t a, size_t b) { return m_nanos[a] > m_nanos[b]; });
    std::fill(m_nanos.begin(), m_nanos.end(), uint64_t{0});
    return m_order;
}

namespace {

// A recorded column written straight into its store's rows: where it lies in a row and what it holds.
struct CDirectColumn {
    const CQrCellRecorder::CColumn* column;
    uint32_t offset;  // bytes from the start of the row
};

// Writes the recorded cells of every store straight into the rows of the store, a run of rows of one
// section at a time, when every recorded item has its place in a store the target can lend and write;
// false (nothing written) when one has not, so that the cells go through the record cursor instead.
bool ReplayIntoStores(CQrReadingTarget& target, uint32_t first, uint32_t count,
                      const std::vector<CQrCellRecorder>& recorders) {
    std::array<std::vector<CDirectColumn>, 3> columns;
    std::array<CQrTmpFile*, 3> stores{};
    for (const CQrCellRecorder& recorder : recorders)
        for (const CQrCellRecorder::CColumn& column : recorder.Columns()) {
            const int s = column.store;
            if (!stores[s]) stores[s] = target.GetTempStore(s);
            CQrTmpFile* store = stores[s];
            if (!store || store->IsReadOnly() || store->GetItemWidth() != CellBytes(s) ||
                column.item >= store->GetItemsPerRecord())
                return false;
            columns[s].push_back({&column, static_cast<uint32_t>(column.item) * store->GetItemWidth()});
        }
    for (int s = 0; s < 3; ++s) {
        if (columns[s].empty()) continue;
        CQrTmpFile& store = *stores[s];
        const uint64_t width = store.GetRecordWidth();
        // A row is reached as far as its last recorded item, as the cursor reaches it item by item.
        uint32_t span = 0;
        for (const CDirectColumn& c : columns[s]) span = std::max(span, c.offset + store.GetItemWidth());
        for (uint32_t r = 0; r < count;) {
            // The rows from r on that lie in the section of row r: one address for all of them.
            const uint64_t at = static_cast<uint64_t>(first + r) * width;
            const uint32_t n =
                static_cast<uint32_t>(std::min<uint64_t>(count - r, store.MapRows(at, span, width)));
            uint8_t* rows = store.Locate(at, static_cast<uint32_t>((n - 1) * width + span));
            for (const CDirectColumn& c : columns[s]) {
                const CQrCellRecorder::CColumn& column = *c.column;
                const uint32_t last = static_cast<uint32_t>(std::min<size_t>(r + n, column.written.size()));
                uint8_t* cell = rows + c.offset;
                for (uint32_t k = r; k < last; ++k, cell += width) {
                    if (!column.written[k]) continue;
                    if (s == CQrRecordCells::NumbersStore)
                        std::memcpy(cell, &column.cells[k], 8);
                    else
                        std::memcpy(cell, &column.cells[k], 2);
                }
            }
            r += n;
        }
    }
    return true;
}

}  // namespace

namespace {

// Copies rows [first, first + count) of `store` into `rows` (toStore false) or back (toStore true), a run
// of rows of one section at a time, through the sections' files: every row is touched once, and a page
// fault for each page of a store cost more than the copies. A section holds whole rows.
void CopyRows(CQrTmpFile& store, uint32_t first, uint32_t count, uint8_t* rows, bool toStore) {
    const uint64_t width = store.GetRecordWidth();
    for (uint32_t r = 0; r < count;) {
        const uint64_t at = static_cast<uint64_t>(first + r) * width;
        const auto n = static_cast<uint32_t>(
            std::min<uint64_t>(count - r, store.MapRows(at, static_cast<uint32_t>(width), width)));
        const auto bytes = static_cast<uint32_t>(n * width);
        uint8_t* block = rows + static_cast<size_t>(r) * width;
        if (toStore)
            store.WriteAt(at, block, bytes);
        else
            store.ReadAt(at, block, bytes);
        r += n;
    }
}

}  // namespace

void CQrBlockCells::Prepare(CQrReadingTarget& target, uint32_t first, uint32_t count, size_t slots,
                            bool unwritten) {
    m_first = first;
    m_count = count;
    m_recorders.resize(slots);
    std::array<CQrTmpFile*, 3> stores{};
    m_direct = true;
    for (int s = 0; s < 3; ++s) {
        stores[s] = target.GetTempStore(s);
        if (!stores[s] || stores[s]->IsReadOnly() || stores[s]->GetItemWidth() != CellBytes(s))
            m_direct = false;
    }
    for (int s = 0; m_direct && s < 3; ++s) {
        CQrTmpFile& store = *stores[s];
        CQrBlockRows::CStoreRows& rows = m_rows.stores[s];
        rows.width = store.GetRecordWidth();
        rows.itemWidth = store.GetItemWidth();
        rows.items = store.GetItemsPerRecord();
        const size_t bytes = static_cast<size_t>(count) * rows.width;
        if (m_bytes[s].size() < bytes) {
            try {
                m_bytes[s].resize(bytes);
            } catch (const std::bad_alloc&) {
                throw CMemoryException();
            }
        }
        rows.data = m_bytes[s].data();
        if (bytes > 0 && unwritten)
            std::memset(rows.data, 0, bytes);
        else if (bytes > 0)
            CopyRows(store, first, count, rows.data, false);
    }
    for (CQrCellRecorder& recorder : m_recorders) {
        recorder.Clear();
        recorder.UseRows(m_direct ? &m_rows : nullptr);
    }
}

bool CQrBlockCells::Commit(CQrReadingTarget& target) {
    if (!m_direct) return QrReplayRecordedCells(target, m_first, m_count, m_recorders);
    for (int s = 0; s < 3; ++s) {
        const CQrBlockRows::CStoreRows& rows = m_rows.stores[s];
        if (rows.width > 0 && m_count > 0)
            CopyRows(*target.GetTempStore(s), m_first, m_count, rows.data, true);
    }
    return true;
}

bool QrReplayRecordedCells(CQrReadingTarget& target, uint32_t first, uint32_t count,
                           const std::vector<CQrCellRecorder>& recorders) {
    if (ReplayIntoStores(target, first, count, recorders)) return true;
    std::vector<size_t> next(recorders.size(), 0);
    for (uint32_t r = 0; r < count; ++r) {
        CQrRecordCells& cells = target.MoveToRecord(first + r);
        for (size_t k = 0; k < recorders.size(); ++k)
            if (!recorders[k].Replay(r, cells, next[k])) return false;
    }
    return true;
}
