// The provider recordset: the SELECT text of a join model, the moves with their position and record-count
// corrections, and a worksheet as a row source.
#include "database/oledb/oledb_recordset.h"

#include <gtest/gtest.h>

#include "database/db_column.h"
#include "join/related_tables.h"

namespace {

// Orders (OrderID, CustID joined to Customers.CustID) and Customers (CustID, Name).
std::unique_ptr<CSqlRelatedTableList> OrdersAndCustomers() {
    auto list = std::make_unique<CSqlRelatedTableList>("src");
    CSqlRelatedTable* o = list->AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
    CSqlRelatedTable* c = list->AddTable(std::make_unique<CSqlRelatedTable>("Customers"));
    o->AddField("OrderID", 4);
    CSqlRelatedField* from = o->AddField("CustID", 4);
    CSqlRelatedField* to = c->AddField("CustID", 4);
    c->AddField("Name", 12);
    CSqlRelatedTableList::Join(*from, *to);
    return list;
}

TEST(OleDbBuildSelect, JoinedTablesSchemasAndColumnBuffer) {
    const std::unique_ptr<CSqlRelatedTableList> model = OrdersAndCustomers();
    CSqlRelatedTableList& list = *model;
    std::string buffer;
    EXPECT_EQ(QrOleDbBuildSelect(list, "[", "]", buffer, true),
              "SELECT [Orders].[OrderID],[Customers].[CustID],[Customers].[Name] FROM [Orders],[Customers] "
              "WHERE [Orders].[CustID] = [Customers].[CustID]");
    EXPECT_EQ(buffer,
              "SELECT COUNT(*) FROM [Orders],[Customers] WHERE [Orders].[CustID] = [Customers].[CustID]");
    EXPECT_EQ(list.m_strQuotePrefix, "[");
    EXPECT_EQ(list.m_strQuoteSuffix, "]");

    // A column named with a "." is one name; a table's name and its field's are two.
    buffer = "a.b";
    QrOleDbBuildSelect(list, "[", "]", buffer, true);
    EXPECT_EQ(buffer.substr(0, 25), "SELECT [a.b] FROM [Orders");
    buffer = "Orders.OrderID";
    QrOleDbBuildSelect(list, "[", "]", buffer, true);
    EXPECT_EQ(buffer.substr(0, 38), "SELECT [Orders].[OrderID] FROM [Orders");
    EXPECT_EQ(QrOleDbQuoteColumn(list, "Orders.Name", "`", "`"), "`Orders.Name`");  // Orders has no Name
    EXPECT_EQ(QrOleDbQuoteColumn(list, "x;y", "`", "`"), "\"x;y\"");
    EXPECT_EQ(QrOleDbQuoteColumn(list, "say \"hi\"", "\"", "\""), "\"say \"\"hi\"\"\"");
    buffer = "a.b";
    QrOleDbBuildSelect(list, "[", "]", buffer, false);
    EXPECT_EQ(buffer.substr(0, 20), "SELECT a.b FROM [Ord");

    CSqlRelatedTableList sheet("src");
    sheet.AddTable(std::make_unique<CSqlRelatedTable>("Sheet1 :: dbo"))->AddField("col", 12);
    buffer.clear();
    EXPECT_EQ(QrOleDbBuildSelect(sheet, "[", "]", buffer, true),
              "SELECT [dbo].[Sheet1].[col] FROM [dbo].[Sheet1]");
    // A field named with its table (another table has a field of its name) is the select list's column.
    EXPECT_EQ(QrOleDbQuoteColumn(sheet, "Sheet1 :: dbo.col", "\"", "\""), "\"dbo\".\"Sheet1\".\"col\"");

    CSqlRelatedTableList csv("src");
    csv.AddTable(std::make_unique<CSqlRelatedTable>("data.csv"))->AddField("x", 12);
    csv.AddTable(std::make_unique<CSqlRelatedTable>("t"))->AddField("y", 12);
    EXPECT_EQ(QrOleDbBuildSelect(csv, "`", "`", buffer, true),
              "SELECT `data#csv`.`x`,`t`.`y` FROM `data.csv`,`t`");

    CSqlRelatedTableList none("src");
    buffer = "keep";
    EXPECT_EQ(QrOleDbBuildSelect(none, "[", "]", buffer, true), "");
    EXPECT_EQ(buffer, "keep");
}

TEST(OleDbBuildSelect, QuotesAreDoubledAndMissingPartnersLeaveNoAnd) {
    CSqlRelatedTableList list("src");
    CSqlRelatedTable* t = list.AddTable(std::make_unique<CSqlRelatedTable>("t"));
    t->AddField("we]ird", 12);
    CSqlRelatedField* a = t->AddField("a", 4);
    CSqlRelatedTable* u = list.AddTable(std::make_unique<CSqlRelatedTable>("u"));
    CSqlRelatedField* b = u->AddField("b", 4);
    CSqlRelatedField ghost("g", "gone", 4);  // its table is not in the model
    CSqlRelatedTableList::Join(*a, ghost);
    CSqlRelatedTableList::Join(*a, *b);
    std::string buffer;
    EXPECT_EQ(QrOleDbBuildSelect(list, "[", "]", buffer, true),
              "SELECT [t].[we]]ird],[u].[b] FROM [t],[u] WHERE [t].[a] = [u].[b]");
    // Without quote characters a name that would change the statement is refused.
    CSqlRelatedTableList bad("src");
    bad.AddTable(std::make_unique<CSqlRelatedTable>("t"))->AddField("x;DROP TABLE t", 12);
    EXPECT_THROW(QrOleDbBuildSelect(bad, "", "", buffer, true), CDBException);
}

// A SQLite source's reading SELECT takes the double and single columns through the item that gives all
// their digits, named as the field; other columns, the count and a column named with ";" (in double quotes)
// stay as they stand.
TEST(OleDbBuildSelect, ASqliteSourceTakesItsFloatingColumnsWhole) {
    CSqlRelatedTableList list("src");
    CSqlRelatedTable* t = list.AddTable(std::make_unique<CSqlRelatedTable>("t"));
    t->AddField("d", QrCategoryDouble);
    t->AddField("s", QrCategoryFloat);
    t->AddField("n", QrCategoryLong);
    t->AddField("c", QrCategoryText);
    t->AddField("x;y", QrCategoryDouble);
    std::string buffer, readingBuffer;
    const std::string plain = QrOleDbBuildSelect(list, "`", "`", buffer, true);
    EXPECT_EQ(plain, "SELECT `d`,`s`,`n`,`c`,\"x;y\" FROM `t`");
    const auto item = [](const std::string& c) {
        return "CASE WHEN typeof(" + c + ") = typeof(1) THEN " + c + " WHEN typeof(" + c +
               ") = typeof(0.5) AND " + c + " - " + c + " = 0 THEN printf(char(37,33,46,49,56,103)," + c +
               ") END AS " + c;
    };
    EXPECT_EQ(QrOleDbBuildSelect(list, "`", "`", readingBuffer, true, true),
              "SELECT " + item("`d`") + "," + item("`s`") + ",`n`,`c`,\"x;y\" FROM `t`");
    EXPECT_EQ(readingBuffer, buffer);
}

// A row source over a list of numbers (one column).
class VectorRows : public QrOleDbRowSource {
public:
    explicit VectorRows(std::vector<double> rows) : m_rows(std::move(rows)) {}
    void Restart() override { m_next = 0; }
    bool Fetch() override { return m_next < m_rows.size() ? (m_cur = m_next++, true) : false; }
    size_t GetColumnCount() const override { return 1; }
    bool IsNull(size_t) const override { return false; }
    std::string GetText(size_t) const override { return std::to_string(m_rows[m_cur]); }
    double GetNumber(size_t) const override { return m_rows[m_cur]; }

private:
    std::vector<double> m_rows;
    size_t m_next = 0, m_cur = 0;
};

std::unique_ptr<COleDbRecordset> Recordset(std::vector<double> rows, int32_t counted) {
    auto rs = std::make_unique<COleDbRecordset>(std::make_unique<VectorRows>(std::move(rows)));
    rs->SetRecordCount(counted);
    return rs;
}

TEST(OleDbRecordset, MovesCorrectTheRecordCount) {
    // Three rows counted as five: the fourth MoveNext ends the rows and lowers the count to 3.
    const auto owner = Recordset({10, 20, 30}, 5);
    COleDbRecordset& rs = *owner;
    EXPECT_TRUE(rs.IsBOF());
    for (int i = 1; i <= 3; ++i) {
        rs.MoveNext();
        EXPECT_EQ(rs.GetPosition(), i);
        EXPECT_EQ(rs.Rows().GetNumber(0), 10.0 * i);
    }
    EXPECT_FALSE(rs.IsEOF());
    rs.MoveNext();
    EXPECT_EQ(rs.GetRecordCount(), 3);
    EXPECT_TRUE(rs.IsEOF());

    // Rows beyond the counted value raise the count as they come.
    const auto moreOwner = Recordset({1, 2, 3}, 1);
    COleDbRecordset& more = *moreOwner;
    more.MoveFirst();
    EXPECT_EQ(more.GetRecordCount(), 2);
    more.MoveNext();
    more.MoveNext();
    EXPECT_EQ(more.GetPosition(), 3);
    EXPECT_EQ(more.GetRecordCount(), 3);
    more.MoveTo(2);
    EXPECT_EQ(more.GetPosition(), 2);
    EXPECT_EQ(more.Rows().GetNumber(0), 2);
    more.MovePrev();
    EXPECT_EQ(more.GetPosition(), 1);
    EXPECT_EQ(more.Rows().GetNumber(0), 1);
    more.MoveTo(3);
    EXPECT_EQ(more.Rows().GetNumber(0), 3);
    more.MoveLast();
    EXPECT_EQ(more.GetPosition(), more.GetRecordCount());
    EXPECT_EQ(more.Rows().GetNumber(0), 3);

    // An empty rowset: MoveFirst puts the position at 2; the count drops to 1 only from above 1.
    struct Case {
        int32_t counted, count;
    };
    for (const Case c : {Case{5, 1}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.counted);
        const auto emptyOwner = Recordset({}, c.counted);
        COleDbRecordset& empty = *emptyOwner;
        empty.MoveFirst();
        EXPECT_EQ(empty.GetPosition(), 2);
        EXPECT_EQ(empty.GetRecordCount(), c.count);
        EXPECT_TRUE(empty.IsEOF());
    }
}

TEST(OleDbRecordset, CountsAndReadsAWorksheet) {
    VectorRows counted({42});
    EXPECT_EQ(COleDbRecordset::CountRecords(counted), 42);
    VectorRows nothing({});
    EXPECT_EQ(COleDbRecordset::CountRecords(nothing), 0);

    qrsheet::Sheet sheet;
    sheet.m_name = "S";
    auto text = [](const char* t) {
        qrsheet::Cell c;
        c.m_kind = qrsheet::CellKind::Text;
        c.m_text = t;
        return c;
    };
    qrsheet::Cell num;
    num.m_kind = qrsheet::CellKind::Number;
    num.m_number = 7;
    sheet.m_rows = {{0, {{0, text("a")}, {1, text("b")}}}, {1, {{1, num}}}, {2, {{0, text("x")}}}};
    COleDbRecordset rs(std::make_unique<QrSheetRowSource>(sheet));
    rs.SetRecordCount(2);
    rs.MoveFirst();
    EXPECT_TRUE(rs.IsNull(0));
    EXPECT_FALSE(rs.IsNull(1));
    EXPECT_EQ(rs.Rows().GetNumber(1), 7);
    rs.MoveNext();
    EXPECT_EQ(rs.Rows().GetText(0), "x");
    EXPECT_TRUE(rs.IsNull(1));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

}  // namespace
