#include "database/odbc/odbc_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/progress.h"
#include "common/services.h"
#include "database/database_services.h"
#include "database/emptied_values.h"
#include "database/odbc/related_tables_odbc.h"
#include "input/ascii_settings.h"
#include "input/field_list.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

// Values read as empty, one a line: record, field, text.
std::string Listed(const QrEmptiedValues& emptied) {
    std::string text;
    for (const QrEmptiedValue e : emptied)
        text += std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value) + "\n";
    return text;
}

class OdbcReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scoped = std::make_unique<ScopedMessageSink>(m_sink);
        m_previous = QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    }
    void TearDown() override { QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, m_previous); }

    // Opens table `table` of the data source through the context.
    bool OpenSource(CQr2InputResult& context, const std::string& dsn, const std::string& connect,
                    const std::string& table) {
        auto tables = std::make_unique<COdbcRelatedTableList>();
        if (!tables->Open(dsn, {table}, connect)) return false;
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        return context.OpenDataSource(dsn, QrSourceOdbc);
    }

    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
    QrReaderCreator m_previous = nullptr;
};

constexpr const char* kRows[][4] = {
    {"Oslo", "12.5", "3", "Ann"}, {"Bergen", "7.25", "1", "Bob"}, {"Oslo", "12.5", "3", "Cid"},
    {"Oslo", "0", "2", "Ann"},    {"Bergen", "7.25", "1", "Dan"}, {"Tromso", "3", "5", "Eve"},
};

TEST_F(OdbcReaderTest, ASqliteTableReadsAsTheSameCsvFile) {
    std::vector<std::string> statements = {
        "CREATE TABLE t(city varchar(20), amount double, qty integer, who TEXT)"};
    std::string csv;
    for (const auto& r : kRows) {
        statements.push_back(std::string("INSERT INTO t VALUES('") + r[0] + "'," + r[1] + "," + r[2] + ",'" +
                             r[3] + "')");
        csv += std::string(r[0]) + ";" + r[1] + ";" + r[2] + ";" + r[3] + "\n";
    }
    qrodbc::MakeSqlite(qrodbc::LiteFile(), statements);

    CQr2InputResult odbc(qrtest::Services());
    ASSERT_TRUE(OpenSource(odbc, "lite", "ODBC;", "t"));
    EXPECT_EQ(odbc.GetRecordCount(), 6u);
    EXPECT_EQ(odbc.GetSourceName(),
              qrodbc::LiteFile().string() + "/\r\nSELECT `city`,`amount`,`qty`,`who` \r\nFROM `t`");
    ASSERT_TRUE(odbc.ReadSourceWithProgress());

    qrtest::ScratchDir dir;
    { std::ofstream(dir / "t.csv") << csv; }
    const qrodbc::Reading b = qrodbc::ReadSemicolonText(dir / "t.csv", {{kAsciiCategorical, "city"},
                                                                        {kAsciiNumeric, "amount"},
                                                                        {kAsciiNumeric, "qty"},
                                                                        {kAsciiCategorical, "who"}});
    const qrodbc::Reading a = qrodbc::ReadAll(odbc);
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.rows.size(), 6u);
    EXPECT_EQ(a.rows[1],
              (std::vector<std::string>{"Bergen", std::to_string(7.25), std::to_string(1.0), "Bob"}));
}

// The count's window keeps the final count in view; the reader itself does not wait.
TEST_F(OdbcReaderTest, TheCountsWindowHoldsTheFinalCount) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE t(a integer)", "INSERT INTO t VALUES(1)", "INSERT INTO t VALUES(2)"});
    HeadlessProgressHost host;
    const QrServiceScope<ProgressWindowHost> lent(QrEnvironment::Process().progress, &host);
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(OpenSource(context, "lite", "ODBC;", "t"));
    EXPECT_EQ(context.GetRecordCount(), 2u);
    int counters = 0;
    for (const auto& window : host.Windows()) {
        if (window->templateId != kQrOdbcCounterTemplate) continue;
        ++counters;
        EXPECT_EQ(window->finalStateHolds, 1);
    }
    EXPECT_EQ(counters, 1);
}

