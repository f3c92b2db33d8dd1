// The main window: an MDI parent frame (tabbed on GTK) whose bars live in a wxAuiManager: the main toolbar
// (25 slots), the deviation navigation bar (id 501, six buttons), the input bar ("Data File...", "SQL
// Source...", "Issue Reports", "Overview"), the Report bar (154), the Windows bar (3031, the tree of open
// documents and windows, app/ui/windows_bar.h) and the floating show-item bar (202, one button). The status
// bar shows the message pane, caps and num lock and a clock updated every second. It carries the commands
// that show and hide the bars, the zoom commands, File New / Open, opens dropped files, and on close stops
// the clock, writes the data folder and saves its placement and its bar layout ("ToolBar_4").
//
// Interface thread only.
#pragma once

#include <wx/aui/aui.h>
#include <wx/docmdi.h>
#include <wx/timer.h>

#include <map>
#include <string>
#include <vector>

class CQrWindowsBar;
class wxAuiToolBar;
class wxPanel;

// The bars' manager, which can also set the size of the dock a pane lies in (a dock keeps its size once
// laid out, so a pane's new best size alone would not change it).
class CQrAuiManager : public wxAuiManager {
public:
    void SetDockSize(const wxAuiPaneInfo& pane, int size);
    // The size of the dock that holds the pane; -1 when none does (a floating or hidden pane).
    int GetDockSize(const wxAuiPaneInfo& pane) const;
};

class CMainFrame : public wxDocMDIParentFrame {
public:
    // Pane names of the bars in the layout.
    static constexpr const char* kToolBarPane = "ToolBar";
    static constexpr const char* kNavigationPane = "Navigation";
    static constexpr const char* kInputPane = "Action";
    static constexpr const char* kShowItemPane = "ShowItem";
    static constexpr const char* kReportPane = "Report";
    static constexpr const char* kWindowsPane = "Windows";

    CMainFrame(wxDocManager* manager, const wxString& title);
    ~CMainFrame() override;
    bool Show(bool show = true) override;

    // ---- operations offered to the other windows ------------------------------------------------------
    void EnableInputBar(bool enable);
    // Shows the show-item bar floating at a screen point for an item (nothing when it shows that item).
    void ShowItemBar(bool show, const wxPoint& point, int item);
    // Rebuilds the bars for the zoom (the previous zoom type).
    void ApplyZoomToBars(int previousType);
    // A visible bar that lies outside the screen (floating) or the window (docked) comes back into view.
    void BringBarIntoView(const char* paneName);
    // Re-zooms every window of every document, then the bars.
    void ZoomAllWindows(int previousType);
    // Keeps the window (when neither maximized nor full screen) within the screen's work area: bars
    // rebuilt for a larger zoom may have widened it.
    void KeepWithinWorkArea();
    // Makes room for the docked bars' widest row at the top: the input bar's buttons give up their scaled
    // padding first, then the window widens, within the screen's work area.
    // keepWidth: the window keeps its width (the user's, just given back): the bars wrap into rows instead.
    void FitWindowToBars(bool keepWidth = false);
    // A width the window was given (the user's drag): the bars at the top wrap into rows where a row no
    // longer fits, and join again where there is room; nothing is done while the start's placement holds
    // (the start fits the bars itself) or while every row fits and none was wrapped.
    void FitBarsToGivenWidth();
    // After a zoom switch: a window that FitWindowToBars widened, and that nothing has resized since, takes
    // back the width and the place it had before; whether it did.
    bool TakeBackWidthGivenToBars();
    // Opens the dropped files: a document file opens, a data file of an input type makes one empty document.
    void OpenDroppedFiles(const std::vector<std::string>& paths);
    // A document or window came, went or was renamed or activated: the Windows bar follows once the
    // current event is handled.
    static void NotifyWindowsChanged();
    // The size of the dock the pane lies in.
    void SetDockSize(const wxAuiPaneInfo& pane, int size) { m_mgr.SetDockSize(pane, size); }
    int GetDockSize(const wxAuiPaneInfo& pane) const { return m_mgr.GetDockSize(pane); }
    // Help > About: the About box, modal.
    void ShowAboutBox();

