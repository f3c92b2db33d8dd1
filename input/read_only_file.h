// Opening a data file for reading, shared by the file readers.
#pragma once

#include <sys/stat.h>

#include <string>

// Opens the file read-only and fills its status; answers the descriptor, which the caller closes.
// A failure of either step throws CFileException with the cause of its errno and the path.
int QrOpenFileForReading(const std::string& path, struct stat& status);
