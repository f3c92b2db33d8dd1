// CInstallManager: the engine of one installation. It holds the folders, the system kind, the components
// and totals, the log writers and the copy buffer, and offers the steps a product's installation sequence
// is built from: the folders, the copy phase over "FilesList.dat" with the single-file engine, the version
// check against "Version.txt", registry values with their counters, shared-file counts, shortcuts, the
// copies of the uninstaller and of Regwell with its autostart entry, and the request to log in again.
//
// Everything goes under the install root of its InstallEnvironment: the file list's system folders are
// mapped below it, the registry is a RegistryStore, shortcuts are desktop entries, files waiting for
// replacement are listed in a pending-rename file that Regwell applies. The user is reached only through
// InstallerUi. Single-threaded: one manager per installation, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installer/description_files.h"
#include "installer/install_log.h"
#include "installer/install_platform.h"
#include "installer/installer_ui.h"
#include "installer/registry_store.h"

// One installable component: its size in bytes and whether the user selected it.
struct CComponentDetails {
    std::string m_name;
    uint32_t m_size = 0;
    bool m_selected = true;
    // The second and third texts of its "TREEINFO.DAT" line (the first is the name).
    std::string m_description;
    std::string m_identifier;
};

// Results of EnsureTargetDirectory.
enum : int {
    TARGET_EXISTS = 32,
    TARGET_CREATED = 33,
    TARGET_NO_CURRENT_FOLDER = 34,
    TARGET_NOT_CREATED = 35,
};

// The system kind of the file list's records: this system installs the records for "NT".
inline constexpr uint32_t kThisSystemKind = 8;

class CInstallManager {
public:
    // The copy buffer's size: every file is copied in blocks of this many bytes through one buffer.
    static constexpr size_t kCopyBlock = 65536;

    // Takes the single-instance lock "OrvInst"; `fileSystem` and `versions` replace the system's layers
    // (null: the system's own).
    CInstallManager(InstallerUi& ui, std::string productName, InstallEnvironment environment,
                    std::shared_ptr<InstallFileSystem> fileSystem = nullptr,
                    std::shared_ptr<VersionSource> versions = nullptr);
    virtual ~CInstallManager();
    CInstallManager(const CInstallManager&) = delete;
    CInstallManager& operator=(const CInstallManager&) = delete;

    // The code of the lock's creation: 183 when another installer runs.
    int GetInstanceError() const { return m_instanceLock.GetErrorCode(); }
    const std::string& GetInstanceLockPath() const { return m_instanceLock.GetPath(); }

    // ---- folders and the system kind
    virtual bool InitDefaultDirs();
    bool FindSourceDirectory();
    bool FindSystemDirectory();
    bool FindWindowsDirectory();
    // The system kind (kThisSystemKind unless a test set another with SetSystemKind).
    bool DetectWindowsVersion();
    bool FindDesktopFolders();
    // The program folder below the applications folder; false for a name that would leave it or that the
    // log cannot carry, or a folder that cannot be made (ProgramFolderProblem says which and why).
    bool CreateProgramFolder();
    const std::string& ProgramFolderProblem() const { return m_programFolderProblem; }
    int EnsureTargetDirectory();
    // Creates every missing folder of the path (a "/" path); each created folder is logged as kind 2.
    bool CreateDirectoryTree(const std::string& folder);

    // ---- copy phase and version check
    virtual bool LoadFileList();
    // Reads the medium's file list whole into `records` and checks it; false, with the message shown (unless
    // `quiet`), when it cannot be read, holds a line that is not a list's or names no file.
    bool ReadFileList(std::vector<CFileInfo>& records, bool quiet = false);
    // The bytes the installation needs into the current target, as the free-space check of the copy phase
    // counts them (the files in whole blocks, less what they replace, room for the largest replacement, and
    // what the run writes besides them), added over the file systems; the components' sizes when the file
    // list cannot be read. The target page shows it.
    uint64_t RequiredBytes();
    virtual bool CheckInstalledVersion(const std::string& productKey, const std::string& valueName);

    // ---- the single-file engine
    bool InstallFileRecord(const CFileInfo& record);
    bool CopyFileWithMessage(const std::string& source, const std::string& target);
    bool CopyFileData(const std::string& source, const std::string& target);
    bool ReplaceAtRestart(const std::string& target, const std::string& waitingCopy);
    bool OpenRenameList();
    bool CloseRenameList();

    // ---- registry, shared counts, shortcuts, Regwell, restart
    bool SetRegistryValue(const std::string& root, const std::string& key, const std::string& name,
                          const std::string& text, bool overwrite);
    bool IncrementValueCounter(const std::string& counterName);
    bool IncrementSharedCount(const std::string& path, bool isNew);
    bool InitCom();
    void UninitCom();
    // A desktop entry for `target`, which must exist (a shortcut that would open nothing is not made).
    // `arguments` are blank-separated; a field code ("%f", "%F", "%u", "%U") among them passes the files the
    // entry is opened with. `mimeTypes` ("type;type;") are the document types the entry opens.
    bool CreateShortcut(const std::string& target, const std::string& arguments, const std::string& linkPath,
                        const std::string& workingFolder, const std::string& iconPath, int iconIndex,
                        const std::string& mimeTypes = {});
    bool CopyUninstaller(const std::string& folder);
    bool InstallRegwell(const std::string& folder);
    bool RestartWindows();

