/*
 * Drives a floating-point edit and a whole-number edit with an attached spin button, by events
 * sent straight to them and, in the last test, by real mouse clicks. Refused input shows up in two
 * ways that the fixture records: a beep through a replaceable process-wide function and a
 * notification that the parent can veto. Typing filters single characters, while the range is
 * applied when the edit loses the focus or is stepped. Reading a value is a check of its own,
 * because text set as a whole does not pass the character filter.
 */
#include "common/ui/numeric_edit.h"

#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "common/intl.h"
#include "common/ui/ui_services.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

class NumericEditWindow : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The process keeps the address of the function object, which is why it is a member of the
        // fixture and is withdrawn in TearDown before the fixture goes away.
        QrUiServices::Process().editBeep.Set(&m_beep);
        frame = new wxFrame(nullptr, wxID_ANY, "Numeric edits", wxDefaultPosition, wxSize(320, 160));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        real = new CDoubleEdit(frame, 1001);
        whole = new CNumberEdit(frame, 1002);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        spin = new wxSpinButton(frame, 1003);
        row->Add(whole, 1, wxEXPAND);
        row->Add(spin, 0, wxEXPAND);
        sizer->Add(real, 0, wxEXPAND | wxALL, 8);
        sizer->Add(row, 0, wxEXPAND | wxALL, 8);
        frame->SetSizer(sizer);
        whole->AttachSpinButton(spin);
        // The notification travels up from the edit to the frame, so one handler serves both edits
        // and the id tells them apart. Vetoing it stands for a parent that has dealt with the
        // refusal itself.
        frame->Bind(QR_EVT_EDIT_INVALID, [this](wxNotifyEvent& e) {
            notifications.push_back({e.GetId(), e.GetInt()});
            if (veto) e.Veto();
        });
        frame->Show();
        Pump(50);
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
        QrUiServices::Process().editBeep.Set(nullptr);
        // One test switches the decimal separator for the whole process, so it is put back to the
        // point for the tests that follow.
        QrProgramRegional().decimal = ".";
        GuiTest::TearDown();
    }

    // Sends character events directly to the edit, so no keyboard focus is needed. Characters from
    // 128 on have no key code and travel in the Unicode field alone.
    static void Type(wxTextCtrl* edit, const wxString& keys) {
        for (wxUniChar c : keys) {
            wxKeyEvent key(wxEVT_CHAR);
            key.m_uniChar = c.GetValue();
            key.m_keyCode = c.GetValue() < 128 ? static_cast<int>(c.GetValue()) : WXK_NONE;
            key.SetEventObject(edit);
            edit->ProcessWindowEvent(key);
        }
    }
    // Makes the edit believe it lost the focus; the real focus does not move.
    static void Leave(wxTextCtrl* edit) {
        wxFocusEvent focus(wxEVT_KILL_FOCUS, edit->GetId());
        focus.SetEventObject(edit);
        edit->ProcessWindowEvent(focus);
    }

    wxFrame* frame = nullptr;
    CDoubleEdit* real = nullptr;
    CNumberEdit* whole = nullptr;
    wxSpinButton* spin = nullptr;
    int beeps = 0;
    bool veto = false;
    std::vector<std::pair<int, int>> notifications;

private:
    const std::function<void()> m_beep = [this] { ++beeps; };
};

}  // namespace

TEST_F(NumericEditWindow, MinusRefusedOrKeptByTheRange) {
    real->SetRange(0, 100);
    Type(real, "-");
    // The edits have a GetValue of their own that parses the number and hides the inherited one,
    // so the raw text needs the qualified call.
    EXPECT_EQ(real->wxTextCtrl::GetValue(), "");
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0], std::make_pair(1001, kEditInvalidNotification));

    real->SetRange(-5, 5);
    Type(real, "-");
    EXPECT_EQ(real->wxTextCtrl::GetValue(), "-");  // a lone minus stays while typing
    Type(real, "x");
    EXPECT_EQ(real->wxTextCtrl::GetValue(), "-");
    EXPECT_EQ(beeps, 2);

    veto = true;  // the parent answers -1: notified, no beep
    Type(real, "q");
    EXPECT_EQ(beeps, 2);
    // One notification for each of the refused "-", "x" and "q", but two beeps, since the last was
    // vetoed.
    EXPECT_EQ(notifications.size(), 3u);
}

