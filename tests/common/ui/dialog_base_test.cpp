#include "common/ui/orv_dialog.h"

#include <wx/notebook.h>

#include "common/dialog_help.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

constexpr int kTemplateId = 190;
constexpr int kEditId = 1000;
constexpr int kMenuId = 163;

// A dialog as the program writes them: sizers, program ids, one transfer function, state beside it.
class SampleDialog : public COrvDialog {
public:
    explicit SampleDialog(int menuId = 0) : COrvDialog(nullptr, kTemplateId, "Sample") {
        m_nContextMenuId = menuId;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        label = new wxStaticText(this, wxID_STATIC, "Name of the field:");
        edit = new wxTextCtrl(this, kEditId, "");
        edit->SetMinSize(wxSize(200, -1));
        sizer->Add(label, 0, wxALL, 8);
        sizer->Add(edit, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(sizer);
    }
    std::string value = "Amount";
    wxStaticText* label;
    wxTextCtrl* edit;

protected:
    bool DoDataExchange(bool save) override {
        if (save)
            value = edit->GetValue().utf8_string();
        else
            edit->ChangeValue(wxString::FromUTF8(value));
        return true;
    }
};

class SamplePage : public COrvPropertyPage {
public:
    explicit SamplePage(wxWindow* parent) : COrvPropertyPage(parent, 300, "Page") {
        m_nContextMenuId = kMenuId;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        shown = new wxCheckBox(this, 1001, "Shown");
        hidden = new wxCheckBox(this, 1002, "Hidden");
        sizer->Add(shown, 0, wxALL, 4);
        sizer->Add(hidden, 0, wxALL, 24);  // well apart from the shown box, however tall its font makes it
        SetSizer(sizer);
        Layout();
        hidden->Hide();  // keeps its place, as a hidden control of a dialog template does
    }
    wxCheckBox* shown;
    wxCheckBox* hidden;
};

class DialogBase : public qrtest::GuiTest {};

}  // namespace

TEST_F(DialogBase, ZoomOffLeavesSizeAndFontsAlone) {
    profile.WriteProfileInt("Zoom", "Type", 0);
    SampleDialog dialog;
    const wxSize design = dialog.GetSize();
    const wxFont font = dialog.edit->GetFont();
    dialog.InitDialog();
    EXPECT_EQ(dialog.GetSize(), design);
    EXPECT_EQ(dialog.edit->GetFont(), font);
    EXPECT_EQ(GetZoomFont(&dialog), nullptr);
    EXPECT_EQ(dialog.edit->GetValue(), "Amount");  // the transfer function ran
}

TEST_F(DialogBase, DefaultTypeEnlargesByTheMediumFactorWithTheZoomFont) {
    SampleDialog dialog;
    dialog.InitDialog();
    EXPECT_NEAR(GetZoomRatioV(), 1.2825, 1e-9);
    EXPECT_NEAR(GetZoomRatioH(), 1.2825, 1e-9);
    const wxFont* zoom = GetZoomFont(&dialog);
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(GetZoomFontDesc(), nullptr);
    // The base is the desktop's interface font at 96 dpi; Medium on 1024x768 enlarges it as the dialog.
    const double desktopPoints = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    const int base = DefaultDialogFontHeight(desktopPoints, 96);
    EXPECT_EQ(GetDefaultDialogFontDesc()->height, base);
    EXPECT_EQ(GetZoomFontDesc()->height, ZoomFontHeight(kZoomMedium, base, 1.2825));
    EXPECT_EQ(dialog.edit->GetFont(), *zoom);
    EXPECT_EQ(dialog.label->GetFont(), *zoom);
    EXPECT_EQ(dialog.edit->GetMinSize().x, 257);  // fixed width 200 scaled and rounded

    // The design size is the size with the desktop's font; the dialog grows at least by the ratio.
    SampleDialog design;
    design.SetFont(*GetDefaultDialogFont(nullptr));
    for (wxWindow* child : design.GetChildren()) child->SetFont(*GetDefaultDialogFont(nullptr));
    design.Fit();
    EXPECT_GE(dialog.GetSize().x, static_cast<int>(design.GetSize().x * 1.2825));
    EXPECT_GE(dialog.GetSize().y, static_cast<int>(design.GetSize().y * 1.2825));

    // Transfer out through the one transfer function.
    dialog.edit->ChangeValue("Price");
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.value, "Price");
}

