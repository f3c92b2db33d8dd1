// The main of a benchmark of windows (run it under xvfb-run -a): wxWidgets is started with the program's
// name alone (the command line's options are the benchmark library's), the application object's OnInit
// runs, then the benchmarks, and wxWidgets is ended. Interface thread only.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include <cstdio>
#include <functional>

// Lets the interface do what is pending (a few rounds of its events).
inline void QrPumpUntilIdle() {
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// While registered, every modal dialog ends with OK as it opens (a start's About box among them).
class QrEndModalDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

// Runs the benchmarks of the program; `afterInit` runs once the application object is set up, `beforeExit`
// before wxWidgets ends (what must go before the program's statics do).
inline int QrRunWindowBenchmarks(int argc, char** argv, const std::function<void()>& afterInit = {},
                                 const std::function<void()>& beforeExit = {}) {
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot start wxWidgets (run under xvfb-run -a)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    if (afterInit) afterInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit) beforeExit();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
