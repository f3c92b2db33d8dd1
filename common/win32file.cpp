/*
 * Carries out file and folder operations in the Win32 manner with POSIX calls, turning errno
 * values into exceptions. CWin32File owns one descriptor and sends its reads and writes through
 * the hooks that Io() picks, while the free functions copy, move, delete and describe files by
 * name. CPartialFileName replaces a file in one step: Begin gives a name beside the target, the
 * caller writes that file, and Commit renames it into place or Discard removes it. errno must be
 * read before any later call can change it, which is why several error paths save it before
 * closing or unlinking.
 */
#include "common/win32file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/exceptions.h"
#include "common/environment.h"

namespace fs = std::filesystem;

// Several errno values share one cause, and those not listed, EEXIST among them, become
// genericException. ThrowFileError passes the raw errno along too, so the distinction is not lost.
int FileCauseFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return CFileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return CFileException::badPath;
        case EMFILE:
        case ENFILE:
            return CFileException::tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return CFileException::accessDenied;
        case ESPIPE:
            return CFileException::badSeek;
        case EIO:
            return CFileException::hardIO;
        case EBUSY:
        case ETXTBSY:
            return CFileException::sharingViolation;
        case EAGAIN:
            return CFileException::lockViolation;
        case ENOSPC:
        case EDQUOT:
            return CFileException::diskFull;
        default:
            return CFileException::genericException;
    }
}

void ThrowFileError(int error, const std::string& fileName) {
    // A system call that ran out of memory is a memory shortage, not a file error.
    if (error == ENOMEM) throw CMemoryException();
    throw CFileException(FileCauseFromErrno(error), error, fileName);
}

void ThrowLastFileError(const std::string& fileName) {
    ThrowFileError(errno, fileName);
}

// Returns fewer than `n` bytes only when the file ends first; errors throw. pread takes its own
// offset and leaves the descriptor's position alone.
size_t ReadFileAt(int fd, uint64_t offset, void* buffer, size_t n, const std::string& fileName) {
    auto* to = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowLastFileError(fileName);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void WriteFileAt(int fd, uint64_t offset, const void* buffer, size_t n, const std::string& fileName) {
    const auto* from = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd, from + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) ThrowLastFileError(fileName);
        // A write that moves nothing is made an error, since repeating it could loop without end.
        if (put == 0) ThrowFileError(EIO, fileName);
        done += static_cast<size_t>(put);
    }
}

// Gives back the raw result with errno as the call left it; short counts and EINTR are dealt with
// by CWin32File::Read, and likewise for Write.
ssize_t FileIoHooks::Read(int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t FileIoHooks::Write(int fd, const void* buffer, size_t count) {
    return ::write(fd, buffer, count);
}

namespace {
FileIoHooks g_systemIo;

// The slot is consulted at each step of a transfer; when it is empty, the plain system calls are
// used.
FileIoHooks& Io() {
    FileIoHooks* io = QrEnvironment::Process().fileIo.Get();
    return io ? *io : g_systemIo;
}
}  // namespace

// A failed close goes unreported here; a caller who must know of it calls Close first.
CWin32File::~CWin32File() {
    if (m_fd >= 0) {
        ::close(m_fd);
        if (m_deleteOnClose) ::unlink(m_name.c_str());
    }
}

// The file held before is closed first, so a failed open leaves the object closed. The members are
// set only after the last check that can throw.
void CWin32File::Open(const std::string& name, uint32_t access, uint32_t disposition, uint32_t flags) {
    if (m_fd >= 0) Close();
    int oflags = O_CLOEXEC;
    switch (access & accessReadWrite) {
        case accessRead:
            oflags |= O_RDONLY;
            break;
        case accessWrite:
            oflags |= O_WRONLY;
            break;
        // Anything other than exactly one of read or write opens the file for both.
        default:
            oflags |= O_RDWR;
            break;
    }
    switch (disposition) {
        case createNew:
            oflags |= O_CREAT | O_EXCL;
            break;
        case createAlways:
            oflags |= O_CREAT | O_TRUNC;
            break;
        case openAlways:
            oflags |= O_CREAT;
            break;
        case truncateExisting:
            oflags |= O_TRUNC;
            break;
        // Without O_CREAT a missing file fails with ENOENT.
        default:
            break;
    }
    // Counts only when the call creates the file, and the process's umask narrows it further. A
    // temporary file is open to its owner alone.
    const mode_t mode = (flags & flagTemporary) ? 0600 : 0666;
    int fd;
    do {
        fd = ::open(name.c_str(), oflags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowLastFileError();
    // Opening a folder for reading succeeds on POSIX, so folders have to be turned away
    // explicitly.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        ThrowFileError(EISDIR);
    }
    // Only advice to the system: reading works without it, so the result is not looked at.
    if (flags & flagSequentialScan) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    m_name = name;
    m_deleteOnClose = (flags & flagDeleteOnClose) != 0;
}

void CWin32File::Close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    // Cleared before anything can throw, so the destructor cannot close the same number again
    // after it has been given to another file.
    m_fd = -1;
    const int rc = ::close(fd);
    if (m_deleteOnClose) ::unlink(m_name.c_str());
    m_deleteOnClose = false;
    if (rc != 0 && errno != EINTR) ThrowLastFileError();
}

void CWin32File::Flush() {
    if (m_fd >= 0) ::fsync(m_fd);
}

// Cuts the file at the current position, or extends it with zero bytes when the position lies past
// the end.
void CWin32File::SetEndOfFile() {
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(m_fd, pos) != 0) ThrowLastFileError();
}

