// The installer's platform layer: the registry store with its log records and counters, shared-file counts,
// shortcuts, Regwell's hand-over and the single-instance lock, all under a temporary root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "installer/install_log.h"
#include "installer/install_manager.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/registry_store.h"
#include "tests/installer/installer_fixture.h"

namespace {

using installer_test::Exists;
using installer_test::ReadFile;
using installer_test::TestManager;
using installer_test::WriteFile;

// Each test starts with an empty install root that holds only the target folder. The managers are
// local to the tests, so m_ui outlives them and can be asked afterwards what they showed.
class PlatformTest : public installer_test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        // Must follow the base SetUp: the environment is built from the variables set there, and
        // read earlier it would name the real user's folders.
        m_env = Environment();
        m_target = m_root + "/opt/Orvane/Quarnel";
        installer_test::MakeFolders(m_target);
    }
    // The target folder is assigned directly, since no installation step runs that would choose
    // it. Tests needing another folder overwrite m_targetFolder afterwards.
    std::unique_ptr<TestManager> MakeManager() {
        auto manager = std::make_unique<TestManager>(m_ui, "Quarnel", m_env);
        manager->m_targetFolder = m_target;
        return manager;
    }
    // The result of Find is dereferenced at once, so this is only for a root name the registry
    // knows.
    RegistryStore& Machine(TestManager& manager) { return *manager.GetRegistry().Find("HKEY_LOCAL_MACHINE"); }

    InstallEnvironment m_env;
    std::string m_target;
    ScriptedInstallerUi m_ui;
};

