// The deviation and spelling pages: the page of one deviation written to a text file byte for byte, the
// ranges and sort orders of a print, the spelling pages, and the RTF target's tab stops and condition
// colours.
#include "reports/new_results_print.h"

#include <gtest/gtest.h>

#include "common/message_sink.h"
#include "engine/deviation_list.h"
#include "output/print_printer.h"
#include "output/printtofile.h"
#include "reports/report_issuing.h"
#include "tests/output/print_fakes.h"
#include "tests/reports/new_results_fakes.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::Deviation;
using qrtest::FakeNewResults;
using qrtest::ReadFile;

// Record 7 carries two awkward values: a double quote in Name and a carriage return with line feed
// inside Age. The marks run parallel to the names. The byte-for-byte page expects the field with
// mark 1 (Name) behind an X and the field with mark 0 (Age) behind a V.
FakeNewResults NameAndAge() {
    FakeNewResults source;
    source.names = {"Name", "Age"};
    source.records[7] = {"O\"Brien", "4\r\n2"};
    source.marks = {1, 0};
    return source;
}

TEST(DeviationPagesTest, OneDeviationPageIsWrittenByteForByte) {
    qrtest::FakePrintContext context({"Name", "Age"});
    qrtest::RecordingPrintUi ui;
    qrtest::ScratchDir dir;
    FakeNewResults source = NameAndAge();
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 0));
    summary.BuildIndex();

    QrNewResultsPrintJob job;
    job.start = 0;
    job.end = 1;
    job.printRules = false;
    const std::string path = (dir / "page.txt").string();
    {
        // The target lives in a block of its own so that it is destroyed before ReadFile opens the
        // same path. Text that it still holds, or writes as it closes, is then part of the
        // comparison.
        CQrPrintToFile target(&context, path);
        EXPECT_EQ(1, QrPrintDeviations(target, source, summary, {0}, job, nullptr));
    }
    // The level 1.5 is padded to three decimals. The line end inside Age comes out as four visible
    // characters, a backslash before each letter, which keeps the value in one table row, while
    // the quote in Name stays as it is. With printRules off no explanation follows the table.
    EXPECT_EQ(
        "\tDeviation #1  (out of  1)\r\n\tLevel of Unlikelihood: 1.500\r\nRecord No.   7\r\n\r\n"
        "\tField\tValue\r\n\r\nX\tName\tO\"Brien\r\nV\tAge\t4\\r\\n2\r\n\r\n",
        ReadFile(path));
}

TEST(DeviationPagesTest, HeadingRulesNewPagesAndADeviationWithoutRule) {
    qrtest::FakePrintContext context({"Name", "Age"});
    FakeNewResults source = NameAndAge();
    source.records[9] = {"Ann", "30"};
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 3.25, 0, 0));
    summary.Add(Deviation(9, 2.0, 1, 0, false));
    summary.BuildIndex();

    QrNewResultsPrintJob job;
    // Only the end is set. The print must still begin with Deviation #1 and include the
    // explanations, so this test also relies on the job's defaults for start and printRules.
    job.end = 2;
    job.heading = "Audit";
    CQrPrintToString target(&context);
    EXPECT_EQ(1, QrPrintDeviations(target, source, summary, summary.GetIndex(), job, nullptr));
    const std::string text = target.GetText();
    // A find result of 0 means that the text begins here, so nothing may be written before the
    // heading.
    EXPECT_EQ(0u, text.find("\tAudit\r\n\r\n\tDeviation #1  (out of  2)"));
    EXPECT_NE(std::string::npos, text.find("rule of 7\r\n\r\n\tDeviation #2  (out of  2)"));
    // The deviation without a rule has its title and level but no record table; its explanation follows.
    const std::string second = text.substr(text.find("Deviation #2"));
    // The search covers only the text from the second title onward, because the first deviation
    // does have a record table and its heading would be found in the whole text.
    EXPECT_EQ(std::string::npos, second.find("Record No."));
    EXPECT_NE(std::string::npos, second.find("Level of Unlikelihood: 2.000"));

    // A failed explanation ends the print with 0 and the asterisk beep.
    RecordingMessageSink sink;
    // The sink is installed after the successful print, so the beep counted below belongs to the
    // failing one alone. The range holds two deviations, yet one beep is expected.
    ScopedMessageSink scope(sink);
    source.explanationOk = 0;
    CQrPrintToString failing(&context);
    EXPECT_EQ(0, QrPrintDeviations(failing, source, summary, summary.GetIndex(), job, nullptr));
    EXPECT_EQ(1u, sink.BeepCount());
}

