/*
 * Walks a folder with readdir and hands out the entries whose names match. FindFirst opens the
 * folder and already fetches the first match; FindNext then delivers that stored match once before
 * it advances again. Reaching the end closes the directory, after which FindNext answers false.
 */
#include "common/filefinder.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/win32file.h"

void COrvFileFinder::FindFirst(const std::string& pattern) {
    Close();
    const size_t slash = pattern.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    m_pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // fnmatch would demand a dot in the name, leaving out entries such as "README".
    if (m_pattern == "*.*") m_pattern = "*";
    m_dir = ::opendir(m_folder.empty() ? "." : m_folder.c_str());
    if (!m_dir) return;
    m_firstPending = Advance();
}

bool COrvFileFinder::FindNext() {
    if (!m_dir) return false;
    if (m_firstPending) {
        m_firstPending = false;
        return true;
    }
    return Advance();
}

bool COrvFileFinder::Advance() {
    for (;;) {
        // readdir returns null both at the end and on failure; a cleared errno tells them apart.
        errno = 0;
        const dirent* e = ::readdir(m_dir);
        if (!e) {
            // Saved before Close, since closedir may change errno.
            const int error = errno;
            Close();
            if (error != 0) ThrowFileError(error);
            return false;
        }
        if (::fnmatch(m_pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        m_data = FindData{};
        m_data.name = e->d_name;
        struct stat st {};
        // Links are described themselves, not their targets. If the call fails, the entry is still
        // returned, with length 0.
        if (::fstatat(dirfd(m_dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) m_data.attributes |= QR_ATTRIBUTE_DIRECTORY;
            if (!(st.st_mode & S_IWUSR)) m_data.attributes |= QR_ATTRIBUTE_READONLY;
            m_data.length = static_cast<uint64_t>(st.st_size);
        }
        if (m_data.name.size() > 1 && m_data.name[0] == '.' && m_data.name != "..")
            m_data.attributes |= QR_ATTRIBUTE_HIDDEN;
        if (!m_data.attributes) m_data.attributes = QR_ATTRIBUTE_NORMAL;
        return true;
    }
}

void COrvFileFinder::Close() {
    if (m_dir) ::closedir(m_dir);
    m_dir = nullptr;
    m_firstPending = false;
}

std::string COrvFileFinder::CurrentPath() const {
    return m_folder + m_data.name;
}
