#include "input/record_walks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "common/memmapbuffer.h"
#include "common/progress.h"
#include "common/thread.h"
#include "input/field_workers.h"
#include "input/tmpfile.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"

namespace {

// Rows a run of the interval rewrite has at least.
constexpr uint32_t kRewriteRunRows = 1024;

// The intervals a numeric field had before its sparse intervals were merged, and the merged interval each
// of them went into (see CQuantityIntervals::IntervalsOf); no table when the values are looked up in the
// merged intervals themselves.
struct CMergedFrom {
    std::unique_ptr<CQuantityIntervals> source;
    std::vector<int> at;
};

struct CRewritePool {
    std::atomic<bool> running{true};
    std::optional<CQrThreadException> failure;  // the first worker failure
};

// The numeric fields with a store position among fields [first, last], each with the intervals it had
// before the merge (null when its values are looked up in its merged intervals).
struct CRewriteFields {
    std::vector<CQrQuantityField*> listed;
    std::vector<const CMergedFrom*> from;
};

CRewriteFields ListRewriteFields(CQrReadingTarget& context, size_t first, size_t last,
                                 const std::vector<CMergedFrom>& mergedFrom) {
    CRewriteFields fields;
    for (size_t i = first; i <= last && i < context.GetFieldCount(); ++i) {
        CQrField* f = context.GetField(i);
        if (f && (f->GetKind() & 1) == 0 && f->GetStorePosition() >= 0)
            if (auto* q = dynamic_cast<CQrQuantityField*>(f)) {
                fields.listed.push_back(q);
                fields.from.push_back(i < mergedFrom.size() && mergedFrom[i].source ? &mergedFrom[i]
                                                                                    : nullptr);
            }
    }
    return fields;
}

// Whether the fields' cells can be read and written in place in the stores the target lends: numbers of 8
// bytes, writable interval codes of 2, each field its own cells (the fields are then worked side by side).
// Sets the bytes of a row the fields reach in each store.
bool CellsInPlace(const CQrTmpFile* numbers, const CQrTmpFile* intervals,
                  const std::vector<CQrQuantityField*>& listed, uint32_t& numbersSpan,
                  uint32_t& intervalsSpan) {
    if (!numbers || !intervals || intervals->IsReadOnly() || numbers->GetItemWidth() != 8 ||
        intervals->GetItemWidth() != 2)
        return false;
    std::vector<uint8_t> taken(intervals->GetItemsPerRecord(), 0);
    for (CQrQuantityField* f : listed) {
        const auto item = static_cast<uint32_t>(f->GetStorePosition());
        if (item >= numbers->GetItemsPerRecord() || item >= intervals->GetItemsPerRecord() || taken[item])
            return false;
        taken[item] = 1;
        numbersSpan = std::max(numbersSpan, 8 * (item + 1));
        intervalsSpan = std::max(intervalsSpan, 2 * (item + 1));
    }
    return true;
}

// What every run of an in-place rewrite shares: per listed field its store item, its intervals (null when
// it has none) and the intervals before the merge (null when looked up in the merged ones), and the rows'
// widths and the bytes of a row the fields reach.
struct CRunShape {
    std::vector<uint32_t> items;
    std::vector<const CQuantityIntervals*> tables;
    std::vector<const CMergedFrom*> from;
    uint64_t numbersWidth = 0, intervalsWidth = 0;
    uint32_t numbersSpan = 0, intervalsSpan = 0;
};

// Rewrites rows [from, to) of the current sections (row 0 of the range at numbersAt and intervalsAt),
// counting the values into `mine`, reset copies of the fields' intervals. The run's rows are copied out of
// the sections' files and its codes written back, the last row only as far as the fields reach: the runs'
// bytes do not overlap.
void RewriteRun(const CRunShape& shape, const CMemMapBuffer& numberSection, CMemMapBuffer& codeSection,
                uint64_t numbersAt, uint64_t intervalsAt, uint32_t from, uint32_t to,
                std::vector<uint8_t>& numberCopy, std::vector<uint8_t>& codeCopy,
                std::vector<std::vector<CQuantityIntervals::Interval>>& mine) {
    const uint64_t numbersBytes = (to - from - 1) * shape.numbersWidth + shape.numbersSpan;
    const uint64_t intervalsBytes = (to - from - 1) * shape.intervalsWidth + shape.intervalsSpan;
    numberCopy.resize(std::max<size_t>(numberCopy.size(), numbersBytes));
    codeCopy.resize(std::max<size_t>(codeCopy.size(), intervalsBytes));
    numberSection.ReadFromFile(numbersAt + from * shape.numbersWidth, numberCopy.data(), numbersBytes);
    codeSection.ReadFromFile(intervalsAt + from * shape.intervalsWidth, codeCopy.data(), intervalsBytes);
    const uint8_t* x = numberCopy.data();
    uint8_t* codes = codeCopy.data();
    for (uint32_t k = 0; k < to - from; ++k) {
        for (size_t s = 0; s < shape.items.size(); ++s) {
            const uint32_t item = shape.items[s];
            uint8_t* cell = codes + k * shape.intervalsWidth + 2 * item;
            uint16_t code = 0;
            std::memcpy(&code, cell, 2);
            if (code == QR_CODE_MISSING) continue;
            double value = 0;
            std::memcpy(&value, x + k * shape.numbersWidth + 8 * item, 8);
            code = 0;
            if (const CQuantityIntervals* table = shape.tables[s]) {
                // The intervals before the merge find a value at once (their bounds are spread evenly); the
                // merged ones by halving.
                const CMergedFrom* merged = shape.from[s];
                const int i = merged
                                  ? merged->at[static_cast<size_t>(merged->source->FindIndexOfValue(value))]
                                  : table->FindIndexOfValue(value);
                CQuantityIntervals::CountValue(mine[s][static_cast<size_t>(i)], value);
                code = static_cast<uint16_t>(i);
            }
            std::memcpy(cell, &code, 2);
        }
    }
    codeSection.WriteInside(intervalsAt + from * shape.intervalsWidth, codes, intervalsBytes);
}

// The walk over the stores' rows in place: runs of rows that lie in the current sections of both stores,
// each cut into smaller runs that the reading workers take.
uint32_t RewriteInPlace(CQrReadingTarget& context, CQrNullPercentDialog* progress, CRewritePool& pool,
                        const CRewriteFields& fields, CQrTmpFile& numbers, CQrTmpFile& intervals,
                        uint32_t numbersSpan, uint32_t intervalsSpan) {
    const std::vector<CQrQuantityField*>& listed = fields.listed;
    const uint32_t n = context.GetRecordCount();
    CQrFieldWorkers workers(QrReadingWorkersForBytes(0, uint64_t{n} * (numbersSpan + intervalsSpan)));
    // The interval copies of each run of rows: [run][listed field].
    std::vector<std::vector<std::vector<CQuantityIntervals::Interval>>> seen;
    CRunShape shape;
    shape.from = fields.from;
    for (size_t s = 0; s < listed.size(); ++s) {
        const CQuantityIntervals* table = listed[s]->GetIntervals();
        shape.items.push_back(static_cast<uint32_t>(listed[s]->GetStorePosition()));
        shape.tables.push_back(table && table->GetCount() > 0 ? table : nullptr);
        if (shape.from[s] && (!shape.tables[s] || shape.from[s]->at.empty())) shape.from[s] = nullptr;
    }
    shape.numbersWidth = numbers.GetRecordWidth();
    shape.intervalsWidth = intervals.GetRecordWidth();
    shape.numbersSpan = numbersSpan;
    shape.intervalsSpan = intervalsSpan;
    // Each worker's copies of the rows of the run it works.
    std::vector<std::vector<uint8_t>> numberRows(workers.GetWorkerCount()),
        codeRows(workers.GetWorkerCount());
    for (uint32_t j = 0; j < n;) {
        const uint64_t atNumbers = j * shape.numbersWidth, atIntervals = j * shape.intervalsWidth;
        const uint64_t room = std::min(numbers.MapRows(atNumbers, numbersSpan, shape.numbersWidth),
                                       intervals.MapRows(atIntervals, intervalsSpan, shape.intervalsWidth));
        const uint32_t m = static_cast<uint32_t>(std::min<uint64_t>(n - j, room));
        // The progress is told of every record before it is rewritten; a cancel stops at that record.
        uint32_t go = 0;
        bool cancelled = false;
        for (; go < m; ++go) {
            const int percent = static_cast<int>(50.0 * (j + go) / n + 50);
            if (progress && !progress->SetPercent(percent)) {
                cancelled = true;
                break;
            }
        }
        if (go > 0) {
            // Each run copies its own rows out of the sections' files and writes its codes back, so the
            // copies are made side by side. Each row is touched once, and a page fault for each page would
            // cost more than the copies.
            const CMemMapBuffer* numberSection = numbers.GetCurrentBuffer();
            CMemMapBuffer* codeSection = intervals.GetCurrentBuffer();
            const uint64_t numbersAt = atNumbers - numbers.GetSectionStart(),
                           intervalsAt = atIntervals - intervals.GetSectionStart();
            // Runs of rows are worked side by side, each run row by row over every field, counting into
            // reset copies of the fields' intervals; the copies are added to the fields in run order, which
            // gives the counts and values seen of one walk in record order.
            const uint32_t runs = static_cast<uint32_t>(std::max<uint64_t>(
                1, std::min<uint64_t>(4 * workers.GetWorkerCount(), go / kRewriteRunRows)));
            if (seen.size() < runs) seen.resize(runs);
            workers.Start(runs, [&](size_t run, unsigned worker) {
                std::vector<std::vector<CQuantityIntervals::Interval>>& mine = seen[run];
                mine.resize(listed.size());
                for (size_t s = 0; s < listed.size(); ++s)
                    if (shape.tables[s]) shape.tables[s]->GetResetCopy(mine[s]);
                const auto from = static_cast<uint32_t>(uint64_t{go} * run / runs);
                const auto to = static_cast<uint32_t>(uint64_t{go} * (run + 1) / runs);
                if (from == to) return true;
                RewriteRun(shape, *numberSection, *codeSection, numbersAt, intervalsAt, from, to,
                           numberRows[worker], codeRows[worker], mine);
                return true;
            });
            if (!workers.Wait()) {
                pool.running = false;
                return 0;
            }
            for (uint32_t run = 0; run < runs; ++run)
                for (size_t s = 0; s < listed.size(); ++s)
                    if (CQuantityIntervals* table = listed[s]->GetIntervals())
                        table->AddCounted(seen[run][s]);
        }
        if (cancelled) {
            pool.running = false;
            return 0;
        }
        j += go;
    }
    return 1;
}

// The walk through the target's record cursor, record by record.
uint32_t RewriteThroughCursor(CQrReadingTarget& context, CQrNullPercentDialog* progress, CRewritePool& pool,
                              const std::vector<CQrQuantityField*>& listed) {
    const uint32_t n = context.GetRecordCount();
    for (uint32_t j = 0; j < n; ++j) {
        // The mean over the pool's workers (one here) of 50 × done ÷ n + 50.
        const int percent = static_cast<int>(50.0 * j / n + 50);
        if (progress && !progress->SetPercent(percent)) {
            pool.running = false;
            return 0;
        }
        CQrRecordCells& row = context.MoveToRecord(j);
        for (CQrQuantityField* f : listed) {
            const uint16_t item = static_cast<uint16_t>(f->GetStorePosition());
            if (row.ReadCode(CQrRecordCells::IntervalCodesStore, item) == QR_CODE_MISSING) continue;
            const int code = f->GetIntervalCode(row.ReadNumber(item));
            row.WriteCode(CQrRecordCells::IntervalCodesStore, item, static_cast<uint16_t>(code));
        }
    }
    return 1;
}

// The walk of one worker over fields [first, last]; mergedFrom has an entry for each field of the context.
uint32_t RewriteWorker(CQrReadingTarget& context, CQrNullPercentDialog* progress, CRewritePool& pool,
                       size_t first, size_t last, const std::vector<CMergedFrom>& mergedFrom) {
    try {
        const CRewriteFields fields = ListRewriteFields(context, first, last, mergedFrom);
        context.RewindTempStores();
        // Where the target lends its stores, each record's rows are reached once and the fields' cells
        // read and written in place: the same reads and writes as through the record cursor.
        CQrTmpFile* numbers = context.GetTempStore(CQrRecordCells::NumbersStore);
        CQrTmpFile* intervals = context.GetTempStore(CQrRecordCells::IntervalCodesStore);
        uint32_t numbersSpan = 0, intervalsSpan = 0;
        if (CellsInPlace(numbers, intervals, fields.listed, numbersSpan, intervalsSpan) &&
            !fields.listed.empty())
            return RewriteInPlace(context, progress, pool, fields, *numbers, *intervals, numbersSpan,
                                  intervalsSpan);
        return RewriteThroughCursor(context, progress, pool, fields.listed);
    } catch (...) {
        if (!pool.failure) pool.failure = CQrThreadException::FromCurrentException();
        pool.running = false;
        return 0;
    }
}

}  // namespace

