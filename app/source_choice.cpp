// The document's ways into database sources (see source_choice.h).
#include "app/source_choice.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "app/data_binding.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/read_only_file.h"
#include "common/stringtable.h"
#include "common/wait_cursor.h"
#include "database/access/dao_database.h"
#include "database/chooser_entries.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/data_link.h"
#include "database/oledb/oledb_chooser.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/sheet_notes.h"
#include "database/source_failure.h"
#include "document/doc.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "join/related_tables.h"
#include "join/source_chooser.h"

namespace {

// Shows what opening or reading a source threw; a cancelled login shows nothing.
void ReportSourceFailure(const std::exception_ptr& failure, const std::string& name) {
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        if (!QrReportSourceFailure(name)) throw;
    }
}

void ReportText(const std::string& text) {
    const CDBException error(text);
    CODBCError(CODBCError::kAllWithBeep).ReportDatabaseError(&error, false);
}

// Whether `path` names a regular file; otherwise (missing, a folder, a pipe or a device) the file error is
// shown with its cause, as for any data file, and the answer is false.
bool IsReadableFile(const std::string& path) {
    try {
        QrCheckRegularFile(path);
        return true;
    } catch (const CFileException&) {
        ReportCurrentException();
        return false;
    }
}

// Opens the first source of an entry before the chooser shows, so that a source that cannot be read is
// told before anything of the document changes. False after the message.
bool OpenFirstSource(COrvSQLSourcesInput& entry, const std::string& name) {
    if (entry.GetSourceCount() < 1) return true;
    try {
        entry.GetTables(0);
        return true;
    } catch (...) {
        ReportSourceFailure(std::current_exception(), name);
        return false;
    }
}

// The type a choice binds: a workbook of the ODBC entry's spreadsheet driver is a provider source.
int BindingType(const CQrChooserModel& chooser, int sourceType) {
    if (sourceType == QrSourceOdbc && COrvODBCSourcesInput::GetSourceType(chooser.m_strChosenSource) == 12)
        return QrSourceOleDb;
    return sourceType;
}

}  // namespace

int QrChooserHelpContext(int sourceType) {
    switch (sourceType) {
        case 12:
            return 336;
        case 6:
            return 337;
        case 10:
            return 338;
        case 11:
            return 339;
        default:
            return 0;
    }
}

bool QrIsAceDatabasePath(const std::string& path) {
    if (path.size() <= 6) return false;
    std::string tail = path.substr(path.size() - 6);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".accdb";
}

std::string QrOdbcProviderString(const std::string& odbcConnect) {
    std::string connect = odbcConnect;
    if (connect.compare(0, 5, "ODBC;") == 0) connect.erase(0, 5);
    if (connect.empty()) return {};
    COleDbInitString init;
    init.Set("Provider", "MSDASQL.1");
    init.Set("Extended Properties", connect);
    return init.GetText();
}

bool QrWorkbookPattern(const std::string& driver, std::string& pattern, std::string& filter) {
    const size_t dot = driver.find('.');
    if (dot == std::string::npos || dot + 1 >= driver.size()) return false;
    std::string extensions = driver.substr(dot + 1, driver.size() - dot - 2);
    std::replace(extensions.begin(), extensions.end(), ',', ';');
    pattern = "*." + extensions;
    std::string title = driver;
    const size_t at = title.find("Driver ");
    if (at != std::string::npos) title.replace(at, 7, "Files ");
    filter = title + "|" + pattern + "||";
    return true;
}

// ---- the ways
// ----------------------------------------------------------------------------------------------

int CQrSourceChoice::OpenAccessFile(const std::string& path) {
    if (!IsReadableFile(path)) return 0;
    int sourceType = 0;
    std::string password;
    if (!m_prompts.AccessLogin(path, sourceType, password)) return 0;
    if (sourceType == QrSourceAccess) {
        COrvDaoSourcesInput dao({path});
        dao.SetServices(&m_doc.GetServices());
        CQrDaoChooserEntry entry(dao);
        if (!OpenFirstSource(entry, path)) return 0;
        return ChooseFromSourceList(entry, QrSourceAccess);
    }
    return ChooseProviderSource(QrAccessInitString(path, password));
}

