// The ODBC and Access backends of the provider layer: a provider string over a SQLite3 file (through the
// SQLite3 ODBC driver), over a PostgreSQL database with two schemas and over the Access samples opens
// read-only, answers its names and quote characters, lists tables and views, types its columns, reads the
// same values as the layers underneath, tolerates only the DROP of a missing table, and gives the same rows
// to reader threads that read side by side on connections of their own; the provider reader reads through
// both. Passwords open protected sources and never reach the storable string.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "common/services.h"
#include "database/access/dao_database.h"
#include "database/database_services.h"
#include "database/jet/jet_bridge.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/oledb_chooser.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_jet_source.h"
#include "database/oledb/oledb_odbc_source.h"
#include "database/oledb/oledb_reader.h"
#include "database/oledb/oledb_values.h"
#include "database/oledb/related_tables_oledb.h"
#include "input/ascii_settings.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "join/related_tables.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a row source as "text|number" per value ("<null>" for NULL).
Rows ReadRows(QrOleDbRowSource& rows) {
    Rows out;
    // Restarting before the first Fetch lets a caller pass the same source in again and get its
    // rows from the first one; the SQLite test reads one source twice this way.
    rows.Restart();
    while (rows.Fetch()) {
        // IsNull is asked before the value, so a NULL and an empty text stay apart in a
        // comparison: NULL gives "<null>", an empty text would give "|0". A text that is no number
        // shows 0 after the bar, as in "Anna|0".
        std::vector<std::string> row;
        for (size_t c = 0; c < rows.GetColumnCount(); ++c)
            row.push_back(rows.IsNull(c) ? "<null>"
                                         : rows.GetText(c) + "|" + QrOleDbNumberText(rows.GetNumber(c)));
        out.push_back(row);
    }
    return out;
}

