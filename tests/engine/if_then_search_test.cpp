// The if-then search end to end on small tables whose rules are worked out by hand: counting, rule
// creation, deviation candidates and levels, conjunctions, redundancy, pruning and the worker split.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/archive.h"
#include "common/run_settings.h"
#include "engine/count_tables.h"
#include "engine/significance.h"
#include "model/condition_date.h"
#include "model/condition_value.h"
#include "model/conjunction.h"
#include "tests/engine/engine_test_support.h"

using namespace qrtest;

namespace {

// Each rule of the container on a line: its type, cases, valid flag, the value codes of its If and Then
// parts and its deviation entries.
std::string DescribeRules(const CQrQualityLawContainer& container) {
    std::string text;
    for (int i = 0; i < container.GetRuleCount(); ++i) {
        const CQrQualityLaw& rule = *container.GetRule(i);
        std::vector<uint16_t> words;
        rule.GetIfCondition()->AppendValueCode(words);
        rule.GetThenCondition()->AppendValueCode(words);
        text += std::to_string(rule.GetType()) + ":" + std::to_string(rule.caseCount) + ":" +
                std::to_string(rule.valid) + ":";
        for (uint16_t w : words) text += std::to_string(w) + ",";
        for (const CDeviationValue& d : rule.GetDeviations().GetEntries())
            text += std::to_string(d.value) + "/" + std::to_string(d.level) + "/" +
                    std::to_string(d.records.size()) + ";";
        text += "\n";
    }
    return text;
}

// Two fields A (a1 = 1, a2 = 2) and B (b1 = 1, b2 = 2, b3 = 3), 200 records: a1 with b1 96, b2 3, b3 1;
// a2 with b1 20, b2 1, b3 79.
class FixtureF : public ::testing::Test {
protected:
    void SetUp() override {
        A = table.AddField("A", {"a1", "a2"});
        B = table.AddField("B", {"b1", "b2", "b3"});
        std::vector<std::vector<uint16_t>> rows;
        CategoricalTable::Repeat(rows, {1, 1}, 96);
        CategoricalTable::Repeat(rows, {1, 2}, 3);
        CategoricalTable::Repeat(rows, {1, 3}, 1);
        CategoricalTable::Repeat(rows, {2, 1}, 20);
        CategoricalTable::Repeat(rows, {2, 2}, 1);
        CategoricalTable::Repeat(rows, {2, 3}, 79);
        table.SetRecords(rows);
    }

    CategoricalTable table;
    int A = 0, B = 0;
};

TEST_F(FixtureF, MakesExactlyTheTwoRulesWithTheirCountsAndStatistics) {
    const auto container = table.Run(1);
    const auto rules = CategoricalTable::IfThenRules(*container);
    ASSERT_EQ(rules.size(), 2u);
    CQrQualityLaw* r1 = CategoricalTable::FindRule(*container, A, 1, B, 1);
    CQrQualityLaw* r2 = CategoricalTable::FindRule(*container, B, 3, A, 2);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_DOUBLE_EQ(r1->accLevel, 0.96);
    EXPECT_EQ(r1->caseCount, 96u);
    EXPECT_DOUBLE_EQ(r2->accLevel, 79.0 / 80);
    EXPECT_EQ(r2->caseCount, 79u);
    // Error probabilities: the hypergeometric tails (96, 100, 116, 200) and (79, 80, 100, 200).
    EXPECT_NEAR(r1->GetErrorProbability(), HypergeometricTail(96, 100, 116, 200), 1e-40);
    EXPECT_LT(r1->GetErrorProbability(), 1e-30);
    EXPECT_GT(r1->GetErrorProbability(), 1e-32);
    EXPECT_LT(r2->GetErrorProbability(), 1e-33);
    // Single-field rules: "A is a1 or a2" holds in all records; B's two large values miss 198.
    ASSERT_GE(container->GetRuleCount(), 3);
    EXPECT_EQ(container->GetRule(0)->GetType(), CQrQualityMonoLaw::kType);
    EXPECT_EQ(container->GetRuleCount(), 3);
}

TEST_F(FixtureF, DeviationCandidatesAndRecordsWithAndWithoutTheFalseAlarmFilter) {
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter);
        table.context.kinds.filterFalseAlarms = filter != 0;
        const auto container = table.Run(1);
        CQrQualityLaw* r1 = CategoricalTable::FindRule(*container, A, 1, B, 1);
        CQrQualityLaw* r2 = CategoricalTable::FindRule(*container, B, 3, A, 2);
        ASSERT_NE(r1, nullptr);
        ASSERT_NE(r2, nullptr);
        const CQrNewDeviationList& list = r1->GetDeviations();
        if (filter == 0) {
            // b2: Qv = 200/394 >= 0, the fallback (1.1 - 3/20) x 0.01 + 0.6; b3: L = 1.0078 capped to 1.
            ASSERT_EQ(list.GetSize(), 2);
            EXPECT_EQ(list[0].value, 2);
            EXPECT_NEAR(list[0].level, 0.6095, 1e-12);
            EXPECT_EQ(list[0].records, (std::vector<uint32_t>{97, 98, 99}));
            EXPECT_EQ(list[1].value, 3);
            EXPECT_EQ(list[1].level, 1.0);
            EXPECT_EQ(list[1].records, std::vector<uint32_t>{100});
        } else {
            ASSERT_EQ(list.GetSize(), 1);
            EXPECT_EQ(list[0].value, 3);
            EXPECT_EQ(list[0].level, 1.0);
            EXPECT_EQ(list[0].records, std::vector<uint32_t>{100});
        }
        // A two-valued Then field: Qv = -Q1, so the level is 1.
        ASSERT_EQ(r2->GetDeviations().GetSize(), 1);
        EXPECT_EQ(r2->GetDeviations()[0].value, 1);
        EXPECT_EQ(r2->GetDeviations()[0].level, 1.0);
        EXPECT_EQ(r2->GetDeviations()[0].records, std::vector<uint32_t>{100});
        // Deviations clear the if-and-only-if flag; R1 has deviations either way.
        EXPECT_EQ(r1->GetExceptionCount(), filter == 0 ? 4u : 1u);
    }
}

