// Dialog 102 of the setup launcher, "Quarnel Master Setup": the choice between installing the product and
// installing the web browser from the medium. Next starts the chosen program of the medium in setup's place;
// Cancel ends setup without starting anything. Interface thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "setup/setup_launcher.h"

class wxRadioButton;

class CQuarnelMasterSetupDlg : public wxDialog {
public:
    // Control ids of the dialog.
    enum { IDC_INSTALL_PRODUCT = 1003, IDC_INSTALL_BROWSER = 1004 };

    // `medium`: the current folder with a trailing "/"; `browserSetupOnMedium` enables the browser choice;
    // `launch` replaces the process (returns only on failure); `showError` shows an error box.
    CQuarnelMasterSetupDlg(wxWindow* parent, std::string medium, bool browserSetupOnMedium,
                           MediumLauncher launch, std::function<void(const std::string&)> showError);

    bool ProductChosen() const { return m_productChoice; }
    bool BrowserChosen() const { return m_browserChoice; }
    wxRadioButton* ProductButton() const { return m_product; }
    wxRadioButton* BrowserButton() const { return m_browser; }
    const std::string& MediumFolder() const { return m_medium; }

    // What Next does: starts the chosen program; on failure shows its error; then the dialog closes.
    void Next();

private:
    void OnChoice(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);

    std::string m_medium;
    bool m_productChoice = true;
    bool m_browserChoice = false;
    MediumLauncher m_launch;
    std::function<void(const std::string&)> m_showError;
    wxRadioButton* m_product = nullptr;
    wxRadioButton* m_browser = nullptr;
};
