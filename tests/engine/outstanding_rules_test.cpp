// Outstanding rules: the pattern of a field pair, the groups the search makes and their report texts.
#include "engine/outstanding_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/engine/results_run_support.h"

namespace qrtest {
namespace {

// The pattern table on its own: registrations of (interval a, value b, weight) for one pair, then the
// answer for an interval.
TEST(OutstandingPattern, RegistrationsShapeThePatternAndTheAnswers) {
    struct Reg {
        int32_t a, b, weight;
    };
    struct Case {
        const char* name;
        std::vector<Reg> regs;
        int32_t askA;
        int expected;
        uint16_t state;
    };
    const Case cases[] = {
        {"a lone rule with a heavy far side", {{10, 1, 3}}, 10, 1, 1},
        {"a lone rule with a light far side", {{10, 1, 2}}, 10, 0, 1},
        {"a repeated rule changes nothing", {{10, 1, 3}, {12, 1, 3}}, 10, 1, 1},
        {"near rules raise the state", {{10, 1, 3}, {11, 2, 3}, {9, 3, 3}}, 10, 0, 3},
        {"the rule of the second region of a strong norm",
         {{10, 1, 3}, {11, 2, 3}, {9, 3, 3}, {10, 4, 3}, {40, 7, 3}},
         40,
         1,
         4},
        {"the second region of a weak norm", {{10, 1, 3}, {11, 2, 3}, {40, 7, 3}}, 40, 0, 2},
        {"a third region spoils the pattern", {{10, 1, 3}, {40, 7, 3}, {25, 8, 3}}, 25, 0, 0},
        {"a second rule in the second region spoils a strong norm",
         {{10, 1, 3}, {11, 2, 3}, {9, 3, 3}, {10, 4, 3}, {40, 7, 3}, {41, 8, 3}},
         40,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQrValueDependencyTable table;
        for (const Reg& r : c.regs) table.AddRuleWithValues(5, 2, r.a, r.b, r.weight);
        CQrNormPattern* pattern = nullptr;
        EXPECT_EQ(table.FindRule(5, 2, c.askA, &pattern), c.expected);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->state, c.state);
        EXPECT_EQ(table.FindRule(5, 3, c.askA, &pattern), 0);
        EXPECT_EQ(pattern, nullptr);
    }
}

// City and Income: with `norm`, cities c1 to c6 earn 100 and c7 earns 500; without, only c7 has a region. The
// other records spread over 0 to 600 among thirteen further cities.
std::string OutstandingTable(bool norm) {
    std::ostringstream out;
    out << "City,Income\n";
    for (int k = 1; norm && k <= 6; ++k)
        for (int i = 0; i < 40; ++i) out << "c" << k << ",100\n";
    for (int i = 0; i < 40; ++i) out << "c7,500\n";
    for (int i = 0; i < 2000; ++i) out << "n" << i % 13 << "," << (i * 37) % 600 << "\n";
    return out.str();
}

class OutstandingRulesTest : public ResultsRunFixture {
protected:
    // Runs over the table and searches its outstanding rules.
    void Search(bool norm) {
        const std::string path = (m_dir / "income.txt").string();
        std::ofstream(path) << OutstandingTable(norm);
        std::string error;
        ASSERT_TRUE(ReadGeneratedTable(path, pairs, error)) << error;
        pairs.Thresholds().minCases = 20;
        pairs.Thresholds().probability = 0.95;
        run = std::make_unique<CQrAlgorythm>(&pairs);
        ASSERT_EQ(run->Run(), 1);
        container = dynamic_cast<CQrQualityLawContainer*>(run->GetIfThenContainer());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(QrFindOutstandingRules(*container, pairs, table), 1);
        EXPECT_EQ(table.active, 0);
    }

    // The position of "If City is <value> Then Income ...".
    int RuleOf(const std::string& value) const {
        for (int i = 0; i < container->GetRuleCount(); ++i) {
            const CQrQualityLaw& rule = *container->GetRule(i);
            std::string text;
            if (rule.GetIfCondition()->GetCount() == 1 && rule.GetIfCondition()->GetValueText(text) >= 0 &&
                text == value)
                return i;
        }
        return -1;
    }

    std::string Print(const std::function<int(CQrPrintInfo&)>& write, int expected = 1) {
        ResultsPrintContext printContext(pairs);
        CQrPrintToString target(&printContext);
        EXPECT_EQ(write(target), expected);
        return target.GetText();
    }

