#include "input/text_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/exceptions.h"
#include "common/win32file.h"
#include "common/read_only_file.h"

namespace {

// The jump target of the thread that is reading mapped bytes, set only for the length of one read.
// Volatile, with signal fences around the read: the compiler may neither drop the stores nor move the
// mapped reads out from between them.
thread_local sigjmp_buf* volatile t_mappedRead = nullptr;
struct sigaction g_previousBusAction {};

// A bus error while a thread reads mapped bytes returns to the read, which reports the changed file. Any
// other bus error goes to the handler that was there before (by default: the program ends).
extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* target = t_mappedRead) {
        t_mappedRead = nullptr;
        siglongjmp(*target, 1);
    }
    if (g_previousBusAction.sa_flags & SA_SIGINFO) {
        if (g_previousBusAction.sa_sigaction) g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler == SIG_IGN) return;
    if (g_previousBusAction.sa_handler != SIG_DFL) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // The default action: returning re-runs the faulting access, which now ends the program.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked for the next read.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

// Runs `read` (plain C calls over mapped bytes, nothing to unwind) with the bus-error guard; false when
// a mapped page could not be read.
template <typename Read>
bool GuardedRead(Read read) {
    sigjmp_buf target;
    if (sigsetjmp(target, 0) != 0) return false;  // t_mappedRead was cleared by the handler
    t_mappedRead = &target;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_mappedRead = nullptr;
    return true;
}

}  // namespace

CTextFileMapping::~CTextFileMapping() {
    Close();
}

void CTextFileMapping::Open(const std::string& path) {
    Close();
    struct stat st {};
    int fd = QrOpenFileForReading(path, st);
    InstallBusHandler();
    m_fd = fd;
    m_path = path;
    m_size = static_cast<uint64_t>(st.st_size);
    m_mtime = static_cast<int64_t>(st.st_mtime);
    m_device = static_cast<uint64_t>(st.st_dev);
    m_inode = static_cast<uint64_t>(st.st_ino);
    m_mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (m_size == 0) return;
    m_edgeHash = EdgeHash();
    void* p = ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        const int err = errno;
        Close();
        if (err == ENOMEM) throw CMemoryException();
        throw CFileException(CFileException::genericException, err, path);
    }
    m_data = static_cast<const unsigned char*>(p);
}

bool CTextFileMapping::IsUnchangedOnDisk() const {
    struct stat st {};
    if (m_fd < 0 || ::stat(m_path.c_str(), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_dev) == m_device && static_cast<uint64_t>(st.st_ino) == m_inode &&
           static_cast<uint64_t>(st.st_size) == m_size &&
           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == m_mtimeNs &&
           static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec == m_ctimeNs;
}

bool CTextFileMapping::SameOpenedFile(const CTextFileMapping& other) const {
    return m_fd >= 0 && other.m_fd >= 0 && m_device == other.m_device && m_inode == other.m_inode &&
           m_size == other.m_size && m_mtimeNs == other.m_mtimeNs && m_ctimeNs == other.m_ctimeNs &&
           m_edgeHash == other.m_edgeHash;
}

void CTextFileMapping::Close() {
    if (m_data) ::munmap(const_cast<unsigned char*>(m_data), static_cast<size_t>(m_size));
    if (m_fd >= 0) ::close(m_fd);
    m_data = nullptr;
    m_fd = -1;
    m_path.clear();
    m_size = 0;
    m_mtime = 0;
    m_device = m_inode = 0;
    m_mtimeNs = m_ctimeNs = 0;
}

void CTextFileMapping::Release(uint64_t begin, uint64_t end) const {
    if (!m_data) return;
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    begin = (begin + page - 1) / page * page;
    end = end / page * page;
    if (end > m_size) end = m_size / page * page;
    if (begin >= end) return;
    ::madvise(const_cast<unsigned char*>(m_data) + begin, static_cast<size_t>(end - begin), MADV_DONTNEED);
}

uint64_t CTextFileMapping::Find(uint64_t begin, uint64_t end, unsigned char c) const {
    if (begin >= end) return end;
    const void* hit = nullptr;
    if (!GuardedRead([&] { hit = std::memchr(m_data + begin, c, static_cast<size_t>(end - begin)); }))
        ThrowChanged();
    return hit ? static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - m_data) : end;
}

void CTextFileMapping::Copy(uint64_t offset, size_t n, void* target) const {
    if (n == 0) return;
    if (!GuardedRead([&] { std::memcpy(target, m_data + offset, n); })) ThrowChanged();
}

void CTextFileMapping::Read(uint64_t offset, size_t n, void* target) const {
    if (ReadUpTo(offset, n, target) < n) ThrowChanged();
}

size_t CTextFileMapping::ReadUpTo(uint64_t offset, size_t n, void* target) const {
    return ReadFileAt(m_fd, offset, target, n, m_path);
}

void CTextFileMapping::CheckSize() const {
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < m_size) ThrowChanged();
}

void CTextFileMapping::ThrowChanged() const {
    throw CFileException(CFileException::endOfFile, ESTALE, m_path);
}

uint64_t CTextFileMapping::EdgeHash() const {
    // FNV-1a over the first and the last block, read from the file (not the mapping, which a shortened
    // file would fault on).
    constexpr size_t kEdge = 0x10000;
    std::vector<unsigned char> bytes(kEdge);
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&](uint64_t offset) {
        const size_t n =
            ReadUpTo(offset, static_cast<size_t>(std::min<uint64_t>(kEdge, m_size - offset)), bytes.data());
        for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        hash = (hash ^ n) * 1099511628211ull;
    };
    add(0);
    if (m_size > kEdge) add(m_size - std::min<uint64_t>(kEdge, m_size - kEdge));
    return hash;
}

void CTextFileMapping::CheckUnchanged() const {
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return;
    if (static_cast<uint64_t>(st.st_size) < m_size) ThrowChanged();
    const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (static_cast<uint64_t>(st.st_size) != m_size || mtimeNs != m_mtimeNs ||
        (m_size > 0 && EdgeHash() != m_edgeHash))
        throw CFileException(CFileException::endOfFile, kChangedInPlace, m_path);
}
