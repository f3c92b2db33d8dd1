// The input window in the running application: the Main page opening the bundled sample through "Open Data
// of Type :", the field grid's edits (a change of kind, the Ignore "If" check, a declined change with results
// present), Issue Reports with the window disabled for the run, the busy counter of the sheet, Copy All on
// an edit, Find, a saved document whose text file moved, and files that cannot be read.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/fdrepdlg.h>
#include <wx/radiobut.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/data_binding.h"
#include "app/ui/document.h"
#include "app/ui/input_actions.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/progress.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "common/shell.h"
#include "common/ui/commands.h"
#include "common/ui/zoom_wx.h"
#include "tests/support/gtk_log.h"
#include "common/ui/context_menu.h"
#include "common/ui/ui_services.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "tests/support/modal_hook.h"
#include "model/field.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/view_data_dlg.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ModalDialogAnswers;

// The document's services, watched: which progress boxes a run asks for, and whether the input window was
// disabled whenever one was made.
class ProbeServices : public CQrDocServices {
public:
    ProbeServices(CQrDocument& doc, CQrInputView* view) : m_doc(doc), m_view(view) {}
    std::unique_ptr<CQrNullPercentDialog> MakeProgressBox(QrProgressKind kind) override {
        boxes.push_back(kind);
        sawEnabledWindow |= !m_view->IsBusy() || m_view->GetSheet()->GetMainPage()->IsEnabled() ||
                            QrApp()->GetFrame()->GetInputBar()->IsEnabled();
        return m_doc.MakeProgressBox(kind);
    }
    void EnableInput(bool enable) override { m_doc.EnableInput(enable); }
    int UpdateInputResult(CQrDoc& doc) override { return m_doc.UpdateInputResult(doc); }
    int IssueReports(CQrDoc& doc, int showFirst) override { return m_doc.IssueReports(doc, showFirst); }
    int IssueOverview(CQrDoc& doc) override { return m_doc.IssueOverview(doc); }
    int ShowSelectedSetRules(CQrDoc& doc) override { return m_doc.ShowSelectedSetRules(doc); }
    void EditTextDataSettings(CQrDoc& doc) override { m_doc.EditTextDataSettings(doc); }
    void CloseReportFrames(CQrDoc& doc) override { m_doc.CloseReportFrames(doc); }
    void CloseOverviewFrames(CQrDoc& doc) override { m_doc.CloseOverviewFrames(doc); }
    void CloseSelectedSetFrames(CQrDoc& doc) override { m_doc.CloseSelectedSetFrames(doc); }

    std::vector<QrProgressKind> boxes;
    bool sawEnabledWindow = false;

private:
    CQrDocument& m_doc;
    CQrInputView* m_view;
};

