// The installer's windows over wx: the background window (its caption from the medium's version file over
// a gradient), the welcome page (dialog 129), the target-folder page (133) with its folder chooser and disk
// space, the program-folder page (134) with the existing folders and the desktop choice, the copy dialog
// (139) with its bars, percent and time left, and the message boxes, all behind ProductInstallerUi. The
// pages end with the page results (10 Next, 20 Back, 30 Cancel; any other end is 31).
// Used by the installer's one thread.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <optional>
#include <string>

#include "installer/install_platform.h"
#include "installer/page_logic.h"
#include "installer/product_install.h"

class wxButton;
class wxCheckBox;
class wxGauge;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

// The full-screen window behind the pages.
class CBackgroundWindow : public wxFrame {
public:
    // `versionFile`: the text of the medium's "Version.txt", when it was read.
    explicit CBackgroundWindow(const std::optional<std::string>& versionFile);
    const wxString& Caption() const { return m_caption; }

private:
    void OnPaint(wxPaintEvent& event);
    wxString m_caption;
    wxFont m_font;
};

// What the three pages share: the picture area, the buttons and the way a page ends, modal or not (a page
// shown without a modal loop keeps its result and hides, for tests).
class CInstallerPage : public wxDialog {
public:
    enum {
        IDC_NEXT = 1001,
        IDC_CANCEL = 1002,
        IDC_PICTURE = 1003,
        IDC_BACK = 1004,
    };
    CInstallerPage(wxWindow* parent, int id, uint32_t titleString);
    // The page's end code; 0 while it is open.
    int Result() const { return m_result; }
    wxButton* NextButton() const { return m_next; }
    wxButton* BackButton() const { return m_back; }
    wxButton* CancelButton() const { return m_cancel; }

protected:
    // The row with the picture on the left and `content` on the right, then the buttons (Back when asked).
    void Arrange(wxSizer* content, bool withBack);
    void End(int result);
    virtual void OnNext() { End(PAGE_NEXT); }
    virtual void OnBack() { End(PAGE_BACK); }

private:
    int m_result = 0;
    wxButton* m_next = nullptr;
    wxButton* m_back = nullptr;
    wxButton* m_cancel = nullptr;
};

class CWelcomeDialog : public CInstallerPage {
public:
    explicit CWelcomeDialog(wxWindow* parent);
};

class CInstallationDirectory : public CInstallerPage {
public:
    enum { IDC_FOLDER = 1012, IDC_BROWSE = 1013, IDC_REQUIRED = 1015, IDC_AVAILABLE = 1016 };
    // Asks a yes/no question (the disk-space question) and shows a warning; the message boxes by default.
    CInstallationDirectory(wxWindow* parent, std::string& target, uint64_t required, ProductInstallerUi& ui);
    wxTextCtrl* FolderEdit() const { return m_edit; }
    wxStaticText* RequiredText() const { return m_spaceValues[0]; }
    wxStaticText* AvailableText() const { return m_spaceValues[1]; }
    void UpdateSpaceTexts();

private:
    void OnNext() override;
    void OnBack() override;
    void OnBrowse();

    std::string& m_target;
    uint64_t m_required;
    uint64_t m_available = 0;
    ProductInstallerUi& m_ui;
    wxTextCtrl* m_edit = nullptr;
    wxStaticText* m_spaceLabels[2] = {};
    wxStaticText* m_spaceValues[2] = {};
    wxStaticText* m_spaceUnits[2] = {};
};

class CFolderSelectionDialog : public CInstallerPage {
public:
    enum { IDC_NAME = 1019, IDC_LIST = 1020, IDC_DESKTOP = 1021 };
    // `desktop`: whether the desktop choice starts ticked. `desktopOffered`: false where the installation
    // makes no desktop shortcut (an administrator's): the choice is then shown unticked and disabled.
    CFolderSelectionDialog(wxWindow* parent, std::string& folderName, const std::string& programsFolder,
                           bool desktop = true, bool desktopOffered = true);
    bool Desktop() const { return m_desktop; }
    wxTextCtrl* NameEdit() const { return m_edit; }
    wxListBox* FolderList() const { return m_list; }
    wxCheckBox* DesktopBox() const { return m_check; }

private:
    void OnNext() override;
    void OnBack() override;

    std::string& m_name;
    bool m_desktop = true;
    wxTextCtrl* m_edit = nullptr;
    wxListBox* m_list = nullptr;
    wxCheckBox* m_check = nullptr;
};

// The modeless copy dialog.
class CFileCopyDialog : public wxDialog {
public:
    enum { IDC_MAIN_BAR = 1033, IDC_PERCENT = 1034, IDC_FILE = 1032, IDC_TIME = 1050, IDC_FILE_BAR = 1075 };
    CFileCopyDialog(wxWindow* parent, bool* cancelRequest);
    ~CFileCopyDialog() override;
    void SetFileText(const std::string& text);
    void SetProgress(uint64_t done, uint64_t total);
    void ShowFileBar();
    void HideFileBar();
    void SetFilePosition(uint32_t percent);
    // One tick of the one-second timer (tests call it directly).
    void OnTick();

    wxStaticText* PercentText() const { return m_percent; }
    wxStaticText* TimeText() const { return m_time; }
    wxGauge* MainBar() const { return m_mainBar; }

private:
    bool* m_cancelRequest;
    CopyProgressState m_state;
    wxTimer m_timer;
    wxGauge* m_mainBar = nullptr;
    wxGauge* m_fileBar = nullptr;
    wxStaticText* m_file = nullptr;
    wxStaticText* m_percent = nullptr;
    wxStaticText* m_time = nullptr;
};

// ProductInstallerUi over the windows above and wx message boxes owned by the background window.
class WxProductInstallerUi : public ProductInstallerUi {
public:
    // `desktopOffered`: the installation can make a desktop shortcut (see CFolderSelectionDialog).
    WxProductInstallerUi(wxWindow* owner, std::string programsFolder, bool desktopOffered = true);
    ~WxProductInstallerUi() override;

    void Warn(uint32_t id, const std::string& caption, const std::string& text) override;
    bool Ask(uint32_t id, const std::string& caption, const std::string& text) override;
    void Fail(uint32_t id, const std::string& caption, const std::string& text) override;
    bool CreateCopyDialog(bool* cancelRequest) override;
    void DestroyCopyDialog() override;
    void SetFileText(const std::string& text) override;
    void SetProgress(uint64_t done, uint64_t total) override;
    void ShowFileBar() override;
    void HideFileBar() override;
    void SetFilePosition(uint32_t percent) override;
    void ProcessMessages() override;
    int RunWelcomePage() override;
    int RunDirectoryPage(std::string& target, uint64_t required) override;
    int RunFolderPage(std::string& folderName, bool& desktop) override;

    CFileCopyDialog* CopyDialog() const { return m_copy; }

private:
    wxWindow* m_owner;
    std::string m_programsFolder;
    bool m_desktopOffered = true;
    CFileCopyDialog* m_copy = nullptr;
};

namespace installer_windows {

// Shows the background window, runs the installation with the windows and closes it; the exit status.
int RunInstallation(const InstallEnvironment& environment);

}  // namespace installer_windows
