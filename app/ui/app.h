// The application object: start-up in its fixed order (wait cursor, profile, banner, optional libraries,
// regional settings, the document template and the nine private report templates, the main frame kept
// disabled until start-up ends, the stored placement, the command line, the open-data folder and pattern,
// the zoomed bars), the window implementations of the core's interfaces, the application's file prompt,
// File New and Open, the report-window openers and the exit.
//
// Interface thread only.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/string_failure.h"
#include "common/wait_cursor.h"
#include "document/ui/report_host.h"
#include "output/output_services.h"

class CBanner;
class CMainFrame;
class CQrDLL_Loader;
class CQrDocument;
class CWxFileProfile;
class CWxConnectionUi;
class CWxPrintUi;
class CWxProgressHost;
class CWxTextReaderUi;
class Profile;
class QrServices;
class WxMessagePump;
class WxMessageSink;
class wxMDIParentFrame;
class wxView;
class wxWindow;

// The document manager: untitled documents are named "Quarne1", "Quarne2", ...
class CQrDocManager : public wxDocManager {
public:
    CQrDocManager() : wxDocManager(0, false) {}
    wxString MakeNewDocumentName() override;
    wxFileHistory* OnCreateFileHistory() override;
};

class CQrApp : public wxApp, public CQrReportHost {
public:
    CQrApp();
    ~CQrApp() override;

    bool OnInit() override;
    int OnExit() override;
    // A failed check of the toolkit is written to standard error (the program's log) with where it
    // failed; the user never sees the toolkit's assertion box.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;
    // Every event that a document's window (or a dialog over it), view or the document itself handles is
    // handled with that document's run settings bound (CQrRunScope): what the window shows, prints or
    // writes uses the document's number and date settings, whichever document ran or opened last.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;

    // ---- start-up pieces (tests call them on the running application) ----------------------------------
    // The start-up banner: "$Quarnel", at least 400 x 300, shown at once.
    static std::unique_ptr<CBanner> CreateStartupBanner();
    // The end of start-up: the banner waits out its minimum time, then goes.
    static void ReleaseBanner(std::unique_ptr<CBanner>& banner);
    // The optional libraries: false, after "Cannot Load File " and the library's name, when a library the
    // program needs did not load (the loader is then dropped and start-up fails).
    bool LoadLibraries(std::unique_ptr<CQrDLL_Loader> loader);
    // What the command line asks for: each argument that names a document opens it (one that cannot be
    // opened says so in its own message), no argument (or only empty ones) shows the About box and then
    // makes a new document, any other argument ("/r" among them) opens nothing.
    void RunCommandLine(const std::vector<std::string>& arguments);
    // Opens a document only when the path contains ".qnl" or ".QNL"; null otherwise or when it fails.
    CQrDocument* OpenDocumentFile(const std::string& path);
    // File New: a new document of the main template.
    CQrDocument* NewDocument();
    // A new, empty document without a file name (a dropped data file).
    CQrDocument* CreateEmptyDocument();
    // File Open: the application's prompt with "Open", then OpenDocumentFile.
    void OnFileOpen();

