// The copy engine and the copy phase: decisions, patterns, system kinds, locked targets, cancel, refused
// targets and the whole phase over a small medium, in a temporary root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "installer/install_log.h"
#include "installer/install_manager.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "tests/installer/installer_fixture.h"

namespace {

using installer_test::Exists;
using installer_test::FakeVersions;
using installer_test::ReadFile;
using installer_test::TestManager;
using installer_test::WriteFile;

// A file layer on which the named paths cannot be replaced (a file in use), whose writes can run out of
// room after a number of bytes (a full disk), and whose free space can be set.
class FailingFiles : public InstallFileSystem {
public:
    // Full target paths, compared as exact strings, so a test must name the final path with
    // forward slashes.
    std::set<std::string> locked;
    // While this is false, roomLeft is ignored and writes go straight to the real file system.
    bool failWrites = false;
    // Bytes written before the disk is full (with failWrites).
    size_t roomLeft = 0;
    // Left empty, the real free space of the disk is reported.
    std::optional<uint64_t> freeBytes;
    // Only the destination is checked. Locking x.so therefore still lets the engine move a file to
    // x.1 beside it, which the waiting-copy test relies on. errno is set because callers read the
    // cause from it.
    bool Rename(const std::string& from, const std::string& to) override {
        if (locked.count(to)) {
            errno = ETXTBSY;
            return false;
        }
        return InstallFileSystem::Rename(from, to);
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        if (failWrites) {
            if (roomLeft == 0) {
                errno = ENOSPC;
                return -1;
            }
            // A write larger than the room left is cut short, not refused, as on a real disk: the
            // caller first sees a partial write, and only its next call fails with ENOSPC. With
            // 100 KB of room and 64 KB blocks, the second block is cut to 36 KB and the third
            // write fails.
            count = std::min(count, roomLeft);
            roomLeft -= count;
        }
        return InstallFileSystem::Write(fd, buffer, count);
    }
    bool SpaceAt(const std::string& path, uint64_t& device, uint64_t& available) override {
        if (!InstallFileSystem::SpaceAt(path, device, available)) return false;
        // The device number stays the real one; only the amount of free space is replaced.
        if (freeBytes) available = *freeBytes;
        return true;
    }
};

// The names in a folder (hidden ones too).
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    // A folder that does not exist counts as empty, because directory_iterator would throw on it.
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Fixture with a manager whose source is a folder under m_dir and whose target, system and
// registry paths lie under m_root, so tests can install without touching the machine's own
// folders. Tests change the shared file layer, version source and scripted answers while the
// manager is using them.
class CopyEngineTest : public installer_test::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        m_medium = m_dir + "/medium";
        m_target = m_root + "/opt/Orvane/Quarnel";
        m_files = std::make_shared<FailingFiles>();
        m_versions = std::make_shared<FakeVersions>();
        m_manager = std::make_unique<TestManager>(m_ui, "Quarnel", Environment(), m_files, m_versions);
        m_manager->m_targetFolder = m_target;
        // The source folder carries its closing slash, while the target and system folders are
        // given without one.
        m_manager->m_sourceFolder = m_medium + "/";
        m_manager->m_systemFolder = m_root + "/usr/local/lib";
        m_manager->m_windowsFolder = m_root + "/usr/local/etc";
        // Index 0 is selected and index 1 is not; records pick a component by this index. The size
        // of Core, 1000, is what the copy phase later reports as its total.
        m_manager->m_components = {{"Core", 1000, true, "", ""}, {"Extra", 10, false, "", ""}};
        // The system kind is taken over by this call, so a test that sets another kind has to call
        // it again.
        m_manager->DetectWindowsVersion();
    }

    // Builds a record as a list would give it, with folders ending in a backslash. The engine
    // turns these into forward slashes, as the expected paths in the tests show. Component and
    // system kind keep the defaults of CFileInfo unless a test sets them.
    CFileInfo Record(const std::string& name, uint32_t mode, const std::string& target = {}) const {
        CFileInfo record;
        record.m_fileName = name;
        record.m_sourceFolder = m_medium + "\\";
        record.m_targetFolder = (target.empty() ? m_target : target) + "\\";
        record.m_copyMode = mode;
        return record;
    }
    // The result of GetDword is not looked at: count starts at 0, so a path that has no entry
    // reads as 0.
    uint32_t SharedCount(const std::string& path) {
        uint32_t count = 0;
        m_manager->GetRegistry()
            .Find("HKEY_LOCAL_MACHINE")
            ->GetDword(install_names::kSharedDllsKey, path, count);
        return count;
    }

    std::string m_medium;
    std::string m_target;
    ScriptedInstallerUi m_ui;
    std::shared_ptr<FailingFiles> m_files;
    std::shared_ptr<FakeVersions> m_versions;
    // Declared last so that it is destroyed first, while the scripted user interface it was built
    // with still exists.
    std::unique_ptr<TestManager> m_manager;
};

