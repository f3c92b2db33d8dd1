// The "String / Value Replacement" dialog (135) of the Text Data File dialog.
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "common/ui/orv_dialog.h"

class CAsciiSpecialValDialog : public COrvDialog {
public:
    CAsciiSpecialValDialog(wxWindow* parent, const std::string& special, const std::string& replacement);
    // Both start as the constructor's arguments; DoDataExchange replaces them together, and only
    // after the pair has passed the check.
    std::string m_special;
    std::string m_replacement;
    wxTextCtrl* SpecialCtrl() const { return m_specialCtrl; }
    wxTextCtrl* ReplacementCtrl() const { return m_replacementCtrl; }

protected:
    bool DoDataExchange(bool save) override;

private:
    // Plain pointers to child controls: the dialog is their wxWidgets parent and destroys them.
    wxTextCtrl* m_specialCtrl;
    wxTextCtrl* m_replacementCtrl;
};
