// An edit that shows a small square button at its right end while it has the focus, so the user can
// confirm the typed entry with the mouse; while the edit has the focus the button is the default button,
// so Enter presses it. The button is the owner's own control (found by its id the first time the edit
// gets the focus, never destroyed by the edit); without an icon and without a text it shows a check mark.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/textctrl.h>

class COrvEnterEdit : public wxTextCtrl {
public:
    // `owner` holds the button (null: the edit's parent); `iconId` is the program image shown on it (0:
    // none).
    COrvEnterEdit(wxWindow* parent, wxWindowID id, int buttonId, int iconId = 0, wxWindow* owner = nullptr,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    wxButton* GetCompanionButton() const { return m_pButton; }
    bool IsAttached() const { return m_bAttached; }

    // Hides and disables the button and gives its width back to the edit.
    void HideCompanionButton();

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnButtonDone(wxCommandEvent& event);

    wxWindow* m_pOwner;
    wxButton* m_pButton = nullptr;
    bool m_bAttached = false;
    bool m_bShown = false;
    int m_nIconId;
    int m_nButtonId;
};
