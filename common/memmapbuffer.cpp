#include "common/memmapbuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>

#include "common/exceptions.h"
#include "common/pathname.h"
#include "common/run_folder.h"
#include "common/environment.h"
#include "common/sysservices.h"
#include "common/win32file.h"

// ---- Folders ---------------------------------------------------------------------------------------

std::string TempFolderProvider::TempFolder() {
    return GetTempFolder();
}
std::string TempFolderProvider::CacheFolder() {
    return QrUserCacheFolder();
}
std::string TempFolderProvider::CurrentFolder() {
    return ".";
}

namespace {
TempFolderProvider g_systemFolders;

TempFolderProvider& Folders() {
    TempFolderProvider* folders = QrEnvironment::Process().tempFolders.Get();
    return folders ? *folders : g_systemFolders;
}
std::atomic<uint64_t> g_InMemoryTotal{0};

uint64_t RoundUpToPages(uint64_t n) {
    const uint64_t page = QrPageSize();
    return (n + page - 1) / page * page;
}
}  // namespace

int QrRemoveStaleTempFolders() {
    TempFolderProvider& folders = Folders();
    int removed = 0;
    for (const std::string& folder : {folders.TempFolder(), folders.CacheFolder(), folders.CurrentFolder()})
        if (!folder.empty()) removed += QrRemoveStaleRunFolders(folder);
    return removed;
}

const CMemMapOptions g_DefaultMemMapOptions;

std::string CMemMapOptions::MakeTempFileName(int& counter, const std::string& proposedName,
                                             std::string* attempted) const {
    if (counter < 0) counter = 0;
    if (counter > 2) return {};
    enum { temp, cache, current };
    static const int kOrder[6][3] = {{temp, cache, current}, {temp, current, cache}, {cache, temp, current},
                                     {cache, current, temp}, {current, temp, cache}, {current, cache, temp}};
    const int order = (folderOrder >= 0 && folderOrder <= 5) ? folderOrder : 0;
    TempFolderProvider& folders = Folders();
    std::string folder;
    switch (kOrder[order][counter]) {
        case temp:
            folder = folders.TempFolder();
            break;
        case cache:
            folder = folders.CacheFolder();
            break;
        default:
            folder = folders.CurrentFolder();
            break;
    }
    ++counter;
    if (attempted) *attempted = folder;
    if (folder.empty()) ThrowFileError(ENOENT, "(" + prefix + " temporary files)");
    const std::string runFolder = QrRunTempFolder(folder);
    const std::string& namePrefix = proposedName.empty() ? prefix : proposedName;
    return ::MakeTempFileName(runFolder.c_str(), namePrefix.c_str(), 0);
}

namespace {

// A store's file that cannot be made or grown is told by the folder it was to be in, which the user can
// free or change ($TMPDIR), and not by its own name: the file is the run's and gone when the run ends.
CFileException InTemporaryFolder(const CFileException& e, const std::string& folder) {
    if (folder.empty()) return e;
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(folder, ec);
    if (ec) shown = folder;
    shown = shown.lexically_normal();
    if (shown.has_relative_path() && shown.filename().empty()) shown = shown.parent_path();
    return CFileException(e.m_cause, e.m_lOsError, shown.string() + " (the folder of temporary files)");
}

// The folder a store's file was made in: the base of the run's folder that holds it.
std::string TemporaryFolderOf(const std::string& file) {
    return std::filesystem::path(file).parent_path().parent_path().string();
}

}  // namespace

// ---- Descriptor pool -------------------------------------------------------------------------------

struct CMemMapBuffer::BackingFile {
    std::string path;
    int fd = -1;
    int pinned = 0;  // leases holding the descriptor (readers on several threads may hold it at once)
    dev_t device = 0;
    ino_t inode = 0;
    std::list<BackingFile*>::iterator place;
};

namespace {

// Keeps at most `limit` temporary files open; the least recently used unpinned one is closed first and
// reopened by name when it is needed again.
class DescriptorPool {
public:
    using File = CMemMapBuffer::BackingFile;

    // Never destroyed: a store held by a static object (a cache of contexts, a test's fixture) is released
    // during the exit's destruction of statics, in an order nothing here controls, and must still find the
    // pool whole then.
    static DescriptorPool& Instance() {
        static DescriptorPool* const pool = new DescriptorPool;
        return *pool;
    }

    size_t OpenCount() {
        std::lock_guard lock(m_mutex);
        return m_open.size();
    }

    // Takes over a freshly opened descriptor.
    void Adopt(File& file, int fd) {
        std::lock_guard lock(m_mutex);
        MakeRoom();
        file.fd = fd;
        m_open.push_front(&file);
        file.place = m_open.begin();
    }

