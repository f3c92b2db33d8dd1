// The installer's windows driven by simulated input: the background window's caption and gradient, the
// welcome page's texts and Next, the target page's validation, disk space and disk-space question, the
// program-folder page's list, desktop choice and Back, and the copy dialog's percent, time left and
// Cancel. Screenshots go to $QR_SCREENSHOT_DIR when it is set.
#include "setup/ui/installer_windows.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <filesystem>
#include <string>

#include "common/ui/screenshots.h"
#include "installer/install_strings.h"
#include "tests/support/gui_pump.h"

namespace {

wxImage Capture(wxWindow* window) {
    window->Update();
    qrtest::PumpEvents(300);
    return QrWindowPicture(window);
}

void Screenshot(wxWindow* window, const std::string& name) {
    const std::string folder = QrRequestedScreenshotFolder();
    if (folder.empty()) return;
    QrSavePicture(Capture(window), folder + "/" + name + ".png");
}

void Click(wxWindow* control) {
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(click);
}

std::string Label(wxWindow* parent, int id) {
    wxWindow* control = parent->FindWindow(id);
    return control ? control->GetLabel().utf8_string() : "<none>";
}

TEST(InstallerWindows, BackgroundWindowShowsTheCaptionOverTheGradient) {
    auto* window = new CBackgroundWindow(std::string("3.0 English ONLY"));
    EXPECT_EQ(window->Caption().utf8_string(), "Quarnel (3.0 English) Setup");
    EXPECT_EQ(window->GetTitle().utf8_string(), "Quarnel");
    window->SetClientSize(900, 600);
    window->Show();
    const wxImage picture = Capture(window);
    Screenshot(window, "installer_background");
    // The top band in the start colour, the bottom in (nearly) the end colour; the caption in white.
    const int x = picture.GetWidth() - 5;
    EXPECT_EQ(picture.GetRed(x, 0), 0);
    EXPECT_EQ(picture.GetGreen(x, 0), 67);
    EXPECT_EQ(picture.GetBlue(x, 0), 121);
    const int bottom = picture.GetHeight() - 1;
    EXPECT_GE(picture.GetRed(x, bottom), 220);
    EXPECT_GE(picture.GetBlue(x, bottom), 250);
    bool white = false;
    for (int px = 15; px < 200 && !white; ++px)
        for (int py = 15; py < 60 && !white; ++py)
            white = picture.GetRed(px, py) == 255 && picture.GetGreen(px, py) == 255;
    EXPECT_TRUE(white);
    window->Destroy();
    qrtest::PumpEvents(50);
}

TEST(InstallerWindows, WelcomePageTextsAndNext) {
    auto* page = new CWelcomeDialog(nullptr);
    page->Show();
    EXPECT_EQ(page->GetId(), 129);
    EXPECT_EQ(page->GetTitle().utf8_string(), "Welcome");
    wxString welcome = page->FindWindow(1004)->GetLabel();
    welcome.Replace("\n", " ");
    EXPECT_EQ(welcome.utf8_string(),
              "Welcome to the Quarnel Setup program.  This program will install Quarnel on your computer.");
    EXPECT_EQ(page->NextButton()->GetLabel().utf8_string(), "Next");
    EXPECT_EQ(page->BackButton(), nullptr);
    Screenshot(page, "installer_welcome_129");
    Click(page->NextButton());
    EXPECT_EQ(page->Result(), PAGE_NEXT);
    page->Destroy();
}

TEST(InstallerWindows, TargetPageValidatesAndAsksAboutDiskSpace) {
    ScriptedProductUi ui;
    std::string target = "/tmp/Orvane/Quarnel";
    auto* page = new CInstallationDirectory(nullptr, target, 1234567, ui);
    page->Show();
    EXPECT_EQ(page->GetId(), 133);
    EXPECT_EQ(page->FolderEdit()->GetValue().utf8_string(), target);
    EXPECT_EQ(page->RequiredText()->GetLabel().utf8_string(), FormatByteCount(1234567));
    EXPECT_FALSE(page->AvailableText()->GetLabel().empty());
    EXPECT_EQ(Label(page, 1014), "Required disk space:");
    Screenshot(page, "installer_target_133");

    // A relative folder: the warning, the page stays and the space texts are empty.
    page->FolderEdit()->SetValue("relative/x");
    EXPECT_TRUE(page->AvailableText()->GetLabel().empty());
    Click(page->NextButton());
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"W153"});
    EXPECT_EQ(page->Result(), 0);
    page->Destroy();

    // More bytes needed than available: the question; No keeps the page, Yes ends it with the folder.
    std::string second = "/tmp";
    ui.calls.clear();
    ui.answers = {false, true};
    page = new CInstallationDirectory(nullptr, second, UINT64_MAX, ui);
    page->Show();
    page->FolderEdit()->SetValue("/tmp/elsewhere");
    Click(page->NextButton());
    EXPECT_EQ(page->Result(), 0);
    Click(page->NextButton());
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"Q36", "Q36"}));
    EXPECT_EQ(page->Result(), PAGE_NEXT);
    EXPECT_EQ(second, "/tmp/elsewhere");
    page->Destroy();
}

