#include <gtest/gtest.h>

#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"

namespace {

struct Detect : qrtest::TextEngineFixture {
    void Open(const std::string& bytes) { OpenEngine(bytes); }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) k.push_back(settings.GetField(i).m_nKind);
        return k;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) n.push_back(settings.GetField(i).m_strName);
        return n;
    }
};

void Semicolons(C_ASCII_File_Settings& s) {
    s.SetDelimited(true);
    s.m_strDelimiters = {qrtext::kDelimiterOff, U';', qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
}

TEST(ColumnDetection, SampleSize) {
    Detect small;
    small.Open(std::string(29999, 'x') + "\n");
    EXPECT_EQ(small.engine->GetSampleSize(), -1);

    std::string big;
    const std::string line = std::string(99, 'y') + "\n";
    while (big.size() < 4000000) big += line;
    Detect large;
    large.Open(big);
    EXPECT_EQ(large.engine->GetSampleSize(), 400);
    large.engine->SetSampleLimit(true);
    EXPECT_EQ(large.engine->GetRecordLimit(), 400);
    large.engine->SetSampleLimit(false);
    EXPECT_EQ(large.engine->GetRecordLimit(), -1);
}

TEST(ColumnDetection, KindGuessOfDelimitedColumns) {
    Detect d;
    Semicolons(d.settings);
    d.Open(
        "3.5;12/31/1999;31/12/1999;A12;12/31/1999 1030;more\n"
        "-2;01/05/2000;05/01/2000;B7;01/05/2000 1130;text\n"
        "1,000;02/28/2001;28/02/2001;C3;02/28/2001 0945;here\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    EXPECT_EQ(d.settings.m_widths.front(), 8u);  // widest first field 5, + 3
    ASSERT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiDateMDY, kAsciiDateDMY, kAsciiCategorical,
                                           kAsciiCategorical, kAsciiCategorical}));
    EXPECT_EQ(d.Names(),
              (std::vector<std::string>{"Field1", "Field2", "Field3", "Field4", "Field5", "Field6"}));
    // The definition it produced reads the file.
    d.settings.CountImportedFields();
    const auto* v = d.engine->GetRecordFields(2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v,
              (std::vector<std::string>{"1000", "28022001", "28022001", "C3", "02/28/2001 0945", "here"}));
    EXPECT_EQ(d.engine->WarningCount(), 0u);
}

TEST(ColumnDetection, WidestFirstFieldOfSevenGivesWidthTen) {
    Detect d;
    d.settings.SetDelimited(true);
    d.settings.m_strDelimiters[0] = U',';
    d.settings.m_strDelimiters[2] = qrtext::kDelimiterOff;
    d.Open("abcdefg,1\nab,2\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    EXPECT_EQ(d.settings.m_widths, (std::vector<uint32_t>{10}));
    EXPECT_EQ(d.settings.m_nExtraWidth, 1);
    d.engine->MakeDelimitedColumns();
    ASSERT_EQ(d.settings.GetFieldCount(), 2u);
    EXPECT_EQ(d.settings.GetField(0).m_nStart, 0u);
    EXPECT_EQ(d.settings.GetField(0).m_nEnd, 9u);
    EXPECT_EQ(d.settings.GetField(1).m_nStart, 9u);
}

TEST(ColumnDetection, FixedWidthRunsOfBlanksSeparateColumns) {
    Detect d;
    d.Open(
        "ab   12.5   x1\n"
        "cde  7      y22\n"
        "f    100.25 z3\n");
    ASSERT_EQ(d.engine->Parse(), 1);
    ASSERT_EQ(d.settings.GetFieldCount(), 3u);
    EXPECT_EQ(d.settings.GetField(0).m_nStart, 0u);
    EXPECT_EQ(d.settings.GetField(0).m_nEnd, 3u);  // ends on the first blank after the run
    EXPECT_EQ(d.settings.GetField(1).m_nStart, 5u);
    EXPECT_EQ(d.settings.GetField(1).m_nEnd, 11u);
    EXPECT_EQ(d.settings.GetField(2).m_nStart, 12u);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiCategorical, kAsciiNumeric, kAsciiCategorical}));
    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(2), (std::vector<std::string>{"f", "100.25", "z3"}));
}

