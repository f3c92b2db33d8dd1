// The results database writers' request streams, recorded by a fake table-server client.
#include "output/dao_export.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/output/dao_export_support.h"

using namespace daotest;

namespace {

const std::string kPath = "/tmp/results.sqlite";

// Log, queries and percent calls belong to the fixture and pile up over several runs in one test.
// A test that checks a second run's log therefore clears it first.
class DaoExportTest : public ::testing::Test {
protected:
    // The planted failures are copied when the factory is called, not when it is made, and each
    // call builds a new client. Setting the members before Run is enough.
    QrOutputClientFactory Factory() {
        return [this] {
            auto client = std::make_unique<RecordingClient>(m_log, m_queries);
            client->startError = m_startError;
            client->errorText = m_errorText;
            client->failPrefix = m_failPrefix;
            return client;
        };
    }
    bool Run(QrDaoExportKind kind) {
        return QrRunDaoExport(kind, m_source, kPath, &m_percent, Factory(), m_error);
    }

    // The log lines from the first that starts with `from` up to (not including) the first after it
    // that starts with `to`.
    std::vector<std::string> Slice(const std::string& from, const std::string& to) const {
        // Without a matching first line both iterators stand at the end of the log and the slice
        // is empty.
        auto begin = std::find_if(m_log.begin(), m_log.end(),
                                  [&](const std::string& l) { return l.rfind(from, 0) == 0; });
        // The search for the end starts one line later, so both prefixes may match the first line.
        // If nothing matches, the slice runs to the end of the log; the tests pass "zz" for that.
        auto end =
            begin == m_log.end() ? begin : std::find_if(begin + 1, m_log.end(), [&](const std::string& l) {
                return l.rfind(to, 0) == 0;
            });
        return {begin, end};
    }
    // The colon and space belong to the prefix, so table 1 does not pick up the rows of tables 14
    // to 17. Rows are gathered over every opening of the table, in log order.
    std::vector<std::string> Rows(int table) const {
        std::vector<std::string> rows;
        const std::string prefix = "row " + std::to_string(table) + ": ";
        for (const std::string& line : m_log)
            if (line.rfind(prefix, 0) == 0) rows.push_back(line.substr(prefix.size()));
        return rows;
    }

    // Field 0 "a.b[1]" categorical {"", "x", "y"}, field 1 "x!y" numeric, one if-then rule
    // (a.b[1] = y => x!y in an interval).
    void SmallFixture() {
        // The dots, brackets and exclamation mark are there for the spreadsheet query, whose
        // column names show them as underscores: a_b_1_ and x_y.
        m_source.fields = {{"a.b[1]", 1, {"", "x", "y"}}, {"x!y", 0, {}}};
        m_source.hasIfThen = true;
        CQrDaoIfThenRule rule;
        rule.typeCode = 4;
        rule.probability = 0.9;
        rule.cases = 12;
        rule.errorProbability = 0.01;
        // Code 2 of field 0 is in the dictionary, so the rule row refers to it as 0 + 2 = 2. The
        // Then part below is an interval, has no dictionary entry and gets a new value id.
        rule.ifParts = {{0, 2, false, "y"}};
        rule.thenParts = {{1, 3, true, "10 - 20 (15)"}};
        m_source.rules = {rule};
    }

    FixedSource m_source;
    // Calls from successive runs add up here, since no test clears them.
    RecordingPercent m_percent;
    std::vector<std::string> m_log;
    std::map<std::string, std::string> m_queries;
    std::string m_error;
    std::string m_startError;
    std::string m_errorText;
    std::string m_failPrefix;
};

// With neither if-then nor formula rules the run answers false before a client is started. The
// empty message tells this apart from a server failure.
TEST_F(DaoExportTest, NothingToExportStartsNoServer) {
    m_source.fields = {{"a", 1, {"", "x"}}};
    EXPECT_FALSE(Run(QrDaoExportKind::Rules));
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_error.empty());
}

