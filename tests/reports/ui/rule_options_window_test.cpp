// Working with the rules in the rule report window: the Display Rule Options sheet hiding the rules of an
// If field for a Then field on the bundled sample (and "&Reset" bringing them back), the SQL statement of
// two selected rules written to a file and put on the clipboard, and the chart of a linear rule of a
// generated table. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "common/environment.h"
#include "common/ui/ui_services.h"
#include "reports/rule_display.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/screenshots.h"
#include "engine/algorythm.h"
#include "engine/quality_law.h"
#include "laws/law.h"
#include "laws/law_types.h"
#include "tests/support/modal_hook.h"
#include "reports/rule_report_model.h"
#include "reports/ui/sql_statement_dialog.h"
#include "reports/ui/rule_chart_dialog.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

// Records the help topics asked for.
class HelpTopics : public HelpViewer {
public:
    // Keeps only the topic number and drops the window, so a test can compare the whole list with
    // the topics it expects.
    void ShowTopic(wxWindow*, int contextId) override { topics.push_back(contextId); }
    void ShowControlPopup(wxWindow*, int) override {}
    std::vector<int> topics;
};

// Saves what a window's client area shows as build/screenshots/<name>.png.
void Shot(wxWindow* window, const std::string& name) {
    // Update() paints what is pending and the pump lets queued events through first; a picture
    // taken straight after a change could still show the earlier state.
    window->Update();
    qrtest::PumpEvents(30);
    QrSavePicture(QrWindowPicture(window), "screenshots/" + name + ".png");
}

// Opens a table as a user's finished work: the driver analyses it and saves a document, and the
// application loads that. A test calls Open() or OpenSample() first, because the helpers below
// read `doc` and its rule report window. Dialogs are answered by handlers queued before the
// command that opens them.
class RuleOptionsWindow : public ::testing::Test {
protected:
    RuleOptionsWindow() : m_sinkScope(sink) {}