TEST_F(OdbcReaderTest, PassesReportProgressAndNullsAreEmptyTexts) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE t(a varchar(5), b integer)", "INSERT INTO t VALUES('x', 1)",
                        "INSERT INTO t VALUES(NULL, 2)", "INSERT INTO t VALUES('x', NULL)"});
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(OpenSource(context, "lite", "ODBC;", "t"));
    ASSERT_EQ(context.GetRecordCount(), 3u);
    CQrRecordingPercentDialog progress;
    context.SetProgressDialog(&progress);
    ASSERT_TRUE(context.ReadSourceWithProgress());
    const std::vector<int> percents = progress.Percents();
    // Before records 1..3: 0, 0, 33 in the first pass; 33, 66, 66 in the second (one batch of both fields).
    const std::vector<int> expected = {0, 0, 33, 33, 66, 66};
    EXPECT_NE(std::search(percents.begin(), percents.end(), expected.begin(), expected.end()), percents.end())
        << ::testing::PrintToString(percents);
    const qrodbc::Reading r = qrodbc::ReadAll(context);
    ASSERT_EQ(r.rows.size(), 3u);
    // A NULL reaches the field as the empty text: a value of its own, not the neighbours' "x".
    EXPECT_EQ(r.rows[0][0], "x");
    EXPECT_NE(r.rows[1][0], "x");
    EXPECT_EQ(r.rows[2][0], "x");

    // The record browser: texts of records in order, record 5 of 3 is refused.
    auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> texts;
    reader->GetRecordTexts(texts, context.GetReadingTarget(), 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "1"}));
    reader->GetRecordTexts(texts, context.GetReadingTarget(), 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "2"}));
    texts.clear();
    reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), 3, false);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", ""}));
    texts.clear();
    reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), 1, false);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "1"}));
    EXPECT_TRUE(reader->GoToRecord(3));
    EXPECT_FALSE(reader->GoToRecord(4));
    EXPECT_FALSE(reader->GoToRecord(0));
}

