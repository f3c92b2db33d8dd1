/*
 * Runs the ODBC code against a real PostgreSQL server: catalogs, connect strings, reading a table
 * through the reader, and exporting a list. Each test first makes sure that the server runs, or is
 * skipped, and then makes its own tables anew, because all share the database "q". For a reading,
 * a table model is opened and handed to an input context, which opens the source, reads the
 * records and gives out their values. The results are held against a second source of truth, such
 * as an equal SQLite table or the output of psql. Tests that read register the ODBC reader in the
 * shared services and put the earlier creator back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "common/services.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/odbc_reader.h"
#include "database/odbc/related_tables_odbc.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "model/field.h"
#include "output/odbc_export.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

// Holds a semicolon and a closing brace, the two characters that can end a value in a connect
// string. The ALTER ROLE statements below repeat this text, so it has to be changed in all places
// together.
const char* kPassword = "se;cr}et";

// Makes the table, the view and the login that several tests use, in a fresh state. A test may
// therefore add records or lose its connection without disturbing the next one that calls this.
void MakePeople() {
    // The view goes first, because PostgreSQL refuses to drop a table a view still depends on.
    // Roles belong to the server and outlive the tables, hence the test for an existing one, while
    // the rights vanish with the dropped table and are granted each time.
    qrodbc::PgExecute(
        {"DROP VIEW IF EXISTS v1", "DROP TABLE IF EXISTS people",
         "CREATE TABLE people(id integer, name varchar(30), born date, ts timestamp, amt numeric(10,2), "
         "note text, big int8)",
         "INSERT INTO people VALUES(1, 'Ann', '2000-01-01', '2000-01-01 10:00', 12.50, 'first', "
         "9000000000)",
         "INSERT INTO people VALUES(2, 'Zoë', NULL, NULL, 7.25, NULL, 3)",
         "INSERT INTO people VALUES(3, 'Ann', '1999-12-31', '1999-12-31 23:59', 0, 'third', 3)",
         "CREATE VIEW v1 AS SELECT id, name FROM people",
         "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quser') THEN "
         "CREATE ROLE quser LOGIN; END IF; END $$",
         "ALTER ROLE quser PASSWORD 'se;cr}et'", "GRANT SELECT, INSERT ON people, v1 TO quser"});
}

// The value is put in braces before it goes into the string; bare, its semicolon would end the PWD
// attribute early.
std::string UserConnect(const std::string& password) {
    return qrodbc::PgConnect("quser", "PWD=" + QrBraceConnectValue(password) + ";");
}

TEST(OdbcPostgres, CatalogsListOwnersAndTheReadTypes) {
    QR_PG_OR_SKIP();
    MakePeople();
    COrvOdbcDatabase db;
    ASSERT_TRUE(db.OpenEx("", qrodbc::PgConnect(), true, false)) << db.GetLastError();
    std::vector<std::string> listed;
    // Only the owner "public" is asked for, which keeps the server's own system tables out of the
    // list.
    for (const auto& row : CTables::Read(db, {}, "public"))
        listed.push_back(row.name + " :: [" + row.owner + "] " + row.type);
    // Sorted so that the comparison does not depend on the order in which the driver lists tables.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"people :: [public] TABLE", "v1 :: [public] VIEW"}));
    // ODBC 2 types: date 9, timestamp 11; text read as varchar and int8 as a number.
    std::vector<int> types;
    // Not sorted: the types must come in the order of the columns. id gives 4, name 12, born 9, ts
    // 11, amt 2, note 12 and big 2.
    for (const auto& row : CColumns::Read(db, {}, "public", "people"))
        types.push_back(QrCatalogColumnType(row));
    EXPECT_EQ(types, (std::vector<int>{4, 12, 9, 11, 2, 12, 2}));

    // The join model of the owner's table reads its columns for that owner.
    COdbcRelatedTableList tables;
    // The table is named in the same "name :: [owner]" form that the listing above puts together.
    ASSERT_TRUE(tables.Open("", {"people :: [public]"}, qrodbc::PgConnect()));
    ASSERT_EQ(tables.GetTable(0)->GetFieldCount(), 7);
    // A new model has no quotes yet (the reader's connection gives them): plain names pass as they are.
    EXPECT_EQ(tables.BuildJoinQuery(nullptr).substr(0, 42), "SELECT public.people.id,public.people.name");
}

TEST(OdbcPostgres, PasswordsWithSeparatorsConnectAndSourceConnectionsRefuseWrites) {
    QR_PG_OR_SKIP();
    MakePeople();
    COrvOdbcDatabase db;
    ASSERT_TRUE(db.OpenEx("", UserConnect(kPassword), true, false)) << db.GetLastError();
    try {
        // quser has been granted INSERT on this table, so a refusal cannot come from missing
        // rights.
        db.ExecuteSQL("INSERT INTO people(id) VALUES(9)");
        ADD_FAILURE() << "the insert went through";
    } catch (const COdbcException& e) {
        EXPECT_NE(e.m_strError.find("read-only"), std::string::npos) << e.m_strError;
    }
    // The same user through a plain connection may insert: the refusal was the source connection's.
    CExtraDatabase plain;
    ASSERT_TRUE(plain.OpenEx("", UserConnect(kPassword), false, false)) << plain.GetLastError();
    // This leaves a fourth record in the table, which is one reason why MakePeople builds it anew
    // for each test.
    EXPECT_NO_THROW(plain.ExecuteSQL("INSERT INTO people(id) VALUES(9)"));

    COrvOdbcDatabase wrong;
    // The value is the beginning of the right password. It must fail, which shows that the whole
    // value reaches the server and is compared there.
    EXPECT_FALSE(wrong.OpenEx("", UserConnect("se;cr"), true, false));
    EXPECT_NE(wrong.GetLastError().find("password"), std::string::npos) << wrong.GetLastError();
    // A value that is not a password is refused rather than passed.
    EXPECT_THROW(QrConnectAttribute("Database", "q;Servername=elsewhere"), CDBException);
}

TEST(OdbcPostgres, ReaderReadsTheTableAndALostConnectionEndsThePass) {
    QR_PG_OR_SKIP();
    MakePeople();
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // The registry is shared by the tests of the process, so the creator replaced here is kept to
    // be put back at the end. The block that follows destroys the context, and the reader with it,
    // before that happens.
    const QrReaderCreator previous =
        QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    {
        auto tables = std::make_unique<COdbcRelatedTableList>();
        ASSERT_TRUE(tables->Open("", {"people :: [public]"}, UserConnect(kPassword)));
        CQr2InputResult context(qrtest::Services());
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        // The source name is empty because the model already carries the full connect string with
        // the user and password.
        ASSERT_TRUE(context.OpenDataSource("", QrSourceOdbc));
        EXPECT_EQ(context.GetRecordCount(), 3u);
        // The completed connect string is kept in memory; the document gets it without the password.
        EXPECT_EQ(context.GetConnectStringForStorage().find("se%3b"), std::string::npos);
        EXPECT_EQ(QrConnectValue(context.GetConnectStringForStorage(), "PWD"), "");
        std::vector<std::string> kinds;
        for (int i = 0; i < context.GetFieldCount(); ++i)
            kinds.push_back(context.GetFieldAt(i)->GetName() + ":" +
                            std::to_string(context.GetFieldAt(i)->GetKind()));
        // Kind 0 is a number, 1 a text and 2 a date or timestamp; numeric(10,2) and int8 both
        // become numbers.
        EXPECT_EQ(kinds,
                  (std::vector<std::string>{"id:0", "name:1", "born:2", "ts:2", "amt:0", "note:1", "big:0"}));
        ASSERT_TRUE(context.ReadSourceWithProgress());
        // The context keeps the reader; the cast only checks that the registered creator made an
        // ODBC one.
        auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
        ASSERT_NE(reader, nullptr);
        std::vector<std::string> texts;
        // Records are counted from 1. The amount tells this one from record 3, which has the name
        // Ann too, and it comes as "12.50" with the two decimals of the column's type.
        reader->GetRecordTexts(texts, context.GetReadingTarget(), 1);
        ASSERT_EQ(texts.size(), 7u);
        EXPECT_EQ(texts[1], "Ann");
        EXPECT_EQ(texts[4], "12.50");
        EXPECT_EQ(texts[6], "9000000000");  // a 64-bit number is kept whole
        reader->GetRecordTexts(texts, context.GetReadingTarget(), 2);
        EXPECT_EQ(texts[1], "Zoë");  // UTF-8 from the Unicode driver

        // The server ends the connection: the next pass fails with the driver's message.
        qrodbc::PgExecute({"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'quser'"});
        // Only the sessions of quser were ended, so the superuser's connection that ran the
        // statement was not hit. Clearing the sink makes sure that a box found below comes from
        // the failing pass.
        sink.Clear();
        EXPECT_FALSE(context.ReadSourceWithProgress());
        EXPECT_FALSE(sink.Boxes().empty());
    }
    QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, previous);
}

}  // namespace

namespace {

TEST(OdbcPostgres, ATableReadsAsTheSameSqliteTableAndAWrongPasswordIsShown) {
    QR_PG_OR_SKIP();
    // The same value lists go into both databases, so a difference in the readings can come only
    // from the drivers or the reader. A NULL stands in each of the text columns.
    const std::vector<std::string> rows = {"('Oslo', 12.5, 3, 'Ann')", "('Bergen', 7.25, 1, NULL)",
                                           "('Oslo', 0, 2, 'Ann')", "(NULL, 3, 5, 'Eve')"};
    std::vector<std::string> pg = {
        "DROP TABLE IF EXISTS t",
        "CREATE TABLE t(city varchar(20), amount double precision, qty integer, who text)",
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quser') THEN "
        "CREATE ROLE quser LOGIN; END IF; END $$",
        "ALTER ROLE quser PASSWORD 'se;cr}et'", "GRANT SELECT ON t TO quser"};
    // No DROP is needed here, as MakeSqlite replaces the whole file, while the server keeps its
    // tables between tests.
    std::vector<std::string> lite = {
        "CREATE TABLE t(city varchar(20), amount double, qty integer, who TEXT)"};
    for (const auto& r : rows) {
        pg.push_back("INSERT INTO t VALUES" + r);
        lite.push_back("INSERT INTO t VALUES" + r);
    }
    qrodbc::PgExecute(pg);
    qrodbc::MakeSqlite(qrodbc::LiteFile(), lite);

    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    const QrReaderCreator previous =
        QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    // Opens one table and copies its reading into `out`. The context lives only inside the lambda,
    // so fields and values must be copied out before it returns. A failure at any step gives
    // false.
    auto read = [](const std::string& dsn, const std::string& connect, const std::string& table,
                   qrodbc::Reading& out) {
        auto tables = std::make_unique<COdbcRelatedTableList>();
        if (!tables->Open(dsn, {table}, connect)) return false;
        CQr2InputResult context(qrtest::Services());
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        if (!context.OpenDataSource(dsn, QrSourceOdbc) || !context.ReadSourceWithProgress()) return false;
        out = qrodbc::ReadAll(context);
        return true;
    };
    qrodbc::Reading fromPg, fromLite;
    ASSERT_TRUE(read("", UserConnect(kPassword), "t :: [public]", fromPg));
    ASSERT_TRUE(read("lite", "ODBC;", "t", fromLite));
    EXPECT_EQ(fromPg.fields, fromLite.fields);
    EXPECT_EQ(fromPg.rows, fromLite.rows);
    // Two empty readings would be equal as well; the number of records rules that out.
    EXPECT_EQ(fromPg.rows.size(), rows.size());

    // The model keeps a wrong password: opening the source shows the server's refusal and reads nothing.
    {
        auto tables = std::make_unique<COdbcRelatedTableList>();
        ASSERT_TRUE(tables->Open("", {"t :: [public]"}, UserConnect(kPassword)));
        // The right password is needed first, since Open reads the table's columns from the
        // server. Only then is it exchanged, so the failure falls on OpenDataSource and not on
        // building the model.
        tables->m_strConnect = UserConnect("wrong");
        CQr2InputResult context(qrtest::Services());
        context.SetRelatedTables(std::move(tables));
        sink.Clear();
        EXPECT_FALSE(context.OpenDataSource("", QrSourceOdbc));
        const auto boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("password authentication failed"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(context.GetFieldCount(), 0);
    }
    QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, previous);
}

// A list exported into a table of the server has columns of its values' kinds: whole numbers, texts,
// timestamps and numbers, holding values the server computes with (an empty date is the first day of 1900).
TEST(OdbcPostgres, AnExportedListHasColumnsOfNumbersAndTimestamps) {
    QR_PG_OR_SKIP();
    // The exporter makes QR_Deviations out of "QR Deviations". The name has to be quoted in SQL,
    // because PostgreSQL turns unquoted names into lower case and would not find it.
    qrodbc::PgExecute({"DROP TABLE IF EXISTS \"QR_Deviations\""});
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    COdbcExport exporter("", "");
    exporter.SetTableName("QR Deviations");
    exporter.SetConnectString(qrodbc::PgConnect());
    ASSERT_EQ(0, exporter.Open()) << exporter.GetError();
    const char* names[] = {"RecordNum", "FieldName", "Born", "Salary", "Grade"};
    // One format per column, and it decides the column's type: an empty one gives bigint, "Str"
    // text, "yy" a timestamp and "0.0" double precision.
    const char* types[] = {"", "Str", "yy", "0.0", ""};
    exporter.SetColumnCount(5);
    for (int i = 0; i < 5; ++i) {
        exporter.SetColumnName(i, names[i]);
        exporter.SetColumnType(i, types[i]);
    }
    // A long text is stored whole; a whole number of any form ("5.0") is an integer.
    const std::string longText = std::string(999, 'L') + "\xC3\xA9";
    const std::vector<std::vector<std::string>> rows = {{"7", "Salary", "2019-06-07", "30140.26", "4"},
                                                        {"9", "Born", "", "-0.5", "5.0"},
                                                        {"11", longText, "", "", "9000000000"},
                                                        {"13", "Born", "2021-02-30", "1", "1"}};
    for (const auto& row : rows) {
        // Values are passed as text column by column and WriteRow stores them as one record; 0
        // means that it went through.
        for (int i = 0; i < 5; ++i) exporter.SetValue(i, row[static_cast<size_t>(i)]);
        EXPECT_EQ(0, exporter.WriteRow());
    }
    // The export is closed before the checks, because psql looks at the table from a connection of
    // its own.
    EXPECT_TRUE(exporter.Close()) << exporter.GetError();
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes().front().text;

    // The host is the socket folder, so nothing goes over the network. The options -A, -t and -X
    // give bare rows with | between the values and ignore a user's psql settings; a NULL is
    // printed as nothing.
    const std::string psql = "psql -h '" + qrodbc::PgSocketDir() + "' -p 5432 -U postgres -d q -AtX -c ";
    EXPECT_EQ(qrtest::Shell(psql + "\"SELECT column_name || ' ' || data_type FROM information_schema.columns "
                                   "WHERE table_name = 'QR_Deviations' ORDER BY ordinal_position\""),
              "RecordNum bigint\nFieldName text\nBorn timestamp without time zone\n"
              "Salary double precision\nGrade bigint\n");
    // Computing on the server proves the types, as a text column could not be multiplied. For the
    // first record 7 + 1 gives 8, 30140.26 * 2 gives 60280.52 and 4 * 2 gives 8; "5.0" was stored
    // as 5 and gives 10. The empty date and the impossible 2021-02-30 are both NULL.
    EXPECT_EQ(qrtest::Shell(psql + "'SELECT \"RecordNum\" + 1, \"Born\", \"Salary\" * 2, \"Grade\" * 2 FROM "
                                   "\"QR_Deviations\" ORDER BY 1'"),
              "8|2019-06-07 00:00:00|60280.52|8\n10||-1|10\n12|||18000000000\n14||2|2\n");  // no date: NULL
    EXPECT_EQ(qrtest::Shell(psql + "'SELECT \"FieldName\" FROM \"QR_Deviations\" WHERE \"RecordNum\" = 11'"),
              longText + "\n");

    // A fraction in an integer column stops the export naming the field and the record: nothing is
    // rounded, and the earlier table stays as it was.
    const std::string before = qrtest::Shell(psql + "'SELECT * FROM \"QR_Deviations\" ORDER BY 1'");
    // A second export under the same name, while the table of the first one exists and holds four
    // records.
    COdbcExport refused("", "");
    refused.SetTableName("QR Deviations");
    refused.SetConnectString(qrodbc::PgConnect());
    ASSERT_EQ(0, refused.Open()) << refused.GetError();
    refused.SetColumnCount(5);
    for (int i = 0; i < 5; ++i) {
        refused.SetColumnName(i, names[i]);
        refused.SetColumnType(i, types[i]);
    }
    refused.SetRowName("record 3");
    for (int i = 0; i < 5; ++i) refused.SetValue(i, rows[0][static_cast<size_t>(i)]);
    // The first row is valid as it stands, so replacing just this value makes Grade the only
    // possible cause of the refusal.
    refused.SetValue(4, "4.5");
    EXPECT_EQ(1, refused.WriteRow());
    // The message must begin with this sentence; "record 3" in it is the text given to SetRowName,
    // not a number the exporter counted.
    EXPECT_EQ(0u, refused.GetError().find("The value 4.5 of the field Grade in record 3 does not fit"))
        << refused.GetError();
    // Abandon ends the export in place of Close, and the table must then read exactly as in the
    // copy taken before.
    refused.Abandon();
    EXPECT_EQ(qrtest::Shell(psql + "'SELECT * FROM \"QR_Deviations\" ORDER BY 1'"), before);
}

// 'infinity' and '-infinity' of a date and a timestamp column read as NULL reads, not as the dates the
// driver gives for them (today's, the years 9999 and -9999).
TEST(OdbcPostgres, InfiniteDatesReadAsEmpty) {
    QR_PG_OR_SKIP();
    // The two tables differ only in records 5 and 9, where one holds infinities and the other
    // NULL. Equal readings therefore mean that the infinities were read as NULL.
    qrodbc::PgExecute(qrodbc::PgInfiniteDates(12));
    const QrReaderCreator previous =
        QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    // A failure gives an empty reading and no error. The check for 12 records below catches this
    // for dnull, and the comparison of the rows then catches it for dinf.
    auto read = [](const std::string& table) {
        qrodbc::Reading out;
        auto tables = std::make_unique<COdbcRelatedTableList>();
        if (!tables->Open("", {table}, qrodbc::PgConnect())) return out;
        CQr2InputResult context(qrtest::Services());
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        if (context.OpenDataSource("", QrSourceOdbc) && context.ReadSourceWithProgress())
            out = qrodbc::ReadAll(context);
        return out;
    };
    const qrodbc::Reading infinite = read("dinf :: [public]"), nulls = read("dnull :: [public]");
    // Put back before the assertions, because a failing ASSERT_EQ leaves the test at once.
    QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, previous);
    ASSERT_EQ(nulls.rows.size(), 12u);
    EXPECT_EQ(infinite.fields, nulls.fields);
    EXPECT_EQ(infinite.rows, nulls.rows);
}

}  // namespace
