// The columns of a new definition settled with the values of the guessed lines: stray lines inside the
// table skipped, missing-value markers in a number column, dates of digits, and a kind the user gives.
#include "input/text_detect_review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"

namespace {

struct Review : qrtest::TextEngineFixture {
    // The guess sees the first 64 KB, as it sees a file's.
    // `dialog`: the notes are the definition dialog's.
    CTextColumnsFound Find(const std::string& bytes,
                           const std::function<bool(const std::string&)>& given = {}, bool dialog = false) {
        const size_t start = std::min<size_t>(bytes.size(), 65536);
        CTextLayoutGuess guess =
            QrGuessTextLayoutOfStart(bytes.substr(0, start), start == bytes.size(), false);
        guess.dialogNotes = dialog;
        settings.SetDelimited(true);
        settings.m_strDelimiters = {U',', qrtext::kDelimiterOff, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                                    qrtext::kDelimiterOff};
        settings.m_cQualifier = U'"';
        OpenEngine(bytes);
        return QrFindTextColumns(*engine, guess, given);
    }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) k.push_back(settings.GetField(i).m_nKind);
        return k;
    }
};

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += std::to_string(i) + "," + std::to_string(i % 7) + ".5,k" + std::to_string(i % 3) + "\n";
    return text;
}

std::string Notes(const CTextColumnsFound& found) {
    std::string all;
    for (const std::string& note : found.notes) all += note + "\n";
    return all;
}

TEST(ColumnReview, SkipsLinesThatBreakTheKindsBelowTheNames) {
    Review r;
    const CTextColumnsFound found = r.Find("a,b,c\ncm,kg,-\n" + Lines(0, 12) + "a,b,c\n" + Lines(12, 24));
    ASSERT_EQ(found.outcome, CTextColumnsFound::kFound);
    EXPECT_EQ(r.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiNumeric, kAsciiCategorical}));
    EXPECT_EQ(r.settings.SkippedRecords(), (std::vector<uint32_t>{0, 1, 14}));  // names, units, names again
    EXPECT_EQ(r.settings.GetField(0).m_strName, "a");
    EXPECT_EQ(r.engine->GetDataRecordCount(), 24u);
    EXPECT_NE(Notes(found).find("Line 2 \"cm,kg,-\" breaks the kinds"), std::string::npos) << Notes(found);
    EXPECT_NE(Notes(found).find("Line 15 \"a,b,c\" breaks the kinds"), std::string::npos) << Notes(found);
}

// A record with texts in some of its numbers ("x" for missing ones) is a record, not a stray line.
TEST(ColumnReview, ARecordWithSomeTextsInItsNumbersStays) {
    std::string text = "a,b,c,d\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i) + "," + (i == 6 ? std::string("x") : std::to_string(i % 4)) + "," +
                (i == 6 ? std::string("x") : std::to_string(i % 5)) + ",k" + std::to_string(i % 2) + "\n";
    Review r;
    const CTextColumnsFound found = r.Find(text);
    ASSERT_EQ(found.outcome, CTextColumnsFound::kFound);
    EXPECT_EQ(r.settings.SkippedRecords(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(r.engine->GetDataRecordCount(), 20u);
    EXPECT_EQ(Notes(found).find("breaks the kinds"), std::string::npos) << Notes(found);
    // One text in 20 numbers is read as empty, named with its line; the column stays numbers.
    EXPECT_EQ(r.Kinds()[1], kAsciiNumeric);
    EXPECT_NE(Notes(found).find("b read as numbers: 1 value is no number and is read as empty: line 8 (\"x\")"),
              std::string::npos)
        << Notes(found);
    // The definition dialog's note names its kind that reads the column as text, not the driver's option.
    Review dialog;
    const CTextColumnsFound shown = dialog.Find(text, {}, true);
    EXPECT_NE(Notes(shown).find("line 8 (\"x\"); the kind Quality reads the column as text."),
              std::string::npos)
        << Notes(shown);
    EXPECT_EQ(Notes(shown).find("--field"), std::string::npos) << Notes(shown);
}

TEST(ColumnReview, MarkersKeepANumberColumnUnlessTheUserGivesTheKind) {
    std::string text = "n,x,k\n";
    for (int i = 0; i < 20; ++i)
        text += (i == 3   ? std::string("NA")
                 : i == 7 ? "#N/A"
                          : std::to_string(i)) +
                "," + std::to_string(i) + ",k" + std::to_string(i % 2) + "\n";
    Review r;
    const CTextColumnsFound found = r.Find(text);
    EXPECT_EQ(r.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiNumeric, kAsciiCategorical}));
    EXPECT_NE(Notes(found).find("n read as numbers: 1 value 'NA' and 1 value '#N/A' mark missing values and "
                                "are read as empty."),
              std::string::npos)
        << Notes(found);
    Review given;
    given.Find(text, [](const std::string& name) { return name == "n"; });
    EXPECT_EQ(given.Kinds()[0], kAsciiCategorical);  // left to the user
}

// Values past the lines the guess sees settle a column all the same: markers keep it numbers (counted
// over the whole file), a stray text is named with its line.
TEST(ColumnReview, ValuesPastTheGuessedLinesAreCounted) {
    std::string text = "a,b,c,d\n";
    for (int i = 0; i < 9000; ++i)
        text += std::to_string(i) + "," + (i % 3000 == 2999 ? std::string("NA") : std::to_string(i % 7)) +
                "," + (i == 8000 ? std::string("n.a.") : std::to_string(i % 5)) + ",k" +
                std::to_string(i % 2) + "\n";
    // The first "NA" stands on line 3001, past the 2,000 lines the guess looks at.
    Review r;
    const CTextColumnsFound found = r.Find(text);
    ASSERT_EQ(found.outcome, CTextColumnsFound::kFound);
    EXPECT_EQ(r.Kinds(),
              (std::vector<int>{kAsciiNumeric, kAsciiNumeric, kAsciiNumeric, kAsciiCategorical}));
    EXPECT_NE(
        Notes(found).find("b read as numbers: 3 values 'NA' mark missing values and are read as empty."),
        std::string::npos)
        << Notes(found);
    EXPECT_NE(
        Notes(found).find("c read as numbers: 1 value is no number and is read as empty: line 8002 (\"n.a.\")"),
        std::string::npos)
        << Notes(found);
}

TEST(ColumnReview, DigitDatesInTheSettingsOrderAreDates) {
    std::string text = "when,n\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i % 28 + 1) + "." + std::to_string(i % 12 + 1) + ".20" +
                std::to_string(10 + i % 9) + "," + std::to_string(i) + "\n";
    Review r;
    const CTextColumnsFound found = r.Find(text);
    ASSERT_EQ(found.outcome, CTextColumnsFound::kFound);
    EXPECT_TRUE(r.Kinds()[0] == kAsciiDateDMY || r.Kinds()[0] == kAsciiDateMDY) << r.Kinds()[0];
}

}  // namespace