TEST_F(FixtureF, SeedsTheConjunctionsOfTheFrequentCells) {
    auto container = std::make_unique<CQrQualityLawContainer>(table.context);
    EXPECT_EQ(container->SearchStep(1), 1);  // makes the one fields table
    ASSERT_EQ(container->GetTables().GetSize(), 1);
    CQrTableCounter counter(container->GetTables(), table.context);
    ASSERT_EQ(counter.Count(table.records, 1, table.Source()), 1);
    const CQrTable& counts = *container->GetTables().GetAt(0);
    EXPECT_EQ(counts.GetRowSum(1), 100u);
    EXPECT_EQ(counts.GetColumnSum(1), 116u);
    EXPECT_EQ(counts.GetCount(2, 3), 79u);
    EXPECT_EQ(container->SearchStep(2), 1);
    // a1 b1, a2 b1 and a2 b3 (a2 b2 has 1 < 20 cases).
    ASSERT_NE(container->GetConjunctionStore(), nullptr);
    EXPECT_EQ(container->GetConjunctionStore()->GetSize(), 3);
    EXPECT_TRUE(container->IsSearchOpen());

    // With at most one condition in a rule nothing is seeded and the search ends after the field pairs.
    table.context.maxConditions = 1;
    auto single = std::make_unique<CQrQualityLawContainer>(table.context);
    single->SearchStep(1);
    CQrTableCounter again(single->GetTables(), table.context);
    again.Count(table.records, 1, table.Source());
    single->SearchStep(2);
    EXPECT_EQ(single->GetConjunctionStore()->GetSize(), 0);
    EXPECT_FALSE(single->IsSearchOpen());
}

