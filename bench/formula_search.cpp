// The formula search's first two steps on a generated table of 20 columns (ten numbers, two categories and
// eight formula columns with planted relations and 0.1 % deviations; one run with three such blocks, 60
// columns, shows how the sample search grows with the fields): the first record pass keeps the
// sample rows, the first search step finds the exact lines, hyperbolas and three-field identities in them,
// the second pass tests the new laws on every record and the second step prunes them. The table (100,000
// and 1,000,000 records) is generated in $TMPDIR and read through the analysis context once per size,
// outside the timing. Reports the time of the sample pass, the search step, the test pass and the second
// step (pruning, and the first batch of condition tables it prepares), the laws kept, and the process's
// peak resident memory. record_walk_ms is a pass that hands every record to nobody: the share of the two
// passes that reading the records from the stores costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "tests/laws/formula_run_support.h"

namespace {

// `blocks` times the 20 columns, the names of block k ending in k.
qrgen::TableDescription Description(uint32_t records, int blocks) {
    qrgen::TableDescription spec;
    spec.seed = 2026;
    spec.records = records;
    spec.errorRate = 0.001;
    for (int k = 0; k < blocks; ++k) {
        const std::string b = "_" + std::to_string(k);
        auto x = [&](int i) { return "x" + std::to_string(i) + b; };
        for (int i = 1; i <= 10; ++i) spec.Add(x(i) + ": number 1..1000" + (i % 3 ? "" : " decimals 2"));
        spec.Add("g" + b + ": category north*3 south east west").Add("h" + b + ": category a b c d e f g h");
        spec.Add("s" + b + " = " + x(1) + " + " + x(2)).Add("p" + b + " = " + x(3) + " * " + x(4));
        spec.Add("q" + b + " = " + x(5) + " / " + x(6)).Add("l" + b + " = 2 * " + x(7) + " + 3");
        spec.Add("m" + b + " = " + x(1) + " * " + x(2) + " + " + x(8))
            .Add("n" + b + " = 3 * " + x(9) + " - 7");
        spec.Add("r" + b + " = " + x(10) + " * " + x(3) + " + " + x(4));
        spec.Add("t" + b + " = " + x(8) + " + " + x(9) + " + 5");
    }
    return spec;
}

// A table without relations: `fields` columns of random digits 0 to 9 (the answers of a survey on a scale).
qrgen::TableDescription Digits(uint32_t records, int fields) {
    qrgen::TableDescription spec;
    spec.seed = 1;
    spec.records = records;
    for (int i = 1; i <= fields; ++i) spec.Add("f" + std::to_string(i) + ": number 0..9");
    return spec;
}

// One table per size, read once (blocks < 0: -blocks columns of digits).
CQr2InputResult* LoadTable(uint32_t records, int blocks) {
    static std::map<std::pair<uint32_t, int>, std::unique_ptr<CQr2InputResult>> tables;
    auto& context = tables[{records, blocks}];
    if (context) return context.get();
    context = std::make_unique<CQr2InputResult>();
    std::string error;
    const qrgen::TableDescription spec = blocks < 0 ? Digits(records, -blocks) : Description(records, blocks);
    if (!qrtest::ReadDescribedTable(spec, *context, error)) context.reset();
    return context.get();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_FormulaSampleSearchAndTestPass(benchmark::State& state) {
    CQr2InputResult* table =
        LoadTable(static_cast<uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
    if (!table) {
        state.SkipWithError("the generated table could not be read");
        return;
    }
    CQr2InputResult& context = *table;
    double walk = 0, samplePass = 0, search = 0, testPass = 0, testStep = 0;
    int laws = 0, multiLaws = 0;
    for (auto _ : state) {
        qrtest::FormulaRun run(context);
        CQrQuantityLawContainer container(&context, run.NumericCount());
        container.FindConstantLaws();
        auto t = std::chrono::steady_clock::now();
        run.Pass(0, [](const CQrRecordContext&) { return 1; });
        walk += Seconds(t);
        t = std::chrono::steady_clock::now();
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
        testStep += Seconds(t);
        laws = container.GetSize();
        multiLaws = 0;
        for (int i = 0; i < laws; ++i) multiLaws += QrIsMultiLawType(container.GetLaw(i)->GetType());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sample_pass_ms"] = samplePass / n * 1000;
    state.counters["search_step_ms"] = search / n * 1000;
    state.counters["test_pass_ms"] = testPass / n * 1000;
    state.counters["test_step_ms"] = testStep / n * 1000;
    state.counters["record_walk_ms"] = walk / n * 1000;
    state.counters["laws"] = laws;
    state.counters["three_field_laws"] = multiLaws;
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)) * 2,
                                                         benchmark::Counter::kIsIterationInvariantRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The sample search on a table of many digit columns and no relations: the three-field search meets every
// target in hundreds of millions of ways, and every such candidate has to be refused. Reports the time of
// the first search step (the sample rows' search) and the laws it kept.
void BM_FormulaSearchOfDigitColumns(benchmark::State& state) {
    CQr2InputResult* table = LoadTable(static_cast<uint32_t>(state.range(0)), -static_cast<int>(state.range(1)));
    if (!table) {
        state.SkipWithError("the generated table could not be read");
        return;
    }
    double search = 0;
    int laws = 0;
    for (auto _ : state) {
        qrtest::FormulaRun run(*table);
        CQrQuantityLawContainer container(table, run.NumericCount());
        container.FindConstantLaws();
        run.Pass(0, [&](const CQrRecordContext& r) { return container.AddRecord(r); });
        const auto t = std::chrono::steady_clock::now();
        container.SearchStep(1);
        search += Seconds(t);
        laws = container.GetSize();
    }
    state.counters["search_step_ms"] = search / static_cast<double>(state.iterations()) * 1000;
    state.counters["laws"] = laws;
}

}  // namespace

BENCHMARK(BM_FormulaSearchOfDigitColumns)
    ->ArgNames({"records", "fields"})
    ->Args({200, 40})
    ->Args({200, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_FormulaSampleSearchAndTestPass)
    ->ArgNames({"records", "blocks"})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
