// The output files' save dialog on windows: the program's file dialog with the overwrite prompt, over the
// application's main window. The application puts it in the services (QrServices::printUi) at start-up.
//
// Interface thread only.
#pragma once

#include "output/printui.h"

class wxWindow;

class CWxPrintUi : public CQrPrintUi {
public:
    // The dialog's parent; null takes the application's top window.
    explicit CWxPrintUi(wxWindow* parent = nullptr) : m_parent(parent) {}

    std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                      const std::string& filter, const std::string& defaultExtension) override;

private:
    wxWindow* m_parent;
};
