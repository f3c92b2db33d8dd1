// Window tests of the "Open Data" chooser over the entries of each database kind: an ODBC data source over
// SQLite (tables listed at once, a table opened into its fields, a field unticked, the find filter, Open),
// a PostgreSQL server (owners in their column), an Access file (tables and queries of nwind.mdb, Expand
// All), a workbook through the provider layer, and Open
// without a valid choice, which keeps the dialog. Screenshots go to build/screenshots.
#include "inputui/ui/open_data_dlg.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>
#include <xlsxwriter.h>

#include <filesystem>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "database/access/dao_database.h"
#include "database/chooser_entries.h"
#include "database/odbc/odbc_chooser.h"
#include "database/oledb/oledb_chooser.h"
#include "database/oledb/oledb_init_string.h"
#include "inputui/ui/connection_ui_wx.h"
#include "join/related_tables.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/test_support.h"

namespace {

class OpenDataDialog : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        qrodbc::ConfigDir();
        QrEnvironment::Process().profile.Set(&profile);
        QrEnvironment::Process().messages.Set(&sink);
    }
    void TearDown() override {
        QrEnvironment::Process().messages.Set(nullptr);
        QrEnvironment::Process().profile.Set(nullptr);
        GuiTest::TearDown();
    }

    // Shows the chooser modally and runs the script inside it once it shows; the dialog's result.
    static int Run(CQrOpenOdbcDialog32& dialog, const std::function<void(CQrOpenOdbcDialog32&)>& script) {
        dialog.CallAfter([&dialog, script] {
            qrtest::PumpEvents(50);
            script(dialog);
            if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
        });
        return dialog.ShowModal();
    }
    static void Shot(wxWindow* dialog, const std::string& name) {
        dialog->Raise();
        qrtest::PumpEvents(150);
        EXPECT_TRUE(SaveWindowShot(dialog, ScreenshotPath(name)));
    }
    static std::vector<std::string> Column(wxListCtrl* list, int column) {
        std::vector<std::string> out;
        for (long i = 0; i < list->GetItemCount(); ++i)
            out.push_back(list->GetItemText(i, column).utf8_string());
        return out;
    }
    static long Find(wxListCtrl* list, const std::string& text) {
        return list->FindItem(-1, wxString::FromUTF8(text));
    }
    static void Select(wxListCtrl* list, long item) {
        list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }

    RecordingMessageSink sink;
    qrtest::ScratchDir scratch;
};