// The rows of a statement read by two threads at once, each through a connection of its own.
std::vector<Rows> ReadSideBySide(COleDbDatabase& db, const std::string& select) {
    // The vectors get their full size before a thread starts, and a thread writes only the
    // elements at its own index. Nothing is moved or shared while the threads run, so no lock is
    // needed. Growing a vector inside the threads would break this.
    std::vector<Rows> results(2);
    std::vector<std::string> failures(2);
    std::vector<std::unique_ptr<QrOleDbRowSource>> sources(2);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // An exception that leaves a std::thread's function ends the whole process, so the
            // error's text is kept in the thread's slot and compared once both threads have been
            // joined.
            try {
                sources[t] = db.QueryOnOwnConnection(select);
                results[t] = ReadRows(*sources[t]);
                // On success the source is released by the thread that opened it, so its
                // connection's whole life stays on one thread. After a failure, a source already
                // stored lives on until this function returns.
                sources[t].reset();
            } catch (const CException& e) {
                failures[t] = e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    // Two empty texts are expected, so a failed thread shows its own message in the test's output.
    // The check must follow the joins, since before them the threads may still be writing.
    EXPECT_EQ(failures, std::vector<std::string>(2));
    return results;
}

// The ODBC connect string travels as the value of one provider property. COleDbInitString puts the
// two levels together, so that a separator inside the ODBC string is not left to plain text
// joining.
std::string SqliteProviderString(const std::filesystem::path& file) {
    COleDbInitString init;
    init.Set("Provider", "MSDASQL.1");
    init.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    return init.GetText();
}

// Makes a database with three fixed rows that hold the awkward values: NULLs, a day before the
// zero of the day count, an apostrophe and a leap day. A table with a grave accent in its name and
// a view are there for the name lists and the quoting. The extra rows have ids from 10 up, so they
// never meet the fixed ids 1 to 3.
std::filesystem::path MakePeople(const std::string& name, int extraRows = 0) {
    const std::filesystem::path file = qrodbc::ConfigDir() / name;
    std::vector<std::string> statements = {
        "CREATE TABLE people(id integer, name text, born date, ok bit, amount real, seen timestamp, "
        "at time, photo blob)",
        "INSERT INTO people VALUES(1, 'Anna', '2000-01-01', 1, 12.5, '2000-01-01 12:00:00', '06:00:00', "
        "NULL)",
        "INSERT INTO people VALUES(2, NULL, '1899-12-29', 0, -0.25, NULL, NULL, NULL)",
        "INSERT INTO people VALUES(3, 'Bo''s', NULL, NULL, NULL, '2024-02-29 23:59:59', NULL, NULL)",
        "CREATE TABLE \"odd`name\"(x integer)",
        "CREATE VIEW adults AS SELECT id, name FROM people WHERE id < 3",
    };
    // The recursion's first row comes without a condition, so a count of 0 would still insert one
    // row; the test here prevents that. With 20000, i runs from 0 to 19999 and the ids from 10 to
    // 20009.
    if (extraRows > 0)
        statements.push_back("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                             std::to_string(extraRows) +
                             ") INSERT INTO people SELECT 10 + i, 'n' || i, '2001-02-03', i % 2, i + 0.5, "
                             "NULL, NULL, NULL FROM n");
    qrodbc::MakeSqlite(file, statements);
    return file;
}

TEST(OleDbOdbcBackend, ASqliteSourceReadsItsNamesTypesAndValues) {
    const std::filesystem::path file = MakePeople("provider.db");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open(SqliteProviderString(file), 4));
    EXPECT_EQ(db.GetDbmsName(), "SQLITE");
    EXPECT_EQ(db.GetProviderName(), "MSDASQL.DLL");
    std::string prefix, suffix;
    // The pair is kept as two texts because the statements built further down put one before and
    // the other after a name. Joined here, they show a grave accent on both sides.
    db.GetQuoteCharacters(prefix, suffix);
    EXPECT_EQ(prefix + suffix, "``");

    OleDbNameLists lists;
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, (std::vector<std::string>{"people", "odd`name"}));
    EXPECT_EQ(lists.viewNames, std::vector<std::string>{"adults"});

    // The names are those of the ODBC layer's catalog; the categories follow the SQL types.
    COrvOdbcDatabase odbc;
    odbc.OpenOrThrow("", QrSqliteFileConnect("SQLite3", file.string()), true, false);
    std::vector<std::string> names, odbcNames;
    std::vector<int> categories;
    // The categories are collected in the order of the columns: id 10, name 9, born 4, ok 1,
    // amount 5, seen 4, at 4 and photo 0. Dates, times and timestamps share category 4.
    for (const QrOleDbColumn& c : db.GetColumns("people", "")) {
        names.push_back(c.name);
        categories.push_back(c.category);
    }
    for (const CColumnsRow& row : CColumns::Read(odbc, {}, {}, "people")) odbcNames.push_back(row.column);
    EXPECT_EQ(names, odbcNames);
    // SQLite's whole numbers have 64 bits whatever the column declares: "integer" reads as eight bytes.
    EXPECT_EQ(categories, (std::vector<int>{10, 9, 4, 1, 5, 4, 4, 0}));
    // An unknown table gives an empty list and no exception, so a caller has to test for
    // emptiness. The name in the next check is passed as it is listed, without quotes.
    EXPECT_TRUE(db.GetColumns("nosuch", "").empty());
    EXPECT_EQ(db.GetColumns("odd`name", "").size(), 1u);

    CSqlRelatedTableList model("src");
    CSqlRelatedTable* table = model.AddTable(std::make_unique<CSqlRelatedTable>("people"));
    // The fields all go in with the same type number, whatever their column is. The rows read
    // below still carry day numbers for the dates, so the values follow the source's columns and
    // not this number.
    for (const std::string& n : names) table->AddField(n, 12);
    // One call yields two statements: the returned one reads the rows, and the one left in the
    // buffer counts them. The buffer is therefore queried separately and must give 3, the number
    // of fixed rows.
    std::string buffer;
    const std::string select = QrOleDbBuildSelect(model, prefix, suffix, buffer, true);
    std::unique_ptr<QrOleDbRowSource> counter = db.Query(buffer);
    EXPECT_EQ(COleDbRecordset::CountRecords(*counter), 3);
    std::unique_ptr<QrOleDbRowSource> rows = db.Query(select);
    // The day numbers count from 1899-12-30 as 0: 2000-01-01 is 36526, noon on that day adds 0.5,
    // and the day before the zero is -1. A time without a date is just its fraction, so 06:00:00
    // is 0.25.
    const Rows expected = {
        {"1|1", "Anna|0", "2000-01-01|36526", "1|1", "12.5|12.5", "2000-01-01 12:00:00|36526.5",
         "06:00:00|0.25", "<null>"},
        {"2|2", "<null>", "1899-12-29|-1", "0|0", "-0.25|-0.25", "<null>", "<null>", "<null>"},
        {"3|3", "Bo's|0", "<null>", "<null>", "<null>",
         "2024-02-29 23:59:59|" + QrOleDbNumberText(QrOleDbDayNumber(2024, 2, 29, 23, 59, 59)), "<null>",
         "<null>"},
    };
    EXPECT_EQ(ReadRows(*rows), expected);
    EXPECT_EQ(ReadRows(*rows), expected);  // a restart runs the statement again
    // The second reading has already reached the end. A further Fetch must stay false, and the
    // columns must then read as NULL instead of keeping the values of the last row.
    EXPECT_FALSE(rows->Fetch());
    EXPECT_TRUE(rows->IsNull(0));

    // A column name holding the closing quote character is written with it doubled and reads.
    CSqlRelatedTableList odd("src");
    odd.AddTable(std::make_unique<CSqlRelatedTable>("odd`name"))->AddField("x", 12);
    std::string oddBuffer;
    // The table has no rows, so the count itself says little. What matters is that the statement
    // runs: a name quoted wrongly would make the query throw. The temporary row source lives until
    // the end of the full expression, long enough for ReadRows.
    EXPECT_EQ(ReadRows(*db.Query(QrOleDbBuildSelect(odd, prefix, suffix, oddBuffer, true))).size(), 0u);
}

