#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "common/intl.h"
#include "common/utf8.h"
#include "model/field_hashed.h"
#include "model/value_dictionary.h"
#include "tests/model/field_test_util.h"
#include "tests/support/utf8_cases.h"

using namespace fieldtest;

namespace {

std::string Key(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "k%05d", i);
    return text;
}

}  // namespace

TEST(ValueDictionaryHash, BucketsOfShortTexts) {
    CQrFirstQlHashTable first;
    CQrSecondQlHashTable second;
    EXPECT_EQ(first.Hash(QrToChars("abc")), 22356u);
    EXPECT_EQ(second.Hash(QrToChars("abc")), 505u);
    EXPECT_EQ(first.Hash(QrToChars("ABC")), 22356u);
    EXPECT_EQ(second.Hash(QrToChars("ABC")), 505u);
    EXPECT_EQ(first.Hash(QrToChars("a")), 11u);
    EXPECT_EQ(second.Hash(QrToChars("a")), 0u);
}

TEST(ValueDictionaryHash, FirstTableSizeGrowsWithRecordsPerCase) {
    CQrFirstQlHashTable first;
    EXPECT_EQ(first.GetSizeFor(1000000, 10), 1024371u);
    EXPECT_EQ(first.GetSizeFor(100000, 20), 74371u);
    EXPECT_EQ(first.GetSizeFor(10000, 20), 24371u);
    EXPECT_EQ(first.GetSizeFor(0xFFFFFFFFu, 1), 1073764371u);
}

TEST(ValueDictionaryHash, LongTextsHashOnlyTwoHundredCharacters) {
    CQrFirstQlHashTable first;
    CQrSecondQlHashTable second;
    const std::string body(200, 'q');
    // Characters past the 200th do not change the first hash; the second hash sees only the last 200.
    EXPECT_EQ(first.Hash(QrToChars(body + "xyz")), first.Hash(QrToChars(body + "abc")));
    EXPECT_EQ(second.Hash(QrToChars("a" + body)), second.Hash(QrToChars("b" + body)));
}

TEST(ValueDictionaryHash, AsciiBytesGiveTheBucketsAndLetterCellsTheirCharactersGive) {
    // Lengths around the 200 characters each hash reads and the 256 rows of the letter table, and
    // characters of every class and of none.
    const std::string mix = "Ab9-_,. z0~#Q";
    std::vector<std::string> texts = {"", "a", "ab", "Customer 12345", "0.5", "a b", "~!@"};
    for (size_t n : {199u, 200u, 201u, 202u, 256u, 257u, 400u}) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += mix[(i * 7) % mix.size()];
        texts.push_back(t);
    }
    CQrFirstQlHashTable first;
    first.Resize(1000000, 7);
    CQrSecondQlHashTable second;
    CQrHashLetterTable byChars, byBytes;
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& t = texts[k];
        SCOPED_TRACE(t.size());
        uint32_t firstSum = 0, secondSum = 0;
        ASSERT_TRUE(CQrQualHashing::AsciiSums(t, firstSum, secondSum));
        EXPECT_EQ(firstSum % first.GetBucketCount(), first.Hash(QrToChars(t)));
        EXPECT_EQ(secondSum % CQrSecondQlHashTable::Buckets, second.Hash(QrToChars(t)));
        byChars.Count(QrToChars(t), static_cast<uint32_t>(k % 3 + 1));
        byBytes.CountAscii(t, static_cast<uint32_t>(k % 3 + 1));
    }
    uint32_t unused = 0;
    EXPECT_FALSE(CQrQualHashing::AsciiSums("caf\xC3\xA9", unused, unused));
    byChars.MarkReached(2);
    byBytes.MarkReached(2);
    EXPECT_EQ(byBytes.GetLongest(), byChars.GetLongest());
    texts.push_back(std::string(500, 'z'));  // longer than any counted
    for (const std::string& t : texts) {
        const int32_t* cell = byChars.FindCell(QrToChars(t));
        EXPECT_EQ(cell, byChars.FindCellAscii(t)) << t.size();
        // Both tables counted alike: the cells hold the same marks.
        EXPECT_EQ(byBytes.Lookup(QrToChars(t)), byChars.Lookup(QrToChars(t))) << t.size();
        EXPECT_EQ(cell ? *cell : 0, byChars.Lookup(QrToChars(t))) << t.size();
    }
}

