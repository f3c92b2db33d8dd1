/*
 * Looks for a web browser on this system and judges a browser's version text.
 * IsWebBrowserAvailable finds programs through FindOnPath and runs xdg-settings through
 * RunQuietly, which waits for the child to end. The version check is separate, and IsBrowserTooOld
 * puts its answer together with the availability its caller passes in.
 */
#include "installer/web_browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path || program.empty() || program.find('/') != std::string::npos) return {};
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry is the current folder, which a launcher on a medium does not search.
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + program;
            struct stat info {};
            // The file type is tested as well because a folder normally has execute permission too
            // and would pass access alone.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

namespace {

// Runs `program` with its arguments, its output thrown away; true when it ends with exit code 0.
bool RunQuietly(const std::string& program, const char* const* arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets /dev/null for its input and both outputs, so it can neither wait for typing
    // nor write to the caller's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; it is then taken up again, otherwise the child would be
    // left unreaped and its exit code lost.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool IsWebBrowserAvailable() {
    const std::string settings = FindOnPath("xdg-settings");
    if (!settings.empty()) {
        const char* arguments[] = {"xdg-settings", "get", "default-web-browser", nullptr};
        if (RunQuietly(settings, arguments)) return true;
    }
    // Reached also when xdg-settings is present but fails, so either launcher alone is enough.
    return !FindOnPath("x-www-browser").empty() || !FindOnPath("xdg-open").empty();
}

bool IsBrowserVersionTooOld(const std::string& version) {
    // "5.0" is a prefix of "5.00" and so too old, as is an empty text; "5.5" is not.
    const std::string first = version.substr(0, 4);
    // Byte-wise, as strcmp compares: a shorter text that is a prefix sorts first.
    return std::strcmp(first.c_str(), "5.00") < 0;
}

bool IsBrowserTooOld(bool available, const std::optional<std::string>& version) {
    if (!available) return true;
    return version && IsBrowserVersionTooOld(*version);
}
