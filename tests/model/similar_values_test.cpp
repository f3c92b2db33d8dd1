#include "model/similar_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "common/windows1252.h"
#include "model/field_hashed.h"
#include "model/value_dictionary.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

namespace {

constexpr uint32_t kMinCases = 3;

std::string Utf8(std::u32string_view chars) {
    std::string text;
    for (char32_t c : chars) AppendUtf8(text, c);
    return text;
}

// A categorical field whose dictionary holds the given values with their record counts (code 0 the empty
// value with no records), prepared for the similar-value search over `records` records.
class SimilarField {
public:
    SimilarField(const std::vector<std::pair<std::string, uint32_t>>& values, uint32_t records) {
        field.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
        for (const auto& [text, count] : values) field.AddValueWithCount(text, count);
        found = field.FindSimilarValues(kMinCases, records);
    }
    // Tests one rare text of the next record.
    int Test(const std::string& text) { return field.IsSimilarValue(text, kMinCases, ++record); }
    const CQlFieldSimilValuesArr& Groups() const { return *field.GetSimilarValues(); }

    CQrQualityHashedField field{"Name", 0, 0, 0, 1, 1};
    int found = 0;
    int record = 0;
};

}  // namespace

TEST(SimilarTexts, OneEditAwayFromAFrequentValue) {
    // The frequent value abcde; each rare text is tested in a fresh field so that groups do not mix.
    struct Case {
        const char* text;
        int similar;
    } cases[] = {
        {"abxde", 1},    // one changed character whose class no frequent value of length 5 holds
        {"abdce", 1},    // two neighbours exchanged
        {"bacde", 1},    // the first two exchanged
        {"abced", 1},    // the last two exchanged
        {"abccde", 1},   // one character inserted (its class occurs at length 5)
        {"abcdea", 1},   // inserted at the end
        {"abde", 1},     // one character missing
        {"bcde", 1},     // the first missing
        {"abcdef", 0},   // inserted f: no frequent value of length 5 holds its class
        {"abxye", 0},    // two changed characters
        {"adcbe", 0},    // an exchange of two characters that are not neighbours
        {"abdec", 0},    // a character moved two places
        {"abcde", 0},    // the frequent value itself
        {"abcdexy", 0},  // two characters longer
        {"abc", 0},      // three characters are never tested
    };
    for (const Case& c : cases) {
        SimilarField field({{"abcde", 10}}, 12);
        ASSERT_EQ(field.found, 1);
        EXPECT_EQ(field.Test(c.text), c.similar) << c.text;
        EXPECT_EQ(field.Groups().size(), static_cast<size_t>(c.similar)) << c.text;
    }
}

