// The check of ARCHITECTURE.md (scripts/check_architecture.py) over a copy of the tree: the document as it
// stands passes, and a path or name it names that is not in the tree, or a reader of the process's
// environment it does not list, planted in the copy, fails it with the claim named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using qrtest::ScratchDir;
using qrtest::TestsDir;

namespace {

fs::path SourceRoot() {
    return TestsDir().parent_path();
}

// The tree without its build folders and its history.
void CopyTree(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(SourceRoot())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name.starts_with("build")) continue;
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}

qrtest::ShellResult RunCheck(const fs::path& root) {
    return qrtest::ShellRun("python3 '" + (root / "scripts" / "check_architecture.py").string() + "' '" +
                            (root / "ARCHITECTURE.md").string() + "' '" + root.string() + "' 2>&1");
}

struct Planted {
    std::string what;
    std::string file;  // planted into (appended)
    std::string text;
    std::string named;  // what the failure names ("" when the check passes)
};

}  // namespace

TEST(ArchitectureCheck, TheDocumentAsItStandsPassesAndEachPlantedFaultFails) {
    const Planted cases[] = {
        {"untouched", "ARCHITECTURE.md", "", ""},
        {"a file that is not there", "ARCHITECTURE.md", "\nThe reader is `input/no_such_reader.h`.\n",
         "input/no_such_reader.h"},
        // (The name is put together so that this file does not hold it.)
        {"a class that is not there", "ARCHITECTURE.md",
         "\nA run is `CQrNoSuch" + std::string("Run::Start`.\n"), "CQrNoSuch" + std::string("Run")},
        {"a reader of the environment above common", "engine/planted_reader.cpp",
         "int Planted() { return QrEnvironment::Process().mappedFileLimit; }\n", "engine/planted_reader.cpp"},
        {"a test may read the environment", "tests/planted_reader.cpp",
         "int Planted() { return QrEnvironment::Process().mappedFileLimit; }\n", ""},
        {"the layer table printed otherwise", "cmake/layers.txt", "planted: common\n", "```layers"},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.what);
        ScratchDir copy;
        CopyTree(copy.path());
        std::ofstream(copy.path() / planted.file, std::ios::app) << planted.text;
        const qrtest::ShellResult result = RunCheck(copy.path());
        if (!planted.named.empty()) {
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(planted.named), std::string::npos) << result.output;
        } else {
            EXPECT_EQ(result.status, 0) << result.output;
        }
    }
}
