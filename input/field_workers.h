// The work of a reading pass spread over workers. The reader cuts the source into blocks of records;
// while the next block is decoded and split (the text reader splits on workers too, each with its own
// engine), the workers feed the fields the values of the block before it. Each field (a slot) is worked by
// one worker at a time and sees the values of a block in record order, and blocks are worked in order, so
// every field gets exactly the calls a one-thread reading would make: dictionaries, codes, intervals and
// stores do not depend on the number of workers.
//
// The second pass writes the stores through CQrBlockCells. Where the target lends its stores, the reader's
// thread copies a block's rows out of them before the workers code the block, each slot writes its own
// items of those rows, and the thread copies the rows back. Otherwise a slot's writes are recorded on its
// worker (CQrCellRecorder) and replayed by the reader's thread into the record cursor, record by record in
// field order. Either way the cursor and the mapped store sections are only ever touched by that thread.
//
// Threading: a CQrFieldWorkers belongs to the thread that runs the reading; Start and Wait are called by
// it alone. The work handed to Start must touch nothing but its slot's field and recorder.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "input/reading_target.h"
#include "model/field_services.h"

// The rows of a block of records, copied out of the target's three stores: the bytes of store s's rows
// and their layout.
struct CQrBlockRows {
    struct CStoreRows {
        uint8_t* data = nullptr;
        uint32_t width = 0;      // bytes per row
        uint32_t itemWidth = 0;  // bytes per item
        uint16_t items = 0;      // items per row
    };
    std::array<CStoreRows, 3> stores;
};

// Records the cells one field writes for the records of a block: one column of cells for each store item
// the field writes (a field writes one or two), with a mark for the records that wrote it. Bound to the
// rows of a block (UseRows), it writes the cells into them instead. The slots' recorders lie side by side
// and each is written for every record by its own worker: a recorder takes a cache line of its own.
class alignas(64) CQrCellRecorder : public CQrRecordCells {
public:
    // Writes into `rows` (their record = the block record set last) from now on; nullptr records again.
    void UseRows(const CQrBlockRows* rows) { m_rows = rows; }
    // Forgets the block before; the writes that follow belong to record 0 of the block. The columns and
    // their room stay for the next block.
    void Clear();
    // The record of the block the writes that follow belong to.
    void SetRecord(uint32_t record) { m_record = record; }
    bool WriteCell(int store, const void* bytes, uint16_t item) override;
    // Only what this recorder wrote for the current record can be read back.
    bool ReadCell(int store, void* bytes, uint16_t item) const override;
    // Writes the recorded cells of block record `record` into `cells`, in the order of the items' first
    // writes. `next` is unused (kept for callers that replay record by record). False when a write fails.
    bool Replay(uint32_t record, CQrRecordCells& cells, size_t& next) const;

    // One store item written for the records of the block.
    struct CColumn {
        uint8_t store = 0;
        uint16_t item = 0;
        std::vector<uint64_t> cells;   // the bytes written for each record (2 or 8 of them)
        std::vector<uint8_t> written;  // 1 for the records that wrote the item
    };
    const std::vector<CColumn>& Columns() const { return m_columns; }
    // Records of the block written so far (one past the last record that wrote a cell).
    uint32_t GetRecordsUsed() const { return m_used; }

private:
    CColumn* FindColumn(int store, uint16_t item);
    const CColumn* FindColumn(int store, uint16_t item) const;

    std::vector<CColumn> m_columns;
    const CQrBlockRows* m_rows = nullptr;
    uint32_t m_record = 0;
    uint32_t m_used = 0;
};

// The cells the slots of a pass write for one block of records, and their way into the target's stores.
// When the target lends its three stores, Prepare copies the block's rows out of them, the slots write
// straight into those rows (each its own items, so the workers never write the same bytes) and Commit
// copies the rows back: cells of other fields, written by an earlier batch, stay as they were. Otherwise
// every slot records its cells and Commit replays them (QrReplayRecordedCells). Prepare and Commit run on
// the reading thread, the slots' writes on the workers in between.
class CQrBlockCells {
public:
    // Before the slots write records [first, first + count) of the target through `slots` writers.
    // `unwritten`: no cell of these records was written since the stores were made (the first batch of a
    // reading), so their rows are zeros and need not be read out of the stores.
    void Prepare(CQrReadingTarget& target, uint32_t first, uint32_t count, size_t slots,
                 bool unwritten = false);
    // The writer of one slot; the slot sets the block record before it writes that record's cells.
    CQrCellRecorder& Slot(size_t slot) { return m_recorders[slot]; }
    // Writes the block's cells into the target's stores. False when a write fails.
    bool Commit(CQrReadingTarget& target);

private:
    uint32_t m_first = 0;
    uint32_t m_count = 0;
    bool m_direct = false;
    std::array<std::vector<uint8_t>, 3> m_bytes;
    CQrBlockRows m_rows;
    std::vector<CQrCellRecorder> m_recorders;
};

