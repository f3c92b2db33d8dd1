// The rule report window on the bundled sample: the report and its field index in the panes, the pane sizes,
// Rule / Record / Index from a listed record number, the rule selection for SQL, rules pages, Find, and the
// README's first command under the virtual display.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/checkbox.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/analysed_sample.h"
#include "reports/report_issuing.h"
#include "app/send_report.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/send_report_dlg.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/richtext_rtf.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "output/printtofile.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/rules_print_boxes.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class RuleReportWindow : public ::testing::Test {
protected:
    RuleReportWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with results shows its rule report";
    }
    void TearDown() override {
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    RulesPaneModel& Rules() { return frame->GetRulesPane()->Model(); }
    ReportText& RulesText() { return frame->GetRulesPane()->GetReportText(); }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrResultsSplitFrame* frame = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(RuleReportWindow, PanesHoldThePageAndItsFieldIndexAsTheStringTargetWritesThem) {
    // Written with the document's number settings, as every output of the document is.
    const CQrRunScope run(doc->Core().GetContext());
    CQrDocPrintContext context(doc->Core().GetContext());
    CQrPrintToString page(&context);
    CQrPrintToString index(&context);
    page.BeginOutput();
    index.BeginOutput();
    ASSERT_TRUE(doc->Core().GetResults()->PrintReport(page, &index));
    // The panes wrap long lists after every tenth comma; the string target does not.
    auto unwrapped = [](std::string text) {
        for (size_t at = text.find(",\n\t"); at != std::string::npos; at = text.find(",\n\t", at))
            text.replace(at, 3, ", ");
        return text;
    };
    EXPECT_EQ(unwrapped(WithoutCr(RulesText().GetText())), unwrapped(WithoutCr(page.GetText())));
    EXPECT_EQ(unwrapped(WithoutCr(frame->GetIndexPane()->GetReportText().GetText())),
              unwrapped(WithoutCr(index.GetText())));
    EXPECT_GT(Rules().Entries().GetSize(), 0);
    EXPECT_EQ(frame->GetOwnTitle(), "Rule Report");
    // Every entry's first line is its number line.
    for (int i = 0; i < Rules().Entries().GetSize(); ++i) {
        const CQrRuleOutputInfo& entry = Rules().Entries()[i];
        const std::string line = RulesText().GetLine(entry.first);
        EXPECT_EQ(line.rfind(std::to_string(i + 1) + ")", 0), 0u) << "line " << entry.first << ": " << line;
        EXPECT_GT(RulesText().LineLength(entry.last), 0u) << "rule " << i + 1;
        if (i + 1 < Rules().Entries().GetSize()) {
            EXPECT_LT(entry.last, Rules().Entries()[i + 1].first);
        }
    }
}

TEST_F(RuleReportWindow, PaneSizesFollowTheClientArea) {
    frame->SetClientSize(800, 600);
    qrtest::PumpEvents(20);
    frame->ApplyPaneSizes();
    const wxSize client = frame->GetClientSize();
    const QrRuleReportPaneSizes sizes = QrRuleReportPaneSizesFor(client.x, client.y);
    EXPECT_EQ(frame->GetOuterSplitter()->GetSashPosition(), sizes.rulesWidth);
    EXPECT_EQ(frame->GetInnerSplitter()->GetSashPosition(), sizes.browserHeight);
    wxFrame* top = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (top) QrApp()->TakeRequestedScreenshot("rule_report_window_test", frame);
}

TEST_F(RuleReportWindow, AClickOnAListedRecordShowsItInTheBrowserAndMarksIt) {
    const std::string label = QrLoadString(IDS_QR_DEVIATIONS_LABEL);
    const size_t at = RulesText().GetText().find(label);
    ASSERT_NE(at, std::string::npos);
    size_t pos = at + label.size();
    while (
        pos < RulesText().GetLength() &&
        !(isdigit(static_cast<unsigned char>(RulesText().GetText()[pos])) && RulesText().GetAttrAt(pos).bold))
        ++pos;
    ASSERT_LT(pos, RulesText().GetLength());
    size_t end = pos;
    while (isdigit(static_cast<unsigned char>(RulesText().GetText()[end]))) ++end;
    const long record = std::stol(RulesText().GetText().substr(pos, end - pos));

    // The click's way: the focus in the pane, the caret inside the number, then the posted 40004.
    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    ctrl->SetFocus();
    qrtest::PumpEvents(20);
    if (!frame->GetRulesPane()->HasControlFocus()) GTEST_SKIP() << "the display gives the pane no focus";
    ctrl->SetSelection(static_cast<int>(pos + 1), static_cast<int>(pos + 1));
    frame->PostViewItem();
    qrtest::PumpEvents(20);
    EXPECT_EQ(frame->GetViewItemText(), "Record\t Ctrl+R");
    EXPECT_EQ(frame->GetBrowserPane()->GetShownRecord(), record);
    EXPECT_EQ(RulesText().GetAttrAt(pos).fore, kQrVisitedRecordColour);
    const wxColour shown = ctrl->StyleGetForeground(ctrl->GetStyleAt(static_cast<int>(pos)));
    EXPECT_EQ(shown, wxColour(50, 25, 180));

    // Plain text: the default item text, disabled.
    ctrl->SetSelection(1, 1);
    EXPECT_FALSE(frame->UpdateViewRuleRecordIndex().enabled);
    EXPECT_EQ(frame->GetViewItemText(), "Rule / Record /Index\tCtrl+R");
}

TEST_F(RuleReportWindow, SelectRuleForSqlColoursTheConditionLinesAndANewReportClearsIt) {
    const CQrRuleOutputInfo first = Rules().Entries()[0];
    frame->GetRulesPane()->GetRichEditCtrl()->SetSelection(
        static_cast<int>(RulesText().LineIndex(first.first)),
        static_cast<int>(RulesText().LineIndex(first.first)));
    wxCommandEvent select(wxEVT_MENU, qrcmd::WxId(qrcmd::kSelectRule));
    frame->ProcessWindowEvent(select);
    EXPECT_EQ(Rules().GetSelectedCount(), 1);
    EXPECT_EQ(RulesText().GetAttrAt(static_cast<size_t>(RulesText().LineIndex(first.first))).fore,
              Rules().HighlightColour());
    wxUpdateUIEvent sql(qrcmd::WxId(qrreport::kMakeSqlStatement));
    frame->ProcessWindowEvent(sql);
    EXPECT_TRUE(sql.GetEnabled());

    CQrWindowReportIssuer issuer(*doc);
    ASSERT_EQ(issuer.ShowRuleReport(), 1);
    wxUpdateUIEvent again(qrcmd::WxId(qrreport::kMakeSqlStatement));
    frame->ProcessWindowEvent(again);
    EXPECT_FALSE(again.GetEnabled());
}

TEST_F(RuleReportWindow, PageDownMovesByTheRulesPerPage) {
    CQr2InputResult& context = doc->Core().GetContext();
    const int total = doc->Core().GetResults()->GetTotalIndexedRuleCount();
    ASSERT_GT(total, 10);
    context.ReportWords()[kWordFirstRule] = 0;
    context.ReportWords()[kWordRuleEnd] = 5;
    context.ReportWords()[kWordMaxDisplay] = 5;
    EXPECT_FALSE(frame->CanPageUp());
    ASSERT_TRUE(frame->CanPageDown());
    frame->PageDown();
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 5);
    EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 10);
    ASSERT_EQ(Rules().Entries().GetSize(), 5);
    EXPECT_EQ(RulesText().GetLine(Rules().Entries()[0].first).rfind("6)", 0), 0u);
    EXPECT_TRUE(frame->CanPageUp());
    frame->PageUp();
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 0);
}

