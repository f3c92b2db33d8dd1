#include "setup/uninstaller.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "installer/description_files.h"
#include "installer/install_log.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/product_install.h"
#include "installer/registry_store.h"

namespace {

constexpr const char* kInUse = "in use by another installation";
constexpr const char* kNotInstalled = "not installed by Quarnel";
// A file kept for another installation whose count is gone by the end (a count the store lost).
constexpr const char* kKeptUncounted = "kept, but no installation counts it any more";
// The uninstaller, its log and its uninstall entry, kept while something else could not be removed.
constexpr const char* kKeptForAgain = "kept to remove the rest once what is named here is mended";
// A file at an installed path that is not the file installed: the user's, written over it or put there, or
// one the installation was to replace at the next login.
constexpr const char* kChanged = "not the file Quarnel installed there";
// A file whose shared count the store could not lower: kept with its record for a run again.
constexpr const char* kCountKept = "kept: its shared count cannot be lowered, the store cannot be changed";
// A link where the installation made a file or folder: the removal does not follow it.
constexpr const char* kLink = "a link, not made by Quarnel";
// A link that leads to files the installation made: they stay, and so does the registration.
constexpr const char* kLinkToInstalled =
    "a link, not made by Quarnel, to files Quarnel installed, which stay until they are put back in its "
    "place";
// The uninstall entries' key: an installation's entry is its registration.
constexpr const char* kUninstallEntries = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A path the uninstaller acts on: absolute, without "." or ".." components.
bool IsPlainAbsolutePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    size_t from = 1;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        if (part == ".." || part == ".") return false;
        from = end + 1;
    }
    return true;
}

// Whether `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

