/*
 * Builds the rule report window: a rules pane at the left, and at the right a record browser above
 * an index pane, all in one MDI child frame shared by a rules view and an index view. The panes
 * turn clicks into a posted "view item" command; the frame then looks at which pane has the focus
 * and moves from a record number to the browser, from a field name to the index, or from an index
 * number to the rule. Panes work on the report text, so the widget's selection has to be
 * synchronised into it before anything is read at the caret. Paging writes the new range into the
 * document's report words and asks for the report again. The frame owns the index view and deletes
 * it before the rules view goes.
 */
#include "reports/ui/rule_report_frame.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>

#include "document/doc.h"
#include "document/ui/document_base.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "model/field.h"
#include "reports/ui/first_frame_size.h"
#include "reports/ui/sql_statement_dialog.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/record_browser_view.h"
#include "document/ui/report_host.h"
#include "reports/ui/rule_chart_dialog.h"

namespace {

// Keys under which the pane menus are registered; the right-click handlers have to pass the same
// key to TrackContextMenu.
constexpr int kRulesMenu = 191;
constexpr int kIndexMenu = 192;
constexpr int kIndexHelp = 57670;

int Id(int command) {
    return qrcmd::WxId(command);
}

// The context menus of the two panes (one level: the rule selection items follow "Select Rule for SQL").
void RegisterPaneMenus() {
    // The static initialiser runs once, at the first pane built, so opening more report windows
    // does not register the menus again.
    static const bool registered = [] {
        ContextMenuResource rules;
        rules.submenus.push_back({{qrreport::kRulesHelp, "Help\tF1"},
                                  {qrcmd::kEditSelectAll, "Select All  \tCtrl+L"},
                                  {qrcmd::kEditCopyAll, "Copy All"},
                                  {qrcmd::kEditCopy, "Copy\tCtrl+C"},
                                  {qrcmd::kEditDisplayRuleOptions, "Display Rule Options"},
                                  {qrcmd::kSelectRule, "Select Rule for SQL"},
                                  {qrreport::kSelectAllRules, "Select All Rules"},
                                  {qrreport::kDeselectAllRules, "Deselect All Rules"},
                                  {qrreport::kInvertRuleSelection, "Invert Selection Of All Rules"},
                                  {qrcmd::kSettingsProperties, "Properties..."},
                                  {qrreport::kRuleChart, "Rule Chart..."}});
        RegisterContextMenu(kRulesMenu, rules);
        ContextMenuResource index;
        index.submenus.push_back({{kIndexHelp, "Help\tF1"},
                                  {qrcmd::kEditSelectAll, "Select All  \tCtrl+L"},
                                  {qrcmd::kEditCopyAll, "Copy All"},
                                  {qrcmd::kEditCopy, "Copy\tCtrl+C"},
                                  {qrcmd::kSettingsProperties, "Properties..."}});
        RegisterContextMenu(kIndexMenu, index);
        return true;
    }();
    (void)registered;
}

// The copy and select commands of a pane's context menu.
void BindPaneEditCommands(COrvRichEditView* pane) {
    // The handlers are bound to the pane itself, so the captured pointer lives as long as the
    // binding does.
    pane->Bind(
        wxEVT_MENU, [pane](wxCommandEvent&) { pane->SelectAll(); }, Id(qrcmd::kEditSelectAll));
    pane->Bind(
        wxEVT_MENU, [pane](wxCommandEvent&) { pane->CopySelection(); }, Id(qrcmd::kEditCopy));
    pane->Bind(
        wxEVT_MENU, [pane](wxCommandEvent&) { pane->CopyAllText(); }, Id(qrcmd::kEditCopyAll));
}

// The find dialog opens at the record browser's rectangle, the index pane's one caption height further left
// and down.
wxPoint BrowserCorner(CQrResultsSplitFrame* frame, bool shifted) {
    // Without a frame or before its browser exists the dialog is left to the default placement.
    if (!frame || !frame->GetBrowserPane()) return wxDefaultPosition;
    wxWindow* browser = frame->GetBrowserPane()->GetWindow();
    wxPoint at = browser->GetScreenPosition();
    if (shifted) {
        int caption = wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, browser);
        // GetMetric returns a negative value where the platform does not know the caption height;
        // 24 pixels are used then. A browser at (600, 100) thus gives (576, 124) for the index
        // pane.
        if (caption < 0) caption = 24;
        at += wxPoint(-caption, caption);
    }
    return at;
}

// Screen point one text line below the start of the selection, so that what is opened there leaves
// the caret's own line readable. With the caret at (40, 60) in the control and a line height of
// 16, the point converted to the screen is (40, 76).
wxPoint CaretPoint(COrvRichEditView* pane) {
    COrvRichEditCtrl* ctrl = pane->GetRichEditCtrl();
    const wxPoint at = ctrl->PointFromPosition(static_cast<int>(pane->GetReportText().GetSelStart()));
    return ctrl->ClientToScreen(at + wxPoint(0, ctrl->TextHeight(0)));
}

}  // namespace

// ---- rules pane
// ------------------------------------------------------------------------------------------------

