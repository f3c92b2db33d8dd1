// The rule report window made over fakes of its document and host, on the bundled sample: the report and
// its field index in the panes, the pane sizes, Rule / Record / Index from a listed record number, the rule
// selection for SQL, rules pages and Find.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <algorithm>
#include <string>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/screenshots.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "output/printtofile.h"
#include "reports/report_issuing.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/reports/ui/report_fakes.h"
#include "tests/reports/ui/report_test_tables.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::WithoutCr;

// Checks the rule report window by driving its frame and comparing what the panes hold with the
// document's results and run context. SetUp loads the sample into the fakes and takes the frame
// that the document already shows. Each test then acts through a pane, a command event or the
// report issuer. The rules pane's model and text are used together: an entry gives line numbers, a
// line gives a character position, and the attributes there show the colour. Posted or window
// events need PumpEvents before their effect can be checked.
class RuleReportWindow : public ::testing::Test {
protected:
    RuleReportWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        // A failed assertion in SetUp keeps the test body from running, so the tests use doc and
        // frame without null checks. The fixture deletes neither of them.
        doc = qrtest::OpenSampleOverFakes(host, scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with results shows its rule report";
    }

    RulesPaneModel& Rules() { return frame->GetRulesPane()->Model(); }
    ReportText& RulesText() { return frame->GetRulesPane()->GetReportText(); }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    qrtest::FakeReportHost host;
    qrtest::FakeReportDocument* doc = nullptr;
    CQrResultsSplitFrame* frame = nullptr;

private:
    // Declared after sink, so it is destroyed first and the sink outlives the scope that refers to
    // it.
    ScopedMessageSink m_sinkScope;
};

