// Every export of a 100,000-entry deviation summary over 10 fields (one row per deviating record;
// QR_BENCH_ENTRIES sets another count):
//   TabList, CommaList  the delimited lists (written under a partial name, renamed at the end);
//   Workbook            the .xlsx workbook through libxlsxwriter;
//   ComputedWorkbook    the same workbook with the numbers rules and other programs compute: every number
//                       field and every expected value a 17-digit number (r / 3 and the like);
//   OdbcTable           a table of a SQLite file through unixODBC and the SQLite3 driver;
//   ResultsDatabase     the results database through the table server (common tables, "QR Deviations"
//                       and 1,000,000 "QR Devation Values" rows: one per field of every deviation).
//   WindowTabList, WindowWorkbook, and ReplayedTabList, ReplayedWorkbook
//                       the window's own path on an analysed generated table (100,000 records, 15 fields
//                       with planted rules and errors; QR_BENCH_RECORDS sets the count): the print
//                       command's order of the deviations and the list written on a worker through the
//                       run's source (records read from the data file, expected values from the rules),
//                       as File > Print writes it; the Replayed ones write the very same list from texts
//                       taken beforehand, so that the difference is the window path's own cost.
// Each reports its time, the process's peak resident memory (peak_MB) and that peak before the export,
// with the run in memory (run_MB); run one at a time (--benchmark_filter=Workbook) so that the difference
// is that export's own. The files go to a fresh folder in
// $TMPDIR that is removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/thread.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "output/dao_export.h"
#include "output/printprogress.h"
#include "reports/new_results_lists.h"
#include "reports/new_results_print.h"
#include "tests/output/dao_export_support.h"
#include "tests/reports/new_results_fakes.h"
#include "tests/support/csv_table.h"
#include "tests/support/shared_services.h"
#include "tools/tablegen/tablegen.h"