    // The report-window openers: a new frame of the template for the document; its active view, or null
    // while the template has no window class.
    wxView* OpenReportFrame(QrReportTemplate which, CQrDocumentBase* doc);
    wxView* OpenRuleReportFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::RuleReport, doc);
    }
    wxView* OpenDeviationReportFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::DeviationReport, doc);
    }
    wxView* OpenSpellingReportFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::SpellingReport, doc);
    }
    wxView* OpenFilteredDeviationReportFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::FilteredDeviationReport, doc);
    }
    wxView* OpenOutstandingReportFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::OutstandingReport, doc);
    }
    wxView* OpenOverviewFrame(CQrDocumentBase* doc) { return OpenReportFrame(QrReportTemplate::Overview, doc); }
    wxView* OpenCompareRulesFrame(CQrDocumentBase* doc) {
        return OpenReportFrame(QrReportTemplate::CompareRules, doc);
    }
    wxDocTemplate* GetReportTemplate(QrReportTemplate which) const;
    wxDocTemplate* GetMainTemplate() const { return m_mainTemplate; }

    // The application's file prompt: the program's file dialog with the title string, the flags added, the
    // filters of the template (or of every template) and "All Files (*.*)". `name` in and out.
    static bool DoPromptFileName(std::string& name, uint32_t titleId, unsigned flags, bool open,
                                 wxDocTemplate* docTemplate);

    // The last data folder and pattern of the open-data dialogs ("files": "dir", "ext").
    std::string m_strLastDir;
    std::string m_strLastExt;
    void WriteDataFolder();

    wxDocManager* GetDocManager() const { return m_docManager.get(); }
    CMainFrame* GetFrame() const { return m_frame; }
    // The main window is going away: the application forgets it.
    void ForgetFrame(const CMainFrame* frame) {
        if (m_frame == frame) m_frame = nullptr;
    }
    static wxMDIParentFrame* GetMainFrame();
    Profile& GetProfile() const;
    // The services the program hands its documents, which it fills at start-up: its own, or those a test
    // gave it before start-up (UseServices).
    QrServices& Services() const { return *m_services; }
    void UseServices(QrServices& services) { m_services = &services; }
    bool IsOdbcLoaded() const { return m_bOdbcLoaded; }

    // When $QR_SCREENSHOT_DIR is set, writes the picture of a window (the main window when null) there as
    // <name>.png.
    bool TakeRequestedScreenshot(const std::string& name, wxWindow* window = nullptr);
    // Runs `work` once the program's own event loop runs and no nested one, `settleMs` after that (a
    // document opened from the command line is read and issued before that loop starts, and the window
    // system draws in its idle time): what a screenshot needs to show the windows as the user sees them.
    void CallWhenMainLoopRuns(std::function<void()> work, int settleMs = 0);
    static constexpr int kScreenshotSettleMs = kQrScreenshotSettleMs;
    // Lets the window system lay out and draw the windows for about half a second (before a screenshot).
    static void YieldForDrawing();

    // The host of the report windows.
    wxMDIParentFrame* ReportMainFrame() const override;
    wxDocManager* ReportDocManager() const override { return GetDocManager(); }
    wxWindow* ReportTopWindow() const override { return GetTopWindow(); }
    void WindowsChanged() override;
    wxView* OpenReportWindow(QrReportTemplate which, CQrDocumentBase* doc) override {
        return OpenReportFrame(which, doc);
    }
    void ShowReportItemBar(bool show, const wxPoint& at, int item) override;
    bool TakeReportScreenshot(const std::string& name, wxWindow* window) override {
        return TakeRequestedScreenshot(name, window);
    }

private:
    bool CreateMainFrame();
    void InstallServices();
    void CreateTemplates();

    std::unique_ptr<QrServices> m_ownServices;
    QrServices* m_services;
    std::unique_ptr<CWxFileProfile> m_fileProfile;
    Profile* m_profile = nullptr;
    std::unique_ptr<WxMessageSink> m_sink;
    std::unique_ptr<WxMessagePump> m_pump;
    std::unique_ptr<CWxProgressHost> m_progressHost;
    std::unique_ptr<CWxTextReaderUi> m_textReaderUi;
    std::unique_ptr<CWxPrintUi> m_printUi;
    std::unique_ptr<QrWaitCursorUi> m_waitCursor;
    QrRuleChartPainter m_ruleChartPainter;
    QrOdbcSourceChooser m_odbcExportSource;
    QrStringFailureHandler m_stringFailure;
    // The logins of the database sources and the Data Link dialog.
    std::unique_ptr<CWxConnectionUi> m_connectionUi;
    std::unique_ptr<CQrDLL_Loader> m_libraries;
    std::unique_ptr<wxDocManager> m_docManager;
    wxDocTemplate* m_mainTemplate = nullptr;
    std::vector<wxDocTemplate*> m_reportTemplates;
    CMainFrame* m_frame = nullptr;
    bool m_bOdbcLoaded = false;
};

// The running application object (null in programs whose application is another class).
CQrApp* QrApp();
