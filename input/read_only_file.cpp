#include "input/read_only_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/exceptions.h"
#include "common/win32file.h"

int QrOpenFileForReading(const std::string& path, struct stat& status) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw CFileException(FileCauseFromErrno(err), err, path);
    }
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::close(fd);
        throw CFileException(FileCauseFromErrno(err), err, path);
    }
    return fd;
}
