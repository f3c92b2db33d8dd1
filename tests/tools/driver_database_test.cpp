// Tables of database sources as the driver reads them. Tables named together on the command line are joined
// by their key of the same name, as the driver finds the relations; another column of the same name in both
// tables is read from each table, under the two names the fields get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/database/odbc_fixture.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_said.h"
#include "tools/qrdriver/driver_core.h"

// Named, not anonymous: the test files of this folder are compiled together.
namespace driver_database_test {

// The statements that make tables `first`(id, x, name) and `second`(id, y, name) of 30 records each, with
// `real` the floating-point type: x is id * 1.5, y id * 2.25; first's name "a0".."a2", second's "b0" and
// "b1".
std::vector<std::string> ClashingTables(const std::string& first, const std::string& second,
                                        const std::string& real) {
    std::vector<std::string> statements = {
        "CREATE TABLE " + first + "(id integer, x " + real + ", name text)",
        "CREATE TABLE " + second + "(id integer, y " + real + ", name text)"};
    for (int i = 1; i <= 30; ++i) {
        const std::string n = std::to_string(i);
        statements.push_back("INSERT INTO " + first + " VALUES(" + n + ", " + n + " * 1.5, 'a" +
                             std::to_string(i % 3) + "')");
        statements.push_back("INSERT INTO " + second + " VALUES(" + n + ", " + n + " * 2.25, 'b" +
                             std::to_string(i % 2) + "')");
    }
    return statements;
}

using qrdrivertest::FindField;

std::string FieldNames(const QrDriverResult& r) {
    std::string names;
    for (const QrDriverField& f : r.fields) names += f.name + "; ";
    return names;
}

// Both tables' columns are read, the two "name" columns told apart by their tables: x's and y's means, and
// three and two values of the names.
void ExpectJoined(const QrDriverResult& r, const std::string& first, const std::string& second) {
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.records, 30u);
    EXPECT_NE(r.report.find("WHERE"), std::string::npos);
    ASSERT_EQ(r.fields.size(), 5u) << FieldNames(r);
    const QrDriverField* x = FindField(r, "x");
    const QrDriverField* y = FindField(r, "y");
    const QrDriverField* a = FindField(r, first + ".name");
    const QrDriverField* b = FindField(r, second + ".name");
    ASSERT_TRUE(x && y && a && b) << FieldNames(r);
    EXPECT_DOUBLE_EQ(x->mean, 15.5 * 1.5);
    EXPECT_DOUBLE_EQ(y->mean, 15.5 * 2.25);
    EXPECT_EQ(a->dictionaryValues, 3);
    EXPECT_EQ(b->dictionaryValues, 2);
}

TEST(DriverDatabase, PostgresTablesWithAColumnOfTheSameNameInEitherSchema) {
    QR_PG_OR_SKIP();
    std::vector<std::string> statements = {"DROP TABLE IF EXISTS ja, jb",
                                           "DROP SCHEMA IF EXISTS other CASCADE", "CREATE SCHEMA other"};
    for (const std::string& s : ClashingTables("ja", "jb", "double precision")) statements.push_back(s);
    for (const std::string& s : ClashingTables("other.jc", "other.jd", "double precision"))
        statements.push_back(s);
    qrodbc::PgExecute(statements);
    QrDriverOptions options;
    options.odbc = qrodbc::PgConnect();
    options.overviewOnly = true;
    const struct {
        std::vector<std::string> tables;
        std::string first, second;  // the tables as the fields' names name them
    } cases[] = {
        {{"ja", "jb"}, "ja :: public", "jb :: public"},
        {{"jc", "jd"}, "jc :: other", "jd :: other"},
        {{"ja", "jd"}, "ja :: public", "jd :: other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tables[0] + " " + c.tables[1]);
        options.tables = c.tables;
        ExpectJoined(QrRunDriver(std::string(), nullptr, options), c.first, c.second);
    }
}

TEST(DriverDatabase, SqliteTablesWithAColumnOfTheSameName) {
    qrtest::ScratchDir dir;
    const auto file = dir / "j.sqlite";
    qrodbc::MakeSqlite(file, ClashingTables("ja", "jb", "REAL"));
    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file.string();
    options.overviewOnly = true;
    options.tables = {"ja", "jb"};
    ExpectJoined(QrRunDriver(std::string(), nullptr, options), "ja", "jb");
}

// PostgreSQL's 'infinity' and '-infinity' of a date or timestamp column are no dates: the columns read as
// they read with NULL in those records, not as dates of the years 9999 and -9999 or of today.
TEST(DriverDatabase, PostgresInfiniteDatesAreEmpty) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute(qrodbc::PgInfiniteDates(30));
    QrDriverOptions options;
    options.odbc = qrodbc::PgConnect();
    options.overviewOnly = true;
    options.tables = {"dinf"};
    const QrDriverResult infinite = QrRunDriver(std::string(), nullptr, options);
    options.tables = {"dnull"};
    const QrDriverResult nulls = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(infinite.exitCode, 0) << infinite.error;
    ASSERT_EQ(nulls.exitCode, 0) << nulls.error;
    for (const char* name : {"d", "t"}) {
        SCOPED_TRACE(name);
        const QrDriverField* read = FindField(infinite, name);
        const QrDriverField* expected = FindField(nulls, name);
        ASSERT_TRUE(read && expected) << FieldNames(infinite);
        EXPECT_EQ(expected->nonEmpty, 28u);
        EXPECT_EQ(read->nonEmpty, expected->nonEmpty);
        EXPECT_EQ(read->meanText, expected->meanText);
        EXPECT_EQ(read->kindName, expected->kindName);
    }
}

// A SQLite table with an index over a column read gives its formula at one worker and at four, and lists
// the values it reads as empty on their records: SQLite answers the statement of each reader thread, and
// the one of those values, over columns an index covers in the index's order.
TEST(DriverDatabase, IndexedSqliteTablesAreReadWithEveryRecordWhole) {
    qrtest::ScratchDir dir;
    const auto file = dir / "indexed.db";
    // The records whose id is a multiple of 50 (the table's order is id = 7 i mod 300 + 1), with their text.
    QrEmptiedValues expected;
    for (uint64_t i = 0; i < 300; ++i)
        if (const uint64_t id = 7 * i % 300 + 1; id % 50 == 0)
            expected.Add({i + 1, "a", "n/a" + std::to_string(id)});
    for (const std::vector<std::string>& made : qrodbc::ShuffledTableIndexes()) {
        qrodbc::MakeSqlite(file, qrodbc::ShuffledTable(300, "n/a", made));
        for (int workers : {1, 4}) {
            SCOPED_TRACE(made.back() + ", " + std::to_string(workers) + " workers");
            QrDriverOptions options;
            options.odbc = "DRIVER={SQLite3};Database=" + file.string();
            options.tables = {"t"};
            options.workers = workers;
            options.emptiedCsv = (dir / "emptied.csv").string();
            const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
            ASSERT_EQ(r.exitCode, 0) << r.error;
            EXPECT_GE(r.formulaRules, 1);
            std::string listed, wanted;
            for (const QrDriverEmptied e : r.emptied)
                listed +=
                    std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value) + "\n";
            for (const QrDriverEmptied e : expected)
                wanted +=
                    std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value) + "\n";
            EXPECT_EQ(listed, wanted);
        }
    }
}

}  // namespace driver_database_test
