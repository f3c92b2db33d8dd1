/*
 * Shows a source's records in a virtual list and moves through them by number. Buttons, Alt keys,
 * scroll bar, record box and timer end in a call to the model, run inside Guarded wherever it may
 * read. On success the lines, any pending selection and the controls are copied from the model to
 * the widgets. The first failure sets a flag that bars further reading steps and closes the
 * dialog. Initialize has to succeed before the dialog is shown.
 */
#include "reports/ui/view_data_dlg.h"

#include <wx/accel.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include <algorithm>

#include "document/doc.h"
#include "common/columnstring.h"
#include "common/exception_report.h"
#include "common/message_sink.h"
#include "common/run_settings.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "database/odbc/odbc_database.h"
#include "join/sql_names.h"
#include "reports/ui/record_images.h"

namespace {
constexpr int kTimerMilliseconds = 100;
constexpr uint32_t IDS_QR_RECORDS_SUFFIX = 1988;  // " records"
constexpr uint32_t IDS_QR_VIEW_DATA = 3030;       // "View Data"
// The cell tip shows when the text is wider than its column less this margin.
constexpr int kTipMargin = 12;
constexpr int kHelpCommand = 57670;

const QrHelpContextRegistration kViewDataDlgHelp({qrviewdata::kHelpContext});

// Menu 196: the dialog's popup holds Help only.
void RegisterViewDataMenu() {
    // The menu is registered once per run: a second View Data dialog finds it there already.
    if (!FindContextMenu(qrviewdata::kContextMenu))
        RegisterContextMenu(qrviewdata::kContextMenu, HelpContextMenu());
}
}  // namespace

// ---- list window -----------------------------------------------------------------------------------------

CZhViewDataWnd::CZhViewDataWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CZhListViewEx(parent, id, pos, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    // Mouse events do not travel up to a parent window in wxWidgets, so each inner window of the
    // list is bound on its own.
    for (wxWindow* window : ItemWindows()) {
        window->Bind(wxEVT_MOTION, &CZhViewDataWnd::OnMouseMove, this);
        window->Bind(wxEVT_MOUSEWHEEL, &CZhViewDataWnd::OnWheel, this);
    }
    Bind(wxEVT_LIST_COL_CLICK, &CZhViewDataWnd::OnColumnClick, this);
    RelayoutForZoom();
}

void CZhViewDataWnd::Clear() {
    m_cells.clear();
    SetItemCount(0);
    DeleteAllColumns();
    m_nCurrent = -1;
    Refresh();
}

// Empties the list before adding columns, so lines must be set after the header, never before it.
int CZhViewDataWnd::SetHeader(const std::string& titles, char separator) {
    Clear();
    const auto columns = QrSplitViewDataHeader(
        titles, separator, [this](const std::string& text) { return MeasureText(text); }, FontScale());
    for (size_t i = 0; i < columns.size(); ++i)
        InsertColumn(static_cast<long>(i), wxString::FromUTF8(columns[i].title),
                     columns[i].leftAligned ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT, columns[i].width);
    return static_cast<int>(columns.size());
}

// SetHeader ignores text after the last separator, so a missing final comma is added: "Name,Size"
// would give one column, "Name,Size," gives two.
int CZhViewDataWnd::SetHeaderFromString(uint32_t stringId) {
    std::string titles = QrLoadString(stringId);
    if (!titles.empty() && titles.back() != ',') titles += ',';
    return SetHeader(titles, ',');
}

void CZhViewDataWnd::SetItemString(long line, int column, const std::string& text) {
    SetCellText(line, text, column);
    if (line >= GetItemCount()) SetItemCount(line + 1);
    RefreshItem(line);
}

void CZhViewDataWnd::SetItemInt(long line, int column, int64_t value) {
    SetItemString(line, column, std::to_string(value));
}

