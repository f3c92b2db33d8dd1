// The setup launcher's dialog 102 and Regwell's progress window: texts, the preselected product, the
// browser choice enabled only by a browser installer on the medium, Next starting the chosen program (the
// launcher is recorded here; the program tests see the real replacement), and the error on failure.
// Screenshots go to $QR_SCREENSHOT_DIR when it is set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/screenshots.h"
#include "installer/install_strings.h"
#include "setup/ui/installer_windows.h"
#include "setup/ui/regwell_window.h"
#include "setup/ui/setup_dialog.h"
#include "tests/support/built_files.h"
#include "tests/support/gui_pump.h"

extern char** environ;

namespace {

void Screenshot(wxWindow* window, const std::string& name) {
    if (QrRequestedScreenshotFolder().empty()) return;
    window->Update();
    qrtest::PumpEvents(500);
    QrSaveRequestedScreenshot(window, name);
}

struct Launch {
    std::string medium, folder, program;
};

std::string Text(const wxWindow* window) {
    return window->GetLabel().utf8_string();
}

TEST(SetupDialog, ShowsItsTextsWithTheProductChosenAndTheBrowserDisabled) {
    std::vector<Launch> launches;
    std::vector<std::string> errors;
    auto* dialog = new CQuarnelMasterSetupDlg(
        nullptr, "/media/cd/", false,
        [&](const std::string& m, const std::string& f, const std::string& p) {
            launches.push_back({m, f, p});
            return true;
        },
        [&](const std::string& text) { errors.push_back(text); });
    dialog->Show();
    qrtest::PumpEvents(100);
    EXPECT_EQ(Text(dialog), setup_text::kTitle);
    EXPECT_EQ(dialog->GetId(), 102);
    std::vector<std::string> statics;
    for (wxWindow* child : dialog->GetChildren())
        if (wxDynamicCast(child, wxStaticText)) statics.push_back(Text(child));
    ASSERT_EQ(statics.size(), 1u);
    wxString welcome = wxString::FromUTF8(statics[0]);
    welcome.Replace("\n", " ");
    EXPECT_EQ(welcome.utf8_string(), setup_text::kWelcome);
    EXPECT_EQ(Text(dialog->ProductButton()), setup_text::kInstallProduct);
    wxString browser = dialog->BrowserButton()->GetLabel();
    browser.Replace("\n", " ");
    EXPECT_EQ(browser.utf8_string(), setup_text::kInstallBrowser);
    EXPECT_TRUE(dialog->ProductButton()->GetValue());
    EXPECT_FALSE(dialog->BrowserButton()->GetValue());
    EXPECT_FALSE(dialog->BrowserButton()->IsEnabled());
    EXPECT_EQ(Text(dialog->FindWindow(wxID_OK)), setup_text::kNext);
    EXPECT_EQ(Text(dialog->FindWindow(wxID_CANCEL)), setup_text::kCancel);
    EXPECT_TRUE(static_cast<wxButton*>(dialog->FindWindow(wxID_OK))->IsThisEnabled());
    Screenshot(dialog, "setup_dialog_102");

    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].medium, "/media/cd/");
    EXPECT_EQ(launches[0].folder, "Quarnel");
    EXPECT_EQ(launches[0].program, "Install");
    EXPECT_TRUE(errors.empty());
    dialog->Destroy();
    qrtest::PumpEvents();
}