TEST(OleDbOdbcBackend, OnlyTheDropOfAMissingTableIsTolerated) {
    const std::filesystem::path file = MakePeople("drop.db");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open(SqliteProviderString(file), 4));
    // Dropping a table that is not there passes silently, so a caller can clear a table without
    // first asking whether it exists.
    EXPECT_NO_THROW(db.ExecuteStatement("DROP TABLE nosuch"));
    // These cases mark the borders of that exception: a missing table in another kind of
    // statement, a DROP of a table that exists, and a write that would be valid on a writable
    // connection. Each has to throw.
    for (const char* statement :
         {"DELETE FROM nosuch", "DROP TABLE people", "INSERT INTO people(id) VALUES(9)"}) {
        SCOPED_TRACE(statement);
        try {
            db.ExecuteStatement(statement);
            ADD_FAILURE() << "ran";
        } catch (const COleDbException& e) {
            // Both checks on the message are needed, because an empty text would pass the first
            // one alone.
            EXPECT_EQ(std::string(e.what()).find("Source ODBC"), std::string::npos) << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // The wrong column is reported by Query itself, before any Fetch, so the error arrives where
    // the statement is handed over. The count after it shows that neither the refused DROP nor the
    // refused INSERT touched the table.
    EXPECT_THROW(db.Query("SELECT nosuch FROM people"), COleDbException);
    EXPECT_EQ(ReadRows(*db.Query("SELECT count(*) FROM people")), Rows{{"3|3"}});  // nothing was written
}

TEST(OleDbOdbcBackend, ReaderThreadsReadTheSameRowsOnConnectionsOfTheirOwn) {
    const std::filesystem::path file = MakePeople("threads.db", 20000);
    // The order of these declarations matters: locals are destroyed in reverse, so the database
    // goes first, then the hook, then the counter the hook refers to. The counter is atomic
    // because the reader threads open connections at the same time.
    QrServices services;
    std::atomic<int> connects{0};
    const QrServiceValueScope<std::function<void()>> counting(QrDatabaseServices::Of(services).odbcConnected,
                                                              [&] { ++connects; });
    COleDbDatabase db;
    // The services have to be set before Open, otherwise the hook would miss the first connection
    // and the count of 1 below would fail.
    db.SetServices(&services);
    ASSERT_TRUE(db.Open(SqliteProviderString(file), 4));
    EXPECT_EQ(connects.load(), 1);
    // Rows are compared by position, so their order must be fixed. The ids are unique, which
    // leaves ORDER BY id exactly one possible order.
    const std::string select = "SELECT * FROM people ORDER BY id";
    const Rows expected = ReadRows(*db.Query(select));
    ASSERT_EQ(expected.size(), 20003u);
    for (const Rows& rows : ReadSideBySide(db, select)) EXPECT_EQ(rows, expected);
    // One connection comes from Open and one from each of the two threads, which makes 3. The
    // plain Query above ran on the connection of Open and added none.
    EXPECT_EQ(connects.load(), 3);
}

TEST(OleDbOdbcBackend, StringsThatNameNoSourceOrAMissingOneAreRefused) {
    qrodbc::ConfigDir();
    COleDbDatabase db;
    // Three different failures: a string that names no source, a data source name that is not
    // configured, and a database file that does not exist. They share one object, which must stay
    // closed after each and still be usable for the successful Open at the end.
    for (const std::string& init : {std::string("Provider=MSDASQL.1"),
                                    std::string("Provider=MSDASQL.1;Extended Properties=\"DSN=nosuch\""),
                                    SqliteProviderString(qrodbc::ConfigDir() / "missing.db")}) {
        SCOPED_TRACE(init);
        EXPECT_THROW(db.Open(init, 4), COleDbException);
        EXPECT_FALSE(db.IsOpen());
    }
    // SQLite by default creates a missing database file when it is opened. This check makes sure
    // the refused open has not left an empty file behind, which a second attempt would then open
    // as a database without tables.
    EXPECT_FALSE(std::filesystem::exists(qrodbc::ConfigDir() / "missing.db"));
    // A data source named by "Data Source" alone.
    qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE other(x integer)"});
    ASSERT_TRUE(db.Open("Provider=MSDASQL.1;Data Source=lite", 4));
    EXPECT_EQ(db.GetDataSourceName(), "lite");
    OleDbNameLists lists;
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, std::vector<std::string>{"other"});
}

