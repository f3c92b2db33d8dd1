#include "document/ui/report_host.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "common/services.h"

namespace {

// The part of the process's services that holds the host.
struct ReportHostPart {
    QrServiceSlot<CQrReportHost> host;
};

}  // namespace

QrServiceSlot<CQrReportHost>& QrReportHostSlot() {
    return QrServices::Default().Layer<ReportHostPart>().host;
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
