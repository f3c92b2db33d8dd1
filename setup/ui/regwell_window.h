// Regwell's windows: dialog 102 "Finishing Setup" (a text and a progress bar from 0 to 100), shown
// modeless without owner while the list is worked through, and the warning and closing message boxes.
// Interface thread only.
#pragma once

#include <wx/dialog.h>

#include "setup/regwell.h"

class wxGauge;

class CRegwellDlg : public wxDialog {
public:
    enum { IDC_PROGRESS = 1000 };
    CRegwellDlg();
    wxGauge* Progress() const { return m_progress; }

private:
    wxGauge* m_progress = nullptr;
};

// RegwellUi over the window and wx message boxes.
class WxRegwellUi : public RegwellUi {
public:
    ~WxRegwellUi() override;
    void ShowProgress() override;
    void SetProgress(int percent) override;
    void ProcessMessages() override;
    void Warning(const std::string& text, const std::string& caption) override;
    void Information(const std::string& text, const std::string& caption) override;
    void CloseProgress() override;

    CRegwellDlg* Window() const { return m_window; }

private:
    CRegwellDlg* m_window = nullptr;
};
