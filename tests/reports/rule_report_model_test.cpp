// The rule report's models: the rule output array, the rules selected for SQL, the record numbers of the
// deviation lists, the jump to a rule, the index pane's walk, the Rule / Record / Index item, the rules pages
// and the delayed print box.
#include "reports/rule_report_model.h"

#include <gtest/gtest.h>

#include <sstream>

#include <map>

#include "common/richtext_model.h"
#include "reports/index_pane_model.h"
#include "reports/rules_pane_model.h"

namespace {

// The first flag is bold, the second italic. The models tell the parts of a text by these
// attributes: bold italic marks record numbers, italic marks field names and the rule numbers of
// the index, bold marks the index's field names.
const QrTextAttr kPlain{};
const QrTextAttr kItalic{false, true};
const QrTextAttr kBold{true, false};
const QrTextAttr kBoldItalic{true, true};

// Rule objects are only compared, never read: distinct addresses stand for the rules.
const CQrLaw* FakeRule(int i) {
    // The array is static, so the same i yields the same address on each call and rules can be
    // compared across calls. Keep i between 0 and 15.
    static char rules[16];
    return reinterpret_cast<const CQrLaw*>(&rules[i]);
}

// Both lines are inclusive. The rule stays null in tests that look only at line positions.
CQrRuleOutputInfo Entry(int first, int last, const CQrLaw* rule = nullptr) {
    CQrRuleOutputInfo info;
    info.first = first;
    info.last = last;
    info.rule = rule;
    return info;
}

TEST(RuleOutputInfoArray, FindLineFindsTheEntryHoldingTheLineAndNothingBetween) {
    CQrRuleOutputInfoArray entries;
    EXPECT_EQ(entries.FindLine(0), -1);
    entries.Add(Entry(2, 5));
    entries.Add(Entry(6, 9));
    entries.Add(Entry(12, 14));
    const std::map<int, int> expected{{5, 0}, {6, 1}, {10, -1}, {14, 2}, {0, -1}, {15, -1}, {2, 0}, {12, 2}};
    for (const auto& [line, entry] : expected) EXPECT_EQ(entries.FindLine(line), entry) << "line " << line;
}

// A page of two rules: rule 1 with statistics, rule 2 without any label.
class SqlSelection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* line :
             {"1) If A is x\n", "Then B is y\n", "Rule's probability: 0.90 ...\n",
              "Deviations (records' serial numbers): 5, 12\n", "2) If C is z\n", "Then D is w"})
            text.AppendStyledText(line, kPlain);
        model.Entries().Add(Entry(0, 3, FakeRule(1)));
        model.Entries().Add(Entry(4, 5, FakeRule(2)));
    }
    // Looks only at the first character of the line.
    QrRgbColour ColourOfLine(int line) { return text.GetAttrAt(static_cast<size_t>(text.LineIndex(line))).fore; }

    // Must be declared before the model: members are built in declaration order, and the model is
    // built from this text.
    ReportText text;
    RulesPaneModel model{text};
};

TEST_F(SqlSelection, SelectColoursOnlyTheConditionLinesAndCountsOnce) {
    const QrRgbColour highlight = model.HighlightColour();
    text.SetSel(3, 3);
    ASSERT_TRUE(model.ToggleRuleAtCaret());
    EXPECT_EQ(model.GetSelectedCount(), 1);
    EXPECT_TRUE(model.Entries()[0].flags & CQrRuleOutputInfo::SelectedForSql);
    EXPECT_EQ(ColourOfLine(0), highlight);
    EXPECT_EQ(ColourOfLine(1), highlight);
    // Colouring stops at the first label line, so the statistics keep their automatic colour.
    EXPECT_EQ(ColourOfLine(2), kQrAutoColour);
    EXPECT_EQ(ColourOfLine(3), kQrAutoColour);
    EXPECT_EQ(text.GetSelStart(), 3u) << "the selection is kept";

    model.SetRuleSelected(0, 1);  // selecting a selected rule changes nothing
    EXPECT_EQ(model.GetSelectedCount(), 1);
    model.SetRuleSelected(0, -1);
    EXPECT_EQ(model.GetSelectedCount(), 0);
    // After deselecting, the condition lines are expected in explicit black, not in the automatic
    // colour they began with.
    EXPECT_EQ(ColourOfLine(0), QrRgb(0, 0, 0));
    EXPECT_FALSE(model.IsEntrySelected(0));
}

