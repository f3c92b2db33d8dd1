/*
 * Checks the state behind the progress boxes first, without windows, and then the boxes themselves
 * on a headless window host. Work records percents, counts and step texts, and a timer tick or a
 * take call later hands out what has changed for display. A percent only grows until it is reset,
 * so a late, smaller report does not move the display back. The boxes add the answer whether work
 * should go on, which turns false after a cancel.
 */
#include "common/progress_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

TEST(ProgressBar, MovesOnlyForward) {
    COrvProgressBarState bar;
    bar.Reset();
    // The position is ten times the percent, so a reset leaves the bar at 1 percent and 10, and 30
    // percent gives 300. SetPercent answers whether the bar moved, which is why a repeated 1 gives
    // false.
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(bar.LastPercent(), 1);
    EXPECT_FALSE(bar.SetPercent(1));
    EXPECT_TRUE(bar.SetPercent(30));
    EXPECT_EQ(bar.Position(), 300);
    EXPECT_FALSE(bar.SetPercent(20));
    EXPECT_EQ(bar.Position(), 300);
    EXPECT_TRUE(bar.SetPercent(40));
    EXPECT_EQ(bar.Position(), 400);
}

TEST(PercentState, ShowsOnTicksOnlyGrowingAndRestartsAfterAStepText) {
    CQrPercentState state;
    state.RecordPercent(40);
    CQrPercentState::Tick tick = state.OnTimerTick();
    ASSERT_TRUE(tick.percent);
    EXPECT_EQ(CQrPercentState::PercentText(*tick.percent), "40%");
    // 30 is below the 40 reached and is dropped, while 150 is cut to 100, so the next tick shows
    // 100%.
    state.RecordPercent(30);
    EXPECT_EQ(state.PercentReached(), 40);
    state.RecordPercent(150);
    tick = state.OnTimerTick();
    ASSERT_TRUE(tick.percent);
    EXPECT_EQ(CQrPercentState::PercentText(*tick.percent), "100%");
    EXPECT_FALSE(state.OnTimerTick().percent);  // nothing new: nothing is drawn

    // With keepPercent the text comes alone: the bar is not reset, and the 100 reached has already
    // been shown.
    state.SetStepText("Sorting", /*keepPercent=*/true);
    tick = state.OnTimerTick();
    EXPECT_EQ(tick.stepText, "Sorting");
    EXPECT_FALSE(tick.resetBar);
    EXPECT_FALSE(tick.percent);

    // Without keepPercent the count starts again. One tick then carries the bar reset, the new
    // text and a percent of 0, which has to be shown although it is below the last one.
    state.SetStepText("Writing", /*keepPercent=*/false);
    tick = state.OnTimerTick();
    EXPECT_TRUE(tick.resetBar);
    EXPECT_EQ(tick.stepText, "Writing");
    ASSERT_TRUE(tick.percent);
    EXPECT_EQ(*tick.percent, 0);
    EXPECT_EQ(state.StepText(), "Writing");
}

TEST(PercentState, ManyWorkersKeepTheLargestPercent) {
    CQrPercentState state;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&state, w] {
            // The workers end at 90, 91, 92 and 93. Whichever finishes last, 93 must remain; a
            // compare and a store in two separate steps could let a smaller value overwrite it.
            for (int p = 0; p <= 90 + w; ++p) state.RecordPercent(p);
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(state.PercentReached(), 93);
}

TEST(PercentState, RecordPercentAnswersWhetherThePercentRose) {
    CQrPercentState state;
    // A fresh state already stands at 0, so recording 0 is no rise.
    EXPECT_FALSE(state.RecordPercent(0));
    EXPECT_FALSE(state.RecordPercent(-1));  // a poll only
    EXPECT_TRUE(state.RecordPercent(10));
    EXPECT_FALSE(state.RecordPercent(10));
    EXPECT_FALSE(state.RecordPercent(5));
    EXPECT_TRUE(state.RecordPercent(250));
    EXPECT_EQ(state.PercentReached(), 100);
    EXPECT_FALSE(state.RecordPercent(101));  // above 100 counts as 100, which is reached
    // The reset forgets the 100, so that even 1 is a rise again.
    state.ResetPercent();
    EXPECT_TRUE(state.RecordPercent(1));
}

