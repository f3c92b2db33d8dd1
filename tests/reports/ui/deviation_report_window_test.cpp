// The deviation report window in the running application: View > Deviation Report and Ctrl+R on a record
// number, Ctrl+R with the pointer resting on a line of thousands of record numbers of a generated table, a
// list of record numbers wrapped after its commas at every width, and the index pane's menu. What the window
// does on its own is tested over fakes (over_fakes/deviation_report_window_test.cpp). Screenshots go to
// build/screenshots/.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/dcmemory.h>
#include <wx/odcombo.h>
#include <wx/propdlg.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/ui/commands.h"
#include "common/ui/label_mnemonics.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "reports/rules_pane_model.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/record_browser_view.h"
#include "tests/reports/ui/pane_menu_probe.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gtk_log.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/test_support.h"
#include "tests/support/window_manager.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

class DeviationReportWindow : public ::testing::Test {
protected:
    DeviationReportWindow() : m_sinkScope(sink) {}

    // The sample run through the driver, saved and opened: the document issues its reports.
    void Open() {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindDeviationFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with deviations shows its deviation window";
        pane = frame->GetNewIndexPane();
        ASSERT_NE(pane, nullptr);
    }
    void SetUp() override { Open(); }
    void TearDown() override {
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    long BrowserRecord() { return static_cast<long>(frame->GetBrowserView()->Model().GetShownRecord()); }

    // A click of the mouse on the report text's character after position `at`, scrolled into view first.
    void ClickReportText(size_t at) {
        COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
        ctrl->ShowPosition(static_cast<int>(at));
        qrtest::PumpEvents(100);
        const wxPoint point = ctrl->PointFromPosition(static_cast<int>(at) + 1);
        ASSERT_TRUE(wxRect(ctrl->GetClientSize()).Contains(point));
        wxUIActionSimulator sim;
        sim.MouseMove(ctrl->ClientToScreen(point + wxPoint(0, ctrl->TextHeight(0) / 2)));
        qrtest::PumpEvents(100);
        sim.MouseClick();
        qrtest::PumpEvents(600);
    }

    // The first deviation list of the report: the position of its first number and of its line's end.
    void FindRecordList(size_t& first, size_t& end) {
        ReportText& text = frame->GetRulesPane()->GetReportText();
        const std::string& all = text.GetText();
        const long label =
            text.FindText("Deviations (records' serial numbers):", 0, text.GetLength(), false, false);
        ASSERT_GE(label, 0) << all;
        first = all.find_first_of("123456789", static_cast<size_t>(label) + 37);
        end = all.find('\n', first);
        ASSERT_NE(end, std::string::npos);
    }

    // In place of the sample, a generated table of `records` whose rule "g is p" a share `errors` of them
    // breaks, run through the driver, saved and opened in a main window of 1400 x 900.
    void OpenGenerated(int records, double errors) {
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        qrgen::TableDescription table;
        table.seed = 11;
        table.records = records;
        const std::string rule = "if g = p then h = u errors " + std::to_string(errors);
        for (const char* line :
             {"g: category p*9 q", "h: category u v w", "k: category a b c", "x: number 1..1000"})
            table.Add(line);
        table.Add(rule);
        const std::string csv = (scratch / "generated.csv").string();
        {
            std::ofstream out(csv);
            qrgen::GenerateTable(table, out);
        }
        QrDriverOptions options;
        options.thresholds[QrThreshold::Probability] = 0.9;
        options.saveDocument = (scratch / "generated.qnl").string();
        const QrDriverResult result = QrRunDriver(csv, nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(0, result.exitCode) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(100);
        frame = QrFindDeviationFrame(*doc);
        ASSERT_NE(frame, nullptr);
        pane = frame->GetNewIndexPane();
        ASSERT_NE(pane, nullptr);
        CQrApp::GetMainFrame()->SetSize(1400, 900);
        qrtest::PumpEvents(100);
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrNewResultsSplitFrame* frame = nullptr;
    CQrNewIndexPane* pane = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

// In a 1024x768 program window a click on the strip at a formula rule's deviation shows "Expected: " and
// the rule's formula in the Value box; the box grows only as far as the pane has room, so the level strip
// stays whole inside the pane and the window, and so do the filter boxes' texts beside the strip, also
// while the pointer rests on the strip (its hover text shows under it). The sample's salaries are written
// with 27 more digits, so that the formula's expected value is longer than the pane has room for.
TEST_F(DeviationReportWindow, AFormulaDeviationAt1024x768KeepsTheLevelStripInsideTheWindow) {
    const std::filesystem::path table = scratch / "scaled" / "staff.csv";
    std::filesystem::create_directory(table.parent_path());
    {
        std::ifstream in(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv");
        std::ofstream out(table);
        std::string line;
        std::getline(in, line);
        out << line << "\n";
        // The salary is the next to last column (the lines end with CR LF).
        ASSERT_NE(std::string::npos, line.find(",Salary,Hired")) << line;
        while (std::getline(in, line)) {
            const size_t hired = line.rfind(',');
            out << line.substr(0, hired) << std::string(27, '0') << line.substr(hired) << "\n";
        }
    }
    std::string error;
    doc = qrtest::OpenAnalysedTable(table, error);
    ASSERT_NE(doc, nullptr) << error;
    frame = QrFindDeviationFrame(*doc);
    ASSERT_NE(frame, nullptr);
    pane = frame->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);

    CQrDeviationsSummary& summary = doc->Core().GetResults()->GetDeviationsSummary();
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    main->Maximize(false);
    main->SetSize(1024, 768);
    frame->Maximize(true);
    qrtest::PumpEvents(50);
    // The strip, the Value box, the filter boxes and their texts within the pane and the window.
    const auto keptInside = [&](const char* when) {
        SCOPED_TRACE(when);
        const wxRect window = main->GetScreenRect();
        const wxRect paneRect = pane->GetScreenRect();
        ASSERT_TRUE(pane->SignificanceText()->IsShown() && pane->CaseLimitText()->IsShown());
        for (wxWindow* control : std::initializer_list<wxWindow*>{
                 pane->Strip(), pane->ValueList(), pane->SignificanceBox(), pane->SignificanceText(),
                 pane->CaseLimitBox(), pane->CaseLimitText()}) {
            const wxRect rect = control->GetScreenRect();
            EXPECT_TRUE(window.Contains(rect) && rect.GetRight() <= paneRect.GetRight())
                << control->GetClassInfo()->GetClassName() << " \"" << control->GetLabel() << "\" at "
                << rect.x << "+" << rect.width << " in the pane at " << paneRect.x << "+" << paneRect.width
                << " and the window at " << window.x << "+" << window.width;
        }
    };
    keptInside("at first");
    // The deviation of a formula rule with the longest text of its rule.
    int formula = -1;
    size_t longest = 0;
    for (int p = 0; p < summary.GetShownCount(); ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        const std::string text = doc->Core().GetResults()->GetDeviationRuleText(entry).GetText();
        if (entry.GetFirstRuleNumber() >= 5000000 && text.size() > longest) {
            formula = p;
            longest = text.size();
        }
    }
    ASSERT_GE(formula, 0) << "the sample has a deviation of one formula rule";
    ASSERT_TRUE(pane->Strip()->IsShownOnScreen());
    const int width = pane->Strip()->GetClientSize().x;
    int x = 0;
    while (x < width && pane->Strip()->PositionAt(x).value_or(-1) != formula) ++x;
    ASSERT_LT(x, width) << "the strip shows deviation #" << formula + 1;
    wxUIActionSimulator sim;
    sim.MouseMove(pane->Strip()->ClientToScreen(wxPoint(x, pane->Strip()->GetClientSize().y / 2)));
    qrtest::PumpEvents(30);
    EXPECT_TRUE(pane->HoverText()->IsShown());
    keptInside("with the pointer on the strip");
    sim.MouseClick();
    qrtest::PumpEvents(80);
    keptInside("after the click on the strip");

    EXPECT_EQ(summary.navigationPosition, formula);
    // Then a click on the record's number in the rule's deviation list: the Value box shows what the
    // formula expects.
    ReportText& text = frame->GetRulesPane()->GetReportText();
    const std::string report = text.GetText();
    const size_t list = report.find("serial numbers):");
    ASSERT_NE(std::string::npos, list) << report;
    const size_t number = report.find_first_of("123456789", list);
    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    // (Scrolled to it first, as the user would where the pane is too low to show it.)
    ctrl->ShowPosition(static_cast<long>(number));
    qrtest::PumpEvents(50);
    const wxPoint point = ctrl->PointFromPosition(static_cast<int>(number));
    ASSERT_TRUE(wxRect(ctrl->GetClientSize()).Contains(point));
    sim.MouseMove(ctrl->ClientToScreen(point + wxPoint(2, ctrl->TextHeight(0) / 2)));
    qrtest::PumpEvents(30);
    sim.MouseClick();
    qrtest::PumpEvents(100);
    QrApp()->TakeRequestedScreenshot("deviation_formula_1024x768");
    const wxString value = pane->ValueList()->GetValue();
    EXPECT_TRUE(value.StartsWith("Expected: ")) << value;
    ASSERT_GT(pane->ValueList()->GetTextExtent(value).x, pane->GetClientSize().x / 2)
        << "a long expected value";
    keptInside("with the expected value shown");
    EXPECT_EQ(value, pane->ValueList()->GetToolTipText()) << "the cut value is whole in the tooltip";
    main->Maximize(true);
    qrtest::PumpEvents(20);
}

// The panes are sized once, at the size the window has then; a program window shrunk afterwards from the
// whole screen to 1024x768 leaves the report and the record browser their shares of the width (the report
// about 56 %), not the browser its first width and the report the rest.
TEST_F(DeviationReportWindow, AWindowShrunkAfterOpeningKeepsTheColumnsShares) {
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    main->Maximize(true);
    frame->Maximize(true);
    qrtest::PumpEvents(50);
    main->Maximize(false);
    main->SetSize(1024, 768);
    qrtest::PumpEvents(50);
    const int browser = frame->GetBrowserView()->GetSize().x;
    const int report = frame->GetRulesPane()->GetSize().x;
    ASSERT_GT(browser + report, 0);
    EXPECT_NEAR(0.56, static_cast<double>(report) / (browser + report), 0.05)
        << "browser " << browser << " px, report " << report << " px";
    main->Maximize(true);
    qrtest::PumpEvents(20);
}

TEST_F(DeviationReportWindow, ViewDeviationReportBringsTheWindowBack) {
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    if (auto* rules = QrFindRuleReportFrame(*doc)) rules->Activate();
    qrtest::PumpEvents(20);
    wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(qrcmd::kViewDeviationReport));
    doc->ProcessEvent(command);
    qrtest::PumpEvents(20);
    EXPECT_EQ(main->GetActiveChild(), frame);
}

// Alt+V, the index pane's "&Value:" and the menu bar's "&View" share the letter: GTK takes turns between
// them, so one press of two moves the focus to the Value box and the other opens the View menu (which
// Escape closes). Neither ends in a toolkit line.
TEST_F(DeviationReportWindow, AltVMovesTheFocusToTheValueBoxWithoutAToolkitLine) {
    frame->GetBrowserView()->SetFocus();
    qrtest::PumpEvents(100);
    const size_t before = qrtest::GtkLogRecorder::Get().AllMessages().size();
    const auto inValueBox = [&] {
        for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
            if (focus == pane->ValueList()) return true;
        return false;
    };
    wxUIActionSimulator sim;
    bool focused = false;
    for (int press = 0; press < 2 && !focused; ++press) {
        sim.Char('v', wxMOD_ALT);
        qrtest::PumpEvents(300);
        focused = inValueBox();
        sim.Char(WXK_ESCAPE);
        qrtest::PumpEvents(200);
    }
    EXPECT_TRUE(focused) << "Alt+V gives the Value box the focus";
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    for (size_t i = before; i < logged.size(); ++i) ADD_FAILURE() << "toolkit line: " << logged[i];
}

// Every static label with an Alt+letter in the windows a document opens (the main window, the rule,
// spelling and deviation reports, the Overview) names a control its key can focus.
TEST_F(DeviationReportWindow, EveryLabelledMnemonicOfTheDocumentsWindowsNamesAControl) {
    int labels = 0;
    std::function<void(wxWindow&)> check = [&](wxWindow& window) {
        const bool isLabel = wxDynamicCast(&window, wxStaticText) || wxDynamicCast(&window, wxStaticBox);
        if (isLabel && wxControl::RemoveMnemonics(window.GetLabel()) != window.GetLabel()) {
            ++labels;
            EXPECT_NE(QrLabelMnemonicTarget(window), nullptr) << window.GetLabel();
        }
        for (wxWindow* child : window.GetChildren()) check(*child);
    };
    check(*CQrApp::GetMainFrame());
    EXPECT_GT(labels, 3);
}

TEST_F(DeviationReportWindow, CtrlROnARecordNumberOfTheReport) {
    ReportText& text = frame->GetRulesPane()->GetReportText();
    // The first bold italic number of the explanation's deviation lists.
    size_t at = std::string::npos;
    for (size_t pos = 0; pos < text.GetLength(); ++pos) {
        const QrTextAttr attr = text.GetAttrAt(pos);
        const char c = text.GetText()[pos];
        if (c >= '1' && c <= '9' && attr.bold && attr.italic &&
            (pos == 0 || !std::isdigit(static_cast<unsigned char>(text.GetText()[pos - 1])))) {
            at = pos;
            break;
        }
    }
    if (at == std::string::npos) GTEST_SKIP() << "the explanation lists no record numbers";
    text.SetSel(static_cast<long>(at), static_cast<long>(at));
    frame->GetRulesPane()->GetRichEditCtrl()->SetSelection(static_cast<int>(at), static_cast<int>(at));
    const QrViewItemState state = frame->UpdateViewRuleRecordIndex();
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(frame->GetViewItemText(), "Record\tCtrl+R");
    const long record = frame->GetRulesPane()->Model().GetRecordNumberAtCaret();
    ASSERT_GT(record, 0);
    const size_t boxes = sink.Boxes().size();
    frame->ViewRuleRecordIndex();
    const auto& records = pane->Model()->RecordNumbers();
    const bool listed = std::binary_search(records.begin(), records.end(), static_cast<uint32_t>(record));
    if (listed) {
        EXPECT_EQ(sink.Boxes().size(), boxes);
        EXPECT_GT(BrowserRecord(), 0);
    } else {
        ASSERT_EQ(sink.Boxes().size(), boxes + 1) << "message 2000 once";
        EXPECT_EQ(sink.Boxes().back().text,
                  "This deviation is not a case to be audited since it is explained by another rule.");
    }
    text.SetSel(0, 0);
    frame->GetRulesPane()->GetRichEditCtrl()->SetSelection(0, 0);
    frame->UpdateViewRuleRecordIndex();
    EXPECT_EQ(frame->GetViewItemText(), "Rule / Record /Index\tCtrl+R");
}

// A generated table of 10^5 records whose rule "g is p" has thousands of deviating records: the report's
// line "Deviations (records' serial numbers): ..." runs far past any screen. The pointer rests on a number
// of it after a click (its tooltip opens) and Ctrl+R is pressed: no check of the toolkit fails (no
// assertion, no drawing failure), the browser shows the clicked record, then Ctrl+R's next one, and the
// index pane's Record box follows both.
TEST_F(DeviationReportWindow, CtrlROnALineOfThousandsOfRecordNumbers) {
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(100000, 0.05));

    // The longest line of the report and a number on it that is on the screen.
    ReportText& text = frame->GetRulesPane()->GetReportText();
    int longest = -1;
    size_t longestLength = 0;
    for (int line = 0; line < text.LineCount(); ++line)
        if (text.LineLength(line) > longestLength) {
            longestLength = text.LineLength(line);
            longest = line;
        }
    ASSERT_GE(longest, 0);
    const std::string line = text.GetLine(longest);
    ASSERT_GT(std::count(line.begin(), line.end(), ','), 3000) << "a line of thousands of record numbers";
    // The pane breaks the list at its own width: no tab within it leaves a gap among the numbers.
    EXPECT_EQ(line.find('\t', line.find_first_of("123456789")), std::string::npos) << line.substr(0, 200);
    const size_t third = line.find(", ", line.find(", ", line.find(", ") + 2) + 2) + 2;
    const long at = text.LineIndex(longest) + static_cast<long>(third) + 1;
    const long record = std::stol(line.substr(third));
    const long next = std::stol(line.substr(line.find(", ", third) + 2));

    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    const wxPoint point = ctrl->PointFromPosition(static_cast<int>(at));
    ASSERT_TRUE(wxRect(ctrl->GetClientSize()).Contains(point));
    const size_t gtkMessages = qrtest::GtkLogRecorder::Get().Messages().size();
    wxUIActionSimulator sim;
    sim.MouseMove(ctrl->ClientToScreen(point + wxPoint(2, ctrl->TextHeight(0) / 2)));
    qrtest::PumpEvents(100);
    sim.MouseClick();
    // The pointer rests on the line past the tooltip's delay; the click showed the record.
    qrtest::PumpEvents(900);
    EXPECT_EQ(record, BrowserRecord());
    EXPECT_EQ(record, std::stol(pane->RecordList()->GetValue().utf8_string())) << "the Record box follows";
    // Ctrl+R on the record shown goes on to the next number of the list.
    sim.Char('r', wxMOD_CONTROL);
    qrtest::PumpEvents(900);
    EXPECT_EQ(next, BrowserRecord());
    EXPECT_EQ(next, std::stol(pane->RecordList()->GetValue().utf8_string()))
        << "the Record box follows Ctrl+R";
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().Messages();
    for (size_t i = gtkMessages; i < logged.size(); ++i)
        EXPECT_EQ(std::string::npos, logged[i].find("drawing failure")) << logged[i];
    QrApp()->TakeRequestedScreenshot("deviation_long_line_ctrl_r", frame);
}

// A generated table whose rule "g is p" is broken by some dozens of records: a click on a number of the
// explanation's list and Ctrl+R move the browser on to the next number, and the explanation marks the number
// of the record shown: the pane's selection and the visited colour follow it.
TEST_F(DeviationReportWindow, CtrlRMovesTheMarkOfTheExplanationToTheRecordShown) {
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(3000, 0.02));

    ReportText& text = frame->GetRulesPane()->GetReportText();
    const long label =
        text.FindText("Deviations (records' serial numbers):", 0, text.GetLength(), false, false);
    ASSERT_GE(label, 0) << text.GetText();
    // The second number of the list, and the one after it.
    const std::string& all = text.GetText();
    size_t at = all.find(", ", static_cast<size_t>(label));
    ASSERT_NE(at, std::string::npos);
    at += 2;
    const long record = std::stol(all.substr(at));
    const size_t nextAt = all.find(", ", at) + 2;
    const long next = std::stol(all.substr(nextAt));
    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    ASSERT_NO_FATAL_FAILURE(ClickReportText(at));
    wxUIActionSimulator sim;
    // The number shown is the one selected in the pane, in the visited colour; no other number is selected.
    const auto expectMarked = [&](long shown, size_t start, const char* when) {
        SCOPED_TRACE(when);
        const size_t end = start + std::to_string(shown).size();
        EXPECT_EQ(shown, BrowserRecord());
        EXPECT_EQ(static_cast<int>(start), ctrl->GetSelectionStart()) << "the pane's selection";
        EXPECT_EQ(static_cast<int>(end), ctrl->GetSelectionEnd()) << "the pane's selection";
        EXPECT_EQ(text.GetSelStart(), start);
        EXPECT_EQ(text.GetSelEnd(), end);
        EXPECT_EQ(text.GetAttrAt(start).fore, kQrVisitedRecordColour);
        EXPECT_EQ(shown, std::stol(pane->RecordList()->GetValue().utf8_string())) << "the Record box follows";
    };
    expectMarked(record, at, "after the click");
    sim.Char('r', wxMOD_CONTROL);
    qrtest::PumpEvents(600);
    expectMarked(next, nextAt, "after Ctrl+R");
    EXPECT_EQ(text.GetAttrAt(at).fore, kQrVisitedRecordColour) << "the clicked number stays visited";
    const size_t thirdAt = all.find(", ", nextAt) + 2;
    const long third = std::stol(all.substr(thirdAt));
    sim.Char('r', wxMOD_CONTROL);
    qrtest::PumpEvents(600);
    expectMarked(third, thirdAt, "after Ctrl+R again");
    QrApp()->TakeRequestedScreenshot("deviation_ctrl_r_mark", frame);
}

// After a click on a number the list's numbers and their commas are drawn in different colours. At every
// width of the pane the list wraps between a comma's blank and the next number: no row of it starts with a
// comma or a blank.
TEST_F(DeviationReportWindow, AListOfRecordNumbersWrapsAfterItsCommas) {
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(3000, 0.02));
    ReportText& text = frame->GetRulesPane()->GetReportText();
    const std::string& all = text.GetText();
    size_t first = 0, last = 0;
    ASSERT_NO_FATAL_FAILURE(FindRecordList(first, last));
    ASSERT_GT(std::count(all.begin() + first, all.begin() + last, ','), 20) << "a list of some dozens";
    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    const size_t second = all.find(", ", first) + 2;
    ASSERT_NO_FATAL_FAILURE(ClickReportText(second));
    ASSERT_EQ(std::stol(all.substr(second)), BrowserRecord());