TEST_F(PlatformTest, TheEnvironmentMapsEveryFolderUnderTheRoot) {
    // Environment() hands m_root over as the named root, which is why the root does not count as
    // the default one.
    EXPECT_EQ(m_env.root, m_root);
    EXPECT_FALSE(m_env.rootIsDefault);
    EXPECT_EQ(m_env.ProgramFilesDir(), m_root + "/opt");
    EXPECT_EQ(m_env.SystemDir(), m_root + "/usr/local/lib");
    EXPECT_EQ(m_env.WindowsDir(), m_root + "/usr/local/etc");
    EXPECT_EQ(m_env.CommonFilesDir(), m_root + "/usr/local/share");
    EXPECT_EQ(m_env.MachineStoreFile(), m_root + "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(m_env.UserStoreFile(), m_home + "/.config/orvane/registry/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(m_env.PendingRenamesFile(), m_root + "/var/lib/orvane/pending-renames");
    EXPECT_EQ(m_env.lockFolder, m_dir + "/run");

    ::setenv("QUARNEL_INSTALL_ROOT", (m_dir + "/other/").c_str(), 1);
    // The variable is used when no root is passed in, and its trailing slash is dropped:
    // ".../other/" becomes ".../other". The paths above are made by appending "/opt" and the like
    // to the root.
    EXPECT_EQ(InstallEnvironment::FromProcess().root, m_dir + "/other");
    ::unsetenv("QUARNEL_INSTALL_ROOT");
    // With neither an argument nor the variable the root depends on the effective user, so the
    // expectations below differ between a run as root and an ordinary one.
    const InstallEnvironment user = InstallEnvironment::FromProcess();
    EXPECT_EQ(user.root, ::geteuid() == 0 ? std::string("/") : m_home + "/.local");
    EXPECT_TRUE(user.rootIsDefault);
    // Without a runtime folder a user's lock is in $TMPDIR; an administrator's in the root's /run, as it is
    // with a runtime folder other users can write.
    ::unsetenv("XDG_RUNTIME_DIR");
    // The default root of an administrator is "/", hence the plain "/run" here.
    const std::string administrators = "/run";
    EXPECT_EQ(InstallEnvironment::FromProcess().lockFolder,
              ::geteuid() == 0 ? administrators : m_dir + "/run");
    // Only root can check these cases. Mode 01777 lets every user write the runtime folder, as
    // /tmp does, so it is passed over although XDG_RUNTIME_DIR names it.
    if (::geteuid() == 0) {
        ::chmod((m_dir + "/run").c_str(), 01777);
        ::setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
        EXPECT_EQ(InstallEnvironment::FromProcess().lockFolder, administrators);
        ::setenv("QUARNEL_INSTALL_ROOT", (m_dir + "/other").c_str(), 1);
        // With a named root the fallback lies below that root and not in the system's /run.
        EXPECT_EQ(InstallEnvironment::FromProcess().lockFolder, m_dir + "/other/run");
    }
}

TEST_F(PlatformTest, RegistryStoreKeepsKeysAndValuesAsRegText) {
    // Neither the file nor its folder exists yet. Making the store object is no error; reads
    // answer Missing until the first key is created.
    RegistryStore store(m_dir + "/reg/HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE");
    std::string text;
    uint32_t number = 0;
    EXPECT_EQ(store.GetString("SOFTWARE\\X", "V", text), RegistryStatus::Missing) << "no file yet";
    // Setting a value does not create its key, so callers have to call CreateKey first.
    EXPECT_EQ(store.SetString("SOFTWARE\\X", "V", "1"), RegistryStatus::Missing) << "no key";
    bool created = false;
    ASSERT_EQ(store.CreateKey("SOFTWARE\\X", &created), RegistryStatus::Ok);
    EXPECT_TRUE(created);
    ASSERT_EQ(store.CreateKey("software\\x", &created), RegistryStatus::Ok);
    EXPECT_FALSE(created) << "names match in any case";
    EXPECT_EQ(store.KeyExists("SOFTWARE"), RegistryStatus::Ok) << "keys above exist implicitly";
    EXPECT_EQ(store.KeyExists("SOFTWARE\\Y"), RegistryStatus::Missing);
    ASSERT_EQ(store.SetString("SOFTWARE\\X", "V", "a \"quoted\" C:\\path"), RegistryStatus::Ok);
    ASSERT_EQ(store.SetString("SOFTWARE\\X", "", "default"), RegistryStatus::Ok);
    ASSERT_EQ(store.SetDword("SOFTWARE\\X", "N", 10), RegistryStatus::Ok);
    // The whole file is compared, so the format is fixed to the byte: quotes and backslashes are
    // escaped with a backslash, the value with the empty name is written as @, and 10 becomes
    // eight hex digits, 0000000a. Values stand in the order they were set, and SOFTWARE, which
    // exists only implicitly, gets no section of its own.
    EXPECT_EQ(ReadFile(store.GetPath()),
              "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n"
              "\"V\"=\"a \\\"quoted\\\" C:\\\\path\"\n@=\"default\"\n\"N\"=dword:0000000a\n");
    // Asked for as "v" though stored as "V": value names ignore case just as key names do.
    ASSERT_EQ(store.GetString("SOFTWARE\\X", "v", text), RegistryStatus::Ok);
    EXPECT_EQ(text, "a \"quoted\" C:\\path");
    ASSERT_EQ(store.GetDword("SOFTWARE\\X", "N", number), RegistryStatus::Ok);
    EXPECT_EQ(number, 10u);
    // Error, not Missing: a caller must be able to tell a value of the wrong type from an absent
    // one, or it might overwrite it as if it were new.
    EXPECT_EQ(store.GetDword("SOFTWARE\\X", "V", number), RegistryStatus::Error) << "a text is no number";
    EXPECT_EQ(store.DeleteValue("SOFTWARE\\X", "N"), RegistryStatus::Ok);
    EXPECT_EQ(store.GetDword("SOFTWARE\\X", "N", number), RegistryStatus::Missing);

    // A damaged store is an error, never an empty store that the next write would replace.
    WriteFile(store.GetPath(), "not a registry file\n");
    // The same store object notices that the file was replaced behind its back, so it does not
    // answer from what it read or wrote earlier.
    EXPECT_EQ(store.GetString("SOFTWARE\\X", "V", text), RegistryStatus::Error);
    EXPECT_EQ(store.SetString("SOFTWARE\\X", "V", "2"), RegistryStatus::Error);
    EXPECT_EQ(ReadFile(store.GetPath()), "not a registry file\n");
}

// Each SetDword has to read the file, change it and write it back as one step across processes. If
// two processes read the same state, the later write would drop the other's value, and one of the
// 4 * 25 = 100 values would be missing at the end.
TEST_F(PlatformTest, ProcessesWritingOneStoreLoseNoChange) {
    const std::string file = m_dir + "/reg/HKEY_LOCAL_MACHINE.reg";
    // Created before the fork, because SetDword in the children answers Missing for a key that
    // does not exist.
    RegistryStore(file, "HKEY_LOCAL_MACHINE").CreateKey("SOFTWARE\\Counted");
    constexpr int kProcesses = 4, kRounds = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status and leaves with _exit. Returning from the test
        // instead would run TearDown in the child and delete the folder its siblings are still
        // writing to.
        if (child == 0) {
            RegistryStore store(file, "HKEY_LOCAL_MACHINE");
            bool ok = true;
            for (int i = 0; i < kRounds && ok; ++i) {
                // Each value is written by its own process; the file holds them all at the end.
                ok = store.SetDword("SOFTWARE\\Counted", "p" + std::to_string(p) + "_" + std::to_string(i),
                                    uint32_t(i)) == RegistryStatus::Ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // All children must have ended before the file is checked. WIFEXITED also makes a child killed
    // by a signal count as a failure.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryStore store(file, "HKEY_LOCAL_MACHINE");
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kRounds; ++i) {
            // 99 lies outside the written range 0 to 24, so a number that GetDword left untouched
            // cannot pass for a stored one.
            uint32_t number = 99;
            ASSERT_EQ(store.GetDword("SOFTWARE\\Counted", "p" + std::to_string(p) + "_" + std::to_string(i),
                                     number),
                      RegistryStatus::Ok);
            EXPECT_EQ(number, uint32_t(i));
        }
    }
    EXPECT_FALSE(Exists(file + ".new")) << "no temporary file is left";
}

TEST_F(PlatformTest, SetRegistryValueLogsKeysAndValuesAndCountsThem) {
    auto manager = MakeManager();
    ASSERT_TRUE(manager->OpenInstallLog(""));
    // The product sequence makes the counters' key before it writes a value.
    ASSERT_EQ(Machine(*manager).CreateKey(install_names::kCountersKey), RegistryStatus::Ok);
    const std::string log = m_target + "/INSTALL.LOG";
    // Opening the log may already have written to it, so only the text after this point is
    // compared.
    const size_t start = ReadFile(log).size();

    EXPECT_TRUE(manager->SetRegistryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "V", "1", true));
    EXPECT_NE(ReadFile(m_env.MachineStoreFile()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"V\"=\"1\"\n"),
              std::string::npos);
    // Two groups, each closed by a ";" line. The first records the creation of the key, with one
    // CreateRegKey line per level: the root, SOFTWARE, then X. The second repeats those three
    // lines and ends with AddRegValue for V. Fields are separated by tabs and lines end in CR LF.
    EXPECT_EQ(ReadFile(log).substr(start),
              "CreateRegKey\tHKEY_LOCAL_MACHINE\t\r\nCreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\t\r\n"
              "CreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\tX\t\r\n;\r\n"
              "CreateRegKey\tHKEY_LOCAL_MACHINE\t\r\nCreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\t\r\n"
              "CreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\tX\t\r\n"
              "AddRegValue\tHKEY_LOCAL_MACHINE\tSOFTWARE\tX\tV\t\r\n;\r\n");
    uint32_t counter = 0;
    // A counter is named by root, key and value name joined with backslashes, so one key holds the
    // counters of all values.
    const std::string counterName = "HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\V";
    ASSERT_EQ(Machine(*manager).GetDword(install_names::kCountersKey, counterName, counter),
              RegistryStatus::Ok);
    EXPECT_EQ(counter, 1u);

    // Overwriting counts again, so the counter tells how often the value was set and not how many
    // values there are.
    EXPECT_TRUE(manager->SetRegistryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "V", "2", true));
    Machine(*manager).GetDword(install_names::kCountersKey, counterName, counter);
    EXPECT_EQ(counter, 2u);
    const std::string logBefore = ReadFile(log);
    // Answers true although nothing is written: finding the value already there is a success.
    // Value, counter and log must all stay as they were, which the checks below compare one by
    // one.
    EXPECT_TRUE(manager->SetRegistryValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "V", "3", false));
    std::string value;
    Machine(*manager).GetString("SOFTWARE\\X", "V", value);
    EXPECT_EQ(value, "2") << "an existing value stays without overwrite";
    Machine(*manager).GetDword(install_names::kCountersKey, counterName, counter);
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(ReadFile(log), logBefore);

    // The default value is set, not logged or counted; an unknown root and a broken store answer false.
    EXPECT_TRUE(manager->SetRegistryValue("HKEY_CURRENT_USER", "Software\\Q", "", "d", true));
    EXPECT_TRUE(Exists(m_env.UserStoreFile()));
    EXPECT_FALSE(manager->SetRegistryValue("HKEY_CLASSES_ROOT", "x", "V", "1", true));
    WriteFile(m_env.UserStoreFile(), "broken");
    EXPECT_FALSE(manager->SetRegistryValue("HKEY_CURRENT_USER", "Software\\Q", "V", "1", true));
}