// With the initial 2 decimals, a comma for thousands and a point for decimals, 1234.5 becomes
// "1,234.50".
void CZhViewDataWnd::SetItemDouble(long line, int column, double value) {
    const QrRegionalSettings& regional = QrRegional();
    CColumnString text;
    text.AppendGroupedNumber(value, regional.thousand, regional.decimal,
                             m_nDecimals >= 0 ? m_nDecimals : regional.digits);
    SetItemString(line, column, text.GetText());
}

// A row shorter than the header leaves the remaining cells as they were: 3 texts in a list of 5
// columns do not touch columns 3 and 4. Surplus texts are dropped.
void CZhViewDataWnd::SetLine(long line, const CLVLine& row) {
    const int count = std::min(row.GetCount(), GetColumnCount());
    for (int i = 0; i < count; ++i) SetCellText(line, row.GetText(i), i);
    if (line >= GetItemCount()) SetItemCount(line + 1);
    RefreshItem(line);
}

// Lines outside the list are ignored, so a line must have been set before it can be selected.
void CZhViewDataWnd::SelectLine(long line) {
    if (line < 0 || line >= GetItemCount()) return;
    const long top = GetTopItem();
    // A list too low to show a whole line still counts as a page of one, which keeps the range
    // test below from being empty.
    const long perPage = std::max(GetCountPerPage(), 1);
    if (line == m_nCurrent && line >= top && line < top + perPage) return;
    const long old = m_nCurrent;
    // Set before SetItemState, which raises the selection event, so that a handler asking for the
    // current line gets the new one.
    m_nCurrent = line;
    SetItemState(line, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(line);
    // A line that ends up last on the page shows the one below it too.
    if (line == GetTopItem() + perPage - 1 && line + 1 < GetItemCount()) EnsureVisible(line + 1);
    // The former line is redrawn to lose its mark; it is -1 when nothing was current.
    if (old >= 0 && old < GetItemCount()) RefreshItem(old);
    RefreshItem(line);
}

// Measures the title and the column's cell in every line, so the cost grows with the list. Lines
// set later do not widen the column by themselves.
void CZhViewDataWnd::FitColumn(int column) {
    wxListItem info;
    info.SetMask(wxLIST_MASK_TEXT);
    GetColumn(column, info);
    int width = MeasureText(info.GetText().utf8_string());
    for (long i = 0; i < GetItemCount(); ++i) width = std::max(width, MeasureText(GetCellText(i, column)));
    SetColumnWidth(column, width + kTipMargin);
}

void CZhViewDataWnd::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long item = HitTest(event.GetPosition(), flags);
    // The scroll position is added to look up the column and taken off its right edge again below,
    // where the edge is compared with the visible width.
    const int x = event.GetPosition().x + GetScrollPos(wxHORIZONTAL);
    int left = 0, right = 0;
    const int column = GetColumnAtX(x, &left, &right);
    std::string tip;
    if (item >= 0 && column >= 0) {
        const std::string text = GetCellText(item, column);
        // A text of 100 pixels gets a tip in a column of 112 or less. A text that fits gets one
        // too when its column runs past the visible part: with a client width of 510 the limit is
        // 494, so a right edge at 500 is over it.
        const int listWidth = GetClientSize().x - 16;
        // No tip for a text that fits its column inside the list.
        if (MeasureText(text) >= right - left - kTipMargin || right - GetScrollPos(wxHORIZONTAL) > listWidth)
            tip = text;
    }
    // A tip that already has this text is left alone, so moving inside one cell does not set it
    // again at each motion event.
    if (tip.empty())
        UnsetToolTip();
    else if (!GetToolTip() || GetToolTip()->GetTip().utf8_string() != tip)
        SetToolTip(wxString::FromUTF8(tip));
}

// Scrolling puts another cell under a pointer that has not moved, so the old cell's tip is taken
// away until the next motion.
void CZhViewDataWnd::OnWheel(wxMouseEvent& event) {
    UnsetToolTip();
    event.Skip();
}