// The whole log is compared, so a change in the order of queries, tables or rows fails here, not
// just a change in their content.
TEST_F(DaoExportTest, CommonTablesInOrder) {
    SmallFixture();
    ASSERT_TRUE(Run(QrDaoExportKind::Rules));
    const std::vector<std::string> expected = {
        "start",
        "prepare /tmp/results.sqlite 13",
        "query QRQ1",
        "query QRQ Field Values",
        "query QR If-Then Rules (one condition in line)",
        "query QRQ Formula Rules",
        "query QR If-Then Rules (spreadsheet form)",
        "open 0",
        "row 0: 0|Quantity",
        "row 0: 1|Quality",
        "row 0: 2|Date",
        "row 0: 3|Date",
        "open 5",
        "row 5: 0|Unconditional",
        "row 5: 1|If-Then",
        "row 5: 2|If-Then Iff",
        "row 5: 3|If-Then-Not",
        "row 5: 4|If-Then-Not Iff",
        "open 2",
        "row 2: 0| |10",
        "row 2: 1|a.b[1]|1",
        "row 2: 2|x!y|0",
        "open 1",
        "row 1: 0| |0",
        "row 1: 1|x|1",
        "row 1: 2|y|1",
        "open 4",
        "row 4: 1|1|0.900000|12|0.010000",
        "open 3",
        // Then: the added interval value (the counter was 3 after the dictionary, so 4); If: 0 + 2.
        "row 3: 1|1|4|2",
        "open 1",
        "row 1: 4|10 - 20 (15)|2",
    };
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_percent.calls, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 95}));
    // A query that was never created would give an empty text here, and the comparisons below
    // would fail. The F_ID numbers in it are the ones of table 2, where the fields count from 1
    // and row 0 is the blank entry.
    const std::string sheet = m_queries["QR If-Then Rules (spreadsheet form)"];
    EXPECT_EQ(
        sheet.rfind(
            "SELECT DISTINCTROW QRQ1.RuleNum, QRQ1.RuleType, Max(IIf([QRQ1]![F_ID]=1,[QRQ1]![IfValue],)) AS "
            "[a_b_1_], Max(IIf([QRQ1]![F_ID]=2,[QRQ1]![IfValue],)) AS [x_y], QRQ1.ThenField, ",
            0),
        0u);
    // Unconditional is type 0 of table 5; the spreadsheet form leaves those rules out by name.
    EXPECT_NE(sheet.find("\tHAVING (((QRQ1.RuleType)<>\"Unconditional\"));"), std::string::npos);
}

TEST_F(DaoExportTest, SpreadsheetQueryLeftOutAbove256Fields) {
    SmallFixture();
    // Two fields from the fixture and 255 added ones make 257, one above the limit.
    for (int i = 2; i < 257; ++i) m_source.fields.push_back({"f" + std::to_string(i), 0, {}});
    ASSERT_TRUE(Run(QrDaoExportKind::Rules));
    std::vector<std::string> queries;
    for (const std::string& line : m_log)
        if (line.rfind("query ", 0) == 0) queries.push_back(line.substr(6));
    EXPECT_EQ(queries,
              (std::vector<std::string>{"QRQ1", "QRQ Field Values",
                                        "QR If-Then Rules (one condition in line)", "QRQ Formula Rules"}));
    // 257 fields and the blank row 0.
    EXPECT_EQ(Rows(2).size(), 258u);
    // The step to 20 goes away with the spreadsheet query; the other nine percents are the same as
    // in the full run.
    EXPECT_EQ(m_percent.calls, (std::vector<int>{10, 30, 40, 50, 60, 70, 80, 90, 95}));
}

