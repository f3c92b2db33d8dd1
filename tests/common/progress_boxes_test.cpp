#include "common/progress_boxes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ProgressBar, MovesOnlyForward) {
    COrvProgressBarState bar;
    bar.Reset();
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
    state.RecordPercent(30);
    EXPECT_EQ(state.PercentReached(), 40);
    state.RecordPercent(150);
    tick = state.OnTimerTick();
    ASSERT_TRUE(tick.percent);
    EXPECT_EQ(CQrPercentState::PercentText(*tick.percent), "100%");
    EXPECT_FALSE(state.OnTimerTick().percent);  // nothing new: nothing is drawn

    state.SetStepText("Sorting", /*keepPercent=*/true);
    tick = state.OnTimerTick();
    EXPECT_EQ(tick.stepText, "Sorting");
    EXPECT_FALSE(tick.resetBar);
    EXPECT_FALSE(tick.percent);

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
            for (int p = 0; p <= 90 + w; ++p) state.RecordPercent(p);
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(state.PercentReached(), 93);
}

TEST(CounterState, ShowsOnlyLargerCountsAndDotsForUnknown) {
    CQrCounterState counter;
    counter.SetCount(5);
    EXPECT_EQ(counter.TakeChangedText(), "5");
    counter.SetCount(3);
    EXPECT_FALSE(counter.TakeChangedText());
    counter.SetCount(7);
    EXPECT_EQ(counter.TakeChangedText(), "7");
    counter.SetCount(CQrCounterState::kCountUnknown);
    EXPECT_EQ(counter.TakeChangedText(), "...");
    EXPECT_EQ(counter.LargestCount(), 7);
}

TEST(AnimationFrames, ChangeEverySecondTickInEitherStepMode) {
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
    EXPECT_EQ(frames(1, 8), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(frames(0, 20), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
    EXPECT_EQ(frames(3, 4), (std::vector<int>{1, 2}));
    CQrAnimationFrames anim;
    EXPECT_EQ(anim.StepMode(), 8);
}
