// The application object: start-up, templates, File New / Open, the file prompt and the exit.
#include "app/ui/app.h"

#include <wx/evtloop.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "common/banner.h"
#include "common/data_folders.h"
#include "common/environment.h"
#include "common/intl.h"
#include "common/memmapbuffer.h"
#include "common/profile.h"
#include "common/progress.h"
#include "common/services.h"
#include "common/shell.h"
#include "common/stringtable.h"
#include "common/sysservices.h"
#include "common/ui/banner_wnd.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/help_viewer.h"
#include "common/ui/images.h"
#include "common/ui/label_mnemonics.h"
#include "common/ui/progress_wx.h"
#include "common/ui/screenshots.h"
#include "common/ui/ui_services.h"
#include "common/ui/wx_message_pump.h"
#include "common/ui/wx_message_sink.h"
#include "common/ui/wx_profile.h"
#include "common/ui/zoom_wx.h"
#include "common/wait_cursor.h"
#include "common/win32file.h"
#include "database/access/dao_reader.h"
#include "database/database_services.h"
#include "database/odbc/odbc_reader.h"
#include "database/oledb/oledb_reader.h"
#include "document/ui/child_frame.h"
#include "document/ui/report_host.h"
#include "input/file_readers.h"
#include "input/file_types.h"
#include "input/input_services.h"
#include "input/ui/text_reader_ui_wx.h"
#include "inputui/ui/connection_ui_wx.h"
#include "output/output_services.h"
#include "output/print_printer.h"
#include "output/printui.h"
#include "output/ui/print_ui_wx.h"
#include "reports/rule_chart.h"
#include "reports/ui/new_results_print_wx.h"

namespace {

constexpr uint32_t IDS_QR_PROGRAM_NAME = 128;
constexpr uint32_t IDS_QR_OPEN = 61440;
constexpr uint32_t IDS_QR_ALL_FILES = 61442;
constexpr uint32_t IDS_QR_CANNOT_LOAD_FILE = 61274;
constexpr int kRecentFiles = 4;
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kFilesSection = "files";

// The box an ODBC source's reader counts its records in, shown by the application.
const QrHelpContextRegistration kAppHelp({static_cast<int>(kQrOdbcCounterTemplate)});

// The document template's string: window title, document name, new-file name, filter name, filter
// extension, file type id, file type name.
constexpr const char* kDocumentString =
    "\nQuarne\nQuarne\nQuarnel Files (*.qnl)\n.QNL\nQr.Document\nQuarnel Document";

std::string DocStringField(int index) {
    std::string text = kDocumentString;
    for (int i = 0; i < index; ++i) {
        const size_t next = text.find('\n');
        if (next == std::string::npos) return {};
        text.erase(0, next + 1);
    }
    return text.substr(0, text.find('\n'));
}

// The private report templates: frame and view class of each window kind, in the order they are made.
struct ReportTemplateInfo {
    QrReportTemplate which;
    int resource;
    const char* viewClass;
};
constexpr ReportTemplateInfo kReportTemplates[] = {
    {QrReportTemplate::RuleReport, 130, "CQrRulesView"},
    {QrReportTemplate::DeviationReport, 206, "CQrNewRulesView"},
    {QrReportTemplate::SpellingReport, 215, "CQrSimilarityRulesView"},
    {QrReportTemplate::FilteredDeviationReport, 207, "CQrSelectedSetRulesView"},
    {QrReportTemplate::OutstandingReport, 211, "CQrDRNormView"},
    {QrReportTemplate::Overview, 213, "CQrTrendRptIndexView"},
    {QrReportTemplate::CompareRules, 217, "CQrCompareView"},
    {QrReportTemplate::RuleIndex, 130, "CQrIndexView"},
    {QrReportTemplate::DeviationBrowser, 198, "CQrDeviationsView"},
};

// The desktop's busy cursor as the wait cursor of the core.
class CWxWaitCursorUi final : public QrWaitCursorUi {
public:
    void Begin() override { wxBeginBusyCursor(); }
    void End() override { wxEndBusyCursor(); }
    void Restore() override {
        if (!wxIsBusy()) wxBeginBusyCursor();
    }
};

// The recent-file list kept in the program's profile.
class CQrFileHistory : public wxFileHistory {
public:
    CQrFileHistory() : wxFileHistory(kRecentFiles) {
        for (int i = kRecentFiles; i >= 1; --i) {
            const std::string file = QrProfile().GetProfileString(kRecentSection, "File" + std::to_string(i));
            if (!file.empty()) wxFileHistory::AddFileToHistory(wxString::FromUTF8(file));
        }
    }
    // A document opened or saved by a path relative to the current folder goes in by its absolute path,
    // so that it opens from the list whatever folder the program starts in.
    void AddFileToHistory(const wxString& file) override {
        wxFileName name(file);
        name.MakeAbsolute();
        wxFileHistory::AddFileToHistory(name.GetFullPath());
        Store();
    }
    void RemoveFileFromHistory(size_t i) override {
        wxFileHistory::RemoveFileFromHistory(i);
        Store();
    }

private:
    void Store() {
        for (size_t i = 0; i < kRecentFiles; ++i) {
            const std::string key = "File" + std::to_string(i + 1);
            if (i < GetCount()) QrProfile().WriteProfileString(kRecentSection, key, GetHistoryFile(i).utf8_string());
            else QrProfile().DeleteEntry(kRecentSection, key);
        }
    }
};

}  // namespace

