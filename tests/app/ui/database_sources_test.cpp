// The database entries of the input window's "Open Data of Type :" in the running application: "MS Access"
// on nwind.mdb (login, chooser with tables and queries, Orders chosen, its fields in the grid, View Data
// counting what the database counts, F10 and the rule report), "ODBC" over a SQLite data source with a
// field unticked (missing from the grid, the ";;" mark kept by the saved document), "MS Excel" with a
// workbook the test writes, "OLE DB" through the Data Link dialog on an Access fixture, and a refused
// source that leaves the previous one bound. Every dialog is answered through the modal hook.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/wx.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/data_binding.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "common/ui/ui_services.h"
#include "common/ui/zoom_wx.h"
#include "database/oledb/data_link.h"
#include "database/oledb/oledb_init_string.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "inputui/ui/connection_ui_wx.h"
#include "inputui/ui/data_link_dlg.h"
#include "inputui/ui/login_dlg.h"
#include "inputui/ui/open_data_dlg.h"
#include "join/related_tables.h"
#include "tests/support/modal_hook.h"
#include "tests/app/ui/overview_reading_notes.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/view_data_dlg.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::ModalDialogAnswers;

// Opening a source takes three steps in a fixed order: queue the login's answer where the kind has
// one, queue the chooser's with QueueChooser, then call ChooseKind. Its event runs the whole chain
// of dialogs before it returns, and each dialog takes the next answer in the queue. Afterwards the
// tests read the grid, the document's context and the record count of View Data, which should
// agree. Message boxes go to the sink and not through the queue.
class DatabaseSourcesTest : public ::testing::Test {
protected:
    DatabaseSourcesTest() : m_sinkScope(sink) {}
    // The test body's locals are gone here while the answers may still refer to them, so the slots
    // are emptied before closing the documents can call one. The fixture's members are still alive
    // at this point.
    ~DatabaseSourcesTest() override {
        qrtest::Answer(QrDataFileDialogSlot(), nullptr);
        qrtest::Answer(QrUiServices::Process().connectionFile, nullptr);
        ModalDialogAnswers::Get().Clear();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void SetUp() override {
        qrodbc::ConfigDir();
        QrApp()->GetDocManager()->CloseDocuments(true);
        ModalDialogAnswers::Get().Clear();
        qrtest::PumpEvents();
    }

    CQrInputView* NewInputWindow() {
        CQrDocument* doc = QrApp()->NewDocument();
        qrtest::PumpEvents();
        // Null when no document was made or it has no input view; the caller has to check before
        // using Main or Grid.
        return doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
    }
    static CQrTabMainDialog& Main(CQrInputView* view) { return *view->GetSheet()->GetMainPage(); }
    static CQrFieldGridWnd& Grid(CQrInputView* view) { return *Main(view).GetGrid(); }
    // Grid rows count from 1, which leaves 0 free to mean that no field of this name is shown. The
    // tests use it both ways: greater than 0 for present, equal to 0 for unticked.
    static int RowOf(CQrInputView* view, const std::string& name) {
        for (int r = 1; r <= Grid(view).GetRowCount(); ++r)
            if (Grid(view).CellText(r, QrGridName) == name) return r;
        return 0;
    }
    // "Open Data of Type :" set to the kind named, with the answers queued before.
    static void ChooseKind(CQrInputView* view, const std::string& kind) {
        CDataTypeCombo* combo = Main(view).GetTypeCombo();
        const int position = combo->FindString(wxString::FromUTF8(kind));
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks of the source.
        ASSERT_NE(position, wxNOT_FOUND) << kind;
        combo->SetSelection(position);
        // Selecting from code sends no event, so the choice event is built as a user's click would
        // send it, with position and sender filled in.
        wxCommandEvent event(wxEVT_CHOICE, combo->GetId());
        event.SetInt(position);
        event.SetEventObject(combo);
        // The source is opened inside this call: file question, login and chooser have all been
        // answered when it returns.
        combo->ProcessWindowEvent(event);
        qrtest::PumpEvents();
        // An answer whose dialog did not appear must not be handed to a later, unrelated dialog.
        ModalDialogAnswers::Get().DropAnswers();
    }
    static void Run(CQrInputView* view, int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        view->ProcessEvent(event);
        qrtest::PumpEvents();
    }
    // The chooser is answered: its first source opened (unless it opened itself), the table chosen with the
    // named fields unticked, a screenshot, Open.
    void QueueChooser(const std::string& table, const std::string& shot,
                      std::vector<std::string> untick = {}) {
        // Table, screenshot name and field names are captured by value, because the answer runs
        // only after this function has returned. The fixture pointer gives it odbcSource and
        // receives chooserTables.
        ModalDialogAnswers::Get().Queue([this, table, shot, untick](wxDialog* dialog) {
            auto* chooser = dynamic_cast<CQrOpenOdbcDialog32*>(dialog);
            // When another dialog comes up at this place in the queue it is cancelled, so the
            // source stays unopened and the test's checks show it.
            if (!chooser) return static_cast<int>(wxID_CANCEL);
            chooser->InitDialog();
            CQrChooserModel& m = chooser->Model();
            // The list still shows data sources, so one has to be opened first. When the chooser
            // has already opened its only source, this step is skipped and the lines are tables at
            // once.
            if (m.ListMode() == QrNodeDataSource) {
                COrvTreeCtrlNode* source = m.Tree().FindNode(odbcSource);
                chooser->GetTree()->SelectNode(source);
                chooser->ShowNode(source);
            }
            // The names are copied now because showing the table's node below fills the same lines
            // with its fields.
            const std::vector<std::string> tables = [&] {
                std::vector<std::string> names;
                for (const QrChooserLine& line : m.Lines()) names.push_back(line.text0);
                return names;
            }();
            chooserTables = tables;
            COrvTreeCtrlNode* node = m.Tree().FindNode(table);
            // A missing table cancels the chooser. chooserTables is already filled by then and
            // tells which names were offered.
            if (!node) return static_cast<int>(wxID_CANCEL);
            chooser->GetTree()->SelectNode(node);
            chooser->ShowNode(node);
            // A model line and the list item of the same index belong together, so the tick is
            // found by name and removed by index. A name that matches no line is passed over
            // silently.
            for (size_t i = 0; i < m.Lines().size(); ++i)
                for (const std::string& name : untick)
                    if (m.Lines()[i].text0 == name)
                        chooser->GetList()->CheckItem(static_cast<long>(i), false);
            qrtest::PumpEvents();
            chooser->Show();
            qrtest::PumpEvents(100);
            QrApp()->TakeRequestedScreenshot(shot, chooser);
            chooser->Hide();
            // Open is run on the model directly, in place of the button, and its success decides
            // the dialog's result, so a table that cannot be opened ends as Cancel.
            return m.Open({}) ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_CANCEL);
        });
    }
    // View Data's record count.
    uint32_t ViewDataCount(CQrInputView* view, const std::string& shot) {
        // Stays 0 when the browser does not appear, so a missing dialog fails the comparison with
        // the expected count. The answer writes to this local, which is safe because unused
        // answers are dropped before the function returns.
        uint32_t records = 0;
        ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            if (auto* browser = dynamic_cast<CZhViewDataDlg*>(dialog)) {
                records = browser->Model().GetRecordCount();
                QrApp()->TakeRequestedScreenshot(shot, browser);
            }
            return static_cast<int>(wxID_CANCEL);
        });
        wxCommandEvent click(wxEVT_BUTTON, CQrTabMainDialog::kViewDataId);
        click.SetEventObject(Main(view).GetViewDataButton());
        // The button's handler runs the modal dialog within this call, so the count has been read
        // when it returns.
        Main(view).GetViewDataButton()->GetEventHandler()->ProcessEvent(click);
        qrtest::PumpEvents();
        ModalDialogAnswers::Get().DropAnswers();
        return records;
    }
    // Serves the failure messages: the first box usually names the reason, and without a box the
    // text is empty.
    std::string FirstBox() const { return sink.Boxes().empty() ? std::string() : sink.Boxes().front().text; }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    // The name QueueChooser looks up in the tree when the chooser starts with a list of sources;
    // it has to be the name of the fixture's ODBC data source.
    std::string odbcSource = "lite";
    std::vector<std::string> chooserTables;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(DatabaseSourcesTest, AnAccessFileThroughTheChooserToTheRuleReport) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup&, std::string& name) {
        name = nwind.string();
        return true;
    });
    // Queued before the chooser's answer, since the login comes first; swapped, each dialog would
    // get the other's answer.
    ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        EXPECT_NE(dynamic_cast<CDaoLoginDlg*>(dialog), nullptr);
        return static_cast<int>(wxID_OK);
    });
    QueueChooser("Orders", "chooser_access_orders");
    ChooseKind(view, "MS Access");
    EXPECT_TRUE(sink.Boxes().empty()) << FirstBox();
    // Shows that the chooser offered the other tables too and not only the one that was picked.
    EXPECT_NE(std::find(chooserTables.begin(), chooserTables.end(), "Customers"), chooserTables.end());
    const CQr2InputResult& context = doc->Core().GetContext();
    EXPECT_EQ(context.GetSourceType(), QrSourceOleDb);
    EXPECT_GT(RowOf(view, "OrderID"), 0);
    EXPECT_GT(RowOf(view, "ShipCountry"), 0);
    EXPECT_EQ(context.GetRecordCount(), 830u);
    // The browser counts for itself, so the same 830 from context and browser shows that both read
    // the whole table.
    EXPECT_EQ(ViewDataCount(view, "view_data_access_orders"), 830u);
    QrApp()->TakeRequestedScreenshot("input_window_access_orders", view->GetFrame());

    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_NE(QrFindRuleReportFrame(*doc), nullptr);
}

