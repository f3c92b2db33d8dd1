// The setup launcher "setup": started from the installation medium, it replaces itself by the medium's
// "Quarnel/Install" when a web browser is there, and otherwise asks in dialog 102 what to install.
// The medium is the folder of setup's own file, wherever it was started from. It takes no argument: any is
// refused with the usage text and exit status 2 before anything is started. It writes nothing.
#include <cstdio>
#include <string>

#include "installer/install_names.h"
#include "setup/command_line.h"
#include "setup/setup_launcher.h"

#ifdef QR_SETUP_WINDOWS
#include "setup/ui/centred_box.h"
#include "setup/ui/program_windows.h"
#include "setup/ui/setup_dialog.h"
#endif

namespace {

#ifdef QR_SETUP_WINDOWS
bool g_windows = false;
#endif

// The stop box with the program's title; standard error without a display.
void ShowError(const std::string& text) {
#ifdef QR_SETUP_WINDOWS
    if (g_windows) {
        ShowCentredBox(wxString::FromUTF8(text), wxString::FromUTF8(setup_text::kTitle), wxOK | wxICON_ERROR);
        return;
    }
#endif
    std::fprintf(stderr, "%s: %s\n", setup_text::kTitle, text.c_str());
}

int End(int code) {
#ifdef QR_SETUP_WINDOWS
    if (g_windows) setup_windows::Stop();
#endif
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: setup";
    const CommandLine line = ReadCommandLine(argc, argv, {}, 0);
    if (line.help) return std::printf("%s\n", kUsage) < 0 ? 1 : 0;
    if (!line.error.empty()) return RefuseCommandLine(stderr, "setup", line.error, kUsage);
#ifdef QR_SETUP_WINDOWS
    g_windows = setup_windows::Start(argc, argv);
#endif
    const std::optional<std::string> medium = MediumFolder();
    if (!medium) {
        ShowError(setup_text::kMasterCannotStart);
        return End(1);
    }
    if (!IsBrowserTooOldOnThisSystem()) {
        ReplaceProcessByProgram(*medium, setup_names::kProductFolder, install_names::kInstallProgram);
        ShowError(setup_text::kProductCannotStart);
        return End(1);
    }
#ifdef QR_SETUP_WINDOWS
    if (g_windows) {
        // The dialog is gone before the toolkit is stopped: the toolkit's clean-up destroys the top-level
        // windows still alive, and a dialog it destroyed must not be destroyed again.
        {
            CQuarnelMasterSetupDlg dialog(nullptr, *medium, MediumHasBrowserSetup(*medium),
                                          ReplaceProcessByProgram, ShowError);
            dialog.ShowModal();
        }
        return End(0);
    }
#endif
    // Without a display no choice can be offered: the dialog's preselected choice, the product, is taken.
    std::fprintf(stderr, "%s: %s\n%s: no display to choose on; taking \"%s\"\n", setup_text::kTitle,
                 setup_text::kWelcome, setup_text::kTitle, setup_text::kInstallProduct);
    ReplaceProcessByProgram(*medium, setup_names::kProductFolder, install_names::kInstallProgram);
    ShowError(setup_text::kProductCannotStart);
    return End(1);
}