uint64_t CWin32File::SeekTo(int64_t distance, int method) {
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(distance), method);
    if (pos < 0) ThrowLastFileError();
    return static_cast<uint64_t>(pos);
}

// Returns the low 32 bits of the new position: at 0x100000005 the result is 5. The move itself
// uses the full distance; SeekTo gives the whole position.
uint32_t CWin32File::Seek(int64_t distance, int method) {
    return static_cast<uint32_t>(SeekTo(distance, method));
}

// SetEndOfFile works at the current position, so the file has to be moved there first, and it is
// left at the new end.
void CWin32File::SetLength(uint64_t length) {
    SeekTo(static_cast<int64_t>(length), begin);
    SetEndOfFile();
}

// A result below `count` means the end of the file was reached. An error throws even after earlier
// steps have read some bytes.
uint64_t CWin32File::Read(void* buffer, uint64_t count) {
    auto* p = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        // The minimum is taken in 64 bits, before the value is narrowed to size_t.
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count - done, kChunk));
        const ssize_t n = Io().Read(m_fd, p + done, step);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastFileError();
        }
        if (n == 0) break;  // the end of the file
        done += static_cast<uint64_t>(n);
    }
    return done;
}

// Returns `count` or throws; a short write is continued, never reported as a result.
uint64_t CWin32File::Write(const void* buffer, uint64_t count) {
    const auto* p = static_cast<const char*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count - done, kChunk));
        const ssize_t n = Io().Write(m_fd, p + done, step);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastFileError();
        }
        // A write that moves nothing would loop for ever: the medium takes no more.
        if (n == 0) ThrowFileError(ENOSPC);
        done += static_cast<uint64_t>(n);
    }
    return done;
}

namespace {

// Read-only means that the owner's write bit is clear, not that this process may not write. Hidden
// means a leading dot: "/a/.cfg" is hidden, "." and ".." are not. The normal attribute stands
// alone, when no other applies.
uint32_t AttributesOf(const struct stat& st, const std::string& name) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= QR_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= QR_ATTRIBUTE_READONLY;
    const std::string base = fs::path(name).filename().string();
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= QR_ATTRIBUTE_HIDDEN;
    return a ? a : QR_ATTRIBUTE_NORMAL;
}

}  // namespace

void CWin32File::GetInformation(Information& info) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) ThrowLastFileError();
    // The hidden attribute comes from the name given to Open, while the other facts come from the
    // open descriptor.
    info.attributes = AttributesOf(st, m_name);
    info.length = static_cast<uint64_t>(st.st_size);
    info.lastWriteTime = st.st_mtim.tv_sec;
    info.device = st.st_dev;
    info.fileIndex = st.st_ino;
    info.links = static_cast<uint32_t>(st.st_nlink);
}

uint64_t CWin32File::GetLength() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) ThrowLastFileError();
    return static_cast<uint64_t>(st.st_size);
}

// A file with no special attribute always matches. Otherwise each guarded attribute it has must be
// in `wanted`, and each other wanted attribute must be present: a hidden folder fails for the
// directory attribute alone and matches for directory plus hidden.
bool CWin32File::ExistsWithAttributes(const std::string& name, uint32_t wanted) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return false;
    const uint32_t has = AttributesOf(st, name);
    if (has == QR_ATTRIBUTE_NORMAL) return true;
    constexpr uint32_t kGuarded = QR_ATTRIBUTE_READONLY | QR_ATTRIBUTE_HIDDEN | QR_ATTRIBUTE_SYSTEM;
    if (has & kGuarded & ~wanted) return false;
    const uint32_t rest = wanted & ~kGuarded;
    return (has & rest) == rest;
}