// A window made before any rescale (while a start's message box or a file chooser is up) sizes its pictures
// by the zoom in force, not by the factors of a rescale that has not happened yet.
TEST_F(DialogBase, FactorsFollowTheZoomInForceBeforeAnyWindowIsRescaled) {
    screen = ZoomScreen{1920, 1080, 96};
    for (int type : {0, static_cast<int>(kZoomLarge)}) {
        profile.WriteProfileInt("Zoom", "Type", type);
        EXPECT_NEAR(GetZoomFactorV(), ZoomFactorV(type, 1080, 96), 1e-12) << type;
        EXPECT_NEAR(GetZoomFactorH(), ZoomFactorH(type, 1920, 96), 1e-12) << type;
    }
    EXPECT_GE(GetZoomFactorV(), kImageScalingThreshold);
}

TEST_F(DialogBase, SmallScreenLargeTypeKeepsTheDesignSize) {
    screen = ZoomScreen{640, 480, 96};
    profile.WriteProfileInt("Zoom", "Type", -2);
    SampleDialog dialog;
    dialog.InitDialog();
    EXPECT_NEAR(GetZoomFactorV(), 1.0, 1e-12);
    EXPECT_EQ(dialog.edit->GetMinSize().x, 200);
    EXPECT_EQ(GetLastZoomScreenWidth(), 640);
}

TEST_F(DialogBase, ReZoomFromLargeToSmallShrinksTheWindow) {
    profile.WriteProfileInt("Zoom", "Type", -2);
    SampleDialog dialog;
    dialog.InitDialog();
    const wxSize large = dialog.GetSize();
    const int base = GetDefaultDialogFontDesc()->height;
    EXPECT_EQ(GetZoomFontDesc()->height, ZoomFontHeight(kZoomLarge, base, 1.6));
    // The application's zoom command: font back to the default one, new type, re-zoom open windows.
    SetZoomType(0);
    ASSERT_TRUE(CreateZoomFont(0));
    ZoomWindow(&dialog, -2, GetLastZoomScreenWidth(), GetLastZoomScreenHeight());
    EXPECT_NEAR(GetZoomRatioV(), 0.625, 1e-12);
    EXPECT_LT(dialog.GetSize().y, large.y);
    EXPECT_EQ(GetZoomFontDesc()->height, base);
    EXPECT_EQ(dialog.edit->GetFont(), *GetDefaultDialogFont(nullptr));
}

