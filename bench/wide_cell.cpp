// A text table with one very wide cell: column detection (widths and the detection parse) and reading every
// record of a complete parse, for tables of 200 and 2,000 records with one 4 MB cell in a middle column.
// The time should follow the file's size, not records x the widest record. Reports the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/text_chars.h"
#include "input/text_record_engine.h"

namespace {

std::string MakeTable(int records) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qr_bench_wide_cell_" + std::to_string(records) + ".csv");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Id;Note;Amount\n";
    for (int i = 0; i < records; ++i)
        out << i << ';' << (i == records / 2 ? std::string(4 << 20, 'w') : "note" + std::to_string(i % 7))
            << ';' << i * 3 << ".5\n";
    return path.string();
}

void WideCell(benchmark::State& state) {
    const std::string path = MakeTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        C_ASCII_File_Settings s;
        s.SetDelimited(true);
        s.m_strDelimiters = {qrtext::kDelimiterOff, U';', qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                             qrtext::kDelimiterOff};
        CTextRecordEngine engine(s);
        engine.OpenFile(path);
        engine.ComputeColumnWidths();
        engine.SetFieldNameRecord(true);
        engine.Parse();
        s.CountImportedFields();
        size_t bytes = 0;
        for (uint32_t r = 0; r < engine.GetDataRecordCount(); ++r)
            if (const auto* values = engine.GetRecordFields(r)) bytes += values->size();
        benchmark::DoNotOptimize(bytes);
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_rss_mb"] = static_cast<double>(u.ru_maxrss) / 1024.0;
    std::filesystem::remove(path);
}

BENCHMARK(WideCell)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