TEST_F(FixtureF, DeviationLevelOfAGroup) {
    table.context.kinds.filterFalseAlarms = false;
    const auto container = table.Run(1);
    CQrQualityLaw* r1 = CategoricalTable::FindRule(*container, A, 1, B, 1);
    ASSERT_NE(r1, nullptr);
    const int before = r1->GetDeviations().GetSize();
    // I = 100, G = 200, H = 116.
    EXPECT_NEAR(r1->GetDeviationLevel(10, 1, 200, 7), 0.915907, 1e-6);  // Q2 = -800/982
    ASSERT_EQ(r1->GetDeviations().GetSize(), before + 1);
    EXPECT_EQ(r1->GetDeviations()[before].value, -1);
    EXPECT_EQ(r1->GetDeviations()[before].records, std::vector<uint32_t>{7});
    EXPECT_NEAR(r1->GetDeviationLevel(4, 1, 200, 8), 0.759150, 1e-6);
    EXPECT_EQ(r1->GetDeviationLevel(10, 5, 200, 9), 0.0);  // Q2 = 0
    EXPECT_EQ(r1->GetDeviationLevel(2, 2, 200, 9), 0.0);   // Q2 = 1
    EXPECT_EQ(r1->GetDeviationLevel(0, 0, 200, 9), 0.0);   // a zero denominator counts as Q2 >= 0
    // G - I - a + b below 0 counts as no records (a wrapped unsigned difference would give Q2 near +1 and
    // hide the group): Q2 = -1, the level 1.
    EXPECT_EQ(r1->GetDeviationLevel(150, 10, 200, 9), 1.0);
    EXPECT_EQ(r1->GetDeviations().GetSize(), before + 3);
}

TEST_F(FixtureF, RuleTextOnANumberingTarget) {
    const auto container = table.Run(1);
    CQrQualityLaw* r1 = CategoricalTable::FindRule(*container, A, 1, B, 1);
    ASSERT_NE(r1, nullptr);
    const std::string text =
        PlainText([&](CQrPrintInfo& target) { EXPECT_EQ(r1->PrintRule(target), "QualityLaw"); });
    const std::string ifText =
        PlainText([&](CQrPrintInfo& target) { r1->GetIfCondition()->WriteText(target); });
    const std::string thenText =
        PlainText([&](CQrPrintInfo& target) { r1->GetThenCondition()->WriteText(target); });
    EXPECT_EQ(text,
              "\r\n1)\tIf " + ifText + "\r\n\tThen\r\n\t" + thenText +
                  "\r\n\tRule's probability: 0.960\r\n\tThe rule exists in 96 records.\r\n\tSignificance "
                  "Level:  Error probability is almost 0\r\n");
}

TEST_F(FixtureF, SameRulesForAnyWorkerCount) {
    const std::string one = DescribeRules(*table.Run(1));
    EXPECT_EQ(DescribeRules(*table.Run(2)), one);
    EXPECT_EQ(DescribeRules(*table.Run(4)), one);
}

// The cells of a wide step are scanned on the workers before the rules are made on one thread: three
// fields of 600 values (over a million cells in one step), B following A mostly, make the same rules in the
// same order, and seed the same conjunctions, as when one worker scans them.
TEST(IfThenSearch, WideStepsScannedOnTheWorkersMakeTheRulesOfOneWorker) {
    CategoricalTable table;
    std::vector<std::string> values;
    for (int v = 0; v < 600; ++v) values.push_back("v" + std::to_string(v));
    for (const char* name : {"A", "B", "C"}) table.AddField(name, values);
    table.context.minCases = 4;
    table.context.probability = 0.8;
    std::vector<std::vector<uint16_t>> rows;
    for (int r = 0; r < 6000; ++r) {
        const auto a = static_cast<uint16_t>(1 + r % 600);
        const auto b = static_cast<uint16_t>(r % 29 == 0 ? 1 + (a + 6) % 600 : a);
        const auto c = static_cast<uint16_t>(1 + (r * 7 + r / 600) % 600);
        rows.push_back({a, b, c});
    }
    table.SetRecords(rows);
    auto rulesWith = [&](unsigned workers) {
        QrRunSettings settings;
        settings.workers = workers;
        CQrRunSettingsScope scope(settings);
        const auto container = table.Run(static_cast<int>(workers));
        // Every value of A has its rule on B (its cell is one of the few with cases enough).
        int found = 0;
        for (int a = 1; a <= 600; ++a) found += CategoricalTable::FindRule(*container, 0, a, 1, a) != nullptr;
        EXPECT_EQ(found, 600) << workers << " workers";
        return DescribeRules(*container);
    };
    const std::string one = rulesWith(1);
    EXPECT_EQ(rulesWith(4), one);
}