TEST(InstallerWindows, FolderPageListsFoldersAndKeepsTheDesktopChoice) {
    const std::filesystem::path programs =
        std::filesystem::temp_directory_path() / ("qr-programs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(programs / "Beta");
    std::filesystem::create_directories(programs / "Alpha");
    std::string name = "Quarnel";
    auto* page = new CFolderSelectionDialog(nullptr, name, programs.string());
    page->Show();
    EXPECT_EQ(page->GetId(), 134);
    EXPECT_EQ(page->GetTitle().utf8_string(), "Select Folder");
    ASSERT_EQ(page->FolderList()->GetCount(), 2u);
    EXPECT_EQ(page->FolderList()->GetString(0).utf8_string(), "Alpha");
    EXPECT_TRUE(page->DesktopBox()->GetValue());
    Screenshot(page, "installer_folder_134");

    page->FolderList()->SetSelection(1);
    wxCommandEvent choose(wxEVT_LISTBOX, page->FolderList()->GetId());
    choose.SetEventObject(page->FolderList());
    choose.SetInt(1);
    choose.SetString(page->FolderList()->GetString(1));
    page->FolderList()->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(page->NameEdit()->GetValue().utf8_string(), "Beta");
    page->DesktopBox()->SetValue(false);
    wxCommandEvent tick(wxEVT_CHECKBOX, page->DesktopBox()->GetId());
    tick.SetEventObject(page->DesktopBox());
    tick.SetInt(0);
    page->DesktopBox()->GetEventHandler()->ProcessEvent(tick);
    // Typed text wins over the chosen entry.
    page->NameEdit()->SetValue("Beta/Tools");
    Click(page->BackButton());
    EXPECT_EQ(page->Result(), PAGE_BACK);
    EXPECT_EQ(name, "Beta/Tools");
    EXPECT_FALSE(page->Desktop());
    page->Destroy();

    // Where the installation makes no desktop shortcut (an administrator's), the choice is not ticked and
    // cannot be.
    auto* system = new CFolderSelectionDialog(nullptr, name, programs.string(), true, false);
    system->Show();
    EXPECT_FALSE(system->DesktopBox()->GetValue());
    EXPECT_FALSE(system->DesktopBox()->IsEnabled());
    Click(system->NextButton());
    EXPECT_FALSE(system->Desktop());
    system->Destroy();
    std::filesystem::remove_all(programs);
}

TEST(InstallerWindows, TheCopyDialogIsGoneAsSoonAsTheCopyEnds) {
    // The installer waits for Regwell right after the copy: nothing of the dialog may be left for events
    // that are only handled after that.
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    {
        WxProductInstallerUi ui(owner, "/nonexistent");
        bool cancel = false;
        ASSERT_TRUE(ui.CreateCopyDialog(&cancel));
        CFileCopyDialog* dialog = ui.CopyDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->IsShown());
        ui.DestroyCopyDialog();
        EXPECT_EQ(ui.CopyDialog(), nullptr);
        bool stillThere = false;
        for (wxWindow* window : wxTopLevelWindows) stillThere = stillThere || window == dialog;
        EXPECT_FALSE(stillThere);
    }
    owner->Destroy();
    qrtest::PumpEvents();
}

TEST(InstallerWindows, CopyDialogShowsPercentAndTimeLeftAndCancels) {
    bool cancel = false;
    auto* dialog = new CFileCopyDialog(nullptr, &cancel);
    dialog->Show();
    EXPECT_EQ(dialog->GetTitle().utf8_string(), "Copying Files");
    dialog->SetFileText("/opt/Orvane/Quarnel/Quarnel");
    dialog->SetProgress(250, 1000);
    for (int i = 0; i < 30; ++i) dialog->OnTick();
    EXPECT_EQ(dialog->PercentText()->GetLabel().utf8_string(), "25 %");
    EXPECT_EQ(dialog->TimeText()->GetLabel().utf8_string(), "00:01:30");
    EXPECT_EQ(dialog->MainBar()->GetValue(), 25);
    Screenshot(dialog, "installer_copy_139");

    // Cancel sets the request and freezes the time left while it waits.
    Click(dialog->FindWindow(wxID_CANCEL));
    EXPECT_TRUE(cancel);
    dialog->SetProgress(500, 1000);
    dialog->OnTick();
    EXPECT_EQ(dialog->TimeText()->GetLabel().utf8_string(), "00:01:30");
    EXPECT_TRUE(dialog->IsShown());
    cancel = false;
    dialog->SetProgress(1200, 1000);
    dialog->OnTick();
    EXPECT_EQ(dialog->PercentText()->GetLabel().utf8_string(), "100 %");
    EXPECT_EQ(dialog->TimeText()->GetLabel().utf8_string(), "00:00:00");
    EXPECT_EQ(dialog->MainBar()->GetValue(), 100);
    dialog->Destroy();
}

}  // namespace
