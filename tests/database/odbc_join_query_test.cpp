/*
 * Checks the SELECT and COUNT texts that a model of joined tables builds, and how its ODBC form is
 * stored, loaded and run. The first tests work on models filled by hand and need no data source;
 * from the primary-key test on, tables are made in the SQLite file behind the source "lite" and
 * opened through the driver. Those tests write the same file, so each makes its own tables before
 * it opens the source. The quote characters are state of the list: set by hand or by a connection,
 * they must be there before a query text is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/related_tables_odbc.h"
#include "join/related_tables.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/archive_objects.h"

namespace {

// Orders (OrderID, CustID joined to Customers.CustID) and Customers (CustID, Name).
void AddOrdersAndCustomers(CSqlRelatedTableList& list) {
    // The list takes over the table and hands back a plain pointer, which is used here while the
    // list still holds the table. The numbers given to AddField are ODBC type codes: 4 is an
    // integer, 12 a varchar.
    auto* orders = list.AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
    orders->AddField("OrderID", 4);
    auto* custId = orders->AddField("CustID", 4);
    auto* customers = list.AddTable(std::make_unique<CSqlRelatedTable>("Customers"));
    auto* theirs = customers->AddField("CustID", 4);
    customers->AddField("Name", 12);
    // Joining decides two things in the built text: the WHERE condition, and which column of the
    // pair is shown. Just the later table's one is selected, so Customers.CustID appears among the
    // columns and Orders.CustID does not.
    CSqlRelatedTableList::Join(*custId, *theirs);
}

TEST(OdbcJoinQuery, SelectAndCountTexts) {
    CSqlRelatedTableList list;
    std::string untouched = "keep";
    // With no tables the result is an empty text and the string passed in keeps its content, so a
    // caller cannot take the second text as filled without looking at the first.
    EXPECT_EQ(list.BuildJoinQuery(&untouched), "");
    EXPECT_EQ(untouched, "keep");

    AddOrdersAndCustomers(list);
    std::string count;
    EXPECT_EQ(
        list.BuildJoinQuery(&count),
        "SELECT Orders.OrderID,Customers.CustID,Customers.Name FROM Orders,Customers WHERE Orders.CustID = "
        "Customers.CustID");
    EXPECT_EQ(count, "SELECT COUNT(*) FROM Orders,Customers WHERE Orders.CustID = Customers.CustID");
    // The string is input as well as output. Empty on entry, it comes back as a COUNT(*) query;
    // holding "X", it comes back with X as the column list over the same FROM and WHERE.
    std::string columns = "X";
    list.BuildJoinQuery(&columns);
    EXPECT_EQ(columns, "SELECT X FROM Orders,Customers WHERE Orders.CustID = Customers.CustID");
}

// A SQLite source's reading SELECT takes its FLOAT, REAL and DOUBLE columns through the item that gives all
// their digits, named as the column, in joined tables too; the shown SELECT, the count and the other
// columns stay; a column whose name holds a character the driver scans for is selected as it stands.
TEST(OdbcJoinQuery, TheReadingSelectOfSqliteTakesItsFloatingColumnsWhole) {
    CSqlRelatedTableList list;
    list.m_strQuotePrefix = list.m_strQuoteSuffix = "`";
    auto* t = list.AddTable(std::make_unique<CSqlRelatedTable>("t"));
    auto* id = t->AddField("id", 2);
    t->AddField("x", 8);
    t->AddField("f", 6);
    t->AddField("name", 12);
    // These columns have type 8 like x, so their type alone would have them wrapped. Each name
    // holds one character that keeps its column plain, which is why they look the same in both
    // expected texts below.
    for (const char* odd : {"a'b", "a\"b", "a;b", "a?b", "a{b", "a}b"}) t->AddField(odd, 8);
    auto* u = list.AddTable(std::make_unique<CSqlRelatedTable>("u"));
    auto* theirs = u->AddField("id", 2);
    u->AddField("r", 7);
    CSqlRelatedTableList::Join(*id, *theirs);
    // The expected expression for one column. An integer passes unchanged and a finite real goes
    // through printf. An infinity minus itself is not 0, so it meets neither condition, nor does a
    // text, and a CASE without ELSE then gives NULL. Comparing with typeof(1) and typeof(0.5)
    // names the storage classes without a quoted text in the SELECT.
    const auto item = [](const std::string& c, const std::string& alias) {
        return "CASE WHEN typeof(" + c + ") = typeof(1) THEN " + c + " WHEN typeof(" + c +
               ") = typeof(0.5) AND " + c + " - " + c + " = 0 THEN printf(char(37,33,46,49,56,103)," + c +
               ") END AS " + alias;
    };
    const std::string plain =
        "SELECT "
        "`t`.`x`,`t`.`f`,`t`.`name`,`t`.`a'b`,`t`.`a\"b`,`t`.`a;b`,`t`.`a?b`,`t`.`a{b`,`t`.`a}b`,`u`.`id`,"
        "`u`.`r` FROM `t`,`u` WHERE `t`.`id` = `u`.`id`";
    std::string count;
    EXPECT_EQ(list.BuildReadingQuery(&count), plain);
    // From here only the flag differs from the call above, so the change in the SELECT is due to
    // it. Types 8, 6 and 7 (x, f and r) are wrapped; name, of type 12, is not.
    list.m_bSqliteNumbers = true;
    std::string readingCount;
    EXPECT_EQ(list.BuildReadingQuery(&readingCount),
              "SELECT " + item("`t`.`x`", "`x`") + "," + item("`t`.`f`", "`f`") +
                  ",`t`.`name`,`t`.`a'b`,`t`.`a\"b`,`t`.`a;b`,`t`.`a?b`,`t`.`a{b`,`t`.`a}b`,`u`.`id`," +
                  item("`u`.`r`", "`r`") + " FROM `t`,`u` WHERE `t`.`id` = `u`.`id`");
    // The count must not depend on the flag: it counts records and needs none of the wrapped
    // columns.
    EXPECT_EQ(readingCount, count);
    EXPECT_EQ(list.BuildJoinQuery(nullptr), plain);
    // The flag belongs to the connection, as the quotes do: a copy starts without it.
    const std::unique_ptr<CSqlRelatedTableList> copy = list.Clone();
    // The quotes are set again so that the copy's text can be compared with `plain`; a difference
    // could then come only from the flag.
    copy->m_strQuotePrefix = copy->m_strQuoteSuffix = "`";
    EXPECT_EQ(copy->BuildReadingQuery(nullptr), plain);
}

TEST(OdbcJoinQuery, OwnersPointsAndQuotesInsideNames) {
    CSqlRelatedTableList list;
    list.m_strQuotePrefix = list.m_strQuoteSuffix = "\"";
    // The owner is part of the table's name in the model. "Sales :: [dbo]" is taken apart and each
    // piece quoted by itself, giving "dbo"."Sales" both in FROM and before the columns.
    auto* sales = list.AddTable(std::make_unique<CSqlRelatedTable>("Sales :: [dbo]"));
    auto* id = sales->AddField("ID", 4);
    sales->AddField("Region", 12);
    // A point inside a table name is treated in two ways: FROM keeps "data.txt", while the
    // qualifier before a column reads "data#txt". The quote inside the field name below is
    // doubled, so No"te becomes "No""te".
    auto* data = list.AddTable(std::make_unique<CSqlRelatedTable>("data.txt"));
    auto* dataId = data->AddField("ID", 4);
    data->AddField("No\"te", 12);
    CSqlRelatedTableList::Join(*id, *dataId);
    EXPECT_EQ(list.BuildJoinQuery(nullptr),
              "SELECT \"dbo\".\"Sales\".\"Region\",\"data#txt\".\"ID\",\"data#txt\".\"No\"\"te\" FROM "
              "\"dbo\".\"Sales\",\"data.txt\" WHERE \"dbo\".\"Sales\".\"ID\" = \"data#txt\".\"ID\"");

    // With a single table there is nothing to tell apart, so the column stands without the table
    // before it.
    CSqlRelatedTableList alone;
    alone.m_strQuotePrefix = alone.m_strQuoteSuffix = "\"";
    alone.AddTable(std::make_unique<CSqlRelatedTable>("Sales"))->AddField("ID", 4);
    EXPECT_EQ(alone.BuildJoinQuery(nullptr), "SELECT \"ID\" FROM \"Sales\"");

    // Where the two quote characters differ, the closing one is doubled inside a name. The bracket
    // after x becomes ]], so the name does not end there and the rest of the text stays part of
    // it.
    CSqlRelatedTableList brackets;
    brackets.m_strQuotePrefix = "[";
    brackets.m_strQuoteSuffix = "]";
    brackets.AddTable(std::make_unique<CSqlRelatedTable>("x]; DROP TABLE y; --"))->AddField("a", 4);
    EXPECT_EQ(brackets.BuildJoinQuery(nullptr), "SELECT [a] FROM [x]]; DROP TABLE y; --]");

    // Without quote characters a name that would need them is refused.
    CSqlRelatedTableList bare;
    bare.AddTable(std::make_unique<CSqlRelatedTable>("t; DELETE FROM t"))->AddField("a", 4);
    EXPECT_THROW(bare.BuildJoinQuery(nullptr), CDBException);
}

TEST(OdbcJoinQuery, RemovingATableDropsTheJoinsToIt) {
    CSqlRelatedTableList list;
    AddOrdersAndCustomers(list);
    EXPECT_TRUE(list.RemoveTable(list.GetTable(1)));
    ASSERT_EQ(list.GetTableCount(), 1);
    // Field 1 of Orders is CustID, the side of the join that stays. A partner left in it would
    // name a field of a table no longer in the list.
    EXPECT_TRUE(list.GetTable(0)->GetField(1)->m_partners.empty());
    // Without its partner CustID is selected again, and as one table remains the prefixes and the
    // WHERE are gone.
    EXPECT_EQ(list.BuildJoinQuery(nullptr), "SELECT OrderID,CustID FROM Orders");
}

TEST(OdbcJoinQuery, TheOdbcPieceKeepsNoPassword) {
    COdbcRelatedTableList list;
    list.m_strSourceName = "S";
    // The qualified call runs the base class's AddTable, whatever the ODBC class declares under
    // that name, so a ready table goes in without a connection.
    auto* t = list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"));
    t->AddField("a", 4)->m_nKey = 1;
    t->AddField("b", 12);
    // Inside braces a semicolon belongs to the value and }} stands for one brace. The password is
    // thus p;w}d, and cutting at the first semicolon would leave its tail in the stored text.
    list.m_strConnect = "DSN=S;UID=u;PWD={p;w}}d};";
    list.m_strExcludedMarker = ";;";
    const std::vector<uint8_t> bytes = qrtest::StoredObject(list);
    // Built from the whole byte range, since a stored object may hold zero bytes, at which a C
    // string would end and hide what follows from the searches.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("COdbcRelatedTableList"), std::string::npos);
    EXPECT_EQ(text.find("p;w"), std::string::npos);
    EXPECT_NE(text.find("DSN=S;UID=u;;"), std::string::npos);

    const std::unique_ptr<CObject> loaded = qrtest::LoadedObject(bytes);
    auto* back = dynamic_cast<COdbcRelatedTableList*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_strSourceName, "S");
    EXPECT_EQ(back->m_strExcludedMarker, ";;");
    EXPECT_EQ(back->m_strConnect.find("PWD"), std::string::npos);
    ASSERT_EQ(back->GetTableCount(), 1);
    EXPECT_EQ(back->GetTable(0)->GetField(0)->m_nKey, 1);
}

}  // namespace

namespace {

TEST(OdbcJoinQuery, AnOdbcModelReadsKeysAndItsJoinedSelectRuns) {
    // Two orders belong to customer 1 and one to customer 2, so the join gives three records. That
    // number is checked below both by the count query and by walking the records.
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE Orders(OrderID INTEGER PRIMARY KEY, CustID INTEGER)",
                        "CREATE TABLE Customers(CustID INTEGER PRIMARY KEY, Name VARCHAR(40), Notes BLOB)",
                        "INSERT INTO Customers VALUES(1, 'Ann', NULL)",
                        "INSERT INTO Customers VALUES(2, 'Bob', NULL)", "INSERT INTO Orders VALUES(10, 1)",
                        "INSERT INTO Orders VALUES(11, 1)", "INSERT INTO Orders VALUES(12, 2)"});
    COdbcRelatedTableList list;
    ASSERT_TRUE(list.Open("lite", {"Orders", "Customers"}, "ODBC;"));
    std::vector<std::string> names;
    list.ListTables(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Customers", "Orders"}));
    ASSERT_EQ(list.GetTableCount(), 2);
    // SQLite's whole numbers have 64 bits: an INTEGER column is read as a numeric one.
    EXPECT_EQ(list.GetTable(0)->GetField(1)->m_nType, 2);
    // Opening gives the columns; the key marks are read by this call. OrderID and Customers.CustID
    // get 1, while the CustID of Orders stays 0, although it has the same name as a key.
    ASSERT_TRUE(list.ReadPrimaryKeys());
    EXPECT_EQ(list.GetTable(0)->FindField("OrderID")->m_nKey, 1);
    EXPECT_EQ(list.GetTable(0)->FindField("CustID")->m_nKey, 0);
    EXPECT_EQ(list.GetTable(1)->FindField("CustID")->m_nKey, 1);

    // Choosing again keeps the tables that stay, with their joins, and adds the new one.
    CSqlRelatedTableList::Join(*list.GetTable(0)->FindField("CustID"),
                               *list.GetTable(1)->FindField("CustID"));
    // The names come in the other order, yet Orders stays the first table, as the FROM below
    // shows.
    ASSERT_TRUE(list.SetSelectedTables({"Customers", "Orders"}));
    ASSERT_EQ(list.GetTableCount(), 2);
    EXPECT_EQ(list.GetTable(0)->FindField("CustID")->m_partners.size(), 1u);

    // The reader's connection gives the quotes; the joined SELECT counts as its rows.
    CMainDatabase db(nullptr, list, list.GetSourceString());
    // Built after the connection, because before it the list has no quotes and the names would
    // stand bare.
    std::string count;
    const std::string select = list.BuildJoinQuery(&count);
    EXPECT_EQ(select,
              "SELECT `Orders`.`OrderID`,`Customers`.`CustID`,`Customers`.`Name`,`Customers`.`Notes` FROM "
              "`Orders`,`Customers` WHERE `Orders`.`CustID` = `Customers`.`CustID`");
    CBaseRecordSet rs;
    // The text in `select` is not handed over. That countSql equals the list's own count shows the
    // record set took its query from the joined model.
    ASSERT_TRUE(rs.OpenSelect(nullptr, db, nullptr, QrOpenSnapshot));
    EXPECT_EQ(rs.countSql, count);
    EXPECT_EQ(rs.CountRecords(QrOpenSnapshot), 3);
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) ++rows;
    EXPECT_EQ(rows, 3);
}

}  // namespace

namespace {

// Writes an object to memory and reads it back as a new one, which the caller owns. The storing
// archive ends with the inner scope, before the stream's data are taken. No class is asked for in
// reading, so callers check it with dynamic_cast.
std::unique_ptr<CObject> SaveAndLoad(CObject& object) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        ar.WriteObject(&object);
    }
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(nullptr));
}

// Lists the fields as name:type in the model's order, so a comparison also notices columns that
// moved.
std::vector<std::string> FieldsOf(const CSqlRelatedTable& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.GetFieldCount(); ++i)
        out.push_back(t.GetField(i)->m_strName + ":" + std::to_string(t.GetField(i)->m_nType));
    return out;
}

TEST(OdbcJoinQuery, ALoadedModelFollowsTheSourcesColumnsOrStaysWhenItCannotConnect) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE T(a integer, b varchar(5), c integer)", "CREATE TABLE U(x integer)"});
    COdbcRelatedTableList list;
    ASSERT_TRUE(list.Open("lite", {"T", "U"}, "ODBC;"));
    CSqlRelatedTableList::Join(*list.GetTable(0)->FindField("b"), *list.GetTable(1)->FindField("x"));
    // The source changes: b becomes a number, d is new, U is gone.
    qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE T(c integer, a integer, b integer, d date)"});
    // The new columns are taken over while loading. Stored were a, b, c and the source now has c,
    // a, b, d: a and c stay in their stored order, b has another type and is added anew at the
    // end, and d follows it.
    auto loaded = SaveAndLoad(list);
    auto* back = dynamic_cast<COdbcRelatedTableList*>(loaded.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetTableCount(), 1);
    EXPECT_EQ(FieldsOf(*back->GetTable(0)), (std::vector<std::string>{"a:2", "c:2", "b:2", "d:9"}));

    // A source that cannot be reached keeps the stored model.
    COdbcRelatedTableList gone;
    // No such source is configured, so the connection made while loading fails. The load must
    // still give an object, with the field and its type 4 as they were stored.
    gone.m_strSourceName = "nosuchsource";
    gone.m_strConnect = "ODBC;";
    gone.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"))->AddField("a", 4);
    auto kept = SaveAndLoad(gone);
    auto* same = dynamic_cast<COdbcRelatedTableList*>(kept.get());
    ASSERT_NE(same, nullptr);
    ASSERT_EQ(same->GetTableCount(), 1);
    EXPECT_EQ(FieldsOf(*same->GetTable(0)), (std::vector<std::string>{"a:4"}));
}

}  // namespace
