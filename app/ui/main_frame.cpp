// The main window with its bars, clock, toggles, zoom commands and dropped files.
#include "app/ui/main_frame.h"

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/cshelp.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <map>

#include "app/ui/about_dlg.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "app/ui/windows_bar.h"
#include "common/pathname.h"
#include "common/profile.h"
#include "common/shell.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/toolkit_entry.h"
#include "common/ui/zoom_wx.h"
#include "common/wait_cursor.h"
#include "common/zoom.h"
#include "document/ui/child_frame.h"
#include "input/file_types.h"
#include "output/ui/printer_pages.h"
#include "reports/ui/rule_report_frame.h"

namespace {

constexpr int kClockTimerId = 1;
constexpr int kFitBarsTimerId = 2;
constexpr int kFitBarsRetryMs = 100;
constexpr int kWrapBarsTimerId = 3;
// The pause after the last change of the window's width before its bars are fitted to it (a drag sends many).
constexpr int kWrapBarsDelayMs = 150;
// The room a widened window leaves beyond what its bars lack, for the frames AUI draws between them.
constexpr int kBarRowSlack = 8;
// The room a toolbar keeps past its last tool.
constexpr int kToolBarEdge = 2;
constexpr int kClockInterval = 1000;
constexpr int kInputBarDefaultHeight = 32;
constexpr const char* kBarStateSection = "ToolBar_4";
constexpr const char* kBarStateKey = "Layout";
// Beside the main window's placement: whether its width is one the user gave it.
constexpr const char* kUserWidthKey = "UserWidth";
constexpr const char* kMainFrameClass = "CMainFrame";

// The main toolbar's 25 slots (0: a separator).
constexpr int kMainToolBarSlots[] = {
    qrcmd::kFileNew, qrcmd::kFileOpen, qrcmd::kFileSave, 0,
    qrcmd::kEditCut, qrcmd::kEditCopy, qrcmd::kEditPaste, qrcmd::kEditCopyAll, qrcmd::kEditSelectAll, 0,
    qrcmd::kEditFind, qrcmd::kViewItem, qrcmd::kSelectRule, 0,
    qrcmd::kEditDisplayRuleOptions, qrcmd::kRulesPageDown, qrcmd::kRulesPageUp, qrcmd::kEditFormulaRules, 0,
    qrcmd::kRecordFiltering, qrcmd::kFilePrint, 0, 0,
    qrcmd::kAbout, qrcmd::kContextHelp,
};
static_assert(std::size(kMainToolBarSlots) == 25);

struct ToolInfo {
    int id;
    const char* tip;
    const char* art;     // a stock picture, or null
    const char* letter;  // drawn when there is no stock picture
};
const ToolInfo kTools[] = {
    {qrcmd::kFileNew, "New", wxART_NEW, nullptr},
    {qrcmd::kFileOpen, "Open", wxART_FILE_OPEN, nullptr},
    {qrcmd::kFileSave, "Save", wxART_FILE_SAVE, nullptr},
    {qrcmd::kEditCut, "Cut", wxART_CUT, nullptr},
    {qrcmd::kEditCopy, "Copy", wxART_COPY, nullptr},
    {qrcmd::kEditPaste, "Paste", wxART_PASTE, nullptr},
    {qrcmd::kEditCopyAll, "Copy All", nullptr, "CA"},
    {qrcmd::kEditSelectAll, "Select All", nullptr, "SA"},
    {qrcmd::kEditFind, "Find", wxART_FIND, nullptr},
    {qrcmd::kViewItem, "View", nullptr, "V"},
    {qrcmd::kSelectRule, "Select Rule", nullptr, "R"},
    {qrcmd::kEditDisplayRuleOptions, "Display Rule Options", nullptr, "O"},
    {qrcmd::kRulesPageDown, "Rules Page Down", wxART_GO_DOWN, nullptr},
    {qrcmd::kRulesPageUp, "Rules Page Up", wxART_GO_UP, nullptr},
    {qrcmd::kEditFormulaRules, "Formula Rules", nullptr, "f"},
    {qrcmd::kRecordFiltering, "Deviation Record Filtering", nullptr, "F"},
    {qrcmd::kFilePrint, "Print", wxART_PRINT, nullptr},
    {qrcmd::kAbout, "About", wxART_INFORMATION, nullptr},
    {qrcmd::kContextHelp, "Help", wxART_HELP, nullptr},
    {qrcmd::kNavFirst, "First record", wxART_GOTO_FIRST, nullptr},
    {qrcmd::kNavBack10, "Back 10 records", nullptr, "-10"},
    {qrcmd::kNavPrevious, "Previous record", wxART_GO_BACK, nullptr},
    {qrcmd::kNavNext, "Next record", wxART_GO_FORWARD, nullptr},
    {qrcmd::kNavForward10, "Forward 10 records", nullptr, "+10"},
    {qrcmd::kNavLast, "Last record", wxART_GOTO_LAST, nullptr},
    {qrcmd::kViewItem, "View the rule / record / index.", nullptr, "V"},
};

const ToolInfo* FindTool(int id) {
    for (const ToolInfo& tool : kTools) {
        if (tool.id == id) return &tool;
    }
    return nullptr;
}

constexpr int kNavigationButtons[] = {qrcmd::kNavFirst,  qrcmd::kNavBack10,    qrcmd::kNavPrevious,
                                      qrcmd::kNavNext,   qrcmd::kNavForward10, qrcmd::kNavLast};

// The Action Bar: its buttons keep at least their least sizes, whatever room the bar manager gives the bar. A
// zoom lays the bars out in their larger sizes before the window has widened for them (the window manager
// answers later), and a bar alone in a row may be wider than the window: there the bar shows what fits,
// rather than squeeze its last button below the room GTK needs to draw it.
class CQrActionBar : public wxPanel {
public:
    using wxPanel::wxPanel;
    bool Layout() override {
        wxSizer* sizer = GetSizer();
        if (!sizer) return wxPanel::Layout();
        wxSize size = GetClientSize();
        size.IncTo(sizer->GetMinSize());
        sizer->SetDimension(wxPoint(0, 0), size);
        return true;
    }
};

// Accepts files dropped on the main window.
class CQrFileDropTarget : public wxFileDropTarget {
public:
    explicit CQrFileDropTarget(CMainFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        for (const wxString& name : names) paths.push_back(name.utf8_string());
        m_frame->OpenDroppedFiles(paths);
        return true;
    }

private:
    CMainFrame* m_frame;
};

// The frames and their help topics: the main window's own (128).
const QrHelpContextRegistration kMainFrameHelp({CMainFrame::kFrameHelpId});

QrPlacementRect RectOf(const wxRect& r) {
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

}  // namespace

void CQrAuiManager::SetDockSize(const wxAuiPaneInfo& pane, int size) {
    for (size_t i = 0; i < m_docks.GetCount(); ++i) {
        wxAuiDockInfo& dock = m_docks.Item(i);
        if (dock.dock_direction == pane.dock_direction && dock.dock_layer == pane.dock_layer &&
            dock.dock_row == pane.dock_row)
            dock.size = size;
    }
}

int CQrAuiManager::GetDockSize(const wxAuiPaneInfo& pane) const {
    for (size_t i = 0; i < m_docks.GetCount(); ++i) {
        const wxAuiDockInfo& dock = m_docks.Item(i);
        if (dock.dock_direction == pane.dock_direction && dock.dock_layer == pane.dock_layer &&
            dock.dock_row == pane.dock_row)
            return dock.size;
    }
    return -1;
}

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1000, 700)),
      m_clock(this, kClockTimerId), m_fitBarsTimer(this, kFitBarsTimerId),
      m_wrapBarsTimer(this, kWrapBarsTimerId) {
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // A Windows bar moved to another side, or whose dock was dragged wider, takes its wanted size again.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        if (m_windowsBar) m_windowsBar->KeepDockedSize();
        event.Skip();
    });
    // Bar buttons whose command no window handles are disabled (bound first, so they are asked last).
    for (int id : kMainToolBarSlots) {
        if (id != 0) Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUnhandled, this, qrcmd::WxId(id));
    }
    for (int id : kNavigationButtons) Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUnhandled, this, qrcmd::WxId(id));
    for (int id : QrReportBarCommands())
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUnhandled, this, qrcmd::WxId(id));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUnhandled, this, qrcmd::WxId(qrcmd::kFileSendReport));
    // So are the input bar's commands and Properties while no document answers for them.
    for (int id : {qrcmd::kInputDataFile, qrcmd::kInputSqlSource, qrcmd::kInputIssueReports,
                   qrcmd::kInputOverview, qrcmd::kSettingsProperties})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUnhandled, this, qrcmd::WxId(id));
    Bind(wxEVT_TIMER, &CMainFrame::OnClockTimer, this, kClockTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FitWindowToBars(); }, kFitBarsTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FitBarsToGivenWidth(); }, kWrapBarsTimerId);
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, qrcmd::WxId(qrcmd::kToggleActionBar));
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, qrcmd::WxId(qrcmd::kToggleNavigationBar));
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, qrcmd::WxId(qrcmd::kToggleToolBar));
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, qrcmd::WxId(qrcmd::kToggleReportBar));
    Bind(wxEVT_MENU, &CMainFrame::OnToggleBar, this, qrcmd::WxId(qrcmd::kToggleWindowsBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, qrcmd::WxId(qrcmd::kToggleActionBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, qrcmd::WxId(qrcmd::kToggleNavigationBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, qrcmd::WxId(qrcmd::kToggleToolBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, qrcmd::WxId(qrcmd::kToggleReportBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToggleBar, this, qrcmd::WxId(qrcmd::kToggleWindowsBar));
    Bind(wxEVT_MENU, &CMainFrame::OnZoom, this, qrcmd::WxId(ID_ZOOM_SMALL));
    Bind(wxEVT_MENU, &CMainFrame::OnZoom, this, qrcmd::WxId(ID_ZOOM_MEDIUM));
    Bind(wxEVT_MENU, &CMainFrame::OnZoom, this, qrcmd::WxId(ID_ZOOM_LARGE));
    Bind(wxEVT_MENU, &CMainFrame::OnZoom, this, qrcmd::WxId(ID_ZOOM_RESTORE));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateZoom, this, qrcmd::WxId(ID_ZOOM_SMALL));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateZoom, this, qrcmd::WxId(ID_ZOOM_MEDIUM));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateZoom, this, qrcmd::WxId(ID_ZOOM_LARGE));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateZoom, this, qrcmd::WxId(ID_ZOOM_DISPLAY_FONT));
    Bind(wxEVT_MENU, &CMainFrame::OnDisplayFont, this, qrcmd::WxId(ID_ZOOM_DISPLAY_FONT));
    for (int id : {qrcmd::kHelpIndex, qrcmd::kHelpUsing, qrcmd::kContextHelp, qrcmd::kHelp, qrcmd::kDefaultHelp})
        Bind(wxEVT_MENU, &CMainFrame::OnHelpCommand, this, qrcmd::WxId(id));
    Bind(wxEVT_MENU, &CMainFrame::OnFileNew, this, qrcmd::WxId(qrcmd::kFileNew));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { QrShowPageSetup(this); }, qrcmd::WxId(qrcmd::kFilePrintSetup));
    Bind(wxEVT_MENU, &CMainFrame::OnFileOpen, this, qrcmd::WxId(qrcmd::kFileOpen));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &CMainFrame::OnNavigationMode, this, qrcmd::WxId(qrcmd::kNavDeviations));
    Bind(wxEVT_MENU, &CMainFrame::OnNavigationMode, this, qrcmd::WxId(qrcmd::kNavExamples));
    Bind(wxEVT_MENU, &CMainFrame::OnNavigationMode, this, qrcmd::WxId(qrcmd::kNavAllRecords));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNavigationMode, this, qrcmd::WxId(qrcmd::kNavDeviations));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNavigationMode, this, qrcmd::WxId(qrcmd::kNavExamples));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNavigationMode, this, qrcmd::WxId(qrcmd::kNavAllRecords));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateChildWindowCommand, this, qrcmd::WxId(qrcmd::kWindowRestore));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateChildWindowCommand, this, qrcmd::WxId(qrcmd::kWindowMinimize));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateChildWindowCommand, this, qrcmd::WxId(qrcmd::kWindowMaximize));
    Bind(wxEVT_MENU, &CMainFrame::OnCloseChild, this, qrcmd::WxId(qrcmd::kWindowClose));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCloseChild, this, qrcmd::WxId(qrcmd::kWindowClose));
    Bind(wxEVT_MENU, &CMainFrame::OnRefreshBars, this, qrcmd::WxId(qrcmd::kRefreshBars));
    for (int id : {qrcmd::kWindowsBarSmall, qrcmd::kWindowsBarMedium, qrcmd::kWindowsBarLarge}) {
        Bind(wxEVT_MENU, &CMainFrame::OnWindowsBarSize, this, qrcmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWindowsBarCommand, this, qrcmd::WxId(id));
    }
    Bind(wxEVT_MENU, &CMainFrame::OnHideWindowsBar, this, qrcmd::WxId(qrcmd::kHideWindowsBar));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWindowsBarCommand, this, qrcmd::WxId(qrcmd::kHideWindowsBar));
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, qrcmd::WxId(qrcmd::kAbout));
    m_mgr.SetManagedWindow(this);
    // The bar manager takes the window's size events (it passes none on for a window with documents'
    // windows), so they are watched at the manager. The window manager gives the window its frame only
    // after it is shown, and the toolkit then keeps the window's inside, so the frame adds to the size the
    // window was placed at. A window that gains a frame at its placed size in the first moments after the
    // start is given its placed size again (else a stored window would grow by its frame with every
    // start). Otherwise a size change that takes a window lying within the work area past its edges (a
    // window placed up to them, as a window stored on a larger screen is) is taken back within them.
    m_mgr.Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        const wxRect before = m_rectAtLastSize;
        m_rectAtLastSize = GetRect();
        const bool wasFixed = m_fixedAtLastSize;
        m_fixedAtLastSize = IsMaximized() || IsFullScreen() || IsIconized();
        if (before.IsEmpty() || m_rectAtLastSize == before) return;
        if (m_rectAtLastSize.width != before.width && m_rectAtLastSize.width != m_widthGiven && !wasFixed &&
            !m_fixedAtLastSize && wxGetLocalTimeMillis() >= m_placementUntil)
            m_userWidth = true;
        // A new width (the user's drag, the window manager's answer) keeps the window as it is: the bars
        // at the top wrap into rows where they no longer fit side by side, and join again where they do.
        if (m_rectAtLastSize.width != before.width) {
            m_wrapBarsTimer.StartOnce(kWrapBarsDelayMs);
            // The Windows Bar widens for its texts within a quarter of this width: measured again once the
            // size is handled (a zoom switch back measures it while the window still has the larger width).
            CallAfter([this] {
                if (m_windowsBar && !IsBeingDeleted()) m_windowsBar->FitToMainWindow();
            });
        }
        const wxSize grown = m_rectAtLastSize.GetSize() - m_placement.GetSize();
        if (before.GetSize() == m_placement.GetSize() && grown.x >= 0 && grown.y > 0 &&
            wxGetLocalTimeMillis() < m_placementUntil && !IsMaximized() && !IsFullScreen()) {
            CallAfter([this] {
                if (IsMaximized() || IsFullScreen() || IsIconized()) return;
                m_takingBackPlacement = true;
                SetSize(m_placement);
                m_takingBackPlacement = false;
            });
            return;
        }
        const wxRect area = GetZoomWorkArea(this);
        if (area.Contains(before) && !area.Contains(m_rectAtLastSize))
            CallAfter([this] { KeepWithinWorkArea(); });
    });
    CreateMenus();
    CreateMainToolBar();
    CreateStatusBarPanes();
    CreateNavigationBar();
    CreateInputBar();
    CreateReportAndWindowsBars();
    CreateShowItemBar();
    m_mgr.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("Client").CenterPane().PaneBorder(false));
    m_mgr.Update();

    // The saved layout of the bars, then every bar brought back into view; without a stored width the
    // Windows bar goes to the left.
    const std::string layout = QrProfile().GetProfileString(kBarStateSection, kBarStateKey);
    if (!layout.empty()) m_mgr.LoadPerspective(wxString::FromUTF8(layout), true);
    DockShowItemBar();
    m_mgr.GetPane(kShowItemPane).Hide();
    // Where a bar lies on the screen is known once the window is shown and has been given its size (a
    // window manager may size it only after the show): before that every bar seems to lie outside it.
    const auto bringBarsIntoView = [this] {
        if (m_barsBroughtIntoView || !IsShown() || m_toolBar->GetSize().x <= 1 ||
            GetClientSize().x < m_toolBar->GetSize().x / 2)
            return;
        m_barsBroughtIntoView = true;
        for (const char* pane : {kToolBarPane, kInputPane, kReportPane, kWindowsPane, kNavigationPane})
            BringBarIntoView(pane);
    };
    Bind(wxEVT_SHOW, [bringBarsIntoView](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) bringBarsIntoView();
    });
    Bind(wxEVT_SIZE, [this, bringBarsIntoView](wxSizeEvent& event) {
        event.Skip();
        if (!m_barsBroughtIntoView) CallAfter(bringBarsIntoView);
    });
    if (QrProfile().GetProfileInt("Windows Bar", "VertSize", 0) == 0) m_mgr.GetPane(kWindowsPane).Left();
    m_mgr.Update();
    m_windowsBar->ApplyPaneSize();
    m_windowsBar->Refill();

    SetDropTarget(new CQrFileDropTarget(this));
    UpdateClock();
    m_clock.Start(kClockInterval);
}