class CQrFieldWorkers {
public:
    // The work of one slot over the current block, run by worker `worker` (0 to GetWorkerCount() - 1; a
    // worker runs one slot at a time); false stops the pass (the slot's failure).
    using Work = std::function<bool(size_t slot, unsigned worker)>;

    // `workers` 0 takes the process-wide count (QrReadingWorkerCount).
    explicit CQrFieldWorkers(unsigned workers = 0);
    ~CQrFieldWorkers();
    CQrFieldWorkers(const CQrFieldWorkers&) = delete;
    CQrFieldWorkers& operator=(const CQrFieldWorkers&) = delete;

    unsigned GetWorkerCount() const { return m_workers; }
    // Starts work(slot) for every slot in [0, slots) on the workers and returns at once; with one worker,
    // or when the system refuses a thread, the work (the refused worker's share) runs here before Start
    // returns. The slots begin in the order of `order` (a permutation of [0, order->size()), which must
    // stay until the wait), the slots beyond it after them in turn; without it in turn.
    void Start(size_t slots, Work work, const std::vector<size_t>* order = nullptr);
    // Waits for the work started last. False when a slot failed; an exception of a slot (the lowest
    // slot's, when several threw) is thrown again here. True when nothing was started.
    bool Wait();
    // The same, but the slots not begun yet are run here meanwhile, as worker GetWorkerCount() (one past
    // the pooled ones: the work must be ready for it), instead of this thread only waiting for them.
    bool HelpAndWait();

private:
    void RunSlots(unsigned worker);
    // The body of pooled thread `worker`: it takes part in every start that wants it, until the end.
    void ThreadMain(unsigned worker);
    // Starts pooled threads until there are `count` (fewer when the system refuses one).
    void AddThreads(size_t count);

    unsigned m_workers;
    // The threads are started by the first Start that needs them and kept until the destructor: a pass
    // starts its workers once per block, and a new thread each time cost its start and a fresh stack.
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a start or the end, for the pooled threads
    std::condition_variable m_done;  // the last pooled thread of a start finished
    uint64_t m_generation = 0;       // counts the starts that woke the pool
    size_t m_wanted = 0;             // the pooled threads that take part in the current start
    size_t m_active = 0;             // of those, the ones not finished yet
    bool m_quit = false;
    Work m_work;
    size_t m_slots = 0;
    const std::vector<size_t>* m_order = nullptr;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_failed{false};
    std::vector<std::exception_ptr> m_errors;
};

// The time each slot of a pass took on a block, and the order to begin them in on the next block: longest
// first, so that the slot that takes longest does not begin last and keep the other workers waiting at the
// block's end. What a slot does depends neither on the worker that runs it nor on when it begins, so the
// order changes nothing but the time a block takes.
class CQrSlotTimes {
public:
    explicit CQrSlotTimes(size_t slots);
    // Runs work() as slot `slot` (on a worker), noting how long it took.
    template <class Work>
    bool Timed(size_t slot, Work&& work) {
        const auto begin = std::chrono::steady_clock::now();
        const bool ok = work();
        m_nanos[slot] = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin)
                .count());
        return ok;
    }
    // The slots, longest first by the times noted since the call before (slot order where they are equal:
    // the first block, which has no times yet, begins them in turn). Called between blocks, on the
    // reading thread.
    const std::vector<size_t>& Order();

private:
    std::vector<size_t> m_order;
    std::vector<uint64_t> m_nanos;
};

// Writes the cells the recorders hold for records [first, first + count) of the target, record by record
// and in recorder order. False when a write fails.
bool QrReplayRecordedCells(CQrReadingTarget& target, uint32_t first, uint32_t count,
                           const std::vector<CQrCellRecorder>& recorders);

// The number of workers the reading passes use: the worker count of the run the calling thread works for
// (QrWorkerCount, common/run_settings.h).
unsigned QrReadingWorkerCount();
// The workers a count of `workers` stands for (0: QrReadingWorkerCount).
inline unsigned QrReadingWorkerCountFor(unsigned workers) {
    return workers ? workers : QrReadingWorkerCount();
}

// The bytes of a pass that pay for one more worker (some milliseconds of its work). Starting a thread and
// waking it for each block costs more than a worker saves on a small table (the staff sample is read in
// a millisecond), so a pass over fewer bytes uses fewer workers. What a pass finds does not depend on its
// worker count.
constexpr uint64_t kQrReadingBytesPerWorker = 64u << 10;
// The workers of a pass over `bytes` bytes: a count `workers` set by the caller as it stands; for 0, the
// run's (QrReadingWorkerCount), but no more than one per kQrReadingBytesPerWorker begun.
inline unsigned QrReadingWorkersForBytes(unsigned workers, uint64_t bytes) {
    if (workers) return workers;
    const uint64_t paying = bytes / kQrReadingBytesPerWorker + 1;
    const unsigned wanted = QrReadingWorkerCount();
    return paying < wanted ? static_cast<unsigned>(paying) : wanted;
}
