// "UnInstall": removes an installation (see setup/uninstaller.h). Its argument is the path of the
// installation's INSTALL.LOG as the uninstall entry names it; without one it takes the log beside itself. An
// unknown option, --root without a value or given twice, or a second argument is refused with the usage text
// and exit status 2 before anything is removed. It works in the root the installation was made in: "--root
// DIR" names it (a relative DIR, like a relative LOG, is taken from the current folder; a root whose store
// does not count the log is refused before anything is removed), else it is the root whose store counts the
// log. With a display it asks first (Escape and the window's close answer No) and shows what was left; with
// QUARNEL_INSTALL_UI=scripted, or without a display, it asks nothing and writes what it removed and left to
// standard error. An administrator removing another user's installation does so with that user's rights.
// Exit status 0 when the installation was removed, 1 when the log could not be read or is damaged (its end
// cut off), the root is not the installation's, another installer or uninstaller runs, the user cannot change
// the installation (an administrator's or another user's: one message names who can, and nothing is removed),
// the user said No, or something had to be left (Uninstall, its log and the uninstall entry are then kept for
// a run again).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_names.h"
#include "installer/install_platform.h"
#include "setup/command_line.h"
#include "setup/uninstaller.h"

#ifdef QR_SETUP_WINDOWS
#include "setup/ui/centred_box.h"
#include "setup/ui/program_windows.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: UnInstall [--root DIR] [LOG]\n"
    "  LOG         the installation's INSTALL.LOG (default: the one beside UnInstall)\n"
    "  --root DIR  the root the installation was made in (default: the root whose store counts LOG)";

#ifdef QR_SETUP_WINDOWS
bool ScriptedChosen() {
    const char* choice = std::getenv("QUARNEL_INSTALL_UI");
    return choice && std::strcmp(choice, "scripted") == 0;
}
#endif

// The user's login name, or the number where the system knows no name for it.
std::string UserName(uid_t user) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "the user " + std::to_string(user);
}

// An administrator removing another user's installation works with that user's rights from here on: the
// log and the installation's folders are the user's to change, so what it names that the user could not
// remove (the administrator's own files) stays. The folder's owner, else the log's, is the installation's.
bool TakeOwnersRights(const std::string& log, std::string& error) {
    if (::geteuid() != 0) return true;
    struct stat info {};
    const std::string folder = log.substr(0, std::max<size_t>(log.rfind('/'), 1));
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid == 0) {
        if (::stat(log.c_str(), &info) != 0 || info.st_uid == 0) return true;
    }
    const uid_t user = info.st_uid;
    gid_t group = info.st_gid;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) group = found->pw_gid;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
        ::setresuid(user, user, user) == 0)
        return true;
    error = "cannot take the rights of " + UserName(user) +
            ", who installed Quarnel: " + std::strerror(errno) + ". Nothing was removed.";
    return false;
}

std::string Summary(const UninstallResult& result) {
    if (result.left.empty() && result.complete) return uninstall_text::kDone;
    std::string text = result.complete ? uninstall_text::kLeft : uninstall_text::kNotRemoved;
    for (const std::string& left : result.left) text += "\n" + left;
    if (!result.complete) text += std::string("\n") + uninstall_text::kRunAgain;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine(argc, argv, {"--root"}, 1);
    if (line.help) return std::printf("%s\n", kUsage) < 0 ? 1 : 0;
    if (!line.error.empty()) return RefuseCommandLine(stderr, "UnInstall", line.error, kUsage);
    const std::optional<std::string> root = AbsoluteFolderOption(line.Value("--root"));
    if (line.Value("--root") && !root)
        return RefuseCommandLine(stderr, "UnInstall", "the current folder is unknown", kUsage);
    const InstallEnvironment environment = InstallEnvironment::FromProcess(root);
    CUninstaller uninstaller(environment, root.has_value());
    std::string log = CUninstaller::LogPath(line.arguments, environment.executable);
    // A relative log is taken from the current folder, as --root is.
    if (!log.empty() && log.front() != '/') log = AbsoluteFolderOption(log).value_or(log);
    std::string error;
    // One installer or uninstaller at a time: two runs over the same store and folders would undo each
    // other's counts.
    const CInstanceLock lock(environment.lockFolder, install_names::kInstanceLock);
    bool loaded = false;
    if (lock.AlreadyExists())
        error = uninstall_text::kAnotherRuns;
    else if (lock.GetErrorCode() != 0)
        error =
            "the lock that keeps a second Setup or Uninstall program from running cannot be made, so "
            "nothing was removed: " +
            lock.GetPath() + ": " + std::strerror(lock.GetErrorCode());
    else
        loaded = uninstaller.Load(log, error);
    // A user who cannot change the installation is told once who can, before anything is removed.
    if (loaded && !uninstaller.UserMayChange()) {
        const std::optional<uid_t> owner = uninstaller.Owner();
        error = owner && *owner != 0 ? uninstall_text::OnlyTheOwner(UserName(*owner))
                                     : uninstall_text::kAdministrator;
        loaded = false;
    }
#ifdef QR_SETUP_WINDOWS
    if (!ScriptedChosen() && setup_windows::Start(argc, argv)) {
        int code = 1;
        const wxString title = wxString::FromUTF8(uninstall_text::kTitle);
        if (!loaded) {
            ShowCentredBox(wxString::FromUTF8(error), title, wxOK | wxICON_ERROR);
        } else if (ShowCentredBox(wxString::FromUTF8(uninstall_text::kQuestion), title,
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
        } else if (!TakeOwnersRights(log, error)) {
            ShowCentredBox(wxString::FromUTF8(error), title, wxOK | wxICON_ERROR);
        } else {
            const UninstallResult result = uninstaller.Run();
            ShowCentredBox(wxString::FromUTF8(Summary(result)), title,
                           wxOK | (result.left.empty() ? wxICON_INFORMATION : wxICON_WARNING));
            code = result.complete ? 0 : 1;
        }
        setup_windows::Stop();
        return code;
    }
#endif
    if (!loaded || !TakeOwnersRights(log, error)) {
        std::fprintf(stderr, "%s: %s\n", uninstall_text::kTitle, error.c_str());
        return 1;
    }
    const UninstallResult result = uninstaller.Run();
    for (const std::string& removed : result.removed)
        std::fprintf(stderr, "%s: removed %s\n", uninstall_text::kTitle, removed.c_str());
    std::fprintf(stderr, "%s: %s\n", uninstall_text::kTitle, Summary(result).c_str());
    return result.complete ? 0 : 1;
}