TEST(SimilarTexts, EditsCountCharactersNotBytes) {
    // Two-byte and three-byte characters are one character each.
    struct Case {
        const char* text;
        int similar;
    } cases[] = {
        {"J\xC3\xB6rgen", 1},                                     // u umlaut changed into o umlaut
        {"Jrgen", 1},                                             // u umlaut missing (two bytes fewer)
        {"Jr\xC3\xBCgen", 1},                                     // u umlaut exchanged with its neighbour
        {"J\xC3\xBC\xC3\xBCrgen", 1},                             // u umlaut doubled
        {"Jurgen", 1},                                            // changed into plain u
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD1\x84", 1},  // Cyrillic: last letter changed
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBE\xD0\xB2", 1},          // Cyrillic: one letter missing
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 0},                  // two letters missing
    };
    for (const Case& c : cases) {
        // Juergen and a Cyrillic surname, six characters each.
        SimilarField field({{"J\xC3\xBCrgen", 8}, {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2", 8}},
                           20);
        ASSERT_EQ(field.found, 1);
        EXPECT_EQ(field.Test(c.text), c.similar) << c.text;
    }
}

TEST(SimilarTexts, OnlyTextsOfFourToTwentyNineCharactersAreTested) {
    const std::string long29(29, 'q');
    SimilarField field({{"abc", 5}, {long29, 5}, {long29 + "q", 5}}, 20);
    ASSERT_EQ(field.found, 1);
    EXPECT_EQ(field.Test("abca"), 1);                  // four characters: one more than the value abc
    EXPECT_EQ(field.Test("abx"), 0);                   // three characters: never tested
    EXPECT_EQ(field.Test(long29.substr(1) + "r"), 1);  // 29 characters: changed last character
    EXPECT_EQ(field.Test(long29 + "r"), 0);            // 30 characters: never tested
}

TEST(SimilarTexts, OnlyValuesHeldByMoreThanTheCaseCountAreCompared) {
    // Held by exactly the minimum number of cases: not frequent.
    SimilarField rareOnly({{"abcde", kMinCases}}, 10);
    EXPECT_EQ(rareOnly.found, 0);
    EXPECT_EQ(rareOnly.Test("abxde"), 0);

    // The bitmap holds the letters of edcba, so only the count keeps abcde from being compared.
    SimilarField field({{"abcde", kMinCases}, {"edcba", kMinCases + 1}}, 10);
    ASSERT_EQ(field.found, 1);
    EXPECT_EQ(field.Test("abcdx"), 0);
    EXPECT_EQ(field.Test("edcbx"), 1);
}

TEST(SimilarValueSearch, AnswersWhetherTheFieldCanHaveSimilarValues) {
    // No value above the case count, and values that cover every record: nothing to search.
    EXPECT_EQ(SimilarField({{"abcde", 2}, {"fghij", 3}}, 9).found, 0);
    EXPECT_EQ(SimilarField({{"abcde", 10}, {"fghij", 3}}, 13).found, 0);
    EXPECT_EQ(SimilarField({{"abcde", 10}, {"fghij", 3}}, 14).found, 1);
}

TEST(SimilarValueSearch, BitmapHoldsTheClassesOfFrequentValuesByLength) {
    const std::string long31 = "xyz" + std::string(28, 'k');
    SimilarField field({{"abcde", 10}, {"fghij", 2}, {long31, 10}}, 30);
    ASSERT_EQ(field.found, 1);
    const CQrSimilarityBitmap& bitmap = field.field.GetSimilarSearch().GetBitmap();
    const auto cls = [](char c) { return QrLetterClass(static_cast<char32_t>(c)); };
    for (char c : std::string("abcde")) EXPECT_EQ(bitmap.Get(cls(c), 5), 1) << c;
    EXPECT_EQ(bitmap.Get(cls('f'), 5), 0);  // fghij is not frequent
    // A value longer than 29 characters marks its first 29 characters at length 29.
    EXPECT_EQ(bitmap.Get(cls('x'), 29), 1);
    EXPECT_EQ(bitmap.Get(cls('k'), 29), 1);
    EXPECT_EQ(bitmap.Get(cls('a'), 29), 0);
    const auto& bytes = bitmap.GetBytes();
    ASSERT_EQ(bytes.size(), 1230u);
    for (int length = 0; length < 30; ++length)
        EXPECT_EQ(bytes[1200 + static_cast<size_t>(length)], length == 5 || length == 29 ? 1 : 0) << length;
}

TEST(SimilarValueGroups, RecordsAreCountedPerValueAndText) {
    SimilarField field({{"Smith", 10}, {"Smyth", 10}, {"Jones", 10}}, 50);
    ASSERT_EQ(field.found, 1);
    // Smitt resembles Smith only; Smoth resembles Smith (code 1) and Smyth (code 2): the lower code wins.
    for (const char* text : {"Smitt", "Smoth", "Smitt", "Jonse", "Smitt", "Smitt", "Smoth"}) field.Test(text);
    const CQlFieldSimilValuesArr& groups = field.Groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].valueCode, 1);
    EXPECT_EQ(groups[0].text, "Smitt");
    EXPECT_EQ(groups[0].count, 4u);  // the fourth record is counted and kept after the first three
    EXPECT_EQ(groups[0].records, (std::array<int32_t, 3>{1, 3, 5}));
    EXPECT_EQ(groups[0].laterRecords, (std::vector<int32_t>{6}));
    EXPECT_EQ(groups[1].valueCode, 1);
    EXPECT_EQ(groups[1].text, "Smoth");
    EXPECT_EQ(groups[1].count, 2u);
    EXPECT_EQ(groups[1].records, (std::array<int32_t, 3>{2, 7, -1}));
    EXPECT_EQ(groups[2].valueCode, 3);
    EXPECT_EQ(groups[2].records, (std::array<int32_t, 3>{4, -1, -1}));

    // A new search starts with no groups.
    field.field.FindSimilarValues(kMinCases, 50);
    EXPECT_TRUE(field.Groups().empty());
}

TEST(SimilarValueGroups, LowerCodeWinsAcrossLengths) {
    SimilarField field({{"abcd", 10}, {"abcde", 10}}, 30);
    // abcdx is a changed abcde; x occurs in no frequent value of length 4, so no insertion into abcd.
    ASSERT_EQ(field.Test("abcdx"), 1);
    EXPECT_EQ(field.Groups().back().valueCode, 2);
    // abcda is a changed abcde (code 2) and abcd with a inserted (code 1).
    ASSERT_EQ(field.Test("abcda"), 1);
    EXPECT_EQ(field.Groups().back().valueCode, 1);
}

