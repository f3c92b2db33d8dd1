// Printing the deviations with their rules into an RTF file when one rule is broken by every deviation:
// 40,000 deviations (QR_BENCH_DEVIATIONS) of one rule whose list of deviating records holds all of them,
// each record number coloured by its deviation mark, as File > Print writes it with "Print Rules" on.
// Reports the time and the file's size (file_MB); the file goes to $TMPDIR and is removed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/deviation_list.h"
#include "output/print_richview.h"
#include "reports/new_results_print.h"
#include "reports/report_issuing.h"
#include "tests/output/print_fakes.h"
#include "tests/reports/new_results_fakes.h"
#include "tests/support/fake_print_context.h"

namespace {

int Deviations() {
    const char* text = std::getenv("QR_BENCH_DEVIATIONS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 40000;
}

// Every deviation's explanation is the one rule with its list, written by the rule writers.
class OneRuleBrokenByAll : public qrtest::FakeNewResults {
public:
    int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary&) override {
        target.SetWideLines(true);
        target.AppendText("If Name is x then Age is y");
        QrPrintDeviations(target, list, 1);
        target.Flush();
        return 1;
    }
    CQrNewDeviationList list;
};

// The marks as the print command's document gives them: gathered once from the summary.
class SummaryMarks : public CQrRichTextDocument {
public:
    explicit SummaryMarks(const CQrDeviationsSummary& summary) : m_index(summary) {}
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
    int GetDeviationMark(uint32_t record, int field, int valueCode) override {
        return m_index.Mark(record, field, valueCode);
    }

private:
    CQrDeviationMarkIndex m_index;
};

void BM_RtfOfOneRuleBrokenByEveryDeviation(benchmark::State& state) {
    const int count = Deviations();
    qrtest::FakePrintContext context({"Name", "Age"});
    qrtest::RecordingPrintUi ui;
    OneRuleBrokenByAll source;
    source.names = {"Name", "Age"};
    source.marks = {0, 1};
    const int entry = source.list.AddDeviationValue(0, 0.9);
    CQrDeviationsSummary summary;
    for (int i = 1; i <= count; ++i) {
        source.list[entry].AddRecord(static_cast<uint32_t>(i));
        summary.Add(qrtest::Deviation(static_cast<uint32_t>(i), 2.0, 1, 0));
    }
    summary.BuildIndex();
    QrNewResultsPrintJob job;
    job.end = count;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qr-bench-print-" + std::to_string(getpid()) + ".rtf"))
            .string();
    double megabytes = 0;
    for (auto _ : state) {
        SummaryMarks marks(summary);
        CQrNewResultsToRTF target(&context, &marks, path);
        target.m_nMark1 = 1;
        if (QrPrintDeviations(target, source, summary, summary.GetIndex(), job, nullptr) != 1)
            state.SkipWithError("the print failed");
        state.PauseTiming();
        std::error_code error;
        megabytes = static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
        state.ResumeTiming();
    }
    state.counters["file_MB"] = megabytes;
    std::filesystem::remove(path);
}
BENCHMARK(BM_RtfOfOneRuleBrokenByEveryDeviation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
