// A small file system of its own for the tests of a full disk: a memory file system of the given size
// mounted on a fresh scratch folder, unmounted when the object goes. Mounting needs the right to mount
// (root); where it is refused, Mounted() is false and Why() tells the reason for the skip message.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace qrtest {

// $TMPDIR set to `folder` while the object lives (the earlier value, or its absence, comes back when it goes),
// so that the temporary files of what runs meanwhile go to a small disk.
class TmpDirScope {
public:
    explicit TmpDirScope(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) m_old = old, m_had = true;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpDirScope() {
        if (m_had)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TmpDirScope(const TmpDirScope&) = delete;
    TmpDirScope& operator=(const TmpDirScope&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes) : m_options("size=" + std::to_string(bytes)) {
        if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, m_options.c_str()) == 0)
            m_mounted = true;
        else
            m_why = std::string("no small file system could be mounted: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir.path() / name; }

    // Mounts the file system again read-only, so that every write is refused (EROFS), whoever the writer is;
    // false with Why() telling the reason where that is not allowed.
    bool MakeReadOnly() {
        if (::mount(nullptr, m_dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                    m_options.c_str()) == 0)
            return true;
        m_why = std::string("the small file system could not be made read-only: ") + std::strerror(errno);
        return false;
    }

    // Fills what room is left with the file `name` until a write finds the disk full.
    void FillUp(const std::string& name = "filler") const {
        const int fd = ::open((m_dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

    // Fills the room left but `bytes` (about: the file system counts in blocks) with the file `name`.
    void FillUpLeaving(size_t bytes, const std::string& name = "filler") const {
        struct statvfs st {};
        if (::statvfs(m_dir.path().c_str(), &st) != 0) return;
        const uint64_t room = uint64_t(st.f_bavail) * st.f_frsize;
        if (room <= bytes) return;
        uint64_t left = room - bytes;
        const int fd = ::open((m_dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'f');
        while (left > 0) {
            const ssize_t wrote = ::write(fd, block.data(), size_t(std::min<uint64_t>(left, block.size())));
            if (wrote <= 0) break;
            left -= uint64_t(wrote);
        }
        ::close(fd);
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    ScratchDir m_dir;
    std::string m_options;
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace qrtest
