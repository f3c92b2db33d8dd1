// Reading a whole table through the analysis context: generates in $TMPDIR a table of 1,000,000 records
// (QR_BENCH_RECORDS) with twenty columns of mixed kinds, as a CSV and as a dBase file, then opens each (the
// CSV with its definition, as a document reopens its source: compared with this file, so no dialog) and
// runs both reading passes, which fill the fields and write the three temporary stores. The argument is
// the number of reading workers (0: one per processor). Reports records/s, MB/s, the time of the open
// (the index scan of the text file) and of each pass, and the peak resident memory of each pass.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/progress.h"
#include "common/services.h"
#include "input/ascii_settings.h"
#include "input/field_workers.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/source_type.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "tests/support/shared_services.h"

namespace {

struct Column {
    const char* name;
    uint8_t kind;
};

// Region (8 values), customer (~200,000 values), quantity, price, order date, status (30 values, 10 %
// empty), discount (20 % empty), age, shipping date (15 % empty), product code (~1,000 values), channel
// (5 values), e-mail domain (~60 values), weight, rating (1-5), birth date, city (~5,000 values), tax (30 %
// empty), flag (Y/N), comment (~2,000 values, 70 % empty), score.
const Column kColumns[] = {
    {"Region", kAsciiCategorical},  {"Customer", kAsciiCategorical}, {"Quantity", kAsciiNumeric},
    {"Price", kAsciiNumeric},       {"Ordered", kAsciiDateDMY},      {"Status", kAsciiCategorical},
    {"Discount", kAsciiNumeric},    {"Age", kAsciiNumeric},          {"Shipped", kAsciiDateDMY},
    {"Product", kAsciiCategorical}, {"Channel", kAsciiCategorical},  {"Domain", kAsciiCategorical},
    {"Weight", kAsciiNumeric},      {"Rating", kAsciiNumeric},       {"Born", kAsciiDateDMY},
    {"City", kAsciiCategorical},    {"Tax", kAsciiNumeric},          {"Flag", kAsciiCategorical},
    {"Comment", kAsciiCategorical}, {"Score", kAsciiNumeric}};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
// The widths of the dBase columns (dates are 8 wide, as the format has them).
const uint8_t kDbfWidths[kColumnCount] = {8, 16, 8,  10, 8, 10, 8,  4, 8,  8,
                                          8, 16, 10, 2,  8, 12, 10, 1, 16, 12};

uint64_t RecordCount() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    const uint64_t count = n ? std::strtoull(n, nullptr, 10) : 1000000;
    return count < 3 ? 3 : count;
}

struct DateParts {
    unsigned day, month, year;
};

DateParts Date(std::mt19937_64& rng) {
    return {static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(1 + rng() % 12),
            static_cast<unsigned>(1960 + rng() % 60)};
}

// One generated record: its values as texts (dates as parts; an empty date has year 0).
struct Row {
    std::string text[kColumnCount];
    DateParts date[kColumnCount] = {};
};

void MakeRow(std::mt19937_64& rng, Row& row) {
    static const char* const regions[] = {"North",  "South",   "East",   "West",
                                          "Centre", "Islands", "Abroad", "Online"};
    static const char* const channels[] = {"Shop", "Web", "Phone", "Mail", "Agent"};
    for (std::string& t : row.text) t.clear();
    for (DateParts& d : row.date) d = {};
    row.text[0] = regions[rng() % 8];
    row.text[1] = "Customer " + std::to_string(rng() % 200000);
    row.text[2] = std::to_string(rng() % 1000);
    row.text[3] = std::to_string(rng() % 10000) + "." + std::to_string(10 + rng() % 90);
    row.date[4] = Date(rng);
    if (rng() % 10 != 0) row.text[5] = "status " + std::to_string(rng() % 30);
    if (rng() % 5 != 0) row.text[6] = "0." + std::to_string(rng() % 50);
    row.text[7] = std::to_string(18 + rng() % 73);
    if (rng() % 20 >= 3) row.date[8] = Date(rng);
    row.text[9] = "P" + std::to_string(100 + rng() % 1000) + "-x";
    row.text[10] = channels[rng() % 5];
    row.text[11] = "mail" + std::to_string(rng() % 60) + ".example";
    row.text[12] = std::to_string(rng() % 200) + "." + std::to_string(rng() % 10);
    row.text[13] = std::to_string(1 + rng() % 5);
    row.date[14] = Date(rng);
    row.text[15] = "Town " + std::to_string(rng() % 5000);
    if (rng() % 10 >= 3) row.text[16] = std::to_string(rng() % 500) + ".5";
    row.text[17] = rng() % 2 ? "Y" : "N";
    if (rng() % 10 >= 7) row.text[18] = "note " + std::to_string(rng() % 2000);
    row.text[19] = std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
}

