#include "common/read_only_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/exceptions.h"
#include "common/win32file.h"

namespace {

void RefuseIrregular(const std::string& path, const struct stat& status) {
    if (S_ISREG(status.st_mode)) return;
    throw CFileException(CFileException::invalidFile, S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP, path);
}

}  // namespace

void QrCheckRegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        const int err = errno;
        throw CFileException(FileCauseFromErrno(err), err, path);
    }
    RefuseIrregular(path, status);
}

int QrOpenFileForReading(const std::string& path, struct stat& status) {
    // Without waiting: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        throw CFileException(FileCauseFromErrno(err), err, path);
    }
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::close(fd);
        throw CFileException(FileCauseFromErrno(err), err, path);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        RefuseIrregular(path, status);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
