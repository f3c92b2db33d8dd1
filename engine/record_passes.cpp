// The record passes of the search: the single-thread pass and the parallel pass on the worker pool.
#include <algorithm>
#include <atomic>
#include <new>

#include "common/exceptions.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/count_tables.h"
#include "engine/quality_container.h"
#include "engine/store_walker.h"
#include "engine/worker_pool.h"
#include "input/input_result.h"
#include "input/odbc_value.h"
#include "input/tmpfile.h"
#include "laws/formula_container.h"
#include "laws/law_container.h"

namespace {

// Records between two polls of a worker's progress and stop flag.
constexpr uint32_t kPollRecords = 64;
// The most formula parts (laws tested, or condition sets added to) a job works through between two polls:
// a job of many parts polls every few records, so that a cancel ends even the test pass of a large batch of
// new laws at once.
constexpr uint64_t kPollParts = 16384;

// The block counter of a record context's table range when the if-then container's tables allow it; null
// for the record-by-record path.
std::unique_ptr<CQrBlockCounter> MakeBlockCounter(CQrContainer& container, const CQrRecordContext& record,
                                                  int fieldCount) {
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(&container);
    if (!ifThen || record.firstTableOnly) return nullptr;
    auto counter = std::make_unique<CQrBlockCounter>(ifThen->GetTables(), record.firstTable, record.endTable,
                                                     fieldCount, record.recordCount);
    return counter->IsUsable() ? std::move(counter) : nullptr;
}

// One record of a search pass into the if-then container: through the block counter when there is one
// (the step's progress still per record), else record by record. 1 done, 0 the container failed (or was
// cancelled through its progress).
int AddIfThenRecord(CQrContainer& container, CQrBlockCounter* blocks, CQrRecordContext& record) {
    if (!blocks) return container.AddRecord(record);
    if (!static_cast<CQrQualityLawContainer&>(container).NoteRecordProgress(record)) return 0;
    return blocks->AddRecord(record);
}

// Records a run of a split pass has at least: fewer are not worth a count copy of the step's tables. Small
// tables with deep If parts (8,000 records, conditions of up to six parts) spend most of a pass gathering
// each record's holding conjunctions, which the runs share out.
constexpr uint32_t kMinRangeRecords = 1024;

// A run gets a count copy only when it has at least one record for this many cells of the step's tables:
// zeroing a copy and adding it up costs about as much per cell as counting a record costs per table it
// touches, so a copy of a 4,000,000-cell step pays from about 16,000 records on.
constexpr uint64_t kCopyCellsPerRecord = 256;

// The most cells the count copies of one pass may take together (4 bytes a cell): a step's tables hold
// about 4,000,000 cells, so up to eight runs get copies; a step of larger tables is split into fewer runs.
constexpr uint64_t kCopyCellBudget = 32u * 1024 * 1024;

}  // namespace

