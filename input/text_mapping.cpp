#include "input/text_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/exceptions.h"
#include "input/read_only_file.h"

CTextFileMapping::~CTextFileMapping() {
    Close();
}

void CTextFileMapping::Open(const std::string& path) {
    Close();
    struct stat st {};
    int fd = QrOpenFileForReading(path, st);
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw CFileException(CFileException::accessDenied, EISDIR, path);
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_mtime = static_cast<int64_t>(st.st_mtime);
    if (m_size == 0) return;
    void* p = ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        int err = errno;
        Close();
        throw CFileException(CFileException::genericException, err);
    }
    m_data = static_cast<const unsigned char*>(p);
}

void CTextFileMapping::Close() {
    if (m_data) ::munmap(const_cast<unsigned char*>(m_data), static_cast<size_t>(m_size));
    if (m_fd >= 0) ::close(m_fd);
    m_data = nullptr;
    m_fd = -1;
    m_size = 0;
    m_mtime = 0;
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
