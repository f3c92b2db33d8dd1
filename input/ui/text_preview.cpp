/*
 * Draws the records of an open text file in fixed character cells and turns mouse, menu and scroll
 * input into changes of the column definition. Painting and hit testing share one geometry:
 * XOfPosition turns a text position into pixels and PositionAt turns pixels back, both depending
 * on the cell size measured in the constructor and on m_firstColumn. Edits go straight into the
 * settings held by the dialog state, after which the window repaints from them and onSelect lets
 * the owner update its own controls. m_dragPosition names the edge being worked on, both during a
 * mouse drag and while the separator menu is open.
 */
#include "input/ui/text_preview.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "common/ui/context_menu.h"
#include "input/text_chars.h"
#include "input/text_dialog_state.h"

namespace {

// Height in pixels of the label band; the hit tests in OnLeftDown and OnMotion and the painting
// share it, so what is clicked matches what is drawn.
constexpr int kLabelBand = 17;
constexpr int kSeparatorMenu = 131;
// Thumb positions are followed only for smaller files: a jump into a long file would read far records.
constexpr uint64_t kThumbRecordLimit = 15000;

// The array order has to follow the numeric values of a field's m_nKind, which index it directly;
// a value outside 0 to 5 shows "?".
const char* KindLabel(int kind) {
    static const char* const labels[] = {"?", "QLT", "QNT", "D-M-Y", "M-D-Y", "IGNORED"};
    return kind >= 0 && kind <= 5 ? labels[kind] : "?";
}

// The function-local static makes the registration run once per process, however many preview
// windows are constructed.
void RegisterSeparatorMenu() {
    static const bool done = [] {
        RegisterContextMenu(kSeparatorMenu,
                            ContextMenuResource{{{
                                {CTextWindow::kDeleteSeparator, "Delete seperator"},
                                {CTextWindow::kMoveLeft1, "Move 1 left"},
                                {CTextWindow::kMoveLeft10, "Move 10 left"},
                                {CTextWindow::kMoveRight1, "Move 1 right"},
                                {CTextWindow::kMoveRight10, "Move 10 right"},
                                {0, ""},
                                {CTextWindow::kCancelMenu, "Cancel"},
                                {0, ""},
                                {1, "Note: You can also drag the seperator by the mouse left button"},
                            }}});
        return true;
    }();
    (void)done;
}

}  // namespace

// The state is kept by reference, so it has to outlive the window.
CTextWindow::CTextWindow(wxWindow* parent, CTextDialogState& state)
    : wxWindow(parent, 1513, wxDefaultPosition, wxSize(600, 260),
               wxBORDER_SUNKEN | wxVSCROLL | wxHSCROLL | wxFULL_REPAINT_ON_RESIZE),
      m_state(state),
      m_font(wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE)) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; without it the background would also
    // be erased separately before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetName("Orvane Inc. ASCII Reader");
    {
        wxClientDC dc(this);
        dc.SetFont(m_font);
        // The cell size divides pixel coordinates in PositionAt and VisibleLines, so the lower
        // bounds also rule out a division by zero.
        m_cw = std::max(1, dc.GetCharWidth());
        m_ch = std::max(15, dc.GetCharHeight());
    }
    RegisterSeparatorMenu();
    Bind(wxEVT_PAINT, &CTextWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CTextWindow::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CTextWindow::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTextWindow::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CTextWindow::OnMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &CTextWindow::OnRightDown, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CTextWindow::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CTextWindow::OnScroll, this);
    // The handlers read m_dragPosition when the command arrives, not when they are bound, so
    // OnRightDown has to store the clicked edge before it opens the menu.
    for (int id : {kDeleteSeparator, kMoveLeft1, kMoveLeft10, kMoveRight1, kMoveRight10})
        Bind(
            wxEVT_MENU, [this, id](wxCommandEvent&) { RunEdgeCommand(id, m_dragPosition); },
            QrMenuItemId(id));
    // Comes after the font has been measured, because the thumb size depends on the line height
    // through VisibleLines.
    UpdateScrollBars();
}