// Each new rule is checked against the rules sharing a condition with it, and the first of them whose
// comparison drops one of the two decides. With the comparisons shared out among threads from the first
// rule on, a few rules at a time, every search and pruning keeps the same rules in the same places as the
// walk on one thread: five fields of three values, one following another mostly, rules of up to three
// conditions, many of them narrower forms of others. Comparing with every rule that shares a condition
// (not only those whose keys may decide) keeps the same rules too.
TEST(IfThenSearch, RulesCheckedOnSeveralThreadsAreTheRulesOfTheWalk) {
    CategoricalTable table;
    for (const char* name : {"A", "B", "C", "D", "E"}) table.AddField(name, {"v1", "v2", "v3"});
    table.context.minCases = 8;
    table.context.probability = 0.8;
    table.context.maxConditions = 3;
    std::vector<std::vector<uint16_t>> rows;
    for (uint16_t r = 0; r < 600; ++r) {
        const auto a = static_cast<uint16_t>(1 + r % 3), b = static_cast<uint16_t>(1 + r / 3 % 3);
        const auto c = static_cast<uint16_t>(r % 17 == 0 ? 1 + (a + 1) % 3 : a);  // C follows A mostly
        const auto d = static_cast<uint16_t>(r % 23 == 0 ? 1 : 1 + (a + b) % 3);  // D follows A and B
        const auto e = static_cast<uint16_t>(1 + r / 9 % 3);
        rows.push_back({a, b, c, d, e});
    }
    table.SetRecords(rows);
    const std::string walked = DescribeRules(*table.Run(1));
    QrRunSettings settings;
    settings.workers = 4;
    CQrRunSettingsScope scope(settings);
    for (const size_t chunk : {1, 3, 64}) {
        table.sharedWalk = {0, chunk};
        EXPECT_EQ(DescribeRules(*table.Run(1)), walked) << "chunk " << chunk;
    }
    // Compared with every rule sharing a condition, not only those the rule keys let through: the same.
    for (const size_t from : {size_t{0}, size_t{1} << 30}) {
        table.sharedWalk = {from, 3, true};
        EXPECT_EQ(DescribeRules(*table.Run(1)), walked) << "every rule from " << from;
    }
    EXPECT_GT(std::count(walked.begin(), walked.end(), '\n'), 40);
}

// The check of a new rule compares it only with the rules whose keys say the comparison may decide. Over
// rules made of conditions of every kind (values, value parts, intervals, date parts) as single-field,
// if-then and if-and-only-if rules, a pair the keys leave out never compares as more or less general, and
// the keys keep pairs whose Then conditions differ but include one another (a value part and its value).
TEST(IfThenSearch, RulesTheKeysLeaveOutAreNeverMoreOrLessGeneral) {
    EveryKindFields table;
    table.Read();
    const CQrQualityHashedField &city = table.city, &kind = table.kind;
    const CQrQuantityField& amount = table.amount;

    std::vector<CQrConditionPtr> thens;
    for (const CQrField* field : {static_cast<const CQrField*>(&city), static_cast<const CQrField*>(&amount),
                                  static_cast<const CQrField*>(&table.when)})
        for (int i = 0; i < field->GetConditions().GetSize(); ++i)
            thens.push_back(field->GetConditions().GetAt(i));
    const CQrConditionPtr a = kind.GetConditions().GetAt(1), b = kind.GetConditions().GetAt(2);
    const std::vector<CQrConditionPtr> ifs = {
        a, b, city.GetConditions().GetAt(1), QrConjunctionFromParts({a, amount.GetConditions().GetAt(1)}),
        QrConjunctionFromParts({city.GetConditions().GetAt(1), a})};
    const CQrConditionPtr root(new CQrYesCondition());
    std::vector<std::unique_ptr<CQrQualityLaw>> rules;
    for (const CQrConditionPtr& then : thens) {
        rules.push_back(std::make_unique<CQrQualityMonoLaw>(root, then, 0.9995, 9));
        for (const CQrConditionPtr& ifPart : ifs)
            for (const int ifAndOnlyIf : {0, 1})
                rules.push_back(std::make_unique<CQrQualityLaw>(ifPart, then, 0.9, 8, ifAndOnlyIf));
    }
    std::array<int, 4> kinds{};
    for (const CQrConditionPtr& then : thens)
        ++kinds[dynamic_cast<const CQrDateCondition*>(then.get())
                    ? 3
                    : static_cast<size_t>(static_cast<const CQrSingleCondition&>(*then).GetKindCode() - 1)];
    EXPECT_GT(kinds[0] * kinds[1] * kinds[2] * kinds[3], 0);  // values, value parts, intervals, date parts

    int leftOut = 0, keptAcrossThens = 0;
    for (const auto& x : rules)
        for (const auto& y : rules) {
            const int g = x->GetType() == CQrQualityMonoLaw::kType
                              ? static_cast<const CQrQualityMonoLaw&>(*x).CompareGenerality(*y)
                              : x->CompareGenerality(*y);
            if (!CQrQualityLawContainer::MayDecide(CQrQualityLawContainer::KeyOf(*x),
                                                   CQrQualityLawContainer::KeyOf(*y))) {
                ++leftOut;
                EXPECT_EQ(g, 0) << x->GetThenCondition()->GetValueCode() << " / "
                                << y->GetThenCondition()->GetValueCode();
            } else if (g != 0 && x->GetThenCondition().get() != y->GetThenCondition().get()) {
                ++keptAcrossThens;
            }
        }
    EXPECT_GT(leftOut, 0);
    EXPECT_GT(keptAcrossThens, 0);
}

