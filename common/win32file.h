// CWin32File: the owner of one open file. Every failing call throws CFileException with the cause that the
// system's error maps to and the system's error number, so callers write straight-line code and leave the
// reporting to the exception runner. Reads and writes move at most 65,520 bytes per system call.
//
// Beside it: whole-file operations (copy, move, delete, attributes), folders (current, temporary, unique
// temporary names) and the removal of a folder tree, which works by path: it never changes the process's
// current folder and never follows a symbolic link out of the tree.
//
// A CWin32File belongs to one thread at a time; the free functions may run on any thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// Causes of CFileException for a system error number (errno); 0 gives the generic cause.
int FileCauseFromErrno(int error);
// Throws CFileException for a system error number, with the file name when one is given.
[[noreturn]] void ThrowFileError(int error, const std::string& fileName = {});
// The same for the calling thread's errno.
[[noreturn]] void ThrowLastFileError(const std::string& fileName = {});

// Reads up to n bytes at `offset` of an open file, with as many system calls as it takes: the bytes read,
// fewer than n only where the file ends first. A system error throws CFileException (ThrowLastFileError
// with `fileName`).
size_t ReadFileAt(int fd, uint64_t offset, void* buffer, size_t n, const std::string& fileName = {});
// Writes the n bytes at `offset` of an open file; a system error throws CFileException.
void WriteFileAt(int fd, uint64_t offset, const void* buffer, size_t n, const std::string& fileName = {});

// The system calls through which CWin32File reads and writes: tests put in their own to count calls or
// to cut reads short, in QrEnvironment::fileIo; an empty slot is the system's calls.
class FileIoHooks {
public:
    virtual ~FileIoHooks() = default;
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
};

class CWin32File {
public:
    // Most bytes moved by one system call.
    static constexpr uint32_t kChunk = 0xFFF0;

    enum Access : uint32_t { accessRead = 1, accessWrite = 2, accessReadWrite = 3 };
    enum Disposition : uint32_t {
        createNew = 1,         // fails when the file exists
        createAlways = 2,      // creates or truncates
        openExisting = 3,      // fails when the file does not exist
        openAlways = 4,        // opens or creates
        truncateExisting = 5,  // opens and truncates an existing file
    };
    enum Flags : uint32_t {
        flagNone = 0,
        flagSequentialScan = 1,  // read front to back: the system may read ahead
        flagTemporary = 2,       // short-lived working data
        flagDeleteOnClose = 4,   // the file is deleted when this owner closes it
    };
    enum SeekMethod { begin = SEEK_SET, current = SEEK_CUR, end = SEEK_END };

    // What GetInformation reports.
    struct Information {
        uint32_t attributes = 0;
        uint64_t length = 0;
        int64_t lastWriteTime = 0;  // seconds since 1970
        uint64_t device = 0;
        uint64_t fileIndex = 0;  // inode
        uint32_t links = 0;
    };

    CWin32File() = default;
    ~CWin32File();
    CWin32File(const CWin32File&) = delete;
    CWin32File& operator=(const CWin32File&) = delete;

    // Opens or creates the file (new files get mode 0600 with flagTemporary, else 0666 less the umask).
    // There is no sharing mode on this system: other openers are not locked out.
    void Open(const std::string& name, uint32_t access, uint32_t disposition, uint32_t flags = flagNone);
    // Closes an open file (deleting it when it was opened delete-on-close).
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    const std::string& GetFileName() const { return m_name; }

    void Flush();                                   // result not tested
    void SetEndOfFile();                            // ends the file at the current position
    uint32_t Seek(int64_t distance, int method);    // the low 32 bits of the new position
    uint64_t SeekTo(int64_t distance, int method);  // the whole new position
    void SetLength(uint64_t length);
    // Reads until `count` bytes are read or the file ends; the bytes read.
    uint64_t Read(void* buffer, uint64_t count);
    // Writes all `count` bytes; a system write that moves nothing throws (disk full).
    uint64_t Write(const void* buffer, uint64_t count);
    void GetInformation(Information& info);
    uint64_t GetLength();

    // Whether the file exists with the wanted attributes (never throws): a file whose only attribute is
    // normal always matches; a read-only, hidden or system attribute that was not wanted refuses it;
    // otherwise every other wanted attribute must be present.
    static bool ExistsWithAttributes(const std::string& name, uint32_t wanted);

private:
    int m_fd = -1;
    std::string m_name;
    bool m_deleteOnClose = false;
};

// File attributes as this program knows them.
enum : uint32_t {
    QR_ATTRIBUTE_READONLY = 0x1,  // the owner may not write
    QR_ATTRIBUTE_HIDDEN = 0x2,    // the name starts with "."
    QR_ATTRIBUTE_SYSTEM = 0x4,    // never set here
    QR_ATTRIBUTE_DIRECTORY = 0x10,
    QR_ATTRIBUTE_ARCHIVE = 0x20,  // never set here
    QR_ATTRIBUTE_NORMAL = 0x80,   // none of the others
};

