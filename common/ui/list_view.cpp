/*
 * Keeps the painting and measuring of a report list in step with focus, colours and the zoom font.
 * Both focus events lead to one handler, which repaints just the rows whose look depends on the
 * focus. New columns are sized from the measured title and the ratio between the list's font and
 * the standard one. After a row is painted, the frame hook gets its turn, so a subclass that names
 * a current row can draw over finished rows.
 */
#include "common/ui/list_view.h"

#include <wx/settings.h>

#include "common/ui/zoom_wx.h"

CZhListViewEx::CZhListViewEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style)
    : CShadedListCtrl(parent, id, pos, size, style),
      m_text(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
      m_background(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) {
    SetFillToClientWidth(true);
    Bind(wxEVT_SET_FOCUS, &CZhListViewEx::OnFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &CZhListViewEx::OnFocusChange, this);
}

void CZhListViewEx::OnFocusChange(wxFocusEvent& event) {
    event.Skip();
    // For a gained focus this is the window that lost it, for a lost focus the one that gets it;
    // it is null when wxWidgets knows no such window, and then the rows are repainted.
    wxWindow* other = event.GetWindow();
    if (other && other->GetParent() == this) return;  // the header or an in-place editor
    RedrawSelectedItems();
}

void CZhListViewEx::RelayoutForZoom() {
    ApplyZoomFontToChildren(this, false);
    // The generic list measures its rows from the font: a new font makes it measure them again.
    SetFont(GetFont());
    Refresh();
}

void CZhListViewEx::RedrawSelectedItems() {
    // The focused row need not be selected, so the selection loop below could miss it.
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0) RefreshItem(focused);
    if (GetSelectedItemCount() < 1000)  // a huge selection is repainted as a whole by the list itself
        for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            RefreshItem(i);
    // Paints the invalidated rows now instead of at the next paint event.
    Update();
}

// Measures the same ten digits in both fonts: 105 pixels in the list's font against 70 in the
// standard one gives 1.5. A standard width of 0 gives 1.0, which avoids the division.
double CZhListViewEx::FontScale() const {
    const wxString sample = "0123456789";
    const wxFont standard = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int shown = 0, standardWidth = 0, h = 0;
    GetTextExtent(sample, &shown, &h);
    GetTextExtent(sample, &standardWidth, &h, nullptr, nullptr, &standard);
    return standardWidth > 0 ? static_cast<double>(shown) / standardWidth : 1.0;
}

bool CZhListViewEx::InsertFittedColumn(const std::string& title, int column, int format) {
    const bool rtl = format == kFormatRightToLeft;
    // Format 3 is not a wxWidgets column format, so the list gets plain right alignment and the
    // reading direction is remembered in m_rtlColumns.
    const long at = InsertColumn(column, wxString::FromUTF8(title), rtl ? wxLIST_FORMAT_RIGHT : format,
                                 FittedColumnWidth(MeasureText(title), FontScale()));
    if (at < 0) return false;
    if (rtl) m_rtlColumns.insert(static_cast<int>(at));
    return true;
}

// Only sub-item 0 can make the list longer: with 5 rows, item 7 makes the count 8. The text is
// stored before the count grows.
bool CZhListViewEx::AppendItem(long item, int subItem, const std::string& text) {
    if (item < 0) return false;
    SetCellText(item, text, subItem);
    if (subItem == 0 && item >= GetItemCount()) SetItemCount(item + 1);
    return true;
}

bool CZhListViewEx::SetBackgroundColour(const wxColour& colour) {
    m_background = colour;
    return CShadedListCtrl::SetBackgroundColour(colour);
}

bool CZhListViewEx::SetForegroundColour(const wxColour& colour) {
    m_text = colour;
    return CShadedListCtrl::SetForegroundColour(colour);
}

void CZhListViewEx::AfterRowPainted(wxDC& dc, long row) {
    // With current row 4, painting row 4 or row 5 draws the frame. The -1 passed on names no row,
    // so an override has to get it from GetCurrentRow.
    const long current = GetCurrentRow();
    if (current >= 0 && (row == current || row == current + 1)) DrawCurrentRowFrame(dc, -1);
}

int CZhListViewEx::DrawCurrentRowFrame(wxDC&, long) {
    return 1;
}

int CZhListViewEx::RowHeight() const {
    wxRect rect;
    // The height of the first row as laid out; an empty list has none to measure and uses the
    // estimate below.
    if (GetItemCount() > 0 && GetItemRect(0, rect)) return rect.height;
    return GetCharHeight() + 4;
}