class FixedMetrics : public QrTextMetrics {
public:
    int TextWidth(const std::string& text, int) override { return 10 * static_cast<int>(text.size()); }
    int LineHeight() override { return 20; }
};

// Printed pages of twelve deviations on pages of many heights: a deviation's title never ends a page
// without its record table, and a page begins with a record's heading only where that record's table goes
// on.
TEST(DeviationPagesTest, PrintedTitlesStayWithTheirTableAndHeadingsRepeatOnlyInATable) {
    FakeNewResults source;
    source.names = {"F0", "F1", "F2"};
    CQrDeviationsSummary summary;
    for (uint32_t r = 1; r <= 12; ++r) {
        source.records[r] = {"a" + std::to_string(r), "b", "c"};
        // The levels fall from 19 for record 1 to 8 for record 12. No two are equal and all lie
        // above the limit of 0.5, so all twelve deviations are shown.
        summary.Add(Deviation(r, 20.0 - r, 0, 0));
    }
    summary.BuildIndex();
    QrNewResultsPrintJob job;
    job.end = 12;
    job.printRules = false;
    // A step of 20 is exactly one line of FixedMetrics, so the foot of the page moves down line by
    // line through 21 heights. This lets the page break fall at different places within a
    // deviation's title, heading and rows.
    for (int height = 200; height <= 600; height += 20) {
        SCOPED_TRACE(height);
        qrtest::FakePrintContext context(source.names);
        CQrPrintToPrinter target(&context, std::make_unique<FixedMetrics>(),
                                 QrPaperLayout{900, height + 100, 50, 50, 50, 50}, nullptr, "PDF");
        target.SetDateText("14.12.2026");
        ASSERT_EQ(1, QrPrintDeviations(target, source, summary, summary.GetIndex(), job, nullptr));
        const QrPageJournal& journal = target.Journal();
        for (size_t p = 0; p < journal.pages.size(); ++p) {
            std::vector<std::string> texts;
            for (const QrJournalRun& run : journal.pages[p].runs) texts.push_back(run.text);
            // A title is followed on its page by its record's heading.
            for (size_t i = 0; i < texts.size(); ++i) {
                // Searching backwards from position 0 can match only at position 0, so this is a
                // test for a prefix. Runs that merely contain the words further on are passed
                // over.
                if (texts[i].rfind("Deviation #", 0) != 0) continue;
                bool heading = false;
                // The heading need not be the very next run, since the level is printed between
                // the title and the table. The search therefore goes on through the later runs of
                // the same page.
                for (size_t j = i + 1; j < texts.size() && !heading; ++j)
                    heading = texts[j].rfind("Record No.", 0) == 0;
                EXPECT_TRUE(heading) << "page " << p + 1 << ": " << texts[i] << " alone at the foot";
            }
            // A running record heading at the top is followed by a field of that table, not by a title.
            if (texts.size() > 2 && texts[2].rfind("Record No.", 0) == 0) {
                // Runs 0 and 1 are left out of the check, and run 2 is the repeated heading. The
                // column titles "Field" and "Value" may follow it, so they are skipped to reach
                // the first run that tells whether the table goes on.
                size_t next = 3;
                while (next < texts.size() && (texts[next] == "Field" || texts[next] == "Value")) ++next;
                // This has to be an ASSERT: a heading with nothing but column titles after it
                // leaves next equal to the number of runs, and the line below would then read past
                // the end of the vector.
                ASSERT_LT(next, texts.size());
                EXPECT_NE(0u, texts[next].rfind("Deviation #", 0))
                    << "page " << p + 1 << " repeats " << texts[2];
            }
        }
    }
}

