/*
 * Wraps a whole run in one RTF document. The header is requested by the base class's qualified
 * name, because BeginDocument is overridden here to write nothing.
 */
#include "output/print_outstanding.h"

QR_IMPLEMENT_DYNAMIC(CQrDRPrintToView1, CQrPrintToRulesView)
QR_IMPLEMENT_DYNAMIC(CQrDRPrintToView2, CQrPrintToRulesView)
QR_IMPLEMENT_DYNAMIC(CZhDRReportToRTF, CQrPrintToRulesRTFFile)

int CZhDRReportToRTF::BeginOutput() {
    if (!CQrPrintInfo::BeginOutput() || IsFailed()) return 0;
    CQrPrintToRichEditView::BeginDocument();
    return 1;
}

int CZhDRReportToRTF::EndOutput() {
    AppendRaw("\\par }");
    FlushBlock();
    return IsFailed() ? 0 : 1;
}