CQrRulesPane::CQrRulesPane(wxWindow* parent, CQrResultsSplitFrame* frame, CQrDocumentBase* doc)
    : CQrRichEditView(parent, doc), m_model(GetReportText()), m_frame(frame) {
    RegisterPaneMenus();
    BindPaneEditCommands(this);
    COrvRichEditCtrl* ctrl = GetRichEditCtrl();
    // The styled text control sends no dwell events until a time is set; the mouse has to rest
    // half a second before a tip is considered.
    ctrl->SetMouseDwellTime(500);
    ctrl->Bind(wxEVT_STC_DWELLSTART,
               [this](wxStyledTextEvent& event) { UpdateTooltip(wxPoint(event.GetX(), event.GetY())); });
    // Forgetting the line here lets the same line show its tip again at the next dwell; otherwise
    // UpdateTooltip would take it for already handled.
    ctrl->Bind(wxEVT_STC_DWELLEND, [this](wxStyledTextEvent&) {
        if (GetRichEditCtrl()->CallTipActive()) GetRichEditCtrl()->CallTipCancel();
        m_tooltipLine = -1;
    });
}

void CQrRulesPane::AddRuleOutputInfo(const CQrObject* rule, int firstParagraph, int lastParagraph) {
    // An object that is not a CQrLaw becomes a null pointer in the cast and is handed to the model
    // as such, so an entry's rule has to be tested before use.
    m_model.AddRuleOutputInfo(dynamic_cast<const CQrLaw*>(rule), firstParagraph, lastParagraph);
}

void CQrRulesPane::ConvertOffsetsToLines() {
    m_model.ConvertOffsetsToLines();
}

void CQrRulesPane::OnLeftButtonUp(const COrvRichEditMouseEvent& event) {
    // Only a plain click jumps. Clicks with Shift or Ctrl belong to selecting text and must not
    // move the other panes.
    if (event.shift || event.control || !m_frame) return;
    m_frame->PostViewItem();
}

void CQrRulesPane::OnRightButtonUp(const COrvRichEditMouseEvent& event) {
    TrackContextMenu(event, kRulesMenu, 0);
}

wxString CQrRulesPane::FindDialogTitle() const {
    return wxString::FromUTF8(QrLoadString(qrreport::IDS_FIND_IN_RULES));
}

wxPoint CQrRulesPane::FindDialogPosition() const {
    return BrowserCorner(m_frame, false);
}

wxPoint CQrRulesPane::CaretScreenPosition() const {
    // The cast is needed because CaretPoint takes a non-const pane to reach its control; the caret
    // is only read.
    return CaretPoint(const_cast<CQrRulesPane*>(this));
}

// Shows the text of a line that runs out of the pane as a call tip. The line is found from the
// mouse position, its two ends are measured in pixels, and the model supplies the text broken to
// the size allowed.
void CQrRulesPane::UpdateTooltip(const wxPoint& mouse) {
    COrvRichEditCtrl* ctrl = GetRichEditCtrl();
    const int position = ctrl->PositionFromPoint(mouse);
    const ReportText& text = GetReportText();
    // A point outside the text can give a negative position; it is taken as position 0 so that the
    // conversion to an unsigned offset does not wrap to a huge number.
    const int line = text.LineFromChar(static_cast<size_t>(std::max(position, 0)));
    if (line == m_tooltipLine) return;
    // Remembered before the tests below, so a line that needs no tip is not measured again while
    // the mouse stays on it.
    m_tooltipLine = line;
    const long start = text.LineIndex(line);
    if (start < 0) return;
    // Both ends are measured because the pane can be scrolled sideways. In a pane 400 wide, ends
    // at 5 and 380 need no tip, while 5 and 900, or -120 and 300, do.
    const wxPoint a = ctrl->PointFromPosition(static_cast<int>(start));
    const wxPoint b =
        ctrl->PointFromPosition(static_cast<int>(static_cast<size_t>(start) + text.LineLength(line)));
    const int width = ctrl->GetClientSize().x;
    if (a.x >= 0 && a.x <= width && b.x >= 0 && b.x <= width) return;  // the line fits
    // The tip is as wide as the pane and at most half the screen high: a line of thousands of record
    // numbers is broken into lines (a tip the size of the whole line is beyond what can be drawn).
    const int charWidth = std::max(ctrl->TextWidth(wxSTC_STYLE_CALLTIP, "0"), 1);
    // The lower limit of 1 here and for the character width keeps the divisions below from
    // dividing by zero.
    const int lineHeight = std::max(ctrl->TextHeight(0), 1);
    // GetFromWindow returns a negative value when the window is on no display; the first display
    // is used then.
    const int display = wxDisplay::GetFromWindow(ctrl);
    const int screenHeight = wxDisplay(static_cast<unsigned>(std::max(display, 0))).GetClientArea().height;
    // Limits in characters and lines: a pane 800 wide with characters of 8 gives 100 columns, and
    // a screen 1040 high with lines of 16 gives 1040 / 2 / 16 = 32 lines. A pane narrower than 200
    // pixels counts as 200, so the tip does not shrink to a few characters.
    const std::string tip = m_model.TooltipText(line, static_cast<size_t>(std::max(width, 200) / charWidth),
                                                static_cast<size_t>(std::max(screenHeight / 2 / lineHeight, 1)));
    if (tip.empty()) return;
    ctrl->CallTipShow(static_cast<int>(start), wxString::FromUTF8(tip));
}