TEST_F(DialogBase, UserFontWinsOverTheTypeForTheFont) {
    SaveZoomFont(ZoomFontDesc{-20, 700, false, 0, "DejaVu Serif"});
    SampleDialog dialog;
    dialog.InitDialog();
    EXPECT_EQ(GetZoomFontDesc()->height, -20);
    EXPECT_EQ(dialog.edit->GetFont(), MakeZoomFont(ZoomFontDesc{-20, 700, false, 0, "DejaVu Serif"}));
    EXPECT_EQ(dialog.edit->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_NEAR(GetZoomRatioV(), 1.2825, 1e-9);  // sizes still follow the type
}

TEST_F(DialogBase, F1AndWhatsThisRouting) {
    SampleDialog dialog;
    dialog.Show();
    Pump();
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);

    dialog.HandleHelpKey(dialog.edit);  // F1 on control 1000: its popup
    dialog.HandleHelpKey(ok);           // F1 on OK: the dialog's topic
    dialog.HandleHelpKey(nullptr);
    // A help event coming up from a control reaches the dialog.
    wxHelpEvent fromEdit(wxEVT_HELP, kEditId);
    fromEdit.SetEventObject(dialog.edit);
    dialog.edit->ProcessWindowEvent(fromEdit);
    // F1 pressed: the key goes to whatever has the focus.
    wxKeyEvent f1(wxEVT_CHAR_HOOK);
    f1.m_keyCode = WXK_F1;
    dialog.ProcessWindowEvent(f1);

    ASSERT_EQ(help.requests.size(), 5u);
    EXPECT_TRUE(help.requests[0].popup);
    EXPECT_EQ(help.requests[0].id, kEditId);
    EXPECT_FALSE(help.requests[1].popup);
    EXPECT_EQ(help.requests[1].id, kTemplateId);
    EXPECT_FALSE(help.requests[2].popup);
    EXPECT_TRUE(help.requests[3].popup);
    EXPECT_EQ(help.requests[3].id, kEditId);
    help.requests.clear();

    // "What's this?" at the static text, the OK button, the background and the edit.
    auto whatsThisAt = [&](wxWindow* target) {
        const wxPoint screen = target ? target->GetScreenRect().GetPosition() + wxPoint(2, 2)
                                      : dialog.ClientToScreen(wxPoint(dialog.GetClientSize().x - 2, 1));
        dialog.ShowContextMenu(dialog.ScreenToClient(screen), kSubmenuControl);  // no menu: point not kept
        wxCommandEvent command(wxEVT_MENU, QrMenuItemId(ID_WHATS_THIS));
        dialog.ProcessWindowEvent(command);
    };
    dialog.SetContextMenuId(kMenuId);
    RegisterContextMenu(kMenuId, HelpContextMenu());
    whatsThisAt(dialog.label);
    whatsThisAt(ok);
    whatsThisAt(nullptr);
    whatsThisAt(dialog.edit);
    ASSERT_EQ(help.requests.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(help.requests[i].popup) << i;
        EXPECT_EQ(help.requests[i].id, kTemplateId) << i;
    }
    EXPECT_TRUE(help.requests[3].popup);
    EXPECT_EQ(help.requests[3].id, kEditId);

    // A control id that the dialog does not have shows nothing.
    help.requests.clear();
    dialog.ShowControlHelp(4711);
    EXPECT_TRUE(help.requests.empty());
}

TEST_F(DialogBase, ContextMenus) {
    RegisterContextMenu(kMenuId, HelpContextMenu());
    SampleDialog none;
    EXPECT_EQ(none.ShowContextMenu(wxPoint(5, 5), kSubmenuBackground), 0);
    EXPECT_TRUE(menus.empty());

    SampleDialog dialog(kMenuId);
    dialog.Show();
    Pump();
    // Right click on the background: submenu 0 "Help"; on a control: submenu 1 "What's this?".
    wxContextMenuEvent background(wxEVT_CONTEXT_MENU, dialog.GetId(), dialog.ClientToScreen(wxPoint(3, 3)));
    background.SetEventObject(&dialog);
    dialog.ProcessWindowEvent(background);
    wxContextMenuEvent onEdit(wxEVT_CONTEXT_MENU, kEditId, dialog.edit->GetScreenRect().GetPosition());
    onEdit.SetEventObject(dialog.edit);
    dialog.edit->ProcessWindowEvent(onEdit);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].firstItemId, ID_HELP);
    EXPECT_EQ(menus[0].point, dialog.ClientToScreen(wxPoint(3, 3)));
    EXPECT_EQ(menus[1].firstItemId, ID_WHATS_THIS);
    EXPECT_EQ(dialog.GetLastMenuPoint(), dialog.edit->GetScreenRect().GetPosition());

    // A pop-up menu made without a point for a window that does not exist opens at (10, 10).
    wxDialog notCreated;
    COrvPopUpMenu menu(&notCreated, kMenuId, 0);
    EXPECT_EQ(menu.Point(), wxPoint(10, 10));
    COrvPopUpMenu missing(&dialog, 9999, 0);
    EXPECT_FALSE(missing.Track());

    // TrackFor brings the items up to date through the target's update handlers without showing them.
    RegisterContextMenu(164, ContextMenuResource{{{{ID_DEFAULTS, "Defaults"}, {0, ""}, {ID_SAVE_AS_DEFAULTS, "Save as Defaults"}, {ID_HELP, "Help\tF1"}}}});
    dialog.Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, QrMenuItemId(ID_DEFAULTS));
    COrvPopUpMenu update(&dialog, 164, 0);
    update.TrackFor(&dialog, false);
    EXPECT_FALSE(update.Submenu()->IsEnabled(QrMenuItemId(ID_DEFAULTS)));
    EXPECT_TRUE(update.Submenu()->IsEnabled(QrMenuItemId(ID_SAVE_AS_DEFAULTS)));
    update.TrackFor(&dialog, true);
    EXPECT_FALSE(update.Submenu()->IsEnabled(QrMenuItemId(ID_SAVE_AS_DEFAULTS)));  // no handler
    EXPECT_EQ(menus.size(), 2u);  // nothing was shown
}

