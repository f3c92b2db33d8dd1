// Commands as the user gives them reach the window that acts on them: the action bar's buttons clicked with
// the mouse, Input > Issue Reports (F10) from a report window and its disabling without an input window,
// the Display Rule Options sheet's View Rules page confirmed with OK ("only outstanding rules" among its
// options), the toolbar's About button, Settings > Properties... and a recent file opened by a relative
// path from another folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/aui/auibar.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/ui/data_binding.h"
#include "common/environment.h"
#include "tests/support/analysed_sample.h"
#include "app/ui/about_dlg.h"
#include "app/ui/app.h"
#include "document/ui/child_frame.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "app/ui/properties_sheet.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "tests/support/modal_hook.h"
#include "tests/support/service_answers.h"
#include "app/data_binding.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

class CommandPaths : public ::testing::Test {
protected:
    CommandPaths() : m_sinkScope(sink) {}
    // The main window large enough for every bar (other tests leave it small), so a click reaches its button.
    void SetUp() override {
        Frame().SetSize(0, 0, 1400, 900);
        Frame().GetAuiManager().Update();
        Pump(50);
    }
    void TearDown() override {
        qrtest::ModalDialogAnswers::Get().DropAnswers();
        for (wxDocument* open : QrApp()->GetDocManager()->GetDocumentsVector()) open->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        Pump();
    }

    static void Pump(int milliseconds = 0) { qrtest::PumpEvents(milliseconds); }
    static CMainFrame& Frame() { return *QrApp()->GetFrame(); }

