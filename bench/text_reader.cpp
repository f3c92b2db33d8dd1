// Text reader throughput: generates a CSV of 1 GB (QR_BENCH_MB megabytes) in $TMPDIR and measures
// building the record index with 1, 2, 4 and 8 planned processors, then indexing plus decoding and
// splitting every record (as it stands, with a special string replaced, and laid out in columns). Reports
// MB/s and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "input/text_chars.h"
#include "input/text_record_engine.h"

namespace {

const std::string& CsvPath() {
    static const std::string path = [] {
        const char* mb = std::getenv("QR_BENCH_MB");
        const uint64_t bytes = (mb ? std::strtoull(mb, nullptr, 10) : 1024) * 1024 * 1024 / 1024 * 1024;
        std::filesystem::path p = std::filesystem::temp_directory_path() / "qr_bench_text_reader.csv";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(42);
        std::string line;
        uint64_t written = 0;
        const uint64_t target = bytes;
        while (written < target) {
            line.clear();
            line += "C" + std::to_string(rng() % 100000) + ",";
            line += std::to_string(rng() % 1000000) + "." + std::to_string(rng() % 100) + ",";
            line += std::to_string(1 + rng() % 28) + "/" + std::to_string(1 + rng() % 12) + "/" +
                    std::to_string(1950 + rng() % 80) + ",";
            line += "text " + std::to_string(rng() % 1000) + ",";
            line += std::to_string(rng() % 50) + "\r\n";
            out << line;
            written += line.size();
        }
        std::atexit([] {
            std::filesystem::remove(std::filesystem::temp_directory_path() / "qr_bench_text_reader.csv");
        });
        return p.string();
    }();
    return path;
}

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

C_ASCII_File_Settings CsvDefinition() {
    C_ASCII_File_Settings s;
    s.SetDelimited(true);
    s.m_bCompleteParse = 0;
    s.m_cQualifier = 0;  // the index scan runs in parallel only without a qualifier
    s.m_strDelimiters = {U',', qrtext::kDelimiterOff, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
    const uint8_t kinds[] = {kAsciiCategorical, kAsciiNumeric, kAsciiDateDMY, kAsciiCategorical,
                             kAsciiNumeric};
    for (size_t i = 0; i < 5; ++i)
        s.AddField(static_cast<uint32_t>(i * 20), static_cast<uint32_t>(i * 20 + 19), kinds[i]);
    s.m_widths.assign(4, 20);
    s.CountImportedFields();
    return s;
}

void BM_Index(benchmark::State& state) {
    const std::string& path = CsvPath();
    uint64_t size = 0;
    for (auto _ : state) {
        C_ASCII_MappedFile f;
        f.SetProcessorCount(static_cast<unsigned>(state.range(0)));
        f.Open(path, 1, state.range(1) != 0 ? U'"' : 0);
        size = f.GetFileSize();
        benchmark::DoNotOptimize(f.GetRecordCount());
        state.counters["records"] = static_cast<double>(f.GetRecordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// Indexing, then decoding and splitting every record; with state.range(1) set, every record also has the
// special string "text" replaced by "note"; with state.range(2) set, every record is laid out in columns of
// its widths and cut there (complete parse).
void BM_IndexAndDecode(benchmark::State& state) {
    const std::string& path = CsvPath();
    uint64_t size = 0;
    for (auto _ : state) {
        C_ASCII_File_Settings s = CsvDefinition();
        if (state.range(1) != 0) {
            s.m_strSpecial = "text";
            s.m_strReplacement = "note";
        }
        if (state.range(2) != 0) s.m_bCompleteParse = 1;
        CTextRecordEngine engine(s);
        engine.SetRegional({U'.', U'\'', U'/'});
        engine.SetProcessorCount(static_cast<unsigned>(state.range(0)));
        engine.OpenFile(path);
        size = engine.File().GetFileSize();
        const uint32_t n = engine.GetDataRecordCount();
        size_t chars = 0;
        for (uint32_t r = 0; r < n; ++r) {
            const auto* v = engine.GetRecordFields(r);
            chars += (*v)[1].size();
        }
        benchmark::DoNotOptimize(chars);
        state.counters["records"] = static_cast<double>(n);
        state.counters["warnings"] = static_cast<double>(engine.WarningCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
    state.counters["peak_rss_MB"] = PeakRssMb();
}

}  // namespace

// The second argument: 1 scans with the qualifier '"' (a text file's usual definition).
BENCHMARK(BM_Index)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IndexAndDecode)
    ->Args({4, 0, 0})
    ->Args({4, 1, 0})
    ->Args({4, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
