// The if-then rule objects in the deviation pass, the container's step sizes, and the rules part of the
// report.

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/progress.h"
#include "model/quantity_intervals.h"
#include "tests/engine/engine_test_support.h"

using namespace qrtest;

namespace {

// A (a1, a2) and B (b1, b2): a1 goes with b1 in 95 of 100 records.
class SmallRule : public ::testing::Test {
protected:
    void SetUp() override {
        table.AddField("A", {"a1", "a2"});
        table.AddField("B", {"b1", "b2"});
        std::vector<std::vector<uint16_t>> rows;
        CategoricalTable::Repeat(rows, {1, 1}, 95);
        CategoricalTable::Repeat(rows, {1, 2}, 5);
        CategoricalTable::Repeat(rows, {2, 2}, 100);
        table.SetRecords(rows);
    }
    CQrRecordContext Record(uint16_t a, uint16_t b, uint32_t index) {
        codes[0] = a;
        codes[1] = b;
        CQrRecordContext record;
        record.valueCodes = codes;
        record.recordIndex = index;
        record.context = &table.context;
        return record;
    }
    CQrConditionPtr Condition(int field, int code) const {
        return table.fields[static_cast<size_t>(field)]->GetConditions().GetAt(code);
    }

    CategoricalTable table;
    uint16_t codes[2] = {0, 0};
};

TEST_F(SmallRule, DeviationPassRecordsValuePartsOnlyWithoutTheFalseAlarmFilter) {
    for (int filter : {0, 1}) {
        table.context.options["BRulesInDevs"] = filter;
        CQrQualityLaw rule(Condition(0, 1), Condition(1, 1), 0.95, 95, 0);
        rule.GetDeviations().AddDeviationValue(2, 0.9);
        rule.CheckRecordDeviation(Record(1, 2, 4));      // b2 has its entry from the table
        rule.CheckRecordDeviation(Record(1, 16003, 5));  // a value part: an entry of its own
        rule.CheckRecordDeviation(Record(1, 16003, 6));
        rule.CheckRecordDeviation(Record(2, 2, 7));  // the If part does not hold
        rule.CheckRecordDeviation(Record(1, 0, 8));  // the Then value is missing
        rule.CheckRecordDeviation(Record(1, 1, 9));  // follows the rule
        const CQrNewDeviationList& list = rule.GetDeviations();
        EXPECT_EQ(list[0].records, std::vector<uint32_t>{5});
        if (filter == 0) {
            ASSERT_EQ(list.GetSize(), 2);
            EXPECT_EQ(list[1].value, 16003);
            EXPECT_EQ(list[1].level, 0.61);
            EXPECT_EQ(list[1].records, (std::vector<uint32_t>{6, 7}));
        } else {
            EXPECT_EQ(list.GetSize(), 1);
        }
    }
    // A value below 16000 without an entry is not recorded by the pass.
    CQrQualityLaw bare(Condition(0, 1), Condition(1, 1), 0.95, 95, 0);
    bare.CheckRecordDeviation(Record(1, 2, 4));
    EXPECT_TRUE(bare.GetDeviations().IsEmpty());
}

TEST_F(SmallRule, SingleFieldRuleRecordsOnlyIntoItsOwnEntries) {
    CQrConditionPtr root(new CQrYesCondition());
    auto law = CQrQualityMonoLaw::CreateFromValues(root, table.fields[1]->GetConditions(), 0.97, 97, {1, 2});
    law->GetDeviations().AddDeviationValue(16000, 0.5);
    law->CheckRecordDeviation(Record(1, 2, 0));      // a further value: follows the rule
    law->CheckRecordDeviation(Record(1, 16005, 1));  // a value part joins the entry 16000
    EXPECT_EQ(law->GetDeviations().GetSize(), 1);
    EXPECT_EQ(law->GetDeviations()[0].records, std::vector<uint32_t>{2});
    // The text names the further value after " or " and has no "If" and no significance line.
    const std::string text =
        PlainText([&](CQrPrintInfo& target) { EXPECT_EQ(law->PrintRule(target), "QualityMonoLaw"); });
    EXPECT_NE(text.find(" or "), std::string::npos);
    EXPECT_EQ(text.find("If "), std::string::npos);
    EXPECT_EQ(text.find("Significance"), std::string::npos);
}

TEST_F(SmallRule, ReportListsSingleFieldRulesFirstUnderTheirHeading) {
    const auto container = table.Run(1);
    ASSERT_EQ(container->GetRule(0)->GetType(), CQrQualityMonoLaw::kType);
    const std::string text =
        PlainText([&](CQrPrintInfo& target) { EXPECT_EQ(container->PrintRules(target, -1), 1); });
    const size_t unconditional = text.find("UNCONDITIONAL RULES");
    const size_t ifThen = text.find("IF-THEN RULES:");
    ASSERT_NE(unconditional, std::string::npos);
    ASSERT_NE(ifThen, std::string::npos);
    EXPECT_LT(unconditional, ifThen);
    EXPECT_EQ(container->GetIndexedRuleCount(), container->GetRuleCount());
    // Sort option 3 leaves the creation order; 1 orders by descending probability.
    CQrIfThenSettings settings;
    settings.sortOption = 3;
    const auto unsorted = table.Run(1, settings);
    unsorted->BuildRuleIndex();
    for (int i = 0; i < unsorted->GetIndexedRuleCount(); ++i)
        EXPECT_EQ(unsorted->GetRuleOfPosition(i), unsorted->GetRule(i));
    settings.sortOption = 1;
    const auto byProbability = table.Run(1, settings);
    byProbability->BuildRuleIndex();
    int singles = 0;
    while (byProbability->GetRule(singles)->GetType() == CQrQualityMonoLaw::kType) ++singles;
    for (int i = singles + 1; i < byProbability->GetIndexedRuleCount(); ++i)
        EXPECT_GE(byProbability->GetRuleOfPosition(i - 1)->accLevel + 1e-7,
                  byProbability->GetRuleOfPosition(i)->accLevel);
}

// Four fields of 1,225 values: each field pair is a table of 1,500,625 cells, and a step takes tables
// while it holds fewer than 4,000,000 cells, so the first step has three.
TEST(RuleContainer, StepTakesTablesUntilFourMillionCells) {
    CategoricalTable table;
    std::vector<std::string> values;
    for (int v = 0; v < 1224; ++v) values.push_back("v" + std::to_string(v));
    for (int f = 0; f < 4; ++f) table.AddField("F" + std::to_string(f), values);
    table.SetRecords({std::vector<uint16_t>(4, 1)});
    CQrQualityLawContainer container(table.context);
    // Conjunctions per step: 4,000,000 over the 4 x 1,225 conditions of the Then fields.
    EXPECT_EQ(container.GetConjunctionsPerStep(), 4000000 / 4900);
    container.SearchStep(1);
    ASSERT_EQ(container.GetTables().GetSize(), 3);
    EXPECT_EQ(container.GetTables().GetCellCount(), 3u * 1225 * 1225);
    container.SearchStep(2);
    EXPECT_EQ(container.GetTables().GetSize(), 3);
    container.SearchStep(3);
    EXPECT_EQ(container.GetTables().GetSize(), 0);
    EXPECT_FALSE(container.IsSearchOpen());
}

// A table of 23,171 x 23,171 cells (536,895,241) is refused before anything is allocated.
TEST(RuleContainer, TablesOfTooManyCellsAreRefused) {
    struct Sized : CQrTable {
        using CQrTable::CQrTable;
        int AddRecord(CQrRecordContext&) override { return 1; }
        int BuildRules(CQrQualityLawContainer&) override { return 1; }
        double FallbackLevel(uint32_t, uint32_t) const override { return 0; }
    };
    EXPECT_THROW(Sized(23171, 23171), CMemoryException);
    EXPECT_EQ(Sized(3, 4).GetCellCount(), 12u);
}

}  // namespace