    void OpenSample() {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        Pump(50);
        ASSERT_NE(QrFindRuleReportFrame(*doc), nullptr);
    }
    // A table where cities c1 to c6 go with low values of Q1 to Q3 and c7 with high ones, among thirteen
    // cities spread over the whole range: the rules of c7 are outstanding, one group for each field.
    void OpenCitiesTable() {
        const std::filesystem::path table = scratch.path() / "cities.csv";
        {
            std::ofstream out(table);
            out << "City,Q1,Q2,Q3\n";
            auto row = [&](const std::string& city, int v) {
                out << city;
                for (int k = 1; k <= 3; ++k) out << "," << v * k + (k * 7) % 5;
                out << "\n";
            };
            for (int k = 1; k <= 6; ++k)
                for (int i = 0; i < 40; ++i) row("c" + std::to_string(k), 100);
            for (int i = 0; i < 40; ++i) row("c7", 500);
            for (int i = 0; i < 2000; ++i) row("n" + std::to_string(i % 13), (i * 37) % 600);
        }
        QrApp()->GetDocManager()->CloseDocuments(true);
        Pump();
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / "cities.qnl").string();
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(result.exitCode, 0) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        Pump(50);
        ASSERT_NE(QrFindRuleReportFrame(*doc), nullptr);
    }
    CQrInputView* Input() const {
        return wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    }

    // Sends a command as the menu does: to the main frame, which passes it to the active window.
    static void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        event.SetEventObject(&Frame());
        Frame().ProcessWindowEvent(event);
        Pump(50);
    }
    static bool Enabled(int id) {
        wxUpdateUIEvent event(qrcmd::WxId(id));
        event.SetEventObject(&Frame());
        Frame().ProcessWindowEvent(event);
        return !event.GetSetEnabled() || event.GetEnabled();
    }
    // A left click at the middle of a screen rectangle, which the window `target` shows in front of the
    // main window (the other tests' windows may have been left above it).
    static void ClickAt(const wxRect& screen, wxWindow* target) {
        Frame().Raise();
        Pump(100);
        const wxPoint middle(screen.GetLeft() + screen.GetWidth() / 2,
                             screen.GetTop() + screen.GetHeight() / 2);
        wxWindow* found = wxFindWindowAtPoint(middle);
        ASSERT_EQ(found, target) << (found ? found->GetClassInfo()->GetClassName() : L"none") << " in "
                                 << (found ? wxGetTopLevelParent(found)->GetLabel() : wxString());
        wxUIActionSimulator sim;
        sim.MouseMove(screen.GetLeft() + screen.GetWidth() / 2, screen.GetTop() + screen.GetHeight() / 2);
        Pump(50);
        sim.MouseClick();
        Pump(200);
    }

    // The next modal dialog runs its own loop, in which `act` does what the user does; the dialog is
    // cancelled afterwards when `act` left it open.
    static void InsideNextDialog(std::function<void(wxDialog*)> act) {
        qrtest::ModalDialogAnswers::Get().Queue([act](wxDialog* dialog) {
            dialog->CallAfter([dialog, act] {
                act(dialog);
                dialog->CallAfter([dialog] {
                    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
                });
            });
            return static_cast<int>(wxID_NONE);
        });
    }
    // The events a user's change of a control sends.
    static void Choose(wxChoice* choice, int item) {
        choice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(item);
        choice->ProcessWindowEvent(event);
    }
    static void Click(wxCheckBox* box) {
        ASSERT_NE(box, nullptr);
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    static void PressOk(wxDialog* dialog) {
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->ProcessWindowEvent(click);
    }

    // The rules the rule report lists.
    std::vector<const CQrLaw*> ListedRules() const {
        std::vector<const CQrLaw*> rules;
        const CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*doc);
        if (!frame) return rules;
        const CQrRuleOutputInfoArray& entries = frame->GetRulesPane()->Model().Entries();
        for (int i = 0; i < entries.GetSize(); ++i)
            if (entries[i].rule) rules.push_back(entries[i].rule);
        return rules;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(CommandPaths, ActionBarButtonsRunTheirCommandsWhenClicked) {
    OpenSample();
    const struct {
        int button;
        std::function<bool(CQrDocument&)> shown;
        const char* what;
    } cases[] = {
        {qrcmd::kInputIssueReports,
         [](CQrDocument& d) { return d.Core().HasResults() && QrFindRuleReportFrame(d) != nullptr; },
         "the run's rule report"},
        {qrcmd::kInputOverview,
         [](CQrDocument& d) {
             return d.FindViewExact(wxClassInfo::FindClass("CQrTrendRptIndexView")) != nullptr;
         },
         "the Overview"},
    };
    for (const auto& c : cases) {
        // A document with its data file and no results, its Main Window in front.
        doc->Core().DeleteResults();
        Pump(50);
        ASSERT_FALSE(c.shown(*doc)) << c.what;
        ASSERT_NE(Input(), nullptr);
        Input()->Activate(true);
        Input()->GetFrame()->Raise();
        Pump(50);
        wxWindow* button = Frame().GetInputBar()->FindWindow(qrcmd::WxId(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled()) << c.what;
        ClickAt(button->GetScreenRect(), button);
        Pump(300);
        EXPECT_TRUE(c.shown(*doc)) << c.what;
    }
}

// "Data File..." of a document that reads a text file starts where that file is, with its type first,
// whatever folder and type the last chosen data file left behind; a cancelled choice changes neither.
TEST_F(CommandPaths, DataFileChooserStartsAtTheDocumentsDataFile) {
    OpenSample();
    const std::filesystem::path elsewhere = scratch.path() / "samples";
    std::filesystem::create_directory(elsewhere);
    QrApp()->m_strLastDir = elsewhere.string();
    QrApp()->m_strLastExt = "*.dbf";
    std::vector<QrDataFilePromptSetup> shown;
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup& setup, std::string&) {
        shown.push_back(setup);
        return false;
    });
    ASSERT_NE(Input(), nullptr);
    Input()->Activate(true);
    Input()->GetFrame()->Raise();
    Pump(50);
    wxWindow* button = Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputDataFile));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled());
    ClickAt(button->GetScreenRect(), button);
    Pump(100);
    qrtest::Answer(QrDataFileDialogSlot(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::filesystem::path(shown[0].folder), scratch.path());
    EXPECT_EQ(shown[0].fileName, "*.csv");
    EXPECT_EQ(shown[0].filter.rfind("Text Files", 0), 0u) << shown[0].filter;
    EXPECT_EQ(QrApp()->m_strLastDir, elsewhere.string());
    EXPECT_EQ(QrApp()->m_strLastExt, "*.dbf");
    EXPECT_TRUE(doc->Core().HasResults()) << "a cancelled choice leaves the document as it was";
}

