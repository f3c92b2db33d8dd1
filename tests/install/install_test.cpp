// The installation: `cmake --install` into a temporary tree (DESTDIR), the tree it lays out, the desktop
// entry and the document type as the desktop's own tools read them, the installed programs started from
// that tree (the application under a virtual display on a document the driver saved, the table server on
// an Access file), and the Debian package built from the same build, extracted and started the same way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/message_sink.h"
#include "database/tabrix/tabrix_client.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;     // the exit code, -1 when the program could not start or did not end in time
    std::string output;  // standard output and standard error
};

// Runs a program (searched on PATH) with extra environment entries "NAME=value" in `cwd`, its own process
// group killed when it has not ended after `timeoutSeconds`.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     const fs::path& cwd = {}, int timeoutSeconds = 300) {
    RunResult result;
    qrtest::ScratchDir logDir;
    const std::string log = (logDir / "output.txt").string();
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& add : env)
            if (entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (started != 0) {
        result.output = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool ended = false;
    while (!ended) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    result.output = text.str();
    if (ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using qrtest::ReadFile;

bool IsExecutableFile(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH);
}

// A document saved with results by the driver from the bundled sample table.
fs::path DriverDocument(const fs::path& folder, const std::string& name) {
    const fs::path document = folder / name;
    const RunResult run = RunProgram(
        {QR_DRIVER_PATH, "--save", document.string(), QR_SOURCE_DIR "/resources/samples/staff.csv"});
    EXPECT_EQ(run.status, 0) << run.output;
    return document;
}

// Starts `program` on `document` under a virtual display of its own, with a home and settings folder of its
// own; waits for the picture of its main window, then lists the display's windows and ends it. Answers the
// program's output; the picture and the window list are left in `work`.
std::string StartUnderVirtualDisplay(const fs::path& program, const fs::path& document,
                                     const fs::path& work) {
    fs::create_directories(work);
    const fs::path script = work / "start.sh";
    std::ofstream(script) << R"(#!/bin/sh
# $1 program, $2 document, $3 folder of the picture and the window list
"$1" "$2" >"$3/program.txt" 2>&1 &
pid=$!
i=0
while [ ! -s "$3/startup.png" ] && [ $i -lt 1200 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i+1)); done
sleep 0.5
xwininfo -root -tree >"$3/windows.txt" 2>&1
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
)";
    fs::create_directories(work / "home");
    const RunResult run =
        RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset", "sh", script.string(),
                    program.string(), document.string(), work.string()},
                   {"QR_SCREENSHOT_DIR=" + work.string(), "HOME=" + (work / "home").string(),
                    "XDG_CONFIG_HOME=" + (work / "home/.config").string(),
                    "XDG_CACHE_HOME=" + (work / "home/.cache").string(), "TMPDIR=" + work.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadFile(work / "program.txt");
}

// Checks that the program started from the tree opened the document and found its data. The window's
// instance name is the name the program was started under.
void ExpectOpensDocument(const fs::path& program, const fs::path& document, const fs::path& work,
                         const std::string& screenshotName, const std::string& instance = "quarnel") {
    const std::string output = StartUnderVirtualDisplay(program, document, work);
    EXPECT_FALSE(Contains(output, "no data folder found")) << output;
    ASSERT_TRUE(fs::exists(work / "startup.png")) << "the program drew no main window\n" << output;
    const std::string windows = ReadFile(work / "windows.txt");
    EXPECT_TRUE(Contains(windows, "\"Quarnel\": (\"" + instance + "\" \"Quarnel\")")) << windows;
    // An opened document enters the recent-file list of the program's settings at once.
    const std::string settings = ReadFile(work / "home/.config/Orvane/Quarnel.conf");
    EXPECT_TRUE(Contains(settings, "File1=" + document.string() + "\n")) << settings;
    const fs::path shots = fs::path(QR_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::copy_file(work / "startup.png", shots / (screenshotName + ".png"),
                  fs::copy_options::overwrite_existing);
}

// The table server of the tree serves an Access file to the client.
void ExpectServesAccessFile(const fs::path& tabrix, const fs::path& database) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    COrvIPComClient client;
    client.SetProgramPath(tabrix.string());
    ASSERT_TRUE(client.Start()) << tabrix;
    ASSERT_TRUE(client.OpenSource(database.string(), "Employees"));
    EXPECT_EQ(client.GetFieldCount(), 17);
    EXPECT_EQ(client.GetRecordCount(), 9);
    EXPECT_TRUE(client.ReadFirstRecord());
    EXPECT_EQ(client.EndConnection(), 0);
}

