// The export's output tables through the real server, checked in the SQLite file it writes.
#include <sqlite3.h>
#include <stdlib.h>

#include <clocale>
#include <fstream>
#include <iterator>

#include "common/profile.h"
#include "tableserver/output_tables.h"
#include "tests/tableserver/tabrix_support.h"

using namespace tabrixtest;

namespace {

// Points the server's settings file at a scratch folder with the given separators, and the client's
// profile at the same values.
class IntlSettings {
public:
    // The order matters: a server takes its environment when it is started, so an object must
    // exist before StartClient for its separators to reach the server. For a client that is
    // already running, only the profile entries below change anything.
    IntlSettings(const std::string& decimal, const std::string& thousand) {
        // An output stream creates a file but not its folder, so the folder has to come first.
        std::filesystem::create_directories(m_dir.path() / "Orvane");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a server can read it.
        std::ofstream(m_dir.path() / "Orvane" / "Quarnel.conf")
            << "[intl]\nsDecimal=" << decimal << "\nsThousand=" << thousand << "\n";
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the text, so that a variable that was unset is later unset again and not
        // left as an empty one.
        m_hadOld = old != nullptr;
        // Copied now because the setenv below may invalidate the pointer that getenv returned.
        if (old) m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
        QrProfile().WriteProfileString("intl", "sDecimal", decimal);
        QrProfile().WriteProfileString("intl", "sThousand", thousand);
        // Comes after both entries are written, as the destructor's call comes after both are
        // deleted, so that no separators from before the change stay in use.
        ResetTabrixNumberSeparators();
    }
    // Undoes the constructor. The profile entries are deleted, not put back to earlier values, so
    // two objects must not overlap: the end of the inner one would take the outer one's separators
    // away.
    ~IntlSettings() {
        if (m_hadOld)
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        QrProfile().DeleteEntry("intl", "sDecimal");
        QrProfile().DeleteEntry("intl", "sThousand");
        ResetTabrixNumberSeparators();
    }

private:
    // Members are destroyed after the destructor's body, so the environment has stopped pointing
    // at this folder by the time it goes.
    qrtest::ScratchDir m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace

class TabrixOutput : public TabrixTest {
protected:
    qrtest::ScratchDir m_dir;
    // Must be declared after m_dir, since its initializer uses that member and members are
    // initialized in the order of declaration. This only forms a path; no file exists until a test
    // or the server writes one.
    std::filesystem::path m_file = m_dir / "export.sqlite";
};

// Prepares the same file again and again with different codes, looking at which tables appear and
// which are dropped. Each prepare gets its own connection, because a second one on the same
// connection stays with the first file.
TEST_F(TabrixOutput, PrepareCreatesTheGroupsOfEachReportKind) {
    {
        auto client = StartClient();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
        // The connection is ended before the file is opened here, so the tables are read after the
        // server has finished with it.
        EXPECT_EQ(client->EndConnection(), 0);
    }
    EXPECT_EQ(Tables(m_file),
              (std::vector<std::string>{"QR Field Types", "QR Field Values", "QR Fields", "QR Formula Rules",
                                        "QR IfThen Conditions", "QR IfThen Rules", "QR Rule Types"}));
    // Name and declared type are joined into one column, so that each field of the table is one
    // text to compare, in the order of the fields.
    EXPECT_EQ(Query(m_file, "SELECT name || ':' || type FROM pragma_table_info('QR Formula Rules')"),
              (std::vector<std::string>{"RuleNum:INTEGER", "Formula:VARCHAR(50)", "A:INTEGER", "B:INTEGER",
                                        "C:INTEGER", "D:INTEGER", "E:INTEGER", "Probability:DOUBLE",
                                        "Cases:INTEGER"}));
    EXPECT_EQ(Query(m_file, "SELECT name || ':' || type FROM pragma_table_info('QR Field Types')"),
              (std::vector<std::string>{"FT_ID:SMALLINT", "FT_Name:VARCHAR(10)"}));

    // Deviations and spelling deviations keep each other's tables; the rules then drop both.
    for (uint32_t code : {20u, 21u}) {
        auto client = StartClient();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), code));
    }
    std::vector<std::string> tables = Tables(m_file);
    for (const char* name : {"QR Deviations", "QR Devation Values", "QR Spelling", "QR Spelling Values"})
        EXPECT_NE(std::find(tables.begin(), tables.end(), name), tables.end()) << name;
    // The order is part of the test: 19 removes the deviation and spelling tables and leaves 14
    // tables, then 13 removes 5 of those (3 + 2), which gives the 9 expected after the loop.
    for (uint32_t code : {19u, 13u}) {
        auto client = StartClient();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), code));
        if (code == 19) {
            tables = Tables(m_file);
            EXPECT_EQ(tables.size(), 7u + 2u + 3u + 2u);  // groups 0 to 3; 4 and 5 dropped
            EXPECT_NE(std::find(tables.begin(), tables.end(), "QR If-and-only-if Rules"), tables.end());
        }
    }
    // Groups 2 to 5 dropped again; the trend tables stay, only their own report kinds drop them.
    EXPECT_EQ(Tables(m_file).size(), 7u + 2u);
}

