// The formula search's first two steps on a generated table of 20 columns (ten numbers, two categories and
// eight formula columns with planted relations and 0.1 % deviations): the first record pass keeps the
// sample rows, the first search step finds the exact lines, hyperbolas and three-field identities in them,
// the second pass tests the new laws on every record and the second step prunes them. The table (100,000
// and 1,000,000 records) is generated in $TMPDIR and read through the analysis context once per size,
// outside the timing. Reports the time of the sample pass, the search step, the test pass and the
// pruning, the laws kept, and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/laws/formula_run_support.h"

namespace {

qrgen::TableSpec Spec(uint32_t records) {
    qrgen::TableSpec spec;
    spec.seed = 2026;
    spec.records = records;
    spec.errorRate = 0.001;
    for (int i = 1; i <= 10; ++i)
        spec.Add("x" + std::to_string(i) + ": number 1..1000" + (i % 3 ? "" : " decimals 2"));
    spec.Add("g: category north*3 south east west").Add("h: category a b c d e f g h");
    spec.Add("s = x1 + x2").Add("p = x3 * x4").Add("q = x5 / x6").Add("l = 2 * x7 + 3");
    spec.Add("m = x1 * x2 + x8").Add("n = 3 * x9 - 7").Add("r = x10 * x3 + x4").Add("t = x8 + x9 + 5");
    return spec;
}

// One table per size, read once.
struct Table {
    std::filesystem::path path;
    std::unique_ptr<CQr2InputResult> context = std::make_unique<CQr2InputResult>();
    ~Table() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

Table* LoadTable(uint32_t records) {
    static std::map<uint32_t, std::unique_ptr<Table>> tables;
    auto& table = tables[records];
    if (table) return table.get();
    table = std::make_unique<Table>();
    table->path =
        std::filesystem::temp_directory_path() /
        ("qr_bench_formula_search_" + std::to_string(::getpid()) + "_" + std::to_string(records) + ".csv");
    qrgen::WriteTableFiles(Spec(records), table->path.string(), "");
    std::string error;
    if (!qrtest::ReadGeneratedTable(table->path.string(), *table->context, error)) {
        table.reset();
        return nullptr;
    }
    return table.get();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_FormulaSampleSearchAndTestPass(benchmark::State& state) {
    Table* table = LoadTable(static_cast<uint32_t>(state.range(0)));
    if (!table) {
        state.SkipWithError("the generated table could not be read");
        return;
    }
    CQr2InputResult& context = *table->context;
    double samplePass = 0, search = 0, testPass = 0, prune = 0;
    int laws = 0, multiLaws = 0;
    for (auto _ : state) {
        qrtest::FormulaRun run(context);
        CQrQuantityLawContainer container(&context, run.NumericCount());
        container.FindConstantLaws();
        auto t = std::chrono::steady_clock::now();
        run.Pass(0, [&](const CQrRecordContext& r) { return container.AddRecord(r); });
        samplePass += Seconds(t);
        t = std::chrono::steady_clock::now();
        container.SearchStep(1);
        search += Seconds(t);
        t = std::chrono::steady_clock::now();
        run.Pass(0, [&](const CQrRecordContext& r) { return container.AddRecord(r); });
        testPass += Seconds(t);
        t = std::chrono::steady_clock::now();
        container.SearchStep(2);
        prune += Seconds(t);
        laws = container.GetSize();
        multiLaws = 0;
        for (int i = 0; i < laws; ++i) multiLaws += QrIsMultiLawType(container.GetLaw(i)->GetType());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sample_pass_ms"] = samplePass / n * 1000;
    state.counters["search_step_ms"] = search / n * 1000;
    state.counters["test_pass_ms"] = testPass / n * 1000;
    state.counters["prune_ms"] = prune / n * 1000;
    state.counters["laws"] = laws;
    state.counters["three_field_laws"] = multiLaws;
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)) * 2,
                                                         benchmark::Counter::kIsIterationInvariantRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_FormulaSampleSearchAndTestPass)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