CMainFrame::~CMainFrame() {
    m_clock.Stop();
    m_fitBarsTimer.Stop();
    m_wrapBarsTimer.Stop();
    if (CQrApp* app = QrApp()) app->ForgetFrame(this);
    // The recent-file list outlives the window: it forgets the window's menu.
    if (GetDocumentManager() && m_recentMenu) GetDocumentManager()->FileHistoryRemoveMenu(m_recentMenu);
    m_mgr.UnInit();
}

// ---- creation ----------------------------------------------------------------------------------------

void CMainFrame::CreateMenus() {
    auto* file = new wxMenu;
    file->Append(qrcmd::WxId(qrcmd::kFileNew), "&New\tCtrl+N");
    file->Append(qrcmd::WxId(qrcmd::kFileOpen), "&Open...\tCtrl+O");
    file->Append(qrcmd::WxId(qrcmd::kFileSave), "&Save\tCtrl+S");
    file->Append(qrcmd::WxId(qrcmd::kFileSaveAs), "Save &As...");
    file->Append(qrcmd::WxId(qrcmd::kFileSaveDeviations), "Save &Deviations...");
    file->AppendSeparator();
    file->Append(qrcmd::WxId(qrcmd::kFileSendReport), "Sen&d Report...");
    file->AppendSeparator();
    auto* recent = new wxMenu;
    m_recentMenu = recent;
    file->AppendSubMenu(recent, "Recent &Files");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "E&xit");
    if (GetDocumentManager()) {
        GetDocumentManager()->FileHistoryUseMenu(recent);
        GetDocumentManager()->FileHistoryAddFilesToMenu(recent);
    }

    auto* edit = new wxMenu;
    edit->Append(qrcmd::WxId(qrcmd::kEditCopy), "&Copy\tCtrl+C");
    edit->Append(qrcmd::WxId(qrcmd::kEditCopyAll), "Copy A&ll");
    edit->Append(qrcmd::WxId(qrcmd::kEditSelectAll), "Select &All\tCtrl+A");
    edit->Append(qrcmd::WxId(qrcmd::kEditFind), "&Find..\tCtrl+F");

    auto* view = new wxMenu;
    view->AppendCheckItem(qrcmd::WxId(qrcmd::kToggleToolBar), "&Toolbar");
    view->AppendCheckItem(qrcmd::WxId(qrcmd::kToggleActionBar), "&Action Bar");
    view->AppendCheckItem(qrcmd::WxId(qrcmd::kToggleNavigationBar), "&Navigation Bar");
    view->AppendCheckItem(qrcmd::WxId(qrcmd::kToggleReportBar), "&Report Bar");
    view->AppendCheckItem(qrcmd::WxId(qrcmd::kToggleWindowsBar), "&Windows Bar");
    view->AppendSeparator();
    view->Append(qrcmd::WxId(qrcmd::kViewMainWindow), "&Main Window");
    view->Append(qrcmd::WxId(qrcmd::kViewRuleReport), "R&ule Report");
    view->Append(qrcmd::WxId(qrcmd::kViewDeviationReport), "&Deviation Report");
    view->Append(qrcmd::WxId(qrcmd::kViewSpellingReport), "&Spelling Report");
    view->Append(qrcmd::WxId(qrcmd::kViewOutstandingReport), "&Outstanding Report");
    view->Append(qrcmd::WxId(qrcmd::kViewFilteredReport), "&Filtered Deviation Report");

    auto* settings = new wxMenu;
    settings->Append(qrcmd::WxId(qrcmd::kSettingsFont), "&Font...");
    settings->Append(qrcmd::WxId(qrcmd::kSettingsProperties), "&Properties...");
    settings->AppendCheckItem(qrcmd::WxId(qrcmd::kSettingsReportDeviations), "Report &deviations");

    auto* zoom = new wxMenu;
    zoom->AppendCheckItem(qrcmd::WxId(ID_ZOOM_SMALL), "&Small Size");
    zoom->AppendCheckItem(qrcmd::WxId(ID_ZOOM_MEDIUM), "&Medium Size");
    zoom->AppendCheckItem(qrcmd::WxId(ID_ZOOM_LARGE), "&Large Size");
    zoom->AppendSeparator();
    zoom->AppendCheckItem(qrcmd::WxId(ID_ZOOM_DISPLAY_FONT), "Set &Display Font...");
    zoom->Append(qrcmd::WxId(ID_ZOOM_RESTORE), "&Restore Font and Windows Size", "Restore font and windows size settings");
    auto* window = new wxMenu;
    window->AppendSubMenu(zoom, "&Zoom");
    window->AppendSeparator();
    window->Append(qrcmd::WxId(qrcmd::kWindowRestore), "&Restore");
    window->Append(qrcmd::WxId(qrcmd::kWindowMinimize), "Mi&nimize");
    window->Append(qrcmd::WxId(qrcmd::kWindowMaximize), "Ma&ximize");
    window->Append(qrcmd::WxId(qrcmd::kWindowClose), "&Close");

    auto* help = new wxMenu;
    help->Append(qrcmd::WxId(qrcmd::kHelpIndex), "&Help Topics");
    help->Append(qrcmd::WxId(qrcmd::kHelp), "&Help\tF1");
    help->AppendSeparator();
    help->Append(qrcmd::WxId(qrcmd::kAbout), "&About Quarnel...");

    QrAddRuleReportMenuItems(file, edit, view);
    // Print Setup... follows Print...; it needs no document.
    size_t printAt = 0;
    if (file->FindChildItem(qrcmd::WxId(qrcmd::kFilePrint), &printAt))
        file->Insert(printAt + 1, qrcmd::WxId(qrcmd::kFilePrintSetup), "P&rint Setup...");
    QrDisableRuleReportCommandsWithoutWindow(this);

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(settings, "&Settings");
    bar->Append(window, "&Window");
    bar->Append(help, "&Help");
    QrAddInputMenus(*this, *bar, *view);
    SetMenuBar(bar);
}