    int rows = 0;
    for (int width = 700; width <= 1400; width += 23) {
        CQrApp::GetMainFrame()->SetSize(width, 900);
        qrtest::PumpEvents(60);
        int y = ctrl->PointFromPosition(static_cast<int>(first)).y;
        for (size_t pos = first + 1; pos < last; ++pos) {
            const int at = ctrl->PointFromPosition(static_cast<int>(pos)).y;
            if (at == y) continue;
            y = at;
            ++rows;
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(all[pos])))
                << "a pane of width " << ctrl->GetClientSize().x << " starts a row with \""
                << all.substr(pos, 8) << "\"";
        }
    }
    EXPECT_GT(rows, 30) << "the list wraps at the widths tried";
    QrApp()->TakeRequestedScreenshot("deviation_list_wraps", frame);
}

// The index pane's context menu is its own, whatever the input pages registered under their menu's id
// first: Help opens the pane's topic, Properties... the document's sheet on its Data Format page, and the
// defaults items, which a report has nothing to act on, are greyed.
TEST_F(DeviationReportWindow, TheIndexPanesMenuShowsItsOwnItemsAndHelpOpensItsTopic) {
    const ContextMenuResource* pages = FindContextMenu(163);
    const std::optional<ContextMenuResource> kept = pages ? std::optional(*pages) : std::nullopt;
    RegisterContextMenu(163, HelpContextMenu());
    qrtest::PaneMenuProbe probe;
    probe.Open(pane, 57670);
    if (kept) RegisterContextMenu(163, *kept);
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.items, qrtest::PaneMenuProbe::ReportPaneItems());
    EXPECT_EQ(probe.at, pane->ClientToScreen(wxPoint(5, 5)));
    EXPECT_EQ(probe.topics, std::vector<int>{3023});

    std::string page;
    qrtest::ModalDialogAnswers::Get().Clear();
    qrtest::ModalDialogAnswers::Get().Queue([&page](wxDialog* dialog) {
        if (auto* sheet = dynamic_cast<wxPropertySheetDialog*>(dialog))
            page = sheet->GetBookCtrl()->GetPageText(sheet->GetBookCtrl()->GetSelection()).utf8_string();
        return static_cast<int>(wxID_CANCEL);
    });
    probe.Open(pane, 32809);
    qrtest::PumpEvents(20);
    EXPECT_EQ(page, "Data Format");
    qrtest::ModalDialogAnswers::Get().Clear();
}

