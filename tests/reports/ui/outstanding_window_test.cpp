// The Outstanding Rules window on a generated table with planted unexpected rules (one group for each of
// five numeric fields): it opens with the document at the first group, the step buttons walk the groups and
// are disabled at the ends, the measure keeps the shown group, and File > Print writes a range to a text
// file and to the printer (a PDF file) with the same titles and rule texts as the panes. Screenshots go to
// build/screenshots/.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/screenshots.h"
#include "input/input_result.h"
#include "output/output_services.h"
#include "output/printui.h"
#include "output/ui/outstanding_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "reports/ui/outstanding_frame.h"
#include "tests/reports/ui/pane_menu_probe.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using Step = CQrOutstandingIndexModel::Step;

using qrtest::Shell;
using qrtest::Words;

// Cities c1 to c6 go with low values of Q1 to Q5 and c7 with high ones; thirteen further cities spread
// over the whole range.
void WriteTable(const std::filesystem::path& path) {
    std::ofstream out(path);
    out << "City,Q1,Q2,Q3,Q4,Q5\n";
    auto row = [&](const std::string& city, int v) {
        out << city;
        for (int k = 1; k <= 5; ++k) out << "," << v * k + (k * 7) % 5;
        out << "\n";
    };
    for (int k = 1; k <= 6; ++k)
        for (int i = 0; i < 40; ++i) row("c" + std::to_string(k), 100);
    for (int i = 0; i < 40; ++i) row("c7", 500);
    for (int i = 0; i < 2000; ++i) row("n" + std::to_string(i % 13), (i * 37) % 600);
}

// Answers the save prompts of the file targets with one path.
class SavePath : public CQrPrintUi {
public:
    std::string PromptForSaveFileName(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
        ++asked;
        return path;
    }
    std::string path;
    int asked = 0;
};

class OutstandingWindow : public ::testing::Test {
protected:
    OutstandingWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        qrtest::ModalDialogAnswers::Get().Clear();
        const std::filesystem::path table = scratch.path() / "cities.csv";
        WriteTable(table);
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / "cities.qnl").string();
        options.thresholds[QrThreshold::MinCases] = 20;
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(result.exitCode, 0) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        frame = QrFindOutstandingFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with outstanding rules opens their window";
        pane = frame->GetOutstandingIndexPane();
        ASSERT_NE(pane, nullptr);
        groups = doc->Core().GetContext().OutstandingRules().GetSize();
    }
    void TearDown() override {
        replay.reset();
        if (m_previousUi) QrOutputServices::Of(qrtest::Services()).printUi.Set(m_previousUi);
        qrtest::ModalDialogAnswers::Get().Clear();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    std::string Heading() { return frame->GetRulePane()->GetReportText().GetLine(0); }
    std::string Expected(int n) {
        return "\tOutstanding Rule # " + std::to_string(n) + "  (out of  " + std::to_string(groups) + ")";
    }
    wxButton* Button(int id) { return dynamic_cast<wxButton*>(pane->FindWindow(id)); }
    void Click(int id) {
        wxButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        qrtest::PumpEvents(10);
    }
    void Screenshot(const std::string& name) {
        CQrApp::GetMainFrame()->SetSize(1400, 900);
        qrtest::PumpEvents(50);
        frame->ApplyPaneSizes();
        qrtest::PumpEvents(50);
        QrApp()->TakeRequestedScreenshot(name, frame);
        QrSavePicture(QrWindowPicture(frame), "screenshots/" + name + ".png");
    }
    // File > Print with range "&Rules" 1 to 3, without the norm rules, to the target at list index
    // `target`; the file targets are given `path`.
    void PrintRange(int target, const std::string& path) {
        m_previousUi = &QrPrintUi(qrtest::Services());
        m_savePath.path = path;
        QrOutputServices::Of(qrtest::Services()).printUi.Set(&m_savePath);
        qrtest::ModalDialogAnswers::Get().Queue([&, target](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrDRRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            EXPECT_EQ(print->TargetChoice()->GetCount(), 3u);
            EXPECT_FALSE(print->FindWindow(kQrPrnFieldIndex)->IsShown());
            dynamic_cast<wxRadioButton*>(print->FindWindow(kQrPrnRules))->SetValue(true);
            dynamic_cast<wxRadioButton*>(print->FindWindow(kQrPrnAll))->SetValue(false);
            dynamic_cast<wxTextCtrl*>(print->FindWindow(kQrPrnFrom))->ChangeValue("1");
            dynamic_cast<wxTextCtrl*>(print->FindWindow(kQrPrnTo))->ChangeValue("3");
            dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnBasicRules))->SetValue(false);
            print->TargetChoice()->SetSelection(target);
            print->OnOutstandingOK();
            return static_cast<int>(wxID_OK);
        });
        frame->Activate();
        qrtest::PumpEvents(10);
        frame->PrintOutstandingRules();
        qrtest::PumpEvents(20);
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrDRRulesSplitFrame* frame = nullptr;
    CQrDRRulesIndexPane* pane = nullptr;
    int groups = 0;
    std::optional<QrServiceValueScope<QrPrinterReplayFactory>> replay;  // the printer's pages go there