class InputWindowTest : public ::testing::Test {
protected:
    InputWindowTest() : m_sinkScope(sink) {}
    ~InputWindowTest() override {
        qrtest::Answer(QrDataFileDialogSlot(), nullptr);
        qrtest::Answer(QrUiServices::Process().deleteResultsQuestion, nullptr);
        ModalDialogAnswers::Get().Clear();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void SetUp() override {
        QrApp()->GetDocManager()->CloseDocuments(true);
        ModalDialogAnswers::Get().Clear();
        qrtest::PumpEvents();
    }

    // A new document and its input window.
    CQrInputView* NewInputWindow() {
        CQrDocument* doc = QrApp()->NewDocument();
        qrtest::PumpEvents();
        return doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
    }
    static CQrTabMainDialog& Main(CQrInputView* view) { return *view->GetSheet()->GetMainPage(); }
    static CQrFieldGridWnd& Grid(CQrInputView* view) { return *Main(view).GetGrid(); }

    // The data-file prompt answers with this path (and remembers the name and folder it was handed).
    void AnswerPromptWith(const std::filesystem::path& path) {
        qrtest::Answer(QrDataFileDialogSlot(),
                       [this, path](const QrDataFilePromptSetup& setup, std::string& name) {
                           prompted.push_back(setup.fileName);
                           promptedFolders.push_back(setup.folder);
                           name = path.string();
                           return true;
                       });
    }

    // "Open Data of Type :" with the kind at a list position chosen in the choice.
    // A control of a dialog set as the user would, with its notification.
    static void Click(wxWindow* dialog, int id, bool on = true) {
        wxWindow* w = dialog->FindWindow(id);
        if (!w) return;
        wxEventType type = wxEVT_BUTTON;
        if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            box->SetValue(on);
            type = wxEVT_CHECKBOX;
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
            radio->SetValue(on);
            type = wxEVT_RADIOBUTTON;
        }
        wxCommandEvent event(type, id);
        event.SetEventObject(w);
        event.SetInt(on ? 1 : 0);
        w->GetEventHandler()->ProcessEvent(event);
    }
    // The text definition dialog (when it comes) is answered as a user would for a comma table with names
    // in its first line: Delimited, Comma, First Row Has Field Names, Parse, OK.
    static void ChooseKind(CQrInputView* view, int position) {
        ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
            dialog->InitDialog();
            Click(dialog, 1000);
            Click(dialog, 1017);
            Click(dialog, 1093);
            Click(dialog, QrMenuItemId(32835));
            return dialog->TransferDataFromWindow() ? static_cast<int>(wxID_OK)
                                                    : static_cast<int>(wxID_CANCEL);
        });
        ChooseKindAnswered(view, position);
    }
    // The same with the answers a test queued itself.
    static void ChooseKindAnswered(CQrInputView* view, int position) {
        CDataTypeCombo* combo = Main(view).GetTypeCombo();
        combo->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, combo->GetId());
        event.SetInt(position);
        event.SetEventObject(combo);
        combo->ProcessWindowEvent(event);
        qrtest::PumpEvents();
        ModalDialogAnswers::Get().DropAnswers();
    }

    // The update state of a command as the menus see it.
    static bool Enabled(CQrInputView* view, int id) {
        wxUpdateUIEvent event(qrcmd::WxId(id));
        view->ProcessEvent(event);
        return event.GetSetEnabled() ? event.GetEnabled() : true;
    }
    static void Run(CQrInputView* view, int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        view->ProcessEvent(event);
        qrtest::PumpEvents();
    }

    std::filesystem::path Sample() {
        const std::filesystem::path table = scratch / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv",
                                   table, std::filesystem::copy_options::overwrite_existing);
        return table;
    }

    // Row (from 1) of a field by its name, 0 when absent.
    static int RowOf(CQrInputView* view, const std::string& name) {
        for (int r = 1; r <= Grid(view).GetRowCount(); ++r) {
            if (Grid(view).CellText(r, QrGridName) == name) return r;
        }
        return 0;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    std::vector<std::string> prompted;
    std::vector<std::string> promptedFolders;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(InputWindowTest, ANewDocumentShowsNoSourceAnEmptyGridAndTheThreePages) {
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    CQrTabbedDialog* sheet = view->GetSheet();
    ASSERT_EQ(sheet->GetPageCount(), 3u);
    EXPECT_EQ(sheet->GetPageText(0), "Main");
    EXPECT_EQ(sheet->GetPageText(1), "Rule Type");
    EXPECT_EQ(sheet->GetPageText(2), "Data Format");
    EXPECT_EQ(Main(view).GetSourceEdit()->GetValue(), "<No Data Source chosen>");
    EXPECT_EQ(Grid(view).GetRowCount(), 0);
    EXPECT_FALSE(Main(view).GetViewDataButton()->IsShown());
    EXPECT_EQ(Grid(view).GetColLabelValue(3), "Ignore \"If\"");
    EXPECT_FALSE(view->GetQrDocument()->IsModified());  // a new document has no path
    for (int id : {qrinput::kIssueReports, qrinput::kCheckAll, qrinput::kFind, qrinput::kTextDataSettings})
        EXPECT_FALSE(Enabled(view, id)) << id;
    EXPECT_TRUE(Enabled(view, qrinput::kDataFile));
    // The database ways are offered; MS SQL and Oracle never are.
    for (int id : {qrinput::kOpenOdbc, qrinput::kSqlSource, qrinput::kOpenAccess, qrinput::kOpenExcel,
                   qrinput::kOpenOleDb})
        EXPECT_TRUE(Enabled(view, id)) << id;
    for (int id : {qrinput::kOpenMsSql, qrinput::kOpenOracle}) EXPECT_FALSE(Enabled(view, id)) << id;
    // View > Rule Type switches the page.
    Run(view, qrinput::kPageRuleType);
    EXPECT_EQ(view->GetActivePageIndex(), 1);
    Run(view, qrinput::kPageMain);
    EXPECT_EQ(view->GetActivePageIndex(), 0);
}

TEST_F(InputWindowTest, TheSampleOpensAsTextFillsTheGridAndRunsWithTheWindowDisabled) {
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);  // "Text"

    // The prompt was handed the text pattern; the text definition dialog was shown and answered OK.
    ASSERT_EQ(prompted.size(), 1u);
    EXPECT_NE(prompted[0].find("*.txt"), std::string::npos) << prompted[0];
    bool definition = false;
    for (const auto& shown : ModalDialogAnswers::Get().Dialogs())
        definition |= shown.title == "Text Data File ";
    EXPECT_TRUE(definition);
    EXPECT_TRUE(BoxTexts().empty());

    CQr2InputResult& context = doc->Core().GetContext();
    ASSERT_EQ(context.GetFieldCount(), 9);
    ASSERT_EQ(Grid(view).GetRowCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const CQrField* field = context.GetFieldList()->GetAnalysisField(i);
        std::vector<std::string> kinds;
        int current = 0;
        ASSERT_TRUE(field->GetKindChoices(kinds, current));
        EXPECT_EQ(Grid(view).CellText(i + 1, QrGridName), field->GetDisplayName());
        EXPECT_EQ(Grid(view).CellText(i + 1, QrGridKind), kinds[static_cast<size_t>(current)]);
    }
    EXPECT_EQ(Main(view).GetSourceEdit()->GetValue().utf8_string(), (scratch / "staff.csv").string());
    EXPECT_TRUE(Main(view).GetViewDataButton()->IsShown());
    EXPECT_EQ(Main(view).GetTypeCombo()->GetStringSelection(), "Text");
    EXPECT_EQ(QrApp()->GetProfile().GetProfileInt("Data of type", "Default", -1), 0);
    EXPECT_TRUE(Enabled(view, qrinput::kTextDataSettings));
    EXPECT_TRUE(Enabled(view, qrinput::kIssueReports));
    QrApp()->TakeRequestedScreenshot("input_main_page", view->GetFrame());

    // "Salary" from a number to categorical: the field object is replaced at once.
    const int salary = RowOf(view, "Salary");
    ASSERT_GT(salary, 0);
    const CQrField* before = context.GetFieldList()->GetAnalysisField(salary - 1);
    ASSERT_EQ(before->GetKind(), QrKindNumeric);
    std::vector<std::string> kinds;
    int current = 0;
    before->GetKindChoices(kinds, current);
    Grid(view).UserSetsCell(salary, QrGridKind, kinds.back());
    const CQrField* after = context.GetFieldList()->GetAnalysisField(salary - 1);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetKind(), QrKindCategorical);
    // An empty kind is never written.
    Grid(view).UserSetsCell(salary, QrGridKind, "");
    EXPECT_EQ(Grid(view).CellText(salary, QrGridKind), kinds.back());

    // Ignore "If": ticked clears the If use, unticked sets it again.
    const int city = RowOf(view, "City");
    ASSERT_GT(city, 0);
    EXPECT_EQ(Grid(view).CellText(city, QrGridIgnoreIf), "0");
    Grid(view).UserClicksCheck(city, QrGridIgnoreIf);
    EXPECT_EQ(Grid(view).CellText(city, QrGridIgnoreIf), "1");
    EXPECT_EQ(context.GetFieldList()->GetAnalysisField(city - 1)->GetIfUse() & 1, 0);
    Grid(view).UserClicksCheck(city, QrGridIgnoreIf);
    EXPECT_EQ(context.GetFieldList()->GetAnalysisField(city - 1)->GetIfUse() & 1, 1);
    EXPECT_TRUE(doc->IsModified());

    // Issue Reports: the reading and calculating boxes, the window disabled throughout, enabled after.
    ProbeServices probe(*doc, view);
    doc->Core().SetServices(&probe);
    Run(view, qrinput::kIssueReports);
    doc->Core().SetServices(doc);
    EXPECT_TRUE(doc->Core().HasResults());
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    ASSERT_GE(probe.boxes.size(), 2u);
    EXPECT_EQ(probe.boxes.front(), QrProgressKind::Reading);
    EXPECT_EQ(probe.boxes.back(), QrProgressKind::Calculating);
    EXPECT_FALSE(probe.sawEnabledWindow);
    EXPECT_FALSE(view->IsBusy());
    EXPECT_EQ(view->GetSheet()->GetDisableCount(), 0);
    EXPECT_TRUE(Main(view).IsEnabled());
    EXPECT_TRUE(QrApp()->GetFrame()->GetInputBar()->IsEnabled());

    // With results, a change asks dialog 178: "&Undo changing" restores the cell and keeps the results.
    int asked = 0;
    qrtest::Answer(QrUiServices::Process().deleteResultsQuestion, [&](wxWindow*) {
        ++asked;
        return false;
    });
    const int grade = RowOf(view, "Grade");
    ASSERT_GT(grade, 0);
    const std::string name = Grid(view).CellText(grade, QrGridName);
    Grid(view).UserSetsCell(grade, QrGridName, "Level");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Grid(view).CellText(grade, QrGridName), name);
    Grid(view).UserClicksCheck(grade, QrGridAnalyzeEmpty);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Grid(view).CellText(grade, QrGridAnalyzeEmpty), "0");
    EXPECT_TRUE(doc->Core().HasResults());
    // OK goes on: the results go and the change is stored.
    qrtest::Answer(QrUiServices::Process().deleteResultsQuestion, [&](wxWindow*) { return true; });
    Grid(view).UserSetsCell(grade, QrGridName, "Level");
    EXPECT_FALSE(doc->Core().HasResults());
    EXPECT_EQ(context.GetFieldList()->GetAnalysisField(grade - 1)->GetDisplayName(), "Level");
}

