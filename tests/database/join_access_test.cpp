// Joins of an Access database: relationships the file declares, the bracketed SELECT run on the SQLite
// bridge, and the record counts of the same joins over the tables exported into SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "database/access/dao_database.h"
#include "database/access/dao_related_tables.h"
#include "database/jet/jet_bridge.h"
#include "tests/support/test_support.h"

namespace {

// Walks tables, then fields, then partners, in list order, and gives one text per partner entry,
// written from the field that holds the partner to the partner itself. Nothing is sorted or
// merged, so a join stored twice appears twice, which the repeated detection check relies on.
std::vector<std::string> Joins(const CSqlRelatedTableList& list) {
    std::vector<std::string> out;
    for (int t = 0; t < list.GetTableCount(); ++t)
        for (int f = 0; f < list.GetTable(t)->GetFieldCount(); ++f) {
            const CSqlRelatedField* field = list.GetTable(t)->GetField(f);
            for (const CSqlRelatedField* p : field->m_partners)
                out.push_back(field->m_strTableName + "." + field->m_strName + " -> " + p->m_strTableName +
                              "." + p->m_strName);
        }
    return out;
}

// Runs the SELECT on the list's own Jet database, which is dereferenced unchecked, so the list
// must have been opened from a file. Only the number of rows is returned.
uint64_t BridgeRows(CDaoRelatedTableList& list, const std::string& select) {
    jet::JetSqlResult result(*list.Database().Jet(), select);
    return result.RowCount();
}

TEST(AccessJoins, DeclaredRelationshipsJoinTheChosenTablesAndTheSelectRunsOnTheBridge) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CDaoRelatedTableList list(nwind.string(), {"Shippers", "Orders"});
    // Both ends of a relationship must be among the chosen tables, so of the file's declared joins
    // just the one between Shippers and Orders is left.
    ASSERT_TRUE(list.AutoDetectRelations());
    // CustomersOrders and EmployeesOrders name tables that are not chosen.
    EXPECT_EQ(Joins(list), (std::vector<std::string>{"Shippers.ShipperID -> Orders.ShipVia"}));
    const std::string select = list.BuildJoinQuery(nullptr);
    // The whole text is compared because it fixes the order too: fields follow the order of the
    // tables given to the constructor, and both ends of the join, ShipperID and ShipVia, stay in
    // the SELECT.
    EXPECT_EQ(
        select,
        "SELECT [ShipperID],[CompanyName],[Phone],[OrderID],[CustomerID],[EmployeeID],[OrderDate],"
        "[RequiredDate],[ShippedDate],[ShipVia],[Freight],[ShipName],[ShipAddress],[ShipCity],[ShipRegion],"
        "[ShipPostalCode],[ShipCountry] FROM [Shippers],[Orders] WHERE [Shippers].[ShipperID] = "
        "[Orders].[ShipVia]");
    EXPECT_EQ(BridgeRows(list, select), 830u);
    list.ClearAllJoins();
    // With the joins cleared there is no WHERE condition left, so each order pairs with each
    // shipper: 3 shippers times 830 orders gives 2490 rows.
    EXPECT_EQ(BridgeRows(list, list.BuildJoinQuery(nullptr)), 2490u);
    // Declared relationships are taken again, without a test for the joins already there.
    list.AutoDetectRelations();
    // The joins were cleared above, so the two detections add the same pair once each: 0 + 1 + 1 =
    // 2 entries.
    list.AutoDetectRelations();
    EXPECT_EQ(Joins(list).size(), 2u);
}

