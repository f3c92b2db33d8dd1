// The input window's calls into other windows of the program.
//
// STAND-IN BODIES: the data-file binding (PromptForDataFile, OpenDataFile, BindDataFile with the moved-file
// search and the file-type question, ResetInputResultSource, Check / Uncheck All Rows, the text data
// settings), the View Data browser, the report windows and the database source choices come with their
// own windows. Until then the bodies below do the least that keeps the input window usable: a plain file
// prompt that opens text and dBase files by their extension, a reset to no source, and nothing for the
// rest. Replace each body by the call named in its comment when that window lands.
#include "app/ui/input_actions.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <filesystem>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/file_dialogs.h"
#include "input/field_list.h"
#include "input/file_types.h"
#include "input/source_type.h"
#include "input/text_reader.h"

namespace {
constexpr uint32_t IDS_QR_OPEN = 61440;
}  // namespace

namespace qrinputactions {

// Replace by: QrOpenDataFile(parent, doc) (app/ui/data_binding.h).
bool OpenDataFile(wxWindow* /*parent*/, CQrDocument& doc) {
    CQrApp* app = QrApp();
    std::string folder = app ? app->m_strLastDir : std::string();
    if (folder.empty()) folder = SampleDataFolder();
    std::string name =
        (std::filesystem::path(folder) / (app && !app->m_strLastExt.empty() ? app->m_strLastExt : "*"))
            .string();
    if (!CQrApp::DoPromptFileName(name, IDS_QR_OPEN, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, true, nullptr))
        return false;
    const std::filesystem::path path(name);
    if (app) app->m_strLastDir = path.parent_path().string();
    const int type = QrFileTypes().GetSourceType(path.extension().string());
    if (type != QrSourceText && type != QrSourceDbase) return false;
    CQr2InputResult& context = doc.Core().GetContext();
    // Another file gets a definition of its own.
    if (name != context.m_strSourceName) context.DeleteTextFileSettings();
    bool opened = false;
    try {
        opened = context.OpenDataSource(name, type);
    } catch (const CFileException& e) {
        CODBCError(CODBCError::kAllWithBeep).ReportFileException(e, name, false);
    } catch (const CException& e) {
        QrMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
    } catch (const C_ASCII_Reader_Exception&) {
        // The text definition was cancelled or refused: no source.
    }
    // A source without a single field cannot be analysed: it counts as not opened.
    if (!opened || context.GetFieldCount() == 0) {
        ResetInputSource(doc);
        return false;
    }
    doc.Modify(true);
    return true;
}

// Replace by: QrBindSavedSource(parent, doc).
bool BindSavedSource(wxWindow* /*parent*/, CQrDocument& doc) {
    // A loaded document has bound its saved source while it was read.
    return doc.Core().GetContext().GetReader() != nullptr;
}

// Replace by: QrResetInputSource(doc).
void ResetInputSource(CQrDocument& doc) {
    CQr2InputResult& context = doc.Core().GetContext();
    try {
        context.OpenDataSource(std::string(), QrSourceNone);
    } catch (const CException&) {
    }
    context.GetHolder().Reset(false);
    context.m_strSourceName = QrLoadString(IDS_QR_NO_DATA_SOURCE);
    context.m_nSourceType = QrSourceNone;
    context.m_nRecordCount = 0;
}

// Replace by: QrCheckAllRows(parent, doc).
void CheckAllRows(wxWindow* /*parent*/, CQrDocument& /*doc*/) {}

// Replace by: doc.EditTextDataSettings().
bool EditTextDataSettings(CQrDocument& /*doc*/) {
    return false;
}

// Replace by: QrShowViewData(parent, doc) (reports/ui/view_data_dlg.h).
void ShowViewData(wxWindow* /*parent*/, CQrDocument& /*doc*/) {}

// Replace by: QrShowReportsAfterRun(doc) (the rule report windows).
void ShowReportsAfterRun(CQrDocument& /*doc*/) {}

// Replace by the document's reissue of its reports with the current report settings.
void ReissueReports(CQrDocument& /*doc*/) {}

// Replace by: QrSampleDataFolder() (common/data_folders.h), else the home folder.
std::string SampleDataFolder() {
    return wxGetHomeDir().utf8_string();
}

// Replace by true once the source-chooser and connection windows exist.
bool DatabaseSourcesAvailable() {
    return false;
}

// Replace by the document's ODBC, OLE DB and Excel workbook choices.
bool ChooseSqlSource(wxWindow* /*parent*/, CQrDocument& /*doc*/) {
    return false;
}
bool ChooseOleDbSource(wxWindow* /*parent*/, CQrDocument& /*doc*/) {
    return false;
}
bool ChooseExcelWorkbook(wxWindow* /*parent*/, CQrDocument& /*doc*/) {
    return false;
}

}  // namespace qrinputactions
