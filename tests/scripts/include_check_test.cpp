// The include check (scripts/check_includes.sh) over a copy of the source tree: the tree as it stands
// passes, and each kind of include that runs against the layers, planted in the copy, fails it with the
// offending line named.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using qrtest::ReadFile;
using qrtest::ScratchDir;
using qrtest::TestsDir;

namespace {

struct RunResult {
    int status = -1;
    std::string output;
};

RunResult RunCheck(const fs::path& root) {
    const std::string command =
        "bash '" + (root / "scripts" / "check_includes.sh").string() + "' '" + root.string() + "' 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

fs::path SourceRoot() {
    return TestsDir().parent_path();
}

// Copies the tree's source folders and scripts to `to` (the programs over the whole tree and the build are
// left out: the check does not read them).
void CopySources(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(SourceRoot())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") || name == "tests" ||
            name == "resources" || name == "bench" || name == "fuzz" || name == "tools")
            continue;
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}

void Plant(const fs::path& root, const std::string& file, const std::string& text) {
    const fs::path path = root / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::app) << text;
}

class IncludeCheck : public ::testing::Test {
protected:
    void SetUp() override { CopySources(m_dir.path()); }

    ScratchDir m_dir;
};

TEST(IncludeCheckTree, TheSourceTreePasses) {
    const RunResult result = RunCheck(SourceRoot());
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(IncludeCheck, TheCopyPassesUntouched) {
    const RunResult result = RunCheck(m_dir.path());
    EXPECT_EQ(result.status, 0) << result.output;
}

struct PlantedInclude {
    const char* what;
    const char* file;
    const char* include;
    bool fails;
};

TEST(IncludeCheckPlanted, AnIncludeAgainstTheLayersFailsAndIsNamed) {
    const PlantedInclude cases[] = {
        {"a core folder includes a higher one", "model/planted.h", "engine/outstanding_rules.h", true},
        {"a core file includes its own folder's windows", "input/planted.cpp", "input/ui/text_dialog.h", true},
        {"a core file includes a lower folder's windows", "app/planted.cpp", "common/ui/list_ctrl.h", true},
        {"a server library includes a family beside it", "database/jet/planted.cpp", "database/odbc/odbc_database.h", true},
        {"a server library includes its own folder's top", "database/tabrix/planted.h", "database/db_column.h",
         true},
        {"lower window code includes a higher folder's windows", "output/ui/planted.cpp",
         "reports/ui/overview_frame.h", true},
        {"a new report window includes the application's document window", "reports/ui/planted.cpp",
         "app/ui/document.h", true},
        {"a listed report window includes one more application header", "reports/ui/compare_frame.cpp",
         "app/ui/main_frame.h", true},
        {"a core file includes a developer program", "app/planted.cpp", "tools/qrdriver/driver_core.h", true},
        {"a core file names a header by a path that climbs", "engine/planted.cpp", "../app/doc.h", true},
        {"the table server includes the database families", "tableserver/planted.cpp", "database/odbc/odbc_database.h",
         true},
        {"higher window code includes lower windows", "app/ui/planted.cpp", "reports/ui/overview_frame.h", false},
        {"a family includes a server library", "database/odbc/planted.cpp", "database/jet/jet_database.h", false},
        {"a program's main file includes its folder's windows", "reports/planted_main.cpp",
         "reports/ui/overview_frame.h", false},
    };
    for (const PlantedInclude& planted : cases) {
        SCOPED_TRACE(planted.what);
        ScratchDir copy;
        CopySources(copy.path());
        Plant(copy.path(), planted.file, std::string("\n#include \"") + planted.include + "\"\n");
        const RunResult result = RunCheck(copy.path());
        if (planted.fails) {
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(std::string(planted.file) + ":"), std::string::npos) << result.output;
        } else {
            EXPECT_EQ(result.status, 0) << result.output;
        }
    }
}

TEST_F(IncludeCheck, ANewFolderOfSourcesMustBePlacedInTheLayers) {
    Plant(m_dir.path(), "newpart/piece.cpp", "int piece();\n");
    const RunResult result = RunCheck(m_dir.path());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("newpart/"), std::string::npos) << result.output;
}

TEST_F(IncludeCheck, AnExceptionNoLongerIncludedMustLeaveTheList) {
    // The overview print header no longer includes the application's output header it is listed with.
    const fs::path path = m_dir.path() / "reports/ui/overview_print.h";
    std::string text = ReadFile(path);
    const std::string line = "#include \"app/overview_output.h\"";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.erase(at, line.size());
    std::ofstream(path, std::ios::trunc) << text;
    const RunResult result = RunCheck(m_dir.path());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("reports/ui/overview_print.h: app/overview_output.h: listed as an exception"),
              std::string::npos)
        << result.output;
}

TEST_F(IncludeCheck, ACycleBetweenFoldersIsListedAndFails) {
    // laws/ -> engine/ runs upward and closes a loop with engine/ -> laws/.
    Plant(m_dir.path(), "laws/planted.h", "#include \"engine/outstanding_rules.h\"\n");
    const RunResult planted = RunCheck(m_dir.path());
    EXPECT_EQ(planted.status, 1) << planted.output;
    EXPECT_NE(planted.output.find("include cycle between engine, laws:"), std::string::npos) << planted.output;
    EXPECT_NE(planted.output.find("laws -> engine: 1 line(s)"), std::string::npos) << planted.output;
    EXPECT_NE(planted.output.find("include cycle not made of listed exceptions: engine, laws"), std::string::npos)
        << planted.output;
}

}  // namespace
