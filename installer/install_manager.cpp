/*
 * Carries out the steps of an installation: settles the folders, makes directories, and writes
 * registry values, use counts, shortcuts, helper programs and the two lists. A failed write is
 * noted with its path and errno, so that the caller can stop and let WarnWriteFailed name it.
 * While a run is active, made folders and the earlier state of files are collected for UndoRun, so
 * SaveBeforeChange has to come before a file is touched. Log ignores a record that could not be
 * written; CloseInstallLog detects it later from the text still pending.
 */
#include "installer/install_manager.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/page_logic.h"

namespace {

std::string FolderOrTarget(const std::string& folder, const std::string& target) {
    return folder.empty() ? target : folder;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           ::strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// Only the letters A to Z are folded; other bytes, such as those of UTF-8 text, have to match
// exactly. An empty part is found in every text.
bool ContainsNoCase(const std::string& text, const std::string& part) {
    auto lower = [](std::string value) {
        for (char& c : value)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return value;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a symbolic link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Writes the bytes a file held before the run back into it.
bool PutBack(const std::string& path, const std::string& bytes) {
    // Truncates and rewrites in place, so a file that is still there keeps its permission bits.
    // Mode 0644, less the umask, applies only when the file has to be created again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes ends the loop as a failure; otherwise it would repeat without
        // progress.
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    // close stands first so that the descriptor is released even when writing failed.
    return ::close(fd) == 0 && ok;
}

// The folder of a path ("" for a name without one).
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The registry and the lock read m_environment, not the parameter, which has been moved from by
// then. This works because m_environment is declared before both of them in the class, and members
// are initialised in the order of declaration.
CInstallManager::CInstallManager(InstallerUi& ui, std::string productName, InstallEnvironment environment,
                                 std::shared_ptr<InstallFileSystem> fileSystem,
                                 std::shared_ptr<VersionSource> versions)
    : m_ui(ui),
      m_productName(std::move(productName)),
      m_environment(std::move(environment)),
      m_fileSystem(fileSystem ? std::move(fileSystem) : std::make_shared<InstallFileSystem>()),
      m_versions(versions ? std::move(versions) : std::make_shared<VersionSource>()),
      m_registry(m_environment.MachineStoreFile(), m_environment.UserStoreFile()),
      m_instanceLock(m_environment.lockFolder, install_names::kInstanceLock),
      m_copyBuffer(std::make_unique<std::array<char, kCopyBlock>>()) {}

// Closes what is open but neither undoes nor ends an active run: the caller has to call UndoRun or
// EndRun before the manager goes away.
CInstallManager::~CInstallManager() {
    UninitCom();
    m_rebootList.Close();
    m_installLog.Close();
    CloseRenameList();
    if (m_copyDialogOpen) m_ui.DestroyCopyDialog();
}

void CInstallManager::Warn(uint32_t id, const std::string& text) {
    m_ui.Warn(id, InstallString(install_msg::kProductName), text);
}

bool CInstallManager::Ask(uint32_t id, const std::string& text) {
    return m_ui.Ask(id, InstallString(install_msg::kProductName), text);
}

// ReinstallAdvice looks at whether a run is active, so this has to be called before UndoRun, or
// the text no longer speaks of what the run leaves behind.
void CInstallManager::WarnWithReinstall(uint32_t id, const std::string& path) {
    Warn(id, InstallString(id) + path + ReinstallAdvice());
}

std::string CInstallManager::ReinstallAdvice() const {
    // A run that stops takes back what it wrote: over an earlier installation, that installation is what
    // stays, whole and working; without one, nothing is left. There is nothing faulty to remove either way.
    if (!m_run.active) return InstallString(install_msg::kReinstall);
    return InstallString(m_earlierInstallation ? install_msg::kEarlierInstallationKept
                                               : install_msg::kNothingLeft);
}

void CInstallManager::Log(int kind, const std::string& first, const std::string& second) {
    // The answer is dropped on purpose of the flow: a record added while the log is closed also
    // answers false and simply waits in the pending text.
    if (m_logSwitch) m_installLog.AddRecord(kind, first, second);
}

uint64_t CInstallManager::SelectedBytes() const {
    uint64_t total = 0;
    for (const CComponentDetails& component : m_components)
        if (component.m_selected) total += component.m_size;
    return total;
}

// Without components every index passes, even a negative one; with a list, an index outside it
// counts as not selected.
bool CInstallManager::IsComponentSelected(int32_t index) const {
    if (m_components.empty()) return true;  // no component list: nothing was deselected
    if (index < 0 || size_t(index) >= m_components.size()) return false;
    return m_components[size_t(index)].m_selected;
}

// ---- folders and the system kind

bool CInstallManager::InitDefaultDirs() {
    // The target folder stays empty unless the registry names a program files folder, while
    // m_programFilesFolder falls back to the environment's. A read error is treated like a missing
    // value.
    m_targetFolder.clear();
    m_programFilesFolder = m_environment.ProgramFilesDir();
    std::string value;
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    if (machine->GetString(install_names::kCurrentVersionKey, install_names::kProgramFilesValue, value) ==
            RegistryStatus::Ok &&
        !value.empty()) {
        m_targetFolder = value;
        m_programFilesFolder = value;
    }
    return true;
}

bool CInstallManager::FindSourceDirectory() {
    const std::string& program = m_environment.executable;
    const size_t slash = program.rfind('/');
    if (program.empty() || slash == std::string::npos) return false;
    // Keeps the final slash, as m_sourceFolder promises: "/media/disc/setup" gives "/media/disc/".
    m_sourceFolder = program.substr(0, slash + 1);
    return true;
}

bool CInstallManager::FindSystemDirectory() {
    m_systemFolder = m_environment.SystemDir();
    return true;
}

bool CInstallManager::FindWindowsDirectory() {
    m_windowsFolder = m_environment.WindowsDir();
    return true;
}

bool CInstallManager::DetectWindowsVersion() {
    // Until this has run, m_systemKind is 1, a value for which RestartWindows answers true without
    // a message.
    m_systemKind = m_detectedKind;
    return true;
}

bool CInstallManager::FindDesktopFolders() {
    m_desktopFolder = m_environment.desktop;
    m_userDesktopFolder = m_environment.desktop;
    return true;
}

// Turns the relative name in m_programFolder into a full path below the applications folder. On
// failure the name stays as it was and m_programFolderProblem holds the reason.
bool CInstallManager::CreateProgramFolder() {
    m_programFolderProblem.clear();
    if (!IsSafeProgramFolderName(m_programFolder)) {
        m_programFolderProblem = "\"" + m_programFolder + "\": a folder of " +
                                 m_environment.ProgramsFolder() +
                                 " is named without \"..\", a leading \"/\", a tab or a line break";
        return false;
    }
    const std::string path = JoinPath(m_environment.ProgramsFolder(), m_programFolder);
    if (!CreateDirectoryTree(path)) {
        m_programFolderProblem =
            m_failedWrite +
            (m_failedWriteCause != 0 ? ": " + std::string(std::strerror(m_failedWriteCause)) : "");
        return false;
    }
    // From here on the member holds the full path, so a caller that wants another folder has to
    // set a plain name again first.
    m_programFolder = path;
    return true;
}

// The current folder is only probed, its path is not used; a process without a readable one gets
// its own result code before anything is created.
int CInstallManager::EnsureTargetDirectory() {
    char current[PATH_MAX];
    if (!::getcwd(current, sizeof current)) return TARGET_NO_CURRENT_FOLDER;
    if (m_fileSystem->IsFolder(m_targetFolder)) return TARGET_EXISTS;
    return CreateDirectoryTree(m_targetFolder) ? TARGET_CREATED : TARGET_NOT_CREATED;
}

bool CInstallManager::CreateDirectoryTreeUnlogged(const std::string& folder) {
    // The search starts at 1 to pass over the root slash. "/home/u/app" is tried as "/home",
    // "/home/u" and, once no slash is left, as the whole path; the test for npos comes before the
    // increment, so the search never wraps round to the start.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && !m_fileSystem->IsFolder(part)) {
            if (!m_fileSystem->MakeFolder(part)) {
                NoteWriteFailure(part, errno);
                return false;
            }
            // Only folders made here are noted, parents before children; UndoRun walks the list
            // backwards so that inner folders go first.
            if (m_run.active) m_run.madeFolders.push_back(part);
        }
        if (at == std::string::npos) return true;
    }
}

bool CInstallManager::CreateDirectoryTree(const std::string& folder) {
    if (folder.empty()) return false;
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string prefix = folder.substr(0, at);
        // A prefix ending in a slash is skipped, which covers the root, doubled slashes and a
        // trailing one: "/a//b" is handled as "/a", then "/a/" is passed over, then "/a//b".
        if (!prefix.empty() && prefix.back() != '/' && !m_fileSystem->IsFolder(prefix)) {
            if (!m_fileSystem->MakeFolder(prefix)) {
                NoteWriteFailure(prefix, errno);
                return false;
            }
            if (m_run.active) m_run.madeFolders.push_back(prefix);
            // This kind adds no line of its own; with an open log the call makes pending records
            // reach the file.
            Log(LOGRECORD_FOLDER, prefix);
        }
        if (at == std::string::npos) return true;
    }
}

// ---- version check

bool CInstallManager::CheckInstalledVersion(const std::string&, const std::string&) {
    // Cleared first, so a medium without a readable version file leaves empty texts and not those
    // of an earlier call. Both parameters are ignored.
    m_versionTexts = InstallVersionTexts();
    std::string text;
    if (!ReadWholeFile(FindFileAnyCase(m_sourceFolder, install_names::kVersionFile), text, 1 << 20))
        return false;
    m_versionTexts = SplitVersionText(text);
    return true;
}

// ---- registry

bool CInstallManager::SetRegistryValue(const std::string& root, const std::string& key,
                                       const std::string& name, const std::string& text, bool overwrite) {
    // An unknown root answers false without noting a write failure, so FailedWritePath then does
    // not describe this call.
    RegistryStore* store = m_registry.Find(root);
    if (!store) return false;
    const auto failed = [&] {
        NoteWriteFailure(store->GetPath(), errno);
        return false;
    };
    bool created = false;
    if (store->CreateKey(key, &created) != RegistryStatus::Ok) return failed();
    // Only a key that this call created is logged, so the log does not claim keys that were there
    // before. A new key cannot hold the value yet, so the overwrite question arises only for an
    // existing one.
    if (created) {
        Log(LOGRECORD_REG_KEY, root, key);
    } else if (!overwrite) {
        std::string existing;
        const RegistryStatus present = store->GetString(key, name, existing);
        if (present == RegistryStatus::Error) return failed();
        // The value that was there is kept and is neither logged nor counted, since this
        // installation did not write it.
        if (present == RegistryStatus::Ok) return true;
    }
    if (store->SetString(key, name, text) != RegistryStatus::Ok) return failed();
    // The key's unnamed default value is written, but gets no record and no counter. A named one
    // is counted under its joined path: root "R", key "K\S" and name "V" give "R\K\S\V".
    if (name.empty()) return true;
    Log(LOGRECORD_REG_VALUE, root + "\\" + key, name);
    return IncrementValueCounter(root + "\\" + key + "\\" + name);
}

namespace {

// The DWORD `name` under `key` raised by one (1 when it is missing); false when it cannot be read or
// written. A shared file met for the first time that was already there counts as used twice.
bool RaiseCount(RegistryStore& store, const std::string& key, const std::string& name, bool existingFile) {
    uint32_t count = 0;
    switch (store.GetDword(key, name, count)) {
        case RegistryStatus::Missing:
            count = 1;
            break;
        case RegistryStatus::Ok:
            ++count;
            break;
        case RegistryStatus::Error:
            return false;
    }
    // Also applies to a stored count of 0, which has just become 1. An existing file with a stored
    // count of 3 simply goes to 4.
    if (count == 1 && existingFile) count = 2;
    return store.SetDword(key, name, count) == RegistryStatus::Ok;
}

}  // namespace

// Does not create the key of the counters: where it is missing, nothing is counted and the call
// succeeds. IncrementSharedCount, by contrast, creates its key.
bool CInstallManager::IncrementValueCounter(const std::string& counterName) {
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    // Values are counted once the key of the counters exists.
    const RegistryStatus counters = machine->KeyExists(install_names::kCountersKey);
    if (counters == RegistryStatus::Missing) return true;
    if (counters == RegistryStatus::Ok &&
        RaiseCount(*machine, install_names::kCountersKey, counterName, false))
        return true;
    NoteWriteFailure(machine->GetPath(), errno);
    return false;
}

// The file's path is the value name. With no count stored yet, a new file starts at 1 and one that
// was already there at 2, so that one removal does not bring the count to zero.
bool CInstallManager::IncrementSharedCount(const std::string& path, bool isNew) {
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    if (machine->CreateKey(install_names::kSharedDllsKey) == RegistryStatus::Ok &&
        RaiseCount(*machine, install_names::kSharedDllsKey, path, !isNew))
        return true;
    NoteWriteFailure(machine->GetPath(), errno);
    return false;
}

// ---- shortcuts

bool CInstallManager::InitCom() {
    // Only sets the flag that CreateShortcut requires; without this call every shortcut is
    // refused.
    m_comInitialised = true;
    return true;
}

void CInstallManager::UninitCom() {
    m_comInitialised = false;
}

// Builds the text of a desktop entry, a link for a document or an application for the rest, and
// writes, logs and counts it. The icon index is ignored. A refusal because of the flag or a
// missing target notes no write failure.
bool CInstallManager::CreateShortcut(const std::string& target, const std::string& arguments,
                                     const std::string& linkPath, const std::string& workingFolder,
                                     const std::string& iconPath, int, const std::string& mimeTypes) {
    if (!m_comInitialised) return false;
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) != 0) return false;
    std::string path = linkPath;
    // "Tool.lnk" becomes "Tool" and then "Tool.desktop"; a path that already contains ".desktop"
    // gets no second ending.
    if (EndsWithNoCase(path, ".lnk")) path.resize(path.size() - 4);
    if (!ContainsNoCase(path, ".desktop")) path += ".desktop";

    std::string name = BaseName(path);
    // Cuts the eight characters of ".desktop" from the shown name. The minimum keeps the
    // subtraction from wrapping below zero when ".desktop" was found in a folder's name and the
    // file name is shorter than that.
    name.resize(name.size() - std::min(name.size(), std::string(".desktop").size()));
    // A document (a name with an extension that is not a program) opens through its URL.
    const std::string targetName = BaseName(target);
    // Both conditions count: "guide.pdf" without execute permission is a document, while a name
    // without a dot is treated as a program whatever its permissions.
    const bool document = targetName.find('.') != std::string::npos && ::access(target.c_str(), X_OK) != 0;

    std::string entry = "[Desktop Entry]\nVersion=1.0\n";
    entry += "Name=" + EscapeDesktopValue(name) + "\n";
    if (document) {
        // A link entry takes no arguments, working folder or document types; those parameters only
        // matter for the application branch.
        entry += "Type=Link\nURL=" + EscapeDesktopValue(FileUrl(target)) + "\n";
    } else {
        // Two layers of escaping apply: each argument is quoted for the Exec command line here,
        // then the whole line is escaped as a desktop entry value below. The order must not be
        // swapped.
        std::string exec = QuoteExecArgument(target);
        size_t from = 0;
        while (from < arguments.size()) {
            const size_t blank = arguments.find(' ', from);
            const size_t end = blank == std::string::npos ? arguments.size() : blank;
            const std::string argument = arguments.substr(from, end - from);
            // Field codes are added bare, because the desktop entry format does not define their
            // expansion inside quotes.
            const bool fieldCode =
                argument == "%f" || argument == "%F" || argument == "%u" || argument == "%U";
            // Two blanks in a row give an empty piece, which is dropped. Splitting knows no
            // quotes, so one argument cannot contain a blank.
            if (end > from) exec += " " + (fieldCode ? argument : QuoteExecArgument(argument));
            from = end + 1;
        }
        entry += "Type=Application\nExec=" + EscapeDesktopValue(exec) + "\n";
        if (!workingFolder.empty()) entry += "Path=" + EscapeDesktopValue(workingFolder) + "\n";
        entry += "Terminal=false\n";
        if (!mimeTypes.empty()) entry += "MimeType=" + EscapeDesktopValue(mimeTypes) + "\n";
    }
    if (!iconPath.empty()) entry += "Icon=" + EscapeDesktopValue(iconPath) + "\n";
    if (!WriteWholeFile(path, entry, 0755)) return false;
    // The identity is taken from the file on disk, so it can only be formed after the entry has
    // been written.
    Log(LOGRECORD_FILE, path, CInstallLog::FileIdentity(path));
    return IncrementSharedCount(path, true);
}

