/*
 * Turns typed keys, spin steps and the loss of focus into questions to m_logic and carries out its
 * answers on the text control. A key is classified first; one that needs checking is put into the
 * field, and the resulting text goes back to the logic. The EditReaction that comes back may
 * replace the text, select it or report a refusal, in that order. The text before the key must
 * reach the logic before the field changes.
 */
#include "common/ui/numeric_edit.h"

#include <wx/utils.h>

#include "common/intl.h"
#include "common/service_slot.h"
#include "common/ui/ui_services.h"

wxDEFINE_EVENT(QR_EVT_EDIT_INVALID, wxNotifyEvent);

void QrAttachSpinStepper(wxSpinButton* spin, std::function<void(int delta)> step) {
    spin->SetRange(-1, 1);
    spin->SetValue(0);
    // Both handlers hold their own copy of step, so whatever it refers to must live as long as the
    // button can send events.
    spin->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent& e) {
        e.Veto();  // the position goes back to 0
        step(+1);
    });
    spin->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent& e) {
        e.Veto();
        step(-1);
    });
}

template <typename T>
CNumericEdit<T>::CNumericEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                              long style)
    : wxTextCtrl(parent, id, wxString(), pos, size, style) {
    RefreshSeparator();
    Bind(wxEVT_CHAR, &CNumericEdit::OnChar, this);
    Bind(wxEVT_KILL_FOCUS, &CNumericEdit::OnKillFocus, this);
}

template <typename T>
void CNumericEdit<T>::RefreshSeparator() {
    // Read from the regional settings again on every call, so a separator changed while the edit
    // is open takes effect at the next key or read.
    m_logic.SetDecimalSeparator(QrRegional().decimal);
}

template <typename T>
bool CNumericEdit<T>::GetValue(T& value) {
    RefreshSeparator();
    return m_logic.ReadValue(wxTextCtrl::GetValue().utf8_string(), value);
}

template <typename T>
void CNumericEdit<T>::SetValue(T value) {
    // ChangeValue sends no text event, so a value set by the program is not taken for the user's
    // typing.
    ChangeValue(wxString::FromUTF8(m_logic.FormatValue(value)));
}

template <typename T>
void CNumericEdit<T>::ReportInvalid() {
    if (wxWindow* parent = GetParent()) {
        wxNotifyEvent event(QR_EVT_EDIT_INVALID, GetId());
        event.SetInt(kEditInvalidNotification);
        event.SetEventObject(this);
        // ProcessEvent runs the parent's handler before it returns, so a veto can be read on the
        // next line.
        parent->GetEventHandler()->ProcessEvent(event);
        if (!event.IsAllowed()) return;  // the parent silenced the beep
    }
    if (const auto* beep = QrServiceFunction(QrUiServices::Process().editBeep))
        (*beep)();
    else
        wxBell();
}

template <typename T>
void CNumericEdit<T>::Carry(const EditReaction& reaction, bool notify) {
    if (reaction.show) {
        if (notify)
            wxTextCtrl::SetValue(wxString::FromUTF8(*reaction.show));
        else
            ChangeValue(wxString::FromUTF8(*reaction.show));
    }
    if (reaction.selectAll) {
        ShowPosition(GetLastPosition());
        SelectAll();
    }
    if (reaction.report) ReportInvalid();
}

template <typename T>
void CNumericEdit<T>::OnChar(wxKeyEvent& event) {
    RefreshSeparator();
    const char32_t key =
        static_cast<char32_t>(event.GetUnicodeKey() != WXK_NONE ? event.GetUnicodeKey() : event.GetKeyCode());
    // Navigation keys, Tab, Enter and Escape belong to the dialog, as they never reach a typed-key
    // handler there.
    const bool control = event.ControlDown() || (event.GetUnicodeKey() == WXK_NONE && key != U'\b') ||
                         key == U'\t' || key == U'\r' || key == U'\n' || key == 27;
    switch (m_logic.ClassifyKey(key, control)) {
        case EditKeyVerdict::Default:
            // Skip hands the key to the text control. The other two verdicts return without it,
            // which keeps the control from inserting the key itself.
            event.Skip();
            return;
        case EditKeyVerdict::Refuse:
            ReportInvalid();
            return;
        case EditKeyVerdict::Check:
            break;
    }
    m_logic.BeforeCheckedKey(wxTextCtrl::GetValue().utf8_string());
    // The key's default handling: it replaces the selection at the caret.
    long from, to;
    // Without a selection both ends are the caret and the key is inserted. In "125" with the 2
    // selected, typing 7 replaces positions 1 to 2 and gives "175".
    GetSelection(&from, &to);
    Replace(from, to, wxString(wxUniChar(static_cast<unsigned>(key))));
    Carry(m_logic.AfterCheckedKey(wxTextCtrl::GetValue().utf8_string()));
}

template <typename T>
void CNumericEdit<T>::Step(int delta) {
    // With the focus in the edit, leaving it later runs LeaveEdit on the stepped value too.
    SetFocus();
    Carry(m_logic.Step(delta, wxTextCtrl::GetValue().utf8_string()), true);
}

template <typename T>
void CNumericEdit<T>::AttachSpinButton(wxSpinButton* spin) {
    // The handler captures this edit, so the edit must outlive the button's last event.
    QrAttachSpinStepper(spin, [this](int delta) { Step(delta); });
}

template <typename T>
void CNumericEdit<T>::OnKillFocus(wxFocusEvent& event) {
    // The native control needs the focus event for its own work, such as the caret.
    event.Skip();
    Carry(m_logic.LeaveEdit(wxTextCtrl::GetValue().utf8_string()));
}

template class CNumericEdit<double>;
template class CNumericEdit<int32_t>;
