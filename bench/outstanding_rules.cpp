// The outstanding-rule search and the run results in the document on a generated table.
//
// The table: QR_BENCH_RECORDS records (100,000 by default) x 4 pairs of a categorical field (40 values)
// and a numeric field. In each pair values 0 to 28 go with 100, value 29 with 500 (the outstanding rule)
// and values 30 to 39 with numbers spread over 0 to 600. One run builds the rules; the benchmarks then
// time the outstanding-rule search over its if-then rules, and writing and reading the results piece.
// Counters: rules, groups found, piece bytes.
#include "engine/outstanding_rules.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/archive.h"
#include "common/services.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "engine/run_services.h"
#include "tests/laws/formula_run_support.h"
#include "tests/support/shared_services.h"

namespace {

constexpr int kPairs = 4;

uint32_t BenchRecords() {
    const char* text = std::getenv("QR_BENCH_RECORDS");
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 100000;
}

struct Run {
    CQr2InputResult context{qrtest::Services()};
    std::unique_ptr<CQrAlgorythm> run;
    std::string error;
};

void WriteTable(const std::string& path, uint32_t records) {
    std::ofstream out(path);
    for (int p = 0; p < kPairs; ++p) out << (p ? "," : "") << "City" << p << ",Income" << p;
    out << '\n';
    for (uint32_t r = 0; r < records; ++r) {
        for (int p = 0; p < kPairs; ++p) {
            const uint32_t city = (r * 7 + static_cast<uint32_t>(p) * 13 + r / 40) % 40;
            const uint32_t income = city < 29 ? 100 : city == 29 ? 500 : (r * 37 + city) % 600;
            out << (p ? "," : "") << 'c' << city << ',' << income;
        }
        out << '\n';
    }
}

// The run of the benchmarks; released by main before the program-wide objects of the mapped files go.
std::unique_ptr<Run> cached;

Run* MakeRun() {
    if (cached) return cached.get();
    cached = std::make_unique<Run>();
    static CQrRunContainerFactories factories = QrGetRunContainerFactories(qrtest::Services());
    factories.makeIfThen = [](CQr2InputResult&, CQrRunContext& run) -> std::unique_ptr<CQrContainer> {
        CQrIfThenSettings settings;
        settings.compareMode = 2;  // one-condition rules only, as the pairs need
        return std::make_unique<CQrQualityLawContainer>(run, settings);
    };
    QrRunServices::Of(qrtest::Services()).runContainers.Set(&factories);
    const auto dir =
        std::filesystem::temp_directory_path() / ("qr_bench_outstanding_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pairs.txt").string();
    WriteTable(path, BenchRecords());
    if (!qrtest::ReadGeneratedTable(path, cached->context, cached->error)) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        return cached.get();
    }
    cached->context.Thresholds().minCases = 20;
    cached->context.Thresholds().probability = 0.95;
    cached->run = std::make_unique<CQrAlgorythm>(&cached->context);
    if (cached->run->Run() != 1) cached->run.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return cached.get();
}

CQrQualityLawContainer* IfThen(Run& r) {
    return r.run ? dynamic_cast<CQrQualityLawContainer*>(r.run->GetIfThenContainer()) : nullptr;
}

void BM_FindOutstandingRules(benchmark::State& state) {
    Run& r = *MakeRun();
    CQrQualityLawContainer* container = IfThen(r);
    if (!container) {
        state.SkipWithError("the run over the generated table failed");
        return;
    }
    for (auto _ : state) {
        CQrValueDependencyTable table;
        QrFindOutstandingRules(*container, r.context, table);
        benchmark::DoNotOptimize(r.context.OutstandingRules().GetSize());
    }
    state.counters["rules"] = container->GetRuleCount();
    state.counters["groups"] = r.context.OutstandingRules().GetSize();
}

void BM_SaveAndLoadResults(benchmark::State& state) {
    Run& r = *MakeRun();
    if (!r.run) {
        state.SkipWithError("the run over the generated table failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        CMemoryArchiveStream stream;
        {
            CArchive ar(stream, CArchive::store);
            r.run->SerializeResults(ar);
            ar.Close();
        }
        bytes = stream.GetData().size();
        CQrAlgorythm loaded(&r.context);
        loaded.PruneRules();
        loaded.EndSearch();
        CMemoryArchiveStream input(stream.GetData());
        CArchive in(input, CArchive::load);
        loaded.SerializeResults(in);
        benchmark::DoNotOptimize(loaded.GetRuleCount());
    }
    state.counters["rules"] = r.run->GetRuleCount();
    state.counters["piece_bytes"] = static_cast<double>(bytes);
    state.counters["deviation_entries"] = r.run->GetDeviationsSummary().GetSize();
}

}  // namespace

BENCHMARK(BM_FindOutstandingRules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoadResults)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cached.reset();
    return 0;
}