// The result of `sql` over the tables exported with mdb-export as CSV and imported into a SQLite file.
int64_t ExportedCount(const std::filesystem::path& mdb, const std::vector<std::string>& tables,
                      const std::string& sql, const qrtest::ScratchDir& dir) {
    const std::string file = (dir / "nwind.sqlite").string();
    for (const std::string& t : tables) {
        const std::string csv = (dir / (t + ".csv")).string();
        // The "&&" lets the import run only after a successful export, and the import creates the
        // table from the CSV's header row. Inside the .import argument the CSV path and table name
        // are unquoted, so neither may hold a space.
        const std::string command = "mdb-export '" + mdb.string() + "' '" + t + "' > '" + csv +
                                    "' && sqlite3 '" + file + "' '.import --csv " + csv + " " + t + "'";
        if (std::system(command.c_str()) != 0) return -1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
    sqlite3_stmt* st = nullptr;
    // Stays -1 if the statement cannot be prepared or gives no row, which keeps a failure apart
    // from a real count of 0.
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // Must come before the close, because sqlite3_close refuses a connection that still has
    // statements. Finalizing a null statement after a failed prepare does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST(AccessJoins, ThreeTablesCountAsTheSameJoinOverTheExportedTables) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    if (std::system("command -v mdb-export >/dev/null && command -v sqlite3 >/dev/null") != 0)
        GTEST_SKIP() << "mdb-export or sqlite3 is not installed";
    CDaoRelatedTableList list(nwind.string(), {"Orders", "Customers", "Employees"});
    list.AutoDetectRelations();
    // Orders comes first in the list but holds no partners itself: each join is kept on the
    // Customers or Employees side, so the result follows the order of those two tables.
    EXPECT_EQ(Joins(list), (std::vector<std::string>{"Customers.CustomerID -> Orders.CustomerID",
                                                     "Employees.EmployeeID -> Orders.EmployeeID"}));
    EXPECT_FALSE(list.HasUnjoinedTable());
    const std::string select = list.BuildJoinQuery(nullptr);
    // Cuts the field list off and keeps everything from FROM on. SQLite also accepts names in
    // square brackets, so the same text can be run over the exported tables behind a SELECT
    // COUNT(*).
    const std::string where = select.substr(select.find(" FROM "));
    EXPECT_EQ(
        where,
        " FROM [Orders],[Customers],[Employees] WHERE [Customers].[CustomerID] = [Orders].[CustomerID] AND "
        "[Employees].[EmployeeID] = [Orders].[EmployeeID]");
    qrtest::ScratchDir dir;
    const int64_t expected =
        ExportedCount(nwind, {"Orders", "Customers", "Employees"}, "SELECT COUNT(*)" + where, dir);
    // Stops on -1 from a failed export as well as on an empty join, so that the cast to unsigned
    // and the comparison below work on a real count.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(BridgeRows(list, select), static_cast<uint64_t>(expected));
}

// Sends a model through an archive in memory and returns what a fresh list reads back. The source
// list keeps its contents, so a caller can change it and store it again.
std::unique_ptr<CDaoRelatedTableList> SavedAndLoaded(CDaoRelatedTableList& list) {
    CMemoryArchiveStream stream;
    {
        // The storing archive is destroyed at the end of this scope, before the bytes are taken
        // from the stream, so the loading archive gets the finished data.
        CArchive ar(stream, CArchive::store);
        list.Serialize(ar);
    }
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    auto loaded = std::make_unique<CDaoRelatedTableList>();
    loaded->Serialize(ar);
    return loaded;
}

TEST(AccessJoins, ALoadedModelFollowsTheFileOrStaysWhenTheFileIsGone) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    CDaoRelatedTableList list(nwind.string(), {"Shippers", "Orders"});
    list.AutoDetectRelations();
    // Stored fields the file does not have (or not of that type) go; the file's other fields come back.
    CSqlRelatedTable* shippers = list.GetTable(0);
    // Three differences from the file are stored: Phone is missing, Gone is extra, and CompanyName
    // has type 4 where the file gives 1. The load is expected to undo all three.
    list.RemoveField(shippers->FindField("Phone"));
    shippers->AddField("Gone", 4);
    shippers->FindField("CompanyName")->m_nType = 4;
    auto loaded = SavedAndLoaded(list);
    ASSERT_EQ(loaded->GetTableCount(), 2);
    std::vector<std::string> names;
    for (int f = 0; f < loaded->GetTable(0)->GetFieldCount(); ++f)
        names.push_back(loaded->GetTable(0)->GetField(f)->m_strName);
    EXPECT_EQ(names, (std::vector<std::string>{"ShipperID", "CompanyName", "Phone"}));
    EXPECT_EQ(loaded->GetTable(0)->FindField("CompanyName")->m_nType, 1);
    // The join outlives the matching of fields against the file, so partners still refer to fields
    // of the loaded model.
    EXPECT_EQ(Joins(*loaded), (std::vector<std::string>{"Shippers.ShipperID -> Orders.ShipVia"}));

    // The file is gone and not found again: tables, fields and joins stay as stored.
    qrtest::ScratchDir dir;
    list.m_strSourceName = (dir / "moved.mdb").string();
    // Has to be queued before the load, which asks about the missing file and takes this answer.
    sink.QueueAnswers({IDNO});
    auto kept = SavedAndLoaded(list);
    EXPECT_EQ(kept->m_strSourceName, (dir / "moved.mdb").string());
    ASSERT_EQ(kept->GetTableCount(), 2);
    // Gone exists only in the stored model, so finding it shows that the fields came from the
    // archive and not from a database file.
    EXPECT_NE(kept->GetTable(0)->FindField("Gone"), nullptr);
    EXPECT_EQ(Joins(*kept), (std::vector<std::string>{"Shippers.ShipperID -> Orders.ShipVia"}));
}

TEST(AccessJoins, NamesWithSquareBracketsAreRefused) {
    CDaoRelatedTableList list;
    // No database is opened here. The qualified call picks the base class's AddTable, which takes
    // a ready-made table object.
    list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("x]; DROP TABLE y; --"))
        ->AddField("a", 4);
    // Names are put between square brackets in the query, so the "]" after x would end the name
    // early and leave "; DROP TABLE y; --" as SQL of its own. Building the query throws instead.
    EXPECT_THROW(list.BuildJoinQuery(nullptr), CDBException);
    CDaoRelatedTableList field;
    // Field names follow the same rule, even where the bracket is an ordinary part of the name, as
    // in a[1].
    field.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"))->AddField("a[1]", 4);
    EXPECT_THROW(field.BuildJoinQuery(nullptr), CDBException);
}

}  // namespace
