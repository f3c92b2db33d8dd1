// File > Print of the Overview window: its Print dialog (CQrTrendRptPrintDlg, dialog 3033) and the command
// that runs the dialog and writes the chosen fields through app/overview_output.h, with the printer and
// the print box of the windows.
//
// Interface thread only.
#pragma once

#include <memory>
#include <string>

#include "reports/overview_output.h"
#include "output/ui/rules_print_dlg.h"

class CQrDocumentBase;
class CQrTrendRptSplitFrame;

// The report Print dialog as the Overview shows it: the range " Print/Export range  " with "&Current
// screen" and "&All" (the default), "&Heading:", "Print &Charts" (on), "Print to:" with the printer, the
// two files and the two results-database entries. The from..to range is not offered. OK keeps the target
// code in the dialog and writes nothing into the analysis context.
class CQrTrendRptPrintDlg : public CQrRulesPrintDlg {
public:
    static constexpr int kDialogId = 3033;

    CQrTrendRptPrintDlg(wxWindow* parent, const std::string& documentPath, int fieldCount,
                        const std::string& heading);
};

// The Overview's output with the windows' printer target and print box.
class CQrWindowOverviewOutput : public CQrOverviewOutput {
public:
    CQrWindowOverviewOutput(CQrDocumentBase& doc, const CQrOverviewSource& source);

protected:
    std::unique_ptr<CQrTrendRptToPrinter> MakePrinterTarget() override;
    std::unique_ptr<CQrPrintPercentModel> MakeProgressBox(int32_t items, int32_t fields) override;
    // The results database: the document's export worker under its box (reports/ui/report_issuer_wx.h).
    int ExportToDatabase(const std::string& fileName) override;

private:
    CQrDocumentBase& m_doc;
};

// The document's Overview window when its view is the active view, else null.
CQrTrendRptSplitFrame* QrActiveOverviewFrame(CQrDocumentBase& doc);
// Whether the frame's Print command can run: both panes exist and no progress box is lent.
bool QrCanPrintOverview(const CQrTrendRptSplitFrame& frame);
// The dialog, then the output of the chosen fields. Non-zero when the output was written.
int QrPrintOverview(CQrTrendRptSplitFrame& frame);
