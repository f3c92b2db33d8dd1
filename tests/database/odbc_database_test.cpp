/*
 * Checks the ODBC layer from its text helpers up to live connections on a small SQLite file. The
 * first tests call pure functions on connect strings, identifiers and count statements and need no
 * driver. The OdbcSqlite tests rebuild the database behind the data source "lite", connect through
 * a related-table list and then read the catalogue or walk a recordset. Order matters in them:
 * services are handed to the table list before CMainDatabase is constructed, because that
 * constructor already connects.
 */
#include "database/odbc/odbc_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/services.h"
#include "database/database_services.h"
#include "database/odbc/odbc_connect.h"
#include "input/field_list.h"
#include "join/related_tables.h"
#include "join/sql_names.h"
#include "tests/database/odbc_fixture.h"

namespace {

TEST(OdbcConnectStrings, ValuesNeverChangeTheAttributes) {
    // The path ends up in a file: URI inside a connect string, so characters with a meaning in
    // either are written as their hex code: ";" becomes %3B, "?" becomes %3F and "%" itself %25.
    // The slashes stay, as they still separate folders.
    EXPECT_EQ(QrPercentEncodePath("/d/a;b {c}%?#.db"), "/d/a%3Bb%20%7Bc%7D%25%3F%23.db");
    EXPECT_EQ(QrPercentDecode("/d/a%3Bb%20%7Bc%7D.db"), "/d/a;b {c}.db");
    EXPECT_EQ(QrSqliteFileConnect("SQLite3", "/d/a b.db"),
              "DRIVER={SQLite3};Database=file:/d/a%20b.db?mode=ro;NoCreat=1");
    EXPECT_EQ(QrBraceConnectValue("se;cr}et"), "{se;cr}}et}");
    EXPECT_EQ(QrConnectAttribute("UID", "ann"), "UID=ann;");
    // An attribute written without braces cannot carry ";", "{" or "}", so such a value is refused
    // by an exception instead of being altered or braced silently.
    for (const char* bad : {"a;b", "a{b", "a}b"})
        EXPECT_THROW(QrConnectAttribute("UID", bad), CDBException) << bad;
    // Reading a connect string back: braced values (with doubled closing braces) and removal of one
    // attribute.
    const std::string connect = "DSN=x;PWD={se;cr}}et};UID=u";
    // Names are matched in any case. The ";" inside the braces does not end the value and "}}" is
    // read as one "}", so {se;cr}}et} gives se;cr}et, and the search for uid goes on after the
    // real closing brace.
    EXPECT_EQ(QrConnectValue(connect, "pwd"), "se;cr}et");
    EXPECT_EQ(QrConnectValue(connect, "uid"), "u");
    EXPECT_EQ(QrRemoveConnectAttribute(connect, "PWD"), "DSN=x;UID=u");
}

// The database file a connect string names, which a read-only connection checks before the driver could
// create it; server databases and SQLite's memory database name none.
TEST(OdbcConnectStrings, DatabaseFileOfAConnectString) {
    const std::pair<const char*, const char*> cases[] = {
        {"DRIVER={SQLite3};Database=missing.db", "missing.db"},
        {"driver={SQLite3 ODBC Driver};DATABASE=/d/a.db;PWD=x", "/d/a.db"},
        {"DRIVER={SQLite3};Database=file:/d/a%20b.db?mode=ro;NoCreat=1", "/d/a b.db"},
        {"DRIVER={SQLite3};Database=file:///d/c.db", "/d/c.db"},
        {"DRIVER={SQLite3};Database=:memory:", ""},
        {"DRIVER={MDBTools};DBQ=/d/nwind.mdb", "/d/nwind.mdb"},
        {"DRIVER={PostgreSQL Unicode};Database=sales;Server=db", ""},
        {"DRIVER={SQLite3}", ""},
    };
    for (const auto& [connect, file] : cases) EXPECT_EQ(QrConnectDatabaseFile(connect), file) << connect;
    EXPECT_EQ(
        QrMissingDatabaseFileText("/d/x.db"),
        "The database file \"/d/x.db\" does not exist. A data source is only read, so no file is created "
        "for it.");
}

TEST(OdbcConnectStrings, IdentifiersKeepTheirQuotesClosed) {
    // Inside a quoted name the closing quote is doubled, so a"b becomes "a""b" and x] becomes
    // [x]]. Without the doubling, the text after it would be read as SQL.
    EXPECT_EQ(QrQuoteIdentifier("a\"b", "\"", "\""), "\"a\"\"b\"");
    EXPECT_EQ(QrQuoteIdentifier("x]; DROP TABLE y; --", "[", "]"), "[x]]; DROP TABLE y; --]");
    // With no quote to use, a name passes as it is or is refused, since nothing could keep a ";"
    // or a quote inside it. A quote of one blank counts as none: that is how ODBC drivers report
    // that they quote no identifiers.
    EXPECT_EQ(QrQuoteIdentifier("plain name", "", ""), "plain name");
    EXPECT_THROW(QrQuoteIdentifier("x;DROP", "", ""), CDBException);
    EXPECT_THROW(QrQuoteIdentifier("x\"", " ", " "), CDBException);
}

TEST(OdbcRecordset, CountTextOfAGivenStatement) {
    struct Case {
        const char* sql;
        const char* count;
    } cases[] = {
        {"SELECT a FROM t ORDER BY a", "SELECT COUNT(*)  FROM t"},
        {"select a from t where a > 1", "SELECT COUNT(*)  from t where a > 1"},
        {"SELECT 1", "NoOfRecords"},
        {" FROM t", "NoOfRecords"},
    };
    for (const auto& c : cases) EXPECT_EQ(CBaseRecordSet::DeriveCountSql(c.sql), c.count) << c.sql;
}

class OdbcSqlite : public ::testing::Test {
protected:
    // Runs before each test, so rows inserted by one test do not reach the next. Bob's NULLs and
    // the empty table e are there for columns without values and results without rows.
    void SetUp() override {
        qrodbc::MakeSqlite(
            qrodbc::LiteFile(),
            {"CREATE TABLE p(id integer, name varchar(30), born date, ts timestamp, note TEXT)",
             "INSERT INTO p VALUES(1, 'Ann', '2000-01-01', '2000-01-01 10:00:00', 'x')",
             "INSERT INTO p VALUES(2, 'Bob', NULL, NULL, NULL)", "CREATE TABLE e(id integer)"});
    }
};

TEST_F(OdbcSqlite, ASourceConnectionTakesTheQuoteAndReportsOdbc2Types) {
    QrServices services;
    int connects = 0;
    // The callback has to be in place before db is constructed below, or the connection would go
    // uncounted.
    const QrServiceValueScope<std::function<void()>> counting(QrDatabaseServices::Of(services).odbcConnected,
                                                              [&] { ++connects; });
    CSqlRelatedTableList tables("lite");
    tables.SetServices(&services);
    // "ODBC;" names no source, so "lite" comes from the table list; the constructor also writes
    // the quote it finds back into that list.
    CMainDatabase db(nullptr, tables, "ODBC;");
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(db.IsForwardOnlyDriver());  // scroll options 0x11: forward-only and static
    // The driver's quote is '"', which SQLite turns into a text constant for an unknown name: grave accents.
    EXPECT_EQ(tables.m_strQuotePrefix, "`");
    EXPECT_EQ(tables.m_strQuoteSuffix, "`");
    EXPECT_EQ(db.GetDatabaseName(), qrodbc::LiteFile().string());

    // ODBC 2 behaviour: dates and timestamps report 9 and 11; TEXT is read as varchar.
    std::vector<int> types;
    // The types come in column order: id is 4 (integer), name 12 (varchar). An ODBC 3 application
    // would see 91 and 93 for the date and the timestamp.
    for (const auto& row : CColumns::Read(db, {}, {}, "p")) types.push_back(QrCatalogColumnType(row));
    EXPECT_EQ(types, (std::vector<int>{4, 12, 9, 11, 12}));
    std::vector<std::string> listed;
    for (const auto& row : CTables::Read(db)) listed.push_back(row.name + ":" + row.type);
    // Sorted so that the check does not depend on the order in which the catalogue lists the
    // tables.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"e:TABLE", "p:TABLE"}));
}

TEST_F(OdbcSqlite, ASourceConnectionRefusesWrites) {
    CSqlRelatedTableList tables("lite");
    CMainDatabase db(nullptr, tables, "ODBC;");
    try {
        db.ExecuteSQL("INSERT INTO e VALUES(5)");
        ADD_FAILURE() << "the insert went through";
    } catch (const COdbcException& e) {
        // SQLite's own message says "attempt to write a readonly database", so this word shows
        // that the insert failed for that reason and not for another.
        EXPECT_NE(e.m_strError.find("readonly"), std::string::npos) << e.m_strError;
    }
    // The same file through a plain (export) connection takes the insert.
    CExtraDatabase plain;
    // The third argument asks for a connection that may write. Its success shows that the refusal
    // above came from the connection and not from the file's permissions.
    ASSERT_TRUE(plain.OpenEx("lite", "ODBC;", false, false)) << plain.GetLastError();
    EXPECT_NO_THROW(plain.ExecuteSQL("INSERT INTO e VALUES(5)"));
}

TEST_F(OdbcSqlite, RecordsetMovesAndFailures) {
    CSqlRelatedTableList tables("lite");
    CMainDatabase db(nullptr, tables, "ODBC;");
    CBaseRecordSet rs;
    const std::string sql = "SELECT id, name FROM p ORDER BY id";
    // Opening already stands on the first row, at position 0. Counting does not move the cursor:
    // one MoveNext later the position is 1.
    ASSERT_TRUE(rs.OpenSelect(nullptr, db, &sql, QrOpenSnapshot));
    EXPECT_EQ(rs.countSql, "SELECT COUNT(*)  FROM p");
    EXPECT_EQ(rs.CountRecords(QrOpenSnapshot), 2);
    EXPECT_FALSE(rs.IsEOF());
    rs.MoveNext();
    EXPECT_EQ(rs.position, 1);
    rs.MoveNext();
    // Two rows are at positions 0 and 1, so the second MoveNext runs past the last one. That fetch
    // is what sets HasSeenEnd and makes the number of rows seen final.
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(rs.HasSeenEnd());
    EXPECT_EQ(rs.GetRecordCountSeen(), 2);
    rs.MoveFirst();
    EXPECT_EQ(rs.position, 0);
    EXPECT_FALSE(rs.IsEOF());

    // An empty result: MoveFirst does not move.
    const std::string none = "SELECT id FROM e";
    CBaseRecordSet empty;
    ASSERT_TRUE(empty.OpenSelect(nullptr, db, &none, QrOpenSnapshot));
    EXPECT_TRUE(empty.IsEOF() && empty.IsBOF());
    empty.MoveFirst();
    EXPECT_TRUE(empty.IsEOF() && empty.IsBOF());

    // An unknown column: the driver's message.
    const std::string wrong = "SELECT nosuch FROM p";
    CBaseRecordSet bad;
    try {
        // A statement the driver rejects arrives as an exception, not as a false return, so a
        // caller that tests just the result would miss it.
        bad.OpenSelect(nullptr, db, &wrong, QrOpenSnapshot);
        ADD_FAILURE() << "opened";
    } catch (const COdbcException& e) {
        EXPECT_NE(e.m_strError.find("nosuch"), std::string::npos) << e.m_strError;
    }
}

// Moves out of order land where a walk from the start lands, with or without a scrollable cursor: the
// position, the end and the records counted at the end (learnt by fetches past the end when scrolling),
// for results of 1, 2, 37 and 64 rows.
TEST_F(OdbcSqlite, MovesOutOfOrderEndWhereAWalkEnds) {
    for (const int rows : {1, 2, 37, 64}) {
        // The recursive query starts at 1 and adds i + 1 while i is below the row count, so 37
        // gives the ids 1 to 37 and 1 gives a single row.
        qrodbc::MakeSqlite(qrodbc::LiteFile(),
                           {"CREATE TABLE n(id integer)",
                            "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                                std::to_string(rows) + ") INSERT INTO n SELECT i FROM s"});
        std::vector<std::string> traces;
        for (const bool scrolling : {true, false}) {
            QrServices services;
            const bool refused = !scrolling;
            // Set takes the flag's address; declared before db, the flag outlives the connection.
            // It is set before the connection is made.
            QrDatabaseServices::Of(services).odbcScrollingRefused.Set(&refused);
            CSqlRelatedTableList tables("lite");
            tables.SetServices(&services);
            CMainDatabase db(nullptr, tables, "ODBC;");
            CBaseRecordSet rs;
            const std::string sql = "SELECT id FROM n ORDER BY id";
            ASSERT_TRUE(rs.OpenSelect(nullptr, db, &sql, QrOpenSnapshot));
            std::string trace;
            const auto note = [&] {
                // One entry per stop: the position, E at the end, B before the start, and the
                // count once the end was seen. A stop past the end of two rows therefore carries E
                // and =2.
                trace += std::to_string(rs.position) + (rs.IsEOF() ? "E" : "") + (rs.IsBOF() ? "B" : "") +
                         (rs.HasSeenEnd() ? "=" + std::to_string(rs.GetRecordCountSeen()) : "") + " ";
            };
            // For 37 rows this moves by 18; for one row it moves by 0, so the MovePrev after it
            // steps back from the first row.
            rs.MoveRelative(rows / 2);
            note();
            rs.MovePrev();
            note();
            rs.MoveRelative(rows + 5);  // past the end
            note();
            rs.MovePrev();
            note();
            rs.MoveNext();
            note();
            rs.MoveFirst();
            note();
            rs.MoveRelative(rows - 1);  // the last
            note();
            traces.push_back(trace);
            // Without this check both passes could have used the same kind of cursor, and equal
            // traces would prove nothing.
            EXPECT_EQ(rs.IsScrolling(), scrolling) << rows;
            EXPECT_TRUE(rs.HasSeenEnd());
            EXPECT_EQ(rs.GetRecordCountSeen(), rows);
        }
        EXPECT_EQ(traces[0], traces[1]) << rows;
    }
}

TEST_F(OdbcSqlite, AFileNameWithSeparatorsConnectsAndAMissingFileIsNotMade) {
    const auto dir = qrodbc::ConfigDir() / "files";
    std::filesystem::create_directories(dir);
    const auto odd = dir / "a;b {c}.db";
    qrodbc::MakeSqlite(odd, {"CREATE TABLE t(x integer)", "INSERT INTO t VALUES(7)"});
    COrvOdbcDatabase db;
    const std::string connect = QrSqliteFileConnect("SQLite3", odd.string());
    EXPECT_NE(connect.find("a%3Bb%20%7Bc%7D.db?mode=ro"), std::string::npos);
    ASSERT_TRUE(db.OpenEx("", connect, true, false)) << db.GetLastError();
    // The name comes back decoded, as the path on disk and not as the URI in the connect string.
    EXPECT_EQ(db.GetDatabaseName(), odd.string());
    EXPECT_EQ(CTables::Read(db).size(), 1u);
    EXPECT_THROW(db.ExecuteSQL("INSERT INTO t VALUES(8)"), COdbcException);

    const auto missing = dir / "missing.db";
    COrvOdbcDatabase none;
    // A failed open returns false here instead of throwing. The look at the disk afterwards
    // matters because SQLite by default creates a file that is missing.
    EXPECT_FALSE(none.OpenEx("", QrSqliteFileConnect("SQLite3", missing.string()), true, false));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