// A saved document of an Access file that has since moved: opening it asks whether to look for the file;
// Yes opens the file chooser at the missing file's name, the file chosen is read (its records give the
// saved results), the document has that change to save, and saved it opens again without a question.
TEST_F(DatabaseSourcesTest, AMovedAccessFileIsFoundAgainWhenItsDocumentOpens) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    const std::filesystem::path database = scratch.path() / "nwind.mdb";
    // The test renames the database, so it works on a copy and leaves the shared fixture where
    // other tests expect it.
    std::filesystem::copy_file(nwind, database);
    CQrInputView* view = NewInputWindow();
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup&, std::string& name) {
        name = database.string();
        return true;
    });
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_OK); });
    QueueChooser("Orders", "chooser_access_moved");
    ChooseKind(view, "MS Access");
    ASSERT_EQ(doc->Core().GetContext().GetRecordCount(), 830u) << FirstBox();
    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());
    const std::filesystem::path saved = scratch.path() / "orders.qnl";
    // Saved through the core, which asks for no file name. The window's document does not take
    // part, so its modified flag is cleared by hand before closing.
    ASSERT_TRUE(doc->Core().SaveToFile(saved.string()));
    doc->Modify(false);
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();

    std::filesystem::create_directory(scratch.path() / "moved");
    const std::filesystem::path moved = scratch.path() / "moved" / "nwind.mdb";
    // Moved only after the document was saved and closed; the saved file therefore names a path
    // that no longer exists.
    std::filesystem::rename(database, moved);
    std::vector<std::string> started;
    // Replaces the first answer, which would give the old path again. It also records where the
    // chooser was to start, two strings per call, so the comparison with two strings below allows
    // exactly one call.
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup& setup, std::string& name) {
        started.push_back(setup.folder);
        started.push_back(setup.fileName);
        name = moved.string();
        return true;
    });
    sink.Clear();
    // Queued before the document opens, because the question is asked during the opening. It is a
    // message box and so is answered by the sink, not by the modal queue.
    sink.QueueAnswers({IDYES});
    doc = QrApp()->OpenDocumentFile(saved.string());
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> boxes;
    for (const RecordedMessage& m : sink.Boxes()) boxes.push_back(m.text);
    // Comparing the whole list checks the text and also that no second box followed.
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot find the \"" + database.string() +
                                              "\" file. Do you want to try to find this file yourself?"});
    EXPECT_EQ(started, (std::vector<std::string>{scratch.path().string(), "nwind.mdb"}))
        << "the chooser opens at the missing file, in its folder";
    ASSERT_TRUE(doc->Core().HasResults()) << "the results are shown over the file found";
    EXPECT_EQ(doc->Core().GetContext().GetRecordCount(), 830u);
    ASSERT_NE(doc->Core().GetContext().GetRelatedTables(), nullptr);
    // The connect string has to carry the new path as well; a new display name alone would leave
    // the next opening looking for the old file.
    const std::string connect = doc->Core().GetContext().GetRelatedTables()->m_strConnect;
    EXPECT_NE(connect.find(moved.string()), std::string::npos) << connect;
    EXPECT_TRUE(doc->IsModified()) << "the file found elsewhere is a change to save";
    // The Overview opened behind the chooser takes the zoom in force: its controls and chart texts in the
    // zoom font of its list.
    if (CQrTrendRptSplitFrame* overview = QrFindOverviewFrame(*doc)) {
        // The zoom font is taken from the frame itself, so the check holds for whatever zoom is in
        // force and asks only that list, sort choice and level text agree with it.
        const wxFont* zoom = GetZoomFont(overview);
        ASSERT_NE(zoom, nullptr);
        for (wxWindow* window : std::initializer_list<wxWindow*>{overview->GetListPane(),
                                                                 overview->GetIndexPane()->SortChoice(),
                                                                 overview->GetGraphPane()->LevelText()})
            EXPECT_EQ(window->GetFont(), *zoom)
                << window->GetName() << ": " << window->GetFont().GetFractionalPointSize() << " pt, the zoom's "
                << zoom->GetFractionalPointSize();
    } else {
        ADD_FAILURE() << "no Overview was opened with the results";
    }
    // The document names the file it reads: the input window's Data Source, the reports' file name.
    EXPECT_EQ(doc->Core().GetContext().GetSourceName().rfind(moved.string() + "/", 0), 0u)
        << doc->Core().GetContext().GetSourceName();

    // Written over the same document, now with the path found. The reopening below queues no
    // answer and expects no box, which can only hold if the new path was stored.
    ASSERT_TRUE(doc->Core().SaveToFile(saved.string()));
    doc->Modify(false);
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    sink.Clear();
    doc = QrApp()->OpenDocumentFile(saved.string());
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(sink.Boxes().empty()) << FirstBox();
    EXPECT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetContext().GetSourceName().rfind(moved.string() + "/", 0), 0u)
        << "the saved document names the file found: " << doc->Core().GetContext().GetSourceName();
    // Where the user reads which file was audited: the input window's Data Source, the rule report's file
    // name and the driver's run report on the saved document name the file found, never the missing one.
    auto* input = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(input, nullptr);
    const std::string source = Main(input).GetSourceEdit()->GetValue().utf8_string();
    EXPECT_EQ(source.rfind(moved.string(), 0), 0u) << source;
    CQrResultsSplitFrame* report = QrFindRuleReportFrame(*doc);
    ASSERT_NE(report, nullptr);
    ASSERT_NE(report->GetRulesPane(), nullptr);
    const std::string rules = report->GetRulesPane()->GetReportText().GetText();
    // Both directions are checked: the new path is named, and the old one appears nowhere in the
    // report.
    EXPECT_NE(rules.find("File Name: " + moved.string()), std::string::npos) << rules.substr(0, 600);
    EXPECT_EQ(rules.find(database.string()), std::string::npos) << "the missing file is named";
    const std::filesystem::path listing = scratch.path() / "driver.txt";
    // The driver runs as a process of its own and knows only what the saved document holds,
    // nothing of the open windows. The quotes keep paths with blanks whole, and error output goes
    // into the same listing.
    const std::string command = std::string("\"") + QR_DRIVER_PATH + "\" \"" + saved.string() + "\" >\"" +
                                listing.string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream driver;
    driver << std::ifstream(listing).rdbuf();
    EXPECT_NE(driver.str().find("File Name: " + moved.string()), std::string::npos) << driver.str().substr(0, 600);
    EXPECT_EQ(driver.str().find(database.string()), std::string::npos) << "the driver names the missing file";
}