TEST(SetupDialog, AFailedStartShowsTheChoicesError) {
    struct Case {
        bool browser;
        const char* folder;
        const char* program;
        const char* error;
    };
    const Case cases[] = {
        {false, "Quarnel", "Install", setup_text::kProductCannotStart},
        {true, "Internet Explorer", "ie5setup", setup_text::kBrowserCannotStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<Launch> launches;
        std::vector<std::string> errors;
        auto* dialog = new CQuarnelMasterSetupDlg(
            nullptr, "/media/cd/", true,
            [&](const std::string& m, const std::string& f, const std::string& p) {
                launches.push_back({m, f, p});
                return false;
            },
            [&](const std::string& text) { errors.push_back(text); });
        dialog->Show();
        EXPECT_TRUE(dialog->BrowserButton()->IsEnabled());
        if (c.browser) {
            dialog->BrowserButton()->SetValue(true);
            wxCommandEvent choose(wxEVT_RADIOBUTTON, CQuarnelMasterSetupDlg::IDC_INSTALL_BROWSER);
            choose.SetEventObject(dialog->BrowserButton());
            dialog->BrowserButton()->GetEventHandler()->ProcessEvent(choose);
            EXPECT_TRUE(dialog->BrowserChosen());
            EXPECT_FALSE(dialog->ProductChosen());
        }
        dialog->Next();
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].folder, c.folder);
        EXPECT_EQ(launches[0].program, c.program);
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        dialog->Destroy();
        qrtest::PumpEvents();
    }
}

TEST(RegwellWindow, ShowsTheTextAndTheProgress) {
    WxRegwellUi ui;
    ui.ShowProgress();
    ASSERT_NE(ui.Window(), nullptr);
    EXPECT_EQ(Text(ui.Window()), regwell_text::kProgressTitle);
    EXPECT_EQ(ui.Window()->GetId(), 102);
    EXPECT_EQ(ui.Window()->Progress()->GetRange(), 100);
    EXPECT_EQ(ui.Window()->Progress()->GetId(), CRegwellDlg::IDC_PROGRESS);
    bool found = false;
    for (wxWindow* child : ui.Window()->GetChildren())
        if (wxDynamicCast(child, wxStaticText)) found = found || Text(child) == regwell_text::kProgressText;
    EXPECT_TRUE(found);
    ui.SetProgress(50);
    EXPECT_EQ(ui.Window()->Progress()->GetValue(), 50);
    Screenshot(ui.Window(), "regwell_dialog_102");
    ui.CloseProgress();
    EXPECT_EQ(ui.Window(), nullptr);
    qrtest::PumpEvents();
}