// SQLite keeps whole numbers in 64 bits whatever the column declares: they are read whole (an integer
// column was read into 32 bits); a single-precision column gives the number of its shortest text.
TEST_F(OdbcReaderTest, DatabaseNumbersKeepTheirDigits) {
    const auto read = [&](const std::string& dsn, const std::string& connect, const std::string& table) {
        std::vector<std::vector<std::string>> texts;
        std::vector<double> numbers;
        CQr2InputResult context(qrtest::Services());
        if (!OpenSource(context, dsn, connect, table) || !context.ReadSourceWithProgress()) {
            ADD_FAILURE() << "not read";
            return std::pair{texts, numbers};
        }
        auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
        for (uint32_t n = 1; n <= context.GetRecordCount(); ++n) {
            texts.emplace_back();
            reader->GetRecordTexts(texts.back(), context.GetReadingTarget(), n);
            CQrRecordCells& row = context.GetReadingTarget().MoveToRecord(n - 1);
            for (int i = 0; i < context.GetFieldCount(); ++i)
                if ((context.GetFieldAt(i)->GetKind() & 1) == 0)
                    numbers.push_back(
                        row.ReadNumber(static_cast<uint16_t>(context.GetFieldAt(i)->GetStorePosition())));
        }
        return std::pair{texts, numbers};
    };
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE t(i integer, j smallint)", "INSERT INTO t VALUES(3000000000, 70000)",
                        "INSERT INTO t VALUES(9007199254740992, -2147483649)"});
    const auto [texts, numbers] = read("lite", "ODBC;", "t");
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"3000000000", "70000"},
                                                            {"9007199254740992", "-2147483649"}}));
    EXPECT_EQ(numbers, (std::vector<double>{3e9, 70000, 9007199254740992.0, -2147483649.0}));

    // SQLite's REAL values keep all their digits (its driver gives them with 15), a whole number in a
    // NUMERIC column stays as it was read, a text SQLite keeps in a column of numbers, an infinity and
    // a NULL are empty ("3 kg" too, never 3), and the texts of a text column are untouched.
    qrodbc::MakeSqlite(qrodbc::LiteFile(), qrodbc::SqliteNumberCases());
    const auto [realTexts, realNumbers] = read("lite", "ODBC;", "r");
    EXPECT_EQ(realTexts, qrodbc::SqliteNumberCaseTexts());
    EXPECT_EQ(realNumbers,
              (std::vector<double>{0.30000000000000004, 7, 123456789.12345679, 0.1, 9007199254740992.0,
                                   9007199254740992.0, 0, 0, 0, 2.5, 0, 1, 0, 0}));

    QR_PG_OR_SKIP();
    qrodbc::PgExecute({"DROP TABLE IF EXISTS singles", "CREATE TABLE singles(r real, d double precision)",
                       "INSERT INTO singles VALUES(0.1, 0.30000000000000004), (2.5, 123456789.12345679), "
                       "(NULL, 9007199254740992), (-1, NULL)"});
    const auto [pgTexts, pgNumbers] = read("", qrodbc::PgConnect(), "singles :: [public]");
    EXPECT_EQ(pgTexts, (std::vector<std::vector<std::string>>{{"0.1", "0.30000000000000004"},
                                                              {"2.5", "123456789.12345679"},
                                                              {"", "9007199254740992"},
                                                              {"-1", ""}}));
    EXPECT_EQ(pgNumbers, (std::vector<double>{0.1, 0.30000000000000004, 2.5, 123456789.12345679, 0,
                                              9007199254740992.0, -1, 0}));
}

// Values no double holds are empty, as the provider layer reads them: PostgreSQL's NaN and infinities in
// double and single precision (they came as NaN and infinite numbers into the statistics), and a numeric's
// NaN, infinities or digits past a double's range (they came as 0); a numeric nearer zero than the smallest
// double is 0.
// The reading notes name each of them by the record the reading gives it (rows an update wrote anew come
// last) and the source's text.
TEST_F(OdbcReaderTest, ValuesNoDoubleHoldsAreEmptyAndNamed) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute(
        {"DROP TABLE IF EXISTS unheld", "CREATE TABLE unheld(d double precision, r real, n numeric)",
         "INSERT INTO unheld SELECT CASE i WHEN 2 THEN 'NaN'::float8 WHEN 3 THEN 'Infinity' WHEN 4 THEN "
         "'-Infinity' ELSE i END, CASE i WHEN 2 THEN 'NaN'::real WHEN 5 THEN '-Infinity' ELSE i END, CASE i "
         "WHEN 2 THEN 'NaN' WHEN 3 THEN 1e400 WHEN 4 THEN -1e400 WHEN 5 THEN 'Infinity' WHEN 6 THEN 1e-400 "
         "ELSE i END FROM generate_series(1, 8) i",
         "UPDATE unheld SET d = d WHERE d = 1 OR d = 'NaN'"});
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(OpenSource(context, "", qrodbc::PgConnect(), "unheld :: [public]"));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
    ASSERT_NE(reader, nullptr);
    std::vector<std::vector<std::string>> texts(8);
    for (uint32_t n = 1; n <= 8; ++n) reader->GetRecordTexts(texts[n - 1], context.GetReadingTarget(), n);
    // The rows of 3 to 8, then those of 1 and 2.
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"", "3", ""},
                                                            {"", "4", ""},
                                                            {"5", "", ""},
                                                            {"6", "6", "0." + std::string(399, '0') + "1"},
                                                            {"7", "7", "7"},
                                                            {"8", "8", "8"},
                                                            {"1", "1", "1"},
                                                            {"", "", ""}}));
    const struct {
        uint32_t values;
        double mean;
    } expected[] = {{5, 27.0 / 5}, {6, 29.0 / 6}, {4, 16.0 / 4}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(context.GetFieldAt(i)->GetName());
        const auto* field = dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(i));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetNonEmptyCount(), expected[i].values);
        EXPECT_DOUBLE_EQ(field->GetAnalysisMean(), expected[i].mean);
    }
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(Listed(QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList())),
              "1 d Infinity\n1 n " + huge + "\n2 d -Infinity\n2 n -" + huge +
                  "\n3 r -Infinity\n3 n Infinity\n8 d NaN\n8 r NaN\n8 n NaN\n");
}