// The programs' libraries all resolve, and none is looked for in the build or source folder.
void ExpectLibrariesResolve(const fs::path& program) {
    const RunResult ldd = RunProgram({"ldd", program.string()});
    EXPECT_EQ(ldd.status, 0) << ldd.output;
    EXPECT_FALSE(Contains(ldd.output, "not found")) << ldd.output;
    const RunResult dynamic = RunProgram({"readelf", "-d", program.string()});
    EXPECT_FALSE(Contains(dynamic.output, "RPATH")) << dynamic.output;
    EXPECT_FALSE(Contains(dynamic.output, "RUNPATH")) << dynamic.output;
}

}  // namespace

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch = std::make_unique<qrtest::ScratchDir>();
        s_prefix = s_scratch->path() / "dest/usr/local";
        const RunResult install =
            RunProgram({QR_CMAKE_COMMAND, "--install", QR_BUILD_DIR, "--prefix", "/usr/local"},
                       {"DESTDIR=" + (s_scratch->path() / "dest").string()});
        s_installOutput = install.output;
        s_installed = install.status == 0;
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installOutput; }

    static inline std::unique_ptr<qrtest::ScratchDir> s_scratch;
    static inline fs::path s_prefix;
    static inline std::string s_installOutput;
    static inline bool s_installed = false;
};

TEST_F(InstallTest, LaysOutTheProgramsTheirDataTheDesktopEntryTheTypeAndTheIcons) {
    EXPECT_TRUE(IsExecutableFile(s_prefix / "lib/quarnel/Quarnel"));
    EXPECT_TRUE(IsExecutableFile(s_prefix / "lib/quarnel/Tabrix"));
    // The command is a relative link, so the tree can move.
    ASSERT_TRUE(fs::is_symlink(s_prefix / "bin/quarnel"));
    EXPECT_EQ(fs::read_symlink(s_prefix / "bin/quarnel"), "../lib/quarnel/Quarnel");
    EXPECT_TRUE(fs::equivalent(s_prefix / "bin/quarnel", s_prefix / "lib/quarnel/Quarnel"));
    for (const char* file :
         {"share/quarnel/Quarnel.htb", "share/quarnel/images/160.png", "share/quarnel/samples/staff.csv",
          "share/man/man1/quarnel.1", "share/applications/quarnel.desktop", "share/mime/packages/quarnel.xml",
          "share/icons/hicolor/scalable/apps/quarnel.svg"})
        EXPECT_TRUE(fs::is_regular_file(s_prefix / file)) << file;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(fs::is_regular_file(s_prefix / "share/icons/hicolor" / name / "apps/quarnel.png"))
            << name;
    }
    // The program without windows, under its command name.
    EXPECT_TRUE(IsExecutableFile(s_prefix / "lib/quarnel/quarnel-cli"));
    ASSERT_TRUE(fs::is_symlink(s_prefix / "bin/quarnel-cli"));
    EXPECT_EQ(fs::read_symlink(s_prefix / "bin/quarnel-cli"), "../lib/quarnel/quarnel-cli");
    for (const char* file : {"share/man/man1/quarnel-cli.1", "share/metainfo/com.orvane.quarnel.metainfo.xml"})
        EXPECT_TRUE(fs::is_regular_file(s_prefix / file)) << file;
    // Nothing else: the developer programs and the tests stay in the build.
    EXPECT_EQ(std::distance(fs::directory_iterator(s_prefix / "lib/quarnel"), fs::directory_iterator()), 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(s_prefix / "bin"), fs::directory_iterator()), 2);
    ExpectLibrariesResolve(s_prefix / "lib/quarnel/Quarnel");
    ExpectLibrariesResolve(s_prefix / "lib/quarnel/Tabrix");
    ExpectLibrariesResolve(s_prefix / "lib/quarnel/quarnel-cli");
}

