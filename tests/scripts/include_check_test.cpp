// The include check (scripts/check_includes.sh) over a copy of the source tree: the tree as it stands
// passes, and each kind of include that runs against the layers (or names the toolkit in core code, or a
// header by a path that does not begin with a top folder), planted in the copy, fails it with the
// offending line named.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using qrtest::ScratchDir;
using qrtest::TestsDir;

namespace {

using RunResult = qrtest::ShellResult;

// Runs the script that lies under `root` itself, so a copy is checked by its own copy of the
// script and must hold the scripts folder. `2>&1` joins the error stream to the output, so that
// the expectations can search one text whichever stream the script writes to.
RunResult RunCheck(const fs::path& root) {
    return qrtest::ShellRun("bash '" + (root / "scripts" / "check_includes.sh").string() + "' '" + root.string() +
                            "' 2>&1");
}

// The tests folder stands directly under the top of the tree, so its parent is the root handed to
// the check.
fs::path SourceRoot() {
    return TestsDir().parent_path();
}

// Copies the tree's source folders and scripts to `to` (the programs over the whole tree and the build are
// left out: the check does not read them).
void CopySources(const fs::path& to) {
    // The iterator goes through the top level alone; what lies deeper comes along with the
    // recursive copy below.
    for (const auto& entry : fs::directory_iterator(SourceRoot())) {
        const std::string name = entry.path().filename().string();
        // Files at the top are passed over as well, so a copy consists of folders alone. The name
        // tests work on prefixes: "build" and "build-debug" are both left out, and so would be a
        // source folder whose name began that way.
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") || name == "tests" ||
            name == "resources" || name == "bench" || name == "fuzz" || name == "tools")
            continue;
        // Without `recursive` the folders below the first level, such as reports/ui, would be
        // missing from the copy, and the cases about window code would have nothing to run
        // against.
        fs::copy(entry.path(), to / name, fs::copy_options::recursive);
    }
}

// Adds `text` to `file` under `root`, creating the file and its folders where they are missing.
// `file` is relative to the root, with forward slashes, because the callers also look for the same
// string in the check's output.
void Plant(const fs::path& root, const std::string& file, const std::string& text) {
    const fs::path path = root / file;
    // A case may name a folder that the copy lacks: tests/laws is one, since CopySources leaves
    // the tests out.
    fs::create_directories(path.parent_path());
    // Append mode keeps the content of a file that exists; a plain open would empty it and take
    // its own includes out of the check. The stream is a temporary, closed at the end of the
    // statement, so the text is written before the check starts.
    std::ofstream(path, std::ios::app) << text;
}

// Plants `text` at the end of `file` in a copy of the tree: the check fails naming the file, or passes.
void ExpectCheckOfPlanted(const std::string& file, const std::string& text, bool fails) {
    // Each call works on a fresh copy. In a shared one the faults would add up, and a case
    // expected to pass would fail because of an earlier plant.
    ScratchDir copy;
    CopySources(copy.path());
    Plant(copy.path(), file, text);
    const RunResult result = RunCheck(copy.path());
    if (fails) {
        // The status must be exactly 1. A shell that cannot find the script ends with 127, which
        // must not count as a fault found.
        EXPECT_EQ(result.status, 1) << result.output;
        // The colon ties the match to a report on this very file, in the form "model/planted.h:".
        EXPECT_NE(result.output.find(file + ":"), std::string::npos) << result.output;
    } else {
        EXPECT_EQ(result.status, 0) << result.output;
    }
}

// Gives a test one copy of the tree that it may change freely. GoogleTest builds a new fixture
// object for each test, so nothing planted in one reaches the next.
class IncludeCheck : public ::testing::Test {
protected:
    void SetUp() override { CopySources(m_dir.path()); }

    ScratchDir m_dir;
};

// Runs on the real tree without copying, and therefore also with the folders that CopySources
// leaves out.
TEST(IncludeCheckTree, TheSourceTreePasses) {
    const RunResult result = RunCheck(SourceRoot());
    EXPECT_EQ(result.status, 0) << result.output;
}

// The control for the planted cases: the reduced copy passes by itself, so a failure after
// planting comes from the planted text and not from a folder left out.
TEST_F(IncludeCheck, TheCopyPassesUntouched) {
    const RunResult result = RunCheck(m_dir.path());
    EXPECT_EQ(result.status, 0) << result.output;
}

// `include` is the bare path for a quoted include, or the name with its angle brackets for a
// toolkit header; the test adds the quotes where they are needed.
struct PlantedInclude {
    const char* what;
    const char* file;
    const char* include;
    bool fails;
};

