// Writing a table of 100,000 rows (QR_BENCH_ROWS) x 20 columns through COdbcExport:
//   Odbc   into a SQLite file through unixODBC and the SQLite3 driver (one prepared INSERT, autocommit off,
//          a commit every 1,000 rows and at the end);
//   Xlsx   into an .xlsx workbook through libxlsxwriter in constant-memory mode.
// Reports rows/s and the process's peak resident memory after each. The driver configuration is written to
// a fresh folder in $TMPDIR (ODBCSYSINI); the benchmark is skipped without the SQLite3 driver.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/message_sink.h"
#include "output/odbc_export.h"

namespace {

constexpr int kColumns = 20;

// The clamp turns 0 or a text without a number into 1 row and 5,000,000 into 1,000,000, which fits
// the 1,048,576 rows of an .xlsx sheet with room for a heading.
int RowCount() {
    const char* n = std::getenv("QR_BENCH_ROWS");
    const long count = n ? std::strtol(n, nullptr, 10) : 100000;
    return static_cast<int>(std::clamp(count, 1L, 1000000L));
}

// The folder and the environment variable are set up once, on the first call. Odbc has to call
// this before it opens a connection, because the driver manager finds the driver through
// ODBCSYSINI.
std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("qr-bench-export-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the variable points to its folder. The section name must match the DRIVER entry of the
        // connect string in Odbc.
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        return dir;
    }();
    return folder;
}

// Linux reports ru_maxrss in kilobytes. It is a high-water mark of the whole process and does not
// fall between benchmarks.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The columns: 4 integer, 4 number, 4 date, 8 text.
const char* TypeOf(int column) {
    // WriteTable picks its values by the same remainder, so the two switches must change together.
    // Column 7 has remainder 2 and is a date in both.
    switch (column % 5) {
        case 0:
            return "";
        case 1:
            return "0.0";
        case 2:
            return "yy";
        default:
            return "Str";
    }
}

// Both callers open the exporter first. Names and types of all columns are set before the first
// row is written.
void WriteTable(COdbcExport& exporter, int rows) {
    exporter.SetColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        exporter.SetColumnName(c, "col" + std::to_string(c) + "x");
        exporter.SetColumnType(c, TypeOf(c));
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            switch (c % 5) {
                case 0:
                    // The largest value, 999,999 * 7 + 15, is about 7 million and fits an int.
                    exporter.SetValue(c, std::to_string(r * 7 + c));
                    break;
                case 1:
                    exporter.SetValue(c, std::to_string(r % 1000) + ".25");
                    break;
                case 2:
                    // Months run from 01 to 09 and days from 10 to 19, so every text is a valid
                    // date: row 12 gives 2024-04-12.
                    exporter.SetValue(c,
                                      "2024-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10));
                    break;
                default:
                    exporter.SetValue(c,
                                      "text " + std::to_string(r % 977) + " of column " + std::to_string(c));
                    break;
            }
        }
        if (exporter.WriteRow() != 0) return;
    }
    exporter.Close();
}

void Odbc(benchmark::State& state) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")) {
        state.SkipWithError("the SQLite3 ODBC driver is not installed");
        return;
    }
    // Collects the messages raised during the export; their number is reported as the boxes
    // counter.
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    const int rows = RowCount();
    const std::filesystem::path file = Folder() / "export.db";
    for (auto _ : state) {
        // Each iteration starts without the old database, so the table is created anew. A file
        // that does not exist is no error here.
        std::filesystem::remove(file);
        COdbcExport exporter("", "");
        exporter.SetTableName("QR Deviations");
        exporter.SetConnectString("DRIVER=SQLite3;Database=" + file.string());
        if (exporter.Open() != 0) {
            state.SkipWithError(exporter.GetError().c_str());
            return;
        }
        WriteTable(exporter, rows);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["boxes"] = static_cast<double>(sink.Boxes().size());
}

void Xlsx(benchmark::State& state) {
    const int rows = RowCount();
    const std::filesystem::path file = Folder() / "export.xlsx";
    for (auto _ : state) {
        COdbcExport exporter(file.string(), ".xlsx");
        exporter.SetTableName("QR Deviations");
        if (exporter.Open() != 0) {
            state.SkipWithError(exporter.GetError().c_str());
            return;
        }
        WriteTable(exporter, rows);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
    // Read after the loop, when the exporter has been destroyed and the workbook is finished.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
}

// Benchmarks run in the order of registration, so the peak memory of Xlsx is read before Odbc can
// raise it, while the figure of Odbc can't be lower than that of Xlsx. Real time makes the rates
// include waiting for the disk, which processor time leaves out.
BENCHMARK(Xlsx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Odbc)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