class NoUi : public COdbcChooserUi {
public:
    bool ChooseFile(const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    bool AskLogin(const std::string&, Login&) override { return false; }
};

TEST_F(OpenDataDialog, AnOdbcSourceOpensIntoItsTablesAndATableIntoItsTickedFields) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE Orders(Id integer, Price real, Qty integer, City text)",
                        "INSERT INTO Orders VALUES (1, 2.5, 3, 'Oslo')", "CREATE TABLE Customers(Name text)",
                        "CREATE VIEW BigOrders AS SELECT * FROM Orders WHERE Qty > 2"});
    NoUi ui;
    COrvODBCSourcesInput odbc(&ui);
    const auto& names = odbc.GetSourceNames();
    const auto at = std::find(names.begin(), names.end(), "lite");
    ASSERT_NE(at, names.end());
    ASSERT_TRUE(odbc.ConnectAgain(static_cast<int>(at - names.begin()))) << odbc.GetLastError();
    CQrOdbcChooserEntry entry(odbc);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 0);
    const int result = Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        // The connected source is preselected: its tables and views are listed.
        EXPECT_EQ(d.GetTitle(), "Open Data");
        EXPECT_EQ(d.Model().ListMode(), QrNodeTable);
        auto* lookIn = dynamic_cast<wxTextCtrl*>(d.FindWindow(CQrOpenOdbcDialog32::kLookIn));
        EXPECT_EQ(lookIn->GetValue(), "lite");
        EXPECT_EQ(d.FindWindow(CQrOpenOdbcDialog32::kFindLabel)->GetLabel(), "&Find Table/Query:");
        EXPECT_EQ(Column(d.GetList(), 0), (std::vector<std::string>{"Orders", "Customers", "BigOrders"}));
        EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
        Shot(&d, "chooser_odbc_tables");

        // The find filter, without regard to case, refilled once the edit has the text.
        dynamic_cast<wxTextCtrl*>(d.FindWindow(CQrOpenOdbcDialog32::kFind))->SetValue("ORD");
        const std::vector<std::string> found{"Orders", "BigOrders"};
        qrtest::PumpUntil([&] { return Column(d.GetList(), 0) == found; });
        EXPECT_EQ(Column(d.GetList(), 0), found);

        // The view menu offers "Fields" while tables are listed, not "Tables/Queries".
        std::unique_ptr<wxMenu> menu = d.MakeViewMenu();
        EXPECT_NE(menu->FindItem(QrMenuItemId(kQrCmdFields)), nullptr);
        EXPECT_EQ(menu->FindItem(QrMenuItemId(kQrCmdTablesQueries)), nullptr);

        // Down into Orders: its fields with ticks.
        Select(d.GetList(), Find(d.GetList(), "Orders"));
        d.OnCommandId(kQrCmdFields);
        EXPECT_EQ(d.Model().ListMode(), QrNodeField);
        EXPECT_EQ(lookIn->GetValue(), "Orders");
        EXPECT_EQ(d.FindWindow(CQrOpenOdbcDialog32::kFindLabel)->GetLabel(), "&Find Field:");
        EXPECT_EQ(Column(d.GetList(), 0), (std::vector<std::string>{"Id", "Price", "Qty", "City"}));
        EXPECT_EQ(Column(d.GetList(), 1),
                  (std::vector<std::string>{"Number", "Number", "Number", "Quality"}));
        ASSERT_TRUE(d.GetList()->HasCheckBoxes());
        const long price = Find(d.GetList(), "Price");
        EXPECT_TRUE(d.GetList()->IsItemChecked(price));
        d.GetList()->CheckItem(price, false);  // sends the unchecked event as a click does
        qrtest::PumpUntil([&] { return d.GetList()->GetItemText(price, 1) == "Excluded"; });
        EXPECT_EQ(d.GetList()->GetItemText(price, 1), "Excluded");
        EXPECT_TRUE(d.FindWindow(wxID_OK)->IsEnabled());
        Shot(&d, "chooser_odbc_fields");
        EXPECT_TRUE(d.OnOpen());
    });
    ASSERT_EQ(result, wxID_OK);
    std::unique_ptr<CQrChooserModel> choice = dialog.ReleaseModel();
    EXPECT_EQ(choice->m_chosenTables, std::vector<std::string>{"Orders"});
    EXPECT_EQ(choice->m_strChosenSource, "lite");
    std::unique_ptr<CSqlRelatedTableList> tables = choice->GetSelectedTables();
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->GetTableCount(), 1);
    EXPECT_FALSE(tables->GetTable(0)->HasField("Price"));
    EXPECT_EQ(tables->GetTable(0)->GetFieldCount(), 3);
    EXPECT_EQ(tables->m_strExcludedMarker, ";;");
    EXPECT_TRUE(sink.Boxes().empty());
}

// The login of the PostgreSQL driver answered with the test server's socket, database and superuser.
class PgUi : public NoUi {
public:
    bool AskLogin(const std::string&, Login& login) override {
        login.server = qrodbc::PgSocketDir();
        login.port = "5432";
        login.database = "q";
        login.user = "postgres";
        ++logins;
        return true;
    }
    int logins = 0;
};

