// Window tests of the "Database Relationships" sheet: on nwind.mdb three tables chosen in the chooser, a
// field dragged onto another table's field, the Text View listing that join and detecting the declared
// ones, and the joined SELECT run on the SQLite bridge; on a model without a source, the OK question about
// unjoined tables, the remembered tab, the "Tables" dialog's question and the full-screen designer.
// Screenshots go to build/screenshots.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/ui_services.h"
#include "database/access/dao_database.h"
#include "database/access/dao_related_tables.h"
#include "database/chooser_entries.h"
#include "database/jet/jet_bridge.h"
#include "inputui/ui/connection_ui_wx.h"
#include "inputui/ui/open_data_dlg.h"
#include "inputui/ui/relations_designer_wx.h"
#include "inputui/ui/database_relationships_sheet.h"
#include "inputui/ui/tables_dialog.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace {

// A model whose source lists a fixed set of tables, each with an ID and a Name field.
class ListedTables : public CSqlRelatedTableList {
public:
    explicit ListedTables(std::vector<std::string> names) : m_names(std::move(names)) {}
    void ListTables(std::vector<std::string>& names) override { names = m_names; }
    bool AddTable(const std::string& name) override {
        auto* table = CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>(name));
        table->AddField("ID", 4);
        table->AddField("Name", 12);
        return true;
    }
    using CSqlRelatedTableList::AddTable;

private:
    std::vector<std::string> m_names;
};

std::vector<std::string> Items(const wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

class RelationsSheet : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        QrEnvironment::Process().profile.Set(&profile);
        QrEnvironment::Process().messages.Set(&sink);
        QrRememberedTablePositions().clear();
    }
    void TearDown() override {
        qrtest::Answer(QrUiServices::Process().connectionDialog, nullptr);
        QrEnvironment::Process().messages.Set(nullptr);
        QrEnvironment::Process().profile.Set(nullptr);
        GuiTest::TearDown();
    }

    // Shows a dialog modally and runs the script inside it once it shows; the dialog's result.
    template <class D>
    static int Run(D& dialog, const std::function<void(D&)>& script) {
        dialog.CallAfter([&dialog, script] {
            qrtest::PumpEvents(80);
            script(dialog);
            if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
        });
        return dialog.ShowModal();
    }
    static void Shot(wxWindow* window, const std::string& name) {
        window->Raise();
        qrtest::PumpEvents(150);
        EXPECT_TRUE(SaveWindowShot(window, ScreenshotPath(name)));
    }
    // Selects a list box entry by its text and sends the selection event, as a click does.
    static void Pick(wxListBox* list, const std::string& text) {
        const int i = list->FindString(wxString::FromUTF8(text), true);
        ASSERT_NE(i, wxNOT_FOUND) << text;
        list->SetSelection(i);
    }

    RecordingMessageSink sink;
};

