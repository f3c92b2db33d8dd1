/*
 * Builds a find dialog that is zoomed first and placed afterwards, because lining up its right
 * edge needs the size it has after zooming.
 */
#include "common/ui/find_dialog.h"

#include "common/ui/zoom_wx.h"

CFindDialog::CFindDialog(wxWindow* parent, wxFindReplaceData* data, const wxRect* position,
                         const std::string& caption, int style)
    : wxFindReplaceDialog(parent, data, caption.empty() ? wxString("Find") : wxString::FromUTF8(caption), style) {
    if (position) m_position = *position;
    ZoomWindow(this, 0, 0, 0);
    if (m_position != wxRect())
        Move(PlacedOrigin(m_position, GetSize()));
    else
        Centre();
    if (!caption.empty()) SetTitle(wxString::FromUTF8(caption));
}

// For a rectangle at (100, 50), 400 wide, a dialog 180 wide goes to x = 100 + 400 - 180 = 320, y =
// 50.
wxPoint CFindDialog::PlacedOrigin(const wxRect& position, const wxSize& size) {
    return wxPoint(position.GetLeft() + position.GetWidth() - size.x, position.GetTop());
}
