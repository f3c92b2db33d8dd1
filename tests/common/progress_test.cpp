/*
 * Checks the progress dialogs that long work reports to, and a helper that spaces out the
 * questions about a cancel. Work calls methods such as SetPercent or ContinueStep and is to stop
 * when the answer is false. CQrProcessDialog disables the main window and pumps messages in
 * ContinueStep, while CQr32ProcessDialog does neither. A headless host, a message pump and a
 * recording sink let the tests queue answers and events and read back what was shown.
 */
#include "common/progress.h"

#include <gtest/gtest.h>

#include "common/environment.h"
#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/services.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
    // Members are built before the constructor body and destroyed after the destructor body, so
    // the host exists for as long as the environment points to it.
    ProgressTest() { QrEnvironment::Process().progress.Set(&host); }
    ~ProgressTest() override { QrEnvironment::Process().progress.Set(nullptr); }

    HeadlessProgressHost host;
    HeadlessMessagePump pump;
    ScopedMessagePump scopedPump{pump};
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{sink};
};

TEST_F(ProgressTest, TheNullDialogNeverCancelsAndShowsNothing) {
    CQrNullPercentDialog progress;
    EXPECT_TRUE(progress.Open());
    for (int p : {0, 50, 100, 150, -1}) EXPECT_TRUE(progress.SetPercent(p));
    EXPECT_TRUE(progress.ContinueStep());
    EXPECT_TRUE(progress.IsNotCancelled());
    // The null dialog keeps no step text, so GetStepText must leave the caller's string as it was
    // instead of emptying it.
    std::string text = "unchanged";
    progress.SetStepText("step", false);
    progress.GetStepText(text);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(progress.GetPendingFlag(), 0);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_TRUE(host.Windows().empty());
}

TEST_F(ProgressTest, PercentNeverGoesBackAndIsClampedTo100) {
    CQr32ProcessDialog progress(300, 1000, "");
    ASSERT_TRUE(progress.Open());
    EXPECT_TRUE(progress.SetPercent(40));
    EXPECT_EQ(progress.GetPercentReached(), 40);
    // The version shows changes that the percent alone would hide. Both 30 and -1 must leave it as
    // it is, while still answering that work may go on.
    const uint64_t version = progress.GetStateVersion();
    EXPECT_TRUE(progress.SetPercent(30));
    EXPECT_TRUE(progress.SetPercent(-1));
    EXPECT_EQ(progress.GetPercentReached(), 40);
    EXPECT_EQ(progress.GetStateVersion(), version) << "a smaller percent changes nothing";
    EXPECT_TRUE(progress.SetPercent(150));
    EXPECT_EQ(progress.GetPercentReached(), 100);
    progress.ResetPercent();
    EXPECT_EQ(progress.GetPercentReached(), 0);
}

TEST_F(ProgressTest, CancelAnsweredNoGoesOnAndYesStopsTheWork) {
    CQrProcessDialog progress(300, 1000, "Reading");
    ASSERT_TRUE(progress.Open());
    sink.QueueAnswers({IDNO, IDYES});

    progress.OnCancel();
    EXPECT_TRUE(progress.SetPercent(10));
    EXPECT_FALSE(host.Windows()[0]->ended);

    // This question gets the Yes. From here on every way of asking must give the same stop answer,
    // whether the work reports a percent, starts a step, asks outright or pumps messages.
    progress.OnCancel();
    EXPECT_FALSE(progress.SetPercent(20));
    EXPECT_FALSE(progress.ContinueStep());
    EXPECT_FALSE(progress.IsNotCancelled());
    EXPECT_FALSE(progress.PumpMessages());
    EXPECT_TRUE(host.Windows()[0]->ended);

    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Do you really want to cancel the current process?");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);

    // A new opening starts uncancelled.
    ASSERT_TRUE(progress.Open());
    EXPECT_TRUE(progress.SetPercent(5));
}

TEST_F(ProgressTest, MainWindowIsDisabledOnlyByTheProcessDialogUntilItGoes) {
    {
        CQrProcessDialog progress(300, 1000, "Reading");
        ASSERT_TRUE(progress.Open());
        EXPECT_FALSE(host.IsMainWindowEnabled());
    }
    // Leaving the block destroyed the dialog, which has to enable the main window and destroy its
    // own. The host still lists the window afterwards, so its end can be read here.
    EXPECT_TRUE(host.IsMainWindowEnabled());
    EXPECT_TRUE(host.Windows()[0]->destroyed);
    {
        CQr32ProcessDialog progress(300, 1000, "Reading");
        ASSERT_TRUE(progress.Open());
        EXPECT_TRUE(host.IsMainWindowEnabled());
    }
    EXPECT_TRUE(host.IsMainWindowEnabled());
}

TEST_F(ProgressTest, AWindowThatCannotBeMadeFailsTheOpenAndChangesNothing) {
    // Creation is made to fail before Open. The main window must stay enabled, since there would
    // be no dialog whose end could enable it again.
    host.SetFailCreation(true);
    CQrProcessDialog progress(300, 1000, "Reading");
    EXPECT_FALSE(progress.Open());
    EXPECT_TRUE(host.IsMainWindowEnabled());
}