// A rule that takes the place of a narrower one is read with its own If fields wherever its number stood
// in a condition's list, not with those of the rule it replaced. "If A=a1 and B=b1 Then T=t1" (0.8) is
// replaced by the wider "If A=a1 Then T=t1" (0.9); then "If A=a1 and C=c1 Then T=t1" (0.9) is redundant
// beside it. The walk must reach the replacing rule at the replaced rule's place in the Then condition's
// list: read with the replaced rule's fields (A, B do not nest with A, C) it would pass it over and first
// meet "If A=a1 and B=b1 and C=c1 Then T=t1" (0.9, made before), which the new rule would replace.
TEST(IfThenSearch, ARuleInThePlaceOfAnotherIsReadWithItsOwnIfFields) {
    CategoricalTable table;
    for (const char* name : {"A", "B", "C", "T"}) table.AddField(name, {"v1", "v2"});
    std::vector<std::vector<uint16_t>> rows;
    CategoricalTable::Repeat(rows, {1, 1, 1, 1}, 20);
    CategoricalTable::Repeat(rows, {2, 2, 2, 2}, 20);
    table.SetRecords(rows);
    auto first = [&](int f) { return table.fields[static_cast<size_t>(f)]->GetConditions().GetAt(1); };
    const CQrConditionPtr a1 = first(0), b1 = first(1), c1 = first(2), t1 = first(3);
    CQrQualityLawContainer container(table.context, {});
    const int narrow = CreateIfThenRule(container, 0.8, 20, QrConjunctionFromParts({a1, b1}), t1, 0, true);
    ASSERT_GE(narrow, 0);
    const int narrowest =
        CreateIfThenRule(container, 0.9, 20, QrConjunctionFromParts({a1, b1, c1}), t1, 0, true);
    ASSERT_GE(narrowest, 0);
    ASSERT_NE(narrowest, narrow);
    EXPECT_EQ(CreateIfThenRule(container, 0.9, 20, a1, t1, 0, true), narrow);  // takes its place
    EXPECT_EQ(CreateIfThenRule(container, 0.9, 20, QrConjunctionFromParts({a1, c1}), t1, 0, true), -1);
    EXPECT_TRUE(container.GetRule(narrow)->GetIfCondition()->IsSingle());
    EXPECT_EQ(container.GetRule(narrowest)->GetIfCondition()->GetCount(), 3);
}

// X, Y and Z = X xor Y, 25 records of each (X, Y): no field pair makes a rule, every frequent cell is
// seeded, and each two-condition conjunction predicts the third field exactly.
TEST(IfThenSearch, ExclusiveOrNeedsTwoConditionIfParts) {
    CategoricalTable table;
    table.AddField("X", {"x0", "x1"});
    table.AddField("Y", {"y0", "y1"});
    table.AddField("Z", {"z0", "z1"});
    std::vector<std::vector<uint16_t>> rows;
    for (uint16_t x = 1; x <= 2; ++x)
        for (uint16_t y = 1; y <= 2; ++y)
            CategoricalTable::Repeat(rows, {x, y, static_cast<uint16_t>(x == y ? 1 : 2)}, 25);
    table.SetRecords(rows);
    for (int workers : {1, 2, 4}) {
        SCOPED_TRACE(workers);
        const auto container = table.Run(workers);
        const auto rules = CategoricalTable::IfThenRules(*container);
        ASSERT_EQ(rules.size(), 12u);
        for (const CQrQualityLaw* rule : rules) {
            const CQrCondition& ifPart = *rule->GetIfCondition();
            ASSERT_EQ(ifPart.GetCount(), 2);
            EXPECT_EQ(rule->accLevel, 1.0);
            EXPECT_EQ(rule->caseCount, 25u);
            EXPECT_EQ(rule->GetIfAndOnlyIf(), 0);  // the Then value holds 50 records
            EXPECT_TRUE(rule->GetDeviations().IsEmpty());
            // The Then value is the exclusive or of the two If values.
            const int a = ifPart.GetPart(0)->GetValueCode(), b = ifPart.GetPart(1)->GetValueCode();
            EXPECT_EQ(rule->GetThenCondition()->GetValueCode(), a == b ? 1 : 2);
            EXPECT_NE(rule->GetThenCondition()->GetField(), ifPart.GetPart(0)->GetField());
            EXPECT_NE(rule->GetThenCondition()->GetField(), ifPart.GetPart(1)->GetField());
        }
    }
}

