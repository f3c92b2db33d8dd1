// A run of a large workbook in the application, to its Overview: a genuine .xlsx of 400,000 records of 10
// columns (QR_BENCH_RECORDS; numbers and short texts, 4,000,000 cells; a length with its unit in a column of
// numbers every 100,000 records, read as empty) is analysed by the driver and saved
// as a document, which the real application object (under Xvfb: run with `xvfb-run -a`) opens; then F10 runs
// it again as the user does: the source read, its reading notes collected, the analysis, the reports, until
// the Overview is shown and the interface idle. Reports that time and the process's peak resident memory
// during it, and the reading notes' collection alone (the call the reading makes on its worker), timed
// once more after the run with its own peak.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "bench/window_bench_main.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "document/doc.h"
#include "reports/reading_notes_source.h"
#include "reports/ui/overview_frame.h"
#include "tools/qrdriver/driver_core.h"

wxIMPLEMENT_APP_NO_MAIN(CQrApp);

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS"); 0 where it cannot be read.
double StatusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    return 0;
}

// The peak resident size starts again from the present one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct SavedWorkbook {
    std::string book;
    std::string document;
    QrDriverResult result;
};

// The workbook and the driver's document of it, made once per process in $TMPDIR and removed at exit.
const SavedWorkbook& Workbook() {
    static const SavedWorkbook* saved = [] {
        auto* made = new SavedWorkbook;
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string stem = "qr_bench_workbook_" + std::to_string(::getpid());
        made->book = (folder / (stem + ".xlsx")).string();
        made->document = (folder / (stem + ".qnl")).string();
        const char* count = std::getenv("QR_BENCH_RECORDS");
        const auto records =
            static_cast<lxw_row_t>(count ? std::max(3ul, std::strtoul(count, nullptr, 10)) : 400000);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(made->book.c_str(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
        static const char* const kTexts[] = {"Oslo", "Bergen", "Molde", "Kiel", "Ulm", "Bonn", "AB", "CDE"};
        for (lxw_col_t c = 0; c < 10; ++c)
            worksheet_write_string(ws, 0, c, ("F" + std::to_string(c)).c_str(), nullptr);
        uint32_t seed = 7;
        for (lxw_row_t r = 1; r <= records; ++r)
            for (lxw_col_t c = 0; c < 10; ++c) {
                seed = seed * 1103515245u + 12345u;
                if (c % 3 == 0)
                    worksheet_write_string(ws, r, c, kTexts[(seed >> 16) % 8], nullptr);
                else if (c == 1 && r % 100000 == 7)
                    worksheet_write_string(ws, r, c, "5.9 cm", nullptr);
                else
                    worksheet_write_number(ws, r, c, ((seed >> 8) % 100000) / 100.0, nullptr);
            }
        if (workbook_close(wb) != LXW_NO_ERROR) {
            made->result.exitCode = 1;
            made->result.error = "the workbook was not written";
            return made;
        }
        QrDriverOptions driver;
        driver.thresholds[QrThreshold::MaxConditions] = 1;
        driver.saveDocument = made->document;
        made->result = QrRunDriver(made->book, nullptr, driver);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(Workbook().book, ignored);
            std::filesystem::remove(Workbook().document, ignored);
        });
        return made;
    }();
    return *saved;
}

void BM_WorkbookRunToOverview(benchmark::State& state) {
    const SavedWorkbook& saved = Workbook();
    if (saved.result.exitCode != 0) {
        state.SkipWithError(saved.result.error.c_str());
        return;
    }
    CQrApp* app = QrApp();
    QrEnvironment::Process().profile.Set(&app->GetProfile());
    RecordingMessageSink sink;
    ScopedMessageSink sinkScope(sink);
    double before = 0, peak = 0, notesSeconds = 0, notesPeak = 0;
    size_t emptied = 0, notes = 0, runEmptied = 0;
    for (auto _ : state) {
        CQrDocument* doc = app->OpenDocumentFile(saved.document);
        QrPumpUntilIdle();
        auto* input = doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
        if (!input) {
            state.SkipWithError("the application did not open the document");
            return;
        }
        before = StatusMegabytes("VmRSS");
        ResetPeak();
        const auto start = Clock::now();
        wxCommandEvent f10(wxEVT_MENU, qrcmd::WxId(qrinput::kIssueReports));
        input->ProcessEvent(f10);
        QrPumpUntilIdle();
        state.SetIterationTime(SecondsSince(start));
        peak = StatusMegabytes("VmHWM");
        if (!QrFindOverviewFrame(*doc) || !QrFindOverviewFrame(*doc)->IsShown())
            state.SkipWithError("no Overview was shown");
        // The run read the source and collected its notes as it did.
        const CQrDoc& core = doc->Core();
        if (core.GetReadingCount() == 0 || core.ReadingNotes().reading != core.GetReadingCount())
            state.SkipWithError("the run collected no reading notes");
        runEmptied = core.ReadingNotes().emptied.size();
        // The collection alone, as the reading calls it.
        const double rss = StatusMegabytes("VmRSS");
        ResetPeak();
        const auto notesStart = Clock::now();
        const QrReadingNotes collected = QrCollectReadingNotes(doc->Core().GetContext());
        emptied = collected.emptied.size();
        notes = collected.notes.size();
        notesSeconds = SecondsSince(notesStart);
        notesPeak = StatusMegabytes("VmHWM") - rss;
        doc->Modify(false);
        app->GetDocManager()->CloseDocuments(true);
        QrPumpUntilIdle();
    }
    state.counters["records"] = saved.result.records;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_MB"] = peak;
    state.counters["notes_s"] = notesSeconds;
    state.counters["notes_extra_peak_MB"] = notesPeak;
    state.counters["emptied"] = static_cast<double>(emptied);
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["run_emptied"] = static_cast<double>(runEmptied);
}
BENCHMARK(BM_WorkbookRunToOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    static CMemoryProfile profile;
    QrEnvironment::Process().profile.Set(&profile);
    QrEndModalDialogs endDialogs;
    endDialogs.Register();
    return QrRunWindowBenchmarks(argc, argv, QrPumpUntilIdle, [] {
        if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(true);
        QrPumpUntilIdle();
    });
}
