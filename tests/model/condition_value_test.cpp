/*
 * Reads ten records into a text field and a numeric field, builds their conditions, and then asks
 * those conditions about single records, about each other and for their texts. A record reaches a
 * condition as codes: a frequent value has its own code, 0 is the empty value, and a rare value
 * has 16000 plus the row of its prefix. Many expectations depend on positions in the field's
 * condition array, which BuildConditions lays out from the data and from the options in the
 * context. Reading therefore has to come first, and a changed option shows in the array only after
 * another build.
 */
#include "model/condition_value.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "model/condition_field_access.h"
#include "model/condition_sql.h"
#include "tests/model/condition_test_support.h"
#include "tests/support/fake_print_context.h"

using namespace qrtest;

namespace {

// A categorical field City (field 0, codes store position 0) and a numeric field Age (field 1, numbers
// position 0) over ten records.
class ValueConditions : public ::testing::Test {
protected:
    // The minimum of 2 cases is set before reading because ReadField passes it on; it makes Apex,
    // with its single record, a rare value. Record 7 has an empty city and record 2 an empty age,
    // so each field has nine known records. The conditions are built last, from the finished
    // dictionary and intervals.
    void SetUp() override {
        city.SetStorePosition(0);
        age.SetStorePosition(0);
        // A field's place in this list is its field number.
        context.fields = {&city, &age};
        context.minCases = 2;
        ReadField(
            city, context, stores,
            {"Apple", "Apple", "Apricot", "Apricot", "Banana", "Banana", "Apex", "", "Apple", "Banana"});
        ReadField(age, context, stores, {"20", "21", "", "30", "31", "32", "40", "41", "50", "51"});
        city.BuildConditions(context);
        age.BuildConditions(context);
    }

    // The record keeps a pointer to m_code and not a copy, so the code lives in the fixture. A
    // later call also changes the records returned earlier; use each one before asking for the
    // next.
    CQrRecordContext RecordWithCode(uint16_t code) {
        m_code = code;
        CQrRecordContext record;
        record.valueCodes = &m_code;
        return record;
    }

