// Binding a wide data file to a document as File > Open Data does it: the file-type choice, the text
// definition found by the column detection, the field list of every column, the settings reloaded. Tables of
// 2,000 and 20,000 columns (200 records each, numbers and categories in turn) are generated in $TMPDIR.
#include "app/data_binding.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "document/doc.h"
#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/text_chars.h"
#include "tests/support/csv_table.h"
#include "tests/support/shared_services.h"

namespace {

constexpr int kRecords = 200;

// A file already there under this name is reused as it is, which spares later runs the generation.
std::string WideTable(int columns) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qr_bench_binding_" + std::to_string(columns) + ".csv");
    if (std::filesystem::exists(path)) return path.string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int c = 0; c < columns; ++c) out << (c ? "," : "") << "F" << c;
    out << "\n";
    for (int r = 0; r < kRecords; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c) out << ',';
            // Odd columns hold numbers and even ones categories: in record 2, column 3 holds 17
            // and column 2 holds "v4".
            if (c % 2)
                out << (r * 7 + c) % 1000;
            else
                out << "v" << (r + c) % 5;
        }
        out << "\n";
    }
    return path.string();
}

class DetectingUi : public qrtest::FieldNameDetectingUi {
public:
    // The comma-separated UTF-8 definition must be in place before the base class runs, because
    // that call works on the settings passed to it.
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        settings = *QrNewDelimitedDefinition(U',', 0, kEncodingUtf8);
        return qrtest::FieldNameDetectingUi::EditDefinition(settings, path);
    }
};

class FixedPrompts : public CQrBindingPrompts {
public:
    std::string path;
    bool PromptForFile(const QrDataFilePromptSetup&, std::string& chosen) override {
        chosen = path;
        return true;
    }
    // Answers false and leaves the type argument untouched.
    bool ChooseFileType(const std::string&, int32_t, int32_t&) override { return false; }
};

void BM_OpenWideTextFile(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    QrRegisterFileReaders(qrtest::Services());
    RecordingMessageSink sink;
    ScopedMessageSink sinkScope(sink);
    DetectingUi ui;
    // The scope refers to ui, so ui is declared first and outlives it.
    qrtest::ScopedTextReaderUi uiScope(qrtest::Services(), ui);
    CMemoryProfile profile;
    FixedPrompts prompts;
    prompts.path = WideTable(columns);
    CQrDataFolder folder;
    for (auto _ : state) {
        CQrDoc doc(qrtest::Services(), &profile);
        CQrSourceBinder binder(doc, prompts, folder);
        // Comparing the field count with the requested columns keeps a partly detected table from
        // being timed as a success.
        if (binder.OpenDataFile() != 1 || doc.GetContext().GetFieldCount() != columns) {
            state.SkipWithError("the table was not bound");
            break;
        }
    }
    state.counters["columns"] = columns;
}
BENCHMARK(BM_OpenWideTextFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
