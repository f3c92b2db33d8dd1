// The calculation sequence's ways out: too few records, a failed or cancelled search with and without
// rules (Yes and No to partial results), an exception in the search, a busy document, and that a run
// writes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "document/shown_results.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "tests/document/doc_test_support.h"

namespace qrtest {
namespace {

// Run steps whose search is scripted: it may fail, cancel through the lent box or throw; the other steps
// are the real ones.
class ScriptedSteps : public CQrRunSteps {
public:
    // Fail and Cancel both make Run return 0. What sets them apart is the cancelled mark on the
    // progress box, so the sequence has to look there to choose between an error message and the
    // partial-results question.
    enum class Search { Real, Fail, Cancel, Throw };

    int Run(CQrAlgorythm& run) override {
        // Counted before the switch, so a search that throws is counted as well.
        ++runs;
        switch (search) {
            case Search::Real:
                return CQrRunSteps::Run(run);
            case Search::Fail:
                return 0;
            case Search::Cancel:
                // The box is reached through the run's context and used without a null check, so
                // the sequence must have lent it before Run is called.
                run.GetContext()->GetProgressDialog()->MarkCancelled();
                return 0;
            case Search::Throw:
                throw CDBException("the source went away");
        }
        return 0;
    }
    // Zero is a scripted answer of its own (cancelled before a rule was found), which is why the
    // marker for the real count has to be negative.
    int GetFinishedRuleCount(const CQrAlgorythm& run) override {
        return finishedRules >= 0 ? finishedRules : CQrRunSteps::GetFinishedRuleCount(run);
    }
    // Stands in for the real finishing in each mode, Search::Real included, and returns 1. The
    // count tells whether the sequence got as far as finishing.
    int Finish(CQrAlgorythm& /*run*/) override {
        ++finishes;
        return 1;
    }