// One job of a split record pass: a run of records and the work done on each of them.
struct CQrAlgorythm::PassJob {
    uint32_t first = 0, end = 0;       // the records [first, end)
    CQrTablesArray* tables = nullptr;  // if-then counting into all of these tables (the step's or a copy)
    // The slot of the job's count copy of the step's tables, made by the job itself (so that the copies
    // are made and their pages zeroed on all workers at once), then counted into as `tables`.
    std::unique_ptr<CQrTablesArray>* copy = nullptr;
    bool ifThenShare = false;  // if-then counting through the container, tables [firstTable, endTable)
    int firstTable = 0, endTable = -1;
    int formula = 0;  // 0 none; 1 the formula parts [firstPart, endPart); 2 the whole work
    int firstPart = 0, endPart = 0;
    int listIndex = 0;  // the job's work list of the conjunction store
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

void CQrAlgorythm::ReadRecord(CQrStoreWalker& walker, uint32_t i, CQrRecordContext& record) const {
    record.numbers = reinterpret_cast<const double*>(walker.Row(CQrRecordCells::NumbersStore, i));
    record.valueCodes = reinterpret_cast<const uint16_t*>(walker.Row(CQrRecordCells::CodesStore, i));
    record.intervalCodes =
        reinterpret_cast<const uint16_t*>(walker.Row(CQrRecordCells::IntervalCodesStore, i));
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
    const auto* formulas = dynamic_cast<const CQrQuantityLawContainer*>(m_pQuantContainer.get());
    const auto parts = static_cast<uint64_t>(std::max(formulas ? formulas->GetRecordPartCount() : 1, 1));
    const auto pollEvery = static_cast<uint32_t>(std::clamp<uint64_t>(kPollParts / parts, 1, kPollRecords));
    for (uint32_t i = 0; i < n; ++i) {
        m_record.recordIndex = i;
        if (i % pollEvery == 0 && n && m_nStepsM &&
            !SetPercent(static_cast<int>(std::min(GetPassPercent(i), CQrPercentState::Run::kRecordPassCap))))
            return 0;
        if (i >= windowEnd) windowEnd = cursor.SeekRecord(static_cast<int32_t>(i), 0);
        ReadRecord(cursor, m_record);
        // A container that stopped for a cancel has not failed.
        if (AddIfThenRecord(*m_pQualContainer, blocks.get(), m_record) <= 0) {
            if (!Cancelled()) m_nState = StateContainerFailed;
            return 0;
        }
        if (m_record.firstTable == 0 && !m_pQuantContainer->AddRecord(m_record)) {
            if (!Cancelled()) m_nState = StateContainerFailed;
            return 0;
        }
        cursor.NextRecord();
    }
    if (blocks) blocks->Flush();
    return 1;
}

int CQrAlgorythm::RunPassJob(CQrWorker& worker, const PassJob& job, uint64_t totalWork,
                             std::atomic<bool>& failed) {
    CQrWorkerPool& pool = worker.pool;
    const uint32_t n = m_record.recordCount;
    CQrRecordContext record = m_record;
    CQrRecordConditionCache cache(std::max(m_pContext->GetFieldCount(), 0));
    cache.Attach(record);
    record.workerIndex = job.listIndex;
    record.firstTableOnly = 0;
    record.firstTable = job.ifThenShare ? job.firstTable : 0;
    record.endTable = job.ifThenShare ? job.endTable : -1;
    record.currentTable = 0;
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get());
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    CQrStoreWalker walker(m_pContext->GetStores());
    const auto fail = [&] {
        failed.store(true);
        pool.ClearRunning();
        return 0;
    };
    CQrTablesArray* tables = job.tables;
    if (job.copy) {
        try {
            *job.copy = ifThen->GetTables().MakeCountCopies();
        } catch (const CMemoryException&) {
            return fail();
        } catch (const std::bad_alloc&) {
            return fail();
        }
        tables = job.copy->get();
    }
    std::unique_ptr<CQrBlockCounter> blocks;
    if (tables) {
        blocks = std::make_unique<CQrBlockCounter>(*tables, 0, -1, m_pContext->GetFieldCount(),
                                                   job.end - job.first);
        if (!blocks->IsUsable()) blocks.reset();
    }
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    const uint64_t parts = job.formula == 1 ? static_cast<uint64_t>(std::max(job.endPart - job.firstPart, 1)) : 1;
    const auto pollEvery = static_cast<uint32_t>(std::clamp<uint64_t>(kPollParts / parts, 1, kPollRecords));
    for (uint32_t i = job.first; i < job.end; ++i) {
        record.recordIndex = i;
        // The progress and the stop flag are polled every few records.
        if ((i - job.first) % pollEvery == 0) {
            if (i != job.first) pool.NoteRecordsDone(pollEvery);
            if (!pool.IsRunning()) return 0;
            const double done = totalWork ? static_cast<double>(pool.GetRecordsDone()) * n / totalWork : 0.0;
            if (dialog) {
                const bool go = n && m_nStepsM
                                    ? dialog->SetPercent(static_cast<int>(std::min(
                                          GetPassPercent(done), CQrPercentState::Run::kRecordPassCap)))
                                    : dialog->SetPercent(-1);
                if (!go) {
                    pool.ClearRunning();
                    return 0;
                }
            }
            if (ifThen && (tables || job.ifThenShare)) {
                CQrRecordContext progress = record;
                progress.recordIndex = static_cast<uint32_t>(std::min<double>(done, n));
                if (!ifThen->NoteRecordProgress(progress)) return fail();
            }
        }
        ReadRecord(walker, i, record);
        if (tables) {
            const int added = blocks ? blocks->AddRecord(record) : tables->AddRecord(record);
            if (added <= 0) return fail();
        } else if (job.ifThenShare && !m_pQualContainer->AddRecord(record)) {
            return fail();
        }
        if ((job.formula == 1 && !formulas->AddRecordParts(record, job.firstPart, job.endPart)) ||
            (job.formula == 2 && !m_pQuantContainer->AddRecord(record)))
            return fail();
    }
    if (blocks && blocks->Flush() <= 0) return fail();
    return 1;
}