bool IsBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && IsAtOrBelow(path, folder);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> SplitTabs(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\t', from);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

// The key path of a registry line's components from `first` to `last` (exclusive), "\"-joined.
std::string KeyPath(const std::vector<std::string>& parts, size_t first, size_t last) {
    std::string key;
    for (size_t i = first; i < last; ++i) key += (key.empty() ? "" : "\\") + parts[i];
    return key;
}

// The descriptor of `folder`, which lies at or below the folder open as `placeFd` (`place`), opened from
// there one component at a time without following a link, so that what is removed in it is what the
// installation made there and not what a link put in its place leads to. -1 when it cannot be opened, with
// `link` the first component that is a link (empty for another cause, in errno).
int OpenBelowPlace(int placeFd, const std::string& place, const std::string& folder, std::string& link) {
    link.clear();
    int fd = ::openat(placeFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string reached = place;
    for (size_t from = place.size(); fd >= 0 && from < folder.size();) {
        size_t end = folder.find('/', from);
        if (end == std::string::npos) end = folder.size();
        const std::string name = folder.substr(from, end - from);
        from = end + 1;
        if (name.empty()) continue;
        reached = JoinPath(reached, name);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        const int cause = errno;
        struct stat info {};
        if (next < 0 && ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            link = reached;
        ::close(fd);
        fd = next;
        errno = cause;
    }
    return fd;
}

// Whether a log's text ends whole: with the header's end, or with the line ";" that ends a record, after
// which only empty lines (the line end an installation writes when it opens the log again) may follow.
bool LogEndsWhole(const std::string& text, const std::string& header) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    size_t end = text.size();
    while (end >= 4 && text.compare(end - 4, 4, "\r\n\r\n") == 0) end -= 2;
    if (end <= header.size()) return true;
    const size_t start = text.rfind("\r\n", end - 3);
    const size_t from = start == std::string::npos ? 0 : start + 2;
    return text.compare(from, end - 2 - from, ";") == 0;
}

// Writes a small text file whole, through a temporary file and a rename.
bool RewriteFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

CUninstaller::CUninstaller(InstallEnvironment environment, bool rootNamed)
    : m_environment(std::move(environment)), m_rootNamed(rootNamed) {}

CUninstaller::~CUninstaller() {
    ClosePlaces();
}

std::string CUninstaller::LogPath(const std::vector<std::string>& arguments, const std::string& executable) {
    if (arguments.empty()) return JoinPath(FolderOf(executable), install_names::kInstallLog);
    std::string path = arguments.front();
    if (path.compare(0, 2, "//") == 0) path.erase(0, 1);
    return path;
}

bool CUninstaller::Load(const std::string& logPath, std::string& error) {
    m_lines.clear();
    std::string text;
    if (!IsPlainAbsolutePath(logPath)) {
        error = logPath + ": not an absolute path";
        return false;
    }
    if (!ReadWholeFile(logPath, text, size_t(64) << 20)) {
        error = logPath + ": " + ReadFailureText(logPath, errno != 0 ? errno : EIO);
        return false;
    }
    // The first line of the header every log starts with.
    const std::string header = InstallString(install_msg::kLogHeader);
    const std::string firstLine = header.substr(0, header.find("\r\n"));
    if (text.compare(0, firstLine.size(), firstLine) != 0) {
        error = logPath + ": not an installation log";
        return false;
    }
    // Records are written whole, each ending in a line of its own ";": a log whose last line is cut short
    // (a power cut while it was written, or a copy cut off) misses what its lost end named, so nothing of it
    // is undone. A log of the header alone ends with the header's last line end.
    if (!LogEndsWhole(text, header)) {
        error = logPath +
                ": the log is damaged: its end is cut off, so it no longer names everything Quarnel "
                "installed. Nothing was removed.";
        return false;
    }
    static const char* const kVerbs[] = {"CreateDirectory", "CopyFile",    "MarkSharedFile", "RegisterOCX",
                                         "CreateRegKey",    "AddRegValue", "CopyFileStarted"};
    size_t from = 0;
    size_t record = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 2;
        if (line == ";") {
            if (!m_lines.empty() && m_lines.back().record == record) m_lines.back().endsRecord = true;
            ++record;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string verb = line.substr(0, tab);
        bool known = false;
        for (const char* candidate : kVerbs) known = known || verb == candidate;
        if (!known) continue;
        m_lines.push_back({verb, SplitTabs(line.substr(tab + 1)), false, line, record});
    }
    // The identities the log gives its files (any installation it logged may have put the file there).
    m_identities.clear();
    m_knownByPath.clear();
    for (const Line& line : m_lines)
        if (line.verb == "CopyFile" && line.arguments.size() >= 2 && !line.arguments[1].empty())
            m_identities[line.arguments[0]].insert(line.arguments[1]);
    // A log of an earlier version gives no identity at all: its files are known by their paths alone. In a
    // log that gives identities a record without one names no file the installation made (but its own
    // lists, which are written after their records), wherever it stands.
    if (m_identities.empty())
        for (const Line& line : m_lines)
            if (line.verb == "CopyFile" && !line.arguments.empty()) m_knownByPath.insert(line.arguments[0]);
    // A record of folders alone names folders the installation made for an entry of its own outside its
    // folders (the autostart folder of its hand-over); a file's record always names the file.
    m_madeFolders.clear();
    for (size_t first = 0; first < m_lines.size();) {
        size_t last = first;
        bool foldersOnly = true;
        for (; last < m_lines.size() && m_lines[last].record == m_lines[first].record; ++last)
            foldersOnly = foldersOnly && m_lines[last].verb == "CreateDirectory";
        for (size_t i = first; foldersOnly && i < last; ++i)
            if (!m_lines[i].arguments.empty()) m_madeFolders.insert(m_lines[i].arguments[0]);
        first = last;
    }
    m_logPath = logPath;
    m_folder = FolderOf(logPath);
    if (m_rootNamed) {
        // A root named on the command line must be the installation's: the removal would otherwise take the
        // files and leave the registration in the real root's store.
        if (!StoreCountsLog(m_environment.root, logPath)) {
            error = m_environment.root + ": the registry store of this root does not count " + logPath +
                    "; the installation was not made in this root";
            return false;
        }
    } else if (const std::optional<std::string> root = RootCountingLog(logPath)) {
        m_environment.root = *root;
        m_environment.rootIsDefault = false;
    }
    // The autostart folders of the restart hand-over: those the log names its entry in (a user's, whoever
    // removes it), and the system's below the installation's root, where an earlier version's log, which
    // names none, put the entry of an installation made for every user.
    const std::string system = m_environment.SystemAutostartFolder();
    m_handOverFolders = {system};
    for (const Line& line : m_lines) {
        if (line.verb != "CopyFileStarted" || line.arguments.empty()) continue;
        const std::string& path = line.arguments[0];
        const std::string folder = FolderOf(path);
        if (IsPlainAbsolutePath(path) && path == JoinPath(folder, install_names::kAutostartEntry) &&
            folder.size() > 10 && folder.compare(folder.size() - 10, 10, "/autostart") == 0)
            m_handOverFolders.insert(folder);
    }
    // Only a user's autostart folder of the hand-over, or the system's and the folders above it below the
    // root, made by the installer for its entry are taken as made: the log names nothing else to be removed
    // so.
    std::erase_if(m_madeFolders, [&](const std::string& folder) {
        return !m_handOverFolders.count(folder) &&
               !(IsAtOrBelow(system, folder) && IsBelow(folder, m_environment.root));
    });
    FindInstalledPlaces();
    return true;
}

void CUninstaller::FindInstalledPlaces() {
    m_installedPlaces.clear();
    m_dataFolders.clear();
    // The public folder takes the place of the program files folder in the installation folder's path.
    const std::string programFiles = m_environment.ProgramFilesDir();
    const std::string tail = IsBelow(m_folder, programFiles) ? m_folder.substr(programFiles.size()) : "";
    const auto place = [&](const std::string& path) -> std::string {
        if (IsAtOrBelow(path, m_folder)) return m_folder;
        std::vector<std::string> parts;
        for (size_t from = 1; from < path.size();) {
            size_t end = path.find('/', from);
            if (end == std::string::npos) end = path.size();
            parts.push_back(path.substr(from, end - from));
            from = end + 1;
        }
        const size_t n = parts.size();
        const auto join = [&](size_t count) {
            std::string joined;
            for (size_t i = 0; i < count; ++i) joined += "/" + parts[i];
            return joined.empty() ? std::string("/") : joined;
        };
        // A data folder's icon theme, document types and menu.
        if (n >= 6 && parts[n - 5] == "icons" && parts[n - 4] == "hicolor" && parts[n - 2] == "apps") {
            m_dataFolders.insert(join(n - 5));
            return join(n - 1);
        }
        if (n >= 4 && parts[n - 3] == "mime" && parts[n - 2] == "packages") {
            m_dataFolders.insert(join(n - 3));
            return join(n - 1);
        }
        const std::string name = parts.empty() ? std::string() : parts.back();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) {
            for (size_t i = n - 1; i-- > 1;) {
                if (parts[i] != "applications") continue;
                m_dataFolders.insert(join(i));
                return join(i + 1);
            }
            // The shortcut on the desktop.
            if (name == install_names::kDesktopShortcut) return FolderOf(path);
        }
        // The public folder.
        for (size_t at = tail.empty() ? std::string::npos : path.rfind(tail + "/");
             at != std::string::npos && at > 0; at = path.rfind(tail + "/", at - 1))
            return path.substr(0, at + tail.size());
        // The folders of the description files' macros below the root.
        for (const std::string& system :
             {m_environment.SystemDir(), m_environment.WindowsDir(), m_environment.CommonFilesDir()})
            if (IsBelow(path, system)) return FolderOf(path);
        return "";
    };
    // A copy started gives its folder as well: its hidden temporary file may be all that is there.
    for (const Line& line : m_lines) {
        if ((line.verb != "CopyFile" && line.verb != "CopyFileStarted") || line.arguments.empty()) continue;
        const std::string& path = line.arguments[0];
        if (!IsPlainAbsolutePath(path) ||
            (line.verb == "CopyFile" && !m_identities.count(path) && !m_knownByPath.count(path)))
            continue;
        const std::string found = place(path);
        if (!found.empty() && found != "/" && found != path) m_installedPlaces.insert(found);
    }
}

bool CUninstaller::StoreCountsLog(const std::string& root, const std::string& logPath) {
    InstallEnvironment candidate;
    candidate.root = root;
    RegistryStore store(candidate.MachineStoreFile(), install_names::kLocalMachine);
    std::string text;
    std::vector<RegistryStore::Key> keys;
    if (!ReadWholeFile(store.GetPath(), text, size_t(16) << 20) || !store.Parse(text, keys)) return false;
    for (const RegistryStore::Key& key : keys) {
        if (::strcasecmp(key.path.c_str(), install_names::kSharedDllsKey) != 0) continue;
        for (const RegistryStore::Value& value : key.values)
            if (value.isDword && value.name == logPath) return true;
    }
    return false;
}

std::optional<std::string> CUninstaller::RootCountingLog(const std::string& logPath) {
    // Every installation counts its log among the shared files of its root's store. The folders above the
    // log are asked from the nearest up; a store is only read here (no lock file is made for it).
    for (std::string folder = FolderOf(logPath);; folder = FolderOf(folder)) {
        if (StoreCountsLog(folder, logPath)) return folder;
        if (folder == "/") return std::nullopt;
    }
}

bool CUninstaller::UserMayChange() const {
    for (const std::string& folder : {m_folder, FolderOf(m_environment.MachineStoreFile())}) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) continue;  // nothing there to change
        if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM)) return false;
    }
    return true;
}