// A SQLite source read directly names what its reading leaves empty: in a REAL column the texts, blobs and
// infinities SQLite keeps there; in one whose name the item of all digits cannot take the same but the texts
// that start with a number (its driver reads "12,5" as 12); in a NUMERIC one the texts no double holds.
TEST_F(OdbcReaderTest, ASqliteSourceNamesWhatItsReadingLeavesEmpty) {
    qrodbc::MakeSqlite(
        qrodbc::LiteFile(),
        {"CREATE TABLE t(k TEXT, x REAL, \"x'y\" REAL, m NUMERIC)",
         "INSERT INTO t VALUES('a', 1.5, 1.5, 1.5), ('b', 'n/a', 'n/a', 'n/a'), "
         "('c', x'0001', x'0001', x'0001'), ('d', 9e999, 9e999, 9e999), ('e', 2.5, '12,5', '12,5'), "
         "('f', 3.5, 3.5, 3.5)"});
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(OpenSource(context, "lite", "ODBC;", "t"));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
    ASSERT_NE(reader, nullptr);
    const QrEmptiedValues emptied =
        QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList());
    EXPECT_EQ(
        Listed(emptied),
        "2 x n/a\n2 x'y n/a\n2 m n/a\n3 x (binary data)\n3 x'y (binary data)\n3 m (binary data)\n4 x Inf\n"
        "4 x'y Inf\n4 m Inf\n5 m 12,5\n");
    // Exactly the values the reading left empty.
    std::string blank;
    for (uint32_t n = 1; n <= 6; ++n) {
        std::vector<std::string> texts;
        reader->GetRecordTexts(texts, context.GetReadingTarget(), n);
        for (int i = 1; i < context.GetFieldCount(); ++i)
            if (texts[static_cast<size_t>(i)].empty())
                blank += std::to_string(n) + " " + context.GetFieldAt(i)->GetName() + "\n";
    }
    std::string named;
    for (const QrEmptiedValue e : emptied)
        named += std::to_string(e.record) + " " + std::string(e.field) + "\n";
    EXPECT_EQ(named, blank);
}

// Joined SQLite tables keep the digits of their REAL values too; a column whose name holds a quote is
// selected as it stands (its name is repeated in the item that gives all the digits) and still read.
TEST_F(OdbcReaderTest, JoinedSqliteTablesKeepTheirDigits) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(), qrodbc::SqliteJoinedNumberTables());
    auto tables = std::make_unique<COdbcRelatedTableList>();
    ASSERT_TRUE(tables->Open("lite", {"r", "s"}, "ODBC;"));
    ASSERT_TRUE(tables->AutoDetectRelations());
    CQr2InputResult context(qrtest::Services());
    context.SetRelatedTables(std::move(tables));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource("lite", QrSourceOdbc));
    ASSERT_EQ(context.GetRecordCount(), 2u);
    ASSERT_TRUE(context.ReadSourceWithProgress());
    auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
    ASSERT_NE(reader, nullptr);
    std::vector<std::vector<std::string>> texts(2);
    for (uint32_t n = 1; n <= 2; ++n) reader->GetRecordTexts(texts[n - 1], context.GetReadingTarget(), n);
    std::vector<std::string> names;
    for (int i = 0; i < context.GetFieldCount(); ++i) names.push_back(context.GetFieldAt(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "x'y", "sid", "v"}));
    EXPECT_EQ(texts,
              (std::vector<std::vector<std::string>>{{"0.30000000000000004", "2.5", "1", "9007199254740992"},
                                                     {"123456789.12345679", "7.25", "2", "0.1"}}));
}