// ---- index pane
// ------------------------------------------------------------------------------------------------

CQrIndexPane::CQrIndexPane(wxWindow* parent, CQrResultsSplitFrame* frame, CQrDocumentBase* doc)
    : CQrRichEditView(parent, doc), m_model(GetReportText()), m_frame(frame) {
    RegisterPaneMenus();
    BindPaneEditCommands(this);
}

void CQrIndexPane::OnLeftDoubleClick(const COrvRichEditMouseEvent&) {
    // A single click only places the caret in this pane; the jump to the rule takes a double
    // click, unlike in the rules pane.
    if (m_frame) m_frame->PostViewItem();
}

void CQrIndexPane::OnRightButtonUp(const COrvRichEditMouseEvent& event) {
    TrackContextMenu(event, kIndexMenu, 0);
}

wxString CQrIndexPane::FindDialogTitle() const {
    return wxString::FromUTF8(QrLoadString(qrreport::IDS_FIND_IN_INDEX));
}

wxPoint CQrIndexPane::FindDialogPosition() const {
    return BrowserCorner(m_frame, true);
}

bool CQrIndexPane::FindAndSelectText(const std::string& text) {
    // The user may have moved the caret in the widget since the last search, so the report text
    // takes over that selection first. The view scrolls only when the text was found.
    GetRichEditCtrl()->SyncSelectionFromWidget();
    const bool found = GetReportText().FindAndSelect(text, false, false, false);
    if (found) ScrollCaretIntoView();
    return found;
}

wxPoint CQrIndexPane::CaretScreenPosition() const {
    return CaretPoint(const_cast<CQrIndexPane*>(this));
}

// ---- frame
// -----------------------------------------------------------------------------------------------------

CQrResultsSplitFrame::CQrResultsSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrChildFrame(doc, view, parent, QrLoadString(qrreport::IDS_RULE_REPORT)), m_doc(doc) {
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ViewRuleRecordIndex(); }, Id(qrcmd::kViewItem));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // This call does more than test: it refreshes m_viewItemText, may select the number at
            // the caret and places the item bar. It therefore has to come before SetText.
            const QrViewItemState state = UpdateViewRuleRecordIndex();
            event.Enable(state.enabled);
            event.SetText(m_viewItemText);
        },
        Id(qrcmd::kViewItem));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PageDown(); }, Id(qrcmd::kRulesPageDown));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanPageDown()); },
        Id(qrcmd::kRulesPageDown));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PageUp(); }, Id(qrcmd::kRulesPageUp));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanPageUp()); },
        Id(qrcmd::kRulesPageUp));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { DisplayFormulaRules(); }, Id(qrcmd::kEditFormulaRules));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            const CQrDoc& core = m_doc->Core();
            event.Enable(!core.IsBusy() && core.GetFormulaRuleCount() > 0);
        },
        Id(qrcmd::kEditFormulaRules));

    // The rule selection for SQL.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (!m_rulesPane) return;
            // The toggle acts on the caret of the report text, which is out of date until the
            // widget's selection is copied into it.
            m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
            m_rulesPane->Model().ToggleRuleAtCaret();
        },
        Id(qrcmd::kSelectRule));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            if (!m_rulesPane) return event.Enable(false);
            m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
            // A negative entry means that the caret is on no rule; the command is then disabled
            // and shown unchecked, and IsEntrySelected is not asked with a bad index.
            const int entry = m_rulesPane->Model().GetRuleOutputInfoAtCaret();
            event.Enable(entry >= 0);
            event.Check(entry >= 0 && m_rulesPane->Model().IsEntrySelected(entry));
        },
        Id(qrcmd::kSelectRule));
    // The second value is the mode given to SelectAllRules: 1 selects, -1 deselects and 0 inverts.
    const std::pair<int, int> modes[] = {{qrreport::kSelectAllRules, 1},
                                         {qrreport::kDeselectAllRules, -1},
                                         {qrreport::kInvertRuleSelection, 0}};
    // The lambda below copies the mode into a capture of its own, since the loop variables are
    // gone by the time the command runs.
    for (const auto& [command, mode] : modes) {
        Bind(
            wxEVT_MENU,
            [this, mode = mode](wxCommandEvent&) {
                if (!m_rulesPane) return;
                wxBusyCursor wait;
                m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
                m_rulesPane->Model().SelectAllRules(mode);
            },
            Id(command));
    }
    // Make SQL Statement is enabled once a rule is selected: the statement of the selected rules in dialog
    // 167.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { MakeSqlStatement(); }, Id(qrreport::kMakeSqlStatement));
    // Rule Chart for the rule at the caret.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowRuleChart(); }, Id(qrreport::kRuleChart));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // The order of the tests matters: the rule at the caret is looked up only when the
            // pane exists and the document is not busy.
            event.Enable(m_rulesPane && !m_doc->Core().IsBusy() && QrCanChartRule(RuleAtCaret()));
        },
        Id(qrreport::kRuleChart));
    // While the chart's values are collected the window stays.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // m_bChartRunning is set by ShowRuleChart for the length of its call. A close that cannot
        // be vetoed still goes through.
        if (m_bChartRunning && event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // Unlike the chart, which follows the caret, the statement depends on the rules marked
            // as selected.
            event.Enable(m_rulesPane && m_rulesPane->Model().GetSelectedCount() > 0);
        },
        Id(qrreport::kMakeSqlStatement));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skip lets the normal sizing go on; without it the sizer would not lay out the splitters.
        event.Skip();
        // Only the first size event after OnCreateClient sets the panes, since m_outer is null
        // before that. Later ones leave the sashes to their gravity and to the user. CallAfter
        // puts the work behind the layout this event causes.
        if (!m_bSized && m_outer) {
            m_bSized = true;
            CallAfter([this] { ApplyPaneSizes(); });
        }
    });
}

