// The "Find" dialog placed at a given position with a given caption (CFindDialog).
//
// Interface thread only.
#pragma once

#include <wx/fdrepdlg.h>

#include <string>

class CFindDialog : public wxFindReplaceDialog {
public:
    // position: a rectangle whose top and right edge the dialog takes (null or all zero: centred);
    // caption: replaces the dialog's own when not empty. The dialog follows the display zoom.
    CFindDialog(wxWindow* parent, wxFindReplaceData* data, const wxRect* position, const std::string& caption,
                int style = 0);

    // Where a dialog of the given size goes for a position rectangle: top at its top, right edge at its
    // right edge.
    static wxPoint PlacedOrigin(const wxRect& position, const wxSize& size);

private:
    wxRect m_position;
};