TEST_F(ProgressTest, OpenedWhileIconicTheDialogIsShownWhenTheMainWindowIsRestored) {
    host.SetMainWindowIconic(true);
    CQr32ProcessDialog progress(300, 1000, "Reading");
    ASSERT_TRUE(progress.Open());
    EXPECT_TRUE(progress.IsHiddenForIconic());
    EXPECT_FALSE(host.Windows()[0]->visible);
    // Activation while the main window is still iconic must not show the dialog; only the
    // activation after the restore does.
    progress.OnActivateApp();
    EXPECT_FALSE(host.Windows()[0]->visible);
    host.SetMainWindowIconic(false);
    progress.OnActivateApp();
    EXPECT_TRUE(host.Windows()[0]->visible);
    EXPECT_FALSE(progress.IsHiddenForIconic());
}

TEST_F(ProgressTest, StepTextStartsWithTheInitialStepAndTakesAWorkersText) {
    CQrProcessDialog progress(300, 1000, "Reading");
    ASSERT_TRUE(progress.Open());
    std::string text;
    progress.GetStepText(text);
    EXPECT_EQ(text, "Reading");
    const int redrawsBefore = host.Windows()[0]->stateChanges;
    // The text is set from another thread on purpose. It is stored and can be read back after the
    // join, but the window's change count stays put; the later call from the opening thread adds
    // exactly one change.
    std::thread worker([&] { progress.SetStepText("Building ", true); });
    worker.join();
    progress.GetStepText(text);
    EXPECT_EQ(text, "Building ");
    EXPECT_EQ(host.Windows()[0]->stateChanges, redrawsBefore) << "a worker never touches the window";
    progress.SetStepText("Sorting", false);
    EXPECT_EQ(host.Windows()[0]->stateChanges, redrawsBefore + 1);
}

TEST_F(ProgressTest, OnlyTheProcessDialogPumpsInContinueStepAndAQuitReadsAsCancel) {
    CQrProcessDialog pumping(300, 1000, "");
    CQr32ProcessDialog quiet(300, 1000, "");
    ASSERT_TRUE(pumping.Open());
    ASSERT_TRUE(quiet.Open());
    int ran = 0;
    // The posted action is a probe: ran grows only when somebody pumps. It stays queued through
    // the ContinueStep of quiet and runs in that of pumping.
    pump.Post([&] { ++ran; });
    EXPECT_TRUE(quiet.ContinueStep());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(pumping.ContinueStep());
    EXPECT_EQ(ran, 1);
    pump.Post([&] { ++ran; });
    // PumpMessages called outright runs the queue even for the dialog whose ContinueStep leaves it
    // alone.
    EXPECT_TRUE(quiet.PumpMessages());
    EXPECT_EQ(ran, 2);

    pump.RequestQuit();
    EXPECT_FALSE(pumping.PumpMessages());
    // The quit makes the pumping call answer false, but the dialog is not marked as cancelled; the
    // two states are kept apart.
    EXPECT_FALSE(pumping.IsCancelled());
    EXPECT_TRUE(pump.IsQuitRequested()) << "the pump keeps the quit for the main loop";
}

TEST_F(ProgressTest, CaptionShowsItsOwnNameOrTheApplications) {
    host.SetApplicationName("Quarnel");
    CQrProcessDialog progress(300, 1000, "");
    EXPECT_EQ(progress.GetCaption(), "Quarnel");
    progress.SetOwnCaption("Calculating");
    EXPECT_EQ(progress.GetCaption(), "Calculating");
    // An empty caption counts as none, so the application's name shows again.
    progress.SetOwnCaption("");
    EXPECT_EQ(progress.GetCaption(), "Quarnel");
}

TEST(RecordingProgress, RecordsAndCancelsOnCue) {
    CQrRecordingPercentDialog progress;
    // With a limit of 2 the first two answers are true and the third is false, whichever method
    // asks.
    progress.CancelAfterCalls(2);
    EXPECT_TRUE(progress.SetPercent(120));
    EXPECT_TRUE(progress.IsNotCancelled());
    EXPECT_FALSE(progress.ContinueStep());
    EXPECT_FALSE(progress.SetPercent(10));
    // Percents are kept as they were passed, including the 120 above the range and the 10 reported
    // after the cancel; only LargestPercent is cut to 100.
    EXPECT_EQ(progress.Percents(), (std::vector<int>{120, 10}));
    EXPECT_EQ(progress.LargestPercent(), 100);
    EXPECT_TRUE(progress.Open());
    EXPECT_FALSE(progress.IsNotCancelled()) << "the call limit still holds after a new opening";
}

TEST(CancelPoll, AsksEveryIntervalCallsAndStaysStoppedAfterAFalseAnswer) {
    int asked = 0;
    bool answer = true;
    CQrCancelPoll poll(
        [&] {
            ++asked;
            return answer;
        },
        4);
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(poll.KeepGoing());
    EXPECT_EQ(asked, 2);  // calls 4 and 8
    // The changed answer goes unnoticed until the next question. With an interval of 4, up to
    // three more calls can answer true after a cancel; here the very next call happens to ask.
    answer = false;
    EXPECT_FALSE(poll.KeepGoing());  // call 12 asks
    EXPECT_EQ(asked, 3);
    // The poll remembers the stop, so turning the answer back to true has no effect and the
    // function is not asked again.
    answer = true;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(poll.KeepGoing());
    EXPECT_EQ(asked, 3);

    // The interval of 1 would ask on the first call, so a missing check for the empty function
    // would show at once.
    CQrCancelPoll never({}, 1);  // without a question nothing cancels
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(never.KeepGoing());
}

}  // namespace