CQrApp* QrApp() {
    return dynamic_cast<CQrApp*>(wxApp::GetInstance());
}

// ---- document manager --------------------------------------------------------------------------------

wxString CQrDocManager::MakeNewDocumentName() {
    static int counter = 0;
    return wxString::FromUTF8(DocStringField(2)) << ++counter;
}

wxFileHistory* CQrDocManager::OnCreateFileHistory() {
    return new CQrFileHistory;
}

// ---- start-up ----------------------------------------------------------------------------------------

CQrApp::CQrApp() : m_ownServices(std::make_unique<QrServices>()), m_services(m_ownServices.get()) {
    QrReportHostSlot().Set(this);
}

CQrApp::~CQrApp() {
    if (QrReportHost() == this) QrReportHostSlot().Set(nullptr);
}

Profile& CQrApp::GetProfile() const {
    return m_profile ? *m_profile : QrProfile();
}

wxMDIParentFrame* CQrApp::GetMainFrame() {
    CQrApp* app = QrApp();
    return app ? app->m_frame : nullptr;
}

wxMDIParentFrame* CQrApp::ReportMainFrame() const {
    return m_frame;
}

void CQrApp::WindowsChanged() {
    CMainFrame::NotifyWindowsChanged();
}

void CQrApp::ShowReportItemBar(bool show, const wxPoint& at, int item) {
    if (m_frame) m_frame->ShowItemBar(show, at, item);
}