wxBitmap CMainFrame::ToolBitmap(int id, int size) const {
    const std::vector<int>& reportCommands = QrReportBarCommands();
    const auto report = std::find(reportCommands.begin(), reportCommands.end(), id);
    if (report != reportCommands.end())
        return QrWindowKindBitmap(static_cast<int>(report - reportCommands.begin()), size);
    const ToolInfo* tool = FindTool(id);
    if (tool && tool->art) {
        wxBitmap art = wxArtProvider::GetBitmap(tool->art, wxART_TOOLBAR, wxSize(size, size));
        if (art.IsOk()) return art;
    }
    // A picture of its own: the button's letters on a light square.
    wxBitmap bitmap(size, size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0xC0, 0xC0, 0xC0)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x40, 0x40, 0x80)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size, size);
    const wxString letters = tool && tool->letter ? tool->letter : "?";
    wxFont font(wxFontInfo(wxSize(0, std::max(6, size * 9 / 16))).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(0x10, 0x10, 0x60));
    const wxSize extent = dc.GetTextExtent(letters);
    dc.DrawText(letters, (size - extent.x) / 2, (size - extent.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void CMainFrame::CreateMainToolBar() {
    m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
    for (int id : kMainToolBarSlots) {
        if (id == 0) {
            m_toolBar->AddSeparator();
            continue;
        }
        const ToolInfo* tool = FindTool(id);
        const wxString tip = tool ? tool->tip : "";
        m_toolBar->AddTool(qrcmd::WxId(id), tip, ToolBitmap(id, m_toolSize), tip);
    }
    m_toolBar->Realize();
    m_mgr.AddPane(m_toolBar, wxAuiPaneInfo().Name(kToolBarPane).Caption("Toolbar").ToolbarPane().Top().Row(0)
                                 .Position(0));
}

void CMainFrame::CreateNavigationBar() {
    m_navigationBar = new wxAuiToolBar(this, qrcmd::kNavigationBar, wxDefaultPosition, wxDefaultSize,
                                       wxAUI_TB_DEFAULT_STYLE);
    for (int id : kNavigationButtons) {
        const ToolInfo* tool = FindTool(id);
        m_navigationBar->AddTool(qrcmd::WxId(id), tool->tip, ToolBitmap(id, m_toolSize), tool->tip);
    }
    m_navigationBar->Realize();
    m_mgr.AddPane(m_navigationBar, wxAuiPaneInfo().Name(kNavigationPane).Caption("Scroll through deviations")
                                       .ToolbarPane().Top().Row(0).Position(1));
}

void CMainFrame::CreateInputBar() {
    m_inputBar = new CQrActionBar(this, 162);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> buttons[] = {{qrcmd::kInputDataFile, "Data File..."},
                                                   {qrcmd::kInputSqlSource, "SQL Source..."},
                                                   {qrcmd::kInputIssueReports, "Issue Reports"},
                                                   {qrcmd::kInputOverview, "Overview"}};
    for (const auto& [id, label] : buttons) {
        auto* button = new wxButton(m_inputBar, qrcmd::WxId(id), label);
        m_inputButtons.push_back(button);
        sizer->Add(button, 0, wxALL | wxEXPAND, 2);
    }
    m_inputBar->SetSizer(sizer);
    // A button's click is its command, sent as the menu sends it: to the active window and its document.
    m_inputBar->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        wxCommandEvent command(wxEVT_MENU, event.GetId());
        command.SetEventObject(this);
        ProcessWindowEvent(command);
    });
    // The bar's height is 32: each button grows by the difference to its default height.
    m_inputBarHeight = kInputBarDefaultHeight;
    for (wxWindow* button : m_inputButtons) {
        const int width = button->GetBestSize().x;
        m_inputButtonWidths.push_back({width, width - button->GetTextExtent(button->GetLabel()).x});
        button->SetMinSize(wxSize(width, kInputBarDefaultHeight - 4));
    }
    m_inputBar->Fit();
    m_mgr.AddPane(m_inputBar, wxAuiPaneInfo().Name(kInputPane).Caption("Action Bar").ToolbarPane().Top().Row(1)
                                  .Position(0).MinSize(m_inputBar->GetBestSize()));
}