// The cases with `fails` false matter as much as the others: they plant an include in a permitted
// direction, so a check that turned down whatever is planted would not get through.
TEST(IncludeCheckPlanted, AnIncludeAgainstTheLayersFailsAndIsNamed) {
    const PlantedInclude cases[] = {
        {"a core folder includes a higher one", "model/planted.h", "engine/outstanding_rules.h", true},
        {"a core file includes its own folder's windows", "input/planted.cpp", "input/ui/text_data_file_dialog.h", true},
        {"a core file includes a lower folder's windows", "app/planted.cpp", "common/ui/list_ctrl.h", true},
        {"a server library includes a family beside it", "database/jet/planted.cpp", "database/odbc/odbc_database.h", true},
        {"a server library includes its own folder's top", "database/tabrix/planted.h", "database/db_column.h",
         true},
        {"lower window code includes a higher folder's windows", "output/ui/planted.cpp",
         "reports/ui/overview_frame.h", true},
        {"a new report window includes the application's document window", "reports/ui/planted.cpp",
         "app/ui/document.h", true},
        {"a report window includes the application object", "reports/ui/similarity_rate_report_frame.cpp", "app/ui/app.h", true},
        {"a window base includes the report windows", "document/ui/planted.cpp", "reports/ui/overview_frame.h",
         true},
        {"the document core includes the report logic", "document/planted.cpp", "reports/report_issuing.h", true},
        {"a core file includes a developer program", "app/planted.cpp", "tools/qrdriver/driver_core.h", true},
        {"a core file names a header by a path that climbs", "engine/planted.cpp", "../document/doc.h", true},
        {"the table server includes the database families", "tableserver/planted.cpp", "database/odbc/odbc_database.h",
         true},
        {"the formula rules include a database family", "laws/planted.cpp", "database/odbc/odbc_database.h",
         true},
        {"the print targets include the run", "output/planted.cpp", "engine/algorythm.h", true},
        {"window code includes windows its windows do not stand on", "inputui/ui/planted.cpp",
         "input/ui/text_data_file_dialog.h", true},
        {"higher window code includes lower windows", "app/ui/planted.cpp", "reports/ui/overview_frame.h", false},
        {"a family includes a server library", "database/odbc/planted.cpp", "database/jet/jet_database.h", false},
        {"a program's main file includes its folder's windows", "reports/planted_main.cpp",
         "reports/ui/overview_frame.h", false},
        {"a report window includes the window bases", "reports/ui/planted.cpp", "document/ui/child_frame.h", false},
        {"a core file includes the toolkit", "engine/planted.cpp", "<wx/string.h>", true},
        {"a core header includes the toolkit", "model/planted.h", "<wx/window.h>", true},
        {"window code includes the toolkit", "output/ui/planted.cpp", "<wx/string.h>", false},
        {"a core file names a header from its own folder", "document/planted.cpp", "ui/data_binding.h", true},
        {"a core file names a header without a folder", "engine/planted.cpp", "outstanding_rules.h", true},
        {"a test names its folder's header without the folder", "tests/laws/planted_test.cpp",
         "law_test_support.h", true},
    };
    for (const PlantedInclude& planted : cases) {
        // The expectations sit in a shared helper and would report the same place for each case;
        // the trace tells which one failed.
        SCOPED_TRACE(planted.what);
        const std::string include = planted.include;
        // The leading line break puts the directive on a line of its own even if the file does not
        // end with one. "<wx/string.h>" becomes #include <wx/string.h>, while engine/algorythm.h
        // is put in quotes.
        ExpectCheckOfPlanted(planted.file,
                             "\n#include " + (include.starts_with("<") ? include : "\"" + include + "\"") + "\n",
                             planted.fails);
    }
}

// `declaration` is the whole line to plant, with its semicolon; unlike an include it gets no
// quotes or brackets.
struct PlantedDeclaration {
    const char* what;
    const char* file;
    const char* declaration;
    bool fails;
};

// No header names a type its folder may not include, by a forward declaration no include line shows.
TEST(IncludeCheckPlanted, AHeaderThatNamesAHigherTypeFailsAndIsNamed) {
    // The verdict depends on the folder as well as on the type: a toolkit window declared in
    // common/services.h fails, while one declared in common/ui/ui_services.h passes.
    const PlantedDeclaration cases[] = {
        {"the core environment names the analysis context", "common/services.h", "class CQr2InputResult;",
         true},
        {"the core environment names a database login", "common/services.h", "class CQrDaoLogin;", true},
        {"the core environment names a toolkit window", "common/services.h", "class wxWindow;", true},
        {"the reading services name the print interface", "input/input_services.h", "class CQrPrintUi;",
         true},
        {"the windows' seams name the report host", "common/ui/ui_services.h", "class CQrReportHost;", true},
        {"the output services name a type of the rules below", "output/output_services.h",
         "class CZhRulePillarsInfo;", false},
        {"the windows' seams name a toolkit window", "common/ui/ui_services.h", "class wxFrame;", false},
        {"a new header of the ground names a higher type", "common/planted.h", "class CQr2InputResult;",
         true},
        {"the analysis settings name the document", "input/analysis_settings.h", "class CQrDoc;", true},
        {"the data model names a rule", "model/printinfo.h", "struct CQrNormPattern;", true},
        {"the rules name a type of their own folder", "laws/law.h", "class CQrQuantityLaw;", false},
    };
    for (const PlantedDeclaration& planted : cases) {
        SCOPED_TRACE(planted.what);
        ExpectCheckOfPlanted(planted.file, std::string("\n") + planted.declaration + "\n", planted.fails);
    }
}