TEST_F(SqlSelection, ARuleWithoutLabelsIsColouredWholeAndSelectAllInvertsAndClears) {
    model.SetRuleSelected(1, 1);
    EXPECT_EQ(ColourOfLine(4), model.HighlightColour());
    EXPECT_EQ(ColourOfLine(5), model.HighlightColour());
    // Rule 2 was the selected one, so inverting leaves only rule 1 selected.
    model.SelectAllRules(0);  // invert
    EXPECT_TRUE(model.IsEntrySelected(0));
    EXPECT_FALSE(model.IsEntrySelected(1));
    model.SelectAllRules(1);
    // Rule 1 was already selected and must not be counted a second time.
    EXPECT_EQ(model.GetSelectedCount(), 2);
    model.SelectAllRules(-1);
    EXPECT_EQ(model.GetSelectedCount(), 0);
    text.SetSel(0, 0);
    text.SetSel(static_cast<long>(text.GetLength()), static_cast<long>(text.GetLength()));
    // The caret stands in the last line of rule 2, where a toggle would find an entry if the reset
    // had not removed it.
    model.Reset();
    EXPECT_FALSE(model.ToggleRuleAtCaret()) << "no rule after the reset";
}

// Rule 12 lists the records 5, 12 and 512 (bold italic), one group.
class DeviationList : public ::testing::Test {
protected:
    void SetUp() override {
        // The rule number is the same as one of the record numbers, which shows whether marking
        // stays inside the lists.
        text.AppendStyledText("12) If A is x\n", kPlain);
        text.AppendStyledText("\tDeviations (records' serial numbers): \n", kPlain);
        text.AppendStyledText("\t5, 12, 512", kBoldItalic);
        // The line break belongs to the plain run, so the bold italic run ends with the last digit
        // of 512.
        text.AppendStyledText("\n13) If B is y", kPlain);
        model.Entries().Add(Entry(0, 2, FakeRule(1)));
        model.Entries().Add(Entry(3, 3, FakeRule(2)));
        // The callback returns the groups of record numbers for a rule; rule 2 has none.
        model.SetDeviationGroups([](const CQrLaw* rule) {
            return rule == FakeRule(1) ? std::vector<std::vector<uint32_t>>{{5, 12, 512}}
                                       : std::vector<std::vector<uint32_t>>{};
        });
        numbers = static_cast<size_t>(text.LineIndex(2));
    }
    QrTextAttr At(size_t column) { return text.GetAttrAt(numbers + column); }

    ReportText text;
    RulesPaneModel model{text};
    // Offset of the line with the record numbers. Its columns are: 0 the tab, 1 the 5, 4 and 5 the
    // 12, 8 to 10 the 512, and 11 the line end.
    size_t numbers = 0;
};

TEST_F(DeviationList, MarkRecordNumberMarksOnlyTheWholeNumberInListsThatHoldIt) {
    const QrRgbColour mark = QrRgb(1, 2, 3);
    // With true as the last argument the marked digits lose their italics; with false, as for 512
    // below, they keep them.
    model.MarkRecordNumber(12, mark, true);
    EXPECT_EQ(At(4).fore, mark);
    EXPECT_EQ(At(5).fore, mark);
    EXPECT_FALSE(At(4).italic);
    EXPECT_EQ(At(8).fore, kQrAutoColour) << "512 holds 12 but is another number";
    // Columns 9 and 10 also read "12", but they are the tail of 512.
    EXPECT_EQ(At(10).fore, kQrAutoColour);
    EXPECT_TRUE(At(10).italic);
    EXPECT_EQ(text.GetAttrAt(0).fore, kQrAutoColour) << "the rule number is not searched";
    // 512 ends the text's list at the last character of its line: the position after it is a line end.
    model.MarkRecordNumber(512, mark, false);
    EXPECT_EQ(At(8).fore, mark);
    EXPECT_TRUE(At(8).italic);
}