    // Runs the driver over the table, saves the document and opens it in the application.
    void Open(const std::filesystem::path& table) {
        // Documents of an earlier call are closed, and the pump lets their windows go, before the
        // new one is made.
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / (table.stem().string() + ".qnl")).string();
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        // Points the process-wide profile at the application's own after the driver run and before
        // the document opens. It comes ahead of the exit code check, so it is done even when the
        // driver failed.
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(result.exitCode, 0) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        ASSERT_NE(Frame(), nullptr);
    }
    void OpenSample() {
        const std::filesystem::path table = scratch.path() / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv",
                                   table, std::filesystem::copy_options::overwrite_existing);
        Open(table);
    }
    void TearDown() override {
        // An answer the test never used is dropped here, else it would meet the next test's first
        // dialog. The document is marked unmodified before closing so that no question about
        // saving comes up.
        qrtest::ModalDialogAnswers::Get().DropAnswers();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    // Looked up on each call, not stored, because issuing the report again can replace the window.
    // Fetch it anew after such a step.
    CQrResultsSplitFrame* Frame() const { return doc ? QrFindRuleReportFrame(*doc) : nullptr; }

    // The (Then field, If field) pairs of the if-then rules listed in the rule report.
    std::set<std::pair<int, int>> ListedPairs() const {
        // Each If field of a rule gives a pair of its own: Then field 3 with If fields 1 and 2
        // gives (3,1) and (3,2). Being a set, it holds a pair shared by several rules once. It
        // needs an open report window.
        std::set<std::pair<int, int>> pairs;
        const CQrRuleOutputInfoArray& entries = Frame()->GetRulesPane()->Model().Entries();
        for (int i = 0; i < entries.GetSize(); ++i) {
            const auto* rule = dynamic_cast<const CQrQualityLaw*>(entries[i].rule);
            if (!rule || !rule->GetIfCondition()) continue;
            std::vector<uint16_t> ifFields;
            rule->GetIfCondition()->AppendFieldIndex(ifFields);
            for (uint16_t f : ifFields) pairs.insert({rule->GetThenFieldNumber(), f});
        }
        return pairs;
    }
    // Counts references, not distinct rules: a rule named by two summary entries counts twice.
    int ShownDeviationRules() const {
        const CQrDeviationsSummary& summary = doc->Core().GetResults()->GetDeviationsSummary();
        int shown = 0;
        for (int i = 0; i < summary.GetSize(); ++i)
            for (const CQrRuleRef& rule : summary[i].rules) shown += rule.IsShown() ? 1 : 0;
        return shown;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    // Declared after `sink`, so it is set up once the sink exists and is gone before the sink is
    // destroyed.
    ScopedMessageSink m_sinkScope;
};

// Takes the listed pairs and the shown deviation references as a baseline, hides one pair through
// the sheet, compares both with the baseline, then resets through a second sheet and expects the
// baseline back.
TEST_F(RuleOptionsWindow, HidingTheRulesOfAnIfFieldRemovesThemAndTheirDeviationsAndResetBringsThemBack) {
    OpenSample();
    doc->Core().GetContext().ReportWords()[kWordMaxDisplay] = 9999;  // the whole report on one page
    doc->Core().GetContext().ReportWords()[kWordRuleEnd] = -1;
    // Issues the report again with the two settings above. ListedPairs() sees only listed entries,
    // so a rule left on another page would be missing from `before`.
    ASSERT_TRUE(QrRunDocPrint(doc->Core()));
    qrtest::PumpEvents(50);
    const std::set<std::pair<int, int>> before = ListedPairs();
    ASSERT_FALSE(before.empty());
    const int deviationsBefore = ShownDeviationRules();
    // Filled in by the dialog handler. If it is still -1 afterwards, the sheet never came up or
    // the click marked no If field.
    std::pair<int, int> hidden{-1, -1};
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        // Another dialog is cancelled, so the test goes on and fails at the checks below instead
        // of waiting for input.
        if (!sheet) return wxID_CANCEL;
        sheet->SetSize(640, 460);
        sheet->Show();
        Shot(sheet, "rule_options_view_rules");
        // Rules per page outside 1 to 9,999 are refused with the range box.
        for (const char* typed : {"10000", "0"}) {
            sheet->ViewPage()->RulesPerPageCtrl()->ChangeValue(typed);
            EXPECT_FALSE(sheet->ViewPage()->ReadControls()) << typed;
        }
        const auto boxes = sink.Boxes();
        // The sink has been recording since the test began, so the boxes are picked out by their
        // text; two refused values must give at least two of them.
        EXPECT_GE(std::count_if(boxes.begin(), boxes.end(),
                                [](const RecordedMessage& m) {
                                    return m.text == "Please enter an integer between 1 and 9999.";
                                }),
                  2);
        // The edit still holds the refused 0, so a number in range goes back in before the page
        // changes and Apply() is called.
        sheet->ViewPage()->RulesPerPageCtrl()->ChangeValue("9999");
        sheet->GetBookCtrl()->SetSelection(1);
        CQrDeletedRulesPage* page = sheet->DeletePage();
        EXPECT_GT(page->ThenList()->GetCount(), 0u);
        EXPECT_GT(page->IfList()->GetCount(), 0u);
        // The first If field of the first Then field: selected, its rules deleted.
        page->IfList()->SetSelection(0);
        // Selecting from code sends no event in wxWidgets, so the list box event that a real click
        // would send is made and processed by hand.
        wxCommandEvent click(wxEVT_LISTBOX, page->IfList()->GetId());
        click.SetEventObject(page->IfList());
        page->IfList()->GetEventHandler()->ProcessEvent(click);
        const CQrHiddenThenField& then = page->Model().List().GetAt(0);
        // After the click, state 0 marks the If field whose rules are to go. The pair is stored
        // Then field first, the order ListedPairs() uses.
        for (const CQrHiddenIfField& e : then.ifFields)
            if (e.state == 0) hidden = {then.thenField, e.ifField};
        EXPECT_TRUE(sheet->IsApplyEnabled());
        Shot(sheet, "rule_options_delete_rules");
        sheet->Hide();
        return sheet->Apply() ? wxID_OK : wxID_CANCEL;
    });
    EXPECT_TRUE(QrShowRuleDeletionSheet(*doc));
    qrtest::PumpEvents(50);
    ASSERT_NE(hidden.first, -1);
    ASSERT_NE(Frame(), nullptr) << "the rule report is issued again";
    const std::set<std::pair<int, int>> after = ListedPairs();
    // The pair must have been listed before; otherwise its absence afterwards would prove nothing.
    EXPECT_TRUE(before.count(hidden));
    EXPECT_FALSE(after.count(hidden));
    // Only rules with the hidden pair went.
    for (const auto& pair : before) {
        // Pairs with the same Then field are left out because a rule can have several If fields.
        // With (3,1) hidden, a rule with Then field 3 and If fields 1 and 2 takes (3,2) away too,
        // while (4,1) must stay.
        if (pair != hidden && pair.first != hidden.first) {
            EXPECT_TRUE(after.count(pair)) << pair.first << "," << pair.second;
        }
    }
    // Exactly the deviations of the rules with the hidden pair went.
    int deleted = 0;
    for (int i = 0; i < doc->Core().GetResults()->GetDeviationsSummary().GetSize(); ++i)
        for (const CQrRuleRef& ref : doc->Core().GetResults()->GetDeviationsSummary()[i].rules) {
            const auto* rule =
                dynamic_cast<const CQrQualityLaw*>(doc->Core().GetResults()->GetLaw(ref.number));
            if (!rule || !rule->GetIfCondition()) continue;
            std::vector<uint16_t> ifFields;
            rule->GetIfCondition()->AppendFieldIndex(ifFields);
            // A reference belongs to the hidden pair when its rule has that Then field and has the
            // If field anywhere among its conditions.
            const bool pair = rule->GetThenFieldNumber() == hidden.first &&
                              std::count(ifFields.begin(), ifFields.end(), hidden.second) > 0;
            EXPECT_FALSE(pair && ref.IsShown());
            deleted += pair ? 1 : 0;
        }
    // The references counted above must account for the whole drop: 10 shown before and 3 with the
    // pair leave 7.
    EXPECT_EQ(ShownDeviationRules(), deviationsBefore - deleted);

    // "&Reset" shows every rule again.
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        if (!sheet) return wxID_CANCEL;
        sheet->DeletePage()->RunCommand(qrruleopt::kReset);
        EXPECT_TRUE(sheet->IsApplyEnabled());
        return sheet->Apply() ? wxID_OK : wxID_CANCEL;
    });
    EXPECT_TRUE(QrShowRuleDeletionSheet(*doc));
    qrtest::PumpEvents(50);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(ListedPairs(), before);
    EXPECT_EQ(ShownDeviationRules(), deviationsBefore);
}