    CQr2InputResult pairs;
    std::unique_ptr<CQrAlgorythm> run;
    CQrQualityLawContainer* container = nullptr;
    CQrValueDependencyTable table;
};

TEST_F(OutstandingRulesTest, TheRuleAgainstTheNormGetsAGroupWithTheNormRules) {
    Search(true);
    ASSERT_EQ(pairs.OutstandingRules().GetSize(), 1);
    const CDeviatedRuleNumber& group = *pairs.OutstandingRules().GetAt(0);
    EXPECT_EQ(group.GetKind(), 2);
    ASSERT_EQ(group.ruleNumbers.size(), 1u);
    EXPECT_EQ(group.ruleNumbers[0], RuleOf("c7"));
    ASSERT_EQ(group.GetValueCount(), 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(group.GetValue(k), RuleOf("c" + std::to_string(k + 1)));

    const std::string outstanding =
        Print([&](CQrPrintInfo& t) { return QrPrintOutstandingRule(*container, t, group, "1"); });
    EXPECT_EQ(outstanding.substr(0, 25), "\tOutstanding Rule # 1\r\n\r\n");
    EXPECT_NE(outstanding.find("If City is c7"), std::string::npos);

    const std::string norm =
        Print([&](CQrPrintInfo& t) { return QrPrintNormRules(*container, pairs, t, group); });
    EXPECT_EQ(norm.substr(0, 32), "The rule is unexpected since:\r\n\t");
    EXPECT_NE(
        norm.find("There are 6 rules, according to which\r\n\tIf City is not c7\r\n\tThen\r\n\tIncome is "),
        std::string::npos);
    EXPECT_NE(norm.find("The total number of records in these rules is 240 records. ("), std::string::npos);
    EXPECT_NE(norm.find("% of the cases)"), std::string::npos);
    EXPECT_NE(norm.find("values in the City field, each having no less\r\n\t"
                        "than the minimum number of cases of a rule.\r\n"),
              std::string::npos);
    EXPECT_NE(norm.find("The rules representing the norm:\r\n"), std::string::npos);
    EXPECT_NE(norm.find("If City is c6"), std::string::npos);

    // A group naming a rule the container no longer holds stops the printing.
    CDeviatedRuleWithArray stale;
    stale.ruleNumbers = {container->GetRuleCount()};
    stale.values = {0};
    Print([&](CQrPrintInfo& t) { return QrPrintOutstandingRule(*container, t, stale, "2"); }, 0);
    Print([&](CQrPrintInfo& t) { return QrPrintNormRules(*container, pairs, t, stale); }, 0);
}

// The run hands the table its minimum number of cases and the if-then rules' value dependencies: the
// City/Income pair is registered, and the formula container adds nothing.
TEST_F(OutstandingRulesTest, TheRunCollectsTheValueDependenciesOfItsRules) {
    Search(true);
    CQrValueDependencyTable collected;
    run->CollectValueDependencies(collected);
    EXPECT_EQ(collected.minCases, 20u);
    EXPECT_EQ(collected.GetPairCount(), 1);
    EXPECT_EQ(collected.GetPairCount(), table.GetPairCount());
}

TEST_F(OutstandingRulesTest, ARuleWithoutSimilarRulesGetsAnOppositeGroup) {
    Search(false);
    ASSERT_EQ(pairs.OutstandingRules().GetSize(), 1);
    const CDeviatedRuleNumber& group = *pairs.OutstandingRules().GetAt(0);
    EXPECT_EQ(group.GetKind(), 1);
    EXPECT_EQ(group.GetValue(0), -1);
    EXPECT_EQ(group.ruleNumbers, std::vector<int32_t>{RuleOf("c7")});
    const std::string norm =
        Print([&](CQrPrintInfo& t) { return QrPrintNormRules(*container, pairs, t, group); });
    EXPECT_NE(
        norm.find("Found no similar rules that relate between the other values in the City field and the "
                  "Income field."),
        std::string::npos);

    // A new search replaces the groups of the last one.
    EXPECT_EQ(QrFindOutstandingRules(*container, pairs, table), 1);
    EXPECT_EQ(pairs.OutstandingRules().GetSize(), 1);
}

TEST_F(OutstandingRulesTest, RulesBetweenTwoCategoricalFieldsAreNeverOutstanding) {
    auto whole = Run();
    ASSERT_TRUE(whole);
    auto* rules = dynamic_cast<CQrQualityLawContainer*>(whole->GetIfThenContainer());
    ASSERT_NE(rules, nullptr);
    CQrValueDependencyTable off;
    CQrNormPattern* pattern = nullptr;
    // While the search is off every rule passes; during it rules between A and B never do.
    EXPECT_EQ(QrIsOutstanding(*rules->GetRule(rules->GetRuleCount() - 1), off, &pattern), 1);
    EXPECT_EQ(QrFindOutstandingRules(*rules, context, off), 1);
    EXPECT_EQ(context.OutstandingRules().GetSize(), 0);
    off.active = 1;
    for (int i = 0; i < rules->GetRuleCount(); ++i)
        EXPECT_EQ(QrIsOutstanding(*rules->GetRule(i), off, &pattern), 0);
}

}  // namespace
}  // namespace qrtest
