/*
 * Lets the base class build its whole Print dialog, then cuts it down by hiding controls, dropping
 * targets and fitting the window again. It adds no handlers, so OK behaves as the base class has
 * it.
 */
#include "output/ui/compare_print_dlg.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

CQrComparePrintDlg::CQrComparePrintDlg(wxWindow* parent, const std::string& documentPath,
                                       const std::string& reportName)
    : CQrRulesPrintDlg(parent, nullptr, documentPath, 0, {}, reportName, kDialogId) {
    // Only the range box's frame, the heading and the target stay: the whole report is written.
    if (auto* all = dynamic_cast<wxRadioButton*>(FindWindow(kQrPrnAll))) {
        all->SetValue(true);
        if (auto* box = dynamic_cast<wxStaticBox*>(all->GetParent())) {
            box->SetLabel(" Print/Export range  ");
            // The range controls are children of the box, so hiding its other children leaves
            // "All" alone in the frame.
            for (wxWindow* child : box->GetChildren())
                if (child != all) child->Hide();
        }
    }
    for (int id : {kQrPrnScreen, kQrPrnRules, kQrPrnBasicRules, kQrPrnCharts, kQrPrnNewPage,
                   kQrPrnIntroduction, kQrPrnFieldIndex})
        if (wxWindow* control = FindWindow(id)) control->Hide();
    RemoveAccessTargets();
    // The sizer skips hidden windows, so this must follow the hiding for the dialog to shrink.
    GetSizer()->SetSizeHints(this);
    Layout();
}
