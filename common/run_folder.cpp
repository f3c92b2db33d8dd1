#include "common/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/win32file.h"

namespace {

constexpr char kRunPrefix[] = "quarnel-run-";
// A folder is made under this name, locked, and only then given the run name, so that no other run ever
// sees a run folder that is not locked yet.
constexpr char kNewPrefix[] = "quarnel-new-";
// A new folder left by a run that died before renaming it is removed once it is this old (seconds).
constexpr time_t kNewFolderAge = 60;

struct RunFolder {
    std::string path;
    int lock = -1;    // the folder open with an exclusive lock while the run lives
    pid_t owner = 0;  // the process that made it (a forked child that exits leaves it alone)
};

std::mutex g_mutex;
std::map<std::string, RunFolder>& Folders() {
    static auto* folders = new std::map<std::string, RunFolder>;  // kept until the exit handler has run
    return *folders;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

void RemoveQuietly(const std::string& path) {
    try {
        RemoveFolderTree(path, true);
    } catch (const CFileException&) {
        // Removed by someone else meanwhile, or not removable: nothing more to do.
    }
}

void RemoveAllAtExit() {
    QrRemoveRunTempFolders();
}

// True when the folder at `path` is a folder (not a link) of this user that no live run holds locked; the
// lock is taken and kept in `fd` for the removal.
bool IsAbandoned(const std::string& path, const std::string& name, int& fd) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if (StartsWith(name, kNewPrefix) && ::time(nullptr) - st.st_mtime < kNewFolderAge) return false;
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(fd);
    fd = -1;
    return false;
}

RunFolder MakeRunFolder(const std::string& base) {
    QrRemoveStaleRunFolders(base);
    const std::string dir = base.empty() || base.back() == '/' ? base : base + "/";
    std::string pattern = dir + kNewPrefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) ThrowLastFileError(pattern);
    const std::string made(buffer.data());
    const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        ::rmdir(made.c_str());
        ThrowFileError(e, made);
    }
    RunFolder folder;
    folder.path = dir + kRunPrefix + made.substr(made.size() - 6);
    if (::rename(made.c_str(), folder.path.c_str()) != 0) {
        const int e = errno;
        ::close(fd);
        ::rmdir(made.c_str());
        ThrowFileError(e, folder.path);
    }
    folder.lock = fd;
    folder.owner = ::getpid();
    return folder;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int QrRemoveStaleRunFolders(const std::string& base) {
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (StartsWith(name, kRunPrefix) || StartsWith(name, kNewPrefix)) names.push_back(name);
    }
    ::closedir(dir);
    const std::string prefix = base.empty() || base.back() == '/' ? base : base + "/";
    int removed = 0;
    for (const std::string& name : names) {
        int fd = -1;
        const std::string path = prefix + name;
        if (!IsAbandoned(path, name, fd)) continue;
        RemoveQuietly(path);
        ::close(fd);
        ++removed;
    }
    return removed;
}

std::string QrRunTempFolder(const std::string& base) {
    std::lock_guard lock(g_mutex);
    auto& folders = Folders();
    // Folders that have gone (their base folder was removed) are forgotten, with their locks.
    for (auto it = folders.begin(); it != folders.end();) {
        if (Exists(it->second.path)) {
            ++it;
            continue;
        }
        ::close(it->second.lock);
        it = folders.erase(it);
    }
    if (auto it = folders.find(base); it != folders.end()) return it->second.path;
    static const bool registered = std::atexit(RemoveAllAtExit) == 0;
    (void)registered;
    RunFolder folder = MakeRunFolder(base);
    const std::string path = folder.path;
    folders.emplace(base, std::move(folder));
    return path;
}

void QrRemoveRunTempFolders() {
    std::lock_guard lock(g_mutex);
    auto& folders = Folders();
    for (auto& [base, folder] : folders) {
        if (folder.owner == ::getpid()) RemoveQuietly(folder.path);
        ::close(folder.lock);
    }
    folders.clear();
}

std::string QrUserCacheFolder() {
    std::string root;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        root = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        root = std::string(home) + "/.cache";
    } else {
        return {};
    }
    ::mkdir(root.c_str(), 0700);
    const std::string folder = root + "/Quarnel";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return Exists(folder) ? folder : std::string();
}

// ---- Notes of partial files (common/win32file.h) ----

namespace {

// The folder of the notes of partial files; empty when the user has no cache folder.
std::string PartialNotesFolder() {
    const std::string cache = QrUserCacheFolder();
    if (cache.empty()) return {};
    const std::string folder = cache + "/partial";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return folder;
}

// The note's name: the process number and the partial name's own number ("<pid>-<n>").
std::string PartialNoteName(const std::string& partial) {
    const size_t end = partial.rfind(".part");
    const size_t dot = partial.rfind('.', end == std::string::npos || end == 0 ? 0 : end - 1);
    if (end == std::string::npos || dot == std::string::npos || dot >= end) return {};
    return partial.substr(dot + 1, end - dot - 1);
}

}  // namespace

void QrNotePartialName(const std::string& partial) {
    const std::string notes = PartialNotesFolder();
    const std::string note = PartialNoteName(partial);
    if (notes.empty() || note.empty()) return;
    // The note holds the partial file's absolute path; it is written before the file exists.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(partial, error).string();
    const std::string notePath = notes + "/" + note;
    const int fd = ::open(notePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written =
        !error && ::write(fd, absolute.data(), absolute.size()) == static_cast<ssize_t>(absolute.size());
    if (::close(fd) != 0 || !written) ::unlink(notePath.c_str());
}

void QrForgetPartialName(const std::string& partial) {
    const std::string note = PartialNoteName(partial);
    const std::string notes = note.empty() ? std::string() : PartialNotesFolder();
    if (!notes.empty()) ::unlink((notes + "/" + note).c_str());
}

int QrRemoveStalePartialFiles() {
    const std::string notes = PartialNotesFolder();
    if (notes.empty()) return 0;
    int removed = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(notes, error)) {
        const std::string note = item.path().filename().string();
        const size_t dash = note.find('-');
        char* end = nullptr;
        const long pid = std::strtol(note.c_str(), &end, 10);
        if (dash == std::string::npos || end != note.c_str() + dash || pid <= 0) continue;
        // A run that still lives (or one of another user: no permission to ask) keeps its files.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::string partial;
        if (const int fd = ::open(item.path().c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) partial.append(buffer, size_t(n));
            ::close(fd);
        }
        // Only a file of the partial form that this note names: never a file the user made.
        const size_t slash = partial.find_last_of('/');
        const std::string name = slash == std::string::npos ? partial : partial.substr(slash + 1);
        const std::string tail = "." + note + ".part";
        struct stat st {};
        if (partial.size() > 1 && partial[0] == '/' && name.size() > tail.size() + 1 && name[0] == '.' &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            ::lstat(partial.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(partial.c_str()) == 0)
            ++removed;
        ::unlink(item.path().c_str());
    }
    return removed;
}