// The arrows of the rules-per-page spin, clicked as a user does, step the number the edit shows, both ways,
// and stop at 1 and 9,999.
TEST_F(RuleOptionsWindow, TheRulesPerPageArrowsStepTheShownNumber) {
    OpenSample();
    struct Case {
        const char* shown;
        bool up;
        const char* expected;
    };
    // 100 to 99 and back crosses a change in the number of digits; 1 and 9999 must stay put at the
    // limits, and 9998 must still reach 9999.
    const Case cases[] = {{"100", false, "99"}, {"99", true, "100"}, {"37", false, "36"},
                          {"1", false, "1"},    {"9999", true, "9999"}, {"9998", true, "9999"}};
    bool opened = false;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        if (!sheet) return wxID_CANCEL;
        opened = true;
        sheet->SetSize(640, 460);
        sheet->Show();
        // The arrows are clicked on the screen, so the sheet has to be up and in front before the
        // first click.
        sheet->Raise();
        qrtest::PumpEvents(300);
        wxTextCtrl* edit = sheet->ViewPage()->RulesPerPageCtrl();
        wxWindow* spin = sheet->ViewPage()->FindWindow(1176);
        // ASSERT_NE returns void and cannot be used in a handler that returns a value, so a
        // missing spin is reported here and the loop below stops at once.
        EXPECT_NE(spin, nullptr);
        for (const Case& c : cases) {
            if (!spin) break;
            // ChangeValue() sends no text event, so the step must start from the text itself.
            // After the second case leaves 100, the edit is set to 37 and the down arrow must give
            // 36, not 99.
            edit->ChangeValue(c.shown);
            qrtest::ClickSpinArrow(spin, c.up);
            EXPECT_EQ(edit->GetValue().utf8_string(), c.expected) << c.shown << (c.up ? " +" : " -");
        }
        EXPECT_TRUE(sheet->ViewPage()->ReadControls());
        sheet->Hide();
        return wxID_CANCEL;
    });
    QrShowRuleDeletionSheet(*doc);
    qrtest::PumpEvents(50);
    // Without this the test would pass with none of its checks run if the sheet never opened.
    EXPECT_TRUE(opened);
}