TEST(DeviationPagesTest, RegionalDecimalsAboveThreeAreKept) {
    qrtest::FakePrintContext context({"Name", "Age"});
    // The third argument is the number of decimals. With 4 the level 1.5 is printed as 1.5000,
    // while the pages printed without this setting show three decimals, as in 1.500.
    qrtest::RegionalSettingsGuard::Set(",", ".", 4, 2);
    FakeNewResults source = NameAndAge();
    CQrPrintToString target(&context);
    ASSERT_TRUE(QrPrintDeviationPage(target, source, 0, 1, Deviation(7, 1.5, 0, 0)));
    EXPECT_NE(std::string::npos, target.GetText().find("Level of Unlikelihood: 1.5000\r\n"));

    // Without a reader a page with a rule fails after its level.
    source.reader = false;
    CQrPrintToString none(&context);
    EXPECT_FALSE(QrPrintDeviationPage(none, source, 0, 1, Deviation(7, 1.5, 0, 0)));
}

// The user's "from" and "to" count from 1 and include both ends, while start and end count from 0
// with end excluded. Deviations 2 to 4 thus become start 1 and end 4, which covers the positions
// 1, 2 and 3.
TEST(DeviationPagesTest, RangesOfThePrint) {
    struct Case {
        int range, current, from, to, count;
        bool ok;
        int start, end;
    } cases[] = {
        {0, 3, 1, 0, 10, true, 3, 4},    // current screen
        {1, 3, 1, 0, 10, true, 0, 10},   // all
        {2, 0, 2, 4, 10, true, 1, 4},    // deviations 2..4
        {2, 0, 5, 3, 10, false, 4, 3},   // from 5 to 3: nothing
        {2, 0, 8, 99, 10, true, 7, 10},  // "to" beyond N is cut to N
        {1, 0, 1, 0, 0, false, 0, 0},    // nothing shown
    };
    for (const Case& c : cases) {
        int start = -1, end = -1;
        EXPECT_EQ(c.ok, QrNewResultsRange(c.range, c.current, c.from, c.to, c.count, start, end))
            << c.range << " " << c.from << " " << c.to;
        // The two bounds are compared only when the call reports a range. In the rows with ok
        // false, just the return value is checked.
        if (c.ok) {
            EXPECT_EQ(c.start, start);
            EXPECT_EQ(c.end, end);
        }
    }
}

TEST(DeviationPagesTest, SortOrdersEndInTheirTieBreaks) {
    FakeNewResults source;
    // Field 0 is called "b" and field 1 "a", so sorting by name and sorting by field index give
    // opposite orders and cannot be mistaken for each other.
    source.names = {"b", "a"};
    CQrDeviationsSummary summary;
    // Each entry is record, level, field and value code. By name, field "a" holds entries 1, 2 and
    // 4: entry 2 leads with value 0, then 4 and 1 share value 1 and are ordered by records 1 and
    // 3. By record, entries 1 and 3 share record 3, and entry 3 goes first because its field is 0.
    summary.Add(Deviation(5, 4.0, 0, 2));  // 0
    summary.Add(Deviation(3, 3.0, 1, 1));  // 1
    summary.Add(Deviation(2, 2.0, 1, 0));  // 2
    summary.Add(Deviation(3, 1.8, 0, 1));  // 3
    summary.Add(Deviation(1, 1.5, 1, 1));  // 4
    // The level 0.2 is below the limit for being shown, so the count is 5 although six were added,
    // and index 5 must not appear in any sorted list.
    summary.Add(Deviation(9, 0.2, 0, 0));  // 5: not shown
    summary.BuildIndex();
    const int shown = summary.GetShownCount();
    ASSERT_EQ(5, shown);

    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}),
              QrSortDeviationIndex(summary, shown, QrDeviationSort::Level, source));
    // Field "a" (field 1) first, by value code, then record; then field "b".
    EXPECT_EQ((std::vector<int>{2, 4, 1, 3, 0}),
              QrSortDeviationIndex(summary, shown, QrDeviationSort::FieldName, source));
    // Record, then field index.
    EXPECT_EQ((std::vector<int>{4, 2, 3, 1, 0}),
              QrSortDeviationIndex(summary, shown, QrDeviationSort::RecordNumber, source));
}