TEST_F(InstallTest, TheCommandsAnswerWithoutADisplay) {
    const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY="};
    struct Case {
        const char* command;
        const char* argument;
        int status;
        const char* output;
    };
    const Case cases[] = {
        {"bin/quarnel", "--help", 0, "Usage: quarnel [DOCUMENT.qnl]\n"},
        {"bin/quarnel", "--version", 0, "Quarnel " QR_VERSION "\n"},
        {"bin/quarnel", "", 1, "quarnel: no graphical display"},
        {"bin/quarnel-cli", "--version", 0, "quarnel-cli (Quarnel) "},
        {"bin/quarnel-cli", "--help", 0, "usage: quarnel-cli [options]"},
        {"bin/quarnel-cli", "--help", 0, "--save FILE.qnl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.argument);
        std::vector<std::string> argv = {(s_prefix / c.command).string()};
        if (*c.argument) argv.push_back(c.argument);
        const RunResult run = RunProgram(argv, noDisplay);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.output)) << run.output;
        EXPECT_FALSE(Contains(run.output, "Gtk")) << run.output;
        // The installed program without windows names itself by its own name only.
        if (Contains(c.command, "quarnel-cli")) {
            EXPECT_FALSE(Contains(run.output, "qrdriver")) << run.output;
        }
    }
    // The program without windows does the work: a sample table analysed from the installed tree.
    qrtest::ScratchDir work;
    const RunResult analysed =
        RunProgram({(s_prefix / "bin/quarnel-cli").string(), "--save", (work / "staff.qnl").string(),
                    (s_prefix / "share/quarnel/samples/staff.csv").string()},
                   noDisplay);
    EXPECT_EQ(analysed.status, 0) << analysed.output;
    EXPECT_TRUE(fs::is_regular_file(work / "staff.qnl"));
}

TEST_F(InstallTest, TheSoftwareCentreDescriptionIsValid) {
    const fs::path metainfo = s_prefix / "share/metainfo/com.orvane.quarnel.metainfo.xml";
    const RunResult validate = RunProgram({"appstreamcli", "validate", "--no-net", metainfo.string()});
    if (Contains(validate.output, "cannot start")) GTEST_SKIP() << "appstreamcli is not installed";
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_TRUE(Contains(ReadFile(metainfo), "<launchable type=\"desktop-id\">quarnel.desktop</launchable>"));
}

