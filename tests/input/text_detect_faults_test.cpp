// Column detection on small tables whose columns a plain CSV reader finds at once: every such table gets
// its columns, and numeric columns are guessed numeric wherever their values stand in the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"

namespace {

struct DetectCsv : qrtest::TextEngineFixture {
    // A comma-delimited definition with the quotation mark as qualifier, as a new CSV gets.
    DetectCsv() { settings.SetSingleDelimiter(U',', 0); }
    // Widths, the field-name record and the parse, as a new definition is detected; the parse's answer.
    int Detect(const std::string& bytes, bool header) {
        OpenEngine(bytes);
        if (!engine->ComputeColumnWidths()) return -1;
        if (header) engine->SetFieldNameRecord(true);
        const int parsed = engine->Parse();
        if (header) {
            engine->SetFieldNameRecord(false);
            engine->SetFieldNameRecord(true);
        }
        return parsed;
    }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) k.push_back(settings.GetField(i).m_nKind);
        return k;
    }
};

TEST(ColumnDetectionFaults, OneDigitNegativeAtTheEndOfARecordIsASign) {
    DetectCsv d;
    d.OpenEngine("x\n");
    struct Case {
        std::u32string text;
        size_t at;
        int cls;
    };
    // Texts without their line feed, as the parse hands them over, and the same with it.
    const std::vector<Case> cases = {
        {U"-5", 0, 1}, {U"-5\n", 0, 1}, {U"  -5", 2, 1}, {U"12 -7", 3, 1}, {U"1E+", 1, 1}, {U"1E", 1, 3},
        {U"-", 0, 3},  {U"-x", 0, 3},   {U"5-", 1, 1},   {U"1/5", 1, 2},   {U"$5", 0, 1},  {U"+5", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.engine->ClassifyChar(c.text, c.at), c.cls) << U32ToUtf8(c.text) << " @" << c.at;
}

TEST(ColumnDetectionFaults, NegatedColumnAtTheEndOfTheRecordIsNumeric) {
    // y = -x with one-digit values among larger ones, as the last column and as a middle column.
    std::string last = "x,y\n", middle = "y,x\n";
    for (int x = 1; x <= 30; ++x) {
        last += std::to_string(x) + "," + std::to_string(-x) + "\n";
        middle += std::to_string(-x) + "," + std::to_string(x) + "\n";
    }
    for (const std::string& table : {last, middle}) {
        DetectCsv d;
        ASSERT_EQ(d.Detect(table, true), 1);
        EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiNumeric})) << table.substr(0, 20);
    }

    // A fixed-width file whose last column ends with one-digit negatives.
    qrtest::TextEngineFixture fixed;
    fixed.OpenEngine("ab  -5\ncd  12\nef  -7\n");
    ASSERT_EQ(fixed.engine->Parse(), 1);
    ASSERT_EQ(fixed.settings.GetFieldCount(), 2u);
    EXPECT_EQ(fixed.settings.GetField(1).m_nKind, kAsciiNumeric);
}

// Tables that a CSV reader reads with the same number of fields in every record get one column per field,
// every column read, whatever their values look like.
TEST(ColumnDetectionFaults, EveryConstantFieldCountTableGetsItsColumns) {
    // 400 records of integers with one 17-digit decimal and one two-decimal value in other columns.
    std::string integers = "a,b,c,y,t\n";
    for (int r = 0; r < 400; ++r) {
        const int a = (r * 37) % 101, b = (r * 53) % 97, c = (r * 11) % 89;
        const std::string y = r == 16 ? "409.78" : std::to_string(a + b);
        const std::string t = r == 9 ? "121.71005051381296" : std::to_string(a * 2);
        integers +=
            std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + y + "," + t + "\n";
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> kinds;
        std::vector<std::string> lastRecord;
    };
    const std::vector<Case> cases = {
        {"decimals among integers",
         integers,
         {kAsciiNumeric, kAsciiNumeric, kAsciiNumeric, kAsciiNumeric, kAsciiNumeric},
         {"17", "1", "28", "18", "34"}},
        {"quoted delimiters and quotes",
         "n,v\n\"a,b\",1\n\"x\"\"y\",2\n",
         {kAsciiCategorical, kAsciiNumeric},
         {"x\"y", "2"}},
        {"quoted line feed", "n,v\n\"l1\nl2\",3\nab,4\n", {kAsciiCategorical, kAsciiNumeric}, {"ab", "4"}},
        {"empty fields", "a,b,c\n,1,\n2,,3\n", {kAsciiNumeric, kAsciiNumeric, kAsciiNumeric}, {"2", "", "3"}},
        {"names longer than values",
         "averyverylongname,b\n1,2\n3,4\n",
         {kAsciiNumeric, kAsciiNumeric},
         {"3", "4"}},
        {"line ends CR LF", "a,b\r\n1,-5\r\n3,4\r\n", {kAsciiNumeric, kAsciiNumeric}, {"3", "4"}},
    };
    for (const Case& c : cases) {
        DetectCsv d;
        ASSERT_EQ(d.Detect(c.bytes, true), 1) << c.what;
        EXPECT_EQ(d.Kinds(), c.kinds) << c.what;
        EXPECT_EQ(d.settings.CountImportedFields(), c.kinds.size()) << c.what;
        const auto* values = d.engine->GetRecordFields(d.engine->GetDataRecordCount() - 1);
        ASSERT_NE(values, nullptr) << c.what;
        EXPECT_EQ(*values, c.lastRecord) << c.what;
    }
}

