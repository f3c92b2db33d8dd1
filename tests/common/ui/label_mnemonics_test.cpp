// Alt and a static label's underlined letter, pressed as real keys in a frame laid out like the program's
// dialogs: the focus goes to the control after the label (past statics and disabled controls), a group
// box's caption gives it to the box's first control, and a label with nothing to focus after it drops its
// mnemonic. None of them ends in a toolkit line.
#include "common/ui/label_mnemonics.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include "tests/common/ui/gui_fixture.h"
#include "tests/support/gtk_log.h"

namespace {

class LabelMnemonics : public qrtest::GuiTest {};

TEST_F(LabelMnemonics, AltAndTheLabelsLetterFocusesTheControlItNames) {
    QrInstallLabelMnemonics();
    qrtest::GtkLogRecorder::Get().Install();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Mnemonics", wxDefaultPosition, wxSize(500, 400));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "&Name:"));
    auto* name = new wxTextCtrl(panel, wxID_ANY);
    sizer->Add(name);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "&Port:"));
    sizer->Add(new wxStaticText(panel, wxID_ANY, "(a number)"));
    auto* disabled = new wxTextCtrl(panel, wxID_ANY);
    disabled->Disable();
    sizer->Add(disabled);
    auto* port = new wxSpinCtrl(panel, wxID_ANY);
    sizer->Add(port);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, panel, "&Options");
    auto* option = new wxCheckBox(group->GetStaticBox(), wxID_ANY, "Keep");
    group->Add(option);
    sizer->Add(group);
    auto* last = new wxStaticText(panel, wxID_ANY, "&Last:");
    sizer->Add(last);
    panel->SetSizer(sizer);
    frame->Show();
    Pump(300);
    frame->Raise();
    option->SetFocus();
    Pump(100);

    const auto focusIn = [](wxWindow* control) {
        for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
            if (focus == control) return true;
        return false;
    };
    const size_t before = qrtest::GtkLogRecorder::Get().AllMessages().size();
    struct Case {
        char key;
        wxWindow* focused;
    };
    wxUIActionSimulator sim;
    for (const Case& c : {Case{'n', name}, Case{'p', port}, Case{'o', option}, Case{'n', name}}) {
        sim.Char(c.key, wxMOD_ALT);
        Pump(200);
        EXPECT_TRUE(focusIn(c.focused)) << "Alt+" << c.key;
    }
    // Nothing follows "&Last:": its key moves nothing and the label shows its text without the mnemonic.
    sim.Char('l', wxMOD_ALT);
    Pump(200);
    EXPECT_TRUE(focusIn(name));
    EXPECT_EQ(last->GetLabel(), "Last:");
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    for (size_t i = before; i < logged.size(); ++i) ADD_FAILURE() << "toolkit line: " << logged[i];
    frame->Destroy();
    Pump();
}

}  // namespace
