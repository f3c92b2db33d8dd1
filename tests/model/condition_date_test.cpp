/*
 * Checks the conditions a split date field offers on the day, weekday, month and year of its
 * dates. The fixture reads eight fixed dates and builds the field's conditions; the tests then
 * evaluate hand-made part conditions on those records, print them, compare them for inclusion and
 * walk the field's own condition list. Part conditions take a class, the index of a number in the
 * field's list for that part, so they can be made only after the dates are read. A separate test
 * builds a smaller field whose month and year never vary, which turns them into rules instead of
 * conditions.
 */
#include "model/condition_date.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

// Records of a split date field Delivery: Fri 24 Dec 1999, Fri 1 Dec 2000, Sat 1 Jan 2000, empty,
// Fri 5 Mar 1999, Wed 3 Mar 1999, Mon 3 Apr 2000, Sun 2 Jan 2000.
class DateConditions : public ::testing::Test {
protected:
    // The order matters: the field needs its store position and its place in the context before
    // reading, and the conditions are built from the values that reading collects.
    void SetUp() override {
        field.SetStorePosition(0);
        context.fields = {&field};
        ReadField(field, context, stores,
                  {"24121999", "01122000", "01012000", "", "05031999", "03031999", "03042000", "02012000"});
        field.BuildConditions(context);
    }
    // Searches linearly, so the order of the part values does not matter. The result is -1 for a
    // number that no date contains; the tests ask for parts that occur in the eight dates.
    int ClassOf(CQrDateField::DatePart part, int number) const {
        const auto& values = field.GetPartValues(part);
        const auto it = std::find(values.begin(), values.end(), number);
        return it == values.end() ? -1 : static_cast<int>(it - values.begin());
    }

    FakeConditionContext context;
    MemoryStores stores{0, 1, 8};
    CQrDateField field{"Delivery", 0, 0, 1, 1, 1};
};

TEST_F(DateConditions, EachPartComparesItsOwnBitsAndEmptyIsMissing) {
    CQrMonthCondition december(&field, -1, ClassOf(CQrDateField::PartMonth, 12));
    EXPECT_EQ(december.Evaluate(stores.Record(0)), QrConditionHolds);
    EXPECT_EQ(december.Evaluate(stores.Record(1)), QrConditionHolds);
    EXPECT_EQ(december.Evaluate(stores.Record(2)), QrConditionFails);
    EXPECT_EQ(december.Evaluate(stores.Record(3)), QrConditionMissing);
    field.SetEmptyAsValue(1);  // still missing: an empty date has no month
    EXPECT_EQ(december.Evaluate(stores.Record(3)), QrConditionMissing);
    // Puts the setting back so that the tables below run under the same conditions as the first
    // checks.
    field.SetEmptyAsValue(0);
    CQrDayCondition third(&field, -1, ClassOf(CQrDateField::PartDay, 3));
    CQrDayOfWeekCondition friday(&field, -1, ClassOf(CQrDateField::PartWeekday, 6));
    CQrYearCondition y1999(&field, -1, ClassOf(CQrDateField::PartYear, 1999));
    // In the tables 0 is holds, 1 is fails and 2 is missing. Record 5, Wed 3 Mar 1999, therefore
    // reads 0 for the third, 1 for Friday and 0 for 1999, and the empty record 3 reads 2
    // throughout.
    const int expectedThird[] = {1, 1, 1, 2, 1, 0, 0, 1};
    const int expectedFriday[] = {0, 0, 1, 2, 0, 1, 1, 1};
    const int expected1999[] = {0, 1, 1, 2, 0, 0, 1, 1};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(third.Evaluate(stores.Record(r)), expectedThird[r]) << r;
        EXPECT_EQ(friday.Evaluate(stores.Record(r)), expectedFriday[r]) << r;
        EXPECT_EQ(y1999.Evaluate(stores.Record(r)), expected1999[r]) << r;
    }
    // A code beyond the dictionary has no date parts: neither confirmed nor refuted.
    uint16_t code = 16000;
    // A single code is enough for this record because the field is stored at position 0 and its
    // conditions read nothing but the value code.
    CQrRecordContext beyond;
    beyond.valueCodes = &code;
    EXPECT_EQ(december.Evaluate(beyond), QrConditionMissing);
}

