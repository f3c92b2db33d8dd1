// The provider entry of the chooser over a workbook: its one source, the sheets as tables, the column kinds,
// a join model sharing the connection, and a failed open that keeps the previous connection.
#include "database/oledb/oledb_chooser.h"

#include <gtest/gtest.h>

#include "database/oledb/related_tables_oledb.h"
#include "tests/support/test_support.h"

namespace {

// One entry carries its state through the whole test, so the steps depend on their order: a
// successful open, a lazy choice of source, a failed open, a join model on the surviving
// connection, then a refresh.
TEST(OleDbChooser, OffersTheWorkbookSheetsAndKeepsItsConnectionOnAFailedOpen) {
    const std::string path = (qrtest::TestsDir() / "database" / "xls_sample.xls").string();
    COleDbSourcesInput entry;
    EXPECT_EQ(COleDbSourcesInput::GetTitle(), "OLE DB Data Sources");
    EXPECT_EQ(COleDbSourcesInput::FormatQualifiedName(), " :: ");
    EXPECT_TRUE(entry.GetQueries(0).empty());
    ASSERT_TRUE(entry.OpenDataSourceString(QrWorkbookInitString(path))) << entry.GetLastError();
    EXPECT_EQ(entry.GetSourceNames(), std::vector<std::string>{path});
    // Opening lists the source without choosing it; the index stays -1 until GetTables(0) makes
    // source 0 current.
    EXPECT_EQ(entry.GetCurrentSource(), -1);
    EXPECT_EQ(entry.GetTables(0), (std::vector<std::string>{"People$", "Other$"}));
    EXPECT_EQ(entry.GetCurrentSource(), 0);
    std::vector<int> kinds;
    // Kinds follow the sheet's column order: name 2, age 1, born 3, member 1, amount 2. The amount
    // column mixes 12.5 with "n/a", so it counts as text.
    for (const QrOdbcFieldDescription& d : entry.GetTableFields(0, 0)) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 1, 2}));
    EXPECT_TRUE(entry.GetTableFields(0, 7).empty());

    const std::shared_ptr<COleDbDatabase> before = entry.GetDatabase();
    EXPECT_FALSE(entry.OpenDataSourceString(QrWorkbookInitString("/nonexistent/x.xlsx")));
    EXPECT_NE(entry.GetLastError().find("cannot be opened"), std::string::npos) << entry.GetLastError();
    // The pointers are compared, so the entry must still hold the very same connection object, not
    // a reopened equal one.
    EXPECT_EQ(entry.GetDatabase(), before);
    EXPECT_EQ(entry.GetSourceNames(), std::vector<std::string>{path});

    std::unique_ptr<COleDbRelatedTableList> model = entry.CreateRelatedTableList(path, {"Other$"});
    ASSERT_EQ(model->GetTableCount(), 1);
    EXPECT_EQ(model->GetDatabase(), before);

    // A refresh keeps the opened workbook in the list but drops the choice, taking the index from
    // 0 back to -1.
    entry.RefreshSources();
    EXPECT_EQ(entry.GetSourceNames(), std::vector<std::string>{path});
    EXPECT_EQ(entry.GetCurrentSource(), -1);
}

}  // namespace
