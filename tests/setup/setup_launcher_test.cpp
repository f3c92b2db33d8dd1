// The setup launcher: the browser version rule, the browser check from the system's programs, and the
// program replacing itself by the medium's "Quarnel/Install" (a stub recording its folder and arguments).
#include "setup/setup_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/web_browser.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/built_files.h"

using namespace setup_test;

namespace {

// The version is compared as text, not as a number: "10.0" and "11.0.9600" count as too old
// because '1' sorts below '5'. "5.0" is too old as well while "5.00.2614.3500" is not, since a
// shorter text sorts below a longer one that begins with it.
TEST(BrowserVersion, TheFirstFourCharactersSortBelowFiveByteWise) {
    struct Case {
        const char* version;
        bool tooOld;
    };
    const Case cases[] = {
        {"4.72.3110.0", true},
        {"5.00.2614.3500", false},
        {"5.50.4134.0600", false},
        {"6.0.2800.1106", false},
        {"10.0", true},
        {"11.0.9600", true},
        {"5.0", true},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBrowserVersionTooOld(c.version), c.tooOld) << c.version;
    // Without a browser the version does not matter, even "6.0"; with one, an unknown version
    // (nullopt) is accepted, unlike the empty text above.
    EXPECT_TRUE(IsBrowserTooOld(false, std::nullopt));
    EXPECT_TRUE(IsBrowserTooOld(false, std::string("6.0")));
    EXPECT_FALSE(IsBrowserTooOld(true, std::nullopt));
    EXPECT_TRUE(IsBrowserTooOld(true, std::string("4.72")));
}

// Lays out a medium with the real setup program beside a "Quarnel" folder whose Install is the
// argument recorder, plus an initially empty bin folder that serves as the whole PATH. What
// AddProgram puts there decides whether setup finds a browser, and Recorded shows how Install was
// started.
class LauncherTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        m_medium = m_dir + "/medium";
        m_bin = m_dir + "/bin";
        std::filesystem::create_directories(m_medium);
        std::filesystem::create_directories(m_bin);
        CopyFile(qrtest::BuiltFile("setup"), m_medium + "/setup");
        CopyFile(qrtest::BuiltFile("qr_test_argv_recorder"), m_medium + "/Quarnel/Install");
        // The base fixture does not save PATH, and the browser check's test changes it in this
        // process, so it is kept here.
        const char* saved = std::getenv("PATH");
        m_savedPath = saved ? saved : "";
    }
    void TearDown() override {
        ::setenv("PATH", m_savedPath.c_str(), 1);
        SetupTest::TearDown();
    }
    // A program on the test's PATH (only its presence counts, or, for xdg-settings, its exit code).
    void AddProgram(const std::string& name, int exitCode = 0) {
        // The script needs nothing from PATH: its interpreter has an absolute path and exit is
        // built into the shell.
        WriteFile(m_bin + "/" + name, "#!/bin/sh\nexit " + std::to_string(exitCode) + "\n", 0755);
    }
    std::vector<std::string> Recorded() const { return Lines(ReadFile(ArgvRecord())); }

    std::string m_medium;
    std::string m_bin;
    std::string m_savedPath;
};

TEST_F(LauncherTest, TheBrowserCheckAnswersFromTheProgramsOnThePath) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> programs;
        bool available;
    };
    // A failing xdg-settings does not settle the answer: the last case has it exit with 3 and
    // still expects a browser, because xdg-open is there.
    const Case cases[] = {
        {"nothing", {}, false},
        {"xdg-settings succeeds", {{"xdg-settings", 0}}, true},
        {"xdg-settings fails", {{"xdg-settings", 3}}, false},
        {"x-www-browser", {{"x-www-browser", 0}}, true},
        {"xdg-open", {{"xdg-settings", 3}, {"xdg-open", 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, or a program left by an earlier one would still count.
        std::filesystem::remove_all(m_bin);
        std::filesystem::create_directories(m_bin);
        for (const auto& [name, code] : c.programs) AddProgram(name, code);
        ::setenv("PATH", m_bin.c_str(), 1);
        // The check runs inside the test process, so PATH had to be changed here rather than
        // passed to Run.
        EXPECT_EQ(IsWebBrowserAvailable(), c.available);
    }
}

TEST_F(LauncherTest, WithABrowserSetupIsReplacedByInstallInTheProductFolder) {
    AddProgram("xdg-open");
    // Started in the medium's folder, and by its path from another folder: the medium is setup's own folder.
    for (const std::string& folder : {m_medium, m_dir + "/run"}) {
        SCOPED_TRACE(folder);
        // A record left by the first round would otherwise let the second pass even if Install
        // never ran.
        std::filesystem::remove(ArgvRecord());
        // Argument 0 is a bare "setup" both times, so it cannot tell the program where its medium
        // is.
        const RunResult result = Run(m_medium + "/setup", {"setup"}, folder, m_bin);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(Recorded(),
                  (std::vector<std::string>{"cwd=" + m_medium + "/Quarnel", "argv=Install", "--"}));
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(LauncherTest, WithoutTheProductFolderSetupCannotStart) {
    AddProgram("xdg-open");
    std::filesystem::remove_all(m_medium + "/Quarnel");
    const RunResult result = Run(m_medium + "/setup", {"setup"}, m_medium, m_bin);
    EXPECT_NE(result.exitCode, 0);
    // The comparison is exact: the title and the message on one line are all that may be written.
    EXPECT_EQ(result.errors, std::string(setup_text::kTitle) + ": " + setup_text::kProductCannotStart + "\n");
    EXPECT_FALSE(Exists(ArgvRecord()));
}

// The bin folder stays empty, so no browser is found. With no display for the dialog, the welcome
// text goes to standard error and setup goes on to Install, where the tests with a browser expect
// no output at all.
TEST_F(LauncherTest, WithoutABrowserAndWithoutADisplayTheProductIsInstalled) {
    const RunResult result = Run(m_medium + "/setup", {"setup"}, m_medium, m_bin);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"cwd=" + m_medium + "/Quarnel", "argv=Install", "--"}));
    EXPECT_NE(result.errors.find(setup_text::kWelcome), std::string::npos) << result.errors;
}

TEST_F(LauncherTest, TheMediumsFoldersAreFoundInAnyLetterCase) {
    std::filesystem::rename(m_medium + "/Quarnel", m_medium + "/QUARNEL");
    // There is no browser folder on the medium yet; the next line creates both the folder and the
    // program in it, in a letter case other than "Internet Explorer" and "ie5setup".
    EXPECT_FALSE(MediumHasBrowserSetup(m_medium + "/"));
    WriteFile(m_medium + "/internet explorer/IE5SETUP", "", 0755);
    EXPECT_TRUE(MediumHasBrowserSetup(m_medium + "/"));
    AddProgram("xdg-open");
    const RunResult result = Run(m_medium + "/setup", {"setup"}, m_medium, m_bin);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The working folder carries the name as it is spelled on the medium, "QUARNEL", not the
    // spelling that was searched for.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"cwd=" + m_medium + "/QUARNEL", "argv=Install", "--"}));
}

}  // namespace
