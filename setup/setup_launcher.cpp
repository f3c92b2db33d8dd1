/*
 * Works out the medium's folder from the running program's own path, judges whether the machine
 * has a usable browser, and starts a program of the medium in place of this process. The medium
 * path is the base for the file searches, and the Choice functions turn one choice into the
 * folder, program and error text that belong together.
 */
#include "setup/setup_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "installer/install_names.h"
#include "installer/install_platform.h"
#include "installer/registry_store.h"
#include "installer/web_browser.h"

std::optional<std::string> MediumFolderOf(const std::string& executable) {
    const size_t slash = executable.rfind('/');
    // The empty test comes before front(), which needs a character. "/cdrom/setup" gives
    // "/cdrom/", "/setup" gives "/", and a relative "setup" gives nothing.
    if (executable.empty() || executable.front() != '/' || slash == std::string::npos) return std::nullopt;
    return executable.substr(0, slash + 1);
}

std::optional<std::string> MediumFolder() {
    return MediumFolderOf(InstallEnvironment::FromProcess().executable);
}

bool IsBrowserTooOldOnThisSystem() {
    std::optional<std::string> version;
    const InstallEnvironment environment = InstallEnvironment::FromProcess();
    const std::string storeFile = environment.MachineStoreFile();
    struct stat info {};
    if (::stat(storeFile.c_str(), &info) == 0) {
        RegistryStore store(storeFile, install_names::kLocalMachine);
        std::string text;
        // Any status but Ok leaves the version unset, so IsBrowserTooOld is told "unknown" and not
        // given an empty text.
        if (store.GetString("SOFTWARE\\Microsoft\\Internet Explorer", "Version", text) == RegistryStatus::Ok)
            version = text.substr(0, 260);
    }
    return IsBrowserTooOld(IsWebBrowserAvailable(), version);
}

bool MediumHasBrowserSetup(const std::string& medium) {
    const std::string folder = FindFileAnyCase(medium, setup_names::kBrowserFolder);
    const std::string program = FindFileAnyCase(folder, setup_names::kBrowserSetup);
    struct stat info {};
    return ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ChoiceFolder(SetupChoice choice) {
    return choice == SetupChoice::Product ? setup_names::kProductFolder : setup_names::kBrowserFolder;
}

std::string ChoiceProgram(SetupChoice choice) {
    return choice == SetupChoice::Product ? install_names::kInstallProgram : setup_names::kBrowserSetup;
}

std::string ChoiceFailureText(SetupChoice choice) {
    return choice == SetupChoice::Product ? setup_text::kProductCannotStart : setup_text::kBrowserCannotStart;
}

bool ReplaceProcessByProgram(const std::string& medium, const std::string& folder,
                             const std::string& program) {
    const std::string into = FindFileAnyCase(medium, folder);
    // The change of folder outlasts a failed execv; an absolute medium path still resolves on a
    // further try.
    if (::chdir(into.c_str()) != 0) return false;
    // The program is found in the folder just entered; its argument 0 is its name as setup spells it.
    const std::string path = FindFileAnyCase(".", program);
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(path.c_str(), arguments);
    return false;
}
