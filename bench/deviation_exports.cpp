// Every export of a 100,000-entry deviation summary over 10 fields (one row per deviating record):
//   TabList, CommaList  the delimited lists (written under a partial name, renamed at the end);
//   Workbook            the .xlsx workbook through libxlsxwriter;
//   OdbcTable           a table of a SQLite file through unixODBC and the SQLite3 driver;
//   ResultsDatabase     the results database through the table server (common tables, "QR Deviations"
//                       and 1,000,000 "QR Devation Values" rows: one per field of every deviation).
// Each reports its time, the process's peak resident memory (peak_MB) and that peak before the export,
// with the run in memory (run_MB); run one at a time (--benchmark_filter=Workbook) so that the difference
// is that export's own. The files go to a fresh folder in
// $TMPDIR that is removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "reports/new_results_lists.h"
#include "common/message_sink.h"
#include "output/dao_export.h"
#include "output/printprogress.h"
#include "tests/reports/new_results_fakes.h"
#include "tests/output/dao_export_support.h"

namespace {

constexpr int kEntries = 100000;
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

void WriteList(benchmark::State& state, const std::string& path, const std::string& connect = {}) {
    Run& run = TheRun();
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

void TabList(benchmark::State& state) {
    WriteList(state, (Files() / "list.txt").string());
}
void CommaList(benchmark::State& state) {
    WriteList(state, (Files() / "list.csv").string());
}
void Workbook(benchmark::State& state) {
    WriteList(state, (Files() / "list.xlsx").string());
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

BENCHMARK(TabList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(CommaList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Workbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(OdbcTable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ResultsDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
