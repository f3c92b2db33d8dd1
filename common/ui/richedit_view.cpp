/*
 * Shows a ReportText in a read-only Scintilla widget and turns the mouse, menu and find actions on
 * it into calls of the view. COrvRichEditView owns the text; COrvRichEditCtrl registers as its
 * observer and repeats changes of text, font, style and selection in the widget. Both sides use
 * the same byte offsets, so the widget must hold exactly the bytes of the text. The selection is
 * kept on both sides, and the user changes it in the widget, so SyncSelectionFromWidget has to run
 * before code relies on the selection in m_text.
 */
#include "common/ui/richedit_view.h"

#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/fontdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <vector>

#include "common/ui/context_menu.h"

namespace {

// The first style numbers the widget keeps for itself (default, line number, brace, control characters,
// indent guide, call tip, fold text).
constexpr int kFirstReservedStyle = wxSTC_STYLE_DEFAULT;
constexpr int kLastReservedStyle = wxSTC_STYLE_DEFAULT + 7;

// Packs an attribute set into one number for the style map. The factor 8 frees the three lowest
// bits for the flags: bold with underline adds 1 + 4 = 5.
uint64_t AttrKey(const QrTextAttr& a) {
    return (static_cast<uint64_t>(a.fore) << 32 | a.back) * 8 + (a.bold ? 1 : 0) + (a.italic ? 2 : 0) +
           (a.underline ? 4 : 0);
}

// Red is in the high byte: 0xFF8000 gives red 255, green 128, blue 0.
wxColour ToColour(QrRgbColour c) {
    return wxColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

}  // namespace

// ---- COrvRichEditCtrl ----

COrvRichEditCtrl::COrvRichEditCtrl(wxWindow* parent, wxWindowID id, ReportText& text)
    : wxStyledTextCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_text(text) {
    // A line longer than the pane is wide (an explanation, a long list of record numbers) breaks at a blank,
    // its further rows indented as it is, rather than run past the pane's edge. Word wrapping would also
    // break where the style changes: a list's comma, drawn apart from its number, would start a row.
    SetWrapMode(wxSTC_WRAP_WHITESPACE);
    SetWrapIndentMode(wxSTC_WRAPINDENT_SAME);
    // The widget's own menu is off because the view handles the right button itself.
    UsePopUp(wxSTC_POPUP_NEVER);
    for (int margin = 0; margin < 5; ++margin) SetMarginWidth(margin, 0);
    SetMarginLeft(2);
    SetEOLMode(wxSTC_EOL_LF);
    // The text is loaded by the program and not edited here, so an undo history would only use
    // memory.
    SetUndoCollection(false);
    SetScrollWidthTracking(true);
    // Starts from the smallest width and lets tracking widen it to the lines drawn, in place of
    // the widget's large default.
    SetScrollWidth(1);
    SetCaretLineVisible(false);
    m_text.SetObserver(this);
    Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
        if (event.GetUpdated() & wxSTC_UPDATE_SELECTION) SyncSelectionFromWidget();
        event.Skip();
    });
    // The text may have content before it gets this observer, so the first load is done by hand.
    OnTextReplaced();
}

COrvRichEditCtrl::~COrvRichEditCtrl() {
    // Another observer may have been set since; that one is left in place.
    if (m_text.GetObserver() == this) m_text.SetObserver(nullptr);
}

// A twip is 1/1440 inch: 720 twips at 96 dots per inch give 48 pixels. Fractions are cut off, and
// 96 is used when the screen reports no resolution.
int COrvRichEditCtrl::TwipsToPixels(uint32_t twips) {
    const int dpi = wxScreenDC().GetPPI().y > 0 ? wxScreenDC().GetPPI().y : 96;
    return static_cast<int>(static_cast<long long>(twips) * dpi / 1440);
}

void COrvRichEditCtrl::DefineStyle(int style, const QrTextAttr& attr) {
    // The font height is in twips, 20 to a point, so 160 gives 8 points; the floor of 1 covers
    // heights below 20.
    const int points = std::max(1, m_text.GetFontHeight() / 20);
    StyleSetFaceName(style, wxString::FromUTF8(m_text.GetFontFace()));
    StyleSetSize(style, points);
    StyleSetBold(style, attr.bold);
    StyleSetItalic(style, attr.italic);
    StyleSetUnderline(style, attr.underline);
    StyleSetForeground(style, attr.fore == kQrAutoColour
                                  ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                  : ToColour(attr.fore));
    StyleSetBackground(style, attr.back == kQrAutoColour ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)
                                                         : ToColour(attr.back));
}

