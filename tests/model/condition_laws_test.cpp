/*
 * Feeds small fields with hand-counted records to BuildSingleFieldRules and compares the rules
 * that come out with numbers worked out beforehand. The numeric case fills its interval counts
 * directly, while the categorical cases read texts first, so that value codes, rare values and
 * conditions arise from the reading passes. Conditions have to be built before the rules, because
 * a rule's Then condition is compared by pointer with an entry of the field's condition array. The
 * probability and the minimum number of cases in the context steer the outcome, so the tests set
 * them before the conditions are built.
 */
#include <gtest/gtest.h>

#include "model/condition_value.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

TEST(SingleFieldRules, ThresholdsOfTheThreeKinds) {
    // The limit is known x p, rounded by the kind of rule and raised to m when smaller. 999 x 0.95
    // = 949.05 becomes 950 for values and intervals but 949 for parts, and 1234 x 0.9 = 1110.6
    // becomes 1111 or 1110. With 10 known records the products 10 and 5 both become 20, so a limit
    // can be larger than the number of known records.
    struct Case {
        uint32_t known;
        double p;
        uint32_t m;
        uint32_t value, interval, part;
    } cases[] = {
        {1000, 0.95, 20, 950, 950, 950},   {999, 0.95, 20, 950, 950, 949}, {1234, 0.9, 20, 1111, 1111, 1110},
        {1234, 1.0, 20, 1234, 1234, 1234}, {10, 1.0, 20, 20, 20, 20},      {10, 0.5, 20, 20, 20, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QrSingleFieldThreshold(c.known, c.p, c.m, kQrValueLawRounding), c.value)
            << c.known << " " << c.p;
        EXPECT_EQ(QrSingleFieldThreshold(c.known, c.p, c.m, kQrIntervalLawRounding), c.interval) << c.known;
        EXPECT_EQ(QrSingleFieldThreshold(c.known, c.p, c.m, kQrPartLawRounding), c.part) << c.known;
    }
}

TEST(SingleFieldRules, OptionsComeBackThroughTheProfileWhenDeviationRulesAreOn) {
    FakeConditionContext context;
    context.kinds.simple = false;
    context.kinds.startsWith = false;
    EXPECT_FALSE(context.IsConditionKindEffective(QrConditionKind::Simple));
    // The field's own option stays false here. With the outstanding rules on, the profile's flag
    // can still make the kind effective, which is why clearing that flag below switches it off
    // again.
    context.kinds.outstanding = true;
    EXPECT_TRUE(context.IsConditionKindEffective(QrConditionKind::Simple));  // the profile default 1
    context.profileKinds.simple = false;
    EXPECT_FALSE(context.IsConditionKindEffective(QrConditionKind::Simple));
    EXPECT_FALSE(context.IsConditionKindEffective(QrConditionKind::StartsWith));
    // Setting the option itself is enough, without a change to the profile.
    context.kinds.startsWith = true;
    EXPECT_TRUE(context.IsConditionKindEffective(QrConditionKind::StartsWith));
}

