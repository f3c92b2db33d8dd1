/*
 * Shows two text boxes, one for a string found in the text file and one for the text that replaces
 * it, and keeps the pair only once it is accepted. The constructor fills the boxes from the values
 * passed in. On a save, DoDataExchange trims both texts, checks them as a pair and then stores
 * them in the dialog's public fields.
 */
#include "input/ui/value_replacement_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/message_sink.h"
#include "common/ui/help_viewer.h"
#include "input/text_chars.h"
#include "input/text_dialog_state.h"

namespace {

const QrHelpContextRegistration kValueReplacementHelp({135});

std::string Utf8(const wxString& s) {
    return s.utf8_string();
}
wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s);
}

}  // namespace

CAsciiSpecialValDialog::CAsciiSpecialValDialog(wxWindow* parent, const std::string& special,
                                               const std::string& replacement)
    : COrvDialog(parent, 135, "String / Value Replacement"), m_special(special), m_replacement(replacement) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "String in original text file:"), 0, wxALIGN_CENTER_VERTICAL);
    m_specialCtrl = new wxTextCtrl(this, 1004, Wx(special));
    m_specialCtrl->SetMaxLength(15);
    grid->Add(m_specialCtrl, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Replace with:"), 0, wxALIGN_CENTER_VERTICAL);
    m_replacementCtrl = new wxTextCtrl(this, 1006, Wx(replacement));
    m_replacementCtrl->SetMaxLength(15);
    grid->Add(m_replacementCtrl, 1, wxEXPAND);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 6);
    SetSizerAndFit(top);
}

// Only the save pass does any work, since the constructor has already filled the boxes. A rejected
// pair leaves the stored values as they were, though the boxes by then show the trimmed text.
bool CAsciiSpecialValDialog::DoDataExchange(bool save) {
    if (!save) return true;
    const std::string special = qrtext::TrimSpaces(Utf8(m_specialCtrl->GetValue()));
    const std::string replacement = qrtext::TrimSpaces(Utf8(m_replacementCtrl->GetValue()));
    // ChangeValue, unlike SetValue, sends no text event for this change.
    m_specialCtrl->ChangeValue(Wx(special));
    m_replacementCtrl->ChangeValue(Wx(replacement));
    if (const int message = CheckSpecialValues(special, replacement)) {
        ShowMessageById(static_cast<uint32_t>(message), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    m_special = special;
    m_replacement = replacement;
    return true;
}