int CQrSourceChoice::ChooseSqlSource(COrvODBCSourcesInput& odbc) {
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    // File sources of the entry start in the last data folder.
    if (!m_folder.dir.empty()) COrvODBCSourcesInput::LastFolder() = m_folder.dir;
    int sourceType = 0;
    if (!m_prompts.OdbcLogin(odbc, sourceType)) return 0;
    int result = 0;
    if (sourceType == QrSourceOdbc) {
        CQrOdbcChooserEntry entry(odbc);
        result = ChooseFromSourceList(entry, QrSourceOdbc);
    } else {
        const int current = odbc.GetCurrentSource();
        const std::vector<std::string>& names = odbc.GetSourceNames();
        if (current < 0 || current >= static_cast<int>(names.size())) return 0;
        const std::string& name = names[static_cast<size_t>(current)];
        std::string connect = odbc.GetConnectString(name);
        std::string initString;
        if (COrvODBCSourcesInput::GetSourceType(name) == QrSourceOleDb) {
            initString = connect;  // a workbook's stored string is already a provider string
        } else {
            // A data source connected without a login keeps no string of its own: it is named.
            if (connect == name && QrOdbcDriverKind(name) == 0) {
                if (!QrIsPlainConnectValue(name)) {
                    ReportText("The data source name is not usable in a connect string.");
                    return 0;
                }
                connect = "DSN=" + name;
            }
            initString = QrOdbcProviderString(connect);
        }
        if (initString.empty()) return 0;
        result = ChooseProviderSource(initString);
    }
    if (result && !COrvODBCSourcesInput::LastFolder().empty())
        m_folder.dir = COrvODBCSourcesInput::LastFolder();
    return result;
}

int CQrSourceChoice::ChooseOleDbSource() {
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    const CQr2InputResult& context = m_doc.GetContext();
    if (context.GetSourceType() == QrSourceOleDb && context.GetRelatedTables())
        QrSetLastOleDbInitString(context.GetRelatedTables()->m_strConnect);
    COleDbSourcesInput provider;
    provider.SetServices(&m_doc.GetServices());
    if (!provider.ChooseDataLink()) {
        if (!provider.GetLastError().empty()) ReportText(provider.GetLastError());
        return 0;
    }
    CQrOleDbChooserEntry entry(provider);
    if (!OpenFirstSource(entry,
                         provider.GetSourceNames().empty() ? std::string() : provider.GetSourceNames()[0]))
        return 0;
    return ChooseFromSourceList(entry, QrSourceOleDb);
}

int CQrSourceChoice::ChooseExcelWorkbook() {
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    std::string pattern, filter;
    if (!QrWorkbookPattern(kQrSpreadsheetDriver, pattern, filter)) return 0;
    std::string path;
    if (!m_prompts.ChooseWorkbook(filter, pattern, m_folder.dir, path) || path.empty()) return 0;
    return BindExcelWorkbook(path);
}

int CQrSourceChoice::BindExcelWorkbook(const std::string& path) {
    if (!IsReadableFile(path)) return 0;
    const CQr2InputResult& context = m_doc.GetContext();
    if (context.GetSourceType() == QrSourceOleDb && context.GetRelatedTables())
        QrSetLastOleDbInitString(context.GetRelatedTables()->m_strConnect);
    const int result = ChooseProviderSource(QrWorkbookInitString(path));
    if (result) {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) m_folder.dir = path.substr(0, slash);
        ShowSheetNotes(path);
    }
    return result;
}

void CQrSourceChoice::ShowSheetNotes(const std::string& path) {
    const CSqlRelatedTableList* tables = m_doc.GetContext().GetRelatedTables();
    if (!tables || m_doc.GetContext().GetSourceType() != QrSourceOleDb) return;
    // As a text file's definition shows what its reading noted when the file is first opened, each chosen
    // sheet's notes are told once it is bound: its cells read as empty (named with their rows) and the
    // notes below its table that are left out.
    std::string text;
    for (int i = 0; i < tables->GetTableCount(); ++i) {
        const std::string& name = tables->GetTable(i)->GetName();
        const QrSheetNotes notes = QrReadSheetNotes(path, name, 0, false);
        std::vector<std::string> lines = notes.markers;
        if (!notes.footer.empty()) lines.insert(lines.begin(), notes.footer);
        if (lines.empty()) continue;
        text += (text.empty() ? "" : "\n") + std::string("Reading \"") + name + "\":\n";
        for (const std::string& line : lines) text += line + "\n";
    }
    if (!text.empty()) ShowMessageText(text, MB_OK | MB_ICONINFORMATION, 0);
}