bool CQrAlgorythm::PassHasRecordWork() const {
    const auto* ifThen = dynamic_cast<const CQrQualityLawContainer*>(m_pQualContainer.get());
    const auto* formulas = dynamic_cast<const CQrQuantityLawContainer*>(m_pQuantContainer.get());
    if (!ifThen || !formulas) return true;  // other containers: whatever they do per record
    return ifThen->GetTables().GetSize() > 0 || formulas->HasRecordWork();
}

void CQrAlgorythm::PrepareStoreWalks() {
    CQrTmpFile* const* stores = m_pContext->GetStores();
    for (int s = 0; s < 3; ++s)
        if (CQrTmpFile* store = stores[s]) {
            store->Rewind();
            store->MapPosition(0, store->GetRecordWidth());
        }
}

int CQrAlgorythm::CountSharedTables(int workers, uint64_t formulaWork) {
    auto& ifThen = static_cast<CQrQualityLawContainer&>(*m_pQualContainer);
    const uint32_t n = m_record.recordCount;
    CQrTableCounter counter(ifThen.GetTables(), *m_pContext);
    std::vector<std::unique_ptr<CQrStoreWalker>> walkers(static_cast<size_t>(workers));
    CQrNullPercentDialog* dialog = m_pContext->GetProgressDialog();
    // The bar goes on from where the formula jobs left it: those jobs' records and these count alike.
    const uint64_t totalWork = formulaWork + n;
    counter.SetPoll([&](uint32_t done) {
        const double share = static_cast<double>(formulaWork + done) * n / static_cast<double>(totalWork);
        if (dialog && n && m_nStepsM &&
            !dialog->SetPercent(
                static_cast<int>(std::min(GetPassPercent(share), CQrPercentState::Run::kRecordPassCap))))
            return false;
        CQrRecordContext progress = m_record;
        progress.recordIndex = static_cast<uint32_t>(std::min<double>(share, n));
        return ifThen.NoteRecordProgress(progress) != 0 && !Cancelled();
    });
    const CQrTableCounter::RecordSource source = [&](int w, uint32_t i, CQrRecordContext& record) {
        std::unique_ptr<CQrStoreWalker>& walker = walkers[static_cast<size_t>(w)];
        if (!walker) walker = std::make_unique<CQrStoreWalker>(m_pContext->GetStores());
        record = m_record;
        record.recordIndex = i;
        ReadRecord(*walker, i, record);
    };
    try {
        return counter.Count(n, workers, source);
    } catch (const CMemoryException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CQrAlgorythm::RunParallelPass() {
    // A step whose pass would count nothing (no tables, no formula work) goes on without the records.
    if (!PassHasRecordWork()) return 1;
    PrepareStoreWalks();
    const int t = GetCountTableCount();
    if (t < 0 || !m_pPool) return RunSingleThreadPass();
    if (t == 0 && !m_pQuantContainer->IsSearchOpen()) return 1;
    const int slots = m_pPool->GetSlotCount();
    if (slots <= 1) return RunSingleThreadPass();
    const uint32_t n = m_record.recordCount;
    std::vector<PassJob> jobs;

    // The formula container's record work: its parts, each walking every record in order, or the whole of
    // it as one job (the sample of the first step sees the records in order).
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(m_pQuantContainer.get());
    const int divided = formulas ? formulas->GetRecordPartCount() : 0;
    if (divided > 0) {
        const int p = std::min(slots, divided);
        for (int j = 0; j < p; ++j) {
            const CQrWorkerPool::Share share = CQrWorkerPool::GetShare(j, p, divided);
            PassJob job;
            job.end = n;
            job.formula = 1;
            job.firstPart = share.first;
            job.endPart = share.end;
            jobs.push_back(job);
        }
    } else if (!formulas || formulas->IsSearchOpen()) {
        PassJob job;
        job.end = n;
        job.formula = 2;
        jobs.push_back(job);
    }

    // The if-then counting: the step's tables split by records, each run counting into its own copy of
    // the tables (the first run into the tables themselves), or, for a container that only divides its
    // tables, its table shares each over every record.
    std::vector<std::unique_ptr<CQrTablesArray>> copies;
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get());
    bool tablesShared = false;  // the if-then counting goes to a table counter after the jobs
    if (t > 0 && ifThen) {
        CQrTablesArray& tables = ifThen->GetTables();
        const uint64_t cells = std::max<uint64_t>(tables.GetCellCount(), 1);
        const uint64_t byRecords = std::max<uint64_t>(n / kMinRangeRecords, 1);
        const uint64_t byMemory = 1 + kCopyCellBudget / cells;
        const uint64_t byLists = std::max(m_pContext->GetProcessorCount(), 1u);
        const uint64_t byCost = std::max<uint64_t>(static_cast<uint64_t>(n) * kCopyCellsPerRecord / cells, 1);
        const auto runs = static_cast<uint32_t>(
            std::min({static_cast<uint64_t>(slots), byRecords, byMemory, byLists, byCost}));
        // One run only (too few records for count copies of such large tables to pay, a table of many
        // fields, or too few for several runs at all): the workers share out the tables instead, each
        // counting every record into its own tables, with each record's conditions gathered once for all
        // of them.
        tablesShared = runs == 1 && t > 1 && byLists > 1 &&
                       CQrTableCounter(tables, m_run).SharesGathering();
        if (!tablesShared) {
            copies.resize(runs - 1);
            for (uint32_t r = 0; r < runs; ++r) {
                PassJob job;
                job.first = static_cast<uint32_t>(static_cast<uint64_t>(n) * r / runs);
                job.end = static_cast<uint32_t>(static_cast<uint64_t>(n) * (r + 1) / runs);
                if (r == 0)
                    job.tables = &tables;
                else
                    job.copy = &copies[r - 1];
                job.listIndex = static_cast<int>(r);
                jobs.push_back(job);
            }
        }
    } else if (t > 0 && !ifThen) {
        const int p = std::min(slots, t);
        for (int j = 0; j < p; ++j) {
            const CQrWorkerPool::Share share = CQrWorkerPool::GetShare(j, p, t);
            PassJob job;
            job.end = n;
            job.ifThenShare = true;
            job.firstTable = share.first;
            job.endTable = share.end;
            jobs.push_back(job);
        }
    }
    uint64_t totalWork = 0;
    for (const PassJob& job : jobs) totalWork += job.end - job.first;
    // The shared count after the jobs walks the records once more: the jobs' bar leaves it its share.
    const uint64_t jobWork = totalWork;
    if (tablesShared) totalWork += n;

    std::atomic<bool> failed{false};
    const CQrWorkerPool::JobProcedure run = [&](CQrWorker& worker, int j) {
        return RunPassJob(worker, jobs[static_cast<size_t>(j)], totalWork, failed);
    };
    const int result = jobs.empty() ? 1 : m_pPool->RunJobs(static_cast<int>(jobs.size()), run);
    if (failed.load() && !Cancelled()) m_nState = StateContainerFailed;
    if (!result) return 0;
    if (tablesShared && !CountSharedTables(std::min(slots, t), jobWork)) {
        if (!Cancelled()) m_nState = StateContainerFailed;
        return 0;
    }
    // Every cell is a count: the runs' copies add up to the counts of the whole pass.
    if (ifThen)
        for (const auto& copy : copies) {
            if (!copy) {  // a run that never started: only a stopped pass leaves one
                m_nState = StateContainerFailed;
                return 0;
            }
            ifThen->GetTables().AddCounts(*copy);
        }
    return 1;
}