TEST(SimilarValueSearch, FindsPlantedVariantsAfterAReading) {
    // A column read through both passes: the frequent names reach the dictionary, the typing errors stay
    // rare and are found one edit away from them.
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        texts.push_back("Berlin");
        texts.push_back("M\xC3\xBCnchen");
        texts.push_back("Hamburg");
    }
    texts.insert(texts.begin() + 4, "Berlni");
    texts.push_back("Munchen");
    texts.push_back("Hambrg");
    texts.push_back("Dresden");
    texts.push_back("");
    FakeContext context;
    context.minCases = kMinCases;
    CQrQualityHashedField field("City", 0, 0, 0, 1, 1);
    const std::vector<uint16_t> codes = ReadColumn(field, context, texts);
    ASSERT_EQ(field.FindSimilarValues(kMinCases, context.records), 1);
    // The records whose values left the dictionary (part codes) are the rare ones.
    for (size_t r = 0; r < texts.size(); ++r)
        if (codes[r] >= 16000) field.IsSimilarValue(texts[r], kMinCases, static_cast<int>(r + 1));
    const CQlFieldSimilValuesArr& groups = *field.GetSimilarValues();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(field.GetValueText(groups[0].valueCode), "Berlin");
    EXPECT_EQ(groups[0].text, "Berlni");
    EXPECT_EQ(groups[0].records[0], 5);
    EXPECT_EQ(field.GetValueText(groups[1].valueCode), "M\xC3\xBCnchen");
    EXPECT_EQ(groups[1].text, "Munchen");
    EXPECT_EQ(field.GetValueText(groups[2].valueCode), "Hamburg");
    EXPECT_EQ(groups[2].text, "Hambrg");
}

TEST(SimilarValueSearch, AgreesWithComparingEveryValue) {
    // Many short values over a small alphabet, and texts one or two edits from them at every position: the
    // search must answer exactly what comparing the text with every frequent value in code order answers.
    std::mt19937 random(5);
    const std::u32string letters = U"abcd\u00FC\u0416";  // two of them non-ASCII
    std::uniform_int_distribution<size_t> letter(0, letters.size() - 1);
    std::uniform_int_distribution<int> length(3, 12);
    std::vector<std::u32string> values;
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::set<std::u32string> seen;
    while (values.size() < 600) {
        std::u32string value(static_cast<size_t>(length(random)), U'a');
        for (char32_t& c : value) c = letters[letter(random)];
        if (!seen.insert(value).second) continue;
        values.push_back(value);
        entries.emplace_back(Utf8(value), values.size() % 3 == 0 ? kMinCases : kMinCases + 2);
    }
    SimilarField field(entries, 5000);
    ASSERT_EQ(field.found, 1);
    const CQrSimilarityBitmap& bitmap = field.field.GetSimilarSearch().GetBitmap();
    int hits = 0;
    for (int i = 0; i < 4000; ++i) {
        std::u32string text = values[static_cast<size_t>(i) % values.size()];
        for (int edit = 0; edit <= i % 2; ++edit) {
            const size_t at = static_cast<size_t>(random()) % text.size();
            switch (random() % 4) {
                case 0:
                    text[at] = letters[letter(random)];
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                case 2:
                    text.insert(at, 1, letters[letter(random)]);
                    break;
                default:
                    if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
                    break;
            }
        }
        int expected = -1;
        if (text.size() >= 4 && text.size() <= 29)
            if (const int edits = bitmap.GetPossibleEdits(text))
                for (int code = 1; code < field.field.GetValueCount() && expected < 0; ++code)
                    if (field.field.GetValueRecordCount(code) > kMinCases &&
                        QrAreSimilarTexts(text, values[static_cast<size_t>(code) - 1], edits))
                        expected = code;
        const int similar = field.Test(Utf8(text));
        ASSERT_EQ(similar, expected >= 0 ? 1 : 0) << i;
        if (similar) {
            ++hits;
            const auto& groups = field.Groups();
            const auto group = std::find_if(groups.begin(), groups.end(), [&](const CQlFieldSimilValue& g) {
                return g.text == Utf8(text);
            });
            ASSERT_NE(group, groups.end());
            EXPECT_EQ(group->valueCode, expected) << i;
        }
    }
    EXPECT_GT(hits, 1000);  // the texts do exercise the hits
}
