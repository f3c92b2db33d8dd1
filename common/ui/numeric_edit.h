// Edits for one floating-point value (CDoubleEdit) or one 32-bit integer (CNumberEdit) with an optional
// allowed range. They filter the typed keys, undo a keystroke that leaves no valid number, step the value
// by one with a spin button, and pull an out-of-range or invalid entry back into the range when the focus
// leaves. Every refusal is reported to the parent as a QR_EVT_EDIT_INVALID notification (its int is the
// code 0x8000); a parent that vetoes it silences the beep that otherwise sounds.
//
// The decisions are CNumericEditLogic's (common/numeric_edit_logic.h); these windows carry them out.
// Interface thread only.
#pragma once

#include <wx/event.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>

#include "common/numeric_edit_logic.h"

inline constexpr int kEditInvalidNotification = 0x8000;

// Sent to the edit's parent for every refused entry; Veto() answers -1 (no beep).
wxDECLARE_EVENT(QR_EVT_EDIT_INVALID, wxNotifyEvent);

// Makes a spin button a stepper: each press of an arrow calls step with +1 (up) or -1 (down) and leaves the
// button's own position where it was. That position is parked inside a range it never reaches, as the
// toolkit disables an arrow at either end of the range (the down arrow of a button at its minimum never
// fires). The owner holds the value, so any range set on the button before is replaced.
void QrAttachSpinStepper(wxSpinButton* spin, std::function<void(int delta)> step);

// The beep of a refusal is wxBell, or the services' edit beep (QrServices::editBeep) when it holds one.

template <typename T>
class CNumericEdit : public wxTextCtrl {
public:
    CNumericEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);

    void SetRange(T minimum, T maximum) { m_logic.SetRange(minimum, maximum); }

    // Reads the value from the text; the value is set in every case, the answer says whether it is valid.
    virtual bool GetValue(T& value);
    using wxTextCtrl::GetValue;

    // Shows a value.
    virtual void SetValue(T value);
    using wxTextCtrl::SetValue;

    // Reports a refused entry: the parent's notification, else the beep.
    virtual void ReportInvalid();

    virtual bool ClampToRange(T& value) const { return m_logic.ClampToRange(value); }

    // Steps the value by +1 (up) or -1 (down), as the spin button does; a stepped value is the user's
    // change, so the owner hears of it by a text event as of a typed one.
    void Step(int delta);

    // Lets a spin button step this edit.
    void AttachSpinButton(wxSpinButton* spin);

    CNumericEditLogic<T>& Logic() { return m_logic; }

protected:
    CNumericEditLogic<T> m_logic;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    // Carries out a reaction; a shown text is announced by a text event when `notify` is set.
    void Carry(const EditReaction& reaction, bool notify = false);
    void RefreshSeparator();
};

// The floating-point edit; the owner sets the display width and decimals before values are shown.
class CDoubleEdit : public CNumericEdit<double> {
public:
    using CNumericEdit<double>::CNumericEdit;
    void SetDisplay(int width, int decimals) { m_logic.SetDisplay(width, decimals); }
};

class CNumberEdit : public CNumericEdit<int32_t> {
public:
    using CNumericEdit<int32_t>::CNumericEdit;
};

extern template class CNumericEdit<double>;
extern template class CNumericEdit<int32_t>;