// ---- uninstaller and Regwell

bool CInstallManager::CopyPlainFile(const std::string& source, const std::string& target) {
    m_fileSystem->MakeWritable(target);
    // The copy leaves its errno in m_copyError, which is passed on because errno itself may have
    // changed since.
    if (CopyThroughBuffer(source, target, false) == CopyEnd::Copied) return true;
    NoteWriteFailure(target, m_copyError);
    return false;
}

// Writes a hidden neighbour and renames it over the target, so a failure at any step leaves the
// earlier file whole. Its state is saved first for UndoRun.
bool CInstallManager::WriteWholeFile(const std::string& path, const std::string& text, mode_t mode) {
    SaveBeforeChange(path);
    InstallFileSystem& files = *m_fileSystem;
    // For "/d/list.txt" this is "/d/.list.txt.partial". It lies in the same folder because a
    // rename cannot cross file systems.
    const std::string temporary = JoinPath(ParentFolder(path), "." + BaseName(path) + ".partial");
    const int fd = files.Create(temporary, mode);
    if (fd < 0) {
        NoteWriteFailure(path, errno);
        return false;
    }
    int cause = 0;
    size_t done = 0;
    while (cause == 0 && done < text.size()) {
        const ssize_t wrote = files.Write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk.
        if (wrote <= 0)
            cause = wrote < 0 ? errno : ENOSPC;
        else
            done += size_t(wrote);
    }
    // The file is closed even after a failed write, and the first cause is kept. An error on
    // closing counts too, since some file systems report a lost write only then.
    if (!files.Close(fd) && cause == 0) cause = errno != 0 ? errno : EIO;
    // The mode given on creation is narrowed by the umask; chmod sets the exact bits before the
    // file appears under its final name.
    if (cause == 0 && ::chmod(temporary.c_str(), mode) != 0) cause = errno;
    if (cause == 0 && !files.Rename(temporary, path)) cause = errno != 0 ? errno : EIO;
    if (cause == 0) return true;
    files.Remove(temporary);
    NoteWriteFailure(path, cause);
    return false;
}

