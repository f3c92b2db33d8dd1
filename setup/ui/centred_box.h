// The message box of the setup programs when it has no window to belong to: centred on the screen by the
// program itself. The toolkit's own box leaves an owner-less box's place to the window manager, and where
// there is none (or one that places new windows at the corner) it opens at the screen's top-left.
#pragma once

#include <wx/msgdlg.h>  // declares wxGenericMessageDialog as well
#include <wx/string.h>

// Shows the box modally; `style` as wxMessageBox takes it. Answers as wxMessageBox does (wxOK, wxYES, wxNO
// or wxCANCEL).
inline int ShowCentredBox(const wxString& text, const wxString& caption, long style) {
    wxGenericMessageDialog box(nullptr, text, caption, style | wxCENTRE);
    switch (box.ShowModal()) {
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        case wxID_CANCEL: return wxCANCEL;
        default: return wxOK;
    }
}
