// The if-then rule objects in the deviation pass, the container's step sizes, and the rules part of the
// report.

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/progress.h"
#include "engine/outstanding_rules.h"
#include "laws/rule_pillars.h"
#include "model/quantity_intervals.h"
#include "output/printtofile.h"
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
        table.context.kinds.filterFalseAlarms = filter != 0;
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

// A string target that draws charts while it may: `charts` of them, then it draws none.
class ChartTarget : public CQrPrintToString, public CQrRuleChartTarget {
public:
    ChartTarget(CQrPrintContext* context, int charts) : CQrPrintToString(context), m_left(charts) {}
    int PrintRuleGraph(CZhRulePillarsInfo&, const CQrLaw* law) override {
        laws.push_back(law);
        if (m_left == 0) return 0;
        --m_left;
        AppendText("[chart]");
        return 1;
    }
    std::vector<const CQrLaw*> laws;

private:
    int m_left;
};

TEST_F(SmallRule, RuleGraphsFollowEachRuleUntilTheTargetDrawsNone) {
    CQrIfThenSettings settings;
    settings.ruleGraphs = 1;
    const auto container = table.Run(1, settings);
    container->BuildRuleIndex();
    const int rules = container->GetIndexedRuleCount();
    ASSERT_GE(rules, 2);
    ConditionPrintContext context;
    {
        ChartTarget target(&context, rules);
        EXPECT_EQ(container->PrintRules(target, -1), 1);
        ASSERT_EQ(static_cast<int>(target.laws.size()), rules);
        for (int i = 0; i < rules; ++i)
            EXPECT_EQ(target.laws[static_cast<size_t>(i)], container->GetRuleOfPosition(i));
    }
    {
        // A target without charts ends the rules part after the first rule, successfully.
        ChartTarget target(&context, 0);
        EXPECT_EQ(container->PrintRules(target, -1), 1);
        EXPECT_EQ(target.laws.size(), 1u);
        EXPECT_EQ(target.GetText().find("IF-THEN RULES:"), std::string::npos);
    }
    // Without the setting no chart is asked for.
    ChartTarget plain(&context, 5);
    EXPECT_EQ(table.Run(1)->PrintRules(plain, -1), 1);
    EXPECT_TRUE(plain.laws.empty());
}

// While the outstanding-rule search runs, the index leaves out the single-field rules and every if-then rule
// that does not break a numeric field's pattern (here: no numeric field, so none); idle, it lists them all.
TEST_F(SmallRule, RuleIndexListsOnlyOutstandingRulesWhileThatSearchRuns) {
    CQrValueDependencyTable table;
    CQrIfThenSettings settings;
    settings.valueDependencies = &table;
    const auto idle = this->table.Run(1, settings);
    idle->BuildRuleIndex();
    EXPECT_EQ(idle->GetIndexedRuleCount(), idle->GetRuleCount());
    table.active = 1;
    const auto searching = this->table.Run(1, settings);
    searching->BuildRuleIndex();
    EXPECT_GT(searching->GetRuleCount(), 0);
    EXPECT_EQ(searching->GetIndexedRuleCount(), 0);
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
        std::unique_ptr<CQrTable> MakeCountCopy() const override { return nullptr; }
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
    table.context.kinds.filterFalseAlarms = false;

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
    table.MakeTwoWay();
    CQrIfThenSettings settings;
    settings.progress = &progress;
    CQrQualityLawContainer container(table.context, settings);
    EXPECT_EQ(container.SearchStep(1), 1);  // no tables yet: nothing to build
    ASSERT_EQ(container.GetTables().GetSize(), 1);
    EXPECT_EQ(container.AddRecord(table.Record(0)), 0);
    EXPECT_EQ(container.SearchStep(2), 0);
}

}  // namespace

namespace {

// The blocked counting of the table counter gives the same cells and sums as counting record by record,
// for any number of workers: categorical fields with empty and missing values and a numeric field with
// missing numbers (whose records count in no sum of the other field).
TEST(RuleContainer, BlockedCountingEqualsRecordByRecord) {
    MixedCountTable mixed;
    CategoricalTable& table = mixed.table;
    auto makeTables = [&](CQrTablesArray& tables) { MakePairTables(tables, table); };
    CQrTablesArray expected;
    makeTables(expected);
    CQrRecordConditionCache cache(3);
    for (uint32_t r = 0; r < table.records; ++r) {
        CQrRecordContext record = table.Record(r);
        cache.Attach(record);
        ASSERT_EQ(expected.AddRecord(record), 1);
    }
    for (int workers : {1, 2, 3}) {
        CQrTablesArray tables;
        makeTables(tables);
        CQrTableCounter counter(tables, table.context);
        ASSERT_EQ(counter.Count(table.records, workers, table.Source()), 1);
        for (int t = 0; t < tables.GetSize(); ++t) {
            const CQrTable& got = *tables.GetAt(t);
            const CQrTable& want = *expected.GetAt(t);
            for (uint32_t i = 0; i < got.GetRowCount(); ++i) {
                EXPECT_EQ(got.GetRowSum(i), want.GetRowSum(i)) << workers << " " << t << " " << i;
                for (uint32_t j = 0; j < got.GetColumnCount(); ++j)
                    EXPECT_EQ(got.GetCount(i, j), want.GetCount(i, j)) << workers << " " << t;
            }
            for (uint32_t j = 0; j < got.GetColumnCount(); ++j)
                EXPECT_EQ(got.GetColumnSum(j), want.GetColumnSum(j));
        }
    }
    // The poll is asked before each block with the records counted so far; a false answer stops it.
    for (const bool go : {true, false}) {
        CQrTablesArray tables;
        makeTables(tables);
        CQrTableCounter counter(tables, table.context);
        std::vector<uint32_t> asked;
        counter.SetPoll([&](uint32_t done) {
            asked.push_back(done);
            return go;
        });
        EXPECT_EQ(counter.Count(table.records, 2, table.Source()), go ? 1 : 0);
        std::vector<uint32_t> blocks{0};  // 20,000 records: three blocks of up to 8,192
        if (go) blocks = {0, 8192, 16384};
        EXPECT_EQ(asked, blocks);
    }
}

}  // namespace