// The sample with two values its number fields cannot read ("3x640" a salary, "1xx" a grade) and one
// missing-value marker ("NA" a salary), opened at 1024x768 under a window manager: the two typos lead the
// deviations at level 1. The first (a click on the strip) and the second (">>") each show the text in the
// Value box, the reason in the explanation pane and the record in the browser with the field marked and its
// text; a click on "Field:" then lists the second's field with its text selected among its values. "NA" is
// listed nowhere.
TEST_F(DeviationReportWindow, UnreadableValuesLeadTheDeviationsWithTheirTextAndReason) {
    const qrtest::WindowManagerScope windowManager;
    const std::filesystem::path table = scratch / "typos" / "staff.csv";
    std::filesystem::create_directory(table.parent_path());
    {
        std::ifstream in(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv");
        std::ofstream out(table);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells;
            for (size_t at = 0, next = 0; next != std::string::npos; at = next + 1) {
                next = line.find(',', at);
                cells.push_back(line.substr(at, next == std::string::npos ? next : next - at));
            }
            ASSERT_EQ(cells.size(), 9u) << line;
            if (n == 0) {
                ASSERT_EQ(cells[6] + "," + cells[7], "Grade,Salary");
            }
            if (n == 12) cells[7] = "3x640";
            if (n == 29) cells[7] = "NA";
            if (n == 50) cells[6] = "1xx";
            for (size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << cells[c];
            out << "\n";
        }
    }
    std::string error;
    doc = qrtest::OpenAnalysedTable(table, error);
    ASSERT_NE(doc, nullptr) << error;
    frame = QrFindDeviationFrame(*doc);
    ASSERT_NE(frame, nullptr);
    pane = frame->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    main->Maximize(false);
    main->SetSize(1024, 768);
    frame->Maximize(true);
    qrtest::PumpEvents(80);

    CQrDeviationsSummary& summary = doc->Core().GetResults()->GetDeviationsSummary();
    ASSERT_GE(summary.GetShownCount(), 2);
    const CQr2InputResult& context = doc->Core().GetContext();
    struct Typo {
        uint32_t record;
        const char* field;
        const char* text;
    };
    const Typo typos[] = {{12, "Salary", "3x640"}, {50, "Grade", "1xx"}};
    const std::string reason = QrEmptiedReasonText(QrEmptiedReason::NoNumber);
    wxUIActionSimulator sim;
    for (int position = 0; position < 2; ++position) {
        SCOPED_TRACE("deviation #" + std::to_string(position + 1));
        const CQrRecordSummary& entry = summary.GetAtIndex(position);
        const Typo* typo = nullptr;
        for (const Typo& t : typos)
            if (t.record == entry.recordNumber) typo = &t;
        ASSERT_NE(typo, nullptr) << "record " << entry.recordNumber << " leads the deviations";
        EXPECT_EQ(context.GetFieldAt(entry.field)->GetName(), typo->field);
        EXPECT_DOUBLE_EQ(entry.shownLevel, 1.0);

        // The first by a click on the strip, the second by ">>".
        if (position == 0) {
            const int width = pane->Strip()->GetClientSize().x;
            int x = 0;
            while (x < width && pane->Strip()->PositionAt(x).value_or(-1) != position) ++x;
            ASSERT_LT(x, width) << "the strip shows the deviation";
            sim.MouseMove(
                pane->Strip()->ClientToScreen(wxPoint(x + 1, pane->Strip()->GetClientSize().y / 2)));
        } else {
            ASSERT_TRUE(pane->NextButton()->IsEnabled());
            sim.MouseMove(pane->NextButton()->GetScreenRect().GetPosition() +
                          pane->NextButton()->GetSize() / 2);
        }
        qrtest::PumpEvents(30);
        sim.MouseClick();
        qrtest::PumpEvents(150);
        ASSERT_EQ(summary.navigationPosition, position);
        EXPECT_EQ(pane->ValueList()->GetValue().utf8_string(), typo->text);
        const std::string report = frame->GetRulesPane()->GetReportText().GetText();
        // The text isolated from the pane's own words (first-strong isolate ... pop directional isolate).
        EXPECT_NE(report.find(std::string("\"\u2068") + typo->text + "\u2069\""), std::string::npos)
            << report;
        EXPECT_NE(report.find(reason), std::string::npos) << report;
        EXPECT_NE(report.find(typo->field), std::string::npos) << report;
        // The browser shows the record, the field marked with the text the source holds.
        const CQrRecordBrowserModel& browser = frame->GetBrowserView()->Model();
        EXPECT_EQ(browser.GetShownRecord(), static_cast<int64_t>(typo->record));
        bool shown = false;
        for (size_t line = 0; line < browser.GetLines().size(); ++line) {
            const CQrBrowserLine& l = browser.GetLines()[line];
            if (l.field != entry.field) continue;
            shown = true;
            EXPECT_EQ(browser.GetLineValue(static_cast<int>(line)), typo->text);
            EXPECT_EQ(browser.GetMarks().at(entry.field), 1) << "the field is marked as a rule's Then field";
        }
        EXPECT_TRUE(shown) << "the browser lists the field";
    }
    // No other entry is of the typos' records and fields, and none holds the marker's record's salary.
    int salary = -1;
    for (int f = 0; f < context.GetFieldCount(); ++f)
        if (context.GetFieldAt(f)->GetName() == "Salary") salary = f;
    for (int p = 2; p < summary.GetShownCount(); ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        for (const Typo& t : typos)
            EXPECT_FALSE(entry.recordNumber == t.record &&
                         context.GetFieldAt(entry.field)->GetName() == t.field);
        EXPECT_FALSE(entry.recordNumber == 29 && entry.field == salary) << "the marker \"NA\" is no error";
    }
    // The second typo's field by a click on "Field:": its values hold the typo's text, selected.
    const CQrRecordSummary& second = summary.GetAtIndex(1);
    const std::string secondText = second.recordNumber == 12 ? "3x640" : "1xx";
    auto* fieldRadio = dynamic_cast<wxRadioButton*>(pane->FindWindow(qrdevindex::kFieldRadio));
    ASSERT_NE(fieldRadio, nullptr);
    sim.MouseMove(fieldRadio->GetScreenRect().GetPosition() + wxPoint(8, fieldRadio->GetSize().y / 2));
    qrtest::PumpEvents(30);
    sim.MouseClick();
    qrtest::PumpEvents(150);
    ASSERT_EQ(pane->Model()->GetMode(), CQrDeviationIndexModel::FieldMode);
    EXPECT_EQ(pane->Model()->GetCurrentField(), second.field);
    EXPECT_TRUE(pane->ValueList()->IsEnabled());
    EXPECT_EQ(pane->ValueList()->GetValue().utf8_string(), secondText);
    bool listed = false;
    for (unsigned i = 0; i < pane->ValueList()->GetCount(); ++i)
        listed |= pane->ValueList()->GetString(i).utf8_string() == secondText;
    EXPECT_TRUE(listed);
    CQrApp::YieldForDrawing();
    QrApp()->TakeRequestedScreenshot("deviation_unreadable_value_field_1024x768");
    main->Maximize(true);
    qrtest::PumpEvents(20);
}

// The sample with two salaries that could not be read, one holding ESC, BEL and a line end, the other a
// right-to-left override, opened at 1024x768 under a window manager. Shown by a click on the strip and by
// ">>", each appears in the explanation pane with its controls as visible escapes, isolated from the pane's
// own words (first-strong isolate ... pop directional isolate), so that the override cannot turn them.
TEST_F(DeviationReportWindow, AValuesControlsAreEscapedAndIsolatedInTheExplanationPane) {
    const qrtest::WindowManagerScope windowManager;
    const std::filesystem::path table = scratch / "controls" / "staff.csv";
    std::filesystem::create_directory(table.parent_path());
    {
        std::ifstream in(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv");
        std::ofstream out(table);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells;
            for (size_t at = 0, next = 0; next != std::string::npos; at = next + 1) {
                next = line.find(',', at);
                cells.push_back(line.substr(at, next == std::string::npos ? next : next - at));
            }
            ASSERT_EQ(cells.size(), 9u) << line;
            if (n == 0) {
                ASSERT_EQ(cells[7], "Salary");
            }
            if (n == 12) cells[7] = "\"9x\x1b]0;T\x07\n8\"";
            if (n == 50) cells[7] = "4321 live\u202e";
            for (size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << cells[c];
            out << "\n";
        }
    }
    std::string error;
    doc = qrtest::OpenAnalysedTable(table, error);
    ASSERT_NE(doc, nullptr) << error;
    frame = QrFindDeviationFrame(*doc);
    ASSERT_NE(frame, nullptr);
    pane = frame->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    main->Maximize(false);
    main->SetSize(1024, 768);
    frame->Maximize(true);
    qrtest::PumpEvents(80);

    CQrDeviationsSummary& summary = doc->Core().GetResults()->GetDeviationsSummary();
    ASSERT_GE(summary.GetShownCount(), 2);
    const std::map<uint32_t, std::string> shown = {{12, "9x\\x1B]0;T\\x07\\n8"}, {50, "4321 live\\u202E"}};
    wxUIActionSimulator sim;
    for (int position = 0; position < 2; ++position) {
        SCOPED_TRACE("deviation #" + std::to_string(position + 1));
        const CQrRecordSummary& entry = summary.GetAtIndex(position);
        ASSERT_EQ(shown.count(entry.recordNumber), 1u) << "record " << entry.recordNumber;
        if (position == 0) {
            const int width = pane->Strip()->GetClientSize().x;
            int x = 0;
            while (x < width && pane->Strip()->PositionAt(x).value_or(-1) != position) ++x;
            ASSERT_LT(x, width) << "the strip shows the deviation";
            sim.MouseMove(
                pane->Strip()->ClientToScreen(wxPoint(x + 1, pane->Strip()->GetClientSize().y / 2)));
        } else {
            ASSERT_TRUE(pane->NextButton()->IsEnabled());
            sim.MouseMove(pane->NextButton()->GetScreenRect().GetPosition() +
                          pane->NextButton()->GetSize() / 2);
        }
        qrtest::PumpEvents(30);
        sim.MouseClick();
        qrtest::PumpEvents(150);
        ASSERT_EQ(summary.navigationPosition, position);
        const std::string report = frame->GetRulesPane()->GetReportText().GetText();
        const std::string value = "= \"\u2068" + shown.at(entry.recordNumber) + "\u2069\"";
        EXPECT_NE(report.find(value), std::string::npos) << report;
        EXPECT_NE(report.find("\u2068Salary\u2069"), std::string::npos) << report;
        for (const char* raw : {"\x1b", "\x07", "\u202e"})
            EXPECT_EQ(report.find(raw), std::string::npos) << report;
    }
}

}  // namespace

// A click anywhere on a list of record numbers leaves View > Record (Ctrl+R) in a state it keeps: a click
// that puts the caret on a number shows that record, selects the number and leaves the command enabled, and
// Ctrl+R then goes on to the next number of the list; a click that puts it beside no number (on the right of
// a comma, on the left of the blank after it) leaves the browser's record, disables the command, and Ctrl+R
// changes nothing. A click in the gap at the end of a wrapped row puts the caret before the first number of
// the next row, and so does a click left of a row. Ctrl+R on the last number of the list keeps it.
TEST_F(DeviationReportWindow, AClickOnAListOfRecordNumbersLeavesCtrlRAsItsItemShows) {
    ASSERT_NO_FATAL_FAILURE(OpenGenerated(3000, 0.02));
    ReportText& text = frame->GetRulesPane()->GetReportText();
    const std::string& all = text.GetText();
    size_t first = 0, end = 0;
    ASSERT_NO_FATAL_FAILURE(FindRecordList(first, end));
    // The positions of the list's numbers.
    std::vector<size_t> numbers{first};
    for (size_t at = all.find(", ", first); at < end; at = all.find(", ", at + 2)) numbers.push_back(at + 2);
    ASSERT_GT(numbers.size(), 20u);
    const auto numberAt = [&](size_t at) { return std::stol(all.substr(at)); };

    COrvRichEditCtrl* ctrl = frame->GetRulesPane()->GetRichEditCtrl();
    const int half = ctrl->TextHeight(0) / 2;
    const auto pointOf = [&](size_t at) { return ctrl->PointFromPosition(static_cast<int>(at)); };
    // The row of the list whose end leaves the widest gap before the pane's text edge; the number after it.
    // Where the numbers happen to fill every row to within a few pixels of the edge, the main window is made
    // a little narrower until one row leaves a gap to click in.
    int textEdge = 0, gapLeft = 0;
    size_t rowStart = 0;
    for (int narrower = 0; narrower <= 60; narrower += 6) {
        if (narrower > 0) {
            CQrApp::GetMainFrame()->SetSize(1400 - narrower, 900);
            qrtest::PumpEvents(100);
        }
        textEdge = ctrl->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, ctrl);
        rowStart = 0;
        gapLeft = textEdge;
        for (size_t k = 1; k < numbers.size() && pointOf(numbers[k]).y + 2 * half < ctrl->GetClientSize().y;
             ++k) {
            if (pointOf(numbers[k]).y == pointOf(numbers[k - 1]).y) continue;
            const int right = pointOf(numbers[k] - 1).x + ctrl->TextWidth(0, " ");
            if (right < gapLeft) {
                gapLeft = right;
                rowStart = numbers[k];
            }
        }
        if (rowStart > 0 && textEdge - gapLeft > 8) break;
    }
    ASSERT_GT(rowStart, 0u) << "the list wraps";
    ASSERT_GT(textEdge - gapLeft, 8) << "a row ends short of the pane's edge";
    const size_t comma = numbers[1] + std::to_string(numberAt(numbers[1])).size();
    ASSERT_EQ(all.substr(comma, 2), ", ");
    const int commaWidth = pointOf(comma + 1).x - pointOf(comma).x;
    const int blankWidth = pointOf(comma + 2).x - pointOf(comma + 1).x;
    ASSERT_GT(commaWidth, 1);
    ASSERT_GT(blankWidth, 1);

    struct Case {
        const char* where;
        wxPoint point;  // in the pane
        size_t number;  // the number the click puts the caret on; npos: none
    };
    const Case cases[] = {
        {"on the first number", pointOf(first) + wxPoint(2, half), first},
        {"left of the first number", pointOf(first) + wxPoint(-6, half), first},
        {"on the left of a comma", pointOf(comma) + wxPoint(commaWidth / 4, half), numbers[1]},
        {"on the right of a comma", pointOf(comma) + wxPoint(commaWidth - commaWidth / 4, half),
         std::string::npos},
        {"on the left of the blank after it", pointOf(comma + 1) + wxPoint(blankWidth / 4, half),
         std::string::npos},
        {"on the right of the blank", pointOf(comma + 1) + wxPoint(blankWidth - blankWidth / 4, half),
         numbers[2]},
        {"in the gap at the end of a row", wxPoint((gapLeft + textEdge) / 2, pointOf(rowStart - 1).y + half),
         rowStart},
        {"on the first number of a row", pointOf(rowStart) + wxPoint(2, half), rowStart},
    };
    wxUIActionSimulator sim;
    const auto click = [&](wxPoint point) {
        sim.MouseMove(ctrl->ClientToScreen(point));
        qrtest::PumpEvents(100);
        sim.MouseClick();
        qrtest::PumpEvents(600);
    };
    const size_t home = numbers[6];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NO_FATAL_FAILURE(ClickReportText(home));
        const long before = BrowserRecord();
        ASSERT_GT(before, 0);
        click(c.point);
        const QrViewItemState state = frame->UpdateViewRuleRecordIndex();
        const int selStart = ctrl->GetSelectionStart(), selEnd = ctrl->GetSelectionEnd();
        sim.Char('r', wxMOD_CONTROL);
        qrtest::PumpEvents(600);
        if (c.number == std::string::npos) {
            EXPECT_EQ(before, BrowserRecord()) << "the click shows no record";
            EXPECT_FALSE(state.enabled);
            EXPECT_EQ(frame->GetViewItemText(), "Rule / Record /Index\tCtrl+R");
            EXPECT_EQ(before, BrowserRecord()) << "Ctrl+R shows no record";
            EXPECT_EQ(selStart, ctrl->GetSelectionStart()) << "Ctrl+R keeps the caret";
            continue;
        }
        const long number = numberAt(c.number);
        EXPECT_EQ(static_cast<int>(c.number), selStart) << "the click selects the number";
        EXPECT_EQ(static_cast<int>(c.number + std::to_string(number).size()), selEnd);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(frame->GetViewItemText(), "Record\tCtrl+R");
        const size_t next = all.find(", ", c.number) + 2;
        EXPECT_EQ(numberAt(next), BrowserRecord()) << "Ctrl+R goes on to the next number";
        EXPECT_EQ(static_cast<int>(next), ctrl->GetSelectionStart());
    }
    // The click's own record, seen before Ctrl+R moves on.
    ASSERT_NO_FATAL_FAILURE(ClickReportText(home));
    click(pointOf(rowStart) + wxPoint(2, half));
    EXPECT_EQ(numberAt(rowStart), BrowserRecord()) << "a click shows the number clicked";

    // The last number of the list: Ctrl+R keeps it shown and selected, without a message.
    const size_t last = numbers.back();
    ASSERT_NO_FATAL_FAILURE(ClickReportText(last));
    EXPECT_EQ(numberAt(last), BrowserRecord());
    const size_t boxes = sink.Boxes().size();
    sim.Char('r', wxMOD_CONTROL);
    qrtest::PumpEvents(600);
    EXPECT_EQ(numberAt(last), BrowserRecord());
    EXPECT_EQ(static_cast<int>(last), ctrl->GetSelectionStart());
    EXPECT_EQ(text.GetAttrAt(last).fore, kQrVisitedRecordColour);
    EXPECT_EQ(boxes, sink.Boxes().size());
    QrApp()->TakeRequestedScreenshot("deviation_click_on_list", frame);
}