// Returns the widget style for an attribute set and defines it on first use. A number stays valid
// until ApplyFontToStyles empties the map, after which the text has to be styled again.
int COrvRichEditCtrl::StyleOf(const QrTextAttr& attr) {
    const uint64_t key = AttrKey(attr);
    const auto found = m_styles.find(key);
    if (found != m_styles.end()) return found->second;
    // Steps over the reserved block 32 to 39. Numbers 0 to 31 and 40 to 255 remain, which allows
    // 248 different attribute sets.
    if (m_nextStyle == kFirstReservedStyle) m_nextStyle = kLastReservedStyle + 1;
    if (m_nextStyle > 255) return 0;  // every widget style is taken: the first stands in
    const int style = m_nextStyle++;
    DefineStyle(style, attr);
    m_styles.emplace(key, style);
    return style;
}

// Sets the default style alone and forgets the others. The caller has to follow with
// StyleClearAll, which copies the default to all styles, and then StyleRange, because numbers are
// handed out from 0 again and old style bytes would point at the wrong attributes.
void COrvRichEditCtrl::ApplyFontToStyles() {
    const int points = std::max(1, m_text.GetFontHeight() / 20);
    StyleSetFaceName(wxSTC_STYLE_DEFAULT, wxString::FromUTF8(m_text.GetFontFace()));
    StyleSetSize(wxSTC_STYLE_DEFAULT, points);
    m_styles.clear();
    m_nextStyle = 0;
}

// Sets the general tab width and, with perLine, the explicit stops. For example, a default tab of
// 48 pixels with a blank 4 pixels wide becomes 12 blanks; both lower limits of 1 guard against a
// division by zero and a tab of no width.
void COrvRichEditCtrl::ApplyTabStops(bool perLine) {
    const std::vector<uint32_t>& stops = m_text.GetTabStops();
    // The default tab is counted in blanks of the report font.
    SetTabWidth(std::max(
        1, TwipsToPixels(m_text.GetDefaultTab()) / std::max(1, TextWidth(wxSTC_STYLE_DEFAULT, " "))));
    if (stops.empty() || !perLine) return;
    std::vector<int> pixels;
    for (uint32_t stop : stops) pixels.push_back(TwipsToPixels(stop));
    // The widget keeps explicit stops per line, so the whole list is added to every line.
    for (int line = 0, lines = GetLineCount(); line < lines; ++line)
        for (int x : pixels) AddTabStop(line, x);
}

// Builds one style byte for each text byte and sends them in a single call. An empty range has to
// leave here, since end - 1 below needs at least one byte.
void COrvRichEditCtrl::StyleRange(size_t start, size_t end) {
    if (start >= end) return;
    std::vector<char> bytes(end - start);
    const int first = m_text.LineFromChar(start);
    const int last = m_text.LineFromChar(end - 1);
    for (int line = first; line <= last; ++line) {
        const std::vector<QrTextRun>& runs = m_text.LineRuns(line);
        const long lineEnd = line + 1 < m_text.LineCount() ? m_text.LineIndex(line + 1)
                                                           : static_cast<long>(m_text.GetLength());
        for (size_t r = 0; r < runs.size(); ++r) {
            // Clips the run to the range asked for. With the range 10 to 30 and runs from 5 and
            // from 20, the first fills 10 to 20 and the second 20 to 30, which are bytes 0 to 10
            // and 10 to 20 of the buffer.
            const size_t s = std::max(runs[r].start, start);
            const size_t e =
                std::min(r + 1 < runs.size() ? runs[r + 1].start : static_cast<size_t>(lineEnd), end);
            if (s >= e) continue;
            const char style = static_cast<char>(StyleOf(runs[r].attr));
            std::fill(bytes.begin() + static_cast<long>(s - start),
                      bytes.begin() + static_cast<long>(e - start), style);
        }
    }
    StartStyling(static_cast<int>(start));
    SetStyleBytes(static_cast<int>(bytes.size()), bytes.data());
}