TEST_F(DaoExportTest, RuleRowsAndValueIds) {
    // Two categorical fields and one numeric; rules in a given index order, an always-true If side,
    // extra Then values, a shared interval text and an empty value.
    m_source.fields = {{"A", 1, {"", "a1", "a2"}}, {"B", 3, {"", "b1", "b2", "b3"}}, {"N", 0, {}}};
    m_source.hasIfThen = true;
    CQrDaoIfThenRule single;
    single.typeCode = 2;
    single.iff = false;
    // One default part stands for the If side that is always true. It appears as If value 0 in the
    // rule rows.
    single.ifParts = {{}};
    single.thenParts = {{1, 1, false, ""}};
    // Each extra code yields one more row for the same rule: B starts at 3, so codes 1, 2 and 3
    // become the value ids 4, 5 and 6.
    single.extraThenCodes = {2, 3};
    CQrDaoIfThenRule notRule;
    notRule.typeCode = 6;
    notRule.iff = true;
    // Two If parts give two rows with the same Then value. That value gets its id first (8), then
    // the new If interval (9); a1 is in the dictionary as 1.
    notRule.ifParts = {{0, 1, false, "a1"}, {2, 0, true, "1 - 5 (3)"}};
    notRule.thenParts = {{2, 0, true, "6 - 9 (7)"}};
    CQrDaoIfThenRule plain;
    plain.typeCode = 4;
    plain.iff = true;
    // Code 0 is the empty value of A. It gets a new id with an empty text (10) and not 0, which
    // would read as an always-true If side.
    plain.ifParts = {{0, 0, false, ""}};
    plain.thenParts = {{2, 0, true, "6 - 9 (7)"}};
    m_source.rules = {single, notRule, plain};
    // Positions in the rule list: the rows of table 4 come as plain, single, notRule. The rule
    // number stays position + 1, hence 3, 1, 2.
    m_source.indexOrder = {2, 0, 1};
    ASSERT_TRUE(Run(QrDaoExportKind::Rules));
    // Dictionary: A takes 0..2 (rows 1, 2), B takes 3..6 (rows 4, 5, 6); the counter is then 7.
    EXPECT_EQ(Slice("open 1", "open 4"),
              (std::vector<std::string>{"open 1", "row 1: 0| |0", "row 1: 1|a1|1", "row 1: 2|a2|1",
                                        "row 1: 4|b1|2", "row 1: 5|b2|2", "row 1: 6|b3|2"}));
    // RT_ID: 2 -> 0, 6 -> 3 (+1 iff), others 1 (+1 iff); in index order.
    const std::vector<std::string> rules = Rows(4);
    // An assertion that stops the test, because the next lines index the three rows.
    ASSERT_EQ(rules.size(), 3u);
    // Four characters cover the rule number and the type: plain is neither type 2 nor 6, so 1, and
    // + 1 for iff gives 2.
    EXPECT_EQ(rules[0].substr(0, 4), "3|2|");
    EXPECT_EQ(rules[1].substr(0, 4), "1|0|");
    // Type 6 starts at 3, and iff adds 1.
    EXPECT_EQ(rules[2].substr(0, 4), "2|4|");
    EXPECT_EQ(Rows(3), (std::vector<std::string>{
                           "1|1|4|0", "2|1|5|0", "3|1|6|0",  // B = b1 and the extra b2, b3; If always true
                           "4|2|8|1",                        // then N 6-9 (8, new), if A = a1
                           "5|2|8|9",                        // if N 1-5 (9, new)
                           "6|3|8|10",                       // the same Then text shares 8; A empty (10)
                       }));
    // The slice starts at the dictionary and runs to the end of the log, so its last four lines
    // are the second opening of table 1 with the three added values. They are grouped by field,
    // not ordered by id: 10 belongs to field 1, 8 and 9 to field 3.
    const std::vector<std::string> all = Slice("open 1", "zz");
    const std::vector<std::string> added(all.end() - 4, all.end());
    EXPECT_EQ(added, (std::vector<std::string>{"open 1", "row 1: 10||1", "row 1: 8|6 - 9 (7)|3",
                                               "row 1: 9|1 - 5 (3)|3"}));
}

