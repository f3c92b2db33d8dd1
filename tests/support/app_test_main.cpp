// Entry point of the window tests of the application and of the report windows: starts the real application
// object, as the program does, with the user's folders (XDG) in a temporary folder and an in-memory profile,
// then runs GoogleTest on the interface thread while the application's main window stands. The tests drive it through its commands;
// modal dialogs are answered by qrtest::ModalDialogAnswers (modal_hook.h).
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>

#include "app/ui/app.h"
#include "common/environment.h"
#include "common/profile.h"
#include "common/services.h"
#include "tests/support/gtk_log.h"
#include "tests/support/modal_hook.h"
#include "tests/support/shared_services.h"
#include "tests/support/window_test_process.h"

wxIMPLEMENT_APP_NO_MAIN(CQrApp);

namespace {
// A failed wx check fails the running test instead of opening a modal box that no one can close.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assertion in " << func << " (" << file << ":" << line << "): " << cond << " " << msg;
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the tests before it runs them, under a time limit: the list needs neither the toolkit
    // nor the application.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    qrtest::TakeTestDisplay();
    const qrtest::OwnUserFolders folders;
    if (!folders.Made()) return 1;
    static CMemoryProfile profile;
    QrEnvironment::Process().profile.Set(&profile);  // the application works with it
    // The application sees an empty command line (the tests hand it others themselves).
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    qrtest::GtkLogRecorder::Get().Install();
    if (!wxEntryStart(appArgc, appArgv)) {
        fprintf(stderr, "cannot start wxWidgets (is DISPLAY set? run under xvfb-run -a)\n");
        return 1;
    }
    wxSetAssertHandler(ReportAssert);
    // Modal dialogs end at once (the About box at start-up among them): the tests see what was shown.
    qrtest::ModalDialogAnswers::Get().Register();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The application hands its documents the services the tests fill.
    static_cast<CQrApp*>(wxTheApp)->UseServices(qrtest::Services());
    if (!wxTheApp->CallOnInit()) {
        fprintf(stderr, "the application did not start\n");
        return 1;
    }
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    qrtest::GtkLogRecorder::Get().StartupDone();
    const int rc = RUN_ALL_TESTS();
    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(true);
    wxTheApp->ProcessPendingEvents();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
