// What the document and report windows ask of the program that shows them: the main window, the opening of
// a report window for a document, the document manager, the main window's item and Windows bars and the
// screenshots of the diagnostics run. The application registers itself as the host while it exists; the
// windows below it reach it through QrReportHost() and never name the application object.
//
// Interface thread only.
#pragma once

#include <functional>
#include <string>

#include "common/service_slot.h"

class CQrDocumentBase;
class wxDocManager;
class wxMDIParentFrame;
class wxPoint;
class wxView;
class wxWindow;

// The private report templates, in the order they are made.
enum class QrReportTemplate {
    RuleReport,
    DeviationReport,
    SpellingReport,
    FilteredDeviationReport,
    OutstandingReport,
    Overview,
    CompareRules,
    RuleIndex,
    DeviationBrowser,
    Count
};

class CQrReportHost {
public:
    virtual ~CQrReportHost() = default;

    // The main window (null before it is made and after it is gone).
    virtual wxMDIParentFrame* ReportMainFrame() const = 0;
    virtual wxDocManager* ReportDocManager() const = 0;
    virtual wxWindow* ReportTopWindow() const = 0;
    // Opens the report window of `which` for the document; the view shown, or null.
    virtual wxView* OpenReportWindow(QrReportTemplate which, CQrDocumentBase* doc) = 0;
    // Shows or hides the main window's item bar at `at` (screen), with item `item` checked.
    virtual void ShowReportItemBar(bool show, const wxPoint& at, int item) = 0;
    // When $QR_SCREENSHOT_DIR is set, writes the picture of a window (the main window when null) there.
    virtual bool TakeReportScreenshot(const std::string& name, wxWindow* window) = 0;
    // A document window came, went or was activated: the main window's Windows bar follows.
    virtual void WindowsChanged() = 0;
    // Runs `work` once the program's own event loop runs, `settleMs` after that.
    virtual void CallWhenMainLoopRuns(std::function<void()> work, int settleMs) = 0;
};

// The slot of the host, one of the process's windows' seams (common/ui/ui_services.h): the application puts
// itself there as it is made and takes itself out as it goes; tests put a fake host there.
QrServiceSlot<CQrReportHost>& QrReportHostSlot();
// The host in its slot, or null (a program without the application, or before and after it).
CQrReportHost* QrReportHost();
// The host's main window, or null when there is no host.
wxMDIParentFrame* QrReportMainFrame();

// How long the windows settle in the main loop before a screenshot.
constexpr int kQrScreenshotSettleMs = 1000;
// Lets the window system lay out and draw the windows for about half a second (before a screenshot).
void QrYieldForDrawing();