std::optional<uid_t> CUninstaller::Owner() const {
    struct stat info {};
    if (::stat(m_folder.c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

UninstallResult CUninstaller::Run() {
    UninstallResult result;
    RegistryStores stores(m_environment.MachineStoreFile(), m_environment.UserStoreFile());
    RegistryStore* machine = stores.Find(install_names::kLocalMachine);
    // Files whose shared count stays above zero: still used by another installation.
    std::map<std::string, bool> stillUsed;
    m_left.clear();
    m_failedPaths.clear();
    m_failedLines.clear();
    m_loggedFolders = {m_folder};
    OpenPlaces();
    RemoveInstallerLeftovers(result);

    // The uninstaller, its log and the registration are undone last, and only when everything else is
    // gone: a removal that leaves something can be run again once that is mended.
    std::vector<const Line*> registration;
    // The folders made for the hand-over's entry go after the entry.
    std::vector<const Line*> madeFolders;
    for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line) {
        if (IsRegistration(*line))
            registration.push_back(&*line);
        else if (line->verb == "CreateDirectory" && !line->arguments.empty() &&
                 m_madeFolders.count(line->arguments[0]))
            madeFolders.push_back(&*line);
        else
            Undo(*line, *machine, stillUsed, result);
    }
    RemoveRestartHandOver(result);
    for (const Line* line : madeFolders) Undo(*line, *machine, stillUsed, result);
    // The installer copies CleanUp beside the uninstaller without logging it.
    const std::string cleanUp = JoinPath(m_folder, install_names::kCleanUpProgram);
    struct stat info {};
    if (::lstat(cleanUp.c_str(), &info) == 0 && S_ISREG(info.st_mode)) RemoveFile(cleanUp, result, false);

    result.complete = m_failedPaths.empty() && m_failedLines.empty();
    if (result.complete) {
        for (const Line* line : registration) Undo(*line, *machine, stillUsed, result);
        // The shared counts' key, made by the first count without a log record, goes when no count is left.
        machine->DeleteEmptyKey(install_names::kSharedDllsKey);
        // The log goes last, with the folders it leaves empty.
        RemoveFile(m_logPath, result, false);
        for (std::string folder = m_folder; MayRemoveFolder(folder); folder = FolderOf(folder))
            if (!RemoveEmptyFolder(folder, result)) break;
    } else {
        KeepWhatIsLeft();
    }
    // The desktop forgets the document type and the shortcuts taken out of the user's data folder, or out
    // of the system's for an installation made for every user.
    for (const std::string& data : DataFolders()) {
        if (std::any_of(result.removed.begin(), result.removed.end(),
                        [&](const std::string& path) { return IsBelow(path, data); }))
            RefreshDesktopDatabases(data);
    }
    ReportLeft(*machine, result);
    RemoveStoreWhenUnused();
    ClosePlaces();
    return result;
}

bool CUninstaller::IsRegistration(const Line& line) const {
    if (line.arguments.empty()) return false;
    if (line.verb == "CopyFile" || line.verb == "MarkSharedFile") {
        const std::string& path = line.arguments[0];
        return path == m_logPath || path == JoinPath(m_folder, install_names::kUninstallProgram);
    }
    // The uninstall entry's key and values (root, the key's components, for a value its name).
    if (line.verb != "AddRegValue" && line.verb != "CreateRegKey") return false;
    return line.arguments.size() >= 7 &&
           ::strcasecmp(KeyPath(line.arguments, 1, 6).c_str(), kUninstallEntries) == 0;
}

void CUninstaller::Undo(const Line& line, RegistryStore& machine, std::map<std::string, bool>& stillUsed,
                        UninstallResult& result) {
    const std::string path = line.arguments.empty() ? std::string() : line.arguments[0];
    if (line.verb == "MarkSharedFile") {
        uint32_t count = 0;
        bool used = false;
        const RegistryStatus read = machine.GetDword(install_names::kSharedDllsKey, path, count);
        if (read != RegistryStatus::Missing) {
            const RegistryStatus lowered =
                read == RegistryStatus::Error ? read
                : count > 1 ? machine.SetDword(install_names::kSharedDllsKey, path, count - 1)
                            : machine.DeleteValue(install_names::kSharedDllsKey, path);
            used = count > 1;
            if (lowered == RegistryStatus::Error) {
                // The count stays as it was: the file is kept with its record, for a run again to lower it.
                Leave(path, kCountKept);
                m_failedLines.insert(&line);
                m_failedPaths.insert(path);
                used = true;
            }
        }
        stillUsed[path] = used;
    } else if (line.verb == "CopyFile") {
        const auto mark = stillUsed.find(path);
        if (mark != stillUsed.end() && mark->second) {
            if (!m_failedPaths.count(path)) Leave(path, kInUse);
        } else if (path != m_logPath) {
            // The installation's own lists are written after their records: known by their paths alone.
            const std::string name = path.substr(path.rfind('/') + 1);
            const bool list = FolderOf(path) == m_folder &&
                              (name == install_names::kRebootList || name == install_names::kProblemsLog);
            RemoveFile(path, result, !list);
        }
        if (mark != stillUsed.end()) stillUsed.erase(mark);
    } else if (line.verb == "CreateDirectory") {
        RemoveFolder(path, result);
        m_loggedFolders.insert(path);
    } else if (line.verb == "AddRegValue") {
        if (!RemoveRegistryValue(line, result)) m_failedLines.insert(&line);
    } else if (line.verb == "CreateRegKey") {
        if (!RemoveRegistryKey(line, result)) m_failedLines.insert(&line);
    }
    // "RegisterOCX": a library's registration is its own and stays with it. "CopyFileStarted" names a copy
    // for the hidden file it may have left (see RemoveInstallerLeftovers): the file goes by its own record.
}

void CUninstaller::KeepWhatIsLeft() {
    // The log keeps the records still to be undone, whole: those of what could not be removed, the
    // registration's, and those of made folders still there. What was undone is not undone twice by the
    // next run (a count lowered again would take a file from another installation).
    std::set<size_t> kept;
    for (const Line& line : m_lines) {
        const std::string path = line.arguments.empty() ? std::string() : line.arguments[0];
        struct stat info {};
        bool failedFile = false;
        if (line.verb == "CopyFile" || line.verb == "MarkSharedFile" || line.verb == "CopyFileStarted") {
            // The file, or a hidden copy of it that the installer left.
            const std::string hidden = JoinPath(FolderOf(path), "." + path.substr(path.rfind('/') + 1));
            failedFile = m_failedPaths.count(path) || m_failedPaths.count(hidden + ".partial") ||
                         m_failedPaths.count(hidden + ".previous");
        }
        const bool keep = IsRegistration(line) || m_failedLines.count(&line) || failedFile ||
                          (m_madeFolders.count(path) && ::lstat(path.c_str(), &info) == 0);
        if (keep) kept.insert(line.record);
    }
    std::string text = InstallString(install_msg::kLogHeader);
    for (const Line& line : m_lines) {
        if (!kept.count(line.record)) continue;
        text += line.text + "\r\n";
        if (line.endsRecord) text += ";\r\n";
    }
    for (const std::string& path : {m_logPath, JoinPath(m_folder, install_names::kUninstallProgram)})
        Leave(path, kKeptForAgain);
    if (!RewriteFile(m_logPath, text))
        Leave(m_logPath, std::string("cannot be rewritten: ") + std::strerror(errno));
}

void CUninstaller::Leave(const std::string& path, const std::string& reason) {
    for (auto& [leftPath, leftReason] : m_left) {
        if (leftPath != path) continue;
        leftReason = reason;
        return;
    }
    m_left.emplace_back(path, reason);
}

void CUninstaller::ReportLeft(RegistryStore& machine, UninstallResult& result) const {
    // What stays in the installation's folders although no record names it: the user's own files (and
    // folders), which keep those folders.
    for (const std::string& folder : m_loggedFolders) {
        // A folder made for the hand-over's entry is shared with other programs' entries: not listed.
        if (!MayRemoveFolder(folder) || IsDesktopDatabaseFolder(folder) || m_madeFolders.count(folder))
            continue;
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(OpenFolderToList(folder), ::closedir);
        if (!dir) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = JoinPath(folder, name);
            const bool noted = std::any_of(m_left.begin(), m_left.end(),
                                           [&](const auto& left) { return left.first == path; });
            if (!noted && !m_loggedFolders.count(path)) result.left.push_back(path + ": " + kNotInstalled);
        }
    }
    // A file is reported as left when it is still there at the end (an earlier record of the same file may
    // have removed it after a later one kept it), and as used by another installation only while a count
    // is still kept for it.
    for (const auto& [path, reason] : m_left) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (reason == kInUse) {
            uint32_t count = 0;
            if (machine.GetDword(install_names::kSharedDllsKey, path, count) != RegistryStatus::Ok ||
                count == 0) {
                result.left.push_back(path + ": " + kKeptUncounted);
                continue;
            }
        }
        result.left.push_back(path + ": " + reason);
    }
}

