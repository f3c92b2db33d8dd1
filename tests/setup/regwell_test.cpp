// Regwell: the Run value and autostart entry removed, pending renames applied first, the list's libraries
// registered and programs run with the progress per line end, failures in PROBLEMS.LOG with the warning
// and the INSTALL.LOG entry, lists and listed files that others may change refused; and the program itself
// run without a display.
#include "setup/regwell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/install_names.h"
#include "installer/registry_store.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/built_files.h"

using namespace setup_test;

namespace {

// Records every call as one line.
class RecordingUi : public RegwellUi {
public:
    // Messages and window calls share this vector, so comparing it with a list checks their order
    // as well as their texts. Percentages and notes go into vectors of their own, which keeps that
    // comparison free of them, and ProcessMessages leaves no trace at all.
    std::vector<std::string> calls;
    std::vector<int> progress;
    void ShowProgress() override { calls.push_back("show"); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void ProcessMessages() override {}
    void Warning(const std::string& text, const std::string& caption) override {
        calls.push_back("warning " + caption + ": " + text);
    }
    void Information(const std::string& text, const std::string& caption) override {
        calls.push_back("information " + caption + ": " + text);
    }
    void CloseProgress() override { calls.push_back("close"); }
    void Note(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
};

// These two strings must have the form that Information() and Warning() above push, kind, caption,
// colon and text, or the comparisons with ui.calls fail.
const std::string kClosing =
    std::string("information ") + regwell_text::kCompletedCaption + ": " + regwell_text::kCompleted;
const std::string kWarning =
    std::string("warning ") + regwell_text::kWarningCaption + ": " + regwell_text::kProblemsWarning;

class RegwellTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        m_target = m_dir + "/target";
        // create_directories leaves the mode to the umask. The chmod that follows sets 0755
        // whatever the umask is, so neither the group nor others can write in the folder and a
        // refusal in a test comes from the file it planted.
        std::filesystem::create_directories(m_target);
        ::chmod(m_target.c_str(), 0755);
        // The tests tell the three libraries apart by the register record: good.so leaves
        // "DllRegisterServer 0", fails.so leaves "DllRegisterServer 1", and none.so leaves no line
        // but is still listed as a problem.
        CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_target + "/good.so");
        CopyFile(qrtest::BuiltFile("qr_test_register_fails"), m_target + "/fails.so");
        CopyFile(qrtest::BuiltFile("qr_test_register_none"), m_target + "/none.so");
        CopyFile(qrtest::BuiltFile("qr_test_argv_recorder"), m_target + "/fixture");
        // The log ends with a line end, so the entry a run appends starts on its own line. Tests
        // that compare the whole log rely on this exact text.
        WriteFile(m_target + "/INSTALL.LOG", "Installation script file. \r\nCopyFile\tx\r\n;\r\n");
    }

    // Built from m_root at each call, so the helpers and the run under test arrive at the same
    // store file, autostart folder and pending renames file.
    InstallEnvironment Environment() const { return InstallEnvironment::FromProcess(m_root); }

    // A new CRegwellApp for each run means that a second run in the same test sees only what the
    // first one left in files. The result is the exit code.
    int RunRegwell(RecordingUi& ui, const std::string& list) {
        return CRegwellApp(ui, Environment(), m_target).Run(list);
    }

    // The Run value and the autostart entry as the installer leaves them for the next login.
    void PlantRunEntry() {
        // This function has to return void, because ASSERT_EQ leaves it with a plain return when a
        // step fails.
        RegistryStore machine(Environment().MachineStoreFile(), install_names::kLocalMachine);
        std::filesystem::create_directories(std::filesystem::path(machine.GetPath()).parent_path());
        ASSERT_EQ(machine.CreateKey(install_names::kRunKey), RegistryStatus::Ok);
        ASSERT_EQ(machine.SetString(install_names::kRunKey, install_names::kRunValueName, "x"),
                  RegistryStatus::Ok);
        WriteFile(AutostartEntry(), "[Desktop Entry]\n");
    }
    RegistryStatus RunValue() {
        // Opens the store again from its file, so the answer is what the run left there, even when
        // the run was a separate process. Only the status counts: Ok while the value stands,
        // Missing once it is removed.
        RegistryStore machine(Environment().MachineStoreFile(), install_names::kLocalMachine);
        std::string text;
        return machine.GetString(install_names::kRunKey, install_names::kRunValueName, text);
    }
    std::string AutostartEntry() const {
        return Environment().AutostartFolder() + "/" + install_names::kAutostartEntry;
    }