TEST(ValueDictionaryLetters, ClassesOfCharacters) {
    struct Case {
        const char* text;
        int letterClass;
    } cases[] = {
        {"1", 1},
        {"9", 9},
        {"0", 10},
        {"A", 11},
        {"a", 11},
        {"z", 36},
        {" ", 37},
        {"-", 38},
        {"_", 38},
        {",", 39},
        {".", 39},
        {"#", 0},
        {"\xE2\x82\xAC", 11},  // euro sign, Windows-1252 0x80
        {"\xC5\xA1", 37},      // s with caron, 0x9A
        {"\xC3\xA0", 11},      // a with grave, 0xE0
        {"\xC3\xBA", 37},      // u with acute, 0xFA
        {"\xC3\xB9", 36},      // u with grave, 0xF9
        {"\xD0\x96", 11},      // Cyrillic letter: no Windows-1252 code, a letter
        {"\xD9\xA3", 3},       // Arabic-Indic digit three
        {"\xD9\xA0", 10},      // Arabic-Indic digit zero
        {"\xE2\x98\x83", 0},   // snowman: neither letter nor digit
    };
    for (const Case& c : cases) {
        const std::u32string chars = QrToChars(c.text);
        ASSERT_EQ(chars.size(), 1u) << c.text;
        EXPECT_EQ(QrLetterClass(chars[0]), c.letterClass) << c.text;
    }
}

// The character helpers against the table of well-formed and malformed UTF-8, each text also behind an
// ASCII run so the ASCII start and the rest join without a character lost or split: a value with a bad
// byte has the same characters, count and cuts here as in the text reader and the report columns.
TEST(ValueDictionaryLetters, CharacterHelpersFollowTheUtf8Table) {
    for (const qrtest::Utf8Case& c : qrtest::Utf8Cases()) {
        for (const std::string& ascii : {std::string(), std::string("ab")}) {
            const std::string text = ascii + c.bytes;
            const std::u32string expected = Utf8ToU32(ascii) + c.chars;
            SCOPED_TRACE(std::string(c.what) + (ascii.empty() ? "" : " after ASCII"));
            EXPECT_EQ(QrToChars(text), expected);
            std::u32string reused = U"left over";
            QrToChars(text, reused);
            EXPECT_EQ(reused, expected);
            EXPECT_EQ(QrCharLength(text), expected.size());
            for (size_t n = 0; n <= expected.size() + 1; ++n) {
                const std::string left = QrLeftChars(text, n);
                EXPECT_EQ(left, text.substr(0, QrUtf8PrefixBytes(text, n))) << n;
                EXPECT_EQ(QrToChars(left), expected.substr(0, n)) << n;
            }
            // Sorting sees the same characters: the text orders like its decoded form written back.
            EXPECT_EQ(QrCompareTexts(text, U32ToUtf8(expected)), 0);
        }
    }
    const struct {
        const char* text;
        const char* trimmed;
    } trims[] = {{"", ""}, {" \t\r\n", ""}, {"a", "a"}, {" a b\t", "a b"}, {"a ", "a"}, {"\va", "a"}};
    for (const auto& t : trims) {
        EXPECT_EQ(QrTrimmedBlanks(t.text), t.trimmed) << t.text;
        EXPECT_EQ(QrTrimBlanks(t.text), t.trimmed) << t.text;
    }
}

TEST(ValueDictionaryLetters, TextsSortByWindows1252Codes) {
    // The euro sign (0x80) sorts before e with acute (0xE9) although its code point is larger.
    EXPECT_LT(QrCompareTexts("\xE2\x82\xAC", "\xC3\xA9"), 0);
    EXPECT_LT(QrCompareTexts("ab", "abc"), 0);
    EXPECT_EQ(QrCompareTexts("abc", "abc"), 0);
    EXPECT_GT(QrCompareTexts("b", "a"), 0);
}