    // The file's descriptor, reopened when it was closed; pinned until Release. A file that is gone, or
    // that is no longer the file that was created, throws CFileException.
    int Acquire(File& file) {
        std::lock_guard lock(m_mutex);
        if (file.fd >= 0) {
            m_open.splice(m_open.begin(), m_open, file.place);
        } else {
            MakeRoom();
            const int fd = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) ThrowLastFileError(file.path);
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode) {
                ::close(fd);
                ThrowFileError(ENOENT, file.path);
            }
            file.fd = fd;
            m_open.push_front(&file);
            file.place = m_open.begin();
        }
        ++file.pinned;
        return file.fd;
    }

    void Release(File& file) {
        std::lock_guard lock(m_mutex);
        --file.pinned;
    }

    // Closes the file's descriptor and forgets it.
    void Forget(File& file) {
        std::lock_guard lock(m_mutex);
        if (file.fd >= 0) {
            ::close(file.fd);
            file.fd = -1;
            m_open.erase(file.place);
        }
    }

private:
    DescriptorPool() : m_defaultLimit(DefaultLimit()) {}

    static size_t DefaultLimit() {
        rlimit rl{};
        size_t soft = 1024;
        if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) soft = rl.rlim_cur;
        return std::clamp<size_t>(soft / 8, 16, 128);
    }

    // Closes least recently used unpinned descriptors until one more fits.
    void MakeRoom() {
        const size_t given = QrEnvironment::Process().mappedFileLimit.load(std::memory_order_relaxed);
        const size_t limit = given ? given : m_defaultLimit;
        auto it = m_open.end();
        while (m_open.size() >= limit && it != m_open.begin()) {
            --it;
            File* f = *it;
            if (f->pinned) continue;
            ::close(f->fd);
            f->fd = -1;
            it = m_open.erase(it);
        }
    }

    std::mutex m_mutex;
    std::list<File*> m_open;  // most recently used first
    size_t m_defaultLimit;
};

// A pinned descriptor for the length of one operation.
class Lease {
public:
    explicit Lease(CMemMapBuffer::BackingFile& file)
        : m_file(file), m_fd(DescriptorPool::Instance().Acquire(file)) {}
    ~Lease() { DescriptorPool::Instance().Release(m_file); }
    int fd() const { return m_fd; }

private:
    CMemMapBuffer::BackingFile& m_file;
    int m_fd;
};

// Sets the file's length and makes sure the blocks exist, so that a full disk is a file error now and not
// a fault when the mapped memory is written later.
void SizeFile(int fd, uint64_t length, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowLastFileError(name);
    const uint64_t old = static_cast<uint64_t>(st.st_size);
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) ThrowLastFileError(name);
    if (length > old) {
        int rc;
        do {
            rc = ::fallocate(fd, 0, static_cast<off_t>(old), static_cast<off_t>(length - old));
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) ThrowLastFileError(name);
    }
}

}  // namespace

uint64_t CMemMapBuffer::InMemoryTotal() {
    return g_InMemoryTotal.load();
}
size_t CMemMapBuffer::OpenDescriptors() {
    return DescriptorPool::Instance().OpenCount();
}

// ---- Memory block ----------------------------------------------------------------------------------

CVirtualMemoryBlock::CVirtualMemoryBlock(uint64_t reserveSize, uint64_t initialSize, uint32_t growthStep) {
    m_growthStep = growthStep ? static_cast<uint32_t>(RoundUpToPages(growthStep)) : 0;
    m_reserved = RoundUpToPages(std::max<uint64_t>({reserveSize, initialSize, 1}));
    void* p = ::mmap(nullptr, m_reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        m_reserved = 0;
        throw CMemoryException();
    }
    m_base = static_cast<uint8_t*>(p);
    try {
        Commit(initialSize);
    } catch (...) {
        Release();
        throw;
    }
}

void CVirtualMemoryBlock::Commit(uint64_t size) {
    if (!m_base) throw CMemoryException();
    if (size <= m_committed && m_committed != 0) return;
    const uint64_t pages = RoundUpToPages(size);
    // Only new pages need the system; growth within the last committed page is bookkeeping.
    if (pages > m_committedPages) {
        if (pages > m_reserved) {
            void* p = ::mremap(m_base, m_reserved, pages, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) throw CMemoryException();
            m_base = static_cast<uint8_t*>(p);
            m_reserved = pages;
        }
        if (::mprotect(m_base + m_committedPages, pages - m_committedPages, PROT_READ | PROT_WRITE) != 0)
            throw CMemoryException();
        m_committedPages = pages;
    }
    m_committed = std::max(m_committed, size);
}