private:
    SavePath m_savePath;
    CQrPrintUi* m_previousUi = nullptr;
    ScopedMessageSink m_sinkScope;
};

TEST_F(OutstandingWindow, OpensAtTheFirstGroupAndStepsThroughTheGroups) {
    ASSERT_EQ(groups, 5);
    EXPECT_EQ(frame->GetOwnTitle(), "Outstanding Rules");
    EXPECT_EQ(Heading(), Expected(1));
    EXPECT_NE(frame->GetNormRulesPane()->GetReportText().GetText().find("The rule is unexpected since:"),
              std::string::npos);
    // The rule pane takes 0.6 of the width, the norm pane the rest; the index pane is below.
    CQrApp::GetMainFrame()->SetSize(1400, 900);
    qrtest::PumpEvents(30);
    frame->ApplyPaneSizes();
    qrtest::PumpEvents(30);
    const int width = frame->GetInnerSplitter()->GetClientSize().x;
    EXPECT_NEAR(frame->GetInnerSplitter()->GetSashPosition(), width * 0.6, width * 0.02);
    EXPECT_GT(pane->GetSize().y, 20);

    EXPECT_FALSE(Button(qroutindex::kFirst)->IsEnabled());
    EXPECT_FALSE(Button(qroutindex::kPrevious)->IsEnabled());
    EXPECT_TRUE(Button(qroutindex::kNext)->IsEnabled());
    Click(qroutindex::kNext);
    EXPECT_EQ(Heading(), Expected(2));
    EXPECT_EQ(pane->Model().GetPosition(), 1);
    Screenshot("outstanding_rules");
    Click(qroutindex::kLast);
    EXPECT_EQ(Heading(), Expected(5));
    EXPECT_FALSE(Button(qroutindex::kNext)->IsEnabled());
    EXPECT_FALSE(Button(qroutindex::kLast)->IsEnabled());
    EXPECT_TRUE(Button(qroutindex::kFirst)->IsEnabled());
    Click(qroutindex::kFirst);
    EXPECT_EQ(Heading(), Expected(1));

    // Another measure keeps the group shown; the heading follows its new position.
    Click(qroutindex::kNext);
    const int shown = pane->Model().GetCurrentGroup();
    const std::string ruleText = frame->GetRulePane()->GetReportText().GetText();
    for (int measure = 1; measure <= 2; ++measure) {
        pane->OnMeasure(measure);
        EXPECT_EQ(pane->Model().GetCurrentGroup(), shown);
        EXPECT_EQ(Heading(), Expected(pane->Model().GetPosition() + 1));
    }
    // The kinds offered: every group starts with an if-then rule.
    EXPECT_EQ(dynamic_cast<wxChoice*>(pane->FindWindow(qroutindex::kKindList))->GetCount(), 2u);
    // View > Outstanding Report brings the window forward.
    CQrApp::GetMainFrame()->ActivateNext();
    qrtest::PumpEvents(10);
    wxCommandEvent view(wxEVT_MENU, qrcmd::WxId(qrcmd::kViewOutstandingReport));
    ASSERT_TRUE(doc->ProcessEvent(view));
    qrtest::PumpEvents(10);
    EXPECT_EQ(CQrApp::GetMainFrame()->GetActiveChild(), frame);
    // Rule / Record / Index is disabled here.
    EXPECT_FALSE(frame->UpdateViewRuleRecordIndex().enabled);
    EXPECT_EQ(frame->GetViewItemText(), "Rule / Record /Index\tCtrl+R");
}