DIR* CUninstaller::OpenFolderToList(const std::string& folder) const {
    std::string link;
    const int fd = OpenFolderInPlaces(folder, link);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

void CUninstaller::RemoveStoreWhenUnused() {
    // What is left when no installation uses the store: keys without values, and the common-files folder
    // the installer stores for the root, which it finds again on its own.
    const std::string path = m_environment.MachineStoreFile();
    RegistryStore store(path, install_names::kLocalMachine);
    std::string text;
    std::vector<RegistryStore::Key> keys;
    if (!ReadWholeFile(path, text, size_t(16) << 20) || !store.Parse(text, keys)) return;
    for (const RegistryStore::Key& key : keys) {
        for (const RegistryStore::Value& value : key.values) {
            const bool commonFiles = ::strcasecmp(key.path.c_str(), install_names::kCurrentVersionKey) == 0 &&
                                     value.name == "CommonFilesDir" &&
                                     value.text == m_environment.CommonFilesDir();
            if (!commonFiles) return;
        }
    }
    if (::unlink(path.c_str()) != 0) return;
    ::unlink((path + ".lock").c_str());
    // Its folders, when nothing else is kept there (the pending renames of another product).
    const std::string registry = FolderOf(path);
    if (::rmdir(registry.c_str()) == 0) ::rmdir(FolderOf(registry).c_str());
}

void CUninstaller::RemoveInstallerLeftovers(UninstallResult& result) {
    // The files the log lists, by folder: only their hidden copies are the installer's. A name alike
    // beside anything else (".thesis.previous" on the desktop) is the user's.
    std::map<std::string, std::set<std::string>> listed = {{m_folder, {}}};
    for (const Line& line : m_lines) {
        if (line.arguments.empty()) continue;
        const std::string& path = line.arguments[0];
        if (line.verb == "CreateDirectory") listed[path];
        if (line.verb == "CopyFile" || line.verb == "MarkSharedFile" || line.verb == "RegisterOCX" ||
            line.verb == "CopyFileStarted")
            listed[FolderOf(path)].insert(path.substr(path.rfind('/') + 1));
    }
    const auto endsWith = [](const std::string& name, const std::string& end) {
        return name.size() > end.size() + 1 && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    for (const auto& [folder, names] : listed) {
        if (!IsPlainAbsolutePath(folder)) continue;
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(OpenFolderToList(folder), ::closedir);
        if (!dir) continue;
        std::vector<std::pair<std::string, bool>> alike;  // path, the installer's
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name.size() < 2 || name[0] != '.' || name == "..") continue;
            for (const char* end : {".partial", ".previous"}) {
                if (!endsWith(name, end)) continue;
                const std::string file = name.substr(1, name.size() - 1 - std::strlen(end));
                alike.emplace_back(JoinPath(folder, name), names.count(file) != 0);
            }
        }
        std::sort(alike.begin(), alike.end());
        for (const auto& [path, installers] : alike) {
            struct stat info {};
            if (!installers)
                Leave(path, kNotInstalled);
            else if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                RemoveFile(path, result, false);
        }
    }
}

