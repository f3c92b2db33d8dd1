// The report pane under load: an RTF report of 10,000, 40,000 and 100,000 lines with about five style runs
// per line is parsed, loaded into the model and the widget and painted once (time, and the resident memory
// after the load); a report of about 10 MB of text with 1,000,000 runs (load and first paint, memory,
// find-next over the whole text); and 10,000 single-range restyles on a 40,000-line pane. The parse alone is
// measured beside them so the widget's share shows.
//
// Needs a display: run under xvfb-run -a.
#include <benchmark/benchmark.h>
#include <wx/wx.h>

#include <fstream>
#include <map>
#include <string>

#include "bench/window_bench_main.h"
#include "common/richtext_rtf.h"
#include "common/ui/richedit_view.h"
#include "output/print_richview.h"
#include "tests/support/fake_print_context.h"

namespace {

qrtest::FakePrintContext g_context(std::vector<std::string>{},
                                   qrtest::FakePrintContext::NumberFormat::kAsSet);

// Keeps what a view target would load into its pane.
class StringTarget : public CQrPrintToRichEditView {
public:
    StringTarget() : CQrPrintToRichEditView(&g_context, nullptr) {}
    CQrRichTextPane* GetTargetView() override { return nullptr; }
    void WriteText(const std::string& text) override { rtf += text; }
    std::string rtf;
};

// A rule report of the given lines.
const std::string& Report(int lines) {
    static std::map<int, std::string> cache;
    std::string& rtf = cache[lines];
    if (!rtf.empty()) return rtf;
    StringTarget target;
    target.GetTabStops() = {450, 3510};
    target.BeginDocument();
    // Five runs a line: bold number, plain, italic name, plain, red list (with its line end).
    for (int i = 1; i <= lines; ++i) {
        target.AppendText(target.BoldOn()).AppendInt(i).AppendText(target.BoldOff());
        target.AppendText(") If ")
            .AppendText(target.ItalicOn())
            .AppendCString("Field_" + std::to_string(i % 97));
        target.AppendText(target.ItalicOff()).AppendText(" is ").AppendInt(i * 13 % 1000).AppendBreak(0);
        target.AppendText(target.ColourOnCode()).AppendText("records ").AppendInt(i + 7).AppendBreak(1);
        target.AppendText(target.ColourOffCode());
    }
    target.EndDocument();
    target.Flush();
    rtf = std::move(target.rtf);
    return rtf;
}

long ResidentKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

struct PaneWindow {
    PaneWindow() {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        view = new COrvRichEditView(frame);
        document.pane = view;
        frame->Show();
        wxTheApp->Yield(true);
    }
    ~PaneWindow() {
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    // Through the rules-view target, as a report reaches its pane: parse, model, widget, report font.
    void Load(const std::string& rtf) {
        CQrPrintToRulesView target(&g_context, &document);
        target.BeginOutput();
        target.WriteText(rtf);
        target.EndOutput();
        view->GetRichEditCtrl()->Refresh();
        view->GetRichEditCtrl()->Update();  // the first paint
    }
    struct Document : CQrRichTextDocument {
        CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return pane; }
        CQrRichTextPane* pane = nullptr;
    };
    wxFrame* frame;
    COrvRichEditView* view;
    Document document;
};

void BM_ParseOnly(benchmark::State& state) {
    const std::string& rtf = Report(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(RtfSubsetReader::Parse(rtf));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PaneLoad(benchmark::State& state) {
    const std::string& rtf = Report(static_cast<int>(state.range(0)));
    PaneWindow window;
    for (auto _ : state) window.Load(rtf);
    state.counters["runs"] = static_cast<double>(window.view->GetReportText().RunCount());
    state.counters["rss_MiB"] = static_cast<double>(ResidentKiB("VmRSS:")) / 1024.0;
}
BENCHMARK(BM_PaneLoad)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A report of about 10 MB of text (15 MB of RTF) with about 1,000,000 style runs.
void BM_BigReportLoad(benchmark::State& state) {
    const std::string& rtf = Report(200000);
    PaneWindow window;
    for (auto _ : state) window.Load(rtf);
    state.counters["rtf_MB"] = static_cast<double>(rtf.size()) / 1e6;
    state.counters["text_MB"] = static_cast<double>(window.view->GetReportText().GetLength()) / 1e6;
    state.counters["runs"] = static_cast<double>(window.view->GetReportText().RunCount());
    state.counters["rss_MiB"] = static_cast<double>(ResidentKiB("VmRSS:")) / 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(ResidentKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_BigReportLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BigReportFindNext(benchmark::State& state) {
    PaneWindow window;
    window.Load(Report(200000));
    ReportText& text = window.view->GetReportText();
    for (auto _ : state) {
        text.SetSel(0, 0);
        // The last line's list: found after a walk over the whole text.
        benchmark::DoNotOptimize(window.view->FindAndSelect("records 200007", false, false, true));
    }
}
BENCHMARK(BM_BigReportFindNext)->Unit(benchmark::kMillisecond);

void BM_Restyle10000Ranges(benchmark::State& state) {
    PaneWindow window;
    window.Load(Report(40000));
    ReportText& text = window.view->GetReportText();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            const size_t start = static_cast<size_t>(text.LineIndex(i * 4 + 1));
            text.SetRangeTextColor(start, start + 6, (i & 1) ? QrRgb(0, 100, 0) : QrRgb(200, 0, 0));
        }
        window.view->GetRichEditCtrl()->Update();
    }
}
BENCHMARK(BM_Restyle10000Ranges)->Unit(benchmark::kMillisecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    return QrRunWindowBenchmarks(argc, argv);
}
