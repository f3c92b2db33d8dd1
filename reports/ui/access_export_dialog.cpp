/*
 * Runs the database exports of a document's reports, each through a window report issuer that
 * lives for one call and whose result is handed back unchanged. The issuer also supplies the
 * progress box of an export and hides it on request.
 */
#include "reports/ui/access_export_dialog.h"

#include <wx/dialog.h>

#include "common/stringtable.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "input/input_result.h"
#include "reports/overview_model.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rules_print_boxes.h"

int QrExportReportToDatabase(CQrDocumentBase& doc) {
    CQrWindowReportIssuer issuer(doc);
    return issuer.ExportReportToAccessFile();
}

int CQrWindowReportRequests::ExportDeviations(const std::string& path, bool selectedSet, int first, int last) {
    CQrWindowReportIssuer issuer(m_doc);
    // The range is kept in the issuer, so it has to be set before the export starts.
    issuer.SetExportRange(first, last);
    return issuer.ExportToAccess(
        selectedSet ? QrDaoExportKind::SelectedDeviations : QrDaoExportKind::Deviations, path);
}

int CQrWindowReportRequests::ExportSpelling(const std::string& path, int first, int last) {
    CQrWindowReportIssuer issuer(m_doc);
    issuer.SetExportRange(first, last);
    return issuer.ExportToAccess(QrDaoExportKind::Spelling, path);
}

int CQrWindowReportRequests::ExportOverview(const std::string& path) {
    CQrWindowReportIssuer issuer(m_doc);
    // Passed by address, so it must outlive the export call; as a local it does.
    const CQrContextOverviewSource overview(m_doc.Core().GetContext());
    return issuer.ExportToAccess(QrDaoExportKind::Overview, path, &overview);
}

std::unique_ptr<CQrPrintPercentModel> CQrWindowReportIssuer::MakeExportProgressBox(int32_t fields) {
    // Without a main frame the base class chooses the progress box.
    if (!QrReportMainFrame()) return CQrReportIssuer::MakeExportProgressBox(fields);
    auto box = std::make_unique<CQrDatabaseExportPercentDlg>(100, fields);
    const std::string caption = QrLoadString(47916);  // "Export to SQLite database"
    box->SetStepText(caption, true);
    // The title needs an existing window, while the step text is set either way.
    if (box->GetWindow()) box->GetWindow()->SetTitle(wxString::FromUTF8(caption));
    return box;
}

void CQrWindowReportIssuer::HideExportProgressBox(CQrPrintPercentModel& box) {
    // The box may be of another kind, such as one from the base class, or have no window; then
    // nothing is hidden.
    if (auto* dialog = dynamic_cast<CQrRulesPrnPercentDlg*>(&box); dialog && dialog->GetWindow())
        dialog->GetWindow()->Hide();
}