// 1,000 records of P (p1, p2) and Q (q1, q2, q3): p1 with q1 490, q2 6, q3 4; p2 with q1 20, q2 240,
// q3 240. "If P is p1 Then Q is q1" holds with 0.98.
TEST(IfThenSearch, ThousandRecordsWithA098Rule) {
    CategoricalTable table;
    const int P = table.AddField("P", {"p1", "p2"});
    const int Q = table.AddField("Q", {"q1", "q2", "q3"});
    std::vector<std::vector<uint16_t>> rows;
    CategoricalTable::Repeat(rows, {1, 1}, 490);
    CategoricalTable::Repeat(rows, {1, 2}, 6);
    CategoricalTable::Repeat(rows, {1, 3}, 4);
    CategoricalTable::Repeat(rows, {2, 1}, 20);
    CategoricalTable::Repeat(rows, {2, 2}, 240);
    CategoricalTable::Repeat(rows, {2, 3}, 240);
    table.SetRecords(rows);
    const auto container = table.Run(2);
    CQrQualityLaw* rule = CategoricalTable::FindRule(*container, P, 1, Q, 1);
    ASSERT_NE(rule, nullptr);
    EXPECT_DOUBLE_EQ(rule->accLevel, 0.98);
    EXPECT_EQ(rule->caseCount, 490u);
    // Q1 = 235000/235400; q2: Qv = -117000/120120, q3: Qv = -118000/120080; L = 0.5 - 0.5 Qv / Q1.
    const CQrNewDeviationList& list = rule->GetDeviations();
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[0].value, 2);
    EXPECT_NEAR(list[0].level, 0.9878419, 1e-7);
    EXPECT_EQ(list[0].records.size(), 6u);
    EXPECT_EQ(list[0].records.front(), 491u);
    EXPECT_EQ(list[1].value, 3);
    EXPECT_NEAR(list[1].level, 0.9921754, 1e-7);
    EXPECT_EQ(list[1].records, (std::vector<uint32_t>{497, 498, 499, 500}));
    // The converse directions: q1 -> p1 with 490/510, q2 -> p2 with 240/246, q3 -> p2 with 240/244.
    ASSERT_NE(CategoricalTable::FindRule(*container, Q, 1, P, 1), nullptr);
    ASSERT_NE(CategoricalTable::FindRule(*container, Q, 2, P, 2), nullptr);
    ASSERT_NE(CategoricalTable::FindRule(*container, Q, 3, P, 2), nullptr);
    EXPECT_EQ(CategoricalTable::IfThenRules(*container).size(), 4u);
}

TEST(IfThenSearch, ExactTwoWayRuleIsOneIfAndOnlyIfRule) {
    CategoricalTable table;
    table.MakeTwoWay();
    const auto container = table.Run(1);
    const auto rules = CategoricalTable::IfThenRules(*container);
    // a1 <-> b1 and a2 <-> b2, each once.
    ASSERT_EQ(rules.size(), 2u);
    for (const CQrQualityLaw* rule : rules) {
        EXPECT_EQ(rule->GetIfAndOnlyIf(), 1);
        EXPECT_EQ(rule->accLevel, 1.0);
        EXPECT_TRUE(rule->GetDeviations().IsEmpty());
    }
    const std::string text = PlainText([&](CQrPrintInfo& target) { rules[0]->PrintRule(target); });
    EXPECT_NE(text.find("\r\n\t if and only if \r\n\t"), std::string::npos);
    EXPECT_EQ(text.find("Rule's probability"), std::string::npos);
}