TEST_F(CommandPaths, IssueReportsActsFromAReportWindowAndIsOffWithoutTheMainWindow) {
    OpenSample();
    CQrResultsSplitFrame* report = QrFindRuleReportFrame(*doc);
    report->Activate();
    Pump(50);
    ASSERT_EQ(Frame().GetActiveChild(), report);
    // The document read from its file has its results but not the record stores a run of this session
    // leaves behind.
    ASSERT_EQ(doc->Core().GetContext().GetStore(0), nullptr);
    EXPECT_TRUE(Enabled(qrcmd::kInputIssueReports));
    EXPECT_TRUE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputIssueReports))->IsEnabled());
    // F10 with the report's rules pane focused.
    Frame().Raise();
    report->GetRulesPane()->GetRichEditCtrl()->SetFocus();
    Pump(100);
    wxUIActionSimulator().Char(WXK_F10);
    Pump(500);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_NE(doc->Core().GetContext().GetStore(0), nullptr) << "the analysis ran";
    EXPECT_NE(QrFindRuleReportFrame(*doc), nullptr);

    // Without the document's Main Window nothing could run: the commands are off, in the menu and the bar.
    Input()->GetFrame()->Close(true);
    Pump(50);
    ASSERT_EQ(Input(), nullptr);
    ASSERT_NE(QrFindRuleReportFrame(*doc), nullptr);
    for (int id : {qrcmd::kInputIssueReports, qrcmd::kInputOverview, qrcmd::kInputDataFile})
        EXPECT_FALSE(Enabled(id)) << id;
    Frame().UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputIssueReports))->IsEnabled());
}

TEST_F(CommandPaths, ViewRulesPageConfirmedWithOkPagesAndSortsTheReport) {
    OpenSample();
    ASSERT_GT(ListedRules().size(), 5u);
    bool applyEnabled = false;
    InsideNextDialog([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        sheet->ViewPage()->RulesPerPageCtrl()->SetValue("5");  // as typed
        Choose(sheet->ViewPage()->SortCtrl(), 2);              // "Number of cases"
        applyEnabled = sheet->IsApplyEnabled();
        PressOk(sheet);
    });
    Command(qrcmd::kEditDisplayRuleOptions);
    Pump(100);
    EXPECT_TRUE(applyEnabled);
    EXPECT_EQ(doc->Core().GetContext().ReportWords()[kWordSort], 2);
    const std::vector<const CQrLaw*> listed = ListedRules();
    ASSERT_EQ(listed.size(), 5u);
    // One kind of rule on the page, the most cases first.
    for (size_t i = 1; i < listed.size(); ++i) {
        const auto* a = dynamic_cast<const CQrQualityLaw*>(listed[i - 1]);
        const auto* b = dynamic_cast<const CQrQualityLaw*>(listed[i]);
        if (a && b && a->GetType() == b->GetType()) {
            EXPECT_GE(a->caseCount, b->caseCount) << i;
        }
    }
}

TEST_F(CommandPaths, OnlyOutstandingRulesListsExactlyTheOutstandingRules) {
    OpenCitiesTable();
    const CQr2InputResult& context = doc->Core().GetContext();
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(doc->Core().GetResults()->GetIfThenContainer());
    ASSERT_NE(ifThen, nullptr);
    std::set<const CQrLaw*> outstanding;
    for (int g = 0; g < context.OutstandingRules().GetSize(); ++g)
        for (int32_t number : context.OutstandingRules().GetAt(g)->ruleNumbers)
            outstanding.insert(ifThen->GetRule(number));
    ASSERT_FALSE(outstanding.empty()) << "the sample holds outstanding rules";
    ASSERT_GT(ListedRules().size(), outstanding.size());

    InsideNextDialog([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        Click(dynamic_cast<wxCheckBox*>(sheet->ViewPage()->FindWindow(qrruleopt::kOutstandingOnly)));
        PressOk(sheet);
    });
    const size_t allListed = ListedRules().size();
    Command(qrcmd::kEditDisplayRuleOptions);
    Pump(100);
    const std::vector<const CQrLaw*> listed = ListedRules();
    EXPECT_EQ(std::set<const CQrLaw*>(listed.begin(), listed.end()), outstanding);
    EXPECT_EQ(listed.size(), outstanding.size());

    // Cleared again, the report lists every rule.
    InsideNextDialog([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
        ASSERT_NE(sheet, nullptr);
        auto* box = dynamic_cast<wxCheckBox*>(sheet->ViewPage()->FindWindow(qrruleopt::kOutstandingOnly));
        ASSERT_TRUE(box && box->GetValue());
        Click(box);
        PressOk(sheet);
    });
    Command(qrcmd::kEditDisplayRuleOptions);
    Pump(100);
    EXPECT_EQ(ListedRules().size(), allListed);
}