TEST_F(OutstandingWindow, PrintsARangeToATextFileWithThePanesTitlesAndTexts) {
    ASSERT_GE(groups, 3);
    // The texts of the first three groups as the panes show them.
    std::vector<std::string> shown;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) Click(qroutindex::kNext);
        // The rule's text after its number (each group's rule is 1, in the pane and on paper).
        const std::string words = Words(frame->GetRulePane()->GetReportText().GetText());
        const size_t rule = words.find(") If ");
        ASSERT_NE(rule, std::string::npos) << words;
        shown.push_back(words.substr(rule + 2));
    }
    const std::string path = (scratch.path() / "outstanding.txt").string();
    const int target = doc->Core().GetContext().GetOutputTarget();
    PrintRange(1, path);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int k = 1; k <= 3; ++k) EXPECT_NE(text.find(Expected(k) + "\r\n"), std::string::npos) << k;
    EXPECT_NE(Words(text).find("(out of 5) 1) If"), std::string::npos) << "numbered as the pane numbers them";
    EXPECT_EQ(Words(text).find("(out of 5) 3) If"), std::string::npos);
    EXPECT_EQ(text.find("Outstanding Rule # 4  "), std::string::npos);
    const std::string words = Words(text);
    for (const std::string& pane : shown) EXPECT_NE(words.find(pane), std::string::npos) << pane;
    EXPECT_EQ(doc->Core().GetContext().GetOutputTarget(), target) << "the report settings' target stays";
}

TEST_F(OutstandingWindow, PrintsARangeToThePrinterAsThePanesShowIt) {
    if (Shell("command -v pdftotext").empty()) GTEST_SKIP() << "poppler-utils not installed";
    const std::string pdf = (scratch.path() / "outstanding.pdf").string();
    replay.emplace(QrOutputServices::Of(qrtest::Services()).printerReplay,
                   [pdf] { return std::make_unique<QrPdfReplay>(pdf); });
    const std::string first = Words(frame->GetRulePane()->GetReportText().GetText());
    PrintRange(0, std::string());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = Words(Shell("pdftotext -layout '" + pdf + "' -"));
    for (int k = 1; k <= 3; ++k) EXPECT_NE(text.find(Words(Expected(k))), std::string::npos) << k;
    EXPECT_NE(text.find(first.substr(0, 60)), std::string::npos) << first.substr(0, 60);
}

}  // namespace
namespace {

// File > Print of every group with its norm rules to the printer: the rules are numbered as the panes
// number them (the outstanding rule 1, its norm rules from 1), and a group's norm rules follow its
// outstanding rule on the same page instead of starting a page of their own.
TEST_F(OutstandingWindow, PrintingEveryGroupNumbersAsThePanesAndFillsThePages) {
    if (Shell("command -v pdftotext pdfinfo").empty()) GTEST_SKIP() << "poppler-utils not installed";
    const std::string pdf = (scratch.path() / "all.pdf").string();
    QrServiceValueScope<QrPrinterReplayFactory> pdfReplay(
        QrOutputServices::Of(qrtest::Services()).printerReplay,
        [pdf] { return std::make_unique<QrPdfReplay>(pdf); });
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrDRRulesPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnBasicRules))->GetValue());
        print->TargetChoice()->SetSelection(0);
        print->OnOutstandingOK();
        return static_cast<int>(wxID_OK);
    });
    frame->Activate();
    qrtest::PumpEvents(10);
    frame->PrintOutstandingRules();
    qrtest::PumpEvents(20);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_GT(groups, 1);

    // The rule numbers under each group's title.
    std::vector<std::vector<int>> numbers;
    std::istringstream lines(Shell("pdftotext -layout '" + pdf + "' -"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Outstanding Rule #") != std::string::npos) {
            numbers.emplace_back();
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        const size_t close = line.find(')', start);
        if (numbers.empty() || start == std::string::npos || close == std::string::npos || close == start)
            continue;
        if (line.find_first_not_of("0123456789", start) != close) continue;
        numbers.back().push_back(std::stoi(line.substr(start, close - start)));
    }
    ASSERT_EQ(static_cast<size_t>(groups), numbers.size());
    for (const std::vector<int>& group : numbers) {
        ASSERT_GE(group.size(), 2u);
        std::vector<int> expected = {1};
        for (int k = 1; k < static_cast<int>(group.size()); ++k) expected.push_back(k);
        EXPECT_EQ(expected, group);
    }
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stoi(info.substr(at + 6)), 2 * groups) << "a page of its own for every group's norm rules";
}

// The index pane has the report panes' context menu; its Help opens the pane's own topic.
TEST_F(OutstandingWindow, TheIndexPanesMenuShowsItsItemsAndHelpOpensItsTopic) {
    qrtest::PaneMenuProbe probe;
    probe.Open(pane, 57670);
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.items, qrtest::PaneMenuProbe::ReportPaneItems());
    EXPECT_EQ(probe.at, pane->ClientToScreen(wxPoint(5, 5)));
    EXPECT_EQ(probe.topics, std::vector<int>{3042});
}

}  // namespace