namespace {

// The field-and-conjunction tables count the same cells and sums whether the holding conjunctions are
// found through the store's first-entry table or by evaluating every conjunction of the range, and
// whether the records are counted in shared blocks or one by one.
TEST(RuleContainer, IndexedHoldingConjunctionsEqualTheFullScan) {
    CategoricalTable table;
    for (int f = 0; f < 4; ++f) table.AddField("F" + std::to_string(f), {"v1", "v2", "v3"});
    std::vector<std::vector<uint16_t>> rows;
    for (int r = 0; r < 3000; ++r) {
        const auto a = static_cast<uint16_t>(1 + r % 3), b = static_cast<uint16_t>(1 + (r / 3) % 3);
        rows.push_back({a, b, static_cast<uint16_t>(r % 10 == 0 ? 0 : 1 + (a + b) % 3),
                        static_cast<uint16_t>(1 + (r / 9) % 3)});
    }
    table.SetRecords(rows);
    table.context.probability = 0.6;
    CQrQualityLawContainer container(table.context);
    for (int step = 1; container.IsSearchOpen() && step < 20; ++step) {
        CQrTableCounter counter(container.GetTables(), table.context);
        ASSERT_EQ(counter.Count(table.records, 1, table.Source()), 1);
        container.SearchStep(step);
        if (container.GetTables().GetSize() > 0 &&
            dynamic_cast<CQrFieldAndCondTable*>(container.GetTables().GetAt(0)))
            break;
    }
    ASSERT_GT(container.GetTables().GetSize(), 0);
    const auto* first = dynamic_cast<CQrFieldAndCondTable*>(container.GetTables().GetAt(0));
    ASSERT_NE(first, nullptr);
    const int begin = first->GetFirstColumn(), end = begin + static_cast<int>(first->GetColumnCount());
    ASSERT_GT(end - begin, 10);
    // Indexed and scanned, counted by the table counter's shared blocks; and record by record through the
    // tables array, as the container's record pass counts.
    CQrTablesArray indexed, scanned, perRecord;
    auto make = [&](CQrTablesArray& tables, bool useIndex) {
        for (int f = 0; f < 4; ++f)
            tables.Add(std::make_unique<CQrFieldAndCondTable>(*table.fields[static_cast<size_t>(f)],
                                                              container.GetConjunctionStorePtr(), begin, end,
                                                              f == 0, table.context, useIndex));
    };
    make(indexed, true);
    make(scanned, false);
    make(perRecord, true);
    for (CQrTablesArray* tables : {&indexed, &scanned}) {
        CQrTableCounter counter(*tables, table.context);
        ASSERT_EQ(counter.Count(table.records, 2, table.Source()), 1);
    }
    CQrRecordConditionCache cache(4);
    for (uint32_t r = 0; r < table.records; ++r) {
        CQrRecordContext record = table.Record(r);
        cache.Attach(record);
        ASSERT_EQ(perRecord.AddRecord(record), 1);
    }
    for (const CQrTablesArray* other : {&scanned, &perRecord})
        for (int t = 0; t < 4; ++t) {
            const CQrTable& got = *other->GetAt(t);
            const CQrTable& want = *indexed.GetAt(t);
            for (uint32_t i = 0; i < want.GetRowCount(); ++i) {
                ASSERT_EQ(got.GetRowSum(i), want.GetRowSum(i)) << t << " " << i;
                for (uint32_t j = 0; j < want.GetColumnCount(); ++j)
                    ASSERT_EQ(got.GetCount(i, j), want.GetCount(i, j)) << t << " " << i;
            }
            for (uint32_t j = 0; j < want.GetColumnCount(); ++j)
                ASSERT_EQ(got.GetColumnSum(j), want.GetColumnSum(j));
        }
}

}  // namespace
