/*
 * Adapts the base Print dialog to the outstanding rules by showing and relabelling some of its
 * controls and hiding others, file fields included. Its own handlers for the target list and OK
 * take over from the base ones, and the chosen target ends up in m_chosen and in the model's
 * values, where the caller reads it after the dialog closes.
 */
#include "output/ui/outstanding_print_dlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

CQrDRRulesPrintDlg::CQrDRRulesPrintDlg(wxWindow* parent, CQr2InputResult* /*context*/, int entries)
    // No context: OK stores no target and no file name.
    : CQrRulesPrintDlg(parent, nullptr, std::string(), entries, std::string(), std::string(), kDialogId) {
    RemoveAccessTargets();
    if (auto* screen = dynamic_cast<wxRadioButton*>(FindWindow(kQrPrnScreen))) {
        screen->SetLabel("&Current screen");
        screen->Show();
    }
    if (auto* norm = dynamic_cast<wxCheckBox*>(FindWindow(kQrPrnBasicRules))) {
        norm->SetLabel("Print the rules representing the n&orm");
        norm->Show();
    }
    if (auto* newPage = dynamic_cast<wxCheckBox*>(FindWindow(kQrPrnNewPage))) {
        newPage->SetLabel("&Every Outstanding Rule starts at new page");
        newPage->Show();
    }
    for (int hidden : {kQrPrnCharts, kQrPrnIntroduction, kQrPrnFieldIndex, kQrPrnFileName, kQrPrnBrowse})
        if (wxWindow* window = FindWindow(hidden)) window->Hide();
    TargetChoice()->SetSelection(0);
    TransferDataToWindow();
    GetSizer()->SetSizeHints(this);
    Layout();
    // Bound after the base dialog's handlers, so these run in their place: the file fields stay hidden.
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnTargetChosen(); }, kQrPrnTarget);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOutstandingOK(); }, wxID_OK);
}

void CQrDRRulesPrintDlg::OnTargetChosen() {
    // Picking a target just reads the controls into the values; nothing here shows the file name
    // again.
    TransferDataFromWindow();
}

void CQrDRRulesPrintDlg::OnOutstandingOK() {
    TransferDataFromWindow();
    const int selection = TargetChoice()->GetSelection();
    // With nothing selected the list answers -1, which is taken as the first target.
    m_chosen = GetOutputTarget(selection < 0 ? 0 : selection);
    Model().Values().targetCode = m_chosen;
    // EndModal is valid only while a modal loop runs; a dialog shown without one just records the
    // answer.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}
