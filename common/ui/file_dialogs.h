// The program's open and save dialog (CFileDialogEx on the system's file chooser) and the save prompt's
// window half (CWxSaveFileDialogRunner).
//
// Interface thread only.
#pragma once

#include <wx/filedlg.h>

#include <string>

#include "common/saveprompt.h"

// Flags of the open and save dialogs, as the program passes them.
inline constexpr unsigned OFN_READONLY = 0x00000001;
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;

// The wx style of a file dialog for the program's open flag and flags.
long FileDialogStyle(bool openFileDialog, unsigned flags);

// Asks whether the existing file `path` may be replaced ("Yes"/"No", No the default; Escape and closing
// the box answer No). True for Yes.
bool QrConfirmReplace(const std::string& path);

class CFileDialogEx : public wxFileDialog {
public:
    // filter: "Text (*.txt)|*.txt|All (*.*)|*.*||"; fileName may hold a folder.
    CFileDialogEx(bool openFileDialog, const std::string& defaultExtension, const std::string& fileName,
                  unsigned flags, const std::string& filter, wxWindow* parent);

    // Shows the dialog: IDOK (1) or IDCANCEL (2). A save dialog with the overwrite prompt whose chosen name
    // gets the default extension asks about the completed name when that file exists (the chooser itself
    // asked only about the name as typed); No shows the dialog again.
    int DoModal();

    std::string GetPathName() const { return GetPath().utf8_string(); }
    // The chosen path with the default extension added when the name has none.
    std::string GetPathWithExtension() const;
    const std::string& DefaultExtension() const { return m_defaultExtension; }

private:
    std::string m_defaultExtension;
};

// The save prompt's dialog: the file chooser with the overwrite prompt.
class CWxSaveFileDialogRunner : public SaveFileDialogRunner {
public:
    explicit CWxSaveFileDialogRunner(wxWindow* parent = nullptr) : m_parent(parent) {}
    Result Show(const SaveDialogSetup& setup, std::string& chosenPath, int& filterIndex) override;
    // The dialog Show would run (tests look at it without showing it).
    wxFileDialog* MakeDialog(const SaveDialogSetup& setup) const;

private:
    wxWindow* m_parent;
};