bool CInstallManager::CopyUninstaller(const std::string& folder) {
    const std::string into = FolderOrTarget(folder, m_targetFolder);
    const std::string uninstaller = JoinPath(into, install_names::kUninstallProgram);
    if (!CopyPlainFile(FindFileAnyCase(m_sourceFolder, install_names::kUninstallProgram), uninstaller) ||
        !m_fileSystem->MakeWritable(uninstaller))
        return false;
    const std::string cleanUp = JoinPath(into, install_names::kCleanUpProgram);
    // The clean-up program is optional: when its copy fails, the failure is noted but the step
    // still succeeds.
    if (CopyPlainFile(FindFileAnyCase(m_sourceFolder, install_names::kCleanUpProgram), cleanUp))
        m_fileSystem->MakeWritable(cleanUp);
    return true;
}

bool CInstallManager::InstallRegwell(const std::string& folder) {
    const std::string into = FolderOrTarget(folder, m_targetFolder);
    const std::string regwell = JoinPath(into, install_names::kRegwellProgram);
    if (!CopyPlainFile(FindFileAnyCase(m_sourceFolder, install_names::kRegwellProgram), regwell))
        return false;
    m_fileSystem->MakeWritable(regwell);
    Log(LOGRECORD_FILE, regwell, CInstallLog::FileIdentity(regwell));
    if (!IncrementSharedCount(regwell, true)) return false;
    // The remaining steps arrange for Regwell to start with the control list at the next login,
    // which is needed only when a restart is.
    if (!m_restartNeeded) return true;

    const std::string rebootList = JoinPath(into, install_names::kRebootList);
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    if (machine->CreateKey(install_names::kRunKey) != RegistryStatus::Ok ||
        machine->SetString(install_names::kRunKey, install_names::kRunValueName,
                           regwell + " " + rebootList) != RegistryStatus::Ok) {
        NoteWriteFailure(machine->GetPath(), errno);
        return false;
    }
    return WriteAutostartEntry(regwell, rebootList);
}