TEST(DeviationListEnds, MarkRecordNumberAtTheVeryEndOfTheText) {
    ReportText text;
    text.AppendStyledText("7) If A\n", kPlain);
    // No line break follows: the 4 is at offset 11 of a text of length 12, so the position after
    // the number is the end of the text itself.
    text.AppendStyledText("3, 4", kBoldItalic);
    RulesPaneModel model(text);
    CQrRuleOutputInfo info;
    info.first = 0;
    info.last = 1;
    info.rule = FakeRule(3);
    model.Entries().Add(info);
    model.SetDeviationGroups([](const CQrLaw*) { return std::vector<std::vector<uint32_t>>{{3, 4}}; });
    model.MarkRecordNumber(4, QrRgb(9, 9, 9), false);
    EXPECT_EQ(text.GetAttrAt(text.GetLength() - 1).fore, QrRgb(9, 9, 9));
}

TEST_F(DeviationList, SelectNextRecordNumberWalksTheListAndStopsAtItsEnd) {
    // Starts with the 5 selected. The next steps select 12 (columns 4 to 6, end exclusive) and
    // then 512.
    text.SetSel(static_cast<long>(numbers + 1), static_cast<long>(numbers + 2));
    ASSERT_TRUE(model.SelectNextRecordNumber());
    EXPECT_EQ(text.GetSelStart(), numbers + 4);
    EXPECT_EQ(text.GetSelEnd(), numbers + 6);
    ASSERT_TRUE(model.SelectNextRecordNumber());
    EXPECT_EQ(text.GetSelText(), "512");
    // At the end of the list the call fails and leaves 512 selected.
    EXPECT_FALSE(model.SelectNextRecordNumber());
    EXPECT_EQ(text.GetSelText(), "512");
}

TEST_F(DeviationList, RecordNumberAtCaretAndHighlightOfItsGroup) {
    text.SetSel(static_cast<long>(numbers + 5), static_cast<long>(numbers + 5));
    // The caret is in the middle of 12; the whole number has to be selected before the record
    // number is read.
    ASSERT_TRUE(text.SelectNumberAtCaret());
    EXPECT_EQ(model.GetRecordNumberAtCaret(), 12);
    model.HighlightDeviationGroup(12);
    // The record asked for gets the visited colour, the other records of its group the highlight
    // colour.
    EXPECT_EQ(At(4).fore, kQrVisitedRecordColour);
    EXPECT_EQ(At(1).fore, model.HighlightColour()) << "5 is in the same group";
    EXPECT_EQ(At(8).fore, model.HighlightColour());
    long first = 0, end = 0;
    model.GetHighlightedRange(first, end);
    // The range runs from the first digit of the group to just past its last one, without the
    // leading tab.
    EXPECT_EQ(first, static_cast<long>(numbers + 1));
    EXPECT_EQ(end, static_cast<long>(numbers + 11));
    // Plain text reads no record number.
    text.SetSel(4, 6);
    EXPECT_EQ(model.GetRecordNumberAtCaret(), -1);
}

TEST(RulesPane, FieldNameAtCaretIsItalicAndAFieldOfTheContext) {
    ReportText text;
    text.AppendStyledText("1) If ", kPlain);
    text.AppendStyledText(" Age ", kItalic);
    text.AppendStyledText(" is 5 Town", kPlain);
    RulesPaneModel model(text);
    const std::vector<std::string> fields{"Age", "Town"};
    // The selection covers " Age " with both its blanks, which are trimmed before the name is
    // looked up.
    text.SetSel(6, 11);
    EXPECT_EQ(model.GetFieldNameAtCaret(fields), "Age");
    text.SetSel(7, 7);
    EXPECT_EQ(model.GetFieldNameAtCaret(fields), "") << "a bare caret selects nothing";
    // "Town" is in the list of fields, so only the missing italics can rule it out.
    text.SetSel(static_cast<long>(text.GetLength()) - 4, static_cast<long>(text.GetLength()));
    EXPECT_EQ(model.GetFieldNameAtCaret(fields), "") << "not italic";
}