TEST_F(InstallTest, TheDesktopEntryIsValidAndOpensDocuments) {
    const fs::path entry = s_prefix / "share/applications/quarnel.desktop";
    const RunResult validate = RunProgram({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_EQ(validate.output, "");
    const std::string text = ReadFile(entry);
    for (const char* line : {"\nName=Quarnel\n", "\nExec=quarnel %f\n", "\nIcon=quarnel\n",
                             "\nMimeType=application/x-quarnel;\n", "\nCategories=Office;Database;\n"})
        EXPECT_TRUE(Contains(text, line)) << line;
    EXPECT_TRUE(Contains(text, "\nComment=")) << text;
}

TEST_F(InstallTest, TheDocumentTypeNamesQnlFilesInAnyLetterCase) {
    qrtest::ScratchDir work;
    const fs::path data = work / "data";
    fs::create_directories(data / "mime/packages");
    fs::copy_file(s_prefix / "share/mime/packages/quarnel.xml", data / "mime/packages/quarnel.xml");
    const RunResult update = RunProgram({"update-mime-database", (data / "mime").string()});
    ASSERT_EQ(update.status, 0) << update.output;
    const fs::path document = DriverDocument(work.path(), "a.qnl");
    fs::copy_file(document, work / "A.QNL");
    fs::copy_file(document, work / "a.qnl.txt");
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data.string(), "XDG_DATA_DIRS=/usr/share"};
    for (const char* name : {"a.qnl", "A.QNL"}) {
        const RunResult info =
            RunProgram({"gio", "info", "-a", "standard::content-type", (work / name).string()}, env);
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_TRUE(Contains(info.output, "standard::content-type: application/x-quarnel\n"))
            << name << info.output;
    }
    const RunResult other =
        RunProgram({"gio", "info", "-a", "standard::content-type", (work / "a.qnl.txt").string()}, env);
    EXPECT_FALSE(Contains(other.output, "application/x-quarnel")) << other.output;
    // The type's name as the desktop shows it.
    EXPECT_TRUE(Contains(ReadFile(data / "mime/application/x-quarnel.xml"), "Quarnel Document"));
}

TEST_F(InstallTest, TheInstalledProgramOpensADocumentUnderAVirtualDisplay) {
    qrtest::ScratchDir work;
    const fs::path document = DriverDocument(work.path(), "staff.qnl");
    // Started through the command in bin/, as the desktop entry starts it.
    ExpectOpensDocument(s_prefix / "bin/quarnel", document, work / "run", "install-startup");
}

TEST_F(InstallTest, TheMediumInstallsThroughSetupAndTheInstalledProgramOpensADocument) {
    qrtest::ScratchDir work;
    const fs::path medium = work / "medium";
    const RunResult made =
        RunProgram({"bash", QR_SOURCE_DIR "/scripts/make-medium.sh", QR_BUILD_DIR, medium.string()});
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(ReadFile(medium / "Quarnel/Version.txt"), std::string(QR_VERSION) + " English ONLY");
    const std::string files = ReadFile(medium / "Quarnel/FilesList.dat");
    EXPECT_TRUE(Contains(files, "SOURCEPATH = INSTALLDIR\\files\r\nTARGETPATH = TARGETDIR\r\n")) << files;
    EXPECT_TRUE(Contains(files, "FILE = Quarnel\r\n")) << files;
    EXPECT_TRUE(Contains(ReadFile(medium / "Quarnel/TREEINFO.DAT"), "Core\tQuarnel program files\tcore\t"));
    EXPECT_TRUE(IsExecutableFile(medium / "Quarnel/UnInstall"));

    // setup replaces itself by the installer, which runs without windows and answers its questions Yes.
    const fs::path root = work / "root";
    const fs::path home = work / "home";
    fs::create_directories(work / "runtime");
    const RunResult installed =
        RunProgram({(medium / "setup").string()},
                   {"QUARNEL_INSTALL_ROOT=" + root.string(), "QUARNEL_INSTALL_UI=scripted",
                    "QUARNEL_INSTALL_ANSWERS=yes", "HOME=" + home.string(),
                    "XDG_CONFIG_HOME=" + (home / ".config").string(),
                    "XDG_DATA_HOME=" + (home / ".local/share").string(),
                    "XDG_DESKTOP_DIR=" + (home / "Desktop").string(),
                    "XDG_RUNTIME_DIR=" + (work / "runtime").string(), "DISPLAY=", "WAYLAND_DISPLAY="},
                   medium);
    EXPECT_EQ(installed.status, 0) << installed.output;
    // The uninstaller is installed: no question of going on without one.
    EXPECT_FALSE(Contains(installed.output, "Setup could not copy the Uninstall program."))
        << installed.output;
    EXPECT_TRUE(Contains(installed.output, "The installation process was completed.")) << installed.output;

    const fs::path target = root / "opt/Orvane/Quarnel";
    // An administrator's installation is the system's: its menu entry, type and icons are in the data folder
    // of the root's system, where every user's desktop looks; a user's is in that user's data folder.
    const bool systemWide = ::geteuid() == 0;
    const fs::path data = systemWide ? root / "usr/local/share" : home / ".local/share";
    for (const char* name : {"Quarnel", "Tabrix", "Regwell"})
        EXPECT_TRUE(IsExecutableFile(target / name)) << name;
    EXPECT_TRUE(fs::exists(target / "Quarnel.htb"));
    EXPECT_TRUE(fs::exists(target / "samples/staff.csv"));
    // The program's shortcut, with its icon, opens documents; no shortcut points at what was not installed.
    const fs::path shortcut = data / "applications/Quarnel/Quarnel.desktop";
    const RunResult valid = RunProgram({"desktop-file-validate", shortcut.string()});
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "");
    const std::string entry = ReadFile(shortcut);
    EXPECT_TRUE(Contains(entry, "\nIcon=" + (target / "quarnel.svg").string() + "\n")) << entry;
    EXPECT_TRUE(fs::is_regular_file(target / "quarnel.svg"));
    EXPECT_TRUE(Contains(entry, " %f\n")) << entry;
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "applications/Quarnel"),
                            fs::directory_iterator()),
              1);
    EXPECT_TRUE(Contains(ReadFile(target / "INSTALL.LOG"), "CopyFile\t" + (target / "Tabrix").string()));
    // Nothing of a system-wide installation went into root's own folders.
    if (systemWide) {
        EXPECT_FALSE(fs::exists(home / ".local/share")) << installed.output;
    }

    // The document type and the icon, the same files as the package's, in that data folder, whose databases
    // were refreshed: a .qnl is a Quarnel document, opened by the program's shortcut; after an administrator's
    // installation, for another user too. (xdg-mime asks the shared MIME database through gio on a GNOME
    // desktop; elsewhere it may ask `file`.)
    EXPECT_EQ(ReadFile(data / "mime/packages/quarnel.xml"),
              ReadFile(s_prefix / "share/mime/packages/quarnel.xml"));
    EXPECT_EQ(ReadFile(data / "icons/hicolor/48x48/apps/quarnel.png"),
              ReadFile(s_prefix / "share/icons/hicolor/48x48/apps/quarnel.png"));
    const fs::path document = DriverDocument(work.path(), "staff.qnl");
    const fs::path viewer = systemWide ? work / "another user" : home;
    fs::create_directories(viewer / ".config");
    const std::vector<std::string> desktop = {
        "XDG_DATA_HOME=" + (viewer / ".local/share").string(),
        "XDG_DATA_DIRS=" + (systemWide ? data.string() + ":" : std::string()) + "/usr/share",
        "XDG_CONFIG_HOME=" + (viewer / ".config").string(), "XDG_CURRENT_DESKTOP=GNOME",
        "HOME=" + viewer.string()};
    const RunResult type = RunProgram({"xdg-mime", "query", "filetype", document.string()}, desktop);
    EXPECT_EQ(type.output, "application/x-quarnel\n");
    const RunResult opener = RunProgram({"xdg-mime", "query", "default", "application/x-quarnel"}, desktop);
    EXPECT_EQ(opener.output, "Quarnel-Quarnel.desktop\n");

    ExpectOpensDocument(target / "Quarnel", document, work / "run", "medium-startup", "Quarnel");

    // The installed uninstaller, started as the uninstall entry names it, leaves only the user's file.
    std::ofstream(target / "my notes.txt") << "mine";
    // (Its lock in the test's own runtime folder, as the setup's: another test run on the machine holds
    // its own.)
    const std::vector<std::string> env = {"QUARNEL_INSTALL_ROOT=" + root.string(), "HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                          "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                          "XDG_DESKTOP_DIR=" + (home / "Desktop").string(),
                                          "XDG_RUNTIME_DIR=" + (work / "runtime").string(), "DISPLAY=",
                                          "WAYLAND_DISPLAY="};
    const RunResult removed =
        RunProgram({(target / "UnInstall").string(), "/" + (target / "INSTALL.LOG").string()}, env, work.path());
    EXPECT_EQ(removed.status, 0) << removed.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(target)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{(target / "my notes.txt").string()}) << removed.output;
    EXPECT_FALSE(fs::exists(data / "applications/Quarnel"));
    // The type and the icons went with it, and the databases forgot them.
    EXPECT_FALSE(fs::exists(data / "mime/packages/quarnel.xml"));
    // (The icon's folders stay in a user's data folder and go from the system's.)
    if (fs::exists(data / "icons")) {
        for (const auto& entry : fs::recursive_directory_iterator(data / "icons"))
            EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    EXPECT_NE(RunProgram({"xdg-mime", "query", "filetype", document.string()}, desktop).output,
              "application/x-quarnel\n");
    EXPECT_EQ(RunProgram({"xdg-mime", "query", "default", "application/x-quarnel"}, desktop).output, "");
}