void CMainFrame::CreateReportAndWindowsBars() {
    m_reportBar = QrCreateReportBar(this, m_toolSize);
    m_mgr.AddPane(
        m_reportBar,
        wxAuiPaneInfo().Name(kReportPane).Caption("Report Bar").ToolbarPane().Top().Row(1).Position(1));
    m_windowsBar = new CQrWindowsBar(this);
    m_mgr.AddPane(m_windowsBar, wxAuiPaneInfo()
                                    .Name(kWindowsPane)
                                    .Caption("Windows Bar")
                                    .Left()
                                    .Layer(1)
                                    .BestSize(m_windowsBar->GetVerticalWidth(), CQrWindowsBar::kDesignHeight)
                                    .MinSize(m_windowsBar->Widths().small / 2, 40)
                                    .CloseButton(true));
}

void CMainFrame::CreateShowItemBar() {
    m_showItemBar = new wxAuiToolBar(this, qrcmd::kShowItemBar, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_TB_DEFAULT_STYLE);
    m_showItemBar->AddTool(qrcmd::WxId(qrcmd::kViewItem), "View", ToolBitmap(qrcmd::kViewItem, m_toolSize),
                           "View the rule / record / index.");
    m_showItemBar->Realize();
    m_mgr.AddPane(m_showItemBar, wxAuiPaneInfo().Name(kShowItemPane).Caption("View").ToolbarPane().Hide()
                                     .BestSize(m_showItemBar->GetBestSize() + wxSize(kToolBarEdge, 0)));
    DockShowItemBar();
    // The bar goes whenever its tool is disabled: the window in front has no item to view (the rule
    // report shows and hides it itself; another window in front answers only the tool's state).
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (!m_showItemBar || !m_mgr.GetPane(kShowItemPane).IsShown()) return;
        wxUpdateUIEvent state(qrcmd::WxId(qrcmd::kViewItem));
        state.SetEventObject(m_showItemBar);
        if (m_showItemBar->GetEventHandler()->ProcessEvent(state) && state.GetSetEnabled() &&
            !state.GetEnabled())
            ShowItemBar(false, wxPoint(), m_shownItem);
    });
}

void CMainFrame::DockShowItemBar() {
    // Docked below the windows, the bar lies over none of them and shows its tool whole; floated at the
    // item it views it would cover that window's contents. (A stored layout of an earlier start may hold it
    // floating.)
    m_mgr.GetPane(kShowItemPane)
        .Dock()
        .Bottom()
        .Floatable(false)
        .BottomDockable()
        .RightDockable()
        .TopDockable(false)
        .LeftDockable(false);
}

namespace {

// The status bar draws a pane's new text with the window's next paint. (The toolkit's own bar paints at
// once, and a paint forced while a long work pumps the events, the clock's each second, draws the whole
// window, windows made a moment before and not yet given their size by GTK among them.)
class CQrStatusBar : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int number) override {
        wxRect rect;
        if (GetFieldRect(number, rect)) RefreshRect(rect);
    }
};

}  // namespace

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
    auto* bar = new CQrStatusBar(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

void CMainFrame::CreateStatusBarPanes() {
    CreateStatusBar(4);
    SizeStatusBarPanes();
}

void CMainFrame::SizeStatusBarPanes() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    // Measured in the bar's own font, which the zoom changes.
    wxClientDC dc(bar);
    dc.SetFont(bar->GetFont());
    // (A pane draws its text inside a border and a margin on each side.)
    constexpr int kPaneFrame = 12;
    const int clockWidth = dc.GetTextExtent("00:00:00:00:00").x + kPaneFrame;
    const int lockWidth = dc.GetTextExtent(" CAP ").x + kPaneFrame;
    const int widths[] = {-1, lockWidth, lockWidth, clockWidth};
    bar->SetStatusWidths(4, widths);
    // As high as a line of its font needs: a bar left at the height of a smaller font clips its texts.
    const int height = dc.GetTextExtent("0:Ag").y + kPaneFrame;
    if (bar->GetSize().y < height) {
        bar->SetMinHeight(height);
        SendSizeEvent();
    }
}

// ---- clock -------------------------------------------------------------------------------------------