std::vector<std::string> CUninstaller::PlacePaths() const {
    // The installation folder and the folders the installation made files in, as its log names them (see
    // FindInstalledPlaces): not those of the user who removes it, who may be another.
    std::vector<std::string> places = {m_folder};
    places.insert(places.end(), m_installedPlaces.begin(), m_installedPlaces.end());
    // The autostart folders of the restart hand-over, and the store's folder, with the pending renames.
    places.insert(places.end(), m_handOverFolders.begin(), m_handOverFolders.end());
    places.push_back(FolderOf(FolderOf(m_environment.MachineStoreFile())));
    std::erase_if(places,
                  [](const std::string& place) { return !IsPlainAbsolutePath(place) || place == "/"; });
    return places;
}

void CUninstaller::OpenPlaces() {
    ClosePlaces();
    for (const std::string& path : PlacePaths()) {
        if (std::any_of(m_places.begin(), m_places.end(),
                        [&](const Place& place) { return place.path == path; }))
            continue;
        // Resolved once, here: the links at and above the folder are the system's or the user's layout.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_places.push_back({path, fd, fd < 0 ? errno : 0});
    }
}

void CUninstaller::ClosePlaces() {
    for (const Place& place : m_places)
        if (place.fd >= 0) ::close(place.fd);
    m_places.clear();
}

