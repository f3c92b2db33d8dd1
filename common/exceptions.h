// The program's failure family: every failure of a file, of memory, of a document archive, of a database
// and of the program's own steps is one of these exceptions, thrown by value and caught by reference.
// A command runs its work inside the exception-reporting runner, which turns them into message boxes.
//
// Plain value types: safe to copy and to move between threads.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// Root of the family. what() gives a short English description for logs and test failures; the texts the
// user sees are built by the reporter from the concrete type and its fields.
class CException : public std::exception {
public:
    CException() = default;
    explicit CException(std::string description) : m_description(std::move(description)) {}
    const char* what() const noexcept override { return m_description.c_str(); }

protected:
    std::string m_description;
};

// Out of memory: an exhausted heap, address space or allocation. std::bad_alloc is reported the same way.
class CMemoryException : public CException {
public:
    CMemoryException() : CException("out of memory") {}
};

// The operation is not available on this system.
class CNotSupportedException : public CException {
public:
    CNotSupportedException() : CException("not supported") {}
    explicit CNotSupportedException(std::string description) : CException(std::move(description)) {}
};

// A step ended on the user's request, after the user has been told (nothing more to report).
class CUserException : public CException {
public:
    CUserException() : CException("cancelled by the user") {}
};

// A file or system call failed. m_cause is one of the causes below; m_lOsError the system's error number.
class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = genericException, long osError = -1, std::string fileName = {})
        : CException("file error " + std::to_string(cause) + (fileName.empty() ? "" : ": " + fileName)),
          m_cause(cause),
          m_lOsError(osError),
          m_strFileName(std::move(fileName)) {}

    int m_cause;
    long m_lOsError;
    std::string m_strFileName;
    uint64_t m_nLine = 0;  // the line of the file the failure is on (1-based), 0 when none is known
};

// A document archive could not be read or written. m_strFileName names the document for the message.
class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
        bufferFull = 8,
    };

    CArchiveException(int cause = genericException, std::string fileName = {})
        : CException("archive error " + std::to_string(cause) + (fileName.empty() ? "" : ": " + fileName)),
          m_cause(cause),
          m_strFileName(std::move(fileName)) {}

    int m_cause;
    std::string m_strFileName;
};

// A database call failed: the driver's error text, its native error and its five-character state.
class CDBException : public CException {
public:
    CDBException(std::string errorText, long nativeError = 0, std::string state = {})
        : CException(errorText),
          m_strError(std::move(errorText)),
          m_nNativeError(nativeError),
          m_strStateNativeOrigin(std::move(state)) {}

    std::string m_strError;
    long m_nNativeError;
    std::string m_strStateNativeOrigin;
    // The text says itself what failed (a workbook that cannot be read names the workbook): its box shows
    // it without the "ODBC Error" heading.
    bool m_bOwnHeading = false;
};
