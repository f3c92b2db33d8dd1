// The record windows on big sources: View Data's opening and "Last" (the window moved to the end, its batches
// read until the last record is selected) and the record browser showing records at random, over a text
// table and a SQLite table through ODBC of 1,000,000 records each (QR_BENCH_RECORDS), both written once to
// a folder in $TMPDIR; and the generic list window with 1,000 columns x 100 rows filled and painted.
// The text reader goes straight to the records asked for; the ODBC reader fetches them by number from a
// scrollable cursor (its first such move runs the statement with that cursor). "odbc walk" forbids the
// scrolling, as for a driver without it: a move back runs the forward-only statement again and walks to
// the record (the time grows with the record number). The ODBC figures are of one run each: the first
// move out of order pays for the cursor, as it does in the program after the analysis read the table.
//
// Needs a display: run under xvfb-run -a.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/window_bench_main.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "database/database_services.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/odbc_reader.h"
#include "database/odbc/related_tables_odbc.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "input/record_browser_model.h"
#include "input/record_source.h"
#include "input/view_data_model.h"
#include "reports/ui/view_data_dlg.h"
#include "tests/support/csv_table.h"
#include "tests/support/shared_services.h"

namespace {

uint64_t RecordCount() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    const uint64_t count = n ? std::strtoull(n, nullptr, 10) : 1000000;
    return count < 3 ? 3 : count > 10000000 ? 10000000 : count;
}