void COrvRichEditCtrl::OnTextReplaced() {
    // Under a redraw lock the widget is frozen already, and the lock will thaw it.
    const bool freeze = m_frozen == 0;
    if (freeze) Freeze();
    const int firstVisible = GetFirstVisibleLine();
    ApplyFontToStyles();
    // Read-only mode refuses changes from the program as well, so it is lifted for the load.
    SetReadOnly(false);
    const std::string& text = m_text.GetText();
    ClearDocumentStyle();
    SetTextRaw(text.c_str());
    SetReadOnly(true);
    // Has to come after the default style has its font and before StyleRange defines the others,
    // which it would overwrite.
    StyleClearAll();
    StyleRange(0, text.size());
    ApplyTabStops(true);
    SetSelection(static_cast<long>(m_text.GetSelStart()), static_cast<long>(m_text.GetSelEnd()));
    // Loading and selecting can scroll the widget, so the old top line is put back last, limited
    // to the new text, which may be shorter.
    SetFirstVisibleLine(std::min(firstVisible, std::max(0, GetLineCount() - 1)));
    if (freeze) Thaw();
}

// The bytes stay the same, so the text is not loaded again; only the styles and the tab width are
// rebuilt.
void COrvRichEditCtrl::OnFontChanged() {
    const bool freeze = m_frozen == 0;
    if (freeze) Freeze();
    const int firstVisible = GetFirstVisibleLine();
    ApplyFontToStyles();
    StyleClearAll();
    StyleRange(0, m_text.GetLength());
    ApplyTabStops(false);  // the stops of the lines are in pixels and stay
    SetFirstVisibleLine(firstVisible);
    if (freeze) Thaw();
}

// Restyles just the given range and puts both scroll positions back, so that a colour change does
// not move the view.
void COrvRichEditCtrl::OnStyleChanged(size_t start, size_t end) {
    const int firstVisible = GetFirstVisibleLine();
    const int xOffset = GetXOffset();
    StyleRange(start, end);
    SetFirstVisibleLine(firstVisible);
    SetXOffset(xOffset);
}

void COrvRichEditCtrl::OnSelectionChanged() {
    SetSelection(static_cast<long>(m_text.GetSelStart()), static_cast<long>(m_text.GetSelEnd()));
}

// Locks nest: two locks need two unlocks before the widget paints again. An unlock without a lock
// is ignored, which keeps Freeze and Thaw in balance.
void COrvRichEditCtrl::OnRedrawLock(bool locked) {
    if (locked) {
        Freeze();
        ++m_frozen;
    } else if (m_frozen > 0) {
        --m_frozen;
        Thaw();
        Refresh();
    }
}

void COrvRichEditCtrl::SyncSelectionFromWidget() {
    const int anchor = GetAnchor();
    const int caret = GetCurrentPos();
    // After a backward drag the anchor lies behind the caret. Anchor 30 and caret 12 are stored as
    // 12 to 30, so the direction of the selection is lost.
    m_text.SyncSelection(static_cast<size_t>(std::min(anchor, caret)),
                         static_cast<size_t>(std::max(anchor, caret)));
}

// ---- COrvRichEditView ----

COrvRichEditView::COrvRichEditView(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
    // The font is set before the control is made, so that its first load already uses it; 160
    // twips are 8 points.
    m_text.DefaultFormat().face = "MS Sans Serif";
    m_text.DefaultFormat().height = 160;
    m_text.SetWholeTextFont(m_text.DefaultFormat().face, m_text.DefaultFormat().height);
    m_ctrl = new COrvRichEditCtrl(this, IDC_RICHEDIT, m_text);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_ctrl, 1, wxEXPAND);
    SetSizer(sizer);

    m_ctrl->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();  // the widget finishes its own selection first
        // The event object is gone when the deferred call runs, so its data is copied into the
        // lambda now.
        CallAfter([this, e = MakeEvent(event, false)] {
            m_ctrl->SyncSelectionFromWidget();
            OnLeftButtonUp(e);
        });
    });
    m_ctrl->Bind(wxEVT_STC_DOUBLECLICK, [this](wxStyledTextEvent& event) {
        m_ctrl->SyncSelectionFromWidget();
        COrvRichEditMouseEvent e;
        e.position = event.GetPosition();
        // The widget's event carries a text position, so the point is that of the character, not
        // of the mouse pointer.
        e.point = m_ctrl->PointFromPosition(event.GetPosition());
        e.shift = (event.GetModifiers() & wxSTC_KEYMOD_SHIFT) != 0;
        e.control = (event.GetModifiers() & wxSTC_KEYMOD_CTRL) != 0;
        OnLeftDoubleClick(e);
    });
    m_ctrl->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        m_ctrl->SyncSelectionFromWidget();
        OnRightButtonUp(MakeEvent(event, true));
    });
    m_ctrl->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        m_bFocus = true;
        event.Skip();
    });
    m_ctrl->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_bFocus = false;
        event.Skip();
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopySelection(); }, wxID_COPY);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, wxID_SELECTALL);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // The command is enabled by the selection in m_text, so this is brought up to date
            // first.
            m_ctrl->SyncSelectionFromWidget();
            event.Enable(m_text.GetSelStart() != m_text.GetSelEnd());
        },
        wxID_COPY);
    // The pane is read-only: nothing to paste or undo.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, wxID_PASTE);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, wxID_UNDO);
}