void CQrApp::InstallServices() {
    m_sink = std::make_unique<WxMessageSink>();
    QrEnvironment& environment = QrEnvironment::Process();
    QrServices& services = Services();
    QrInputServices& reading = QrInputServices::Of(services);
    QrDatabaseServices& databases = QrDatabaseServices::Of(services);
    QrOutputServices& output = QrOutputServices::Of(services);
    environment.messages.Set(m_sink.get());
    m_pump = std::make_unique<WxMessagePump>();
    environment.pump.Set(m_pump.get());
    m_progressHost = std::make_unique<CWxProgressHost>();
    environment.progress.Set(m_progressHost.get());
    m_textReaderUi = std::make_unique<CWxTextReaderUi>();
    reading.textReaderUi.Set(m_textReaderUi.get());
    m_printUi = std::make_unique<CWxPrintUi>();
    output.printUi.Set(m_printUi.get());
    // Printed rule reports draw each rule's chart into its slot with the rule chart's own layout.
    m_ruleChartPainter = QrDrawPrintedRuleChart;
    output.ruleChartPainter.Set(&m_ruleChartPainter);
    // A list exported to a database table goes to the data source the user picks.
    m_odbcExportSource = QrChooseOdbcDataSource;
    output.odbcExportSource.Set(&m_odbcExportSource);
    m_connectionUi = std::make_unique<CWxConnectionUi>();
    databases.daoLogin.Set(m_connectionUi.get());
    databases.odbcLogin.Set(m_connectionUi.get());
    databases.dataLink.Set(m_connectionUi.get());
    m_waitCursor = std::make_unique<CWxWaitCursorUi>();
    environment.waitCursor.Set(m_waitCursor.get());
    // A string missing from the table is asked about in a stop box.
    m_stringFailure = QrStringFailureBoxes();
    environment.stringFailure.Set(&m_stringFailure);
    QrRegisterFileReaders(services);
    QrRegisterOdbcReader(services);
    QrRegisterDaoReader(services);
    QrRegisterOleDbReader(services);
}

void CQrApp::CreateTemplates() {
    m_mainTemplate =
        new wxDocTemplate(m_docManager.get(), wxString::FromUTF8(DocStringField(3)), "*.qnl", "", "qnl",
                          wxString::FromUTF8(DocStringField(1)), wxString::FromUTF8(DocStringField(1)),
                          CLASSINFO(CQrDocument), CLASSINFO(CQrInputView));
    for (const ReportTemplateInfo& info : kReportTemplates) {
        // A window kind whose view class is not part of the program yet has a template without a view.
        m_reportTemplates.push_back(new wxDocTemplate(m_docManager.get(), wxString(), wxString(), wxString(),
                                                      wxString(), wxString::FromUTF8(DocStringField(1)),
                                                      info.viewClass, CLASSINFO(CQrDocument),
                                                      wxClassInfo::FindClass(info.viewClass),
                                                      wxTEMPLATE_INVISIBLE));
    }
}

bool CQrApp::CreateMainFrame() {
    m_frame = new CMainFrame(m_docManager.get(), wxString::FromUTF8(QrLoadString(IDS_QR_PROGRAM_NAME)));
    // The program's picture (the About box's) as the window's icon, in the sizes desktops ask for.
    wxIconBundle icons;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const wxBitmap bitmap = QrLoadImage(kBannerBitmapId, wxSize(size, size));
        if (!bitmap.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    if (!icons.IsEmpty()) m_frame->SetIcons(icons);
    SetTopWindow(m_frame);
    return true;
}

std::unique_ptr<CBanner> CQrApp::CreateStartupBanner() {
    BannerSpec spec;
    spec.title = "$" + QrLoadString(IDS_QR_PROGRAM_NAME);
    spec.bitmapId = kBannerBitmapId;
    spec.minWidth = 400;
    spec.minHeight = 300;
    return std::make_unique<CBanner>(spec);
}

void CQrApp::ReleaseBanner(std::unique_ptr<CBanner>& banner) {
    if (!banner) return;
    banner->StartupFinished();
    banner.reset();
}

bool CQrApp::LoadLibraries(std::unique_ptr<CQrDLL_Loader> loader) {
    m_libraries = std::move(loader);
    if (!m_libraries || m_libraries->Failed()) {
        if (m_libraries) ReportLibraryLoadFailure(m_libraries->FailedName(), IDS_QR_CANNOT_LOAD_FILE);
        m_libraries.reset();
        m_bOdbcLoaded = false;
        return false;
    }
    const auto* dlls = dynamic_cast<const CQrDLLs*>(m_libraries.get());
    m_bOdbcLoaded = dlls && dlls->IsOdbcLoaded();
    return true;
}

void CQrApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                             const wxChar* msg) {
    std::cerr << "Quarnel: a check of the window toolkit failed in " << wxString(func).utf8_string() << " ("
              << wxString(file).utf8_string() << ":" << line << "): " << wxString(cond).utf8_string();
    if (msg && *msg) std::cerr << ": " << wxString(msg).utf8_string();
    std::cerr << std::endl;
}