TEST_F(CopyEngineTest, CopyDecisionsOverAnExistingTarget) {
    // Each target has version 4.0. Version checking copies an equal or newer source (4.0, 4.0.1)
    // and skips an older one (3.9) or one without a version. NORMAL copies even 1.0 over 4.0,
    // UNTOUCHABLE overrides NORMAL, and a mode of 0 never replaces a file that exists.
    const struct {
        const char* name;
        uint32_t mode;
        const char* sourceVersion;
        bool copied;
    } kCases[] = {
        {"same.so", COPYMODE_VERSION_CHECKING, "4.0", true},
        {"older.so", COPYMODE_VERSION_CHECKING, "3.9", false},
        {"unversioned.so", COPYMODE_VERSION_CHECKING, "", false},
        {"newer.so", COPYMODE_VERSION_CHECKING, "4.0.1", true},
        {"normal.so", COPYMODE_NORMAL, "1.0", true},
        {"untouchable.so", COPYMODE_NORMAL | COPYMODE_UNTOUCHABLE, "9.0", false},
        {"none.so", 0, "9.0", false},
    };
    for (const auto& c : kCases) {
        WriteFile(m_medium + "/" + c.name, "new");
        WriteFile(m_target + "/" + c.name, "old");
        m_versions->versions[c.name] = c.sourceVersion;
    }
    // Source versions by name are the same for source and target; give the targets their own names.
    class SplitVersions : public VersionSource {
    public:
        SplitVersions(std::string medium, std::map<std::string, std::string> source)
            : m_medium(std::move(medium)), m_source(std::move(source)) {}
        // A path that starts with the medium's folder is a source and is looked up by its bare
        // file name; every other path is a target and answers 4.0.
        std::string GetFileVersion(const std::string& path) override {
            if (path.rfind(m_medium, 0) != 0) return "4.0";
            return m_source[path.substr(path.rfind('/') + 1)];
        }
        std::string m_medium;
        std::map<std::string, std::string> m_source;
    };
    // The version source is handed over at construction, so this test needs a manager of its own.
    // What SetUp assigned to m_manager does not reach it: the records bring their own folders, and
    // no log is opened.
    TestManager manager(m_ui, "Quarnel", Environment(), m_files,
                        std::make_shared<SplitVersions>(m_medium, m_versions->versions));
    for (const auto& c : kCases) {
        // A skipped file is a success too; only the content tells whether it was copied.
        EXPECT_TRUE(manager.InstallFileRecord(Record(c.name, c.mode))) << c.name;
        EXPECT_EQ(ReadFile(m_target + "/" + c.name), c.copied ? "new" : "old") << c.name;
    }
    // A new target is copied whatever the mode.
    WriteFile(m_medium + "/fresh.so", "new");
    EXPECT_TRUE(manager.InstallFileRecord(Record("fresh.so", COPYMODE_NORMAL | COPYMODE_UNTOUCHABLE)));
    EXPECT_EQ(ReadFile(m_target + "/fresh.so"), "new");
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(CopyEngineTest, ProtectedTargetsAreNeverCopiedButSharedFilesAreStillCounted) {
    WriteFile(m_medium + "/guarded.so", "new");
    WriteFile(m_target + "/guarded.so", "old");
    WriteFile(m_medium + "/kept.so", "new");
    WriteFile(m_target + "/kept.so", "old");
    // Protection is a question asked with the full target path. It wins over NORMAL, but the
    // record still answers true and goes on to the shared count.
    m_manager->SetProtection([&](const std::string& path) { return path == m_target + "/guarded.so"; });
    // An empty folder name puts INSTALL.LOG in the target folder, where it is read back below.
    ASSERT_TRUE(m_manager->OpenInstallLog(""));
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("guarded.so", COPYMODE_NORMAL | COPYMODE_SHARED_FILE)));
    EXPECT_EQ(ReadFile(m_target + "/guarded.so"), "old");
    // A file that was there before without a count is taken to have one user already, so the first
    // installation raises it to 2, not 1.
    EXPECT_EQ(SharedCount(m_target + "/guarded.so"), 2u) << "the file was there before";
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("kept.so", COPYMODE_SHARED_FILE)));
    EXPECT_EQ(ReadFile(m_target + "/kept.so"), "old") << "neither NORMAL nor VERSION_CHECKING";
    EXPECT_EQ(SharedCount(m_target + "/kept.so"), 2u);
    const std::string log = ReadFile(m_target + "/INSTALL.LOG");
    EXPECT_NE(log.find("MarkSharedFile\t" + m_target + "/guarded.so\r\n;\r\n"), std::string::npos);
}