    FakeConditionContext context;
    MemoryStores stores{1, 1, 10};
    CQrQualityHashedField city{"City", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField age{"Age", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    uint16_t m_code = 0;
};

TEST_F(ValueConditions, ValueConditionOnValuesEmptiesAndPartCodes) {
    const int apple = CodeOf(city, "Apple");
    // CodeOf answers -1 for an unknown text and starts its search at 1, since code 0 is the empty
    // value.
    ASSERT_GT(apple, 0);
    CQrQualityCondition condition(&city, apple);
    CQrQualityCondition empty(&city, 0);
    EXPECT_EQ(condition.Evaluate(RecordWithCode(static_cast<uint16_t>(apple))), QrConditionHolds);
    EXPECT_EQ(condition.Evaluate(RecordWithCode(static_cast<uint16_t>(CodeOf(city, "Banana")))),
              QrConditionFails);
    EXPECT_EQ(condition.Evaluate(RecordWithCode(16000)), QrConditionFails);  // a part code never is a value
    // The empty value is missing unless the field counts it as a value.
    EXPECT_EQ(condition.Evaluate(RecordWithCode(0)), QrConditionMissing);
    EXPECT_EQ(empty.Evaluate(RecordWithCode(0)), QrConditionMissing);
    // Both conditions were made before this switch and still answer differently after it, so the
    // setting is looked up at each evaluation. The empty record now counts as known: it matches
    // the empty value and fails Apple.
    city.SetEmptyAsValue(1);
    EXPECT_EQ(empty.Evaluate(RecordWithCode(0)), QrConditionHolds);
    EXPECT_EQ(condition.Evaluate(RecordWithCode(0)), QrConditionFails);
}

TEST_F(ValueConditions, ValueConditionsFollowTheDictionaryAndCountRecords) {
    const CQrSingleConditionArray& conditions = city.GetConditions();
    // Code 0 is included in both counts, so position and value code are the same number from the
    // first entry on.
    ASSERT_EQ(city.GetValueConditionCount(), city.GetValueCount());
    for (int code = 0; code < city.GetValueCount(); ++code) {
        ASSERT_NE(conditions.GetCondition(code), nullptr);
        EXPECT_EQ(conditions.GetCondition(code)->GetValueCodeInt(), code);
        EXPECT_EQ(conditions.GetCondition(code)->GetKindCode(), QrConditionKindValue);
    }
    const CQrSingleCondition& apple = *conditions.GetCondition(CodeOf(city, "Apple"));
    // Records 0, 1 and 8 hold Apple.
    EXPECT_EQ(apple.GetHitCount(), 3u);
    EXPECT_EQ(apple.GetKnownCount(10), 9u);  // one empty record
    EXPECT_EQ(apple.GetRecordValue(stores.Record(0)), CodeOf(city, "Apple"));
    std::string text;
    EXPECT_EQ(apple.GetValueText(text), 0);
    EXPECT_EQ(text, "Apple");
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { apple.WriteText(t); }), "City is Apple");
    CQrRecordWrongFieldArray list;
    EXPECT_EQ(apple.ListFields(list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].valueText, "Apple");
}

TEST_F(ValueConditions, PartConditionsCoverRareValuesAndCoarserGroups) {
    ASSERT_TRUE(city.HasValueParts());
    const CQrQualParts& parts = *city.GetParts();
    const int finest = parts.GetPrefixLength();
    const CQrSingleConditionArray& conditions = city.GetConditions();
    ASSERT_GT(conditions.GetSize(), city.GetValueConditionCount());
    // Every part condition follows the value conditions; none repeats the records of one value.
    for (int i = city.GetValueConditionCount(); i < conditions.GetSize(); ++i) {
        const auto* part = dynamic_cast<const CQrQualityPartCondition*>(conditions.GetCondition(i));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetValueCodeInt(), i);
        EXPECT_EQ(part->GetKindCode(), QrConditionKindPart);
        if (part->GetLevel() == finest) {
            // A part whose only value has as many records as the part itself would select the same
            // records as that value's condition, and would only repeat it in the search. A
            // negative answer means that there is no such single value.
            const int value = parts.GetSingleValueOfPart(part->GetPartIndex(), finest);
            if (value >= 0) {
                EXPECT_NE(city.GetValueRecordCount(value), part->GetHitCount());
            }
        }
    }
    // The rare value "Apex" is stored with its part code; its part condition holds for it.
    const uint16_t apexCode = stores.Code(6, 0);
    ASSERT_GE(apexCode, 16000);
    // Taking 16000 off a part code gives the row of the prefix, which is also the part index at
    // the finest level.
    const int apexRow = apexCode - 16000;
    CQrQualityPartCondition apex(&city, 99, finest, apexRow);
    EXPECT_EQ(apex.Evaluate(stores.Record(6)), QrConditionHolds);
    EXPECT_EQ(apex.Evaluate(stores.Record(0)), QrConditionFails);
    EXPECT_EQ(apex.Evaluate(stores.Record(7)), QrConditionMissing);  // empty, not a value
    // Once empties count as a value, the empty record is known and simply does not start with the
    // prefix: the answer moves from missing to fails.
    city.SetEmptyAsValue(1);
    EXPECT_EQ(apex.Evaluate(stores.Record(7)), QrConditionFails);
    city.SetEmptyAsValue(0);
    // A part code names its class directly: part 2 of the finest level holds for code 16002.
    CQrQualityPartCondition second(&city, 99, finest, 2);
    EXPECT_EQ(second.Evaluate(RecordWithCode(16002)), QrConditionHolds);
    EXPECT_EQ(second.Evaluate(RecordWithCode(16001)), QrConditionFails);
    // Level 1 groups the rows by their first character: "A" holds Apple, Apricot and Apex, not Banana.
    ASSERT_GE(finest, 2);
    // Level 1 has to be coarser than the finest level, or the group would be the part Apex itself
    // and could not include it as a larger set.
    const int groupA = parts.FindGroupOfRow(1, apexRow);
    CQrQualityPartCondition letterA(&city, 99, 1, groupA);
    // Record 2 holds Apricot under its own value code, while record 6 holds Apex under a part
    // code. The group must be found from either form.
    EXPECT_EQ(letterA.Evaluate(stores.Record(2)), QrConditionHolds);
    EXPECT_EQ(letterA.Evaluate(stores.Record(6)), QrConditionHolds);
    EXPECT_EQ(letterA.Evaluate(stores.Record(4)), QrConditionFails);
    // Inclusion: the coarse group includes the finer part and the value Apple; the reverse answers -1.
    CQrQualityCondition appleValue(&city, CodeOf(city, "Apple"));
    // The answer is 1 when this condition includes the other, -1 when the other includes this one,
    // and 0 when neither does.
    EXPECT_EQ(letterA.CompareInclusion(appleValue), 1);
    EXPECT_EQ(appleValue.CompareInclusion(letterA), -1);
    EXPECT_EQ(letterA.CompareInclusion(apex), 1);
    EXPECT_EQ(apex.CompareInclusion(letterA), -1);
    EXPECT_EQ(letterA.Includes(apex), 1);
    CQrQualityCondition bananaValue(&city, CodeOf(city, "Banana"));
    EXPECT_EQ(letterA.CompareInclusion(bananaValue), 0);
    std::string label;
    letterA.GetValueText(label);
    EXPECT_EQ(label, "A");
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { letterA.WriteText(t); }), "City starts with A");
}

