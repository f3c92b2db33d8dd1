/*
 * Opens the program's progress boxes through a host registered for the process and checks what
 * their controls show. A dialog object holds the state and the host creates the visible box;
 * percent values are stored first and drawn on the box's timer tick, while step texts and counts
 * set from the interface thread appear at once. Some boxes disable the main window while they are
 * open. The last test runs a real worker thread that reports its progress and is stopped by the
 * box's Cancel button. The host needs its main window before a box is opened.
 */
#include <thread>

#include "common/environment.h"
#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/thread.h"
#include "common/ui/progress_wx.h"
#include "common/ui/ui_services.h"
#include "common/ui/wx_message_pump.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

// The template of the program's progress boxes: step text 140, percent 142, bar 1086, icon 4050, frames
// from 3001.
class ProgressBoxWindow : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        QrUiServices::Process().zoomProfile.Set(nullptr);  // zoom off: boxes at their design size
        main = new wxFrame(nullptr, wxID_ANY, "Quarnel", wxDefaultPosition, wxSize(500, 400));
        main->Show();
        host.SetMainWindow(main);
        QrEnvironment::Process().progress.Set(&host);
    }
    void TearDown() override {
        // Withdrawn before the main window is destroyed, so nothing can open a box through a host
        // whose window is gone.
        QrEnvironment::Process().progress.Set(nullptr);
        main->Destroy();
        Pump();
        GuiTest::TearDown();
    }

    wxFrame* main = nullptr;
    CWxProgressHost host;
    RecordingMessageSink sink;
    // Questions are answered by the recording sink instead of a dialog on the screen, which would
    // hold up the test.
    ScopedMessageSink scopedSink{sink};
};

}  // namespace

TEST_F(ProgressBoxWindow, PercentShownOnTicksNeverBackUntilANewStep) {
    CQr32FreqPercentDialog dialog(123, 140, 142, 1086, "Reading Files", 4050, 3001);
    ASSERT_TRUE(dialog.Open());
    CQrProgressBox* box = host.LastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_TRUE(box->TimerRunning());
    // From here the test makes the ticks itself. A tick of the real timer in between would shift
    // the animation counts below.
    box->StopTimerForTesting();
    EXPECT_EQ(box->GetTitle(), wxTheApp->GetAppDisplayName());
    EXPECT_EQ(box->StepTextCtrl()->GetLabel(), "Reading Files");
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "0%");
    // The bar counts in tenths of a percent up to 1000, so 40% is 400. At 0% it stands at 10, not
    // at 0.
    EXPECT_EQ(box->Bar()->GetValue(), 10);
    EXPECT_EQ(box->FindWindow(1086), box->Bar());
    EXPECT_EQ(box->FindWindow(4050), box->Icon());

    dialog.SetPercent(40);
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "0%");  // SetPercent draws nothing
    box->OnTimerTick();
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "40%");
    EXPECT_EQ(box->Bar()->GetValue(), 400);
    dialog.SetPercent(30);
    // Both values arrive before the next tick, so just the outcome is drawn: 30 does not lower the
    // percentage and 150 is cut to 100.
    dialog.SetPercent(150);
    box->OnTimerTick();
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "100%");
    EXPECT_EQ(box->Bar()->GetValue(), 1000);
    dialog.SetStepText("Calculating", false);
    EXPECT_EQ(box->StepTextCtrl()->GetLabel(), "Calculating");  // from the interface thread: at once
    box->OnTimerTick();
    // A new step starts again from 0%, the one way for the percentage to fall, and it is drawn
    // with the next tick.
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "0%");
    EXPECT_EQ(box->Bar()->GetValue(), 10);

    // The animation: one frame change every second tick; mode 1 alternates the first two frames, other
    // modes go through all eight.
    auto framesOver = [&](int ticks) {
        std::vector<int> frames;
        for (int i = 0; i < ticks; ++i) {
            box->OnTimerTick();
            frames.push_back(box->Icon()->CurrentFrame());
        }
        return frames;
    };
    EXPECT_EQ(framesOver(1), (std::vector<int>{2}));  // the fourth tick: frames 1 and 2 so far
    dialog.SetAnimationMode(1);
    // These are ticks 5 to 12. The picture changes on the even ones, so each frame is held for two
    // ticks and the first entry is still the frame of tick 4.
    EXPECT_EQ(framesOver(8), (std::vector<int>{2, 3, 3, 2, 2, 3, 3, 2}));
    dialog.SetAnimationMode(0);
    // Ticks 13 to 18 go on from frame 2 without starting over: changes at 14, 16 and 18 lead to 3,
    // 4 and 5.
    EXPECT_EQ(framesOver(6), (std::vector<int>{2, 3, 3, 4, 4, 5}));

    dialog.StopTimer();
    dialog.SetPercent(70);
    box->OnTimerTick();
    // After StopTimer a tick draws nothing, so the 70 stays unseen.
    EXPECT_EQ(box->PercentTextCtrl()->GetLabel(), "0%");
}