TEST_F(DaoExportTest, FormulaRulesAndTheirWholeText) {
    m_source.fields = {{"x", 0, {}}, {"y", 0, {}}};
    m_source.hasIfThen = true;
    // Formula rules are numbered on from the if-then rules: after seven of them the first formula
    // is rule 8.
    m_source.rules.resize(7);
    for (auto& rule : m_source.rules) rule.ifParts = rule.thenParts = {{}};
    m_source.hasFormula = true;
    CQrDaoFormulaRule formula;
    // Both the numbering up to the tab and the closing line break must be gone in the row.
    formula.text = "\r\n1)\tB = 2 * A\r\n";
    // The letters A and B refer to fields counted from 1. The row has five letter columns, and the
    // three unused ones are 0.
    formula.letterFields[0] = 1;
    formula.letterFields[1] = 2;
    formula.accuracy = 0.5;
    formula.cases = 40;
    m_source.formulas = {formula};
    ASSERT_TRUE(Run(QrDaoExportKind::Rules));
    EXPECT_EQ(Rows(6), (std::vector<std::string>{"8|B = 2 * A|1|2|0|0|0|0.500000|40"}));

    // Text without a tab or line break stays as it is. Otherwise the part up to the first tab
    // goes, and the rest ends at its line break, so "\n1)\tY = X\r\nmore" leaves "Y = X".
    const struct {
        std::string in;
        std::string formula;
    } formulas[] = {
        {"plain", "plain"},
        {"\n1)\tY = X\r\nmore", "Y = X"},
        {"no tab\nY = X\tmore", "more"},  // the first tab's prefix goes, wherever it stands
        {"\n1)\t" + std::string(3000, 'z') + "\r\n", std::string(3000, 'z')},  // whole, however long
    };
    for (const auto& c : formulas) EXPECT_EQ(QrDaoFormulaText(c.in), c.formula) << c.in;
}

TEST_F(DaoExportTest, StartAndPrepareFailuresKeepTheMessage) {
    SmallFixture();
    // The message the client gives at its start must reach the caller unchanged, and no prepare
    // request may follow.
    m_startError = QrDaoWrongVersionText();
    EXPECT_FALSE(Run(QrDaoExportKind::Rules));
    EXPECT_EQ(m_error, QrDaoWrongVersionText());
    EXPECT_EQ(m_log, (std::vector<std::string>{"start"}));

    m_log.clear();
    // The start has to succeed again for the second run to get as far as the prepare request.
    m_startError.clear();
    m_errorText = "file is not a database";
    // From here the message comes from the client's error text instead of the start's out
    // parameter.
    m_failPrefix = "prepare";
    EXPECT_FALSE(Run(QrDaoExportKind::Deviations));
    EXPECT_EQ(m_error, "file is not a database");

    // A failed append ends the export with no message of its own.
    m_log.clear();
    m_errorText.clear();
    m_failPrefix = "row 4:";
    EXPECT_FALSE(Run(QrDaoExportKind::Rules));
    // m_error still held the text of the run before, so finding it empty also shows that an export
    // resets it.
    EXPECT_TRUE(m_error.empty());
    // The refused row is the last line: no further request goes to the client after a failure.
    EXPECT_EQ(m_log.back().substr(0, 6), "row 4:");
}

TEST_F(DaoExportTest, CancelEndsTheExport) {
    SmallFixture();
    // The percents begin 10, 20, 30, so the third call falls early in the common tables.
    m_percent.cancelAt = 3;
    EXPECT_FALSE(Run(QrDaoExportKind::Rules));
    // A cancelled export answers false without a message, just as one with nothing to export does.
    // The caller can't tell the two apart by the error text.
    EXPECT_TRUE(m_error.empty());
    EXPECT_EQ(m_log.back(), "row 0: 3|Date");  // the third percent (30) came after the field types
}