// City's rows are Apex, Appl, Apri, Bana (prefix length 4); Apple, Apricot and Banana hold all the records
// of their rows, Apex is rare. Offered: the finest part Apex (the others select the same records as their
// value, as long as value conditions exist) and the two-character group "Ap"; not the one-row groups of
// level 3, nor "A" (the same rows as "Ap"), nor "Ba" and "B" (one row).
TEST_F(ValueConditions, ConditionArrayAndTheConditionsOfARecord) {
    ASSERT_EQ(CodeOf(city, "Apple"), 1);
    const CQrQualParts& parts = *city.GetParts();
    ASSERT_EQ(parts.GetRowCount(), 4);
    ASSERT_EQ(parts.GetRow(0), "Apex");
    // Names each entry by its type and its own numbers, so that a wrong order shows as well as a
    // missing entry. A part is written as its level and its index in that level.
    auto layout = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < city.GetConditionCount(); ++i) {
            const CQrSingleCondition* c = city.GetConditions().GetCondition(i);
            if (const auto* part = dynamic_cast<const CQrQualityPartCondition*>(c))
                out.push_back("prefix " + std::to_string(part->GetLevel()) + "." +
                              std::to_string(part->GetPartIndex()));
            else
                out.push_back("value " + std::to_string(c->GetValueCodeInt()));
        }
        return out;
    };
    // Copies the fixed list into a vector, so that the order and the number of entries are
    // compared in one step.
    auto listed = [&](uint16_t code) {
        COrvFixedArray<int, 6> list;
        city.CollectRecordConditions(list, RecordWithCode(code));
        return std::vector<int>(list.begin(), list.end());
    };
    // With value conditions, Apple (code 1) lists its value at 1 and the group Ap at 5, and Apex
    // (16000) lists its part at 4 and the same group. Code 16001 is the row Appl, whose part is
    // not offered there, so only 5 remains. Without value conditions the four rows move to
    // positions 0 to 3 and the group to 4: Apple then gives 1 and 4 through its row, and an empty
    // city lists nothing.
    const struct {
        int simple;
        std::vector<std::string> layout;
        std::vector<int> empty, apple, apex, appl;
    } cases[] = {
        {1,
         {"value 0", "value 1", "value 2", "value 3", "prefix 4.0", "prefix 2.0"},
         {0},
         {1, 5},
         {4, 5},
         {5}},
        {0,
         {"prefix 4.0", "prefix 4.1", "prefix 4.2", "prefix 4.3", "prefix 2.0"},
         {},
         {1, 4},
         {0, 4},
         {1, 4}},
    };
    for (const auto& c : cases) {
        context.kinds.simple = c.simple != 0;
        // The option only acts on the array through this build. The positions in the lists below
        // belong to the new layout, so numbers kept from the previous round would name other
        // conditions.
        city.BuildConditions(context);
        EXPECT_EQ(layout(), c.layout) << c.simple;
        EXPECT_EQ(listed(0), c.empty) << c.simple;
        EXPECT_EQ(listed(1), c.apple) << c.simple;
        EXPECT_EQ(listed(16000), c.apex) << c.simple;
        EXPECT_EQ(listed(16001), c.appl) << c.simple;
    }
}

