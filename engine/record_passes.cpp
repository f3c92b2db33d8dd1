// The record passes of the search: the single-thread pass and the parallel pass on the worker pool.
#include <algorithm>

#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/count_tables.h"
#include "engine/quality_container.h"
#include "engine/worker_pool.h"
#include "input/input_result.h"
#include "input/odbc_value.h"
#include "input/tmpfile.h"
#include "laws/formula_container.h"
#include "laws/law_container.h"

namespace {

// Records between two polls of a worker's progress and stop flag.
constexpr uint32_t kPollRecords = 64;

// The block counter of a record context's table range when the if-then container's tables allow it; null
// for the record-by-record path.
std::unique_ptr<CQrBlockCounter> MakeBlockCounter(CQrContainer& container, const CQrRecordContext& record,
                                                  int fieldCount) {
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(&container);
    if (!ifThen || record.firstTableOnly) return nullptr;
    auto counter = std::make_unique<CQrBlockCounter>(ifThen->GetTables(), record.firstTable, record.endTable,
                                                     fieldCount);
    return counter->IsUsable() ? std::move(counter) : nullptr;
}

// One record of a search pass into the if-then container: through the block counter when there is one
// (the step's progress still per record), else record by record. 1 done, 0 the container failed (or was
// cancelled through its progress), -1 the pass stopped elsewhere.
int AddIfThenRecord(CQrContainer& container, CQrBlockCounter* blocks, CQrRecordContext& record) {
    if (!blocks) return container.AddRecord(record);
    if (!static_cast<CQrQualityLawContainer&>(container).NoteRecordProgress(record)) return 0;
    return blocks->AddRecord(record);
}

}  // namespace

// The blocks of a step counted in blocks, gathered and counted by the workers of a pass together.
struct CQrAlgorythm::SharedHolding {
    SharedHolding(int workers, CQrTablesArray& tables, int fieldCount)
        : barrier(workers), block(tables, fieldCount) {}
    CQrPassBarrier barrier;
    CQrBlockCounter::SharedBlock block;
};

double QrPassPercent(int k, double r, uint32_t n, int m) {
    return (83.0 * r / n + 83.0 * (k - 1)) / m;
}

double QrRecordPassPercent(int k, double r, uint32_t n, int l, int m) {
    if (k <= l) return QrPassPercent(k, r, n, m) + 6;
    // With numeric fields only (L = M = 2) the passes after the second have no share of the bar left: they
    // stay at the cap the bar has reached.
    if (m <= 2) return CQrPercentState::Run::kRecordPassesEnd;
    return QrPassPercent(k - l, r, n, m) * (83.0 - 2 * l) / (m - 2) + 2 * QrPassPercent(l, n, n, m) + 3;
}

double CQrAlgorythm::GetPassPercent(double r) const {
    return QrRecordPassPercent(m_nIteration, r, m_record.recordCount, m_nStepsL, m_nStepsM);
}

void CQrAlgorythm::ReadRecord(const CQrOdbcValue& cursor, CQrRecordContext& record) const {
    CQrTmpFile* const* stores = m_pContext->GetStores();
    auto item = [&](int store) -> const uint8_t* {
        return stores[store] && stores[store]->GetRecordWidth() ? cursor.GetItemOffset(store) : nullptr;
    };
    if (m_bNeedsNumbers) {
        record.numbers = reinterpret_cast<const double*>(item(CQrRecordCells::NumbersStore));
        record.intervalCodes = reinterpret_cast<const uint16_t*>(item(CQrRecordCells::IntervalCodesStore));
    }
    if (m_bNeedsValueCodes) {
        record.valueCodes = reinterpret_cast<const uint16_t*>(item(CQrRecordCells::CodesStore));
        record.intervalCodes = reinterpret_cast<const uint16_t*>(item(CQrRecordCells::IntervalCodesStore));
    }
}

int CQrAlgorythm::RunSingleThreadPass() {
    const uint32_t n = m_record.recordCount;
    m_record.firstTable = 0;
    m_record.endTable = -1;
    m_record.workerIndex = 0;
    m_record.currentTable = 0;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    uint64_t windowEnd = cursor.SeekRecord(0, 0);
    m_cache->Invalidate();
    const std::unique_ptr<CQrBlockCounter> blocks =
        MakeBlockCounter(*m_pQualContainer, m_record, m_pContext->GetFieldCount());
    for (uint32_t i = 0; i < n; ++i) {
        m_record.recordIndex = i;
        if (n && m_nStepsM &&
            !SetPercent(static_cast<int>(std::min(GetPassPercent(i), CQrPercentState::Run::kRecordPassCap))))
            return 0;
        if (i >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(i), 0);
        ReadRecord(cursor, m_record);
        if (AddIfThenRecord(*m_pQualContainer, blocks.get(), m_record) <= 0) {
            m_nState = StateContainerFailed;
            return 0;
        }
        if (m_record.firstTable == 0 && !m_pQuantContainer->AddRecord(m_record)) {
            m_nState = StateContainerFailed;
            return 0;
        }
        cursor.NextRecord();
    }
    if (blocks) blocks->Flush();
    return 1;
}