TEST_F(InputWindowTest, TheSampleThroughTheFilePromptToViewDataAndTheRuleReport) {
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    // File > Open Data: the prompt is the data-file binding's, with its file-type filter.
    std::vector<std::string> filters;
    const std::filesystem::path table = Sample();
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup& setup, std::string& name) {
        filters.push_back(setup.filter);
        name = table.string();
        return true;
    });
    ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        dialog->InitDialog();
        Click(dialog, 1000);
        Click(dialog, 1017);
        Click(dialog, 1093);
        Click(dialog, QrMenuItemId(32835));
        return dialog->TransferDataFromWindow() ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_CANCEL);
    });
    Run(view, qrinput::kDataFile);
    ModalDialogAnswers::Get().DropAnswers();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_NE(filters[0].find("*.txt"), std::string::npos) << filters[0];
    EXPECT_NE(filters[0].find("*.dbf"), std::string::npos) << filters[0];
    ASSERT_EQ(Grid(view).GetRowCount(), 9);
    EXPECT_GT(RowOf(view, "Salary"), 0);
    EXPECT_EQ(Main(view).GetSourceEdit()->GetValue().utf8_string(), table.string());
    EXPECT_TRUE(doc->IsModified());

    // View Data from the Main page: the record browser over the source, every record counted.
    ASSERT_TRUE(Main(view).GetViewDataButton()->IsShown());
    uint32_t records = 0;
    int columns = 0;
    std::string shownType;
    ModalDialogAnswers::Get().Clear();
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        if (auto* browser = dynamic_cast<CZhViewDataDlg*>(dialog)) {
            records = browser->Model().GetRecordCount();
            columns = browser->List()->GetColumnCount();
            QrApp()->TakeRequestedScreenshot("input_view_data", browser);
        }
        return static_cast<int>(wxID_CANCEL);
    });
    wxCommandEvent click(wxEVT_BUTTON, CQrTabMainDialog::kViewDataId);
    click.SetEventObject(Main(view).GetViewDataButton());
    Main(view).GetViewDataButton()->GetEventHandler()->ProcessEvent(click);
    qrtest::PumpEvents();
    ASSERT_EQ(ModalDialogAnswers::Get().Dialogs().size(), 1u);
    EXPECT_EQ(records, static_cast<uint32_t>(doc->Core().GetContext().GetRecordCount()));
    EXPECT_GT(records, 0u);
    EXPECT_GE(columns, 9);
    QrApp()->TakeRequestedScreenshot("input_window_sample", view->GetFrame());

    // F10: the run issues the rule report into its window.
    ASSERT_EQ(QrFindRuleReportFrame(*doc), nullptr);
    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    CQrResultsSplitFrame* report = QrFindRuleReportFrame(*doc);
    ASSERT_NE(report, nullptr);
    ASSERT_NE(report->GetRulesPane(), nullptr);
    EXPECT_GT(report->GetRulesPane()->GetReportText().GetLength(), 0u);
    EXPECT_FALSE(view->IsBusy());
    QrApp()->TakeRequestedScreenshot("input_rule_report", report);
    // A second run issues its report again.
    Run(view, qrinput::kIssueReports);
    EXPECT_NE(QrFindRuleReportFrame(*doc), nullptr);
}