TEST_F(CopyEngineTest, APatternCopiesTheMatchingFilesOnlyWithTheirTimes) {
    WriteFile(m_medium + "/b1.so", "one");
    WriteFile(m_medium + "/B2.so", "two");
    WriteFile(m_medium + "/a.so", "not matched");
    // A folder whose name fits the pattern; it must be passed over, not copied or reported.
    installer_test::MakeFolders(m_medium + "/b3.so");
    ::chmod((m_medium + "/b1.so").c_str(), 0555);
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_medium + "/b1.so").c_str(), times, 0), 0);
    ASSERT_TRUE(m_manager->OpenInstallLog(m_dir));
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("b*.so", COPYMODE_NORMAL, m_target + "\\lib")));
    // (Before anything reads the copy, which would move its access time.)
    struct stat info {};
    // stat reads only the inode, so the access time set above is still the one the engine copied.
    ASSERT_EQ(::stat((m_target + "/lib/b1.so").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
    // The source has 0555; adding the owner's write bit 0200 gives 0755. Without that bit, a later
    // run could not open the file for writing.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "the program's bits, writable by its owner";
    EXPECT_EQ(ReadFile(m_target + "/lib/b1.so"), "one");
    EXPECT_EQ(ReadFile(m_target + "/lib/B2.so"), "two");
    EXPECT_FALSE(Exists(m_target + "/lib/a.so"));
    EXPECT_FALSE(Exists(m_target + "/lib/b3.so"));
    // Two files of three bytes each; the unmatched file and the folder add nothing.
    EXPECT_EQ(m_manager->m_processedBytes, 6u);
    const std::string log = ReadFile(m_dir + "/INSTALL.LOG");
    // The record gives the file's size and modification time after its path.
    EXPECT_NE(log.find("CopyFile\t" + m_target + "/lib/b1.so\t" +
                       CInstallLog::FileIdentity(m_target + "/lib/b1.so") + "\r\nMarkSharedFile\t" +
                       m_target + "/lib/b1.so\r\n;\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(m_ui.CallsOf("file").size(), 2u);
    // Matching ignores case, since b*.so finds B2.so, but the order is by byte value: 'B' (66)
    // comes before 'b' (98), so B2.so is copied first.
    EXPECT_EQ(m_ui.CallsOf("file")[0].text, m_target + "/lib/B2.so");

    // No match: 59 with the pattern, then 60.
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("z*.so", COPYMODE_NORMAL)));
    ASSERT_EQ(m_ui.Messages(), std::vector<std::string>{"W59"});
    EXPECT_EQ(m_ui.calls.back().text, InstallString(59) + m_medium + "/z*.so" + InstallString(60));
}

TEST_F(CopyEngineTest, RecordsOfAnotherSystemOrAnUnselectedComponentChangeNothing) {
    WriteFile(m_medium + "/nt.so", "x");
    m_manager->SetSystemKind(4);
    // Detection runs again because SetUp already ran it for the earlier kind.
    m_manager->DetectWindowsVersion();
    ASSERT_TRUE(m_manager->OpenInstallLog(m_dir));
    ASSERT_TRUE(m_manager->OpenRebootList(m_dir));
    // Taken after the log is opened, so that whatever opening writes is part of the comparison.
    const std::string logBefore = ReadFile(m_dir + "/INSTALL.LOG");
    // All three side effects are asked for at once: a skipped record must leave the file, the
    // shared count and the control list alone, not just the file.
    CFileInfo record = Record("nt.so", COPYMODE_NORMAL | COPYMODE_SHARED_FILE | COPYMODE_SELF_REGISTER);
    record.m_system = SYSTEM_NT;
    EXPECT_TRUE(m_manager->InstallFileRecord(record));
    record.m_system = SYSTEM_ALL;
    // Component 1 is Extra, which is not selected. Being skipped for this reason is a success, not
    // an error.
    record.m_componentIndex = 1;
    EXPECT_TRUE(m_manager->InstallFileRecord(record));
    record.m_componentIndex = 7;
    EXPECT_TRUE(m_manager->InstallFileRecord(record)) << "a component the list does not have";
    EXPECT_FALSE(Exists(m_target + "/nt.so"));
    EXPECT_EQ(SharedCount(m_target + "/nt.so"), 0u);
    EXPECT_EQ(ReadFile(m_dir + "/INSTALL.LOG"), logBefore);
    record.m_componentIndex = 0;
    record.m_system = SYSTEM_98;
    EXPECT_TRUE(m_manager->InstallFileRecord(record));
    EXPECT_TRUE(Exists(m_target + "/nt.so")) << "a record for this kind installs";
    // The whole list is compared, so a control left by one of the three skipped records would show
    // up here as an extra line.
    EXPECT_EQ(ReadFile(m_dir + "/REBOOT.DAT"), "CONTROL = " + m_target + "/nt.so\r\n");
}

TEST_F(CopyEngineTest, ALockedTargetWaitsForTheNextLogin) {
    WriteFile(m_medium + "/x.so", "new");
    WriteFile(m_target + "/x.so", "in use");
    // Only the final move onto x.so is refused; the new bytes can still be written beside it.
    m_files->locked.insert(m_target + "/x.so");
    m_versions->versions = {{"x.so", "2.0"}};
    ASSERT_TRUE(m_manager->OpenInstallLog(m_dir));
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("x.so", COPYMODE_NORMAL)));
    EXPECT_EQ(ReadFile(m_target + "/x.so"), "in use");
    // The waiting copy keeps the stem and takes a number as its extension: x.so becomes x.1.
    EXPECT_EQ(ReadFile(m_target + "/x.1"), "new");
    // Each line holds the target, an equals sign and the file that is to take its place.
    EXPECT_EQ(ReadFile(m_root + "/var/lib/orvane/pending-renames"),
              m_target + "/x.so=" + m_target + "/x.1\r\n");
    EXPECT_TRUE(m_manager->m_restartNeeded);
    EXPECT_TRUE(m_manager->m_renamesPending);
    // The log names the final path, not x.1, although the file is not there yet.
    EXPECT_NE(ReadFile(m_dir + "/INSTALL.LOG").find("CopyFile\t" + m_target + "/x.so\t"), std::string::npos);

    // A later installation of an older file finds x.1 waiting and writes nothing.
    m_versions->versions = {{"x.so", "1.0"}, {"x.1", "2.0"}};
    // The source is 1.0 and the waiting x.1 is 2.0, so the older file would undo the newer one at
    // the next login. This comparison is made even though the mode is NORMAL, which otherwise
    // ignores versions.
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("x.so", COPYMODE_NORMAL)));
    EXPECT_FALSE(Exists(m_target + "/x.2"));
    EXPECT_EQ(ReadFile(m_root + "/var/lib/orvane/pending-renames"),
              m_target + "/x.so=" + m_target + "/x.1\r\n");
    // A newer one waits beside it as x.2.
    m_versions->versions = {{"x.so", "3.0"}, {"x.1", "2.0"}};
    // Now 3.0 is compared with the waiting 2.0. The number x.1 is taken, so the next free one is
    // used and the earlier waiting copy is not overwritten.
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("x.so", COPYMODE_NORMAL)));
    EXPECT_TRUE(Exists(m_target + "/x.2"));
    EXPECT_TRUE(m_ui.Messages().empty());
}

