// CMemMapBuffer: one growable block of bytes with a 64-bit size, kept in reserved memory while it is small
// and memory is plentiful, otherwise in a temporary file mapped into the address space. The sectioned
// temporary stores keep every section in one, and the text reader keeps its record index in them, so a
// table of any size can be held without exhausting memory.
//
// Callers address the data through Data(), read again after construction and after Resize, Reserve and
// Remap (it changes whenever the buffer is re-mapped or moves into a file). A file-backed buffer may be
// closed (unmapped) to save address space and re-mapped later.
//
// Temporary files: created with mode 0600 by the folder order of the options (the temporary folder
// $TMPDIR first by default) in the run's own folder inside it (common/run_folder.h), named from the first
// three characters of the prefix ("orv") and six unique characters, and removed when their buffer goes,
// also when its construction or growth fails. Open
// descriptors are shared out by a bounded pool: a store of thousands of sections never holds more than a
// few dozen files open at once; a file is reopened by name (and checked to be the same file) when needed.
//
// Threading: one buffer belongs to one thread at a time; the program-wide in-memory total and the
// descriptor pool are shared safely by all buffers. The pool lives until the process ends, so a buffer
// held by a static object may be destroyed at exit in any order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Where temporary files may go: the system's temporary folder, the user's cache folder and the current
// folder (never the program's folder: an installed program's folder is not the user's to fill). Tests put
// in their own.
class TempFolderProvider {
public:
    virtual ~TempFolderProvider() = default;
    virtual std::string TempFolder();     // $TMPDIR, else /tmp
    virtual std::string CacheFolder();    // $XDG_CACHE_HOME/Quarnel, else ~/.cache/Quarnel
    virtual std::string CurrentFolder();  // "."
};
// The folders in use are the environment's (QrEnvironment::tempFolders), else the system's. Change them while
// no buffer is being created.
// Removes the run folders of ended runs (killed or crashed) from every folder of the order. A run that makes
// its own folder does so too; this is for the start of a program, so that leftovers go even when the next
// runs keep their data in memory. Answers how many were removed.
int QrRemoveStaleTempFolders();

// The options of a spill buffer (copied into each buffer).
struct CMemMapOptions {
    uint32_t memoryLimit = 0x3FFFC;  // largest size kept in memory
    int32_t folderOrder = 0;         // 0-5: the order of the three folders (temporary, cache, current)
    std::string prefix = "orv";      // file-name prefix (its first three characters are used)
    uint32_t growthStep = 0xFFFF;    // kept by the memory block, rounded up to whole pages
    uint32_t sectionMultiple = 0;    // read by the temporary stores to size their sections
    bool reserveExact = false;       // reserve exactly the initial size (growth step 0)

    // Creates a unique temporary file for attempt `counter` (0-2; negative counts as 0) in the run's folder
    // inside the folder the folder order gives, and advances the counter. Answers "" when the attempts are
    // used up (counter above 2). A proposed name that is not empty is the prefix. Failure throws
    // CFileException. `attempted`, when given, is set to the folder of the attempt before anything fails.
    std::string MakeTempFileName(int& counter, const std::string& proposedName,
                                 std::string* attempted = nullptr) const;
};
extern const CMemMapOptions g_DefaultMemMapOptions;

// Memory reserved as one range and committed (made usable) from its start as needed.
class CVirtualMemoryBlock {
public:
    // Reserves the larger of the two sizes and commits the initial size; failure throws CMemoryException.
    CVirtualMemoryBlock(uint64_t reserveSize, uint64_t initialSize, uint32_t growthStep);
    ~CVirtualMemoryBlock() { Release(); }
    CVirtualMemoryBlock(const CVirtualMemoryBlock&) = delete;
    CVirtualMemoryBlock& operator=(const CVirtualMemoryBlock&) = delete;

    // Commits up to `size` bytes (whole pages). Growth past the reserved range moves the block to a larger
    // range (Base() may change). Failure throws CMemoryException.
    void Commit(uint64_t size);
    void Release();