void CopyFileOrThrow(const std::string& source, const std::string& target, bool failIfExists) {
    // Every read and write is checked on its own: a file system's copy call can answer a full disk with a
    // bare I/O error. A copy that fails is removed.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) ThrowLastFileError(source);
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        // `st` starts zeroed, so after a failed fstat it is no folder and errno is taken. The
        // value is saved before the close can change it.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        ThrowFileError(error, source);
    }
    // An existing target is emptied here, so its earlier content is gone even if the copy then
    // fails. The source's mode applies only to a newly created target, less the umask.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                           st.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        ThrowFileError(error, target);
    }
    try {
        // Allocated inside the try block, so that a memory shortage also closes both files and
        // removes the target.
        std::vector<char> buffer(size_t{1} << 16);
        for (uint64_t at = 0;;) {
            const size_t got = ReadFileAt(in, at, buffer.data(), buffer.size(), source);
            if (got == 0) break;
            WriteFileAt(out, at, buffer.data(), got, target);
            at += got;
        }
    } catch (...) {
        ::close(out);
        ::close(in);
        ::unlink(target.c_str());
        throw;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so a copy counts as done only after
    // this succeeds.
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        ThrowFileError(error, target);
    }
}

void CreateDirectoryOrThrow(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) ThrowLastFileError();
}

void DeleteFileOrThrow(const std::string& name) {
    struct stat st {};
    // lstat does not follow links, so a link to a folder is removed as a link, while a real folder
    // is reported as EISDIR.
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowFileError(EISDIR);
    if (::unlink(name.c_str()) != 0) ThrowLastFileError();
}

void MoveFileOrThrow(const std::string& source, const std::string& target, uint32_t flags) {
    struct stat st {};
    // rename replaces an existing target silently, so its presence is tested first. With lstat,
    // even a link that leads nowhere counts as present.
    if (!(flags & QR_MOVE_REPLACE_EXISTING) && ::lstat(target.c_str(), &st) == 0) ThrowFileError(EEXIST);
    if (::rename(source.c_str(), target.c_str()) == 0) return;
    // EXDEV means the two names lie on different file systems, where rename cannot work. The
    // source is deleted only after the copy is complete; if that deletion fails, both files remain
    // and the error is thrown.
    if (errno != EXDEV || !(flags & QR_MOVE_COPY_ALLOWED)) ThrowLastFileError();
    CopyFileOrThrow(source, target, !(flags & QR_MOVE_REPLACE_EXISTING));
    DeleteFileOrThrow(source);
}

void DeleteFileAtReboot(const std::string&) {
    throw CNotSupportedException("deleting a file at the next restart is not available on this system");
}

uint32_t GetFileAttributesOrThrow(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) ThrowLastFileError();
    return AttributesOf(st, name);
}

// Only the read-only attribute has an effect. Setting it clears all write bits, clearing it gives
// back the owner's alone: 0664 becomes 0444 and then 0644.
void SetFileAttributesOrThrow(const std::string& name, uint32_t attributes) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) ThrowLastFileError();
    mode_t mode = st.st_mode & 07777;
    if (attributes & QR_ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        mode |= S_IWUSR;
    }
    if (::chmod(name.c_str(), mode) != 0) ThrowLastFileError();
}

std::string GetCurrentFolder() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    if (ec) ThrowFileError(ec.value());
    return p.string();
}

void SetCurrentFolder(const std::string& path) {
    if (::chdir(path.c_str()) != 0) ThrowLastFileError();
}

std::string GetTempFolder() {
    // TMPDIR counts only when it names an existing folder.
    if (const char* t = std::getenv("TMPDIR"); t && *t) {
        struct stat st {};
        if (::stat(t, &st) == 0 && S_ISDIR(st.st_mode)) return t;
    }
    return "/tmp";
}

// With a non-zero `unique` the name is only composed, and no file is made: "/tmp", "abcd" and
// 0x1234A give "/tmp/abc234A.TMP". With 0 an empty file is created and left in place, which
// reserves the name.
std::string MakeTempFileName(const char* folder, const char* prefix, uint32_t unique) {
    std::string path = folder ? folder : ".";
    if (path.empty()) path = ".";
    if (path.back() != '/') path += '/';
    path += std::string(prefix ? prefix : "ORV").substr(0, 3);
    if (unique != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X.TMP", unique & 0xFFFF);
        return path + hex;
    }
    path += "XXXXXX";
    // mkostemp writes the chosen characters over the X's, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) ThrowLastFileError();
    ::close(fd);
    return std::string(buf.data());
}

