// The Outstanding Rules window's models: the order of the groups by measure, kind and field, the kind list,
// the value texts, the number in the rule pane's heading, the index pane's steps and the print range.
#include "reports/outstanding_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/richtext_model.h"
#include "input/deviated_rule_index.h"

namespace {

// One rule as the sorter sees it. Type 5 is an if-then rule, which is the default here, and type 6
// an if-then-not rule.
struct FakeRule {
    int type = 5;
    double probability = 0;
    uint32_t cases = 0;
    double error = 0;
    std::vector<int> ifFields;
};

// Answers from a map that the tests fill directly. A rule number without an entry yields 0 for
// each figure and an empty field list, so a lookup never fails.
class FakeRules : public CQrOutstandingRuleSource {
public:
    int GetRuleType(int32_t rule) const override { return Find(rule) ? Find(rule)->type : 0; }
    double GetProbability(int32_t rule) const override { return Find(rule) ? Find(rule)->probability : 0; }
    uint32_t GetCaseCount(int32_t rule) const override { return Find(rule) ? Find(rule)->cases : 0; }
    double GetErrorProbability(int32_t rule) const override { return Find(rule) ? Find(rule)->error : 0; }
    // The caller's vector is replaced and not extended, so fields left from a rule asked about
    // earlier do not remain in it.
    void GetIfFields(int32_t rule, std::vector<int>& fields) const override {
        fields = Find(rule) ? Find(rule)->ifFields : std::vector<int>{};
    }
    std::map<int32_t, FakeRule> rules;

private:
    const FakeRule* Find(int32_t rule) const {
        const auto it = rules.find(rule);
        return it != rules.end() ? &it->second : nullptr;
    }
};

// The vector is taken by value and moved into a new group, whose ownership then passes to the
// index. Groups are numbered from 0 in the order they are added.
void AddGroup(CDeviatedRuleIndex& groups, std::vector<int32_t> rules) {
    auto group = std::make_unique<CDeviatedRuleNumber>();
    group->ruleNumbers = std::move(rules);
    groups.Add(std::move(group));
}

// g0 (if-then, probabilities 0.9 and 0.7, If fields 4 and 1), g1 (if-then-not, 0.95, If field 1), g2
// (if-then, 0.8, If field 4).
struct ThreeGroups {
    ThreeGroups() {
        // Group g0 is built so that its figures can be worked out by hand: mean probability (0.9 +
        // 0.7) / 2 = 0.8, cases 1000 + 234 = 1234, mean error (0.01 + 0.03) / 2 = 0.02. The 0.8
        // equals that of g2 and creates the tie.
        rules.rules[10] = {5, 0.9, 1000, 0.01, {4, 1}};
        rules.rules[11] = {5, 0.7, 234, 0.03, {4}};
        rules.rules[20] = {6, 0.95, 50, 0.002, {1}};
        rules.rules[30] = {5, 0.8, 70, 0.05, {4}};
        AddGroup(groups, {10, 11});
        AddGroup(groups, {20});
        AddGroup(groups, {30});
    }
    FakeRules rules;
    CDeviatedRuleIndex groups;
};

TEST(OutstandingSorter, OrdersByMeasureAndFiltersByKindAndField) {
    ThreeGroups t;
    CQrDRRulesSorter sorter;
    struct Case {
        // The keys are kind, field and measure. Kind 0 admits all groups, 1 if-then and 2
        // if-then-not; field -1 means no field filter; measures 2, 3 and 4 are probability, cases
        // and error, each sorted with the largest first.
        QrOutstandingKeys keys;
        std::vector<int> list;
    };
    const Case cases[] = {
        {{0, -1, 2}, {1, 0, 2}},  // equal means of g0 and g2 keep their order
        {{2, -1, 2}, {1}},       {{1, -1, 2}, {0, 2}}, {{0, -1, 3}, {0, 2, 1}},  // 1234, 50, 70 cases
        {{0, -1, 4}, {2, 0, 1}},                                                 // 0.05, 0.02, 0.002
        {{0, 0, 2}, {1, 0}},  // field map entry 0 is field 1: g0 and g1
        {{0, 1, 3}, {0, 2}},  // entry 1 is field 4: g0 and g2
        {{2, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        sorter.Build(t.groups, t.rules, c.keys);
        EXPECT_EQ(sorter.List(), c.list) << c.keys.kind << " " << c.keys.field << " " << c.keys.measure;
    }
    // The last case selected no group at all, yet both fields and both kinds are still reported.
    // They are gathered from all the groups, not from the filtered list, and the fields are in
    // ascending order although rule 10 names 4 before 1.
    ASSERT_EQ(sorter.Fields().Map().size(), 2u);
    EXPECT_EQ(sorter.Fields().Map()[0].field, 1);
    EXPECT_EQ(sorter.Fields().Map()[1].field, 4);
    EXPECT_TRUE(sorter.HasIfThenGroup());
    EXPECT_TRUE(sorter.HasIfThenNotGroup());

    sorter.Build(t.groups, t.rules, {0, -1, 2});
    // The last argument is a position in the sorted list, not a group number. Position 1 of the
    // list 1, 0, 2 is g0, hence 0.8 and 1234, while position 3 lies past the end and gives 0.
    EXPECT_DOUBLE_EQ(sorter.GetValue(t.groups, t.rules, 2, 1), 0.8);
    EXPECT_DOUBLE_EQ(sorter.GetValue(t.groups, t.rules, 3, 1), 1234);
    EXPECT_EQ(sorter.GetValue(t.groups, t.rules, 2, 3), 0);
    EXPECT_EQ(sorter.FindPosition(2), 2);
    // A group that is not in the list falls back to position 0, the first entry. Only an empty
    // list gives -1, as the last check shows.
    EXPECT_EQ(sorter.FindPosition(9), 0);
    sorter.Build(t.groups, t.rules, {2, 1, 2});
    EXPECT_EQ(sorter.FindPosition(1), -1);
}

TEST(OutstandingSorter, ProbabilitiesWithinTheDeadBandCountAsEqual) {
    FakeRules rules;
    rules.rules[0] = {5, 0.5, 1, 0, {}};
    // The gap of 0.00000005 is too small to count, so groups 0 and 1 keep the order in which they
    // were added. A plain comparison would put group 1 ahead of group 0.
    rules.rules[1] = {5, 0.5 + 5e-8, 1, 0, {}};
    rules.rules[2] = {5, 0.6, 1, 0, {}};
    CDeviatedRuleIndex groups;
    for (int32_t r : {0, 1, 2}) AddGroup(groups, {r});
    CQrDRRulesSorter sorter;
    sorter.Build(groups, rules, {0, -1, 2});
    EXPECT_EQ(sorter.List(), (std::vector<int>{2, 0, 1}));
    EXPECT_FALSE(sorter.HasIfThenNotGroup());
    EXPECT_TRUE(sorter.Fields().IsEmpty());
}

TEST(OutstandingTexts, KindItemsFollowTheKindsPresent) {
    const auto both = QrOutstandingKindItems(true, true);
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[2].text, "\"if-then-not\" only");
    EXPECT_EQ(both[2].kind, 2);
    const auto ifThen = QrOutstandingKindItems(true, false);
    ASSERT_EQ(ifThen.size(), 2u);
    EXPECT_EQ(ifThen[0].text, "All");
    EXPECT_EQ(ifThen[1].text, "\"if-then\" only");
    EXPECT_EQ(ifThen[1].kind, 1);
    const auto ifThenNot = QrOutstandingKindItems(false, true);
    ASSERT_EQ(ifThenNot.size(), 2u);
    // An item's place in the list is not its kind: with only if-then-not rules present, item 1
    // carries kind 2. The choice must therefore be translated through the item's kind field.
    EXPECT_EQ(ifThenNot[1].kind, 2);
}

TEST(OutstandingTexts, ValueTexts) {
    // The last argument is the regional number of decimals. A probability gets at least three, so
    // 2 still gives 0.800 and 4 gives four decimals, while a case count is written as a whole
    // number without a thousands separator.
    EXPECT_EQ(QrOutstandingValueText(0.8, 2, ",", ".", 2), "0.800");
    EXPECT_EQ(QrOutstandingValueText(1234, 3, ",", ".", 2), "1234");
    EXPECT_EQ(QrOutstandingValueText(1234.5, 4, ".", ",", 4), "1.234,5000");
}

TEST(OutstandingRuleNumber, ReplacesTheNumberBetweenTheMarks) {
    const std::string heading = "\tOutstanding Rule # 3  (out of  12)";
    size_t start = 0, end = 0;
    ASSERT_TRUE(QrRuleNumberSpan(heading, start, end));
    // The "#" is at position 18 and the "(" at 23. The span starts two after the first and ends
    // two before the second, 20 to 21, which leaves the blanks around the number alone.
    EXPECT_EQ(start, 20u);
    EXPECT_EQ(end, 21u);

    struct Case {
        std::string text;
        int number;
        std::string expected;
    };
    const Case cases[] = {
        {heading, 7, "\tOutstanding Rule # 7  (out of  12)"},
        {heading, 10, "\tOutstanding Rule # 10  (out of  12)"},
        {"\tOutstanding Rule 3  (out of  12)", 7, "\tOutstanding Rule 3  (out of  12)"},
        {"#(", 7, "#("},
        {"a # 1(b", 7, "a # 1(b"},                                              // too close: no span
        {std::string(30, ' ') + "# 3  (", 7, std::string(30, ' ') + "# 3  ("},  // "#" past 30
        {"Rule # 3  no mark", 7, "Rule # 3  no mark"},
    };
    for (const Case& c : cases) {
        ReportText text;
        text.SetText(c.text);
        QrSetRuleNumber(text, c.number);
        EXPECT_EQ(text.GetText(), c.expected) << c.text;
    }
}

TEST(OutstandingRuleNumber, KeepsTheStylesAroundTheNumber) {
    ReportText text;
    ReportTextContent content;
    content.text = "\tOutstanding Rule # 3  (out of  12)\nIf A";
    QrTextAttr bold;
    bold.bold = true;
    // The second run starts at 36, the first character after the line end. Putting 123 in place of
    // 3 adds two characters, so that boundary has to move to 38, where the check for plain text
    // looks. The selection set before the change ends up at 0.
    content.runs = {{0, bold}, {36, QrTextAttr{}}};
    text.Load(content);
    text.SetSel(5, 9);
    ASSERT_TRUE(QrSetRuleNumber(text, 123));
    EXPECT_EQ(text.GetText(), "\tOutstanding Rule # 123  (out of  12)\nIf A");
    EXPECT_TRUE(text.GetAttrAt(20).bold);
    EXPECT_TRUE(text.GetAttrAt(30).bold);
    EXPECT_FALSE(text.GetAttrAt(38).bold);
    EXPECT_EQ(text.GetSelStart(), 0u);
    EXPECT_EQ(text.GetSelEnd(), 0u);
}

TEST(OutstandingIndexModel, StepsEnablingAndChoices) {
    ThreeGroups t;
    CQrOutstandingIndexModel model(t.groups, t.rules);
    model.Initialize({"F0", "Region", "F2", "F3", "Amount"});
    EXPECT_EQ(model.Sorter().List(), (std::vector<int>{1, 0, 2}));
    // The items follow the field map, which holds fields 1 and 4, so only those two of the five
    // names are offered.
    EXPECT_EQ(model.FieldItems(), (std::vector<std::string>{"Region", "Amount"}));
    EXPECT_EQ(model.KindItems().size(), 3u);
    EXPECT_EQ(model.GetPosition(), 0);
    EXPECT_EQ(model.GetCurrentGroup(), 1);
    EXPECT_EQ(model.GetTotalText(), "3");
    EXPECT_FALSE(model.CanGoBack());
    EXPECT_TRUE(model.CanGoForward());

    using Step = CQrOutstandingIndexModel::Step;
    EXPECT_FALSE(model.GoTo(Step::Previous));
    EXPECT_TRUE(model.GoTo(Step::Next));
    EXPECT_EQ(model.GetCurrentGroup(), 0);
    EXPECT_EQ(model.GetPositionText(), "2");
    EXPECT_TRUE(model.GoTo(Step::Last));
    EXPECT_EQ(model.GetCurrentGroup(), 2);
    EXPECT_TRUE(model.CanGoBack());
    EXPECT_FALSE(model.CanGoForward());
    EXPECT_FALSE(model.GoTo(Step::Next));

    // The measure keeps the shown group, at its new position.
    model.SetMeasure(3);
    // By cases the order is g0, g2, g1, so the group on display moves from position 2 to 1 without
    // being exchanged for another.
    EXPECT_EQ(model.GetCurrentGroup(), 2);
    EXPECT_EQ(model.GetPosition(), 1);
    EXPECT_EQ(model.GetValueText(), "70");

    // A field chosen while sorting by measure is only remembered.
    EXPECT_FALSE(model.SetFieldItem(1));
    EXPECT_EQ(model.GetCurrentGroup(), 2);
    // Sorting by field 4 (by cases): g0 first, which differs from the shown g2.
    EXPECT_TRUE(model.SetSortMode(1));
    EXPECT_EQ(model.Sorter().List(), (std::vector<int>{0, 2}));
    EXPECT_EQ(model.GetPosition(), 0);
    EXPECT_FALSE(model.SetFieldItem(1));  // the same field again
    EXPECT_FALSE(model.SetFieldItem(0));  // Region: g0 then g1, g0 still first
    EXPECT_EQ(model.Sorter().List(), (std::vector<int>{0, 1}));

    // The kind filter "if-then-not" only leaves g1; with field Amount nothing is left.
    EXPECT_TRUE(model.SetKindItem(2));
    EXPECT_EQ(model.GetCurrentGroup(), 1);
    // No if-then-not group has Amount among its If fields. Losing the shown group counts as a
    // change, so the call returns true, and the position and the group both become -1.
    EXPECT_TRUE(model.SetFieldItem(1));
    EXPECT_EQ(model.GetCurrentGroup(), -1);
    EXPECT_EQ(model.GetPosition(), -1);
    EXPECT_FALSE(model.CanGoForward());
    EXPECT_FALSE(model.CanGoBack());
    EXPECT_FALSE(model.GoTo(Step::First));
}

TEST(OutstandingPrintRange, Ranges) {
    struct Case {
        int range, current, from, to, entries;
        bool any;
        int start, end;
    };
    const Case cases[] = {
        {2, 0, 0, 5, 7, true, 0, 5},  // "&Rules" 0 to 5: positions 1 to 5
        {2, 0, 2, 9, 7, true, 1, 7},  // "to" cut to the entries
        {2, 0, 5, 3, 7, false, 4, 3}, {1, 3, 0, 0, 7, true, 0, 7},
        {0, 3, 0, 0, 7, true, 3, 4},  {1, 0, 1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The starting value -9 occurs in no expected result. Both bounds are compared even when
        // the range is empty, so the function has to write them in that case too, as with 4 and 3
        // for rules 5 to 3.
        int start = -9, end = -9;
        EXPECT_EQ(QrOutstandingPrintRange(c.range, c.current, c.from, c.to, c.entries, start, end), c.any);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

}  // namespace