// A value of 1,000 characters: 600 two-byte letters, then 400 of four bytes.
std::string LongValue() {
    std::string text;
    // 600 * 2 + 400 * 4 gives 2,800 bytes for 1,000 characters. A limit counted in bytes, or a cut
    // inside a character, would show in the compared rows.
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";
    for (int i = 0; i < 400; ++i) text += "\xF0\x9D\x84\x9E";
    return text;
}

// Two categorical fields and a numeric one with five shown deviation entries.
void DeviationFixture(FixedSource& source) {
    // Value ids follow from this: Name takes 0..2, Age none, City 3..4. Tests that add values
    // after the dictionary count on from there.
    source.fields = {{"Name", 1, {"", "Ann", LongValue()}}, {"Age", 0, {}}, {"City", 1, {"", "Oslo"}}};
    source.hasIfThen = true;
    // Seven if-then rules and two formulas: an entry's if-then rule 3 becomes rule number 4, and
    // the second formula becomes 7 + 2 = 9.
    source.rules.resize(7);
    for (auto& rule : source.rules) rule.ifParts = rule.thenParts = {{}};
    source.hasFormula = true;
    source.formulas.resize(2);
    source.deviations = {
        {0, 2, 1, 11, 3, 1.5},         // categorical: record value 2, expected 1, if-then rule 4
        {1, 4, 7, 12, 5000001, 1.25},  // numeric, formula rule 2 -> RuleNum 9
        {2, 1, 1, 13, -1, 1.0},        // no rule: D_ID 3 left out
        {1, 4, 7, 14, 0, 0.75},        // the same intervals again: two more values
        {0, 1, 0xFFFF, 15, 2, 0.6},    // no expected value
    };
    // One list for each entry, one mark for each field. 1 is written as X, 0 as V, and the other
    // numbers used here (7 and 0xFF) as a blank. The third entry has no rule and no rows, so its
    // list is empty.
    source.marks = {{1, 0, 7}, {0, 1, 0xFF}, {}, {0xFF, 1, 0}, {1, 0xFF, 0xFF}};
    // Record 13 is absent because its entry yields no rows. The empty texts in 11 and 15 appear as
    // <Empty>.
    source.records = {{11, {"Bob", "42", ""}},
                      {12, {"Ann", "7", "Oslo"}},
                      {14, {"Ann", "7", LongValue()}},
                      {15, {"Ann", "", "Oslo"}}};
}

