// The output files' save dialog on windows.
#include "output/ui/print_ui_wx.h"

#include <wx/app.h>

#include "common/ui/file_dialogs.h"

std::string CWxPrintUi::PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                              const std::string& filter, const std::string& defaultExtension) {
    // The top window is looked up at each question, so one created after this object is found as
    // well.
    wxWindow* parent = m_parent ? m_parent : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    CFileDialogEx dialog(false, defaultExtension, startPath.empty() ? startName : startPath,
                         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter, parent);
    // Anything but 1 counts as cancelled and gives an empty name.
    if (dialog.DoModal() != 1) return {};
    return dialog.GetPathWithExtension();
}