void CMainFrame::UpdateClock() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    bar->SetStatusText(wxString::FromUTF8(QrClockText(local.tm_hour, local.tm_min, local.tm_sec)), 3);
    bar->SetStatusText(wxGetKeyState(WXK_CAPITAL) ? "CAP" : "", 1);
    bar->SetStatusText(wxGetKeyState(WXK_NUMLOCK) ? "NUM" : "", 2);
}

void CMainFrame::OnClockTimer(wxTimerEvent&) {
    UpdateClock();
}

// ---- bars --------------------------------------------------------------------------------------------

const char* CMainFrame::PaneOfToggle(int id) const {
    switch (id) {
        case qrcmd::kToggleActionBar: return kInputPane;
        case qrcmd::kToggleNavigationBar: return kNavigationPane;
        case qrcmd::kToggleToolBar: return kToolBarPane;
        case qrcmd::kToggleReportBar:
            return kReportPane;
        case qrcmd::kToggleWindowsBar:
            return kWindowsPane;
        default:
            return nullptr;
    }
}

bool CMainFrame::IsPaneShown(const char* paneName) {
    wxAuiPaneInfo& pane = m_mgr.GetPane(paneName);
    return pane.IsOk() && pane.IsShown();
}

void CMainFrame::OnToggleBar(wxCommandEvent& event) {
    const char* name = PaneOfToggle(qrcmd::CommandOf(event.GetId()));
    if (!name) return;
    wxAuiPaneInfo& pane = m_mgr.GetPane(name);
    if (!pane.IsOk()) return;
    pane.Show(!pane.IsShown());
    m_mgr.Update();
    BringBarIntoView(name);
}

void CMainFrame::OnUpdateToggleBar(wxUpdateUIEvent& event) {
    const char* name = PaneOfToggle(qrcmd::CommandOf(event.GetId()));
    event.Enable(name != nullptr);
    event.Check(name && IsPaneShown(name));
}

void CMainFrame::BringBarIntoView(const char* paneName) {
    wxAuiPaneInfo& pane = m_mgr.GetPane(paneName);
    // (A window not yet shown has no place on the screen to measure.)
    if (!pane.IsOk() || !pane.IsShown() || !pane.window || !IsShown()) return;
    if (pane.IsFloating()) {
        m_mgr.Update();
        wxWindow* floating = pane.frame ? pane.frame : pane.window;
        const wxRect rect = floating->GetScreenRect();
        const wxRect screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this))))
                                  .GetGeometry();
        const QrPoint p = QrFloatingBarIntoView(RectOf(rect), screen.GetWidth(), screen.GetHeight());
        if (p.x != rect.x || p.y != rect.y) {
            pane.FloatingPosition(p.x, p.y);
            if (pane.frame) pane.frame->Move(p.x, p.y);
        }
        return;
    }
    // The bar against the window's client area in the window's own coordinates. A docked bar is the
    // window's child, so where it lies in the window is known without asking the screen: asked where the
    // window and the bar lie on it while a window manager places the window as it maps it, the screen can
    // answer one question before the move and the other after, and a docked bar would then seem to lie
    // outside the window and come loose from its dock.
    const wxRect client(wxPoint(0, 0), GetClientSize());
    wxRect bar = pane.window->GetRect();
    if (pane.window->GetParent() != this) bar.SetPosition(ScreenToClient(pane.window->GetScreenPosition()));
    const QrDockedBarMove move = QrDockedBarIntoView(RectOf(bar), RectOf(client));
    if (move.floatBar) {
        pane.Float().FloatingPosition(ClientToScreen(wxPoint(move.point.x, move.point.y)));
        m_mgr.Update();
    }
}

void CMainFrame::EnableInputBar(bool enable) {
    m_inputBar->Enable(enable);
    for (wxWindow* button : m_inputButtons) button->Enable(enable);
    wxCommandEvent refresh(wxEVT_MENU, qrcmd::WxId(qrcmd::kRefreshBars));
    OnRefreshBars(refresh);
}

void CMainFrame::OnRefreshBars(wxCommandEvent&) {
    for (wxWindow* bar : {static_cast<wxWindow*>(m_windowsBar), static_cast<wxWindow*>(m_reportBar),
                          static_cast<wxWindow*>(m_toolBar), static_cast<wxWindow*>(m_inputBar),
                          static_cast<wxWindow*>(m_navigationBar)}) {
        if (bar && bar->IsShown()) bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    }
}

void CMainFrame::ShowItemBar(bool show, const wxPoint& point, int item) {
    wxAuiPaneInfo& pane = m_mgr.GetPane(kShowItemPane);
    if (!pane.IsOk()) return;
    m_shownItem = item;
    // Docked, the bar keeps its place whatever the item and wherever it lies.
    (void)point;
    if (pane.IsShown() == show) return;
    pane.Show(show);
    m_mgr.Update();
}

// ---- zoom --------------------------------------------------------------------------------------------

void CMainFrame::RebuildToolBitmaps(wxAuiToolBar* bar, int size) {
    if (!bar) return;
    for (size_t i = 0; i < bar->GetToolCount(); ++i) {
        wxAuiToolBarItem* tool = bar->FindToolByIndex(static_cast<int>(i));
        if (tool && tool->GetKind() != wxITEM_SEPARATOR) tool->SetBitmap(ToolBitmap(qrcmd::CommandOf(tool->GetId()), size));
    }
    bar->Realize();
    // The bar's best size is kept from before; its pane is given the size of the new pictures.
    bar->InvalidateBestSize();
}

void CMainFrame::ApplyZoomToBars(int /*previousType*/) {
    // The zoom font on the input bar and the status bar with their children.
    ApplyZoomFontToChildren(m_inputBar, true);
    if (GetStatusBar()) ApplyZoomFontToChildren(GetStatusBar(), true);
    SizeStatusBarPanes();
    // Toolbar pictures at the zoomed size (the images stay at their own size below the scaling threshold).
    // The factors of the current zoom on this screen: the windows' last rescale may be of an earlier zoom,
    // or of none when no window is open.
    const ZoomScreen screen = GetZoomScreen();
    const double factor = ZoomFactorV(GetZoomType(), screen.height, screen.dpi);
    const int size = factor >= kImageScalingThreshold ? ZoomRound(16 * factor) : 16;
    m_toolSize = size;
    RebuildToolBitmaps(m_toolBar, size);
    RebuildToolBitmaps(m_navigationBar, size);
    RebuildToolBitmaps(m_showItemBar, size);
    RebuildToolBitmaps(m_reportBar, size);
    if (m_windowsBar) m_windowsBar->ApplyZoom();
    // The input bar's buttons: widths by the horizontal factor, the height of the rebuilt toolbar.
    const int height = size + 16;
    const double h = ZoomFactorH(GetZoomType(), screen.width, screen.dpi);
    for (size_t i = 0; i < m_inputButtons.size(); ++i) {
        wxWindow* button = m_inputButtons[i];
        // The label's width in the zoom font with the button's own margins, or the width at creation times
        // the factor when wider. GTK measures a button in its new font only later, so its best size would
        // still be that of the previous zoom (and a zoom back would keep the wider buttons).
        const InputButtonWidth& design = m_inputButtonWidths[i];
        button->InvalidateBestSize();
        const int labelWidth = button->GetTextExtent(button->GetLabel()).x + design.margins;
        const int width = std::max(labelWidth, ZoomRound(design.width * (h >= 1.0 ? h : 1.0)));
        button->SetMinSize(wxSize(width, height - 4));
    }
    m_inputBarHeight = height;
    for (const char* name : {kToolBarPane, kNavigationPane, kShowItemPane, kReportPane}) {
        wxAuiPaneInfo& pane = m_mgr.GetPane(name);
        // A toolbar draws a tool only when it ends short of the bar's edge: a bar exactly as wide as its
        // tools would leave its last tool out.
        if (pane.IsOk() && pane.window) pane.BestSize(pane.window->GetBestSize() + wxSize(kToolBarEdge, 0));
    }
    UpdateInputPane();
    if (GetStatusBar()) GetStatusBar()->Refresh();
    // Once the new font has taken, the input bar's buttons are measured by their labels, its pane takes the
    // bar's new size and the window makes room for the bars.
    CallAfter([this] {
        if (!m_inputBar) return;
        // The bars' new layout paints the window at once; frozen, it draws once GTK has sized its contents.
        wxWindowUpdateLocker frozen(this);
        SizeStatusBarPanes();
        // The buttons' labels measured in their new font (their best sizes are no measure: GTK answers the
        // size a button was last given where that is larger, so a zoom back would keep wide buttons).
        const ZoomScreen now = GetZoomScreen();
        const double factor = ZoomFactorH(GetZoomType(), now.width, now.dpi);
        for (size_t i = 0; i < m_inputButtons.size(); ++i) {
            wxWindow* button = m_inputButtons[i];
            const InputButtonWidth& design = m_inputButtonWidths[i];
            const int labelWidth = button->GetTextExtent(button->GetLabel()).x + design.margins;
            const int width = std::max(labelWidth, ZoomRound(design.width * (factor >= 1.0 ? factor : 1.0)));
            button->SetMinSize(wxSize(width, button->GetMinSize().y));
        }
        // A toolbar laid out in the same pass that gave it its new pictures measures its tools short of
        // their new size (the last tools then fall off the bar): laid out again now, it measures them right.
        for (const char* name : {kToolBarPane, kNavigationPane, kShowItemPane, kReportPane}) {
            wxAuiPaneInfo& pane = m_mgr.GetPane(name);
            auto* bar = pane.IsOk() ? wxDynamicCast(pane.window, wxAuiToolBar) : nullptr;
            if (!bar) continue;
            bar->Realize();
            bar->InvalidateBestSize();
            pane.BestSize(bar->GetBestSize() + wxSize(kToolBarEdge, 0));
        }
        UpdateInputPane();
        // A width given back, or one the user gave the window, stays: the bars then wrap into rows rather
        // than widen the window.
        const bool tookBack = TakeBackWidthGivenToBars();
        FitWindowToBars(tookBack || m_userWidth);
        KeepWithinWorkArea();
    });
}

