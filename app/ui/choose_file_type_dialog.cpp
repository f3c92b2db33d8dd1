/*
 * Asks which source type a data file should be read as. OnInitDialog fills the list from
 * kQrFileTypeChoices and selects the proposed type, OnSelection keeps the OK button in step with
 * the selection, and DoDataExchange shows the file name on the way in and turns the selected index
 * into a source type on OK. The index is the only link between list and table, so both must keep
 * the same order.
 */
#include "app/ui/choose_file_type_dialog.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <iterator>

#include "app/data_binding.h"
#include "app/ui/dialog_layout.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "input/input_result.h"

namespace {

const QrHelpContextRegistration kChooseFileTypeHelp({CQrFileTypeDialog::kTemplateId});

wxString Text(uint32_t id) {
    return wxString::FromUTF8(QrLoadString(id));
}

}  // namespace

// ---- Choose File Type --------------------------------------------------------------------------------

CQrFileTypeDialog::CQrFileTypeDialog(const std::string& fileName, int32_t proposedType, wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "Choose File Type"),
      m_strFileName(fileName),
      m_nSourceType(proposedType) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_STATIC, "This file is of unknown type:"), 0,
             wxLEFT | wxRIGHT | wxTOP, 10);
    m_name = new wxTextCtrl(this, IDC_FILE_NAME, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_name->SetMinSize(wxSize(320, -1));
    top->Add(m_name, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticText(this, wxID_STATIC, "&Choose File Type:"), 0, wxLEFT | wxRIGHT, 10);
    m_list = new wxChoice(this, IDC_FILE_TYPE);
    top->Add(m_list, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    buttons->Add(m_ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, QrMenuItemId(IDC_HELP), "&Help"), 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    m_list->Bind(wxEVT_CHOICE, &CQrFileTypeDialog::OnSelection, this);
    // The id passes through QrMenuItemId here just as it did when the button was made; the two
    // must match or the button does nothing.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); }, QrMenuItemId(IDC_HELP));
}

void CQrFileTypeDialog::OnInitDialog() {
    m_list->Clear();
    for (const QrFileTypeChoice& entry : kQrFileTypeChoices) m_list->Append(Text(entry.textId));
    m_list->SetSelection(QrFileTypeChoiceIndex(m_nSourceType));
    // Selecting from code sends no choice event, so OnSelection doesn't run and the button's state
    // has to be set here as well.
    m_ok->Enable(m_list->GetSelection() != wxNOT_FOUND);
    COrvDialog::OnInitDialog();
    CallAfter([this] { FitLabels(this); });
    QrMessageBeep(MB_ICONQUESTION);
}

bool CQrFileTypeDialog::DoDataExchange(bool save) {
    if (!save) {
        m_name->ChangeValue(wxString::FromUTF8(m_strFileName));
        return true;
    }
    // OK without a chosen entry keeps the dialog open.
    const int selection = m_list->GetSelection();
    // Guards the table access below: with n entries only 0 to n - 1 pass. On refusal m_nSourceType
    // keeps the value it had.
    if (selection == wxNOT_FOUND || selection >= static_cast<int>(std::size(kQrFileTypeChoices)))
        return false;
    m_nSourceType = kQrFileTypeChoices[selection].sourceType;
    return true;
}

void CQrFileTypeDialog::OnSelection(wxCommandEvent& /*event*/) {
    m_ok->Enable(m_list->GetSelection() != wxNOT_FOUND);
}