    // ---- the run's changes
    // From BeginRun on, everything the manager writes is recorded (files and folders made, files replaced,
    // files changed in place with their earlier bytes, the registry stores as they were) until EndRun keeps
    // it or UndoRun takes it back, last change first, leaving the machine as it was before the run. The copy
    // phase outside a run is such a run of its own.
    void BeginRun();
    void UndoRun();
    void EndRun();
    bool RunActive() const { return m_run.active; }
    // The last write of the run that failed: its file and the system's reason; "" when none failed.
    const std::string& FailedWritePath() const { return m_failedWrite; }
    // The warning naming the failed write, its cause and what became of an earlier installation.
    void WarnWriteFailed();

    // ---- the log writers
    bool OpenInstallLog(const std::string& folder);
    bool CloseInstallLog();
    bool OpenRebootList(const std::string& folder);
    bool CloseRebootList();

    // ---- the pure operations of the product
    virtual bool BuildComponentTree() = 0;
    // Both false when a write failed (FailedWritePath names it).
    virtual bool CreateShortcuts() = 0;
    virtual bool WriteProductRegistry() = 0;
    virtual bool Install() = 0;

    // ---- fields the product sequence and tests read and set
    const std::string& GetProductName() const { return m_productName; }
    const InstallEnvironment& GetEnvironment() const { return m_environment; }
    std::string m_targetFolder;
    std::string m_systemFolder;
    std::string m_windowsFolder;
    std::string m_sourceFolder;  // ends with "/"
    std::string m_programFolder;
    std::string m_desktopFolder;
    std::string m_userDesktopFolder;
    std::string m_programFilesFolder;
    bool m_renamesPending = false;
    bool m_desktopShortcuts = true;
    std::vector<CComponentDetails> m_components;
    bool m_cancelRequest = false;
    uint64_t m_totalBytes = 0;
    uint64_t m_processedBytes = 0;
    uint32_t m_systemKind = 1;
    bool m_restartNeeded = false;
    bool m_earlierInstallation = false;  // the target folder held an installation's log before this run
    bool m_comInitialised = false;
    bool m_logSwitch = true;
    InstallVersionTexts m_versionTexts;

    // The system kind DetectWindowsVersion gives (tests install other kinds' records).
    void SetSystemKind(uint32_t kind) { m_detectedKind = kind; }
    // The millisecond clock of the per-file bar (the system's steady clock by default).
    void SetTickSource(std::function<uint64_t()> ticks) { m_ticks = std::move(ticks); }
    // Whether a target is protected and never replaced (nothing is by default).
    void SetProtection(ProtectionPredicate predicate) { m_isProtected = std::move(predicate); }

    CInstallLog& GetInstallLog() { return m_installLog; }
    CRebootList& GetRebootList() { return m_rebootList; }
    RegistryStores& GetRegistry() { return m_registry; }
    InstallerUi& GetUi() { return m_ui; }
    InstallFileSystem& GetFileSystem() { return *m_fileSystem; }
    VersionSource& GetVersions() { return *m_versions; }

protected:
    // The reader of the medium's file list (the product adds macros of its own).
    virtual std::unique_ptr<CFileList> CreateFileList() { return std::make_unique<CFileList>(); }
    // Sum of the selected components' sizes.
    uint64_t SelectedBytes() const;
    // A warning box captioned with the product name.
    void Warn(uint32_t id, const std::string& text);
    bool Ask(uint32_t id, const std::string& text);
    // The warning "<message id><path>" + message 60.
    void WarnWithReinstall(uint32_t id, const std::string& path);
    // The text that ends a copy failure's message: remove and reinstall, or, when the failure is taken back
    // over an earlier installation, that the earlier installation is kept.
    std::string ReinstallAdvice() const;
    // Logs a record while the log switch is on.
    void Log(int kind, const std::string& first, const std::string& second = {});
    // Makes the folder and those above it without logging them (places of the desktop).
    bool CreateDirectoryTreeUnlogged(const std::string& folder);
    // Copies a file without progress (the uninstaller, Regwell), replacing the target and keeping the
    // source's permission bits; a failure is noted as the run's failed write.
    bool CopyPlainFile(const std::string& source, const std::string& target);
    // Writes a small text file whole through the file-system layer (a temporary file renamed into place);
    // a failure is noted as the run's failed write.
    bool WriteWholeFile(const std::string& path, const std::string& text, mode_t mode);
    // Records the file's present state (its bytes, or that it is missing) before the run changes it in place
    // or removes it; once per file and run.
    void SaveBeforeChange(const std::string& path);
    // Notes a failed write (the last one is what WarnWriteFailed names: every step stops at its first failed
    // write); `cause` is an errno value (0: none known).
    void NoteWriteFailure(const std::string& path, int cause);
    // Bytes the run writes besides the file list's files, by the file they go to: the uninstaller, Regwell,
    // the log and the store. A product adds what it writes after the copy.
    // `listFiles` are the (source, target) pairs of the list's files.
    virtual std::vector<std::pair<std::string, uint64_t>> OtherWrites(
        const std::vector<std::pair<std::string, std::string>>& listFiles);

