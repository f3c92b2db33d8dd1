// Entry point of the window tests: starts wxWidgets (under Xvfb in the test script), then runs GoogleTest
// on the interface thread.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include "tests/support/window_test_process.h"

namespace {
// A failed wx check fails the running test instead of opening a modal box that no one can close.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assertion in " << func << " (" << file << ":" << line << "): " << cond << " " << msg;
}

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the tests before it runs them, under a time limit: the list needs no toolkit.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    qrtest::TakeTestDisplay();
    const qrtest::OwnUserFolders folders;
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wxWidgets (is DISPLAY set? run under xvfb-run -a)\n");
        return 1;
    }
    wxSetAssertHandler(ReportAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