TEST_F(CommandPaths, ToolbarAboutButtonOpensTheAboutBoxOverTheMainWindow) {
    OpenSample();
    wxAuiToolBar* bar = Frame().GetMainToolBar();
    Frame().UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Pump(50);
    EXPECT_TRUE(Enabled(qrcmd::kAbout));
    const wxRect tool = bar->GetToolRect(qrcmd::WxId(qrcmd::kAbout));
    ASSERT_FALSE(tool.IsEmpty());
    wxWindow* parent = nullptr;
    bool shownInFront = false;
    InsideNextDialog([&](wxDialog* dialog) {
        parent = dialog->GetParent();
        shownInFront = dialog->IsShownOnScreen() && dialog->IsActive();
        dialog->EndModal(wxID_OK);
    });
    const size_t before = qrtest::ModalDialogAnswers::Get().Dialogs().size();
    ClickAt(wxRect(bar->ClientToScreen(tool.GetTopLeft()), tool.GetSize()), bar);
    Pump(200);
    ASSERT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().size(), before + 1);
    EXPECT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().back().typeName, typeid(CAboutDlg).name());
    EXPECT_EQ(parent, &Frame());
    EXPECT_TRUE(shownInFront);
    qrtest::ModalDialogAnswers::Get().DropAnswers();
}

TEST_F(CommandPaths, SettingsMenuOffersPropertiesWhichOpensTheSheet) {
    OpenSample();
    const int item = Frame().GetMenuBar()->FindMenuItem("Settings", "Properties...");
    ASSERT_NE(item, wxNOT_FOUND);
    EXPECT_EQ(item, qrcmd::WxId(qrcmd::kSettingsProperties));
    EXPECT_TRUE(Enabled(qrcmd::kSettingsProperties));
    const size_t before = qrtest::ModalDialogAnswers::Get().Dialogs().size();
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    Command(qrcmd::kSettingsProperties);
    ASSERT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().size(), before + 1);
    EXPECT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().back().typeName, typeid(CQrProperties).name());
    QrApp()->GetDocManager()->CloseDocuments(true);
    Pump();
    EXPECT_FALSE(Enabled(qrcmd::kSettingsProperties)) << "no document, no properties";
}

TEST_F(CommandPaths, RecentFileOpenedByARelativePathOpensFromAnotherFolder) {
    OpenSample();
    QrApp()->GetDocManager()->CloseDocuments(true);
    Pump();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(scratch.path() / "elsewhere");
    std::filesystem::current_path(scratch.path());
    ASSERT_NE(QrApp()->OpenDocumentFile("staff.qnl"), nullptr);
    Pump(50);
    QrApp()->GetDocManager()->CloseDocuments(true);
    Pump();
    const std::string stored = QrApp()->GetProfile().GetProfileString("Recent File List", "File1");
    EXPECT_EQ(std::filesystem::path(stored), scratch.path() / "staff.qnl");
    // Started in another folder, File > 1 opens it.
    std::filesystem::current_path(scratch.path() / "elsewhere");
    Command(wxID_FILE1);
    Pump(50);
    std::filesystem::current_path(previous);
    ASSERT_EQ(QrApp()->GetDocManager()->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(QrApp()->GetDocManager()->GetDocumentsVector().front()->GetFilename().utf8_string(),
              (scratch.path() / "staff.qnl").string());
}

}  // namespace
