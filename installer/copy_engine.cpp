// The copy phase and the single-file engine of CInstallManager.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "installer/install_log.h"
#include "installer/install_manager.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/versions.h"

namespace {

// A target folder that a list may not name: the file-system root (a target without a macro), a folder
// that is not absolute, or one with a ".." component (lists name folders below their macros, never above).
bool IsForbiddenTargetFolder(const std::string& folder) {
    // A relative or empty folder is refused before the parts are looked at.
    if (folder.empty() || folder.front() != '/') return true;
    bool onlySlashes = true;
    size_t from = 0;
    // Walks the parts between slashes; the bound is inclusive so that the empty part after a final
    // slash is visited too. "/opt/../etc" is refused at its second named part, "/opt/a..b" passes
    // because only a whole ".." counts, and "//" has nothing but empty parts and is refused as the
    // root.
    while (from <= folder.size()) {
        size_t end = folder.find('/', from);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(from, end - from);
        if (part == "..") return true;
        if (!part.empty()) onlySlashes = false;
        from = end + 1;
    }
    return onlySlashes;
}

// An empty folder becomes "/", which IsForbiddenTargetFolder then refuses as the root.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

// Runs the copy phase: the list is read and checked, the room is checked, and only then is the
// first file written. A false return after the dialog was created leaves m_copyDialogOpen true.
bool CInstallManager::LoadFileList() {
    m_totalBytes = SelectedBytes();
    if (m_totalBytes == 0) {
        Warn(install_msg::kNothingSelected, InstallString(install_msg::kNothingSelected));
        return false;
    }
    // Cleared before its address goes to the copy dialog; InstallFileRecord reads the flag after
    // each file.
    m_cancelRequest = false;
    if (!m_ui.CreateCopyDialog(&m_cancelRequest)) {
        Warn(install_msg::kNoCopyDialog, InstallString(install_msg::kNoCopyDialog));
        return false;
    }
    m_copyDialogOpen = true;
    std::vector<CFileInfo> records;
    if (!ReadFileList(records)) return false;
    if (!CheckFreeSpace(records)) return false;
    // A phase that stops takes its files back: the earlier installation stays as it was. Within a run the
    // run takes them back with everything else it wrote.
    const bool ownRun = !RunActive();
    if (ownRun) BeginRun();
    for (const CFileInfo& record : records) {
        if (!InstallFileRecord(record)) {
            if (ownRun) UndoRun();
            return false;
        }
    }
    if (ownRun) EndRun();
    m_ui.DestroyCopyDialog();
    m_copyDialogOpen = false;
    return true;
}

// Fills records with the parsed list and checks each against the medium. With quiet set, a damaged
// list gives false without a warning, which RequiredBytes relies on. After a false return records
// may be partly filled and must not be used.
bool CInstallManager::ReadFileList(std::vector<CFileInfo>& records, bool quiet) {
    records.clear();
    std::unique_ptr<CFileList> list = CreateFileList();
    list->SetPath(FindFileAnyCase(m_sourceFolder, install_names::kFileList));
    list->SetInstallDir(m_sourceFolder);
    list->SetTargetDir(m_targetFolder);
    list->SetWindowsDir(m_windowsFolder);
    list->SetSystemDir(m_systemFolder);
    // A list that cannot be read, holds a line that is not the list's, or names no file at all is damaged:
    // installing what it does name would leave a partial program reported as installed. The message
    // names the file and the line.
    const auto damaged = [&](const std::string& where) {
        if (!quiet)
            Warn(install_msg::kCannotReadFileList,
                 InstallString(install_msg::kCannotReadFileList) + "\r\n\r\n" + list->GetPath() + where);
        return false;
    };
    // Cleared so that a failed Load with errno still 0 can be told from a system error; the
    // message then says the list is empty.
    errno = 0;
    if (!list->Load()) {
        const int cause = errno;
        return damaged(cause != 0 ? ": " + ReadFailureText(list->GetPath(), cause) : std::string(": empty"));
    }
    // The whole list is read and checked before anything is copied.
    for (CFileInfo record; list->GetNextFileInfo(record);) records.push_back(record);
    // Asked once the loop has drained the list, since the lines are parsed as the records are
    // fetched.
    if (list->BadLine() != 0)
        return damaged(", line " + std::to_string(list->BadLine()) + ": not a line of a file list");
    if (records.empty()) return damaged(": no file is listed");
    // Every file it names is on the medium: a list naming a missing file would stop the copy half way.
    for (const CFileInfo& record : records) {
        // Folder and name are joined as they stand and split again at the last slash: "/cd/files/"
        // and "*.dat" give the folder "/cd/files" and the name pattern "*.dat". Records of other
        // systems and of components not selected are checked as well.
        const std::string pattern =
            ToFileSystemPath(record.m_sourceFolder) + ToFileSystemPath(record.m_fileName);
        const size_t slash = pattern.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
        const std::vector<std::string> names = m_fileSystem->MatchFiles(
            folder, slash == std::string::npos ? pattern : pattern.substr(slash + 1));
        if (names.empty()) return damaged(": " + pattern + " is not on the medium");
        // The log names every file installed in a field of a line: a name holding a tab or a line break
        // would be logged cut, and its file would stay when the installation is removed.
        const std::string target = ToFileSystemPath(record.m_targetFolder);
        for (const std::string& name : names)
            if (!LogCanCarry(name) || !LogCanCarry(target))
                return damaged(": " + JoinPath(folder, name) + " (into " + target +
                               "): a name holding a tab or a line break, which the installation log cannot "
                               "carry");
    }
    return true;
}

// Lists the source and target pairs a record stands for, or nothing when the record is for another
// system, its component is not selected or its folder is forbidden. These tests mirror those in
// InstallFileRecord and must change together with them, or the room counted no longer fits what is
// copied. The copy mode is not looked at, so a file that a version check would later leave alone
// is counted too.
std::vector<std::pair<std::string, std::string>> CInstallManager::RecordFiles(const CFileInfo& record) {
    std::vector<std::pair<std::string, std::string>> files;
    const uint32_t system = record.m_system;
    if ((system == SYSTEM_95 || system == SYSTEM_98 || system == SYSTEM_NT) && system != m_systemKind)
        return files;
    if (!IsComponentSelected(record.m_componentIndex)) return files;
    const std::string targetFolder = WithSlash(ToFileSystemPath(record.m_targetFolder));
    if (IsForbiddenTargetFolder(targetFolder)) return files;
    const std::string pattern = ToFileSystemPath(record.m_sourceFolder) + ToFileSystemPath(record.m_fileName);
    const size_t slash = pattern.rfind('/');
    const std::string sourceFolder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    for (const std::string& name : m_fileSystem->MatchFiles(sourceFolder, namePattern))
        files.emplace_back(JoinPath(sourceFolder, name), targetFolder + name);
    return files;
}

// Adds up, for each file system, the room the records and the run's other writes will take. The
// key is the device number, so folders on the same file system share one entry and its free space
// is counted once.
std::map<uint64_t, CInstallManager::SpaceNeed> CInstallManager::SpaceNeeds(
    const std::vector<CFileInfo>& records) {
    constexpr uint64_t kBlock = 4096;
    // Rounds up to whole blocks: 1 byte counts as 4096, 4097 bytes as 8192, and 0 stays 0.
    const auto blocks = [](uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; };
    std::map<uint64_t, SpaceNeed> needs;
    std::map<std::string, uint64_t> deviceOfFolder;
    // The list's files, then what the run writes besides them.
    std::vector<std::pair<std::string, std::string>> listFiles;
    std::vector<std::pair<std::string, uint64_t>> writes;
    for (const CFileInfo& record : records) {
        for (const auto& [source, target] : RecordFiles(record)) {
            struct stat from {};
            if (::stat(source.c_str(), &from) != 0) continue;
            listFiles.emplace_back(source, target);
            writes.emplace_back(target, uint64_t(from.st_size));
        }
    }
    // OtherWrites is given the list's files, so it has to come after the loop that gathers them.
    for (auto& write : OtherWrites(listFiles)) writes.push_back(std::move(write));
    // A file this run wrote already is counted as it was before the run, and the room it takes now as free:
    // the figure is the same before the run's first write (the target page) and at the copy.
    for (const auto& [target, bytes] : writes) {
        const std::string folder = target.substr(0, target.rfind('/'));
        // The device is remembered per folder, which saves asking the file system again for each
        // file in it. A target whose folder gives no answer is left out of the sum.
        auto known = deviceOfFolder.find(folder);
        if (known == deviceOfFolder.end()) {
            uint64_t device = 0;
            uint64_t available = 0;
            if (!m_fileSystem->SpaceAt(folder, device, available)) continue;
            known = deviceOfFolder.emplace(folder, device).first;
            // The first folder seen on a device stands for it in the message of CheckFreeSpace.
            if (!needs.count(device)) needs[device] = SpaceNeed{folder, available, 0, 0};
        }
        SpaceNeed& need = needs[known->second];
        const uint64_t size = blocks(bytes);
        struct stat existing {};
        const bool there = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
        bool existed = there;
        uint64_t earlierSize = there ? uint64_t(existing.st_size) : 0;
        // StateBeforeRun overwrites existed and earlierSize only when the run has touched the
        // target; otherwise the values just read from the disk stand.
        if (StateBeforeRun(target, existed, earlierSize) && there) {
            const uint64_t now = blocks(uint64_t(existing.st_size));
            const uint64_t earlier = existed ? blocks(earlierSize) : 0;
            // (a replaced file's earlier version still takes its room beside it)
            bool replaced = false;
            for (const auto& pair : m_run.replaced) replaced = replaced || pair.first == target;
            // Say a file took 4096 bytes before the run and takes 12288 now. If its earlier
            // version is still kept beside it, the whole 12288 would come free; if not, only the
            // 8192 it has grown by.
            need.available += replaced ? now : (now > earlier ? now - earlier : 0);
        }
        // A replacement adds only its growth: 20000 bytes over 10000 count as 20480 less 12288, so
        // 8192, and a smaller file adds nothing. The largest new size is noted separately because
        // the new copy is written in full beside the old file before it takes its place.
        if (existed) {
            const uint64_t old = blocks(earlierSize);
            need.adds += size > old ? size - old : 0;
            need.largestReplacement = std::max(need.largestReplacement, size);
        } else {
            need.adds += size;
        }
    }
    return needs;
}

// Tells what a path held before the run began, looking at the files made, then those replaced,
// then those saved in memory. On false the run has no record of the path and both outputs are left
// as the caller set them.
bool CInstallManager::StateBeforeRun(const std::string& path, bool& existed, uint64_t& size) const {
    for (const std::string& made : m_run.made) {
        if (made != path) continue;
        existed = false;
        size = 0;
        return true;
    }
    for (const auto& [target, earlier] : m_run.replaced) {
        struct stat info {};
        // A kept file that can no longer be read is passed over, and the search goes on to the
        // saved files.
        if (target != path || ::stat(earlier.c_str(), &info) != 0) continue;
        existed = true;
        size = uint64_t(info.st_size);
        return true;
    }
    for (const SavedFile& saved : m_run.saved) {
        if (saved.path != path) continue;
        // A saved entry without bytes means the file was not there when it was saved.
        existed = saved.bytes.has_value();
        size = existed ? uint64_t(saved.bytes->size()) : 0;
        return true;
    }
    return false;
}

// Sums the need over the file systems. When the list cannot be used, it falls back on the size of
// the selected components and shows no message.
uint64_t CInstallManager::RequiredBytes() {
    std::vector<CFileInfo> records;
    if (!ReadFileList(records, true)) return SelectedBytes();
    uint64_t required = 0;
    for (const auto& [device, need] : SpaceNeeds(records)) required += need.Required();
    return required;
}

// Each file system is judged alone, since free room on one does not help another. The first one
// that falls short is reported and ends the check.
bool CInstallManager::CheckFreeSpace(const std::vector<CFileInfo>& records) {
    for (const auto& [device, need] : SpaceNeeds(records)) {
        const uint64_t required = need.Required();
        if (required <= need.available) continue;
        Warn(install_msg::kNotEnoughSpace,
             InstallString(install_msg::kNotEnoughSpace) +
                 (m_earlierInstallation ? " " + InstallString(install_msg::kEarlierLeftAsItWas)
                                        : std::string()) +
                 "\r\n\r\n" + need.folder + ": " + std::to_string(required) + " bytes needed, " +
                 std::to_string(need.available) + " bytes free");
        return false;
    }
    return true;
}

// Installs the files one record names. True also covers a record that does not apply here or was
// skipped; false stops the whole copy phase.
bool CInstallManager::InstallFileRecord(const CFileInfo& record) {
    const std::string targetFolder = WithSlash(ToFileSystemPath(record.m_targetFolder));
    if (IsForbiddenTargetFolder(targetFolder)) {
        WarnWithReinstall(install_msg::kCannotCopy, targetFolder);
        return false;
    }
    const std::string pattern = ToFileSystemPath(record.m_sourceFolder) + ToFileSystemPath(record.m_fileName);
    const size_t slash = pattern.rfind('/');
    const std::string sourceFolder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::vector<std::string> names = m_fileSystem->MatchFiles(sourceFolder, namePattern);
    if (names.empty()) {
        WarnWithReinstall(install_msg::kCannotCopy, pattern);
        return false;
    }

    const uint32_t mode = record.m_copyMode;
    for (const std::string& name : names) {
        const std::string source = JoinPath(sourceFolder, name);
        const std::string target = targetFolder + name;
        const uint32_t system = record.m_system;
        // System and component belong to the record, not to the single name, so returning at the
        // first name skips nothing that would have applied.
        if ((system == SYSTEM_95 || system == SYSTEM_98 || system == SYSTEM_NT) && system != m_systemKind)
            return true;
        if (!IsComponentSelected(record.m_componentIndex)) return true;

        m_ui.SetFileText(target);
        // Looked at anew for each name, because the first file copied may have created the folder.
        const bool folderMissing = !m_fileSystem->IsFolder(WithoutSlash(targetFolder));
        const bool isNew = folderMissing || !m_fileSystem->Exists(target);
        // A missing file is copied in any mode. An existing one is copied in normal mode, or under
        // version checking when the source is at least as new: equal versions compare as 0 and are
        // copied again. The two tests below can only take the copy back, and only for an existing
        // file.
        bool copy =
            isNew || (mode & COPYMODE_NORMAL) != 0 ||
            ((mode & COPYMODE_VERSION_CHECKING) != 0 &&
             CompareVersions(m_versions->GetFileVersion(source), m_versions->GetFileVersion(target)) >= 0);
        if (!isNew && (mode & COPYMODE_UNTOUCHABLE) != 0) copy = false;
        if (!isNew && copy && m_isProtected && m_isProtected(target)) copy = false;

        if (copy) {
            if (folderMissing && !CreateDirectoryTree(WithoutSlash(targetFolder))) {
                WarnWithReinstall(install_msg::kCannotCreateFolder, targetFolder);
                return false;
            }
            // The record goes before the copy, so that an installation stopped during it leaves a log that
            // names the file and its hidden copy. The copy is given the source's size and times; a file
            // system that keeps coarser times than the source's gives it others, and the installed copy's
            // identity, taken once it is in its place, is logged as well.
            const bool logged =
                (mode & (COPYMODE_SHARED_FILE | COPYMODE_SELF_REGISTER | COPYMODE_UNREMOVABLE)) == 0;
            const std::string expected = logged ? CInstallLog::FileIdentity(source) : std::string();
            if (logged) Log(LOGRECORD_FILE, target, expected);
            // Stays false when the new file waits for the restart: the target is then still the
            // old file, and its identity must not be logged as the installed one.
            bool inPlace = isNew;
            if (isNew) {
                if (!CopyFileWithMessage(source, target)) return false;
            } else {
                const Replaced replaced = ReplaceExistingFile(source, target, targetFolder, name, mode);
                if (replaced == Replaced::Failed) return false;
                if (replaced == Replaced::SkipRecord) return true;
                inPlace = replaced == Replaced::Done;
            }
            if (logged && inPlace) {
                const std::string installed = CInstallLog::FileIdentity(target);
                if (!installed.empty() && installed != expected) Log(LOGRECORD_FILE, target, installed);
            }
        }

        // Reached for a file that was left alone as well, so a shared file's count rises even when
        // the copy on the disk is kept.
        if (!MarkInstalledFile(target, mode, isNew)) return false;

        struct stat info {};
        // Files not copied count as processed too, which keeps the progress in step with the
        // total.
        if (::stat(source.c_str(), &info) == 0) m_processedBytes += uint64_t(info.st_size);
        m_ui.ProcessMessages();
        // Cancelling takes effect between files, so a copy under way is finished first. If the
        // user decides to go on, the flag is cleared, or the question would return after the next
        // file.
        if (m_cancelRequest) {
            if (Ask(install_msg::kAbortInstallation, InstallString(install_msg::kAbortInstallation)))
                return false;
            m_cancelRequest = false;
        }
    }
    return true;
}

// Puts the new file over an existing one, or arranges for that at the restart. Done means the
// target is the new file, Waiting that a copy is listed for the restart, SkipRecord that a waiting
// copy is new enough, and Failed that the user was told and the phase must stop. The loop repeats
// only when the user agrees to try a file in use again.
CInstallManager::Replaced CInstallManager::ReplaceExistingFile(const std::string& source,
                                                               const std::string& target,
                                                               const std::string& targetFolder,
                                                               const std::string& name, uint32_t mode) {
    for (;;) {
        // The new file is copied beside the target and takes its place whole: a copy that fails leaves the
        // earlier file as it was.
        if (m_fileSystem->MakeWritable(target)) {
            // CopyFailed means the data could not be written, so waiting for a restart would not
            // help. NotReplaced means only the final rename was refused; it falls through to the
            // locked-file handling, as does a target that cannot be made writable.
            const CopyEnd end = CopyThroughBuffer(source, target, true);
            if (end == CopyEnd::Copied) return Replaced::Done;
            if (end == CopyEnd::CopyFailed) {
                WarnCopyFailed(target);
                return Replaced::Failed;
            }
        }
        // The target cannot be replaced now.
        if ((mode & COPYMODE_PROMPT_IF_LOCKED) != 0) {
            if (Ask(install_msg::kFileInUse,
                    ReplaceFileNameMarker(InstallString(install_msg::kFileInUse), target)))
                continue;
            Warn(install_msg::kLockedFile, InstallString(install_msg::kLockedFile));
            return Replaced::Failed;
        }
        uint32_t number = 0;
        const std::string waiting =
            MakeRebootCopyName(WithoutSlash(targetFolder), name, &number,
                               [this](const std::string& path) { return m_fileSystem->Exists(path); });
        const std::string sourceVersion = m_versions->GetFileVersion(source);
        // The waiting copies differ in the number after the last dot. If the new name ends in
        // ".3", those ending in ".1" and ".2" are compared with the source.
        const std::string stem = waiting.substr(0, waiting.rfind('.') + 1);
        for (uint32_t i = 1; i < number; ++i) {
            // A copy at least as new already waits for the restart.
            if (CompareVersions(sourceVersion, m_versions->GetFileVersion(stem + std::to_string(i))) <= 0)
                return Replaced::SkipRecord;
        }
        // The waiting copy is complete before the rename list names it, so the list does not point
        // at a file that could not be written.
        if (!CopyFileWithMessage(source, waiting)) return Replaced::Failed;
        if (!ReplaceAtRestart(target, waiting)) {
            WarnWithReinstall(install_msg::kCannotCopy, target);
            return Replaced::Failed;
        }
        m_restartNeeded = true;
        return Replaced::Waiting;
    }
}

// Does the bookkeeping after a file is in place or was kept: the shared count, the list of
// controls and their log records. Each log record is written only after its count or list entry
// succeeded.
bool CInstallManager::MarkInstalledFile(const std::string& target, uint32_t mode, bool isNew) {
    if ((mode & COPYMODE_SHARED_FILE) != 0) {
        if (!IncrementSharedCount(target, isNew)) {
            WarnWithReinstall(install_msg::kCannotMarkShared, target);
            return false;
        }
        if ((mode & (COPYMODE_SELF_REGISTER | COPYMODE_UNREMOVABLE)) == 0)
            Log(LOGRECORD_FILE, target, CInstallLog::FileIdentity(target));
    }
    // The control is only put on a list here; nothing in this method registers it.
    if ((mode & COPYMODE_SELF_REGISTER) != 0) {
        if (!m_rebootList.AddControl(target)) {
            WarnWithReinstall(install_msg::kCannotListControl, target);
            return false;
        }
        if ((mode & COPYMODE_UNREMOVABLE) == 0)
            Log(LOGRECORD_CONTROL, target, CInstallLog::FileIdentity(target));
    }
    return true;
}

// The result of MakeWritable is not looked at, because the copy itself decides. Unlike
// ReplaceExistingFile, this treats a refused rename as a plain failure.
bool CInstallManager::CopyFileWithMessage(const std::string& source, const std::string& target) {
    m_fileSystem->MakeWritable(target);
    if (CopyFileData(source, target)) return true;
    WarnCopyFailed(target);
    return false;
}

bool CInstallManager::CopyFileData(const std::string& source, const std::string& target) {
    return CopyThroughBuffer(source, target, true) == CopyEnd::Copied;
}

// Describes the last copy only. CopyThroughBuffer resets m_copyError at its start, so the cause
// has to be fetched before another copy begins.
std::string CInstallManager::CopyFailureCause() const {
    return m_copyError != 0 ? std::string(std::strerror(m_copyError)) : std::string();
}

void CInstallManager::WarnCopyFailed(const std::string& target) {
    const std::string cause = CopyFailureCause();
    Warn(install_msg::kCannotCopy, InstallString(install_msg::kCannotCopy) + target + ReinstallAdvice() +
                                       (cause.empty() ? std::string() : "\r\n\r\n" + cause));
}

namespace {

// The temporary file a copy is written to before it takes the target's place: hidden, beside the target
// (so that the final rename stays on one file system).
std::string TemporaryCopyName(const std::string& target) {
    // "/opt/app/tool" gives "/opt/app/.tool.partial"; a name without a folder, "tool", gives
    // ".tool.partial".
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".partial";
}

}  // namespace

// Copies into a hidden temporary file, gives it the source's times, closes it and then lets
// PutCopyInPlace rename it over the target. Until that rename the target is not touched, and a
// failure on the way removes the temporary file. The cause is left in m_copyError for the message.
CInstallManager::CopyEnd CInstallManager::CopyThroughBuffer(const std::string& source,
                                                            const std::string& target, bool withProgress) {
    InstallFileSystem& files = *m_fileSystem;
    m_copyError = 0;
    const auto failed = [this](int cause) {
        m_copyError = cause;
        return CopyEnd::CopyFailed;
    };
    const int in = files.OpenRead(source);
    if (in < 0) return failed(errno);
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The cause is taken before Close, which may change errno. A folder or a device in place
        // of a regular file is reported as EINVAL.
        const int cause = S_ISREG(info.st_mode) ? errno : EINVAL;
        files.Close(in);
        return failed(cause);
    }
    const std::string temporary = TemporaryCopyName(target);
    // The owner's write bit is added to the source's permissions, so a read-only 0444 source asks
    // for 0644 and a later installation can write the file. Bits outside 0777, such as
    // set-user-id, are not carried over.
    const int out = files.Create(temporary, (info.st_mode & 0777) | S_IWUSR);
    if (out < 0) {
        const int cause = errno;
        files.Close(in);
        return failed(cause);
    }
    int cause = 0;
    bool ok = CopyBlocks(in, out, uint64_t(info.st_size), withProgress, cause);
    // The times are set after the last write, since writing would change them again. The log's
    // expected identity is taken from the source, so the copy should carry the same times.
    if (ok && !files.CopyTimes(info, out)) {
        cause = errno;
        ok = false;
    }
    // Closing reports what the file system could not keep of the data.
    if (!files.Close(out) && ok) {
        cause = errno;
        ok = false;
    }
    files.Close(in);
    if (!ok) {
        files.Remove(temporary);
        return failed(cause);
    }
    return PutCopyInPlace(temporary, target);
}