// Gives 0 while no file is open, so the scrolling and clicking code works without its own check.
uint64_t CTextWindow::RecordCount() const {
    return m_state.IsOpen() ? const_cast<CTextDialogState&>(m_state).Engine().GetPhysicalRecordCount() : 0;
}

uint32_t CTextWindow::LaidOutWidth() const {
    return m_state.IsOpen()
               ? static_cast<uint32_t>(const_cast<CTextDialogState&>(m_state).Engine().LaidOutWidth())
               : 0;
}

// Counts whole lines below the header and gives at least 1, even for a window shorter than its
// header. With a client height of 260 and 15-pixel lines the header takes 45, leaving 215 / 15 =
// 14 lines.
int CTextWindow::VisibleLines() const {
    return std::max(1, (GetClientSize().y - HeaderHeight()) / m_ch);
}

// Integer division truncates toward zero, so the extra 1 keeps an x just left of the origin from
// landing in cell 0. With 8-pixel cells and no horizontal scroll the origin is 42: x = 50 gives 1,
// x = 41 gives 0 - 1 = -1. Callers take a negative result as outside the text.
int CTextWindow::PositionAt(int x) const {
    return (x - TextOrigin()) / m_cw - ((x < TextOrigin()) ? 1 : 0);
}

void CTextWindow::UpdateScrollBars() {
    // Scroll bars take int, so a larger record count is capped before the conversion.
    const int records = static_cast<int>(std::min<uint64_t>(RecordCount(), 0x7FFFFFFF));
    SetScrollbar(wxVERTICAL, static_cast<int>(m_top), std::min(VisibleLines(), std::max(records, 1)),
                 std::max(records, 1));
    // Has to match the limit in ScrollToColumn. A laid-out width of 80 gives 75, and the range of
    // 76 with a thumb of 1 allows positions 0 to 75.
    const int width = std::max<int>(static_cast<int>(LaidOutWidth()) - 5, 0);
    SetScrollbar(wxHORIZONTAL, static_cast<int>(m_firstColumn), 1, width + 1);
}

// For use after the set of columns may have changed: a selection past the last field falls back to
// column 0. It doesn't call onSelect; callers that need the owner informed do so themselves.
void CTextWindow::Refresh_() {
    if (m_selected >= m_state.Settings().GetFieldCount()) m_selected = 0;
    UpdateScrollBars();
    Refresh();
}

void CTextWindow::ScrollToRecord(uint64_t top) {
    m_top = std::min<uint64_t>(top, RecordCount());
    UpdateScrollBars();
    Refresh();
}

void CTextWindow::ScrollToColumn(uint32_t first) {
    const int64_t limit = std::max<int64_t>(static_cast<int64_t>(LaidOutWidth()) - 5, 0);
    m_firstColumn = static_cast<uint32_t>(std::clamp<int64_t>(first, 0, limit));
    UpdateScrollBars();
    Refresh();
}

// An index past the last field selects column 0, and onSelect receives the corrected index. It is
// called even when the selection stays the same.
void CTextWindow::SelectColumn(size_t index) {
    m_selected = index < m_state.Settings().GetFieldCount() ? index : 0;
    if (onSelect) onSelect(m_selected);
    Refresh();
}

// Repaints because the label band shows the kind, and hands the state's result back to the caller.
int CTextWindow::SetSelectedKind(int kind) {
    const int result = m_state.SetColumnKind(m_selected, kind);
    Refresh();
    return result;
}

// No repaint is needed, since the preview doesn't draw column names.
void CTextWindow::SetSelectedName(const std::string& name) {
    m_state.SetColumnName(m_selected, name);
}