CQrResultsSplitFrame::~CQrResultsSplitFrame() {
    ForgetIndexView();
}

// Deletes the index view. It is called from the frame's destructor and from the rules view's
// OnClose and destructor, whichever comes first; the member is cleared before the delete, so a
// later or nested call finds null and does nothing.
void CQrResultsSplitFrame::ForgetIndexView() {
    wxView* index = m_indexView;
    m_indexView = nullptr;
    delete index;
}

void QrAddRuleReportMenuItems(wxMenu* file, wxMenu* edit, wxMenu* view) {
    if (file) {
        // The new items go before the last two of the menu: with 8 items they start at index 6. A
        // menu with fewer than two items gets them at its end.
        const size_t at =
            file->GetMenuItemCount() >= 2 ? file->GetMenuItemCount() - 2 : file->GetMenuItemCount();
        file->Insert(at, Id(qrcmd::kFilePrint), "&Print...\tCtrl+P");
        file->Insert(at + 1, Id(qrreport::kMakeSqlStatement), "Make SQL Statement...");
        file->InsertSeparator(at + 2);
    }
    if (edit) {
        edit->AppendSeparator();
        // It has to be a check item because the frame's update handler calls Check on it.
        edit->AppendCheckItem(Id(qrcmd::kSelectRule), "Select Rule for SQL");
        // The submenu belongs to the edit menu once AppendSubMenu has taken it, so it is not
        // deleted here.
        auto* rules = new wxMenu;
        rules->Append(Id(qrreport::kSelectAllRules), "Select All Rules");
        rules->Append(Id(qrreport::kDeselectAllRules), "Deselect  All Rules");
        rules->Append(Id(qrreport::kInvertRuleSelection), "Invert Selection Of All Rules");
        edit->AppendSubMenu(rules, "Select Rules for SQL");
        edit->AppendSeparator();
        edit->Append(Id(qrcmd::kEditDisplayRuleOptions), "Display Rule Options");
        edit->Append(Id(qrcmd::kRulesPageDown), "Rules Page Down");
        edit->Append(Id(qrcmd::kRulesPageUp), "Rules Page Up");
        edit->Append(Id(qrcmd::kEditFormulaRules), "Display Formula Rules");
    }
    if (view) {
        view->AppendSeparator();
        // This label is only the initial one; an open report window replaces it with the text for
        // the item at the caret.
        view->Append(Id(qrcmd::kViewItem), "Rule / Record / Field\tCtrl+R");
        view->Append(Id(qrcmd::kNavFirst), "First Record");
        view->Append(Id(qrcmd::kNavBack10), "10 Records Back");
        view->Append(Id(qrcmd::kNavPrevious), "Previous Record");
        view->Append(Id(qrcmd::kNavNext), "Next Record");
        view->Append(Id(qrcmd::kNavForward10), "10 Records Ahead");
        view->Append(Id(qrcmd::kNavLast), "Last Record");
    }
}

void QrDisableRuleReportCommandsWithoutWindow(wxWindow* mainFrame) {
    // The active rule report window answers first; without one these commands are disabled.
    for (int command :
         {qrcmd::kSelectRule, qrreport::kSelectAllRules, qrreport::kDeselectAllRules,
          qrreport::kInvertRuleSelection, qrcmd::kRulesPageDown, qrcmd::kRulesPageUp,
          qrcmd::kEditFormulaRules, qrcmd::kViewItem, qrreport::kMakeSqlStatement, qrcmd::kFilePrint})
        mainFrame->Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, Id(command));
}

