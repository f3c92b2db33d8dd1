#include "common/run_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/memmapbuffer.h"
#include "common/win32file.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// A run in a child process that makes its folder in `base` with a file in it, then ends without any
// clean-up (as a killed run does) once the answered descriptor is closed.
struct ChildRun {
    pid_t pid = -1;
    int release = -1;

    void End() {
        ::close(release);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

ChildRun StartRun(const fs::path& base) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[1]);
        const std::string folder = QrRunTempFolder(base.string());
        std::ofstream(folder + "/orv123456") << "data";
        char c;
        (void)::read(fds[0], &c, 1);
        ::_exit(0);
    }
    ::close(fds[0]);
    return {child, fds[1]};
}

// Each run keeps its temporary files in a folder of its own: the folders of runs that ended without
// removing them (killed, crashed) go when the next run makes its folder; a live run's folder, a link and
// other folders stay; the run's own folder goes with what is in it when the run removes its folders.
TEST(RunFolder, FoldersOfEndedRunsAreRemovedAndLiveOnesKept) {
    qrtest::ScratchDir base;
    fs::create_directory(base / "kept");
    fs::create_directory_symlink(base / "kept", base / "quarnel-run-link");
    // The live run makes its folder first: a run starting after the other has ended would already remove
    // the ended run's folder. A loaded machine can take seconds to schedule a child, so the waits are
    // generous.
    const auto waitForEntries = [&](size_t count) {
        for (int i = 0; i < 6000 && Entries(base.path()).size() < count; ++i) ::usleep(10000);
    };
    ChildRun alive = StartRun(base.path());
    ASSERT_GT(alive.pid, 0);
    waitForEntries(3);
    ChildRun ended = StartRun(base.path());
    ASSERT_GT(ended.pid, 0);
    ended.End();
    ASSERT_EQ(Entries(base.path()).size(), 4u);

    const std::string mine = QrRunTempFolder(base.path().string());
    EXPECT_EQ(fs::path(mine).parent_path(), base.path());
    EXPECT_EQ(QrRunTempFolder(base.path().string()), mine);  // one folder per base folder and run
    const std::set<std::string> after = Entries(base.path());
    EXPECT_EQ(after.size(), 4u);  // kept, the link, the live run's folder and this run's
    EXPECT_TRUE(after.count("kept") && after.count("quarnel-run-link"));
    EXPECT_TRUE(fs::exists(base / "kept"));

    std::ofstream(mine + "/orv000001") << "x";
    // A forked child that exits normally leaves its parent's folder alone.
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    EXPECT_TRUE(fs::exists(mine + "/orv000001"));
    QrRemoveRunTempFolders();
    EXPECT_FALSE(fs::exists(mine));

    // The live run ends: its folder is left over and goes at the next clean-up.
    alive.End();
    EXPECT_EQ(QrRemoveStaleRunFolders(base.path().string()), 1);
    EXPECT_EQ(Entries(base.path()), (std::set<std::string>{"kept", "quarnel-run-link"}));
}

// Temporary files go to the user's cache folder where the order names the second folder, never into the
// program's folder.
TEST(RunFolder, UserCacheFolder) {
    qrtest::ScratchDir home;
    const char* keepXdg = std::getenv("XDG_CACHE_HOME");
    const char* keepHome = std::getenv("HOME");
    const std::string xdg = keepXdg ? keepXdg : "", oldHome = keepHome ? keepHome : "";
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    const std::string h = home.path().string(), xdgFolder = h + "/xdg";
    const Case cases[] = {
        {xdgFolder.c_str(), h.c_str(), h + "/xdg/Quarnel"},
        {nullptr, h.c_str(), h + "/.cache/Quarnel"},
        {"relative", h.c_str(), h + "/.cache/Quarnel"},
        {nullptr, nullptr, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        k.xdg ? ::setenv("XDG_CACHE_HOME", k.xdg, 1) : ::unsetenv("XDG_CACHE_HOME");
        k.home ? ::setenv("HOME", k.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(QrUserCacheFolder(), k.expected);
        if (!k.expected.empty()) {
            EXPECT_TRUE(fs::is_directory(k.expected));
        }
        EXPECT_EQ(TempFolderProvider().CacheFolder(), k.expected);
    }
    keepXdg ? ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
    keepHome ? ::setenv("HOME", oldHome.c_str(), 1) : ::unsetenv("HOME");
}

// At a program's start the folders of ended runs go from the temporary folder even when the program keeps
// its own data in memory and never makes a folder.
TEST(RunFolder, StartOfAProgramRemovesWhatEndedRunsLeft) {
    qrtest::TempFolderOverride temp;
    ChildRun ended = StartRun(temp.path());
    ASSERT_GT(ended.pid, 0);
    ended.End();
    ASSERT_EQ(Entries(temp.path()).size(), 1u);
    EXPECT_GE(QrRemoveStaleTempFolders(), 1);
    EXPECT_TRUE(Entries(temp.path()).empty());
}

// A run killed while it writes a file under its partial name leaves that hidden file beside the user's
// file; the next start removes it. The partial files of live runs stay, and so does every file a note
// names that is not of the partial form of the noting run.
TEST(RunFolder, PartialFilesOfKilledRunsGoAtTheNextStart) {
    qrtest::ScratchDir scratch;
    const char* keepXdg = std::getenv("XDG_CACHE_HOME");
    const std::string xdg = keepXdg ? keepXdg : "";
    ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    fs::create_directory(scratch.path() / "cache");
    const fs::path folder = scratch.path() / "user";
    fs::create_directory(folder);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        CPartialFileName partial;
        std::ofstream(partial.Begin((folder / "report.rtf").string())) << "half a report";
        const char ready = 1;
        if (::write(fds[1], &ready, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    char ready = 0;
    ASSERT_EQ(::read(fds[0], &ready, 1), 1);
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // This run's own partial file is pending meanwhile; a note of the killed run naming a user's file is
    // forged beside.
    CPartialFileName mine;
    std::ofstream(mine.Begin((folder / "list.txt").string())) << "mine";
    std::ofstream(folder / "keep.txt") << "the user's";
    std::ofstream(scratch.path() / "cache/Quarnel/partial" / (std::to_string(child) + "-999"))
        << (folder / "keep.txt").string();
    ASSERT_EQ(Entries(folder).size(), 3u);

    EXPECT_EQ(QrRemoveStalePartialFiles(), 1);
    EXPECT_EQ(Entries(folder),
              (std::set<std::string>{"keep.txt", fs::path(mine.Path()).filename().string()}));
    EXPECT_EQ(Entries(scratch.path() / "cache/Quarnel/partial").size(), 1u);
    mine.Commit();
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"keep.txt", "list.txt"}));
    EXPECT_TRUE(Entries(scratch.path() / "cache/Quarnel/partial").empty());
    keepXdg ? ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