void CVirtualMemoryBlock::Release() {
    if (m_base) ::munmap(m_base, m_reserved);
    m_base = nullptr;
    m_reserved = m_committed = m_committedPages = 0;
}

// ---- Buffer ----------------------------------------------------------------------------------------

CMemMapBuffer::CMemMapBuffer(uint32_t low, uint32_t high, uint64_t size, const CMemMapOptions* options)
    : m_options(options ? *options : g_DefaultMemMapOptions) {
    InitSystemInfo();
    const uint64_t total = g_InMemoryTotal.load();
    if (size <= m_options.memoryLimit && total <= kInMemoryBudget && total <= GetAvailablePhysicalMemory()) {
        const uint64_t reserve =
            m_options.reserveExact ? size : std::max<uint64_t>(m_options.memoryLimit, size);
        const uint32_t step = m_options.reserveExact ? 0 : m_options.growthStep;
        m_block = std::make_unique<CVirtualMemoryBlock>(reserve, size, step);
        m_pData = m_block->Base();
        m_size = size;
        g_InMemoryTotal += size;
        return;
    }
    char proposed[64];
    std::snprintf(proposed, sizeof proposed, "%.40s%x%x", m_options.prefix.c_str(), high, low);
    OpenFile(size, proposed);
}

void CMemMapBuffer::OpenFile(uint64_t size, const std::string& proposedName) {
    int counter = 0;
    // The first folder's failure, told when no folder had room: that folder is where the user looks.
    std::optional<CFileException> first;
    for (;;) {
        std::string name, folder;
        auto file = std::make_unique<BackingFile>();
        try {
            name = m_options.MakeTempFileName(counter, proposedName, &folder);
            if (name.empty()) ThrowFileError(EIO);
            const int fd = ::open(name.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) ThrowLastFileError(name);
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                const int e = errno;
                ::close(fd);
                ThrowFileError(e, name);
            }
            file->path = name;
            file->device = st.st_dev;
            file->inode = st.st_ino;
            DescriptorPool::Instance().Adopt(*file, fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            Lease lease(*file);
            SizeFile(lease.fd(), size, name);
        } catch (const CFileException& e) {
            DescriptorPool::Instance().Forget(*file);
            if (!name.empty()) ::unlink(name.c_str());
            if (!first) first = InTemporaryFolder(e, folder);
            if (counter >= 3) throw *first;
            continue;
        }
        // Map the new file before the buffer takes it over: a failure leaves the buffer as it was.
        std::unique_ptr<BackingFile> oldFile = std::move(m_file);
        const std::string oldName = m_strFileName;
        const uint64_t oldSize = m_size, oldLength = m_fileLength;
        m_file = std::move(file);
        m_strFileName = name;
        m_size = m_fileLength = size;
        try {
            Map();
        } catch (...) {
            DescriptorPool::Instance().Forget(*m_file);
            ::unlink(name.c_str());
            m_file = std::move(oldFile);
            m_strFileName = oldName;
            m_size = oldSize;
            m_fileLength = oldLength;
            throw;
        }
        m_bFileExists = true;
        m_bFileOpen = true;
        return;
    }
}

void CMemMapBuffer::Map() {
    const uint64_t length = m_size ? m_size : QrPageSize();
    std::optional<Lease> pinned;
    try {
        pinned.emplace(*m_file);
    } catch (...) {
        m_bFileOpen = false;
        throw;
    }
    const Lease& lease = *pinned;
    // A mapping longer than the file makes the file that long (a mapping may not reach past its file).
    if (m_fileLength < length) {
        try {
            SizeFile(lease.fd(), length, m_strFileName);
        } catch (const CFileException& e) {
            throw InTemporaryFolder(e, TemporaryFolderOf(m_strFileName));
        }
        m_fileLength = length;
    }
    const int prot = m_bReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* p = ::mmap(nullptr, length, prot, MAP_SHARED, lease.fd(), 0);
    if (p == MAP_FAILED) {
        if (errno == ENOMEM) throw CMemoryException();
        ThrowLastFileError(m_strFileName);
    }
    m_view = p;
    m_viewLength = length;
    m_pData = static_cast<uint8_t*>(p);
}

void CMemMapBuffer::Unmap() {
    if (!m_view) return;
    if (!m_bReadOnly) ::msync(m_view, m_viewLength, MS_ASYNC);
    ::munmap(m_view, m_viewLength);
    m_view = nullptr;
    m_viewLength = 0;
    m_pData = nullptr;
}

