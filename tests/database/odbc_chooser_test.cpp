/*
 * Checks how the chooser lists drivers and data sources, connects to one by its position in that
 * list, and describes its tables, views and columns. A scripted user interface supplies the file
 * or login and counts the dialogs, so the tests can tell a fresh question from a reuse of the
 * stored connect string. The order of calls matters: a cancelled source stays empty until another
 * one has been connected, which is why the tests switch to a second source and back. The resulting
 * connect string is then used to build the join model.
 */
#include "database/odbc/odbc_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "database/odbc/odbc_connect.h"
#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/related_tables_oledb.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The user's answers: a file to pick (or a cancel) and a login.
class ScriptedUi : public COdbcChooserUi {
public:
    // An empty file stands for a cancelled dialog and leaves the path untouched. The call is
    // counted and its texts are recorded first, so cancelled dialogs show up in the counters too.
    bool ChooseFile(const std::string& title, const std::string& filter, const std::string&,
                    std::string& path) override {
        ++fileDialogs;
        lastTitle = title;
        lastFilter = filter;
        if (file.empty()) return false;
        path = file;
        return true;
    }
    // The login is copied out in either case; an empty server makes the answer a cancel.
    bool AskLogin(const std::string&, Login& l) override {
        ++logins;
        l = login;
        return !login.server.empty();
    }
    std::string file;
    Login login;
    int fileDialogs = 0, logins = 0;
    std::string lastTitle, lastFilter;
};

TEST(OdbcChooser, DriverKindsAndTheListedSources) {
    // Names must match from their first character and closely enough to tell variants apart:
    // "SQLite3" is kind 6 but "SQLite" is 0, and a leading space turns the Access driver into 0.
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"Microsoft Access Driver (*.mdb, *.accdb)", 1},
                 {"Microsoft Excel Driver (*.xls)", 2},
                 {"Microsoft Text Driver (*.txt; *.csv)", 3},
                 {"Microsoft dBase Driver (*.dbf)", 4},
                 {"ODBC Driver 17 for SQL Server", 5},
                 {"SQLite3", 6},
                 {"PostgreSQL Unicode", 7},
                 {"FreeTDS", 8},
                 {"SQLite", 0},
                 {"MDBTools", 0},
                 {" Microsoft Access Driver", 0}};
    for (const auto& c : cases) EXPECT_EQ(QrOdbcDriverKind(c.name), c.kind) << c.name;

    qrodbc::ConfigDir();
    // Positions in this list are what the other tests pass as the source: 0 is the Excel driver, 1
    // PostgreSQL, 2 SQLite3 and 5 lite. A change to the fixture's drivers or sources shifts them.
    COrvODBCSourcesInput entry;
    // One driver per kind (the longest name), in front of the data source names.
    EXPECT_EQ(entry.GetSourceNames(),
              (std::vector<std::string>{"Microsoft Excel Driver (*.xls, *.xlsx)", "PostgreSQL Unicode",
                                        "SQLite3", "FreeTDS", "people", "lite"}));
    std::vector<std::string> drivers;
    // The last argument asks for all drivers of the kind; without it only the longest name is
    // kept, here "PostgreSQL Unicode" over "PostgreSQL ANSI". The vector is refilled on each call,
    // not appended to.
    ASSERT_TRUE(ListOdbcDrivers(drivers, 7, true));
    EXPECT_EQ(drivers, (std::vector<std::string>{"PostgreSQL ANSI", "PostgreSQL Unicode"}));
    ASSERT_TRUE(ListOdbcDrivers(drivers, 7, false));
    EXPECT_EQ(drivers, (std::vector<std::string>{"PostgreSQL Unicode"}));

    struct Kind {
        int type, kind;
    } kinds[] = {{-7, 0}, {-6, 1}, {2, 1},  {8, 1},  {1, 2}, {-9, 2},
                 {9, 3},  {11, 3}, {-1, 4}, {-5, 4}, {91, 4}};
    for (const auto& k : kinds) EXPECT_EQ(COrvODBCSourcesInput::ColumnKind(k.type), k.kind) << k.type;
}