TEST(RulesPane, GoToRuleSelectsTheNumberOfARuleOfThePageOnly) {
    ReportText text;
    for (const char* line : {"Intro\n", "101) If A\n", "Then B\n", "102) If C\n", "Then D\n", "103) If E"})
        text.AppendStyledText(line, kPlain);
    RulesPaneModel model(text);
    model.Entries().Add(Entry(1, 2));
    model.Entries().Add(Entry(3, 4));
    model.Entries().Add(Entry(5, 5));
    text.SetSel(0, 0);
    // The second argument is the number of rules before this page. Rule 100 would come before the
    // first entry and rule 104 after the third, so both are refused and the selection stays where
    // it was.
    EXPECT_FALSE(model.GoToRule(100, 100));
    EXPECT_FALSE(model.GoToRule(104, 100));
    EXPECT_EQ(text.GetSelEnd(), 0u);
    ASSERT_TRUE(model.GoToRule(102, 100));
    EXPECT_EQ(text.GetSelStart(), static_cast<size_t>(text.LineIndex(3)));
    EXPECT_EQ(text.GetSelText(), "102");
}

TEST(RulesPane, TooltipIsTheWholeLineWithTabsAsBlanksButNotForTheLastLine) {
    ReportText text;
    const std::string longLine = "\tA\t" + std::string(300, 'x');
    text.AppendStyledText(longLine + "\nlast", kPlain);
    RulesPaneModel model(text);
    // The arguments are the line, the greatest width and the greatest number of lines. The leading
    // tab disappears, the inner one becomes a blank, and at a width of 1000 nothing is broken.
    EXPECT_EQ(model.TooltipText(0, 1000, 10), "A " + std::string(300, 'x'));
    EXPECT_EQ(model.TooltipText(1, 1000, 10), "");
}

// A line of thousands of record numbers gives a tip of lines no wider than asked, broken at blanks, cut
// with an ellipsis after the lines asked for; a word longer than a line is cut inside (never inside a
// UTF-8 sequence).
TEST(RulesPane, TooltipOfALongLineIsBrokenIntoLinesTheScreenCanHold) {
    ReportText text;
    std::string numbers = "Deviations (records' serial numbers):\t";
    // The numbers are the multiples of 7 from 7 to 35000.
    for (int r = 1; r <= 5000; ++r) numbers += std::to_string(r * 7) + ", ";
    text.AppendStyledText(numbers + "\n\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 ab\nlast", kPlain);
    RulesPaneModel model(text);
    const std::string tip = model.TooltipText(0, 60, 20);
    std::vector<std::string> lines;
    std::istringstream in(tip);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Twenty lines of text and one more for the ellipsis.
    ASSERT_EQ(21u, lines.size());
    EXPECT_EQ("\u2026", lines.back());
    EXPECT_EQ(0u, lines[0].find("Deviations (records' serial numbers): 7, 14,"));
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 60u) << i;
        // The longest number with its comma has 6 characters, so a line filled with as many words
        // as fit is at least 54 long.
        EXPECT_GT(lines[i].size(), 50u) << i;
        EXPECT_EQ(',', lines[i].back()) << "broken at a blank: " << lines[i];
    }
    const std::string all = model.TooltipText(0, 60, 100000);
    // The text must end with "35000,": the last 6 characters, with the blank after the comma
    // dropped.
    EXPECT_EQ(all.size() - 6, all.find("35000,")) << "nothing lost when the lines suffice";
    EXPECT_EQ("\u00e9\u00e9\u00e9\n\u00e9\u00e9\u00e9\nab", model.TooltipText(1, 3, 10));
}