// Every double a REAL column holds is read as that very double, the one SQLite's own library reads: 3,000
// of every size, the largest, a subnormal one and whole ones past 2^53.
TEST_F(OdbcReaderTest, EveryRealIsReadAsItsDouble) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(), qrodbc::SqliteRealsStatements(3000));
    const std::vector<double> stored = qrodbc::SqliteDoubles(qrodbc::LiteFile(), "SELECT x FROM d");
    ASSERT_EQ(stored.size(), 3007u);
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(OpenSource(context, "lite", "ODBC;", "d"));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    ASSERT_EQ(context.GetRecordCount(), stored.size());
    ASSERT_EQ(context.GetFieldCount(), 2);
    ASSERT_EQ(context.GetFieldAt(1)->GetName(), "x");
    const auto item = static_cast<uint16_t>(context.GetFieldAt(1)->GetStorePosition());
    size_t differ = 0;
    std::string first;
    for (uint32_t n = 0; n < stored.size(); ++n) {
        const double read = context.GetReadingTarget().MoveToRecord(n).ReadNumber(item);
        if (read != stored[n] && differ++ == 0)
            first = QrFormatPlain(stored[n]) + " read as " + QrFormatPlain(read);
    }
    EXPECT_EQ(differ, 0u) << first;
}

// Records asked for out of order (the record browser, View Data) come with exactly their own values, forward
// and back, the first and the last, nothing for numbers outside the table; reading in order afterwards
// still starts at record 1. A driver without scrolling (forced) gives the same texts, and the analysis
// reads the same values either way.
TEST_F(OdbcReaderTest, RecordsOutOfOrderHaveTheirOwnValues) {
    constexpr uint32_t kRecords = 500;
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE t(id integer, name varchar(12), note TEXT)",
                        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                            std::to_string(kRecords) +
                            ") INSERT INTO t SELECT i, 'n' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ' "
                            "|| i END FROM s"});
    const auto expected = [](uint32_t n) {
        return std::vector<std::string>{std::to_string(n), "n" + std::to_string(n),
                                        n % 7 == 0 ? std::string() : "note " + std::to_string(n)};
    };
    std::vector<uint32_t> numbers = {1, kRecords, 250, 3,   4, kRecords - 1, 2,  kRecords,
                                     1, 137,      136, 138, 0, kRecords + 1, 77, 77};
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) numbers.push_back(1 + random() % kRecords);

    std::vector<qrodbc::Reading> readings;
    for (const bool scrolling : {true, false}) {
        SCOPED_TRACE(scrolling ? "scrolling" : "forward only");
        const QrServiceValueScope<bool> refused(
            QrDatabaseServices::Of(qrtest::Services()).odbcScrollingRefused, !scrolling);
        CQr2InputResult context(qrtest::Services());
        ASSERT_TRUE(OpenSource(context, "lite", "ODBC;", "t"));
        ASSERT_EQ(context.GetRecordCount(), kRecords);
        ASSERT_TRUE(context.ReadSourceWithProgress());
        readings.push_back(qrodbc::ReadAll(context));
        auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
        ASSERT_NE(reader, nullptr);
        std::vector<std::string> texts;
        for (const uint32_t n : numbers) {
            texts = {"left"};
            reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), n, false);
            if (n < 1 || n > kRecords)
                EXPECT_EQ(texts, std::vector<std::string>{"left"}) << n;
            else
                EXPECT_EQ(texts, expected(n)) << n;
        }
        EXPECT_EQ(reader->Recordset()->IsScrolling(), scrolling);
        reader->GetRecordTexts(texts, context.GetReadingTarget(), 1);
        EXPECT_EQ(texts, expected(1));
        reader->GetRecordTexts(texts, context.GetReadingTarget(), 2);
        EXPECT_EQ(texts, expected(2));
        EXPECT_TRUE(reader->GoToRecord(kRecords));
        EXPECT_FALSE(reader->GoToRecord(kRecords + 1));
    }
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].fields, readings[1].fields);
    EXPECT_EQ(readings[0].rows, readings[1].rows);
    ASSERT_EQ(readings[0].rows.size(), kRecords);
}

