/*
 * Checks when progress boxes show, how cancelling ends them and how long a context may point to
 * one. The fixture puts a headless host into the process-wide environment before each test, and
 * the tests read window states back from it. Time comes from a variable moved by hand, and ticks
 * are called directly, so no test sleeps.
 */
#include "input/reading_boxes.h"

#include <gtest/gtest.h>

#include "common/environment.h"
#include "common/progress.h"
#include "common/services.h"
#include "input/input_result.h"

namespace {

std::chrono::steady_clock::time_point g_now;
std::chrono::steady_clock::time_point FakeNow() {
    return g_now;
}

class ReadingBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QrEnvironment::Process().progress.Set(&host);
        g_now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    }
    // Runs before the fixture and its host are destroyed, so the environment is never left
    // pointing to a dead host.
    void TearDown() override { QrEnvironment::Process().progress.Set(nullptr); }
    HeadlessProgressHost host;
};

TEST_F(ReadingBoxesTest, ShowsOnlyWhenTheWorkOutlastsTheDelay) {
    using namespace std::chrono_literals;
    {
        CQrReadingMainFldPercentBox box;
        box.SetClockForTesting(&FakeNow);
        ASSERT_TRUE(box.Open());
        EXPECT_TRUE(host.IsMainWindowEnabled());
        box.ShowDelayed(true);
        // The delay is 500 ms: a tick at 499 leaves the window hidden, and one at 500 shows it.
        g_now += 499ms;
        box.OnTimerTick();
        EXPECT_FALSE(host.Windows().back()->visible);
        g_now += 1ms;
        box.OnTimerTick();
        EXPECT_TRUE(host.Windows().back()->visible);
        EXPECT_TRUE(box.IsShown());
    }
    // Work that ends within the delay: the box is gone before it ever shows.
    CQrReadingMainFldPercentBox quick;
    quick.SetClockForTesting(&FakeNow);
    ASSERT_TRUE(quick.Open());
    quick.ShowDelayed(true);
    g_now += 200ms;
    quick.OnTimerTick();
    quick.ShowDelayed(false);
    // This tick comes 2.2 s after the start, well past the delay, so only the ShowDelayed(false)
    // above keeps the window hidden.
    g_now += 2s;
    quick.OnTimerTick();
    EXPECT_FALSE(host.Windows().back()->visible);
}

TEST_F(ReadingBoxesTest, CancelNeedsNoQuestionAndEndsTheWindow) {
    CQrReadingMainFldPercentBox box;
    ASSERT_TRUE(box.Open());
    EXPECT_TRUE(box.SetPercent(10));
    EXPECT_TRUE(box.ConfirmCancel());
    // After a cancel, the false result is how the working code learns that it should stop.
    EXPECT_FALSE(box.SetPercent(20));
    EXPECT_TRUE(host.Windows().back()->ended);
}

TEST_F(ReadingBoxesTest, RewriteBoxIsLentToTheContextForItsLifetime) {
    CQrInputResult context;
    {
        CQrRewriteIntervalsBox box(context);
        EXPECT_EQ(context.GetProgressDialog(), &box);
        std::string text;
        box.GetStepText(text);
        EXPECT_EQ(text, "Building ");
    }
    EXPECT_EQ(context.GetProgressDialog(), nullptr);
}

}  // namespace
