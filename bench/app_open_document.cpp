// The application opening a saved document: the driver analyses a generated table of 1,000,000 records
// (QR_BENCH_RECORDS) with many categorical relations and saves the document with its results; then the real
// application object starts (under Xvfb: run with `xvfb-run -a`) and opens the document the way File Open
// does. Reports the start-up time to an idle main window, and per open the reading time (the document core
// reading the file, measured alone) and the showing time (the rest of the open: the document, its window and
// the idle updates), with the rule counts of the document.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/doc.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

wxIMPLEMENT_APP_NO_MAIN(CQrApp);

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Categories related to each other in many ways (many if-then rules), a few numbers with formulas.
qrgen::TableDescription Description(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 33;
    spec.records = records;
    spec.errorRate = 0.001;
    const char* values = " a b c d e f g h i j k l";
    for (int i = 1; i <= 8; ++i) spec.Add("c" + std::to_string(i) + ": category" + values);
    // Every value of each column fixes a value of the next one.
    for (int i = 1; i < 8; ++i) {
        for (char v = 'a'; v <= 'l'; ++v) {
            const char then = static_cast<char>('a' + (v - 'a' + i) % 12);
            spec.Add("if c" + std::to_string(i) + " = " + v + " then c" + std::to_string(i + 1) + " = " + then);
        }
    }
    spec.Add("x: number 1..1000").Add("y = 2 * x + 3").Add("z: number 1..50");
    return spec;
}

struct SavedDocument {
    std::string table;
    std::string document;
    QrDriverResult result;
};

// The table and the driver's document, made once per process in $TMPDIR and removed at exit.
const SavedDocument& Document() {
    // Never destroyed: the exit handler below still reads the paths.
    static const SavedDocument* saved = [] {
        auto* made = new SavedDocument;
        SavedDocument& s = *made;
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        s.table = (folder / ("qr_bench_open_" + std::to_string(::getpid()) + ".csv")).string();
        s.document = (folder / ("qr_bench_open_" + std::to_string(::getpid()) + ".qnl")).string();
        const char* records = std::getenv("QR_BENCH_RECORDS");
        const unsigned long count = records ? std::max(3UL, std::strtoul(records, nullptr, 10)) : 1000000UL;
        qrgen::WriteTableFiles(Description(static_cast<uint32_t>(count)), s.table, "");
        QrDriverOptions options;
        options.minCases = 5;
        options.saveDocument = s.document;
        s.result = QrRunDriver(s.table, nullptr, options);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(Document().table, ignored);
            std::filesystem::remove(Document().document, ignored);
        });
        return made;
    }();
    return *saved;
}

void PumpUntilIdle() {
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

double g_startupSeconds = 0;

void BM_OpenDocument(benchmark::State& state) {
    const SavedDocument& saved = Document();
    if (saved.result.exitCode != 0) {
        state.SkipWithError(saved.result.error.c_str());
        return;
    }
    CQrApp* app = QrApp();
    // The driver leaves its own profile behind; the application's comes back.
    QrSetProfile(&app->GetProfile());
    RecordingMessageSink sink;
    ScopedMessageSink sinkScope(sink);
    double reading = 0, showing = 0;
    int rules = 0;
    for (auto _ : state) {
        // Reading alone: the document core reads the file.
        auto readStart = Clock::now();
        {
            CQrDoc core(&app->GetProfile());
            if (!core.LoadFromFile(saved.document)) state.SkipWithError("the document was not read");
            rules = core.GetRuleCount();
        }
        const double read = SecondsSince(readStart);
        // The whole open through the application, until the interface is idle.
        auto openStart = Clock::now();
        CQrDocument* doc = app->OpenDocumentFile(saved.document);
        PumpUntilIdle();
        const double open = SecondsSince(openStart);
        if (!doc) state.SkipWithError("the application did not open the document");
        state.SetIterationTime(open);
        reading += read;
        showing += open > read ? open - read : 0;
        app->GetDocManager()->CloseDocuments(true);
        PumpUntilIdle();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["records"] = saved.result.records;
    state.counters["rules"] = rules;
    state.counters["ifthen_rules"] = saved.result.ifThenRules;
    state.counters["formula_rules"] = saved.result.formulaRules;
    state.counters["read_s"] = reading / n;
    state.counters["show_s"] = showing / n;
    state.counters["startup_s"] = g_startupSeconds;
}
BENCHMARK(BM_OpenDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static CMemoryProfile profile;
    CQrApp::UseProfileForTesting(&profile);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(appArgc, appArgv)) {
        fprintf(stderr, "cannot start wxWidgets (run under xvfb-run -a)\n");
        return 1;
    }
    const auto start = Clock::now();
    if (!wxTheApp->CallOnInit()) return 1;
    PumpUntilIdle();
    g_startupSeconds = SecondsSince(start);
    benchmark::RunSpecifiedBenchmarks();
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(true);
    PumpUntilIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
