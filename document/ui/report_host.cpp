#include "document/ui/report_host.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace {
CQrReportHost* g_host = nullptr;
}

CQrReportHost* QrReportHost() {
    return g_host;
}

void QrSetReportHost(CQrReportHost* host) {
    g_host = host;
}

wxMDIParentFrame* QrReportMainFrame() {
    return g_host ? g_host->ReportMainFrame() : nullptr;
}

void QrYieldForDrawing() {
    for (int i = 0; i < 25; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}