// The second argument tells whether the file is new on the disk. A new file starts at 1. A file
// that was there without an entry gets 2, one for its unknown user and one for this product. An
// entry above zero goes up by one, as 3 becomes 4.
TEST_F(PlatformTest, SharedCountsFollowTheSharedFileConvention) {
    auto manager = MakeManager();
    RegistryStore& machine = Machine(*manager);
    uint32_t count = 0;
    // Reset before each read, so a missing entry shows as 0 and not as the count of the path asked
    // before.
    const auto countOf = [&](const std::string& path) {
        count = 0;
        machine.GetDword(install_names::kSharedDllsKey, path, count);
        return count;
    };
    EXPECT_TRUE(manager->IncrementSharedCount("/t/new.so", true));
    EXPECT_EQ(countOf("/t/new.so"), 1u);
    EXPECT_TRUE(manager->IncrementSharedCount("/t/old.so", false));
    EXPECT_EQ(countOf("/t/old.so"), 2u) << "an existing file without an entry: another product uses it";
    // Written straight into the store, which needs the key to exist; the test leaves creating it
    // to the manager.
    ASSERT_EQ(machine.SetDword(install_names::kSharedDllsKey, "/t/three.so", 3), RegistryStatus::Ok);
    EXPECT_TRUE(manager->IncrementSharedCount("/t/three.so", false));
    EXPECT_EQ(countOf("/t/three.so"), 4u);
    // An entry of 0 for an existing file is treated like no entry: the result is 2, not 0 + 1 = 1.
    ASSERT_EQ(machine.SetDword(install_names::kSharedDllsKey, "/t/zero.so", 0), RegistryStatus::Ok);
    EXPECT_TRUE(manager->IncrementSharedCount("/t/zero.so", false));
    EXPECT_EQ(countOf("/t/zero.so"), 2u);
    // The store answers Error for a text read as a number, and the count is refused even though
    // the file is said to be new.
    ASSERT_EQ(machine.SetString(install_names::kSharedDllsKey, "/t/text.so", "x"), RegistryStatus::Ok);
    EXPECT_FALSE(manager->IncrementSharedCount("/t/text.so", true)) << "a value that is no number";
}