TEST_F(DateConditions, TextsShowDayNumbersAndNames) {
    CQrDayCondition fifth(&field, -1, ClassOf(CQrDateField::PartDay, 5));
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { fifth.WriteText(t); }),
              "in the Delivery field the Date is 5 of a Month");
    // Weekdays count from Sunday as 1 to Saturday as 7, which is why Friday is 6 in the test
    // above.
    CQrDayOfWeekCondition sunday(&field, -1, ClassOf(CQrDateField::PartWeekday, 1));
    CQrDayOfWeekCondition saturday(&field, -1, ClassOf(CQrDateField::PartWeekday, 7));
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { sunday.WriteText(t); }),
              "in the Delivery field the Day is Sunday");
    std::string text;
    EXPECT_EQ(saturday.GetValueText(text), 0);
    EXPECT_EQ(text, "Saturday");
    CQrMonthCondition march(&field, -1, ClassOf(CQrDateField::PartMonth, 3));
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { march.WriteText(t); }),
              "in the Delivery field the Month is March");
    CQrYearCondition y2000(&field, -1, ClassOf(CQrDateField::PartYear, 2000));
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { y2000.WriteText(t); }),
              "in the Delivery field the Year is 2000");
    // A part condition lists its field but leaves the value text empty, and it has no SQL form, so
    // the caller gets null.
    CQrRecordWrongFieldArray list;
    EXPECT_EQ(y2000.ListFields(list), 1);
    EXPECT_EQ(list.at(0).valueText, "");
    EXPECT_EQ(y2000.CreateSqlCondition(nullptr, 0), nullptr);
    EXPECT_EQ(y2000.GetKindCode(), QrConditionKindValue);
}

TEST_F(DateConditions, ADayIncludesTheDatesOnThatDay) {
    CQrDayCondition third(&field, -1, ClassOf(CQrDateField::PartDay, 3));
    // The codes are taken from the stored records, so the test does not depend on how the
    // dictionary numbers its dates.
    const uint16_t march3 = stores.Code(5, 0), april3 = stores.Code(6, 0), dec24 = stores.Code(0, 0);
    CQrQualityCondition m3(&field, march3), a3(&field, april3), d24(&field, dec24);
    // 1 means that the left condition includes the right one, -1 the reverse, and 0 that neither
    // includes the other.
    EXPECT_EQ(third.CompareInclusion(m3), 1);
    EXPECT_EQ(third.CompareInclusion(a3), 1);
    EXPECT_EQ(third.CompareInclusion(d24), 0);
    EXPECT_EQ(m3.CompareInclusion(third), -1);
    CQrMonthCondition march(&field, -1, ClassOf(CQrDateField::PartMonth, 3));
    // Both hold for 3 March, but 3 April meets only the day and 5 March only the month, so
    // overlapping is not inclusion.
    EXPECT_EQ(third.CompareInclusion(march), 0);
}

