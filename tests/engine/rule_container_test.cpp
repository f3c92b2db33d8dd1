// The if-then rule objects in the deviation pass, the container's step sizes, and the rules part of the
// report.

#include <gtest/gtest.h>

#include "common/exceptions.h"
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