TEST_F(DatabaseSourcesTest, AnOdbcSourceWithAFieldUntickedKeepsTheMarkInTheSavedDocument) {
    // Six rows, the count expected from both the context and View Data below. Price exists in the
    // table only to be unticked.
    qrodbc::MakeSqlite(
        qrodbc::LiteFile(),
        {"CREATE TABLE Orders(Id integer, Price real, Qty integer, City text)",
         "INSERT INTO Orders VALUES (1, 2.5, 3, 'Oslo'), (2, 3.5, 4, 'Bergen'), (3, 4.5, 5, 'Oslo'),"
         " (4, 5.5, 6, 'Molde'), (5, 6.5, 7, 'Oslo'), (6, 7.5, 8, 'Bergen')"});
    CQrInputView* view = NewInputWindow();
    CQrDocument* doc = view->GetQrDocument();
    // The ODBC login: the direct way (the chooser lists the sources).
    ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        auto* login = dynamic_cast<COdbcLoginDlg*>(dialog);
        if (!login) return static_cast<int>(wxID_CANCEL);
        login->InitDialog();
        login->State().openBy = 1;
        return static_cast<int>(wxID_OK);
    });
    // The last argument unticks Price before the table is opened, so the field should be missing
    // from the grid while the six records remain.
    QueueChooser("Orders", "chooser_odbc_orders", {"Price"});
    ChooseKind(view, "ODBC");
    EXPECT_TRUE(sink.Boxes().empty()) << FirstBox();
    const CQr2InputResult& context = doc->Core().GetContext();
    EXPECT_EQ(context.GetSourceType(), QrSourceOdbc);
    EXPECT_GT(RowOf(view, "Qty"), 0);
    EXPECT_EQ(RowOf(view, "Price"), 0);
    EXPECT_EQ(context.GetRecordCount(), 6u);
    EXPECT_EQ(ViewDataCount(view, "view_data_odbc_orders"), 6u);

    const std::filesystem::path saved = scratch.path() / "orders.qnl";
    // Answers the file name question of SaveAs. The other arguments are ignored, since only the
    // name matters here.
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t, bool) {
        name = saved.string();
        return true;
    });
    ASSERT_TRUE(doc->SaveAs());
    // The destructor does not empty this slot, and the answer refers to a local of this test, so
    // it is removed as soon as the document is saved.
    qrtest::Answer(QrUiServices::Process().documentFile, nullptr);
    // The view, the document and the context reference taken above end here; what follows uses
    // only the reopened document.
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    CQrDocument* reopened = QrApp()->OpenDocumentFile(saved.string());
    ASSERT_NE(reopened, nullptr);
    qrtest::PumpEvents();
    const CSqlRelatedTableList* tables = reopened->Core().GetContext().GetRelatedTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->m_strExcludedMarker, ";;");
    ASSERT_EQ(tables->GetTableCount(), 1);
    // The mark alone would not be enough: the reopened table must still lack the unticked field.
    EXPECT_FALSE(tables->GetTable(0)->HasField("Price"));
}