    std::string m_target;
};

TEST_F(RegwellTest, AMissingListRemovesTheRunEntryAndEndsWithoutAMessage) {
    PlantRunEntry();
    RecordingUi ui;
    // The Run entry is removed although there is no list to process. Not even "show" is recorded,
    // so the progress window must not appear before the list is known to be there.
    EXPECT_NE(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    EXPECT_EQ(RunValue(), RegistryStatus::Missing);
    EXPECT_FALSE(Exists(AutostartEntry()));
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_TRUE(ui.notes.empty());
}

TEST_F(RegwellTest, AnEmptyListShowsOnlyTheClosingMessage) {
    WriteFile(m_target + "/REBOOT.DAT", "");
    RecordingUi ui;
    // An empty list is a valid one, unlike a missing one: the run succeeds and shows the closing
    // message. Without line ends there are no progress steps, hence no percentages.
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"show", kClosing, "close"}));
    EXPECT_TRUE(ui.progress.empty());
    EXPECT_FALSE(Exists(m_target + "/PROBLEMS.LOG"));
}

TEST_F(RegwellTest, RegistersTheLibraryAndRunsTheProgramInFourSteps) {
    WriteFile(m_target + "/REBOOT.DAT",
              "CONTROL = " + m_target + "/good.so\r\nPROGRAM = " + m_target + "/fixture /s\r\n");
    RecordingUi ui;
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    EXPECT_EQ(ReadFile(RegisterRecord()), "DllRegisterServer 0\n");
    // The program receives its bare file name as argv[0], not the path from the list, and runs in
    // the working directory of the process that started it.
    EXPECT_EQ(Lines(ReadFile(ArgvRecord())),
              (std::vector<std::string>{"cwd=" + std::filesystem::current_path().string(), "argv=fixture",
                                        "argv=/s", "--"}));
    // Carriage return and line feed count as a step each: two lines ending in CR LF hold four such
    // characters, so one step is 25 percent.
    EXPECT_EQ(ui.progress, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"show", kClosing, "close"}));
    EXPECT_FALSE(Exists(m_target + "/PROBLEMS.LOG"));
}

TEST_F(RegwellTest, FailuresGoIntoProblemsLogWithTheWarningAndTheLogEntry) {
    // A longer file of an earlier run leaves nothing behind the new text.
    WriteFile(m_target + "/PROBLEMS.LOG", std::string(5000, 'x'));
    // A library that others may change is never loaded, whatever it would answer.
    CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_target + "/open.so", 0777);
    // "good.so" without a folder counts as a failure although a file of that name stands in the
    // target folder, so a relative name is not looked up there. "PROGRAM = /s" has no blank before
    // its slash and is therefore taken as a program called "/s". The comment line must produce
    // nothing.
    const std::string list = "CONTROL = " + m_target + "/fails.so\r\n" +  //
                             "CONTROL = " + m_target + "/none.so\r\n" +   //
                             "CONTROL = good.so\r\n" +                    //
                             "CONTROL = " + m_target + "/open.so\r\n" +   //
                             "PROGRAM = " + m_target + "/missing /q\r\n" +
                             "PROGRAM = /s\r\n"
                             "; a comment\r\n"
                             "CONTROL = " +
                             m_target + "/good.so";  // the last line without a line end
    WriteFile(m_target + "/REBOOT.DAT", list);
    RecordingUi ui;
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);

    // Libraries come first under their heading, then programs under theirs, in the order of the
    // list within each group. A program is listed with its parameters, as "/missing /q" shows.
    const std::string problems = std::string(regwell_text::kControlsHeading) + "\t" + m_target +
                                 "/fails.so\r\n" + "\t" + m_target + "/none.so\r\n" + "\tgood.so\r\n" + "\t" +
                                 m_target + "/open.so\r\n" + regwell_text::kProgramsHeading + "\t" +
                                 m_target + "/missing /q\r\n" + "\t/s\r\n";
    EXPECT_EQ(ReadFile(m_target + "/PROBLEMS.LOG"), problems);
    // The entry is appended behind the old text and has no line end of its own.
    EXPECT_EQ(ReadFile(m_target + "/INSTALL.LOG"),
              "Installation script file. \r\nCopyFile\tx\r\n;\r\nCopyFile\t" + m_target + "/PROBLEMS.LOG");
    // Failed entries do not make the run fail: it returns 0, and the warning comes before the
    // closing message.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"show", kWarning, kClosing, "close"}));
    // fails.so ran and answered 1; good.so (the last line) registered; open.so never ran.
    EXPECT_EQ(ReadFile(RegisterRecord()), "DllRegisterServer 1\nDllRegisterServer 0\n");
    // Seven CR LF pairs make 14 steps, which do not divide 100 evenly, so only the last value is
    // compared.
    EXPECT_EQ(ui.progress.back(), 100);
}