TEST_F(ValueConditions, RecordConditionsAreExactlyThoseThatHold) {
    const CQrSingleConditionArray& conditions = city.GetConditions();
    for (int r = 0; r < 10; ++r) {
        // The list is made directly from the record's code, while the loop below evaluates the
        // whole array; the two ways must agree, in ascending order too. Record 0 (Apple) gives
        // positions 1 and 5 both ways.
        COrvFixedArray<int, 6> list;
        EXPECT_EQ(city.CollectRecordConditions(list, stores.Record(r)), 1);
        std::vector<int> listed(list.begin(), list.end());
        std::vector<int> holding;
        for (int i = 0; i < conditions.GetSize(); ++i)
            if (conditions.GetCondition(i)->Evaluate(stores.Record(r)) == QrConditionHolds)
                holding.push_back(i);
        // Only record 7 is affected. Its evaluation answers missing throughout, because empties do
        // not count as a value here, yet position 0 is still listed.
        if (stores.Code(r, 0) == 0) holding = {0};  // the empty value lists its own position
        EXPECT_EQ(listed, holding) << "record " << r;
    }
}

TEST_F(ValueConditions, IntervalConditionsOnNumbersAndMissingValues) {
    const CQrSingleConditionArray& conditions = age.GetConditions();
    ASSERT_NE(age.GetIntervals(), nullptr);
    ASSERT_EQ(conditions.GetSize(), age.GetIntervals()->GetCount());
    // Every record lies in exactly one interval; the empty number is missing.
    for (int r = 0; r < 10; ++r) {
        int holding = 0;
        for (int i = 0; i < conditions.GetSize(); ++i) {
            const int result = conditions.GetCondition(i)->Evaluate(stores.Record(r));
            // An empty number is unknown to every interval; it must not come out as fails, which
            // would make it a known record.
            if (r == 2) {
                EXPECT_EQ(result, QrConditionMissing);
            } else {
                EXPECT_NE(result, QrConditionMissing);
                holding += result == QrConditionHolds;
            }
        }
        EXPECT_EQ(holding, r == 2 ? 0 : 1) << "record " << r;
    }
    // The stored interval code of record 0 (age 20) is also the position of its condition.
    const int i20 = stores.Interval(0, 0);
    const CQrSingleCondition& c20 = *conditions.GetCondition(i20);
    EXPECT_EQ(c20.IsNumeric(), 1);
    EXPECT_EQ(c20.GetKindCode(), QrConditionKindInterval);
    EXPECT_EQ(c20.GetRecordValue(stores.Record(0)), i20);
    // A record without a number has no interval, which is reported as -1.
    EXPECT_EQ(c20.GetRecordValue(stores.Record(2)), -1);
    EXPECT_EQ(c20.GetKnownCount(10), 9u);
    EXPECT_EQ(c20.GetCountBelow(), age.GetIntervals()->GetCountBelow(i20));
    EXPECT_EQ(c20.UsesOnlyFields({1}), 1);
    EXPECT_EQ(c20.UsesOnlyFields({0}), 0);
    // Near: within the interval's values seen, widened by the context's minimum formula deviation.
    double low = 0, high = 0;
    age.GetIntervalRange(i20, low, high);
    // The answer 0 means near and 1 means too far away. The context is passed with the record
    // because the permitted deviation is read from it.
    EXPECT_EQ(c20.EvaluateNear(stores.Record(0, &context)), 0);
    context.minFormulaDeviation = 0.5;
    // Only the number in the store is overwritten; the record's interval code stays as it was. The
    // results below therefore come from the number: with 0.5 permitted, 0.4 above the highest
    // value seen is near and 0.6 is not, and the same distance counts below the lowest value.
    stores.m_numbers[0] = high + 0.4;
    EXPECT_EQ(c20.EvaluateNear(stores.Record(0, &context)), 0);
    stores.m_numbers[0] = high + 0.6;
    EXPECT_EQ(c20.EvaluateNear(stores.Record(0, &context)), 1);
    stores.m_numbers[0] = low - 0.6;
    EXPECT_EQ(c20.EvaluateNear(stores.Record(0, &context)), 1);
    // Interval conditions never include one another.
    const CQrSingleCondition& other = *conditions.GetCondition(stores.Interval(9, 0));
    EXPECT_EQ(c20.CompareInclusion(other), 0);
}

