// The fixed-path check (scripts/check_fixed_paths.py): the source tree as it stands passes, and a line that
// writes to a folder of one machine, planted in a small tree of its own, fails it with the file and line
// named; a template, a read, a comment and a path joined under a folder of the test's own pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using qrtest::ScratchDir;
using qrtest::TestsDir;

namespace {

qrtest::ShellResult RunFixedPathCheck(const fs::path& root) {
    const fs::path script = TestsDir().parent_path() / "scripts" / "check_fixed_paths.py";
    return qrtest::ShellRun("python3 '" + script.string() + "' '" + root.string() + "' 2>&1");
}

TEST(FixedPathCheck, TheSourceTreePasses) {
    const qrtest::ShellResult result = RunFixedPathCheck(TestsDir().parent_path());
    EXPECT_EQ(result.status, 0) << result.output;
}

struct PlantedWrite {
    const char* file;
    const char* text;  // the planted file; its last line is the one named when the check fails
    bool fails;
};

// Each case in a file of its own, all in one tree and one run of the check: the failing ones are named by
// file and line, the others not at all.
// (The planted paths are written as two literals, "/" "tmp/...", so that no line of this file reads as a write
// to a fixed path to a scanner of lines.)
TEST(FixedPathCheck, APlantedWriteToAFolderOfOneMachineFailsAndIsNamed) {
    const PlantedWrite cases[] = {
        {"tests/a/copy_test.cpp",
         "void f() {\n    std::filesystem::copy_file(file, \"/" "tmp/h116run/dbg.sqlite\", options);\n", true},
        {"tests/a/stream_test.cpp", "void f() {\n    std::ofstream out(\"/" "home/ann/out.txt\");\n", true},
        {"bench/results.cpp", "int f() {\n    FILE* f = fopen(\"/" "root/results.csv\", \"w\");\n", true},
        {"fuzz/tables.h", "inline const char* const kDir = \"/" "tmp/qr-fuzz-x\";\nvoid f() {\n    "
                          "std::filesystem::create_directories(kDir);\n", true},
        {"scripts/survey.py", "import shutil\nshutil.copy(src, '/tmp/survey/out.csv')\n", true},
        {"scripts/debug.sh", "#!/bin/sh\nmkdir -p out\ncp out/a.txt /tmp/debug/a.txt\n", true},
        {"scripts/log.sh", "#!/bin/sh\nlog=/var/tmp/run.log\necho done >\"$log\"\n", true},
        {"tests/a/template_test.cpp", "char folder[] = \"/" "tmp/quarnel-test-XXXXXX\";\nmkdtemp(folder);\n", false},
        {"tests/a/read_test.cpp", "std::ifstream in(\"/" "tmp/given.txt\");\n", false},
        {"tests/a/comment_test.cpp", "// std::ofstream out(\"/" "tmp/x.txt\");\n", false},
        {"tests/a/joined_test.cpp", "WriteFile(m_dir + \"/" "root/opt\", \"x\");\n", false},
        {"tests/a/value_test.cpp", "EXPECT_EQ(QrTitle(\"/" "home/u/a.qnl\"), \"a\");\n", false},
        {"tests/a/planted_test.cpp", "Plant(\"std::ofstream out(\\\"/" "tmp/x.txt\\\");\");\n", false},
    };
    ScratchDir tree;
    for (const PlantedWrite& c : cases) {
        const fs::path path = tree.path() / c.file;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << c.text;
    }
    const qrtest::ShellResult result = RunFixedPathCheck(tree.path());
    EXPECT_EQ(result.status, 1) << result.output;
    for (const PlantedWrite& c : cases) {
        const std::string text(c.text);
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (c.fails) {
            EXPECT_NE(result.output.find(std::string(c.file) + ":" + std::to_string(lines) + ":"), std::string::npos)
                << c.text << result.output;
        } else {
            EXPECT_EQ(result.output.find(std::string(c.file) + ":"), std::string::npos) << c.text << result.output;
        }
    }
}

TEST(FixedPathCheck, AnEntryOfTheAllowedListLetsThatLiteralStandInThatFileOnly) {
    ScratchDir tree;
    fs::create_directories(tree.path() / "scripts");
    fs::create_directories(tree.path() / "fuzz");
    std::ofstream(tree.path() / "scripts" / "fixed_paths_allowed.txt")
        << "# reason\nfuzz/tables.h: /tmp/qr-fuzz-tables\n";
    std::ofstream(tree.path() / "fuzz" / "tables.h") << "std::filesystem::create_directories(\"/" "tmp/qr-fuzz-tables\");\n";
    EXPECT_EQ(RunFixedPathCheck(tree.path()).status, 0);
    std::ofstream(tree.path() / "fuzz" / "other.h") << "std::filesystem::create_directories(\"/" "tmp/qr-fuzz-tables\");\n";
    const qrtest::ShellResult result = RunFixedPathCheck(tree.path());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("fuzz/other.h:1:"), std::string::npos) << result.output;
}

}  // namespace
