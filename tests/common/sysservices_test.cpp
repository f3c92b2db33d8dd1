/*
 * Exercises the system services: memory figures, the library loader, and the starting of programs
 * for opening files and sending mail. The loader tests pass tables the loader fills in, so they
 * read handles straight from their own arrays. The opener and mail tests install a recording
 * spawner in the process environment and inspect the argument lists that arrive there, while one
 * test runs real programs through the POSIX spawner. Whatever a test installs in the environment
 * has to be taken out before its local object dies.
 */
#include "common/sysservices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "tests/support/test_support.h"

namespace {

// Records every program start instead of running it.
class RecordingSpawner : public ProcessSpawner {
public:
    // Returns the preset exitCode, so a test can play any outcome of the program without starting
    // it.
    int Run(const std::vector<std::string>& argv, bool wait) override {
        calls.push_back(argv);
        waited.push_back(wait);
        return exitCode;
    }
    bool CanRun(const std::string& program) override { return program == "xdg-email" && installed; }
    std::vector<std::vector<std::string>> calls;
    std::vector<bool> waited;
    int exitCode = 0;
    bool installed = true;
};

// Installs a spawner for the whole process and clears it on leaving the scope, also when an ASSERT
// returns early. Declare it after the spawner, so that it is destroyed first. It sets null on exit
// and does not restore an earlier spawner.
struct SpawnerScope {
    explicit SpawnerScope(ProcessSpawner* s) { QrEnvironment::Process().processes.Set(s); }
    ~SpawnerScope() { QrEnvironment::Process().processes.Set(nullptr); }
};

}  // namespace