TEST(OleDbOdbcBackend, APostgresSourceWithTwoSchemasGivesAnEntryPerSchemaAndNeedsItsPassword) {
    QR_PG_OR_SKIP();
    // The database is dropped before the role because PostgreSQL refuses to drop a role that still
    // holds privileges on objects, and an earlier run leaves such grants inside qschemas. The
    // password contains a semicolon and a closing brace, both of which have a meaning in ODBC
    // connect strings.
    qrodbc::PgExecute({"DROP DATABASE IF EXISTS qschemas", "CREATE DATABASE qschemas",
                       "DROP ROLE IF EXISTS bkuser", "CREATE ROLE bkuser LOGIN PASSWORD 'p;w}d'"});
    // The fixture's login and database are taken out first, so the administrator's connection and
    // the provider string can each add their own without naming an attribute twice.
    std::string connect = QrRemoveConnectAttribute(qrodbc::PgConnect(), "Username");
    connect = QrRemoveConnectAttribute(connect, "Database") + "Database=qschemas;";
    {
        // A PostgreSQL connection works in one database only, so the schemas need a connection
        // made to qschemas itself. The enclosing block closes it before the source under test is
        // opened.
        COrvOdbcDatabase admin;
        admin.OpenOrThrow("", connect + "Username=postgres;", false, false);
        // The order follows the dependencies: schemas, tables, the view over a table, rows, then
        // grants. USAGE on a schema is needed besides SELECT, since without it the role could not
        // reach the tables inside.
        for (const char* statement :
             {"CREATE SCHEMA dbo", "CREATE SCHEMA sales", "CREATE TABLE dbo.t1(a integer, b varchar(10))",
              "CREATE TABLE sales.t2(c date)", "CREATE VIEW sales.v2 AS SELECT c FROM sales.t2",
              "INSERT INTO dbo.t1 VALUES(1, 'x'), (2, NULL)", "GRANT USAGE ON SCHEMA dbo, sales TO bkuser",
              "GRANT SELECT ON dbo.t1, sales.t2, sales.v2 TO bkuser"})
            admin.ExecuteSQL(statement);
    }
    COleDbInitString init;
    init.Set("Provider", "MSDASQL.1");
    init.Set("Extended Properties", connect);
    // The login goes in as provider properties of its own, apart from the ODBC string in the
    // extended properties, so opening has to bring the two together.
    init.Set("User ID", "bkuser");
    init.Set("Password", "wrong");
    COleDbDatabase db;
    // The refusal of the wrong password comes first for a reason: it shows that the server checks
    // this login at all. Without it, the successful open that follows would prove nothing about
    // how the password is passed on.
    EXPECT_THROW(db.Open(init.GetText(), 4), COleDbException);
    init.Set("Password", "p;w}d");
    ASSERT_TRUE(db.Open(init.GetText(), 4));
    EXPECT_EQ(db.GetDbmsName(), "POSTGRESQL");
    std::string prefix, suffix;
    db.GetQuoteCharacters(prefix, suffix);
    EXPECT_EQ(prefix + suffix, "\"\"");

    // The two lists run in parallel: the entry at an index of one belongs to the schema at the
    // same index of the other. The entry for all schemas comes first and has an empty schema name.
    std::vector<std::string> display, schemas;
    ASSERT_TRUE(db.GetSourceEntries(display, schemas));
    const std::string label = "qschemas :: " + db.GetDataSourceName();
    EXPECT_EQ(db.GetDataSourceName(), "POSTGRESQL");  // no data source name: the DBMS name stands in
    EXPECT_EQ(display,
              (std::vector<std::string>{"All Schemas :: " + label, "dbo :: " + label, "sales :: " + label}));
    EXPECT_EQ(schemas, (std::vector<std::string>{"", "dbo", "sales"}));
    OleDbNameLists lists;
    // The schema filter is passed by address, so a null pointer can mean no filter. With dbo the
    // view of the schema sales drops out; without a filter it is listed, its schema written after
    // the name.
    const std::string dbo = "dbo";
    db.ListTablesAndViews(lists, &dbo);
    EXPECT_EQ(lists.tableNames, std::vector<std::string>{"t1 :: dbo"});
    EXPECT_TRUE(lists.viewNames.empty());
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.viewNames, std::vector<std::string>{"v2 :: sales"});
    std::vector<int> categories;
    // The table is named in the form the list gives it, schema included, so a listed name can be
    // handed straight back. PostgreSQL's integer column has category 6 here, where SQLite's had
    // 10.
    for (const QrOleDbColumn& c : db.GetColumns("t1 :: dbo", "dbo")) categories.push_back(c.category);
    EXPECT_EQ(categories, (std::vector<int>{6, 9}));
    EXPECT_EQ(ReadRows(*db.Query("SELECT a, b FROM \"dbo\".\"t1\" ORDER BY a")),
              (Rows{{"1|1", "x|0"}, {"2|2", "<null>"}}));

    EXPECT_NO_THROW(db.ExecuteStatement("DROP TABLE nosuch"));
    EXPECT_THROW(db.ExecuteStatement("DROP TABLE dbo.t1"), COleDbException);

    // The storable string keeps the login name but not the password, which a reopening needs again.
    const std::string stored = db.GetStorableConnectString();
    // Only the beginning of the password is searched for, because a later character such as the
    // closing brace may be written doubled or otherwise quoted, and a search for the whole
    // password would then miss it.
    EXPECT_EQ(stored.find("p;w"), std::string::npos) << stored;
    EXPECT_EQ(COleDbInitString::Parse(stored).Get("User ID"), "bkuser");
    COleDbDatabase again;
    EXPECT_THROW(again.Open(stored, 4), COleDbException);
}