bool CInstallManager::WriteAutostartEntry(const std::string& regwell, const std::string& rebootList) {
    const std::string folder = m_environment.AutostartFolder();
    // The folders made for the entry are recorded, so that the uninstaller takes them back when they are
    // empty, and only them (an autostart folder that was there stays).
    std::vector<std::string> made;
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        // The missing folders are collected before any is made, since afterwards they could not be
        // told from those that were there.
        if (!m_fileSystem->IsFolder(part)) made.push_back(part);
        if (at == std::string::npos) break;
    }
    if (!CreateDirectoryTreeUnlogged(folder)) return false;
    // Logged only once the whole path exists, parents first. If making it fails, no such record is
    // written, and UndoRun still knows the folders that were made.
    for (const std::string& part : made) Log(LOGRECORD_MADE_FOLDER, part);
    std::string exec;
    // Regwell finds the store by the root: named when it was chosen, and always for a system-wide
    // installation, whose entry starts Regwell in any user's session, where the default root is that user's.
    if (!m_environment.rootIsDefault || m_environment.systemWide)
        exec = "env " +
               QuoteExecArgument(std::string(install_names::kRootVariable) + "=" + m_environment.root) + " ";
    exec += QuoteExecArgument(regwell) + " " + QuoteExecArgument(rebootList);
    const std::string text = "[Desktop Entry]\nVersion=1.0\nType=Application\nName=" +
                             EscapeDesktopValue(InstallString(install_msg::kProductName)) +
                             " Regwell\nExec=" + EscapeDesktopValue(exec) +
                             "\nNoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The entry is logged before it is written: the uninstaller looks for it in the folder the log names,
    // not in the one of whoever removes the installation (another user, or the user with other variables),
    // and a run stopped while it is written leaves no hidden temporary file the uninstaller does not know.
    const std::string entry = JoinPath(folder, install_names::kAutostartEntry);
    Log(LOGRECORD_COPY_STARTED, entry);
    return WriteWholeFile(entry, text, 0644);
}

