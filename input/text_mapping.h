// Read-only mapping of a whole file, for the text reader's record index and record reads.
//
// A small layer over open/fstat/mmap; every failure is a CFileException with the cause from errno
// (common/win32file.h). The bytes are immutable once mapped: safe to read from several threads.
//
// Another program may shorten the file while it is mapped; touching a page past the new end then raises
// SIGBUS. The mapped bytes are therefore read only through Find and Copy, which catch that fault on the
// calling thread and throw CFileException (cause endOfFile, the file's path): "the file changed while it
// was read", never a signal. CheckSize compares the file's present length with the mapped one, and
// CheckUnchanged, after a reading, also what else tells a file written to in place.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

class CTextFileMapping {
public:
    CTextFileMapping() = default;
    ~CTextFileMapping();
    CTextFileMapping(const CTextFileMapping&) = delete;
    CTextFileMapping& operator=(const CTextFileMapping&) = delete;

    // Opens the file and maps it whole; an empty file is left unmapped (Size 0, Data nullptr).
    void Open(const std::string& path);
    void Close();

    uint64_t Size() const { return m_size; }
    const std::string& Path() const { return m_path; }
    bool IsMapped() const { return m_data != nullptr; }
    // Modification time of the file when it was opened (seconds since 1970 UTC).
    int64_t ModificationTime() const { return m_mtime; }
    // Whether the path still names the file that was opened, with its length and its modification and
    // change times as they were then (false when it cannot be looked at).
    bool IsUnchangedOnDisk() const;
    // Whether `other` was opened on the same file as this one (the same device and inode) when it had the
    // same length, modification and change times and edge bytes: then both mapped the same bytes.
    bool SameOpenedFile(const CTextFileMapping& other) const;

    // Tells the system that the bytes in [begin, end) are not needed any more for now (they are read again
    // from the file when touched), so a long scan does not keep the whole file resident.
    void Release(uint64_t begin, uint64_t end) const;

    // The offset of the first byte `c` in [begin, end), or `end` when there is none.
    uint64_t Find(uint64_t begin, uint64_t end, unsigned char c) const;
    // Copies the n bytes at `offset` (which must lie inside the mapped size) to `target`.
    void Copy(uint64_t offset, size_t n, void* target) const;
    // Reads the n bytes at `offset` from the file itself, not through the mapping: a scan that passes over
    // the bytes once is spared the page faults of the mapped view. A file shorter than it was when mapped
    // gives the changed-file error.
    void Read(uint64_t offset, size_t n, void* target) const;
    // The same up to the file's present end: the bytes read (fewer than n where the file ends before).
    size_t ReadUpTo(uint64_t offset, size_t n, void* target) const;
    // Throws the changed-file error when the file is no longer as long as it was when it was mapped.
    void CheckSize() const;
    [[noreturn]] void ThrowChanged() const;
    // The operating-system code of the changed-file error of a file written to while it was read.
    static constexpr int kChangedInPlace = EBUSY;
    // Throws the changed-file error when the file was written to since it was opened: shorter (as
    // CheckSize), of another length, with another modification time, or with other bytes in its first or
    // last 64 KB (a change within the time stamp's resolution).
    void CheckUnchanged() const;

private:
    int m_fd = -1;
    std::string m_path;
    const unsigned char* m_data = nullptr;
    uint64_t m_size = 0;
    int64_t m_mtime = 0;
    // The file's identity and times when it was opened, to tell it from a changed or replaced file.
    uint64_t m_device = 0, m_inode = 0;
    int64_t m_mtimeNs = 0, m_ctimeNs = 0;
    uint64_t m_edgeHash = 0;  // EdgeHash when the file was opened

    uint64_t EdgeHash() const;
};