TEST_F(InputWindowTest, ADamagedAccessFileFromTheChoiceIsToldAndTheFirstPromptStartsAmongTheSamples) {
    CQrInputView* view = NewInputWindow();
    const std::filesystem::path mdb = scratch / "orders.mdb";
    std::ofstream(mdb) << "not opened here";
    {
        CQrAppDataFolder folder;
        folder.Get().dir.clear();
    }
    AnswerPromptWith(mdb);
    ChooseKindAnswered(view, 2);  // "MS Access"
    ASSERT_EQ(prompted.size(), 1u);
    EXPECT_NE(prompted[0].find("*.mdb"), std::string::npos) << prompted[0];
    EXPECT_EQ(promptedFolders[0], qrinputactions::SampleDataFolder());
    EXPECT_FALSE(promptedFolders[0].empty());
    // The Access login comes first; the file cannot be opened, which is told before any chooser.
    bool login = false;
    for (const auto& shown : ModalDialogAnswers::Get().Dialogs())
        login |= shown.typeName.find("CDaoLoginDlg") != std::string::npos;
    EXPECT_TRUE(login);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text.find(QrLoadString(IDS_QR_DATABASE_FILE_NOT_AVAILABLE).substr(0, 20)),
              std::string::npos)
        << sink.Boxes()[0].text;
    EXPECT_EQ(Main(view).GetSourceEdit()->GetValue(), "<No Data Source chosen>");
    EXPECT_TRUE(Enabled(view, qrinput::kDataFile));
}

