/*
 * Writes the install log and the list of controls kept for a reboot, both through the descriptor
 * handling of CInstallFile. A log record is first formatted as tab-separated lines closed by a ";"
 * line, then added to a pending text that all CInstallLog objects of the process share. AddRecord
 * writes that text out once the log is open, so records made before Open are kept and reach the
 * file with the first successful AddRecord after it. The reboot list has no such store and needs
 * Open before AddControl.
 */
#include "installer/install_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "installer/install_names.h"
#include "installer/install_strings.h"

namespace {

// Built on first use and kept until the process ends, so the text outlives any one log object.
// Threads that add records must take turns.
std::string& Pending() {
    static std::string pending;
    return pending;
}

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kRecordEnd = "\r\n;\r\n";

// "CreateDirectory" lines for every folder above the file: one at each "/", skipping the empty text in
// front of a leading "/".
void AppendFolderLines(std::string& out, const std::string& path) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
        if (at == 0) continue;
        out += "CreateDirectory\t";
        out.append(path, 0, at);
        out += kLineEnd;
    }
}

// The key lines of a "\"-separated path: one "CreateRegKey" line for every level but the last, then the
// last line with `lastVerb`, every line's components each followed by a tab. Empty components add nothing.
void AppendKeyLines(std::string& out, const std::string& path, const char* lastVerb) {
    std::string collected;
    std::string current;
    for (const char c : path) {
        if (c != '\\') {
            current += c;
            continue;
        }
        if (current.empty()) continue;
        collected += current + "\t";
        current.clear();
        out += "CreateRegKey\t" + collected + kLineEnd;
    }
    if (!current.empty()) collected += current + "\t";
    out += std::string(lastVerb) + "\t" + collected + kRecordEnd;
}

}  // namespace

// A tab separates the fields of a log line and CR LF ends it, so a path holding one of these could
// not be read back as one field. FormatRecord writes its texts as given, so this has to be asked
// beforehand.
bool LogCanCarry(const std::string& path) {
    return path.find_first_of("\t\r\n") == std::string::npos;
}

// ---- CInstallFile

CInstallFile::~CInstallFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CInstallFile::OpenFile(const std::string& name, bool truncate, bool& existed) {
    existed = false;
    if (m_folder.empty()) return false;
    const std::string path = FindFileAnyCase(m_folder, name);
    struct stat info {};
    // Must come before open, which creates a missing file and would make every file seem to have
    // existed.
    existed = ::stat(path.c_str(), &info) == 0;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return false;
    // A file that is kept is continued at its end; without the seek, writing would start at offset
    // 0 and overwrite the old text.
    if (!truncate && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return false;
    }
    // The members change only after every step has succeeded. A descriptor already held would be
    // lost here, which is why both Open methods test IsOpen first.
    m_fd = fd;
    m_path = path;
    return true;
}

// write may take fewer bytes than offered, so the loop goes on from `done`. A result of 0 counts
// as failure, since repeating it might never end.
bool CInstallFile::WriteAll(const std::string& text) {
    if (m_fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(m_fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

bool CInstallFile::Close() {
    if (m_fd < 0) return true;
    if (::close(m_fd) != 0 && errno != EINTR) {
        // The descriptor is gone whatever close answered; the error is what the caller hears.
        m_fd = -1;
        m_path.clear();
        return false;
    }
    m_fd = -1;
    m_path.clear();
    return true;
}

// ---- CInstallLog

std::string CInstallLog::FileIdentity(const struct stat& info) {
    // Nine digits with leading zeros keep the fraction unambiguous: 10 bytes changed at 50 seconds
    // and 7 nanoseconds give "10 50.000000007".
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", long(info.st_mtim.tv_nsec));
    return std::to_string(uint64_t(info.st_size)) + " " + std::to_string(int64_t(info.st_mtim.tv_sec)) + "." +
           nanoseconds;
}

std::string CInstallLog::FileIdentity(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link gives the empty identity, as a folder or a
    // missing file does.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return FileIdentity(info);
}

bool CInstallLog::Open() {
    if (IsOpen()) return true;
    bool existed = false;
    if (!OpenFile(install_names::kInstallLog, false, existed)) return false;
    // An existing log gets a line end first, so new records start on a line of their own even if
    // the old text broke off within one.
    const std::string start = existed ? std::string(kLineEnd) : InstallString(install_msg::kLogHeader);
    if (!WriteAll(start)) {
        // Closing lets a later Open start over instead of taking the log as already open.
        Close();
        return false;
    }
    return true;
}

// Just the last line of a record carries the ";" ending. For a plain file that is
// "MarkSharedFile"; for a control it is "RegisterOCX", so the line before it gets a bare line end.
// An unknown kind gives an empty text.
std::string CInstallLog::FormatRecord(int kind, const std::string& first, const std::string& second) {
    std::string out;
    switch (kind) {
        case LOGRECORD_FILE:
        case LOGRECORD_CONTROL:
            AppendFolderLines(out, first);
            // The file's identity follows its path in a field of its own, which readers that know only the
            // path pass over.
            out += "CopyFile\t" + first + (second.empty() ? std::string() : "\t" + second) + kLineEnd;
            out += "MarkSharedFile\t" + first + (kind == LOGRECORD_FILE ? kRecordEnd : kLineEnd);
            if (kind == LOGRECORD_CONTROL) out += "RegisterOCX\t" + first + kRecordEnd;
            break;
        case LOGRECORD_MADE_FOLDER:
            out += "CreateDirectory\t" + first + kRecordEnd;
            break;
        case LOGRECORD_COPY_STARTED:
            out += "CopyFileStarted\t" + first + kRecordEnd;
            break;
        case LOGRECORD_REG_KEY:
            AppendKeyLines(out, first + "\\" + second, "CreateRegKey");
            break;
        case LOGRECORD_REG_VALUE:
            AppendKeyLines(out, first + "\\" + second, "AddRegValue");
            break;
        default:
            break;
    }
    return out;
}

// False does not mean that the record is lost: it stays in the pending text while the log is
// closed or a write fails, and goes out in order with a later call. DiscardPendingText drops it.
bool CInstallLog::AddRecord(int kind, const std::string& first, const std::string& second) {
    std::string& pending = Pending();
    pending += FormatRecord(kind, first, second);
    if (pending.empty() || !IsOpen()) return false;
    if (!WriteAll(pending)) return false;
    pending.clear();
    return true;
}

const std::string& CInstallLog::PendingText() {
    return Pending();
}

void CInstallLog::DiscardPendingText() {
    Pending().clear();
}

// ---- CRebootList

bool CRebootList::Open() {
    if (IsOpen()) return true;
    bool existed = false;
    // Opened with truncation, so the list starts empty and entries of an earlier run are gone;
    // calling Open again while it is open keeps what was written.
    return OpenFile(install_names::kRebootList, true, existed);
}

bool CRebootList::AddControl(const std::string& path) {
    std::string line = "CONTROL = " + path;
    // A path that already ends with CR LF does not get a second line end, which would leave an
    // empty line in the list.
    if (line.size() < 2 || line.compare(line.size() - 2, 2, kLineEnd) != 0) line += kLineEnd;
    return WriteAll(line);
}
