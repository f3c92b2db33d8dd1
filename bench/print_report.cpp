// Writing a 100,000-line rule report through the print interface: into the string target (the whole report
// kept in its buffer) and into a text file (written section by section), with the field index of 50 fields.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/field.h"
#include "output/printtofile.h"
#include "tests/support/fake_print_context.h"

namespace {

// Fifty text fields, Field0 to Field49.
struct BenchContext : qrtest::FakePrintContext {
    BenchContext() : FakePrintContext(Names(), NumberFormat::kAsSet) {}
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < 50; ++i) names.push_back("Field" + std::to_string(i));
        return names;
    }
};

// 25,000 rules of four lines each.
void WriteRules(CQrPrintInfo& t, BenchContext& c) {
    t.ReserveLines(100000);
    t.BeginDocument();
    for (int rule = 0; rule < 25000; ++rule) {
        const CQrField& a = c.Field(static_cast<size_t>(rule % 50));
        const CQrField& b = c.Field(static_cast<size_t>((rule * 7 + 3) % 50));
        t.BeginItem(nullptr);
        t.AppendInt(t.NextItemNumber()).AppendText(")").AppendBreak(0).AppendText("If ");
        t.AppendText(t.ItalicOn()).AppendCString(a.GetName()).AppendText(t.ItalicOff()).AppendText(" is x");
        t.AppendBreak(1).AppendBreak(0).AppendText("Then ").AppendCString(b.GetName()).AppendText(" is y");
        t.AppendBreak(1)
            .AppendBreak(0)
            .AppendText("Rule's probability: ")
            .SetPrecision(2)
            .AppendDouble(0.875);
        t.AppendBreak(1).AppendBreak(1);
        t.AddRuleToIndex(a);
        t.AddRuleToIndex(b);
        t.EndItem();
        if (rule % 100 == 99) t.FlushBlock();
    }
    t.EndDocument();
    t.Flush();
    t.GetIndex().Print(t);
}

void BM_StringTarget(benchmark::State& state) {
    BenchContext context;
    for (auto _ : state) {
        CQrPrintToString target(&context);
        WriteRules(target, context);
        benchmark::DoNotOptimize(target.GetText().size());
    }
}
BENCHMARK(BM_StringTarget)->Unit(benchmark::kMillisecond);

void BM_TextFileTarget(benchmark::State& state) {
    BenchContext context;
    const std::string path = (std::filesystem::temp_directory_path() / "qr_bench_print_report.txt").string();
    for (auto _ : state) {
        CQrPrintToFile target(&context, path);
        WriteRules(target, context);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_TextFileTarget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