TEST_F(RuleReportWindow, PanesHoldThePageAndItsFieldIndexAsTheStringTargetWritesThem) {
    // Written with the document's number settings, as every output of the document is.
    const CQrRunScope run(doc->Core().GetContext());
    CQrDocPrintContext context(doc->Core().GetContext());
    CQrPrintToString page(&context);
    CQrPrintToString index(&context);
    // Both targets are begun before PrintReport, because that single call fills the page and the
    // field index together.
    page.BeginOutput();
    index.BeginOutput();
    ASSERT_TRUE(doc->Core().GetResults()->PrintReport(page, &index));
    // The panes wrap long lists after every tenth comma; the string target does not.
    auto unwrapped = [](std::string text) {
        // The search resumes at the replaced spot, where ", " can no longer match, so "1,\n\t2"
        // becomes "1, 2" and the loop ends. Carriage returns must be gone beforehand, or ",\r\n\t"
        // would be missed.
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
        // Searching backwards from position 0 can match only at the line's start: entry 0 must
        // begin with "1)", and "11)" would not do.
        EXPECT_EQ(line.rfind(std::to_string(i + 1) + ")", 0), 0u) << "line " << entry.first << ": " << line;
        EXPECT_GT(RulesText().LineLength(entry.last), 0u) << "rule " << i + 1;
        // The last entry has no successor; the others must end before the next one begins, so no
        // line belongs to two rules.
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
    // The expected sizes come from the client area the window really got, which a window manager
    // may make different from 800 by 600.
    const QrRuleReportPaneSizes sizes = QrRuleReportPaneSizesFor(client.x, client.y);
    EXPECT_EQ(frame->GetOuterSplitter()->GetSashPosition(), sizes.rulesWidth);
    EXPECT_EQ(frame->GetInnerSplitter()->GetSashPosition(), sizes.browserHeight);
    QrSaveRequestedScreenshot(frame, "rule_report_window_test");
}

TEST_F(RuleReportWindow, AClickOnAListedRecordShowsItInTheBrowserAndMarksIt) {
    const std::string label = QrLoadString(IDS_QR_DEVIATIONS_LABEL);
    const size_t at = RulesText().GetText().find(label);
    ASSERT_NE(at, std::string::npos);
    size_t pos = at + label.size();
    // Stops at the first bold digit after the label; digits in plain type are passed over. The
    // length is tested before the character is read.
    while (
        pos < RulesText().GetLength() &&
        !(isdigit(static_cast<unsigned char>(RulesText().GetText()[pos])) && RulesText().GetAttrAt(pos).bold))
        ++pos;
    ASSERT_LT(pos, RulesText().GetLength());
    // From here end runs to the first non-digit, so for "127" the substring is those three
    // characters and record is 127.
    size_t end = pos;
    while (isdigit(static_cast<unsigned char>(RulesText().GetText()[end]))) ++end;
    const long record = std::stol(RulesText().GetText().substr(pos, end - pos));

    // The click's way: the focus in the pane, the caret inside the number, then the posted 40004.
    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    ctrl->SetFocus();
    qrtest::PumpEvents(20);
    if (!frame->GetRulesPane()->HasControlFocus()) GTEST_SKIP() << "the display gives the pane no focus";
    // An empty selection is just a caret. One past pos it stands behind the first digit, so it
    // still touches a number of one digit.
    ctrl->SetSelection(static_cast<int>(pos + 1), static_cast<int>(pos + 1));
    // The command is only posted here; it takes effect while the events are pumped.
    frame->PostViewItem();
    qrtest::PumpEvents(20);
    EXPECT_EQ(frame->GetViewItemText(), "Record\tCtrl+R");
    EXPECT_EQ(frame->GetBrowserPane()->GetShownRecord(), record);
    EXPECT_EQ(RulesText().GetAttrAt(pos).fore, kQrVisitedRecordColour);
    // The line above checks the stored attributes, this one the style the control really draws
    // with.
    const wxColour shown = ctrl->StyleGetForeground(ctrl->GetStyleAt(static_cast<int>(pos)));
    EXPECT_EQ(shown, wxColour(50, 25, 180));

    // Plain text: the default item text, disabled.
    ctrl->SetSelection(1, 1);
    EXPECT_FALSE(frame->UpdateViewRuleRecordIndex().enabled);
    EXPECT_EQ(frame->GetViewItemText(), "Rule / Record /Index\tCtrl+R");
}

TEST_F(RuleReportWindow, SelectRuleForSqlColoursTheConditionLinesAndANewReportClearsIt) {
    // A copy, so the line numbers stay usable whatever later happens to the model's entries.
    const CQrRuleOutputInfo first = Rules().Entries()[0];
    frame->GetRulesPane()->GetRichEditCtrl()->SetSelection(
        static_cast<int>(RulesText().LineIndex(first.first)),
        static_cast<int>(RulesText().LineIndex(first.first)));
    wxCommandEvent select(wxEVT_MENU, qrcmd::WxId(qrcmd::kSelectRule));
    // Handled before the call returns, so the selection can be checked without pumping events.
    frame->ProcessWindowEvent(select);
    EXPECT_EQ(Rules().GetSelectedCount(), 1);
    EXPECT_EQ(RulesText().GetAttrAt(static_cast<size_t>(RulesText().LineIndex(first.first))).fore,
              Rules().HighlightColour());
    wxUpdateUIEvent sql(qrcmd::WxId(qrreport::kMakeSqlStatement));
    frame->ProcessWindowEvent(sql);
    EXPECT_TRUE(sql.GetEnabled());

    CQrWindowReportIssuer issuer(*doc);
    ASSERT_EQ(issuer.ShowRuleReport(), 1);
    // A fresh event is needed, since the first one still carries its enabled answer.
    wxUpdateUIEvent again(qrcmd::WxId(qrreport::kMakeSqlStatement));
    frame->ProcessWindowEvent(again);
    EXPECT_FALSE(again.GetEnabled());
}

TEST_F(RuleReportWindow, PageDownMovesByTheRulesPerPage) {
    CQr2InputResult& context = doc->Core().GetContext();
    const int total = doc->Core().GetResults()->GetTotalIndexedRuleCount();
    // More than ten rules guarantee that the second page, rules 6 to 10, is full.
    ASSERT_GT(total, 10);
    // The first rule counts from 0 and the end is exclusive: 0 and 5 show rules 1 to 5, and paging
    // down gives 5 and 10.
    context.ReportWords()[kWordFirstRule] = 0;
    context.ReportWords()[kWordRuleEnd] = 5;
    context.ReportWords()[kWordMaxDisplay] = 5;
    EXPECT_FALSE(frame->CanPageUp());
    ASSERT_TRUE(frame->CanPageDown());
    frame->PageDown();
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 5);
    EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 10);
    ASSERT_EQ(Rules().Entries().GetSize(), 5);
    // Index 5 is the sixth rule, hence the printed number "6)".
    EXPECT_EQ(RulesText().GetLine(Rules().Entries()[0].first).rfind("6)", 0), 0u);
    EXPECT_TRUE(frame->CanPageUp());
    frame->PageUp();
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 0);
}

TEST_F(RuleReportWindow, FindInRulesBeepsOnAMissAndSaysSo) {
    // Only the increase counts, so beeps from opening the window do no harm.
    const size_t beeps = sink.BeepCount();
    EXPECT_FALSE(frame->GetRulesPane()->FindAndSelect("no-such-text-anywhere", true, false, false));
    EXPECT_GT(sink.BeepCount(), beeps);
    ASSERT_FALSE(sink.Boxes().empty());
    EXPECT_EQ(sink.Boxes().back().text, "The string 'no-such-text-anywhere' was not found.");
    EXPECT_EQ(frame->GetRulesPane()->FindDialogTitle(), "Find in Rules");
    EXPECT_EQ(frame->GetIndexPane()->FindDialogTitle(), "Find in Index");
}

}  // namespace