TEST(ValueDictionary, RareValueGetsItsPartCodeInTheSecondPass) {
    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const auto codes = ReadColumn(field, context, {"x", "x", "x", "y", "z", "z", "z", ""});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 1, 1, 16000, 2, 2, 2, 0}));
    ASSERT_EQ(field.GetValueCount(), 3);
    EXPECT_EQ(field.GetValueText(1), "x");
    EXPECT_EQ(field.GetValueText(2), "z");
    EXPECT_EQ(field.GetValueRecordCount(0), 1u);
    EXPECT_EQ(field.GetValueRecordCount(1), 3u);
    EXPECT_FALSE(field.HasValueParts());
}

TEST(ValueDictionary, CaseVariantsShareBucketsAndAreChained) {
    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const auto codes = ReadColumn(field, context, {"abc", "abc", "abc", "ABC", "ABC", "ABC"});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(field.GetValueText(2), "ABC");

    // Five spellings share all three slots: the first three take the first bucket, the second bucket and
    // the letter cell, the other two hang on the collision chain and are found through it.
    const std::vector<std::string> spellings = {"abc", "ABC", "Abc", "aBc", "abC"};
    std::vector<std::string> texts;
    for (int round = 0; round < 3; ++round) texts.insert(texts.end(), spellings.begin(), spellings.end());
    CQrQualityHashedField five("F", 0, QrOriginText, 0, 1, 1);
    const auto fiveCodes = ReadColumn(five, context, texts);
    for (size_t r = 0; r < texts.size(); ++r) EXPECT_EQ(fiveCodes[r], r % 5 + 1) << texts[r];
    EXPECT_EQ(five.GetValueCounts(), (std::vector<uint32_t>{0, 3, 3, 3, 3, 3}));
}

// The letter table keeps a row per position only for a value's first characters: a field with a value of
// a million characters holds a few hundred rows, values longer than that which reach the minimum are still
// told from those that do not, and the long values are coded like short ones.
TEST(ValueDictionary, LetterTableStaysSmallForLongValues) {
    const std::string longA(1'000'000, 'a');
    const std::string longB = std::string(300, 'a') + "9" + std::string(10, 'b');
    CQrHashLetterTable table;
    for (int i = 0; i < 3; ++i) table.Count(QrToChars(longA));
    table.Count(QrToChars(longB));
    EXPECT_EQ(table.GetLongest(), 1'000'000u);
    EXPECT_EQ(table.GetCellCount(), (CQrHashLetterTable::OwnRows + 1) * CQrHashLetterTable::Classes);
    table.MarkReached(3);
    EXPECT_NE(table.Lookup(QrToChars(longA)), 0);
    EXPECT_NE(table.Lookup(QrToChars(std::string(500, 'a'))), 0);  // a shorter value of the same letters
    EXPECT_EQ(table.Lookup(QrToChars(longB)), 0);                  // its digit and b's were seen once

    // Through a field: the three long values keep their code, the single one goes to its part.
    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const auto codes = ReadColumn(field, context, {longA, "x", longB, longA, "x", longA, "x"});
    EXPECT_EQ(codes[0], codes[3]);
    EXPECT_EQ(codes[0], codes[5]);
    EXPECT_LT(codes[0], 16000);
    EXPECT_GE(codes[2], 16000);
    EXPECT_EQ(field.GetValueText(codes[0]), longA);
}

