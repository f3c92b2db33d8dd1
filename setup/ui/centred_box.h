// The message box of the setup programs when it has no window to belong to: centred on the screen by the
// program itself. The toolkit's own box leaves an owner-less box's place to the window manager, and where
// there is none (or one that places new windows at the corner) it opens at the screen's top-left.
#pragma once

#include <wx/msgdlg.h>  // declares wxGenericMessageDialog as well
#include <wx/string.h>

// Shows the box modally; `style` as wxMessageBox takes it. Answers as wxMessageBox does (wxOK, wxYES, wxNO
// or wxCANCEL). A question without Cancel takes Escape and the window's close as No (the toolkit's box
// would press its affirmative button), and answers Yes only for Yes.
inline int ShowCentredBox(const wxString& text, const wxString& caption, long style) {
    wxGenericMessageDialog box(nullptr, text, caption, style | wxCENTRE);
    const bool question = (style & wxYES_NO) != 0;
    if (question && (style & wxCANCEL) == 0) box.SetEscapeId(wxID_NO);
    const int answer = box.ShowModal();
    if (question) {
        if (answer == wxID_YES) return wxYES;
        return answer == wxID_CANCEL && (style & wxCANCEL) != 0 ? wxCANCEL : wxNO;
    }
    return answer == wxID_CANCEL ? wxCANCEL : wxOK;
}
