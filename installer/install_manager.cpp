#include "installer/install_manager.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

// Writes a small text file whole (through a temporary file and a rename).
bool WriteTextFile(const std::string& path, const std::string& text, mode_t mode) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::chmod(temporary.c_str(), mode) == 0;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Makes the folder and those above it (nothing logged: places of the desktop, not of the installation).
bool MakeFolders(InstallFileSystem& files, const std::string& folder) {
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && !files.IsFolder(part) && !files.MakeFolder(part)) return false;
        if (at == std::string::npos) return true;
    }
}

}  // namespace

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

void CInstallManager::WarnWithReinstall(uint32_t id, const std::string& path) {
    Warn(id, InstallString(id) + path + ReinstallAdvice());
}

std::string CInstallManager::ReinstallAdvice() const {
    // A copy phase that stops takes back what it copied: over an earlier installation, that installation
    // is what stays, whole and working, and there is nothing faulty to remove.
    if (m_phase.active && m_earlierInstallation) return InstallString(install_msg::kEarlierInstallationKept);
    return InstallString(install_msg::kReinstall);
}

void CInstallManager::Log(int kind, const std::string& first, const std::string& second) {
    if (m_logSwitch) m_installLog.AddRecord(kind, first, second);
}

uint64_t CInstallManager::SelectedBytes() const {
    uint64_t total = 0;
    for (const CComponentDetails& component : m_components)
        if (component.m_selected) total += component.m_size;
    return total;
}

bool CInstallManager::IsComponentSelected(int32_t index) const {
    if (m_components.empty()) return true;  // no component list: nothing was deselected
    if (index < 0 || size_t(index) >= m_components.size()) return false;
    return m_components[size_t(index)].m_selected;
}

// ---- folders and the system kind

bool CInstallManager::InitDefaultDirs() {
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
    m_systemKind = m_detectedKind;
    return true;
}

bool CInstallManager::FindDesktopFolders() {
    m_desktopFolder = m_environment.desktop;
    m_userDesktopFolder = m_environment.desktop;
    return true;
}

bool CInstallManager::CreateProgramFolder() {
    if (!IsSafeProgramFolderName(m_programFolder)) return false;
    const std::string path = JoinPath(m_environment.ProgramsFolder(), m_programFolder);
    if (!CreateDirectoryTree(path)) return false;
    m_programFolder = path;
    return true;
}

int CInstallManager::EnsureTargetDirectory() {
    char current[PATH_MAX];
    if (!::getcwd(current, sizeof current)) return TARGET_NO_CURRENT_FOLDER;
    if (m_fileSystem->IsFolder(m_targetFolder)) return TARGET_EXISTS;
    return CreateDirectoryTree(m_targetFolder) ? TARGET_CREATED : TARGET_NOT_CREATED;
}

bool CInstallManager::CreateDirectoryTreeUnlogged(const std::string& folder) {
    return MakeFolders(*m_fileSystem, folder);
}

bool CInstallManager::CreateDirectoryTree(const std::string& folder) {
    if (folder.empty()) return false;
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string prefix = folder.substr(0, at);
        if (!prefix.empty() && prefix.back() != '/' && !m_fileSystem->IsFolder(prefix)) {
            if (!m_fileSystem->MakeFolder(prefix)) return false;
            if (m_phase.active) m_phase.madeFolders.push_back(prefix);
            Log(LOGRECORD_FOLDER, prefix);
        }
        if (at == std::string::npos) return true;
    }
}

// ---- version check

bool CInstallManager::CheckInstalledVersion(const std::string&, const std::string&) {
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
    RegistryStore* store = m_registry.Find(root);
    if (!store) return false;
    bool created = false;
    if (store->CreateKey(key, &created) != RegistryStatus::Ok) return false;
    if (created) {
        Log(LOGRECORD_REG_KEY, root, key);
    } else if (!overwrite) {
        std::string existing;
        if (store->GetString(key, name, existing) != RegistryStatus::Missing) return true;
    }
    const bool written = store->SetString(key, name, text) == RegistryStatus::Ok;
    if (name.empty()) return written;
    Log(LOGRECORD_REG_VALUE, root + "\\" + key, name);
    IncrementValueCounter(root + "\\" + key + "\\" + name);
    return written;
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
    if (count == 1 && existingFile) count = 2;
    return store.SetDword(key, name, count) == RegistryStatus::Ok;
}

}  // namespace

bool CInstallManager::IncrementValueCounter(const std::string& counterName) {
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    if (machine->KeyExists(install_names::kCountersKey) != RegistryStatus::Ok) return false;
    return RaiseCount(*machine, install_names::kCountersKey, counterName, false);
}

bool CInstallManager::IncrementSharedCount(const std::string& path, bool isNew) {
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    if (machine->CreateKey(install_names::kSharedDllsKey) != RegistryStatus::Ok) return false;
    return RaiseCount(*machine, install_names::kSharedDllsKey, path, !isNew);
}

// ---- shortcuts

bool CInstallManager::InitCom() {
    m_comInitialised = true;
    return true;
}

void CInstallManager::UninitCom() {
    m_comInitialised = false;
}

