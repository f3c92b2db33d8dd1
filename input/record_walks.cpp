#include "input/record_walks.h"

#include <atomic>
#include <optional>

#include "common/progress.h"
#include "common/thread.h"
#include "model/field_quantity.h"

namespace {

struct CRewritePool {
    std::atomic<bool> running{true};
    std::optional<CQrThreadException> failure;  // the first worker failure
};

// The walk of one worker over fields [first, last].
uint32_t RewriteWorker(CQrReadingTarget& context, CQrNullPercentDialog* progress, CRewritePool& pool,
                       size_t first, size_t last) {
    try {
        std::vector<CQrQuantityField*> listed;
        for (size_t i = first; i <= last && i < context.GetFieldCount(); ++i) {
            CQrField* f = context.GetField(i);
            if (f && (f->GetKind() & 1) == 0 && f->GetStorePosition() >= 0)
                if (auto* q = dynamic_cast<CQrQuantityField*>(f)) listed.push_back(q);
        }
        context.RewindTempStores();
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
                const uint32_t minCases = context.FieldContext().GetMinCases();
                bool changed = false;
                std::vector<CQrQuantityField*> numeric;
                for (size_t i = 0; i < context.GetFieldCount(); ++i) {
                    CQrField* f = context.GetField(i);
                    if (!f || (f->GetKind() & 1) != 0 || f->GetStorePosition() < 0) continue;
                    if (auto* q = dynamic_cast<CQrQuantityField*>(f)) {
                        numeric.push_back(q);
                        if (q->MergeSparseIntervals(minCases)) changed = true;
                    }
                }
                if (!changed) return 1;
                for (CQrQuantityField* q : numeric) q->ResetIntervals();

                CRewritePool pool;
                COrvThreadHandle worker;
                const size_t count = context.GetFieldCount();
                worker.Begin([&]() -> uint32_t {
                    return RewriteWorker(context, progress, pool, 0, count ? count - 1 : 0);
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
    int conditionStore = -1, conditionPos = -1;
    if (fields.conditionField >= 0) {
        CQrField* f = context.GetField(static_cast<size_t>(fields.conditionField));
        if (f) {
            conditionPos = f->GetStorePosition();
            conditionStore =
                (f->GetKind() & 1) ? CQrRecordCells::CodesStore : CQrRecordCells::IntervalCodesStore;
        }
    }
    context.RewindTempStores();
    const uint32_t n = context.GetRecordCount();
    for (uint32_t j = 0; j < n; ++j) {
        CQrRecordCells& row = context.MoveToRecord(j);
        if (conditionPos >= 0 &&
            row.ReadCode(conditionStore, static_cast<uint16_t>(conditionPos)) != fields.conditionValue)
            continue;
        if (continueFlag && *continueFlag == 0) break;
        x.push_back(xPos >= 0 ? row.ReadNumber(static_cast<uint16_t>(xPos)) : 0.0);
        y.push_back(yPos >= 0 ? row.ReadNumber(static_cast<uint16_t>(yPos)) : 0.0);
    }
    return true;
}
