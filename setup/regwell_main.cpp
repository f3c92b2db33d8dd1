// Regwell: finishes an installation (see setup/regwell.h). Its one argument is the path of the list file,
// "REBOOT.DAT" of the installation folder (its words joined by blanks: a path with blanks arrives whole
// either way); it takes no option, and an argument starting with "-", or no argument at all, is refused with
// the usage text and exit status 2 before anything is done. With a display it shows its progress window and
// message boxes; without one, or with QUARNEL_INSTALL_UI=scripted, it writes its messages to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "installer/install_platform.h"
#include "setup/command_line.h"
#include "setup/regwell.h"

#ifdef QR_SETUP_WINDOWS
#include "setup/ui/program_windows.h"
#include "setup/ui/regwell_window.h"
#endif

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: Regwell LIST\n  LIST  the installation's REBOOT.DAT";
    const CommandLine line = ReadCommandLine(argc, argv, {}, size_t(argc));
    if (line.help) return std::printf("%s\n", kUsage) < 0 ? 1 : 0;
    if (!line.error.empty()) return RefuseCommandLine(stderr, "Regwell", line.error, kUsage);
    if (line.arguments.empty()) return RefuseCommandLine(stderr, "Regwell", "no list is named", kUsage);
    const std::string listPath = ListPathFromArguments(argc, argv);
    const InstallEnvironment environment = InstallEnvironment::FromProcess();
    const std::string& self = environment.executable;
    const std::string ownFolder = self.substr(0, self.rfind('/') == std::string::npos ? 0 : self.rfind('/'));
#ifdef QR_SETUP_WINDOWS
    // A scripted installation (QUARNEL_INSTALL_UI=scripted, passed on by the installer) shows no window
    // that would wait for a click.
    const char* choice = std::getenv("QUARNEL_INSTALL_UI");
    const bool scripted = choice && std::strcmp(choice, "scripted") == 0;
    if (!scripted && setup_windows::Start(argc, argv)) {
        int code = 0;
        {
            WxRegwellUi ui;
            code = CRegwellApp(ui, environment, ownFolder).Run(listPath);
        }
        setup_windows::Stop();
        return code;
    }
#endif
    StderrRegwellUi ui;
    return CRegwellApp(ui, environment, ownFolder).Run(listPath);
}