TEST_F(CopyEngineTest, ALockedTargetWithPromptAsksToRetry) {
    WriteFile(m_medium + "/x.so", "new");
    WriteFile(m_target + "/x.so", "in use");
    m_files->locked.insert(m_target + "/x.so");
    // Yes makes one more attempt, which fails as the lock is still set; No gives up with message
    // 121. That makes two questions and one warning.
    m_ui.answers = {true, false};
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("x.so", COPYMODE_NORMAL | COPYMODE_PROMPT_IF_LOCKED)));
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"Q120", "Q120", "W121"}));
    ASSERT_FALSE(m_ui.CallsOf("ask").empty());
    EXPECT_EQ(
        m_ui.CallsOf("ask")[0].text,
        "The file " + m_target +
            "/x.so cannot be replaced since it appears to be currently in use. Please check the problem and "
            "retry. Try again now?");
    // With the prompt, a refused target is a failure, and no copy is left waiting for the next
    // login.
    EXPECT_FALSE(Exists(m_target + "/x.1"));

    // Once the file is free it is replaced without a question.
    m_ui.calls.clear();
    m_files->locked.clear();
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("x.so", COPYMODE_NORMAL | COPYMODE_PROMPT_IF_LOCKED)));
    EXPECT_EQ(ReadFile(m_target + "/x.so"), "new");
}

