/*
 * Checks the percent, caption and cancel state behind the progress boxes, without opening a
 * window. Step calls turn counts into a percent that the print and send models never lower. A
 * cancel request is only recorded when it is made and takes effect at a later step: the print and
 * send models throw there, while the record-reading model returns false.
 */
#include "output/printprogress.h"

#include <gtest/gtest.h>

TEST(PrintPercentModel, ItemAndPagePercents) {
    CQrPrintPercentModel box(200, 50, true);
    EXPECT_EQ(box.GetStepText(), "Printing up to 200 rules discovered");
    box.StepItem(0);
    // Items cover 1 to 95 percent and pages 96 to 100. Halfway through the items is 1 + 94 / 2 =
    // 48, and halfway through the pages is 96 + 4 / 2 = 98.
    EXPECT_EQ(box.GetPercent(), 1);
    box.StepItem(100);
    EXPECT_EQ(box.GetPercent(), 48);
    box.StepItem(200);
    EXPECT_EQ(box.GetPercent(), 95);
    box.StepPage(0);
    EXPECT_EQ(box.GetPercent(), 96);
    box.StepPage(25);
    EXPECT_EQ(box.GetPercent(), 98);
    box.StepPage(50);
    EXPECT_EQ(box.GetPercent(), 100);
    // The percent never goes back.
    box.StepItem(0);
    EXPECT_EQ(box.GetPercent(), 100);
}

TEST(PrintPercentModel, ZeroCountsAsOneAndPercentIsCapped) {
    // A total of zero is treated as one, which avoids dividing by zero: item 1 is then the whole
    // job and gives 95, and item 2 overshoots and is held at 100.
    CQrPrintPercentModel box(0, 0, true);
    box.StepItem(1);
    EXPECT_EQ(box.GetPercent(), 95);
    box.StepItem(2);
    EXPECT_EQ(box.GetPercent(), 100);
    // The static calculation stops at the largest 32-bit value, not at 100; the limit of 100 is
    // applied when the box takes the percent.
    EXPECT_EQ(CQrPrintPercentModel::ItemPercent(2000000000, 3), INT32_MAX);  // no overflow
    EXPECT_EQ(CQrPrintPercentModel::PagePercent(1, 0), 100);
}

TEST(PrintPercentModel, HiddenBoxKeepsItsFirstTextUntilShown) {
    CQrPrintPercentModel box(7, 1, false);
    EXPECT_FALSE(box.IsOpen());
    EXPECT_EQ(box.GetStepText(), "Calculating");
    box.SetPercent(30);
    // Swaps the first text for the rules caption, using the count of 7 kept from construction, and
    // leaves the percent alone.
    box.SetRulesCaption();
    EXPECT_EQ(box.GetStepText(), "Printing up to 7 rules discovered");
    EXPECT_EQ(box.GetPercent(), 30);
}

TEST(PrintPercentModel, CancelChoices) {
    struct Case {
        CQrPrintCancelChoice choice;
        bool ok;
        bool open, reduce, cancelled;
    };
    // When ok is false the choice is ignored: the last row has ContinuePrinting selected and still
    // ends as cancelled.
    const Case cases[] = {
        {CQrPrintCancelChoice::ContinuePrinting, true, true, false, false},
        {CQrPrintCancelChoice::ReduceRules, true, false, true, false},
        {CQrPrintCancelChoice::CancelPrinting, true, false, false, true},
        {CQrPrintCancelChoice::ContinuePrinting, false, false, false, true},  // Cancel or Esc
    };
    for (const Case& c : cases) {
        CQrPrintPercentModel box(10, 1, true);
        box.ApplyCancelChoice(c.choice, c.ok);
        EXPECT_EQ(box.IsOpen(), c.open);
        EXPECT_EQ(box.IsReduceRequested(), c.reduce);
        EXPECT_EQ(box.IsCancelled(), c.cancelled);
        // Reducing and cancelling throw different exception types, so the code that catches them
        // can tell a request for fewer rules from a stop.
        if (c.reduce) {
            EXPECT_THROW(box.StepPage(1), CQrReduceRulesException);
        }
        if (c.cancelled) {
            EXPECT_THROW(box.StepItem(1), CQrPrintPercentDialogException);
        }
        if (c.open) {
            EXPECT_TRUE(box.StepItem(1));
        }
    }
}