TEST_F(DatabaseSourcesTest, AWorkbookFromTheChoice) {
    const std::string path = (scratch.path() / "staff.xlsx").string();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Staff");
    worksheet_write_string(sheet, 0, 0, "Name", nullptr);
    worksheet_write_string(sheet, 0, 1, "Age", nullptr);
    // Row 0 holds the headings, so rows 1 to 12 give twelve records with ages from 21 to 32, Ann
    // in odd rows and Bo in even ones.
    for (int r = 1; r <= 12; ++r) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), 0, r % 2 ? "Ann" : "Bo", nullptr);
        worksheet_write_number(sheet, static_cast<lxw_row_t>(r), 1, 20 + r, nullptr);
    }
    // libxlsxwriter writes the file only when the workbook is closed, and closing also frees it;
    // neither book nor sheet may be used afterwards.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    std::vector<std::string> asked;
    // This slot returns the path itself, unlike the data file slot, which fills in a name and
    // returns a bool. Title and filter are kept to compare with the expected texts.
    qrtest::Answer(QrUiServices::Process().connectionFile,
                   [&](const std::string& title, const std::string& filter, const std::string&) {
                       asked = {title, filter};
                       return path;
                   });
    CQrInputView* view = NewInputWindow();
    // A sheet is offered as a table under its name with a dollar sign added, so "Staff" is looked
    // up as "Staff$".
    QueueChooser("Staff$", "chooser_workbook_staff");
    ChooseKind(view, "MS Excel");
    EXPECT_TRUE(sink.Boxes().empty()) << FirstBox();
    EXPECT_EQ(asked, (std::vector<std::string>{"Select Workbook",
                                               "Microsoft Excel Files (*.xls, *.xlsx)|*.xls;*.xlsx"}));
    EXPECT_EQ(view->GetQrDocument()->Core().GetContext().GetSourceType(), QrSourceOleDb);
    EXPECT_GT(RowOf(view, "Age"), 0);
    EXPECT_EQ(view->GetQrDocument()->Core().GetContext().GetRecordCount(), 12u);
    EXPECT_EQ(ViewDataCount(view, "view_data_workbook"), 12u);
}