// The column is -1 for a click beside the last title; there is nothing to fit then.
void CZhViewDataWnd::OnColumnClick(wxListEvent& event) {
    if (event.GetColumn() >= 0) FitColumn(event.GetColumn());
}

// ---- dialog ----------------------------------------------------------------------------------------------

CZhViewDataDlg::CZhViewDataDlg(wxWindow* parent, IRecordSource& source)
    : wxDialog(parent, qrviewdata::kDialog, wxString::FromUTF8(QrLoadString(IDS_QR_VIEW_DATA)),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_source(source),
      m_model(source),
      m_timer(this, qrviewdata::kTimer) {
    RegisterViewDataMenu();
    CreateControls();
}

CZhViewDataDlg::~CZhViewDataDlg() {
    m_timer.Stop();
}

void CZhViewDataDlg::CreateControls() {
    using namespace qrviewdata;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Record :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_pEdit = new wxTextCtrl(this, kRecordEdit, wxString(), wxDefaultPosition, wxSize(FromDIP(80), -1),
                             wxTE_PROCESS_ENTER | wxTE_RIGHT);
    row->Add(m_pEdit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    // The second number is an image number for QrRecordWindowImage, not a control id: 1902 is the
    // image of First here, while kList happens to have the same number as its id.
    const std::pair<int, int> buttons[] = {{kGo, 184},        {kFirst, 1902}, {kBack10, 1907},
                                           {kPrevious, 1905}, {kNext, 1904},  {kForward10, 1906},
                                           {kLast, 1903},     {kStop, 1908}};
    for (auto [id, image] : buttons) {
        auto* button = new wxBitmapButton(this, id, QrRecordWindowImage(image, 16));
        if (id == kStop) m_pStop = button;
        // Only Go and Last have a gap on their right, which sets the moving buttons apart from Go
        // and Stop.
        row->Add(button, 0, wxALIGN_CENTER_VERTICAL | (id == kGo || id == kLast ? wxRIGHT : 0), 6);
        Bind(wxEVT_BUTTON, &CZhViewDataDlg::OnButton, this, id);
        // An accelerator key arrives as a menu event with the button's id, so the same handler is
        // bound to both events.
        Bind(wxEVT_MENU, &CZhViewDataDlg::OnButton, this, id);
    }
    row->AddStretchSpacer(1);
    row->Add(new wxStaticText(this, wxID_ANY, "Total :"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    m_pTotal = new wxStaticText(this, kTotal, wxString::FromUTF8(QrLoadString(IDS_QR_RECORDS_SUFFIX)));
    row->Add(m_pTotal, 0, wxALIGN_CENTER_VERTICAL);

    m_pScroll = new wxScrollBar(this, kScrollBar, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_pList = new CZhViewDataWnd(this, kList, wxDefaultPosition, FromDIP(wxSize(560, 300)));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxEXPAND | wxALL, 6);
    column->Add(m_pScroll, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    column->Add(m_pList, 1, wxEXPAND | wxALL, 6);
    SetSizerAndFit(column);

    // A control's id is also the number of its tip text. Captions made with wxID_ANY have negative
    // ids and fall outside the range. The total is left out because string 1988 is its " records"
    // suffix, not a tip.
    for (wxWindow* w : GetChildren()) {
        const int id = w->GetId();
        if (id < kList || id > kScrollBar) continue;
        const std::string tip = QrLoadString(static_cast<uint32_t>(id));
        if (!tip.empty() && id != kTotal) w->SetToolTip(wxString::FromUTF8(tip));
    }

    // The Alt keys of the buttons, Ctrl+Tab to the list, F1 for help.
    std::vector<wxAcceleratorEntry> keys = {
        {wxACCEL_ALT, 'R', kRecordEdit},
        {wxACCEL_ALT, 'G', kGo},
        {wxACCEL_ALT, 'F', kFirst},
        {wxACCEL_ALT, 'P', kPrevious},
        {wxACCEL_ALT, 'N', kNext},
        {wxACCEL_ALT, 'U', kBack10},
        {wxACCEL_ALT, 'D', kForward10},
        {wxACCEL_ALT, 'L', kLast},
        {wxACCEL_ALT, 'S', kStop},
        {wxACCEL_CTRL, WXK_TAB, kList},
        {wxACCEL_NORMAL, WXK_F1, QrMenuItemId(kHelpCommand)},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // Alt+R and Ctrl+Tab also come as menu events carrying the id of the control to focus.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_pEdit->SetFocus(); }, kRecordEdit);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_pList->SetFocus(); }, kList);
    Bind(wxEVT_MENU, &CZhViewDataDlg::OnHelp, this, QrMenuItemId(kHelpCommand));

    Bind(wxEVT_TIMER, &CZhViewDataDlg::OnTimer, this, kTimer);
    // Thumb tracking is not bound: dragging the thumb reads nothing until it is let go.
    m_pScroll->Bind(wxEVT_SCROLL_LINEUP, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_LINEDOWN, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_PAGEUP, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_PAGEDOWN, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_TOP, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_BOTTOM, &CZhViewDataDlg::OnScroll, this);
    m_pScroll->Bind(wxEVT_SCROLL_THUMBRELEASE, &CZhViewDataDlg::OnScroll, this);
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CZhViewDataDlg::OnListSelected, this);
    m_pEdit->Bind(wxEVT_TEXT_ENTER, &CZhViewDataDlg::OnEditEnter, this);
    Bind(wxEVT_CONTEXT_MENU, &CZhViewDataDlg::OnContextMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &CZhViewDataDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CZhViewDataDlg::OnCharHook, this);
}

// The order matters: SetHeader empties the list, so the lines follow it; FitColumn measures the
// lines; and the selection needs its line to exist. The timer starts only when the first batch is
// shown.
bool CZhViewDataDlg::Initialize() {
    ApplyZoomFontToChildren(this, true);
    bool opened = Guarded([this] { m_model.Open(); });
    // Guarded has shown the error box by now, so the caller only has to give up.
    if (!opened) return false;
    m_pScroll->Show(m_model.IsScrollBarShown());
    m_pTotal->SetLabel(wxString::Format("%u", m_model.GetRecordCount()) +
                       wxString::FromUTF8(QrLoadString(IDS_QR_RECORDS_SUFFIX)));
    m_pList->SetHeader(m_model.GetHeader(), kViewDataHeaderSeparator);
    std::vector<int> lines;
    for (int i = 0; i < m_model.GetLineCount(); ++i) lines.push_back(i);
    ShowLines(lines);
    // Every column as wide as its title and the values shown.
    for (int c = 0; c < m_pList->GetColumnCount(); ++c) m_pList->FitColumn(c);
    ShowSelection();
    m_timer.Start(kTimerMilliseconds);
    // With a thumb of size 1 the last position is the range less one, hence the + 1: a maximum of
    // 3 gives a range of 4 and positions 0 to 3.
    m_pScroll->SetScrollbar(0, 1, m_model.GetScrollMax() + 1, 1);
    RefreshControls();
    // The captions and the total were measured in the font they were made with: they take the zoom
    // font's size now and again once that font has taken.
    FitTextsToTheirText(this);
    Layout();
    FitTextsWhenFontsSettle(this);
    CentreOnOwnerWithinWorkArea(this);
    return true;
}

// Once a step has failed no other is run. The flag is set and the timer stopped before the message
// box, whose own event loop could otherwise deliver another tick or click and a second error.
bool CZhViewDataDlg::Guarded(const std::function<void()>& step) {
    if (m_bFailed) return false;
    try {
        step();
        return true;
    } catch (...) {
        const std::string text = QrViewDataErrorText(std::current_exception(), m_source);
        m_bFailed = true;
        m_timer.Stop();
        // During Initialize the dialog is not modal yet, and EndModal is valid only for a modal
        // one, so it is hidden instead.
        if (IsModal())
            EndModal(wxID_ABORT);
        else
            Hide();
        QrMessageBox(text, MB_OK | MB_ICONHAND);
        return false;
    }
}

void CZhViewDataDlg::ShowLines(const std::vector<int>& lines) {
    // The row only refers to the model's texts; it is needed no longer than the SetLine call.
    for (int line : lines) m_pList->SetLine(line, CQrTextsLine(m_model.GetLine(line)));
}

// The model's request is cleared as it is carried out, so later ticks do not pull the selection
// back from a line the user has picked. A negative line means no request.
void CZhViewDataDlg::ShowSelection() {
    const int line = m_model.GetLineToSelect();
    if (line < 0) return;
    m_model.ClearLineToSelect();
    // SelectLine raises the same event as a click. The flag makes OnListSelected ignore it, so the
    // model does not take the program's selection for the user's.
    m_bSelecting = true;
    m_pList->SelectLine(line);
    m_bSelecting = false;
}

void CZhViewDataDlg::RefreshControls() {
    // ChangeValue sends no text event, unlike SetValue.
    m_pEdit->ChangeValue(wxString::FromUTF8(m_model.RecordEditText()));
    if (m_pScroll->GetThumbPosition() != m_model.GetScrollPosition())
        m_pScroll->SetThumbPosition(m_model.GetScrollPosition());
}

void CZhViewDataDlg::ShowReadLines() {
    // The lines read of the window (a moved window's first batch among them), the selection, the controls.
    std::vector<int> lines;
    for (int64_t r = m_model.GetWindowStart() + 1; r < m_model.GetNext(); ++r)
        lines.push_back(static_cast<int>(r - m_model.GetWindowStart() - 1));
    ShowLines(lines);
    ShowSelection();
    RefreshControls();
}

// After a failure nothing is drawn, since the dialog is already closing; the two methods below
// keep to the same rule.
void CZhViewDataDlg::GoTo(CQrViewDataModel::Step step) {
    if (Guarded([&] { m_model.Move(step); })) ShowReadLines();
}

void CZhViewDataDlg::GoToTyped() {
    bool beep = false;
    if (!Guarded([&] { m_model.OnRecordTyped(m_pEdit->GetValue().utf8_string(), beep); })) return;
    if (beep) QrMessageBeep(MB_ICONHAND);
    // Runs after a beep too, so the record box goes back to the text the model gives for it.
    ShowReadLines();
}

void CZhViewDataDlg::Scroll(int position) {
    if (Guarded([&] { m_model.OnScroll(position); })) ShowReadLines();
}

void CZhViewDataDlg::StopReading() {
    m_timer.Stop();
    m_model.StopReading();
    // Hidden here directly, because Tick, which otherwise shows and hides the button, no longer
    // runs once the timer is stopped.
    m_pStop->Hide();
    Layout();
}

// Draws only the lines this tick has read. It leaves RefreshControls out, which would overwrite a
// number being typed in the record box ten times a second.
void CZhViewDataDlg::Tick() {
    std::vector<int> lines;
    if (!Guarded([&] { lines = m_model.OnTimer(); })) return;
    ShowLines(lines);
    // Compared first, so the dialog is laid out again only when the button really appears or goes.
    if (m_pStop->IsShown() != m_model.IsStopButtonShown()) {
        m_pStop->Show(m_model.IsStopButtonShown());
        Layout();
    }
    // Comes after the lines, as the line to select may have been read in this very tick.
    ShowSelection();
}

void CZhViewDataDlg::OnButton(wxCommandEvent& event) {
    using M = CQrViewDataModel;
    switch (event.GetId()) {
        case qrviewdata::kGo:
            GoToTyped();
            break;
        case qrviewdata::kFirst:
            GoTo(M::kFirst);
            break;
        case qrviewdata::kBack10:
            GoTo(M::kBack10);
            break;
        case qrviewdata::kPrevious:
            GoTo(M::kPrevious);
            break;
        case qrviewdata::kNext:
            GoTo(M::kNext);
            break;
        case qrviewdata::kForward10:
            GoTo(M::kForward10);
            break;
        case qrviewdata::kLast:
            GoTo(M::kLast);
            break;
        case qrviewdata::kStop:
            StopReading();
            break;
        default:
            event.Skip();
    }
}

void CZhViewDataDlg::OnTimer(wxTimerEvent&) {
    Tick();
}

// Every bound event but a thumb release moves one step from the model's position, not from the
// bar's own. The result is kept within 0 and the maximum: at 3 of 3, a step down stays at 3.
void CZhViewDataDlg::OnScroll(wxScrollEvent& event) {
    const wxEventType type = event.GetEventType();
    int position = m_model.GetScrollPosition();
    if (type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_PAGEUP || type == wxEVT_SCROLL_TOP)
        position = std::max(position - 1, 0);
    else if (type == wxEVT_SCROLL_LINEDOWN || type == wxEVT_SCROLL_PAGEDOWN || type == wxEVT_SCROLL_BOTTOM)
        position = std::min(position + 1, m_model.GetScrollMax());
    else if (type == wxEVT_SCROLL_THUMBRELEASE)
        position = std::min(event.GetPosition(), m_model.GetScrollMax());
    Scroll(position);
}

// The index is a line of the window, not a record number; the model relates the two, and the
// record box and thumb then follow it.
void CZhViewDataDlg::OnListSelected(wxListEvent& event) {
    event.Skip();
    if (m_bSelecting) return;
    m_model.OnLineSelected(static_cast<int>(event.GetIndex()));
    RefreshControls();
}

void CZhViewDataDlg::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint point = event.GetPosition();
    // From the keyboard: 5 pixels inside the client area's top-left corner.
    if (point == wxDefaultPosition) point = ClientToScreen(wxPoint(5, 5));
    COrvPopUpMenu menu(this, qrviewdata::kContextMenu, 0, point);
    menu.Track();
}

void CZhViewDataDlg::OnHelp(wxCommandEvent&) {
    GetHelpViewer().ShowTopic(this, qrviewdata::kHelpContext);
}

void CZhViewDataDlg::OnEditEnter(wxCommandEvent&) {
    GoToTyped();
}

// The hook sees a key before the focused control does, so Esc works from the list and the record
// box alike. Other keys are passed on.
void CZhViewDataDlg::OnCharHook(wxKeyEvent& event) {
    // Esc closes the dialog; Enter never does (there is no OK button, and OK itself does nothing).
    if (event.GetKeyCode() == WXK_ESCAPE) {
        m_timer.Stop();
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
        return;
    }
    event.Skip();
}

void CZhViewDataDlg::OnClose(wxCloseEvent& event) {
    m_timer.Stop();
    // Passing the event on leaves the closing itself to wxDialog.
    event.Skip();
}

// Rethrows the exception to sort it by type, so the pointer must not be null. Masking comes last
// and covers both kinds of text.
std::string QrViewDataErrorText(std::exception_ptr error, const IRecordSource& source) {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const COdbcException& e) {
        text = e.m_nRetCode == kQrSqlErrorRowFetch ? source.GetSourceText() : ErrorMessageOf(error);
    } catch (...) {
        text = ErrorMessageOf(error);
    }
    return QrMaskPasswords(text);
}

void QrShowViewData(wxWindow* parent, CQrDoc& doc) {
    // The record count is restored only if there are fields, since the test stops at the first
    // failure.
    if (!doc.HasFields() || !doc.RestoreSourceRecordCount()) return;
    // Declared before the dialog, and so destroyed after it: the dialog and its model keep a
    // reference to the source.
    CQrContextRecordSource source(doc.GetContext());
    CZhViewDataDlg dialog(parent, source);
    if (!dialog.Initialize()) return;
    dialog.ShowModal();
}
