// Exception reporting: a user command does its work inside a COrvExceptionCauter, whose Run turns any
// failure of the program's exception family into a message box and a failure result, so that one command's
// failure never ends the program.
//
// Runners run on the thread that calls them (usually the interface thread); a worker's failures reach it
// as CQrThreadException (common/thread.h). The boxes go through the message sink (common/message_sink.h).
#pragma once

#include <exception>
#include <string>

#include "common/exceptions.h"

// A file exception that carries the name of its file for the message.
class COrvNamedFileException : public CFileException {
public:
    COrvNamedFileException(std::string name, int cause, long osError)
        : CFileException(cause, osError), m_strName(std::move(name)) {
        m_description = "file error " + std::to_string(cause) + ": " + m_strName;
    }

    std::string m_strName;
};

// Throws a COrvNamedFileException.
[[noreturn]] void ThrowNamedFileException(const std::string& fileName, int cause, long osError);

class COrvExceptionCauter {
public:
    virtual ~COrvExceptionCauter() = default;

    // The command's work; non-zero for success.
    virtual int Execute() = 0;

    // Shows the reporter's memory-error box and answers 0 (for subclasses; Run does not call it).
    virtual int OnFailure();

    // Runs Execute and answers its result. A failure of the program's exception family (and
    // std::bad_alloc, reported as the memory error, and any other std::exception) is reported in a box and
    // answers 0; a CUserException (the user was told already) answers 0 without a box; anything else
    // passes on unchanged.
    int Run();
};

// Reports the exception being handled (call inside a catch block) as Run would. Answers false when it is
// not of a kind Run reports (the caller then rethrows it).
bool ReportCurrentException();

// The message text of an exception as the reporter shows it (file, memory and database errors with the
// reporter's texts, a thread exception with its carried text, anything else with its description).
std::string ErrorMessageOf(const std::exception& e);
std::string ErrorMessageOf(std::exception_ptr e);
// Whether a file error has a text of its own (a file changed while it was read, a folder or no regular
// file, a record too long) instead of the text of its kind.
bool HasOwnFileErrorText(const CFileException& e);