TEST_F(ValueConditions, RangeTextsOfAnInterval) {
    const CQrSingleCondition& c = *age.GetConditions().GetCondition(stores.Interval(0, 0));
    CIntervalTable table(3);
    // The last three arguments are the lower bound, the upper bound and the average, where DBL_MAX
    // stands for no average. The third entry has equal bounds and is shown as one number.
    table.SetBounds(0, 0, 20, 21, DBL_MAX);
    table.SetBounds(1, 0, 20, 21, 20.5);
    table.SetBounds(2, 0, 20, 20, 20);
    const std::string f20 = age.FormatValue(20), f21 = age.FormatValue(21), f205 = age.FormatValue(20.5);
    std::string text;
    EXPECT_EQ(c.GetRangeText(text, table, 0, true), 1);
    EXPECT_EQ(text, f20 + " ... " + f21);
    c.GetRangeText(text, table, 1, true);
    EXPECT_EQ(text, f20 + " ... " + f21 + " (average = " + f205 + ")");
    c.GetRangeText(text, table, 1, false);
    EXPECT_EQ(text, f20 + " ... " + f21);
    c.GetRangeText(text, table, 2, true);
    EXPECT_EQ(text, f20);
    // The printed text has a blank before the closing bracket of the average, unlike the range
    // text above. Anything that compares the two has to allow for it.
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { c.GetText(t, &table, 1); }),
              "Age is " + f20 + " ... " + f21 + " (average = " + f205 + " )");
    // Without a table of bounds an interval condition writes nothing at all.
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { c.WriteText(t); }), "");
    // The rule's range entry takes the interval's values seen.
    CIntervalTable rule(1);
    c.SetBoundsEntry(rule, 0);
    double low = 0, high = 0;
    age.GetIntervalRange(stores.Interval(0, 0), low, high);
    // The entry holds the upper bound first and the lower bound second, the reverse of the order
    // in which the text shows them.
    EXPECT_EQ(rule.GetEntry(0).first, high);
    EXPECT_EQ(rule.GetEntry(0).second, low);
    EXPECT_EQ(rule.GetEntry(0).third, DBL_MAX);
}