TEST_F(RegwellTest, OnlyProgramFailuresWriteOnlyTheProgramsText) {
    WriteFile(m_target + "/REBOOT.DAT", "PROGRAM = " + m_target + "/missing\r\n");
    std::filesystem::remove(m_target + "/INSTALL.LOG");  // no log: only its entry is skipped
    RecordingUi ui;
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    // With no failed library the heading for libraries is left out too, not written above an empty
    // group.
    EXPECT_EQ(ReadFile(m_target + "/PROBLEMS.LOG"),
              std::string(regwell_text::kProgramsHeading) + "\t" + m_target + "/missing\r\n");
    EXPECT_FALSE(Exists(m_target + "/INSTALL.LOG"));
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"show", kWarning, kClosing, "close"}));
}

TEST_F(RegwellTest, AListThatOthersMayChangeIsRefused) {
    struct Case {
        const char* name;
        mode_t mode;
    };
    // A mode of 0: a FIFO in the list's place, which must be refused without waiting for a writer.
    for (const Case& c :
         {Case{"writable by others", 0646}, Case{"writable by the group", 0664}, Case{"a FIFO", 0}}) {
        SCOPED_TRACE(c.name);
        // mkfifo fails with EEXIST when the name is taken, so the list of the previous round has
        // to go first.
        std::filesystem::remove(m_target + "/REBOOT.DAT");
        if (c.mode == 0) {
            // Mode 0600 lets nobody but the owner write, so the refusal here rests on the kind of
            // file and not on its permissions.
            ASSERT_EQ(::mkfifo((m_target + "/REBOOT.DAT").c_str(), 0600), 0);
        } else {
            WriteFile(m_target + "/REBOOT.DAT",
                      "CONTROL = " + m_target + "/good.so\r\nPROGRAM = " + m_target + "/fixture\r\n", c.mode);
        }
        // Planted again in each round, since the run before has removed it.
        PlantRunEntry();
        RecordingUi ui;
        EXPECT_NE(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
        EXPECT_TRUE(ui.calls.empty());
        // One note marks a refused list; a missing list ends with a nonzero code as well, but
        // without a note.
        EXPECT_EQ(ui.notes.size(), 1u);
        EXPECT_FALSE(Exists(RegisterRecord()));
        EXPECT_FALSE(Exists(ArgvRecord()));
        // The Run entry goes all the same: it would only start the refused run again.
        EXPECT_EQ(RunValue(), RegistryStatus::Missing);
    }
}

TEST_F(RegwellTest, PendingRenamesAreAppliedBeforeTheList) {
    // The library waits beside its target as the copy engine leaves it; the list names the target.
    CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_target + "/late.1");
    CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_dir + "/elsewhere.so");
    const std::string renames = Environment().PendingRenamesFile();
    // A line has the form target=waiting copy. late.1 lies in the folder of late.so and is moved;
    // elsewhere.so lies one folder above its target and stays where it is.
    WriteFile(renames, m_target + "/late.so=" + m_target + "/late.1\r\n" +
                           // a waiting copy outside its target's folder is not moved
                           m_target + "/moved.so=" + m_dir + "/elsewhere.so\r\n");
    WriteFile(m_target + "/REBOOT.DAT", "CONTROL = " + m_target + "/late.so\r\n");
    RecordingUi ui;
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    // late.so exists only once its rename is done, so a registration that succeeds proves that the
    // renames came before the list.
    EXPECT_EQ(ReadFile(RegisterRecord()), "DllRegisterServer 0\n");
    EXPECT_FALSE(Exists(m_target + "/late.1"));
    EXPECT_FALSE(Exists(m_target + "/moved.so"));
    EXPECT_TRUE(Exists(m_dir + "/elsewhere.so"));
    // The renames file goes even though one of its lines was not carried out: such a line costs
    // one note and is not kept for a later run.
    EXPECT_FALSE(Exists(renames));
    EXPECT_EQ(ui.notes.size(), 1u);
    EXPECT_FALSE(Exists(m_target + "/PROBLEMS.LOG"));
}

