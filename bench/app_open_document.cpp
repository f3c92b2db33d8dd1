// The application opening a saved document: the driver analyses a generated table of 1,000,000 records
// (QR_BENCH_RECORDS) and saves the document with its results; then the real application object starts
// (under Xvfb: run with `xvfb-run -a`) and opens the document the way File Open does. Reports the start-up
// time to an idle main window, and per open the reading time (the document core reading the file, measured
// alone) and the showing time (the rest of the open: the document, its window and the idle updates), with
// the rule counts of the document.
//
// The table has about 100,000 if-then rules: 50 category columns (QR_BENCH_COLUMNS) of 40 values each, every
// column a one-to-one function of the first one, so each value of each column fixes the value of every
// other column: columns x (columns - 1) x values single-condition rules, 98,000 with the defaults.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/docview.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/environment.h"
#include "document/doc.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "bench/window_bench_main.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

wxIMPLEMENT_APP_NO_MAIN(CQrApp);

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int EnvCount(const char* name, unsigned long fallback, unsigned long least) {
    const char* text = std::getenv(name);
    return static_cast<int>(text ? std::max(least, std::strtoul(text, nullptr, 10)) : fallback);
}

// Categories that all determine each other (many if-then rules), a few numbers with a formula.
qrgen::TableDescription Description(uint32_t records, int columns, int values) {
    qrgen::TableDescription spec;
    spec.seed = 33;
    spec.records = records;
    spec.errorRate = 0.0005;
    auto value = [](int v) {
        char text[16];
        std::snprintf(text, sizeof text, "v%02d", v);
        return std::string(text);
    };
    std::string all;
    for (int v = 0; v < values; ++v) all += " " + value(v);
    for (int c = 1; c <= columns; ++c) spec.Add("c" + std::to_string(c) + ": category" + all);
    // Column c takes value (v + c) mod values where the first column has value v.
    for (int c = 2; c <= columns; ++c) {
        for (int v = 0; v < values; ++v)
            spec.Add("if c1 = " + value(v) + " then c" + std::to_string(c) + " = " + value((v + c) % values));
    }
    spec.Add("x: number 1..1000").Add("y = 2 * x + 3");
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
        const int records = EnvCount("QR_BENCH_RECORDS", 1000000, 3);
        const int columns = EnvCount("QR_BENCH_COLUMNS", 50, 2);
        const int values = EnvCount("QR_BENCH_VALUES", 40, 2);
        qrgen::WriteTableFiles(Description(static_cast<uint32_t>(records), columns, values), s.table, "");
        QrDriverOptions options;
        options.thresholds[QrThreshold::MinCases] = 5;
        // The planted rules have one condition (more only multiply the search); each column pair sees the
        // errors of both columns, so the probability is set below the large-table default.
        options.thresholds[QrThreshold::MaxConditions] = 1;
        options.thresholds[QrThreshold::Probability] = 0.99;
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

double g_startupSeconds = 0;

void BM_OpenDocument(benchmark::State& state) {
    const SavedDocument& saved = Document();
    if (saved.result.exitCode != 0) {
        state.SkipWithError(saved.result.error.c_str());
        return;
    }
    CQrApp* app = QrApp();
    // The driver leaves its own profile behind; the application's comes back.
    QrEnvironment::Process().profile.Set(&app->GetProfile());
    RecordingMessageSink sink;
    ScopedMessageSink sinkScope(sink);
    double reading = 0, showing = 0;
    int rules = 0;
    for (auto _ : state) {
        // Reading alone: the document core reads the file.
        auto readStart = Clock::now();
        {
            CQrDoc core(app->Services(), &app->GetProfile());
            if (!core.LoadFromFile(saved.document)) state.SkipWithError("the document was not read");
            rules = core.GetRuleCount();
        }
        const double read = SecondsSince(readStart);
        // The whole open through the application, until the interface is idle.
        auto openStart = Clock::now();
        CQrDocument* doc = app->OpenDocumentFile(saved.document);
        QrPumpUntilIdle();
        const double open = SecondsSince(openStart);
        if (!doc) state.SkipWithError("the application did not open the document");
        state.SetIterationTime(open);
        reading += read;
        showing += open > read ? open - read : 0;
        app->GetDocManager()->CloseDocuments(true);
        QrPumpUntilIdle();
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
BENCHMARK(BM_OpenDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    static CMemoryProfile profile;
    QrEnvironment::Process().profile.Set(&profile);  // the application works with it
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(appArgc, appArgv)) {
        fprintf(stderr, "cannot start wxWidgets (run under xvfb-run -a)\n");
        return 1;
    }
    QrEndModalDialogs endDialogs;
    endDialogs.Register();
    const auto start = Clock::now();
    if (!wxTheApp->CallOnInit()) return 1;
    QrPumpUntilIdle();
    g_startupSeconds = SecondsSince(start);
    benchmark::RunSpecifiedBenchmarks();
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(true);
    QrPumpUntilIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