bool CInstallManager::RestartWindows() {
    // For kind 1 there is no message. Other kinds get the request to log in again and the answer
    // false, which here does not mean that a write failed.
    if (m_systemKind == 1) return true;
    Warn(install_msg::kLogInAgain, InstallString(install_msg::kLogInAgain));
    return false;
}

// ---- the log writers

bool CInstallManager::OpenInstallLog(const std::string& folder) {
    if (m_installLog.IsOpen()) return true;
    const std::string into = FolderOrTarget(folder, m_targetFolder);
    m_installLog.SetFolder(into);
    // Has to precede Open, which creates the log or appends to it; afterwards the earlier bytes
    // could no longer be saved. The lookup finds an existing log spelled in another case.
    SaveBeforeChange(FindFileAnyCase(into, install_names::kInstallLog));
    if (m_installLog.Open()) return true;
    NoteWriteFailure(JoinPath(into, install_names::kInstallLog), errno);
    return false;
}

bool CInstallManager::CloseInstallLog() {
    // Without a log (the user chose to go on without one) there is nothing to close. Records that could not
    // be written (a full disk) are still pending: the log would not list them.
    const std::string path = m_installLog.GetPath();
    if (path.empty()) return true;
    // Looked at before closing: text left over means that the last write failed. As its errno is
    // long gone, a full disk is given as the cause.
    const bool complete = CInstallLog::PendingText().empty();
    if (m_installLog.Close() && complete) return true;
    NoteWriteFailure(path, complete ? errno : ENOSPC);
    return false;
}

