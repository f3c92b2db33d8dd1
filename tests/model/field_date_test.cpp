/*
 * Checks how a date column turns into value codes and how a split field takes each date apart into
 * day, month, weekday and year. Most tests feed texts through ReadDates and then compare the
 * returned codes with what the field kept: counts, part arrays, labels. Code 0 stands for an empty
 * or refused text, new dates are numbered from 1 in order of arrival, and 16000 marks a date
 * outside the dictionary of an unsplit field. Later tests fill the dictionary directly, set up
 * condition groups by hand, and convert fields between kinds. The last one needs no field and
 * compares two ways of parsing eight digits.
 */
#include "model/field_date.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/dates.h"
#include "common/intl.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

namespace {

// Reads a split date column through both passes; the first pass of a split field does nothing, the second
// interns every date.
std::vector<uint16_t> ReadDates(CQrDateField& field, FakeContext& context,
                                const std::vector<std::string>& texts) {
    return ReadColumn(field, context, texts);
}

}  // namespace

TEST(DateField, SplitFieldPartsOfEachDate) {
    FakeContext context;
    context.probability = 0.95;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    const auto codes = ReadDates(field, context, {"05031999", "", "24121999", "05031999", "01012000"});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 0, 2, 1, 3}));
    EXPECT_EQ(field.GetKind(), QrKindDateSplit);
    // Index 0 counts the empty text; the repeated 05031999 gives code 1 its two records.
    EXPECT_EQ(field.GetValueCounts(), (std::vector<uint32_t>{1, 2, 1, 1}));
    EXPECT_EQ(field.GetPartValues(CQrDateField::PartDay), (std::vector<int>{5, 24, 1}));
    EXPECT_EQ(field.GetPartValues(CQrDateField::PartMonth), (std::vector<int>{3, 12, 1}));
    // 5 March 1999 a Friday (6), 24 December 1999 a Friday, 1 January 2000 a Saturday (7).
    EXPECT_EQ(field.GetPartValues(CQrDateField::PartWeekday), (std::vector<int>{6, 7}));
    EXPECT_EQ(field.GetPartValues(CQrDateField::PartYear), (std::vector<int>{1999, 2000}));
    // Part counts add up records, not distinct dates: 1999 has two records of 05031999 and one of
    // 24121999.
    EXPECT_EQ(field.GetPartCounts(CQrDateField::PartYear), (std::vector<uint32_t>{3, 1}));
    // The parts of a value are indexes into the part arrays, not calendar numbers. For 01012000,
    // day 1 is at index 2 of {5, 24, 1}, month 1 at index 2 of {3, 12, 1}, Saturday at index 1 and
    // 2000 at index 1.
    const CQrDateField::ValueParts& parts = field.GetValueParts(3);
    EXPECT_EQ(parts.Day(), 2);
    EXPECT_EQ(parts.Month(), 2);
    EXPECT_EQ(parts.Weekday(), 1);
    EXPECT_EQ(parts.year, 1);
    // 4 known records, a = floor(0.95 x 4) = 3: the weekday Friday (3 records) and the year 1999 dominate.
    EXPECT_EQ(field.GetDominantClass(CQrDateField::PartWeekday), 0);
    EXPECT_EQ(field.GetPartsInUse(CQrDateField::PartWeekday), 0);
    EXPECT_EQ(field.GetDominantClass(CQrDateField::PartYear), 0);
    EXPECT_EQ(field.GetPartsInUse(CQrDateField::PartYear), 0);
    // The most frequent day, 5, has only 2 records, short of the 3 needed, so no day dominates and
    // all three stay in use.
    EXPECT_EQ(field.GetDominantClass(CQrDateField::PartDay), -1);
    EXPECT_EQ(field.GetPartsInUse(CQrDateField::PartDay), 3);
    EXPECT_EQ(field.GetSmallestCount(CQrDateField::PartDay), 1u);
    // With no year part in use there is no smallest count, and the answer is the largest 32-bit
    // value.
    EXPECT_EQ(field.GetSmallestCount(CQrDateField::PartYear), 0xFFFFFFFFu);
    EXPECT_EQ(field.GetDateDigits(1), "05031999");
    EXPECT_EQ(field.GetDateDigits(0), "");
}

// All twelve dates fall in 1999, so that year holds every known record and tells nothing apart,
// while the twelve months have one record each and stay in use.
TEST(DateField, OneYearDropsTheYearPart) {
    FakeContext context;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    std::vector<std::string> texts;
    for (int month = 1; month <= 12; ++month) {
        char text[16];
        std::snprintf(text, sizeof text, "15%02d1999", month);
        texts.push_back(text);
    }
    ReadDates(field, context, texts);
    EXPECT_EQ(field.GetPartsInUse(CQrDateField::PartYear), 0);
    EXPECT_EQ(field.GetDominantClass(CQrDateField::PartYear), 0);
    EXPECT_EQ(field.GetPartsInUse(CQrDateField::PartMonth), 12);
}

