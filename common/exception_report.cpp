#include "common/exception_report.h"

#include <cerrno>
#include <new>

#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/thread.h"

namespace {

constexpr uint32_t IDS_FILE_LINE = 64009;  // "\r\nFile "
constexpr uint32_t IDS_ARCHIVE_GENERIC = 64210;  // texts 64210..64217: archive causes 1..8
constexpr uint32_t IDS_IO_ERROR = 64006;         // "I/O Error:\r\n"
constexpr uint32_t IDS_FILE_CHANGED = 64900;     // a file that ended before what was read from it
constexpr uint32_t IDS_FILE_WRITTEN = 64902;     // a file written to while it was read (EBUSY)
constexpr uint32_t IDS_IS_FOLDER = 64960;        // a folder named where a file is wanted
constexpr uint32_t IDS_NOT_REGULAR = 64961;      // a pipe, device or socket named where a file is wanted
constexpr uint32_t IDS_RECORD_TOO_LONG = 64962;  // a record longer than a reader takes
constexpr uint32_t IDS_READ_ONLY_FS = 64963;     // a file system mounted read-only (EROFS)
constexpr uint32_t IDS_RECORD_TOO_LONG_AT = 64964;  // the same, naming the line the record starts on

std::string ArchiveErrorText(const CArchiveException& e) {
    const int cause = (e.m_cause >= CArchiveException::genericException && e.m_cause <= CArchiveException::bufferFull)
                          ? e.m_cause
                          : CArchiveException::genericException;
    std::string text = QrLoadString(IDS_ARCHIVE_GENERIC + static_cast<uint32_t>(cause - 1));
    if (!e.m_strFileName.empty()) text += QrLoadString(IDS_FILE_LINE) + e.m_strFileName;
    return text;
}

// The text of its own that a file error has, 0 when it has the file-error text of its kind: a file that
// ended before the bytes read from it (it was shortened while it was read) or was written to while it was
// read, a name that is a folder or no regular file, a record too long to read, a read-only file system.
uint32_t OwnFileErrorText(int cause, long osError) {
    return cause == CFileException::endOfFile     ? (osError == EBUSY ? IDS_FILE_WRITTEN : IDS_FILE_CHANGED)
           : osError == EROFS                     ? IDS_READ_ONLY_FS
           : cause != CFileException::invalidFile ? 0
           : osError == EISDIR                    ? IDS_IS_FOLDER
           : osError == ENOTSUP                   ? IDS_NOT_REGULAR
           : osError == EFBIG                     ? IDS_RECORD_TOO_LONG
                                                  : 0;
}

// The text of a file error: its own text (OwnFileErrorText) or the file-error text of its kind. All of
// them name the file.
std::string FileExceptionText(int cause, long osError, const std::string& fileName, uint64_t line = 0) {
    const uint32_t special = OwnFileErrorText(cause, osError);
    std::string own = special != 0 ? QrLoadString(special) : std::string();
    if (special == IDS_RECORD_TOO_LONG && line > 0) {
        own = QrLoadString(IDS_RECORD_TOO_LONG_AT);
        if (const size_t at = own.find("%1"); at != std::string::npos) own.replace(at, 2, std::to_string(line));
    }
    std::string text = special != 0 ? QrLoadString(IDS_IO_ERROR) + own + QrLoadString(IDS_FILE_LINE) + fileName
                                    : CODBCError::FileErrorText(CODBCError::KindFromFileCause(cause), fileName);
    // Without a name the "File" line would stand empty.
    const std::string fileLine = QrLoadString(IDS_FILE_LINE);
    if (fileName.empty() && text.size() >= fileLine.size() &&
        text.compare(text.size() - fileLine.size(), fileLine.size(), fileLine) == 0)
        text.erase(text.size() - fileLine.size());
    return text;
}

// The framework's own report of an exception: its text in a plain box.
void ReportPlain(const std::string& text) { QrMessageBox(text, MB_OK | MB_ICONEXCLAMATION, 0); }

}  // namespace

void ThrowNamedFileException(const std::string& fileName, int cause, long osError) {
    throw COrvNamedFileException(fileName, cause, osError);
}

int COrvExceptionCauter::OnFailure() {
    CODBCError(CODBCError::kAllWithBeep).ReportMemoryError(false);
    return 0;
}

int COrvExceptionCauter::Run() {
    try {
        return Execute();
    } catch (...) {
        if (!ReportCurrentException()) throw;
        return 0;
    }
}

bool ReportCurrentException() {
    CODBCError reporter(CODBCError::kAllWithBeep);
    try {
        throw;
    } catch (const COrvNamedFileException& e) {
        if (OwnFileErrorText(e.m_cause, e.m_lOsError) != 0)
            ReportPlain(FileExceptionText(e.m_cause, e.m_lOsError, e.m_strName));
        else
            reporter.ReportFileError(CODBCError::KindFromFileCause(e.m_cause), e.m_strName, false);
    } catch (const CFileException& e) {
        if (OwnFileErrorText(e.m_cause, e.m_lOsError) != 0)
            ReportPlain(FileExceptionText(e.m_cause, e.m_lOsError, e.m_strFileName, e.m_nLine));
        else
            reporter.ReportFileError(CODBCError::KindFromFileCause(e.m_cause), e.m_strFileName, false);
    } catch (const CMemoryException&) {
        reporter.ReportMemoryError(false);
    } catch (const std::bad_alloc&) {
        reporter.ReportMemoryError(false);
    } catch (const CDBException& e) {
        reporter.ReportDatabaseError(&e, false);
    } catch (const CQrThreadException& e) {
        e.ReportError();
    } catch (const CUserException&) {
        // The user ended the step and has been told already.
    } catch (const CArchiveException& e) {
        ReportPlain(ArchiveErrorText(e));
    } catch (const std::exception& e) {
        ReportPlain(e.what());
    } catch (...) {
        return false;
    }
    return true;
}

std::string ErrorMessageOf(const std::exception& e) {
    if (auto* t = dynamic_cast<const CQrThreadException*>(&e)) return t->GetText();
    if (auto* n = dynamic_cast<const COrvNamedFileException*>(&e))
        return FileExceptionText(n->m_cause, n->m_lOsError, n->m_strName);
    if (auto* f = dynamic_cast<const CFileException*>(&e))
        return FileExceptionText(f->m_cause, f->m_lOsError, f->m_strFileName, f->m_nLine);
    if (dynamic_cast<const CMemoryException*>(&e) || dynamic_cast<const std::bad_alloc*>(&e))
        return CODBCError::MemoryErrorText();
    if (auto* d = dynamic_cast<const CDBException*>(&e)) return CODBCError::DatabaseErrorText(d);
    if (auto* a = dynamic_cast<const CArchiveException*>(&e)) return ArchiveErrorText(*a);
    return e.what();
}

bool HasOwnFileErrorText(const CFileException& e) {
    return OwnFileErrorText(e.m_cause, e.m_lOsError) != 0;
}

std::string ErrorMessageOf(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return ErrorMessageOf(x);
    } catch (...) {
    }
    return QrLoadString(64005);  // "Undefined File Error"
}