// A numeric field whose 50 intervals hold 2, 980, 1 and 17 records (the others none).
TEST(SingleFieldRules, IntervalRuleWithDeviatingIntervals) {
    FakeConditionContext context;
    // The limit becomes 0.95 x 1000 = 950 records, which interval 11 passes with 980.
    context.probability = 0.95;
    context.minCases = 20;
    CQrQuantityField field{"Weight", 4, QrOriginNumberOrDate, 0, 1, 1, 1};
    auto table = std::make_unique<CQuantityIntervals>(100.0, 30.0);
    ASSERT_EQ(table->GetCount(), 50);
    table->GetInterval(10).count = 2;
    table->GetInterval(11).count = 980;
    table->GetInterval(12).count = 1;
    table->GetInterval(30).count = 17;
    // The field takes over the table and the local pointer is null afterwards, so the counts have
    // to be filled in before this line.
    field.SetIntervals(std::move(table));
    field.BuildConditions(context);
    // Empty intervals get a condition too, so a position in the array is also the interval number,
    // as the lookup of position 11 below relies on.
    ASSERT_EQ(field.GetConditionCount(), 50);
    const SingleFieldRules rules = BuildSingleFieldRules(field, context);
    ASSERT_EQ(rules.laws.size(), 1u);
    const CQrQualityMonoLaw& law = *rules.laws[0];
    EXPECT_EQ(law.GetThenCondition().get(), field.GetConditions().GetAt(11).get());
    EXPECT_EQ(law.caseCount, 980u);
    EXPECT_DOUBLE_EQ(law.accLevel, 0.98);
    // A single-field rule depends on no other field, hence an If condition without parts.
    EXPECT_EQ(law.GetIfCondition()->GetCount(), 0);
    const CQrNewDeviationList& deviations = law.GetDeviations();
    // Intervals 10 and 12 are listed, interval 30 with its 17 records is not. The fewer records a
    // deviating interval holds, the nearer its level is to 1: 0.994 for two records, 0.997 for
    // one.
    ASSERT_EQ(deviations.GetSize(), 2);
    EXPECT_EQ(deviations[0].value, 10);
    EXPECT_NEAR(deviations[0].level, 0.994, 1e-12);
    EXPECT_EQ(deviations[1].value, 12);
    EXPECT_NEAR(deviations[1].level, 0.997, 1e-12);
    EXPECT_FALSE(rules.flagCleared);  // (1 - 0.95) x 20 = 1 is not above 20 other records
    // The interval test of the formula rules: fewer than 30 records outside b's interval.
    // Interval 11 holds (83.2 - 1.2, 83.2].
    EXPECT_TRUE(field.IsOutsideDominantInterval(50.0, 82.5, 1000));   // b in the 980 interval
    EXPECT_FALSE(field.IsOutsideDominantInterval(82.1, 82.5, 1000));  // same interval
    EXPECT_FALSE(field.IsOutsideDominantInterval(50.0, 90.0, 1000));  // b's interval holds 0
    // With n = 1000 there are 1000 - 980 = 20 records outside, under the 30. With n = 900 the
    // interval's count is larger than n, and the answer is false although the difference would
    // also be under 30.
    EXPECT_FALSE(field.IsOutsideDominantInterval(50.0, 82.5, 900));   // a count above n
    // Without "IntervalB" no rule.
    context.kinds.interval = false;
    // The conditions are not built again, so the option must take effect while the rules are made.
    EXPECT_TRUE(BuildSingleFieldRules(field, context).laws.empty());
}

// Categorical values read from a column: `counts` records of each value text.
class CategoricalRules : public ::testing::Test {
protected:
    // Record numbers follow the order of the list: after Apple 3, Apricot 3, Banana 3 and Apex 1,
    // the Apex record is number 9. The stores are sized by the number of texts and must exist
    // before ReadField writes codes into them.
    void Read(const std::vector<std::pair<std::string, int>>& counts) {
        std::vector<std::string> texts;
        for (const auto& [text, n] : counts) texts.insert(texts.end(), static_cast<size_t>(n), text);
        stores = std::make_unique<MemoryStores>(0, 1, static_cast<int>(texts.size()));
        field.SetStorePosition(0);
        context.fields = {&field};
        ReadField(field, context, *stores, texts);
        field.BuildConditions(context);
    }
    // The laws are plain pointers to rules held by the container, so the result is kept in a
    // member for as long as the test looks at them. A second call replaces that member and with it
    // what an earlier reference shows.
    const std::vector<CQrQualityMonoLaw*>& Rules() {
        built = BuildSingleFieldRules(field, context);
        return built.laws;
    }

    FakeConditionContext context;
    std::unique_ptr<MemoryStores> stores;
    CQrQualityHashedField field{"Kind", 2, QrOriginText, 0, 1, 1};
    SingleFieldRules built;
};

TEST_F(CategoricalRules, OneValueHoldingTheRecords) {
    context.probability = 0.9;
    context.minCases = 5;
    // The value a needs 0.9 x 100 = 90 records and has 95.
    Read({{"a", 95}, {"b", 5}});
    const auto& rules = Rules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->GetThenCondition().get(), field.GetConditions().GetAt(CodeOf(field, "a")).get());
    EXPECT_EQ(rules[0]->caseCount, 95u);
    EXPECT_EQ(rules[0]->GetAlternativeCount(), 0);
    EXPECT_FALSE(built.flagCleared);  // 0.1 x 5 = 0.5 is not above 5
}

TEST_F(CategoricalRules, FewOtherRecordsClearTheFieldsFlag) {
    context.probability = 0.9;
    context.minCases = 20;
    Read({{"a", 99}, {"b", 1}});
    ASSERT_EQ(Rules().size(), 1u);
    EXPECT_TRUE(built.flagCleared);  // 0.1 x 20 = 2 is above the 1 other record
}