bool CInstallManager::CreateShortcut(const std::string& target, const std::string& arguments,
                                     const std::string& linkPath, const std::string& workingFolder,
                                     const std::string& iconPath, int, const std::string& mimeTypes) {
    if (!m_comInitialised) return false;
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) != 0) return false;
    std::string path = linkPath;
    if (EndsWithNoCase(path, ".lnk")) path.resize(path.size() - 4);
    if (!ContainsNoCase(path, ".desktop")) path += ".desktop";

    std::string name = BaseName(path);
    name.resize(name.size() - std::min(name.size(), std::string(".desktop").size()));
    // A document (a name with an extension that is not a program) opens through its URL.
    const std::string targetName = BaseName(target);
    const bool document = targetName.find('.') != std::string::npos && ::access(target.c_str(), X_OK) != 0;

    std::string entry = "[Desktop Entry]\nVersion=1.0\n";
    entry += "Name=" + EscapeDesktopValue(name) + "\n";
    if (document) {
        entry += "Type=Link\nURL=" + EscapeDesktopValue(FileUrl(target)) + "\n";
    } else {
        std::string exec = QuoteExecArgument(target);
        size_t from = 0;
        while (from < arguments.size()) {
            const size_t blank = arguments.find(' ', from);
            const size_t end = blank == std::string::npos ? arguments.size() : blank;
            const std::string argument = arguments.substr(from, end - from);
            const bool fieldCode = argument == "%f" || argument == "%F" || argument == "%u" || argument == "%U";
            if (end > from) exec += " " + (fieldCode ? argument : QuoteExecArgument(argument));
            from = end + 1;
        }
        entry += "Type=Application\nExec=" + EscapeDesktopValue(exec) + "\n";
        if (!workingFolder.empty()) entry += "Path=" + EscapeDesktopValue(workingFolder) + "\n";
        entry += "Terminal=false\n";
        if (!mimeTypes.empty()) entry += "MimeType=" + EscapeDesktopValue(mimeTypes) + "\n";
    }
    if (!iconPath.empty()) entry += "Icon=" + EscapeDesktopValue(iconPath) + "\n";
    if (!WriteTextFile(path, entry, 0755)) return false;
    Log(LOGRECORD_FILE, path);
    IncrementSharedCount(path, true);
    return true;
}

// ---- uninstaller and Regwell

bool CInstallManager::CopyPlainFile(const std::string& source, const std::string& target) {
    m_fileSystem->MakeWritable(target);
    return CopyThroughBuffer(source, target, false) == CopyEnd::Copied;
}

bool CInstallManager::CopyUninstaller(const std::string& folder) {
    const std::string into = FolderOrTarget(folder, m_targetFolder);
    const std::string uninstaller = JoinPath(into, install_names::kUninstallProgram);
    if (!CopyPlainFile(FindFileAnyCase(m_sourceFolder, install_names::kUninstallProgram), uninstaller) ||
        !m_fileSystem->MakeWritable(uninstaller))
        return false;
    const std::string cleanUp = JoinPath(into, install_names::kCleanUpProgram);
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
    Log(LOGRECORD_FILE, regwell);
    IncrementSharedCount(regwell, true);
    if (!m_restartNeeded) return true;

    const std::string rebootList = JoinPath(into, install_names::kRebootList);
    RegistryStore* machine = m_registry.Find(install_names::kLocalMachine);
    const bool written = machine->CreateKey(install_names::kRunKey) == RegistryStatus::Ok &&
                         machine->SetString(install_names::kRunKey, install_names::kRunValueName,
                                            regwell + " " + rebootList) == RegistryStatus::Ok;
    return WriteAutostartEntry(regwell, rebootList) && written;
}

bool CInstallManager::WriteAutostartEntry(const std::string& regwell, const std::string& rebootList) {
    const std::string folder = m_environment.AutostartFolder();
    if (!MakeFolders(*m_fileSystem, folder)) return false;
    std::string exec;
    if (!m_environment.rootIsDefault)
        exec = "env " +
               QuoteExecArgument(std::string(install_names::kRootVariable) + "=" + m_environment.root) + " ";
    exec += QuoteExecArgument(regwell) + " " + QuoteExecArgument(rebootList);
    const std::string entry = "[Desktop Entry]\nVersion=1.0\nType=Application\nName=" +
                              EscapeDesktopValue(InstallString(install_msg::kProductName)) +
                              " Regwell\nExec=" + EscapeDesktopValue(exec) +
                              "\nNoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return WriteTextFile(JoinPath(folder, install_names::kAutostartEntry), entry, 0644);
}

bool CInstallManager::RestartWindows() {
    if (m_systemKind == 1) return true;
    Warn(install_msg::kLogInAgain, InstallString(install_msg::kLogInAgain));
    return false;
}

// ---- the log writers

bool CInstallManager::OpenInstallLog(const std::string& folder) {
    if (!m_installLog.IsOpen()) m_installLog.SetFolder(FolderOrTarget(folder, m_targetFolder));
    return m_installLog.Open();
}

bool CInstallManager::CloseInstallLog() {
    return m_installLog.Close();
}

bool CInstallManager::OpenRebootList(const std::string& folder) {
    if (!m_rebootList.IsOpen()) m_rebootList.SetFolder(FolderOrTarget(folder, m_targetFolder));
    return m_rebootList.Open();
}

bool CInstallManager::CloseRebootList() {
    return m_rebootList.Close();
}