namespace {

// A (a1, a2) and a number N in the intervals of CQuantityIntervals(100, 30) (interval 3 = (72.4, 73.6],
// interval 17 = (89.2, 90.4]): a1 with N 72.5 in 20 records, 73.5 in 18 and 90 in 2; a2 with N 50.
TEST(RuleContainer, ValueRangesAndTheirMeansOfNumericConditions) {
    CategoricalTable table;
    table.AddField("A", {"a1", "a2"});
    std::vector<std::vector<uint16_t>> rows;
    std::vector<double> numbers;
    auto add = [&](uint16_t a, double x, int n) {
        CategoricalTable::Repeat(rows, {a}, n);
        numbers.insert(numbers.end(), static_cast<size_t>(n), x);
    };
    add(1, 72.5, 20);
    add(1, 73.5, 18);
    add(1, 90.0, 2);
    add(2, 50.0, 40);
    table.SetRecords(rows, 1);
    CQrQuantityField number{"N", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    number.SetDisplayName("N");
    number.SetStorePosition(0);
    auto intervals = std::make_unique<CQuantityIntervals>(100.0, 30.0);
    for (size_t r = 0; r < numbers.size(); ++r) {
        const int interval = intervals->GetIntervalIndex(numbers[r]);
        ++intervals->GetInterval(interval).count;
        table.stores->m_numbers[r] = numbers[r];
        table.stores->m_intervals[r] = static_cast<uint16_t>(interval);
    }
    // The largest and smallest numbers of interval 3, as the reading leaves them.
    intervals->GetInterval(3).largest = 73.5;
    intervals->GetInterval(3).smallest = 72.5;
    ASSERT_EQ(intervals->GetIntervalIndex(73.0), 3);
    ASSERT_EQ(intervals->GetIntervalIndex(90.0), 17);
    number.SetIntervals(std::move(intervals));
    number.BuildConditions(table.context);
    table.context.fields.push_back(&number);
    table.context.options["BRulesInDevs"] = 0;

    const auto container = table.Run(1);
    // If A is a1 Then N in interval 3 (38 of 40): the Then entry holds the observed range and the mean
    // over the cases. Interval 17 goes with a1 only (Qv = 1): its entry has the fallback level, and the
    // two records at 90 lie far from interval 3 and are listed in it.
    CQrQualityLaw* rule = CategoricalTable::FindRule(*container, 0, 1, 1, 3);
    ASSERT_NE(rule, nullptr);
    EXPECT_DOUBLE_EQ(rule->accLevel, 0.95);
    ASSERT_EQ(rule->GetValueRanges().GetCount(), 1);
    const CIntervalTable::Entry& then = rule->GetValueRanges().GetEntry(0);
    EXPECT_EQ(then.first, 73.5);
    EXPECT_EQ(then.second, 72.5);
    EXPECT_NEAR(then.third, (20 * 72.5 + 18 * 73.5) / 38, 1e-12);
    ASSERT_EQ(rule->GetDeviations().GetSize(), 1);
    EXPECT_EQ(rule->GetDeviations()[0].value, 17);
    EXPECT_NEAR(rule->GetDeviations()[0].level, (1.1 - 2.0 / 20) * 0.01 + 0.6, 1e-12);
    EXPECT_EQ(rule->GetDeviations()[0].records, (std::vector<uint32_t>{39, 40}));
    // If N in interval 3 Then A is a1: the If entry's mean is over the If records.
    CQrQualityLaw* converse = CategoricalTable::FindRule(*container, 1, 3, 0, 1);
    ASSERT_NE(converse, nullptr);
    EXPECT_EQ(converse->accLevel, 1.0);
    EXPECT_NEAR(converse->GetValueRanges().GetEntry(0).third, (20 * 72.5 + 18 * 73.5) / 38, 1e-12);
    // a2 and interval 0 go together both ways: one if-and-only-if rule.
    CQrQualityLaw* both = CategoricalTable::FindRule(*container, 0, 2, 1, 0);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->GetIfAndOnlyIf(), 1);
    EXPECT_EQ(CategoricalTable::FindRule(*container, 1, 0, 0, 2), nullptr);
}

// A cancel in the progress dialog ends rule building with 0.
TEST(RuleContainer, CancelledProgressEndsTheStep) {
    struct Cancelling : CQrNullPercentDialog {
        bool SetPercent(int) override { return false; }
    } progress;
    CategoricalTable table;
    table.AddField("A", {"a1", "a2"});
    table.AddField("B", {"b1", "b2"});
    std::vector<std::vector<uint16_t>> rows;
    CategoricalTable::Repeat(rows, {1, 1}, 30);
    CategoricalTable::Repeat(rows, {2, 2}, 30);
    table.SetRecords(rows);
    CQrIfThenSettings settings;
    settings.progress = &progress;
    CQrQualityLawContainer container(table.context, settings);
    EXPECT_EQ(container.SearchStep(1), 1);  // no tables yet: nothing to build
    ASSERT_EQ(container.GetTables().GetSize(), 1);
    EXPECT_EQ(container.AddRecord(table.Record(0)), 0);
    EXPECT_EQ(container.SearchStep(2), 0);
}

}  // namespace
