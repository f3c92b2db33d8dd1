// "Install": installs the product from the folder of its own executable (the product folder of the
// installation medium, where setup starts it) into the install root: --root, else $QUARNEL_INSTALL_ROOT,
// else "/" for root and $HOME/.local for a user (a relative --root is taken from the current folder). An
// unknown option, --root without a value or given twice, or any other argument is refused with the usage
// text and exit status 2 before anything is written, and so is a --root holding "\", a tab or a line break
// (a root from the variable holding one, or a home, data, configuration, desktop or public folder holding a
// tab or line break, ends the run with exit status 1 before anything is written). With a display it shows its
// background window, pages and copy dialog; with QUARNEL_INSTALL_UI=scripted, or without a display, it
// answers every page with Next and every question from QUARNEL_INSTALL_ANSWERS ("yes" or "no" separated by
// commas, taken in order) and writes each message to standard error. A question the list does not answer is
// answered No: nobody is there to agree to going on without a log or an uninstaller. Run by root, the
// installation is the system's: its menu entries, document type and icons go into the root's usr/local/share,
// not into root's own folders. Exit status 0 when the installation ran to its end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "installer/install_log.h"
#include "installer/product_install.h"
#include "setup/command_line.h"

#ifdef QR_SETUP_WINDOWS
#include "setup/ui/installer_windows.h"
#include "setup/ui/program_windows.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: Install [--root DIR]\n"
    "  --root DIR  install below DIR (default: $QUARNEL_INSTALL_ROOT, else / for root, ~/.local for a user)";

#ifdef QR_SETUP_WINDOWS
// The environment asks for the scripted interface although windows could be shown.
bool ScriptedChosen() {
    const char* choice = std::getenv("QUARNEL_INSTALL_UI");
    return choice && std::strcmp(choice, "scripted") == 0;
}
#endif

// The first folder of the environment that an installed file's path is made of and that the installation
// log cannot carry, named with where it comes from.
std::optional<std::string> FolderTheLogCannotCarry(const InstallEnvironment& environment) {
    const char* publicFolder = std::getenv("PUBLIC");
    const std::pair<const char*, std::string> folders[] = {
        {"the root", environment.root},
        {"the home folder (HOME)", environment.home},
        {"the configuration folder (XDG_CONFIG_HOME)", environment.configHome},
        {"the data folder (XDG_DATA_HOME)", environment.dataHome},
        {"the desktop folder (XDG_DESKTOP_DIR)", environment.desktop},
        {"the public folder (PUBLIC)", publicFolder ? std::string(publicFolder) : std::string()}};
    for (const auto& [what, folder] : folders)
        if (!LogCanCarry(folder))
            return std::string(what) + " \"" + folder +
                   "\" holds a tab or a line break, which Setup cannot use in a folder name";
    return std::nullopt;
}

int RunScripted(const InstallEnvironment& environment) {
    ScriptedProductUi ui;
    ui.echo = stderr;
    ui.defaultAnswer = false;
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
    const CommandLine line = ReadCommandLine(argc, argv, {"--root"}, 0);
    if (line.help) return std::printf("%s\n", kUsage) < 0 ? 1 : 0;
    if (!line.error.empty()) return RefuseCommandLine(stderr, "Install", line.error, kUsage);
    const std::optional<std::string> root = AbsoluteFolderOption(line.Value("--root"));
    if (line.Value("--root") && !root)
        return RefuseCommandLine(stderr, "Install", "the current folder is unknown", kUsage);
    InstallEnvironment environment = InstallEnvironment::FromProcess(root);
    // The description files' paths separate their folders with "\": a root holding one would put part of
    // the installation elsewhere.
    if (environment.root.find('\\') != std::string::npos) {
        const std::string error =
            "the root \"" + environment.root + "\" holds \"\\\", which Setup cannot use in a folder name";
        if (root) return RefuseCommandLine(stderr, "Install", error, kUsage);
        std::fprintf(stderr, "Install: %s\n", error.c_str());
        return 1;
    }
    // The folders the installation log's paths are made of: the log cannot carry a tab or line break in
    // one, and its removal would not find what it names.
    if (const std::optional<std::string> error = FolderTheLogCannotCarry(environment)) {
        if (root && !LogCanCarry(environment.root))
            return RefuseCommandLine(stderr, "Install", *error, kUsage);
        std::fprintf(stderr, "Install: %s\n", error->c_str());
        return 1;
    }
    // An administrator installs for every user of the system.
    if (::geteuid() == 0) environment.UseSystemFolders();
#ifdef QR_SETUP_WINDOWS
    if (!ScriptedChosen() && setup_windows::Start(argc, argv)) {
        const int code = installer_windows::RunInstallation(environment);
        setup_windows::Stop();
        return code;
    }
#endif
    return RunScripted(environment);
}