bool CInstallManager::OpenRebootList(const std::string& folder) {
    if (m_rebootList.IsOpen()) return true;
    const std::string into = FolderOrTarget(folder, m_targetFolder);
    m_rebootList.SetFolder(into);
    // Open empties an existing list, so its bytes have to be saved first.
    SaveBeforeChange(FindFileAnyCase(into, install_names::kRebootList));
    if (m_rebootList.Open()) return true;
    NoteWriteFailure(JoinPath(into, install_names::kRebootList), errno);
    return false;
}

bool CInstallManager::CloseRebootList() {
    const std::string path = m_rebootList.GetPath();
    if (m_rebootList.Close()) return true;
    NoteWriteFailure(path, errno);
    return false;
}

// ---- the run's changes

void CInstallManager::BeginRun() {
    // Forgets the records of an earlier run without undoing it, so that run must already have
    // ended through EndRun or UndoRun.
    m_run = RunChanges();
    // Set before the calls below, because SaveBeforeChange does nothing while no run is active.
    m_run.active = true;
    m_failedWrite.clear();
    m_failedWriteCause = 0;
    // The stores are rewritten whole by every change: their bytes before the run are what UndoRun puts back.
    for (const std::string& store : {m_environment.MachineStoreFile(), m_environment.UserStoreFile()}) {
        SaveBeforeChange(store);
        SaveBeforeChange(store + ".lock");
    }
    SaveBeforeChange(m_environment.PendingRenamesFile());
}

