/*
 * Runs worker threads against the wxWidgets message pump. Constructing a COrvThread starts the
 * worker and waits for it, and the installed pump keeps running interface events during that wait,
 * so a worker can post work to the interface thread and depend on it. The exit code is therefore
 * ready on the line after the constructor.
 */
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <atomic>
#include <chrono>
#include <future>

#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/thread.h"
#include "common/ui/wx_message_pump.h"
#include "common/ui/wx_message_sink.h"

namespace {

using namespace std::chrono_literals;

class ThreadWxPumpTest : public ::testing::Test {
protected:
    // The pump is declared before the scope that installs it, so it outlives the installation.
    WxMessagePump pump;
    ScopedMessagePump scoped{pump};
};

TEST_F(ThreadWxPumpTest, AWaitOnTheNestedLoopRunsEventsAndEndsWithTheWorker) {
    std::atomic<bool> eventRan{false};
    COrvThread worker([&] {
        // The worker spins until this closure has run; a wait that ran no events would hang here.
        GetMessagePump().Post([&] { eventRan = wxIsMainThread(); });
        while (!eventRan) std::this_thread::sleep_for(1ms);
        return 42u;
    });
    EXPECT_TRUE(eventRan);
    EXPECT_EQ(worker.m_exitCode, 42u);

    // STILL_ACTIVE as a real result must not be mistaken for a running thread.
    COrvThread quick([] { return STILL_ACTIVE; });
    EXPECT_EQ(quick.m_exitCode, STILL_ACTIVE);
}

TEST_F(ThreadWxPumpTest, RunOnInterfaceThreadFromAWorkerAndPumpOneFromTheInterfaceThread) {
    int ranOnMain = 0;
    COrvThread worker([&] {
        RunOnInterfaceThread([&] { ranOnMain += wxIsMainThread() ? 1 : 0; });
        return 0u;
    });
    EXPECT_EQ(ranOnMain, 1);

    bool ran = false;
    pump.Post([&] { ran = true; });
    for (int i = 0; i < 100 && !ran; ++i) EXPECT_TRUE(pump.PumpOne());
    EXPECT_TRUE(ran);
}

TEST_F(ThreadWxPumpTest, CancelConfirmedOnTheInterfaceThreadStopsTheWorker) {
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink(sink);
    sink.QueueAnswers({IDYES});
    CQr32ProcessDialog progress(300, 1000, "Working");
    ASSERT_TRUE(progress.Open());
    COrvThread worker([&] {
        for (int step = 0; step < 100; ++step) {
            if (!progress.SetPercent(step)) return 0u;
            // The queued IDYES confirms the cancel at step 10, so SetPercent(11) returns false and
            // the percentage stays at 10.
            if (step == 10) RunOnInterfaceThread([&] { progress.OnCancel(); });
        }
        return 1u;
    }, &progress);
    EXPECT_EQ(worker.m_exitCode, 0u);
    EXPECT_EQ(progress.GetPercentReached(), 10);
}

TEST(ThreadWxPumpDeath, QuitDuringTheWaitEndsTheProcessWithExitCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WxMessagePump pump;
            ScopedMessagePump scoped(pump);
            std::promise<void> never;
            std::shared_future<void> forever = never.get_future().share();
            COrvThread worker([&] {
                pump.RequestQuit();
                // Keeps the worker busy, so the quit arrives during the wait; reaching _Exit(0)
                // would fail the test.
                forever.wait_for(30s);
                return 0u;
            });
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
