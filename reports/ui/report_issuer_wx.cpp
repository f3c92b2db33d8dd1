#include "reports/ui/report_issuer_wx.h"

#include <wx/docmdi.h>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/rules_print_boxes.h"

CQrRichTextPane* CQrReportWindows::GetReportPane(QrReportPaneKind kind) {
    CQrResultsSplitFrame* frame = QrFindRuleReportFrame(m_doc);
    switch (kind) {
        case QrReportPaneKind::Rules:
            if (!frame && QrApp()) {
                QrApp()->OpenRuleReportFrame(&m_doc);
                frame = QrFindRuleReportFrame(m_doc);
            }
            if (!frame) return nullptr;
            frame->RecreateRulesView();
            return frame->GetRulesPane();
        case QrReportPaneKind::Index:
            return frame ? frame->GetIndexPane() : nullptr;
        default:
            return nullptr;
    }
}

CQrWindowReportIssuer::CQrWindowReportIssuer(CQrDocument& doc)
    : CQrReportIssuer(doc.Core()), m_wxDoc(doc), m_windows(doc) {}

std::unique_ptr<CQrPrintPercentModel> CQrWindowReportIssuer::MakeReportProgressBox(int32_t items,
                                                                                   int32_t pages) {
    if (!CQrApp::GetMainFrame()) return CQrReportIssuer::MakeReportProgressBox(items, pages);
    return std::make_unique<CQrRulesPrnPercentDlg>(items, pages);
}

void CQrWindowReportIssuer::MaximizeActiveWindow() {
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    if (!main) return;
    if (wxMDIChildFrame* child = main->GetActiveChild()) {
        if (!child->IsMaximized()) child->Maximize(true);
    } else if (!main->IsMaximized()) {
        main->Maximize(true);
    }
}

int QrIssueReports(CQrDocument& doc, bool afterRun) {
    CQrWindowReportIssuer issuer(doc);
    const int result = issuer.IssueReportsToTargets(afterRun);
    issuer.MaximizeActiveWindow();
    return result;
}

void QrShowReportsAfterRun(CQrDocument& doc) {
    if (CQrResultsSplitFrame* frame = QrFindRuleReportFrame(doc)) {
        frame->Activate();
        return;
    }
    CQrWindowReportIssuer issuer(doc);
    if (issuer.PrintWithCurrentSettings()) issuer.MaximizeActiveWindow();
}
