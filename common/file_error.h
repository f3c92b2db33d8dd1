// The file errors of the program and their reporter. A file exception's cause maps to one kind
// (KindFromFileCause, the one mapping: the readers' state words are these kinds too), and each kind has
// its box text (FileErrorText). CODBCError, the reporter of file, memory and database failures, turns one
// failure into a stop box. An object reports only the kinds whose bits are set in its mask; with a retry
// allowed the box offers Retry and Cancel and the caller learns whether the user chose Retry (and then
// repeats its operation).
//
// Holds nothing but its mask: safe to use from any thread (the box goes through ShowMessageText, which
// carries it to the interface thread when windows need that).
#pragma once

#include <cstdint>
#include <string>

#include "common/exceptions.h"

class CODBCError {
public:
    // Kind bits (as report kinds and as mask bits).
    static constexpr uint32_t kFileNotFound = 0x0001;
    static constexpr uint32_t kAccessDenied = 0x0002;
    static constexpr uint32_t kTooManyOpenFiles = 0x0004;
    static constexpr uint32_t kMemory = 0x0008;
    static constexpr uint32_t kDiskFull = 0x0010;
    static constexpr uint32_t kBadSeek = 0x0020;
    static constexpr uint32_t kDatabase = 0x0040;
    static constexpr uint32_t kOtherFileError = 0x0080;  // always reported with kFileNotFound: 0x0081
    static constexpr uint32_t kBeep = 0x8000;            // sound the error beep before every box
    static constexpr uint32_t kAllWithBeep = 0xFFFF;
    static constexpr uint32_t kAllWithoutBeep = 0x7FFF;

    explicit CODBCError(uint32_t reportMask) : mask(reportMask) {}
    virtual ~CODBCError() = default;

    // The file-error box: "I/O Error:", the kind's line, "File " and the name. TRUE only when a Retry box
    // was shown and the user chose Retry; FALSE (and no box) when the kind is not in the mask.
    virtual bool ReportFileError(uint32_t kind, const std::string& fileName, bool retry);

    // Maps the exception's cause to a kind and reports it through ReportFileError.
    bool ReportFileException(const CFileException& e, const std::string& fileName, bool retry);

    // The memory box ("Memory Error", "Not enough  memory") when the mask has kMemory.
    bool ReportMemoryError(bool retry);

    // The database box ("ODBC Error" and the exception's text, when one is given; the text alone when it
    // names what failed itself) when the mask has kDatabase. The exception may be null.
    bool ReportDatabaseError(const CDBException* e, bool retry);

    // The kind of a file-exception cause.
    static uint32_t KindFromFileCause(int cause);

    // The texts of the boxes, as shown.
    static std::string FileErrorText(uint32_t kind, const std::string& fileName);
    static std::string MemoryErrorText();
    static std::string DatabaseErrorText(const CDBException* e);

    uint32_t mask;

private:
    bool Show(const std::string& text, bool retry) const;
};