TEST_F(DialogBase, PageRightClicksAndHelp) {
    RegisterContextMenu(kMenuId, HelpContextMenu());
    wxDialog sheet(nullptr, wxID_ANY, "Sheet");
    auto* book = new wxNotebook(&sheet, wxID_ANY);
    auto* page = new SamplePage(book);
    book->AddPage(page, "Page");
    sheet.SetSize(400, 300);
    sheet.Layout();
    sheet.Show();
    Pump();
    page->InitDialog();

    page->HandleRightClick(page->shown->GetPosition() + wxPoint(2, 2));
    page->HandleRightClick(page->hidden->GetPosition() + wxPoint(2, 2));
    page->HandleRightClick(wxPoint(page->GetClientSize().x - 3, page->GetClientSize().y - 3));
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].firstItemId, ID_WHATS_THIS);
    EXPECT_EQ(menus[1].firstItemId, ID_HELP);  // hidden control: background submenu
    EXPECT_EQ(menus[2].firstItemId, ID_HELP);
    EXPECT_EQ(page->ShowContextMenu(wxPoint(1, 1), -1), kMenuId);  // negative index: nothing shown
    EXPECT_EQ(menus.size(), 3u);

    page->HandleHelpKey(page->shown);
    page->HandleHelpKey(nullptr);
    ASSERT_EQ(help.requests.size(), 2u);
    EXPECT_TRUE(help.requests[0].popup);
    EXPECT_EQ(help.requests[0].id, 1001);
    EXPECT_EQ(help.requests[1].id, 300);
}

TEST_F(DialogBase, ZoomedTextIsNeverSmallerThanTheDesktopsAndGrowsWithTheDialog) {
    const wxFont desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    for (const ZoomScreen screen : {ZoomScreen{1024, 768, 96}, ZoomScreen{1920, 1080, 96}}) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        this->screen = screen;  // the zoom's fonts follow the new screen
        SampleDialog dialog;
        dialog.InitDialog();
        const wxFont shown = dialog.label->GetFont();
        EXPECT_GE(shown.GetFractionalPointSize(), desktop.GetFractionalPointSize());
        EXPECT_GT(shown.GetFractionalPointSize(), desktop.GetFractionalPointSize());  // grows with the dialog
    }
}

// A label given a larger font is measured in that font at once, before the toolkit has taken it: the
// control beside it moves out of its way.
TEST_F(DialogBase, ALabelGivenALargerFontMakesRoomAtOnce) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Labels", wxDefaultPosition, wxSize(500, 200));
    auto* panel = new wxPanel(frame);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(panel, wxID_ANY, "&Field :");
    auto* edit = new wxTextCtrl(panel, wxID_ANY, "ShipVia");
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
    panel->SetSizer(row);
    frame->Show();
    qrtest::PumpEvents(100);
    wxFont larger = label->GetFont();
    larger.SetFractionalPointSize(larger.GetFractionalPointSize() * 1.6);
    label->SetFont(larger);
    edit->SetFont(larger);
    FitTextsNow(panel);
    const int text = label->GetTextExtent("Field :").x;
    EXPECT_GE(label->GetSize().x, text);
    EXPECT_GE(edit->GetPosition().x, label->GetPosition().x + text);
    frame->Destroy();
    qrtest::PumpEvents();
}