TEST_F(RuleReportWindow, FindInRulesBeepsOnAMissAndSaysSo) {
    const size_t beeps = sink.BeepCount();
    EXPECT_FALSE(frame->GetRulesPane()->FindAndSelect("no-such-text-anywhere", true, false, false));
    EXPECT_GT(sink.BeepCount(), beeps);
    ASSERT_FALSE(sink.Boxes().empty());
    EXPECT_EQ(sink.Boxes().back().text, "The string 'no-such-text-anywhere' was not found.");
    EXPECT_EQ(frame->GetRulesPane()->FindDialogTitle(), "Find in Rules");
    EXPECT_EQ(frame->GetIndexPane()->FindDialogTitle(), "Find in Index");
}

// The README's first command, under this display: the program opens the sample with its rule report and
// tells its state through the screenshot folder.
TEST(RunSample, ReadmeCommandOpensTheRuleReportOnTheSample) {
    const std::filesystem::path build = std::filesystem::path(QR_HELP_BOOK).parent_path();
    const std::filesystem::path shots =
        std::filesystem::path(QR_TESTS_DIR).parent_path() / build.filename() / "screenshots" / "run-sample";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    qrtest::ScratchDir scratch;
    std::ostringstream command;
    command << "cd '" << std::filesystem::path(QR_TESTS_DIR).parent_path().string() << "' && QR_BUILD_DIR='"
            << build.string() << "' QR_SAMPLE_DIR='" << scratch.path().string() << "' QR_SCREENSHOT_DIR='"
            << shots.string() << "' QR_EXIT_AFTER_SCREENSHOT=1 timeout 600 bash scripts/run-sample.sh >'"
            << (scratch.path() / "log.txt").string() << "' 2>&1";
    ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
    std::ifstream in(shots / "rule_report_state.txt");
    std::map<std::string, long> state;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = std::stol(line.substr(eq + 1));
    }
    EXPECT_EQ(state["window"], 1);
    EXPECT_GT(state["rules"], 0);
    EXPECT_GT(state["deviation_lists"], 0);
    EXPECT_GT(state["index_lines"], 0);
    EXPECT_GT(state["browser_record"], 0);
    EXPECT_TRUE(std::filesystem::exists(shots / "rule_report_window.png"));
    EXPECT_EQ(state["deviation_window"], 1) << "the sample's deviations open their window too";
    EXPECT_GT(state["deviation_record"], 0);
    EXPECT_TRUE(std::filesystem::exists(shots / "deviation_report_window.png"));
    // Each window's picture shows that window: the rule report's is not the deviation report in front of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage rules(wxString::FromUTF8((shots / "rule_report_window.png").string()), wxBITMAP_TYPE_PNG);
    const wxImage deviations(wxString::FromUTF8((shots / "deviation_report_window.png").string()),
                             wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(rules.IsOk() && deviations.IsOk());
    const bool same = rules.GetSize() == deviations.GetSize() &&
                      std::equal(rules.GetData(), rules.GetData() + 3 * rules.GetWidth() * rules.GetHeight(),
                                 deviations.GetData());
    EXPECT_FALSE(same) << "rule_report_window.png shows the deviation report";
    // Opening the sample's windows at start-up gives no pane less room than its scroll bars need.
    std::ifstream log(scratch.path() / "log.txt");
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("size >= 0"), std::string::npos) << line;
}