// Move flags of MoveFileOrThrow.
enum : uint32_t { QR_MOVE_REPLACE_EXISTING = 1, QR_MOVE_COPY_ALLOWED = 2 };

void CopyFileOrThrow(const std::string& source, const std::string& target, bool failIfExists);
void CreateDirectoryOrThrow(const std::string& path);
void DeleteFileOrThrow(const std::string& name);
// Renames; across file systems (with QR_MOVE_COPY_ALLOWED) copies and deletes the source.
void MoveFileOrThrow(const std::string& source, const std::string& target, uint32_t flags);
// Not available on this system: throws CNotSupportedException.
void DeleteFileAtReboot(const std::string& name);
uint32_t GetFileAttributesOrThrow(const std::string& name);
// Only the read-only attribute can be changed here (it clears or restores the write permissions).
void SetFileAttributesOrThrow(const std::string& name, uint32_t attributes);
std::string GetCurrentFolder();
void SetCurrentFolder(const std::string& path);
// $TMPDIR when it names a folder, else "/tmp".
std::string GetTempFolder();
// With unique number 0 creates a new file (mode 0600) named from the first three characters of the prefix
// and six unique characters in the folder, and returns its path; with another number returns the path
// <folder>/<prefix3><hex number>.TMP without creating it. A null folder means ".", a null prefix "ORV".
std::string MakeTempFileName(const char* folder, const char* prefix, uint32_t unique);

// The file a write to `path` lands on: a symbolic link, or a chain of them, is followed to the file it names
// (also to one that is not there yet, which the write then makes), so that the link stays a link; any other
// path is itself. A link that cannot be read, or a chain of more than 40 links, throws CFileException
// naming `path`.
std::string QrWriteTarget(const std::string& path);

// The name a file is written under until it is complete: hidden beside `path` (its folder, so that the
// rename that completes it stays on one file system), unique in this process and among processes
// (".<name>.<pid>-<n>.part", the name cut short where the whole would pass the system's 255 bytes of a
// file name). The name is noted in the user's cache folder (QrUserCacheFolder, "partial/")
// until QrForgetPartialName: a run killed while it writes cannot remove its partial file, and the next
// start does (QrRemoveStalePartialFiles).
std::string PartialNameBeside(const std::string& path);
// The notes (kept with the run's folders, in common/run_folder.cpp, which knows the user's cache folder):
// PartialNameBeside notes each name it makes; the partial file is complete (renamed) or removed: its note
// goes.
void QrNotePartialName(const std::string& partial);
void QrForgetPartialName(const std::string& partial);
// Removes the partial files noted by runs that have ended, and their notes. Only names of the partial
// form with the noting run's process number are removed. Answers how many files were removed.
int QrRemoveStalePartialFiles();

// The name of a file that takes its final name only once it is complete. Begin gives the partial name to
// write under (PartialNameBeside); Commit renames the partial file to the final name, replacing an
// earlier file of that name at once; a partial file not committed is removed by Discard or when the owner
// goes. So a cancelled or failed output never leaves a half-written file, and an earlier file of the
// final name keeps its bytes. An open descriptor of the partial file stays valid across the rename.
// A final name that is a symbolic link is written through (QrWriteTarget): the file it names is replaced
// and the link stays. The completed file keeps the permissions of the earlier file it replaces (a list
// written over a file only its owner may read stays so); a new file has those it was made with.
class CPartialFileName {
public:
    CPartialFileName() = default;
    ~CPartialFileName() { Discard(); }
    CPartialFileName(const CPartialFileName&) = delete;
    CPartialFileName& operator=(const CPartialFileName&) = delete;

    // A new partial name for the final path (an earlier partial file is removed first). A link of the
    // final path that cannot be followed throws CFileException.
    const std::string& Begin(const std::string& finalPath);
    // The file Commit replaces: the final path with its links followed.
    const std::string& Target() const { return m_final; }
    bool IsPending() const { return !m_partial.empty(); }
    const std::string& Path() const { return m_partial; }
    // Gives the partial file the earlier file's permissions and renames it to the final path; a failure
    // removes the partial file and throws CFileException with the final path as Begin was given it.
    void Commit();
    // Removes a partial file that was not committed (never throws).
    void Discard();

private:
    std::string m_partial;
    std::string m_final;  // the file replaced (links followed)
    std::string m_named;  // the final path as given, for messages
};

// Removes the folder, first with everything in it when asked (symbolic links are removed, never followed).
void RemoveFolderTree(const std::string& path, bool withContents);
// Removes everything below the folder (by default the current folder), which itself stays.
void RemoveFolderContents(const std::string& path = ".");