TEST_F(PlatformTest, ShortcutsAreDesktopEntries) {
    auto manager = MakeManager();
    ASSERT_TRUE(manager->OpenInstallLog(""));
    // Follows from XDG_DATA_HOME as the fixture sets it. The folder is made here because the test
    // does not call CreateProgramFolder.
    const std::string programs = m_home + "/.local/share/applications/Quarnel";
    installer_test::MakeFolders(programs);
    EXPECT_FALSE(
        manager->CreateShortcut(m_target + "/bin/quarnel", "", programs + "/Quarnel", m_target, "", 0))
        << "not before InitCom";
    ASSERT_TRUE(manager->InitCom());
    // The space, the double quotes and the dollar sign all have a meaning in an Exec line, so this
    // name shows whether they are escaped.
    const std::string program = m_target + "/bin/quarnel \"odd\" $name";
    // A shortcut to a file that is not there is not made.
    EXPECT_FALSE(manager->CreateShortcut(program, "--open x", programs + "/Quarnel", m_target, "", 0));
    EXPECT_FALSE(Exists(programs + "/Quarnel.desktop"));
    WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    // The shortcut path carries no extension; ".desktop" is added. The argument text is split at
    // its spaces into --open, x and %f.
    ASSERT_TRUE(manager->CreateShortcut(program, "--open x %f", programs + "/Quarnel", m_target, "/i.svg", 0,
                                        "application/x-quarnel;"));
    // Two layers of escaping meet in the Exec line. Inside a quoted argument a double quote
    // becomes \", and the escaping of the entry's string values then doubles the backslash, so the
    // file holds \\" for each quote and \\$ for the dollar sign.
    const std::string entry = ReadFile(programs + "/Quarnel.desktop");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
    // The field code passes the document; every other argument is quoted.
    EXPECT_NE(
        entry.find("Exec=\"" + m_target + "/bin/quarnel \\\\\"odd\\\\\" \\\\$name\" \"--open\" \"x\" %f\n"),
        std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=/i.svg\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-quarnel;\n"), std::string::npos) << entry;
    // The working folder argument becomes Path, and the last part of the shortcut's path becomes
    // Name.
    EXPECT_NE(entry.find("Path=" + m_target + "\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Quarnel\n"), std::string::npos);

    const std::string manual = m_target + "/Manual Quarnel.pdf";
    WriteFile(manual, "%PDF");
    // A document gets an entry of type Link with a file URL in place of an Exec line. The ".lnk"
    // ending is replaced by ".desktop", and the space in the file name is written as %20.
    ASSERT_TRUE(manager->CreateShortcut(manual, "", programs + "/Manual.lnk", m_target, "", 0));
    const std::string link = ReadFile(programs + "/Manual.desktop");
    EXPECT_NE(link.find("Type=Link\n"), std::string::npos) << link;
    EXPECT_NE(link.find("URL=file://" + m_target + "/Manual%20Quarnel.pdf\n"), std::string::npos) << link;

    const std::string log = ReadFile(m_target + "/INSTALL.LOG");
    // The identity is computed from the file as it is now, so this matches only while the entry is
    // unchanged since it was logged. The copy and the shared mark belong to one group that ends
    // with ";".
    EXPECT_NE(log.find("CopyFile\t" + programs + "/Quarnel.desktop\t" +
                       CInstallLog::FileIdentity(programs + "/Quarnel.desktop") + "\r\nMarkSharedFile\t" +
                       programs + "/Quarnel.desktop\r\n;\r\n"),
              std::string::npos)
        << log;
    uint32_t count = 0;
    // Shortcuts are counted like shared files, and a newly made one starts at 1.
    EXPECT_EQ(Machine(*manager).GetDword(install_names::kSharedDllsKey, programs + "/Manual.desktop", count),
              RegistryStatus::Ok);
    EXPECT_EQ(count, 1u);
}

// The case without a restart comes first, while no autostart entry exists yet. After the later
// cases its absence could no longer be checked.
TEST_F(PlatformTest, RegwellIsHandedTheControlListAtTheNextLoginOnlyWhenARestartIsNeeded) {
    const std::string medium = m_dir + "/medium";
    WriteFile(medium + "/Regwell", "#!/bin/sh\n");
    WriteFile(medium + "/UnInstall", "u");
    const std::string autostart = m_home + "/.config/autostart/quarnel-regwell.desktop";
    {
        auto manager = MakeManager();
        // The folder name ends in a slash, the form in which FindSourceDirectory leaves it.
        manager->m_sourceFolder = medium + "/";
        EXPECT_TRUE(manager->InstallRegwell(""));
        EXPECT_TRUE(Exists(m_target + "/Regwell"));
        std::string run;
        // The program is copied all the same; without m_restartNeeded only the two hand-over
        // places, the Run value and the autostart entry, stay empty.
        EXPECT_EQ(Machine(*manager).GetString(install_names::kRunKey, "Regwell.exe", run),
                  RegistryStatus::Missing);
        EXPECT_FALSE(Exists(autostart));
        EXPECT_TRUE(manager->CopyUninstaller("")) << "CleanUp is missing, which does not matter";
        EXPECT_EQ(ReadFile(m_target + "/UnInstall"), "u");
    }
    auto manager = MakeManager();
    manager->m_sourceFolder = medium + "/";
    // Must be set before InstallRegwell, which decides by it whether to hand over.
    manager->m_restartNeeded = true;
    EXPECT_TRUE(manager->InstallRegwell(""));
    std::string run;
    ASSERT_EQ(Machine(*manager).GetString(install_names::kRunKey, "Regwell.exe", run), RegistryStatus::Ok);
    // The Run value joins program and control list with a bare space, while the autostart entry
    // below quotes each part. REBOOT.DAT need not exist for this; only its path is passed on.
    EXPECT_EQ(run, m_target + "/Regwell " + m_target + "/REBOOT.DAT");
    const std::string entry = ReadFile(autostart);
    // The login session does not carry the installer's variables, so a root that is not the
    // default one is passed through env. Without it Regwell would look for the store under another
    // root.
    EXPECT_NE(entry.find("Exec=env \"QUARNEL_INSTALL_ROOT=" + m_root + "\" \"" + m_target + "/Regwell\" \"" +
                         m_target + "/REBOOT.DAT\"\n"),
              std::string::npos)
        << entry;

    // Without the program on the medium nothing is handed over.
    manager->m_sourceFolder = m_dir + "/empty/";
    // Regwell still lies in the target folder from the call before, so the answer depends on the
    // medium and not on an earlier copy.
    EXPECT_FALSE(manager->InstallRegwell(""));
    // A missing UnInstall makes the call fail, unlike the missing CleanUp above.
    EXPECT_FALSE(manager->CopyUninstaller(""));

    // Under the default root Regwell finds the store alone: no variable is set for it. (The environment
    // keeps the test's root: the default root of a test run as root would be the system's.)
    InstallEnvironment defaultRoot = Environment();
    defaultRoot.rootIsDefault = true;
    TestManager user(m_ui, "Quarnel", defaultRoot);
    // A percent sign starts a field code in an Exec line, so "100% user" has to appear there as
    // "100%% user".
    user.m_targetFolder = m_dir + "/100% user";
    installer_test::MakeFolders(user.m_targetFolder);
    user.m_sourceFolder = medium + "/";
    user.m_restartNeeded = true;
    EXPECT_TRUE(user.InstallRegwell(""));
    // The entry of the previous manager is replaced under the same name, and this one starts
    // directly with the program, without env.
    EXPECT_NE(ReadFile(autostart).find("Exec=\"" + m_dir + "/100%% user/Regwell\" \"" + m_dir +
                                       "/100%% user/REBOOT.DAT\"\n"),
              std::string::npos)
        << ReadFile(autostart);
}

// RestartWindows depends on DetectWindowsVersion having run. Before that it answers true and shows
// nothing, which the single message expected below confirms.
TEST_F(PlatformTest, RestartAsksToLogInAgainAndAnswersFalse) {
    auto manager = MakeManager();
    EXPECT_TRUE(manager->RestartWindows()) << "the system kind is not known yet";
    ASSERT_TRUE(manager->DetectWindowsVersion());
    EXPECT_EQ(manager->m_systemKind, 8u);
    EXPECT_FALSE(manager->RestartWindows());
    ASSERT_EQ(m_ui.Messages(), std::vector<std::string>{"W122"});
    // The shown text is string 122 of the table, the number that also appears in the recorded
    // "W122".
    EXPECT_EQ(m_ui.calls.back().text, InstallString(122));
}

// The lock is held by a second process, and two pipes keep the order: the child reports on ready
// once it has tried the lock, then waits on release and so keeps the lock while the parent tests
// against it.
TEST_F(PlatformTest, OneInstallerAtATime) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // Uses the folder and the name that the manager's own lock must use too; with any other
        // pair the two would not meet.
        CInstanceLock lock(m_env.lockFolder, "OrvInst");
        char byte = lock.GetErrorCode() == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has written, so the manager below is not made before the lock is
    // taken.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    {
        auto manager = MakeManager();
        // A lock held elsewhere does not stop the manager from being constructed; callers have to
        // ask GetInstanceError.
        EXPECT_EQ(manager->GetInstanceError(), 183);
    }
    (void)!::write(release[1], &byte, 1);
    int status = 0;
    // Waiting for the child's end is needed before the next try, as its lock may still be held
    // until then.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    auto manager = MakeManager();
    EXPECT_EQ(manager->GetInstanceError(), 0) << "the lock is free once the first process ended";
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(PlatformTest, FoldersOfTheInstallation) {
    auto manager = MakeManager();
    // Also clears the target folder that MakeManager had set. With no ProgramFilesDir value in the
    // registry the program files folder comes from the environment, the root's /opt.
    EXPECT_TRUE(manager->InitDefaultDirs());
    EXPECT_EQ(manager->m_programFilesFolder, m_root + "/opt");
    EXPECT_TRUE(manager->m_targetFolder.empty());
    ASSERT_EQ(Machine(*manager).CreateKey(install_names::kCurrentVersionKey), RegistryStatus::Ok);
    ASSERT_EQ(
        Machine(*manager).SetString(install_names::kCurrentVersionKey, "ProgramFilesDir", m_root + "/pf"),
        RegistryStatus::Ok);
    // The second call reads the value just stored, which takes precedence over the environment's
    // folder.
    EXPECT_TRUE(manager->InitDefaultDirs());
    EXPECT_EQ(manager->m_programFilesFolder, m_root + "/pf");

    EXPECT_TRUE(manager->FindSourceDirectory());
    EXPECT_EQ(manager->m_sourceFolder.back(), '/');
    // The check appends the file name directly, relying on the trailing slash.
    EXPECT_TRUE(Exists(manager->m_sourceFolder + "test_installer"));
    EXPECT_TRUE(manager->FindDesktopFolders());
    EXPECT_EQ(manager->m_desktopFolder, m_home + "/Desktop");

    manager->m_targetFolder = m_root + "/opt/Orvane/New";
    // The log is given m_dir here, since the target folder must not exist yet for the next call to
    // report it as created.
    ASSERT_TRUE(manager->OpenInstallLog(m_dir));
    EXPECT_EQ(manager->EnsureTargetDirectory(), TARGET_CREATED);
    EXPECT_EQ(manager->EnsureTargetDirectory(), TARGET_EXISTS);
    WriteFile(m_dir + "/file", "x");
    // A regular file stands where a parent folder would have to be, so creating the folder fails
    // even for root.
    manager->m_targetFolder = m_dir + "/file/below";
    EXPECT_EQ(manager->EnsureTargetDirectory(), TARGET_NOT_CREATED);
    manager->m_programFolder = "Orvane Quarnel";
    EXPECT_TRUE(manager->CreateProgramFolder());
    // CreateProgramFolder replaces the bare name in m_programFolder with the full path it created,
    // so the field means something different before and after the call.
    EXPECT_EQ(manager->m_programFolder, m_home + "/.local/share/applications/Orvane Quarnel");
    EXPECT_TRUE(installer_test::Exists(manager->m_programFolder));
}

}  // namespace