TEST_F(ProgressBoxWindow, CounterBoxAndStepBoxesKeepOrFreeTheMainWindow) {
    {
        CCounterDialog counter(124, 140, 141, "Counting records");
        ASSERT_TRUE(counter.Open());
        CQrProgressBox* box = host.LastBox();
        // The main window is blocked as long as the counter box lives; leaving the scope destroys
        // the box and frees it again.
        EXPECT_FALSE(main->IsEnabled());
        EXPECT_EQ(box->CounterCtrl()->GetLabel(), "0");
        counter.SetCount(5);
        EXPECT_EQ(box->CounterCtrl()->GetLabel(), "5");
        counter.SetCount(3);
        // A lower count is ignored, so 5 stays after 3. Counts are drawn without waiting for a
        // tick.
        EXPECT_EQ(box->CounterCtrl()->GetLabel(), "5");
        counter.SetCount(7);
        EXPECT_EQ(box->CounterCtrl()->GetLabel(), "7");
        // A special value for a count that is not known, shown as dots instead of a number.
        counter.SetCount(CQrCounterState::kCountUnknown);
        EXPECT_EQ(box->CounterCtrl()->GetLabel(), "...");
    }
    EXPECT_TRUE(main->IsEnabled());
    {
        CQr32ProcessDialog steps(125, 140, "Step one");
        ASSERT_TRUE(steps.Open());
        // This box leaves the main window usable, whereas the similar class in the next scope
        // blocks it.
        EXPECT_TRUE(main->IsEnabled());
        EXPECT_EQ(host.LastBox()->StepTextCtrl()->GetLabel(), "Step one");
    }
    {
        CQrProcessDialog steps(125, 140, "Step one");
        ASSERT_TRUE(steps.Open());
        EXPECT_FALSE(main->IsEnabled());
    }
    EXPECT_TRUE(main->IsEnabled());
}

TEST_F(ProgressBoxWindow, WorkerDrivenBoxCancelledFromItsButton) {
    WxMessagePump pump;
    // The worker's owner waits on this thread, and the pump keeps the timers and the box running
    // during that wait.
    ScopedMessagePump scopedPump(pump);
    CQr32FreqPercentDialog dialog(123, 140, 142, 1086, "Reading Files", 4050, 3001);
    ASSERT_TRUE(dialog.Open());
    CQrProgressBox* box = host.LastBox();
    // The first press of Cancel is answered with No and the second with Yes, so both ways on from
    // the question are covered.
    sink.QueueAnswers({IDNO, IDYES});

    // Written by the worker and read here, hence atomic.
    std::atomic<int> step{0};
    std::vector<std::string> shownPercents;
    wxTimer clicks;
    int clicksDone = 0;
    clicks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        shownPercents.push_back(box->PercentTextCtrl()->GetLabel().utf8_string());
        if (clicksDone == 0) {
            EXPECT_TRUE(SaveWindowShot(box, ScreenshotPath("progress-box")));
        }
        // Presses Cancel by sending the button's event to the box, which does not depend on the
        // pointer or the focus.
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(box->FindWindow(wxID_CANCEL));
        box->ProcessWindowEvent(cancel);
        // Two answers are queued, so the presses end after the second.
        if (++clicksDone == 2) clicks.Stop();
    });
    // The first press comes after about 600 milliseconds. At 2 or more milliseconds a step the
    // worker has done up to about 300 steps by then, and 300 / 20 gives 15%.
    clicks.Start(600);
    // The worker runs until it is cancelled (at most about 30 seconds).
    constexpr int kSteps = 15000;
    COrvThread worker([&]() -> uint32_t {
        for (int i = 1; i <= kSteps; ++i) {
            step = i;
            // SetPercent returns false once the user has cancelled. The worker then returns the
            // step it had reached, which tells a cancelled run from a full one with kSteps. From
            // step 2000 on the percentage is at its limit of 100.
            if (!dialog.SetPercent(i / 20)) return static_cast<uint32_t>(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return kSteps;
    });
    clicks.Stop();

    // No went on, Yes stopped the worker at its next step.
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_EQ(sink.Boxes()[0].text, "Do you really want to cancel the current process?");
    EXPECT_LT(worker.m_exitCode, static_cast<uint32_t>(kSteps));
    // The step is stored before the cancel check, so the exit code equals the last stored step.
    EXPECT_EQ(static_cast<int>(worker.m_exitCode), step.load());
    EXPECT_TRUE(dialog.IsCancelled());
    // Cancelling hides the box although the dialog object still exists.
    EXPECT_FALSE(box->IsShown());
    ASSERT_EQ(shownPercents.size(), 2u);
    EXPECT_NE(shownPercents[0], "0%");  // the timer drew the worker's progress while it ran
}