TEST_F(DateConditions, ConditionsFollowTheValuesThenEachPart) {
    const CQrSingleConditionArray& conditions = field.GetConditions();
    const int values = field.GetValueCount();
    EXPECT_EQ(field.GetGroupStart(CQrDateField::PartDay), values);
    int expectedStart = values;
    for (int part = CQrDateField::PartDay; part <= CQrDateField::PartYear; ++part) {
        // Each group starts where the previous one ends. The days 1, 2, 3, 5 and 24 make five
        // classes, so the group after the days starts at values + 5.
        EXPECT_EQ(field.GetGroupStart(part), expectedStart);
        expectedStart += static_cast<int>(field.GetPartValues(part).size());  // minimum cases 1: every class
    }
    EXPECT_EQ(conditions.GetSize(), expectedStart);
    // A listed condition knows its own index, and a position stored for it can therefore be used
    // directly to find it again.
    for (int i = 0; i < conditions.GetSize(); ++i)
        EXPECT_EQ(conditions.GetCondition(i)->GetValueCodeInt(), i);
    // A record lists its value and one condition of each part; an empty record lists nothing.
    COrvFixedArray<int, 6> list;
    EXPECT_EQ(field.CollectRecordConditions(list, stores.Record(0)), 1);
    // One value and four parts make five entries. The check stops the test here on a mismatch,
    // since the lines below read up to list[4].
    ASSERT_EQ(list.GetCount(), 5);
    // The value conditions come first in the list, so a value's code is also its position.
    EXPECT_EQ(list[0], stores.Code(0, 0));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(conditions.GetCondition(list[k])->Evaluate(stores.Record(0)), QrConditionHolds);
    // The parts keep their group order, with the day directly after the value and the year last.
    EXPECT_EQ(list[1], field.FindHoldingDayCondition(stores.Record(0)));
    EXPECT_EQ(list[4], field.FindHoldingYearCondition(stores.Record(0)));
    COrvFixedArray<int, 6> empty;
    field.CollectRecordConditions(empty, stores.Record(3));
    EXPECT_EQ(empty.GetCount(), 0);
    // The record value of a part condition is the position of the part's condition that holds.
    EXPECT_EQ(conditions.GetCondition(list[2])->GetRecordValue(stores.Record(0)), list[2]);
    // An empty date has no part that could hold, so there is no position to return.
    EXPECT_EQ(conditions.GetCondition(list[2])->GetRecordValue(stores.Record(3)), -1);
}

TEST(DateConditionBuilding, DominantPartsGiveNoConditionsButRules) {
    // Three dates of January 1999 on three days: the month and the year are dominant, the days rare.
    FakeConditionContext context;
    // With a minimum of two cases, each day and each weekday occurs once and is too rare, while
    // January and 1999 cover three records of three.
    context.minCases = 2;
    MemoryStores stores{0, 1, 3};
    CQrDateField field{"Day", 0, 0, 1, 1, 1};
    field.SetStorePosition(0);
    context.fields = {&field};
    ReadField(field, context, stores, {"01011999", "02011999", "03011999"});
    field.BuildConditions(context);
    const int values = field.GetValueCount();
    // Empty groups still have a start: with nothing between them, the four starts coincide with
    // the end of the values.
    for (int part = CQrDateField::PartDay; part <= CQrDateField::PartYear; ++part)
        EXPECT_EQ(field.GetGroupStart(part), values) << part;  // no part has conditions
    EXPECT_EQ(field.GetConditionCount(), values);

    const SingleFieldRules rules = BuildSingleFieldRules(field, context);
    // The three values together (each over a tenth of the records), then the month and the year.
    ASSERT_EQ(rules.laws.size(), 3u);
    // The alternatives are counted without the law's main condition, so two of them plus one stand
    // for the three dates, each on a third of the records.
    EXPECT_EQ(rules.laws[0]->GetAlternativeCount() + 1, 3);
    EXPECT_EQ(rules.laws[0]->caseCount, 3u);
    EXPECT_TRUE(rules.laws[0]->GetDeviations().IsEmpty());
    EXPECT_EQ(rules.laws[1]->GetThenCondition()->GetCount(), 1);
    EXPECT_NE(dynamic_cast<CQrMonthCondition*>(rules.laws[1]->GetThenCondition().get()), nullptr);
    // The month condition exists only inside its rule and has no place in the field's list, hence
    // -1 instead of an index.
    EXPECT_EQ(static_cast<CQrSingleCondition&>(*rules.laws[1]->GetThenCondition()).GetValueCodeInt(), -1);
    EXPECT_NE(dynamic_cast<CQrYearCondition*>(rules.laws[2]->GetThenCondition().get()), nullptr);
    // The year 1999 holds in all three records, so the level is exactly 3 / 3.
    EXPECT_DOUBLE_EQ(rules.laws[2]->accLevel, 1.0);
    EXPECT_TRUE(rules.flagCleared);
}

}  // namespace