// The provider reader over an ODBC source: reader threads on connections of their own read the same
// context as the same table in a text file, for one, two and four processors.
TEST(OleDbOdbcBackend, TheProviderReaderReadsASqliteTableLikeTheSameTextFile) {
    const char* const rows[][4] = {{"Oslo", "12.5", "3", "Ann"},   {"Bergen", "7.25", "1", "Bob"},
                                   {"Oslo", "12.5", "3", "Cid"},   {"Oslo", "0", "2", "Ann"},
                                   {"Bergen", "7.25", "1", "Dan"}, {"Tromso", "3", "5", "Eve"}};
    std::vector<std::string> statements = {"CREATE TABLE t(city text, amount real, qty integer, who text)"};
    std::string csv;
    // The table and the text file are made from the same literals in one loop, so any difference
    // between the two readings comes from the readers and not from the data.
    for (const auto& r : rows) {
        statements.push_back(std::string("INSERT INTO t VALUES('") + r[0] + "', " + r[1] + ", " + r[2] +
                             ", '" + r[3] + "')");
        csv += std::string(r[0]) + ";" + r[1] + ";" + r[2] + ";" + r[3] + "\n";
    }
    const std::filesystem::path file = qrodbc::ConfigDir() / "cities.db";
    qrodbc::MakeSqlite(file, statements);
    qrtest::ScratchDir dir;
    { std::ofstream(dir / "t.csv") << csv; }
    const qrodbc::Reading text = qrodbc::ReadSemicolonText(dir / "t.csv", {{kAsciiCategorical, "city"},
                                                                           {kAsciiNumeric, "amount"},
                                                                           {kAsciiNumeric, "qty"},
                                                                           {kAsciiCategorical, "who"}});
    // Without this check two readings that both came out empty would compare equal and the test
    // would pass.
    ASSERT_EQ(text.rows.size(), 6u);

    QrServices services;
    // The context finds its reader through these services, so the creator must be registered
    // before the source is opened. The services belong to this test alone, and nothing has to be
    // put back afterwards.
    QrRegisterReaderCreator(services, QrReaderKind::OleDb, &QrCreateOleDbReader);
    for (int processors : {1, 2, 4}) {
        SCOPED_TRACE(processors);
        CQr2InputResult context(services);
        context.GetRunSettings().workers = static_cast<unsigned>(processors);
        auto tables = std::make_unique<COleDbRelatedTableList>("cities");
        // The file is named only in the connect string, so this has to be set before the source is
        // opened; the list's own name, "cities", does not lead to it.
        tables->m_strConnect = SqliteProviderString(file);
        ASSERT_TRUE(tables->SetSelectedTables({"t"}));
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        ASSERT_TRUE(context.OpenDataSource("cities", QrSourceOleDb));
        ASSERT_TRUE(context.ReadSourceWithProgress());
        const qrodbc::Reading read = qrodbc::ReadAll(context);
        EXPECT_EQ(read.fields, text.fields);
        // The rows are compared by position, so the way the work is shared among the readers must
        // not change the order of the records.
        EXPECT_EQ(read.rows, text.rows);
    }
}

TEST(OleDbOdbcBackend, ProviderTypesOfSqlTypes) {
    // Each number passes through two mappings, first to a provider type and then to a category.
    // The last case, 99, ends in category 0 like -2 and -4, so that category also takes in numbers
    // the mapping has no type for.
    const struct {
        int sqlType, category;
    } cases[] = {{1, 9},  {12, 9},  {-1, 9}, {-9, 9}, {2, 5},  {3, 5},   {4, 6}, {5, 7},
                 {-6, 2}, {-5, 10}, {7, 8},  {6, 5},  {8, 5},  {-7, 1},  {9, 4}, {10, 4},
                 {11, 4}, {91, 4},  {93, 4}, {-2, 0}, {-4, 0}, {-11, 9}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QrOleDbColumnCategory(QrOdbcProviderType(c.sqlType)), c.category) << c.sqlType;
}

// ---- Access ----------------------------------------------------------------------------------------------

std::string JetProviderString(const std::filesystem::path& file, const std::string& password = {}) {
    // The form the document builds for a file through the provider layer.
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file.string() +
           "\";User ID=Admin;Password=\"\";" +
           (password.empty() ? std::string() : "Jet OLEDB:Database Password=" + password + ";");
}