TEST(IfThenSearch, RuleModeTwoPrunesRulesWithDeviationEntries) {
    CategoricalTable table;
    table.AddField("P", {"p1", "p2"});
    table.AddField("Q", {"q1", "q2", "q3"});
    std::vector<std::vector<uint16_t>> rows;
    CategoricalTable::Repeat(rows, {1, 1}, 490);
    CategoricalTable::Repeat(rows, {1, 2}, 10);
    CategoricalTable::Repeat(rows, {2, 2}, 250);
    CategoricalTable::Repeat(rows, {2, 3}, 250);
    table.SetRecords(rows);
    CQrIfThenSettings settings;
    settings.ruleMode = 2;
    const auto container = table.Run(1, settings);
    for (const CQrQualityLaw* rule : CategoricalTable::IfThenRules(*container))
        EXPECT_TRUE(rule->GetDeviations().IsEmpty());
    // q1 -> p1 (490/490) and q3 -> p2 stay; p1 -> q1 (0.98, with q2 deviating) is gone.
    EXPECT_EQ(CategoricalTable::FindRule(*container, 0, 1, 1, 1), nullptr);
    EXPECT_NE(CategoricalTable::FindRule(*container, 1, 1, 0, 1), nullptr);
}

TEST(IfThenSearch, SubsumedRulesWithinTheProbabilitySlack) {
    CQrConditionPtr a(new CQrYesCondition()), b(new CQrYesCondition());
    struct Case {
        double stronger, weaker;
        bool dropped;
    } cases[] = {{0.90, 0.905, true}, {0.90, 0.915, false}, {1.0, 0.99, true}, {0.99, 1.0, false}};
    for (const Case& c : cases) {
        CQrQualityLaw stronger(a, b, c.stronger, 30, 0), weaker(a, b, c.weaker, 30, 0);
        CQrQualityLawContainer::DropSubsumedRule(stronger, weaker);
        EXPECT_EQ(weaker.valid == 0, c.dropped) << c.stronger << " " << c.weaker;
        EXPECT_EQ(stronger.valid, 1);
    }
}

// A one-value single-field rule that holds almost always makes the rules with that value as If part
// redundant: A is a1 in 1999 of 2000 records (0.9995), in 998 of 1000 (0.998) it does not.
TEST(IfThenSearch, AlmostCertainSingleFieldRuleMakesIfRulesOfItsValueRedundant) {
    for (const auto& [a1, a2, redundant] : {std::tuple{1999, 1, true}, std::tuple{998, 2, false}}) {
        CategoricalTable table;
        table.context.probability = 0.9;
        table.context.minCases = 1;
        const int A = table.AddField("A", {"a1", "a2"});
        const int B = table.AddField("B", {"b1", "b2"});
        std::vector<std::vector<uint16_t>> rows;
        // B splits evenly; with a1 it is b1 in 95 % of the records.
        const int b1 = a1 * 95 / 100;
        CategoricalTable::Repeat(rows, {1, 1}, b1);
        CategoricalTable::Repeat(rows, {1, 2}, a1 - b1);
        CategoricalTable::Repeat(rows, {2, 2}, a2);
        table.SetRecords(rows);
        const auto container = table.Run(1);
        ASSERT_EQ(container->GetRule(0)->GetType(), CQrQualityMonoLaw::kType);
        EXPECT_EQ(CategoricalTable::FindRule(*container, A, 1, B, 1) == nullptr, redundant) << a1;
    }
}

}  // namespace