// Selects two rules in the report and issues their joined statement twice from one dialog, first
// to a file and then to the clipboard. Both copies must equal the text built here from the single
// rules.
TEST_F(RuleOptionsWindow, TwoSelectedRulesGiveTheStatementForTheFileAndTheClipboard) {
    OpenSample();
    CQrResultsSplitFrame* frame = Frame();
    RulesPaneModel& rules = frame->GetRulesPane()->Model();
    std::vector<int> chosen;
    for (int i = 0; i < rules.Entries().GetSize() && chosen.size() < 2; ++i) {
        const CQrLaw* rule = rules.Entries()[i].rule;
        // Rules that give no SQL text are passed over; the first two that give one are used.
        if (!QrSqlTextOfRules({rule}, doc->Core().GetContext()).empty()) chosen.push_back(i);
    }
    ASSERT_EQ(chosen.size(), 2u);
    for (int i : chosen) rules.SetRuleSelected(i, 1);
    const std::string first = QrSqlTextOfRules({rules.Entries()[chosen[0]].rule}, doc->Core().GetContext());
    const std::string second = QrSqlTextOfRules({rules.Entries()[chosen[1]].rule}, doc->Core().GetContext());
    const std::string expected = first + " Or " + second;
    const std::string file = (scratch.path() / "two.sql").string();
    std::string clipboard;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sql = dynamic_cast<CQrMakeSQLDialog*>(dialog);
        if (!sql) return wxID_CANCEL;
        EXPECT_EQ(sql->StatementCtrl()->GetValue().utf8_string(), expected);
        EXPECT_TRUE(sql->FileNameCtrl()->IsEnabled());
        EXPECT_EQ(sql->CancelButton()->GetLabel(), "Cancel");
        sql->Show();
        Shot(sql, "make_sql_dialog");
        sql->FileNameCtrl()->SetValue(wxString::FromUTF8(file));
        // Issuing leaves the dialog open, which the changed button label shows, so the second
        // output can be chosen in the same dialog.
        sql->Issue();
        EXPECT_EQ(sql->CancelButton()->GetLabel(), "Close");
        sql->SelectOutput(CQrMakeSqlModel::ToClipboard);
        EXPECT_FALSE(sql->FileNameCtrl()->IsEnabled());
        sql->Issue();
        // If the clipboard cannot be opened, `clipboard` stays empty and the comparison after the
        // dialog fails.
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) clipboard = data.GetText().utf8_string();
            wxTheClipboard->Close();
        }
        sql->Hide();
        return wxID_CANCEL;
    });
    frame->MakeSqlStatement();
    // Read in binary mode so that the bytes are compared as written, with no line end conversion.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    EXPECT_EQ(clipboard, expected);
    // The joiner has one space on each side and the rule texts bring the other: " A " and " B "
    // give " A  Or  B ".
    EXPECT_NE(expected.find("  Or  "), std::string::npos);
}

