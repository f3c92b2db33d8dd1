// The reports' Print dialog 3038: its opening state, the enabling of a target, where OK stores the file name,
// and what it looks like for the printer and for a text file.
#include "output/ui/rules_print_dlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "common/message_sink.h"
#include "input/input_result.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/output/print_fakes.h"
#include "tests/support/shared_services.h"

namespace {

class RecordingPrintDlg : public CQrRulesPrintDlg {
public:
    using CQrRulesPrintDlg::CQrRulesPrintDlg;
    void UpdateForTarget(bool notDatabase) override { updates.push_back(notDatabase); }
    std::vector<bool> updates;
};

class RulesPrintDlgTest : public qrtest::GuiTest {
protected:
    template <typename T>
    static T* Control(wxWindow& dialog, int id) {
        return dynamic_cast<T*>(dialog.FindWindow(id));
    }
};

TEST_F(RulesPrintDlgTest, OpensOnThePrinterWithAllRules) {
    RecordingPrintDlg dialog(nullptr, nullptr, {}, 42, "Staff", "Rule Report");
    dialog.OfferCharts();
    dialog.Show();
    Pump(150);
    EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("print_dialog_printer")));
    EXPECT_EQ(dialog.GetTitle(), "Print Rule Report");
    EXPECT_EQ(dialog.TargetChoice()->GetSelection(), 0);
    EXPECT_EQ(dialog.TargetChoice()->GetString(0), "Printer ");
    EXPECT_EQ(dialog.TargetChoice()->GetCount(), 5u);
    EXPECT_EQ(dialog.GetOutputTarget(), 1);
    EXPECT_FALSE(dialog.FileNameEdit()->IsShown());
    EXPECT_FALSE(Control<wxButton>(dialog, kQrPrnBrowse)->IsShown());
    EXPECT_TRUE(Control<wxRadioButton>(dialog, kQrPrnAll)->GetValue());
    EXPECT_FALSE(Control<wxRadioButton>(dialog, kQrPrnScreen)->IsShown());
    EXPECT_EQ(Control<wxTextCtrl>(dialog, kQrPrnFrom)->GetValue(), "1");
    EXPECT_EQ(Control<wxTextCtrl>(dialog, kQrPrnTo)->GetValue(), "42");
    EXPECT_FALSE(Control<wxTextCtrl>(dialog, kQrPrnFrom)->IsEnabled());
    EXPECT_FALSE(Control<wxTextCtrl>(dialog, kQrPrnTo)->IsEnabled());
    EXPECT_EQ(Control<wxTextCtrl>(dialog, kQrPrnHeading)->GetValue(), "Staff");
    EXPECT_TRUE(Control<wxCheckBox>(dialog, kQrPrnCharts)->IsShown());
    EXPECT_FALSE(Control<wxCheckBox>(dialog, kQrPrnCharts)->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>(dialog, kQrPrnIntroduction)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(dialog, kQrPrnBasicRules)->IsShown());

    // "&Rules" enables from and to.
    Control<wxRadioButton>(dialog, kQrPrnRules)->SetValue(true);
    dialog.OnRangeClicked();
    EXPECT_TRUE(Control<wxTextCtrl>(dialog, kQrPrnFrom)->IsEnabled());
    EXPECT_EQ(dialog.Values().range, 2);
}

TEST_F(RulesPrintDlgTest, TargetsEnableTheirControls) {
    qrtest::RecordingPrintUi ui;
    RecordingPrintDlg dialog(nullptr, nullptr, {}, 42, {}, {});
    dialog.SetServices(qrtest::Services());  // a dialog without a context asks its document's services
    dialog.OfferCharts();
    dialog.Show();  // shown first: showing puts the values into the controls
    EXPECT_EQ(dialog.GetTitle(), "Print");
    wxWindow* ok = dialog.FindWindow(wxID_OK);

    // A database target turns the content boxes off and tells the subclass.
    dialog.FileNameEdit()->ChangeValue("out.sqlite");
    dialog.TargetChoice()->SetSelection(3);
    dialog.OnTargetChanged();
    for (int id : {kQrPrnNewPage, kQrPrnBasicRules, kQrPrnIntroduction, kQrPrnFieldIndex, kQrPrnScreen})
        EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
    EXPECT_FALSE(Control<wxCheckBox>(dialog, kQrPrnCharts)->IsEnabled());
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_TRUE(ui.prompts.empty());
    ASSERT_FALSE(dialog.updates.empty());
    EXPECT_FALSE(dialog.updates.back());

    // RTF without a fitting name opens the RTF save dialog at once; cancelling it leaves OK off.
    dialog.FileNameEdit()->ChangeValue("");
    dialog.TargetChoice()->SetSelection(2);
    dialog.OnTargetChanged();
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].extension, "rtf");
    EXPECT_EQ(ui.prompts[0].startName, "report.rtf");
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_TRUE(dialog.FindWindow(kQrPrnIntroduction)->IsEnabled());
    EXPECT_TRUE(dialog.updates.back());

    // A text file name in capitals is taken; the browse answer goes into the edit.
    ui.answers = {"/tmp/REPORT.TXT"};
    dialog.TargetChoice()->SetSelection(1);
    dialog.OnTargetChanged();
    EXPECT_EQ(dialog.FileNameEdit()->GetValue(), "/tmp/REPORT.TXT");
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_TRUE(dialog.FileNameEdit()->IsShown());

    Pump(150);
    EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("print_dialog_text_file")));

    // Back to the printer: the file fields hide and the Charts box is usable again.
    dialog.TargetChoice()->SetSelection(0);
    dialog.OnTargetChanged();
    EXPECT_FALSE(dialog.FileNameEdit()->IsShown());
    EXPECT_TRUE(Control<wxCheckBox>(dialog, kQrPrnCharts)->IsEnabled());
    EXPECT_TRUE(ok->IsEnabled());

    dialog.RemoveAccessTargets();
    EXPECT_EQ(dialog.TargetChoice()->GetCount(), 3u);
}