TEST(OleDbJetBackend, NwindListsItsTablesAndViewsAndQuotesWithTheGraveAccent) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open(JetProviderString(nwind), 4));
    EXPECT_EQ(db.GetDbmsName(), "MS JET");
    EXPECT_EQ(db.GetProviderName(), "MSJETOLEDB40.DLL");
    EXPECT_EQ(db.GetDataSourceName(), nwind.string());
    std::string prefix, suffix;
    db.GetQuoteCharacters(prefix, suffix);
    EXPECT_EQ(prefix + suffix, "``");

    // The same file is opened with the Jet library to supply the expected names. The fixed count
    // of 9 below keeps two empty lists from counting as a match.
    jet::JetDatabase jet(nwind.string());
    std::vector<std::string> tables, queries;
    for (const jet::JetCatalogEntry& e : jet.Tables()) tables.push_back(e.name);
    for (const jet::JetCatalogEntry& e : jet.Queries()) queries.push_back(e.name);
    OleDbNameLists lists;
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, tables);
    EXPECT_EQ(lists.tableNames.size(), 9u);
    EXPECT_EQ(lists.viewNames, queries);
    std::vector<std::string> display, schemas;
    // An Access file gives a single entry, its path, without the extra entry for all schemas that
    // the PostgreSQL source puts first.
    db.GetSourceEntries(display, schemas);
    EXPECT_EQ(display, std::vector<std::string>{nwind.string()});

    std::vector<int> categories;
    for (const QrOleDbColumn& c : db.GetColumns("Products", "")) categories.push_back(c.category);
    // ProductID .. Discontinued: long, text, long, long, text, currency, short x3, yes/no.
    EXPECT_EQ(categories, (std::vector<int>{6, 9, 6, 6, 9, 3, 7, 7, 7, 1}));
    EXPECT_TRUE(db.GetColumns("Order Subtotals", "").empty());  // a saved query's columns are unknown

    // System tables only when asked for.
    std::unique_ptr<QrOleDbBackendSource> source =
        QrOpenJetSource(COleDbInitString::Parse(JetProviderString(nwind)), nullptr);
    std::vector<std::string> system;
    // The backend is asked directly here because its ListTables takes the wanted table types,
    // while the database's own list, checked above, holds only the ordinary tables.
    for (const QrOleDbTableRow& row : source->ListTables({"SYSTEM TABLE"}, nullptr))
        system.push_back(row.name);
    EXPECT_NE(std::find(system.begin(), system.end(), "MSysObjects"), system.end());
    EXPECT_TRUE(source->ListTables({"TABLE"}, &tables.front()).empty());  // no schemas in Access
}

TEST(OleDbJetBackend, AJoinReadsTheRecordsOfTheBridge) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open(JetProviderString(nwind), 4));
    const std::string select =
        "SELECT `Orders`.`OrderID`,`Orders`.`OrderDate`,`Orders`.`Freight`,`Customers`.`CompanyName` FROM "
        "`Orders`,`Customers` WHERE `Orders`.`CustomerID` = `Customers`.`CustomerID`";
    std::unique_ptr<QrOleDbRowSource> rows = db.Query(select);
    jet::JetDatabase jet(nwind.string());
    jet::JetSqlResult result(jet, select);
    ASSERT_EQ(result.RowCount(), 830u);
    uint64_t n = 0;
    // Both sides run the same statement and are compared row by row. A surplus row from the
    // provider stops the test at ReadRow, and a missing one shows in the final count of 830, so
    // the loop needs no length check of its own.
    for (rows->Restart(); rows->Fetch(); ++n) {
        ASSERT_TRUE(result.ReadRow(n));
        const std::vector<jet::JetValue>& v = result.Values();
        ASSERT_EQ(rows->GetColumnCount(), 4u);
        EXPECT_EQ(rows->GetNumber(0), static_cast<double>(v[0].integer));
        EXPECT_EQ(rows->IsNull(1), v[1].isNull);
        // A NULL date still has to give a defined number, 0, so code that reads the number without
        // asking IsNull gets no leftover from the previous row.
        EXPECT_EQ(rows->GetNumber(1), v[1].isNull ? 0 : v[1].number);
        // The currency value is held as an integer and compared as the text made from it, which
        // keeps a detour through a double and its rounding out of the check.
        EXPECT_EQ(rows->GetText(2), jet::CurrencyText(v[2].integer));
        EXPECT_EQ(rows->GetText(3), v[3].text);
    }
    EXPECT_EQ(n, 830u);
    // The first order's date, as a text and a day number.
    rows->Restart();
    ASSERT_TRUE(rows->Fetch());
    // Ten characters are a date without a time, such as 2024-02-29. The next check cuts day, month
    // and year out of it and joins them in that order, giving 29022024, the form OleDateText
    // returns.
    EXPECT_EQ(rows->GetText(1).size(), 10u) << rows->GetText(1);
    EXPECT_EQ(jet::OleDateText(rows->GetNumber(1)),
              rows->GetText(1).substr(8, 2) + rows->GetText(1).substr(5, 2) + rows->GetText(1).substr(0, 4));

    EXPECT_THROW(db.Query("SELECT nosuch FROM Orders"), COleDbException);
    EXPECT_NO_THROW(db.ExecuteStatement("DROP TABLE nosuch"));
    EXPECT_NO_THROW(db.ExecuteStatement("DROP TABLE [no such]"));
    EXPECT_THROW(db.ExecuteStatement("DROP TABLE Orders"), COleDbException);
    EXPECT_THROW(db.ExecuteStatement("DELETE FROM nosuch"), COleDbException);
}