TEST(SendPercentModel, StepsAndCancel) {
    CQrSendPercentModel box(10, 4);
    EXPECT_EQ(box.GetStepText(), "Sending Report");
    box.StepStarted();
    EXPECT_EQ(box.GetPercent(), 2);
    box.StepReportStarted();
    EXPECT_EQ(box.GetPercent(), 4);
    box.StepItem(10);
    EXPECT_EQ(box.GetPercent(), 80);
    box.StepPage(1);  // 96 - 1
    EXPECT_EQ(box.GetPercent(), 95);
    box.StepPage(4);  // 90: never lowers the bar
    EXPECT_EQ(box.GetPercent(), 95);
    // Sending alone stands for 91, but the bar is already at 95 and stays there. This step also
    // disables cancelling, so the answer given below has no effect.
    box.StepSending();
    EXPECT_EQ(box.GetPercent(), 95);
    EXPECT_FALSE(box.IsCancelEnabled());
    box.ApplyCancelAnswer(true);  // too late to cancel
    EXPECT_FALSE(box.IsCancelled());
    box.StepSent();
    EXPECT_EQ(box.GetPercent(), 99);
    box.StepFinished();
    EXPECT_EQ(box.GetPercent(), 100);

    CQrSendPercentModel early(0, 0);
    // With both totals zero the step still works and gives 5, the low end of the item range.
    early.StepItem(0);
    EXPECT_EQ(early.GetPercent(), 5);
    early.ApplyCancelAnswer(false);
    EXPECT_FALSE(early.IsCancelled());
    early.ApplyCancelAnswer(true);
    EXPECT_TRUE(early.IsCancelled());
    EXPECT_THROW(early.StepItem(1), CQrSendMailException);
    // The cancelled state persists after the first throw, so a later step of another kind throws
    // too.
    EXPECT_THROW(early.StepSent(), CQrSendMailException);
}

TEST(SendPercentModel, SendingShowsNinetyOne) {
    CQrSendPercentModel box(1, 1);
    // On a fresh box nothing higher hides the step's own value, as the 95 does in the test above.
    box.StepSending();
    EXPECT_EQ(box.GetPercent(), 91);
}

TEST(AsciiPercentModel, CancelReturnsFalseWithoutThrowing) {
    CQrAsciiPercentModel box(400);
    EXPECT_EQ(box.GetStepText(), "Reading 400 Records");
    EXPECT_TRUE(box.StepRecords(100));
    EXPECT_EQ(box.GetPercent(), 25);
    box.ConfirmCancel();
    // 200 of 400 would be 50 percent, but a cancelled step returns false before moving the bar,
    // which stays at 25.
    EXPECT_FALSE(box.StepRecords(200));
    EXPECT_EQ(box.GetPercent(), 25);
}

TEST(WritingFilePercentModel, RecordsPercents) {
    CQrWritingFilePercentModel box;
    EXPECT_EQ(box.GetStepText(), "Writing File");
    // A value above 100 is limited, not refused: the call still returns true.
    EXPECT_TRUE(box.SetPercent(150));
    EXPECT_EQ(box.GetPercent(), 100);
}

TEST(ProgressCaptions, FirstStepTexts) {
    EXPECT_EQ(QrReadingFilesCaption(), "Reading Files");
    EXPECT_EQ(QrCalculatingCaption(), "Calculating");
    EXPECT_EQ(QrMarkingRulesCaption(), "Marking Rules ...");
    // The caption shows a zero count as it is, unlike the print percentages, where zero counts as
    // one.
    EXPECT_EQ(CQrAsciiPercentModel::Caption(0), "Reading 0 Records");
    EXPECT_EQ(CQrPrintPercentModel::RulesCaption(12), "Printing up to 12 rules discovered");
}
