// The combination table of the three-field search for one sample row: the singles, transforms, sums and
// products of n numeric fields (about n^2 pairs), added and sorted from the largest value down. Also the
// formula container's sort of 500,000 laws by type, columns and accuracy level.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "laws/field_combination.h"
#include "laws/law_container.h"
#include "model/field_quantity.h"

namespace {

// Times filling and sorting one table for a single random row. The generator has a fixed seed, so
// each run with the same n sorts the same values.
void BM_CombinationTableRow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::vector<double> row(static_cast<size_t>(n));
    for (double& v : row) v = value(random);
    for (auto _ : state) {
        // Declared inside the loop, so each iteration starts from an empty table and its
        // construction is timed along with the adding and the sort.
        CQrCombinationTable table;
        for (int i = 0; i < n; ++i) {
            // The three single-field entries pass -1 in place of a second column.
            table.AddPair(row[i], i, -1, 0, 1);
            table.AddPair(row[i] + 1, i, -1, 1, 1);
            table.AddPair(row[i] - 1, i, -1, 2, 1);
            // Starting j at i + 1 takes each unordered pair of fields once and never pairs a field
            // with itself.
            for (int j = i + 1; j < n; ++j) {
                table.AddPair(row[i] * row[j], i, j, 4, 1);
                table.AddPair(row[i] + row[j], i, j, 8, 1);
            }
        }
        table.SortDescending();
        benchmark::DoNotOptimize(table.leadingCount);
    }
    // Three entries per field plus two for each of the n(n - 1) / 2 pairs: n = 5 gives 15 + 20 =
    // 35, n = 60 gives 180 + 3540 = 3720.
    state.counters["pairs"] = 3.0 * n + static_cast<double>(n) * (n - 1);
}
BENCHMARK(BM_CombinationTableRow)->Arg(5)->Arg(20)->Arg(60);

// The least a law needs to be stored and sorted. Every instance reports the same type, so the type
// alone cannot order two of them.
class BenchLaw : public CQrQuantityLaw {
public:
    using CQrQuantityLaw::CQrQuantityLaw;
    uint16_t GetType() const override { return QrLawLinear; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int IsSameFormula(const CQrQuantityLaw&) const override { return 0; }
    int PredictValue(const CQrRecordContext&, double&) override { return 0; }
    void SerializeFormula(CArchive&) override {}
};

class BenchContainer : public CQrLawContainer {
public:
    BenchContainer() : CQrLawContainer(nullptr) {}
    int AddRecord(const CQrRecordContext&) override { return 1; }
    int SearchStep(int) override { return 1; }
    int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }
};

void BM_SortLawsByType(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Owns the fields whose raw pointers the laws receive, so it is declared ahead of the loop and
    // outlives every container.
    std::vector<std::unique_ptr<CQrQuantityField>> fields;
    for (int i = 0; i < 60; ++i) fields.push_back(std::make_unique<CQrQuantityField>("f", i, 1, 0, 1, 1, 1));
    std::mt19937 random(11);
    for (auto _ : state) {
        state.PauseTiming();
        BenchContainer container;
        for (int i = 0; i < count; ++i) {
            auto law = std::make_unique<BenchLaw>(fields[random() % 60].get(), fields[random() % 60].get());
            // One of 1000 levels from 0.9 to 0.9999. With only 3600 ordered field pairs, 500,000
            // laws put about 139 on each pair, so many laws share their columns.
            law->accLevel = 0.9 + (random() % 1000) * 1e-4;
            container.AddLaw(std::move(law));
        }
        state.ResumeTiming();
        container.SortByType();
        benchmark::DoNotOptimize(container.GetLaw(0));
        state.PauseTiming();
        // Emptied while the timer is stopped, so the container's destructor, which runs with the
        // timer on again, has no laws left to free.
        container.RemoveAllLaws();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortLawsByType)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