TEST_F(RelationsSheet, NwindTablesChosenInTheChooserAreJoinedByDragAndByTheDeclaredRelationships) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COrvDaoSourcesInput dao({nwind.string()});
    CQrDaoChooserEntry entry(dao);
    CQrOpenOdbcDialog32 chooser(entry, nullptr, 337);
    const int chosen = Run<CQrOpenOdbcDialog32>(chooser, [](CQrOpenOdbcDialog32& d) {
        wxListCtrl* list = d.GetList();
        for (const char* name : {"Orders", "Customers", "Employees"}) {
            const long item = list->FindItem(-1, name);
            ASSERT_NE(item, -1) << name;
            list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        EXPECT_TRUE(d.OnOpen());
    });
    ASSERT_EQ(chosen, wxID_OK);
    std::unique_ptr<CSqlRelatedTableList> model = chooser.ReleaseModel()->GetSelectedTables();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetTableCount(), 3);

    CQrRelationsSheet sheet(nullptr, *model, CQrRelationsSheet::kGraphicalPage);
    sheet.SetSize(900, 650);
    const int result = Run<CQrRelationsSheet>(sheet, [&](CQrRelationsSheet& s) {
        s.ShowPage(CQrRelationsSheet::kGraphicalPage);
        CQrRelationsDesigner* designer = s.GraphicalPage()->Designer();
        // The page makes its table windows once it has its size.
        qrtest::PumpUntil([&] { return designer->TableWindows().size() == 3u; });
        ASSERT_EQ(designer->TableWindows().size(), 3u);
        for (const char* name : {"Orders", "Customers", "Employees"})
            EXPECT_NE(designer->FindTableWindow(name), nullptr) << name;
        const CQrRelationsTableWnd* orders = designer->FindTableWindow("Orders");
        const CQrRelationsTableWnd* employees = designer->FindTableWindow("Employees");
        // The drop: Orders.EmployeeID onto Employees.EmployeeID; the same pair again is refused.
        ASSERT_TRUE(designer->DropField(orders, orders->FindRow("EmployeeID"), employees,
                                        employees->FindRow("EmployeeID")));
        EXPECT_FALSE(designer->DropField(employees, employees->FindRow("EmployeeID"), orders,
                                         orders->FindRow("EmployeeID")));
        // Its connector is drawn between the two windows and a click on it selects it.
        QrConnector c;
        ASSERT_TRUE(designer->ConnectorOf(0, c));
        designer->Refresh();
        qrtest::PumpEvents(80);
        designer->ClickAt(wxPoint(c.stub1.x, c.stub1.y + 4));
        EXPECT_EQ(designer->Selected(), 0);
        Shot(&s, "relations_designer");

        s.ShowPage(CQrRelationsSheet::kTextPage);
        qrtest::PumpEvents(50);
        CQrRelationsTextPage* text = s.TextPage();
        EXPECT_EQ(Items(text->Joins()),
                  std::vector<std::string>{"Orders.EmployeeID --> Employees.EmployeeID"});
        text->OnButton(CQrRelationsTextPage::kAutodetect);
        const std::vector<std::string> joins = Items(text->Joins());
        EXPECT_EQ(joins.front(), "Orders.EmployeeID --> Employees.EmployeeID");
        EXPECT_TRUE(Has(joins, "Customers.CustomerID --> Orders.CustomerID")) << joins.size();
        // In the lists: the primary table's fields, then those a chosen field may join.
        Pick(text->PrimaryTable(), "Orders");
        text->OnPrimaryTable();
        EXPECT_TRUE(Has(Items(text->PrimaryField()), "OrderID"));
        Shot(&s, "relations_text_view");
        EXPECT_TRUE(s.OnOk());
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_TRUE(sink.Boxes().empty());
    EXPECT_EQ(profile.GetProfileInt("Relations", "Page", -1), CQrRelationsSheet::kTextPage);
    EXPECT_FALSE(model->HasUnjoinedTable());

    // The joined SELECT runs on the SQLite bridge: every order with its customer and its employee.
    auto* access = dynamic_cast<CDaoRelatedTableList*>(model.get());
    ASSERT_NE(access, nullptr);
    const std::string select = access->BuildJoinQuery(nullptr);
    EXPECT_NE(select.find("[Orders].[EmployeeID] = [Employees].[EmployeeID]"), std::string::npos) << select;
    jet::JetSqlResult rows(*access->Database().Jet(), select);
    EXPECT_EQ(rows.RowCount(), 830u);
}

TEST_F(RelationsSheet, OkWithAnUnjoinedTableAsksAndNoKeepsTheSheetOnItsTab) {
    ListedTables model({"T1", "T2", "T3"});
    ASSERT_TRUE(model.SetSelectedTables({"T1", "T2", "T3"}));
    CSqlRelatedTableList::Join(*model.GetTable(0)->GetField(0), *model.GetTable(1)->GetField(0));
    profile.WriteProfileInt("Relations", "Page", CQrRelationsSheet::kTextPage);
    CQrRelationsSheet sheet(nullptr, model);
    const int result = Run<CQrRelationsSheet>(sheet, [&](CQrRelationsSheet& s) {
        // The remembered tab comes first.
        EXPECT_EQ(s.CurrentPage(), CQrRelationsSheet::kTextPage);
        EXPECT_EQ(Items(s.TextPage()->Joins()), std::vector<std::string>{"T1.ID --> T2.ID"});
        sink.QueueAnswers({IDNO});
        EXPECT_FALSE(s.OnOk());
        ASSERT_EQ(sink.Boxes().size(), 1u);
        EXPECT_EQ(sink.Boxes()[0].text,
                  "Some of the selected tables are not joined.\nThis may cause an unwanted increase in the "
                  "number of records.\nContinue?");
        EXPECT_TRUE(s.IsModal());
        EXPECT_EQ(s.CurrentPage(), CQrRelationsSheet::kTextPage);
        // After one join between T1 and T2 no other pair of their fields can be added.
        Pick(s.TextPage()->PrimaryTable(), "T2");
        s.TextPage()->OnPrimaryTable();
        EXPECT_EQ(Items(s.TextPage()->RelatedTable()), (std::vector<std::string>{"T1", "T3"}));
        Pick(s.TextPage()->PrimaryField(), "Name");
        s.TextPage()->OnPrimaryField();
        Pick(s.TextPage()->RelatedTable(), "T1");
        s.TextPage()->OnRelatedTable();
        EXPECT_EQ(Items(s.TextPage()->RelatedField()), std::vector<std::string>{"Name"});
        Pick(s.TextPage()->RelatedField(), "Name");
        s.TextPage()->OnRelatedField();
        EXPECT_FALSE(s.TextPage()->AddButton()->IsEnabled());
        // T3 can be joined: then OK closes without asking.
        Pick(s.TextPage()->RelatedTable(), "T3");
        s.TextPage()->OnRelatedTable();
        Pick(s.TextPage()->RelatedField(), "Name");
        s.TextPage()->OnRelatedField();
        EXPECT_TRUE(s.TextPage()->AddButton()->IsEnabled());
        s.TextPage()->OnButton(CQrRelationsTextPage::kAddJoin);
        EXPECT_EQ(Items(s.TextPage()->Joins()),
                  (std::vector<std::string>{"T1.ID --> T2.ID", "T2.Name --> T3.Name"}));
        s.ShowPage(CQrRelationsSheet::kGraphicalPage);
        EXPECT_TRUE(s.OnOk());
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(profile.GetProfileInt("Relations", "Page", -1), CQrRelationsSheet::kGraphicalPage);
}

TEST_F(RelationsSheet, TablesDialogAsksBeforeAJoinedTableLeavesAndTheDesignerFollowsTheChoice) {
    ListedTables model({"A", "B", "C", "D"});
    ASSERT_TRUE(model.SetSelectedTables({"A", "B", "C"}));
    CSqlRelatedTableList::Join(*model.GetTable(0)->GetField(0), *model.GetTable(1)->GetField(0));
    CQrAddTablesDialog dialog(nullptr, model);
    const int result = Run<CQrAddTablesDialog>(dialog, [&](CQrAddTablesDialog& d) {
        EXPECT_EQ(Items(d.NotSelectedList()), std::vector<std::string>{"D"});
        EXPECT_EQ(Items(d.SelectedList()), (std::vector<std::string>{"A", "B", "C"}));
        // C leaves without a question; B, the related side of A's join, asks; No keeps the dialog.
        d.SelectedList()->SetSelection(2);
        d.MoveSelected(false);
        d.SelectedList()->DeselectAll();
        d.SelectedList()->SetSelection(1);
        d.MoveSelected(false);
        EXPECT_EQ(Items(d.NotSelectedList()), (std::vector<std::string>{"B", "C", "D"}));
        sink.QueueAnswers({IDNO});
        EXPECT_FALSE(d.OnOk());
        ASSERT_EQ(sink.Boxes().size(), 1u);
        EXPECT_EQ(sink.Boxes()[0].text, "Some of the joins will be deleted \nDo you want to continue?\n");
        Shot(&d, "relations_tables_dialog");
        sink.QueueAnswers({IDYES});
        EXPECT_TRUE(d.OnOk());
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.Chosen(), std::vector<std::string>{"A"});
}

TEST_F(RelationsSheet, FullScreenReturnsItsJoinsToThePagesDesigner) {
    ListedTables model({"T1", "T2"});
    ASSERT_TRUE(model.SetSelectedTables({"T1", "T2"}));
    CQrRelationsSheet sheet(nullptr, model, CQrRelationsSheet::kGraphicalPage);
    const int result = Run<CQrRelationsSheet>(sheet, [&](CQrRelationsSheet& s) {
        s.ShowPage(CQrRelationsSheet::kGraphicalPage);
        CQrRelationsDesigner* designer = s.GraphicalPage()->Designer();
        qrtest::PumpUntil([&] { return designer->TableWindows().size() == 2u; });
        ASSERT_EQ(designer->TableWindows().size(), 2u);
        // Delete with nothing selected tells so.
        designer->DeleteSelectedRelation();
        ASSERT_EQ(sink.Boxes().size(), 1u);
        EXPECT_EQ(sink.Boxes()[0].text, "No Relationship Selected");
        qrtest::Answer(QrUiServices::Process().connectionDialog, [](wxDialog& dialog) {
            auto* full = dynamic_cast<CQrFullScreenRelations*>(&dialog);
            if (!full) return dialog.ShowModal();
            return Run<CQrFullScreenRelations>(*full, [](CQrFullScreenRelations& f) {
                CQrRelationsDesigner* d = f.Designer();
                EXPECT_TRUE(d->IsFullScreen());
                ASSERT_EQ(d->TableWindows().size(), 2u);
                const CQrRelationsTableWnd* t1 = d->FindTableWindow("T1");
                const CQrRelationsTableWnd* t2 = d->FindTableWindow("T2");
                EXPECT_TRUE(d->DropField(t1, 1, t2, 1));
                qrtest::PumpEvents(50);
                Shot(&f, "relations_full_screen");
                f.OnMenu(CQrFullScreenRelations::kReturn);
            });
        });
        s.GraphicalPage()->OnButton(CQrRelationsGraphicalPage::kFullScreen);
        qrtest::Answer(QrUiServices::Process().connectionDialog, nullptr);
        EXPECT_EQ(designer->Index().GetSize(), 1);
        EXPECT_EQ(QrJoinText(model, designer->Index().GetAt(0)), "T1.Name --> T2.Name");
        EXPECT_TRUE(s.OnOk());
    });
    EXPECT_EQ(result, wxID_OK);
    ASSERT_EQ(model.BuildIndex().size(), 1u);
}

// A table window's edges are a sizing frame: dragging the lower-right corner makes it larger, dragging the
// left edge moves that edge alone, and the window never shrinks below its title and one row.
TEST_F(RelationsSheet, TableWindowsAreResizedByDraggingTheirEdges) {
    ListedTables model({"T1", "T2"});
    ASSERT_TRUE(model.SetSelectedTables({"T1", "T2"}));
    CQrRelationsSheet sheet(nullptr, model, CQrRelationsSheet::kGraphicalPage);
    Run<CQrRelationsSheet>(sheet, [&](CQrRelationsSheet& s) {
        s.ShowPage(CQrRelationsSheet::kGraphicalPage);
        s.Raise();
        CQrRelationsDesigner* designer = s.GraphicalPage()->Designer();
        // The table windows are made, then shown on the screen, before the pointer goes to them.
        qrtest::PumpUntil([&] {
            const CQrRelationsTableWnd* t1 = designer->FindTableWindow("T1");
            return t1 && t1->IsShownOnScreen();
        });
        qrtest::PumpEvents(100);
        auto* table = const_cast<CQrRelationsTableWnd*>(designer->FindTableWindow("T1"));
        ASSERT_NE(table, nullptr);
        wxUIActionSimulator sim;
        // Each step waits for the window to take it; the drag ends once the window has released the mouse.
        const auto drag = [&](const wxPoint& from, const wxPoint& by) {
            sim.MouseMove(from);
            qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == from; });
            qrtest::PumpEvents(50);
            sim.MouseDown();
            qrtest::PumpUntil([&] { return table->HasCapture(); });
            sim.MouseMove(from + wxPoint(by.x / 2, by.y / 2));
            qrtest::PumpEvents(50);
            sim.MouseMove(from + by);
            qrtest::PumpEvents(50);
            sim.MouseUp();
            qrtest::PumpUntil([&] { return !table->HasCapture(); });
            qrtest::PumpEvents(50);
        };
        const wxRect before = table->GetRect();
        const wxSize client = table->GetClientSize();
        drag(table->ClientToScreen(wxPoint(client.x - 2, client.y - 2)), wxPoint(60, 50));
        EXPECT_EQ(table->GetRect(), wxRect(before.GetPosition(), before.GetSize() + wxSize(60, 50)));
        Shot(&s, "relations_table_resized");

        const wxRect larger = table->GetRect();
        drag(table->ClientToScreen(wxPoint(1, table->GetClientSize().y / 2)), wxPoint(-30, 0));
        EXPECT_EQ(table->GetRect(), wxRect(larger.x - 30, larger.y, larger.width + 30, larger.height));

        // Far smaller than a title and a row: it keeps them.
        drag(table->ClientToScreen(wxPoint(table->GetClientSize().x - 2, table->GetClientSize().y - 2)),
             wxPoint(-400, -400));
        EXPECT_GE(table->GetClientSize().y,
                  CQrRelationsTableWnd::kTitleHeight + CQrRelationsTableWnd::kRowHeight);
        EXPECT_GE(table->GetClientSize().x, 40);
        // A press inside the window away from its edges still moves it by the title.
        const wxPoint at = table->GetPosition();
        drag(table->ClientToScreen(
                 wxPoint(table->GetClientSize().x / 2, CQrRelationsTableWnd::kTitleHeight / 2 + 2)),
             wxPoint(25, 15));
        EXPECT_EQ(table->GetPosition(), at + wxPoint(25, 15));
    });
}

}  // namespace
