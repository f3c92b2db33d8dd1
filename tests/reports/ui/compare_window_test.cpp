// The Compare Rules window: two tables of the same rules rate near 1 and a table of other rules clearly
// lower, each report shown in the second file's window; printing to a text file gives the window's lines;
// closing the part file's document disables Print without a crash; a user's field filter survives.
// Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/compare_command.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/run_counter.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "common/ui/screenshots.h"
#include "common/ui/ui_services.h"
#include "output/ui/compare_print_dlg.h"
#include "reports/compare_rules.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/similarity_rate_report_frame.h"
#include "tests/reports/compare_test_support.h"
#include "tests/support/gtk_log.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

// Drops carriage returns and trailing empty lines, so that a printed file and the window's text
// compare equal whatever their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The rate R2 / R1 of the report's ratio line, as a number.
double RatioOf(const std::string& text) {
    // The last " = " of the line is taken, so an earlier one in its wording does no harm: a line
    // ending in " = 0.95" gives 0.95.
    const std::string key = " = ";
    for (const std::string& line : Lines(text))
        if (line.rfind("Rate of similarity between the the First", 0) == 0) {
            const size_t at = line.rfind(key);
            return at == std::string::npos ? -1 : std::atof(line.substr(at + key.size()).c_str());
        }
    // A missing line gives -1, which fails the lower bound in each test that uses the rate.
    return -1;
}

// Runs the real application with documents made in a scratch folder. Tests open tables through
// Open, run the comparison on the first document and look for the window on the second, because
// that is where the view is attached. Events are pumped after steps that open, close or draw
// windows.
class CompareWindow : public ::testing::Test {
protected:
    CompareWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        // Documents left open by an earlier test would change whether the command is allowed and
        // what FindOpen finds.
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void TearDown() override {
        // Removes the answer set by PrintToText, which would otherwise serve later tests of this
        // process.
        qrtest::Answer(QrUiServices::Process().comparePrintChoice, nullptr);
        // Cleared so that closing does not ask about saving changes.
        for (wxDocument* doc : QrApp()->GetDocManager()->GetDocumentsVector()) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // A table generated from the rule set, analysed by the driver and opened in the application.
    CQrDocument* Open(const std::string& name, uint64_t seed, bool otherRules) {
        const std::filesystem::path table = scratch.path() / (name + ".csv");
        // The temporary stream closes at the end of this statement, so the table is complete on
        // disk before the driver reads it.
        std::ofstream(table) << qrtest::CompareTableText(seed, 600, otherRules);
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / (name + ".qnl")).string();
        options.thresholds[QrThreshold::MinCases] = 20;
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        // Set after the driver run and before the document is opened, so that the document works
        // with the application's profile.
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        EXPECT_EQ(result.exitCode, 0) << result.error;
        CQrDocument* doc = QrApp()->OpenDocumentFile(options.saveDocument);
        // Does not stop the test, and null may be returned: callers assert the result before using
        // it.
        EXPECT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        return doc;
    }

    // Compares the full path a document has now, which a comparison can change, and returns null
    // if no open document has it.
    CQrDocument* FindOpen(const std::string& name) {
        const std::string path = (scratch.path() / name).string();
        for (wxDocument* doc : QrApp()->GetDocManager()->GetDocumentsVector())
            if (auto* qr = dynamic_cast<CQrDocument*>(doc); qr && qr->Core().GetPathName() == path) return qr;
        return nullptr;
    }

    void Screenshot(wxWindow* window, const std::string& name) {
        // Painting is finished before the picture is taken, else it could show an outdated window.
        window->Update();
        qrtest::PumpEvents(50);
        QrSavePicture(QrWindowPicture(window), "screenshots/" + name + ".png");
    }