// The detection as a new file gets it when its field-name record is known first: the record is marked, the
// widths and the kinds are found, and the columns named from it.
int DetectWithNames(DetectCsv& d, const std::string& bytes) {
    d.OpenEngine(bytes);
    d.engine->SetFieldNameRecord(true);
    if (!d.engine->ComputeColumnWidths()) return -1;
    const int parsed = d.engine->Parse();
    d.engine->SetFieldNameRecord(false);
    d.engine->SetFieldNameRecord(true);
    return parsed;
}

TEST(ColumnDetectionFaults, YearFirstDatesAreDatesAndImpossibleOnesAreFound) {
    DetectCsv d;
    ASSERT_EQ(DetectWithNames(d, "Day,N\n2020-01-05,1\n2020-02-07,2\n2021-03-09,3\n2021-11-30,4\n"), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiDateDMY, kAsciiNumeric}));
    EXPECT_TRUE(d.engine->FindInvalidDates().empty());
    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(3), (std::vector<std::string>{"30112021", "4"}));

    DetectCsv bad;
    ASSERT_EQ(DetectWithNames(bad, "Day,N\n2020-01-05,1\n2020-02-07,2\n2021-02-30,3\n2021-11-31,4\n"), 1);
    ASSERT_EQ(bad.Kinds(), (std::vector<int>{kAsciiDateDMY, kAsciiNumeric}));
    const std::vector<CTextRecordEngine::CInvalidDates> found = bad.engine->FindInvalidDates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].column, 0u);
    EXPECT_EQ(found[0].count, 2u);
    EXPECT_EQ(found[0].firstRecord, 3u);  // line 4
    EXPECT_EQ(bad.settings.GetField(0).m_nUnrecognized, 0u);
}

TEST(ColumnDetectionFaults, RecordsWithMoreOrFewerFieldsThanTheNamesAreCounted) {
    DetectCsv d;
    ASSERT_EQ(DetectWithNames(d, "a,b,c\n1,2,3\n1,2,3,4\n1,2\n5,6,7,8,9\n4,5,6\n\"x,y\",2,3\n"), 1);
    const CTextRecordEngine::CRaggedRecords& r = d.engine->RaggedRecords();
    EXPECT_EQ(r.headerFields, 3u);
    EXPECT_EQ(r.more, 2u);
    EXPECT_EQ(r.firstMore, 2u);
    EXPECT_EQ(r.mostFields, 5u);
    EXPECT_EQ(r.fewer, 1u);
    EXPECT_EQ(r.firstFewer, 3u);
    EXPECT_EQ(r.fewestFields, 2u);
    EXPECT_EQ(d.settings.GetFieldCount(), 5u);

    DetectCsv even;
    ASSERT_EQ(DetectWithNames(even, "a,b\n1,2\n3,4\n"), 1);
    EXPECT_EQ(even.engine->RaggedRecords().more + even.engine->RaggedRecords().fewer, 0u);
}

// A record with more fields than a table may have is refused when it is met, before widths or columns
// take room for its fields.
TEST(ColumnDetectionFaults, ARecordWiderThanATableMayBeIsRefused) {
    DetectCsv d;
    std::string wide = "a,b\n1,2\n";
    for (size_t i = 0; i < CTextRecordEngine::kMaxColumns + 5; ++i) wide += i ? ",1" : "1";
    wide += "\n";
    EXPECT_EQ(DetectWithNames(d, wide), -1);
    EXPECT_EQ(d.engine->LimitText(), "Line 3 has more than 65,535 fields, the most a table may have.");
    EXPECT_TRUE(d.settings.m_widths.empty());
    EXPECT_EQ(d.settings.GetFieldCount(), 0u);

    // As many as a table may have are read.
    DetectCsv most;
    std::string widest = "1";
    for (size_t i = 1; i < CTextRecordEngine::kMaxColumns; ++i) widest += ",1";
    most.OpenEngine(widest + "\n" + widest + "\n");
    EXPECT_TRUE(most.engine->ComputeColumnWidths());
    EXPECT_TRUE(most.engine->LimitText().empty());
    EXPECT_EQ(most.settings.m_widths.size(), CTextRecordEngine::kMaxColumns - 1);
}

}  // namespace