TEST_F(CopyEngineTest, CancelIsAskedBetweenFiles) {
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        WriteFile(m_medium + "/" + name, std::string(100, 'x'));
    m_manager->m_totalBytes = 300;
    // The dialog is given the address of the manager's own flag, so setting it from a progress
    // call is the same as the user pressing Cancel.
    ASSERT_TRUE(m_ui.CreateCopyDialog(&m_manager->m_cancelRequest));
    int progressCalls = 0;
    // The first file finishes, then the question; No goes on (and clears the request).
    m_ui.onProgress = [&](ScriptedInstallerUi& ui) {
        // Raised on the first progress call only. Each file is 100 bytes, less than one block, so
        // that call belongs to a.dat.
        if (++progressCalls == 1) *ui.cancelRequest = true;
    };
    m_ui.answers = {false};
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("*.dat", COPYMODE_NORMAL)));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"Q61"});
    // If No did not clear the flag, the question would come again after the next file.
    EXPECT_FALSE(m_manager->m_cancelRequest);
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) EXPECT_TRUE(Exists(m_target + "/" + name)) << name;
    const auto progress = m_ui.CallsOf("progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, 300u);
    EXPECT_EQ(progress.back().total, 300u);

    // Yes ends the installation after the file in progress.
    m_ui.calls.clear();
    // The counter must start again, or the callback would not raise the request in this second
    // run.
    progressCalls = 0;
    m_ui.answers = {true};
    // Processed bytes add up over records, so without this the second run would start from 300 of
    // 300.
    m_manager->m_processedBytes = 0;
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("*.dat", COPYMODE_NORMAL, m_target + "\\again")));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"Q61"});
    // The request arrives while a.dat is in progress; that file is finished whole, and b.dat is
    // not begun.
    EXPECT_TRUE(Exists(m_target + "/again/a.dat"));
    EXPECT_FALSE(Exists(m_target + "/again/b.dat"));
}

TEST_F(CopyEngineTest, TheFileBarAppearsOnlyAfterASecond) {
    // 4 blocks of 64 KB and a few bytes; the clock moves 400 ms at every look.
    const size_t size = 4 * CInstallManager::kCopyBlock + 10;
    WriteFile(m_medium + "/big.dat", std::string(size, 'b'));
    WriteFile(m_medium + "/small.dat", "s");
    uint64_t clock = 0;
    // Every look returns a value 400 higher than the last, so the first look, the start of the
    // copy, gives 400.
    m_manager->SetTickSource([&] { return clock += 400; });
    // The total covers both files of this test, the big one and the single byte of small.dat.
    m_manager->m_totalBytes = size + 1;
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("big.dat", COPYMODE_NORMAL)));
    std::vector<std::string> bar;
    for (const auto& call : m_ui.calls) {
        if (call.what == "show" || call.what == "hide") bar.push_back(call.what);
        // Positions are whole percentages, rounded down: after three blocks 196608 of 262154 bytes
        // give 74, after four 262144 give 99, and the last 10 bytes give 100. The first two blocks
        // send none, since the bar is not shown yet.
        if (call.what == "position") bar.push_back(std::to_string(call.id));
    }
    // Looks at 800, 1200, 1600 (more than 1000 ms after the start at 400: shown), 2000, 2400.
    EXPECT_EQ(bar, (std::vector<std::string>{"hide", "show", "74", "99", "100", "hide"}));
    const auto progress = m_ui.CallsOf("progress");
    // One call for each of the four full blocks and one for the 10 bytes left over; they come
    // whether or not the file bar is visible.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[0].done, uint64_t(CInstallManager::kCopyBlock));
    EXPECT_EQ(progress[4].done, uint64_t(size));
    EXPECT_EQ(progress[4].total, uint64_t(size + 1));

    // A file that copies at once never shows the bar.
    m_ui.calls.clear();
    clock = 0;
    // This clock stands still, so no time passes between the start and the end of the copy.
    m_manager->SetTickSource([&] { return clock; });
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("small.dat", COPYMODE_NORMAL)));
    EXPECT_TRUE(m_ui.CallsOf("show").empty());
    EXPECT_EQ(m_ui.CallsOf("progress").back().done, uint64_t(size + 1));
}

