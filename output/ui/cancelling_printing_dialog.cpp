#include "output/ui/cancelling_printing_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "common/ui/help_viewer.h"

namespace {
const QrHelpContextRegistration kPrintCancelDialogHelp({168});
}  // namespace

CQrPrintingCanceledDialog::CQrPrintingCanceledDialog(wxWindow* parent)
    : COrvDialog(parent, 168, "Cancelling Printing ") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Choose one of following:");
    m_buttons[0] =
        new wxRadioButton(this, 1087, "C&ontinue Printing", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_buttons[1] = new wxRadioButton(this, 1088, "&Reduce the Number of Rules...");
    m_buttons[2] = new wxRadioButton(this, 1089, "&Cancel Printing");
    // Each choice keeps a least size, which the program's font only grows: GTK still measures a radio
    // button in the old font when the dialog takes the new one, and one laid out at that size is given
    // less room than GTK then needs.
    for (wxRadioButton* b : m_buttons) {
        b->SetMinSize(b->GetBestSize());
        group->Add(b, 0, wxALL, 4);
    }
    top->Add(group, 0, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); });
    buttons->Add(help, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 4);
    SetSizerAndFit(top);
}

void CQrPrintingCanceledDialog::OnInitDialog() {
    COrvDialog::OnInitDialog();
    CentreOnParent();
}

bool CQrPrintingCanceledDialog::DoDataExchange(bool save) {
    if (save) {
        for (int i = 0; i < 3; ++i)
            if (m_buttons[i]->GetValue()) m_nChoice = i;
    } else if (m_nChoice >= 0 && m_nChoice < 3) {
        m_buttons[m_nChoice]->SetValue(true);
    }
    return true;
}

void QrConfirmPrintCancel(wxWindow* parent, CQrPrintPercentModel& model,
                          const std::function<int(CQrPrintingCanceledDialog&)>& run) {
    CQrPrintingCanceledDialog dialog(parent);
    dialog.m_nChoice = static_cast<int>(CQrPrintCancelChoice::ContinuePrinting);
    const int answer = run ? run(dialog) : dialog.ShowModal();
    model.ApplyCancelChoice(static_cast<CQrPrintCancelChoice>(dialog.m_nChoice), answer == wxID_OK);
}