    uint8_t* Base() const { return m_base; }
    uint64_t Committed() const { return m_committed; }
    uint32_t GrowthStep() const { return m_growthStep; }

private:
    uint8_t* m_base = nullptr;
    uint64_t m_reserved = 0;
    uint64_t m_committed = 0;
    uint64_t m_committedPages = 0;  // bytes of whole pages made usable
    uint32_t m_growthStep = 0;
};

class CMemMapBuffer {
public:
    // The largest total of in-memory buffers beyond which new buffers go into files (32 MB less one byte).
    static constexpr uint64_t kInMemoryBudget = 33554431;

    // Creates the buffer in memory or in a new temporary file. `low` and `high` identify it (the stores
    // pass their section number) and only enter the proposed file name. nullptr options: the defaults.
    CMemMapBuffer(uint32_t low, uint32_t high, uint64_t size, const CMemMapOptions* options = nullptr);
    ~CMemMapBuffer();
    CMemMapBuffer(const CMemMapBuffer&) = delete;
    CMemMapBuffer& operator=(const CMemMapBuffer&) = delete;

    void Resize(uint64_t newSize);
    // Resizes to offset + length when that is beyond the size; the data pointer plus the offset.
    uint8_t* Reserve(uint64_t offset, uint64_t length);
    // Copies n bytes at `offset` out of the buffer or into it (growing it as Reserve does). A file-backed
    // buffer reads or writes its file, not its view: bytes touched once cost no page fault per page, and
    // the view shows the same bytes. A read-only buffer refuses writes (CFileException, access denied).
    void ReadAt(uint64_t offset, void* target, size_t n);
    void WriteAt(uint64_t offset, const void* source, size_t n);
    // Reads n bytes at `offset` (inside the size) from the buffer's memory or its file, touching neither
    // the view nor the size: readers on several threads may call it at once while nobody writes the
    // buffer. Past the size: CMemoryException.
    void ReadFromFile(uint64_t offset, void* target, size_t n) const;
    // Writes n bytes at `offset` (inside the size) into the buffer's memory or its file, touching neither
    // the view nor the size: writers of ranges that do not overlap may call it on several threads at once.
    // Past the size: CMemoryException; a read-only buffer: CFileException (access denied).
    void WriteInside(uint64_t offset, const void* source, size_t n);
    // Gives up the view of a file-backed buffer, keeping its content in its file.
    void Close();
    // Makes a closed buffer addressable again. A buffer whose file has gone throws CFileException.
    void Remap();
    // Switches to a read-only view (once).
    void MakeReadOnly();

    uint8_t* Data() const { return m_pData; }
    uint64_t Size() const { return m_size; }
    uint64_t FileLength() const { return m_fileLength; }
    bool IsInMemory() const { return m_block != nullptr; }
    bool IsMapped() const { return m_view != nullptr; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const std::string& FileName() const { return m_strFileName; }

    // The backing file is deleted when it is closed (set by both constructors).
    bool m_bDeleteOnClose = true;
    // Close closes a delete-on-close file as well, which deletes it (set by a reader finished with a store).
    bool m_bCloseFileOnClose = false;

    // The sum of the sizes of all buffers held in memory.
    static uint64_t InMemoryTotal();
    // How many files of mapped buffers are open now (at most the environment's mappedFileLimit, or a share of
    // the system's limit when that is 0).
    static size_t OpenDescriptors();

    struct BackingFile;  // a temporary file and its place in the descriptor pool

private:
    void OpenFile(uint64_t size, const std::string& proposedName);
    void Map();
    void Unmap();
    void CloseBackingFile();

    std::string m_strFileName;
    std::unique_ptr<BackingFile>
        m_file;                  // the backing file once there is one (its descriptor comes and goes)
    bool m_bFileOpen = false;    // the buffer holds its file open (not closed by Close)
    bool m_bFileExists = false;  // the file named m_strFileName is ours and still there
    void* m_view = nullptr;
    uint64_t m_viewLength = 0;
    std::unique_ptr<CVirtualMemoryBlock> m_block;
    uint64_t m_size = 0;
    uint64_t m_fileLength = 0;
    CMemMapOptions m_options;
    uint8_t* m_pData = nullptr;
    bool m_bReadOnly = false;
};