// A workbook's column of 150 lengths holding two texts: after F10 the Overview names the cells read as
// empty for their field, and "Reading Notes..." lists both with their records and texts and the sheet's
// notes.
TEST_F(DatabaseSourcesTest, TheOverviewNamesAWorkbooksCellsReadAsEmpty) {
    const std::string path = (scratch.path() / "lengths.xlsx").string();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Lengths");
    worksheet_write_string(sheet, 0, 0, "len", nullptr);
    worksheet_write_string(sheet, 0, 1, "grp", nullptr);
    // 148 cells are numbers from 10.5 to 16.5 and two are texts, so the column is still read as
    // numbers and the two texts become empty values. The second column holds only texts and serves
    // as the case without a note.
    for (int r = 1; r <= 150; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        if (r == 7)
            worksheet_write_string(sheet, row, 0, "5.9 cm", nullptr);
        else if (r == 30)
            worksheet_write_string(sheet, row, 0, "6,1 cm", nullptr);
        else
            worksheet_write_number(sheet, row, 0, 10 + r % 7 + 0.5, nullptr);
        worksheet_write_string(sheet, row, 1, r % 3 == 0 ? "a" : r % 3 == 1 ? "b" : "c", nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    qrtest::Answer(QrUiServices::Process().connectionFile,
                   [&](const std::string&, const std::string&, const std::string&) { return path; });
    CQrInputView* view = NewInputWindow();
    QueueChooser("Lengths$", "chooser_workbook_lengths");
    ChooseKind(view, "MS Excel");
    ASSERT_EQ(view->GetQrDocument()->Core().GetContext().GetSourceType(), QrSourceOleDb);
    Run(view, qrinput::kIssueReports);
    CQrDocument* doc = view->GetQrDocument();
    ASSERT_TRUE(doc->Core().HasResults());

    // The helper collects everything seen in the Overview and its dialog for one field; the last
    // argument only tells the two calls apart.
    const qrtest::SeenReadingNotes len = qrtest::SeeReadingNotes(*doc, "len", "workbook_len");
    ASSERT_TRUE(len.overview);
    EXPECT_TRUE(len.button);
    // Records are counted without the heading row: the text written at r = 7 is record 7 here, but
    // row 8 of the sheet in the notes below. In the same way r = 30 becomes row 31.
    EXPECT_EQ(len.fieldLine, "2 values of this field were read as empty, the first in record 7: \"5.9 cm\".");
    ASSERT_TRUE(len.dialog);
    EXPECT_EQ(len.chosen, "len (2)");
    EXPECT_NE(len.notes.find("len read as numbers: 2 values are no numbers and are read as empty: rows 8 "
                             "(\"5.9 cm\"), 31 (\"6,1 cm\")."),
              std::string::npos)
        << len.notes;
    EXPECT_EQ(len.lines,
              (std::vector<std::vector<std::string>>{{"7", "len", "5.9 cm"}, {"30", "len", "6,1 cm"}}));
    const qrtest::SeenReadingNotes grp = qrtest::SeeReadingNotes(*doc, "grp", "workbook_grp");
    // A field without such cells gets a sentence of its own, so an empty line would be an error
    // too.
    EXPECT_EQ(grp.fieldLine, "No value of this field was read as empty.");
}

TEST_F(DatabaseSourcesTest, AFileThatIsNotAWorkbookLeavesThePreviousSource) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE T(a integer, b text)", "INSERT INTO T VALUES (1, 'x')"});
    CQrInputView* view = NewInputWindow();
    ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        auto* login = dynamic_cast<COdbcLoginDlg*>(dialog);
        if (!login) return static_cast<int>(wxID_CANCEL);
        login->InitDialog();
        login->State().openBy = 1;
        return static_cast<int>(wxID_OK);
    });
    // A working ODBC source is bound first; without it the checks at the end could not tell a kept
    // source from none at all.
    QueueChooser("T", "chooser_odbc_t");
    ChooseKind(view, "ODBC");
    ASSERT_EQ(view->GetQrDocument()->Core().GetContext().GetSourceType(), QrSourceOdbc);
    const std::string path = (scratch.path() / "notes.xlsx").string();
    // Only the extension says workbook. The temporary stream closes with the statement, so the
    // text is on disk before the file is chosen.
    std::ofstream(path) << "plain text";
    qrtest::Answer(QrUiServices::Process().connectionFile,
                   [&](const std::string&, const std::string&, const std::string&) { return path; });
    // No chooser answer is queued this time, because the file has to be refused before any table
    // could be listed.
    ChooseKind(view, "MS Excel");
    EXPECT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(view->GetQrDocument()->Core().GetContext().GetSourceType(), QrSourceOdbc);
    // The grid is checked as well as the context: the window must still show the fields of the
    // source that stayed bound.
    EXPECT_GT(RowOf(view, "b"), 0);
}

TEST_F(DatabaseSourcesTest, AnAccessFixtureThroughTheDataLinkDialog) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQrInputView* view = NewInputWindow();
    // The Data Link dialog starts from the last provider string; OK keeps it.
    QrSetLastOleDbInitString(QrAccessInitString(nwind.string(), ""));
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* link = dynamic_cast<CQrDataLinkDlg*>(dialog);
        // The cast proves that the Data Link dialog came up first; any other dialog is cancelled
        // and no source is opened.
        return static_cast<int>(link ? wxID_OK : wxID_CANCEL);
    });
    QueueChooser("Shippers", "chooser_provider_shippers");
    ChooseKind(view, "OLE DB");
    EXPECT_TRUE(sink.Boxes().empty()) << FirstBox();
    EXPECT_EQ(view->GetQrDocument()->Core().GetContext().GetSourceType(), QrSourceOleDb);
    EXPECT_GT(RowOf(view, "CompanyName"), 0);
    EXPECT_EQ(ViewDataCount(view, "view_data_provider_shippers"), 3u);
}

}  // namespace
