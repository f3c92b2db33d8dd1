/*
 * Puts wxWidgets dialogs behind the questions CQrSourceChoice asks while a database source is
 * chosen, and starts those choices for a document. Each entry function builds the prompts on the
 * parent window, hands them with the core document to a short-lived CQrSourceChoice, and returns
 * its int result. That object calls back into the prompt methods, where a cancelled dialog comes
 * back as false or a null model. The entries taking a CQrDocument then copy the modified flag from
 * the core to the window document.
 */
#include "app/ui/source_choice_wx.h"

#include <wx/app.h>

#include "app/data_binding.h"
#include "document/doc.h"
#include "app/ui/data_binding.h"
#include "app/ui/document.h"
#include "common/profile.h"
#include "database/login_state.h"
#include "database/odbc/odbc_chooser.h"
#include "input/source_type.h"
#include "inputui/ui/connection_ui_wx.h"
#include "inputui/ui/login_dlg.h"
#include "inputui/ui/open_data_dlg.h"
#include "inputui/ui/database_relationships_sheet.h"
#include "join/source_chooser.h"

namespace {

// The core changes the document's modified flag; the window document follows it (title, Save).
void SyncModified(CQrDocument& doc) {
    // Copies the flag both ways: a core that is no longer modified clears the window document's
    // flag too.
    doc.Modify(doc.Core().IsModified());
}

}  // namespace

bool CWxSourceChoicePrompts::AccessLogin(const std::string& path, int& sourceType, std::string& password) {
    CQrDaoLoginState state(path);
    CDaoLoginDlg dialog(m_parent, state);
    // On cancel both outputs keep the caller's values; they are read from the state only after OK.
    if (CWxConnectionUi::DialogRunner()(dialog) != wxID_OK) return false;
    sourceType = state.SourceType();
    password = state.password;
    return true;
}

bool CWxSourceChoicePrompts::OdbcLogin(COrvODBCSourcesInput& entry, int& sourceType) {
    return QrRunOdbcLogin(entry, m_parent, sourceType);
}

bool CWxSourceChoicePrompts::ChooseWorkbook(const std::string& filter, const std::string& /*pattern*/,
                                            const std::string& folder, std::string& path) {
    // A cancelled picker gives an empty path, which also overwrites what the caller had in it.
    path = CWxConnectionUi::FilePicker()("Select Workbook", QrWxFileFilter(filter), folder);
    return !path.empty();
}

std::unique_ptr<CQrChooserModel> CWxSourceChoicePrompts::RunChooser(COrvSQLSourcesInput& entry,
                                                                    int helpContext) {
    CQrOpenOdbcDialog32 dialog(entry, m_parent, helpContext);
    if (CWxConnectionUi::DialogRunner()(dialog) != wxID_OK) return nullptr;
    // The model must leave the dialog here, since the dialog is destroyed on return.
    return dialog.ReleaseModel();
}

bool CWxSourceChoicePrompts::EditRelations(CSqlRelatedTableList& model) {
    return QrRunRelationsSheet(m_parent, model);
}

// Works on the core document with the caller's binding prompts and folder, and leaves the window
// document's modified flag to the caller.
int QrOpenDatabaseFile(wxWindow* parent, CQrDoc& doc, CQrBindingPrompts& binding, CQrDataFolder& folder,
                       const std::string& path, int32_t sourceType) {
    CWxSourceChoicePrompts prompts(parent);
    CQrSourceChoice choice(doc, prompts, binding, folder);
    if (sourceType == QrSourceAccess) return choice.OpenAccessFile(path);
    if (sourceType == QrSourceOleDb) return choice.BindExcelWorkbook(path);
    // Any other type shows no dialog and gives 0.
    return 0;
}

int QrChooseSqlSource(wxWindow* parent, CQrDocument& doc) {
    // Declared before the entry, which keeps its address, so that it is destroyed after it.
    CWxConnectionUi ui(parent);
    COrvODBCSourcesInput entry(&ui);
    CWxSourceChoicePrompts prompts(parent);
    CWxBindingPrompts binding(parent);
    CQrAppDataFolder folder;
    const int result = CQrSourceChoice(doc.Core(), prompts, binding, folder.Get()).ChooseSqlSource(entry);
    // Runs whatever the result, so a change of the flag shows even when 0 is returned.
    SyncModified(doc);
    return result;
}

int QrChooseOleDbSource(wxWindow* parent, CQrDocument& doc) {
    CWxSourceChoicePrompts prompts(parent);
    CWxBindingPrompts binding(parent);
    CQrAppDataFolder folder;
    const int result = CQrSourceChoice(doc.Core(), prompts, binding, folder.Get()).ChooseOleDbSource();
    SyncModified(doc);
    return result;
}

int QrChooseExcelWorkbook(wxWindow* parent, CQrDocument& doc) {
    CWxSourceChoicePrompts prompts(parent);
    CWxBindingPrompts binding(parent);
    CQrAppDataFolder folder;
    const int result = CQrSourceChoice(doc.Core(), prompts, binding, folder.Get()).ChooseExcelWorkbook();
    SyncModified(doc);
    return result;
}

int QrDefineRelations(wxWindow* parent, CQrDocument& doc) {
    CWxSourceChoicePrompts prompts(parent);
    CWxBindingPrompts binding(parent);
    CQrAppDataFolder folder;
    // True makes the relations sheet appear even where the join would not ask for it.
    const int result = CQrSourceChoice(doc.Core(), prompts, binding, folder.Get()).DefineRelations(true);
    SyncModified(doc);
    return result;
}