namespace {

// QR_BENCH_ENTRIES sets another count of deviations (one per record) for the lists (e.g. 1000000).
const int kEntries = [] {
    const char* entries = std::getenv("QR_BENCH_ENTRIES");
    return entries && std::atoi(entries) > 0 ? std::atoi(entries) : 100000;
}();
constexpr int kFields = 10;

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class Folder {
public:
    Folder()
        : m_path(std::filesystem::temp_directory_path() / ("qr-bench-lists-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
        std::ofstream(m_path / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        setenv("ODBCSYSINI", m_path.c_str(), 1);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

Folder& Files() {
    static Folder folder;
    return folder;
}

std::string ValueText(int i) {
    return "value " + std::to_string(i % 9973) + " of " + std::to_string(i % 17);
}

// The run as the lists read it: 10 fields, 100,000 records, each deviating in one field.
struct Run {
    qrtest::FakeNewResults source;
    CQrDeviationsSummary summary;
    Run() {
        for (int f = 0; f < kFields; ++f) {
            source.names.push_back("Field" + std::to_string(f));
            source.types.push_back(f % 3 == 0 ? "" : f % 3 == 1 ? "0.0" : "Str");
        }
        source.expected.assign(kFields, "expected");
        for (uint32_t r = 1; r <= static_cast<uint32_t>(kEntries); ++r) {
            std::vector<std::string> values;
            for (int f = 0; f < kFields; ++f)
                values.push_back(f % 3 == 2 ? ValueText(static_cast<int>(r) * kFields + f)
                                            : std::to_string((r * 7 + static_cast<uint32_t>(f)) % 1000));
            source.records[r] = std::move(values);
            summary.Add(qrtest::Deviation(r, 1.0 + (r % 1000) / 10.0, static_cast<uint16_t>(r % kFields), 1));
        }
        summary.BuildIndex();
    }
};

Run& TheRun() {
    static Run run;
    return run;
}

// The run with computed numbers: the number fields hold 17-digit numbers, the expected values are
// numbers computed for each record.
class ComputedSource : public qrtest::FakeNewResults {
public:
    std::optional<double> GetExpectedNumber(const CQrRecordSummary& entry) override {
        return entry.recordNumber / 7.0 + entry.field * 0.1;
    }
};

struct ComputedRun {
    ComputedSource source;
    CQrDeviationsSummary summary;
    ComputedRun() {
        for (int f = 0; f < kFields; ++f) {
            source.names.push_back("Field" + std::to_string(f));
            source.types.push_back(f % 3 == 2 ? "Str" : "0.0");
        }
        source.expected.assign(kFields, "computed");
        for (uint32_t r = 1; r <= static_cast<uint32_t>(kEntries); ++r) {
            std::vector<std::string> values;
            for (int f = 0; f < kFields; ++f) {
                char text[40];
                const double number = (r * 7 + static_cast<uint32_t>(f)) % 1000 / 3.0 + 0.1 * f;
                values.push_back(
                    f % 3 == 2 ? ValueText(static_cast<int>(r) * kFields + f)
                               : std::string(text, std::to_chars(text, text + sizeof text, number).ptr));
            }
            source.records[r] = std::move(values);
            summary.Add(qrtest::Deviation(r, 1.0 + (r % 1000) / 10.0, static_cast<uint16_t>(r % kFields), 1));
        }
        summary.BuildIndex();
    }
};

ComputedRun& TheComputedRun() {
    static ComputedRun run;
    return run;
}

template <class Source>
void WriteListOf(benchmark::State& state, Source& run, const std::string& path,
                 const std::string& connect = {}) {
    const double before = PeakMegabytes();
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    for (auto _ : state) {
        std::filesystem::remove(path);
        CQrPercentModel progress;
        QrListJob job;
        job.path = path;
        job.connect = connect;
        job.last = kEntries;
        job.progress = &progress;
        std::string error;
        if (!QrWriteDeviationList(run.source, run.summary, run.summary.GetIndex(), job, error))
            return state.SkipWithError(error.empty() ? "the list failed" : error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["run_MB"] = before;
    if (std::filesystem::exists(path))
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void WriteList(benchmark::State& state, const std::string& path, const std::string& connect = {}) {
    WriteListOf(state, TheRun(), path, connect);
}

void TabList(benchmark::State& state) {
    WriteList(state, (Files() / "list.txt").string());
}
void CommaList(benchmark::State& state) {
    WriteList(state, (Files() / "list.csv").string());
}
void Workbook(benchmark::State& state) {
    WriteList(state, (Files() / "list.xlsx").string());
}
void ComputedWorkbook(benchmark::State& state) {
    WriteListOf(state, TheComputedRun(), (Files() / "computed.xlsx").string());
}
void OdbcTable(benchmark::State& state) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"))
        return state.SkipWithError("the SQLite3 ODBC driver is not installed");
    WriteList(state, "QR.mdb", "DRIVER=SQLite3;Database=" + (Files() / "table.db").string());
}

void ResultsDatabase(benchmark::State& state) {
    daotest::FixedSource source;
    for (int f = 0; f < kFields; ++f)
        source.fields.push_back({"Field" + std::to_string(f), 1, {"", "a", "b"}});
    source.hasIfThen = true;
    source.rules.resize(1);
    source.rules[0].ifParts = source.rules[0].thenParts = {{}};
    for (int d = 0; d < kEntries; ++d) {
        source.deviations.push_back({d % kFields, 1, 2, d + 1, 0, 1.5});
        std::vector<std::string> texts;
        for (int f = 0; f < kFields; ++f) texts.push_back(ValueText(d * kFields + f));
        source.records[d + 1] = texts;
    }
    const std::string path = (Files() / "results.sqlite").string();
    const double before = PeakMegabytes();
    for (auto _ : state) {
        std::filesystem::remove(path);
        std::string error;
        if (!QrRunDaoExport(QrDaoExportKind::Deviations, source, path, nullptr,
                            QrTabrixOutputClientFactory(QR_TABRIX_PATH), error))
            return state.SkipWithError(error.empty() ? "the export failed" : error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["run_MB"] = before;
}

// ---- the window's path ----

class QuietSink : public MessageSink {
public:
    int ShowMessage(const std::string&, unsigned, unsigned) override { return 1; }
    void Beep(unsigned) override {}
};

// A generated table analysed as a document is: 15 fields, value rules and a formula with planted errors,
// rules down to a probability of 0.9 (about 31,000 shown deviations).
struct AnalysedRun {
    CMemoryProfile profile;
    QuietSink quiet;
    std::unique_ptr<CQrDoc> doc;
    std::vector<int> order;
    size_t deviations = 0;

    AnalysedRun() {
        const char* records = std::getenv("QR_BENCH_RECORDS");
        qrgen::TableDescription table;
        table.seed = 5;
        table.records = records && std::atol(records) > 0 ? static_cast<uint32_t>(std::atol(records)) : 100000;
        for (const char* line :
             {"a: category p*9 q", "b: category u v w", "c: category a b c", "d: category x y z",
              "e: category m n", "f: category r s t", "n1: number 1..1000", "n2: number 1..100 decimals 2",
              "n3: number 1..50", "t1: category anna bert carl dora emil fritz gus hans",
              "t2: category leeds york hull bath", "t3: category red green blue", "n4: number 1..10000",
              "n5: number 1..20 decimals 1", "if a = p then b = u errors 0.05", "if c = a then d = x errors 0.05",
              "if e = m then f = r errors 0.05", "if t3 = red then t2 = york errors 0.05",
              "n6 = n1 * 3 + 2 noise 0.01 errors 0.03"})
            table.Add(line);
        const std::string csv = (Files() / "analysed.csv").string();
        {
            std::ofstream out(csv);
            qrgen::GenerateTable(table, out);
        }
        QrEnvironment::Process().messages.Set(&quiet);
        qrtest::FieldNameDetectingUi ui;
        qrtest::ScopedTextReaderUi scope(qrtest::Services(), ui);
        doc = std::make_unique<CQrDoc>(qrtest::Services(), &profile);
        if (qrtest::OpenCsvTable(csv, doc->GetContext())) {
            doc->GetContext().Thresholds().probability = 0.9;
            if (doc->Calculate() != 1) doc.reset();
        } else {
            doc.reset();
        }
        QrEnvironment::Process().messages.Set(nullptr);
        if (!doc) return;
        deviations = static_cast<size_t>(Summary().GetShownCount());
    }
    CQrDeviationsSummary& Summary() { return doc->GetResults()->GetDeviationsSummary(); }
};

AnalysedRun& TheAnalysedRun() {
    static AnalysedRun run;
    return run;
}

// What File > Print does for a list after its dialog: the order of the shown deviations, then the list
// on a worker through the run's source, stepping a progress model.
bool WriteAsTheWindowDoes(AnalysedRun& run, const std::string& path, std::string& error) {
    CQrRunNewResultsSource source(run.doc->GetResults(), run.doc->GetContext());
    CQrDeviationsSummary& summary = run.Summary();
    const int count = summary.GetShownCount();
    const std::vector<int> order = QrSortDeviationIndex(summary, count, QrDeviationSort::Level, source);
    CQrPercentModel progress;
    QrListJob job;
    job.path = path;
    job.last = count;
    job.progress = &progress;
    bool ok = false;
    COrvThread worker([&]() -> uint32_t {
        ok = QrWriteDeviationList(source, summary, order, job, error);
        return ok ? 1u : 0u;
    });
    return ok;
}

// The same list's texts, taken from the run beforehand: the record texts, the expected values and the
// field names and types, so that writing it costs only the writing.
class ReplayedRun : public qrtest::FakeNewResults {
public:
    std::string GetExpectedValueText(const CQrRecordSummary& entry) override {
        return expectedOf[{entry.recordNumber, entry.field}];
    }
    std::map<std::pair<uint32_t, int>, std::string> expectedOf;
};

ReplayedRun& TheReplayedRun() {
    static ReplayedRun replay = [] {
        ReplayedRun r;
        AnalysedRun& run = TheAnalysedRun();
        if (!run.doc) return r;
        CQrRunNewResultsSource source(run.doc->GetResults(), run.doc->GetContext());
        for (int f = 0; f < source.GetFieldCount(); ++f) {
            r.names.push_back(source.GetFieldName(f));
            r.types.push_back(source.GetColumnTypeText(f));
        }
        CQrDeviationsSummary& summary = run.Summary();
        for (int p = 0; p < summary.GetShownCount(); ++p) {
            const CQrRecordSummary& entry = summary.GetAtIndex(p);
            r.expectedOf[{entry.recordNumber, entry.field}] = source.GetExpectedValueText(entry);
            if (!r.records.count(entry.recordNumber)) source.ReadRecord(entry.recordNumber, r.records[entry.recordNumber]);
        }
        return r;
    }();
    return replay;
}

void Counters(benchmark::State& state, const std::string& path, size_t deviations) {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(deviations));
    state.counters["deviations"] = static_cast<double>(deviations);
    if (std::filesystem::exists(path))
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void WindowList(benchmark::State& state, const std::string& name) {
    AnalysedRun& run = TheAnalysedRun();
    if (!run.doc) return state.SkipWithError("the generated table could not be analysed");
    const std::string path = (Files() / name).string();
    for (auto _ : state) {
        std::filesystem::remove(path);
        std::string error;
        if (!WriteAsTheWindowDoes(run, path, error))
            return state.SkipWithError(error.empty() ? "the list failed" : error.c_str());
    }
    Counters(state, path, run.deviations);
}

void ReplayedList(benchmark::State& state, const std::string& name) {
    AnalysedRun& run = TheAnalysedRun();
    if (!run.doc) return state.SkipWithError("the generated table could not be analysed");
    ReplayedRun& replay = TheReplayedRun();
    const std::string path = (Files() / name).string();
    for (auto _ : state) {
        std::filesystem::remove(path);
        CQrPercentModel progress;
        QrListJob job;
        job.path = path;
        job.last = run.Summary().GetShownCount();
        job.progress = &progress;
        std::string error;
        if (!QrWriteDeviationList(replay, run.Summary(), run.Summary().GetIndex(), job, error))
            return state.SkipWithError(error.empty() ? "the list failed" : error.c_str());
    }
    Counters(state, path, run.deviations);
}

void WindowTabList(benchmark::State& state) {
    WindowList(state, "window.txt");
}
void ReplayedTabList(benchmark::State& state) {
    ReplayedList(state, "replayed.txt");
}
void WindowWorkbook(benchmark::State& state) {
    WindowList(state, "window.xlsx");
}
void ReplayedWorkbook(benchmark::State& state) {
    ReplayedList(state, "replayed.xlsx");
}

BENCHMARK(TabList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(CommaList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Workbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ComputedWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(OdbcTable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ResultsDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(WindowTabList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ReplayedTabList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(WindowWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ReplayedWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