TEST(ColumnDetection, FieldNameRecordOnAndOff) {
    Detect d;
    Semicolons(d.settings);
    d.Open("City;'Price';Count\nParis;12;3\nRome;7;1\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    ASSERT_EQ(d.engine->Parse(), 1);
    d.engine->SetFieldNameRecord(true);
    EXPECT_EQ(d.settings.GetHeaderRecord(), 0);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"City", "Price", "Count"}));
    d.settings.CountImportedFields();
    EXPECT_EQ(d.engine->GetDataRecordCount(), 2u);
    EXPECT_EQ((*d.engine->GetRecordFields(0))[0], "Paris");
    d.engine->SetFieldNameRecord(false);
    EXPECT_EQ(d.settings.GetHeaderRecord(), -1);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"Field1", "Field2", "Field3"}));
    EXPECT_EQ(d.engine->GetDataRecordCount(), 3u);
}

TEST(ColumnDetection, IgnorePrefixMarksSkippedRecords) {
    Detect d;
    Semicolons(d.settings);
    d.settings.m_strIgnorePrefix = "#";
    d.Open("#comment\na;1\n#more\nb;2\n");
    ASSERT_TRUE(d.engine->ApplyIgnorePrefix());
    EXPECT_EQ(d.settings.SkippedRecords(), (std::vector<uint32_t>{0, 2}));
    ASSERT_TRUE(d.engine->ApplyIgnorePrefix());  // not added twice
    EXPECT_EQ(d.settings.SkippedRecords().size(), 2u);
}

TEST(ColumnDetection, CancelLeavesNoColumns) {
    Detect d;
    std::string text;
    for (int i = 0; i < 500; ++i) text += "a 1\n";
    d.Open(text);
    d.ui.cancelProgressAt = 50;
    EXPECT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.settings.GetFieldCount(), 0u);
    EXPECT_GT(d.ui.progressBoxesShown, 0);
}

TEST(ColumnDetection, CharacterClasses) {
    Detect d;
    d.Open("x\n");
    struct Case {
        std::u32string text;
        size_t at;
        int cls;
    };
    const std::vector<Case> cases = {
        {U"a 1", 1, 4}, {U"7", 0, 0},    {U"1E+5", 1, 1}, {U"xE+5", 1, 3}, {U"1/2/99", 1, 2},
        {U"a/b", 1, 3}, {U"1-2x", 1, 2}, {U"-.5", 0, 1},  {U"1.5", 1, 1},  {U"-5x", 0, 1},
        {U"5%", 1, 1},  {U"5%5x", 1, 3}, {U"$", 0, 3},    {U"q", 0, 3},    {U"\u00E9", 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.engine->ClassifyChar(c.text, c.at), c.cls) << U32ToUtf8(c.text) << " @" << c.at;
}

}  // namespace

namespace {

// One very wide cell in a middle column: the other records are laid out and read at their own length (the
// padding up to the wide column's width is counted, not written), with the same columns, kinds and values.
TEST(ColumnDetection, AWideCellDoesNotWidenTheOtherRecords) {
    Detect d;
    Semicolons(d.settings);
    std::string file;
    for (int i = 0; i < 20; ++i)
        file += std::to_string(i) + ";" +
                (i == 7 ? std::string(100000, 'w') : "note" + std::to_string(i % 3)) + ";" +
                std::to_string(i * 2) + ".5\n";
    d.Open(file);
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    ASSERT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiCategorical, kAsciiNumeric}));

    const std::u32string record = U"3;note0;6.5\n";
    const std::u32string full = d.engine->LayOutDelimited(record);
    std::u32string compact;
    std::vector<CTextRecordEngine::CSkippedBlanks> skipped;
    d.engine->LayOutDelimited(record, compact, &skipped);
    EXPECT_LT(compact.size(), 40u);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(compact.size() + skipped[0].count, full.size());
    EXPECT_EQ(compact.substr(0, skipped[0].at) + std::u32string(skipped[0].count, U' ') +
                  compact.substr(skipped[0].at),
              full);

    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(3), (std::vector<std::string>{"3", "note0", "6.5"}));
    EXPECT_EQ(d.engine->GetRecordFields(7)->at(1).size(), 100000u);
    EXPECT_EQ(d.engine->WarningCount(), 0u);
}

}  // namespace