const CUninstaller::Place* CUninstaller::PlaceOf(const std::string& path) const {
    const Place* found = nullptr;
    for (const Place& place : m_places)
        if (IsAtOrBelow(path, place.path) && (!found || place.path.size() > found->path.size()))
            found = &place;
    return found;
}

bool CUninstaller::IsPlaceOrAbove(const std::string& path) const {
    return std::any_of(m_places.begin(), m_places.end(),
                       [&](const Place& place) { return IsAtOrBelow(place.path, path); });
}

int CUninstaller::OpenFolderInPlaces(const std::string& folder, std::string& link) const {
    link.clear();
    if (!IsPlainAbsolutePath(folder)) {
        errno = EINVAL;
        return -1;
    }
    if (const Place* place = PlaceOf(folder)) {
        if (place->fd < 0) {
            // Not there (nothing in it to remove), or not to be opened, which is noted as left.
            errno = place->cause;
            return -1;
        }
        return OpenBelowPlace(place->fd, place->path, folder, link);
    }
    // A folder above the places (one holding the installation folder) is the layout they are found in.
    if (std::any_of(m_places.begin(), m_places.end(),
                    [&](const Place& place) { return IsBelow(place.path, folder); }))
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    errno = EPERM;
    return -1;
}

int CUninstaller::OpenFolder(const std::string& folder, std::string& link) {
    const int fd = OpenFolderInPlaces(folder, link);
    if (fd >= 0 || !link.empty()) return fd;
    if (errno != ENOENT && errno != ENOTDIR && errno != EPERM && errno != EINVAL) {
        Leave(folder, std::strerror(errno));
        m_failedPaths.insert(folder);
    }
    return -1;
}