// Named by the process, so that runs side by side (e.g. one under a profiler) do not share the files.
std::filesystem::path BenchFile(const char* extension) {
    return std::filesystem::temp_directory_path() /
           ("qr_bench_read_table_" + std::to_string(::getpid()) + extension);
}

void RemoveBenchFiles() {
    std::filesystem::remove(BenchFile(".csv"));
    std::filesystem::remove(BenchFile(".dbf"));
}

// Removes the generated files when the process ends (registered once).
void RemoveAtExit() {
    static const bool registered = std::atexit(RemoveBenchFiles) == 0;
    (void)registered;
}

const std::string& CsvPath() {
    static const std::string path = [] {
        const std::filesystem::path p = BenchFile(".csv");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(7);
        std::string line;
        Row row;
        const uint64_t n = RecordCount();
        for (uint64_t r = 0; r < n; ++r) {
            MakeRow(rng, row);
            line.clear();
            for (size_t c = 0; c < kColumnCount; ++c) {
                if (c) line += ',';
                if (row.date[c].year) {
                    char text[48];
                    std::snprintf(text, sizeof text, "%02u/%02u/%u", row.date[c].day, row.date[c].month,
                                  row.date[c].year);
                    line += text;
                } else {
                    line += row.text[c];
                }
            }
            line += "\r\n";
            out << line;
        }
        RemoveAtExit();
        return p.string();
    }();
    return path;
}

void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The same records as a dBase file: character columns for the categorical ones, numeric (N) columns for
// the numbers, date (D) columns for the dates.
const std::string& DbfPath() {
    static const std::string path = [] {
        const std::filesystem::path p = BenchFile(".dbf");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        const uint64_t n = RecordCount();
        uint32_t recordLength = 1;
        for (uint8_t w : kDbfWidths) recordLength += w;
        const uint32_t headerLength = static_cast<uint32_t>(32 + 32 * kColumnCount + 1);
        std::string header(32, '\0');
        header[0] = 0x03;
        Put16(header, 4, static_cast<uint32_t>(n & 0xFFFF));
        Put16(header, 6, static_cast<uint32_t>(n >> 16));
        Put16(header, 8, headerLength);
        Put16(header, 10, recordLength);
        for (size_t c = 0; c < kColumnCount; ++c) {
            std::string d(32, '\0');
            std::string name = kColumns[c].name;
            name.resize(std::min<size_t>(name.size(), 10));
            d.replace(0, name.size(), name);
            d[11] = kColumns[c].kind == kAsciiNumeric ? 'N' : kColumns[c].kind == kAsciiDateDMY ? 'D' : 'C';
            d[16] = static_cast<char>(kDbfWidths[c]);
            if (d[11] == 'N') d[17] = 2;
            header += d;
        }
        header.push_back('\x0D');
        out << header;
        std::mt19937_64 rng(7);
        Row row;
        std::string rec;
        for (uint64_t r = 0; r < n; ++r) {
            MakeRow(rng, row);
            rec.assign(1, ' ');
            for (size_t c = 0; c < kColumnCount; ++c) {
                std::string v = row.text[c];
                if (row.date[c].year) {
                    char text[48];
                    std::snprintf(text, sizeof text, "%04u%02u%02u", row.date[c].year, row.date[c].month,
                                  row.date[c].day);
                    v = text;
                }
                v.resize(std::min<size_t>(v.size(), kDbfWidths[c]));
                // Numbers stand right-aligned, texts left-aligned.
                if (kColumns[c].kind == kAsciiNumeric) v.insert(0, kDbfWidths[c] - v.size(), ' ');
                v.resize(kDbfWidths[c], ' ');
                rec += v;
            }
            out << rec;
        }
        out << '\x1A';
        RemoveAtExit();
        return p.string();
    }();
    return path;
}