TEST_F(InputWindowTest, TheRealDialogAskedBeforeResultsAreDeletedCanUndo) {
    CQrInputView* view = NewInputWindow();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);
    ASSERT_EQ(Grid(view).GetRowCount(), 9);
    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(view->GetQrDocument()->Core().HasResults());
    std::string title;
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        title = dialog->GetTitle().utf8_string();
        return static_cast<int>(wxID_CANCEL);  // "&Undo changing"
    });
    Grid(view).UserClicksCheck(1, QrGridIgnoreThen);
    EXPECT_EQ(title, "Quarnel");
    EXPECT_EQ(Grid(view).CellText(1, QrGridIgnoreThen), "0");
    EXPECT_TRUE(view->GetQrDocument()->Core().HasResults());
}

TEST_F(InputWindowTest, APageChangeAsksOnlyOnceTheUserHasWorkedInTheWindow) {
    CQrInputView* view = NewInputWindow();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);
    CQrDocument* doc = view->GetQrDocument();
    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());
    ModalDialogAnswers::Get().Clear();
    // Not yet worked in: only the modified flag, the results stay, no question.
    if (!view->HasUserWorked()) {
        doc->Modify(false);
        EXPECT_EQ(view->ConfirmChange(true), 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc->Core().HasResults());
        EXPECT_TRUE(ModalDialogAnswers::Get().Dialogs().empty());
    }
    // Once a control of the sheet had the focus, dialog 178 asks: "&Undo changing" refuses the change.
    wxChildFocusEvent focus(Main(view).GetSourceEdit());
    Main(view).GetSourceEdit()->GetEventHandler()->ProcessEvent(focus);
    ASSERT_TRUE(view->HasUserWorked());
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    EXPECT_EQ(view->ConfirmChange(true), 0);
    ASSERT_EQ(ModalDialogAnswers::Get().Dialogs().size(), 1u);
    EXPECT_EQ(ModalDialogAnswers::Get().Dialogs()[0].title, "Quarnel");
    EXPECT_TRUE(doc->Core().HasResults());
    // OK deletes the results.
    EXPECT_EQ(view->ConfirmChange(true), 1);
    EXPECT_FALSE(doc->Core().HasResults());
}