TEST(OdbcChooser, ASqliteFileSourceIsPickedOnceAndReopensFromItsStoredString) {
    const auto dir = qrodbc::ConfigDir() / "picked";
    std::filesystem::create_directories(dir);
    // The braces and the semicolon have a meaning in connect strings, so this name opens only if
    // it is escaped properly on the way to the driver.
    const auto file = dir / "sales {q1};x.db";
    qrodbc::MakeSqlite(
        file, {"CREATE TABLE t(id integer, d date, ok bit, memo blob)", "CREATE VIEW w AS SELECT id FROM t"});
    qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE other(x integer)"});
    ScriptedUi ui;
    COrvODBCSourcesInput entry(&ui);
    const int sqlite = 2, lite = 5;
    ASSERT_EQ(entry.GetSourceNames()[static_cast<size_t>(sqlite)], "SQLite3");

    // Cancelled: the source stays current with empty lists until another source was connected.
    EXPECT_TRUE(entry.GetTables(sqlite).empty());
    EXPECT_EQ(entry.GetCurrentSource(), sqlite);
    EXPECT_TRUE(entry.GetTables(sqlite).empty());
    // Two requests but one dialog: the second returned empty lists without asking again.
    EXPECT_EQ(ui.fileDialogs, 1);
    EXPECT_EQ(ui.lastTitle, "Select Database");
    EXPECT_EQ(ui.lastFilter, "SQLite3 (*.sqlite, *.db)|*.sqlite;*.db||");

    // Connecting another source ends the cancelled state, so the next request for SQLite3 shows
    // its second dialog and gets the file set here.
    EXPECT_EQ(entry.GetTables(lite), (std::vector<std::string>{"other"}));
    ui.file = file.string();
    EXPECT_EQ(entry.GetTables(sqlite), (std::vector<std::string>{"t"}));
    EXPECT_EQ(entry.GetQueries(sqlite), (std::vector<std::string>{"w"}));
    // The folder is read through the class, not the entry, so it is shared between choosers and
    // holds whatever was picked last.
    EXPECT_EQ(COrvODBCSourcesInput::LastFolder(), dir.string());
    std::vector<int> kinds;
    for (const auto& d : entry.GetTableFields(sqlite, 0)) kinds.push_back(d.kind);
    // In column order: integer gives 1, date 3, bit 0 and blob 4.
    EXPECT_EQ(kinds, (std::vector<int>{1, 3, 0, 4}));
    const std::string stored = entry.GetConnectString("SQLite3");
    // Finding the text at position 0 tests the start only; the escaped file name behind it is left
    // out of the comparison.
    EXPECT_EQ(stored.rfind("DRIVER={SQLite3};Database=file:", 0), 0u) << stored;

    // Another source in between, then back: no second file dialog.
    ui.file.clear();
    // With the file cleared, another dialog would count as a cancel and give no tables. Getting
    // "t" back with the count still at 2 shows that the stored string was used.
    entry.GetTables(lite);
    EXPECT_EQ(entry.GetTables(sqlite), (std::vector<std::string>{"t"}));
    EXPECT_EQ(ui.fileDialogs, 2);

    // The join model of a choice reads through the same string.
    auto model = entry.CreateRelatedTableList("SQLite3", {"t"}, stored);
    ASSERT_EQ(model->GetTableCount(), 1);
    EXPECT_EQ(model->GetTable(0)->GetFieldCount(), 4);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(OdbcChooser, AServerSourceConnectsThroughItsLogin) {
    QR_PG_OR_SKIP();
    // The view goes before the table it depends on, and both go before the role, because
    // PostgreSQL does not drop a role that still holds privileges on them.
    qrodbc::PgExecute({"DROP VIEW IF EXISTS v1", "DROP TABLE IF EXISTS people",
                       "CREATE TABLE people(id integer, name varchar(30), born date, ts timestamp, amt "
                       "numeric(10,2), note text, big int8)",
                       "CREATE VIEW v1 AS SELECT id FROM people", "DROP ROLE IF EXISTS cuser",
                       "CREATE ROLE cuser LOGIN PASSWORD 'p;w}d'", "GRANT SELECT ON people, v1 TO cuser"});
    ScriptedUi ui;
    // The values are socket directory, port, database, user and password. The password holds ";"
    // and "}", so the connection succeeds only if it is quoted correctly in the connect string.
    ui.login = {qrodbc::PgSocketDir(), "5432", "q", "cuser", "p;w}d"};
    COrvODBCSourcesInput entry(&ui);
    const int pg = 1;
    ASSERT_EQ(entry.GetSourceNames()[1], "PostgreSQL Unicode");
    const auto tables = entry.GetTables(pg);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "people :: [public]"), tables.end());
    EXPECT_EQ(entry.GetQueries(pg), (std::vector<std::string>{"v1 :: [public]"}));
    // Fields are asked for by the table's position, which depends on what else the database holds,
    // so it is looked up and not fixed.
    const int people =
        static_cast<int>(std::find(tables.begin(), tables.end(), "people :: [public]") - tables.begin());
    std::vector<int> kinds;
    for (const auto& d : entry.GetTableFields(pg, people)) kinds.push_back(d.kind);
    // Both date and timestamp give 3, varchar and text give 2, and integer, numeric and int8 give
    // 1.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 3, 1, 2, 1}));

    // A database name holding ";" is refused with a message, not passed on.
    ScriptedUi bad;
    // Passed on as it is, this name would add a second Port setting to the connect string.
    bad.login = {qrodbc::PgSocketDir(), "5432", "q;Port=1", "cuser", "x"};
    COrvODBCSourcesInput refused(&bad);
    EXPECT_TRUE(refused.GetTables(pg).empty());
    EXPECT_NE(refused.GetLastError().find("Database"), std::string::npos) << refused.GetLastError();
}