// Moves the data block by block until a read returns nothing. The size serves only the progress
// bar, so a file that changed its length meanwhile is still copied to its end. On false, cause
// holds the error number.
bool CInstallManager::CopyBlocks(int in, int out, uint64_t size, bool withProgress, int& cause) {
    InstallFileSystem& files = *m_fileSystem;
    // Milliseconds from the clock in m_ticks when one is set, otherwise from the steady clock,
    // which changes of the system time do not move.
    const auto ticks = [this]() -> uint64_t {
        if (m_ticks) return m_ticks();
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    };
    const uint64_t start = ticks();
    if (withProgress) m_ui.HideFileBar();

    char* const buffer = m_copyBuffer->data();
    uint64_t copied = 0;
    bool barShown = false;
    bool ok = true;
    for (;;) {
        const ssize_t got = files.Read(in, buffer, kCopyBlock);
        if (got < 0) {
            cause = errno;
            ok = false;
            break;
        }
        if (got == 0) break;
        // A write may take less than it was offered: of 100 bytes it may take 60, and the next
        // round offers the remaining 40 from that point.
        for (ssize_t written = 0; written < got;) {
            const ssize_t wrote = files.Write(out, buffer + written, size_t(got - written));
            if (wrote <= 0) {
                // A write that takes nothing has no room left.
                cause = wrote < 0 ? errno : ENOSPC;
                ok = false;
                break;
            }
            written += wrote;
        }
        if (!ok) break;
        copied += uint64_t(got);
        if (!withProgress) continue;
        // Guards the division below when the source was empty as it was opened.
        if (size != 0) {
            const uint64_t now = ticks();
            // The bar appears only once a file has taken more than a second. The difference is
            // taken in the direction that is not negative, because an unsigned result below zero
            // would wrap to a huge time and show the bar at once.
            if (!barShown && (now > start ? now - start : start - now) > 1000) {
                m_ui.ShowFileBar();
                barShown = true;
            }
            // Capped at 100 for a source that grew during the copy: 150 bytes copied of a noted
            // 100 would otherwise give 150.
            if (barShown) m_ui.SetFilePosition(uint32_t(std::min<uint64_t>(copied * 100 / size, 100)));
        }
        // m_processedBytes covers the files already finished; InstallFileRecord adds this one's
        // size afterwards, so it is not changed here.
        m_ui.SetProgress(m_processedBytes + copied, m_totalBytes);
        m_ui.ProcessMessages();
    }
    if (withProgress) m_ui.HideFileBar();
    return ok;
}