TEST(ValueDictionary, RebuildMovesValuesBelowTheMinimumAndRemapsStoredCodes) {
    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    // ABC passes the first-pass tests through the buckets of abc, yet has one record.
    std::vector<uint16_t> stored;
    const auto codes = ReadColumn(field, context, {"ABC", "abc", "xyz", "abc", "xyz", "abc", "xyz"}, &stored);
    // The second pass numbered the values in order of arrival; the rebuild sends ABC to its part and moves
    // xyz into its place, and every stored code follows.
    EXPECT_EQ(stored, (std::vector<uint16_t>{1, 2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(codes, (std::vector<uint16_t>{16000, 2, 1, 2, 1, 2, 1}));
    ASSERT_EQ(field.GetValueCount(), 3);
    EXPECT_EQ(field.GetValueText(1), "xyz");
    EXPECT_EQ(field.GetValueText(2), "abc");
    EXPECT_EQ(field.GetValueCounts(), (std::vector<uint32_t>{0, 3, 3}));
}

TEST(ValueDictionary, RebuildAnswersFalseWhenEveryValueReachesTheMinimum) {
    FakeContext context;
    context.minCases = 2;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    field.CreateValueHashing();
    for (const char* text : {"a", "b", "a", "b"}) field.AddValueText(text);
    field.EndValues(context);
    for (const char* text : {"a", "b", "a", "b"}) field.InternValue(text);
    EXPECT_FALSE(field.RebuildValueHashing(context));
}

// A dictionary fills up to 16000 values (codes 1..15999 after the empty value); further frequent values get
// code 0 without a count, and values seen too rarely in the first pass go to their value parts.
TEST(ValueDictionary, FillsToItsLimitAndSpillsIntoValueParts) {
    FakeContext context;
    context.minCases = 2;
    std::vector<std::string> texts;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 16100; ++i) texts.push_back(Key(i));
    texts.push_back("$abcdefgh");
    texts.push_back("%xyzxyzxy");
    texts.push_back("$abzzzzzz");
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const auto codes = ReadColumn(field, context, texts);

    ASSERT_EQ(field.GetValueCount(), 16000);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 15999; ++i) ASSERT_EQ(codes[static_cast<size_t>(round * 16100 + i)], i + 1) << i;
        for (int i = 15999; i < 16100; ++i) ASSERT_EQ(codes[static_cast<size_t>(round * 16100 + i)], 0) << i;
    }
    EXPECT_EQ(field.GetValueText(15999), Key(15998));
    EXPECT_EQ(field.GetValueRecordCount(15999), 2u);
    EXPECT_EQ(field.GetValueRecordCount(0), 0u);  // refused values are not counted

    // Prefixes shrank to three characters while the first pass ran: "$ab", "%xy", "k00" .. "k16".
    const CQrQualParts* parts = field.GetParts();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->GetPrefixLength(), 3);
    ASSERT_EQ(parts->GetRowCount(), 19);
    EXPECT_EQ(parts->GetRow(0), "$ab");
    EXPECT_EQ(parts->GetRow(1), "%xy");
    EXPECT_EQ(parts->GetRow(2), "k00");
    EXPECT_EQ(codes[32200], 16000);
    EXPECT_EQ(codes[32201], 16001);
    EXPECT_EQ(codes[32202], 16000);
    EXPECT_EQ(parts->GetPartCount(0), 2u);
    EXPECT_EQ(parts->GetPartCount(1), 1u);
    // After the release every dictionary value's records are in its part: k00000..k00999 in "k00".
    EXPECT_EQ(parts->GetPartCount(2), 2000u);
    EXPECT_EQ(parts->GetPartOfValue(1), 2);
    EXPECT_EQ(parts->GetPartOfValue(0), 255);
    EXPECT_TRUE(field.HasValueParts());
}

// A text interned again has the code it got first, whatever was interned between: many more values than
// the slots of recent codes, in shuffled order and some with blanks around them, so that texts meet in a
// slot and a slot's code belongs to another text.
TEST(ValueDictionary, ATextInternedAgainKeepsItsFirstCode) {
    FakeContext context;
    context.minCases = 1;
    std::vector<std::string> texts;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 1500; ++i) texts.push_back(Key((i * 7919 + round * 31) % 1500));
    for (size_t r = 0; r < texts.size(); r += 11) texts[r] = "  " + texts[r] + " ";
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    std::vector<uint16_t> firstCodes;
    ReadColumn(field, context, texts, &firstCodes);
    std::map<std::string, uint16_t> codeOf;
    std::map<uint16_t, uint32_t> records;
    for (size_t r = 0; r < texts.size(); ++r) {
        const std::string text(QrTrimmedBlanks(texts[r]));
        const auto [at, added] = codeOf.emplace(text, static_cast<uint16_t>(codeOf.size() + 1));
        EXPECT_EQ(firstCodes[r], at->second) << r << " " << text;
        ++records[firstCodes[r]];
    }
    ASSERT_EQ(codeOf.size(), 1500u);
    for (const auto& [code, count] : records) EXPECT_EQ(count, 3u) << code;
}