TEST_F(InstallTest, TheInstalledTableServerServesAnAccessFile) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    ExpectServesAccessFile(s_prefix / "lib/quarnel/Tabrix", nwind);
}

TEST_F(InstallTest, TheDebianPackageCarriesTheTreeAndRunsWhenExtracted) {
    qrtest::ScratchDir work;
    const RunResult make = RunProgram({"bash", QR_SOURCE_DIR "/scripts/make-deb.sh", work.path().string()},
                                      {"QR_BUILD_DIR=" QR_BUILD_DIR, "QR_DEB_SKIP_BUILD=1"});
    ASSERT_EQ(make.status, 0) << make.output;
    const RunResult arch = RunProgram({"dpkg", "--print-architecture"});
    std::string archName = arch.output.substr(0, arch.output.find('\n'));
    const fs::path package = work / ("quarnel_" QR_VERSION "_" + archName + ".deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << make.output;

    const RunResult info = RunProgram({"dpkg-deb", "--info", package.string()});
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* field : {"Package: quarnel\n", "Version: " QR_VERSION "\n",
                              "Recommends: libsqliteodbc, "
                              "odbc-postgresql, xdg-utils\n",
                              "Maintainer: ", "Description: ", "Installed-Size: "})
        EXPECT_TRUE(Contains(info.output, field)) << field << "\n" << info.output;
    EXPECT_TRUE(Contains(info.output, "Architecture: " + archName + "\n")) << info.output;
    // dpkg-shlibdeps found the libraries the programs link.
    const size_t depends = info.output.find("Depends: ");
    ASSERT_NE(depends, std::string::npos) << info.output;
    const std::string dependsLine = info.output.substr(depends, info.output.find('\n', depends) - depends);
    for (const char* library : {"libwx", "libodbc", "libmdb", "libzip", "libexpat", "libsqlite3", "libc6"})
        EXPECT_TRUE(Contains(dependsLine, library)) << library << " in " << dependsLine;

    const RunResult contents = RunProgram({"dpkg-deb", "--contents", package.string()});
    ASSERT_EQ(contents.status, 0) << contents.output;
    for (const char* path :
         {" ./usr/lib/quarnel/Quarnel\n", " ./usr/lib/quarnel/Tabrix\n",
          " ./usr/bin/quarnel -> ../lib/quarnel/Quarnel\n", " ./usr/share/quarnel/Quarnel.htb\n",
          " ./usr/share/quarnel/samples/staff.csv\n", " ./usr/share/applications/quarnel.desktop\n",
          " ./usr/share/mime/packages/quarnel.xml\n", " ./usr/share/icons/hicolor/48x48/apps/quarnel.png\n",
          " ./usr/share/icons/hicolor/scalable/apps/quarnel.svg\n", " ./usr/share/man/man1/quarnel.1.gz\n",
          " ./usr/share/doc/quarnel/copyright\n", " ./usr/share/doc/quarnel/changelog.gz\n",
          " ./usr/lib/quarnel/quarnel-cli\n", " ./usr/bin/quarnel-cli -> ../lib/quarnel/quarnel-cli\n",
          " ./usr/share/man/man1/quarnel-cli.1.gz\n", " ./usr/share/metainfo/com.orvane.quarnel.metainfo.xml\n"})
        EXPECT_TRUE(Contains(contents.output, path)) << path;
    // Every file belongs to root, whoever built the package.
    std::istringstream lines(contents.output);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(Contains(line, " root/root ")) << line;

    const RunResult lintian = RunProgram({"lintian", "--tag-display-limit", "0", package.string()});
    if (lintian.status == -1 && Contains(lintian.output, "cannot start")) {
        ADD_FAILURE() << "lintian is not installed (scripts/install-deps.sh installs it)";
    } else {
        std::istringstream report(lintian.output);
        for (std::string line; std::getline(report, line);) EXPECT_FALSE(line.rfind("E: ", 0) == 0) << line;
    }

    // Extracted anywhere, the package's programs run from their tree.
    const fs::path tree = work / "extracted";
    const RunResult extract = RunProgram({"dpkg-deb", "-x", package.string(), tree.string()});
    ASSERT_EQ(extract.status, 0) << extract.output;
    const fs::path document = DriverDocument(work.path(), "staff.qnl");
    ExpectOpensDocument(tree / "usr/bin/quarnel", document, work / "run", "deb-startup");
    const fs::path nwind = qrtest::SharedFile("fixtures/access/nwind.mdb");
    if (!nwind.empty()) ExpectServesAccessFile(tree / "usr/lib/quarnel/Tabrix", nwind);
}
