// The delayed "Reading Fields" box with real windows: shown after half a second of work, never for
// shorter work.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include "common/environment.h"
#include "common/services.h"
#include "common/ui/progress_wx.h"
#include "input/reading_boxes.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

// Opens CQrReadingMainFldPercentBox on a real window host and checks when its window becomes
// visible. The fixture registers its own CWxProgressHost with the process environment before the
// test body and clears it again in TearDown, while the host still exists, so a box has to be
// opened between those two calls.
class ReadingBoxWindowTest : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        QrEnvironment::Process().progress.Set(&host);
    }
    void TearDown() override {
        QrEnvironment::Process().progress.Set(nullptr);
        GuiTest::TearDown();
    }
    CWxProgressHost host;
};

TEST_F(ReadingBoxWindowTest, AppearsAfterTheDelayOnly) {
    {
        CQrReadingMainFldPercentBox quick;
        ASSERT_TRUE(quick.Open());
        quick.ShowDelayed(true);
        Pump(300);
        EXPECT_FALSE(host.LastBox()->IsShown());
        quick.ShowDelayed(false);
    }
    CQrReadingMainFldPercentBox box;
    ASSERT_TRUE(box.Open());
    box.ShowDelayed(true);
    box.SetPercent(40);
    Pump(300);
    EXPECT_FALSE(host.LastBox()->IsShown());
    // Together with the pump of 300 above, this brings the wait to about 900 ms, well past the
    // half second.
    Pump(600);
    ASSERT_TRUE(host.LastBox()->IsShown());
    Pump(300);
    EXPECT_TRUE(SaveWindowShot(host.LastBox(), ScreenshotPath("reading_fields_box")));
}

}  // namespace
