// The record test of the formula laws, the inner step of every formula pass: one law tests one record
// (condition, prediction, judgement, counting). A table of 1,000,000 records with five numeric fields is
// kept in memory; each benchmark runs a counting pass of one law over all of it, with 1 % of the records
// deviating. Reported: records per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "model/field_services.h"
#include "tests/support/fake_context.h"

namespace {

// A million records.
struct BenchContext : qrtest::BenchFieldContext {
    static constexpr uint32_t kRecords = 1'000'000;

    BenchContext() { records = kRecords; }
};

// y = 2a + 1 and y2 = a * b + c hold on every record but each hundredth.
struct Table {
    static constexpr int kFields = 5;

    Table() {
        for (int f = 0; f < kFields; ++f) {
            owned.push_back(std::make_unique<CQrQuantityField>("f" + std::to_string(f), f, 1, 0, 1, 1, 1));
            owned.back()->SetStorePosition(f);
            context.fields.push_back(owned.back().get());
        }
        numbers.resize(static_cast<size_t>(BenchContext::kRecords) * kFields);
        intervals.assign(numbers.size(), 0);
        for (uint32_t i = 0; i < BenchContext::kRecords; ++i) {
            double* row = &numbers[static_cast<size_t>(i) * kFields];
            const double a = 1 + i % 97, b = 2 + i % 13, c = 5 + i % 31;
            const double noise = i % 100 == 0 ? 50 : 0;
            row[0] = 2 * a + 1 + noise;
            row[1] = a;
            row[2] = b;
            row[3] = c;
            row[4] = a * b + c + noise;
        }
    }

    // One counting pass of the law over every record.
    void Pass(CQrQuantityLaw& law) const {
        CQrRecordContext record;
        record.recordCount = BenchContext::kRecords;
        record.exceptionAllowance = BenchContext::kRecords;
        record.context = &context;
        for (uint32_t i = 0; i < BenchContext::kRecords; ++i) {
            record.numbers = &numbers[static_cast<size_t>(i) * kFields];
            record.intervalCodes = &intervals[static_cast<size_t>(i) * kFields];
            record.valueCodes = record.intervalCodes;
            record.recordIndex = i;
            law.TestRecord(record);
        }
    }

    CQrQuantityField* Field(int i) const { return owned[static_cast<size_t>(i)].get(); }

    BenchContext context;
    std::vector<std::unique_ptr<CQrQuantityField>> owned;
    std::vector<double> numbers;
    std::vector<uint16_t> intervals;
};

const Table& SharedTable() {
    static const Table table;
    return table;
}

void RunPasses(benchmark::State& state, CQrQuantityLaw& law) {
    const Table& table = SharedTable();
    for (auto _ : state) {
        law.ResetCounts();
        law.valid = 1;
        table.Pass(law);
        benchmark::DoNotOptimize(law.caseCount);
    }
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BenchContext::kRecords, benchmark::Counter::kIsRate);
    state.counters["deviations"] = law.exceptions.exceptionCount + law.exceptions.minorCount;
}

void BM_LinearLawRecordTest(benchmark::State& state) {
    const Table& table = SharedTable();
    CQrLinearLaw law(table.Field(1), table.Field(0), 2, 1);
    RunPasses(state, law);
}
BENCHMARK(BM_LinearLawRecordTest)->Unit(benchmark::kMillisecond);

void BM_MultiLawRecordTest(benchmark::State& state) {
    const Table& table = SharedTable();
    CQrMultiLawMAA law(table.Field(4), table.Field(1), table.Field(2), table.Field(3), table.Field(0), 0,
                       TermSingle);
    RunPasses(state, law);
}
BENCHMARK(BM_MultiLawRecordTest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