TEST(PercentBands, AStageFillsItsBandFromItsFirstToItsLastPercent) {
    struct Case {
        CQrPercentState::Band band;
        double done, total;
        int percent;
    };
    const Case cases[] = {
        {CQrPercentState::kWhole, 0, 7, 0},
        {CQrPercentState::kWhole, 3, 7, 42},
        {CQrPercentState::kWhole, 7, 7, 100},
        {CQrPercentState::Load::kIfThenRules, 0, 3, 0},
        {CQrPercentState::Load::kIfThenRules, 2, 3, 40},
        {CQrPercentState::Load::kFormulaRules, 0, 3, 60},
        {CQrPercentState::Load::kFormulaRules, 1, 3, 73},
        {CQrPercentState::Run::kRareValueScan, 0, 10, 90},
        {CQrPercentState::Run::kRareValueScan, 9, 10, 96},
    };
    // A band maps done out of total onto its own range and drops the fraction. For kWhole, 3 of 7
    // is 42.86 and gives 42; for kRareValueScan, 9 of 10 is 90 + 6.3 and gives 96.
    for (const Case& c : cases)
        EXPECT_EQ(c.band.At(c.done, c.total), c.percent)
            << c.band.first << ".." << c.band.last << " " << c.done;
    // The rare-value scan truncates as whole-number arithmetic does, whatever the record count.
    for (uint32_t n : {1u, 3u, 7u, 1000u, 4'000'000'000u})
        for (uint32_t r : {0u, 1u, n / 7, n / 3, n / 2, n - 1})
            EXPECT_EQ(CQrPercentState::Run::kRareValueScan.At(r, n),
                      static_cast<int>(90 + uint64_t{7} * r / n))
                << r << " of " << n;
}

TEST(CounterState, ShowsOnlyLargerCountsAndDotsForUnknown) {
    CQrCounterState counter;
    counter.SetCount(5);
    EXPECT_EQ(counter.TakeChangedText(), "5");
    // 3 is below the 5 already shown, so there is no new text to take.
    counter.SetCount(3);
    EXPECT_FALSE(counter.TakeChangedText());
    counter.SetCount(7);
    EXPECT_EQ(counter.TakeChangedText(), "7");
    // The unknown marker turns the text into dots without replacing the largest count, which stays
    // 7.
    counter.SetCount(CQrCounterState::kCountUnknown);
    EXPECT_EQ(counter.TakeChangedText(), "...");
    EXPECT_EQ(counter.LargestCount(), 7);
}

TEST(AnimationFrames, ChangeEverySecondTickInEitherStepMode) {
    // Runs a fresh animation for the given number of ticks and gathers the frames it hands out; a
    // tick without a change adds nothing.
    auto frames = [](int mode, int ticks) {
        CQrAnimationFrames anim;
        anim.SetAnimationMode(mode);
        std::vector<int> shown;
        EXPECT_FALSE(anim.OnTimerTick());  // not started: nothing
        anim.Start();
        for (int i = 0; i < ticks; ++i)
            if (auto f = anim.OnTimerTick()) shown.push_back(*f);
        return shown;
    };
    // Every second tick changes the frame, so 8 ticks give 4 frames. Mode 1 swaps between two
    // frames, while mode 0 runs through eight and wraps from 7 to 0, so its tenth change after 20
    // ticks is frame 2. Mode 3 goes on to frame 2 and so is not treated like mode 1.
    EXPECT_EQ(frames(1, 8), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(frames(0, 20), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
    EXPECT_EQ(frames(3, 4), (std::vector<int>{1, 2}));
    CQrAnimationFrames anim;
    EXPECT_EQ(anim.StepMode(), 8);
}

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/services.h"

namespace {
// Each box test runs against the headless window host and a recording message sink.
class ProgressBoxes : public ::testing::Test {
protected:
    void SetUp() override { QrEnvironment::Process().progress.Set(&host); }
    // The environment must let go of the host before the fixture's members are destroyed, and
    // TearDown runs before that.
    void TearDown() override { QrEnvironment::Process().progress.Set(nullptr); }
    HeadlessProgressHost host;
    RecordingMessageSink sink;
    // Declared after sink, since it refers to it: members are destroyed in reverse order, so the
    // scope ends while the sink still exists.
    ScopedMessageSink scopedSink{sink};
};
}  // namespace

TEST_F(ProgressBoxes, PercentBoxRecordsWithoutDrawingAndShowsOnTicks) {
    CQr32PercentDialog box(123, 140, 142, 1086, "Reading");
    ASSERT_TRUE(box.Open());
    box.OnWindowInitialised();
    EXPECT_TRUE(host.IsMainWindowEnabled());  // the percent boxes leave the main window enabled
    std::string step;
    box.GetStepText(step);
    EXPECT_EQ(step, "Reading");
    // Opening and initialising may change the window themselves, so the count is read after both
    // and only later changes matter.
    const int changesAfterOpen = host.Windows()[0]->stateChanges;

    EXPECT_TRUE(box.SetPercent(40));
    EXPECT_EQ(host.Windows()[0]->stateChanges, changesAfterOpen);  // nothing drawn by SetPercent
    auto tick = box.OnTimerTick();
    EXPECT_EQ(tick.percent, 40);
    // The answer is true although the percent stays at 40. A box's SetPercent tells whether to go
    // on, unlike RecordPercent of the state, which tells whether the percent rose.
    EXPECT_TRUE(box.SetPercent(30));
    EXPECT_TRUE(box.SetPercent(150));
    // Code that holds the box as a plain windowed dialog sees the same percent.
    const CQrNullPercentDialogWithWindow& asWindowed = box;
    EXPECT_EQ(asWindowed.GetPercentReached(), 100);
    EXPECT_EQ(box.OnTimerTick().percent, 100);
    box.SetStepText("Sorting", false);
    tick = box.OnTimerTick();
    EXPECT_TRUE(tick.resetBar);
    EXPECT_EQ(tick.percent, 0);
}

TEST_F(ProgressBoxes, CancelAnsweredNoGoesOnAndYesStopsTheWork) {
    CQr32FreqPercentDialog box(123, 140, 142, 1086, "Calculating", 4050, 3001);
    ASSERT_TRUE(box.Open());
    // The answers are used in order, so the first question gets No and the second Yes.
    sink.QueueAnswers({IDNO, IDYES});
    EXPECT_FALSE(box.ConfirmCancel());
    EXPECT_TRUE(box.SetPercent(10));
    EXPECT_FALSE(host.Windows()[0]->ended);
    EXPECT_TRUE(box.ConfirmCancel());
    EXPECT_FALSE(box.SetPercent(20));
    EXPECT_TRUE(host.Windows()[0]->ended);
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_EQ(sink.Boxes()[0].text, "Do you really want to cancel the current process?");
    // MB_DEFBUTTON2 makes No the default button, so a stray Enter does not stop the work.
    EXPECT_EQ(sink.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}

TEST_F(ProgressBoxes, AnimatedBoxStartsItsFramesWithTheWindow) {
    CQr32FreqPercentDialog box(123, 140, 142, 1086, "Reading", 4050, 3001);
    ASSERT_TRUE(box.Open());
    box.SetPercent(5);
    EXPECT_FALSE(box.OnTimerTick().percent);  // before initialisation nothing happens
    box.OnWindowInitialised();
    box.SetAnimationMode(1);
    std::vector<int> frames;
    // The tick advances the animation and TakeFrameChange then fetches the new frame, so the tick
    // comes first. Eight rounds give four changes, as with the bare frame state.
    for (int i = 0; i < 8; ++i) {
        box.OnTimerTick();
        if (auto f = box.TakeFrameChange()) frames.push_back(*f);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ProgressBoxes, CounterBoxDisablesTheMainWindowAndShowsLargerCounts) {
    {
        CCounterDialog box(124, 140, 141, "Counting");
        ASSERT_TRUE(box.Open());
        EXPECT_FALSE(host.IsMainWindowEnabled());
        EXPECT_TRUE(box.SetCount(5));
        EXPECT_EQ(box.TakeCounterText(), "5");
        // True again although no text follows: SetCount tells whether to go on, and turns false
        // once the box is marked cancelled.
        EXPECT_TRUE(box.SetCount(3));
        EXPECT_FALSE(box.TakeCounterText());
        EXPECT_TRUE(box.SetCount(7));
        EXPECT_EQ(box.TakeCounterText(), "7");
        EXPECT_TRUE(box.SetCount(CQrCounterState::kCountUnknown));
        EXPECT_EQ(box.TakeCounterText(), "...");
        box.MarkCancelled();
        EXPECT_FALSE(box.SetCount(9));
    }
    // Leaving the inner block destroyed the box, and that must enable the main window again.
    EXPECT_TRUE(host.IsMainWindowEnabled());
}
