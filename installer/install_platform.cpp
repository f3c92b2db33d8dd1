/*
 * Works out where an installation puts its files, and supplies the file calls, the single-instance
 * lock and the desktop-entry text it needs. FromProcess fills an InstallEnvironment from the
 * process's variables, user and root option; the path methods then build on those fields, so
 * UseSystemFolders must run before the paths it changes are asked for. The file methods report
 * failure through their results, and NamesOf keeps folder listings in m_folders for MatchFiles.
 * CInstanceLock takes its lock on construction and gives it up on destruction.
 */
#include "installer/install_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "common/version_note.h"
#include "installer/install_names.h"
#include "installer/page_logic.h"

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers test only
// for empty.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An absolute folder without trailing "/" ("/" stays).
std::string CleanFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// A relative value is ignored like an empty one, since it would change meaning with the working
// directory. The fallback is returned as it stands, without trimming.
std::string AbsoluteOr(const std::string& value, const std::string& fallback) {
    return !value.empty() && value.front() == '/' ? CleanFolder(value) : fallback;
}

}  // namespace

// `below` has to start with "/": root "/srv/x" and "/opt" give "/srv/x/opt", while root "/" gives
// "/opt" rather than "//opt".
std::string UnderRoot(const std::string& root, const std::string& below) {
    if (root == "/" || root.empty()) return below;
    return root + below;
}

// The order matters: the home folder is needed for the default root and the fallbacks, and the
// root for the administrator's lock folder.
InstallEnvironment InstallEnvironment::FromProcess(const std::optional<std::string>& rootOption) {
    InstallEnvironment env;
    env.home = CleanFolder(Variable("HOME"));
    // An option that is given but empty still keeps the variable from being read, and the default
    // root is then used.
    const std::string named = rootOption ? *rootOption : Variable(install_names::kRootVariable);
    if (!named.empty()) {
        env.root = CleanFolder(named);
        env.rootIsDefault = false;
    } else {
        env.root = ::geteuid() == 0 ? std::string("/") : env.home + "/.local";
    }
    env.configHome = AbsoluteOr(Variable("XDG_CONFIG_HOME"), env.home + "/.config");
    env.dataHome = AbsoluteOr(Variable("XDG_DATA_HOME"), env.home + "/.local/share");
    env.desktop = AbsoluteOr(Variable("XDG_DESKTOP_DIR"), env.home + "/Desktop");
    env.lockFolder = AbsoluteOr(Variable("XDG_RUNTIME_DIR"), AbsoluteOr(Variable("TMPDIR"), "/tmp"));
    // An administrator's lock is in a folder no other user can write: a user's lock file in a shared folder
    // (/tmp, where sudo leaves the lock without a runtime folder) would hold every administrator's setup,
    // and a link put in its place would make the administrator's run create a file where it leads. The
    // runtime folder when only root writes it, else the root's /run.
    if (::geteuid() == 0) {
        const std::string runtime = AbsoluteOr(Variable("XDG_RUNTIME_DIR"), "");
        struct stat info {};
        // lstat makes a link in the folder's place fail the S_ISDIR test. The mask 022 picks the
        // write bits of group and others: mode 0755 passes, 0775 does not.
        const bool onlyRoot = !runtime.empty() && ::lstat(runtime.c_str(), &info) == 0 &&
                              S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & 022) == 0;
        env.lockFolder = onlyRoot ? runtime : UnderRoot(env.root, "/run");
    }
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the length it returns decides how much of the buffer
    // is used. On failure the field is left untouched.
    if (length > 0) env.executable.assign(buffer, size_t(length));
    return env;
}

std::string InstallEnvironment::ProgramFilesDir() const {
    return UnderRoot(root, "/opt");
}
std::string InstallEnvironment::SystemDir() const {
    return UnderRoot(root, "/usr/local/lib");
}
std::string InstallEnvironment::WindowsDir() const {
    return UnderRoot(root, "/usr/local/etc");
}
std::string InstallEnvironment::CommonFilesDir() const {
    return UnderRoot(root, "/usr/local/share");
}
std::string InstallEnvironment::SystemDataDir() const {
    return UnderRoot(root, "/usr/local/share");
}

