/*
 * Adapts the general report printing to the Overview window. The dialog starts as the rules Print
 * dialog and is relabelled and cut down to the choices that apply here. The output class keeps its
 * base's handling and replaces three steps: making the printer target, making the progress box and
 * exporting to the database, which goes through the document.
 */
#include "reports/ui/overview_print.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "document/ui/document_base.h"
#include "input/input_result.h"
#include "output/ui/printer_pages.h"
#include "document/ui/report_host.h"
#include "reports/ui/rules_print_boxes.h"

CQrTrendRptPrintDlg::CQrTrendRptPrintDlg(wxWindow* parent, const std::string& documentPath, int fieldCount,
                                         const std::string& heading)
    : CQrRulesPrintDlg(parent, nullptr, documentPath, fieldCount, heading, "Overview", kDialogId) {
    // A control that is not found, or is of another type, is skipped, and the rest of the dialog
    // is still set up.
    if (auto* screen = dynamic_cast<wxRadioButton*>(FindWindow(kQrPrnScreen))) {
        screen->SetLabel("&Current screen");
        screen->Show();
        if (auto* box = dynamic_cast<wxStaticBox*>(screen->GetParent())) {
            // The radio button's parent is the box itself, so the loop below reaches only the
            // controls inside that box.
            box->SetLabel(" Print/Export range  ");
            // The from..to range ("&Trends" from: to:) stays hidden.
            for (wxWindow* child : box->GetChildren())
                if (child != screen && child->GetId() != kQrPrnAll) child->Hide();
        }
    }
    if (auto* trends = FindWindow(kQrPrnRules)) trends->SetLabel("&Trends");
    for (int hidden : {kQrPrnBasicRules, kQrPrnNewPage, kQrPrnIntroduction, kQrPrnFieldIndex})
        if (wxWindow* window = FindWindow(hidden)) window->Hide();
    OfferCharts();
    // The value is set in the model and again in the check box, so both start out on.
    Model().Values().charts = true;
    if (auto* charts = dynamic_cast<wxCheckBox*>(FindWindow(kQrPrnCharts))) charts->SetValue(true);
    // Runs after the hiding and relabelling, so that the dialog's size is worked out from what is
    // left to show.
    GetSizer()->SetSizeHints(this);
    Layout();
}

CQrWindowOverviewOutput::CQrWindowOverviewOutput(CQrDocumentBase& doc, const CQrOverviewSource& source)
    : CQrOverviewOutput(doc.Core().GetContext(), source), m_doc(doc) {
    // The print context is reached through the base class, which is complete by the time this body
    // runs.
    PrintContext().SetDocument(&doc.Core());
}

int CQrWindowOverviewOutput::ExportToDatabase(const std::string& fileName) {
    return m_doc.ReportRequests().ExportOverview(fileName);
}

std::unique_ptr<CQrTrendRptToPrinter> CQrWindowOverviewOutput::MakePrinterTarget() {
    // The metrics and the replay are moved out of the parts into the target, so the parts cannot
    // be used for a second one.
    QrPrinterParts parts = QrMakePrinterParts(&PrintContext(), QrReportMainFrame());
    return std::make_unique<CQrTrendRptToPrinter>(&PrintContext(), std::move(parts.metrics), parts.paper,
                                                  std::move(parts.replay), parts.device);
}

std::unique_ptr<CQrPrintPercentModel> CQrWindowOverviewOutput::MakeProgressBox(int32_t items,
                                                                               int32_t fields) {
    // Without a main frame the base class's progress box is used instead of the window.
    if (!QrReportMainFrame()) return CQrOverviewOutput::MakeProgressBox(items, fields);
    return std::make_unique<CQrRulesPrinterPercentDlg>(items, fields);
}