    // Prints without showing the dialog: the answer supplies the target and the file name in its
    // place. Code 2 is the text file, as the dialog test below confirms.
    std::string PrintToText(CQrCompareView& view, const std::string& file) {
        const std::string path = (scratch.path() / file).string();
        qrtest::Answer(QrUiServices::Process().comparePrintChoice,
                       [path](int& code, std::string&, std::string& name) {
                           code = 2;
                           name = path;
                           return true;
                       });
        // OnFilePrint returns 1 when it has printed and 0 when it did nothing.
        EXPECT_EQ(view.OnFilePrint(), 1);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;

private:
    // Declared after the sink, so the scope starts with a living sink and ends before the sink is
    // destroyed.
    ScopedMessageSink m_sinkScope;
};

TEST_F(CompareWindow, AlikeFilesNearOneOtherRulesLowerAndPrintingFollowsTheWindow) {
    // Different seeds with the same rules: the records differ, while the rules to be found are
    // alike.
    CQrDocument* north = Open("north", 1, false);
    CQrDocument* south = Open("south", 2, false);
    ASSERT_TRUE(north && south);
    EXPECT_TRUE(QrCompareRulesAllowed(*north));
    // A user's field filter on the second file.
    CQrHiddenRulesArray& hidden = south->Core().GetContext().HiddenRules();
    // Set to values that can be recognised afterwards, to show that the command leaves the user's
    // filter as it was.
    hidden.m_bFieldFilter = 1;
    hidden.m_nFilterField = 1;

    ASSERT_EQ(QrCompareRulesCommand(*north), 1) << ::testing::PrintToString(sink.Boxes().size());
    qrtest::PumpEvents(50);
    // The process-wide run mode has to be back at idle, or later runs would still count as part of
    // a comparison.
    EXPECT_EQ(g_RunCounter.m_nMode, QrCompareIdle);
    EXPECT_EQ(hidden.m_bFieldFilter, 1);
    EXPECT_EQ(hidden.m_nFilterField, 1);

    // The command was given on north, but its window belongs to the second document.
    CQrCompareView* view = QrFindCompareView(*south);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetPane(), nullptr);
    const std::string shown = view->GetPane()->GetReportText().GetText();
    EXPECT_EQ(view->GetCompareFrame()->GetOwnTitle(), "Similarity Rate Report ");
    const double alike = RatioOf(shown);
    // The rate is a quotient, so the bounds are reciprocal: 1 / 0.8 = 1.25 allows the same
    // deviation whichever file has the higher rate.
    EXPECT_GE(alike, 0.8) << shown;
    EXPECT_LE(alike, 1.25) << shown;
    Screenshot(view->GetCompareFrame(), "compare_rules_alike");

    // The window's text is the writer's for the three documents.
    CQrDocument* first = FindOpen("north.qnl");
    CQrDocument* second = FindOpen("north_sub.qnl");
    ASSERT_TRUE(first && second);
    // The document object opened as north.qnl now carries the path of the part file, and north.qnl
    // is open as another object.
    EXPECT_EQ(second, north);
    EXPECT_TRUE(view->CanPrint());
    EXPECT_EQ(Lines(PrintToText(*view, "printed.txt")), Lines(shown));

    // Closing the part file's document disables Print; printing then does nothing.
    second->Modify(false);
    // Both second and north point to this document, so neither may be used after it closes. The
    // view lives on, as it belongs to south.
    QrApp()->GetDocManager()->CloseDocument(second, true);
    qrtest::PumpEvents(20);
    EXPECT_FALSE(view->CanPrint());
    EXPECT_EQ(view->OnFilePrint(), 0);
}

TEST_F(CompareWindow, OtherRulesRateClearlyLower) {
    CQrDocument* east = Open("east", 3, false);
    CQrDocument* west = Open("west", 4, true);
    ASSERT_TRUE(east && west);
    ASSERT_EQ(QrCompareRulesCommand(*east), 1);
    qrtest::PumpEvents(50);
    CQrCompareView* view = QrFindCompareView(*west);
    ASSERT_NE(view, nullptr);
    const std::string shown = view->GetPane()->GetReportText().GetText();
    const double ratio = RatioOf(shown);
    // Rules out the -1 of a report without a ratio line, which would pass the upper bound.
    EXPECT_GE(ratio, 0) << shown;
    EXPECT_LT(ratio, 0.6) << shown;
    Screenshot(view->GetCompareFrame(), "compare_rules_other");
}