TEST(SpellingPagesTest, EveryRecordOfEveryFindingOrTheBrowsersRecord) {
    qrtest::FakePrintContext context({"Name", "Town"});
    FakeNewResults source;
    source.names = {"Name", "Town"};
    source.records[2] = {"Ann", "Lodnon"};
    source.records[5] = {"Bob", "Londn"};
    source.records[8] = {"Cy", "Pari"};
    CSimilarQualValuesSummary summary;
    // The findings belong to field index 1, which is Town. That is why the printed tables mark
    // Town with the X.
    summary.AddFieldGroups(1, qrtest::SpellingGroups(), {0, 100, 100});
    ASSERT_EQ(2, summary.GetSize());

    QrNewResultsPrintJob job;
    job.end = 2;
    CQrPrintToString all(&context);
    EXPECT_EQ(1, QrPrintSpellingDeviations(all, source, summary, job));
    const std::string text = all.GetText();
    // The title counts findings and not records: "out of  2" stands although records 2, 5 and 8
    // are all printed.
    EXPECT_NE(std::string::npos, text.find("\tDeviation #1  (out of  2)\r\nRecord No.   2"));
    EXPECT_NE(std::string::npos, text.find("X\tTown\tLondn\r\n"));
    EXPECT_NE(std::string::npos, text.find("\tName\tBob\r\n"));
    EXPECT_NE(std::string::npos, text.find("Record No.   8"));
    EXPECT_NE(std::string::npos, text.find("finding 2"));

    // The first finding covers records 2 and 5. With currentOnly set, browserRecord picks record 5
    // from it, so the page of record 2 must be missing this time.
    job.currentOnly = true;
    job.end = 1;
    job.browserRecord = 5;
    CQrPrintToString current(&context);
    EXPECT_EQ(1, QrPrintSpellingDeviations(current, source, summary, job));
    EXPECT_EQ(std::string::npos, current.GetText().find("Record No.   2"));
    EXPECT_NE(std::string::npos, current.GetText().find("Record No.   5"));

    // No data source open: the output stops after the heading with 0 and no message.
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    source.reader = false;
    job.heading = "H";
    CQrPrintToString none(&context);
    EXPECT_EQ(0, QrPrintSpellingDeviations(none, source, summary, job));
    EXPECT_EQ(std::string::npos, none.GetText().find("Record No."));
    EXPECT_TRUE(sink.Messages().empty());
}

// Supplies the condition marks for the rich text target: 2 for record 7 and 3 for any other
// record, whatever the field and value. It has no panes to offer and returns null for each kind.
class MarkedDocument : public CQrRichTextDocument {
public:
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
    int GetDeviationMark(uint32_t record, int, int) override { return record == 7 ? 2 : 3; }
};