bool CQrApp::OnInit() {
    // 1. The wait cursor for the whole start-up (its hooks come with the services below). A program that
    //    finds none of its data folders says where it looked.
    QrCheckDataFolders(QrProgramDataLayouts(), std::cerr);
    InstallServices();
    // Alt and a label's underlined letter moves the focus to the control the label names.
    QrInstallLabelMnemonics();
    // What ended runs left in the temporary folders (a crashed run's mail attachments, spill files) goes.
    QrRemoveStaleTempFolders();
    // So do the partial files of outputs that a killed run was writing beside the user's files.
    QrRemoveStalePartialFiles();
    CQrWaitCursor wait;
    // 2. The profile: the settings file under "Orvane" / "Quarnel", or the one the services hold already
    //    (the tests').
    SetVendorName("Orvane");
    SetAppName("Quarnel");
    Profile* given = QrEnvironment::Process().profile.Get();
    if (given) {
        m_profile = given;
    } else {
        m_fileProfile = std::make_unique<CWxFileProfile>();
        m_profile = m_fileProfile.get();
    }
    QrEnvironment::Process().profile.Set(m_profile);
    QrUiServices::Process().zoomProfile.Set(m_profile);
    // 3. The banner (the window tests start without it and show it in a test of its own).
    std::unique_ptr<CBanner> banner = given ? nullptr : CreateStartupBanner();
    // 4. The optional libraries.
    if (!LoadLibraries(std::make_unique<CQrDLLs>())) {
        banner.reset();
        return false;
    }
    // 5. Regional settings.
    ReadIntlSettings(*m_profile);
    // 6. The document template and the private report templates.
    m_docManager = std::make_unique<CQrDocManager>();
    m_docManager->Initialize();  // after construction, so that the recent-file list is the program's
    m_docManager->SetMaxDocsOpen(100000);
    CreateTemplates();
    // 7. The main frame, disabled until start-up ends.
    if (!CreateMainFrame()) return false;
    m_frame->Enable(false);
    // 8. The stored placement, then the command line.
    m_frame->RestorePlacement();
    m_frame->Show(true);
    // The bars zoomed before the command line runs: its message boxes (a missing document, the question
    // to find a moved source) are shown over the main window.
    m_frame->ApplyZoomToBars(0);
    // Each argument is a name of its own: a file manager passes every selected file as one argument.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].utf8_string());
    const bool noArguments =
        std::all_of(arguments.begin(), arguments.end(), [](const std::string& a) { return a.empty(); });
    if (noArguments && banner) banner->Close();
    RunCommandLine(arguments);
    // 9. The open-data dialogs' folder and pattern.
    m_strLastDir = m_profile->GetProfileString(kFilesSection, "dir");
    m_strLastExt = m_profile->GetProfileString(kFilesSection, "ext");
    // 10. The banner released, the main window enabled.
    if (banner) banner->StartupFinished();
    ReleaseBanner(banner);
    m_frame->Enable(true);
    if (!QrRequestedScreenshotFolder().empty())
        CallWhenMainLoopRuns([this] { TakeRequestedScreenshot("startup"); }, kScreenshotSettleMs);
    return true;
}