bool RewriteIntervalCodesInThread(CQrReadingTarget& context, CQrNullPercentDialog* progress,
                                  MessagePump* pump) {
    std::optional<CQrThreadException> failure;
    COrvThread thread(
        [&]() -> uint32_t {
            try {
                const uint32_t minCases = context.FieldContext().Thresholds().minCases;
                bool changed = false;
                std::vector<CQrQuantityField*> numeric;
                std::vector<CMergedFrom> mergedFrom(context.GetFieldCount());
                for (size_t i = 0; i < context.GetFieldCount(); ++i) {
                    CQrField* f = context.GetField(i);
                    if (!f || (f->GetKind() & 1) != 0 || f->GetStorePosition() < 0) continue;
                    if (auto* q = dynamic_cast<CQrQuantityField*>(f)) {
                        numeric.push_back(q);
                        std::unique_ptr<CQuantityIntervals> before;
                        if (q->GetIntervals())
                            before = std::make_unique<CQuantityIntervals>(*q->GetIntervals());
                        if (!q->MergeSparseIntervals(minCases)) continue;
                        changed = true;
                        if (before) {
                            mergedFrom[i].at = q->GetIntervals()->IntervalsOf(*before);
                            if (!mergedFrom[i].at.empty()) mergedFrom[i].source = std::move(before);
                        }
                    }
                }
                if (!changed) return 1;
                for (CQrQuantityField* q : numeric) q->ResetIntervals();

                CRewritePool pool;
                COrvThreadHandle worker;
                const size_t count = context.GetFieldCount();
                worker.Begin([&]() -> uint32_t {
                    return RewriteWorker(context, progress, pool, 0, count ? count - 1 : 0, mergedFrom);
                });
                worker.Wait(INFINITE);
                const uint32_t result = worker.GetExitCode();
                if (pool.failure) {
                    failure = pool.failure;
                    return 0;
                }
                return result;
            } catch (...) {
                failure = CQrThreadException::FromCurrentException();
                return 0;
            }
        },
        progress, pump);
    if (failure) throw *failure;
    return thread.m_exitCode != 0;
}

