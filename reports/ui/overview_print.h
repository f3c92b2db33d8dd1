// File > Print of the Overview window: its Print dialog (CQrTrendRptPrintDlg, dialog 3033) and the output
// of the chosen fields through reports/overview_output.h with the printer and the print box of the windows.
// The command that runs them is the window's (reports/ui/overview_frame.h).
//
// Interface thread only.
#pragma once

#include <memory>
#include <string>

#include "reports/overview_output.h"
#include "output/ui/rules_print_dlg.h"

class CQrDocumentBase;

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
    // The results database: the document's export worker under its box (document/ui/report_requests.h).
    int ExportToDatabase(const std::string& fileName) override;

private:
    CQrDocumentBase& m_doc;
};
