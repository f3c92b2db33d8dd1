// The "Advanced Delimiters Settings" dialog (3043) of the Text Data File dialog.
#pragma once

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "common/ui/orv_dialog.h"

class CAsciiAdvDelimSettings : public COrvDialog {
public:
    CAsciiAdvDelimSettings(wxWindow* parent, bool consecutiveAsOne);
    wxCheckBox* Consecutive() const { return m_consecutive; }
    wxTextCtrl* Prefix() const { return m_prefix; }

private:
    wxCheckBox* m_consecutive;
    wxTextCtrl* m_prefix;
};
