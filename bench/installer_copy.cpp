// The installer's file copy: one file-list record with the pattern "*" copying a folder of files into a
// temporary install root through the copy engine (64 KB blocks through one buffer, progress to a scripted
// dialog), the same files named one by one, and `cp -r` of the same folder.
//
// By default 10,000 files of 100 KB (about 1 GB); QR_BENCH_INSTALL_FILES and QR_BENCH_INSTALL_KB make it
// smaller or larger. The files are made once in $TMPDIR (or /tmp) and removed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "installer/install_manager.h"
#include "tests/installer/installer_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

size_t Setting(const char* name, size_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? size_t(std::strtoull(value, nullptr, 10)) : fallback;
}

// The source folder and the root, made once.
struct Medium {
    fs::path base;
    fs::path source;
    size_t files = 0;
    size_t bytes = 0;

    Medium() {
        files = Setting("QR_BENCH_INSTALL_FILES", 10000);
        const size_t size = Setting("QR_BENCH_INSTALL_KB", 100) * 1024;
        std::string pattern = (fs::temp_directory_path() / "qr-bench-install-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base = pattern;
        source = base / "medium";
        fs::create_directories(source);
        std::vector<char> block(size);
        for (size_t i = 0; i < size; ++i) block[i] = char(i * 131 + 7);
        for (size_t i = 0; i < files; ++i) {
            std::ofstream out(source / ("file" + std::to_string(i) + ".dat"), std::ios::binary);
            block[0] = char(i);
            out.write(block.data(), std::streamsize(block.size()));
        }
        bytes = files * size;
    }
    ~Medium() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

Medium& TheMedium() {
    static Medium medium;
    return medium;
}

// A dialog that only counts its calls.
class CountingUi : public InstallerUi {
public:
    void Warn(uint32_t, const std::string&, const std::string&) override { ++warnings; }
    bool Ask(uint32_t, const std::string&, const std::string&) override { return false; }
    bool CreateCopyDialog(bool*) override { return true; }
    void DestroyCopyDialog() override {}
    void SetFileText(const std::string&) override {}
    void SetProgress(uint64_t, uint64_t) override { ++progress; }
    void ShowFileBar() override {}
    void HideFileBar() override {}
    void SetFilePosition(uint32_t) override {}
    void ProcessMessages() override {}
    size_t warnings = 0;
    size_t progress = 0;
};

// Copies the medium's files into a fresh root through the copy engine, by the file-list records that
// `names` gives: one record with the pattern "*", or one record per file.
void CopyThroughTheEngine(benchmark::State& state, const std::vector<std::string>& names) {
    Medium& medium = TheMedium();
    const fs::path root = medium.base / "root";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        fs::create_directories(root);
        CInstallLog::DiscardPendingText();  // the log is closed: its records would only pile up
        InstallEnvironment environment;
        environment.root = root.string();
        environment.home = environment.configHome = environment.dataHome = (medium.base / "home").string();
        environment.lockFolder = medium.base.string();
        CountingUi ui;
        installer_test::TestManager manager(ui, "Quarnel", environment);
        manager.m_targetFolder = (root / "opt/Orvane/Quarnel").string();
        manager.m_totalBytes = medium.bytes;
        CFileInfo record;
        record.m_sourceFolder = medium.source.string() + "\\";
        record.m_targetFolder = manager.m_targetFolder + "\\payload";
        state.ResumeTiming();
        for (const std::string& name : names) {
            record.m_fileName = name;
            if (!manager.InstallFileRecord(record) || ui.warnings != 0) {
                state.SkipWithError("the copy failed");
                break;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * medium.bytes));
    state.counters["files"] = double(medium.files);
}

void BM_InstallerCopy(benchmark::State& state) {
    CopyThroughTheEngine(state, {"*"});
}
BENCHMARK(BM_InstallerCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same files named one by one, as a medium's file list names them (one "FILE = " line each): every
// name is looked up in the same large folder.
void BM_InstallerCopyNamedFiles(benchmark::State& state) {
    std::vector<std::string> names;
    for (size_t i = 0; i < TheMedium().files; ++i) names.push_back("file" + std::to_string(i) + ".dat");
    CopyThroughTheEngine(state, names);
}
BENCHMARK(BM_InstallerCopyNamedFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CpRecursive(benchmark::State& state) {
    Medium& medium = TheMedium();
    const fs::path target = medium.base / "cp";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        const std::string from = medium.source.string(), to = target.string();
        const char* argv[] = {"cp", "-r", from.c_str(), to.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || status != 0)
            state.SkipWithError("cp -r failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * medium.bytes));
}
BENCHMARK(BM_CpRecursive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