void CUninstaller::LeaveLink(const std::string& link, const std::string& path, bool installed) {
    // What the link leads to is not touched. When it is a file the installation made (moved by the user
    // and reached through the link), the removal is not whole: the record is kept for a run again.
    struct stat behind {};
    const auto known = m_identities.find(path);
    if (installed && known != m_identities.end() && ::stat(path.c_str(), &behind) == 0 &&
        S_ISREG(behind.st_mode) && known->second.count(CInstallLog::FileIdentity(behind))) {
        Leave(link, kLinkToInstalled);
        m_failedPaths.insert(path);
        return;
    }
    const bool noted = std::any_of(m_left.begin(), m_left.end(), [&](const auto& left) {
        return left.first == link && left.second == kLinkToInstalled;
    });
    if (!noted) Leave(link, kLink);
}

bool CUninstaller::IsInstalledFile(const std::string& path, const struct stat& info) const {
    const auto known = m_identities.find(path);
    if (known != m_identities.end()) return known->second.count(CInstallLog::FileIdentity(info)) != 0;
    return m_knownByPath.count(path) != 0;
}

void CUninstaller::RemoveFile(const std::string& path, UninstallResult& result, bool installed) {
    if (!IsPlainAbsolutePath(path) || path == "/") return;
    // Whatever the log names, nothing outside the folders the installation writes into is removed, and
    // nothing a record names without the identity of the file installed (but an earlier version's).
    const Place* place = PlaceOf(path);
    const bool known = m_identities.count(path) || m_knownByPath.count(path);
    if (!place || place->path == path || (installed && !known)) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) Leave(path, kNotInstalled);
        return;
    }
    std::string link;
    const int folder = OpenFolder(FolderOf(path), link);
    if (folder < 0) {
        // Gone with its folder, kept behind a link, or in a folder that cannot be opened (the file keeps its
        // record for a run again).
        if (!link.empty()) LeaveLink(link, path, installed);
        if (m_failedPaths.count(FolderOf(path))) m_failedPaths.insert(path);
        return;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Already gone.
    } else if (S_ISDIR(info.st_mode)) {
        Leave(path, "a folder, not a file");
        m_failedPaths.insert(path);
    } else if (S_ISLNK(info.st_mode)) {
        LeaveLink(path, path, installed);
    } else if (!S_ISREG(info.st_mode) || (installed && !IsInstalledFile(path, info))) {
        Leave(path, m_identities.count(path) ? kChanged : kNotInstalled);
    } else if (::unlinkat(folder, name.c_str(), 0) == 0) {
        result.removed.push_back(path);
    } else {
        Leave(path, std::strerror(errno));
        m_failedPaths.insert(path);
    }
    ::close(folder);
}

bool CUninstaller::RemoveEmptyFolder(const std::string& path, UninstallResult& result) {
    if (!IsPlainAbsolutePath(path) || path == "/") return false;
    std::string link;
    const int parent = OpenFolder(FolderOf(path), link);
    if (parent < 0) {
        if (!link.empty()) LeaveLink(link, path, false);
        return false;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat info {};
    bool removed = false;
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = ENOENT;
    } else if (S_ISLNK(info.st_mode)) {
        // A link in the place of a folder the installation writes into, or of one above it, is the layout
        // it was found in.
        if (!IsPlaceOrAbove(path)) LeaveLink(path, path, false);
        errno = ENOTDIR;
    } else if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
    } else {
        removed = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    }
    const int cause = errno;
    ::close(parent);
    errno = cause;
    if (removed) result.removed.push_back(path);
    return removed;
}

std::set<std::string> CUninstaller::DataFolders() const {
    std::set<std::string> folders = m_dataFolders;
    folders.insert(m_environment.SystemDataDir());
    return folders;
}

bool CUninstaller::IsDesktopDatabaseFolder(const std::string& path) const {
    for (const std::string& data : DataFolders())
        for (const char* shared : {"applications", "mime", "icons"})
            if (path == JoinPath(data, shared) ||
                (std::string(shared) != "applications" && IsBelow(path, JoinPath(data, shared))))
                return true;
    return false;
}

bool CUninstaller::MayRemoveFolder(const std::string& path) const {
    if (!IsPlainAbsolutePath(path)) return false;
    if (IsAtOrBelow(path, m_folder) || m_madeFolders.count(path)) return true;
    for (const std::string& place : {m_environment.ProgramFilesDir(), m_environment.SystemDir(),
                                     m_environment.WindowsDir(), m_environment.CommonFilesDir()})
        if (IsBelow(path, place)) return true;
    // The menu's folders of the data folders the installation put its entries into.
    for (const std::string& data : DataFolders())
        if (IsBelow(path, JoinPath(data, "applications"))) return true;
    return false;
}