int CQrSourceChoice::ChooseProviderSource(const std::string& initString) {
    COleDbSourcesInput provider;
    provider.SetServices(&m_doc.GetServices());
    if (!provider.OpenDataSourceString(initString)) {
        ReportText(provider.GetLastError());
        return 0;
    }
    CQrOleDbChooserEntry entry(provider);
    const std::string name = provider.GetSourceNames().empty() ? std::string() : provider.GetSourceNames()[0];
    if (!OpenFirstSource(entry, name)) return 0;
    return ChooseFromSourceList(entry, QrSourceOleDb);
}

// ---- the chooser step
// --------------------------------------------------------------------------------------

int CQrSourceChoice::ChooseFromSourceList(COrvSQLSourcesInput& entry, int sourceType) {
    std::unique_ptr<CQrChooserModel> chooser;
    {
        const CQrWaitCursor wait;
        chooser = m_prompts.RunChooser(entry, QrChooserHelpContext(sourceType));
    }
    if (!chooser) return 0;
    m_doc.DeleteResults();
    CQr2InputResult& context = m_doc.GetContext();
    const int previousType = context.GetSourceType();
    context.SetSourceType(BindingType(*chooser, sourceType));
    int applied = 0;
    try {
        applied = ApplyRelations(*chooser, previousType);
    } catch (...) {
        // The old model and type are back; what went wrong is told here, as nothing above shows it.
        ReportSourceFailure(std::current_exception(), chooser->m_strChosenSource);
        return 0;
    }
    if (!applied) {
        context.SetSourceType(previousType);
        return 0;
    }
    m_doc.SetModifiedFlag(true);
    return 1;
}

int CQrSourceChoice::ApplyRelations(CQrChooserModel& chooser, int previousType) {
    CQr2InputResult& context = m_doc.GetContext();
    std::unique_ptr<CSqlRelatedTableList> old = context.TakeRelatedTables();
    // The old model and type come back on every way out but success (an exception too).
    const auto restore = [&] {
        context.SetRelatedTables(std::move(old));
        context.SetSourceType(previousType);
    };
    int result = 0;
    try {
        std::unique_ptr<CSqlRelatedTableList> chosen = chooser.GetSelectedTables();
        if (!chosen) throw CMemoryException();
        // A table dropped since the chooser listed it is left out of the model: the user is told, and the
        // binding below finds nothing to read.
        // (An SQL table always has columns: one read without any, none of them unticked, is gone.)
        for (const std::string& name : chooser.m_chosenTables) {
            const CSqlRelatedTable* table = chosen->FindTable(name);
            if (!table || (table->GetFieldCount() == 0 && chosen->m_strExcludedMarker.empty())) {
                std::string text = QrLoadString(IDS_QR_TABLE_GONE);
                const size_t at = text.find("%s");
                if (at != std::string::npos) text.replace(at, 2, name);
                QrMessageBeep(MB_ICONHAND);
                ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
            }
        }
        context.SetRelatedTables(std::move(chosen));
        result = DefineRelations(false);
    } catch (...) {
        restore();
        throw;
    }
    if (!result) restore();
    return result;
}

int CQrSourceChoice::DefineRelations(bool force) {
    const CQrWaitCursor wait;
    CQr2InputResult& context = m_doc.GetContext();
    // Several tables are related in the relations sheet, which shows when it is asked for or the model
    // holds more than one table. It edits a copy: Cancel leaves the model as it was.
    CSqlRelatedTableList* model = context.GetRelatedTables();
    if (model && (force || model->GetTableCount() > 1)) {
        std::unique_ptr<CSqlRelatedTableList> copy = model->Clone();
        if (!copy) throw CMemoryException();
        if (!m_prompts.EditRelations(*copy)) return 0;
        std::unique_ptr<CSqlRelatedTableList> kept = copy->Clone();
        if (!kept) throw CMemoryException();
        context.SetRelatedTables(std::move(kept));
    }
    m_doc.DeleteResults();
    CQrSourceBinder binder(m_doc, m_binding, m_folder);
    int bound = 0;
    try {
        bound = binder.BindDataFile(context, nullptr);
    } catch (...) {
        ResetInputResultSource(context, m_doc.GetProfile());
        throw;
    }
    m_doc.SetModifiedFlag(true);
    if (!bound) {
        ResetInputResultSource(context, m_doc.GetProfile());
        return 1;
    }
    context.LoadReportSettings(m_doc.GetProfile());
    context.LoadAnalysisSettings(m_doc.GetProfile());
    context.ComputeDefaultMinimumCases();
    return 1;
}