TEST(NewResultsRtfTest, TabStopsAndConditionColours) {
    qrtest::FakePrintContext context({"Name", "Age"});
    qrtest::RecordingPrintUi ui;
    qrtest::ScratchDir dir;
    MarkedDocument document;
    FakeNewResults source = NameAndAge();
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 0));
    summary.BuildIndex();
    QrNewResultsPrintJob job;
    job.end = 1;
    const std::string path = (dir / "d.rtf").string();
    {
        CQrNewResultsToRTF target(&context, &document, path);
        EXPECT_EQ(1, QrPrintDeviations(target, source, summary, {0}, job, nullptr));
    }
    const std::string rtf = ReadFile(path);
    EXPECT_EQ(0u, rtf.find("{\\rtf1"));
    // In RTF a tab stop is given in twips, twentieths of a point. Two stops are enough for the
    // three columns of the record table: the mark, the field and the value.
    EXPECT_NE(std::string::npos, rtf.find("\\tx450\\tx3510"));
    EXPECT_NE(std::string::npos, rtf.find("O\"Brien"));
    // The searched ending is six characters long, so a last match at size minus 6 means that the
    // document closes with it and nothing is written afterwards.
    EXPECT_EQ(rtf.size() - 6, rtf.rfind("\\par }"));

    struct Case {
        uint32_t flag1, flag2, record;
        const char* start;
        const char* end;
    } cases[] = {
        {0, 0, 7, "", ""},
        {1, 0, 7, "\\cf2\\i ", "\\cf0\\i "},
        {1, 1, 7, "\\cf5\\i ", "\\cf0\\i "},
        {0, 1, 7, "\\cf4\\i ", "\\cf0\\i "},
        {0, 0, 8, "\\cf3\\i0 ", "\\cf0\\i "},
    };
    for (const Case& c : cases) {
        // Each case gets a new target because RuleStartCode can change m_nMark1. A bit left over
        // from the case before would alter the next start code.
        CQrNewResultsToRTF target(&context, &document, (dir / "x.rtf").string());
        target.m_nMark1 = c.flag1;
        target.m_nMark2 = c.flag2;
        // RuleStartCode has to run before RuleEndCode, which takes no arguments and relies on what
        // the start left behind. The first and last cases show it: both have flags 0 and 0, but
        // record 8 gets a closing code and record 7 gets none.
        EXPECT_EQ(c.start, target.RuleStartCode(c.record, 0, 0)) << c.flag1 << c.flag2 << c.record;
        EXPECT_EQ(c.end, target.RuleEndCode());
        // Mark 3, which the document gives to record 8, leaves the bit of value 2 set in m_nMark1
        // even after the end code. Mark 2 leaves it clear.
        EXPECT_EQ(c.record != 7, (target.m_nMark1 & 2) != 0);
    }
}

// A value's controls (ESC, BEL, a line end) and direction override are printed as visible escapes, in the
// record table and in the explanation alike, so the text print neither acts on a printer or terminal nor
// breaks its lines; the rich text isolates the value from the words around it.
TEST(DeviationPagesTest, AValuesControlsArePrintedAsEscapesAndIsolatedInRichText) {
    qrtest::FakePrintContext context({"Name", "Salary"});
    qrtest::RecordingPrintUi ui;
    qrtest::ScratchDir dir;
    MarkedDocument document;
    FakeNewResults source;
    source.names = {"Name", "Salary"};
    source.records[7] = {"Ann\u202e", ""};
    source.marks = {0, 1};
    const std::string value = "9x\x1b]0;T\x07\n\u202e8";
    CQrDeviationsSummary summary;
    // The record itself holds an empty Salary. The rejected text travels with the summary entry,
    // and the table row and the explanation are both expected to show that text.
    summary.AddUnread({7, 1, QrEmptiedReason::NoNumber, value});
    summary.BuildIndex();
    QrNewResultsPrintJob job;
    job.end = 1;
    job.printRules = false;
    // A line end is shown by its letter, other controls by two hex digits, and the direction
    // override by its four-digit code point.
    const std::string escaped = "9x\\x1B]0;T\\x07\\n\\u202E8";
    {
        CQrPrintToFile target(&context, (dir / "page.txt").string());
        EXPECT_EQ(1, QrPrintDeviations(target, source, summary, {0}, job, nullptr));
    }
    const std::string text = ReadFile(dir / "page.txt");
    EXPECT_NE(std::string::npos, text.find("X\tSalary\t" + escaped + "\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Salary = \"" + escaped + "\" (no number)")) << text;
    EXPECT_NE(std::string::npos, text.find("\tName\tAnn\\u202E\r\n")) << text;
    // A bare line feed cannot be searched for, since each printed line ends in one. The form "\n8"
    // would appear if the override were dropped but the value's own line end kept.
    for (const char* raw : {"\x1b", "\x07", "\u202e", "\n8"}) EXPECT_EQ(std::string::npos, text.find(raw));

    {
        CQrNewResultsToRTF target(&context, &document, (dir / "page.rtf").string());
        EXPECT_EQ(1, QrPrintDeviations(target, source, summary, {0}, job, nullptr));
    }
    const std::string rtf = ReadFile(dir / "page.rtf");
    // 8296 and 8297 are U+2068 and U+2069, the characters that open and close a directional
    // isolate; the question mark is the substitute for readers without Unicode. The backslashes of
    // the escapes are doubled because a single one would start an RTF control word.
    EXPECT_NE(std::string::npos, rtf.find("\\u8296?9x\\\\x1B]0;T\\\\x07\\\\n\\\\u202E8\\u8297?")) << rtf;
    EXPECT_EQ(std::string::npos, rtf.find("\\u8238?"));  // U+202E itself
}