    // Whether the file systems of the records' targets have room for their files (what replaces an existing
    // file needs only what it adds, plus room for the largest copy beside its target); warns and answers
    // false when one has not.
    bool CheckFreeSpace(const std::vector<CFileInfo>& records);
    // What one file system must hold for the records: the bytes the files add and room for the largest
    // copy written beside the file it replaces; with the bytes free there and a folder on it.
    struct SpaceNeed {
        std::string folder;
        uint64_t available = 0;
        uint64_t adds = 0;
        uint64_t largestReplacement = 0;
        uint64_t Required() const { return adds + largestReplacement; }
    };
    std::map<uint64_t, SpaceNeed> SpaceNeeds(const std::vector<CFileInfo>& records);
    // How `path` was before this run when the run wrote it (made, replaced or saved before a change):
    // whether it existed and its size; false for a file the run has not written.
    bool StateBeforeRun(const std::string& path, bool& existed, uint64_t& size) const;
    // The system's reason for the last failed copy ("" when it gave none).
    std::string CopyFailureCause() const;

private:
    // How copying a file in the place of its target ended.
    enum class CopyEnd { Copied, CopyFailed, NotReplaced };
    // Copies through the layer into a temporary file beside the target, then puts that in the target's
    // place; the target is never seen half written, and an earlier target stays whole when the copy fails.
    // `withProgress` drives the copy dialog (the copy phase's files, which the phase can take back).
    CopyEnd CopyThroughBuffer(const std::string& source, const std::string& target, bool withProgress);
    // CopyThroughBuffer's steps: the blocks from `in` to `out` (false with the system's cause), and the
    // finished temporary copy put in the target's place.
    bool CopyBlocks(int in, int out, uint64_t size, bool withProgress, int& cause);
    CopyEnd PutCopyInPlace(const std::string& temporary, const std::string& target);
    // How replacing a file that is there already ended: replaced, left for the restart (a copy waits under
    // another name), the record's other files are to be left as they are, or the installation stops.
    enum class Replaced { Done, Waiting, SkipRecord, Failed };
    Replaced ReplaceExistingFile(const std::string& source, const std::string& target,
                                 const std::string& targetFolder, const std::string& name, uint32_t mode);
    // The shared-file count and the control list of a copied file as its copy mode asks; false when the
    // installation stops.
    bool MarkInstalledFile(const std::string& target, uint32_t mode, bool isNew);
    // The warning of a copy that failed, with its cause.
    void WarnCopyFailed(const std::string& target);
    // The records' source files as they will be matched: (source, target) pairs.
    std::vector<std::pair<std::string, std::string>> RecordFiles(const CFileInfo& record);
    bool WriteAutostartEntry(const std::string& regwell, const std::string& rebootList);
    bool IsComponentSelected(int32_t index) const;

    InstallerUi& m_ui;
    std::string m_productName;
    InstallEnvironment m_environment;
    std::shared_ptr<InstallFileSystem> m_fileSystem;
    std::shared_ptr<VersionSource> m_versions;
    ProtectionPredicate m_isProtected;
    std::function<uint64_t()> m_ticks;
    uint32_t m_detectedKind = kThisSystemKind;
    bool m_copyDialogOpen = false;
    RegistryStores m_registry;
    CInstallLog m_installLog;
    CRebootList m_rebootList;
    CInstanceLock m_instanceLock;
    // What the run changed, so that a run that fails can take it back: the files it made, the files it
    // replaced with the hidden second name (".<name>.previous") that keeps each earlier file, and the files
    // it changed in place with their earlier bytes (none: the file was missing) and the nearest folder above
    // them that existed.
    struct SavedFile {
        std::string path;
        std::optional<std::string> bytes;
        std::string existingFolder;
    };
    struct RunChanges {
        bool active = false;
        std::vector<std::string> made;
        std::vector<std::string> madeFolders;
        std::vector<std::pair<std::string, std::string>> replaced;  // target, earlier file
        std::vector<SavedFile> saved;
    };

    std::unique_ptr<std::array<char, kCopyBlock>> m_copyBuffer;
    int m_copyError = 0;
    RunChanges m_run;
    std::string m_failedWrite;
    int m_failedWriteCause = 0;
    std::string m_programFolderProblem;  // the folder CreateProgramFolder could not make, and why
};
