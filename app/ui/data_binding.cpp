/*
 * Carries out the input window's data operations on a document. CWxBindingPrompts asks the user,
 * CQrAppDataFolder supplies the last folder and pattern, CQrSourceBinder works on the core, and
 * SyncModified then brings the window document's flag in line. The folder object is a working
 * copy, read when it is constructed and written back when it is destroyed: two alive at once don't
 * see each other's changes, and the one destroyed last wins.
 */
#include "app/ui/data_binding.h"

#include <filesystem>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/check_all_rows_dialog.h"
#include "app/ui/choose_file_type_dialog.h"
#include "app/ui/source_choice_wx.h"
#include "common/service_slot.h"
#include "common/ui/file_dialogs.h"

namespace {

// The folder and pattern while no application object runs (window tests with a main of their own).
CQrDataFolder& StandaloneFolder() {
    static CQrDataFolder folder;
    return folder;
}

// The core changes the document's modified flag; the window document follows it (title, Save).
void SyncModified(CQrDocument& doc) {
    doc.Modify(doc.Core().IsModified());
}

}  // namespace

// ---- prompts -----------------------------------------------------------------------------------------

// A seam of the process's windows (windows belong to the process, not to one document).
QrServiceSlot<const QrDataFileDialog>& QrDataFileDialogSlot() {
    static QrServiceSlot<const QrDataFileDialog> dialog;
    return dialog;
}

bool CWxBindingPrompts::PromptForFile(const QrDataFilePromptSetup& setup, std::string& path) {
    // A dialog function placed in the slot answers instead of the file dialog.
    if (const QrDataFileDialog* dialog = QrServiceFunction(QrDataFileDialogSlot()))
        return (*dialog)(setup, path);
    // The folder is handed to the dialog: the process's working folder stays as it is.
    std::string start = setup.fileName;
    // Folder "data" and name "a.csv" start the dialog at "a.csv" inside "data"; without a folder
    // the name stands alone. A name that is already an absolute path replaces the folder when
    // joined.
    if (!setup.folder.empty()) start = (std::filesystem::path(setup.folder) / setup.fileName).string();
    CFileDialogEx dialog(true, std::string(), start, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, setup.filter,
                         m_parent);
    if (dialog.DoModal() != 1) return false;
    path = dialog.GetPathName();
    // An accepted dialog with an empty path counts as cancelled.
    return !path.empty();
}

bool CWxBindingPrompts::ChooseFileType(const std::string& path, int32_t proposed, int32_t& chosen) {
    CQrFileTypeDialog dialog(path, proposed, m_parent);
    // On Cancel `chosen` is left untouched.
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = dialog.GetSourceType();
    return true;
}

int CWxBindingPrompts::OpenDatabaseFile(CQrDoc& doc, CQrDataFolder& folder, const std::string& path,
                                        int32_t type) {
    return QrOpenDatabaseFile(m_parent, doc, *this, folder, path, type);
}

bool CWxBindingPrompts::PromptForDataFile(std::string& path) {
    CQrAppDataFolder folder;
    std::string chosen = path;
    const QrDataFilePromptSetup setup = QrMakeDataFilePromptSetup(folder.Get(), &chosen);
    // The old path served only to set up the prompt. It is cleared so that a non-empty value
    // afterwards can only come from the prompt.
    chosen.clear();
    if (!PromptForFile(setup, chosen) || chosen.empty()) return false;
    // Reached only with a chosen file, so a cancelled prompt changes neither the remembered folder
    // nor the caller's path.
    QrRememberDataFile(folder.Get(), chosen);
    path = chosen;
    return true;
}

// ---- the application's data folder -------------------------------------------------------------------

CQrAppDataFolder::CQrAppDataFolder() {
    if (CQrApp* app = QrApp())
        m_folder = {app->m_strLastDir, app->m_strLastExt};
    else
        m_folder = StandaloneFolder();
}

// Writes the copy back on every way out of the owner's scope, after a cancelled prompt or an
// exception too.
CQrAppDataFolder::~CQrAppDataFolder() {
    if (CQrApp* app = QrApp()) {
        app->m_strLastDir = m_folder.dir;
        app->m_strLastExt = m_folder.pattern;
    } else {
        StandaloneFolder() = m_folder;
    }
}

// ---- operations of the input window ------------------------------------------------------------------

int QrOpenDataFile(wxWindow* parent, CQrDocument& doc) {
    CWxBindingPrompts prompts(parent);
    CQrAppDataFolder folder;
    CQrSourceBinder binder(doc.Core(), prompts, folder.Get());
    const int result = binder.OpenDataFile();
    SyncModified(doc);
    return result;
}

int QrOpenDataOfPattern(wxWindow* parent, CQrDocument& doc, const std::string& pattern) {
    {
        // The inner scope matters: the destructor must store the pattern before QrOpenDataFile
        // takes its own copy of the folder, which would otherwise still hold the old pattern.
        CQrAppDataFolder folder;
        folder.Get().pattern = pattern;
    }
    return QrOpenDataFile(parent, doc);
}

int QrBindSavedSource(wxWindow* parent, CQrDocument& doc) {
    CWxBindingPrompts prompts(parent);
    CQrAppDataFolder folder;
    CQrSourceBinder binder(doc.Core(), prompts, folder.Get());
    const int result = binder.BindSavedSource();
    SyncModified(doc);
    return result;
}

void QrResetInputSource(CQrDocument& doc) {
    ResetInputResultSource(doc.Core().GetContext(), doc.Core().GetProfile());
}

int QrCheckAllRows(wxWindow* parent, CQrDocument& doc, CQrInputPages* pages) {
    CQrDoc& core = doc.Core();
    if (core.IsBusy() || core.GetContext().GetFieldCount() == 0) return 0;
    // The pages' settings go into the context before the dialog opens, so the choice is applied on
    // top of them. They stay there even if the dialog is cancelled.
    if (pages) pages->StoreSettings(core.GetContext());
    CQrMarkAllDlg dialog(core.GetContext(), parent);
    if (dialog.ShowModal() != wxID_OK) return 0;
    dialog.ApplyChoice();
    // The fields' settings changed: the document has something to save.
    core.SetModifiedFlag(true);
    SyncModified(doc);
    if (pages) pages->RefreshPages();
    return 1;
}

int QrEditTextDataSettings(wxWindow* parent, CQrDocument& doc, CQrInputPages* pages) {
    CWxBindingPrompts prompts(parent);
    CQrAppDataFolder folder;
    CQrSourceBinder binder(doc.Core(), prompts, folder.Get());
    int result = 0;
    try {
        result = binder.EditTextDataSettings(pages);
    } catch (...) {
        // The core may have been changed before the exception, so the flag is brought in line on
        // this path too before the exception goes on to the caller.
        SyncModified(doc);
        throw;
    }
    SyncModified(doc);
    return result;
}
