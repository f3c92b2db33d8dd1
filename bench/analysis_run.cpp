// One whole analysis run, phase by phase: reading a table through the analysis context, the search
// iterations (record passes of both containers and their search steps, up to 86 percent), pruning and the
// end of the search (86 to 88), and the deviation pass with the value findings (88 to 95). Each phase's wall
// time, the rules found, the deviating record fields and the process's peak resident memory are reported as
// counters.
//
// Tables: the mushroom table of the shared fixtures (8,124 records, 23 categorical fields) at a minimum of
// 1,625 cases and probability 0.9, and generated tables of 20 mixed fields (10 categorical, 10 numeric, with
// planted value rules, formulas and misspellings) of 10^5, 10^6 and 5 x 10^6 records. The second argument is
// the number of workers (0: one per processor).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/worker_pool.h"
#include "laws/law_container.h"
#include "tests/laws/formula_run_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Notes the moment each of the phase marks is first reached. The workers of a record pass call SetPercent
// for every record, as they do with the program's progress window (whose SetPercent is an atomic compare):
// calls below the next mark take no lock, so that the clock does not serialize the workers it measures.
class PhaseClock : public CQrNullPercentDialog {
public:
    bool SetPercent(int percent) override {
        if (percent < m_nextMark.load(std::memory_order_relaxed)) return true;
        std::lock_guard lock(m_mutex);
        int next = 1000;
        for (const int mark : {86, 88, 95})
            if (percent < mark) next = std::min(next, mark);
        m_nextMark.store(std::max(next, m_nextMark.load()), std::memory_order_relaxed);
        for (const int mark : {86, 88, 95})
            if (percent >= mark && !m_marks.count(mark)) m_marks[mark] = Clock::now();
        return true;
    }
    double SecondsBetween(Clock::time_point from, int mark) const {
        auto it = m_marks.find(mark);
        return it == m_marks.end() ? 0.0 : std::chrono::duration<double>(it->second - from).count();
    }
    double SecondsBetween(int a, int b) const {
        auto ia = m_marks.find(a), ib = m_marks.find(b);
        return ia == m_marks.end() || ib == m_marks.end()
                   ? 0.0
                   : std::chrono::duration<double>(ib->second - ia->second).count();
    }

private:
    std::atomic<int> m_nextMark{86};
    std::mutex m_mutex;
    std::map<int, Clock::time_point> m_marks;
};

void RunTable(benchmark::State& state, const std::string& path, uint32_t minCases, double probability) {
    const auto workers = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        const auto start = Clock::now();
        CQr2InputResult context;
        context.GetRunSettings().workers = workers;
        const CQrRunScope run(context);
        std::string error;
        if (!qrtest::ReadCsvTable(path, context, error, minCases)) {
            state.SkipWithError(error.c_str());
            return;
        }
        context.Thresholds().probability = probability;
        const auto read = Clock::now();
        PhaseClock phases;
        context.SetProgressDialog(&phases);
        CQrAlgorythm driver(&context);
        driver.FindConstantLaws();
        const auto runStart = Clock::now();
        if (!driver.Run()) {
            state.SkipWithError("the run failed");
            return;
        }
        const auto end = Clock::now();
        state.counters["read_s"] = std::chrono::duration<double>(read - start).count();
        state.counters["search_s"] = phases.SecondsBetween(runStart, 86);
        state.counters["prune_s"] = phases.SecondsBetween(86, 88);
        state.counters["deviation_s"] = phases.SecondsBetween(88, 95);
        state.counters["run_s"] = std::chrono::duration<double>(end - runStart).count();
        state.counters["ifthen_rules"] = driver.GetIfThenRuleCount();
        state.counters["formula_rules"] = driver.GetFormulaRuleCount();
        state.counters["deviations"] = driver.GetDeviationsSummary().GetSize();
        state.counters["workers"] = CQrWorkerPool::GetDefaultWorkerCount();
        context.SetProgressDialog(nullptr);
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_MushroomRun(benchmark::State& state) {
    // The shared material lies beside the checkout (QR_SHARED_DIR names another place).
    const char* shared = std::getenv("QR_SHARED_DIR");
    const std::filesystem::path dir =
        shared ? std::filesystem::path(shared)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared";
    const std::filesystem::path path = dir / "fixtures" / "bench" / "mushroom.csv";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("shared fixture mushroom.csv is absent");
        return;
    }
    RunTable(state, path.string(), 1625, 0.9);
}

// 10 categorical and 10 numeric fields with planted value rules, formulas and misspellings.
std::string GeneratedTable(uint32_t records) {
    static std::map<uint32_t, std::string> made;
    auto it = made.find(records);
    if (it != made.end()) return it->second;
    qrgen::TableDescription spec;
    spec.seed = 3;
    spec.records = records;
    spec.errorRate = 0.001;
    spec.Add("n1: number 1..1000")
        .Add("n2: number 1..100 decimals 2")
        .Add("n3 = n1 * 2 + 5")
        .Add("n4 = n1 + n2")
        .Add("n5: number 0..50")
        .Add("n6 = n5 * 3")
        .Add("n7: number 1..10000 empty 0.05")
        .Add("n8: number 18..90")
        .Add("n9 = n8 + 10")
        .Add("n10: number 1..500")
        .Add("c1: category north south east west")
        .Add("c2: category red green blue")
        .Add("if c1 = north then c2 = red")
        .Add("c3: category small*3 medium*2 large")
        .Add("c4: category alpha beta gamma delta epsilon")
        .Add("if c4 = alpha then c3 = small")
        .Add("c5: category yes no")
        .Add("c6: category Berlin*3 Hamburg*3 Munich*2 Cologne")
        .Add("misspell c6")
        .Add("c7: category k1 k2 k3 k4 k5 k6 k7 k8 k9 k10")
        .Add("c8: category on off")
        .Add("c9: category a b c d e f g h")
        .Add("c10: category x y z");
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qr_bench_run_" + std::to_string(::getpid()) + "_" + std::to_string(records) + ".csv");
    qrgen::WriteTableFiles(spec, path.string(), "");
    static bool cleanup = [] {
        std::atexit([] {
            for (const auto& [n, p] : made) std::filesystem::remove(p);
        });
        return true;
    }();
    (void)cleanup;
    return made[records] = path.string();
}

void BM_GeneratedRun(benchmark::State& state) {
    RunTable(state, GeneratedTable(static_cast<uint32_t>(state.range(0))), 0, 0.95);
}

BENCHMARK(BM_MushroomRun)->ArgsProduct({{8124}, {1, 2, 0}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedRun)
    ->ArgsProduct({{100000, 1000000, 5000000}, {1, 2, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