// File > Send Report on the saved sample: the dialog's boxes in their states, OK following the boxes, and
// the mail program given the document, the data file and both reports, the RTF holding the report's text.
TEST_F(RuleReportWindow, SendReportOffersTheFourBoxesAndMailsTheReportAsRtf) {
    const std::filesystem::path stub = scratch.path() / "mailer";
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/argv.txt\"; "
                           "done\nmkdir -p \"$(dirname \"$0\")/got\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = --attach ] && "
                           "cp \"$2\" \"$(dirname \"$0\")/got/\"; shift; done\n";
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    Profile& profile = QrApp()->GetProfile();
    profile.WriteProfileString(kQrMailSection, kQrMailCommandKey, stub.string());
    EXPECT_TRUE(doc->CanSendReport());

    bool asked = false;
    doc->SendReport([&](CQrSendReportDialog& dialog) {
        asked = true;
        EXPECT_EQ(dialog.GetTitle(), "Send Report");
        EXPECT_TRUE(dialog.Box(CQrSendReportDialog::IDC_DOCUMENT_FILE)->IsEnabled());
        EXPECT_FALSE(dialog.Note()->IsShown()) << "the document is saved";
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT})
            EXPECT_TRUE(dialog.Box(id)->GetValue()) << id;
        dialog.Show();
        qrtest::PumpEvents(60);
        dialog.Raise();
        qrtest::PumpEvents(20);
        QrApp()->TakeRequestedScreenshot("send_report_dialog", &dialog);
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT}) {
            dialog.Box(id)->SetValue(false);
            wxCommandEvent click(wxEVT_CHECKBOX, id);
            click.SetEventObject(dialog.Box(id));
            dialog.Box(id)->ProcessWindowEvent(click);
        }
        EXPECT_FALSE(dialog.OkButton()->IsEnabled()) << "no box ticked";
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT}) {
            dialog.Box(id)->SetValue(true);
            wxCommandEvent click(wxEVT_CHECKBOX, id);
            click.SetEventObject(dialog.Box(id));
            dialog.Box(id)->ProcessWindowEvent(click);
        }
        EXPECT_TRUE(dialog.OkButton()->IsEnabled());
        dialog.Hide();
        return true;
    });
    profile.DeleteEntry(kQrMailSection, kQrMailCommandKey);
    ASSERT_TRUE(asked);
    EXPECT_FALSE(doc->IsSending());
    EXPECT_TRUE(sink.Boxes().empty()) << (sink.Boxes().empty() ? "" : sink.Boxes()[0].text);

    std::ifstream argv(scratch.path() / "argv.txt");
    std::vector<std::string> args;
    for (std::string line; std::getline(argv, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 8u);
    const std::filesystem::path got = scratch.path() / "got";
    EXPECT_TRUE(std::filesystem::exists(got / "staff.qnl"));
    EXPECT_TRUE(std::filesystem::exists(got / "staff.csv"));
    EXPECT_TRUE(std::filesystem::exists(got / "staff.txt"));
    std::ifstream rtfFile(got / "staff.rtf", std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(rtfFile), std::istreambuf_iterator<char>()};
    const ReportTextContent read = RtfSubsetReader::Parse(rtf);
    const std::string firstLine = RulesText().GetText().substr(0, RulesText().GetText().find('\n'));
    ASSERT_FALSE(firstLine.empty());
    EXPECT_NE(read.text.find(WithoutCr(firstLine)), std::string::npos);
}

}  // namespace

namespace {

TEST(RulesPrintBoxes, TheDelayedBoxShowsAfterThreeSecondsAndThePrintersBoxCancelsWithoutAsking) {
    wxWindow* main = CQrApp::GetMainFrame();
    ASSERT_NE(main, nullptr);
    int64_t now = 0;
    {
        CQrRulesPrnPercentDlg box(42, 9, [&] { return now; });
        EXPECT_EQ(box.GetStepText(), "Printing up to 42 rules discovered");
        EXPECT_FALSE(main->IsEnabled()) << "the main window is disabled for the box's whole life";
        now = 2999;
        box.OnTimerTick();
        EXPECT_FALSE(box.IsShown());
        now = 3000;
        box.OnTimerTick();
        EXPECT_TRUE(box.IsShown());
    }
    EXPECT_TRUE(main->IsEnabled());
    {
        CQrRulesPrinterPercentDlg printer(5, 1);
        EXPECT_TRUE(printer.IsShown());
        printer.ConfirmCancel();
        EXPECT_TRUE(printer.IsCancelled());
        EXPECT_FALSE(printer.IsShown());
    }
    qrtest::PumpEvents();
}

}  // namespace