// Call this once root is final, because dataHome is computed from it here and not again. The flag
// moves AutostartFolder to the system folder, and ProgramsFolder follows dataHome; configHome
// stays, so UserStoreFile still names the user's own file.
void InstallEnvironment::UseSystemFolders() {
    systemWide = true;
    dataHome = SystemDataDir();
    desktop.clear();
}
std::string InstallEnvironment::MachineStoreFile() const {
    return UnderRoot(root, "/var/lib/orvane/registry/") + install_names::kLocalMachine + ".reg";
}
std::string InstallEnvironment::UserStoreFile() const {
    return configHome + "/orvane/registry/" + install_names::kCurrentUser + ".reg";
}
std::string InstallEnvironment::PendingRenamesFile() const {
    return UnderRoot(root, "/var/lib/orvane/") + install_names::kPendingRenames;
}
std::string InstallEnvironment::AutostartFolder() const {
    return systemWide ? SystemAutostartFolder() : configHome + "/autostart";
}
std::string InstallEnvironment::SystemAutostartFolder() const {
    return UnderRoot(root, "/etc/xdg/autostart");
}
std::string InstallEnvironment::ProgramsFolder() const {
    return dataHome + "/applications";
}

// ---- InstallFileSystem

int InstallFileSystem::OpenRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// An existing file is emptied and keeps its permissions; `mode`, less the umask, counts only for a
// new one.
int InstallFileSystem::Create(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
}

// Only an interrupted call is repeated. The result may be less than `count`, and 0 means the end
// of the file.
ssize_t InstallFileSystem::Read(int fd, void* buffer, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// A short write is returned as it is, so the caller has to go on with the remaining bytes.
ssize_t InstallFileSystem::Write(int fd, const void* buffer, size_t count) {
    for (;;) {
        const ssize_t wrote = ::write(fd, buffer, count);
        if (wrote >= 0 || errno != EINTR) return wrote;
    }
}

bool InstallFileSystem::Close(int fd) {
    // An interrupted close counts as done: Linux has already released the descriptor, and closing
    // it again could hit one that another thread has just been given.
    return ::close(fd) == 0 || errno == EINTR;
}

// A missing file is a success, as nothing stands in the way of writing it. A link is left alone
// because chmod would change its target. Otherwise only the owner's write bit is added: 0444
// becomes 0644.
bool InstallFileSystem::MakeWritable(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWUSR)) return true;
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool InstallFileSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool InstallFileSystem::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Unlike Rename, which replaces an existing target, this fails when `to` already exists. Both need
// the two paths on one file system.
bool InstallFileSystem::Link(const std::string& existing, const std::string& to) {
    return ::link(existing.c_str(), to.c_str()) == 0;
}

// The path itself need not exist yet, so its nearest existing folder is measured. The outputs are
// set only on success.
bool InstallFileSystem::SpaceAt(const std::string& path, uint64_t& device, uint64_t& available) {
    const std::string folder = NearestExistingFolder(path);
    struct stat info {};
    struct statvfs space {};
    if (::stat(folder.c_str(), &info) != 0 || ::statvfs(folder.c_str(), &space) != 0) return false;
    device = uint64_t(info.st_dev);
    // f_bavail leaves out blocks reserved for root and is counted in units of f_frsize: 1000 units
    // of 4096 give 4096000 bytes. Widening first keeps the product from overflowing a narrower
    // type.
    available = uint64_t(space.f_bavail) * uint64_t(space.f_frsize);
    return true;
}

// Makes one level only, so the parent must exist. A folder already there, or a link to one, is a
// success; a file of that name is not.
bool InstallFileSystem::MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && IsFolder(path));
}

// Call this after the last write to the target, since a later write would set the modification
// time anew.
bool InstallFileSystem::CopyTimes(const struct stat& source, int targetFd) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return ::futimens(targetFd, times) == 0;
}

bool InstallFileSystem::IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat makes a link count as existing even when its target is gone, whereas IsFolder follows
// links.
bool InstallFileSystem::Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool IsAscii(const std::string& text) {
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and
    // pass as less than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

}  // namespace