// The two tables, written once; the folder goes when the program ends.
struct Tables {
    Tables() {
        dir = std::filesystem::temp_directory_path() / ("qr_bench_records_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const uint64_t n = RecordCount();
        {
            std::ofstream out(dir / "t.csv");
            out << "Id,Code,Amount,Note\n";
            for (uint64_t i = 1; i <= n; ++i)
                out << i << ",C" << (i * 7919 % 1000) << ',' << (i % 977) << ".5,note " << (i % 300) << '\n';
        }
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        std::ofstream(dir / "odbc.ini")
            << "[lite]\nDriver=SQLite3\nDatabase=" << (dir / "t.db").string() << "\n";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        sqlite3* db = nullptr;
        sqlite3_open((dir / "t.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(id integer, code varchar(10), amount double precision, note text)",
                     nullptr, nullptr, nullptr);
        const std::string rows = "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                                 std::to_string(n) +
                                 ") INSERT INTO t SELECT i, 'C' || ((i * 7919) % 1000), (i % 977) + 0.5, "
                                 "'note ' || (i % 300) FROM s";
        sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Tables() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

Tables& Files() {
    static Tables tables;
    return tables;
}

RecordingMessageSink g_sink;

std::unique_ptr<CQr2InputResult> g_csvContext;
std::unique_ptr<CQr2InputResult> g_odbcContext;
std::unique_ptr<CQr2InputResult> g_odbcWalkContext;

// The text table read into an analysis context once.
CQr2InputResult* CsvContext() {
    std::unique_ptr<CQr2InputResult>& context = g_csvContext;
    if (!context) {
        context = std::make_unique<CQr2InputResult>(qrtest::Services());
        std::string error;
        if (!qrtest::ReadCsvTable((Files().dir / "t.csv").string(), *context, error)) context.reset();
    }
    return context.get();
}

// The table read through ODBC into a context once per kind (1: scrolling, 2: walking), each with a reader
// of its own, so the walking one never opened a scrollable cursor.
CQr2InputResult* OdbcContext(bool walk) {
    std::unique_ptr<CQr2InputResult>& context = walk ? g_odbcWalkContext : g_odbcContext;
    static bool tried[2] = {false, false};
    if (!tried[walk]) {
        tried[walk] = true;
        Files();
        QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
        auto tables = std::make_unique<COdbcRelatedTableList>();
        tables->Open("lite", {"t"}, "DSN=lite;");
        context = std::make_unique<CQr2InputResult>(qrtest::Services());
        context->SetRelatedTables(std::move(tables));
        if (!context->OpenDataSource("lite", QrSourceOdbc) || !context->ReadSourceWithProgress())
            context.reset();
    }
    return context.get();
}

CQr2InputResult* ContextOf(int64_t kind) {
    return kind == 0 ? CsvContext() : OdbcContext(kind == 2);
}

const char* LabelOf(int64_t kind) {
    return kind == 0 ? "text" : kind == 1 ? "odbc" : "odbc walk";
}

// Forbids the ODBC scrolling while a "walk" benchmark runs.
struct WalkOnly : QrServiceValueScope<bool> {
    explicit WalkOnly(int64_t kind)
        : QrServiceValueScope(QrDatabaseServices::Of(qrtest::Services()).odbcScrollingRefused, kind == 2) {
    }
};

// View Data opened, then "Last" and the timer's batches until the last record is selected.
void BM_ViewDataOpenAndLast(benchmark::State& state) {
    const WalkOnly walk(state.range(0));
    CQr2InputResult* context = ContextOf(state.range(0));
    if (!context) return state.SkipWithError("the table could not be read");
    CQrContextRecordSource source(*context);
    for (auto _ : state) {
        CQrViewDataModel model(source);
        model.Open();
        model.Move(CQrViewDataModel::kLast);
        while (model.GetLineToSelect() < 0) model.OnTimer();
        benchmark::DoNotOptimize(model.GetLine(model.GetLineToSelect()));
    }
    state.SetLabel(LabelOf(state.range(0)));
}
BENCHMARK(BM_ViewDataOpenAndLast)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewDataOpenAndLast)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The browser shows records at random, each in the same layout (values rewritten in place): 1,000 of the
// text table, 20 through ODBC (walking, a forward-only statement runs again for every step back).
void BM_BrowserRandomRecords(benchmark::State& state) {
    const WalkOnly walk(state.range(0));
    const int shown = state.range(0) == 0 ? 1000 : 20;
    CQr2InputResult* context = ContextOf(state.range(0));
    if (!context) return state.SkipWithError("the table could not be read");
    CQrContextRecordSource source(*context);
    CQrRecordBrowserModel model;
    model.Attach(&source);
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> record(1, source.GetRecordCount());
    const std::vector<uint8_t> marks(static_cast<size_t>(source.GetFieldCount()), 1);
    for (auto _ : state)
        for (int i = 0; i < shown; ++i)
            benchmark::DoNotOptimize(model.ShowRecordWithMarks(record(random), &marks));
    state.SetItemsProcessed(state.iterations() * shown);
    state.SetLabel(LabelOf(state.range(0)));
}
BENCHMARK(BM_BrowserRandomRecords)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The list window with 1,000 columns: header, 100 lines set and one paint.
void BM_ListThousandColumns(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(1200, 800));
    auto* list = new CZhViewDataWnd(frame, wxID_ANY, wxDefaultPosition, wxSize(1180, 780));
    frame->Show();
    std::string header;
    for (int c = 0; c < 1000; ++c) header += (c % 2 ? "Field " : " Field ") + std::to_string(c) + '\x01';
    std::vector<std::string> texts(1000);
    for (auto _ : state) {
        list->SetHeader(header, '\x01');
        for (int line = 0; line < 100; ++line) {
            for (int c = 0; c < 1000; ++c) texts[static_cast<size_t>(c)] = std::to_string(line * 1000 + c);
            list->SetLine(line, CQrTextsLine(texts));
        }
        list->Update();
        wxTheApp->Yield(true);
    }
    frame->Destroy();
    wxTheApp->Yield(true);
}
BENCHMARK(BM_ListThousandColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

// The dialog itself over the text table: opening, "Last", its batches and the list painted.
void BM_ViewDataDialogLast(benchmark::State& state) {
    CQr2InputResult* context = CsvContext();
    if (!context) return state.SkipWithError("the table could not be read");
    CQrContextRecordSource source(*context);
    for (auto _ : state) {
        CZhViewDataDlg dialog(nullptr, source);
        if (!dialog.Initialize()) return state.SkipWithError("the dialog did not open");
        dialog.Show();
        dialog.GoTo(CQrViewDataModel::kLast);
        while (dialog.List()->GetCurrentLine() < 0 ||
               dialog.List()->GetCurrentLine() + dialog.Model().GetWindowStart() + 1 !=
                   dialog.Model().GetCurrent())
            dialog.Tick();
        dialog.Update();
        dialog.StopReading();
        dialog.Hide();
    }
}
BENCHMARK(BM_ViewDataDialogLast)->Unit(benchmark::kMillisecond)->Iterations(5);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    return QrRunWindowBenchmarks(
        argc, argv, [] { QrEnvironment::Process().messages.Set(&g_sink); },
        [] {
            // The contexts (their readers and worker pools) go before the program's statics do.
            g_csvContext.reset();
            g_odbcContext.reset();
            g_odbcWalkContext.reset();
            QrEnvironment::Process().messages.Set(nullptr);
        });
}
