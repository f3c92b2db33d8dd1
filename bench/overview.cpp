// The Overview's work for one refresh: a categorical field of 16,000 classes (random texts and counts)
// sorted by value, by number of cases and in the collected order, its list lines read, its graph's 200 bars
// laid out and drawn on a recording canvas, its block written through the string target; and the field
// order of a table of 500 fields by level of uniformity and by name; the printed Overview of 50 fields of
// 200 classes with their graphs (laid out, not drawn), and the results database rows of 500 fields.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "reports/overview_output.h"
#include "common/recording_canvas.h"
#include "input/input_result.h"
#include "model/field_services.h"
#include "output/printtofile.h"
#include "reports/overview_graph.h"
#include "reports/overview_model.h"

namespace {

class BenchSource : public CQrOverviewSource {
public:
    struct Field {
        std::string name;
        std::vector<uint32_t> counts;
        std::vector<std::string> texts;
    };
    std::vector<Field> fields;
    uint32_t records = 0;

    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    std::string GetFieldName(int f) const override { return fields[f].name; }
    int GetFieldKind(int) const override { return QrKindCategorical; }
    uint32_t GetClassCount(int f) const override { return static_cast<uint32_t>(fields[f].counts.size()); }
    void GetClassLine(int f, int i, uint32_t& count, std::string& text) const override {
        count = fields[f].counts[i];
        text = fields[f].texts[i];
    }
    QrClassSortValue GetClassSortValue(int f, int i) const override {
        return {false, false, fields[f].texts[i], 0};
    }
    // As the context computes it: one pass over the field's classes.
    int32_t GetUniformityLevel(int f) const override {
        double sum = 0;
        uint32_t k = 0;
        for (const uint32_t c : fields[f].counts) {
            if (c < 20) continue;
            sum += static_cast<double>(c) * c;
            ++k;
        }
        return k == 0 || records == 0 ? 0 : static_cast<int32_t>(sum / k / records + 0.5);
    }
    int GetMeanClass(int) const override { return -1; }
    bool GetStatisticsTexts(int, std::string&, std::string&) const override { return false; }
    uint32_t GetRecordCount() const override { return records; }
    uint32_t GetMinCases() const override { return 20; }
    double GetReferenceLevel() const override { return 1.1; }
};

// `fields` fields of `classes` classes each, random texts of 6 to 12 letters and counts of 1 to 60.
BenchSource MakeSource(int fields, int classes) {
    BenchSource source;
    std::mt19937 random(7);
    for (int f = 0; f < fields; ++f) {
        BenchSource::Field field;
        field.name = "Field" + std::to_string(random() % 100000);
        for (int c = 0; c < classes; ++c) {
            std::string text(6 + random() % 7, 'a');
            for (char& ch : text) ch = static_cast<char>('a' + random() % 26);
            field.texts.push_back(text);
            field.counts.push_back(1 + random() % 60);
            source.records += f == 0 ? field.counts.back() : 0;
        }
        source.fields.push_back(std::move(field));
    }
    return source;
}

void SortClasses(benchmark::State& state, int key) {
    const BenchSource source = MakeSource(1, 16'000);
    CQrTrendRptSorter sorter;
    for (auto _ : state) {
        sorter.SortValues(source, 0, {key});
        benchmark::DoNotOptimize(sorter.Items().data());
    }
}
BENCHMARK_CAPTURE(SortClasses, by_value, qroverview::kKeyValue)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortClasses, by_cases, qroverview::kKeyCases)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortClasses, collected_order, qroverview::kKeyNone)->Unit(benchmark::kMillisecond);

// What the list pane reads of the lines it shows: a page of 40 lines (the list is virtual).
void ListPage(benchmark::State& state) {
    const BenchSource source = MakeSource(1, 16'000);
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 0, {qroverview::kKeyValue});
    for (auto _ : state) {
        size_t length = 0;
        uint32_t count = 0;
        std::string text;
        for (int i = 8000; i < 8040; ++i) {
            source.GetClassLine(0, sorter.GetItem(i), count, text);
            length += text.size() + QrOverviewPercentText(count, source.records).size();
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(ListPage)->Unit(benchmark::kMicrosecond);

void GraphPaint(benchmark::State& state) {
    const BenchSource source = MakeSource(1, 16'000);
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 0, {qroverview::kKeyValue});
    const CQrBarGraphLayout layout({0, 0, 10'000, 400});
    for (auto _ : state) {
        CQrTrendGraphData data;
        data.SetField(source, 0);
        QrRecordingCanvas canvas({0, 0, 10'000, 400});
        layout.Draw(canvas, data, sorter.Items(), -1, {200, 200, 200}, {255, 255, 255}, {0, 0, 0}, 11);
        benchmark::DoNotOptimize(canvas.Calls().size());
    }
}
BENCHMARK(GraphPaint)->Unit(benchmark::kMillisecond);

void FieldBlock(benchmark::State& state) {
    const BenchSource source = MakeSource(1, 16'000);
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 0, {qroverview::kKeyValue});
    for (auto _ : state) {
        CQrPrintToString target(nullptr);
        QrWriteFieldOverview(source, 0, sorter, target, 1);
        benchmark::DoNotOptimize(target.GetText().size());
    }
}
BENCHMARK(FieldBlock)->Unit(benchmark::kMillisecond);

void SortFields(benchmark::State& state, int key) {
    const BenchSource source = MakeSource(500, 40);
    CQrOverviewIndexModel index;
    for (auto _ : state) {
        index.SetSortChoice(source, key);
        benchmark::DoNotOptimize(index.GetCurrentField());
    }
}
BENCHMARK_CAPTURE(SortFields, by_level, qroverview::kKeyLevel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortFields, by_name, qroverview::kKeyFieldName)->Unit(benchmark::kMillisecond);

// Fixed widths: the layout's cost without a font engine.
class FixedMetrics : public QrTextMetrics {
public:
    int TextWidth(const std::string& text, int) override { return static_cast<int>(text.size()) * 8; }
    int LineHeight() override { return 17; }
};

class PrinterOutput : public CQrOverviewOutput {
public:
    using CQrOverviewOutput::CQrOverviewOutput;

protected:
    std::unique_ptr<CQrTrendRptToPrinter> MakePrinterTarget() override {
        return std::make_unique<CQrTrendRptToPrinter>(&PrintContext(), std::make_unique<FixedMetrics>(),
                                                      QrPaperLayout{}, nullptr);
    }
};

void PrintedOverview(benchmark::State& state) {
    const BenchSource source = MakeSource(50, 200);
    CQr2InputResult context;
    CQrTrendRptSorter fields;
    fields.SortFields(source, {qroverview::kKeyLevel});
    for (auto _ : state) {
        PrinterOutput output(context, source);
        context.ReportWords()[kWordIntroduction] = 1;
        benchmark::DoNotOptimize(output.Write(QrTargetPrinter, 0, 50, fields.Items(), 0, "", "Heading"));
    }
}
BENCHMARK(PrintedOverview)->Unit(benchmark::kMillisecond);

void DatabaseRows(benchmark::State& state) {
    const BenchSource source = MakeSource(500, 40);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QrOverviewFieldRows(source).size());
        benchmark::DoNotOptimize(QrOverviewTrendRows(source).size());
    }
}
BENCHMARK(DatabaseRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