TEST_F(OpenDataDialog, AServerSourceListsItsTablesWithTheirOwners) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute({"DROP TABLE IF EXISTS pets",
                       "CREATE TABLE pets(id integer, kind varchar(20), born date)",
                       "INSERT INTO pets VALUES (1, 'cat', '2020-01-01')"});
    PgUi ui;
    COrvODBCSourcesInput odbc({"PostgreSQL Unicode"}, &ui);
    CQrOdbcChooserEntry entry(odbc);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 0);
    const int result = Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        // The one source opens at once, through the login.
        EXPECT_EQ(ui.logins, 1);
        ASSERT_EQ(d.Model().ListMode(), QrNodeTable);
        ASSERT_EQ(d.GetList()->GetColumnCount(), 2);
        wxListItem column;
        d.GetList()->GetColumn(1, column);
        EXPECT_EQ(column.GetText(), "Schema/Owner");
        const long pets = Find(d.GetList(), "pets");
        ASSERT_NE(pets, -1);
        EXPECT_EQ(d.GetList()->GetItemText(pets, 1), "public");
        Select(d.GetList(), pets);
        Shot(&d, "chooser_postgres_tables");
        EXPECT_TRUE(d.OnOpen());
    });
    ASSERT_EQ(result, wxID_OK);
    std::unique_ptr<CQrChooserModel> choice = dialog.ReleaseModel();
    EXPECT_EQ(choice->m_chosenTables, std::vector<std::string>{"pets :: [public]"});
    std::unique_ptr<CSqlRelatedTableList> tables = choice->GetSelectedTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->GetTable(0)->GetFieldCount(), 3);
}

TEST_F(OpenDataDialog, OpenWithoutAChoiceBeepsAndStaysAndASourceLineOpensIntoItsTables) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE T(a integer)"});
    NoUi ui;
    COrvODBCSourcesInput odbc(&ui);
    CQrOdbcChooserEntry entry(odbc);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 338);
    Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        // No source connected: the data sources are listed, nothing may be opened.
        EXPECT_EQ(d.Model().ListMode(), QrNodeDataSource);
        EXPECT_EQ(d.FindWindow(CQrOpenOdbcDialog32::kFindLabel)->GetLabel(), "&Find Data Source:");
        EXPECT_NE(Find(d.GetList(), "lite"), -1);
        std::unique_ptr<wxMenu> menu = d.MakeViewMenu();
        EXPECT_FALSE(menu->IsEnabled(QrMenuItemId(kQrCmdSelectAll)));
        EXPECT_FALSE(d.OnOpen());
        EXPECT_TRUE(d.IsModal());
        Shot(&d, "chooser_odbc_sources");
        // Help goes to the context the caller gave.
        d.ShowHelpTopic();
        ASSERT_FALSE(help.requests.empty());
        EXPECT_EQ(help.requests.back().id, 338);
        // A data-source line opened with a double click lists its tables.
        wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, d.GetList()->GetId());
        activate.m_itemIndex = Find(d.GetList(), "lite");
        activate.SetEventObject(d.GetList());
        d.GetList()->GetEventHandler()->ProcessEvent(activate);
        EXPECT_EQ(d.Model().ListMode(), QrNodeTable);
        EXPECT_EQ(Column(d.GetList(), 0), std::vector<std::string>{"T"});
        EXPECT_FALSE(d.OnOpen());  // no table selected
    });
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(OpenDataDialog, ASourceThatRefusesIsToldAndStaysUnopened) {
    NoUi ui;
    COrvODBCSourcesInput odbc({"no such source"}, &ui);
    CQrOdbcChooserEntry entry(odbc);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 0);
    Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        // The one source is opened at once: the driver manager's refusal is shown, the source keeps its
        // placeholder so that it may be opened again, and Open has nothing to open.
        EXPECT_EQ(sink.Boxes().size(), 1u);
        COrvTreeCtrlNode* source = d.Model().Tree().Root()->FirstChild();
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->FirstChildIsPlaceholder());
        EXPECT_FALSE(d.OnOpen());
        EXPECT_TRUE(d.IsModal());
    });
}