// The peak resident memory since the last ResetPeakRss, in MB (the process's peak where it cannot be reset).
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// CPU seconds of the whole process (every thread) so far.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Takes the time and the peak memory of the first pass (0-50 %) when the second one begins.
class CPassClock : public CQrNullPercentDialog {
public:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), secondPass;
    double firstPassPeakMb = 0;
    bool SetPercent(int percent) override {
        if (percent >= 50 && firstPassPeakMb == 0) {
            secondPass = std::chrono::steady_clock::now();
            firstPassPeakMb = PeakRssMb();
            ResetPeakRss();
        }
        return true;
    }
};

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

void ReadTable(benchmark::State& state, const std::string& path, int32_t sourceType) {
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    const auto workers = static_cast<unsigned>(state.range(0));
    CMemoryProfile profile;
    QrEnvironment::Process().profile.Set(&profile);
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink(sink);
    CQuietTextReaderUi ui;
    QrRegisterFileReaders(qrtest::Services());
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(&ui);
    uint32_t records = 0;
    double openSeconds = 0, firstSeconds = 0, secondSeconds = 0, firstPeak = 0, secondPeak = 0,
           cpuSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CQr2InputResult context(qrtest::Services());
        context.GetRunSettings().workers = workers;
        if (sourceType != QrSourceDbase) context.SetTextSettings(Definition(path));
        if (!context.OpenDataSource(path, sourceType)) {
            state.SkipWithError("the table could not be opened");
            break;
        }
        context.LoadReportSettings(profile);
        context.LoadAnalysisSettings(profile);
        context.ComputeDefaultMinimumCases();
        ResetPeakRss();
        CPassClock clock;
        clock.start = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessCpuSeconds();
        context.SetProgressDialog(&clock);
        if (!context.ReadSourceWithProgress()) {
            state.SkipWithError("the table could not be read");
            break;
        }
        const auto read = std::chrono::steady_clock::now();
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        secondPeak = std::max(secondPeak, PeakRssMb());
        firstPeak = std::max(firstPeak, clock.firstPassPeakMb);
        records = context.GetRecordCount();
        openSeconds += std::chrono::duration<double>(clock.start - start).count();
        firstSeconds += std::chrono::duration<double>(clock.secondPass - clock.start).count();
        secondSeconds += std::chrono::duration<double>(read - clock.secondPass).count();
        benchmark::DoNotOptimize(records);
    }
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(nullptr);
    QrEnvironment::Process().profile.Set(nullptr);
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(records) * state.iterations());
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["records"] = records;
    state.counters["workers"] = workers > 0 ? workers : QrDefaultWorkerCount();
    state.counters["open_s"] = iterations > 0 ? openSeconds / iterations : 0;
    state.counters["pass1_s"] = iterations > 0 ? firstSeconds / iterations : 0;
    state.counters["pass2_s"] = iterations > 0 ? secondSeconds / iterations : 0;
    state.counters["passes_cpu_s"] = iterations > 0 ? cpuSeconds / iterations : 0;
    state.counters["pass1_peak_MB"] = firstPeak;
    state.counters["pass2_peak_MB"] = secondPeak;
    state.counters["messages"] = static_cast<double>(sink.Boxes().size() + ui.messages.size());
}

void BM_ReadTextTable(benchmark::State& state) {
    ReadTable(state, CsvPath(), QrSourceTextNeverDialog);
}

void BM_ReadDbaseTable(benchmark::State& state) {
    ReadTable(state, DbfPath(), QrSourceDbase);
}

// Arguments: 1 worker, 2 workers, one per processor.
void OneReadPerWorkerCount(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ReadTextTable)->Apply(OneReadPerWorkerCount);
BENCHMARK(BM_ReadDbaseTable)->Apply(OneReadPerWorkerCount);

BENCHMARK_MAIN();
