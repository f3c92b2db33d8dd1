/*
 * Checks that the settings for displaying rules reach the document and show up in what is read
 * back from it. A page model is built over a document, its values or selections are edited, and an
 * apply call then carries them over; the tests read the stored report words, the rule index and
 * the deviation summary afterwards. The fixture's helpers reduce that summary to a count and a
 * map, so the state before hiding rules can be compared with the state after it and after a reset.
 * A document without results is covered too.
 */
#include "reports/rule_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "tests/document/doc_test_support.h"

using namespace qrtest;

namespace {

class RuleDisplay : public DocFixture {
protected:
    // The document must have an if-then container of exactly this kind, because the result of the
    // cast is dereferenced directly.
    static CQrQualityLawContainer& IfThen(CQrDoc& doc) {
        return *dynamic_cast<CQrQualityLawContainer*>(doc.GetResults()->GetIfThenContainer());
    }
    // The rule references of the deviation summary that stay shown.
    static int ShownDeviationRules(CQrDoc& doc) {
        // Counts references, not distinct rules: a rule listed under two entries adds two.
        const CQrDeviationsSummary& summary = doc.GetResults()->GetDeviationsSummary();
        int shown = 0;
        for (int i = 0; i < summary.GetSize(); ++i)
            for (const CQrRuleRef& rule : summary[i].rules) shown += rule.IsShown() ? 1 : 0;
        return shown;
    }
    // The records and fields the deviation summary shows, each with its shown level.
    static std::map<std::pair<uint32_t, int>, double> ShownDeviations(CQrDoc& doc) {
        // Shown entries are reached by position through GetAtIndex, the full list through
        // operator[]. Record and field form the key, so two such maps compare equal whatever order
        // the entries were shown in.
        const CQrDeviationsSummary& summary = doc.GetResults()->GetDeviationsSummary();
        std::map<std::pair<uint32_t, int>, double> shown;
        for (int p = 0; p < summary.GetShownCount(); ++p)
            shown[{summary.GetAtIndex(p).recordNumber, summary.GetAtIndex(p).field}] =
                summary.GetAtIndex(p).shownLevel;
        return shown;
    }
};

TEST(RuleDisplayTexts, IfItemsAndPages) {
    EXPECT_EQ(QrHiddenIfItemText("Age", 12, false), "Age (12)");
    // U+200E is the left-to-right mark; placed after the name, it keeps the bracketed number in
    // its place when the name is written right to left.
    EXPECT_EQ(QrHiddenIfItemText("Age", 12, true), "Age\u200E (12)");
    // goTo counts rules from 1, start from 0, and end is exclusive. Going to rule 90 gives start
    // 89, and 89 + 25 = 114 is cut to the total of 100. A goTo past the last rule gives an empty
    // page at the end (100 to 100), 0 is taken as 1, and no rules at all give 0 to 0.
    struct Case {
        int64_t goTo;
        int32_t perPage, total, start, end;
    } cases[] = {{1, 25, 100, 0, 25},
                 {150, 25, 100, 100, 100},
                 {90, 25, 100, 89, 100},
                 {0, 25, 100, 0, 25},
                 {1, 25, 0, 0, 0}};
    for (const Case& c : cases) {
        const auto [start, end] = QrRulesPageOf(c.goTo, c.perPage, c.total);
        EXPECT_EQ(start, c.start) << c.goTo;
        EXPECT_EQ(end, c.end) << c.goTo;
    }
    for (int64_t n : {0, 10000, -1}) EXPECT_FALSE(CQrViewRulesModel::IsValidRulesPerPage(n)) << n;
    for (int64_t n : {1, 9999}) EXPECT_TRUE(CQrViewRulesModel::IsValidRulesPerPage(n)) << n;
}

TEST_F(RuleDisplay, ViewRulesOkDropsTheListsOnlyForSettingsThatChooseOrOrderRules) {
    auto doc = CalculatedDoc();
    CQr2InputResult& context = doc->GetContext();
    {
        CQrViewRulesModel page(*doc);
        // Three rules are needed for a full page of two from rule 2: start 1, end 3, the numbers
        // expected below.
        ASSERT_GT(page.Total(), 2);
        page.Values().introduction = !page.Values().introduction;
        page.Values().rulesPerPage = 2;
        page.Values().goTo = 2;
        ASSERT_TRUE(page.Apply());
        EXPECT_EQ(page.DropCount(), 0);
        EXPECT_EQ(context.ReportWords()[kWordIntroduction], page.Values().introduction ? 1 : 0);
        EXPECT_EQ(context.ReportWords()[kWordFirstRule], 1);
        EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 3);
        EXPECT_EQ(context.ReportWords()[kWordMaxDisplay], 2);
    }
    {
        // Sorting by the number of cases drops the lists and rebuilds them in that order.
        CQrViewRulesModel page(*doc);
        page.Values().sortOrder = 2;
        EXPECT_TRUE(page.SortChanged());
        ASSERT_TRUE(page.Apply());
        EXPECT_EQ(page.DropCount(), 1);
        const CQrQualityLawContainer& rules = IfThen(*doc);
        const int n = rules.GetIndexedRuleCount();
        // With a single rule the loop below would compare nothing and pass.
        ASSERT_GT(n, 1);
        for (int p = 1; p < n; ++p) {
            const CQrQualityLaw* before = rules.GetRuleOfPosition(p - 1);
            const CQrQualityLaw* after = rules.GetRuleOfPosition(p);
            // The two parts of the index (single-field, then if-then rules) are each sorted.
            if (before->GetType() == after->GetType()) {
                // The order is descending, and rules with equal case counts may follow each other.
                EXPECT_GE(before->caseCount, after->caseCount);
            }
        }
    }
    {
        // Rules per page outside 1 to 9,999 are refused and nothing is stored.
        CQrViewRulesModel page(*doc);
        for (int32_t n : {0, 10000}) {
            page.Values().rulesPerPage = n;
            EXPECT_FALSE(page.Apply());
            // The 2 was stored by the first block, so this block relies on running after it.
            EXPECT_EQ(context.ReportWords()[kWordMaxDisplay], 2);
        }
    }
}