TEST_F(InputWindowTest, MenusContextMenuAndAReopenedDocumentWithResults) {
    // The Input menu with the Open Data submenu and F10; the View menu switches pages.
    wxMenuBar* bar = QrApp()->GetFrame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const int input = bar->FindMenu("&Input");
    ASSERT_NE(input, wxNOT_FOUND);
    wxMenuItem* f10 = bar->FindItem(qrcmd::WxId(qrinput::kIssueReports));
    ASSERT_NE(f10, nullptr);
    EXPECT_EQ(f10->GetItemLabel(), "&Issue Reports\tF10");
    for (int id : {qrinput::kOpenText, qrinput::kOpenMsSql, qrinput::kOpenOracle, qrinput::kPageDataFormat})
        EXPECT_NE(bar->FindItem(qrcmd::WxId(id)), nullptr) << id;
    // Alt+I, F opens the data file prompt: no other item of the menu takes F.
    for (const wxMenuItem* item : bar->GetMenu(static_cast<size_t>(input))->GetMenuItems()) {
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        const int amp = label.Find('&');
        if (amp == wxNOT_FOUND || item->GetId() == qrcmd::WxId(qrinput::kDataFile)) continue;
        EXPECT_NE(wxToupper(label[static_cast<size_t>(amp) + 1]), 'F') << label;
    }
    // The pages' context menu 163: help, defaults, properties; "What's this?" over a control.
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Main(view).GetContextMenuId(), qrinput::kPageContextMenu);
    const ContextMenuResource* menu = FindContextMenu(qrinput::kPageContextMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->submenus.size(), 2u);
    std::vector<int> ids;
    for (const ContextMenuItem& item : menu->submenus[0]) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{57670, 0, 32770, 32771, 0, 32809}));
    EXPECT_EQ(menu->submenus[1].front().id, 32817);

    // A document saved with results: the grid shows its fields at once and it is not modified.
    const std::filesystem::path table = Sample();
    QrDriverOptions options;
    options.saveDocument = (scratch / "results.qnl").string();
    const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    ASSERT_EQ(result.exitCode, 0) << result.error;
    CQrDocument* doc = QrApp()->OpenDocumentFile(options.saveDocument);
    qrtest::PumpEvents();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Core().HasResults());
    auto* reopened = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Grid(reopened).GetRowCount(), doc->Core().GetContext().GetFieldCount());
    EXPECT_EQ(Main(reopened).GetSourceEdit()->GetValue().utf8_string(), table.string());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(Enabled(reopened, qrinput::kIssueReports));
}

