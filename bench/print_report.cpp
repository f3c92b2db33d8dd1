// Writing a 100,000-line rule report through the print interface: into the string target (the whole report
// kept in its buffer) and into a text file (written section by section), with the field index of 50 fields.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/field.h"
#include "output/printtofile.h"

namespace {

class BenchContext : public CQrPrintContext {
public:
    BenchContext() {
        for (int i = 0; i < 50; ++i)
            fields.push_back(
                std::make_unique<CQrField>("Field" + std::to_string(i), i, QrOriginText, 0, 1, 1));
    }
    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    CQrPrintProgress* GetPrintProgress() const override { return nullptr; }
    std::vector<std::unique_ptr<CQrField>> fields;
};

// 25,000 rules of four lines each.
void WriteRules(CQrPrintInfo& t, BenchContext& c) {
    t.ReserveLines(100000);
    t.BeginDocument();
    for (int rule = 0; rule < 25000; ++rule) {
        const CQrField& a = *c.fields[static_cast<size_t>(rule % 50)];
        const CQrField& b = *c.fields[static_cast<size_t>((rule * 7 + 3) % 50)];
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
