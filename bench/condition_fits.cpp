// The condition sums of one condition: adding records (n numeric fields, n x n cells of 10 sums each) and
// then screening, correlating and fitting lines, parabolas and hyperbolas over the sums. Half the fields
// follow a line of the first field, the rest vary freely. Arguments: numeric fields n, records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "laws/condition_sums.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/field_quantity.h"
#include "tests/support/fake_context.h"

namespace {

using BenchContext = qrtest::BenchFieldContext;

// Plays the host that the condition fits ask for fields, limits and a place to deliver laws. Every
// field is numeric and in use, so the numeric count is the field count and a field's numeric
// position is its own index.
class BenchHost : public CQrConditionFitHost {
public:
    BenchHost(int n, uint32_t records) {
        for (int i = 0; i < n; ++i) {
            m_fields.push_back(std::make_unique<CQrQuantityField>("f" + std::to_string(i), i, 1, 0, 1, 1, 1));
            // The store position equals the field's index, which matches the column order MakeRows
            // writes.
            m_fields.back()->SetStorePosition(i);
            context.fields.push_back(m_fields.back().get());
        }
        context.records = records;
    }
    const CQrConditionContext& GetContext() const override { return context; }
    bool IsNotCancelled() override { return true; }
    int GetNumericCount() const override { return context.GetFieldCount(); }
    int GetNumericPosition(int field) const override { return field; }
    int IsFieldUsed(int) const override { return 1; }
    int GetCoefficientDigits() const override { return 2; }
    double GetAccuracyLevel() const override { return 0.95; }
    double GetTolerance() const override { return 0.05; }
    // Accepts a fit when s / n is at most 0.05 * ln(m) / ln(n), with 1e-7 of slack. For n = 1000,
    // m = 10 the bound is about 0.0167; for m = 1 the logarithm is 0 and only the slack remains.
    // Fewer than five records always pass, which also keeps n = 0 and n = 1 away from the
    // divisions.
    bool IsGoodSampleFit(uint32_t n, uint32_t m, double s) const override {
        return n < 5 ||
               s / n - std::log(static_cast<double>(m)) * 0.05 / std::log(static_cast<double>(n)) <= 1e-7;
    }
    // The law is destroyed on return, and the 1 reports it as added, so the container below gets
    // nothing from here.
    int AddFittedLaw(std::unique_ptr<CQrQuantityLaw>, int, int) override {
        ++fitted;
        return 1;
    }
    CQrLawContainer& GetLawContainer() override { return m_laws; }

    BenchContext context;
    int fitted = 0;

private:
    // The fits hand their laws over one by one; the benchmark only counts them.
    class Laws : public CQrLawContainer {
    public:
        Laws() : CQrLawContainer(nullptr) {}
        int AddRecord(const CQrRecordContext&) override { return 1; }
        int SearchStep(int) override { return 1; }
        int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }
    } m_laws;
    std::vector<std::unique_ptr<CQrQuantityField>> m_fields;
};

// Row after row, n values each, computed without a random generator so that every run fits the
// same data.
std::vector<double> MakeRows(int n, uint32_t records) {
    std::vector<double> rows(static_cast<size_t>(n) * records);
    for (uint32_t r = 0; r < records; ++r) {
        // 1009 is prime, so x takes each value from 1 to 1009 once before it repeats: 1, 38, 75
        // and so on.
        const double x = 1 + (r * 37 % 1009);
        for (int f = 0; f < n; ++f) {
            // Even fields are exact lines in x: field 0 is 2x and field 2 is 4x + 2, twice field 0
            // plus 2. Odd fields step through remainders of 997 with a multiplier of their own.
            // All values are at least 1.
            const double v = f % 2 == 0 ? (f + 2) * x + f : 1 + ((r + 1) * (f * 31 + 7) % 997);
            rows[static_cast<size_t>(r) * n + f] = v;
        }
    }
    return rows;
}

// One condition's sums over all rows.
std::unique_ptr<CQrCondQnTable> SumRows(BenchHost& host, int n, uint32_t records,
                                        const std::vector<double>& rows, const std::vector<uint16_t>& codes) {
    auto table = std::make_unique<CQrCondQnTable>(n, records);
    if (!table->AllocateTables()) return nullptr;
    const CQrFitColumns columns = CQrFitColumns::Of(host);
    // One record is reused for all rows. It only points into rows and codes, so both must stay
    // alive and unchanged during the loop.
    CQrRecordContext record;
    record.intervalCodes = codes.data();
    for (uint32_t r = 0; r < records; ++r) {
        record.numbers = rows.data() + static_cast<size_t>(r) * n;
        table->AddRecord(record, host, columns);
    }
    return table;
}

// Each iteration builds a new table, so allocating and freeing it is timed together with the
// adding.
void BM_ConditionAddRecords(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto records = static_cast<uint32_t>(state.range(1));
    BenchHost host(n, records);
    const std::vector<double> rows = MakeRows(n, records);
    const std::vector<uint16_t> codes(static_cast<size_t>(n), 0);
    for (auto _ : state) {
        const auto table = SumRows(host, n, records, rows, codes);
        if (table == nullptr) return state.SkipWithError("no memory");
        benchmark::DoNotOptimize(table->GetCount(0, 1));
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["cells"] = static_cast<double>(n) * n;
}

// The sums are built with the timer stopped, and each iteration gets its own table, so only the
// four calls on it are measured and none sees results of an earlier iteration.
void BM_ConditionFit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto records = static_cast<uint32_t>(state.range(1));
    BenchHost host(n, records);
    const std::vector<double> rows = MakeRows(n, records);
    const std::vector<uint16_t> codes(static_cast<size_t>(n), 0);
    for (auto _ : state) {
        state.PauseTiming();
        const auto table = SumRows(host, n, records, rows, codes);
        if (table == nullptr) return state.SkipWithError("no memory");
        state.ResumeTiming();
        table->ScreenFields(host);
        table->FindCorrelations(host);
        table->FitLinear(host, 0, 0);
        table->FitCurves(host, 0, 0);
    }
    // The host lives through all iterations and its count keeps growing, so the division gives the
    // laws per iteration.
    state.counters["fitted"] = host.fitted / static_cast<double>(state.iterations());
}

// Cells times records come to 2.5, 40 and 36 million; the smaller record count at 60 fields keeps
// that case close to the one with 20.
BENCHMARK(BM_ConditionAddRecords)
    ->Args({5, 100000})
    ->Args({20, 100000})
    ->Args({60, 10000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConditionFit)
    ->Args({5, 1000})
    ->Args({20, 1000})
    ->Args({60, 1000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