TEST_F(OdbcReaderTest, AMissingColumnFailsTheOpenWithTheDriversMessage) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE t(a varchar(5), b integer)", "INSERT INTO t VALUES('x', 1)"});
    auto tables = std::make_unique<COdbcRelatedTableList>();
    ASSERT_TRUE(tables->Open("lite", {"t"}, "ODBC;"));
    tables->GetTable(0)->AddField("gone", 4);  // a column the source no longer has
    CQr2InputResult context(qrtest::Services());
    context.SetRelatedTables(std::move(tables));
    EXPECT_FALSE(context.OpenDataSource("lite", QrSourceOdbc));
    const auto boxes = m_sink.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("gone"), std::string::npos) << boxes.back().text;
    EXPECT_EQ(context.GetFieldCount(), 0);
}

// A table read directly has every record whole whatever indexes it has: the reading's statement, the one of
// the values it reads as empty and the record texts number the records in one order; a PostgreSQL table
// past a quarter of the server's shared buffers too, where a scan that stopped halfway leaves the next
// one starting there.
TEST_F(OdbcReaderTest, IndexedAndLargeTablesAreReadWithEveryRecordWhole) {
    const auto check = [](const std::string& dsn, const std::string& connect, const std::string& table,
                          const std::string& stray, const std::function<void()>& between) {
        CQr2InputResult context(qrtest::Services());
        auto tables = std::make_unique<COdbcRelatedTableList>();
        ASSERT_TRUE(tables->Open(dsn, {table}, connect));
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        ASSERT_TRUE(context.OpenDataSource(dsn, QrSourceOdbc));
        ASSERT_TRUE(context.ReadSourceWithProgress());
        const qrodbc::Reading reading = qrodbc::ReadAll(context);
        between();
        auto* reader = dynamic_cast<CQrOdbc_File*>(context.GetReader());
        ASSERT_NE(reader, nullptr);
        std::vector<std::vector<std::string>> texts(context.GetRecordCount());
        for (uint32_t n = 1; n <= context.GetRecordCount(); ++n)
            reader->GetRecordTexts(texts[n - 1], context.GetReadingTarget(), n);
        between();
        qrodbc::ExpectRecordsInStep(
            reading, texts, QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList()),
            stray);
    };
    for (const std::vector<std::string>& made : qrodbc::ShuffledTableIndexes()) {
        SCOPED_TRACE(made.back());
        qrodbc::MakeSqlite(qrodbc::LiteFile(), qrodbc::ShuffledTable(300, "n/a", made));
        check("lite", "ODBC;", "t", "n/a", [] {});
    }

    QR_PG_OR_SKIP();
    std::vector<std::string> made = {"DROP TABLE IF EXISTS t"};
    for (std::string& statement : qrodbc::ShuffledTable(100000, "", {"CREATE INDEX ia ON t(a)"}, true))
        made.push_back(std::move(statement));
    qrodbc::PgExecute(made);
    int stop = 20000;
    check("", qrodbc::PgConnect(), "t :: [public]", "", [&stop] {
        qrodbc::PgExecute({"SELECT count(*) FROM (SELECT id FROM t LIMIT " + std::to_string(stop) + ") s"});
        stop += 25000;
    });
}

}  // namespace
