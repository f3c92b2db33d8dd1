#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "common/ui/banner_wnd.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

struct FakeTime {
    int64_t now = 50000;
    std::vector<int64_t> waits;
    int paintsAfterLastWait = -1;  // the banner's paint count when its last wait ended
};

BannerSpec ApplicationBanner() {
    return BannerSpec{"$Quarnel", "Data auditing", "Version 3.0", 3, 194, 32, 32, 400, 300};
}

class BannerWindow : public qrtest::GuiTest {
protected:
    // Waits by moving the fake clock; meanwhile the window is invalidated and events run, as they do in
    // the pumping wait of the program.
    CBanner::Waiter FakeWaiter(FakeTime& time, CBanner*& banner) {
        return [&time, &banner](int64_t ms) {
            time.waits.push_back(ms);
            if (banner && banner->Window()) {
                banner->Window()->Refresh();
                Pump(50);
                time.paintsAfterLastWait = banner->PaintCount();
            }
            time.now += ms;
        };
    }
};

}  // namespace

TEST_F(BannerWindow, ShowsTitleSizeAndWaitsOutTheMinimumTimeAfterStartup) {
    FakeTime time;
    CBanner* current = nullptr;
    auto banner = std::make_unique<CBanner>(ApplicationBanner(), [&time] { return time.now; }, FakeWaiter(time, current));
    current = banner.get();
    ASSERT_NE(banner->Window(), nullptr);
    EXPECT_EQ(banner->Window()->GetTitle(), " Quarnel Banner (Orvane Inc.)");
    EXPECT_GE(banner->Window()->GetClientSize().x, 400);
    EXPECT_GE(banner->Window()->GetClientSize().y, 300);
    EXPECT_TRUE(banner->Window()->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(banner->State().GetState(), CBannerState::kShownTimed);
    Pump(100);
    EXPECT_GT(banner->PaintCount(), 0);
    EXPECT_TRUE(SaveWindowShot(banner->Window(), ScreenshotPath("banner")));

    time.now += 1000;
    banner->StartupFinished();
    const int paintsBefore = banner->PaintCount();
    banner.reset();
    ASSERT_EQ(time.waits.size(), 1u);
    EXPECT_EQ(time.waits[0], 2000);  // about two more seconds
    EXPECT_GT(time.paintsAfterLastWait, paintsBefore);  // repainted while waiting (the banner is gone now)
}

TEST_F(BannerWindow, CutShortStartupOrCloseDoesNotWait) {
    FakeTime time;
    CBanner* current = nullptr;
    {
        CBanner banner(ApplicationBanner(), [&time] { return time.now; }, FakeWaiter(time, current));
        time.now += 1000;  // start-up failed: state 1
    }
    {
        CBanner banner(ApplicationBanner(), [&time] { return time.now; }, FakeWaiter(time, current));
        banner.StartupFinished();
        banner.Close();
        EXPECT_EQ(banner.State().GetState(), CBannerState::kClosed);
        EXPECT_EQ(banner.Window(), nullptr);
    }
    EXPECT_TRUE(time.waits.empty());
}

TEST_F(BannerWindow, EmptyLinesLeaveBitmapAndTitleOverTheFullHeight) {
    FakeTime time;
    CBanner* current = nullptr;
    BannerSpec spec = ApplicationBanner();
    spec.line2.clear();
    spec.line3.clear();
    CBanner banner(spec, [&time] { return time.now; }, FakeWaiter(time, current));
    const BannerLayout& l = banner.Layout();
    EXPECT_EQ(l.line2.height, 0);
    EXPECT_EQ(l.line3.height, 0);
    const int gap = l.title.y - (l.bitmap.y + l.bitmap.height);
    EXPECT_GT(gap, 0);
    const int below = banner.Window()->GetClientSize().y - (l.title.y + l.title.height);
    EXPECT_GE(below, gap);  // one gap above the title, one below it
}

// A question asked while the banner shows (a document opened from the command line whose data file moved)
// is not hidden behind the top-most banner: the banner steps aside, and then waits for nothing.
TEST_F(BannerWindow, AModalDialogHidesItAndItThenWaitsForNothing) {
    struct Answer : wxModalDialogHook {
        int Enter(wxDialog*) override { return wxID_NO; }
        void Exit(wxDialog*) override {}
    } answer;
    answer.Register();
    FakeTime time;
    CBanner* current = nullptr;
    auto banner = std::make_unique<CBanner>(
        ApplicationBanner(), [&time] { return time.now; }, FakeWaiter(time, current));
    current = banner.get();
    Pump(50);
    EXPECT_TRUE(banner->IsShown());
    wxMessageDialog question(nullptr, "Cannot find the file. Do you want to try to find this file yourself?",
                             "Quarnel", wxYES_NO);
    EXPECT_EQ(question.ShowModal(), wxID_NO);
    EXPECT_FALSE(banner->IsShown());
    banner->StartupFinished();
    banner.reset();
    EXPECT_TRUE(time.waits.empty());
    answer.Unregister();
}
