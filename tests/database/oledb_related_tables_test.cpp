// The join model of a provider source over a workbook: the connection shared with the list, tables added
// by display name with every column as a field, its SELECT, and a document piece without the password.
#include <gtest/gtest.h>

#include "common/archive.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/related_tables_oledb.h"
#include "tests/support/archive_objects.h"
#include "tests/support/test_support.h"

namespace {

// The connection is opened and shared with the list first, since listing sheets, selecting one and
// running the count all work on it.
TEST(OleDbRelatedTables, ASheetBecomesAModelTableThatSelectsItsColumns) {
    auto db = std::make_shared<COleDbDatabase>();
    const std::string path = (qrtest::TestsDir() / "database" / "xls_sample.xls").string();
    ASSERT_TRUE(db->Open(QrWorkbookInitString(path), 4));
    COleDbRelatedTableList list("book");
    list.SetDatabase(db);
    EXPECT_EQ(db.use_count(), 2);
    EXPECT_EQ(list.GetSourceString(), QrWorkbookInitString(path));
    std::vector<std::string> names;
    list.ListTables(names);
    EXPECT_EQ(names, (std::vector<std::string>{"People$", "Other$"}));

    ASSERT_TRUE(list.SetSelectedTables({"People$"}));
    ASSERT_EQ(list.GetTableCount(), 1);
    // The cast shows that the list made its own table class, which GetOleDbName below needs; a
    // null here has to stop the test.
    const auto* table = dynamic_cast<const COleDbRelatedTable*>(list.GetTable(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetOleDbName(), "People$");
    ASSERT_EQ(table->GetFieldCount(), 5);
    EXPECT_EQ(table->GetField(2)->m_strName, "born");
    EXPECT_EQ(table->GetField(2)->m_nType, 4);  // date category
    EXPECT_EQ(table->GetField(2)->m_strTableName, "People$");

    std::string prefix, suffix, buffer;
    db->GetQuoteCharacters(prefix, suffix);
    const std::string select = QrOleDbBuildSelect(list, prefix, suffix, buffer, true);
    EXPECT_EQ(select, "SELECT `name`,`age`,`born`,`member`,`amount` FROM `People$`");
    // The empty `buffer` handed to QrOleDbBuildSelect came back holding the COUNT(*) statement.
    // The three records include the empty row between the two filled ones.
    std::unique_ptr<QrOleDbRowSource> count = db->Query(buffer);
    EXPECT_EQ(COleDbRecordset::CountRecords(*count), 3);

    // A sheet that is not in the workbook has no column to offer.
    EXPECT_FALSE(list.AddTable("Nothing$"));
}

TEST(OleDbRelatedTables, TheDocumentPieceKeepsNoPassword) {
    COleDbRelatedTableList list("S");
    list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"))->AddField("a", 9);
    // Both passwords hold a semicolon, one inside quotes and one inside braces within the quoted
    // Extended Properties. Cutting at the first semicolon would leave "cret" or "w}}d}" behind.
    list.m_strConnect =
        "Provider=MSDASQL.1;Password=\"se;cret\";Extended Properties=\"DSN=people;UID=u;PWD={p;w}}d}\"";
    list.m_strExcludedMarker = ";;";
    const std::vector<uint8_t> bytes = qrtest::StoredObject(list);
    const std::string text(bytes.begin(), bytes.end());
    // Finding the class name shows that the object was written, so the two searches below cannot
    // pass on empty output.
    EXPECT_NE(text.find("COleDbRelatedTableList"), std::string::npos);
    EXPECT_EQ(text.find("cret"), std::string::npos);
    EXPECT_EQ(text.find("p;w"), std::string::npos);

    const std::unique_ptr<CObject> loaded = qrtest::LoadedObject(bytes);
    auto* back = dynamic_cast<COleDbRelatedTableList*>(loaded.get());
    ASSERT_NE(back, nullptr);
    // Only the password entries go, each with its separator: UID stays and the quotes around
    // Extended Properties still close.
    EXPECT_EQ(back->m_strConnect, "Provider=MSDASQL.1;Extended Properties=\"DSN=people;UID=u\"");
    EXPECT_EQ(back->m_strExcludedMarker, ";;");
    ASSERT_EQ(back->GetTableCount(), 1);
}

}  // namespace
