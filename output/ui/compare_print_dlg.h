// CQrComparePrintDlg: the Print dialog of the Compare Rules window (dialog 3033): the reports' Print
// dialog cut to its upper left part, the range box, the heading and the target with its file name. It
// offers exactly "Printer ", "ASCII Text File" and "RTF File"; OK keeps the chosen target code and the file
// name in the dialog and writes nothing into the analysis context.
//
// Interface thread only.
#pragma once

#include "output/ui/rules_print_dlg.h"

class CQrComparePrintDlg : public CQrRulesPrintDlg {
public:
    static constexpr int kDialogId = 3033;
    CQrComparePrintDlg(wxWindow* parent, const std::string& documentPath, const std::string& reportName);
};