TEST_F(CategoricalRules, TwoValuesTogetherMakeAListRule) {
    context.probability = 0.95;
    context.minCases = 2;
    // Neither a nor b reaches 0.95 x 100 = 95 records alone, but together they hold 99. With one
    // record c stays under the minimum of 2, so the deviation below names it by the part code
    // 16000 and not by a value code.
    Read({{"a", 50}, {"b", 49}, {"c", 1}});
    const auto& rules = Rules();
    ASSERT_EQ(rules.size(), 1u);
    // The field is a or b: the Then condition and one further value.
    EXPECT_EQ(rules[0]->GetAlternativeCount(), 1);
    EXPECT_EQ(rules[0]->GetAlternativeValue(0), CodeOf(field, "b"));
    EXPECT_EQ(rules[0]->caseCount, 99u);
    EXPECT_DOUBLE_EQ(rules[0]->accLevel, 0.99);
    ASSERT_EQ(rules[0]->GetDeviations().GetSize(), 1);
    EXPECT_EQ(rules[0]->GetDeviations()[0].value, 16000);
    EXPECT_EQ(rules[0]->GetDeviations()[0].level, 0.5);
}

TEST_F(CategoricalRules, SpreadValuesMakeNoRule) {
    context.probability = 0.95;
    context.minCases = 2;
    Read({{"a", 45}, {"b", 44}, {"c", 6}, {"d", 5}});
    EXPECT_TRUE(Rules().empty());  // a and b hold 89 records, fewer than 99
}

TEST_F(CategoricalRules, RecordConditionsOfCategoricalAndNumericFields) {
    context.minCases = 2;
    Read({{"Apple", 3}, {"Apricot", 3}, {"Banana", 3}, {"Apex", 1}});
    COrvFixedArray<int, 6> list;
    // The empty value lists position 0 also when the field does not count it as a value.
    uint16_t code = 0;
    // The context points at the local code, so each later assignment to it changes what this
    // record holds.
    CQrRecordContext record;
    record.valueCodes = &code;
    field.CollectRecordConditions(list, record);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0], 0);
    // A part code lists only part conditions; a value lists itself and its parts.
    code = stores->Code(9, 0);  // Apex, rare
    ASSERT_GE(code, 16000);
    COrvFixedArray<int, 6> parts;
    field.CollectRecordConditions(parts, record);
    ASSERT_GT(parts.GetCount(), 0);
    // Part conditions stand behind the value conditions in the array, so a position below the
    // value count would mean that a value was listed for a rare record.
    for (int k = 0; k < parts.GetCount(); ++k) {
        EXPECT_GE(parts[k], field.GetValueConditionCount());
        EXPECT_EQ(field.GetConditions().GetCondition(parts[k])->Evaluate(record), QrConditionHolds);
    }
    code = static_cast<uint16_t>(CodeOf(field, "Apple"));
    COrvFixedArray<int, 6> apple;
    field.CollectRecordConditions(apple, record);
    ASSERT_GE(apple.GetCount(), 1);
    EXPECT_EQ(apple[0], code);
    // The list holds six entries at most.
    COrvFixedArray<int, 6> full;
    // Apple lists at least its own value, so with six entries present its first addition is
    // already one too many.
    for (int k = 0; k < 6; ++k) full.Add(k);
    EXPECT_THROW(field.CollectRecordConditions(full, record), COrvFixedArrayOverflow);
    // A numeric field lists its interval, nothing for a missing number.
    CQrQuantityField number{"N", 3, QrOriginNumberOrDate, 0, 1, 1, 1};
    number.SetStorePosition(0);
    number.SetIntervals(std::make_unique<CQuantityIntervals>(0.0, 1.0));
    number.BuildConditions(context);
    // No numbers are read for this field; the interval code is given directly, and code 7 must
    // lead to position 7.
    uint16_t interval = 7;
    CQrRecordContext numeric;
    numeric.intervalCodes = &interval;
    COrvFixedArray<int, 6> seven, missing;
    EXPECT_EQ(number.CollectRecordConditions(seven, numeric), 1);
    ASSERT_EQ(seven.GetCount(), 1);
    EXPECT_EQ(seven[0], 7);
    interval = kQrMissingCode;
    number.CollectRecordConditions(missing, numeric);
    EXPECT_EQ(missing.GetCount(), 0);
}

}  // namespace
