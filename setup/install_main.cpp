// "Install": installs the product from the folder of its own executable (the product folder of the
// installation medium, where setup starts it) into the install root: --root, else $QUARNEL_INSTALL_ROOT,
// else "/" for root and $HOME/.local for a user. With a display it shows its background window, pages and
// copy dialog; with QUARNEL_INSTALL_UI=scripted, or without a display, it answers every page with Next and
// every question from QUARNEL_INSTALL_ANSWERS ("yes" or "no" separated by commas; "yes" when they run
// out) and writes each message to standard error. Exit status 0 when the installation ran to its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "installer/product_install.h"

#ifdef QR_SETUP_WINDOWS
#include "setup/ui/installer_windows.h"
#include "setup/ui/program_windows.h"
#endif

namespace {

// The value of --root (as "--root DIR" or "--root=DIR"), when given.
std::optional<std::string> RootOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) return std::string(argv[i + 1]);
        if (std::strncmp(argv[i], "--root=", 7) == 0) return std::string(argv[i] + 7);
    }
    return std::nullopt;
}

#ifdef QR_SETUP_WINDOWS
// The environment asks for the scripted interface although windows could be shown.
bool ScriptedChosen() {
    const char* choice = std::getenv("QUARNEL_INSTALL_UI");
    return choice && std::strcmp(choice, "scripted") == 0;
}
#endif

int RunScripted(const InstallEnvironment& environment) {
    ScriptedProductUi ui;
    ui.echo = stderr;
    if (const char* answers = std::getenv("QUARNEL_INSTALL_ANSWERS")) {
        std::string list = answers;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            const std::string word = list.substr(start, end - start);
            if (!word.empty()) ui.answers.push_back(word == "yes" || word == "y");
            start = end + 1;
        }
    }
    CQuarnelInstallManager manager(ui, environment);
    return manager.Install() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const InstallEnvironment environment = InstallEnvironment::FromProcess(RootOption(argc, argv));
#ifdef QR_SETUP_WINDOWS
    if (!ScriptedChosen() && setup_windows::Start(argc, argv)) {
        const int code = installer_windows::RunInstallation(environment);
        setup_windows::Stop();
        return code;
    }
#endif
    return RunScripted(environment);
}
