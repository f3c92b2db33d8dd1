/*
 * Picks the box text for a file, memory or database failure and shows it. The report methods test
 * the object's mask first and return false without a box when the kind is masked out; otherwise a
 * static text function assembles the string-table pieces and Show displays them. A file exception
 * first has its cause mapped to a kind, then goes through the virtual ReportFileError, so an
 * override handles exceptions as well.
 */
#include "common/file_error.h"

#include "common/message_sink.h"
#include "common/stringtable.h"

namespace {

// String-table ids of the reporter's texts.
constexpr uint32_t IDS_NOT_ENOUGH_MEMORY = 64000;  // "Not enough  memory"
constexpr uint32_t IDS_FILE_NOT_FOUND = 64001;
constexpr uint32_t IDS_ACCESS_DENIED = 64002;
constexpr uint32_t IDS_TOO_MANY_OPEN_FILES = 64003;
constexpr uint32_t IDS_DISK_FULL = 64004;
constexpr uint32_t IDS_UNDEFINED_FILE_ERROR = 64005;
constexpr uint32_t IDS_IO_ERROR = 64006;      // "I/O Error:\r\n"
constexpr uint32_t IDS_MEMORY_ERROR = 64007;  // "Memory Error\r\n"
constexpr uint32_t IDS_ODBC_ERROR = 64008;    // "ODBC Error\r\n"
constexpr uint32_t IDS_FILE_LINE = 64009;     // "\r\nFile "

// Compares the whole value, not single bits: the combined kind 0x0081 does not match kFileNotFound
// (0x0001) and gets the undefined-error text, as does kBadSeek, which has no case here.
uint32_t KindTextId(uint32_t kind) {
    switch (kind) {
        case CODBCError::kFileNotFound:
            return IDS_FILE_NOT_FOUND;
        case CODBCError::kAccessDenied:
            return IDS_ACCESS_DENIED;
        case CODBCError::kTooManyOpenFiles:
            return IDS_TOO_MANY_OPEN_FILES;
        case CODBCError::kMemory:
            return IDS_NOT_ENOUGH_MEMORY;
        case CODBCError::kDiskFull:
            return IDS_DISK_FULL;
        default:
            return IDS_UNDEFINED_FILE_ERROR;
    }
}

}  // namespace

uint32_t CODBCError::KindFromFileCause(int cause) {
    switch (cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
            return kFileNotFound;
        case CFileException::accessDenied:
        case CFileException::sharingViolation:
        case CFileException::lockViolation:
            return kAccessDenied;
        case CFileException::tooManyOpenFiles:
            return kTooManyOpenFiles;
        case CFileException::directoryFull:
        case CFileException::diskFull:
            return kDiskFull;
        case CFileException::badSeek:
        case CFileException::endOfFile:
            return kBadSeek;
        default:
            // Gives 0x0081, so a mask holding either bit lets the report through. The causes
            // hardIO, invalidFile and genericException, among others, end here.
            return kOtherFileError | kFileNotFound;
    }
}

std::string CODBCError::FileErrorText(uint32_t kind, const std::string& fileName) {
    return QrLoadString(IDS_IO_ERROR) + QrLoadString(KindTextId(kind)) + QrLoadString(IDS_FILE_LINE) +
           fileName;
}

std::string CODBCError::MemoryErrorText() {
    return QrLoadString(IDS_MEMORY_ERROR) + QrLoadString(IDS_NOT_ENOUGH_MEMORY);
}

std::string CODBCError::DatabaseErrorText(const CDBException* e) {
    if (e && e->m_bOwnHeading) return e->m_strError;
    std::string text = QrLoadString(IDS_ODBC_ERROR);
    // A null exception leaves the heading as the whole text.
    if (e) text += e->m_strError;
    return text;
}

bool CODBCError::ReportFileError(uint32_t kind, const std::string& fileName, bool retry) {
    // One shared bit is enough to report, which is how a combined kind passes a mask that names
    // just one of its bits.
    if ((kind & mask) == 0) return false;
    return Show(FileErrorText(kind, fileName), retry);
}

bool CODBCError::ReportFileException(const CFileException& e, const std::string& fileName, bool retry) {
    return ReportFileError(KindFromFileCause(e.m_cause), fileName, retry);
}

bool CODBCError::ReportMemoryError(bool retry) {
    if ((mask & kMemory) == 0) return false;
    return Show(MemoryErrorText(), retry);
}

bool CODBCError::ReportDatabaseError(const CDBException* e, bool retry) {
    if ((mask & kDatabase) == 0) return false;
    return Show(DatabaseErrorText(e), retry);
}

bool CODBCError::Show(const std::string& text, bool retry) const {
    if (mask & kBeep) QrMessageBeep(MB_ICONHAND);
    const int answer = ShowMessageText(text, (retry ? MB_RETRYCANCEL : MB_OK) | MB_ICONHAND, 0);
    // Without a retry offer the box has just OK, so the answer is false and a caller looping on
    // true stops.
    return retry && answer == IDRETRY;
}