TEST(OdbcChooser, TheSpreadsheetDriverOpensAWorkbookAsAProviderSource) {
    qrodbc::ConfigDir();
    const std::string path = (qrtest::TestsDir() / "database" / "xls_sample.xls").string();
    ScriptedUi ui;
    COrvODBCSourcesInput entry(&ui);
    const int book = 0;
    ASSERT_EQ(entry.GetSourceNames()[book], kQrSpreadsheetDriver);
    // Both names come from the same list but bind different source types: the workbook is opened
    // through a provider, SQLite3 through ODBC.
    EXPECT_EQ(entry.GetSourceType(kQrSpreadsheetDriver), 12);
    EXPECT_EQ(entry.GetSourceType("SQLite3"), 5);

    EXPECT_TRUE(entry.GetTables(book).empty());  // cancelled
    EXPECT_EQ(ui.lastTitle, "Select Workbook");
    EXPECT_EQ(ui.lastFilter, "Microsoft Excel (*.xls, *.xlsx)|*.xls; *.xlsx||");
    ui.file = path;
    // Needed after the cancel above: without another connection in between, the workbook would
    // stay empty and the file would not be asked for.
    entry.GetTables(5);  // another source in between
    EXPECT_EQ(entry.GetTables(book), (std::vector<std::string>{"People$", "Other$"}));
    EXPECT_TRUE(entry.GetQueries(book).empty());
    std::vector<int> kinds;
    for (const QrOdbcFieldDescription& d : entry.GetTableFields(book, 0)) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 1, 2}));
    EXPECT_EQ(entry.GetConnectString(kQrSpreadsheetDriver), QrWorkbookInitString(path));
    EXPECT_EQ(COrvODBCSourcesInput::LastFolder(), (qrtest::TestsDir() / "database").string());

    // Reopened from its stored string without a second dialog, and joined as a provider source.
    entry.GetTables(5);
    ui.file.clear();
    EXPECT_EQ(entry.GetTables(book).size(), 2u);
    // One cancelled and one answered dialog; the return to the workbook added none.
    EXPECT_EQ(ui.fileDialogs, 2);
    std::unique_ptr<CSqlRelatedTableList> model = entry.CreateRelatedTableList(
        kQrSpreadsheetDriver, {"People$"}, entry.GetConnectString(kQrSpreadsheetDriver));
    // The model is returned as the base type, and the cast confirms that a provider list was
    // created. The pointer is only borrowed, since the model keeps ownership.
    auto* provider = dynamic_cast<COleDbRelatedTableList*>(model.get());
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(model->GetTableCount(), 1);
    EXPECT_EQ(model->GetTable(0)->GetFieldCount(), 5);
    EXPECT_EQ(model->GetSourceString(), QrWorkbookInitString(path));
}

}  // namespace