// Two empty texts leave only the empty value in the dictionary, which is one value and so below
// the two that parts need.
TEST(DateField, FewerThanTwoValuesEmptyThePartArrays) {
    FakeContext context;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    ReadDates(field, context, {"", ""});
    EXPECT_TRUE(field.GetPartValues(CQrDateField::PartDay).empty());
}

TEST(DateField, ReadsEveryValidDateAndRefusesImpossibleOnes) {
    // Before 1970 and after 2038 are real dates; 31 February and 31 April are not.
    EXPECT_EQ(CQrDateField::ReadDate(" 311269 "), "311269");
    // ReadDate answers the digits as written, without blanks and without adding a century, and an
    // empty string when it refuses the text.
    EXPECT_EQ(CQrDateField::ReadDate("01012040"), "01012040");
    EXPECT_EQ(CQrDateField::ReadDate("31022000"), "");
    EXPECT_EQ(CQrDateField::ReadDate("31041999"), "");
    EXPECT_EQ(CQrDateField::ReadDate("0101"), "");
    FakeContext context;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    const auto codes = ReadDates(field, context, {"311269", "01012040", "31022000"});
    // The impossible date is coded like an empty text and takes no number of its own.
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 2, 0}));
    // The stored date has a four-digit year even when the text had two: 69 was read as 1969.
    EXPECT_EQ(field.GetDateDigits(1), "31121969");
    EXPECT_EQ(field.GetDateDigits(2), "01012040");
}