// The setup program itself on this display, without a web browser on its PATH, so that it shows its dialog;
// the dialog is ended with a key sent through the display, as a user ends it. The program must end by
// itself, without starting anything (its product folder holds a program that would leave a file).
class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qr-setup-ui-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::filesystem::create_directories(m_dir + "/medium/Quarnel");
        std::filesystem::create_directories(m_dir + "/bin");
        std::filesystem::copy_file(qrtest::BuiltFile("setup"), m_dir + "/medium/setup");
        std::ofstream(m_dir + "/medium/Quarnel/Install") << "#!/bin/sh\n/bin/touch \"$0.started\"\n";
        std::filesystem::permissions(m_dir + "/medium/Quarnel/Install", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Starts `program` (setup of the medium by default) on this display with PATH naming an empty folder
    // and the extra variables `more`.
    void Start(std::string program = {}, std::vector<std::string> arguments = {"setup"},
               const std::vector<std::string>& more = {}) {
        if (program.empty()) program = m_dir + "/medium/setup";
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("PATH=", 0) != 0) variables.push_back(*entry);
        variables.push_back("PATH=" + m_dir + "/bin");
        variables.insert(variables.end(), more.begin(), more.end());
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (m_dir + "/stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The program's exit status once it ended within `seconds` (-1 when it did not end or was killed by a
    // signal); the display's events are pumped while waiting.
    int WaitForEnd(int seconds) {
        int status = 0;
        for (int i = 0; i < seconds * 20; ++i) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
            }
            qrtest::PumpEvents(50);
        }
        return -1;
    }

    // The medium's product folder with the real installer and a small file list it checks before its first
    // page, and a web browser on the PATH, so that no warning comes before that page. Returns the folder.
    std::string MakeProductFolder() {
        const std::string product = m_dir + "/medium/Quarnel";
        std::filesystem::copy_file(qrtest::BuiltFile("Install"), product + "/Install",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(product + "/TREEINFO.DAT") << "Core\tMain files\tcore\t10\tx\r\n";
        std::filesystem::create_directories(product + "/payload");
        std::ofstream(product + "/payload/readme.txt") << "readme";
        // The program the shortcuts start: an installation without it is not complete.
        std::ofstream(product + "/payload/Quarnel") << "#!/bin/sh\n";
        std::ofstream(product + "/FilesList.dat")
            << "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nCOPYMODE = NORMAL\r\n"
               "FILE = readme.txt\r\nFILE = Quarnel\r\n;\r\n";
        std::ofstream(m_dir + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(m_dir + "/bin/xdg-open", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(m_dir + "/home");
        std::filesystem::create_directories(m_dir + "/run");
        return product;
    }
    // The installer's variables: its root, home and lock folder in the scratch folder.
    std::vector<std::string> InstallerVariables() const {
        return {"QUARNEL_INSTALL_ROOT=" + m_dir + "/root", "HOME=" + m_dir + "/home",
                "XDG_CONFIG_HOME=" + m_dir + "/home/.config", "XDG_RUNTIME_DIR=" + m_dir + "/run"};
    }

    std::string m_dir;
    pid_t m_pid = -1;
};

// Where the program's Cancel button is on the screen: the same dialog made here (same display, same fonts),
// centred as the program centres it.
wxPoint CancelButtonCentre() {
    auto* dialog = new CQuarnelMasterSetupDlg(
        nullptr, "/medium/", false,
        [](const std::string&, const std::string&, const std::string&) { return false; },
        [](const std::string&) {});
    dialog->Show();
    qrtest::PumpEvents(200);
    const wxRect button = dialog->FindWindow(wxID_CANCEL)->GetScreenRect();
    dialog->Destroy();
    qrtest::PumpEvents(100);
    return {button.x + button.width / 2, button.y + button.height / 2};
}

TEST_F(SetupProgram, CancelAndEscapeEndTheDialogWithoutStartingAnything) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        Start();
        ASSERT_GT(m_pid, 0);
        qrtest::PumpEvents(2500);
        ASSERT_EQ(::waitpid(m_pid, nullptr, WNOHANG), 0) << "setup ended before its dialog was answered";
        wxUIActionSimulator user;
        if (escape) {
            // Keys go to the window under the pointer; the dialog is centred on the screen.
            const wxRect screen = wxGetClientDisplayRect();
            user.MouseMove(screen.GetLeft() + screen.GetWidth() / 2,
                           screen.GetTop() + screen.GetHeight() / 2);
            qrtest::PumpEvents(200);
            user.Char(WXK_ESCAPE);
        } else {
            user.MouseMove(CancelButtonCentre());
            qrtest::PumpEvents(200);
            user.MouseClick();
        }
        EXPECT_EQ(WaitForEnd(10), 0) << [&] {
            std::ifstream in(m_dir + "/stderr.txt");
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/medium/Quarnel/Install.started"));
    }
}

// The output of a command (through the shell), "" when it fails.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// A child process ended (and waited for) when the object goes.
struct ChildProcess {
    pid_t pid = -1;
    ~ChildProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// Starts openbox on this display: a window manager that keeps windows in their stacking order, gives the
// focus as it is asked and places a window where the program asks.
void StartWindowManager(ChildProcess& manager) {
    manager.pid = ::fork();
    ASSERT_GE(manager.pid, 0);
    if (manager.pid == 0) {
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    qrtest::PumpEvents(1000);
}

// The windows shown on the display that have a name (a window manager's frames have none), by id.
std::map<std::string, std::string> ShownWindows() {
    std::map<std::string, std::string> windows;
    const std::string tree = CommandOutput("xwininfo -root -tree");
    for (size_t at = 0; at < tree.size();) {
        size_t end = tree.find('\n', at);
        if (end == std::string::npos) end = tree.size();
        const std::string line = tree.substr(at, end - at);
        at = end + 1;
        const size_t id = line.find("0x");
        const size_t open = line.find(" \"");
        const size_t close = line.find("\": (");
        if (id == std::string::npos || open == std::string::npos || close == std::string::npos ||
            close < open)
            continue;
        const std::string window = line.substr(id, line.find(' ', id) - id);
        if (CommandOutput("xwininfo -id " + window).find("IsViewable") != std::string::npos)
            windows[window] = line.substr(open + 2, close - open - 2);
    }
    return windows;
}

// A window's place and size on the screen, its frame left out.
wxRect WindowOnScreen(const std::string& id) {
    const std::string info = CommandOutput("xwininfo -id " + id);
    const auto number = [&info](const std::string& label) {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
            number("Height:")};
}

TEST_F(SetupProgram, UnderAWindowManagerTheFirstPageIsTheActiveWindowAboveTheBackground) {
    // The installer's pages must not open behind its full-screen background.
    if (CommandOutput("command -v openbox && command -v xprop").find("xprop") == std::string::npos)
        GTEST_SKIP() << "openbox and xprop are not installed";
    ChildProcess manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));

    const std::string product = MakeProductFolder();
    std::ofstream(product + "/Version.txt") << "3.0 English ONLY";
    Start(product + "/Install", {"Install"}, InstallerVariables());
    std::string active;
    std::string stacking;
    for (int i = 0; i < 40 && active.find("\"Welcome\"") == std::string::npos; ++i) {
        qrtest::PumpEvents(250);
        const std::string root = CommandOutput("xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING");
        const size_t id = root.find("window id # ");
        if (id == std::string::npos) continue;
        const std::string window = root.substr(id + 12, root.find_first_of(",\n", id + 12) - id - 12);
        active = CommandOutput("xprop -id " + window + " WM_NAME");
        stacking = root;
    }
    EXPECT_NE(active.find("\"Welcome\""), std::string::npos) << active << stacking;
}

TEST_F(SetupProgram, ASecondInstallerShowsOnlyItsBoxInTheMiddleOfTheScreen) {
    // While one installer shows its first page, a second one says that another runs: in a box in the middle
    // of the screen, with no background of its own over the first installer's page; under a window manager
    // and where none places the windows.
    if (CommandOutput("command -v openbox && command -v xwininfo").find("xwininfo") == std::string::npos)
        GTEST_SKIP() << "openbox and xwininfo are not installed";
    const std::string product = MakeProductFolder();
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "under a window manager" : "without a window manager");
        ChildProcess manager;
        if (withManager) {
            ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
        }
        Start(product + "/Install", {"Install"}, InstallerVariables());
        ChildProcess first{m_pid};
        m_pid = -1;
        const auto showsWelcome = [](const std::map<std::string, std::string>& windows) {
            for (const auto& [id, name] : windows)
                if (name == "Welcome") return true;
            return false;
        };
        std::map<std::string, std::string> before;
        for (int i = 0; i < 60 && !showsWelcome(before); ++i) {
            qrtest::PumpEvents(250);
            before = ShownWindows();
        }
        ASSERT_TRUE(showsWelcome(before)) << "the first installer showed no page";

        Start(product + "/Install", {"Install"}, InstallerVariables());
        const auto added = [&before] {
            std::map<std::string, std::string> windows;
            for (const auto& [id, name] : ShownWindows())
                if (!before.count(id)) windows[id] = name;
            return windows;
        };
        for (int i = 0; i < 60 && added().empty(); ++i) qrtest::PumpEvents(250);
        // Time for a background to follow the box.
        qrtest::PumpEvents(1500);
        const std::map<std::string, std::string> windows = added();
        ASSERT_EQ(windows.size(), 1u) << ::testing::PrintToString(windows);
        const wxRect box = WindowOnScreen(windows.begin()->first);
        const wxSize screen = wxGetDisplaySize();
        // A box, not a background over the screen.
        EXPECT_LT(box.width, screen.x);
        EXPECT_LT(box.height, screen.y / 2);
        // Centred (within a window manager's frame).
        EXPECT_NEAR(box.x + box.width / 2, screen.x / 2, 30) << box.x << "," << box.y << " " << screen.x;
        EXPECT_NEAR(box.y + box.height / 2, screen.y / 2, 30) << box.x << "," << box.y << " " << screen.y;

        // Return on the box ends it, and the first installer goes on. (Without a window manager nothing
        // gives the box the keyboard's focus: it is ended by the fixture.)
        if (withManager) {
            wxUIActionSimulator user;
            user.MouseMove(box.x + box.width / 2, box.y + box.height / 2);
            qrtest::PumpEvents(300);
            user.Char(WXK_RETURN);
            EXPECT_EQ(WaitForEnd(10), 1);
            EXPECT_EQ(::waitpid(first.pid, nullptr, WNOHANG), 0) << "the first installer ended";
        }
        ChildProcess second{m_pid};
        m_pid = -1;
    }
}

