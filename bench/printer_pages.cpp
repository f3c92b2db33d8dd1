// A 10,000-line rule report with a chart every 20 rules through the printer target: the page layout alone
// (Pango metrics, widths cached per style and text) and the layout with the replay onto a PDF surface, in
// pages per second. Run under a display (xvfb-run): the charts draw through a wx device context.
#include "output/ui/printer_pages.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/canvas.h"
#include "common/services.h"
#include "output/output_services.h"
#include "output/print_printer.h"
#include "tests/support/fake_print_context.h"
#include "tests/support/shared_services.h"

namespace {

// Twenty glossary slots, the report in DejaVu Sans.
struct BenchContext : qrtest::FakePrintContext {
    // No field names are passed, since WriteReport spells its field names out as plain text and
    // needs only the count set below.
    BenchContext() : FakePrintContext(std::vector<std::string>{}, NumberFormat::kAsSet) {
        fieldCount = 20;
        // The same face as the one given to QrPangoTextMetrics in both benchmarks, so the text is
        // measured in the font that the report names.
        fontFace = "DejaVu Sans";
    }
};

// 2,000 rules of five lines (10,000 lines), with 100 chart slots.
void WriteReport(CQrPrintToPrinter& t) {
    t.BeginOutput();
    t.AppendText("Rule report of the benchmark");
    t.EndHeading();
    // An empty chart is enough: the painter installed by InstallChart reads neither the chart info
    // nor the values, only the slot.
    CZhRulePillarsInfo chart(nullptr, nullptr);
    for (int rule = 0; rule < 2000; ++rule) {
        t.AppendText(t.BoldOn()).AppendInt(rule + 1).AppendText(")").AppendText(t.BoldOff()).AppendBreak(0);
        t.AppendText("If ").AppendText(t.ItalicOn()).AppendText("Field" + std::to_string(rule % 20));
        t.AppendText(t.ItalicOff()).AppendText(" is between 10 and 20").AppendBreak(1);
        // The Then field differs from the If field in each rule: the two numbers are 6 * rule + 3
        // apart, which is odd and so no multiple of 20. Rule 0 pairs Field0 with Field3, rule 1
        // Field1 with Field10.
        t.AppendBreak(0).AppendText("Then ").AppendText("Field" + std::to_string((rule * 7 + 3) % 20));
        t.AppendText(" is \"Category ").AppendInt(rule % 9).AppendText("\"").AppendBreak(1);
        t.AppendBreak(0)
            .AppendText("Rule's probability: ")
            .SetPrecision(2)
            .AppendDouble(0.875)
            .AppendBreak(1);
        t.AppendBreak(0).AppendText("Number of cases: ").AppendInt(100 + rule % 50).AppendBreak(1);
        t.AppendBreak(1);
        t.FlushBlock();
        // The first chart follows rule index 19 and the last one index 1999, which gives the 100
        // slots. The rule's text is flushed before, so the chart comes after it.
        if (rule % 20 == 19) t.PrintRuleGraph(chart, nullptr);
    }
}

int g_chartsDrawn = 0;

void InstallChart() {
    // Static because the services are given the painter's address, which must stay valid after
    // this function returns.
    static const QrRuleChartPainter painter = [](QrCanvas& canvas, const QrRect& slot,
                                                 const CZhRulePillarsInfo&, const QrRuleChartValues&) {
        ++g_chartsDrawn;
        canvas.SetPen(QrPen{});
        canvas.DrawRectangle(slot);
        // Five bars share six equal steps, so the bottom sixth stays free. In a slot 700 wide and
        // 300 high a step is 50: the first bar is 100 wide and runs from 4 to 50 below the top,
        // the fifth is 500 wide and runs from 204 to 250.
        const int bar = slot.Height() / 6;
        for (int i = 0; i < 5; ++i)
            canvas.FillRect({slot.left + 10, slot.top + bar * i + 4,
                             slot.left + 10 + (i + 1) * slot.Width() / 7, slot.top + bar * (i + 1)},
                            QrBrush{{60, 60, 160}, QrBrushStyle::Solid});
    };
    QrOutputServices::Of(qrtest::Services()).ruleChartPainter.Set(&painter);
}

// Shared by both benchmarks, so that their page counts and rates can be compared.
const QrPaperLayout kLetter{850, 1100, 50, 50, 50, 50};

// Passes no replay, so the time is that of the layout. Target and metrics are built anew in each
// iteration, which therefore lays out the whole report from its first page.
void BM_PrinterLayout(benchmark::State& state) {
    BenchContext context;
    int pages = 0;
    for (auto _ : state) {
        CQrPrintToPrinter target(&context, std::make_unique<QrPangoTextMetrics>("DejaVu Sans", 100), kLetter,
                                 nullptr, "PDF");
        WriteReport(target);
        target.EndOutput();
        // Read after EndOutput has finished the report, and inside the loop because the target
        // ends with the iteration.
        pages = target.GetPageNumber();
    }
    state.counters["pages"] = pages;
    // The counter gets the pages of all iterations and kIsRate divides them by the measured time:
    // 200 pages in 10 iterations taking 4 seconds give 500 pages per second.
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrinterLayout)->Unit(benchmark::kMillisecond);

void BM_PrinterLayoutAndPdf(benchmark::State& state) {
    InstallChart();
    BenchContext context;
    const std::string path = (std::filesystem::temp_directory_path() / "quarnel-bench-printer.pdf").string();
    int pages = 0;
    for (auto _ : state) {
        // Differs from BM_PrinterLayout in the replay, which writes to the same path in every
        // iteration.
        CQrPrintToPrinter target(&context, std::make_unique<QrPangoTextMetrics>("DejaVu Sans", 100), kLetter,
                                 std::make_unique<QrPdfReplay>(path), "PDF");
        WriteReport(target);
        if (!target.EndOutput()) state.SkipWithError("the PDF was not written");
        pages = target.GetPageNumber();
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["charts_drawn"] =
        static_cast<double>(g_chartsDrawn) / static_cast<double>(state.iterations());
    // The size is that of the last iteration's file, so it must be read before the file is
    // removed.
    state.counters["pdf_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    std::filesystem::remove(path);
    QrOutputServices::Of(qrtest::Services()).ruleChartPainter.Set(nullptr);
}
BENCHMARK(BM_PrinterLayoutAndPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Lives until main returns, so the toolkit is up for every benchmark; this is why main is
    // written out here instead of using BENCHMARK_MAIN.
    wxInitializer wx(argc, argv);  // the charts' wx device context needs the toolkit
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