// Renames the finished temporary file over the target and notes the change for an active run.
// NotReplaced means the rename was refused: the target is as it was and the temporary file is
// gone.
CInstallManager::CopyEnd CInstallManager::PutCopyInPlace(const std::string& temporary,
                                                         const std::string& target) {
    InstallFileSystem& files = *m_fileSystem;
    // A run keeps a second name of the file it replaces until the run has ended.
    const bool tracked = m_run.active;
    std::string earlier;
    if (tracked && files.Exists(target)) {
        // For "/opt/app/tool" the second name is "/opt/app/.tool.previous". It is a link, not a
        // rename, so the target stays present under its own name until the new file takes it.
        earlier = TemporaryCopyName(target);
        earlier.replace(earlier.size() - std::string(".partial").size(), std::string::npos, ".previous");
        files.Remove(earlier);
        if (!files.Link(target, earlier)) earlier.clear();
    }
    // Has to be asked before the rename, after which the target exists in either case.
    const bool existed = tracked && files.Exists(target);
    if (!files.Rename(temporary, target)) {
        // Saved before the removals below, which may set errno themselves.
        m_copyError = errno;
        files.Remove(temporary);
        if (!earlier.empty()) files.Remove(earlier);
        return CopyEnd::NotReplaced;
    }
    // A replaced file is noted with its kept earlier version, a new one by its name alone.
    // StateBeforeRun reads both lists to work out the sizes from before the run.
    if (!earlier.empty()) {
        m_run.replaced.emplace_back(target, earlier);
    } else if (tracked && !existed) {
        m_run.made.push_back(target);
    }
    return CopyEnd::Copied;
}

// Appends one line to the list of pending renames, such as "/opt/app/tool=" followed by the path
// of the waiting copy. Lines already in the list stay, and its folder is created when missing.
bool CInstallManager::ReplaceAtRestart(const std::string& target, const std::string& waitingCopy) {
    const std::string list = m_environment.PendingRenamesFile();
    if (!CreateDirectoryTreeUnlogged(list.substr(0, list.rfind('/')))) return false;
    // Has to come before the open, which may create the file and so change the state to be saved.
    SaveBeforeChange(list);
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        NoteWriteFailure(list, errno);
        return false;
    }
    const std::string line = target + "=" + waitingCopy + "\r\n";
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    int cause = ok ? 0 : errno;
    // An error may show only at the close, so the line counts as written only after that, and
    // m_renamesPending is set later still.
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        NoteWriteFailure(list, cause);
        return false;
    }
    m_renamesPending = true;
    return true;
}

// Only forgets pending renames noted earlier; the list file is neither opened nor changed, because
// ReplaceAtRestart opens it for each line.
bool CInstallManager::OpenRenameList() {
    m_renamesPending = false;
    return true;
}

// Nothing is left to close, since ReplaceAtRestart closes the list after each line.
bool CInstallManager::CloseRenameList() {
    return true;
}
