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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ui/screenshots.h"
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

    std::string m_dir;
    pid_t m_pid = -1;
};

// Where the program's Cancel button is on the screen: the same dialog made here (same display, same fonts),
// centred as the program centres it.
wxPoint CancelButtonCentre() {
    auto* dialog = new CQuarnelMasterSetupDlg(
        nullptr, "/medium/", false, [](const std::string&, const std::string&, const std::string&) { return false; },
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
            user.MouseMove(screen.GetLeft() + screen.GetWidth() / 2, screen.GetTop() + screen.GetHeight() / 2);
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

TEST_F(SetupProgram, UnderAWindowManagerTheFirstPageIsTheActiveWindowAboveTheBackground) {
    // A window manager that keeps windows in their stacking order and gives the focus as it is asked: the
    // installer's pages must not open behind its full-screen background.
    if (CommandOutput("command -v openbox && command -v xprop").find("xprop") == std::string::npos)
        GTEST_SKIP() << "openbox and xprop are not installed";
    const pid_t manager = ::fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    qrtest::PumpEvents(1000);

    const std::string product = m_dir + "/medium/Quarnel";
    std::filesystem::copy_file(qrtest::BuiltFile("Install"), product + "/Install",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(product + "/TREEINFO.DAT") << "Core\tMain files\tcore\t10\tx\r\n";
    // A file list the installer checks before its first page.
    std::filesystem::create_directories(product + "/payload");
    std::ofstream(product + "/payload/readme.txt") << "readme";
    std::ofstream(product + "/FilesList.dat")
        << "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nCOPYMODE = NORMAL\r\n"
           "FILE = readme.txt\r\n;\r\n";
    std::ofstream(product + "/Version.txt") << "3.0 English ONLY";
    std::filesystem::create_directories(m_dir + "/home");
    std::filesystem::create_directories(m_dir + "/run");
    // A web browser, so that no warning comes before the first page.
    std::ofstream(m_dir + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(m_dir + "/bin/xdg-open", std::filesystem::perms::owner_all);
    Start(product + "/Install", {"Install"},
          {"QUARNEL_INSTALL_ROOT=" + m_dir + "/root", "HOME=" + m_dir + "/home",
           "XDG_CONFIG_HOME=" + m_dir + "/home/.config", "XDG_RUNTIME_DIR=" + m_dir + "/run"});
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
    ::kill(manager, SIGTERM);
    ::waitpid(manager, nullptr, 0);
    EXPECT_NE(active.find("\"Welcome\""), std::string::npos) << active << stacking;
}

TEST_F(SetupProgram, TheInstallerCancelledOnItsWelcomePageEndsCleanlyAndWritesNothing) {
    const std::string product = m_dir + "/medium/Quarnel";
    std::filesystem::copy_file(qrtest::BuiltFile("Install"), product + "/Install",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(product + "/TREEINFO.DAT") << "Core\tMain files\tcore\t10\tx\r\n";
    // A file list the installer checks before its first page.
    std::filesystem::create_directories(product + "/payload");
    std::ofstream(product + "/payload/readme.txt") << "readme";
    std::ofstream(product + "/FilesList.dat")
        << "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nCOPYMODE = NORMAL\r\n"
           "FILE = readme.txt\r\n;\r\n";
    std::ofstream(m_dir + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(m_dir + "/bin/xdg-open", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(m_dir + "/home");
    std::filesystem::create_directories(m_dir + "/run");
    Start(product + "/Install", {"Install"},
          {"QUARNEL_INSTALL_ROOT=" + m_dir + "/root", "HOME=" + m_dir + "/home",
           "XDG_CONFIG_HOME=" + m_dir + "/home/.config", "XDG_RUNTIME_DIR=" + m_dir + "/run"});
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

TEST_F(SetupProgram, RegwellOfAScriptedInstallationWaitsForNoClick) {
    // Started by a scripted installation on a display: its messages go to standard error and it ends.
    const std::string folder = m_dir + "/target";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(qrtest::BuiltFile("Regwell"), folder + "/Regwell");
    std::ofstream(folder + "/REBOOT.DAT") << "";
    std::filesystem::permissions(folder + "/REBOOT.DAT", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    Start(folder + "/Regwell", {"Regwell", folder + "/REBOOT.DAT"},
          {"QUARNEL_INSTALL_UI=scripted", "QUARNEL_INSTALL_ROOT=" + m_dir + "/root",
           "XDG_CONFIG_HOME=" + m_dir + "/config"});
    EXPECT_EQ(WaitForEnd(10), 0);
    std::ifstream in(m_dir + "/stderr.txt");
    const std::string errors(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(errors.find(regwell_text::kCompleted), std::string::npos) << errors;
}

}  // namespace