// The first call for a path wins, so the saved bytes are those from before the run even when the
// file is changed several times. Files the run made are skipped, as UndoRun removes them anyway.
void CInstallManager::SaveBeforeChange(const std::string& path) {
    if (!m_run.active || path.empty()) return;
    for (const SavedFile& saved : m_run.saved)
        if (saved.path == path) return;
    for (const std::string& made : m_run.made)
        if (made == path) return;
    SavedFile saved;
    saved.path = path;
    struct stat info {};
    // When lstat fails the file is recorded without bytes, which tells UndoRun to remove whatever
    // is there later.
    if (::lstat(path.c_str(), &info) == 0) {
        std::string bytes;
        if (S_ISREG(info.st_mode) && ReadWholeFile(path, bytes))
            saved.bytes = std::move(bytes);
        else
            return;  // not a file the run can put back: left alone
    }
    // Finds the nearest folder that exists now. For "/r/a/b/f" with only "/r" present it is "/r",
    // and UndoRun may later remove "/r/a/b" and "/r/a" but stops there.
    std::string folder = ParentFolder(path);
    while (!folder.empty() && !m_fileSystem->IsFolder(folder)) folder = ParentFolder(folder);
    saved.existingFolder = folder;
    m_run.saved.push_back(std::move(saved));
}

void CInstallManager::NoteWriteFailure(const std::string& path, int cause) {
    m_failedWrite = path;
    m_failedWriteCause = cause;
}

// Has to be shown before UndoRun or EndRun, because ReinstallAdvice words its text by the active
// run.
void CInstallManager::WarnWriteFailed() {
    const std::string cause = m_failedWriteCause != 0 ? std::strerror(m_failedWriteCause) : std::string();
    Warn(install_msg::kCannotWrite, InstallString(install_msg::kCannotWrite) + m_failedWrite +
                                        ReinstallAdvice() +
                                        (cause.empty() ? std::string() : "\r\n\r\n" + cause));
}