bool CMainFrame::TakeBackWidthGivenToBars() {
    const int before = m_widthBeforeBars;
    const bool untouched = GetSize().x == m_widthForBars;
    m_widthBeforeBars = 0;
    m_widthForBars = 0;
    if (before <= 0 || !untouched || IsMaximized() || IsFullScreen() || IsIconized()) return false;
    wxRect rect = GetRect();
    rect.width = before;
    const wxRect area = GetZoomWorkArea(this);
    rect.x = std::max(area.x, std::min(m_xBeforeBars, area.GetRight() + 1 - rect.width));
    SetSize(rect);
    m_mgr.Update();
    return true;
}

void CMainFrame::UpdateInputPane() {
    // The bar manager gives the bar the pane's least size as its own: left in place, an earlier zoom's wider
    // buttons would be the bar's measure of width for ever.
    m_inputBar->SetMinSize(wxSize(wxDefaultCoord, m_inputBar->GetMinSize().y));
    m_inputBar->InvalidateBestSize();
    m_inputBar->Layout();
    m_inputBar->Fit();
    m_mgr.GetPane(kInputPane).BestSize(m_inputBar->GetBestSize()).MinSize(m_inputBar->GetBestSize());
    m_mgr.Update();
}

int CMainFrame::TopBarsShortBy() {
    int shortBy = 0;
    for (const auto& [row, width] : TopRowsShortBy()) shortBy = std::max(shortBy, width);
    return shortBy;
}

std::map<int, int> CMainFrame::TopRowsShortBy() {
    // As the frame lays its bars out now: per row at the top, what its bars lack of their best widths and
    // how far the row reaches past the window's right edge.
    const int room = GetClientSize().x;
    std::map<int, int> lacking, right;
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes.Item(i);
        if (!pane.IsShown() || !pane.IsDocked() || pane.dock_direction != wxAUI_DOCK_TOP || !pane.window)
            continue;
        pane.window->InvalidateBestSize();
        lacking[pane.dock_row] += std::max(0, pane.window->GetBestSize().x - pane.window->GetSize().x);
        right[pane.dock_row] = std::max(right[pane.dock_row], pane.rect.GetRight() + 1);
    }
    std::map<int, int> shortBy;
    for (const auto& [row, width] : lacking) shortBy[row] = width + std::max(0, right[row] - room);
    return shortBy;
}

bool CMainFrame::WrapTopBars() {
    // The last bar of a row that does not fit goes to a row of its own below the others (a row keeps at
    // least one bar).
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    int lastRow = 0;
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.IsShown() && pane.IsDocked() && pane.dock_direction == wxAUI_DOCK_TOP)
            lastRow = std::max(lastRow, pane.dock_row);
    }
    for (const auto& [row, shortBy] : TopRowsShortBy()) {
        if (shortBy <= 0) continue;
        wxAuiPaneInfo* last = nullptr;
        int count = 0;
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            wxAuiPaneInfo& pane = panes.Item(i);
            if (!pane.IsShown() || !pane.IsDocked() || pane.dock_direction != wxAUI_DOCK_TOP ||
                pane.dock_row != row)
                continue;
            ++count;
            if (!last || pane.rect.x > last->rect.x) last = &pane;
        }
        if (count < 2 || !last) continue;
        m_wrappedBars.push_back({last->name, row, lastRow + 1});
        last->Row(lastRow + 1).Position(0);
        m_mgr.Update();
        return true;
    }
    return false;
}

void CMainFrame::UnwrapAndPackTopBars() {
    wxAuiPaneInfoArray& panes = m_mgr.GetAllPanes();
    // Last moved first, each to the end of the row it came from (unless it has been moved since).
    for (auto wrapped = m_wrappedBars.rbegin(); wrapped != m_wrappedBars.rend(); ++wrapped) {
        wxAuiPaneInfo& pane = m_mgr.GetPane(wrapped->pane);
        if (pane.IsOk() && pane.IsDocked() && pane.dock_direction == wxAUI_DOCK_TOP &&
            pane.dock_row == wrapped->toRow)
            pane.Row(wrapped->fromRow).Position(INT_MAX / 2);
    }
    m_wrappedBars.clear();
    // The bar manager keeps a bar's place in its row in pixels, as the bars before it pushed it at their
    // widest: a zoom's wider bars, or a wider window's stored layout, would otherwise leave a gap before it
    // on a later, narrower layout and squeeze the bars before it. Each row's bars keep their order and are
    // numbered from its left end: the bar manager lays them side by side.
    std::map<int, std::vector<wxAuiPaneInfo*>> rows;
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes.Item(i);
        if (pane.IsDocked() && pane.dock_direction == wxAUI_DOCK_TOP) rows[pane.dock_row].push_back(&pane);
    }
    for (auto& [row, bars] : rows) {
        std::stable_sort(bars.begin(), bars.end(), [](const wxAuiPaneInfo* a, const wxAuiPaneInfo* b) {
            return a->dock_pos < b->dock_pos;
        });
        for (size_t i = 0; i < bars.size(); ++i) bars[i]->Position(static_cast<int>(i));
    }
}