bool CollectRuleValues(CQrReadingTarget& context, const CQrRuleValueFields& fields, std::vector<double>& x,
                       std::vector<double>& y, const volatile int* continueFlag) {
    if (!context.HasTempStores() || (continueFlag && *continueFlag == 0)) return true;
    x.clear();
    y.clear();
    auto positionOf = [&](int field) -> int {
        CQrField* f = field >= 0 ? context.GetField(static_cast<size_t>(field)) : nullptr;
        return f ? f->GetStorePosition() : -1;
    };
    const int xPos = positionOf(fields.xField);
    const int yPos = positionOf(fields.yField);
    // A condition as the walk reads it: its store, its position there and the code it asks for.
    struct Condition {
        int store = -1, position = -1;
        int32_t value = 0;
    };
    auto conditionOf = [&](int field, int32_t value) {
        Condition c;
        CQrField* f = field >= 0 ? context.GetField(static_cast<size_t>(field)) : nullptr;
        if (f) {
            c.position = f->GetStorePosition();
            c.store = (f->GetKind() & 1) ? CQrRecordCells::CodesStore : CQrRecordCells::IntervalCodesStore;
            c.value = value;
        }
        return c;
    };
    const Condition condition = conditionOf(fields.conditionField, fields.conditionValue);
    std::vector<Condition> left;
    for (const auto& [field, value] : fields.leftConditions)
        if (const Condition c = conditionOf(field, value); c.position >= 0) left.push_back(c);
    auto holds = [](CQrRecordCells& row, const Condition& c) {
        return row.ReadCode(c.store, static_cast<uint16_t>(c.position)) == c.value;
    };
    context.RewindTempStores();
    const uint32_t n = context.GetRecordCount();
    for (uint32_t j = 0; j < n; ++j) {
        CQrRecordCells& row = context.MoveToRecord(j);
        if (condition.position >= 0 && !holds(row, condition)) continue;
        if (std::any_of(left.begin(), left.end(), [&](const Condition& c) { return holds(row, c); }))
            continue;
        if (continueFlag && *continueFlag == 0) break;
        x.push_back(xPos >= 0 ? row.ReadNumber(static_cast<uint16_t>(xPos)) : 0.0);
        y.push_back(yPos >= 0 ? row.ReadNumber(static_cast<uint16_t>(yPos)) : 0.0);
    }
    return true;
}
