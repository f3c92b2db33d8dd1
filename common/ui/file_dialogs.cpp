/*
 * Runs the system's file chooser for opening and saving, with the program's flags and filter text
 * turned into wx terms as the dialog is built. DoModal drives a save in rounds: chooser, completed
 * name, replace question, and back to the chooser on No. CWxSaveFileDialogRunner works apart from
 * this, building a new chooser for each Show and leaving the overwrite question to it.
 */
#include "common/ui/file_dialogs.h"

#include <wx/filename.h>

#include <filesystem>

#include "common/columnstring.h"
#include "common/message_sink.h"
#include "common/stringtable.h"

// A flag counts only for the kind of dialog it fits, as wx takes the overwrite prompt for saving
// and multiple choice for opening. Opening with 0x1200 gives wxFD_OPEN, wxFD_FILE_MUST_EXIST and
// wxFD_MULTIPLE; saving with it gives plain wxFD_SAVE.
long FileDialogStyle(bool openFileDialog, unsigned flags) {
    long style = openFileDialog ? wxFD_OPEN : wxFD_SAVE;
    if (!openFileDialog && (flags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
    if (openFileDialog && (flags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
    if (openFileDialog && (flags & OFN_ALLOWMULTISELECT)) style |= wxFD_MULTIPLE;
    return style;
}

namespace {
constexpr uint32_t IDS_QR_REPLACE_FILE = 47945;  // "\"%1\" already exists.\nDo you want to replace it?"

// An existing folder becomes the start folder with no name. A file path is split, "/data/list.txt"
// into "/data" and "list.txt"; a bare name leaves the folder empty.
std::pair<wxString, wxString> SplitStart(const std::string& fileName) {
    if (fileName.empty()) return {};
    const std::filesystem::path path(fileName);
    if (std::filesystem::is_directory(path)) return {wxString::FromUTF8(fileName), wxString()};
    return {wxString::FromUTF8(path.parent_path().string()), wxString::FromUTF8(path.filename().string())};
}
}  // namespace

CFileDialogEx::CFileDialogEx(bool openFileDialog, const std::string& defaultExtension, const std::string& fileName,
                             unsigned flags, const std::string& filter, wxWindow* parent)
    : wxFileDialog(parent, wxFileSelectorPromptStr, SplitStart(fileName).first, SplitStart(fileName).second,
                   filter.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                  : wxString::FromUTF8(FilterToWildcard(filter)),
                   FileDialogStyle(openFileDialog, flags)),
      m_defaultExtension(defaultExtension) {}

bool QrConfirmReplace(const std::string& path) {
    std::string text = QrLoadString(IDS_QR_REPLACE_FILE);
    ReplaceAll(text, "%1", path);
    return ShowMessageText(text, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, 0) == IDYES;
}

int CFileDialogEx::DoModal() {
    for (;;) {
        if (ShowModal() != wxID_OK) return IDCANCEL;
        if (!HasFdFlag(wxFD_SAVE) || !HasFdFlag(wxFD_OVERWRITE_PROMPT)) return IDOK;
        // The chooser asked about the name as typed; the extension added to it may name another file, which
        // is asked about here. No shows the chooser again on the completed name.
        const std::string completed = GetPathWithExtension();
        // With the error code a failed lookup does not throw; it counts as no such file, and the
        // name is accepted.
        std::error_code ec;
        if (completed == GetPathName() || !std::filesystem::exists(completed, ec)) return IDOK;
        if (QrConfirmReplace(completed)) return IDOK;
        SetPath(wxString::FromUTF8(completed));
    }
}

// With the default extension "txt", "report" becomes "report.txt", while "report.v2" stays, since
// ".v2" counts as an extension. The dialog's own path is not changed, so after DoModal a caller
// gets the completed name only from here.
std::string CFileDialogEx::GetPathWithExtension() const {
    std::string path = GetPathName();
    if (!path.empty() && !m_defaultExtension.empty() && std::filesystem::path(path).extension().empty())
        path += "." + m_defaultExtension;
    return path;
}

// The caller owns the dialog; Show holds it in a unique_ptr.
wxFileDialog* CWxSaveFileDialogRunner::MakeDialog(const SaveDialogSetup& setup) const {
    auto* dialog = new wxFileDialog(m_parent, wxFileSelectorPromptStr, wxString::FromUTF8(setup.folder),
                                    wxString::FromUTF8(setup.name), wxString::FromUTF8(setup.wildcard),
                                    wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog;
}

SaveFileDialogRunner::Result CWxSaveFileDialogRunner::Show(const SaveDialogSetup& setup, std::string& chosenPath,
                                                           int& filterIndex) {
    std::unique_ptr<wxFileDialog> dialog(MakeDialog(setup));
    // On cancel both outputs keep the caller's values.
    if (dialog->ShowModal() != wxID_OK) return cancel;
    chosenPath = dialog->GetPath().utf8_string();
    filterIndex = dialog->GetFilterIndex();
    return ok;
}
