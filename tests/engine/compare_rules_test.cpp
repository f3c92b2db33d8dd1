// Matching the one-condition rules of two files: rules found in both lose their valid flag, a rule found
// in one file only keeps it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/rule_comparison.h"
#include "model/conjunction.h"
#include "tests/engine/engine_test_support.h"

namespace qrtest {
namespace {

// Fields A (a1, a2), B (b1, b2, b3), C (c1, c2), D (d1, d2). A and B hold the same two rules in every
// file (If A is a1 Then B is b1, If B is b3 Then A is a2); with `plantCD` C is c1 only where D is d1
// (If C is c1 Then D is d1, If D is d2 Then C is c2), else C and D are independent.
void FillTable(CategoricalTable& table, bool plantCD) {
    table.AddField("A", {"a1", "a2"});
    table.AddField("B", {"b1", "b2", "b3"});
    table.AddField("C", {"c1", "c2"});
    table.AddField("D", {"d1", "d2"});
    struct Block {
        uint16_t a, b;
        int n;
    };
    const Block blocks[] = {{1, 1, 96}, {1, 2, 3}, {1, 3, 1}, {2, 1, 20}, {2, 2, 1}, {2, 3, 79}};
    std::vector<std::vector<uint16_t>> rows;
    int r = 0;
    for (const Block& block : blocks) {
        for (int i = 0; i < block.n; ++i, ++r) {
            const uint16_t c = static_cast<uint16_t>(r % 2 + 1);
            const uint16_t d = plantCD ? static_cast<uint16_t>(c == 1 ? 1 : (r / 2) % 2 + 1)
                                       : static_cast<uint16_t>((r / 2) % 2 + 1);
            rows.push_back({block.a, block.b, c, d});
        }
    }
    table.SetRecords(rows);
}

bool Involves(const CQrQualityLaw& rule, int field) {
    for (const CQrCondition* c : {rule.GetIfCondition().get(), rule.GetThenCondition().get()})
        if (c && c->GetCount() == 1 && c->GetField()->GetFieldNumber() == field) return true;
    return false;
}

TEST(CompareRules, RulesOfBothFilesLoseTheirValidFlagAndRulesOfOneFileKeepIt) {
    CategoricalTable first, second;
    FillTable(first, true);
    FillTable(second, false);
    CQrIfThenSettings settings;
    settings.compareMode = 2;  // a comparison calculates: no conjunctions
    auto mine = first.Run(1, settings);
    auto theirs = second.Run(1, settings);
    ASSERT_NE(CategoricalTable::FindRule(*mine, 0, 1, 1, 1), nullptr);
    ASSERT_NE(CategoricalTable::FindRule(*mine, 1, 3, 0, 2), nullptr);
    ASSERT_NE(CategoricalTable::FindRule(*mine, 2, 1, 3, 1), nullptr);
    ASSERT_EQ(CategoricalTable::FindRule(*theirs, 2, 1, 3, 1), nullptr);

    EXPECT_EQ(QrCompareWithContainer(*mine, *theirs), 1);
    int planted = 0;
    for (int i = 0; i < mine->GetRuleCount(); ++i) {
        const CQrQualityLaw& rule = *mine->GetRule(i);
        const bool onlyHere =
            rule.GetType() == CQrQualityLaw::kType && (Involves(rule, 2) || Involves(rule, 3));
        if (onlyHere) ++planted;
        EXPECT_EQ(rule.valid, onlyHere ? 1 : 0) << "rule " << i;
    }
    EXPECT_GT(planted, 0);
    EXPECT_EQ(mine->GetValidRuleCount(), planted);
    // The other container is not changed.
    for (int i = 0; i < theirs->GetRuleCount(); ++i) EXPECT_EQ(theirs->GetRule(i)->valid, 1);
}

// Rules made by hand on the fields of two tables.
class RulePairs : public ::testing::Test {
protected:
    void SetUp() override {
        mine.AddField("A", {"x", "w"});
        mine.AddField("B", {"y", "z"});
        mine.SetRecords({{1, 1}, {2, 2}, {1, 1}});
        theirs.AddField("A", {"x", "X"});
        theirs.AddField("B", {"y", "z"});
        theirs.SetRecords({{1, 1}, {2, 2}, {1, 1}});
    }
    static CQrConditionPtr Cond(CategoricalTable& table, int field, int code) {
        return table.fields[static_cast<size_t>(field)]->GetConditions().GetAt(code);
    }
    static std::unique_ptr<CQrQualityLaw> Rule(CQrConditionPtr ifPart, CQrConditionPtr thenPart) {
        return std::make_unique<CQrQualityLaw>(ifPart, thenPart, 0.97, 30, 0);
    }

