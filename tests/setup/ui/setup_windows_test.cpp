// The setup launcher's dialog 102 and Regwell's progress window: texts, the preselected product, the
// browser choice enabled only by a browser installer on the medium, Next starting the chosen program (the
// launcher is recorded here; the program tests see the real replacement), and the error on failure.
// Screenshots go to $QR_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/wx.h>

#include <string>
#include <vector>

#include "setup/ui/regwell_window.h"
#include "setup/ui/setup_dialog.h"
#include "tests/support/gui_pump.h"

namespace {

void Screenshot(wxWindow* window, const std::string& name) {
    wxString folder;
    if (!wxGetEnv("QR_SCREENSHOT_DIR", &folder) || folder.empty()) return;
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    window->Update();
    qrtest::PumpEvents(500);
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxClientDC source(window);
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    bitmap.SaveFile(folder + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

struct Launch {
    std::string medium, folder, program;
};

std::string Text(const wxWindow* window) {
    return window->GetLabel().utf8_string();
}

TEST(SetupDialog, ShowsItsTextsWithTheProductChosenAndTheBrowserDisabled) {
    std::vector<Launch> launches;
    std::vector<std::string> errors;
    auto* dialog = new CQuarnelMasterSetupDlg(
        nullptr, "/media/cd/", false,
        [&](const std::string& m, const std::string& f, const std::string& p) {
            launches.push_back({m, f, p});
            return true;
        },
        [&](const std::string& text) { errors.push_back(text); });
    dialog->Show();
    qrtest::PumpEvents(100);
    EXPECT_EQ(Text(dialog), setup_text::kTitle);
    EXPECT_EQ(dialog->GetId(), 102);
    std::vector<std::string> statics;
    for (wxWindow* child : dialog->GetChildren())
        if (wxDynamicCast(child, wxStaticText)) statics.push_back(Text(child));
    ASSERT_EQ(statics.size(), 1u);
    wxString welcome = wxString::FromUTF8(statics[0]);
    welcome.Replace("\n", " ");
    EXPECT_EQ(welcome.utf8_string(), setup_text::kWelcome);
    EXPECT_EQ(Text(dialog->ProductButton()), setup_text::kInstallProduct);
    wxString browser = dialog->BrowserButton()->GetLabel();
    browser.Replace("\n", " ");
    EXPECT_EQ(browser.utf8_string(), setup_text::kInstallBrowser);
    EXPECT_TRUE(dialog->ProductButton()->GetValue());
    EXPECT_FALSE(dialog->BrowserButton()->GetValue());
    EXPECT_FALSE(dialog->BrowserButton()->IsEnabled());
    EXPECT_EQ(Text(dialog->FindWindow(wxID_OK)), setup_text::kNext);
    EXPECT_EQ(Text(dialog->FindWindow(wxID_CANCEL)), setup_text::kCancel);
    EXPECT_TRUE(static_cast<wxButton*>(dialog->FindWindow(wxID_OK))->IsThisEnabled());
    Screenshot(dialog, "setup_dialog_102");

    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].medium, "/media/cd/");
    EXPECT_EQ(launches[0].folder, "Quarnel");
    EXPECT_EQ(launches[0].program, "Install");
    EXPECT_TRUE(errors.empty());
    dialog->Destroy();
    qrtest::PumpEvents();
}

TEST(SetupDialog, AFailedStartShowsTheChoicesError) {
    struct Case {
        bool browser;
        const char* folder;
        const char* program;
        const char* error;
    };
    const Case cases[] = {
        {false, "Quarnel", "Install", setup_text::kProductCannotStart},
        {true, "Internet Explorer", "ie5setup", setup_text::kBrowserCannotStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<Launch> launches;
        std::vector<std::string> errors;
        auto* dialog = new CQuarnelMasterSetupDlg(
            nullptr, "/media/cd/", true,
            [&](const std::string& m, const std::string& f, const std::string& p) {
                launches.push_back({m, f, p});
                return false;
            },
            [&](const std::string& text) { errors.push_back(text); });
        dialog->Show();
        EXPECT_TRUE(dialog->BrowserButton()->IsEnabled());
        if (c.browser) {
            dialog->BrowserButton()->SetValue(true);
            wxCommandEvent choose(wxEVT_RADIOBUTTON, CQuarnelMasterSetupDlg::IDC_INSTALL_BROWSER);
            choose.SetEventObject(dialog->BrowserButton());
            dialog->BrowserButton()->GetEventHandler()->ProcessEvent(choose);
            EXPECT_TRUE(dialog->BrowserChosen());
            EXPECT_FALSE(dialog->ProductChosen());
        }
        dialog->Next();
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].folder, c.folder);
        EXPECT_EQ(launches[0].program, c.program);
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        dialog->Destroy();
        qrtest::PumpEvents();
    }
}

TEST(RegwellWindow, ShowsTheTextAndTheProgress) {
    WxRegwellUi ui;
    ui.ShowProgress();
    ASSERT_NE(ui.Window(), nullptr);
    EXPECT_EQ(Text(ui.Window()), regwell_text::kProgressTitle);
    EXPECT_EQ(ui.Window()->GetId(), 102);
    EXPECT_EQ(ui.Window()->Progress()->GetRange(), 100);
    EXPECT_EQ(ui.Window()->Progress()->GetId(), CRegwellDlg::IDC_PROGRESS);
    bool found = false;
    for (wxWindow* child : ui.Window()->GetChildren())
        if (wxDynamicCast(child, wxStaticText)) found = found || Text(child) == regwell_text::kProgressText;
    EXPECT_TRUE(found);
    ui.SetProgress(50);
    EXPECT_EQ(ui.Window()->Progress()->GetValue(), 50);
    Screenshot(ui.Window(), "regwell_dialog_102");
    ui.CloseProgress();
    EXPECT_EQ(ui.Window(), nullptr);
    qrtest::PumpEvents();
}

}  // namespace