TEST_F(RegwellTest, ARenameThatFailsStaysWithTheHandOverAndOneWhoseCopyIsGoneDoesNot) {
    // A folder holding something stands where late.so goes: its rename fails (whoever runs it); gone.so's
    // copy was applied by an earlier run already.
    CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_target + "/late.1");
    const std::string renames = Environment().PendingRenamesFile();
    const std::string failing = m_target + "/late.so=" + m_target + "/late.1\r\n";
    WriteFile(renames, failing + m_target + "/gone.so=" + m_target + "/gone.1\r\n");
    std::filesystem::create_directories(m_target + "/late.so/inside");
    PlantRunEntry();
    WriteFile(m_target + "/REBOOT.DAT", "CONTROL = " + m_target + "/good.so\r\n");
    RecordingUi ui;
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 1);
    // Only the line that failed is written back. The one for gone.so is dropped, because without
    // its copy there is nothing left to move.
    EXPECT_EQ(ReadFile(renames), failing);
    // The Run value and the autostart entry stay, so that the next login starts another attempt.
    EXPECT_EQ(RunValue(), RegistryStatus::Ok);
    EXPECT_TRUE(Exists(AutostartEntry()));
    // Nothing else was done, and no closing message says it was completed.
    EXPECT_FALSE(Exists(RegisterRecord()));
    // The single call is the message naming the file that was not replaced. There is no "show"
    // before it, so the run stops ahead of the list.
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_NE(ui.calls[0].find(regwell_text::kNotReplaced), std::string::npos) << ui.calls[0];
    EXPECT_NE(ui.calls[0].find(m_target + "/late.so"), std::string::npos) << ui.calls[0];

    // Mended: the next run replaces the file and finishes.
    std::filesystem::remove_all(m_target + "/late.so");
    // A second recorder keeps the message of the failed run out of the comparison below.
    RecordingUi again;
    EXPECT_EQ(RunRegwell(again, m_target + "/REBOOT.DAT"), 0);
    EXPECT_FALSE(Exists(renames));
    EXPECT_TRUE(Exists(m_target + "/late.so"));
    EXPECT_EQ(RunValue(), RegistryStatus::Missing);
    EXPECT_EQ(again.calls, (std::vector<std::string>{"show", kClosing, "close"}));
}

TEST_F(RegwellTest, APendingRenameListThatOthersMayChangeIsNotApplied) {
    CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_target + "/late.1");
    WriteFile(Environment().PendingRenamesFile(), m_target + "/late.so=" + m_target + "/late.1\r\n", 0666);
    WriteFile(m_target + "/REBOOT.DAT", "");
    RecordingUi ui;
    // Unlike a rename that fails, a refused renames file does not stop the run: the list is still
    // processed, the result is 0, and one note tells of it.
    EXPECT_EQ(RunRegwell(ui, m_target + "/REBOOT.DAT"), 0);
    EXPECT_TRUE(Exists(m_target + "/late.1"));
    EXPECT_FALSE(Exists(m_target + "/late.so"));
    EXPECT_EQ(ui.notes.size(), 1u);
}