void CTextWindow::RunEdgeCommand(int commandId, uint32_t edge) {
    C_ASCII_File_Settings& s = m_state.Settings();
    int delta = 0;
    switch (commandId) {
        case kDeleteSeparator:
            s.RemoveEdge(edge, false);
            break;
        case kMoveLeft1:
            delta = -1;
            break;
        case kMoveLeft10:
            delta = -10;
            break;
        case kMoveRight1:
            delta = 1;
            break;
        case kMoveRight10:
            delta = 10;
            break;
        default:
            return;
    }
    // The sum is formed in 64 bits because the edge is unsigned: moving edge 3 left by 10 gives -7
    // and is dropped here instead of wrapping to a huge position.
    if (delta != 0 && static_cast<int64_t>(edge) + delta >= 0)
        s.MoveEdge(edge, static_cast<uint32_t>(static_cast<int64_t>(edge) + delta));
    Refresh_();
    if (onSelect) onSelect(m_selected);
}

void CTextWindow::OnSize(wxSizeEvent& event) {
    UpdateScrollBars();
    event.Skip();
}

void CTextWindow::OnScroll(wxScrollWinEvent& event) {
    const wxEventType t = event.GetEventType();
    if (event.GetOrientation() == wxVERTICAL) {
        const uint64_t count = RecordCount();
        const uint64_t lines = static_cast<uint64_t>(VisibleLines());
        uint64_t top = m_top;
        // Paging keeps one line of overlap: with 20 visible lines, top 100 goes to 81 or 119. The
        // comparisons come before the subtractions because top is unsigned and would wrap below
        // zero.
        if (t == wxEVT_SCROLLWIN_LINEUP)
            top = top > 0 ? top - 1 : 0;
        else if (t == wxEVT_SCROLLWIN_LINEDOWN)
            top = top + 1 < count ? top + 1 : top;
        else if (t == wxEVT_SCROLLWIN_PAGEUP)
            top = top + 1 > lines ? top - lines + 1 : 0;
        else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
            top = top + lines - 1 < count ? top + lines - 1 : count;
        else if (t == wxEVT_SCROLLWIN_TOP)
            top = 0;
        else if (t == wxEVT_SCROLLWIN_BOTTOM)
            top = count;
        else if (count < kThumbRecordLimit)
            top = static_cast<uint64_t>(std::max(event.GetPosition(), 0));
        // Also runs when top is unchanged, as when a thumb move in a long file is ignored; the
        // update then sets the thumb back to the real position.
        ScrollToRecord(top);
    } else {
        int64_t first = m_firstColumn;
        if (t == wxEVT_SCROLLWIN_LINEUP)
            first -= 1;
        else if (t == wxEVT_SCROLLWIN_LINEDOWN)
            first += 1;
        else if (t == wxEVT_SCROLLWIN_PAGEUP)
            first -= 50;
        else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
            first += 50;
        else if (t == wxEVT_SCROLLWIN_TOP)
            first = 0;
        else if (t == wxEVT_SCROLLWIN_BOTTOM)
            first = LaidOutWidth();
        else if (t == wxEVT_SCROLLWIN_THUMBRELEASE)
            first = event.GetPosition();
        // Negative values are cut to 0 before the unsigned cast; a page up from column 20 gives
        // -30, which would otherwise wrap and be clamped to the right end.
        ScrollToColumn(static_cast<uint32_t>(std::max<int64_t>(first, 0)));
    }
}