TEST_F(NumericEditWindow, LeavingPullsIntoTheRangeAndSelects) {
    real->SetRange(0, 100);
    real->SetDisplay(0, 0);
    Type(real, "150");
    Leave(real);
    EXPECT_EQ(real->wxTextCtrl::GetValue(), "100");
    long from, to;
    real->GetSelection(&from, &to);
    // From 0 to 3 is the whole of "100", so the next key typed replaces the corrected value.
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
    EXPECT_EQ(notifications.size(), 1u);

    whole->SetRange(10, 20);
    Leave(whole);  // empty before any valid entry: half the width (5) clamped to 10
    EXPECT_EQ(whole->wxTextCtrl::GetValue(), "10");
}

TEST_F(NumericEditWindow, CommaSeparatorPointShownSpinAndIntegerRefusals) {
    QrProgramRegional().decimal = ",";
    real->ChangeValue("1,5");
    double v = 0;
    EXPECT_TRUE(real->GetValue(v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    real->SetDisplay(0, 2);
    // The comma applies to reading what was typed; a value set by the program is shown with a
    // point.
    real->SetValue(2.25);
    EXPECT_EQ(real->wxTextCtrl::GetValue(), "2.25");

    whole->SetRange(0, 100);
    whole->ChangeValue("99");
    wxSpinEvent up(wxEVT_SPIN_UP, spin->GetId());
    up.SetEventObject(spin);
    spin->ProcessWindowEvent(up);
    EXPECT_EQ(whole->wxTextCtrl::GetValue(), "100");
    // The value is already at the upper bound, so this step leaves 100 in place and beeps.
    spin->ProcessWindowEvent(up);
    EXPECT_EQ(whole->wxTextCtrl::GetValue(), "100");
    EXPECT_EQ(beeps, 1);

    int32_t n;
    // A leading zero after the minus, a negative zero, a number above the 32-bit limit of
    // 2147483647 and a word are all refused on reading.
    for (const char* text : {"-05", "-0", "99999999999", "nan"}) {
        whole->ChangeValue(text);  // pasted
        EXPECT_FALSE(whole->GetValue(n)) << text;
    }
    whole->ChangeValue("-12");
    // -12 is outside the range 0 to 100 and is still read: GetValue checks the form of the number,
    // not the range.
    EXPECT_TRUE(whole->GetValue(n));
    EXPECT_EQ(n, -12);
    Type(whole, "1");
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("numeric_edits")));
}

// The arrows clicked as a user does. A spin button parked at its minimum has its down arrow disabled by
// the toolkit, so "-" must step as well as "+" from any value and at the edit's own bounds.
TEST_F(NumericEditWindow, ClickedArrowsStepBothWaysAndStopAtTheRange) {
    whole->SetRange(0, 100);
    whole->ChangeValue("50");
    int textEvents = 0;
    whole->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });
    frame->Raise();
    whole->SetFocus();  // the empty double edit, left, would beep on its own
    Pump(100);
    const wxSize size = spin->GetSize();
    wxUIActionSimulator sim;
    // GTK 3 lays the arrows out side by side ("-" left, "+" right); stacked, "+" is on top.
    const bool sideBySide = size.x > size.y;
    // Aims at the middle of the half that holds the wanted arrow. Side by side, "+" is at three
    // quarters of the width and "-" at one quarter; stacked, "+" is at a quarter of the height.
    // The pumps give the toolkit time to notice the pointer and then handle the click.
    auto click = [&](bool up) {
        const wxPoint at = sideBySide ? wxPoint(up ? size.x * 3 / 4 : size.x / 4, size.y / 2)
                                      : wxPoint(size.x / 2, up ? size.y / 4 : size.y * 3 / 4);
        sim.MouseMove(spin->ClientToScreen(at));
        Pump(50);
        sim.MouseClick();
        Pump(150);
    };
    const struct {
        const char* start;
        bool up;
        const char* shown;
        int beeps;
    } cases[] = {{"50", false, "49", 0}, {"50", true, "51", 0}, {"1", false, "0", 0},
                 {"0", false, "0", 1},   {"100", true, "100", 1}};
    for (const auto& c : cases) {
        whole->ChangeValue(c.start);
        // Counted afresh for each case, as the steps at the bounds are the ones expected to beep.
        beeps = 0;
        click(c.up);
        EXPECT_EQ(whole->wxTextCtrl::GetValue(), c.shown) << c.start << (c.up ? " +" : " -");
        EXPECT_EQ(beeps, c.beeps) << c.start << (c.up ? " +" : " -");
    }
    // ChangeValue sends no text event, so the count comes from the steps alone: 50 to 49, 50 to 51
    // and 1 to 0. The two stopped at a bound change nothing and announce nothing.
    EXPECT_EQ(textEvents, 3);  // a stepped value is announced as a typed one is
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("numeric_edit_spin")));
}
