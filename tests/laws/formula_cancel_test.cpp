// A cancel reaches every long loop of the formula search. On a wide table (200 records of 2,000 numeric
// fields) one sample row gives millions of combinations: their sort runs for tens of seconds when the
// values repeat (whole numbers), and the scans of one result field for minutes. A cancel given while the
// search runs ends it within seconds, whichever loop it finds.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "common/progress.h"
#include "laws/formula_container.h"
#include "tests/laws/formula_run_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// 200 records of 2,000 numeric fields drawn from `range` ("1..100" or "1..1000 decimals 2").
qrgen::TableDescription WideTable(const std::string& range) {
    qrgen::TableDescription spec;
    spec.seed = 58;
    spec.records = 200;
    for (int i = 1; i <= 2000; ++i) spec.Add("f" + std::to_string(i) + ": number " + range);
    return spec;
}

struct CancelCase {
    const char* name;
    const char* range;
    int cancelAfterMs;  // from the start of the search
};

TEST(FormulaSearchCancel, ACancelEndsTheSearchOfAWideTableWithinSeconds) {
    const CancelCase cases[] = {
        // Whole numbers repeat: the sort of the first row's combinations is still running.
        {"sort", "1..100", 4000},
        // Distinct values sort at once: the scans of the first result fields are running.
        {"scans", "1..1000 decimals 2", 8000},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQr2InputResult context;
        std::string error;
        ASSERT_TRUE(qrtest::ReadDescribedTable(WideTable(c.range), context, error)) << error;
        ASSERT_EQ(context.GetNumericFieldCount(), 2000);
        CQrNullPercentDialog progress;
        context.SetProgressDialog(&progress);
        qrtest::FormulaRun run(context);
        CQrQuantityLawContainer container(&context, run.NumericCount());
        ASSERT_EQ(container.searchOff, 0);

        std::future<bool> searched = std::async(std::launch::async, [&] { return run.Search(container); });
        // Still searching when the cancel comes: the search of such a table takes far longer.
        ASSERT_EQ(searched.wait_for(std::chrono::milliseconds(c.cancelAfterMs)), std::future_status::timeout);
        const Clock::time_point cancelled = Clock::now();
        progress.MarkCancelled();
        const bool ended = searched.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        const double seconds = std::chrono::duration<double>(Clock::now() - cancelled).count();
        EXPECT_TRUE(ended) << "still searching 5 s after the cancel";
        // Without the cancel being noticed this waits for the whole search.
        const bool completed = searched.get();
        EXPECT_FALSE(completed);
        EXPECT_LT(seconds, 5.0);
        context.SetProgressDialog(nullptr);
    }
}

}  // namespace