TEST_F(SetupProgram, TheInstallerCancelledOnItsWelcomePageEndsCleanlyAndWritesNothing) {
    const std::string product = MakeProductFolder();
    Start(product + "/Install", {"Install"}, InstallerVariables());
    qrtest::PumpEvents(2500);
    ASSERT_EQ(::waitpid(m_pid, nullptr, WNOHANG), 0) << "the installer ended before its first page";
    // Esc on the page, then Yes on "Do you really want to abort the Setup process?" and OK on "Setup was
    // aborted.": every window is centred on the screen, where the pointer is.
    wxUIActionSimulator user;
    const wxRect screen = wxGetClientDisplayRect();
    user.MouseMove(screen.GetLeft() + screen.GetWidth() / 2, screen.GetTop() + screen.GetHeight() / 2);
    for (const int key : {int(WXK_ESCAPE), int(WXK_RETURN), int(WXK_RETURN)}) {
        qrtest::PumpEvents(1000);
        user.Char(key);
    }
    EXPECT_EQ(WaitForEnd(10), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/root/opt"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/root/var")) << "a registry store was left";
}

// Every file and folder below `folder` with its bytes (a folder as "<folder>").
std::map<std::string, std::string> TreeBytes(const std::string& folder) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(folder)) return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        tree[entry.path().string().substr(folder.size())] =
            entry.is_directory() ? std::string("<folder>")
                                 : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return tree;
}

