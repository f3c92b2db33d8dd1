/*
 * Builds a small form with a check box and a prefix field and applies nothing itself: the caller
 * runs it and, on OK, reads both controls through the accessors while the dialog object still
 * exists.
 */
#include "input/ui/advanced_delimiters_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/ui/help_viewer.h"

namespace {

const QrHelpContextRegistration kAdvancedDelimitersHelp({3043});

}  // namespace

CAsciiAdvDelimSettings::CAsciiAdvDelimSettings(wxWindow* parent, bool consecutiveAsOne)
    : COrvDialog(parent, 3043, "Advanced Delimiters Settings") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_consecutive = new wxCheckBox(this, 1212, "&Treat consecutive delimiters as one");
    m_consecutive->SetValue(consecutiveAsOne);
    top->Add(m_consecutive, 0, wxALL, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Ignore lines start with:"), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    // The check box is preset from the argument, but this field starts empty at each opening.
    m_prefix = new wxTextCtrl(this, 1221, wxEmptyString);
    row->Add(m_prefix, 1);
    top->Add(row, 0, wxALL | wxEXPAND, 6);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 6);
    SetSizerAndFit(top);
}