// Bounds that print alike at the program's decimals get as many more decimals as tell them apart, in the
// range text (lists, RTF, windows) and in the printed condition (reports, print) alike, whatever the
// decimal and grouping characters; bounds that differ keep the decimals.
TEST_F(ValueConditions, BoundsThatPrintAlikeGetMoreDecimals) {
    const CQrSingleCondition& c = *age.GetConditions().GetCondition(stores.Interval(0, 0));
    // At 2 decimals 0.009615 and 0.013930 would both print as 0.01, so a third is added and gives
    // 0.010 and 0.014. At 0 decimals 1.2 and 1.4 would both be 1, and one decimal is enough. 0.5
    // and 0.75 already differ and keep their two.
    struct Case {
        const char* thousand;
        const char* decimal;
        int digits;
        double low, high;
        const char* text;
    } cases[] = {
        {",", ".", 2, 0.009615, 0.013930, "0.010 ... 0.014"},
        {".", ",", 2, 0.009615, 0.013930, "0,010 ... 0,014"},
        {",", ".", 2, 30140.2612, 30140.2648, "30,140.261 ... 30,140.265"},
        {".", ",", 2, 30140.2612, 30140.2648, "30.140,261 ... 30.140,265"},
        {",", ".", 2, 0.5, 0.75, "0.50 ... 0.75"},
        {",", ".", 0, 1.2, 1.4, "1.2 ... 1.4"},
    };
    qrtest::RegionalSettingsGuard regional;
    for (const Case& k : cases) {
        qrtest::RegionalSettingsGuard::Set(k.thousand, k.decimal, k.digits, 2);
        CIntervalTable table(1);
        // No average is set, so the range text and the printed condition can be held against the
        // same expected string.
        table.SetBounds(0, 0, k.low, k.high, DBL_MAX);
        std::string text;
        c.GetRangeText(text, table, 0, false);
        EXPECT_EQ(text, k.text);
        EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { c.GetText(t, &table, 0); }),
                  std::string("Age is ") + k.text);
    }
}

TEST_F(ValueConditions, ComparisonAndOrderOfSingleConditions) {
    CQrQualityCondition a(&city, 1), b(&city, 2), a2(&city, 1);
    CQrQuantityCondition n(&age, 3);
    CQrYesCondition yes;
    // Equality goes by field and value, not by object: a and a2 are separate conditions on code 1.
    // Within a field the lower code comes first.
    EXPECT_EQ(a.CompareTo(a2), 0);
    EXPECT_LT(a.CompareTo(b), 0);
    EXPECT_GT(n.CompareTo(a), 0);  // field 1 after field 0
    EXPECT_EQ(n.CompareFields(a), 1);
    CQrQualityHashedField third{"Third", 3, QrOriginText, 0, 1, 1}, fifth{"Fifth", 5, QrOriginText, 0, 1, 1};
    // The result is the difference of the field numbers, 3 - 5 = -2, and not just a sign.
    EXPECT_EQ(CQrQualityCondition(&third, 1).CompareFields(CQrQualityCondition(&fifth, 1)), -2);
    // A condition without a field sorts after one with a field, and two of them are equal.
    EXPECT_EQ(a.CompareFields(yes), -1);
    EXPECT_EQ(yes.CompareFields(a), 1);
    EXPECT_EQ(yes.CompareFields(yes), 0);
    // The condition that is always true includes any other, so seen from a the answer is -1.
    EXPECT_EQ(yes.Includes(a), 1);
    EXPECT_EQ(a.CompareInclusion(yes), -1);
    EXPECT_EQ(a.CompareInclusion(b), 0);
    // 16000 is the first part code; value codes have to stay below it.
    EXPECT_EQ(a.IsPartCode(16000), 1);
    EXPECT_EQ(a.IsPartCode(15999), 0);
}

TEST_F(ValueConditions, HitRecordsAreCollectedInOrder) {
    CQrQualityCondition a(&city, 1);
    // The list is only created with the first record added, so callers must expect null for a
    // condition without hits.
    EXPECT_EQ(a.GetHitRecords(), nullptr);
    for (uint32_t r = 0; r < 100; ++r) EXPECT_EQ(a.AddHitRecord(r * 3), r * 3);
    ASSERT_NE(a.GetHitRecords(), nullptr);
    ASSERT_EQ(a.GetHitRecords()->size(), 100u);
    // Counting from 0, entry 99 is the last one added: 99 x 3 = 297.
    EXPECT_EQ(a.GetHitRecords()->at(99), 297u);
}