TEST_F(OpenDataDialog, AnAccessFileListsItsTablesAndQueries) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COrvDaoSourcesInput dao({nwind.string()});
    CQrDaoChooserEntry entry(dao);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 337);
    const int result = Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        EXPECT_EQ(d.GetTitle(), "MS Access Data Sources");
        // The one source is opened at once.
        EXPECT_EQ(d.Model().ListMode(), QrNodeTable);
        const std::vector<std::string> names = Column(d.GetList(), 0);
        EXPECT_NE(std::find(names.begin(), names.end(), "Orders"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "Customers"), names.end());
        bool query = false;
        for (const QrChooserLine& line : d.Model().Lines()) query |= line.node->GetNodeKind() == QrNodeQuery;
        EXPECT_TRUE(query);
        // "Expand All" fills every table with its fields.
        d.OnCommandId(kQrCmdExpandAll);
        for (const auto& node : d.Model().Tree().Root()->FirstChild()->Children()) {
            if (node->GetNodeKind() != QrNodeTable) continue;
            ASSERT_TRUE(node->HasChildren()) << node->m_strCaption;
            EXPECT_FALSE(node->FirstChild()->IsPlaceholder()) << node->m_strCaption;
        }
        Select(d.GetList(), Find(d.GetList(), "Orders"));
        Shot(&d, "chooser_access_tables");
        EXPECT_TRUE(d.OnOpen());
    });
    ASSERT_EQ(result, wxID_OK);
    std::unique_ptr<CQrChooserModel> choice = dialog.ReleaseModel();
    EXPECT_EQ(choice->m_chosenTables, std::vector<std::string>{"Orders"});
    std::unique_ptr<CSqlRelatedTableList> tables = choice->GetSelectedTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(tables->GetTable(0)->HasField("OrderID"));
}

TEST_F(OpenDataDialog, AWorkbookThroughTheProviderLayerListsItsSheets) {
    const std::string path = (scratch.path() / "book.xlsx").string();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Staff");
    worksheet_write_string(sheet, 0, 0, "Name", nullptr);
    worksheet_write_string(sheet, 1, 0, "Ann", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    COleDbSourcesInput provider;
    ASSERT_TRUE(provider.OpenDataSourceString(QrWorkbookInitString(path))) << provider.GetLastError();
    CQrOleDbChooserEntry entry(provider);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 336);
    Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        EXPECT_EQ(d.GetTitle(), "OLE DB Data Sources");
        EXPECT_EQ(Column(d.GetList(), 0), std::vector<std::string>{"Staff$"});
        Shot(&d, "chooser_workbook_sheets");
    });
}

