// The three temporary stores of an analysis: writing every record's cells through the record cursor (the
// second reading pass), and walking all records in place section window by section window (a record pass
// of the rule search). 20 numeric and 20 categorical fields; the store of numbers spans many 2 MB sections.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "input/odbc_value.h"
#include "input/tmpfile.h"

namespace {

constexpr uint16_t kNumeric = 20;
constexpr uint16_t kCategorical = 20;

// The pointers refer to the struct's own members, so a copied or moved object would still point
// into the old one. Their order is the store index that the cursor works with: 0 numbers, 1 codes,
// 2 intervals.
struct Stores {
    explicit Stores(uint64_t records)
        : numbers(kNumeric, 8, records), codes(kCategorical, 2, records), intervals(kNumeric, 2, records) {
        pointers[0] = &numbers;
        pointers[1] = &codes;
        pointers[2] = &intervals;
    }
    CQrQuantTmpFile numbers;
    CQrQualTmpFile codes;
    CQrQualTmpFile intervals;
    CQrTmpFile* pointers[3];
};

void Fill(Stores& s, uint64_t records) {
    CQrOdbcValue cursor(s.pointers, 0);
    for (uint64_t r = 0; r < records; ++r) {
        // The cursor has to stand on the record before its cells are written.
        cursor.SetRecord(static_cast<int32_t>(r));
        for (uint16_t i = 0; i < kNumeric; ++i) {
            cursor.WriteNumber(i, static_cast<double>(r + i));
            // Interval codes stay within 0 to 49: record 49, field 3 gives 52 % 50 = 2.
            cursor.WriteCode(CQrRecordCells::IntervalCodesStore, i, static_cast<uint16_t>((r + i) % 50));
        }
        for (uint16_t i = 0; i < kCategorical; ++i)
            cursor.WriteCode(CQrRecordCells::CodesStore, i, static_cast<uint16_t>((r * 7 + i) % 16000));
    }
}

void BM_WriteStores(benchmark::State& state) {
    const auto records = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        // Creating and destroying the stores falls inside the timed loop along with the filling.
        Stores s(records);
        Fill(s, records);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
    // A record takes 20 * (8 + 2) + 20 * 2 = 240 bytes over the three stores.
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * records * (kNumeric * 10 + kCategorical * 2)));
}
BENCHMARK(BM_WriteStores)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_WalkStores(benchmark::State& state) {
    const auto records = static_cast<uint64_t>(state.range(0));
    Stores s(records);
    // Filled once before the loop, so only the walking is timed.
    Fill(s, records);
    state.counters["sections"] = s.numbers.GetSectionCount();
    for (auto _ : state) {
        CQrOdbcValue cursor(s.pointers, 0);
        uint64_t end = cursor.SeekRecord(0, 0);
        double sum = 0;
        uint64_t codes = 0;
        for (uint64_t r = 0; r < records; ++r, cursor.NextRecord()) {
            // SeekRecord returns the record at which the current windows end. With an end of
            // 1,000, NextRecord steps through records 0 to 999, and record 1,000 seeks again
            // before any cell is read.
            if (r >= end) end = cursor.SeekRecord(static_cast<int32_t>(r), 0);
            double x = 0;
            // The copied sizes, 8 and 2 bytes, must match the item sizes given to numbers and
            // codes in Stores.
            std::memcpy(&x, cursor.GetItemOffset(0), 8);
            uint16_t c = 0;
            std::memcpy(&c, cursor.GetItemOffset(1), 2);
            sum += x;
            codes += c;
        }
        // Using both sums keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(codes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_WalkStores)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
