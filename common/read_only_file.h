// Opening a data file for reading, shared by the file readers.
#pragma once

#include <sys/stat.h>

#include <string>

// Opens the file read-only and fills its status; answers the descriptor, which the caller closes.
// A failure of either step throws CFileException with the cause of its errno and the path. Only a regular
// file is opened: a folder, a pipe, a device or a socket is refused at once (a pipe would wait for a writer
// and a device never ends) with the cause invalidFile and the errno EISDIR (a folder) or ENOTSUP.
int QrOpenFileForReading(const std::string& path, struct stat& status);
// Throws as QrOpenFileForReading does when `path` is missing or is not a regular file, without opening it.
void QrCheckRegularFile(const std::string& path);