TEST_F(TabrixOutput, AppendsConvertTextsWithTheRegionalSeparators) {
    // The second pass swaps the two separators. A side that ignored the settings would then
    // misread the texts or fail, which one pass with the usual pair could not show.
    for (const auto& [decimal, thousand] : {std::pair{".", ","}, std::pair{",", "."}}) {
        const IntlSettings intl(decimal, thousand);
        // Without this the second pass would find the rows of the first and the single-row checks
        // below would fail.
        std::filesystem::remove(m_file);
        {
            auto client = StartClient();
            ASSERT_TRUE(client);
            ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
            ASSERT_TRUE(client->OpenOutputTable(0));
            EXPECT_EQ(client->GetFieldCount(), 2);
            client->SetIntValue(0, 0);
            client->SetTextValue(1, "Quantity");
            ASSERT_TRUE(client->AppendOutputRecord());
            // Table 4 is QR IfThen Rules, as the query below shows: field 0 is RuleNum, 2 is
            // Probability and 4 is ErrorPbty.
            ASSERT_TRUE(client->OpenOutputTable(4));
            ASSERT_EQ(client->GetFieldCount(), 5);
            client->SetIntValue(0, 7);
            client->SetIntValue(1, -3);
            client->SetNumberValue(2, 1234.5);
            // The client already holds the number as text with six decimals: "1,234.500000" in the
            // first pass, "1.234,500000" in the second.
            EXPECT_EQ(client->GetValue(2), std::string("1") + thousand + "234" + decimal + "500000");
            client->SetIntValue(3, 12);
            client->SetNumberValue(4, -0.5);
            ASSERT_TRUE(client->AppendOutputRecord());
            EXPECT_EQ(client->EndConnection(), 0);
        }
        EXPECT_EQ(Query(m_file, "SELECT FT_ID, typeof(FT_ID), FT_Name FROM [QR Field Types]"),
                  std::vector<std::string>{"0|integer|Quantity"});
        // Both passes must store the same 1234.5 as a real number, so the server has to read the
        // text with the separators the client wrote it with.
        EXPECT_EQ(Query(m_file,
                        "SELECT RuleNum, RT_ID, Probability, typeof(Probability), Cases, ErrorPbty "
                        "FROM [QR IfThen Rules]"),
                  std::vector<std::string>{"7|-3|1234.5|real|12|-0.5"});
    }
}