TEST(OleDbJetBackend, ReaderThreadsReadTheSameRows) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open(JetProviderString(nwind), 4));
    const std::string select = "SELECT * FROM `Order Details`";
    const Rows expected = ReadRows(*db.Query(select));
    ASSERT_EQ(expected.size(), 2155u);
    // The statement has no ORDER BY, so this also requires that separate connections deliver the
    // table's rows in the same order.
    for (const Rows& rows : ReadSideBySide(db, select)) EXPECT_EQ(rows, expected);
}

TEST(OleDbJetBackend, TheAceAndOldJetProvidersOpenTheirFiles) {
    QR_SHARED_FILE_OR_SKIP(sample, "fixtures/access/ASampleDatabase.accdb");
    QR_SHARED_FILE_OR_SKIP(dates, "fixtures/access/DateTestDatabase.mdb");
    COleDbDatabase db;
    ASSERT_TRUE(db.Open("Provider=Microsoft.ACE.OLEDB.12.0;Password=\"\";User ID=Admin;Data Source=\"" +
                            sample.string() + "\";",
                        4));
    EXPECT_EQ(db.GetProviderName(), "ACEOLEDB.DLL");
    OleDbNameLists lists;
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, std::vector<std::string>{"Asset Items"});

    // The object is still open on the first file and is simply opened again, without a close in
    // between. The provider's name must then follow the new string.
    ASSERT_TRUE(db.Open("Provider=Microsoft.Jet.OLEDB.3.51;Data Source=" + dates.string(), 4));
    EXPECT_EQ(db.GetProviderName(), "MSJTOR35.DLL");
    // The lists still hold the names of the first file, so the check after this also shows that a
    // new listing replaces the old content and does not add to it.
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, std::vector<std::string>{"DateTest"});
    // The strings fail in different ways: no file named, a file that does not exist, and an
    // existing file that is not an Access database. Since the object was open before the loop, the
    // check inside it also shows that a failed Open leaves the earlier source closed.
    for (const std::string& init :
         {std::string("Provider=Microsoft.Jet.OLEDB.4.0"),
          std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nonexistent.mdb"),
          "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + qrtest::TestsDir().string() +
              "/database/xls_sample.xls"}) {
        SCOPED_TRACE(init);
        EXPECT_THROW(db.Open(init, 4), COleDbException);
        EXPECT_FALSE(db.IsOpen());
    }
}

// The provider entry of the chooser over an Access file: one source, its tables and saved queries, and
// currency columns offered as text.
TEST(OleDbJetBackend, TheChooserEntryOffersTheTablesWithCurrencyAsText) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COleDbSourcesInput entry;
    ASSERT_TRUE(entry.OpenDataSourceString(QrAccessInitString(nwind.string(), ""))) << entry.GetLastError();
    EXPECT_EQ(entry.GetSourceNames(), std::vector<std::string>{nwind.string()});
    const std::vector<std::string> tables = entry.GetTables(0);
    ASSERT_EQ(tables.size(), 9u);
    EXPECT_EQ(entry.GetQueries(0).size(), 20u);
    // Fields are asked for by the table's position in the list, so the name is turned into an
    // index first.
    const int products =
        static_cast<int>(std::find(tables.begin(), tables.end(), "Products") - tables.begin());
    std::vector<int> kinds;
    for (const QrOdbcFieldDescription& d : entry.GetTableFields(0, products)) kinds.push_back(d.kind);
    // ProductID .. Discontinued: number, text, number, number, text, currency as text, numbers, yes/no.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 1, 1, 2, 2, 1, 1, 1, 0}));
}

// The provider reader over an Access table: every record and text as the Jet library reads them.
TEST(OleDbJetBackend, TheProviderReaderReadsAnAccessTable) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    jet::JetDatabase jet(nwind.string());
    const std::unique_ptr<jet::JetTable> employees = jet.OpenTable("Employees");
    std::vector<std::string> lastNames;
    for (uint64_t r = 0; employees->ReadRow(r); ++r) lastNames.push_back(employees->Values()[1].text);
    // The loop above reads the last names from column 1 by position; this confirms that the column
    // really is the one compared.
    ASSERT_EQ(employees->Columns()[1].name, "LastName");

    QrServices services;
    QrRegisterReaderCreator(services, QrReaderKind::OleDb, &QrCreateOleDbReader);
    CQr2InputResult context(services);
    context.GetRunSettings().workers = 2;
    auto tables = std::make_unique<COleDbRelatedTableList>(nwind.string());
    tables->m_strConnect = QrAccessInitString(nwind.string(), "");
    ASSERT_TRUE(tables->SetSelectedTables({"Employees"}));
    context.SetRelatedTables(std::move(tables));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource(nwind.string(), QrSourceOleDb));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    const qrodbc::Reading read = qrodbc::ReadAll(context);
    // A field's description starts with its name and a colon. Including the colon in the prefix
    // keeps a longer name that merely begins the same way from matching. The field's position is
    // then also its place in each row.
    const auto field = std::find_if(read.fields.begin(), read.fields.end(),
                                    [](const std::string& f) { return f.rfind("LastName:", 0) == 0; });
    ASSERT_NE(field, read.fields.end());
    std::vector<std::string> readNames;
    for (const std::vector<std::string>& row : read.rows)
        readNames.push_back(row[static_cast<size_t>(field - read.fields.begin())]);
    EXPECT_EQ(readNames, lastNames);
}