TEST(ValueDictionary, HashMemorySizeFollowsTheFirstTable) {
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    EXPECT_EQ(field.GetHashMemorySize(100000, 20), 0u);
    ASSERT_TRUE(field.CreateValueHashing());
    EXPECT_EQ(field.GetHashMemorySize(100000, 20), 4u * (74371u + 24413u));
    field.ResizeHashTables(100000, 20);
    EXPECT_EQ(field.GetHashing()->m_pFirst->GetBucketCount(), 74371u);
}

TEST(ValueDictionary, DataTextStartingWithTheEmptyPlaceholderIsAnOrdinaryValue) {
    FakeContext context;
    context.minCases = 1;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const std::string odd = std::string("\x01") + "x";
    const auto codes = ReadColumn(field, context, {odd, odd, "", odd});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 1, 0, 1}));
    EXPECT_EQ(field.GetValueRecordCount(1), 3u);
}

TEST(ValueDictionaryLabels, EmptyOthersAndNumbersTurnedCategorical) {
    const std::string savedDecimal = QrProgramRegional().decimal;
    const int savedDigits = QrProgramRegional().digits;
    QrProgramRegional().decimal = ",";
    QrProgramRegional().digits = 2;
    CQrQualityHashedField number("N", 0, QrOriginNumberAsCategory, 0, 1, 1);
    number.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
    number.AddValueWithCount("12.50000", 1);
    number.AddValueWithCount("7", 1);
    number.AddValueWithCount("3.000", 1);
    CQrQualityHashedField text("T", 1, QrOriginText, 0, 1, 1);
    text.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
    text.AddValueWithCount("12.50000", 1);
    EXPECT_EQ(number.GetValueLabel(1, 0), "12,50");
    EXPECT_EQ(number.GetValueLabel(2, 0), "7");
    EXPECT_EQ(number.GetValueLabel(3, 0), "3,00");
    EXPECT_EQ(number.GetValueLabel(0, 0), "<Empty>");
    EXPECT_EQ(number.GetValueLabel(-1, 0), "<The others>");
    EXPECT_EQ(text.GetValueLabel(1, 0), "12.50000");
    QrProgramRegional().decimal = savedDecimal;
    QrProgramRegional().digits = savedDigits;
}

TEST(ValueDictionaryClasses, ClassCountLinesAndOrder) {
    FakeContext context;
    context.minCases = 2;
    CQrQualityHashedField single("S", 0, QrOriginText, 0, 1, 1);
    ReadColumn(single, context, {"a", "a"});
    // The empty value and one value covering every record: one class, no choice.
    EXPECT_EQ(single.GetClassCount(context), 0u);
    // A record holding a part code adds the class "<The others>".
    context.records = 3;
    EXPECT_EQ(single.GetClassCount(context), 2u);

    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    ReadColumn(field, context, {"b", "a", "b", "a"});
    context.records = 5;
    uint32_t count = 0;
    std::string text;
    field.GetClassLine(context, 0, count, text, true);
    EXPECT_EQ(text, "b");
    EXPECT_EQ(count, 2u);
    field.GetClassLine(context, 2, count, text, true);
    EXPECT_EQ(text, "<The others>");
    EXPECT_EQ(count, 1u);
    field.GetClassLine(context, 0, count, text, false);
    EXPECT_EQ(text, "<Empty>");
    // Classes (after skipping the empty value) sort by text: "a" (class 1) before "b" (class 0).
    EXPECT_GT(field.CompareClasses(1, 0), 0);
    EXPECT_EQ(field.CompareClasses(2, 0), -1);
    EXPECT_EQ(field.CompareClasses(0, 2), 1);
}