void CUninstaller::RemoveFolder(const std::string& path, UninstallResult& result) {
    if (!MayRemoveFolder(path)) return;
    // The type database's folders stay: its tool refreshes the database only where they are.
    for (const std::string& data : DataFolders())
        if (IsAtOrBelow(path, JoinPath(data, "mime"))) return;
    if (!RemoveEmptyFolder(path, result) && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT &&
        errno != ENOTDIR)
        Leave(path, std::strerror(errno));
    // A folder that still holds something (the user's files, or another product's) stays.
}

bool CUninstaller::RemoveRegistryValue(const Line& line, UninstallResult& result) {
    // Root, the key's components, the value name.
    if (line.arguments.size() < 3) return true;
    RegistryStores stores(m_environment.MachineStoreFile(), m_environment.UserStoreFile());
    RegistryStore* store = stores.Find(line.arguments.front());
    if (!store) return true;
    const std::string key = KeyPath(line.arguments, 1, line.arguments.size() - 1);
    const std::string name = line.arguments.back();
    // The value's counter: how many installations wrote it.
    RegistryStore* machine = stores.Find(install_names::kLocalMachine);
    const std::string counter = line.arguments.front() + "\\" + key + "\\" + name;
    uint32_t count = 0;
    // A counter that cannot be lowered keeps the record, for a run again.
    const bool counted = machine->GetDword(install_names::kCountersKey, counter, count) == RegistryStatus::Ok;
    if (counted && count > 1) {
        if (machine->SetDword(install_names::kCountersKey, counter, count - 1) != RegistryStatus::Error)
            return true;
    } else if ((!counted ||
                machine->DeleteValue(install_names::kCountersKey, counter) != RegistryStatus::Error) &&
               store->DeleteValue(key, name) != RegistryStatus::Error) {
        return true;
    }
    result.left.push_back(line.arguments.front() + "\\" + key + "\\" + name +
                          ": the store cannot be changed");
    return false;
}

bool CUninstaller::RemoveRegistryKey(const Line& line, UninstallResult& result) {
    if (line.arguments.size() < 2) return true;  // the root alone
    RegistryStores stores(m_environment.MachineStoreFile(), m_environment.UserStoreFile());
    RegistryStore* store = stores.Find(line.arguments.front());
    if (!store) return true;
    const std::string key = KeyPath(line.arguments, 1, line.arguments.size());
    // A key the installation created goes with the default value it may have given it; a default value
    // the store cannot remove keeps the record, for a run again.
    if (line.endsRecord) {
        std::string text;
        if (store->GetString(key, "", text) == RegistryStatus::Ok &&
            store->DeleteValue(key, "") == RegistryStatus::Error) {
            result.left.push_back(line.arguments.front() + "\\" + key +
                                  "\\(default): the store cannot be changed");
            return false;
        }
    }
    store->DeleteEmptyKey(key);
    return true;
}

void CUninstaller::RemoveRestartHandOver(UninstallResult& result) {
    const std::string regwell = JoinPath(m_folder, install_names::kRegwellProgram);
    RegistryStores stores(m_environment.MachineStoreFile(), m_environment.UserStoreFile());
    RegistryStore* machine = stores.Find(install_names::kLocalMachine);
    std::string command;
    if (machine->GetString(install_names::kRunKey, install_names::kRunValueName, command) ==
            RegistryStatus::Ok &&
        command.compare(0, regwell.size() + 1, regwell + " ") == 0)
        machine->DeleteValue(install_names::kRunKey, install_names::kRunValueName);

    // The entry of a user's installation is in the folder its log names, a system-wide one's in the
    // system's.
    std::string text;
    for (const std::string& folder : m_handOverFolders) {
        const std::string entry = JoinPath(folder, install_names::kAutostartEntry);
        if (ReadWholeFile(entry, text, 1 << 20) && text.find(regwell) != std::string::npos)
            RemoveFile(entry, result, false);
    }

    // Renames waiting for the next login into this installation's folder.
    const std::string renames = m_environment.PendingRenamesFile();
    if (!ReadWholeFile(renames, text, size_t(16) << 20)) return;
    std::string kept;
    size_t from = 0;
    bool dropped = false;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string line = text.substr(from, end - from);
        from = end;
        const size_t equals = line.find('=');
        if (equals != std::string::npos && IsBelow(line.substr(0, equals), m_folder)) {
            // The copy that waited to take the file's place goes with it.
            std::string waiting = line.substr(equals + 1);
            while (!waiting.empty() && (waiting.back() == '\n' || waiting.back() == '\r')) waiting.pop_back();
            if (IsBelow(waiting, m_folder)) RemoveFile(waiting, result, false);
            dropped = true;
            continue;
        }
        kept += line;
    }
    if (!dropped) return;
    if (kept.empty()) {
        RemoveFile(renames, result, false);
    } else if (!RewriteFile(renames, kept)) {
        Leave(renames, std::strerror(errno));
    }
}