TEST_F(CopyEngineTest, TargetsOutsideTheMacrosAreRefused) {
    WriteFile(m_medium + "/a.so", "x");
    CFileList list;
    // The list needs the target folder to expand TARGETDIR in the second record.
    list.SetTargetDir(m_target);
    ASSERT_TRUE(list.LoadBytes("SOURCEPATH = " + m_medium +
                               "\r\nTARGETPATH = /etc\r\nFILE = a.so\r\n;\r\n"
                               "TARGETPATH = TARGETDIR\\..\\x\r\nFILE = a.so\r\n"));
    CFileInfo record;
    ASSERT_TRUE(list.GetNextFileInfo(record));
    // A target path that starts with no known macro is reduced to a bare separator, so /etc does
    // not survive the parsing; the engine then refuses the root folder.
    EXPECT_EQ(record.m_targetFolder, "\\");
    EXPECT_FALSE(m_manager->InstallFileRecord(record));
    ASSERT_TRUE(list.GetNextFileInfo(record));
    EXPECT_FALSE(m_manager->InstallFileRecord(record));
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W59", "W59"}));
    EXPECT_EQ(m_ui.calls[0].text, InstallString(59) + "/" + InstallString(60));
    // Here the macro is expanded, and the ".." stays in the path, where the engine finds and
    // refuses it. The message shows the path as it was, not resolved.
    EXPECT_EQ(m_ui.calls[1].text, InstallString(59) + m_target + "/../x/" + InstallString(60));
    // The content is compared as well, so a machine that has its own /a.so does not fail the test.
    EXPECT_FALSE(Exists("/a.so") && ReadFile("/a.so") == "x");
    // This is where the refused path would lead: x beside Quarnel, one level above the target
    // folder.
    EXPECT_FALSE(Exists(m_root + "/opt/Orvane/x"));
}

TEST_F(CopyEngineTest, FailuresAreReportedAndAnswerFalse) {
    WriteFile(m_medium + "/a.so", "data");
    // roomLeft is still 0, so the very first write fails.
    m_files->failWrites = true;
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("a.so", COPYMODE_NORMAL)));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W59"});
    EXPECT_EQ(m_ui.calls.back().text,
              InstallString(59) + m_target + "/a.so" + InstallString(60) + "\r\n\r\nNo space left on device");
    m_files->failWrites = false;

    // A folder that cannot be made: 62 with the folder, then 60.
    m_ui.calls.clear();
    // A plain file stands where a parent folder is needed, so creating sub below it must fail.
    WriteFile(m_dir + "/plain", "");
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("a.so", COPYMODE_NORMAL, m_dir + "/plain/sub")));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W62"});
    EXPECT_EQ(m_ui.calls.back().text, InstallString(62) + m_dir + "/plain/sub/" + InstallString(60));

    // A control that cannot be listed (the list is not open): 64.
    m_ui.calls.clear();
    // This test never calls OpenRebootList, so there is nowhere to note the control.
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("a.so", COPYMODE_NORMAL | COPYMODE_SELF_REGISTER)));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W64"});

    // A shared count that cannot be raised (a broken store): 63.
    m_ui.calls.clear();
    // Kept for last, because the registry store stays unreadable for the rest of the test.
    WriteFile(m_root + "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg", "broken");
    EXPECT_FALSE(m_manager->InstallFileRecord(Record("a.so", COPYMODE_NORMAL | COPYMODE_SHARED_FILE)));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W63"});
}

