#include "document/ui/report_host.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "common/services.h"

CQrReportHost* QrReportHost() {
    return QrServices::Default().reportHost.Get();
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