// The last constructor argument, 0 here, makes the field categorical instead of split. 02011999
// has one record, below the minimum of 2, so it gets 16000 and uses up no number: 03011999,
// arriving later, becomes code 2.
TEST(DateField, NotSplitFieldDropsRareDatesAfterTheFirstPass) {
    FakeContext context;
    context.minCases = 2;
    CQrDateField field("D", 0, 0, 1, 1, 0);
    EXPECT_EQ(field.GetKind(), QrKindCategorical);
    const auto codes =
        ReadDates(field, context, {"01011999", "02011999", "01011999", "", "03011999", "03011999"});
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 16000, 1, 0, 2, 2}));
    EXPECT_EQ(field.GetValueCounts(), (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_EQ(field.LookupKnownDate("03011999"), 2);
    EXPECT_EQ(field.LookupKnownDate("04011999"), 16000);
    EXPECT_EQ(field.LookupKnownDate(""), 0);
    EXPECT_EQ(field.GetValueLabel(16000, -1), "<The others>");
    EXPECT_EQ(field.GetValueLabel(0, -1), "<Empty>");
}

TEST(DateField, TextsInTheDisplayFormat) {
    CQrDateField field;  // default format "%#m/%#d/%Y"
    EXPECT_EQ(field.GetDisplayFormat(), "%#m/%#d/%Y");
    // The number is read as day, month, two-digit year. The year comes out as 99 despite %Y,
    // whereas the eight-digit date below shows 1999.
    EXPECT_EQ(field.FormatValue(311299), "12/31/99");
    FakeContext context;
    ReadDates(field, context, {"05031999"});
    EXPECT_EQ(field.GetValueText(1), "3/5/1999");
    EXPECT_EQ(field.GetValueText(0), "");
    // The second argument is a width: the 8 characters of "3/5/1999" are filled up to 10 with
    // blanks on the left.
    EXPECT_EQ(field.GetValueLabel(1, 10), "  3/5/1999");
    // A new format also applies to dates already read, without reading the column again.
    field.SetDisplayFormat("%d.%m.%Y");
    EXPECT_EQ(field.GetValueText(1), "05.03.1999");
}

TEST(DateField, DictionaryStopsAtSixteenThousandDates) {
    FakeContext context;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    field.CreateValueHashing();
    int year = 0, month = 0, day = 0, code = 0;
    // Consecutive days from 1950 are all distinct, so each lookup adds a value until the empty
    // value and 15999 dates fill the dictionary. That is under 44 years of days, so 01012100 below
    // is certainly new.
    for (int64_t n = QrDayNumber(1950, 1, 1); code >= 0 && field.GetValueCount() < 16000; ++n) {
        QrDateOfDayNumber(n, year, month, day);
        char text[16];
        std::snprintf(text, sizeof text, "%02d%02d%04d", day, month, year);
        ASSERT_TRUE(field.LookupValueCode(text, code));
    }
    EXPECT_EQ(code, 15999);
    // A date refused for lack of room still answers true, but with code 0, and the count of the
    // empty value stays untouched.
    ASSERT_TRUE(field.LookupValueCode("01012100", code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(field.GetValueRecordCount(0), 0u);
}

TEST(DateField, CodeGroupsFollowThePartStarts) {
    CQrDateField field("D", 0, 0, 1, 1, 1);
    // Null conditions are enough here, since only their number matters: it ends the last group.
    for (int i = 0; i < 10; ++i) field.GetConditions().Add(CQrSingleConditionPtr());
    // Values 0..3, days 4..5, months 6, weekdays none, years 7..9.
    field.SetGroupStart(CQrDateField::PartDay, 4);
    field.SetGroupStart(CQrDateField::PartMonth, 6);
    // Weekdays start where years start, which makes their group empty; code 7 and up then belong
    // to the years.
    field.SetGroupStart(CQrDateField::PartWeekday, 7);
    field.SetGroupStart(CQrDateField::PartYear, 7);
    // Groups run from their start up to, but not including, their end. The value group starts at 1
    // because code 0 is the empty value, and it starts at 0 only once empty counts as a value.
    EXPECT_EQ(field.GetCodeGroupStart(2), 1);
    EXPECT_EQ(field.GetCodeGroupEnd(2), 4);
    EXPECT_EQ(field.GetCodeGroupStart(5), 4);
    EXPECT_EQ(field.GetCodeGroupEnd(5), 6);
    EXPECT_EQ(field.GetCodeGroupStart(6), 6);
    EXPECT_EQ(field.GetCodeGroupEnd(6), 7);
    EXPECT_EQ(field.GetCodeGroupStart(8), 7);
    EXPECT_EQ(field.GetCodeGroupEnd(8), 10);
    EXPECT_EQ(field.GetCodeGroupStart(10), -1);
    field.SetEmptyAsValue(1);
    EXPECT_EQ(field.GetCodeGroupStart(0), 0);

    CQrQualityHashedField text("T", 0, QrOriginText, 0, 1, 1);
    for (int i = 0; i < 6; ++i) text.GetConditions().Add(CQrSingleConditionPtr());
    // A text field has two groups, split by this count: codes 1 to 3, then 4 and 5. With the count
    // at 6 the first group takes all conditions, and code 6 lies past the end.
    text.SetValueConditionCount(4);
    EXPECT_EQ(text.GetCodeGroupStart(3), 1);
    EXPECT_EQ(text.GetCodeGroupEnd(3), 4);
    EXPECT_EQ(text.GetCodeGroupStart(4), 4);
    EXPECT_EQ(text.GetCodeGroupEnd(5), 6);
    text.SetValueConditionCount(6);
    EXPECT_EQ(text.GetCodeGroupStart(6), -1);
}

TEST(DateField, ChangingTheKindOfDates) {
    CQrDateQuantityField number("Birth", 2, 0, 1, 1);
    std::vector<std::string> list;
    int current = -1;
    ASSERT_TRUE(number.GetKindChoices(list, current));
    EXPECT_EQ(list, (std::vector<std::string>{"Date", "Date type", "Quality"}));
    EXPECT_EQ(current, 0);
    // Asking for the kind the field already has creates nothing.
    EXPECT_FALSE(number.CreateFieldOfKind(0));
    std::unique_ptr<CQrField> split = number.CreateFieldOfKind(1);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->GetKind(), QrKindDateSplit);
    EXPECT_EQ(split->GetOrigin(), QrOriginNumberOrDate);
    EXPECT_EQ(split->GetFieldNumber(), 2);
    std::unique_ptr<CQrField> categories = number.CreateFieldOfKind(2);
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->GetKind(), QrKindCategorical);

    ASSERT_TRUE(split->GetKindChoices(list, current));
    EXPECT_EQ(current, 1);
    // Between the two date type kinds the field changes in place, so a null result here does not
    // mean that nothing happened: the kind is already categorical on the next line.
    EXPECT_FALSE(split->CreateFieldOfKind(2));
    EXPECT_EQ(split->GetKind(), QrKindCategorical);
    split->GetKindChoices(list, current);
    EXPECT_EQ(current, 2);
    // Going back to a date number does need a new object, which carries the name over from the
    // first field through both conversions.
    std::unique_ptr<CQrField> back = split->CreateFieldOfKind(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetKind(), QrKindDateNumber);
    EXPECT_EQ(back->GetName(), "Birth");
}

namespace {

// Eight digits DDMMYYYY are read from their places; they must read as the general day-month-year parse
// reads them: every day and month code 0 .. 39 around the ends of days and months, in years around the
// two-digit window, leap years and the last year taken.
TEST(ReadDayMonthYear, EightDigitsReadAsTheGeneralParseReadsThem) {
    for (const int year : {0, 1, 37, 38, 99, 100, 1899, 1900, 1970, 2000, 2019, 2020, 2100, 9998, 9999})
        for (int month = 0; month < 40; ++month)
            for (int day = 0; day < 40; ++day) {
                char text[16];
                // Padding keeps the text at eight digits for small years too: day 5, month 3, year
                // 37 gives "05030037".
                std::snprintf(text, sizeof text, "%02d%02d%04d", day, month, year);
                DayMonthYear general;
                general.Parse(text);
                // The general parse counts months and days from zero, hence the + 1 here and in
                // the comparisons below. Its own check is joined with the calendar check so that
                // days such as 31 April count as invalid.
                const bool valid =
                    general.IsValid() && IsCivilDate(general.year, general.month + 1, general.day + 1);
                int y = -1, m = -1, d = -1;
                ASSERT_EQ(QrReadDayMonthYear(text, y, m, d), valid) << text;
                // For a refused text only the false answer is compared, not what is left in y, m
                // and d.
                if (!valid) continue;
                EXPECT_EQ(y, general.year) << text;
                EXPECT_EQ(m, general.month + 1) << text;
                EXPECT_EQ(d, general.day + 1) << text;
            }
}

}  // namespace