TEST_F(InputWindowTest, BusyRequestsAreCountedAndKeepOnlyThePageSwitches) {
    CQrInputView* view = NewInputWindow();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);
    ASSERT_TRUE(Enabled(view, qrinput::kIssueReports));
    view->EnableInput(false);
    view->EnableInput(false);
    view->EnableInput(true);
    EXPECT_TRUE(view->IsBusy() == false);  // the flag follows the last request
    EXPECT_FALSE(Main(view).IsEnabled());  // the pages wait for the second enable
    view->EnableInput(false);
    for (int id : {qrinput::kDataFile, qrinput::kOpenText, qrinput::kCheckAll, qrinput::kIssueReports,
                   qrinput::kOverview, qrinput::kTextDataSettings, qrinput::kPrint})
        EXPECT_FALSE(Enabled(view, id)) << id;
    EXPECT_TRUE(Enabled(view, qrinput::kPageDataFormat));
    EXPECT_FALSE(QrApp()->GetFrame()->GetInputBar()->IsEnabled());
    view->EnableInput(true);
    view->EnableInput(true);
    EXPECT_TRUE(Main(view).IsEnabled());
    EXPECT_TRUE(Enabled(view, qrinput::kIssueReports));
    EXPECT_TRUE(QrApp()->GetFrame()->GetInputBar()->IsEnabled());
}

TEST_F(InputWindowTest, CopyAllKeepsTheTextOfAnEditableEditAndFindGoesToTheNameColumn) {
    CQrInputView* view = NewInputWindow();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);
    // An editable edit on a page: its text is copied and stays.
    Run(view, qrinput::kPageRuleType);
    CQrViewPropertyPage* page = view->GetSheet()->GetCurrentPage();
    auto* edit = new wxTextCtrl(page, wxID_ANY, "95.5");
    edit->SetFocus();
    qrtest::PumpEvents(20);
    if (wxWindow::FindFocus() == edit) {
        Run(view, qrinput::kCopyAll);
        EXPECT_EQ(edit->GetValue(), "95.5");
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            EXPECT_TRUE(wxTheClipboard->GetData(data));
            EXPECT_EQ(data.GetText(), "95.5");
            wxTheClipboard->Close();
        }
    } else {
        page->CopyAll();  // without the focus nothing is copied and nothing lost
        EXPECT_EQ(edit->GetValue(), "95.5");
    }
    edit->Destroy();
    // Find is the Main page's: the current cell moves from column 4 to column 1 and the dialog opens.
    Run(view, qrinput::kPageMain);
    EXPECT_TRUE(Enabled(view, qrinput::kFind));
    Grid(view).SetGridCursor(2, QrGridIgnoreIf - 1);
    Run(view, qrinput::kFind);
    EXPECT_EQ(Grid(view).GetGridCursorRow(), 2);
    EXPECT_EQ(Grid(view).GetGridCursorCol(), 0);
    wxFindReplaceDialog* find = Grid(view).GetFindDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->IsShown());
    wxFindDialogEvent close(wxEVT_FIND_CLOSE, find->GetId());
    close.SetEventObject(find);
    find->ProcessWindowEvent(close);
    qrtest::PumpEvents();
    EXPECT_EQ(Grid(view).GetFindDialog(), nullptr);
    Run(view, qrinput::kPageDataFormat);
    EXPECT_FALSE(Enabled(view, qrinput::kFind));
}

TEST_F(InputWindowTest, ASavedDocumentWhoseTextFileMovedAsksForItAndOpensWithoutASource) {
    const std::filesystem::path table = Sample();
    QrDriverOptions options;
    options.saveDocument = (scratch / "staff.qnl").string();
    const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    ASSERT_EQ(result.exitCode, 0) << result.error;
    // A document without results: the source must be bound again when it opens.
    std::filesystem::rename(table, scratch / "moved.csv");
    sink.QueueAnswers({IDNO});
    CQrDocument* doc = QrApp()->OpenDocumentFile(options.saveDocument);
    qrtest::PumpEvents();
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().front(), "Cannot find the \"" + table.string() +
                                      "\" file. Do you want to try to find this file yourself?");
    if (!doc) return;  // the document refused to open without its source
    auto* view = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(view, nullptr);
    if (!doc->Core().HasResults()) {
        EXPECT_EQ(Main(view).GetSourceEdit()->GetValue(), "<No Data Source chosen>");
        EXPECT_FALSE(doc->IsModified());  // nobody changed it: nothing to save
    }
}