    // ---- state that the tests look at -----------------------------------------------------------------
    wxAuiManager& GetAuiManager() { return m_mgr; }
    wxAuiToolBar* GetMainToolBar() const { return m_toolBar; }
    wxAuiToolBar* GetNavigationBar() const { return m_navigationBar; }
    wxAuiToolBar* GetShowItemBar() const { return m_showItemBar; }
    wxPanel* GetInputBar() const { return m_inputBar; }
    wxAuiToolBar* GetReportBar() const { return m_reportBar; }
    CQrWindowsBar* GetWindowsBar() const { return m_windowsBar; }
    bool IsPaneShown(const char* paneName);
    bool IsClockRunning() const { return m_clock.IsRunning(); }
    // Puts the time into the clock pane and the lock states into theirs.
    void UpdateClock();
    // Saves the placement and the bar layout (the close does it too).
    void SaveState();
    // Puts the stored placement on the window (on a first start most of the work area, centred). Called
    // before the window is shown; a window manager that places the window anew when it maps it is
    // overruled for the first moments after the start.
    void RestorePlacement();
    // The help topic F1 opens: the active window's, else the main window's (128).
    static constexpr int kFrameHelpId = 128;
    int GetHelpContext();
    // The height the input bar's buttons were last given.
    int GetInputBarHeight() const { return m_inputBarHeight; }

protected:
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    // A new size the program gives the window ends the hold of the start's placement (see RestorePlacement).
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

private:
    static constexpr int kPlacementHoldMs = 2000;
    void OnEarlyMove(wxMoveEvent& event);
    void CreateMenus();
    void CreateMainToolBar();
    void CreateNavigationBar();
    void CreateInputBar();
    void CreateShowItemBar();
    // The show-item bar docked at the bottom (or, moved by the user, at the right), never floating.
    void DockShowItemBar();
    void CreateReportAndWindowsBars();
    void CreateStatusBarPanes();
    // The lock and clock panes as wide as their texts in the status bar's font.
    void SizeStatusBarPanes();
    wxBitmap ToolBitmap(int id, int size) const;
    void RebuildToolBitmaps(wxAuiToolBar* bar, int size);
    const char* PaneOfToggle(int id) const;

    void OnClose(wxCloseEvent& event);
    void OnClockTimer(wxTimerEvent& event);
    void OnToggleBar(wxCommandEvent& event);
    void OnUpdateToggleBar(wxUpdateUIEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnUpdateZoom(wxUpdateUIEvent& event);
    void OnDisplayFont(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnNavigationMode(wxCommandEvent& event);
    void OnUpdateNavigationMode(wxUpdateUIEvent& event);
    void OnUpdateChildWindowCommand(wxUpdateUIEvent& event);
    void OnCloseChild(wxCommandEvent& event);
    void OnUpdateCloseChild(wxUpdateUIEvent& event);
    void OnRefreshBars(wxCommandEvent& event);
    void OnUpdateUnhandled(wxUpdateUIEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void OnWindowsBarSize(wxCommandEvent& event);
    void OnHideWindowsBar(wxCommandEvent& event);
    void OnUpdateWindowsBarCommand(wxUpdateUIEvent& event);
    void OnAbout(wxCommandEvent& event);

    CQrAuiManager m_mgr;
    wxAuiToolBar* m_toolBar = nullptr;
    wxAuiToolBar* m_navigationBar = nullptr;
    wxAuiToolBar* m_showItemBar = nullptr;
    wxPanel* m_inputBar = nullptr;
    wxAuiToolBar* m_reportBar = nullptr;
    CQrWindowsBar* m_windowsBar = nullptr;
    std::vector<wxWindow*> m_inputButtons;
    // Each input bar button's width at creation (unzoomed) and how much of it is not the label's.
    struct InputButtonWidth {
        int width = 0;
        int margins = 0;
    };
    std::vector<InputButtonWidth> m_inputButtonWidths;
    // How much wider the window must be for every bar docked at the top to show whole (0 when they do),
    // and that per row of bars.
    int TopBarsShortBy();
    std::map<int, int> TopRowsShortBy();
    // Moves the last bar of a row that is too short to a row of its own; false when none could move.
    bool WrapTopBars();
    // Lays the bars at the top out as a start does before fitting them: the bars WrapTopBars moved go back
    // to their rows, and each row's bars lie side by side from its left end.
    void UnwrapAndPackTopBars();
    // The bars WrapTopBars moved: the pane's name, the row it came from and the row it was given.
    struct WrappedBar {
        wxString pane;
        int fromRow = 0;
        int toRow = 0;
    };
    std::vector<WrappedBar> m_wrappedBars;
    // Gives the input bar's pane the bar's present best size and lays the frame out again.
    void UpdateInputPane();
    wxMenu* m_recentMenu = nullptr;
    int m_inputBarHeight = 0;
    int m_shownItem = 0;
    int m_toolSize = 16;
    wxTimer m_clock;
    // Where RestorePlacement put the window, held against the window manager's own choice.
    wxRect m_placement;
    wxLongLong m_placementUntil = 0;
    // Set while the window is given its placed size again within the hold.
    bool m_takingBackPlacement = false;
    // Where the window lay when its size last changed (see the size handler in the constructor).
    wxRect m_rectAtLastSize;
    // Tries the bars' fit again while a window manager has not yet given the window its placed size.
    wxTimer m_fitBarsTimer;
    // Fits the bars to a width the window was given, once its width has held for a moment.
    wxTimer m_wrapBarsTimer;
    bool m_barsBroughtIntoView = false;
    // The window's width before FitWindowToBars first widened it, and the width it gave (0: not widened).
    int m_widthBeforeBars = 0;
    int m_xBeforeBars = 0;
    int m_widthForBars = 0;
    // The width the program last gave the window; a width the window gets otherwise (not maximized, the
    // start's placement over) is the user's, which zoom switches keep (stored with the placement).
    int m_widthGiven = 0;
    bool m_userWidth = false;
    bool m_fixedAtLastSize = false;
};