void CMemMapBuffer::CloseBackingFile() {
    if (!m_file || !m_bFileOpen) return;
    DescriptorPool::Instance().Forget(*m_file);
    m_bFileOpen = false;
    // Closing a delete-on-close file deletes it.
    if (m_bDeleteOnClose && m_bFileExists) {
        ::unlink(m_strFileName.c_str());
        m_bFileExists = false;
    }
}

void CMemMapBuffer::Resize(uint64_t newSize) {
    if (newSize == m_size) return;
    if (!m_block) {
        if (newSize < m_fileLength) {
            m_size = newSize;
            return;
        }
        if (!m_bFileOpen) {
            if (!m_bFileExists) ThrowFileError(ENOENT, m_strFileName);
            m_bFileOpen = true;  // reopened by name on first use
        }
        Unmap();
        const uint64_t length = RoundUpToPages(newSize);
        {
            Lease lease(*m_file);
            try {
                SizeFile(lease.fd(), length, m_strFileName);
            } catch (const CFileException& e) {
                throw InTemporaryFolder(e, TemporaryFolderOf(m_strFileName));
            }
        }
        m_size = newSize;
        m_fileLength = length;
        Map();
        return;
    }
    if (newSize <= m_size) {
        g_InMemoryTotal -= m_size - newSize;
        m_size = newSize;
        return;
    }
    if (newSize <= m_options.memoryLimit) {
        m_block->Commit(newSize);
        g_InMemoryTotal += newSize - m_size;
        m_size = newSize;
        m_pData = m_block->Base();
        return;
    }
    // Into a file: on failure the buffer stays in memory with its content.
    const uint64_t oldSize = m_size;
    OpenFile(newSize, m_options.prefix + "0000");
    if (oldSize) std::memcpy(m_pData, m_block->Base(), oldSize);
    m_block.reset();
    g_InMemoryTotal -= oldSize;
}

uint8_t* CMemMapBuffer::Reserve(uint64_t offset, uint64_t length) {
    if (offset + length > m_size) Resize(offset + length);
    return m_pData + offset;
}

void CMemMapBuffer::ReadAt(uint64_t offset, void* target, size_t n) {
    if (n == 0) return;
    if (offset + n > m_size) Resize(offset + n);
    if (m_block || !m_file) {
        std::memcpy(target, Reserve(offset, n), n);
        return;
    }
    ReadFromFile(offset, target, n);
}

void CMemMapBuffer::ReadFromFile(uint64_t offset, void* target, size_t n) const {
    if (n == 0) return;
    if (offset + n > m_size) throw CMemoryException();
    if (m_block || !m_file) {
        std::memcpy(target, m_pData + offset, n);
        return;
    }
    Lease lease(*m_file);
    // A file shorter than the buffer is damaged.
    if (ReadFileAt(lease.fd(), offset, target, n, m_strFileName) < n) ThrowFileError(EIO, m_strFileName);
}

void CMemMapBuffer::WriteInside(uint64_t offset, const void* source, size_t n) {
    if (n == 0) return;
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, -1, m_strFileName);
    if (offset + n > m_size || offset + n < offset) throw CMemoryException();
    if (m_block || !m_file) {
        std::memcpy(m_pData + offset, source, n);
        return;
    }
    Lease lease(*m_file);
    WriteFileAt(lease.fd(), offset, source, n, m_strFileName);
}

void CMemMapBuffer::WriteAt(uint64_t offset, const void* source, size_t n) {
    if (n == 0) return;
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, -1, m_strFileName);
    if (offset + n > m_size) Resize(offset + n);
    WriteInside(offset, source, n);
}

void CMemMapBuffer::Close() {
    if (!m_view) return;
    Unmap();
    if (!(m_bDeleteOnClose && !m_bCloseFileOnClose)) CloseBackingFile();
}

void CMemMapBuffer::Remap() {
    if (m_block) return;
    if (!m_file) return;
    if (!m_bFileOpen) {
        // The file was closed: reopen it by name, unless it was deleted on closing.
        if (!m_bFileExists) ThrowFileError(ENOENT, m_strFileName);
        m_bFileOpen = true;
    }
    Unmap();
    Map();
}

void CMemMapBuffer::MakeReadOnly() {
    if (m_bReadOnly) return;
    m_bReadOnly = true;
    if (m_view) {
        ::msync(m_view, m_viewLength, MS_ASYNC);
        ::munmap(m_view, m_viewLength);
        m_view = nullptr;
        Map();
    }
}

CMemMapBuffer::~CMemMapBuffer() {
    if (m_block) {
        g_InMemoryTotal -= m_size;
        m_block.reset();
    }
    Unmap();
    if (m_file) {
        DescriptorPool::Instance().Forget(*m_file);
        m_file.reset();
    }
    if (m_bFileExists) ::unlink(m_strFileName.c_str());
}