TEST_F(DaoExportTest, DeviationTables) {
    DeviationFixture(m_source);
    ASSERT_TRUE(Run(QrDaoExportKind::Deviations));
    // The slice ends at the opening of table 14, so it also shows that nothing but the three
    // queries lies between.
    EXPECT_EQ(Slice("prepare /tmp/results.sqlite 20", "open 14"),
              (std::vector<std::string>{"prepare /tmp/results.sqlite 20", "query QRQD",
                                        "query QR Deviations (one field in line)",
                                        "query QR Deviations (spreadsheet form)"}));
    // Dictionary: Name 0..2, City 3..4; the counter is 5 after it.
    EXPECT_EQ(Rows(14), (std::vector<std::string>{
                            "1|1|2|1|11|4|1.500000",
                            "2|2|7|6|12|9|1.250000",  // expected interval 6, value interval 7
                            "4|2|9|8|14|1|0.750000",  // two more values, not shared
                            "5|1|0|0|15|3|0.600000",
                        }));
    // "open 1" first matches the dictionary, which comes with the common tables before the
    // deviation tables. The slice therefore holds the dictionary, the rows of table 14 and the
    // values added after them.
    const std::vector<std::string> values = Slice("open 1", "open 15");
    EXPECT_NE(std::find(values.begin(), values.end(), "row 1: 2|" + LongValue() + "|1"), values.end())
        << "a dictionary value whole";
    // The expected interval takes its id before the record's own: 6 is [Age 7], 7 is [Age 4]. The
    // fourth entry has the same codes and still gets 8 and 9, unlike the shared interval texts of
    // the rules.
    EXPECT_EQ(std::vector<std::string>(values.end() - 5, values.end()),
              (std::vector<std::string>{"open 1", "row 1: 6|[Age 7]|2", "row 1: 7|[Age 4]|2",
                                        "row 1: 8|[Age 7]|2", "row 1: 9|[Age 4]|2"}));
    // Four written entries with three fields each give twelve rows. The first column repeats the
    // entry's id from table 14, so 3 is skipped here too.
    EXPECT_EQ(Rows(15), (std::vector<std::string>{
                            "1|1|Bob|11|X",
                            "1|2|42|11|V",
                            "1|3|<Empty>|11| ",
                            "2|1|Ann|12|V",
                            "2|2|7|12|X",
                            "2|3|Oslo|12| ",
                            "4|1|Ann|14| ",
                            "4|2|7|14|X",
                            "4|3|" + LongValue() + "|14|V",  // whole
                            "5|1|Ann|15|X",
                            "5|2|<Empty>|15| ",
                            "5|3|Oslo|15| ",
                        }));
    // The common tables' steps are scaled to four fifths: 20 becomes 16 and 95 becomes 76, while
    // the first stays 10. The deviation tables add 90 and 98.
    EXPECT_EQ(m_percent.calls, (std::vector<int>{10, 16, 24, 32, 40, 48, 56, 64, 72, 76, 90, 98}));
    EXPECT_NE(m_queries["QR Deviations (spreadsheet form)"].find(
                  "Max(IIf([QRQD]![F_ID]=3,[QRQD]![Value],)) AS [City], QRQD.Level \tFROM QRQD"),
              std::string::npos);

    // The selected set's entries instead of the run's.
    m_log.clear();
    // A single entry in the selected list, with five still in the other, shows which list was
    // read.
    m_source.selectedDeviations = {m_source.deviations[0]};
    ASSERT_TRUE(Run(QrDaoExportKind::SelectedDeviations));
    EXPECT_EQ(Rows(14), (std::vector<std::string>{"1|1|2|1|11|4|1.500000"}));
}

TEST_F(DaoExportTest, DeviationTablesNeedAReader) {
    DeviationFixture(m_source);
    m_source.hasReader = false;
    EXPECT_FALSE(Run(QrDaoExportKind::Deviations));
    EXPECT_TRUE(m_error.empty());
    // The export gets as far as opening table 14 and stops before its first row; the queries and
    // common tables are in the log by then.
    EXPECT_EQ(m_log.back(), "open 14");
}