// The menu command from the first file's input window: afterwards the second file's rule report shows its
// own rules over its own records again, while the Compare Rules window shows the report of the parts.
TEST_F(CompareWindow, MenuCommandLeavesEachDocumentWithItsOwnReport) {
    CQrDocument* north = Open("north", 1, false);
    CQrDocument* south = Open("south", 2, false);
    ASSERT_TRUE(north && south);
    // Returns a text instead of failing when the window is absent, so the later comparison reports
    // the difference.
    auto ruleReport = [](CQrDocument& doc) -> std::string {
        CQrResultsSplitFrame* frame = QrFindRuleReportFrame(doc);
        if (!frame || !frame->GetRulesPane()) return "no rule report";
        return frame->GetRulesPane()->GetReportText().GetText();
    };
    // Issues the report anew, so that the text kept for comparison is known to cover the 600
    // records before the command runs.
    QrIssueReports(*south, false);
    qrtest::PumpEvents(20);
    const std::string before = ruleReport(*south);
    ASSERT_NE(before.find("Total No. of Records:  600"), std::string::npos) << before;

    auto* input = dynamic_cast<wxView*>(north->FindView(CLASSINFO(CQrInputView)));
    ASSERT_NE(input, nullptr);
    // A reference to the growing log: messages added by the command are seen through it, and the
    // count taken next marks where they start.
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    const size_t complaints = logged.size();
    wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(qrinput::kCompareRules));
    input->ProcessEvent(command);
    qrtest::PumpEvents(50);
    // The new window's text pane is never laid out smaller than its scroll bars need.
    for (size_t i = complaints; i < logged.size(); ++i) ADD_FAILURE() << "toolkit: " << logged[i];

    CQrCompareView* view = QrFindCompareView(*south);
    ASSERT_NE(view, nullptr);
    const std::string shown = view->GetPane()->GetReportText().GetText();
    // Half of the 600 records of a table.
    EXPECT_NE(shown.find("A random sample of 300 records was selected."), std::string::npos) << shown;
    EXPECT_EQ(ruleReport(*south), before);
    EXPECT_FALSE(south->IsModified());
    // Looked up by path rather than through north, since the comparison can leave that object with
    // the part file's path.
    CQrDocument* reopened = FindOpen("north.qnl");
    ASSERT_NE(reopened, nullptr);
    // The first file is back to its full data: no part is active and no record is left out.
    EXPECT_FALSE(reopened->Core().GetContext().GetComparePart().Runs());
    EXPECT_EQ(reopened->Core().GetContext().GetLeftOutRecords(), 0u);
    Screenshot(QrFindRuleReportFrame(*south), "compare_rules_second_file_after");
}

TEST_F(CompareWindow, EnabledOnlyForTwoAlikeDocuments) {
    CQrDocument* north = Open("north", 1, false);
    ASSERT_NE(north, nullptr);
    // One open document has no partner to be compared with.
    EXPECT_FALSE(QrCompareRulesAllowed(*north));
    CQrDocument* south = Open("south", 2, false);
    ASSERT_NE(south, nullptr);
    EXPECT_TRUE(QrCompareRulesAllowed(*north));
    // A document already taking part in a comparison blocks the command, although two are open.
    south->Core().SetInComparison(true);
    EXPECT_FALSE(QrCompareRulesAllowed(*north));
    south->Core().SetInComparison(false);
    // Before any comparison the window's Print is disabled: a new window holds no documents.
    wxView* made = QrApp()->OpenCompareRulesFrame(south);
    auto* view = dynamic_cast<CQrCompareView*>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->CanPrint());
    EXPECT_EQ(view->OnFilePrint(), 0);
    // The frame's help id is also the id under which its context menu is registered.
    EXPECT_EQ(view->GetCompareFrame()->GetHelpId(), 194);
    const ContextMenuResource* menu = FindContextMenu(194);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels;
    for (const ContextMenuItem& item : menu->submenus.at(0)) labels.push_back(item.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Help\tF1", "Select All  \tCtrl+L", "Copy All", "Copy\tCtrl+C"}));
}

TEST_F(CompareWindow, PrintDialogOffersThreeTargetsAndKeepsItsChoice) {
    CQrDocument* north = Open("north", 1, false);
    ASSERT_NE(north, nullptr);
    CQr2InputResult& context = north->Core().GetContext();
    // Kept to show at the end that the dialog's choice stays in its own values and does not reach
    // the document's output settings.
    const int32_t target = context.GetOutputTarget();
    const std::string file = context.GetOutputFile();
    CQrComparePrintDlg dialog(CQrApp::GetMainFrame(), north->Core().GetPathName(), "Similarity Rate Report ");
    ASSERT_EQ(dialog.TargetChoice()->GetCount(), 3u);
    EXPECT_EQ(dialog.TargetChoice()->GetString(0), "Printer ");
    EXPECT_EQ(dialog.TargetChoice()->GetString(1), "ASCII Text File");
    EXPECT_EQ(dialog.TargetChoice()->GetString(2), "RTF File");
    // Of these choices just the heading applies to this report, so the other two are hidden.
    EXPECT_FALSE(dialog.FindWindow(kQrPrnIntroduction)->IsShown());
    EXPECT_FALSE(dialog.FindWindow(kQrPrnRules)->IsShown());
    EXPECT_TRUE(dialog.FindWindow(kQrPrnHeading)->IsShown());
    dialog.TargetChoice()->SetSelection(1);
    // ChangeValue sets the text without sending a text event, unlike typing.
    dialog.FileNameEdit()->ChangeValue(wxString::FromUTF8((scratch.path() / "out.txt").string()));
    // Called directly, so the dialog never has to be shown modally.
    dialog.OnOK();
    // Codes count from 1 while selections count from 0: item 1, the text file, gives code 2.
    EXPECT_EQ(dialog.Values().targetCode, 2);
    EXPECT_EQ(context.GetOutputTarget(), target);
    EXPECT_EQ(context.GetOutputFile(), file);
}

}  // namespace