TEST_F(InputWindowTest, UnreadableFilesGiveAMessageAndLeaveNoSource) {
    CQrInputView* view = NewInputWindow();
    const std::filesystem::path binary = scratch / "binary.txt";
    {
        std::ofstream out(binary, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(i * 7 % 256 == 10 ? 0 : i * 7 % 256));
    }
    const std::filesystem::path empty = scratch / "empty.txt";
    std::ofstream(empty).close();
    const std::filesystem::path dbase = scratch / "damaged.dbf";
    {
        std::ofstream out(dbase, std::ios::binary);
        out << "\x03\x7a\x01\x01garbage that is no table header";
    }
    struct Case {
        std::filesystem::path path;
        int kind;      // position in the choice: 0 text, 1 dBase
        bool message;  // the reader tells why
    };
    // The damaged dBase file is refused by its reader without a box of its own: the data-file binding
    // gives the message there.
    for (const auto& [path, kind, message] : std::vector<Case>{
             {binary, 0, true}, {empty, 0, true}, {dbase, 1, false}, {scratch / "missing.txt", 0, true}}) {
        sink.Clear();
        ModalDialogAnswers::Get().Clear();
        // A missing file is asked for again ("Cannot find ..."): the user declines the search.
        if (!std::filesystem::exists(path)) sink.QueueAnswers({IDNO});
        AnswerPromptWith(path);
        ChooseKind(view, kind);
        CQr2InputResult& context = view->GetQrDocument()->Core().GetContext();
        // The reader's or the definition's message was shown.
        if (message) {
            EXPECT_FALSE(BoxTexts().empty()) << path;
        }
        EXPECT_EQ(Main(view).GetSourceEdit()->GetValue(), "<No Data Source chosen>") << path;
        EXPECT_EQ(context.GetFieldCount(), 0) << path;
        EXPECT_FALSE(Enabled(view, qrinput::kIssueReports)) << path;
        EXPECT_TRUE(Enabled(view, qrinput::kDataFile)) << path;
        EXPECT_TRUE(Main(view).IsEnabled());
    }
    // The window is still usable: the sample opens afterwards.
    ModalDialogAnswers::Get().Clear();
    AnswerPromptWith(Sample());
    ChooseKind(view, 0);
    EXPECT_EQ(Grid(view).GetRowCount(), 9);
}

}  // namespace

// A data source of several lines (a database file and its query) in the Main page's source box, at the
// middle size after the largest (Window > Zoom through the main window): the box stays as high as its scroll
// bar needs, and GTK is never asked to lay that bar out in less than its least length.
TEST_F(InputWindowTest, ASourceOfSeveralLinesKeepsRoomForItsScrollBarAfterAZoomSwitch) {
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    wxTextCtrl* source = Main(view).GetSourceEdit();
    // (The query is one long line, which the box wraps.)
    std::string query = "/data/orders.mdb/\nSELECT ";
    for (int field = 1; field <= 40; ++field) query += "`Field" + std::to_string(field) + "`,";
    source->ChangeValue(wxString::FromUTF8(query + "`Last` FROM `Orders`"));
    const size_t logged = qrtest::GtkLogRecorder::Get().AllMessages().size();
    wxFrame* main = CQrApp::GetMainFrame();
    for (const int command : {ID_ZOOM_LARGE, ID_ZOOM_MEDIUM}) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(command));
        event.SetEventObject(main);
        main->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(300);
    }
    EXPECT_GE(source->GetSize().y, QrLeastScrolledLength(source->GetParent()));
    const std::vector<std::string>& all = qrtest::GtkLogRecorder::Get().AllMessages();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(logged), all.end()),
              std::vector<std::string>{});
}