TEST_F(DaoExportTest, SpellingTables) {
    DeviationFixture(m_source);
    // The one entry left is categorical and adds no interval, so the values of the spelling
    // findings start at 6.
    m_source.deviations.resize(1);
    m_source.records[21] = {"Anne", "30", "Oslo"};
    m_source.records[22] = {"Ann", "31", "Olso"};
    // A finding names the field, the expected text, a number for the last column and the suspected
    // records. The second one has two records and so produces two rows.
    m_source.spelling = {{0, "Ann", 5, {21}}, {2, "Oslo", 9, {22, 12}}};
    ASSERT_TRUE(Run(QrDaoExportKind::Spelling));
    const std::vector<std::string> tail = Slice("prepare /tmp/results.sqlite 21", "zz");
    EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 5),
              (std::vector<std::string>{"prepare /tmp/results.sqlite 21", "query QRQSP",
                                        "query QR Spelling Suspected Errors (one field in line)",
                                        "query QR Spelling Suspected Errors (spreadsheet form)", "open 16"}));
    // Request 21 comes after the deviation tables.
    EXPECT_LT(std::find(m_log.begin(), m_log.end(), "open 15"),
              std::find(m_log.begin(), m_log.end(), tail[0]));
    // Ann and Oslo are in the dictionary as 1 and 4, yet each finding gets a new value id, 6 and
    // 7. Both records of the second finding share its 7.
    EXPECT_EQ(Rows(16), (std::vector<std::string>{"1|1|0|6|21|0|5.000000", "2|3|0|7|22|0|9.000000",
                                                  "3|3|0|7|12|0|9.000000"}));
    // X stands at the finding's field whatever the record holds there: record 12 has "Oslo", equal
    // to the expected text, and is marked all the same. The other fields get a blank.
    EXPECT_EQ(Rows(17), (std::vector<std::string>{"1|1|Anne|21|X", "1|2|30|21| ", "1|3|Oslo|21| ",
                                                  "2|1|Ann|22| ", "2|2|31|22| ", "2|3|Olso|22|X",
                                                  "3|1|Ann|12| ", "3|2|7|12| ", "3|3|Oslo|12|X"}));
    // Up to 76 the steps match those of a deviation export. The deviation tables then end at 85
    // and 89 to leave room for the spelling tables at 95 and 99.
    EXPECT_EQ(m_percent.calls, (std::vector<int>{10, 16, 24, 32, 40, 48, 56, 64, 72, 76, 85, 89, 95, 99}));

    // An empty summary: false without a message, after the deviation tables.
    m_log.clear();
    m_source.spelling.clear();
    EXPECT_FALSE(Run(QrDaoExportKind::Spelling));
    EXPECT_TRUE(m_error.empty());
    // What was written before the empty summary was noticed stays in place, so a false answer does
    // not mean an empty database.
    EXPECT_FALSE(Rows(15).empty());
    EXPECT_TRUE(Rows(16).empty());
}

TEST_F(DaoExportTest, OverviewTables) {
    m_source.fields = {{"Id", 0, {}}, {"Colour", 1, {}}, {"Shape", 1, {}}};
    m_source.recordCount = 3;
    // Field ids in tables 7 and 8 count from 1, so Colour is 2 and Shape 3. The share is the class
    // count over the record count: red has 2 of 3 records, 0.666667.
    m_source.trendFields = {{1, 1, "Colour", 1, {{"red", 2}, {"blue", 1}}},
                            {2, 2, "Shape", 1, {{"round", 1}, {"square", 2}}}};
    ASSERT_TRUE(Run(QrDaoExportKind::Overview));
    // The overview is a stream of its own: one prepare request and no common tables. A field's
    // second class has an id 3 above its first, 1 and 4 for Colour, 2 and 5 for Shape, so the two
    // fields' ids interleave without meeting.
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"start", "prepare /tmp/results.sqlite 17", "query QRQ Overview",
                                        "open 7", "row 7: 2|Colour|1", "row 7: 3|Shape|1", "open 8",
                                        "row 8: 1|2|red|0.666667|2", "row 8: 4|2|blue|0.333333|1",
                                        "row 8: 2|3|round|0.333333|1", "row 8: 5|3|square|0.666667|2"}));
    EXPECT_EQ(m_percent.calls, (std::vector<int>{10, 20, 20}));
    EXPECT_EQ(m_queries["QRQ Overview"].substr(0, 40), "SELECT [QR Trends].T_ID AS ID, [QR Trend");

    // Long names and class texts arrive whole; an empty class text as " ".
    m_log.clear();
    // The "d" at the end of the class text makes a cut at 1,000 characters visible.
    m_source.trendFields = {{1, 1, LongValue(), 0, {{LongValue() + "d", 2}, {"", 1}}}};
    std::string error;
    // Calls the overview writer directly, without the choice by export kind, and with an error
    // text of its own. The record count of 3 from above still applies to the shares.
    ASSERT_TRUE(QrExportOverviewToDatabase(m_source, kPath, &m_percent, Factory(), error));
    EXPECT_EQ(Rows(7), (std::vector<std::string>{"2|" + LongValue() + "|0"}));
    EXPECT_EQ(Rows(8), (std::vector<std::string>{"1|2|" + LongValue() + "d|0.666667|2", "4|2| |0.333333|1"}));
}

}  // namespace