// Creates the panes from the inside of the window's intended size, since the window may not have
// its final one yet; ApplyPaneSizes sets the sashes again after the first size event. The rules
// pane is a child of the outer splitter, and the browser and index pane are children of the inner
// one, which itself fills the right half of the outer.
bool CQrResultsSplitFrame::OnCreateClient(int cx, int cy) {
    const QrRuleReportPaneSizes sizes = QrRuleReportPaneSizesFor(cx, cy);
    m_outer =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(cx, cy), wxSP_3D | wxSP_LIVE_UPDATE);
    m_rulesPane = new CQrRulesPane(m_outer, this, m_doc);
    m_inner = new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_browser = QrMakeRecordBrowserPane(m_inner, *m_doc);
    m_indexPane = new CQrIndexPane(m_inner, this, m_doc);
    // A failure here makes CQrRulesView::OnCreate return false.
    if (!m_rulesPane || !m_browser || !m_indexPane) return false;
    m_rulesPane->ApplyDocumentReportFont();
    m_indexPane->ApplyDocumentReportFont();
    // The browser's columns are sized to the record it shows, after the panes were: the browser is widened
    // to them once the record is in.
    m_browser->SetNeededWidthListener([this] { CallAfter([this] { WidenBrowserToItsRecord(); }); });
    for (wxSplitterWindow* splitter : {m_outer, m_inner}) {
        // A drag never removes a pane.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    m_inner->SplitHorizontally(m_browser->GetWindow(), m_indexPane, sizes.browserHeight);
    m_outer->SplitVertically(m_rulesPane, m_inner, sizes.rulesWidth);
    KeepPaneRoom();
    // A lower or higher window (the main window made smaller by the user or the window manager) keeps the
    // browser's share of the height and the index pane's: kept where it was, the split would leave the index
    // pane one pixel high, hidden, and GTK complaining about its scroll bar.
    m_inner->SetSashGravity(kQrRuleReportBrowserShare);
    // A wider or narrower window (the main window making room for its bars) widens or narrows the rules:
    // the browser keeps the width its columns were given.
    m_outer->SetSashGravity(1.0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

void CQrResultsSplitFrame::KeepPaneRoom() {
    if (!m_outer) return;
    // The least length is measured once and kept; a value of zero or below means that it has not
    // been measured yet.
    if (m_leastScrolled <= 0) m_leastScrolled = QrLeastScrolledLength(this);
    // Names the scrolling control inside each kind of pane. The inner splitter is neither kind, so
    // it gives null.
    QrKeepPaneRoom(m_outer, m_leastScrolled, [](wxWindow* pane) -> wxWindow* {
        if (auto* text = dynamic_cast<CQrRichEditView*>(pane)) return text->GetRichEditCtrl();
        if (auto* browser = dynamic_cast<CQrDeviationsView*>(pane)) {
            // Two lines of the list in the window's font.
            browser->List()->FitLeastHeightToFont();
            return browser->List();
        }
        return nullptr;
    });
}

int CQrResultsSplitFrame::RulesWidthFor(int clientWidth) const {
    // Only the width is wanted, so the height is passed as 0.
    const int rulesWidth = QrRuleReportPaneSizesFor(clientWidth, 0).rulesWidth;
    // The record browser is given the width that shows its names and values whole, as far as the rules
    // keep half the window (a narrow window or a large zoom leaves the quarter too narrow for them).
    const int browser = m_browser ? m_browser->NeededWidth() : 0;
    // Until the browser knows what width it needs, the standard split applies.
    if (browser <= 0 || !m_outer) return rulesWidth;
    // Suppose the standard split gives the rules 750 of 1000 pixels and the sash takes 5. A
    // browser needing 400 leaves max(500, 595) = 595 for the rules; one needing 600 leaves
    // max(500, 395) = 500, so the rules keep half. A browser needing 100 changes nothing, as 750
    // is the smaller value.
    return std::min(rulesWidth, std::max(clientWidth / 2, clientWidth - browser - m_outer->GetSashSize()));
}

void CQrResultsSplitFrame::ApplyPaneSizes() {
    if (!m_outer || !m_inner) return;
    KeepPaneRoom();
    const wxSize client = GetClientSize();
    const QrRuleReportPaneSizes sizes = QrRuleReportPaneSizesFor(client.x, client.y);
    // Places both sashes anew from the current client size, which drops positions the user dragged
    // them to. It runs after the first sizing and after a zoom only.
    m_outer->SetSashPosition(RulesWidthFor(client.x));
    m_inner->SetSashPosition(sizes.browserHeight);
}

void CQrResultsSplitFrame::WidenBrowserToItsRecord() {
    if (!m_outer || !m_outer->IsSplit()) return;
    // Only the split between the rules and the browser moves, and only to widen the browser: a record
    // with longer names or values than the one before needs more, one with shorter ones leaves the panes.
    const int rulesWidth = RulesWidthFor(GetClientSize().x);
    // The sash position is the width of the rules, so a smaller value widens the browser: a sash
    // at 750 moves to 595, but one at 500 stays there.
    if (rulesWidth < m_outer->GetSashPosition()) m_outer->SetSashPosition(rulesWidth);
}

void CQrResultsSplitFrame::RecreateRulesView() {
    // The pane is reset, never re-created.
    if (m_rulesPane) m_rulesPane->Model().Reset();
}

void CQrResultsSplitFrame::ApplyZoom(int zoom, int first, int second) {
    if (m_browser) m_browser->ApplyZoom(zoom, first, second);
    // The splitters lay out their panes at once, while the sash positions follow in the queued
    // call below.
    if (m_inner) m_inner->UpdateSize();
    if (m_outer) m_outer->UpdateSize();
    // The panes are measured again once the new font has taken (the main window queues that after this),
    // and the splitters follow them: an index pane keeps the height its contents need.
    CallAfter([this] { CallAfter([this] { ApplyPaneSizes(); }); });
}

// ---- Rule / Record / Index
// -------------------------------------------------------------------------------------

QrViewItemState CQrResultsSplitFrame::UpdateViewRuleRecordIndex() {
    // Built at the first call and then shared, since update events come often. The order of the
    // four texts has to match the indexes used in the switch below.
    static const wxString texts[] = {wxString::FromUTF8(QrViewItemLabel(QrLoadString(qrreport::IDS_ITEM_RECORD))),
                                     wxString::FromUTF8(QrViewItemLabel(QrLoadString(qrreport::IDS_ITEM_RULE))),
                                     wxString::FromUTF8(QrViewItemLabel(QrLoadString(qrreport::IDS_ITEM_INDEX))),
                                     wxString::FromUTF8(QrViewItemLabel(QrLoadString(qrreport::IDS_ITEM_DEFAULT)))};
    // The focus decides which pane is read. With the focus in neither, the initial values of
    // record, field and rule go unchanged into QrViewItemUpdate.
    const bool rulesFocus = m_rulesPane && m_rulesPane->HasControlFocus();
    const bool indexFocus = m_indexPane && m_indexPane->HasControlFocus();
    long record = -1;
    std::string field, rule;
    if (rulesFocus) {
        m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
        ReportText& text = m_rulesPane->GetReportText();
        // With a bare caret, the number under it becomes the selection, so the user sees what the
        // command would act on. A selection the user made is left as it is.
        if (text.GetSelStart() == text.GetSelEnd()) text.SelectNumberAtCaret();
        record = m_rulesPane->Model().GetRecordNumberAtCaret();
        // A record number takes precedence; the field names are collected and compared only when
        // there is none at the caret.
        if (record <= 0) {
            std::vector<std::string> names;
            const CQr2InputResult& context = m_doc->Core().GetContext();
            for (int i = 0; i < context.GetFieldCount(); ++i)
                if (const CQrField* f = context.GetFieldAt(i)) names.push_back(f->GetName());
            field = m_rulesPane->Model().GetFieldNameAtCaret(names);
        }
    }
    if (indexFocus) {
        m_indexPane->GetRichEditCtrl()->SyncSelectionFromWidget();
        ReportText& text = m_indexPane->GetReportText();
        if (text.GetSelStart() == text.GetSelEnd()) text.SelectNumberAtCaret();
        rule = m_indexPane->Model().GetRuleNumberAtCaret();
    }
    const QrViewItemState state = QrViewItemUpdate(rulesFocus, record, field, indexFocus, rule);
    switch (state.textId) {
        case qrreport::IDS_ITEM_RECORD:
            m_viewItemText = texts[0];
            break;
        case qrreport::IDS_ITEM_RULE:
            m_viewItemText = texts[1];
            break;
        case qrreport::IDS_ITEM_INDEX:
            m_viewItemText = texts[2];
            break;
        default:
            m_viewItemText = texts[3];
            break;
    }
    // A field name leaves the item bar as it is. In the other cases the bar is told whether the
    // command is enabled; the caret position is worked out only if it is, and (0, 0) is passed
    // otherwise.
    if (!state.fieldNameCase && QrReportMainFrame()) {
        wxPoint at(0, 0);
        if (state.enabled)
            at = state.atRulesCaret ? m_rulesPane->CaretScreenPosition() : m_indexPane->CaretScreenPosition();
        QrReportHost()->ShowReportItemBar(state.enabled, at, rulesFocus ? 1 : 0);
    }
    return state;
}

// Deferred so that the mouse event in progress ends first and the widget has its new caret. The
// state is then worked out afresh, which also covers a focus that changed in between.
void CQrResultsSplitFrame::PostViewItem() {
    // The command runs its update first and executes only when that enables it.
    CallAfter([this] {
        if (UpdateViewRuleRecordIndex().enabled) ViewRuleRecordIndex();
    });
}

// Runs the jump for the pane with the focus. It reads the caret again instead of relying on the
// last update, and does nothing when neither pane has the focus.
void CQrResultsSplitFrame::ViewRuleRecordIndex() {
    if (!m_rulesPane || !m_indexPane) return;
    if (m_rulesPane->HasControlFocus()) {
        RulesPaneModel& model = m_rulesPane->Model();
        m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
        long record = model.GetRecordNumberAtCaret();
        if (record > 0) {
            // Repeating the command on a record already shown steps to the next number. With 12
            // shown and the caret on 12 in "12, 47", the caret moves to 47 and that record is
            // shown; when there is no next number, nothing changes.
            if (m_browser && record == m_browser->GetShownRecord()) {
                if (!model.SelectNextRecordNumber()) return;
                record = model.GetRecordNumberAtCaret();
                if (record <= 0) return;
            }
            // The caret may stand on a number outside any rule's entry; the browser is then given
            // a null rule.
            const CQrRuleOutputInfo* entry = model.GetEntryAtCaret();
            if (m_browser) m_browser->ShowRecordOfRule(record, entry ? entry->rule : nullptr);
            model.HighlightDeviationGroup(static_cast<uint32_t>(record));
            return;
        }
        // With no record number at the caret, the word there is compared with the field names of
        // the input, and a match is looked up in the index pane.
        std::vector<std::string> names;
        const CQr2InputResult& context = m_doc->Core().GetContext();
        for (int i = 0; i < context.GetFieldCount(); ++i)
            if (const CQrField* f = context.GetFieldAt(i)) names.push_back(f->GetName());
        const std::string field = model.GetFieldNameAtCaret(names);
        if (!field.empty()) m_indexPane->FindAndSelectText(field);
    } else if (m_indexPane->HasControlFocus()) {
        m_indexPane->GetRichEditCtrl()->SyncSelectionFromWidget();
        const std::string rule = m_indexPane->Model().GetRuleNumberAtCaret();
        if (rule.empty()) return;
        const long number = std::strtol(rule.c_str(), nullptr, 10);
        // The rules pane holds one page of the rules, so the number of the page's first rule goes
        // along with the wanted one.
        m_rulesPane->Model().GoToRule(number, m_doc->Core().GetContext().ReportWords()[kWordFirstRule]);
        m_rulesPane->ScrollCaretIntoView();
        // The index caret moves on to the next rule number, so that repeating the command walks
        // through the rules listed there.
        m_indexPane->Model().SelectNextRuleNumber();
    }
}

// ---- rules pages
// -----------------------------------------------------------------------------------------------

int32_t CQrResultsSplitFrame::RuleTotal() const {
    // Before there are results the total is 0, which the page functions take like any other total.
    const CQrAlgorythm* results = m_doc->Core().GetResults();
    return results ? results->GetTotalIndexedRuleCount() : 0;
}

// A copy of the page's first rule, its end and the most rules shown, in the order of QrRulesPage.
// Changing the copy has no effect on the document until ShowPage writes it back.
static QrRulesPage PageOf(const CQr2InputResult& context) {
    return {context.ReportWords()[kWordFirstRule], context.ReportWords()[kWordRuleEnd],
            context.ReportWords()[kWordMaxDisplay]};
}

bool CQrResultsSplitFrame::CanPageDown() const {
    return m_browser &&
           QrCanPageDown(PageOf(m_doc->Core().GetContext()), RuleTotal(), m_doc->Core().IsBusy());
}

bool CQrResultsSplitFrame::CanPageUp() const {
    return m_browser && QrCanPageUp(PageOf(m_doc->Core().GetContext()), RuleTotal(), m_doc->Core().IsBusy());
}

void CQrResultsSplitFrame::PageDown() {
    // Tested again here, because the command can arrive before an update event has disabled it.
    if (!CanPageDown()) return;
    ShowPage(QrPageDown(PageOf(m_doc->Core().GetContext()), RuleTotal()));
}

void CQrResultsSplitFrame::PageUp() {
    if (!CanPageUp()) return;
    ShowPage(QrPageUp(PageOf(m_doc->Core().GetContext()), RuleTotal()));
}

// Makes a page the current one. The range is written before the report is requested, so that the
// request finds the new values; the maximum per page is not part of the move and stays as it was.
void CQrResultsSplitFrame::ShowPage(const QrRulesPage& page) {
    CQr2InputResult& context = m_doc->Core().GetContext();
    context.ReportWords()[kWordFirstRule] = page.start;
    context.ReportWords()[kWordRuleEnd] = page.end;
    m_doc->Core().SetModifiedFlag(true);
    m_doc->ReportRequests().ShowRuleReport();
    Activate();
}

void CQrResultsSplitFrame::DisplayFormulaRules() {
    // The busy test comes first, so the core is not asked to change its rules during a run. When
    // it returns false, the document is not marked as modified and no report is requested.
    if (m_doc->Core().IsBusy() || !m_doc->Core().DisplayFormulaRules()) return;
    m_doc->Core().SetModifiedFlag(true);
    m_doc->ReportRequests().ShowRuleReport();
    Activate();
}

// ---- views
// -----------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrRulesView, CQrView);
wxIMPLEMENT_DYNAMIC_CLASS(CQrIndexView, CQrView);

// Builds the window with both its views. The frame needs its real room before the panes are made,
// as their sizes are derived from the client area.
bool CQrRulesView::OnCreate(wxDocument* doc, long) {
    auto* qrDoc = wxDynamicCast(doc, CQrDocumentBase);
    wxMDIParentFrame* parent = QrReportMainFrame();
    if (!qrDoc || !parent) return false;
    CQrResultsSplitFrame* frame = MakeFrame(qrDoc, parent);
    SetFrame(frame);
    const wxSize client = QrGiveNewChildItsRoom(frame, parent);
    if (!frame->OnCreateClient(client.x, client.y)) return false;
    CQrView* index = MakeIndexView();
    // The frame is set before the document, because SetDocument adds the view to the document's
    // list and the view should be complete by then.
    index->SetFrame(frame);
    index->SetDocument(doc);
    // From here on the frame owns the index view and deletes it in ForgetIndexView.
    frame->SetIndexView(index);
    frame->Show(true);
    Activate(true);
    return true;
}

CQrResultsSplitFrame* CQrRulesView::MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) {
    return new CQrResultsSplitFrame(doc, this, parent);
}

CQrView* CQrRulesView::MakeIndexView() {
    return new CQrIndexView;
}

CQrRulesView::~CQrRulesView() {
    // Covers a view destroyed without OnClose; after OnClose the index view is already gone and
    // the call does nothing.
    if (CQrResultsSplitFrame* frame = GetSplitFrame()) frame->ForgetIndexView();
}

bool CQrRulesView::OnClose(bool deleteWindow) {
    // The index view leaves first, so that the document never sees the window with one of its views only.
    if (CQrResultsSplitFrame* frame = GetSplitFrame()) frame->ForgetIndexView();
    return CQrView::OnClose(deleteWindow);
}

CQrResultsSplitFrame* CQrRulesView::GetSplitFrame() const {
    // Null when there is no frame or it is of another class; GetPane passes that on, so callers
    // have to test for it.
    return dynamic_cast<CQrResultsSplitFrame*>(GetFrame());
}

CQrRulesPane* CQrRulesView::GetPane() const {
    CQrResultsSplitFrame* frame = GetSplitFrame();
    return frame ? frame->GetRulesPane() : nullptr;
}

CQrResultsSplitFrame* CQrIndexView::GetSplitFrame() const {
    return dynamic_cast<CQrResultsSplitFrame*>(GetFrame());
}

CQrIndexPane* CQrIndexView::GetPane() const {
    CQrResultsSplitFrame* frame = GetSplitFrame();
    return frame ? frame->GetIndexPane() : nullptr;
}

void CQrIndexView::ApplyZoom(int previousType) {
    // The zoom is handed to the frame, since the browser and the sashes have to follow the new
    // font and belong to neither view alone.
    if (CQrResultsSplitFrame* frame = GetSplitFrame()) frame->ApplyZoom(previousType, 0, 0);
}

bool CQrIndexView::OnClose(bool) {
    // The window closes through its rules view.
    return true;
}

CQrResultsSplitFrame* QrFindRuleReportFrame(const CQrDocumentBase& doc) {
    // The class information is compared for equality, so a view with class information of its own
    // derived from CQrRulesView is passed over; the exact match is also what makes the static_cast
    // valid. The first match wins.
    for (wxView* view : doc.GetViewsVector())
        if (view->GetClassInfo() == wxCLASSINFO(CQrRulesView))
            return static_cast<CQrRulesView*>(view)->GetSplitFrame();
    return nullptr;
}

// ---- SQL statement and rule chart
// ---------------------------------------------------------------------------------------

std::string CQrResultsSplitFrame::SelectedRulesSql() {
    if (!m_rulesPane) return {};
    const CQrRuleOutputInfoArray& entries = m_rulesPane->Model().Entries();
    // The pointers are borrowed from the entries of the pane and are used only for this call. The
    // rules keep the order of the report.
    std::vector<const CQrLaw*> rules;
    for (int i = 0; i < entries.GetSize(); ++i)
        if (m_rulesPane->Model().IsEntrySelected(i)) rules.push_back(entries[i].rule);
    return QrSqlTextOfRules(rules, m_doc->Core().GetContext());
}

void CQrResultsSplitFrame::MakeSqlStatement() {
    if (!m_rulesPane || m_rulesPane->Model().GetSelectedCount() == 0) return;
    const wxString path = m_doc->GetFilename();
    // A document that has not been saved has no path; its title is shown instead.
    const std::string title = (path.empty() ? m_doc->GetTitle() : path).utf8_string();
    CQrMakeSQLDialog dialog(SelectedRulesSql(), title, this);
    dialog.ShowModal();
}

const CQrLaw* CQrResultsSplitFrame::RuleAtCaret() const {
    if (!m_rulesPane) return nullptr;
    // Synchronising here lets both the update handler and the chart command work on the caret as
    // the user sees it. The returned rule is not owned by the caller.
    m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
    const CQrRuleOutputInfo* entry = m_rulesPane->Model().GetEntryAtCaret();
    return entry ? entry->rule : nullptr;
}

void CQrResultsSplitFrame::ShowRuleChart() {
    const CQrLaw* rule = RuleAtCaret();
    // The rule may be null here, so QrCanChartRule is asked first. The flag keeps a second chart
    // from starting while the first one is still being collected.
    if (!QrCanChartRule(rule) || m_bChartRunning) return;
    m_bChartRunning = true;
    // Resets the flag on leaving the function, also by an exception. It holds a reference to a
    // member, so the frame has to outlive the call; the veto in the close handler serves that.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_bChartRunning};
    QrShowRuleChart(m_doc->Core(), rule, this);
}