TEST_F(ValueConditions, IsShownFollowsTheHiddenRulesList) {
    struct Lookup : CQrHiddenRulesLookup {
        std::map<std::pair<int, int>, int> flags;
        bool filter = false;
        int filterField = -1;
        int last = -1;
        bool FindShownFlag(uint16_t thenField, uint16_t ifField, int& flag) const override {
            auto it = flags.find({thenField, ifField});
            if (it == flags.end()) return false;
            flag = it->second;
            return true;
        }
        bool IsFieldFilterOn() const override { return filter; }
        int GetFilterField() const override { return filterField; }
        void SetLastResult(int r) override { last = r; }
        int GetLastResult() const override { return last; }
    } list;
    CQrQualityCondition a(&city, 1);  // field 0
    // A rule without an entry counts as shown. The argument 5 is the Then field; the If field 0
    // comes from the condition.
    EXPECT_EQ(a.IsShown(list, 5), 1);
    EXPECT_EQ(list.last, 1);
    list.flags[{5, 0}] = 0;
    EXPECT_EQ(a.IsShown(list, 5), 0);
    EXPECT_EQ(list.last, 0);
    // The entry is removed so that from here on the filter alone decides. With field 3 the rule is
    // hidden, since it joins fields 5 and 0; either of those two as the filter shows it.
    list.flags.clear();
    list.filter = true;
    list.filterField = 3;
    EXPECT_EQ(a.IsShown(list, 5), 0);
    list.filterField = 5;
    EXPECT_EQ(a.IsShown(list, 5), 1);
    list.filterField = 0;
    EXPECT_EQ(a.IsShown(list, 5), 1);
}

TEST_F(ValueConditions, SqlOperandsQuoteValuesAndWriteNumbersWithoutTheLocale) {
    // CreateSqlCondition hands over a new object, which the unique pointer deletes after its text
    // is taken. A condition that has no SQL form answers null, shown here as a marker text.
    auto sqlOf = [&](const CQrCondition& c) {
        std::unique_ptr<CQrSqlCondition> sql(c.CreateSqlCondition(nullptr, 0));
        return sql ? sql->GetText(context) : std::string("<null>");
    };
    EXPECT_EQ(sqlOf(CQrQualityCondition(&city, CodeOf(city, "Apple"))), " ([City] = \"Apple\") ");
    EXPECT_EQ(sqlOf(CQrQualityCondition(&city, 0)), " ([City] = \"\") ");
    EXPECT_EQ(sqlOf(CQrYesCondition()), "<null>");
    // Both bounds of an interval, or one number when they are equal.
    const int i = stores.Interval(0, 0);
    double low = 0, high = 0;
    age.GetIntervalRange(i, low, high);
    const std::string text = sqlOf(CQrQuantityCondition(&age, i));
    // Whether ages 20 and 21 share an interval depends on how the table was built, so the expected
    // text follows the bounds actually found. Bounds no more than 1e-7 apart count as one number.
    if (high - low > 1e-7) {
        EXPECT_EQ(text, " ( ([Age] >= " + QrSqlNumber(low) + " And [Age] <= " + QrSqlNumber(high) + ") ) ");
    } else {
        EXPECT_EQ(text, " ([Age] = " + QrSqlNumber(low) + ") ");
    }
    EXPECT_EQ(QrSqlNumber(20), "20.000000");
    EXPECT_EQ(QrSqlNumber(-0.5), "-0.500000");
    // Each special character is escaped in its own way: a quote in a value and a closing bracket
    // in a field name are doubled, while wildcards in a LIKE prefix are put in brackets so that
    // they match literally.
    EXPECT_EQ(QrSqlQuoted("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QrSqlFieldName("x]y"), "[x]]y]");
    EXPECT_EQ(QrSqlLikePrefix("ab*?#[c"), "ab[*][?][#][[]c");
    // A part condition: the field name, LIKE and the quoted prefix with the wildcard.
    const int finest = city.GetParts()->GetPrefixLength();
    // Record 6 holds Apex as a part code; its row leads to the one-letter group A, whose pattern
    // is the prefix followed by the wildcard.
    const int groupA = city.GetParts()->FindGroupOfRow(1, stores.Code(6, 0) - 16000);
    EXPECT_EQ(sqlOf(CQrQualityPartCondition(&city, 99, 1, groupA)), " ([City] LIKE \"A*\") ");
    (void)finest;
}

}  // namespace