COrvRichEditView::~COrvRichEditView() {
    if (m_findDialog) m_findDialog->Destroy();
    m_text.SetObserver(nullptr);
}

// The position is -1 when the pointer is not close to a character, such as in the empty space
// below the text, so users of the event have to allow for it.
COrvRichEditMouseEvent COrvRichEditView::MakeEvent(const wxMouseEvent& event, bool right) const {
    COrvRichEditMouseEvent e;
    e.point = event.GetPosition();
    e.position = m_ctrl->PositionFromPointClose(e.point.x, e.point.y);
    e.shift = event.ShiftDown();
    e.control = event.ControlDown();
    e.rightButton = right;
    return e;
}

void COrvRichEditView::SetRedraw(bool on) {
    CQrRichTextPane::SetRedraw(on);
    if (on) {
        // Thaw without a matching Freeze is an error in wxWidgets, so a switch-on without a
        // switch-off before it only repaints.
        if (m_ctrl->IsFrozen()) m_ctrl->Thaw();
        m_ctrl->Refresh();
    } else {
        m_ctrl->Freeze();
    }
}

void COrvRichEditView::ApplyReportFont(const std::string& face, int sizeTenths, uint32_t) {
    // Converts tenths of a point to twips: 80 tenths are 8 points, or 160 twips.
    m_text.SetWholeTextFont(face, sizeTenths * 2);
}

void COrvRichEditView::ScrollCaretIntoView() {
    m_ctrl->EnsureCaretVisible();
}

void COrvRichEditView::OnTextNotFound() {
    wxBell();
}

void COrvRichEditView::ApplyFontDialog(const wxFontData& data) {
    const wxFont font = data.GetChosenFont();
    // An invalid font leaves the format and the text as they were.
    if (!font.IsOk()) return;
    wxWindowUpdateLocker lock(m_ctrl);
    COrvRichEditCtrlFormat& format = m_text.DefaultFormat();
    format.effects = (font.GetStyle() == wxFONTSTYLE_ITALIC ? uint32_t{COrvRichEditCtrlFormat::Italic} : 0u) |
                     (font.GetWeight() >= wxFONTWEIGHT_BOLD ? uint32_t{COrvRichEditCtrlFormat::Bold} : 0u) |
                     (font.GetUnderlined() ? uint32_t{COrvRichEditCtrlFormat::Underline} : 0u);
    format.face = font.GetFaceName().ToStdString(wxConvUTF8);
    // Points become twips here: 10 points are stored as 200.
    m_text.SetWholeTextFont(format.face, font.GetPointSize() * 20);
}

// Opens the menu for a plain right click alone. False tells the caller that no menu was shown, as
// for a click with Shift or Control.
bool COrvRichEditView::TrackContextMenu(const COrvRichEditMouseEvent& event, int menuId, int submenu) {
    if (!event.rightButton || event.shift || event.control) return false;
    COrvPopUpMenu menu(this, menuId, submenu, m_ctrl->ClientToScreen(event.point));
    menu.TrackFor(this, false);
    menu.Track();
    return true;
}