namespace {

// Empties the folder open as `dirFd`, depth first, relative to it: no path is resolved twice and no
// symbolic link is followed (a link is removed as the entry it is).
void RemoveContentsAt(int dirFd) {
    // Takes ownership of `dirFd`: once fdopendir succeeds, closedir closes it; when it fails, it
    // must be closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        const int e = errno;
        ::close(dirFd);
        ThrowFileError(e);
    }
    struct DirCloser {
        DIR* d;
        ~DirCloser() { ::closedir(d); }
    } closer{dir};
    // The names are collected before anything is removed, since removing entries during the
    // listing could affect what readdir returns.
    std::vector<std::pair<std::string, bool>> entries;
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it is
    // cleared beforehand.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report the entry's type in the listing, so it has to be asked
        // for.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ThrowLastFileError();
            isDir = S_ISDIR(st.st_mode);
        }
        entries.emplace_back(name, isDir);
        errno = 0;
    }
    if (errno != 0) ThrowLastFileError();
    for (const auto& [name, isDir] : entries) {
        if (isDir) {
            // If the entry has become a link since it was listed, this open fails instead of
            // leading outside the tree. Each level of depth keeps one descriptor open.
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) ThrowLastFileError();
            RemoveContentsAt(sub);
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) ThrowLastFileError();
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            ThrowLastFileError();
        }
    }
}

}  // namespace

void RemoveFolderContents(const std::string& path) {
    // A path that is itself a link is refused. RemoveContentsAt closes the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) ThrowLastFileError();
    RemoveContentsAt(fd);
}

void RemoveFolderTree(const std::string& path, bool withContents) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) ThrowLastFileError();
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes as a link; what it points to stays.
        if (::unlink(path.c_str()) != 0) ThrowLastFileError();
        return;
    }
    // Without `withContents`, rmdir fails on a folder that is not empty.
    if (withContents) RemoveFolderContents(path);
    if (::rmdir(path.c_str()) != 0) ThrowLastFileError();
}

// Follows the links of the last path component, so that a replacement lands on the file and the
// link stays. A relative link counts from its own folder: "/a/link" naming "../b/f" gives
// "/a/../b/f". A missing file ends the loop normally; more than 40 links throw ELOOP.
std::string QrWriteTarget(const std::string& path) {
    fs::path target(path);
    std::error_code ec;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++links) {
        if (links == 40) ThrowFileError(ELOOP, path);
        const fs::path named = fs::read_symlink(target, ec);
        if (ec) ThrowFileError(ec.value(), path);
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    return target.string();
}

std::string PartialNameBeside(const std::string& path) {
    // The longest name of a file the system takes.
    constexpr size_t kNameMax = 255;
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The process number and the counter keep names apart between processes and within one.
    // "/d/a.txt" in process 12 first gives "/d/.a.txt.12-0.part", in the same folder so that the
    // later rename stays on one file system.
    const std::string tail = "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
    // A long name is cut, not at a character's continuation byte; what stays names the file to the user.
    if (1 + name.size() + tail.size() > kNameMax) {
        // The leading dot and the tail are kept whole: with a 10-byte tail, 244 bytes of the name
        // remain.
        size_t keep = kNameMax - 1 - tail.size();
        while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    std::string partial = folder + "." + name + tail;
    QrNotePartialName(partial);
    return partial;
}

// Drops an unfinished earlier file first. No file is created here; the returned reference turns
// empty after Commit or Discard. `m_named` keeps the caller's own name for error reports,
// `m_final` the name with links followed.
const std::string& CPartialFileName::Begin(const std::string& finalPath) {
    Discard();
    m_named = finalPath;
    m_final = QrWriteTarget(finalPath);
    m_partial = PartialNameBeside(m_final);
    return m_partial;
}

// Does nothing without a pending name. On failure the partial file is removed and the earlier one
// keeps its content.
void CPartialFileName::Commit() {
    if (m_partial.empty()) return;
    struct stat earlier {};
    // The rename puts a new file in place of the old one, so the old permission bits are copied
    // over beforehand; the final name then never shows the wrong mode.
    const bool keepMode = ::stat(m_final.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    if ((keepMode && ::chmod(m_partial.c_str(), earlier.st_mode & 0777) != 0) ||
        ::rename(m_partial.c_str(), m_final.c_str()) != 0) {
        const int error = errno;
        Discard();
        ThrowFileError(error, m_named);
    }
    QrForgetPartialName(m_partial);
    m_partial.clear();
}

// Harmless to repeat, and after a successful Commit the name is empty, so the finished file cannot
// be removed. The unlink result is ignored because the partial file may never have been created.
void CPartialFileName::Discard() {
    if (m_partial.empty()) return;
    ::unlink(m_partial.c_str());
    QrForgetPartialName(m_partial);
    m_partial.clear();
}