void CMainFrame::FitWindowToBars(bool keepWidth) {
    if (!m_inputBar || IsIconized() || IsBeingDeleted()) return;
    // The bars laid out first as on a start, whenever the fit itself comes.
    UnwrapAndPackTopBars();
    m_mgr.Update();
    // A maximized or full-screen window keeps its size: only its bars can make room.
    const bool fixedSize = IsMaximized() || IsFullScreen() || keepWidth;
    // A window manager may give the window its placed size only a moment after it is shown: until then
    // its size says nothing of the room the bars will have.
    if (!fixedSize && wxGetLocalTimeMillis() < m_placementUntil && GetSize() != m_placement.GetSize()) {
        m_fitBarsTimer.StartOnce(kFitBarsRetryMs);
        return;
    }
    if (TopBarsShortBy() == 0) return;
    // The buttons first lose the padding the zoom's factor gave them: each keeps its label's own margins.
    const int height = m_inputBarHeight - 4;
    for (size_t i = 0; i < m_inputButtons.size(); ++i) {
        wxWindow* button = m_inputButtons[i];
        // (Its best size is no measure: GTK answers the size the button was last given where that is larger.)
        const int labelWidth = button->GetTextExtent(button->GetLabel()).x + m_inputButtonWidths[i].margins;
        button->SetMinSize(wxSize(labelWidth, height));
    }
    UpdateInputPane();
    const int shortBy = TopBarsShortBy();
    if (shortBy == 0) return;
    if (!fixedSize) {
        // Then the window widens as far as the work area lets it.
        const wxRect area = GetZoomWorkArea(this);
        wxRect rect = GetRect();
        if (m_widthBeforeBars == 0) {
            m_widthBeforeBars = rect.width;
            m_xBeforeBars = rect.x;
        }
        rect.width = std::min(rect.width + shortBy + kBarRowSlack, area.width);
        rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
        SetSize(rect);
        m_widthForBars = rect.width;
        if (rect.width < area.width) return;
        m_mgr.Update();
    }
    // Where even the widest window leaves a row short, its last bars move to rows of their own.
    while (TopBarsShortBy() > 0 && WrapTopBars()) {
    }
}

void CMainFrame::FitBarsToGivenWidth() {
    if (!m_inputBar || IsIconized() || IsBeingDeleted() || m_fitBarsTimer.IsRunning() ||
        wxGetLocalTimeMillis() < m_placementUntil)
        return;
    if (m_wrappedBars.empty() && TopBarsShortBy() == 0) return;
    FitWindowToBars(true);
}

void CMainFrame::ZoomAllWindows(int previousType) {
    if (wxDocManager* manager = GetDocumentManager()) {
        for (wxDocument* doc : manager->GetDocumentsVector()) {
            for (wxView* view : doc->GetViewsVector()) {
                if (auto* qrView = wxDynamicCast(view, CQrView)) qrView->ApplyZoom(previousType);
            }
        }
    }
    ApplyZoomToBars(previousType);
    // Every window's texts fitted at once (check boxes by their texts' extents, before GTK lays them out in
    // the new font), and measured again once the new font has taken.
    if (wxWindow* client = GetClientWindow())
        for (wxWindow* child : client->GetChildren()) {
            FitTextsNow(child);
            FitTextsWhenFontsSettle(child);
        }
    KeepWithinWorkArea();
}

void CMainFrame::KeepWithinWorkArea() {
    if (IsMaximized() || IsFullScreen() || IsIconized()) return;
    const wxRect area = GetZoomWorkArea(this);
    wxRect rect = GetRect();
    if (area.Contains(rect)) return;
    // A minimum wider than the screen would keep the window past its edge.
    const wxSize min = GetMinSize();
    if (min.x > area.width || min.y > area.height)
        SetMinSize(wxSize(std::min(min.x, area.width), std::min(min.y, area.height)));
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    SetSize(rect);
}

void CMainFrame::OnZoom(wxCommandEvent& event) {
    // Every size command, and the restore command alone, first resets the display font.
    if (GetDefaultDialogFontDesc()) SaveZoomFont(ZoomFontDesc{});
    if (qrcmd::CommandOf(event.GetId()) == ID_ZOOM_RESTORE) return;
    const int previous = GetZoomType();
    SetZoomType(QrZoomTypeOfCommand(qrcmd::CommandOf(event.GetId())));
    CreateZoomFont(GetZoomType());
    ZoomAllWindows(previous);
}

void CMainFrame::OnUpdateZoom(wxUpdateUIEvent& event) {
    if (qrcmd::CommandOf(event.GetId()) == ID_ZOOM_DISPLAY_FONT) {
        event.Check(CreateUserZoomFont().has_value());
        return;
    }
    event.Check(QrZoomCommandChecked(qrcmd::CommandOf(event.GetId()), GetZoomType()));
}

void CMainFrame::OnDisplayFont(wxCommandEvent&) {
    // The user's display font, else the default one.
    const ZoomFontDesc* defaultDesc = GetDefaultDialogFontDesc();
    wxFont initial;
    if (std::optional<wxFont> user = CreateUserZoomFont()) initial = *user;
    else if (const wxFont* font = GetDefaultDialogFont(this)) initial = *font;
    const ZoomScreen screen = GetZoomScreen();
    const QrFontRange range = QrDisplayFontRange(defaultDesc != nullptr, GetZoomType(), screen.height, screen.dpi,
                                                 defaultDesc ? defaultDesc->height : 0);
    wxFontData data;
    if (initial.IsOk()) data.SetInitialFont(initial);
    data.EnableEffects(false);
    data.SetAllowSymbols(false);
    data.SetRange(range.minPoints, range.maxPoints);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    ZoomFontDesc desc;
    desc.height = -ZoomRound(chosen.GetFractionalPointSize() * screen.dpi / 72.0);
    desc.weight = chosen.GetNumericWeight();
    desc.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
    desc.face = chosen.GetFaceName().utf8_string();
    if (defaultDesc) desc.charset = defaultDesc->charset;
    SaveZoomFont(desc);
    ZoomAllWindows(GetZoomType());
}

// ---- files -------------------------------------------------------------------------------------------

void CMainFrame::OnFileNew(wxCommandEvent&) {
    if (CQrApp* app = QrApp()) app->NewDocument();
}

void CMainFrame::OnFileOpen(wxCommandEvent&) {
    if (CQrApp* app = QrApp()) app->OnFileOpen();
}

void CMainFrame::OnExit(wxCommandEvent&) {
    Close();
}

void CMainFrame::OpenDroppedFiles(const std::vector<std::string>& paths) {
    CQrWaitCursor wait;
    Raise();
    for (const std::string& path : paths) {
        const std::string extension = wxFileName(wxString::FromUTF8(path)).GetExt().utf8_string();
        const bool inputType = !extension.empty() && QrFileTypes().FindExtension(extension) >= 0;
        if (inputType) {
            // A data file makes a new, empty document; the file is not bound to it.
            if (CQrApp* app = QrApp()) app->CreateEmptyDocument();
        } else {
            if (CQrApp* app = QrApp()) app->OpenDocumentFile(path);
        }
    }
}

// ---- navigation commands and child windows -----------------------------------------------------------

void CMainFrame::OnUpdateUnhandled(wxUpdateUIEvent& event) {
    const int command = qrcmd::CommandOf(event.GetId());
    event.Enable(command == qrcmd::kFileNew || command == qrcmd::kFileOpen ||
                 command == qrcmd::kContextHelp || command == qrcmd::kAbout);
}

int CMainFrame::GetHelpContext() {
    if (auto* child = wxDynamicCast(GetActiveChild(), CQrChildFrame)) {
        if (child->GetHelpId() != 0) return child->GetHelpId();
    }
    return kFrameHelpId;
}

void CMainFrame::OnHelpCommand(wxCommandEvent& event) {
    switch (qrcmd::CommandOf(event.GetId())) {
        case qrcmd::kContextHelp:
            // "What's this?": the next click asks the window under it for its help.
            wxContextHelp(this, true);
            break;
        case qrcmd::kHelpIndex:
        case qrcmd::kHelpUsing:
            GetHelpViewer().ShowTopic(this, 0);  // the book's contents
            break;
        default:
            GetHelpViewer().ShowTopic(this, GetHelpContext());
            break;
    }
}

void CMainFrame::OnNavigationMode(wxCommandEvent&) {
    // The navigation modes reach no behaviour: the mode stays 0.
}

void CMainFrame::OnUpdateNavigationMode(wxUpdateUIEvent&) {}

void CMainFrame::OnUpdateChildWindowCommand(wxUpdateUIEvent& event) {
    // The tabbed client of GTK has no minimized, maximized or restored child windows.
    event.Enable(false);
}