TEST_F(RulesPrintDlgTest, OkStoresTheNameInTheSlotOfItsTarget) {
    struct Case {
        int selection;
        bool textSlot;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        CQr2InputResult context;
        context.SetOutputFile("old-text");
        context.SetSecondOutputFile("old-other");
        CQrRulesPrintDlg dialog(nullptr, &context, {}, 42, {}, {});
        dialog.TargetChoice()->SetSelection(c.selection);
        dialog.FileNameEdit()->ChangeValue("chosen");
        dialog.OnOK();
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(context.GetOutputTarget(), c.selection + 1);
        EXPECT_EQ(dialog.Values().targetCode, c.selection + 1);
        EXPECT_EQ(context.GetOutputFile(), c.textSlot ? "chosen" : "old-text") << c.selection;
        EXPECT_EQ(context.GetSecondOutputFile(), c.textSlot ? "old-other" : "chosen") << c.selection;
    }
}

// The next Print of the document opens on the target accepted last, with its file; a file target whose
// file is not known leaves the printer.
TEST_F(RulesPrintDlgTest, ReopensOnTheTargetAndFileAcceptedLast) {
    CQr2InputResult context;
    {
        CQrRulesPrintDlg first(nullptr, &context, {}, 42, {}, {});
        first.TargetChoice()->SetSelection(2);
        first.FileNameEdit()->ChangeValue("/tmp/rules.rtf");
        first.OnOK();
    }
    ASSERT_EQ(context.GetOutputTarget(), 3);
    CQrRulesPrintDlg again(nullptr, &context, {}, 42, {}, {});
    again.Show();
    Pump(50);
    EXPECT_EQ(again.TargetChoice()->GetSelection(), 2) << "RTF file";
    EXPECT_EQ(again.FileNameEdit()->GetValue(), "/tmp/rules.rtf");
    EXPECT_TRUE(again.FileNameEdit()->IsShown());
    EXPECT_EQ(again.GetOutputTarget(), 3);

    CQr2InputResult noFile;
    noFile.SetOutputTarget(3);
    CQrRulesPrintDlg printer(nullptr, &noFile, {}, 42, {}, {});
    EXPECT_EQ(printer.TargetChoice()->GetSelection(), 0);
}

// Browse offers the document's name with the target's extension, and refuses the source's file and the
// document with the reason before it takes a name.
TEST_F(RulesPrintDlgTest, BrowseOffersTheDocumentsNameAndRefusesTheUsersFiles) {
    qrtest::RecordingPrintUi ui;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    CQr2InputResult context;
    context.SetSourceName("/d/staff.csv");
    CQrRulesPrintDlg dialog(nullptr, &context, "/d/t7.qnl", 42, {}, {});
    dialog.SetServices(qrtest::Services());
    dialog.TargetChoice()->SetSelection(1);  // ASCII Text File
    ui.answers = {"/d/staff.csv", "/d/t7.qnl", "/d/rules.txt"};
    dialog.OnBrowse();
    ASSERT_EQ(ui.prompts.size(), 3u);
    EXPECT_EQ(ui.prompts[0].startName, "/d/t7.txt");
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_NE(sink.Boxes()[0].text.find("is a file of the data"), std::string::npos) << sink.Boxes()[0].text;
    EXPECT_NE(sink.Boxes()[1].text.find("is the open document"), std::string::npos) << sink.Boxes()[1].text;
    EXPECT_EQ(dialog.FileNameEdit()->GetValue(), "/d/rules.txt");
}

}  // namespace
