#include "model/value_parts.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

CQrQualParts PartsOf(const std::vector<std::string>& texts) {
    CQrQualParts parts;
    for (const std::string& text : texts) EXPECT_TRUE(parts.AddPrefix(text));
    EXPECT_TRUE(parts.EndPrefixes());
    return parts;
}

std::string Numbered(const char* format, int i) {
    char text[32];
    std::snprintf(text, sizeof text, format, i);
    return text;
}

}  // namespace

TEST(ValueParts, LongestValueSetsThePrefixLength) {
    CQrQualParts parts = PartsOf({"Apple", "Apricot", "Banana"});
    EXPECT_EQ(parts.GetPrefixLength(), 4);
    ASSERT_EQ(parts.GetRowCount(), 3);
    EXPECT_EQ(parts.GetRow(0), "Appl");
    EXPECT_EQ(parts.GetRow(1), "Apri");
    EXPECT_EQ(parts.GetRow(2), "Bana");
    ASSERT_TRUE(parts.BuildLevels());
    // Level 1 groups rows by their first character: {Appl, Apri}, {Bana}.
    ASSERT_EQ(parts.GetLevelSize(1), 2);
    EXPECT_EQ(parts.GetGroupStart(1, 0), 0);
    EXPECT_EQ(parts.GetGroupStart(1, 1), 2);
    EXPECT_EQ(parts.GetGroupStart(1, 2), 3);
    EXPECT_EQ(parts.GetLevelSize(2), 2);
    EXPECT_EQ(parts.GetLevelSize(3), 3);
    EXPECT_EQ(parts.FindGroupOfRow(1, 1), 0);
    EXPECT_EQ(parts.FindGroupOfRow(1, 2), 1);
    EXPECT_TRUE(parts.SplitsFurther(0, 2));   // "Ap" covers Appl and Apri
    EXPECT_FALSE(parts.SplitsFurther(1, 2));  // "Ba" covers one row
    EXPECT_FALSE(parts.SplitsFurther(0, 1));  // "A" and "Ap" cover the same rows
    EXPECT_FALSE(parts.SplitsFurther(0, 4));
}

TEST(ValueParts, FindPartCountsRecordsAndShortTextsArePadded) {
    CQrQualParts parts = PartsOf({"Apple", "Apricot", "Banana", "Ban"});
    EXPECT_EQ(parts.GetRowCount(), 4);
    EXPECT_EQ(parts.GetRow(2), "Ban ");
    EXPECT_EQ(parts.FindPart("Apricots", 2), 1);
    EXPECT_EQ(parts.FindPart("Ban", 1), 2);
    EXPECT_EQ(parts.FindPart("Cherry", 5), 0);  // no row: 0, nothing counted
    EXPECT_EQ(parts.GetPartCount(0), 0u);
    EXPECT_EQ(parts.GetPartCount(1), 2u);
}

TEST(ValueParts, SixCharacterValuesEndWithThreeCharacterPrefixes) {
    CQrQualParts parts = PartsOf({"abcdef", "abcxyz", "bbbbbb"});
    EXPECT_EQ(parts.GetPrefixLength(), 3);
    EXPECT_EQ(parts.GetRowCount(), 2);  // "abc", "bbb"
}

TEST(ValueParts, ShortValuesHaveNoParts) {
    CQrQualParts parts = PartsOf({"red", "green", "blue"});
    EXPECT_EQ(parts.GetPrefixLength(), 0);
    EXPECT_EQ(parts.FindPart("green", 1), 0);
    EXPECT_EQ(parts.FindRow("green"), -1);
}

TEST(ValueParts, HundredPrefixesShortenToFourCharactersAndFurther) {
    CQrQualParts parts;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(parts.AddPrefix(Numbered("x%04dabc", i)));
    EXPECT_EQ(parts.GetPrefixLength(), 5);
    // The 101st prefix shortens all to four characters: x000 .. x009 and x010.
    ASSERT_TRUE(parts.AddPrefix(Numbered("x%04dabc", 100)));
    EXPECT_EQ(parts.GetPrefixLength(), 4);
    // 48 distinct four-character prefixes and a new one: three characters.
    for (int i = 11; i < 48; ++i) ASSERT_TRUE(parts.AddPrefix(Numbered("x%03dabcd", i)));
    EXPECT_EQ(parts.GetPrefixLength(), 4);
    ASSERT_TRUE(parts.AddPrefix(Numbered("x%03dabcd", 48)));
    EXPECT_EQ(parts.GetPrefixLength(), 3);
    ASSERT_TRUE(parts.EndPrefixes());
    EXPECT_EQ(parts.GetPrefixLength(), 3);
    EXPECT_EQ(parts.GetRowCount(), 5);  // x00 .. x04
}

TEST(ValueParts, PrefixesCountCharactersNotBytes) {
    // Five characters of two bytes each, then a long tail: the prefix is cut after whole characters.
    CQrQualParts parts = PartsOf({"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6tail", "\xC3\xA4\xC3\xB6xxxxxx"});
    EXPECT_EQ(parts.GetPrefixLength(), 5);
    EXPECT_EQ(parts.GetRow(1), "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6");
    EXPECT_EQ(parts.GetRow(0), "\xC3\xA4\xC3\xB6xxx");
}

TEST(ValueParts, RebuildLevelsAndLookups) {
    CQrQualParts parts = PartsOf({"Apple", "Apricot", "Banana"});
    // Codes 0 (empty), 1 Apricot (4 records), 2 Banana (1), 3 Applesauce (2).
    ASSERT_TRUE(parts.RebuildParts({"\x01", "Apricot", "Banana", "Applesauce"}, {0, 4, 1, 2}));
    EXPECT_EQ(parts.GetValueParts(), (std::vector<uint8_t>{255, 1, 2, 0}));
    EXPECT_EQ(parts.GetPartCount(0), 2u);
    EXPECT_EQ(parts.GetPartCount(1), 4u);
    EXPECT_EQ(parts.GetSingleValueOfPart(0, 4), 3);
    EXPECT_EQ(parts.GetSingleValueOfPart(1, 1), 2);   // group "B" holds one row: Banana's
    EXPECT_EQ(parts.GetSingleValueOfPart(0, 1), -1);  // group "A" holds two rows
    EXPECT_EQ(parts.GetLevelPartCount(1, 0), 6u);
    int level = 0, index = 0;
    EXPECT_EQ(parts.FindFirstPartWithCount(4, level, index), 4u);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(index, 1);
    // No row and no three-character group reaches 5; the two-character group "Ap" does.
    EXPECT_EQ(parts.FindFirstPartWithCount(5, level, index), 6u);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(parts.FindFirstPartWithCount(8, level, index), 0u);
}
