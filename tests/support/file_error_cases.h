// The table of file-exception causes with the file-error kind each maps to and the line of the kind's box
// text. The file-error module's test and the tests of its users (the readers' state words) walk the same
// table.
#pragma once

#include <cstdint>
#include <vector>

#include "common/exceptions.h"

namespace qrtest {

struct FileErrorCase {
    int cause;
    uint32_t kind;
    const char* line;  // the kind's line of the box, between "I/O Error:" and the "File" line
};

inline const std::vector<FileErrorCase>& FileErrorCases() {
    static const std::vector<FileErrorCase> cases = {
        {CFileException::none, 0x81, "Undefined File Error"},
        {CFileException::genericException, 0x81, "Undefined File Error"},
        {CFileException::fileNotFound, 0x01, "File or path does not exist"},
        {CFileException::badPath, 0x01, "File or path does not exist"},
        {CFileException::tooManyOpenFiles, 0x04, "Too many open files"},
        {CFileException::accessDenied, 0x02, "Access to file denied"},
        {CFileException::invalidFile, 0x81, "Undefined File Error"},
        {CFileException::removeCurrentDir, 0x81, "Undefined File Error"},
        {CFileException::directoryFull, 0x10, "Disk is full"},
        {CFileException::badSeek, 0x20, "Undefined File Error"},
        {CFileException::hardIO, 0x81, "Undefined File Error"},
        {CFileException::sharingViolation, 0x02, "Access to file denied"},
        {CFileException::lockViolation, 0x02, "Access to file denied"},
        {CFileException::diskFull, 0x10, "Disk is full"},
        {CFileException::endOfFile, 0x20, "Undefined File Error"},
        {99, 0x81, "Undefined File Error"},  // a cause the program does not know
    };
    return cases;
}

}  // namespace qrtest
