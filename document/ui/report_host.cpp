#include "document/ui/report_host.h"

#include <wx/app.h>
#include <wx/utils.h>


// A seam of the process's windows (windows belong to the process, not to one document).
QrServiceSlot<CQrReportHost>& QrReportHostSlot() {
    static QrServiceSlot<CQrReportHost> host;
    return host;
}

CQrReportHost* QrReportHost() {
    return QrReportHostSlot().Get();
}

wxMDIParentFrame* QrReportMainFrame() {
    CQrReportHost* host = QrReportHost();
    return host ? host->ReportMainFrame() : nullptr;
}

void QrYieldForDrawing() {
    for (int i = 0; i < 25; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}