TEST_F(SetupProgram, EscapeCloseOrReturnOnTheUninstallQuestionKeepsTheInstallation) {
    if (CommandOutput("command -v openbox && command -v xdotool").find("xdotool") == std::string::npos)
        GTEST_SKIP() << "openbox and xdotool are not installed";
    // An installation made by the real installer, without windows.
    const std::string product = MakeProductFolder();
    for (const char* program : {"UnInstall", "Regwell"})
        std::filesystem::copy_file(qrtest::BuiltFile(program), product + "/" + program);
    std::ofstream(product + "/Version.txt") << "3.0 English ONLY";
    std::vector<std::string> variables = InstallerVariables();
    variables.push_back("QUARNEL_INSTALL_UI=scripted");
    Start(product + "/Install", {"Install"}, variables);
    ASSERT_EQ(WaitForEnd(120), 0) << [&] {
        std::ifstream in(m_dir + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string target = m_dir + "/root/opt/Orvane/Quarnel";
    ASSERT_TRUE(std::filesystem::exists(target + "/readme.txt"));
    const auto rootBefore = TreeBytes(m_dir + "/root");
    const auto homeBefore = TreeBytes(m_dir + "/home");

    ChildProcess manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    // "Do you want to remove Quarnel…? [No] [Yes]": Escape, the window manager's close (Alt+F4), and
    // Return, which presses the default button, No.
    for (const char* key : {"Escape", "alt+F4", "Return"}) {
        SCOPED_TRACE(key);
        Start(target + "/UnInstall", {"UnInstall", target + "/INSTALL.LOG"}, InstallerVariables());
        std::string window;
        for (int i = 0; i < 120 && window.empty(); ++i) {
            qrtest::PumpEvents(250);
            window = CommandOutput("xdotool search --name '^Quarnel Uninstall$' 2>/dev/null");
            window = window.substr(0, window.find('\n'));
        }
        ASSERT_FALSE(window.empty()) << "the question was not shown";
        qrtest::PumpEvents(500);
        CommandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
        qrtest::PumpEvents(300);
        CommandOutput(std::string("xdotool key --clearmodifiers ") + key);
        EXPECT_EQ(WaitForEnd(20), 1);
        EXPECT_TRUE(TreeBytes(m_dir + "/root") == rootBefore) << "the installation was removed";
        EXPECT_TRUE(TreeBytes(m_dir + "/home") == homeBefore);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
}

// The windows shown on the display whose name is `name` exactly. This xdotool ends its search on an X error,
// having printed nothing, when a window it looks at closes meanwhile: such a search is asked again rather
// than taken for "none shown".
std::vector<std::string> WindowsNamed(const std::string& name) {
    std::vector<std::string> windows;
    std::string found;
    for (int tries = 0; tries < 10; ++tries) {
        found = CommandOutput("xdotool search --onlyvisible --name '^" + name + "$' 2>&1");
        if (found.find("X Error") == std::string::npos) break;
        found.clear();
        qrtest::PumpEvents(100);
    }
    for (size_t at = 0; at < found.size();) {
        const size_t end = std::min(found.find('\n', at), found.size());
        const std::string line = found.substr(at, end - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) windows.push_back(line);
        at = end + 1;
    }
    return windows;
}

// A window named `name` that is not one of `others`, "" when none is shown within `seconds`.
std::string WaitForWindow(const std::string& name, int seconds, const std::vector<std::string>& others = {}) {
    for (int i = 0; i < seconds * 10; ++i) {
        for (const std::string& window : WindowsNamed(name))
            if (std::find(others.begin(), others.end(), window) == others.end()) return window;
        qrtest::PumpEvents(100);
    }
    return {};
}

// Presses `key` in `window`, made the active window first.
void PressIn(const std::string& window, const std::string& key) {
    CommandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
    CommandOutput("xdotool key --clearmodifiers " + key);
}

TEST_F(SetupProgram, ReturnEscapeOrCloseOnTheCopysAbortQuestionGoesOnCopying) {
    if (CommandOutput("command -v openbox && command -v xdotool").find("xdotool") == std::string::npos)
        GTEST_SKIP() << "openbox and xdotool are not installed";
    ChildProcess manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    qrtest::PumpEvents(300);
    {
        WxProductInstallerUi ui(owner, "/nonexistent");
        // "Do you really want to abort the installation?" asked during the copy: a key pressed by chance,
        // Escape and the window manager's close answer No.
        for (const char* key : {"Return", "Escape", "alt+F4"}) {
            SCOPED_TRACE(key);
            bool shown = false;
            std::thread presser([key, &shown] {
                std::string window;
                for (int i = 0; i < 200 && window.empty(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    window = CommandOutput("xdotool search --onlyvisible --name '^Quarnel$' 2>/dev/null");
                    window = window.substr(0, window.find('\n'));
                }
                shown = !window.empty();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (shown) PressIn(window, key);
            });
            const bool yes = ui.Ask(install_msg::kAbortInstallation, "Quarnel",
                                    InstallString(install_msg::kAbortInstallation));
            presser.join();
            ASSERT_TRUE(shown) << "the question was not shown";
            EXPECT_FALSE(yes);
        }
    }
    owner->Destroy();
    qrtest::PumpEvents();
}

TEST_F(SetupProgram, NoEscapeOrCloseOnTheAbortQuestionShowsThePageAgainAndWritesNothing) {
    if (CommandOutput("command -v openbox && command -v xdotool").find("xdotool") == std::string::npos)
        GTEST_SKIP() << "openbox and xdotool are not installed";
    const std::string product = MakeProductFolder();
    for (const char* program : {"UnInstall", "Regwell"})
        std::filesystem::copy_file(qrtest::BuiltFile(program), product + "/" + program);
    std::ofstream(product + "/Version.txt") << "3.0 English ONLY";
    ChildProcess manager;
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(manager));
    const auto homeBefore = TreeBytes(m_dir + "/home");
    Start(product + "/Install", {"Install"}, InstallerVariables());
    const auto errors = [&] {
        std::ifstream in(m_dir + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_FALSE(WaitForWindow("Welcome", 30).empty()) << "no first page\n" << errors();
    // The background carries the product's name, as the question does.
    const std::vector<std::string> background = WindowsNamed("Quarnel");
    // One run through the pages; on each, Escape opens "Do you really want to abort the Setup process?",
    // answered by Escape, the window manager's close and No; then Return (Next) moves on.
    for (const char* page : {"Welcome", "Select installation directory", "Select Folder"}) {
        SCOPED_TRACE(page);
        std::string shown = WaitForWindow(page, 30);
        ASSERT_FALSE(shown.empty()) << "the page is not shown\n" << errors();
        const auto rootBefore = TreeBytes(m_dir + "/root");
        for (const char* answer : {"Escape", "alt+F4", "alt+n"}) {
            SCOPED_TRACE(answer);
            PressIn(shown, "Escape");
            const std::string question = WaitForWindow("Quarnel", 10, background);
            ASSERT_FALSE(question.empty()) << "no question";
            PressIn(question, answer);
            for (int i = 0; i < 100 && !WaitForWindow("Quarnel", 0, background).empty(); ++i)
                qrtest::PumpEvents(100);
            shown = WaitForWindow(page, 10);
            ASSERT_FALSE(shown.empty()) << "the page is not shown again\n" << errors();
            ASSERT_EQ(::waitpid(m_pid, nullptr, WNOHANG), 0) << "the installer ended\n" << errors();
            EXPECT_TRUE(TreeBytes(m_dir + "/root") == rootBefore) << "something was written";
        }
        if (std::string(page) != "Select Folder") PressIn(shown, "Return");
    }
    // Yes on the last page's question, then OK on "Setup was aborted.": nothing is left.
    PressIn(WaitForWindow("Select Folder", 10), "Escape");
    const std::string question = WaitForWindow("Quarnel", 10, background);
    ASSERT_FALSE(question.empty()) << "no question";
    PressIn(question, "Return");
    std::vector<std::string> shownBefore = background;
    shownBefore.push_back(question);
    const std::string aborted = WaitForWindow("Quarnel", 10, shownBefore);
    ASSERT_FALSE(aborted.empty()) << "no message\n" << errors();
    PressIn(aborted, "Return");
    EXPECT_EQ(WaitForEnd(20), 1) << errors();
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/root/opt"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/root/var"));
    EXPECT_TRUE(TreeBytes(m_dir + "/home") == homeBefore);
}

TEST_F(SetupProgram, RegwellOfAScriptedInstallationWaitsForNoClick) {
    // Started by a scripted installation on a display: its messages go to standard error and it ends.
    const std::string folder = m_dir + "/target";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(qrtest::BuiltFile("Regwell"), folder + "/Regwell");
    std::ofstream(folder + "/REBOOT.DAT") << "";
    std::filesystem::permissions(folder + "/REBOOT.DAT",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Start(folder + "/Regwell", {"Regwell", folder + "/REBOOT.DAT"},
          {"QUARNEL_INSTALL_UI=scripted", "QUARNEL_INSTALL_ROOT=" + m_dir + "/root",
           "XDG_CONFIG_HOME=" + m_dir + "/config"});
    EXPECT_EQ(WaitForEnd(10), 0);
    std::ifstream in(m_dir + "/stderr.txt");
    const std::string errors(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(errors.find(regwell_text::kCompleted), std::string::npos) << errors;
}

}  // namespace
