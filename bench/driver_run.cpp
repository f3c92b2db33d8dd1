// The developer driver's whole analysis (column detection, reading, interval rebuild, rule search, grading,
// report and lists) on a generated table of 1,000,000 records (QR_BENCH_RECORDS) with 20 mixed columns
// (numbers with planted formula relations, categories with planted if-then relations, 0.1 % errors), on
// one worker and on all cores. Reports the wall time of each run, the rules and suspected errors found and
// the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/worker_pool.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

uint32_t RecordCount() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    const unsigned long count = n ? std::strtoul(n, nullptr, 10) : 1000000;
    return static_cast<uint32_t>(count < 3 ? 3 : count);
}

qrgen::TableDescription Description(uint32_t records) {
    qrgen::TableDescription spec;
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

// The table is made once per process, in $TMPDIR, and removed at exit.
const std::string& TablePath() {
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("qr_bench_driver_" + std::to_string(::getpid()) + ".csv");
        qrgen::WriteTableFiles(Description(RecordCount()), file.string(), "");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(TablePath(), ignored);
        });
        return file.string();
    }();
    return path;
}

double PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_DriverRun(benchmark::State& state) {
    const std::string& path = TablePath();
    const int workers = static_cast<int>(state.range(0));
    QrDriverOptions options;
    options.workers = workers;
    QrDriverResult result;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        result = QrRunDriver(path, nullptr, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (result.exitCode != 0) state.SkipWithError(result.error.c_str());
    }
    state.counters["records"] = result.records;
    state.counters["workers"] = workers;
    state.counters["ifthen_rules"] = result.ifThenRules;
    state.counters["formula_rules"] = result.formulaRules;
    state.counters["suspected"] = static_cast<double>(result.deviations.size());
    state.counters["peak_MB"] = PeakMegabytes();
}

void WorkerCounts(benchmark::internal::Benchmark* b) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    b->Arg(1);
    if (cores > 1) b->Arg(cores);
}

BENCHMARK(BM_DriverRun)->Apply(WorkerCounts)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