// Puts files back before it removes folders, since a folder can only go once it is empty. Single
// failures are passed over, so that the rest is still taken back.
void CInstallManager::UndoRun() {
    if (!m_run.active) return;
    InstallFileSystem& files = *m_fileSystem;
    m_installLog.Close();
    m_rebootList.Close();
    // The pending text is shared by the process; records of the abandoned run would otherwise be
    // written into the next log.
    CInstallLog::DiscardPendingText();
    // The rename puts the earlier file over the new one, so the target is not missing in between.
    for (auto it = m_run.replaced.rbegin(); it != m_run.replaced.rend(); ++it)
        files.Rename(it->second, it->first);
    for (auto it = m_run.made.rbegin(); it != m_run.made.rend(); ++it) files.Remove(*it);
    for (auto it = m_run.saved.rbegin(); it != m_run.saved.rend(); ++it) {
        std::string now;
        const bool present = ReadWholeFile(it->path, now);
        if (!it->bytes) {
            // The extra test catches what cannot be read as a file but is still there, such as a
            // dangling link.
            if (present || Exists(it->path)) files.Remove(it->path);
        } else if (!present || now != *it->bytes) {
            PutBack(it->path, *it->bytes);
        }
    }
    // Only folders left empty go (a folder can hold what was there before only if it was not made here).
    for (auto it = m_run.madeFolders.rbegin(); it != m_run.madeFolders.rend(); ++it) ::rmdir(it->c_str());
    // Covers folders that came into being for a file that was missing before but are not in
    // madeFolders. It climbs from the file's folder and stops at the first one that cannot be
    // removed or at the folder that existed.
    for (auto it = m_run.saved.rbegin(); it != m_run.saved.rend(); ++it) {
        if (it->bytes) continue;
        for (std::string folder = ParentFolder(it->path);
             folder.size() > it->existingFolder.size() && ::rmdir(folder.c_str()) == 0;
             folder = ParentFolder(folder)) {
        }
    }
    // Clears the active flag as well, so a second call does nothing.
    m_run = RunChanges();
}

// Makes the run final: the hidden earlier files are deleted, and nothing can be taken back
// afterwards. The logs are not closed here.
void CInstallManager::EndRun() {
    for (const auto& [target, earlier] : m_run.replaced) m_fileSystem->Remove(earlier);
    m_run = RunChanges();
}

std::vector<std::pair<std::string, uint64_t>> CInstallManager::OtherWrites(
    const std::vector<std::pair<std::string, std::string>>&) {
    std::vector<std::pair<std::string, uint64_t>> writes;
    // A file that cannot be found counts as zero bytes, so a missing helper program does not stop
    // the estimate.
    const auto sizeOf = [](const std::string& path) -> uint64_t {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
    };
    for (const char* program :
         {install_names::kUninstallProgram, install_names::kCleanUpProgram, install_names::kRegwellProgram})
        writes.emplace_back(JoinPath(m_targetFolder, program),
                            sizeOf(FindFileAnyCase(m_sourceFolder, program)));
    // The log and the control list grow by a line or a record per file; the store is rewritten beside
    // itself with a count per file.
    constexpr uint64_t kListRoom = 256 * 1024;
    writes.emplace_back(JoinPath(m_targetFolder, install_names::kInstallLog), kListRoom);
    writes.emplace_back(JoinPath(m_targetFolder, install_names::kRebootList), kListRoom);
    // (the store as it was before the run: the figure does not change with what the run wrote into it)
    const std::string store = m_environment.MachineStoreFile();
    bool existed = false;
    uint64_t storeSize = 0;
    if (!StateBeforeRun(store, existed, storeSize)) storeSize = sizeOf(store);
    // Room for the old and the new store side by side, plus growth: a store of 100,000 bytes asks
    // for 200,000 + 262,144 = 462,144 bytes.
    writes.emplace_back(store, 2 * storeSize + kListRoom);
    return writes;
}