// The mouse over a line shows its full text as the tool tip; the size grip sits in the lower-right corner,
// a drag on it resizes the dialog, and it is hidden while the list is narrower than at the start.
TEST_F(OpenDataDialog, TheListTipsItsCellsAndTheSizeGripResizesTheDialog) {
    const std::string longName = "Quarterly_Orders_Of_The_Northern_Region_Warehouses_Since_Opening";
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE " + longName + "(Id integer)", "CREATE TABLE T(a integer)"});
    NoUi ui;
    COrvODBCSourcesInput odbc(&ui);
    const auto& names = odbc.GetSourceNames();
    const auto at = std::find(names.begin(), names.end(), "lite");
    ASSERT_NE(at, names.end());
    ASSERT_TRUE(odbc.ConnectAgain(static_cast<int>(at - names.begin()))) << odbc.GetLastError();
    CQrOdbcChooserEntry entry(odbc);
    CQrOpenOdbcDialog32 dialog(entry, nullptr, 0);
    Run(dialog, [&](CQrOpenOdbcDialog32& d) {
        d.Raise();
        qrtest::PumpEvents(100);
        COrvODBCListCtrl* list = d.GetList();
        const long line = Find(list, longName);
        ASSERT_GE(line, 0);
        wxRect cell;
        ASSERT_TRUE(list->GetSubItemRect(line, 0, cell));
        wxWindow* lines = list->LinesWindow();
        wxUIActionSimulator sim;
        // The cell's rectangle is in the list's coordinates (below its header).
        sim.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(20, cell.height / 2)));
        qrtest::PumpUntil([&] { return lines->GetToolTipText().utf8_string() == longName; });
        EXPECT_EQ(lines->GetToolTipText().utf8_string(), longName);
        // Off the lines: no tip.
        sim.MouseMove(lines->ClientToScreen(wxPoint(20, lines->GetClientSize().y - 3)));
        qrtest::PumpUntil([&] { return lines->GetToolTipText().empty(); });
        EXPECT_TRUE(lines->GetToolTipText().empty());

        wxWindow* grip = d.FindWindow(CQrOpenOdbcDialog32::kSizeGrip);
        ASSERT_NE(grip, nullptr);
        EXPECT_TRUE(grip->IsShown());
        EXPECT_EQ(grip->GetPosition() + grip->GetSize(), wxPoint(d.GetClientSize().x, d.GetClientSize().y));
        const wxSize before = d.GetSize();
        const int listBefore = list->GetSize().x;
        const wxPoint start = grip->ClientToScreen(wxPoint(grip->GetSize().x / 2, grip->GetSize().y / 2));
        // Each step waits for the dialog to take it.
        sim.MouseMove(start);
        qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == start; });
        sim.MouseDown();
        qrtest::PumpUntil([&] { return grip->HasCapture(); });
        sim.MouseMove(start + wxPoint(60, 40));
        qrtest::PumpUntil([&] { return d.GetSize() == before + wxSize(60, 40); });
        sim.MouseMove(start + wxPoint(120, 80));
        qrtest::PumpUntil([&] { return d.GetSize() == before + wxSize(120, 80); });
        sim.MouseUp();
        qrtest::PumpUntil([&] { return !grip->HasCapture(); });
        EXPECT_EQ(d.GetSize(), before + wxSize(120, 80));
        EXPECT_GT(list->GetSize().x, listBefore);
        EXPECT_EQ(grip->GetPosition() + grip->GetSize(), wxPoint(d.GetClientSize().x, d.GetClientSize().y));
        EXPECT_TRUE(grip->IsShown());
        Shot(&d, "chooser_size_grip");

        // Narrower than at the start (a smaller display zoom): the grip hides.
        d.SetMinSize(wxDefaultSize);
        d.SetSize(before - wxSize(80, 0));
        qrtest::PumpUntil([&] { return list->GetSize().x < listBefore && !grip->IsShown(); });
        EXPECT_LT(list->GetSize().x, listBefore);
        EXPECT_FALSE(grip->IsShown());
    });
}

// The dialog ended while the size grip is held: the grip gives the mouse capture back, and the pointer's
// release afterwards reaches no window of it.
TEST_F(OpenDataDialog, ADialogClosedDuringAGripDragGivesTheMouseBack) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE T(a integer)"});
    NoUi ui;
    COrvODBCSourcesInput odbc(&ui);
    CQrOdbcChooserEntry entry(odbc);
    wxUIActionSimulator sim;
    {
        CQrOpenOdbcDialog32 dialog(entry, nullptr, 0);
        const int result = Run(dialog, [&](CQrOpenOdbcDialog32& d) {
            d.Raise();
            wxWindow* grip = d.FindWindow(CQrOpenOdbcDialog32::kSizeGrip);
            ASSERT_NE(grip, nullptr);
            const wxPoint at = grip->ClientToScreen(wxPoint(grip->GetSize().x / 2, grip->GetSize().y / 2));
            sim.MouseMove(at);
            qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == at; });
            sim.MouseDown();
            ASSERT_TRUE(qrtest::PumpUntil([&] { return grip->HasCapture(); }));
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
    sim.MouseUp();
    qrtest::PumpEvents(50);
}

}  // namespace