int CQrApp::OnExit() {
    m_libraries.reset();
    // The document manager deletes its templates, the private ones with them.
    m_reportTemplates.clear();
    m_mainTemplate = nullptr;
    m_docManager.reset();
    QrEnvironment& environment = QrEnvironment::Process();
    QrServices& services = Services();
    QrInputServices& reading = QrInputServices::Of(services);
    QrDatabaseServices& databases = QrDatabaseServices::Of(services);
    QrOutputServices& output = QrOutputServices::Of(services);
    environment.waitCursor.Set(nullptr);
    environment.stringFailure.Set(nullptr);
    output.printUi.Set(nullptr);
    output.ruleChartPainter.Set(nullptr);
    output.odbcExportSource.Set(nullptr);
    databases.dataLink.Set(nullptr);
    databases.daoLogin.Set(nullptr);
    databases.odbcLogin.Set(nullptr);
    reading.textReaderUi.Set(nullptr);
    environment.progress.Set(nullptr);
    environment.pump.Set(nullptr);
    environment.messages.Set(nullptr);
    QrUiServices::Process().zoomProfile.Set(nullptr);
    environment.profile.Set(nullptr);
    return wxApp::OnExit();
}

void CQrApp::RunCommandLine(const std::vector<std::string>& arguments) {
    bool named = false;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        named = true;
        // A document that cannot be opened has told the user why; the next one opens all the same.
        if (QrStartActionOf(argument) == QrStartAction::OpenDocument) OpenDocumentFile(argument);
    }
    if (named) return;
    // The About box, then File New, once the main loop runs: the main window that start-up has just shown
    // is up and enabled by then, and the box opens in front of it.
    CallAfter([this] {
        if (m_frame) m_frame->ShowAboutBox();
        NewDocument();
    });
}

// ---- documents ---------------------------------------------------------------------------------------

CQrDocument* CQrApp::OpenDocumentFile(const std::string& path) {
    if (!QrIsDocumentPath(path) || !m_docManager) return nullptr;
    wxDocument* doc = m_docManager->CreateDocument(wxString::FromUTF8(path), 0);
    return wxDynamicCast(doc, CQrDocument);
}

CQrDocument* CQrApp::NewDocument() {
    if (!m_docManager) return nullptr;
    return wxDynamicCast(m_docManager->CreateDocument(wxString(), wxDOC_NEW), CQrDocument);
}

CQrDocument* CQrApp::CreateEmptyDocument() {
    if (!m_mainTemplate) return nullptr;
    return wxDynamicCast(m_mainTemplate->CreateDocument(wxString(), wxDOC_NEW), CQrDocument);
}

void CQrApp::OnFileOpen() {
    std::string name;
    if (!DoPromptFileName(name, IDS_QR_OPEN, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, true, nullptr)) return;
    OpenDocumentFile(name);
}

wxDocTemplate* CQrApp::GetReportTemplate(QrReportTemplate which) const {
    const size_t i = static_cast<size_t>(which);
    return i < m_reportTemplates.size() ? m_reportTemplates[i] : nullptr;
}

wxView* CQrApp::OpenReportFrame(QrReportTemplate which, CQrDocumentBase* doc) {
    wxDocTemplate* report = GetReportTemplate(which);
    if (!report || !doc || !report->GetViewClassInfo()) return nullptr;
    wxView* view = report->CreateView(doc, wxDOC_SILENT);
    if (!view) return nullptr;
    CQrView::UpdateDocumentFrameTitles(doc);
    return view;
}

// ---- file prompt -------------------------------------------------------------------------------------

bool CQrApp::DoPromptFileName(std::string& name, uint32_t titleId, unsigned flags, bool open,
                              wxDocTemplate* docTemplate) {
    if (const QrDocumentFilePrompt* prompt = QrServiceFunction(QrUiServices::Process().documentFile))
        return (*prompt)(name, titleId, open);
    // The filters of the template, or of every visible template, then "All Files (*.*)".
    std::string filter;
    std::string extension;
    auto addTemplate = [&](wxDocTemplate* t) {
        if (!t || !t->IsVisible() || t->GetFileFilter().empty()) return;
        filter += t->GetDescription().utf8_string() + "|" + t->GetFileFilter().utf8_string() + "|";
        if (extension.empty()) extension = t->GetDefaultExtension().utf8_string();
    };
    if (docTemplate) {
        addTemplate(docTemplate);
    } else if (QrApp() && QrApp()->m_docManager) {
        for (wxDocTemplate* t : QrApp()->m_docManager->GetTemplatesVector()) addTemplate(t);
    }
    filter += QrLoadString(IDS_QR_ALL_FILES) + "|*.*||";
    CFileDialogEx dialog(open, extension, name, flags | (open ? 0u : OFN_OVERWRITEPROMPT), filter,
                         GetMainFrame());
    dialog.SetTitle(wxString::FromUTF8(QrLoadString(titleId)));
    if (dialog.DoModal() != 1) return false;
    name = open ? dialog.GetPathName() : dialog.GetPathWithExtension();
    return true;
}