TEST(RulesPane, ConvertOffsetsTurnsParagraphsIntoLinesAndKeepsSelections) {
    ReportText text;
    text.AppendStyledText("head\n1) If A\nThen B\n2) If C\nThen D\n", kPlain);
    RulesPaneModel model(text);
    // Paragraphs are counted from 1 here, while the lines after the conversion count from 0: 2 and
    // 3 become 1 and 2.
    model.AddRuleOutputInfo(FakeRule(1), 2, 3);
    model.AddRuleOutputInfo(FakeRule(2), 4, 5);
    // The flag is set directly, without the count or the colour; the conversion has to supply
    // both.
    model.Entries()[1].flags = CQrRuleOutputInfo::SelectedForSql;
    model.ConvertOffsetsToLines();
    EXPECT_EQ(model.Entries()[0].first, 1);
    EXPECT_EQ(model.Entries()[0].last, 2);
    EXPECT_EQ(model.Entries()[1].first, 3);
    EXPECT_EQ(model.GetSelectedCount(), 1);
    EXPECT_EQ(text.GetAttrAt(static_cast<size_t>(text.LineIndex(3))).fore, model.HighlightColour());
}

TEST(IndexPane, NextRuleNumberWalksAFieldsListAndStaysOnItsLast) {
    ReportText text;
    text.AppendStyledText("Age", kBold);
    text.AppendStyledText("   \n\t", kPlain);
    text.AppendStyledText("3, 17, 42", kItalic);
    text.AppendStyledText("\n\nTown", kBold);
    IndexPaneModel model(text);
    // The first '3' in the text is the first number of the list, as no digit comes before it.
    const long three = static_cast<long>(text.GetText().find('3'));
    text.SetSel(three, three + 1);
    EXPECT_EQ(model.GetRuleNumberAtCaret(), "3");
    ASSERT_TRUE(model.SelectNextRuleNumber());
    EXPECT_EQ(text.GetSelText(), "17");
    model.SelectNextRuleNumber();
    EXPECT_EQ(text.GetSelText(), "42");
    // On the last number the selection stays and does not move on into the next field.
    model.SelectNextRuleNumber();
    EXPECT_EQ(text.GetSelText(), "42");
    text.SetSel(0, 3);
    EXPECT_EQ(model.GetRuleNumberAtCaret(), "") << "a bold field name is no rule number";
}

TEST(RuleReportFrame, PaneSizes) {
    // The rules pane gets three quarters of the width and the browser three quarters of the
    // height.
    const QrRuleReportPaneSizes sizes = QrRuleReportPaneSizesFor(800, 600);
    EXPECT_EQ(sizes.rulesWidth, 600);
    EXPECT_EQ(sizes.browserHeight, 450);
    // The browser height has a minimum of 20: three quarters of 20 would be 15 and of 8 only 6.
    // The minimum holds even where it exceeds the height given.
    EXPECT_EQ(QrRuleReportPaneSizesFor(800, 20).browserHeight, 20);
    EXPECT_EQ(QrRuleReportPaneSizesFor(800, 8).browserHeight, 20);
}

TEST(RuleReportFrame, ViewItemUpdateTextsAndTheShowItemBar) {
    struct Case {
        bool rules;
        long record;
        const char* field;
        bool index;
        const char* rule;
        bool enabled;
        uint32_t text;
        bool fieldCase;
    };
    // In the rules pane a record number leads to the Record item, and without one (-1) a field
    // name leads to the Index item, the only case that sets the field name flag. In the index pane
    // only a rule number enables the item. With neither pane, even a record number leaves it
    // disabled with the default text.
    const Case cases[] = {
        {true, 12, "", false, "", true, qrreport::IDS_ITEM_RECORD, false},
        {true, -1, "Age", false, "", true, qrreport::IDS_ITEM_INDEX, true},
        {true, -1, "", false, "", false, qrreport::IDS_ITEM_DEFAULT, false},
        {false, 0, "", true, "17", true, qrreport::IDS_ITEM_RULE, false},
        {false, 0, "", true, "", false, qrreport::IDS_ITEM_DEFAULT, false},
        {false, 12, "", false, "", false, qrreport::IDS_ITEM_DEFAULT, false},
    };
    for (const Case& c : cases) {
        const QrViewItemState state = QrViewItemUpdate(c.rules, c.record, c.field, c.index, c.rule);
        EXPECT_EQ(state.enabled, c.enabled) << c.record << c.field << c.rule;
        EXPECT_EQ(state.textId, c.text) << c.record << c.field << c.rule;
        EXPECT_EQ(state.fieldNameCase, c.fieldCase) << c.record << c.field << c.rule;
    }
}

