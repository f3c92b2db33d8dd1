// Work deferred until the program's own event loop runs (the screenshots of $QR_SCREENSHOT_DIR): while it
// waits, a nested wait of the program (a calculation's, which handles every pending event before it tests
// its end) still ends once its work is done, and the deferred work does not run inside it.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/ui/app.h"
#include "common/message_pump.h"
#include "tests/support/gui_pump.h"

namespace {

TEST(MainLoopCall, NestedWaitEndsWhileTheCallWaits) {
    bool ran = false;
    QrApp()->CallWhenMainLoopRuns([&ran] { ran = true; }, CQrApp::kScreenshotSettleMs);
    qrtest::PumpEvents(30);

    // A watchdog: a wait that never ends would otherwise hold the whole test program.
    std::atomic<bool> finished{false}, returned{false};
    std::thread watchdog([&returned] {
        for (int i = 0; i < 300 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!returned) {
            std::fprintf(stderr, "MainLoopCall: the nested wait did not end\n");
            std::_Exit(1);
        }
    });
    std::thread worker([&finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
        GetMessagePump().Wake();
    });
    const bool ended = GetMessagePump().PumpUntil([&finished] { return finished.load(); });
    returned = true;
    worker.join();
    watchdog.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(ran) << "the work waits for the program's own loop";
}

}  // namespace