TEST(RegwellList, LinesEndAtCrLfAndAtBareLineFeeds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        std::vector<int> progress;
    };
    // Progress follows the line end characters, not the entries: three lines parted by two bare
    // line feeds give 50 and 100, while one entry behind two blank CR LF lines gives four steps.
    // Blank lines count as steps but add no entry, and two carriage returns in a row also part two
    // lines.
    const Case cases[] = {
        {"CONTROL = /a\r\nCONTROL = /b\r\n", {"CONTROL = /a", "CONTROL = /b"}, {25, 50, 75, 100}},
        {"CONTROL = /a\nCONTROL = /b\nCONTROL = /c",
         {"CONTROL = /a", "CONTROL = /b", "CONTROL = /c"},
         {50, 100}},
        {"\r\n\r\nCONTROL = /a", {"CONTROL = /a"}, {25, 50, 75, 100}},
        {"CONTROL = /a\r\rCONTROL = /b", {"CONTROL = /a", "CONTROL = /b"}, {50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingUi ui;
        // Every library is missing, so every processed line is listed as failed.
        CRegwellApp app(ui, InstallEnvironment{}, "");
        // Passes the text straight in, so no file, store or permission check is involved, and the
        // default environment and empty folder are enough.
        app.ProcessListText(c.text);
        std::string expected = regwell_text::kControlsHeading;
        // "CONTROL = " is 10 characters long, so "CONTROL = /a" leaves "/a", the form in which a
        // failed library is listed.
        for (const std::string& line : c.lines) expected += "\t" + line.substr(10) + "\r\n";
        EXPECT_EQ(app.ControlsText(), expected);
        EXPECT_EQ(ui.progress, c.progress);
    }
}

TEST(RegwellList, ProgramEntriesSplitAtTheFirstSlashAfterABlank) {
    struct Case {
        const char* entry;
        const char* program;
        const char* parameters;
    };
    // In "/opt/My Apps/setup /s /q" the slash before "setup" follows a letter, so the split falls
    // at " /s"; the blank is dropped and the rest stays together as "/s /q". A slash at the very
    // start has no blank before it, so "/s" stays a program without parameters.
    const Case cases[] = {
        {"/opt/x/setup /s", "/opt/x/setup", "/s"},
        {"/opt/x/setup", "/opt/x/setup", ""},
        {"/opt/My Apps/setup /s /q", "/opt/My Apps/setup", "/s /q"},
        {"/s", "/s", ""},
        {"C:\\x\\setup.exe /s", "C:\\x\\setup.exe", "/s"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const ProgramEntry split = SplitProgramEntry(c.entry);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.parameters, c.parameters);
    }
}

TEST(RegwellList, TheListPathIsEveryArgumentJoined) {
    // Writable arrays, because argv holds char* and a string literal does not convert to that.
    char program[] = "Regwell";
    char first[] = "/opt/My";
    char second[] = "Apps/REBOOT.DAT";
    char* argv[] = {program, first, second, nullptr};
    // A path with a blank that arrives as two arguments is put together again with a single blank
    // between them.
    EXPECT_EQ(ListPathFromArguments(3, argv), "/opt/My Apps/REBOOT.DAT");
    EXPECT_EQ(ListPathFromArguments(1, argv), "");
    // "--" ends the options and is not part of the path; a later one is.
    char ends[] = "--";
    char* ended[] = {program, ends, first, second, ends, nullptr};
    // The same array is read with two counts: 4 stops before the last "--", 5 takes it in as part
    // of the path.
    EXPECT_EQ(ListPathFromArguments(4, ended), "/opt/My Apps/REBOOT.DAT");
    EXPECT_EQ(ListPathFromArguments(5, ended), "/opt/My Apps/REBOOT.DAT --");
}

// The program itself: it finds PROBLEMS.LOG and INSTALL.LOG beside itself, the store through the install
// root variable, and writes its messages to standard error without a display.
TEST_F(RegwellTest, TheProgramRunsWithoutADisplay) {
    CopyFile(qrtest::BuiltFile("Regwell"), m_target + "/Regwell");
    PlantRunEntry();
    // The first string of the list is the program's argv[0]; the path of the REBOOT.DAT file
    // follows as its only real argument.
    const RunResult missing = Run(m_target + "/Regwell", {"Regwell", m_target + "/REBOOT.DAT"}, m_dir);
    // Nothing on standard error matches the empty calls and notes of the missing list in the test
    // above.
    EXPECT_EQ(missing.errors, "");
    EXPECT_EQ(RunValue(), RegistryStatus::Missing);
    EXPECT_FALSE(Exists(AutostartEntry()));

    WriteFile(m_target + "/REBOOT.DAT", "CONTROL = " + m_target + "/fails.so\r\n");
    const RunResult failed = Run(m_target + "/Regwell", {"Regwell", m_target + "/REBOOT.DAT"}, m_dir);
    EXPECT_EQ(failed.exitCode, 0);
    // A message is written as caption, colon, text and line feed, the warning before the closing
    // message. Showing and closing the progress leaves no output.
    EXPECT_EQ(failed.errors, std::string(regwell_text::kWarningCaption) + ": " +
                                 regwell_text::kProblemsWarning + "\n" + regwell_text::kCompletedCaption +
                                 ": " + regwell_text::kCompleted + "\n");
    EXPECT_EQ(ReadFile(m_target + "/PROBLEMS.LOG"),
              std::string(regwell_text::kControlsHeading) + "\t" + m_target + "/fails.so\r\n");
    // One entry only: the first run had no list, so it added nothing to the log.
    EXPECT_EQ(ReadFile(m_target + "/INSTALL.LOG"),
              "Installation script file. \r\nCopyFile\tx\r\n;\r\nCopyFile\t" + m_target + "/PROBLEMS.LOG");
}

}  // namespace