TEST_F(RuleDisplay, DeletingRulesByFieldHidesThemAndTheirDeviationsAndResetBringsThemBack) {
    auto doc = CalculatedDoc();
    const int allRules = QrIndexedRuleCount(*doc);
    const int allDeviations = ShownDeviationRules(*doc);
    ASSERT_GT(allDeviations, 0);
    const std::map<std::pair<uint32_t, int>, double> shownBefore = ShownDeviations(*doc);
    ASSERT_FALSE(shownBefore.empty());

    CQrDeletedRulesModel page(doc->GetContext().HiddenRules(), *doc);
    ASSERT_TRUE(page.Initialize());
    const std::vector<std::string> thens = page.ThenFieldNames();
    ASSERT_FALSE(thens.empty());
    // Hide the rules of the first If field of every Then field.
    for (int t = 0; t < static_cast<int>(thens.size()); ++t) {
        page.ShowThen(t);
        // This is a copy of the rows for the Then field just shown. The selection made below is
        // therefore checked on a freshly fetched list, and it is addressed by the row's entry
        // value, not by its position.
        const auto items = page.IfItems();
        ASSERT_FALSE(items.empty());
        page.SetIfSelected(items[0].entry, true);
        EXPECT_TRUE(page.IfItems()[0].selected);
    }
    EXPECT_TRUE(page.IsChanged());
    ASSERT_TRUE(page.ApplyToDocument());
    // Applying makes the current selection the new reference, so nothing counts as changed any
    // more.
    EXPECT_FALSE(page.IsChanged());
    EXPECT_TRUE(doc->IsModified());
    const int fewerRules = QrIndexedRuleCount(*doc);
    EXPECT_LT(fewerRules, allRules);
    // No listed rule has a hidden field pair.
    const CQrHiddenRulesArray& hidden = doc->GetContext().HiddenRules();
    const CQrQualityLawContainer& rules = IfThen(*doc);
    for (int p = 0; p < rules.GetIndexedRuleCount(); ++p) {
        const CQrQualityLaw* rule = rules.GetRuleOfPosition(p);
        std::vector<uint16_t> ifFields;
        rule->GetIfCondition()->AppendFieldIndex(ifFields);
        for (uint16_t f : ifFields) {
            // The flag is only looked at when the pair is found; a field pair without an entry in
            // the list counts as shown.
            int flag = 1;
            if (hidden.FindShownFlag(static_cast<uint16_t>(rule->GetThenFieldNumber()), f, flag)) {
                EXPECT_EQ(flag, 1);
            }
        }
    }
    // A deviation none of whose rules went keeps its level; one all of whose rules went is no longer shown.
    const CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
    const std::map<std::pair<uint32_t, int>, double> shownAfter = ShownDeviations(*doc);
    int untouched = 0;
    for (int i = 0; i < summary.GetSize(); ++i) {
        const CQrRecordSummary& entry = summary[i];
        const std::pair<uint32_t, int> key{entry.recordNumber, entry.field};
        // Both tests are false for an entry without rules, which then counts as untouched. An
        // entry with some rules hidden and some kept meets neither check below, since its level
        // may change.
        const bool anyKept = std::any_of(entry.rules.begin(), entry.rules.end(),
                                         [](const CQrRuleRef& r) { return r.IsShown(); });
        const bool anyHidden = std::any_of(entry.rules.begin(), entry.rules.end(),
                                           [](const CQrRuleRef& r) { return !r.IsShown(); });
        // Entries that were not shown before have no earlier level to compare with, and at() would
        // throw for them.
        if (!shownBefore.count(key)) continue;
        if (!anyHidden) {
            ++untouched;
            ASSERT_TRUE(shownAfter.count(key)) << "record " << entry.recordNumber;
            EXPECT_DOUBLE_EQ(shownAfter.at(key), shownBefore.at(key)) << "record " << entry.recordNumber;
        } else if (!anyKept) {
            EXPECT_FALSE(shownAfter.count(key)) << "record " << entry.recordNumber;
        }
    }
    // Makes sure the loop really compared at least one unchanged deviation.
    EXPECT_GT(untouched, 0);

    // Every rule deleted: no if-then rule's deviation stays; "&Reset" brings all back.
    CQrDeletedRulesModel again(doc->GetContext().HiddenRules(), *doc);
    // This second model starts from the hidden rules that the first one has already applied.
    ASSERT_TRUE(again.Initialize());
    again.DeleteAll();
    again.ApplyToDocument();
    EXPECT_LT(ShownDeviationRules(*doc), allDeviations);
    again.Reset();
    // The reset is made in the model, so it is applied again before the document is read.
    again.ApplyToDocument();
    EXPECT_EQ(QrIndexedRuleCount(*doc), allRules);
    EXPECT_EQ(ShownDeviationRules(*doc), allDeviations);
    // The maps are compared with ==, so every level must come back exactly, not just nearly.
    EXPECT_EQ(ShownDeviations(*doc), shownBefore);
}

TEST_F(RuleDisplay, DocumentWithoutResultsShowsAnEmptyPageWhoseButtonsDoNothing) {
    auto doc = NewDoc();
    CQrDeletedRulesModel page(doc->GetContext().HiddenRules(), *doc);
    EXPECT_FALSE(page.Initialize());
    page.SelectAll();
    page.DeleteAll();
    page.Reset();
    page.ClearAll();
    EXPECT_FALSE(page.IsChanged());
    EXPECT_TRUE(page.IfItems().empty());
    // Handing back the list unchanged reports 0, even without results.
    EXPECT_EQ(QrSetHiddenRules(*doc, page.List()), 0);
}

}  // namespace
