// File > Send Report of the application's document: the dialog, the send box and the RTF of the report
// panes around the headless command of app/send_report.h.
#include <wx/app.h>

#include "app/send_report.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/send_report_dlg.h"
#include "common/guards.h"
#include "common/message_sink.h"
#include "common/ui/richedit_view.h"
#include "common/wait_cursor.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "output/print_rtffile.h"
#include "output/ui/send_percent_dlg.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"

bool CQrDocument::CanSendReport() const {
    if (m_bSending || m_core.IsBusy() || !m_core.HasResults()) return false;
    return QrMailAvailable(QrMailCommand(m_core));
}

void CQrDocument::OnUpdateSendReport(wxUpdateUIEvent& event) { event.Enable(CanSendReport()); }

void CQrDocument::OnSendReport(wxCommandEvent&) { SendReport(); }

bool CQrDocument::ExportReportToRTF(const std::string& path, CQrSendPercentModel& box) {
    // The whole run report as the RTF output target writes it (the rule report window shows only a page).
    CQrWindowReportIssuer issuer(*this);
    const bool written = issuer.WriteRunReportRTF(path, &box) != 0;
    if (!written && !box.IsCancelled())
        ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
    return written;
}

void CQrDocument::SendReport(const std::function<bool(CQrSendReportDialog&)>& ask) {
    if (m_bSending || m_core.IsBusy() || !m_core.HasResults()) return;
    CQrWaitCursor wait;
    // The sending flag is cleared on every way out of the command.
    CScopedRestore<bool> sending(m_bSending);
    m_bSending = true;
    const bool saved = !m_core.GetPathName().empty();
    const bool dataFileAllowed = m_core.GetContext().GetSourceType() != QrSourceOdbc;
    QrSendReportChoices choices;
    {
        CQrSendReportDialog dialog(saved, dataFileAllowed, CQrApp::GetMainFrame());
        bool ok = false;
        if (ask) {
            dialog.TransferDataToWindow();
            ok = ask(dialog) && dialog.TransferDataFromWindow();
        } else {
            ok = dialog.ShowModal() == wxID_OK;
        }
        if (!ok) return;
        choices = dialog.Choices();
    }
    wait.Restore();
    CQrWindowReportIssuer issuer(*this);
    const std::string title = saved ? GetUserReadableName().utf8_string() : std::string();
    CQrSendReport command(m_core, issuer, title, [this](const std::string& path, CQrSendPercentModel& box) {
        return ExportReportToRTF(path, box);
    });
    wxWindow* parent = CQrApp::GetMainFrame() ? static_cast<wxWindow*>(CQrApp::GetMainFrame()) : wxTheApp->GetTopWindow();
    CQrSendPercentDialog box(m_core.GetRuleCount(), static_cast<int32_t>(m_core.GetContext().GetFieldCount()), parent);
    command.Send(choices, box);
}
