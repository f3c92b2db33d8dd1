/*
 * Rethrows the exception in flight and sorts it by type into one of the reporter's boxes; the
 * answer tells the caller whether the exception is dealt with or still its own to handle.
 */
#include "database/source_failure.h"

#include <new>

#include "common/exceptions.h"
#include "common/file_error.h"
#include "database/odbc/odbc_database.h"

bool QrReportSourceFailure(const std::string& name) {
    CODBCError reporter(CODBCError::kAllWithBeep);
    try {
        // With no exception being handled, this bare throw would end the program through
        // std::terminate.
        throw;
    } catch (const CUserCanceledDatabase&) {
        // The user cancelled the login: nothing to show.
    } catch (const CFileException& e) {
        reporter.ReportFileException(e, name.empty() ? e.m_strFileName : name, false);
    } catch (const CMemoryException&) {
        reporter.ReportMemoryError(false);
    } catch (const std::bad_alloc&) {
        reporter.ReportMemoryError(false);
    } catch (const CDBException& e) {
        reporter.ReportDatabaseError(&e, false);
    } catch (...) {
        return false;
    }
    return true;
}