// The planted source includes nothing, so the failure can come only from its folder having no
// place in the layers. The output is searched for the folder, not the file, which is why
// ExpectCheckOfPlanted does not serve here.
TEST_F(IncludeCheck, ANewFolderOfSourcesMustBePlacedInTheLayers) {
    Plant(m_dir.path(), "newpart/piece.cpp", "int piece();\n");
    const RunResult result = RunCheck(m_dir.path());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("newpart/"), std::string::npos) << result.output;
}

// `folders` is the whole loop as the check prints it, sorted by name and parted by commas;
// `upward` is the planted step, written from the including folder to the included one.
struct PlantedCycle {
    const char* file;
    const char* include;
    const char* folders;
    const char* upward;
};

TEST(IncludeCheckCycles, ACycleBetweenFoldersIsListedAndFails) {
    // The loop can be longer than the two folders of the planted line: in the second case
    // reports/ui lies on it too and must be listed.
    const PlantedCycle cases[] = {
        // laws/ -> engine/ runs upward and closes a loop with engine/ -> laws/.
        {"laws/planted.h", "engine/outstanding_rules.h", "engine, laws", "laws -> engine"},
        // A window base that names the application's document closes a loop with the application's windows.
        {"document/ui/planted.cpp", "app/ui/document.h", "app/ui, document/ui, reports/ui", "document/ui -> app/ui"},
    };
    for (const PlantedCycle& planted : cases) {
        SCOPED_TRACE(planted.file);
        ScratchDir copy;
        CopySources(copy.path());
        Plant(copy.path(), planted.file, std::string("\n#include \"") + planted.include + "\"\n");
        const RunResult result = RunCheck(copy.path());
        EXPECT_EQ(result.status, 1) << result.output;
        // The colon closes the list, so a loop with a further folder at its end would not match.
        EXPECT_NE(result.output.find(std::string("include cycle between ") + planted.folders + ":"),
                  std::string::npos)
            << result.output;
        // The count of 1 means that the planted line is the sole include in that direction; a
        // second one in the tree would change the number and fail the test.
        EXPECT_NE(result.output.find(std::string(planted.upward) + ": 1 line(s)"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("1 folder-level include cycle(s)"), std::string::npos) << result.output;
    }
}

// `members` is searched as a part of the output, so it may leave out the number of files or the
// end of a long list; the first case gives the number as well. Files are named without extension,
// because a source and its header count as one member.
struct PlantedCircle {
    const char* what;
    const char* file;
    const char* include;
    const char* members;  // the circle as the check names it
};

TEST(IncludeCheckCircles, ACircleOfFilesIsNamedWithItsLinesAndFails) {
    // In the first case the .cpp is given an include of the frame's header. That closes a circle
    // only because the pane's source and header are taken together.
    const PlantedCircle cases[] = {
        {"the index pane names its frame again", "reports/ui/deviation_index_pane.cpp",
         "reports/ui/deviation_report_frame.h",
         "2 files: reports/ui/deviation_index_pane, reports/ui/deviation_report_frame"},
        {"a report window names the issuer that includes it", "reports/ui/rule_report_frame.cpp",
         "reports/ui/report_issuer_wx.h",
         "reports/ui/report_issuer_wx, reports/ui/rule_options_sheet, reports/ui/rule_report_frame"},
        {"two standing circles become one", "common/message_sink.cpp", "common/thread.h",
         "common/columnstring, common/dates, common/exception_report"},
    };
    for (const PlantedCircle& planted : cases) {
        SCOPED_TRACE(planted.what);
        ScratchDir copy;
        CopySources(copy.path());
        Plant(copy.path(), planted.file, std::string("\n#include \"") + planted.include + "\"\n");
        const RunResult result = RunCheck(copy.path());
        EXPECT_EQ(result.status, 1) << result.output;
        // The word "new" is part of what is tested: the third case speaks of circles that already
        // stand, and the untouched copy passes with them.
        EXPECT_NE(result.output.find("new include circle of "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(planted.members), std::string::npos) << result.output;
        // Here the included path must follow the file's name, so the report has to show the very
        // line that closes the circle.
        EXPECT_NE(result.output.find(std::string(planted.file) + ": " + planted.include), std::string::npos)
            << result.output;
    }
}

}  // namespace