// ---- folders and screenshots -------------------------------------------------------------------------

void CQrApp::WriteDataFolder() {
    GetProfile().WriteProfileString(kFilesSection, "dir", m_strLastDir);
    GetProfile().WriteProfileString(kFilesSection, "ext", m_strLastExt);
}

void CQrApp::CallWhenMainLoopRuns(std::function<void()> work, int settleMs) {
    // A timer looks every few milliseconds whether the main loop is the one running. (A posted call that
    // posted itself again would keep the application's pending events from ever running out, and a nested
    // loop that handles them all before it tests its end, as a calculation's wait does, would never end.)
    // The work runs once the main loop has run for settleMs without a nested loop in between, so that the
    // window system has drawn in its idle time.
    constexpr int kLookMs = 20;
    auto* timer = new wxTimer();
    auto settled = std::make_shared<int>(0);
    timer->Bind(wxEVT_TIMER, [this, timer, settled, settleMs, work = std::move(work)](wxTimerEvent&) {
        if (!GetMainLoop() || wxEventLoopBase::GetActive() != GetMainLoop()) {
            *settled = 0;
            return;
        }
        *settled += kLookMs;
        if (*settled < settleMs) return;
        timer->Stop();
        CallAfter([timer] { delete timer; });
        work();
    });
    timer->Start(kLookMs);
}

namespace {

// The document whose settings an event handler works with: the document itself, a view's document, or the
// document of the child frame a window (or a dialog opened over it) belongs to; null for the main window's
// own handlers and for windows of no document.
CQrDocument* DocumentOfHandler(wxEvtHandler* handler) {
    if (auto* doc = dynamic_cast<CQrDocument*>(handler)) return doc;
    if (auto* view = dynamic_cast<wxView*>(handler)) return dynamic_cast<CQrDocument*>(view->GetDocument());
    for (auto* window = dynamic_cast<wxWindow*>(handler); window; window = window->GetParent()) {
        if (window->IsBeingDeleted()) return nullptr;
        if (auto* frame = dynamic_cast<wxDocMDIChildFrame*>(window))
            return dynamic_cast<CQrDocument*>(frame->GetDocument());
    }
    return nullptr;
}

}  // namespace

void CQrApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    // Closing and destroying may delete the document while its handler runs: those go unbound.
    const wxEventType type = event.GetEventType();
    CQrDocument* doc = type == wxEVT_CLOSE_WINDOW || type == wxEVT_DESTROY ? nullptr : DocumentOfHandler(handler);
    if (!doc) {
        wxApp::CallEventHandler(handler, functor, event);
        return;
    }
    const CQrRunScope run(doc->Core().GetContext());
    wxApp::CallEventHandler(handler, functor, event);
}

void CQrApp::YieldForDrawing() {
    QrYieldForDrawing();
}

bool CQrApp::TakeRequestedScreenshot(const std::string& name, wxWindow* window) {
    // The main window as the screen shows it (its client area leaves out the menu and status bars); any
    // other window from its own client area, wherever the screen has put it.
    const bool mainWindow = !window || window == m_frame;
    return QrSaveRequestedScreenshot(mainWindow ? m_frame : window, name, mainWindow);
}