TEST_F(TabrixOutput, NumberTextsOfTheClientFollowTheProfileNotTheLocale) {
    // Copied into a string, because the text setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A locale with a decimal comma, so number formatting that went through the C library's locale
    // would show up as a wrong text. Where it is not installed the call changes nothing.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
    ASSERT_TRUE(client->OpenOutputTable(6));
    {
        // Made after the server was started, so it acts on the client alone. No record is appended
        // in this test; only the text the client holds for field 7 is compared.
        const IntlSettings intl(".", ",");
        // The values cover one group, a negative number below one that keeps its leading zero, and
        // two groups. All three are exact in binary, so the six decimals involve no rounding.
        const std::pair<double, const char*> cases[] = {
            {1234.5, "1,234.500000"}, {-0.5, "-0.500000"}, {1234567.125, "1,234,567.125000"}};
        for (const auto& [number, text] : cases) {
            client->SetNumberValue(7, number);
            EXPECT_EQ(client->GetValue(7), text);
        }
    }
    {
        const IntlSettings intl("", ",");
        client->SetNumberValue(7, 1234.5);
        // The expected text has a point and no grouping, although this scope sets a comma as the
        // thousand separator.
        EXPECT_EQ(client->GetValue(7), "1234.500000");
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(client->EndConnection(), 0);
}

TEST_F(TabrixOutput, AFailedAppendEndsTheServerAndKeepsEarlierRows) {
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
    ASSERT_TRUE(client->OpenOutputTable(2));
    client->SetIntValue(0, 1);
    client->SetTextValue(1, "Country");
    client->SetIntValue(2, 3);
    ASSERT_TRUE(client->AppendOutputRecord());
    // The client takes any text for a numeric field; the conversion happens in the server, so the
    // error appears with the append and not here.
    client->SetTextValue(0, "not a number");
    EXPECT_FALSE(client->AppendOutputRecord());
    // The error text can still be read from the client after the failed request has ended the
    // server.
    EXPECT_EQ(client->GetErrorText(), "Data type conversion error.");
    EXPECT_EQ(client->EndConnection(), 4);
    EXPECT_EQ(Query(m_file, "SELECT * FROM [QR Fields]"), std::vector<std::string>{"1|Country|3"});
}

TEST_F(TabrixOutput, SavedQueriesBecomeViewsAndKeepTheirAccessText) {
    // Compared byte for byte with the stored text further down, so the tabs, the spaces at the
    // ends of the pieces and the final semicolon all count.
    const std::string qrq1 =
        "SELECT DISTINCTROW [QR IfThen Rules].RuleNum, [QR Rule Types].RuleType, [QR Fields].F_Name AS "
        "ThenField, "
        "[QR Field Values].FV_Value AS ThenValue, [QR Fields_1].F_Name AS IfField, [QR Field "
        "Values_1].FV_Value AS "
        "IfValue, [QR IfThen Rules].Probability, [QR IfThen Rules].Cases, [QR IfThen Rules].ErrorPbty, [QR "
        "Fields_1].F_ID \tFROM ((([QR IfThen Conditions] INNER JOIN ([QR Field Values] INNER JOIN [QR "
        "Fields] ON "
        "[QR Field Values].F_ID = [QR Fields].F_ID) ON [QR IfThen Conditions].FV_ID_Then = [QR Field "
        "Values].FV_ID) INNER JOIN [QR Field Values] AS [QR Field Values_1] ON [QR IfThen "
        "Conditions].FV_ID_If = "
        "[QR Field Values_1].FV_ID) INNER JOIN [QR Fields] AS [QR Fields_1] ON [QR Field Values_1].F_ID = "
        "[QR "
        "Fields_1].F_ID) INNER JOIN ([QR IfThen Rules] INNER JOIN [QR Rule Types] ON [QR IfThen Rules].RT_ID "
        "= "
        "[QR Rule Types].RT_ID) ON [QR IfThen Conditions].RuleNum = [QR IfThen Rules].RuleNum \tORDER BY [QR "
        "IfThen Rules].RuleNum;";
    // Holds Access forms that SQLite does not accept as they stand: DISTINCTROW, the "!" between
    // table and field, and an IIf with its last argument left empty. It reads from QRQ1, so it
    // also tests one view built on another.
    const std::string spreadsheet =
        "SELECT DISTINCTROW QRQ1.RuleNum, QRQ1.RuleType, (IIf([QRQ1]![IfField]=\"x\",QRQ1.IfValue,)) AS V "
        "\tFROM "
        "QRQ1 \tGROUP BY QRQ1.RuleNum, QRQ1.RuleType, QRQ1.IfField, QRQ1.IfValue \tHAVING "
        "(((QRQ1.RuleType)<>\"Unconditional\"));";
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
    ASSERT_TRUE(client->CreateQuery("QRQ1", qrq1));
    ASSERT_TRUE(client->CreateQuery("QRQ1", qrq1));  // replaced without error
    ASSERT_TRUE(client->CreateQuery("QR If-Then Rules (spreadsheet form)", spreadsheet));
    // A text longer than one piece arrives whole.
    const std::string longQuery = "SELECT 1 AS one" + std::string(20000, ' ') + ";";
    ASSERT_TRUE(client->CreateQuery("Long", longQuery));
    ASSERT_TRUE(client->OpenOutputTable(5));
    client->SetIntValue(0, 1);
    client->SetTextValue(1, "If-then");
    ASSERT_TRUE(client->AppendOutputRecord());
    EXPECT_EQ(client->EndConnection(), 0);

    // No rows are expected: one rule type is stored, but the inner joins also need rules and
    // conditions. The point is that SQLite can run the view at all.
    EXPECT_TRUE(Query(m_file, "SELECT * FROM QRQ1").empty());
    EXPECT_TRUE(Query(m_file, "SELECT * FROM [QR If-Then Rules (spreadsheet form)]").empty());
    EXPECT_EQ(Query(m_file, "SELECT one FROM Long"), std::vector<std::string>{"1"});
    EXPECT_EQ(Query(m_file, "SELECT sql FROM [QR Saved Queries] WHERE name = 'QRQ1'"),
              std::vector<std::string>{qrq1});
    // QRQ1 was sent twice but counts once, beside the spreadsheet query and Long.
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM [QR Saved Queries]"), std::vector<std::string>{"3"});
}

TEST(TabrixQueryPieces, AQueryStopsGrowingAtTheLimitUntilTheNextQueryStarts) {
    // A client that never sends the last piece: past the limit every piece is refused and nothing is kept.
    tabrix::OutputDatabase output(",", ".");
    const std::string piece(100000, 'x');
    std::string error;
    uint32_t number = 0;
    // Ten pieces of 100,000 bytes reach exactly 1,000,000, which is still accepted; number is 10
    // afterwards, ready for the next piece.
    for (; number < 10; ++number) ASSERT_EQ(output.CreateQuery(number, "Q", 1, piece, error), 0) << number;
    // A single byte takes the total to 1,000,001 and is refused with code 8.
    EXPECT_EQ(output.CreateQuery(number++, "Q", 1, "y", error), 8);
    EXPECT_NE(error.find("longer than 1000000 bytes"), std::string::npos) << error;
    EXPECT_EQ(output.CreateQuery(number++, "Q", 1, "y", error), 8) << "later pieces of the same query";
    // Piece number 0 starts a new query, so the refusal does not outlast the query that caused it.
    EXPECT_EQ(output.CreateQuery(0, "R", 1, piece, error), 0) << "a new query starts empty";
}

TEST_F(TabrixOutput, AQueryBeyondTheSizeLimitEndsTheServerKeepingWhatWasSaved) {
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 13));
    // The SELECT part has 15 characters and the semicolon is one more, hence the 16 taken off the
    // padding. The assertion below guards this sum if the text is changed.
    const std::string atLimit = "SELECT 1 AS one" + std::string(tabrix::OutputDatabase::kMaxQueryBytes - 16, ' ') + ";";
    ASSERT_EQ(atLimit.size(), tabrix::OutputDatabase::kMaxQueryBytes);
    EXPECT_TRUE(client->CreateQuery("AtLimit", atLimit));
    // One byte more is refused as a failed request is: the server ends (exit code 4), keeping what was
    // saved before.
    EXPECT_FALSE(client->CreateQuery("Beyond", atLimit + " "));
    EXPECT_EQ(client->EndConnection(), 4);
    EXPECT_EQ(Query(m_file, "SELECT name FROM [QR Saved Queries] ORDER BY name"),
              std::vector<std::string>{"AtLimit"});
}

