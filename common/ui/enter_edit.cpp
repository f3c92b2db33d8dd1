/*
 * Shows and hides a companion button as an edit gains and loses the focus. The first focus that
 * finds the button in the owner sizes it, gives it an icon or text and hooks its click; each
 * showing then shrinks the edit to make room. Hiding is queued, not immediate, so that a click
 * still reaches the owner. m_bAttached records the one-time setup, while m_bShown keeps shrinking
 * and widening in strict alternation.
 */
#include "common/ui/enter_edit.h"

#include <wx/app.h>
#include <wx/settings.h>

#include "common/grid_layout.h"
#include "common/ui/images.h"
#include "common/ui/terminal_font.h"

namespace {

CompanionRect ToCompanion(const wxRect& r) {
    // Right and bottom lie one past the last pixel, unlike wxRect::GetRight: left 10 and width 100
    // give 110, not 109.
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}
wxRect FromCompanion(const CompanionRect& r) {
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

COrvEnterEdit::COrvEnterEdit(wxWindow* parent, wxWindowID id, int buttonId, int iconId, wxWindow* owner,
                             const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, wxString(), pos, size, style),
      m_pOwner(owner),
      m_nIconId(iconId),
      m_nButtonId(buttonId) {
    Bind(wxEVT_SET_FOCUS, &COrvEnterEdit::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &COrvEnterEdit::OnKillFocus, this);
}

void COrvEnterEdit::OnSetFocus(wxFocusEvent& event) {
    if (!m_pOwner) m_pOwner = GetParent();
    const CompanionLayout layout = LayoutCompanionButton(ToCompanion(GetRect()));
    // Until the button is found, each new focus searches again, so it may be created after the
    // edit.
    if (!m_bAttached && m_pOwner) {
        m_pButton = dynamic_cast<wxButton*>(m_pOwner->FindWindow(m_nButtonId));
        if (m_pButton) {
            m_pButton->SetSize(FromCompanion(layout.button));
            m_pButton->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
            const wxBitmap icon = m_nIconId && wxTheApp ? QrLoadImage(m_nIconId, wxSize(16, 16)) : wxBitmap();
            if (icon.IsOk()) {
                m_pButton->SetBitmap(icon);
            } else if (m_pButton->GetLabel().empty()) {
                // A check mark, in the program's fixed-pitch terminal font.
                m_pButton->SetFont(QrGetTerminalFont());
                m_pButton->SetLabel(wxString::FromUTF8("\u2713"));
            }
            m_pButton->Bind(wxEVT_BUTTON, &COrvEnterEdit::OnButtonDone, this);
            m_bAttached = true;
        }
    }
    // Without the m_bShown test, a focus that returns while the button is still visible would
    // shrink the edit a second time.
    if (m_bAttached && !m_bShown) {
        m_pButton->SetDefault();
        m_pButton->Show();
        m_pButton->Enable();
        SetSize(FromCompanion(layout.edit));
        m_bShown = true;
    }
    // Skipping passes the event on to the native text control, which needs it for its caret.
    event.Skip();
}

void COrvEnterEdit::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (!m_bAttached) return;
    // A click on the button moves the focus to it first: the button is hidden only after its command has
    // been delivered. Any other focus change hides it once the events already waiting are handled.
    if (event.GetWindow() == m_pButton) return;
    CallAfter(&COrvEnterEdit::HideCompanionButton);
}

void COrvEnterEdit::OnButtonDone(wxCommandEvent& event) {
    event.Skip();  // the owner's handler runs first
    CallAfter(&COrvEnterEdit::HideCompanionButton);
}

void COrvEnterEdit::HideCompanionButton() {
    // This runs later than the event that queued it, so the focus may be back in the edit, for
    // instance when Enter pressed the button; the button then stays.
    if (!m_bAttached || !m_bShown || HasFocus()) return;
    const int width = m_pButton->GetSize().x;
    m_pButton->Hide();
    m_pButton->Disable();
    // An edit 80 wide with a button 20 wide becomes 100 again; the height is unchanged.
    SetSize(GetSize().x + width, GetSize().y);
    m_bShown = false;
}