void CTextWindow::OnLeftDown(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    C_ASCII_File_Settings& s = m_state.Settings();
    if (p.x < MarginWidth()) {
        if (p.y < HeaderHeight()) return;
        const uint64_t record = m_top + static_cast<uint64_t>((p.y - HeaderHeight()) / m_ch);
        // The header record can't be marked as skipped, so a click on its number does nothing, as
        // does a click below the last record.
        if (record >= RecordCount() || static_cast<int64_t>(record) == s.GetHeaderRecord()) return;
        const uint32_t r = static_cast<uint32_t>(record);
        const auto& skipped = s.SkippedRecords();
        // The binary search relies on the skipped list being sorted in ascending order; OnPaint
        // relies on the same.
        if (std::binary_search(skipped.begin(), skipped.end(), r))
            s.RemoveSkippedRecord(r);
        else
            s.AddSkippedRecord(r);
        Refresh();
        return;
    }
    const int position = PositionAt(p.x);
    if (position < 0) return;
    const uint32_t pos = static_cast<uint32_t>(position);
    if (p.y < kLabelBand) {
        SelectColumn(s.FindColumnAt(pos));
        return;
    }
    if (pos >= LaidOutWidth()) return;
    const size_t column = s.FindColumnAt(pos);
    // A split needs a position strictly between this column's start and the next one's. With
    // starts 0, 10 and 20, a click at 14 splits column 1, while a click at 10 is on the edge and
    // goes on to the drag below.
    if (column + 1 < s.GetFieldCount() && pos > s.GetField(column).m_nStart &&
        pos < s.GetField(column + 1).m_nStart) {
        s.SplitColumn(column, pos);
        Refresh_();
        if (onSelect) onSelect(m_selected);
        return;
    }
    m_dragging = true;
    m_dragPosition = pos;
    SetCursor(wxCursor(wxCURSOR_SIZEWE));
    // Capturing the mouse keeps motion and the button release coming here when the pointer leaves
    // the window; OnLeftUp releases it.
    CaptureMouse();
}

void CTextWindow::OnMotion(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (m_dragging) {
        const int position = PositionAt(p.x);
        // MoveEdge finds the edge by its current position, so m_dragPosition advances only after a
        // successful move. After a refused move the edge stays put and the next motion tries again
        // from there.
        if (position >= 0 && static_cast<uint32_t>(position) != m_dragPosition &&
            m_state.Settings().MoveEdge(m_dragPosition, static_cast<uint32_t>(position))) {
            m_dragPosition = static_cast<uint32_t>(position);
            Refresh();
        }
        return;
    }
    if (p.x < MarginWidth())
        SetCursor(wxCursor(wxCURSOR_SIZEWE));
    else if (p.y < kLabelBand)
        SetCursor(wxCursor(wxCURSOR_CROSS));
    else if (p.y < HeaderHeight())
        SetCursor(*wxSTANDARD_CURSOR);
    else
        SetCursor(wxCursor(wxCURSOR_POINT_LEFT));
}

void CTextWindow::OnLeftUp(wxMouseEvent&) {
    if (!m_dragging) return;
    m_dragging = false;
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxCursor(wxCURSOR_POINT_LEFT));
    // Reported once at the end of the drag; the moves in between just repaint.
    if (onSelect) onSelect(m_selected);
}

void CTextWindow::OnRightDown(wxMouseEvent& event) {
    const int position = PositionAt(event.GetPosition().x);
    if (position <= 0 || event.GetPosition().x < MarginWidth()) return;
    const C_ASCII_File_Settings& s = m_state.Settings();
    // Starts at 1 because the first column's start is not a separator between two columns.
    for (size_t i = 1; i < s.GetFieldCount(); ++i) {
        if (s.GetField(i).m_nStart == static_cast<uint32_t>(position)) {
            m_dragPosition = static_cast<uint32_t>(position);
            COrvPopUpMenu menu(this, kSeparatorMenu, 0, ClientToScreen(event.GetPosition()));
            menu.Track();
            // Clears the edge after the menu closes, which counts on the chosen command having run
            // before Track returns.
            m_dragPosition = 0;
            return;
        }
    }
}

void CTextWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(m_font);
    const C_ASCII_File_Settings& s = m_state.Settings();
    const int header = HeaderHeight();
    const int margin = MarginWidth();

    // Column labels.
    dc.SetPen(*wxBLACK_PEN);
    for (size_t i = 0; i < s.GetFieldCount(); ++i) {
        const C_ASCII_Field& f = s.GetField(i);
        const int left = XOfPosition(f.m_nStart);
        // m_nEnd is the column's last position, so the right side is one cell further.
        const int right = XOfPosition(f.m_nEnd + 1);
        if (right < -1000 || left > size.x + 1000) continue;
        const wxRect rect(left + 2, 0, std::max(right - left - 4, 1), kLabelBand);
        if (i == m_selected) {
            dc.SetBrush(wxBrush(wxColour(180, 180, 180)));
            dc.DrawRectangle(rect);
        }
        dc.SetTextForeground(*wxBLACK);
        dc.DrawLabel(KindLabel(f.m_nKind), rect, wxALIGN_CENTER);
    }

    // Ruler.
    wxPen blue(*wxBLUE, 2);
    dc.SetPen(blue);
    dc.DrawLine(margin, header - 2, size.x, header - 2);
    wxFont small = m_font.Scaled(0.7f);
    for (uint32_t c = m_firstColumn; XOfPosition(c) < size.x; ++c) {
        const int x = XOfPosition(c);
        if (x < margin) continue;
        const int tick = (c % 10 == 0) ? 9 : 5;
        dc.DrawLine(x, header - 2 - tick, x, header - 2);
        if (c % 10 == 0) {
            dc.SetFont(small);
            dc.SetTextForeground(*wxBLUE);
            dc.DrawText(wxString::Format("%u", c), x + 2, kLabelBand);
            dc.SetFont(m_font);
        }
    }

    // Records.
    if (m_state.IsOpen()) {
        CTextRecordEngine& engine = m_state.Engine();
        const uint64_t count = engine.GetPhysicalRecordCount();
        // One more than the whole lines, so that a partly visible line at the bottom is drawn too.
        const int lines = VisibleLines() + 1;
        std::u32string text;
        for (int line = 0; line < lines && m_top + static_cast<uint64_t>(line) < count; ++line) {
            const uint64_t record = m_top + static_cast<uint64_t>(line);
            const int y = YOfLine(line);
            const bool isHeader = static_cast<int64_t>(record) == s.GetHeaderRecord();
            const bool skipped =
                !isHeader && std::binary_search(s.SkippedRecords().begin(), s.SkippedRecords().end(),
                                                static_cast<uint32_t>(record));
            text.clear();
            // A record that can't be read is shown as an empty line, still with its number.
            if (!engine.GetRecord(record, text, CTextRecordEngine::kDisplay)) text.clear();
            while (!text.empty() && (text.back() == U'\n' || text.back() == U'\r')) text.pop_back();
            // Cut to the cells that fit, starting at m_firstColumn; a record shorter than the
            // scroll offset shows nothing. The cut text is drawn at margin + 2, which is where
            // XOfPosition puts m_firstColumn, so it lines up with the ruler and edges.
            const std::u32string visible =
                m_firstColumn < text.size()
                    ? text.substr(m_firstColumn, static_cast<size_t>(size.x / m_cw) + 1)
                    : std::u32string();
            if (isHeader) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(wxColour(200, 200, 200)));
                dc.DrawRectangle(margin, y, size.x - margin, m_ch);
            }
            dc.SetTextForeground(skipped ? *wxRED : *wxBLACK);
            dc.SetClippingRegion(margin + 1, y, size.x - margin, m_ch);
            dc.DrawText(wxString::FromUTF8(U32ToUtf8(visible)), margin + 2, y);
            // The clipping that keeps text out of the margin has to end before the record number
            // is drawn there. The number shows record + 1, while the header and skipped records
            // are stored counting from 0.
            dc.DestroyClippingRegion();
            dc.DrawText(wxString::Format("%llu", static_cast<unsigned long long>(record + 1)), 1, y);
        }
    }

    // Column edges.
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (size_t i = 1; i < s.GetFieldCount(); ++i) {
        const int x = XOfPosition(s.GetField(i).m_nStart);
        // Edges scrolled out to the left are left out, so that no line crosses the record numbers.
        if (x <= margin || x > size.x + 10) continue;
        dc.DrawLine(x, kLabelBand, x, size.y);
        dc.DrawCircle(x, kLabelBand, 4);
    }

    // Margin edge and its top corner.
    dc.SetPen(blue);
    dc.DrawLine(margin, 0, margin, size.y);
    dc.DrawRectangle(0, 0, margin, header);
}