void CMainFrame::OnCloseChild(wxCommandEvent&) {
    wxMDIChildFrame* child = GetActiveChild();
    if (!child) return;
    auto* frame = wxDynamicCast(child, wxDocMDIChildFrame);
    auto* doc = frame ? wxDynamicCast(frame->GetDocument(), CQrDocument) : nullptr;
    if (!doc || doc->Core().IsBusy()) return;
    // Close works from the Windows bar's selection: with that bar hidden nothing happens.
    if (!m_windowsBar || !IsPaneShown(kWindowsPane)) return;
    // A selected document closes after its save question; otherwise the active window closes through its
    // own close, so the last window of a modified document asks to save too.
    if (!m_windowsBar->CloseSelected()) child->Close();
    m_windowsBar->RequestSync();
}

void CMainFrame::OnWindowsBarSize(wxCommandEvent& event) {
    if (!m_windowsBar) return;
    m_windowsBar->SetSizeIndex(qrcmd::CommandOf(event.GetId()) - qrcmd::kWindowsBarSmall);
}

void CMainFrame::OnHideWindowsBar(wxCommandEvent&) {
    wxAuiPaneInfo& pane = m_mgr.GetPane(kWindowsPane);
    if (!pane.IsOk()) return;
    pane.Hide();
    m_mgr.Update();
}

void CMainFrame::OnUpdateWindowsBarCommand(wxUpdateUIEvent& event) {
    event.Enable(m_windowsBar && IsPaneShown(kWindowsPane));
}

void CMainFrame::NotifyWindowsChanged() {
    CQrApp* app = QrApp();
    CMainFrame* frame = app ? app->GetFrame() : nullptr;
    if (frame && frame->m_windowsBar && !frame->IsBeingDeleted()) frame->m_windowsBar->RequestSync();
}

void CMainFrame::ShowAboutBox() {
    // The box belongs in front of this window: the window comes up first, and the box raises itself once
    // it is on the screen (a window manager may otherwise stack it below a main window mapped just before).
    if (IsShown()) Raise();
    CAboutDlg about(this);
    about.CentreOnParent();
    about.Bind(wxEVT_SHOW, [&about](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) about.Raise();
    });
    about.ShowModal();
}

void CMainFrame::OnAbout(wxCommandEvent&) {
    ShowAboutBox();
}

void CMainFrame::OnUpdateCloseChild(wxUpdateUIEvent& event) {
    wxMDIChildFrame* child = GetActiveChild();
    auto* frame = child ? wxDynamicCast(child, wxDocMDIChildFrame) : nullptr;
    auto* doc = frame ? wxDynamicCast(frame->GetDocument(), CQrDocument) : nullptr;
    event.Enable(doc && !doc->Core().IsBusy());
}

// ---- placement and closing ---------------------------------------------------------------------------

bool CMainFrame::Show(bool show) {
    // Shown the first time before the window manager has told the size of its frame, the window would be
    // shown first at a width of two pixels and its menu bar laid out in them (GTK complains of the space
    // it lacks, and draws the document tabs at a negative size). Made at the size it was given before it is
    // shown, it is laid out at that size from the start. (Looked up at run time: no toolkit headers here.)
    if (show && !IsShown()) {
        using Realize = void (*)(void* widget);
        static const auto realize = QrToolkitEntry<Realize>("gtk_widget_realize");
        if (realize && GetHandle()) realize(GetHandle());
    }
    return wxDocMDIParentFrame::Show(show);
}

void CMainFrame::RestorePlacement() {
    // Placed within the work area (the screen less its panels): on a first start most of it, centred;
    // afterwards the size and place the user left, brought back onto the work area.
    const wxDisplay display(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this))));
    const QrPlacementRect workArea = RectOf(display.GetClientArea());
    QrWindowPlacement placement;
    if (QrHasStoredPlacement(QrProfile(), kMainFrameClass)) {
        placement = QrLoadPlacement(QrProfile(), kMainFrameClass, RectOf(GetRect()), workArea);
        m_userWidth = QrProfile().GetProfileInt(QrPlacementSection(kMainFrameClass), kUserWidthKey, 0) != 0;
    } else
        placement.normal = QrFirstStartPlacement(workArea);
    SetSize(placement.normal.left, placement.normal.top, placement.normal.Width(), placement.normal.Height());
    if (placement.maximized) {
        Maximize(true);
        return;
    }
    // Some window managers choose their own place when they map a window: moves within the first
    // moments after the start are taken back to the placement (the user's own moves come later).
    m_placement = GetRect();
    m_placementUntil = wxGetLocalTimeMillis() + kPlacementHoldMs;
    Bind(wxEVT_MOVE, &CMainFrame::OnEarlyMove, this);
}

void CMainFrame::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    // The hold takes back what the window manager does in the first moments after the start, never a size
    // the program gives the window meanwhile (a window so grown fell back to its placed size).
    const wxSize size = GetSize();
    if (width != wxDefaultCoord) m_widthGiven = width;
    if (!m_takingBackPlacement && ((width != wxDefaultCoord && width != size.x) ||
                                   (height != wxDefaultCoord && height != size.y)))
        m_placementUntil = 0;
    wxDocMDIParentFrame::DoSetSize(x, y, width, height, sizeFlags);
}

void CMainFrame::OnEarlyMove(wxMoveEvent& event) {
    event.Skip();
    // A window manager places a window without changing its size; a new size is the program's or the
    // user's own placement, which ends the hold.
    if (wxGetLocalTimeMillis() > m_placementUntil || IsMaximized() || IsIconized() ||
        GetSize() != m_placement.GetSize()) {
        Unbind(wxEVT_MOVE, &CMainFrame::OnEarlyMove, this);
        return;
    }
    // Moved back only: the size is the window's own already, and setting it again would lay the bars out
    // anew and paint the window while the documents' windows being opened have no size yet.
    if (GetPosition() != m_placement.GetPosition())
        CallAfter([this] {
            // (Not once the window has another size meanwhile: its frame, given since, may have moved it
            // to keep it on the screen.)
            if (GetPosition() != m_placement.GetPosition() && GetSize() == m_placement.GetSize())
                Move(m_placement.GetPosition());
        });
}

void CMainFrame::SaveState() {
    QrWindowPlacement placement;
    placement.maximized = IsMaximized();
    if (!IsMaximized() && !IsIconized()) placement.normal = RectOf(GetRect());
    else placement.normal = QrLoadPlacement(QrProfile(), kMainFrameClass, RectOf(GetRect()),
                                            {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}).normal;
    QrSavePlacement(QrProfile(), kMainFrameClass, placement);
    QrProfile().WriteProfileInt(QrPlacementSection(kMainFrameClass), kUserWidthKey, m_userWidth ? 1 : 0);
    // The bars are stored as a start lays them out before fitting them to its window: the bars the fit
    // moved to rows of their own in their rows, each row's bars from its left end. The window keeps its
    // own layout until its bars are fitted again.
    const std::vector<WrappedBar> wrapped = m_wrappedBars;
    std::vector<wxAuiPaneInfo> fitted;
    for (const WrappedBar& bar : wrapped) fitted.push_back(m_mgr.GetPane(bar.pane));
    UnwrapAndPackTopBars();
    const wxString layout = m_mgr.SavePerspective();
    m_wrappedBars = wrapped;
    for (const wxAuiPaneInfo& pane : fitted) m_mgr.GetPane(pane.name) = pane;
    QrProfile().WriteProfileString(kBarStateSection, kBarStateKey, layout.utf8_string());
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    m_clock.Stop();
    if (CQrApp* app = QrApp()) app->WriteDataFolder();
    SaveState();
    wxDocManager* manager = GetDocumentManager();
    if (manager && !manager->Clear(!event.CanVeto())) {
        // A document refused to close: the window stays, and so does its clock.
        event.Veto();
        m_clock.Start(kClockInterval);
        return;
    }
    // The window is gone once idle time comes: a fit of its bars still waiting would find no bars.
    m_fitBarsTimer.Stop();
    m_wrapBarsTimer.Stop();
    m_mgr.UnInit();
    Destroy();
}
