// The filtered deviation search: a generated table of 10^6 records (5 fields) read through the analysis
// context, 10^5 of its records marked as deviating (spread over the whole table), then the search for the
// deviations whose records meet a two-condition filter ("c1 is equal to north and n1 is more than 500"),
// reporting progress through a progress box as it does on the document's worker; and the same search
// cancelled at half its progress. Also the filter dialog's model filled with 200 stored conditions and its
// heading written (what opening the dialog and the filtered window costs besides the windows).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/filtered_deviations.h"
#include "output/printtofile.h"
#include "reports/record_filter_model.h"
#include "tests/laws/formula_run_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the progress steps; cancels once the given percent is reached.
class CountingBox : public CQrNullPercentDialog {
public:
    explicit CountingBox(int cancelAt = 1000) : m_cancelAt(cancelAt) {}
    bool SetPercent(int percent) override {
        m_steps.fetch_add(1, std::memory_order_relaxed);
        return percent < m_cancelAt;
    }
    long Steps() const { return m_steps.load(); }

private:
    int m_cancelAt;
    std::atomic<long> m_steps{0};
};

const std::string& Table() {
    static std::string path;
    if (!path.empty()) return path;
    qrgen::TableDescription spec;
    spec.seed = 5;
    spec.records = 1000000;
    spec.Add("n1: number 1..1000")
        .Add("n2: number 1..100 decimals 2")
        .Add("c1: category north south east west")
        .Add("c2: category red green blue")
        .Add("c3: category Berlin*3 Hamburg*3 Munich*2 Cologne");
    path = (std::filesystem::temp_directory_path() / ("qr_bench_filter_" + std::to_string(::getpid()) + ".csv"))
               .string();
    qrgen::WriteTableFiles(spec, path, "");
    std::atexit([] { std::filesystem::remove(path); });
    return path;
}

void Search(benchmark::State& state, int cancelAt) {
    CQr2InputResult context;
    const CQrRunScope run(context);
    std::string error;
    if (!qrtest::ReadGeneratedTable(Table(), context, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CQrAlgorythm results(&context);
    const uint32_t records = context.GetRecordCount();
    CQrDeviationsSummary& all = results.GetDeviationsSummary();
    const uint32_t deviations = 100000;
    for (uint32_t i = 0; i < deviations; ++i) {
        CQrRecordSummary entry;
        entry.recordNumber = 1 + static_cast<uint32_t>((static_cast<uint64_t>(i) * records) / deviations);
        entry.level = entry.shownLevel = 0.6 + 0.3 * (i % 97) / 97.0;
        entry.field = static_cast<uint16_t>(i % 5);
        all.Add(entry);
    }
    // Field positions as the context lists them.
    int n1 = -1, c1 = -1;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        if (context.GetFieldAt(f)->GetName() == "n1") n1 = f;
        if (context.GetFieldAt(f)->GetName() == "c1") c1 = f;
    }
    context.DeviationFilter().fields = {static_cast<uint16_t>(c1), static_cast<uint16_t>(n1)};
    context.DeviationFilter().operators = {static_cast<uint16_t>(QrFilterEqual | kQrFilterAndBit),
                                           QrFilterMore};
    context.DeviationFilter().texts = {"north", "500"};
    for (auto _ : state) {
        CountingBox box(cancelAt);
        context.SetProgressDialog(&box);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(results.FindDeviationsInSelectedSet());
        const auto end = Clock::now();
        context.SetProgressDialog(nullptr);
        state.counters["search_s"] = std::chrono::duration<double>(end - start).count();
        state.counters["kept"] = results.GetFilteredSummary().GetSize();
        state.counters["progress_steps"] = static_cast<double>(box.Steps());
    }
    state.counters["records"] = records;
    state.counters["deviations"] = all.GetSize();
}

void BM_FilteredSearch(benchmark::State& state) {
    Search(state, 1000);
}

void BM_FilteredSearchCancelledHalfway(benchmark::State& state) {
    Search(state, 50);
}

void BM_FilterDialogAndHeading(benchmark::State& state) {
    std::vector<QrFilterField> fields;
    for (int f = 0; f < 50; ++f) fields.push_back({"Field" + std::to_string(f), f % 2 == 0, false});
    CQrDeviationFilterLines lines;
    for (int i = 0; i < 200; ++i) {
        lines.fields.push_back(static_cast<uint16_t>(i % 50));
        lines.operators.push_back(static_cast<uint16_t>(0x8002));
        lines.texts.push_back("value " + std::to_string(i));
    }
    for (auto _ : state) {
        CQrRecordFilterModel model(fields, QrRegionalSettings{}, false);
        model.Fill(lines);
        model.SetCell(200, qrfilter::kFieldColumn, "Field3");
        benchmark::DoNotOptimize(model.ReadConditions().fields.size());
    }
}

}  // namespace

BENCHMARK(BM_FilteredSearch)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredSearchCancelledHalfway)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDialogAndHeading)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