// A rule broken by every deviation of the print, with its list of deviating records: as the run's
// explanation writes it (the rule's list through the rule writers).
class OneRuleBrokenByAll : public FakeNewResults {
public:
    // The record passed in is ignored, so each deviation asks for the same list, entry 0. The
    // result 1 stands for success; a 0 would end the print.
    int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary&) override {
        target.SetWideLines(true);
        target.AppendText("the rule");
        QrPrintDeviations(target, list, 0);
        target.Flush();
        return 1;
    }
    CQrNewDeviationList list;
};

TEST(DeviationPagesTest, ARuleBrokenByManyDeviationsListsItsRecordsOnce) {
    qrtest::FakePrintContext context({"Name", "Age"});
    OneRuleBrokenByAll source;
    source.names = {"Name", "Age"};
    source.marks = {1, 0};
    constexpr int kDeviations = 3000;
    const int entry = source.list.AddDeviationValue(0, 0.9);
    CQrDeviationsSummary summary;
    for (int i = 1; i <= kDeviations; ++i) {
        // The list is complete before printing starts, so the explanation of the first deviation
        // already has all 3000 records to write.
        source.list[entry].AddRecord(static_cast<uint32_t>(i));
        summary.Add(Deviation(static_cast<uint32_t>(i), 2.0, 0, 0));
    }
    summary.BuildIndex();
    QrNewResultsPrintJob job;
    job.end = kDeviations;
    CQrPrintToString target(&context);
    ASSERT_EQ(1, QrPrintDeviations(target, source, summary, summary.GetIndex(), job, nullptr));
    const std::string text = target.GetText();
    // Counts the occurrences of a phrase in the whole text by searching again from one character
    // after each match.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // The whole list once, with the first deviation; every later deviation points there.
    EXPECT_EQ(1u, count("Deviations (records' serial numbers): "));
    EXPECT_EQ(1u, count(", 2999, 3000"));
    EXPECT_EQ(size_t{kDeviations - 1}, count("Deviating records: listed with Deviation #1\r\n"));
    EXPECT_LT(text.find(", 2999, 3000"), text.find("Deviation #2  (out of"));
    // One full list takes about 17,000 characters. Repeated for each of the 3000 deviations it
    // would come to some 50 million, far over this limit of 1,200,000.
    EXPECT_LT(text.size(), size_t{kDeviations} * 400);
}

TEST(DeviationPagesTest, TheMarkIndexAnswersAsTheSummary) {
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 3));
    // Record 7 has a second deviation on the same field with another value code, so an index that
    // kept one value for each record and field would lose one of them.
    summary.Add(Deviation(7, 1.2, 0, 5));
    summary.Add(Deviation(9, 0.9, 1, 2));
    summary.Add(Deviation(11, 0.4, 1, 2));  // not shown: level 0.5 or below
    summary.BuildIndex();
    const CQrDeviationMarkIndex index(summary);
    // The grid mixes hits with misses: record 8 has no deviation, record 11 only one that is not
    // shown, and value codes 4 and 0xFFFF occur in none of the entries.
    for (uint32_t record : {7u, 8u, 9u, 11u})
        for (int field : {0, 1})
            for (int value : {2, 3, 4, 5, 0xFFFF})
                EXPECT_EQ(QrGetDeviationMark(summary, record, field, value), index.Mark(record, field, value))
                    << record << " " << field << " " << value;
    // Fixed answers are checked as well, since the comparison above would also hold if both sides
    // were wrong in the same way. A shown deviation gives 2, and one that is not shown gives 3.
    EXPECT_EQ(2, index.Mark(7, 0, 5));
    EXPECT_EQ(3, index.Mark(11, 1, 2));
}

}  // namespace