namespace {

std::vector<uint8_t> StoreRule(CQrQualityLaw& rule) {
    return StorePiece([&](CArchive& ar) { rule.SerializeRule(ar); });
}

TEST_F(FixtureF, DocumentPieceOfTheRuleAndItsStatisticsReadBack) {
    for (int filter : {0, 1}) {
        table.context.kinds.filterFalseAlarms = filter != 0;
        const auto container = table.Run(1);
        CQrQualityLaw* r1 = CategoricalTable::FindRule(*container, A, 1, B, 1);
        ASSERT_NE(r1, nullptr);
        const std::vector<uint8_t> bytes = StoreRule(*r1);
        // Type 5, If (1: field 0 code 1), Then (1: field 1 code 1), 0.96, 96 cases, no iff flag, the error
        // probability, no value ranges, then the deviation list.
        ASSERT_EQ(bytes.size(), filter == 0 ? 80u : 56u);
        const std::vector<uint8_t> head{5, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
        EXPECT_EQ(bytes[22], 0x60);  // 96
        // The results reader reads the first items itself; the rule reads the rest.
        const size_t rest = 2 + 6 + 6 + 8 + 4 + 2;
        CMemoryArchiveStream stream(std::vector<uint8_t>(bytes.begin() + rest, bytes.end()));
        CArchive ar(stream, CArchive::load);
        CQrQualityLaw loaded(r1->GetIfCondition(), r1->GetThenCondition(), 0.96, 96, 0);
        loaded.SerializeRule(ar);
        EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        EXPECT_EQ(loaded.GetErrorProbability(), r1->GetErrorProbability());
        ASSERT_EQ(loaded.GetDeviations().GetSize(), r1->GetDeviations().GetSize());
        EXPECT_EQ(loaded.GetDeviations()[0].records, r1->GetDeviations()[0].records);
    }
    // A single-field rule's piece starts with the word 48 and carries no significance line.
    const auto container = table.Run(1);
    CQrQualityMonoLaw& mono = static_cast<CQrQualityMonoLaw&>(*container->GetRule(0));
    const std::vector<uint8_t> bytes = StoreRule(mono);
    ASSERT_EQ(bytes.size(), 2u + 8 + 2 + 2);
    EXPECT_EQ(bytes[0], 48);
    EXPECT_EQ(PlainText([&](CQrPrintInfo& target) { mono.PrintRule(target); }).find("Significance"),
              std::string::npos);
}

}  // namespace

namespace {

// B is b1 in 96 % of the records with either value of A: "If A is a1 Then B is b1" holds without any
// association (Q1 = 0). Its candidates take the fallback level instead of a level capped to 1 from a
// division by 0, and it grades no group. (Value conditions come from "LinearB" here, so that no
// single-field rule "B is b1" makes the rule redundant.)
TEST(IfThenSearch, RuleWithoutAssociationGradesNothing) {
    CategoricalTable table;
    table.context.kinds.simple = false;
    table.context.kinds.linear = true;
    const int A = table.AddField("A", {"a1", "a2"});
    const int B = table.AddField("B", {"b1", "b2", "b3"});
    std::vector<std::vector<uint16_t>> rows;
    CategoricalTable::Repeat(rows, {1, 1}, 96);
    CategoricalTable::Repeat(rows, {1, 2}, 2);
    CategoricalTable::Repeat(rows, {1, 3}, 2);
    CategoricalTable::Repeat(rows, {2, 1}, 96);
    CategoricalTable::Repeat(rows, {2, 3}, 4);
    table.SetRecords(rows);
    table.context.kinds.filterFalseAlarms = false;
    const auto container = table.Run(1);
    CQrQualityLaw* rule = CategoricalTable::FindRule(*container, A, 1, B, 1);
    ASSERT_NE(rule, nullptr);
    const CQrNewDeviationList& list = rule->GetDeviations();
    ASSERT_EQ(list.GetSize(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(list[i].level, (1.1 - 2.0 / 20) * 0.01 + 0.6, 1e-12) << i;
    EXPECT_EQ(rule->GetDeviationLevel(10, 1, 200, 5), 0.0);
    EXPECT_EQ(list.GetSize(), 2);  // nothing recorded

    // With the false-alarm filter on the candidates get no entries at all.
    table.context.kinds.filterFalseAlarms = true;
    const auto filtered = table.Run(1);
    EXPECT_TRUE(CategoricalTable::FindRule(*filtered, A, 1, B, 1)->GetDeviations().IsEmpty());
}

// A container at its capacity refuses new rules: they get no deviation entries and the search closes.
TEST_F(FixtureF, FullContainerRefusesRules) {
    auto container = std::make_unique<CQrQualityLawContainer>(table.context);
    ASSERT_EQ(container->GetRuleCount(), 1);  // the single-field rule of A
    container->capacity = 1;
    container->SearchStep(1);
    CQrTableCounter counter(container->GetTables(), table.context);
    counter.Count(table.records, 1, table.Source());
    container->SearchStep(2);
    EXPECT_EQ(container->GetRuleCount(), 1);
    EXPECT_FALSE(container->IsSearchOpen());
}

}  // namespace