// A protected file: the password the check accepts for that one path.
class OnePassword : public CQrDaoPasswordCheck {
public:
    explicit OnePassword(std::string path) : m_path(std::move(path)) {}
    bool IsPasswordAccepted(const std::string& path, const std::string& password) override {
        // Only the one protected path demands the password; any other path is accepted with
        // whatever is given. The password contains a semicolon and a double quote, so it also
        // tests the quoting in provider strings.
        return path != m_path || password == "se;cr\"et";
    }

private:
    std::string m_path;
};

TEST(OleDbJetBackend, AProtectedFileOpensWithItsPasswordWhichTheStoredStringLeavesOut) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    // The check is declared before the services that keep a pointer to it, and so it outlives them
    // and the databases that use them.
    OnePassword check(nwind.string());
    QrServices services;
    QrDatabaseServices::Of(services).daoPasswordCheck.Set(&check);
    COleDbDatabase db;
    db.SetServices(&services);
    COleDbInitString init = COleDbInitString::Parse(JetProviderString(nwind));
    try {
        db.Open(init.GetText(), 4);
        ADD_FAILURE() << "opened without the password";
    } catch (const COleDbException& e) {
        EXPECT_NE(std::string(e.what()).find("Not a valid password."), std::string::npos) << e.what();
    }
    init.Set("Jet OLEDB:Database Password", "se;cr\"et");
    EXPECT_TRUE(db.Open(init.GetText(), 4));
    // The document's string of an Access file carries the login's password as the user's.
    COleDbDatabase fromLogin;
    fromLogin.SetServices(&services);
    EXPECT_THROW(fromLogin.Open(QrAccessInitString(nwind.string(), "wrong"), 4), COleDbException);
    EXPECT_TRUE(fromLogin.Open(QrAccessInitString(nwind.string(), "se;cr\"et"), 4));

    // The round trip: the full string keeps the password, the storable one has none and reads back to the
    // same provider and file.
    EXPECT_EQ(COleDbInitString::Parse(db.GetConnectString()).Get("Jet OLEDB:Database Password"), "se;cr\"et");
    const std::string stored = db.GetStorableConnectString();
    // The search again uses only the part of the password before the double quote, which may be
    // written doubled inside a quoted value.
    EXPECT_EQ(stored.find("se;cr"), std::string::npos) << stored;
    const COleDbInitString back = COleDbInitString::Parse(stored);
    EXPECT_EQ(back.Get("Provider"), "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(QrGetProviderFilePath(back), nwind.string());
    EXPECT_FALSE(back.Has("Jet OLEDB:Database Password"));
    // This object gets no services, so the password check is never asked and the stored string is
    // enough to open the file.
    COleDbDatabase again;
    EXPECT_TRUE(again.Open(stored, 4));  // the file itself has no password
}

TEST(OleDbValues, DropStatementsNameTheirTableAndDaysTheirTexts) {
    const struct {
        const char* statement;
        bool drop;
        const char* schema;
        const char* name;
    } cases[] = {{"DROP TABLE t", true, "", "t"},
                 {"  drop   table  [no such];", true, "", "no such"},
                 {"DROP TABLE \"a\"\"b\".`c`", true, "a\"b", "c"},
                 {"DROP TABLE dbo.t1", true, "dbo", "t1"},
                 {"DROP VIEW v", false, "", ""},
                 {"DROPTABLE t", false, "", ""},
                 {"DELETE FROM t", false, "", ""}};
    for (const auto& c : cases) {
        std::string schema, name;
        EXPECT_EQ(QrOleDbDropTableName(c.statement, schema, name), c.drop) << c.statement;
        // The names are compared only for a real DROP, so this test promises nothing about what
        // the two texts hold after a false result.
        if (c.drop) {
            EXPECT_EQ(schema + "|" + name, std::string(c.schema) + "|" + c.name) << c.statement;
        }
    }
    // Before the zero day the fraction still counts forward from midnight but is written with the
    // day's sign. 1899-12-29 is day -1 and six o'clock is a quarter, which gives -1.25 and not
    // -0.75. The next line takes the same number back to its text.
    EXPECT_EQ(QrOleDbDayNumber(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(QrOleDbDayText(-1.25), "1899-12-29 06:00:00");
    // A midnight time is left out of the text unless the last argument asks for it, so the same
    // number has two texts.
    EXPECT_EQ(QrOleDbDayText(36526), "2000-01-01");
    EXPECT_EQ(QrOleDbDayText(36526, true), "2000-01-01 00:00:00");
    // Blanks around a number are ignored, but the rest must be a number as a whole: "12,5" gives 0
    // and not the 12 it starts with.
    EXPECT_EQ(QrOleDbTextNumber(" 12.5 "), 12.5);
    EXPECT_EQ(QrOleDbTextNumber("12,5"), 0);
}

}  // namespace