// The stored texts keep a blank after the tab; the menu label drops it so the accelerator is read as Ctrl+R.
TEST(RuleReportFrame, ViewItemLabelDropsTheBlanksBeforeTheAccelerator) {
    EXPECT_EQ(QrViewItemLabel("Record\t Ctrl+R"), "Record\tCtrl+R");
    EXPECT_EQ(QrViewItemLabel("Rule\t  Ctrl+R"), "Rule\tCtrl+R");
    // Only blanks right after the tab are dropped; those within the name stay.
    EXPECT_EQ(QrViewItemLabel("Rule / Record /Index\tCtrl+R"), "Rule / Record /Index\tCtrl+R");
    EXPECT_EQ(QrViewItemLabel("Record"), "Record");
    // The tab itself stays even when nothing is left behind it.
    EXPECT_EQ(QrViewItemLabel("Record\t "), "Record\t");
}

TEST(RuleReportFrame, RulesPagesMoveByThePageAndStayWithinTheRules) {
    // The fields are start (from 0), end (exclusive) and rules per page.
    QrRulesPage page{0, 100, 100};
    ASSERT_TRUE(QrCanPageDown(page, 250, false));
    EXPECT_FALSE(QrCanPageUp(page, 250, false));
    page = QrPageDown(page, 250);
    EXPECT_EQ(page.start, 100);
    EXPECT_EQ(page.end, 200);
    page = QrPageDown(page, 250);
    EXPECT_EQ(page.start, 200);
    // The last page is short: 200 + 100 = 300 is cut to the 250 rules there are.
    EXPECT_EQ(page.end, 250);
    EXPECT_FALSE(QrCanPageDown(page, 250, false));
    EXPECT_FALSE(QrCanPageUp(page, 250, true)) << "not while a calculation runs";
    page = QrPageUp(page, 250);
    EXPECT_EQ(page.start, 100);
    // The end is worked out again from the new start, so the page is full once more; moving the
    // short page back by 100 would have ended at 150.
    EXPECT_EQ(page.end, 200);

    // An end of -1 is a page that was not set yet. The expected start is 99, not the 100 reached
    // from a set page, and the page still spans 100 rules.
    const QrRulesPage unset = QrPageDown({0, -1, 100}, 250);
    EXPECT_EQ(unset.start, 99);
    EXPECT_EQ(unset.end, 199);
    const QrRulesPage few = QrPageDown({0, -1, 100}, 50);
    // Fewer rules than one page holds: only the bounds are fixed here, so the range must neither
    // run backwards nor pass the 50 rules.
    EXPECT_LE(few.start, few.end);
    EXPECT_LE(few.end, 50);
    EXPECT_FALSE(QrCanPageDown({0, -1, 100}, 0, false)) << "no results";
    // With no rules there is no way back either, although this page starts at 5.
    EXPECT_FALSE(QrCanPageUp({5, 10, 100}, 0, false));
}

TEST(DelayedPrintBox, ShowsAtTheFirstTickAfterThreeSecondsWithTheMainWindowDisabledThroughout) {
    int64_t now = 1000;
    // The clock is passed in and reads now by reference, so the test moves time by changing the
    // variable. It starts at 1000, so the delay has to be measured from the construction, not from
    // zero.
    CQrDelayedShowPolicy policy([&] { return now; });
    EXPECT_TRUE(policy.IsMainWindowDisabled());
    now += 2999;
    EXPECT_FALSE(policy.OnTick());
    EXPECT_FALSE(policy.IsVisible());
    // Exactly 3000 after the start the box is due; 2999 was still too early.
    now += 1;
    EXPECT_TRUE(policy.OnTick());
    now += 5000;
    // Later ticks go on reporting the box as shown.
    EXPECT_TRUE(policy.OnTick());
}

}  // namespace
