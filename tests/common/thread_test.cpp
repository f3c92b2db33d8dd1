/*
 * Covers worker threads and the wait for them, with exit codes, exceptions, cancelling and message
 * boxes. The COrvThread constructor starts the worker and returns only once it has ended, so tests
 * read m_exitCode and captured locals right after it. On the interface thread that wait also runs
 * posted events, which several workers here depend on to finish. COrvThreadHandle separates the
 * steps instead: Begin, Wait, GetExitCode, then DeleteThread. Errors thrown in a worker come back
 * as CQrThreadException with a text cut to 2000 characters.
 */
#include "common/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>

#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/utf8.h"
#include "tests/support/utf8_cases.h"

namespace {

using namespace std::chrono_literals;

// Each test pumps its own headless pump, made on the test's thread (its interface thread).
class ThreadTest : public ::testing::Test {
protected:
    HeadlessMessagePump pump;
    // Declared after pump, so it is destroyed first and the registered pump is never a dead one.
    ScopedMessagePump scopedPump{pump};
};

uint32_t Return42(void*) { return 42; }

TEST_F(ThreadTest, ExitCodeIsTheProcedureResultEvenWhenItLooksLikeStillActive) {
    COrvThread quick(&Return42, nullptr);
    EXPECT_EQ(quick.m_exitCode, 42u);

    // The wait tests the worker's end itself, not its exit code, so 259 ends it too.
    COrvThread stillActive([] { return STILL_ACTIVE; });
    EXPECT_EQ(stillActive.m_exitCode, STILL_ACTIVE);

    // A local may be passed by address because the constructor waits for the worker; 7 × 2 gives
    // the 14 below.
    int parameter = 7;
    COrvThread withParameter([](void* p) -> uint32_t { return *static_cast<int*>(p) * 2; }, &parameter);
    EXPECT_EQ(withParameter.m_exitCode, 14u);
}

TEST_F(ThreadTest, TheWaitingThreadKeepsRunningEventsWhileTheWorkerRuns) {
    // Worker and wait depend on each other: if the constructor blocked without running events, the
    // flag would stay false and the test would hang rather than fail.
    std::atomic<bool> eventRan{false};
    COrvThread worker([&] {
        pump.Post([&] { eventRan = true; });
        pump.Wake();
        // The worker only ends once the interface thread has run the event it posted.
        while (!eventRan) std::this_thread::sleep_for(1ms);
        return 5u;
    });
    EXPECT_TRUE(eventRan);
    EXPECT_EQ(worker.m_exitCode, 5u);
}

TEST_F(ThreadTest, AnEventMayWaitForAWorkerOfItsOwn) {
    // A plain integer suffices because it is written by the event and read by the test, both on
    // the interface thread. innerDone is atomic because the worker polls it.
    uint32_t inner = 0;
    std::atomic<bool> innerDone{false};
    COrvThread outer([&] {
        pump.Post([&] {
            COrvThread nested([] { return 8u; });
            inner = nested.m_exitCode;
            innerDone = true;
        });
        pump.Wake();
        while (!innerDone) std::this_thread::sleep_for(1ms);
        return 2u;
    });
    EXPECT_EQ(outer.m_exitCode, 2u);
    EXPECT_EQ(inner, 8u);
}

TEST_F(ThreadTest, WorkerExceptionsReachTheWaitingThreadAsThreadExceptionsOfAtMost2000Characters) {
    const std::string longName(2500, 'n');
    try {
        COrvThread worker([&]() -> uint32_t { throw CFileException(CFileException::fileNotFound, 2, longName); });
        FAIL() << "no exception";
    } catch (const CQrThreadException& e) {
        const std::string full = "I/O Error:\r\nFile or path does not exist\r\nFile " + longName;
        // The fixed text before the name is 46 characters long, so 1954 of the 2500 n's remain.
        EXPECT_EQ(e.GetText(), full.substr(0, 2000));
        std::string message;
        EXPECT_TRUE(e.GetErrorMessage(message));
        EXPECT_EQ(message, e.GetText());
    }

    try {
        COrvThread worker([]() -> uint32_t { throw std::bad_alloc(); });
        FAIL() << "no exception";
    } catch (const CQrThreadException& e) {
        EXPECT_EQ(e.GetText(), "Memory Error\r\nNot enough  memory");
    }
}

TEST(ThreadException, CutsAtCharactersNeverInsideOne) {
    std::string accents;
    for (int i = 0; i < 2100; ++i) accents += "\xC3\xA9";  // é
    // Each é takes two bytes, so 2000 characters are 4000 bytes: the limit counts characters.
    EXPECT_EQ(CQrThreadException(accents).GetText().size(), 4000u);
    // The é is character 2000 and stays whole, while the b is dropped. The literal is split
    // because "\xA9b" would be read as one longer hex escape.
    EXPECT_EQ(CQrThreadException(std::string(1999, 'a') + "\xC3\xA9" "b").GetText(), std::string(1999, 'a') + "\xC3\xA9");
    EXPECT_EQ(CQrThreadException("short").GetText(), "short");
    std::string empty;
    EXPECT_FALSE(CQrThreadException("").GetErrorMessage(empty));
}

// The cut counts a text with bad bytes by the characters the UTF-8 table gives it.
TEST(ThreadException, CutsTextsWithBadBytesByTheirCharacters) {
    // 1998 letters leave room for two more characters, so the cut falls within or just behind the
    // bytes of a case.
    const std::string lead(1998, 'a');
    for (const qrtest::Utf8Case& c : qrtest::Utf8Cases()) {
        SCOPED_TRACE(c.what);
        const std::string kept = CQrThreadException(lead + c.bytes).GetText();
        EXPECT_EQ(Utf8ToU32(kept), (std::u32string(lead.size(), U'a') + c.chars).substr(0, 2000));
        // What is kept must be an unchanged prefix: bad bytes are counted but not replaced.
        EXPECT_EQ(kept, (lead + c.bytes).substr(0, kept.size()));
    }
}

TEST_F(ThreadTest, AFailingEventHandlerStopsTheWorkerCooperativelyAndPassesOn) {
    CQrNullPercentDialog progress;
    std::atomic<int> steps{0};
    // Queued before the worker starts, so it throws inside the constructor's pumping wait.
    pump.Post([] { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(COrvThread([&] {
        // The remainder keeps the percentage within 0 to 99 however long the loop runs. Its only
        // way out is SetPercent returning false, which needs the dialog passed to COrvThread to be
        // cancelled.
        while (progress.SetPercent(steps % 100)) {
            ++steps;
            std::this_thread::sleep_for(1ms);
        }
        return 1u;
    }, &progress),
                 std::runtime_error);
    EXPECT_TRUE(progress.IsCancelled());
    const int stepsAtEnd = steps;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(steps, stepsAtEnd) << "the worker must have ended (joined) before the constructor returned";
}

TEST_F(ThreadTest, BoxesAskedForByAWorkerAreShownOnTheInterfaceThread) {
    RecordingMessageSink sink(/*needsInterfaceThread=*/true);
    ScopedMessageSink scopedSink(sink);
    sink.QueueAnswers({IDNO});
    std::atomic<int> answer{0};
    COrvThread worker([&] {
        // The worker gets the answer as a return value, so this call blocks until the interface
        // thread has shown the box.
        answer = ShowMessageText("Continue?", MB_YESNO, 0);
        QrMessageBeep(MB_ICONHAND);
        return 0u;
    });
    pump.PumpOne();  // the beep is posted without waiting; it may still be queued
    EXPECT_EQ(answer, IDNO);
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Continue?");
    EXPECT_EQ(messages[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(messages[1].beep);
    EXPECT_EQ(messages[1].thread, std::this_thread::get_id());
}

TEST_F(ThreadTest, OffTheInterfaceThreadTheWaitIsPlain) {
    bool ran = false;
    pump.Post([&] { ran = true; });
    // The pump belongs to the test's thread. A wait on another thread must not run its events, so
    // the posted one is still pending at the end.
    std::thread other([] {
        COrvThread inner([] {
            std::this_thread::sleep_for(5ms);
            return 3u;
        });
        EXPECT_EQ(inner.m_exitCode, 3u);
    });
    other.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(pump.PendingCount(), 1u);
}

TEST_F(ThreadTest, CancelReachesTheWorkerAtItsNextStep) {
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink(sink);
    sink.QueueAnswers({IDYES});
    CQr32ProcessDialog progress(300, 1000, "Working");
    ASSERT_TRUE(progress.Open());
    // -1 means not cancelled yet. Step 40 sets it to 0 once the cancel is done; SetPercent(41)
    // then returns false before the increment, so 0 remains and the percentage reached stays 40.
    int stepsAfterCancel = -1;
    COrvThread worker([&] {
        for (int step = 0; step < 100; ++step) {
            if (!progress.SetPercent(step)) return 0u;
            if (stepsAfterCancel >= 0) ++stepsAfterCancel;
            if (step == 40) {
                // The user presses Cancel and confirms; the interface thread handles the click.
                RunOnInterfaceThread([&] { progress.OnCancel(); });
                stepsAfterCancel = 0;
            }
        }
        return 1u;
    }, &progress);
    EXPECT_EQ(worker.m_exitCode, 0u);
    EXPECT_EQ(stepsAfterCancel, 0);
    EXPECT_EQ(progress.GetPercentReached(), 40);
}

TEST_F(ThreadTest, WorkerStopsAtTheFirstCancelledStepAndReportsIt) {
    struct Case {
        bool useNull;
        // The recording dialog accepts steps 0 to 49 and refuses 50, giving 50 completed steps;
        // the null dialog lets all 100 pass.
        uint32_t expectedSteps;
    };
    for (const Case& c : {Case{true, 100}, Case{false, 50}}) {
        CQrNullPercentDialog nullProgress;
        CQrRecordingPercentDialog recording;
        recording.CancelAtPercent(50);
        CQrNullPercentDialog& progress = c.useNull ? nullProgress : recording;
        COrvThread worker([&] {
            uint32_t done = 0;
            for (int step = 0; step < 100; ++step) {
                if (!progress.SetPercent(step)) return done;
                ++done;
            }
            return done;
        });
        EXPECT_EQ(worker.m_exitCode, c.expectedSteps);
    }
}

TEST_F(ThreadTest, SleepWithMessagesKeepsPumping) {
    SleepWithMessages(0);
    bool ran = false;
    pump.Post([&] { ran = true; });
    SleepWithMessages(20);
    EXPECT_TRUE(ran);
}

TEST(ThreadDeath, QuitDuringAPumpingWaitEndsTheProcessWithExitCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HeadlessMessagePump pump;
            ScopedMessagePump scoped(pump);
            std::promise<void> never;
            std::shared_future<void> forever = never.get_future().share();
            COrvThread worker([&] {
                // The worker then waits on a promise nobody fulfils, so the quit request has to
                // end the process. A constructor that returned would lead to exit code 0 and fail
                // the test.
                pump.RequestQuit();
                forever.wait_for(30s);
                return 0u;
            });
            std::fprintf(stderr, "the wait returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ThreadHandle, WaitTimesOutWhileRunningThenGivesTheExitCode) {
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    COrvThreadHandle handle;
    // The future is captured by value, so the worker holds its own copy of it.
    handle.Begin([go] {
        go.wait();
        return 9u;
    });
    EXPECT_EQ(handle.Wait(10), WAIT_TIMEOUT);
    EXPECT_EQ(handle.GetExitCode(), STILL_ACTIVE);
    release.set_value();
    EXPECT_EQ(handle.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(handle.GetExitCode(), 9u);
    EXPECT_FALSE(handle.GetException());
    handle.DeleteThread();
    EXPECT_FALSE(handle.IsStarted());
    // With no thread left, Wait reports success at once.
    EXPECT_EQ(handle.Wait(0), WAIT_OBJECT_0);
}

TEST(ThreadHandle, APoolKeepsOnlyTheFirstWorkerError) {
    CQrFirstThreadError firstError;
    std::atomic<bool> running{true};
    std::vector<std::unique_ptr<COrvThreadHandle>> pool;
    for (int i = 0; i < 4; ++i) {
        pool.push_back(std::make_unique<COrvThreadHandle>());
        pool.back()->Begin([&, i]() -> uint32_t {
            try {
                // Only worker 2 fails. The others loop until its catch block clears running, then
                // return 1.
                if (i == 2) throw CDBException("worker 2 failed");
                while (running) std::this_thread::sleep_for(1ms);
                return 1;
            } catch (...) {
                firstError.CaptureCurrent();
                running = false;
                return 0;
            }
        });
    }
    uint32_t all = 1;
    for (auto& handle : pool) {
        // Waiting first matters: before the end, GetExitCode would give STILL_ACTIVE. One 0 among
        // the codes makes the combined value 0.
        handle->Wait(INFINITE);
        all &= handle->GetExitCode();
        handle->DeleteThread();
    }
    EXPECT_EQ(all, 0u);
    // An error is already stored, so the later one is refused and ThrowIfAny throws that of worker
    // 2.
    EXPECT_FALSE(firstError.Capture(CQrThreadException("later")));
    try {
        firstError.ThrowIfAny();
        FAIL() << "no exception";
    } catch (const CQrThreadException& e) {
        EXPECT_EQ(e.GetText(), "ODBC Error\r\nworker 2 failed");
    }
}

TEST(ThreadHandle, AnEscapingExceptionEndsTheWorkerWithExitCode0) {
    COrvThreadHandle handle;
    handle.Begin([]() -> uint32_t { throw CMemoryException(); });
    handle.Wait(INFINITE);
    // A worker may also return 0 normally; GetException tells the two apart.
    EXPECT_EQ(handle.GetExitCode(), 0u);
    ASSERT_TRUE(handle.GetException());
    EXPECT_EQ(handle.GetException()->GetText(), "Memory Error\r\nNot enough  memory");
}

}  // namespace