TEST(SystemServices, MemoryFiguresAre64BitAndPercentagesDoNotOverflow) {
    InitSystemInfo();
    EXPECT_GT(g_SystemInfo.pageSize, 0);
    EXPECT_GE(g_SystemInfo.processors, 1u);
    EXPECT_GT(GetAvailablePhysicalMemory(), 0u);
    EXPECT_LE(GetAvailablePhysicalMemory(), GetTotalPhysicalMemory());
    // 21474837 × 100 is 2147483700, just above the signed 32-bit maximum of 2147483647; the whole
    // is exactly twice the part, hence 50.
    EXPECT_EQ(QrPercentOf(21474837, 42949674), 50);  // × 100 passes 32 bits here
    EXPECT_EQ(QrPercentOf(4000000000ull, 4000000000ull), 100);
    // A whole of zero gives 0 instead of a division by zero.
    EXPECT_EQ(QrPercentOf(1, 0), 0);
    rlimit rl{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    // The expected value is the hard limit, with "unlimited" reported as UINT64_MAX.
    EXPECT_EQ(QrRaiseOpenFileLimit(), rl.rlim_max == RLIM_INFINITY ? UINT64_MAX : rl.rlim_max);
}

TEST(SystemServices, LoaderLoadsFromTheSystemPathAndStopsAtAMissingRequiredLibrary) {
    qrtest::ScratchDir programFolder;
    QrLibraryEntry table[] = {
        {"libm", "so.6", 0},
        {"nosuchlib", "so", 1},
        {"libz", "so.1", 0},
    };
    {
        // The inner block ends the loader's life, so the check after it can show that the
        // destructor sets the handles in the caller's table back to null.
        CQrDLL_Loader loader(table, 3, programFolder.path().string());
        EXPECT_NE(table[0].handle, nullptr);
        EXPECT_NE(loader.GetProcAddress(0, "cos"), nullptr);
        EXPECT_TRUE(loader.Failed());
        EXPECT_EQ(loader.FailedName(), "nosuchlib.so");
        // The required entry 1 failed, so the loader never reached entry 2; its handle stays null
        // and a symbol lookup on it gives null.
        EXPECT_EQ(table[2].handle, nullptr);
        EXPECT_EQ(loader.GetProcAddress(2, "deflate"), nullptr);
    }
    EXPECT_EQ(table[0].handle, nullptr);

    QrLibraryEntry vbx[] = {{"libm", "so.6", 0}, {"libm", "vbx", 1}};
    CQrDLL_Loader vbxLoader(vbx, 2, programFolder.path().string());
    EXPECT_EQ(vbx[1].handle, nullptr);
    EXPECT_TRUE(vbxLoader.Failed());
    EXPECT_EQ(vbxLoader.FailedName(), "libm.vbx");

    // A file in the program's folder is taken first; one that is no library fails there and then on the
    // system path.
    std::ofstream(programFolder / "libfake.so") << "not a library";
    QrLibraryEntry local[] = {{"libfake", "so", 1}};
    CQrDLL_Loader localLoader(local, 1, programFolder.path().string());
    EXPECT_TRUE(localLoader.Failed());

    std::string shown;
    ReportLibraryLoadFailure("nosuchlib.so", 61267, [&](const std::string& t) { shown = t; });
    EXPECT_EQ(shown, "\n(Press F1 for Help)nosuchlib.so");
    shown = "untouched";
    // Id 1 has no text, so the callback is not called at all and the old value stays.
    ReportLibraryLoadFailure("x", 1, [&](const std::string& t) { shown = t; });
    EXPECT_EQ(shown, "untouched");
}

TEST(SystemServices, AVbxEntryIsNeverLoadedEvenWhenItsFileIsALoadableLibrary) {
    // A real library under two names in the program's folder: as ".so" it loads, as ".VBX" it must not.
    void* libm = ::dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(libm, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(libm, RTLD_DI_LINKMAP, &map), 0);
    // Copied into a string before dlclose, because the link map belongs to the loaded library.
    const std::string realPath = map->l_name;
    ::dlclose(libm);
    qrtest::ScratchDir programFolder;
    std::filesystem::create_symlink(realPath, programFolder / "libqrvbx.so");
    std::filesystem::create_symlink(realPath, programFolder / "libqrvbx.VBX");
    std::filesystem::create_symlink(realPath, programFolder / "libqrvbx.vbx");

    // The middle entry is optional, so skipping it is no failure and the loader goes on. The last
    // one is required, which is why FailedName gives the lower-case name.
    QrLibraryEntry table[] = {{"libqrvbx", "so", 1}, {"libqrvbx", "VBX", 0}, {"libqrvbx", "vbx", 1}};
    CQrDLL_Loader loader(table, 3, programFolder.path().string());
    EXPECT_NE(table[0].handle, nullptr);
    EXPECT_EQ(table[1].handle, nullptr);
    EXPECT_EQ(table[2].handle, nullptr);
    EXPECT_TRUE(loader.Failed());
    EXPECT_EQ(loader.FailedName(), "libqrvbx.vbx");
}

// The loader's search path is read when a process starts, so the check runs in a child started with a
// search path whose empty entry stands for the current folder.
TEST(SystemServicesDeath, ALibraryInTheCurrentFolderIsNotLoadedThroughAnEmptySearchPathEntry) {
    // This style starts the test program anew for the death statement instead of only forking, so
    // the child's dynamic linker reads the changed variable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* libm = ::dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(libm, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(libm, RTLD_DI_LINKMAP, &map), 0);
    const std::string realPath = map->l_name;
    ::dlclose(libm);
    qrtest::ScratchDir current, programFolder;
    std::filesystem::create_symlink(realPath, current / "libqrcwd.so");
    const char* old = std::getenv("LD_LIBRARY_PATH");
    // Copied because setenv may invalidate the pointer; afterwards old only tells whether the
    // variable was set.
    const std::string saved = old ? old : "";
    setenv("LD_LIBRARY_PATH", (":" + saved).c_str(), 1);
    // Exit code 0: not loaded and reported as failed; 1: loaded from the current folder.
    const auto loadFromCurrentFolder = [&] {
        // Code 3 means the folder could not be changed, and code 2 below means neither loaded nor
        // reported as failed; both differ from the expected 0. Only the child changes its folder.
        if (::chdir(current.path().c_str()) != 0) std::_Exit(3);
        QrLibraryEntry table[1] = {};
        table[0].name = "libqrcwd";
        table[0].extension = "so";
        table[0].required = 1;
        CQrDLL_Loader loader(table, 1, programFolder.path().string());
        const int result = table[0].handle ? 1 : (loader.Failed() ? 0 : 2);
        // The child runs the test from its start and ends without destructors: its own folders go here.
        std::error_code ignored;
        std::filesystem::remove_all(current.path(), ignored);
        std::filesystem::remove_all(programFolder.path(), ignored);
        std::_Exit(result);
    };
    EXPECT_EXIT(loadFromCurrentFolder(), ::testing::ExitedWithCode(0), "");
    if (old)
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}

TEST(SystemServices, TheOpenerPassesThePathAsOneArgument) {
    RecordingSpawner spawner;
    SpawnerScope scope(&spawner);
    std::vector<std::string> command;
    EXPECT_TRUE(GetHtmlOpenCommand("/data/a b;rm x.htm", command));
    EXPECT_EQ(command, (std::vector<std::string>{"xdg-open", "/data/a b;rm x.htm"}));
    EXPECT_TRUE(OpenWithDesktop("/data/a b;rm x.htm"));
    ASSERT_EQ(spawner.calls.size(), 1u);
    // The command that was started must equal the one GetHtmlOpenCommand built, and it is started
    // without waiting for its end.
    EXPECT_EQ(spawner.calls[0], command);
    EXPECT_FALSE(spawner.waited[0]);
}

TEST(SystemServices, MailGoesToXdgEmailAsAnArgumentList) {
    RecordingSpawner spawner;
    SpawnerScope scope(&spawner);
    COrvSimpleMapi mail;
    mail.m_message.subject = "Rules";
    // The leading dash makes the address look like an option; it must arrive unchanged as the
    // value after "--to".
    mail.m_message.recipients = {"-x@example.org"};
    EXPECT_EQ(mail.SendFile("/tmp/r $(1).rtf", "Report"), 0);
    ASSERT_EQ(spawner.calls.size(), 1u);
    EXPECT_EQ(spawner.calls[0], (std::vector<std::string>{"xdg-email", "--subject", "Rules", "--attach",
                                                          "/tmp/r $(1).rtf", "--to", "-x@example.org"}));
    EXPECT_TRUE(spawner.waited[0]);

    // Exit code 3 is turned into the exception for a missing mail program; another failure code,
    // such as 4 below, travels in m_nCode.
    spawner.exitCode = 3;
    EXPECT_THROW(mail.SendPrepared(), COrvSimpleMapiNoDllException);
    spawner.exitCode = 4;
    try {
        mail.SendMail({{"/a", "a"}, {"/b", "b"}});
        FAIL() << "no exception";
    } catch (const COrvSimpleMapiException& e) {
        EXPECT_EQ(e.m_nCode, 4);
    }
    // Program name 1, subject 2, two attachments of 2 each and one recipient 2 make 9; subject and
    // recipient are still set from above.
    EXPECT_EQ(spawner.calls.back().size(), 9u);  // two attachments

    spawner.installed = false;
    try {
        // CanRun now answers false, so the constructor itself throws and FAIL is not reached.
        COrvSimpleMapi none;
        FAIL() << "no exception";
    } catch (const COrvSimpleMapiNoDllException& e) {
        EXPECT_EQ(e.m_strLibrary, "xdg-email");
    }
}

TEST(SystemServices, ThePosixSpawnerRunsArgumentListsWithoutAShell) {
    CPosixSpawner spawner;
    EXPECT_EQ(spawner.Run({"sh", "-c", "exit 7"}, true), 7);
    qrtest::ScratchDir dir;
    // A shell would split this at the semicolon and create "hacked" in the current folder. As one
    // argument it names a single file, which the two checks below tell apart.
    const std::string odd = (dir / "a b;touch hacked").string();
    EXPECT_EQ(spawner.Run({"touch", odd}, true), 0);
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_FALSE(std::filesystem::exists("hacked"));
    // A program that cannot be started gives -1, distinct from the exit codes above.
    EXPECT_EQ(spawner.Run({"/nonexistent/program"}, true), -1);
    EXPECT_TRUE(QrFindProgram("sh"));
    EXPECT_FALSE(QrFindProgram("no-such-program-here"));
}

TEST(SystemServices, LibraryFailureShownInAStopBox) {
    RecordingMessageSink sink;
    QrEnvironment::Process().messages.Set(&sink);
    ReportLibraryLoadFailure("PARADOX.so", 64011);
    // Removed before the assertions, since a failing ASSERT leaves the function and destroys the
    // sink.
    QrEnvironment::Process().messages.Set(nullptr);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "Do you really want to cancel the current process?PARADOX.so");
    EXPECT_EQ(sink.Boxes()[0].type, MB_OK | MB_ICONSTOP);
}