int CQrAlgorythm::RunRecordPass(CQrWorker& worker, SharedHolding* shared) {
    CQrWorkerPool& pool = worker.pool;
    const uint32_t n = m_record.recordCount;
    CQrRecordContext record = m_record;
    CQrRecordConditionCache cache(std::max(m_pContext->GetFieldCount(), 0));
    cache.Attach(record);
    record.workerIndex = worker.workerIndex;
    record.firstTableOnly = worker.firstTableOnly;
    record.firstTable = worker.firstTable.load();
    record.endTable = worker.endTable.load();
    record.currentTable = 0;
    // The worker's shares: if-then tables (none when first is -1) and formula parts (the whole of the
    // formula container's record work when it does not divide it).
    const bool ifThenShare = record.firstTable >= 0;
    const int firstPart = worker.firstPart.load(), endPart = worker.endPart.load();
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    const bool formulaParts = firstPart >= 0 && formulas && formulas->GetRecordPartCount() > 0;
    const bool formulaWhole = firstPart >= 0 && !formulaParts;
    CQrOdbcValue cursor(m_pContext->GetStores(), 0);
    worker.recordsDone.store(0, std::memory_order_relaxed);
    if (cursor.IsOutsideSection(0)) {
        pool.RequestSectionChange(worker, 0);
        if (!pool.IsRunning()) return 0;
    }
    uint64_t windowEnd = cursor.GetWindowEndRecord(0);
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    const std::unique_ptr<CQrBlockCounter> blocks =
        ifThenShare ? MakeBlockCounter(*m_pQualContainer, record, m_pContext->GetFieldCount()) : nullptr;
    if (blocks && shared)
        blocks->ShareBlock(shared->block, [shared, &pool] { return shared->barrier.ArriveAndWait(pool); });
    for (uint32_t i = 0; i < n; ++i) {
        record.recordIndex = i;
        // The progress and the stop flag are polled every few records: the records-done counters are read
        // by every worker, and writing one for every record would keep moving its cache line between them.
        if (i % kPollRecords == 0) {
            worker.recordsDone.store(i, std::memory_order_relaxed);
            if (!pool.IsRunning()) return 0;
            if (dialog) {
                const bool go = n && m_nStepsM ? dialog->SetPercent(static_cast<int>(
                                                     std::min(GetPassPercent(pool.GetAverageRecordsDone()),
                                                              CQrPercentState::Run::kRecordPassCap)))
                                               : dialog->SetPercent(-1);
                if (!go) {
                    pool.ClearRunning();
                    return 0;
                }
            }
        }
        if (i >= windowEnd) {
            pool.RequestSectionChange(worker, i);
            if (!pool.IsRunning()) return 0;
            windowEnd = cursor.GetWindowEndRecord(0);
        }
        ReadRecord(cursor, record);
        if (ifThenShare) {
            const int added = AddIfThenRecord(*m_pQualContainer, blocks.get(), record);
            if (added < 0) return 0;  // another worker stopped the pass
            if (!added) {
                m_nState = StateContainerFailed;
                pool.ClearRunning();
                return 0;
            }
        }
        if ((formulaParts && !formulas->AddRecordParts(record, firstPart, endPart)) ||
            (formulaWhole && !m_pQuantContainer->AddRecord(record))) {
            m_nState = StateContainerFailed;
            pool.ClearRunning();
            return 0;
        }
        cursor.NextRecord();
    }
    return !blocks || blocks->Flush() > 0 ? 1 : 0;
}

int CQrAlgorythm::RunParallelPass() {
    CQrTmpFile* const* stores = m_pContext->GetStores();
    for (int s = 0; s < 3; ++s)
        if (CQrTmpFile* store = stores[s]) {
            store->Rewind();
            store->MapPosition(0, store->GetRecordWidth());
        }
    const int t = GetCountTableCount();
    if (t < 0 || !m_pPool) return RunSingleThreadPass();
    if (t == 0 && !m_pQuantContainer->IsSearchOpen()) return 1;
    // The formula container's record work: its parts when it divides it, else one piece.
    const auto* formulas = dynamic_cast<const CQrQuantityLawContainer*>(m_pQuantContainer.get());
    const int divided = formulas ? formulas->GetRecordPartCount() : 0;
    const int parts = std::max(divided, 1);
    if (m_pPool->GetSlotCount() <= 1 || (t <= 1 && divided <= 1)) return RunSingleThreadPass();

    // A step counted in blocks: the workers that have tables (as many as there are tables, at most one per
    // slot) gather each block together and share out its tables.
    std::unique_ptr<SharedHolding> shared;
    const int active = std::min(t, m_pPool->GetSlotCount());
    if (auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get()); ifThen && active > 1) {
        shared = std::make_unique<SharedHolding>(active, ifThen->GetTables(), m_pContext->GetFieldCount());
        if (!shared->block.IsUsable()) shared.reset();
    }
    CQrOdbcValue coordinator(stores, 0);
    const CQrWorkerPool::PassProcedure pass = [this, &shared](CQrWorker& worker) {
        return RunRecordPass(worker, shared.get());
    };
    return m_pPool->RunPass(t, parts, pass, [&coordinator](uint32_t record) {
        coordinator.SeekRecord(static_cast<int32_t>(record), 0);
    });
}
