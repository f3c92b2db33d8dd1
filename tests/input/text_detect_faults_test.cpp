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
    DetectCsv() {
        settings.SetDelimited(true);
        settings.m_strDelimiters.assign(5, qrtext::kDelimiterOff);
        settings.m_strDelimiters[0] = U',';
        settings.m_cQualifier = U'"';
    }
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
        EXPECT_EQ(d.engine->ClassifyChar(c.text, c.at), c.cls) << qrtext::U32ToUtf8(c.text) << " @" << c.at;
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

}  // namespace
