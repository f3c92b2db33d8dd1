/*
 * Checks an edit field that borrows a hidden companion button while it has the focus, and the font
 * that the button's label uses. The fixture builds a frame, panel, button, edit and second text
 * field, and its Focus method hands the edit made-up focus events instead of moving the real
 * focus. The tests compare rectangles, visibility and label right after such an event, then pump
 * the event loop, because the button hides only later. Clicks on the button travel up to the
 * panel, where the fixture notes whether the button was still visible.
 */
#include "common/ui/enter_edit.h"
#include "common/ui/terminal_font.h"

#include <wx/settings.h>

#include "tests/common/ui/gui_fixture.h"

namespace {

class EnterEditWindow : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Companion button", wxDefaultPosition, wxSize(360, 140));
        panel = new wxPanel(frame);
        // The 10 x 10 rectangle, empty label and hidden state differ from everything the tests
        // expect later, so those checks pass only if the edit placed, labelled and showed the
        // button.
        button = new wxButton(panel, 1106, "", wxPoint(0, 0), wxSize(10, 10));
        button->Hide();
        edit = new COrvEnterEdit(panel, 1105, 1106, 0, nullptr, wxPoint(20, 30), wxSize(240, -1));
        other = new wxTextCtrl(panel, 1107, "", wxPoint(20, 80), wxSize(240, -1));
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == 1106) clicksWhileShown.push_back(button->IsShown());
        });
        // Not shown: focus changes come only from the test, never from other windows on the display.
        Pump(50);
    }
    void TearDown() override {
        // Destroy only queues a top-level window for deletion. Pumping before the base TearDown
        // lets pending work run while the zoom and help services are still set.
        frame->Destroy();
        Pump();
        GuiTest::TearDown();
    }
    void Focus(wxEventType type, wxWindow* otherWindow) {
        // The window in the event is the other side of the change: the one losing the focus for
        // wxEVT_SET_FOCUS, the one gaining it for wxEVT_KILL_FOCUS. The edit handles the event
        // before this method returns.
        wxFocusEvent e(type, edit->GetId());
        e.SetWindow(otherWindow);
        e.SetEventObject(edit);
        edit->ProcessWindowEvent(e);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxButton* button = nullptr;
    COrvEnterEdit* edit = nullptr;
    wxTextCtrl* other = nullptr;
    std::vector<bool> clicksWhileShown;
};

}  // namespace

TEST_F(EnterEditWindow, SquareButtonWhileFocusedAndWidthGivenBack) {
    const wxRect design = edit->GetRect();
    Focus(wxEVT_SET_FOCUS, other);
    ASSERT_TRUE(edit->IsAttached());
    const int s = design.height;
    EXPECT_TRUE(button->IsShown());
    EXPECT_TRUE(button->IsEnabled());
    // The button takes its square from the edit's right end. With x 20, width 240 and a height of
    // 30, GetRight() is 259, so the button starts at 230 and the edit, now 210 wide, ends at 229.
    EXPECT_EQ(button->GetRect(), wxRect(design.GetRight() + 1 - s, design.y, s, s));
    EXPECT_EQ(edit->GetSize().x, design.width - s);
    EXPECT_EQ(button->GetLabel(), wxString::FromUTF8("\u2713"));  // no icon, no text: the check mark
    EXPECT_EQ(button->GetFont(), QrGetTerminalFont());
    EXPECT_EQ(frame->GetDefaultItem(), button);
    EXPECT_TRUE(button->IsShown());

    Focus(wxEVT_KILL_FOCUS, other);
    EXPECT_TRUE(button->IsShown());  // hidden after the waiting events
    Pump(50);
    EXPECT_FALSE(button->IsShown());
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_EQ(edit->GetSize().x, design.width);

    Focus(wxEVT_SET_FOCUS, other);
    edit->ChangeValue("42");
    frame->Show();
    button->Refresh();
    Pump(200);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("enter_edit_focused")));
}

TEST_F(EnterEditWindow, ClickReachesTheButtonBeforeItHides) {
    Focus(wxEVT_SET_FOCUS, other);
    Focus(wxEVT_KILL_FOCUS, button);  // the press moves the focus to the button
    Pump(50);
    EXPECT_TRUE(button->IsShown());
    // A command event climbs from the button to its parent, so the panel's handler sees it.
    // Exactly one true entry means one click arrived while the button was still visible.
    wxCommandEvent click(wxEVT_BUTTON, 1106);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    Pump(50);
    EXPECT_EQ(clicksWhileShown, std::vector<bool>{true});
    EXPECT_FALSE(button->IsShown());
}

TEST_F(EnterEditWindow, TerminalFontIsFixedPitchOfTheIconTitleSizeWithNoStyle) {
    wxFont styled(wxFontInfo(14).Family(wxFONTFAMILY_ROMAN).Bold().Italic().Underlined().Strikethrough());
    const CQrTerminalFont font(styled);
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetPointSize(), 14);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_FALSE(font.GetUnderlined());
    EXPECT_FALSE(font.GetStrikethrough());
    EXPECT_TRUE(font.IsFixedWidth());

    // The program's one font follows the desktop's icon-title font and is made once.
    const wxFont iconTitle = wxSystemSettings::GetFont(wxSYS_ICONTITLE_FONT);
    EXPECT_EQ(QrGetTerminalFont().GetPointSize(), iconTitle.GetPointSize());
    EXPECT_EQ(&QrGetTerminalFont(), &QrGetTerminalFont());
}