TEST(ValueDictionaryClasses, MostFrequentValueIsTheFirstOfEqualCounts) {
    FakeContext context;
    context.minCases = 1;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    ReadColumn(field, context, {"", "", "", "p", "q", "p", "q"});
    field.PrepareAnalysis(context);
    EXPECT_EQ(field.GetMostFrequentCode(), 1);
    field.SetEmptyAsValue(1);
    field.PrepareAnalysis(context);
    EXPECT_EQ(field.GetMostFrequentCode(), 0);
}

TEST(ValueDictionary, LookupsAfterTheReadingCountNothing) {
    FakeContext context;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    ReadColumn(field, context, {"x", "x", "x", ""});
    const std::vector<uint32_t> counts = field.GetValueCounts();
    int code = -1;
    EXPECT_TRUE(field.LookupValueCode(" x ", code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(field.LookupValueCode("", code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(field.LookupValueCode("never seen", code));
    EXPECT_EQ(code, 16000);
    EXPECT_EQ(field.GetValueCounts(), counts);
}

// A value that passed the first-pass tests but ends below the minimum takes all its records into its part.
TEST(ValueDictionary, RebuildMovesAllRecordsOfAValueIntoItsPart) {
    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const auto codes =
        ReadColumn(field, context,
                   {"Apricot", "APRICOT", "Apricot", "APRICOT", "Apricot", "Bananas", "Bananas", "Bananas"});
    const CQrQualParts* parts = field.GetParts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->GetPrefixLength(), 4);
    ASSERT_EQ(parts->GetRowCount(), 3);
    EXPECT_EQ(parts->GetRow(0), "APRI");
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 16000, 1, 16000, 1, 2, 2, 2}));
    EXPECT_EQ(parts->GetPartCount(0), 2u);
    EXPECT_EQ(parts->GetPartCount(1), 3u);
}

// Characters outside ASCII count as one character each, with the class of their Windows-1252 code: "à"
// (0xE0) hashes like "a", and prefixes, lengths and part labels never cut inside a character. Prefixes sort
// by Windows-1252 codes, so "Œ" (0x8C) comes before "Ä" (0xC4) although its code point is larger.
TEST(ValueDictionary, NonAsciiValuesWorkOnCharacters) {
    CQrFirstQlHashTable first;
    CQrSecondQlHashTable second;
    const std::string aGrave = "\xC3\xA0", omega = "\xCE\xA9", eAcute = "\xC3\xA9";
    EXPECT_EQ(first.Hash(QrToChars(aGrave + "bc")), 22356u);  // like "abc"
    EXPECT_EQ(second.Hash(QrToChars(aGrave + "bc")), 505u);
    EXPECT_EQ(first.Hash(QrToChars(omega + "bc")), 22356u);  // a letter without a Windows-1252 code
    EXPECT_EQ(first.Hash(QrToChars(eAcute)), 20u);           // 0xE9: one character of class 20

    FakeContext context;
    context.minCases = 3;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    const std::string zoe = "Zo\xC3\xAB";  // "Zoë"
    const auto codes = ReadColumn(field, context,
                                  {zoe, zoe, zoe, "\xC5\x92uvres compl\xC3\xA8tes", "\xC3\x84pfelmus",
                                   "\xC3\x84rmelchen", "\xC3\x96sterreich"});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 1, 1, 16001, 16002, 16003, 16004}));
    EXPECT_EQ(field.GetValueLength(1), 3);
    const CQrQualParts* parts = field.GetParts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->GetPrefixLength(), 5);
    ASSERT_EQ(parts->GetRowCount(), 5);
    EXPECT_EQ(parts->GetRow(0), zoe + "  ");
    EXPECT_EQ(parts->GetRow(1), "\xC5\x92uvre");
    EXPECT_EQ(parts->GetRow(2), "\xC3\x84pfel");
    EXPECT_EQ(parts->GetRow(4), "\xC3\x96ster");
    // Level 1 groups "Z", "Œ", "Ä" (two rows), "Ö"; a part label of one character is the whole "Ä".
    EXPECT_EQ(parts->GetLevelSize(1), 4);
    EXPECT_EQ(field.GetValueLabel(2, 1), "\xC3\x84");
    EXPECT_EQ(field.GetValueLabel(1, 2), "\xC5\x92u");
}