TEST_F(TabrixOutput, AFileThatIsNoDatabaseFailsAndKeepsItsBytes) {
    const std::string content = "these are not the bytes of a database, but they are long enough to look.";
    std::ofstream(m_file, std::ios::binary) << content;
    auto client = StartClient();
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->PrepareOutputDatabase(m_file.string(), 13));
    EXPECT_FALSE(client->GetErrorText().empty());
    // The error has to be a message of its own, not the path that was sent with the request.
    EXPECT_NE(client->GetErrorText(), m_file.string());
    EXPECT_EQ(client->EndConnection(), 4);
    std::ifstream in(m_file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(TabrixOutput, ASecondPrepareKeepsTheFirstFile) {
    const std::filesystem::path other = m_dir / "other.sqlite";
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->PrepareOutputDatabase(m_file.string(), 20));
    // The second call reports success although its file is not created, so success here does not
    // mean that the given path is in use.
    ASSERT_TRUE(client->PrepareOutputDatabase(other.string(), 21));
    EXPECT_EQ(client->EndConnection(), 0);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(Tables(m_file).size(), 4u);
}

TEST(TabrixQueryText, AccessSqlIsTranslatedForSqlite) {
    struct Case {
        const char* access;
        const char* sqlite;
    };
    // In order: DISTINCTROW and the final semicolon go; "!" becomes "."; a comma directly before a
    // closing parenthesis gets NULL, without any check that parentheses balance; a double-quoted
    // text becomes a single-quoted one with its apostrophe doubled, while bracketed names and
    // single-quoted texts stay untouched; a doubled quote inside a text becomes one quote.
    const Case cases[] = {
        {"SELECT DISTINCTROW a FROM t;", "SELECT a FROM t"},
        {"SELECT [t]![a] FROM t", "SELECT [t].[a] FROM t"},
        {"SELECT IIf(a=1,b,)) FROM t", "SELECT IIf(a=1,b,NULL)) FROM t"},
        {"SELECT \"it's\", [col \"q\"], 'x' FROM t ;\n", "SELECT 'it''s', [col \"q\"], 'x' FROM t"},
        {"SELECT \"say \"\"hi\"\"\"", "SELECT 'say \"hi\"'"},
    };
    for (const Case& c : cases) EXPECT_EQ(tabrix::TranslateAccessQuery(c.access), c.sqlite) << c.access;
}