    Search search = Search::Real;
    int finishedRules = -1;  // -1: the real count
    int runs = 0;
    int finishes = 0;
};

// Services that count what the sequence asks of the windows.
class CountingServices : public CQrDocServices {
public:
    // The conditional picks one of the two counters and the increment applies to it, so a balanced
    // run leaves both equal.
    void EnableInput(bool enable) override { (enable ? enables : disables)++; }
    int IssueReports(CQrDoc& /*doc*/, int /*showFirst*/) override { return ++reports, 1; }
    int enables = 0;
    int disables = 0;
    int reports = 0;
};

using CalculationTest = DocFixture;

// Builds a table with A alternating, B constant and X counting up: Table(2) gives the header, then
// "a0,b,0" and "a1,b,1".
std::string Table(int records) {
    std::string text = "A,B,X\n";
    for (int i = 0; i < records; ++i) text += "a" + std::to_string(i % 2) + ",b," + std::to_string(i) + "\n";
    return text;
}

TEST_F(CalculationTest, FewerThanThreeRecordsStopAfterReadingAndThreeGoOnToTheSearch) {
    // The two counts lie on either side of the limit: 2 is refused after reading, 3 reaches the
    // search.
    for (const int records : {2, 3}) {
        SCOPED_TRACE(records);
        sink.Clear();
        auto doc = NewDoc();
        ScriptedSteps steps;
        // The document works through this address, so steps has to live for as long as Calculate
        // may run.
        doc->SetRunSteps(&steps);
        // The count goes into the file name (t2.txt, t3.txt), so the second pass does not bind the
        // file of the first.
        ASSERT_TRUE(BindTable(*doc, Table(records), "t" + std::to_string(records) + ".txt"));
        const int result = doc->Calculate();
        if (records == 2) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(steps.runs, 0);
            // The size is asserted because the lines below index both messages: the beep comes
            // first, then the text.
            ASSERT_EQ(sink.Messages().size(), 2u);
            EXPECT_TRUE(sink.Messages()[0].beep);
            // rfind with position 0 can match at the start only, so a result of 0 means the
            // message begins with this text, whatever follows it.
            EXPECT_EQ(sink.Messages()[1].text.rfind(
                          "There are less than three records in the file - Cannot reveal rules", 0),
                      0u)
                << sink.Messages()[1].text;
            // The table had been read by then, so a null store shows that the early stop leaves no
            // data behind.
            EXPECT_EQ(doc->GetContext().GetStore(0), nullptr);
            EXPECT_FALSE(doc->HasResults());
        } else {
            EXPECT_EQ(steps.runs, 1);
        }
        EXPECT_FALSE(doc->IsBusy());
    }
}

TEST_F(CalculationTest, AWholeRunIssuesItsReportsAndReleasesTheDocument) {
    auto doc = NewDoc();
    CountingServices services;
    // No run steps are set here, so the whole sequence runs with the real ones and only the
    // services are replaced.
    doc->SetServices(&services);
    ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
    EXPECT_EQ(doc->Calculate(), 1);
    // Asserted, because the counts below are meaningful only when results exist.
    ASSERT_TRUE(doc->HasResults());
    EXPECT_GT(doc->GetIfThenRuleCount(), 0);
    EXPECT_GT(doc->GetFormulaRuleCount(), 0);
    EXPECT_GT(doc->GetDeviationCount(), 0);
    EXPECT_EQ(services.reports, 1);
    // Input is switched off once and on once. A missing enable would leave the windows locked
    // after the run.
    EXPECT_EQ(services.disables, 1);
    EXPECT_EQ(services.enables, 1);
    EXPECT_FALSE(doc->IsBusy());
    // The text after << is evaluated only when the check fails, that is when there is a box, so
    // index 0 is valid there.
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes()[0].text;
}

TEST_F(CalculationTest, FailuresAndCancelsGiveTheirMessagesAndLeaveNoResults) {
    using Search = ScriptedSteps::Search;
    const std::string failed = "Calculation failed:\nNot enough internal memory.";
    const std::string partial = "You have canceled the calculation. Do you want to see partial results?";
    // One row holds the script for the steps and the user's answer, followed by what Calculate
    // must return and leave behind.
    struct Case {
        const char* name;
        Search search;
        int finishedRules;
        int answer;  // to the partial-results question (0: not asked)
        std::vector<std::string> boxes;
        int result;
        bool results;
        int finishes;
    };
    // Traced for "cancel, Yes": the search returns 0 with the box marked, one finished rule brings
    // up the question, IDYES leads to one Finish, and Calculate returns 1 with results. With 0
    // finished rules the question is skipped and no box appears.
    const Case cases[] = {
        {"failure", Search::Fail, -1, 0, {failed}, 0, false, 0},
        {"cancel without rules", Search::Cancel, 0, 0, {}, 0, false, 0},
        {"cancel, Yes", Search::Cancel, 1, IDYES, {partial}, 1, true, 1},
        {"cancel, No", Search::Cancel, 1, IDNO, {partial}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        auto doc = NewDoc();
        ScriptedSteps steps;
        steps.search = c.search;
        steps.finishedRules = c.finishedRules;
        doc->SetRunSteps(&steps);
        ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
        // IDYES and IDNO are both nonzero, so 0 is free to mean that no answer is queued.
        if (c.answer) sink.QueueAnswers({c.answer});
        EXPECT_EQ(doc->Calculate(), c.result);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(doc->HasResults(), c.results);
        EXPECT_EQ(steps.finishes, c.finishes);
        EXPECT_FALSE(doc->IsBusy());
        if (c.search == Search::Fail) {
            ASSERT_FALSE(sink.Boxes().empty());
            // The type also carries the button bits, so the mask isolates the icon before the
            // comparison.
            EXPECT_EQ(sink.Boxes()[0].type & MB_ICONMASK, MB_ICONHAND);
            EXPECT_EQ(sink.BeepCount(), 1u);
        }
        // A run that ends without results must give up the table it read too, not just the rules.
        if (!c.results) {
            EXPECT_EQ(doc->GetContext().GetStore(0), nullptr);
        }
    }
}

TEST_F(CalculationTest, AnExceptionInTheSearchShowsTheRunnersBoxAlone) {
    auto doc = NewDoc();
    ScriptedSteps steps;
    steps.search = ScriptedSteps::Search::Throw;
    doc->SetRunSteps(&steps);
    ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
    // The exception must not leave Calculate: it is turned into a box and the return value 0.
    EXPECT_EQ(doc->Calculate(), 0);
    const std::vector<std::string> boxes = BoxTexts();
    // Exactly one box: the general "Calculation failed" message must not follow the one that
    // carries the exception's text.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("the source went away"), std::string::npos) << boxes[0];
    EXPECT_FALSE(doc->HasResults());
    EXPECT_FALSE(doc->IsBusy());
}

TEST_F(CalculationTest, ABusyDocumentOnlyBeeps) {
    auto doc = NewDoc();
    ScriptedSteps steps;
    doc->SetRunSteps(&steps);
    ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
    // Takes the busy mark by hand, as a running calculation would, so the calls below meet a
    // document in use.
    ASSERT_TRUE(doc->TryBeginBusy());
    EXPECT_EQ(doc->Calculate(), 0);
    EXPECT_EQ(doc->RunOverview(), 0);
    EXPECT_EQ(doc->SelectedSetRecalculation(), 0);
    EXPECT_EQ(steps.runs, 0);
    // Three refused calls leave two beeps in total, so the count is not one per call.
    EXPECT_EQ(sink.BeepCount(), 2u);
    // Checked before CanClose is called, because that refusal does show a box.
    EXPECT_TRUE(sink.Boxes().empty());
    // Neither can it be saved or closed meanwhile.
    EXPECT_FALSE(doc->SaveToFile((scratch / "busy.qnl").string()));
    // The refusal has to come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "busy.qnl"));
    EXPECT_FALSE(doc->CanClose());
    EXPECT_EQ(BoxTexts().back(),
              "Cannot close this window when perfoming a calculation.\nCancel the current process first.");
    // Gives back the mark taken by TryBeginBusy. After that, closing is allowed again.
    doc->EndBusy();
    EXPECT_TRUE(doc->CanClose());
}

TEST_F(CalculationTest, ARunAndTheOverviewWriteNoFileAndNewResultsMarkTheDocumentModified) {
    const std::filesystem::path path = scratch / "kept.qnl";
    const std::vector<uint8_t> saved = {'s', 'a', 'v', 'e', 'd'};
    // These bytes are no document. They serve as a marker: a write to the path would change them.
    WriteFileBytes(path, saved);
    const struct {
        const char* name;
        ScriptedSteps::Search search;
        bool modifiedBefore;
        bool overview;
        bool modifiedAfter;
    } cases[] = {
        {"a run with results", ScriptedSteps::Search::Real, false, false, true},
        {"a failed run of a changed document", ScriptedSteps::Search::Fail, true, false, true},
        {"a failed run of an unchanged document", ScriptedSteps::Search::Fail, false, false, false},
        {"the Overview of a changed document", ScriptedSteps::Search::Real, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewDoc();
        ScriptedSteps steps;
        steps.search = c.search;
        doc->SetRunSteps(&steps);
        ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
        // Gives the document a file of its own, so an unasked save would land on the marker file.
        doc->SetPathName(path.string());
        // Set last, so that the flag before the run is the row's, whatever the calls above did to
        // it.
        doc->SetModifiedFlag(c.modifiedBefore);
        if (c.overview)
            doc->RunOverview();
        else
            doc->Calculate();
        // New results set the flag, while a failed run leaves it as it was, set or clear.
        EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
        EXPECT_EQ(ReadFileBytes(path), saved);
    }
}

TEST_F(CalculationTest, TheFilteredRecalculationFollowsOnlyARunWithDeviationsAFilterAndReportWindows) {
    // Deviations above 0.5, a filter line and report windows: the filtered summary is filled at once.
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, ResultsTableText()));
    CQr2InputResult& context = doc->GetContext();
    // Stays -1 when no field is called City, which the assertion below catches before the value is
    // cast to an unsigned field number.
    int city = -1;
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (context.GetFieldAt(i)->GetName() == "City") city = i;
    ASSERT_GE(city, 0);
    // The three lists run in parallel: entry 0 of each together makes one filter line, here City,
    // operator 2, "Rome". They must keep the same length.
    context.DeviationFilter().fields = {static_cast<uint16_t>(city)};
    context.DeviationFilter().operators = {2};  // "is equal to"
    context.DeviationFilter().texts = {"Rome"};
    // The same document is calculated twice, target 0 first, so the empty summary for target 1
    // also shows that the list of the first pass is not carried over.
    for (const int target : {0, 1}) {
        SCOPED_TRACE(target);
        context.SetOutputTarget(target);
        ASSERT_EQ(doc->Calculate(), 1);
        // Needed for both targets: without deviations above 0.5 an empty filtered summary would
        // prove nothing about the target.
        ASSERT_TRUE(doc->HasDeviationsAboveHalf());
        const int filtered = doc->GetResults()->GetFilteredSummary().GetSize();
        if (target == 0)
            EXPECT_GT(filtered, 0);
        else
            EXPECT_EQ(filtered, 0);
    }
}

TEST_F(CalculationTest, DeletingResultsAndTheFormulaRuleRangeResetTheReportSettings) {
    auto doc = CalculatedDoc();
    // A reference into the document's context, not a copy, so the checks below see what
    // DisplayFormulaRules and DeleteResults change.
    auto& words = doc->GetContext().ReportWords();
    doc->GetResults()->BuildRuleIndex();  // the report writers build the index
    ASSERT_GT(doc->GetResults()->GetIndexedRuleCount(1), 0);
    // The order matters: the last pass leaves kWordMaxDisplay at 1, which the check after
    // DeleteResults relies on.
    for (const int maxDisplay : {100, 1}) {
        SCOPED_TRACE(maxDisplay);
        words[kWordMaxDisplay] = maxDisplay;
        ASSERT_EQ(doc->DisplayFormulaRules(), 1);
        const int ifThen = doc->GetResults()->GetIndexedRuleCount(0);
        const int total = doc->GetResults()->GetTotalIndexedRuleCount();
        EXPECT_EQ(words[kWordIntroduction], 0);
        EXPECT_EQ(words[kWordFirstRule], ifThen);
        // Formula rules follow the if-then rules in the index. With 6 if-then rules and 8 in
        // total, a maximum of 100 gives the range 6 to 8, cut at the total, and a maximum of 1
        // gives 6 to 7.
        EXPECT_EQ(words[kWordRuleEnd], std::min(ifThen + maxDisplay, total));
    }
    // Set to a nonzero value first, so that the reset to 0 can be seen.
    words[kWordCharts] = 1;
    doc->DeleteResults();
    EXPECT_FALSE(doc->HasResults());
    EXPECT_EQ(words[kWordIntroduction], 1);
    EXPECT_EQ(words[kWordCharts], 0);
    EXPECT_EQ(words[kWordFieldIndex], 1);
    EXPECT_EQ(words[kWordFirstRule], 0);
    EXPECT_EQ(words[kWordRuleEnd], -1);
    EXPECT_EQ(words[kWordMaxDisplay], 1);  // MaxNDisplay stays
    // Without results there is no range to set, and the call returns 0.
    EXPECT_EQ(doc->DisplayFormulaRules(), 0);
}

TEST(DocumentName, SaveAsProposesTheTitleCutAtTheFirstSeparator) {
    // The space comes before the #, so the cut falls there and "2020" is dropped too. A title
    // without a separator is kept whole.
    EXPECT_EQ(QrProposedDocumentName("Sales 2020#3"), "Sales.qnl");
    EXPECT_EQ(QrProposedDocumentName("Quarne1"), "Quarne1.qnl");
    EXPECT_EQ(QrProposedDocumentName("a%b"), "a.qnl");
    EXPECT_EQ(QrProposedDocumentName("dir\\x;y"), "dir.qnl");
}

TEST_F(CalculationTest, AParameterChangeWithResultsAsksFirst) {
    auto doc = CalculatedDoc();
    // A refusal returns 0 and must leave the results untouched.
    EXPECT_EQ(doc->ConfirmParameterChange(true, [] { return false; }), 0);
    EXPECT_TRUE(doc->HasResults());
    // Consent returns 1 and deletes the results. The first argument is what the modified flag
    // shows afterwards, here true and false in the last call.
    EXPECT_EQ(doc->ConfirmParameterChange(true, [] { return true; }), 1);
    EXPECT_FALSE(doc->HasResults());
    EXPECT_TRUE(doc->IsModified());
    int asked = 0;
    // The callback counts itself and would agree. By now the results are gone, and it must not be
    // called at all.
    EXPECT_EQ(doc->ConfirmParameterChange(false, [&] { return ++asked, true; }), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(doc->IsModified());
}

// A record field the summary holds at two levels (its value breaking rules of two sets) is listed once, at
// its higher level: in a summary whose record fields are marked a bit each (with a record beyond the table's
// among them, or without), and in one whose places are sorted instead.
TEST_F(CalculationTest, ARecordFieldIsListedOnceAtItsHighestLevel) {
    const struct {
        const char* name;
        bool marked;
        bool farRecord;
    } cases[] = {{"places marked", true, false},
                 {"places marked, one far", true, true},
                 {"places sorted", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool farRecord = c.farRecord;
        auto doc = CalculatedDoc();
        CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
        ASSERT_GT(summary.GetShownCount(), 0);
        CQrRecordSummary twice = summary.GetAtIndex(0);
        // Kept before the copy is lowered: this is the level at which the place must be listed. It
        // has to lie above 0.51 for the original to win over its copies.
        const double highest = twice.shownLevel;
        twice.level = twice.shownLevel = 0.51;
        // Marked: as many copies as make a bit for every record field of the table no more room than the
        // places sorted.
        const uint64_t records = doc->GetContext().GetRecordCount();
        const auto fields = static_cast<uint64_t>(doc->GetContext().GetFieldCount());
        // One bit per record field, in words of 64 bits, rounded up by the + 1. With 100 records
        // and 4 fields: 101 * 4 / 64 + 1 = 7 copies.
        const uint64_t copies = c.marked ? (records + 1) * fields / 64 + 1 : 1;
        for (uint64_t c = 0; c < copies; ++c) summary.Add(twice);
        CQrRecordSummary far = twice;
        if (farRecord) {
            // Fits an unsigned 32-bit number but lies far beyond the table's records.
            far.recordNumber = 4000000000u;
            far.level = far.shownLevel = 0.52;
            summary.Add(far);
            // The higher level is added second, so an implementation that kept the first entry it
            // met by order of adding would list 0.52 and fail.
            far.level = far.shownLevel = 0.9;
            summary.Add(far);
        }
        // Built after the last Add, so that the new entries are in the index the listing goes by.
        summary.BuildIndex();
        const std::vector<int> shown = QrShownDeviations(*doc);
        size_t listed = 0, farListed = 0;
        for (const int i : shown) {
            // The listed numbers are entry numbers, the values the index holds, so they are used
            // with summary[i] and not with GetAtIndex.
            const CQrRecordSummary& entry = summary[i];
            if (entry.recordNumber == twice.recordNumber && entry.field == twice.field) {
                ++listed;
                EXPECT_EQ(entry.shownLevel, highest);
            }
            if (farRecord && entry.recordNumber == far.recordNumber && entry.field == far.field) {
                ++farListed;
                EXPECT_EQ(entry.shownLevel, 0.9);
            }
        }
        EXPECT_EQ(listed, 1u);
        EXPECT_EQ(farListed, farRecord ? 1u : 0u);
        // The entries walked one at a time are the same, in the same order.
        std::vector<int> walked;
        // The count announced to the first callback is an upper bound, which may include places
        // later left out, hence the >= check below.
        size_t most = 0;
        QrForEachShownDeviation(
            *doc, [&](size_t count) { most = count; },
            [&](int i, const CQrEntryFacts& facts) {
                walked.push_back(i);
                const CQrEntryFacts entry = summary.FactsOf(i);
                EXPECT_TRUE(facts.recordNumber == entry.recordNumber && facts.field == entry.field &&
                            facts.shownLevel == entry.shownLevel && facts.unread == entry.unread)
                    << i;
            });
        EXPECT_EQ(walked, shown);
        EXPECT_GE(most, shown.size());
    }
}

// The leading entries of values that could not be read, when they are in place order at one level, are handed
// as one run of index positions: with the entries after them they are the entries handed one at a time, and a
// graded entry at one of their places is left out either way. Two at one place are no such run: all are
// handed one at a time.
TEST_F(CalculationTest, UnreadEntriesHandedAsOneRunAreThoseHandedOneAtATime) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two at one place" : "in place order");
        auto doc = CalculatedDoc();
        CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
        ASSERT_GT(summary.GetShownCount(), 0);
        const CQrRecordSummary graded = summary.GetAtIndex(0);
        ASSERT_FALSE(graded.IsUnread());
        // Placed on the graded entry's own record field, so the graded entry must give way to it
        // in the listing.
        summary.AddUnread({graded.recordNumber, graded.field, QrEmptiedReason::NoNumber, "5x"});
        // Adds one unread value per record, in field 0 or 1 by parity. The graded place is skipped
        // because it already has its unread entry: with it at record 8, field 0, record 8 adds
        // nothing. A second entry there would prevent the run.
        for (uint32_t record = 1; record <= 40; ++record)
            if (record != graded.recordNumber || record % 2 != graded.field)
                summary.AddUnread(
                    {record, static_cast<uint16_t>(record % 2), QrEmptiedReason::NoNumber, "y"});
        // Record 7 is odd, so field 1 already has an unread entry there and this makes two at one
        // place.
        if (twice) summary.AddUnread({7, 1, QrEmptiedReason::NoNumber, "z"});
        summary.BuildIndex();
        std::vector<int> oneByOne;
        // No callback for a run is passed, so this walk gives the plain sequence that the second
        // walk is measured against.
        QrForEachShownDeviation(*doc, {}, [&](int i, const CQrEntryFacts&) { oneByOne.push_back(i); });
        const auto atGraded = [&](int i) {
            const CQrEntryFacts facts = summary.FactsOf(i);
            return facts.recordNumber == graded.recordNumber && facts.field == graded.field;
        };
        // The graded and the unread entry share this place, and just one of them may be listed.
        EXPECT_EQ(std::count_if(oneByOne.begin(), oneByOne.end(), atGraded), 1);
        std::vector<int> withRun;
        size_t runs = 0, runCount = 0, most = 0;
        QrForEachShownDeviation(
            *doc, [&](size_t count) { most = count; },
            [&](int i, const CQrEntryFacts&) { withRun.push_back(i); },
            [&](size_t count, double level) {
                ++runs;
                runCount = count;
                // The run must come before the single entries, or the assignment below would
                // discard entries already collected.
                EXPECT_TRUE(withRun.empty());
                EXPECT_EQ(level, 1.0);
                // The callback receives a count but no positions: the run is the first count
                // values of the index.
                withRun.assign(summary.GetIndex().begin(),
                               summary.GetIndex().begin() + static_cast<long>(count));
            });
        EXPECT_EQ(runs, twice ? 0u : 1u);
        // In place order the run covers all unread values. With two at one place there is no run
        // and the count stays 0.
        EXPECT_EQ(runCount, twice ? 0 : summary.GetUnreadValues().size());
        // The announced bound need not include the entries handed as a run, so the two are added
        // before the comparison.
        EXPECT_GE(most + runCount, oneByOne.size());
        EXPECT_EQ(withRun, oneByOne);
    }
}

}  // namespace
}  // namespace qrtest