TEST_F(RuleOptionsWindow, RuleChartOfALinearRuleShowsItsPillarsAndPoints) {
    const std::filesystem::path table = scratch.path() / "lines.csv";
    {
        std::ofstream out(table);
        out << "Region,Size,Price\n";
        // Size runs from 1 to 60 and Price is 2 * Size + 3, except in records 5, 102, 199 and 296.
        // Record 5 has Size 6 and Price 42 instead of 15, so 296 of the 300 records fit the line
        // and four break it.
        for (int r = 0; r < 300; ++r) {
            const int x = r % 60 + 1;
            out << (r % 3 == 0 ? "North" : "South") << ',' << x << ',' << (r % 97 == 5 ? 7 * x : 2 * x + 3)
                << '\n';
        }
    }
    Open(table);
    // The chart of the reopened document, then after a run of this session: the same points each time.
    std::vector<size_t> pointsShown;
    // The reopened state has to come first, since Calculate() replaces the loaded results for the
    // rest of the test.
    for (const bool afterRun : {false, true}) {
        SCOPED_TRACE(afterRun ? "after a run" : "reopened");
        if (afterRun) {
            ASSERT_EQ(doc->Core().Calculate(), 1);
            qrtest::PumpEvents(50);
        }
        CQrResultsSplitFrame* frame = Frame();
        ASSERT_NE(frame, nullptr);
        // Display the formula rules and put the caret into the first linear rule.
        ASSERT_GT(doc->Core().GetFormulaRuleCount(), 0);
        frame->DisplayFormulaRules();
        qrtest::PumpEvents(50);
        // Displaying the formula rules issues the report again, so the window and its model are
        // fetched anew before any entry is read.
        frame = Frame();
        RulesPaneModel& rules = frame->GetRulesPane()->Model();
        int entry = -1;
        for (int i = 0; i < rules.Entries().GetSize() && entry < 0; ++i)
            if (rules.Entries()[i].rule && rules.Entries()[i].rule->GetType() == QrLawLinear) entry = i;
        ASSERT_GE(entry, 0);
        ReportText& text = frame->GetRulesPane()->GetReportText();
        // Turns the entry's first line into a character position. The empty selection is set in
        // both the report text and the control showing it, and RuleAtCaret() then confirms that
        // the chart command will meet this rule.
        const long at = text.LineIndex(rules.Entries()[entry].first);
        text.SetSel(at, at);
        frame->GetRulesPane()->GetRichEditCtrl()->SetSelection(at, at);
        ASSERT_EQ(frame->RuleAtCaret(), rules.Entries()[entry].rule);
        size_t points = 0;
        std::vector<unsigned> kinds;
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* chart = dynamic_cast<CZhRuleGraphDlg*>(dialog);
            if (!chart) return wxID_CANCEL;
            EXPECT_TRUE(frame->IsChartRunning());
            EXPECT_FALSE(frame->Close()) << "the report window stays while its chart command runs";
            EXPECT_FALSE(doc->Core().IsBusy()) << "the values are collected before the dialog opens";
            CZhRuleGraphWnd* window = chart->GetForm()->GetChart();
            // A point needs both values, so the shorter of the two lists gives the number of
            // points.
            points = std::min(window->Values().x.size(), window->Values().y.size());
            for (const QrRulePillar& p : window->Pillars().pillars) kinds.push_back(p.kind);
            chart->SetSize(620, 520);
            chart->Show();
            Shot(chart, afterRun ? "rule_chart_linear" : "rule_chart_linear_reopened");
            // F1 opens the chart's topic.
            HelpTopics help;
            {
                // The recording viewer stands in only within this block. `help` is declared
                // outside it, so it outlives the scope and can be read afterwards.
                QrServiceScope<HelpViewer> viewer(QrUiServices::Process().help, &help);
                wxKeyEvent f1(wxEVT_CHAR_HOOK);
                f1.m_keyCode = WXK_F1;
                f1.SetEventObject(chart);
                // The key event goes straight to the dialog, so the check does not depend on
                // keyboard focus.
                chart->ProcessWindowEvent(f1);
            }
            EXPECT_EQ(help.topics, std::vector<int>{3028});
            chart->Hide();
            return wxID_CANCEL;
        });
        wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(qrreport::kRuleChart));
        frame->GetEventHandler()->ProcessEvent(command);
        qrtest::PumpEvents(20);
        EXPECT_FALSE(frame->IsChartRunning());
        EXPECT_EQ(points, 300u) << "one point per record";
        // Must stop the test when there are fewer than two pillars: size() - 2 is unsigned and
        // would wrap to a huge index. Only the last two kinds are fixed, Y and then X.
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds[kinds.size() - 2], QrPillarY);
        EXPECT_EQ(kinds.back(), QrPillarX);
        pointsShown.push_back(points);
    }
    // Both rounds got to their end, each having checked its own count against 300.
    EXPECT_EQ(pointsShown.size(), 2u);
}

}  // namespace