    CategoricalTable mine, theirs;
};

TEST_F(RulePairs, TheConverseRuleMatchesAndLetterCaseCounts) {
    auto rule = Rule(Cond(mine, 0, 1), Cond(mine, 1, 1));           // If A is x Then B is y
    auto converse = Rule(Cond(theirs, 1, 1), Cond(theirs, 0, 1));   // If B is y Then A is x
    auto upper = Rule(Cond(theirs, 1, 1), Cond(theirs, 0, 2));      // If B is y Then A is X
    auto otherThen = Rule(Cond(theirs, 0, 1), Cond(theirs, 1, 2));  // If A is x Then B is z

    QrCompareRulePair(rule.get(), upper.get());
    EXPECT_EQ(rule->valid, 1);
    QrCompareRulePair(rule.get(), otherThen.get());
    EXPECT_EQ(rule->valid, 1);
    QrCompareRulePair(rule.get(), converse.get());
    EXPECT_EQ(rule->valid, 0);
}

TEST_F(RulePairs, AConjunctionRuleTakesNoPartAndSingleFieldRulesMatchEachOther) {
    CQrConditionPtr both(new CQrMulti2Condition(Cond(mine, 0, 1), Cond(mine, 1, 2)));
    auto conjunction = Rule(both, Cond(mine, 1, 1));
    auto unrelated = Rule(Cond(theirs, 1, 2), Cond(theirs, 0, 2));
    QrCompareRulePair(conjunction.get(), unrelated.get());
    EXPECT_EQ(conjunction->valid, 0);

    CQrConditionPtr always(new CQrYesCondition());
    auto single = Rule(always, Cond(mine, 1, 1));
    auto otherSingle = Rule(always, Cond(theirs, 1, 1));
    auto otherValue = Rule(always, Cond(theirs, 1, 2));
    QrCompareRulePair(single.get(), otherValue.get());
    EXPECT_EQ(single->valid, 1);
    QrCompareRulePair(single.get(), otherSingle.get());
    EXPECT_EQ(single->valid, 0);

    EXPECT_EQ(GetRuleValueOfField(unrelated.get(), theirs.fields[0].get()), 2);
    EXPECT_EQ(GetRuleValueOfField(unrelated.get(), theirs.fields[1].get()), 2);
    EXPECT_EQ(GetRuleValueOfField(single.get(), mine.fields[0].get()), -1);
    EXPECT_EQ(GetRuleValueOfField(nullptr, mine.fields[0].get()), -1);
}

TEST(CompareRules, ObservedRangesOverlapAfterWideningByATenth) {
    struct Case {
        double low2, high2;
        bool similar;
    };
    // Against [10, 20], widened to [9, 22].
    const Case cases[] = {{21, 30, true},  {23, 30, false}, {22, 30, true}, {22.5, 30, false},
                          {-5, 9.1, true}, {-5, 8, false},  {12, 14, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low2);
        EXPECT_EQ(QrRangesSimilar(10, 20, c.low2, c.high2), c.similar);
        EXPECT_EQ(QrRangesSimilar(c.low2, c.high2, 10, 20), c.similar);
    }
}

}  // namespace
}  // namespace qrtest