void COrvRichEditView::ShowFindDialog() {
    // There is one find dialog at a time; a second request brings it to the front with its search
    // text unchanged.
    if (m_findDialog) {
        m_findDialog->Raise();
        return;
    }
    m_ctrl->SyncSelectionFromWidget();
    m_findData.SetFindString(wxString::FromUTF8(m_text.GetSelText()));
    // Match case and whole word carry over from the last search, while the direction is set to
    // down each time because the dialog offers no choice of it.
    m_findData.SetFlags(wxFR_DOWN | (m_findData.GetFlags() & (wxFR_MATCHCASE | wxFR_WHOLEWORD)));
    // The dialog keeps a pointer to m_findData, which is a member for that reason: it has to
    // outlive the dialog.
    m_findDialog = new wxFindReplaceDialog(this, &m_findData, FindDialogTitle(), wxFR_NOUPDOWN);
    if (!m_findDialog) {
        OnTextNotFound();
        return;
    }
    if (const wxPoint at = FindDialogPosition(); at != wxDefaultPosition) m_findDialog->Move(at);
    // The dialog is a top-level window: its events are handled on it, not passed to this pane.
    m_findDialog->Bind(wxEVT_FIND, &COrvRichEditView::OnFind, this);
    m_findDialog->Bind(wxEVT_FIND_NEXT, &COrvRichEditView::OnFind, this);
    m_findDialog->Bind(wxEVT_FIND_CLOSE, [this](wxFindDialogEvent&) {
        if (m_findDialog) m_findDialog->Destroy();
        // Lets the next ShowFindDialog build a new dialog and keeps the destructor from destroying
        // this one again.
        m_findDialog = nullptr;
    });
    m_findDialog->Show();
}

void COrvRichEditView::OnFind(wxFindDialogEvent& event) {
    const int flags = event.GetFlags();
    FindAndSelect(event.GetFindString().ToStdString(wxConvUTF8), true, (flags & wxFR_MATCHCASE) != 0,
                  (flags & wxFR_WHOLEWORD) != 0);
}

bool COrvRichEditView::FindAndSelect(const std::string& text, bool report, bool matchCase, bool wholeWord) {
    // The user may have moved the selection since the last search, so m_text takes it over before
    // it looks for the text.
    m_ctrl->SyncSelectionFromWidget();
    const bool found = m_text.FindAndSelect(text, report, matchCase, wholeWord);
    if (found) m_ctrl->EnsureCaretVisible();
    return found;
}

void COrvRichEditView::PostDoubleClick() {
    // Runs the double-click hook later, at the caret, as a double click there would.
    CallAfter([this] {
        m_ctrl->SyncSelectionFromWidget();
        COrvRichEditMouseEvent event;
        event.position = m_ctrl->GetCurrentPos();
        event.point = m_ctrl->PointFromPosition(static_cast<int>(event.position));
        OnLeftDoubleClick(event);
    });
}

void COrvRichEditView::CopySelection() {
    m_ctrl->Copy();
}

void COrvRichEditView::SelectAll() {
    m_ctrl->SelectAll();
    // Updates m_text at once, without waiting for the widget's own notice of the change.
    m_ctrl->SyncSelectionFromWidget();
}

// Copies the whole text to the clipboard and leaves the selection and the scroll position as the
// user had them. The lock is declared first and so released last, after both are back in place.
void COrvRichEditView::CopyAllText() {
    CRichEditRedrawLock lock(m_text);
    m_ctrl->SyncSelectionFromWidget();
    const size_t start = m_text.GetSelStart(), end = m_text.GetSelEnd();
    const int firstVisible = m_ctrl->GetFirstVisibleLine();
    m_ctrl->CopyRange(0, m_ctrl->GetLength());
    m_text.SetSel(static_cast<long>(start), static_cast<long>(end));
    m_ctrl->SetFirstVisibleLine(firstVisible);
}

void COrvRichEditView::OnChooseFont() {
    const COrvRichEditCtrlFormat& format = m_text.DefaultFormat();
    wxFontData data;
    // The reverse of ApplyFontDialog: 160 twips open the dialog at 8 points.
    wxFont font(wxFontInfo(std::max(1, format.height / 20))
                    .FaceName(wxString::FromUTF8(format.face))
                    .Bold((format.effects & COrvRichEditCtrlFormat::Bold) != 0)
                    .Italic((format.effects & COrvRichEditCtrlFormat::Italic) != 0)
                    .Underlined((format.effects & COrvRichEditCtrlFormat::Underline) != 0));
    data.SetInitialFont(font);
    data.EnableEffects(true);
    wxFontDialog dialog(this, data);
    // Cancel leaves the format and the text untouched.
    if (dialog.ShowModal() != wxID_OK) return;
    // Changing the font restyles the whole text, which can take a while for a long report.
    wxBusyCursor wait;
    ApplyFontDialog(dialog.GetFontData());
}
