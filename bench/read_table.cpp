// Reading a whole text table through the analysis context: generates in $TMPDIR a CSV of 1,000,000
// records (QR_BENCH_RECORDS) with ten columns of mixed kinds, then opens it with its definition (as a
// document reopens its source: the definition was compared with this file, so no dialog) and runs both
// reading passes, which fill the fields and write the three temporary stores. Reports records/s, MB/s,
// the time of the open (index scan) and of the two passes, and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "common/message_sink.h"
#include "common/profile.h"
#include "common/progress.h"
#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"

namespace {

struct Column {
    const char* name;
    uint8_t kind;
};

// Region (8 values), customer (~200,000 values), quantity, price, order date, status (30 values, 10 %
// empty), discount (20 % empty), age, shipping date (15 % empty), product code (~1,000 values).
const Column kColumns[] = {{"Region", kAsciiCategorical},   {"Customer", kAsciiCategorical},
                           {"Quantity", kAsciiNumeric},     {"Price", kAsciiNumeric},
                           {"Ordered", kAsciiDateDMY},      {"Status", kAsciiCategorical},
                           {"Discount", kAsciiNumeric},     {"Age", kAsciiNumeric},
                           {"Shipped", kAsciiDateDMY},      {"Product", kAsciiCategorical}};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

uint64_t RecordCount() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    const uint64_t count = n ? std::strtoull(n, nullptr, 10) : 1000000;
    return count < 3 ? 3 : count;
}

// Named by the process, so that runs side by side (e.g. one under a profiler) do not share the file.
std::filesystem::path CsvFile() {
    return std::filesystem::temp_directory_path() /
           ("qr_bench_read_table_" + std::to_string(::getpid()) + ".csv");
}

std::string Date(std::mt19937_64& rng) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%u", static_cast<unsigned>(1 + rng() % 28),
                  static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1960 + rng() % 60));
    return text;
}

const std::string& CsvPath() {
    static const std::string path = [] {
        static const char* const regions[] = {"North", "South", "East",    "West",
                                              "Centre", "Islands", "Abroad", "Online"};
        const std::filesystem::path p = CsvFile();
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(7);
        std::string line;
        const uint64_t n = RecordCount();
        for (uint64_t r = 0; r < n; ++r) {
            line.clear();
            line += regions[rng() % 8];
            line += ",Customer " + std::to_string(rng() % 200000);
            line += "," + std::to_string(rng() % 1000);
            line += "," + std::to_string(rng() % 10000) + "." + std::to_string(10 + rng() % 90);
            line += "," + Date(rng);
            line += ",";
            if (rng() % 10 != 0) line += "status " + std::to_string(rng() % 30);
            line += ",";
            if (rng() % 5 != 0) line += "0." + std::to_string(rng() % 50);
            line += "," + std::to_string(18 + rng() % 73);
            line += ",";
            if (rng() % 20 >= 3) line += Date(rng);
            line += ",P" + std::to_string(100 + rng() % 1000) + "-x";
            line += "\r\n";
            out << line;
        }
        std::atexit([] { std::filesystem::remove(CsvFile()); });
        return p.string();
    }();
    return path;
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The definition a document would hold for the file: comma-delimited, quoted by '"', compared with the
// file as it is now.
std::unique_ptr<C_ASCII_File_Settings> Definition(const std::string& path) {
    auto s = std::make_unique<C_ASCII_File_Settings>();
    s->SetDelimited(true);
    s->m_bCompleteParse = 0;
    s->m_cQualifier = U'"';
    s->m_strDelimiters = {U',', qrtext::kDelimiterOff, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                          qrtext::kDelimiterOff};
    for (size_t i = 0; i < kColumnCount; ++i)
        s->AddField(static_cast<uint32_t>(i * 20), static_cast<uint32_t>(i * 20 + 19), kColumns[i].kind,
                    kColumns[i].name);
    s->m_widths.assign(kColumnCount - 1, 20);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) s->m_Time = static_cast<int64_t>(st.st_mtime);
    s->CountImportedFields();
    return s;
}

// The headless reader interface without the per-call records of the test double.
class CQuietTextReaderUi : public CHeadlessTextReaderUi {
public:
    bool SetRecordCount(uint64_t) override { return true; }
    bool StepProgress(int) override { return true; }
};

void BM_ReadTable(benchmark::State& state) {
    const std::string& path = CsvPath();
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    CMemoryProfile profile;
    QrSetProfile(&profile);
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink(sink);
    CQuietTextReaderUi ui;
    QrRegisterFileReaders();
    QrSetTextReaderUi(&ui);
    uint32_t records = 0;
    double openSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        CQrNullPercentDialog progress;
        const auto start = std::chrono::steady_clock::now();
        CQr2InputResult context;
        context.SetTextSettings(Definition(path));
        if (!context.OpenDataSource(path, QrSourceTextNeverDialog)) {
            state.SkipWithError("the table could not be opened");
            break;
        }
        context.LoadReportSettings(profile);
        context.LoadAnalysisSettings(profile);
        context.ComputeDefaultMinimumCases();
        const auto opened = std::chrono::steady_clock::now();
        context.SetProgressDialog(&progress);
        if (!context.ReadSourceWithProgress()) {
            state.SkipWithError("the table could not be read");
            break;
        }
        const auto read = std::chrono::steady_clock::now();
        records = context.GetRecordCount();
        openSeconds += std::chrono::duration<double>(opened - start).count();
        readSeconds += std::chrono::duration<double>(read - opened).count();
        benchmark::DoNotOptimize(records);
    }
    QrSetTextReaderUi(nullptr);
    QrSetProfile(nullptr);
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(records) * state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["records"] = records;
    state.counters["open_s"] = iterations > 0 ? openSeconds / iterations : 0;
    state.counters["passes_s"] = iterations > 0 ? readSeconds / iterations : 0;
    state.counters["messages"] = static_cast<double>(sink.Boxes().size() + ui.messages.size());
    state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

BENCHMARK(BM_ReadTable)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