TEST_F(CopyEngineTest, AFullDiskLeavesNoPartFileAndTheEarlierFileWhole) {
    // The disk fills after 100 KB of a 200 KB file: a new target is not made at all, an existing one keeps
    // its bytes, no temporary file stays behind, and the message gives the cause.
    const std::string bytes(200 * 1024, 'n');
    WriteFile(m_medium + "/Quarnel", bytes);
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "new file");
        // Each round starts from an empty target, so that the names found afterwards come from
        // this round alone.
        std::filesystem::remove_all(m_target);
        if (earlier) WriteFile(m_target + "/Quarnel", "working program");
        installer_test::MakeFolders(m_target);
        m_ui.calls.clear();
        m_files->failWrites = true;
        // Set again in each round, since the writes of the round before used the room up.
        m_files->roomLeft = 100 * 1024;
        // The log goes to m_dir, outside the target, so it does not appear among the names
        // compared below.
        ASSERT_TRUE(m_manager->OpenInstallLog(m_dir));
        EXPECT_FALSE(m_manager->InstallFileRecord(Record("Quarnel", COPYMODE_NORMAL)));
        m_files->failWrites = false;
        // Names lists hidden files as well, so a temporary copy left behind would be found here.
        EXPECT_EQ(Names(m_target), earlier ? std::set<std::string>{"Quarnel"} : std::set<std::string>{});
        if (earlier) {
            EXPECT_EQ(ReadFile(m_target + "/Quarnel"), "working program");
        }
        ASSERT_EQ(m_ui.Messages(), std::vector<std::string>{"W59"});
        EXPECT_NE(m_ui.calls.back().text.find("No space left on device"), std::string::npos);
        // The record precedes the copy, so that a stopped installation's log names the file and its hidden
        // copy (a run that fails is taken back whole, its log with it).
        EXPECT_NE(ReadFile(m_dir + "/INSTALL.LOG").find("CopyFile\t" + m_target + "/Quarnel\t"),
                  std::string::npos);
        m_manager->CloseInstallLog();
    }
    // With room, the new file takes the earlier one's place.
    m_ui.calls.clear();
    EXPECT_TRUE(m_manager->InstallFileRecord(Record("Quarnel", COPYMODE_NORMAL)));
    EXPECT_EQ(ReadFile(m_target + "/Quarnel"), bytes);
    EXPECT_EQ(Names(m_target), std::set<std::string>{"Quarnel"});
}

