// Column detection of a delimited text file: the width pass (ComputeColumnWidths) and the parse that lays
// every record out and guesses the kinds (Parse), each timed alone on 1 and 8 workers over a complete
// parse; and the whole detection of a new file's definition as the driver and the definition dialog run
// it (BM_DetectNewDefinition: the guess from the file's start, the record index, the widths, the kinds,
// the field names and the date check) on 1, 2 and 8 workers, and BM_DetectOpened: the same after the
// reader opened the file, whose record index the detection takes (as the driver runs it), with the CPU
// time of all threads per detection (counter cpu_ms). BM_ScanIndex times the record index scan of an open
// alone. The table is a generated CSV of QR_BENCH_DETECT_RECORDS records (default 200,000) of 20 columns
// (numbers, decimals, dates, words, some quoted) in $TMPDIR, or the file QR_BENCH_DETECT_FILE names;
// QR_BENCH_DETECT_DATES gives the date form the table is read with (as the driver's --date-format, e.g.
// dd.mm.yyyy).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/run_settings.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_mapped_file.h"
#include "input/text_new_definition.h"
#include "input/text_record_engine.h"

namespace {

const std::string& CsvPath() {
    static const std::string path = [] {
        if (const char* given = std::getenv("QR_BENCH_DETECT_FILE")) return std::string(given);
        const char* n = std::getenv("QR_BENCH_DETECT_RECORDS");
        const uint64_t records = n ? std::strtoull(n, nullptr, 10) : 200000;
        std::filesystem::path p = std::filesystem::temp_directory_path() / "qr_bench_text_detect.csv";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(7);
        const char* words[] = {"north", "south", "\"east, far\"", "west", "Zürich"};
        std::string line;
        for (int c = 0; c < 20; ++c) line += (c ? ",c" : "c") + std::to_string(c);
        out << line << "\r\n";
        for (uint64_t r = 0; r < records; ++r) {
            line.clear();
            for (int c = 0; c < 20; ++c) {
                if (c) line += ',';
                switch (c % 5) {
                    case 0:
                        line += std::to_string(rng() % 1000);
                        break;
                    case 1:
                        line += std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
                        break;
                    case 2:
                        line += std::to_string(1 + rng() % 28) + "." + std::to_string(1 + rng() % 12) + "." +
                                std::to_string(1950 + rng() % 80);
                        break;
                    case 3:
                        line += words[rng() % 5];
                        break;
                    default:
                        line += "-" + std::to_string(rng() % 5000) + "e-3";
                        break;
                }
            }
            out << line << "\r\n";
        }
        std::atexit([] {
            std::filesystem::remove(std::filesystem::temp_directory_path() / "qr_bench_text_detect.csv");
        });
        return p.string();
    }();
    return path;
}

C_ASCII_File_Settings CsvDefinition() {
    C_ASCII_File_Settings s;
    s.SetDelimited(true);
    s.m_bCompleteParse = 1;
    s.m_cQualifier = U'"';
    s.m_strDelimiters = {U',', qrtext::kDelimiterOff, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
    return s;
}

// state.range(0): workers; state.range(1): 0 times the width pass, 1 the parse after it.
void BM_Detect(benchmark::State& state) {
    QrRunSettings run;
    run.workers = static_cast<unsigned>(state.range(0));
    CQrRunSettingsScope scope(&run);
    const std::string& path = CsvPath();
    for (auto _ : state) {
        C_ASCII_File_Settings s = CsvDefinition();
        CTextRecordEngine engine(s);
        engine.OpenFile(path);
        auto start = std::chrono::steady_clock::now();
        engine.ComputeColumnWidths();
        if (state.range(1) != 0) {
            start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(engine.Parse());
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["records"] = static_cast<double>(engine.GetPhysicalRecordCount());
        state.counters["columns"] = static_cast<double>(s.GetFieldCount());
    }
}

// The settings of a run on `workers` workers, with the date form QR_BENCH_DETECT_DATES gives.
QrRunSettings RunOn(int64_t workers) {
    QrRunSettings run;
    run.workers = static_cast<unsigned>(workers);
    if (const char* dates = std::getenv("QR_BENCH_DETECT_DATES")) run.regional.shortDatePattern = dates;
    return run;
}

// The CPU time of every thread of the process so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// state.range(0): workers.
void BM_DetectNewDefinition(benchmark::State& state) {
    QrRunSettings run = RunOn(state.range(0));
    CQrRunSettingsScope scope(&run);
    const std::string& path = CsvPath();
    for (auto _ : state) {
        const CTextLayoutGuess guess = QrGuessTextLayout(path, false);
        const std::unique_ptr<C_ASCII_File_Settings> settings = QrGuessedDefinition(guess);
        const CNewDefinitionDetection found = QrDetectNewDefinition(*settings, path, guess, nullptr);
        benchmark::DoNotOptimize(found.outcome);
        state.counters["columns"] = static_cast<double>(settings->GetFieldCount());
    }
}

// state.range(0): workers.
void BM_DetectOpened(benchmark::State& state) {
    QrRunSettings run = RunOn(state.range(0));
    CQrRunSettingsScope scope(&run);
    const std::string& path = CsvPath();
    const CTextLayoutGuess guess = QrGuessTextLayout(path, false);
    const std::unique_ptr<C_ASCII_File_Settings> read = QrGuessedDefinition(guess);
    CTextRecordEngine reader(*read);
    reader.OpenFile(path);
    double cpu = 0;
    for (auto _ : state) {
        const std::unique_ptr<C_ASCII_File_Settings> settings = QrGuessedDefinition(guess);
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const CNewDefinitionDetection found = QrDetectNewDefinition(*settings, path, guess, nullptr, {}, &reader);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ProcessCpuSeconds() - before;
        benchmark::DoNotOptimize(found.outcome);
        state.counters["columns"] = static_cast<double>(settings->GetFieldCount());
    }
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
}

// The record index scan of an open alone (the file's bytes in the page cache after the first open), with
// the CPU time of all threads per scan. state.range(0): processors the scan plans for (it starts one
// worker fewer); state.range(1): 1 scans with the text qualifier '"', 0 without.
void BM_ScanIndex(benchmark::State& state) {
    const std::string& path = CsvPath();
    C_ASCII_MappedFile file;
    file.SetProcessorCount(static_cast<unsigned>(state.range(0)));
    const char32_t qualifier = state.range(1) != 0 ? U'"' : 0;
    file.Open(path, 1, qualifier);
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        file.Open(path, 1, qualifier);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += ProcessCpuSeconds() - before;
        benchmark::DoNotOptimize(file.GetRecordCount64());
    }
    state.counters["records"] = static_cast<double>(file.GetRecordCount64());
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(file.GetFileSize()) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ScanIndex)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_DetectOpened)->Arg(1)->Arg(2)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DetectNewDefinition)->Arg(1)->Arg(2)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Detect)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK_MAIN();