// Null means the folder could not be examined or opened. The result points into m_folders, and a
// later call for the same folder may replace the listing behind it, so finish with it first.
const InstallFileSystem::FolderNames* InstallFileSystem::NamesOf(const std::string& folder) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    const auto known = m_folders.find(path);
    // A name added, removed or renamed changes the folder's modification time; a folder changed in the last
    // two seconds is read again, as a file system keeping whole seconds gives a second change the same time.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // For a folder changed at second 100, a kept listing is passed over up to second 102 and
    // considered from 103 on.
    const bool settled = info.st_mtim.tv_sec + 2 < now.tv_sec;
    // Device and inode are compared too, so that another folder moved to the same path is not
    // taken for the one listed.
    if (settled && known != m_folders.end() && known->second.device == info.st_dev &&
        known->second.inode == info.st_ino && known->second.changed.tv_sec == info.st_mtim.tv_sec &&
        known->second.changed.tv_nsec == info.st_mtim.tv_nsec)
        return &known->second;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return nullptr;
    FolderNames names;
    names.device = info.st_dev;
    names.inode = info.st_ino;
    names.changed = info.st_mtim;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // AsciiLowerCase folds only A to Z, so a name with other letters gets no key and is left
        // for fnmatch to compare.
        if (IsAscii(name))
            names.byLowerCase.emplace(AsciiLowerCase(name), name);
        else
            names.others.push_back(name);
    }
    return &(m_folders[path] = std::move(names));
}

// An unreadable folder gives an empty list, just like no match. Links to regular files are
// accepted because stat follows them, and sorting makes the result independent of directory order.
std::vector<std::string> InstallFileSystem::MatchFiles(const std::string& folder,
                                                       const std::string& pattern) {
    std::vector<std::string> names;
    const FolderNames* listed = NamesOf(folder);
    if (!listed) return names;
    const auto take = [&](const std::string& name) {
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) return;
        struct stat info {};
        if (::stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        names.push_back(name);
    };
    // "readme.txt" is looked up by its key and can find "README.TXT", while "*.txt" has to be
    // tried on each name. A backslash counts as a pattern character because fnmatch reads it as an
    // escape.
    if (pattern.find_first_of("*?[\\") == std::string::npos && IsAscii(pattern)) {
        // A plain name: the names equal to it in any letter case (and those whose other letters may fold).
        const auto [first, last] = listed->byLowerCase.equal_range(AsciiLowerCase(pattern));
        for (auto at = first; at != last; ++at) take(at->second);
    } else {
        for (const auto& [lowerCase, name] : listed->byLowerCase) take(name);
    }
    for (const std::string& name : listed->others) take(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string VersionSource::GetFileVersion(const std::string& path) {
    return ReadVersionNote(path);
}

// ---- CInstanceLock

CInstanceLock::CInstanceLock(const std::string& folder, const std::string& name)
    : m_path(folder + "/" + name + ".lock") {
    // The administrator's lock folder (the root's /run) is made when it is missing; a user's is the user's.
    if (::geteuid() == 0) ::mkdir(folder.c_str(), 0755);
    // The folder is opened once and the file in it without following a link: a link in the place of the
    // lock would make this run create or take a file elsewhere.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        m_error = errno;
        return;
    }
    struct stat info {};
    if (::geteuid() == 0 &&
        (::fstat(folderFd, &info) != 0 || info.st_uid != 0 || (info.st_mode & 022) != 0)) {
        // Another user could put a file or link in the place of the administrator's lock.
        ::close(folderFd);
        m_error = EACCES;
        return;
    }
    m_fd = ::openat(folderFd, (name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // errno is saved before close can overwrite it. After a successful open the value means
    // nothing, and it is reset to 0 below.
    m_error = errno;
    ::close(folderFd);
    if (m_fd < 0) return;
    m_error = 0;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = EINVAL;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting, and that case is
    // reported as 183 in place of the errno value. In each failure m_fd ends as -1, so the
    // destructor has nothing to close.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        m_error = errno == EWOULDBLOCK ? 183 : errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
}

CInstanceLock::~CInstanceLock() {
    // Closing the descriptor releases the lock, which the system also does when the process dies.
    // The file stays: removing it could let two runs lock different files under one name.
    if (m_fd >= 0) ::close(m_fd);
}

// ---- desktop entries

std::string QuoteExecArgument(const std::string& argument) {
    // A percent sign is doubled because it starts a field code in an Exec line: 5%$x becomes
    // "5%%\$x", quotes included. The backslashes still need EscapeDesktopValue afterwards, which
    // turns \$ into \\$.
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string EscapeDesktopValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FileUrl(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative value would
    // index outside kHex.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