TEST_F(CopyEngineTest, TheFreeSpaceIsCheckedBeforeTheFirstFileIsCopied) {
    WriteFile(m_medium + "/big.dat", std::string(40000, 'b'));
    WriteFile(m_medium + "/small.dat", std::string(100, 's'));
    WriteFile(m_medium + "/FilesList.dat",
              "SOURCEPATH = INSTALLDIR\r\nTARGETPATH = TARGETDIR\r\nFILE = small.dat\r\nFILE = big.dat\r\n");
    // In 4 KB blocks: 4096 + 40960 bytes for new files; over earlier files only the growth, plus room for
    // the largest copy beside its target; and always the room the log, the control list and the store may
    // take as they grow (256 KB each).
    constexpr uint64_t kLists = 3 * 256 * 1024;
    struct Case {
        const char* name;
        bool earlier;
        uint64_t freeBytes;
        bool copies;
    };
    // The limits are tested to the byte. For new files, 100 bytes take one block (4096) and 40000
    // bytes take ten (40960), together 45056. Over earlier files neither grows by a block, as 1
    // byte already fills one and 40000 bytes fill ten, so only the largest temporary copy, 40960,
    // is needed.
    const Case cases[] = {
        {"new, too little", false, kLists + 45055, false},
        {"new, just enough", false, kLists + 45056, true},
        {"over earlier files, too little", true, kLists + 40959, false},
        {"over earlier files, enough", true, kLists + 40960, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have installed both files, which would turn a new target into an
        // existing one.
        std::filesystem::remove_all(m_target);
        installer_test::MakeFolders(m_target);
        if (c.earlier) {
            WriteFile(m_target + "/big.dat", std::string(40000, 'o'));
            WriteFile(m_target + "/small.dat", "o");
        }
        m_files->freeBytes = c.freeBytes;
        // Assigned in place: the manager goes on using the same object, now without the calls of
        // the case before.
        m_ui = ScriptedInstallerUi();
        EXPECT_EQ(m_manager->LoadFileList(), c.copies);
        if (c.copies) {
            EXPECT_TRUE(m_ui.Messages().empty());
            EXPECT_EQ(ReadFile(m_target + "/big.dat"), std::string(40000, 'b'));
        } else {
            EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W160"});
            EXPECT_NE(m_ui.calls.back().text.find(m_target + ": "), std::string::npos);
            // Measured before anything was written: no write failed.
            EXPECT_EQ(m_ui.calls.back().text.find("No space left on device"), std::string::npos);
            EXPECT_NE(m_ui.calls.back().text.find(" bytes free"), std::string::npos);
            const std::set<std::string> before =
                c.earlier ? std::set<std::string>{"big.dat", "small.dat"} : std::set<std::string>{};
            EXPECT_EQ(Names(m_target), before);
            if (c.earlier) {
                // small.dat comes first in the list, so its old content shows that the check
                // covers the whole list before any file is replaced.
                EXPECT_EQ(ReadFile(m_target + "/small.dat"), "o");
            }
        }
    }
}

TEST_F(CopyEngineTest, TheCopyPhaseOverTheMediumsList) {
    WriteFile(m_medium + "/payload/quarnel", "program");
    WriteFile(m_medium + "/payload/notes.txt", "notes");
    WriteFile(m_medium + "/controls/ctl.so", "control");
    // Spelled differently from the FilesList.dat of the test above, as the list is found whatever
    // the case of its name.
    WriteFile(m_medium + "/filesList.DAT",
              "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\\bin\r\nCOPYMODE = NORMAL\r\n"
              "FILE = quarnel\r\nFILE = notes.txt\r\n;\r\n"
              "SOURCEPATH = INSTALLDIR\\controls\r\nTARGETPATH = WINSYSDIR\\orvane\r\n"
              "COPYMODE = SHARED_FILE SELF_REGISTER VERSION_CHECKING\r\nFILE = ctl.so\r\n;\r\n");
    // The target folder has to exist first: the log and the control list are both opened inside
    // it.
    ASSERT_EQ(m_manager->EnsureTargetDirectory(), TARGET_CREATED);
    ASSERT_TRUE(m_manager->OpenInstallLog(""));
    ASSERT_TRUE(m_manager->OpenRebootList(""));
    ASSERT_TRUE(m_manager->LoadFileList());
    EXPECT_EQ(ReadFile(m_target + "/bin/quarnel"), "program");
    EXPECT_EQ(ReadFile(m_target + "/bin/notes.txt"), "notes");
    const std::string control = m_root + "/usr/local/lib/orvane/ctl.so";
    EXPECT_EQ(ReadFile(control), "control");
    // Nothing was there before, so the count starts at 1, unlike the 2 of a file that was already
    // present.
    EXPECT_EQ(SharedCount(control), 1u);
    m_manager->CloseRebootList();
    EXPECT_EQ(ReadFile(m_target + "/REBOOT.DAT"), "CONTROL = " + control + "\r\n");
    m_manager->CloseInstallLog();
    const std::string log = ReadFile(m_target + "/INSTALL.LOG");
    EXPECT_NE(log.find("RegisterOCX\t" + control + "\r\n;\r\n"), std::string::npos);
    EXPECT_NE(log.find("CreateDirectory\t" + m_root + "/usr/local/lib/orvane\r\n"), std::string::npos);
    EXPECT_EQ(m_ui.CallsOf("create").size(), 1u);
    EXPECT_EQ(m_ui.CallsOf("destroy").size(), 1u);
    // The total is the declared size of the selected component, not the 19 bytes that were copied.
    EXPECT_EQ(m_manager->m_totalBytes, 1000u);
    EXPECT_TRUE(m_ui.Messages().empty());

    // Nothing selected: 56 and nothing touched; no list: 114.
    m_manager->m_components[0].m_selected = false;
    EXPECT_FALSE(m_manager->LoadFileList());
    m_manager->m_components[0].m_selected = true;
    // The component is selected again first, or message 56 would come before the list is even
    // looked for.
    m_manager->m_sourceFolder = m_dir + "/nowhere/";
    EXPECT_FALSE(m_manager->LoadFileList());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W56", "W114"}));
    // The source folder still has no list, yet the answer is 57 and not 114: the dialog is created
    // before the list is loaded.
    m_ui.copyDialogFails = true;
    EXPECT_FALSE(m_manager->LoadFileList());
    EXPECT_EQ(m_ui.Messages().back(), "W57");
}

TEST_F(CopyEngineTest, TheVersionOfTheMedium) {
    // The first three words fill version, service pack and language; the fourth does not become
    // part of the language.
    WriteFile(m_medium + "/version.TXT", "4.0 SP2 English ONLY");
    EXPECT_TRUE(m_manager->CheckInstalledVersion("SOFTWARE\\Orvane\\Quarnel", "Version"));
    EXPECT_EQ(m_manager->m_versionTexts.m_version, "4.0");
    EXPECT_EQ(m_manager->m_versionTexts.m_servicePack, "SP2");
    EXPECT_EQ(m_manager->m_versionTexts.m_language, "English");
    m_manager->m_sourceFolder = m_dir + "/nowhere/";
    EXPECT_FALSE(m_manager->CheckInstalledVersion("SOFTWARE\\Orvane\\Quarnel", "Version"));
    // Without the file the texts are two spaces, not empty, and the values read before are not
    // kept.
    EXPECT_EQ(m_manager->m_versionTexts.m_version, "  ");
    EXPECT_EQ(m_manager->m_versionTexts.m_language, "  ");
}

}  // namespace
