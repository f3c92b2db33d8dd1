// CQrDRRulesPrintDlg: the Print dialog of the "Outstanding Rules" report (3041): the range (the current
// screen, all, or the outstanding rules from..to), the heading, whether the norm rules are printed and each
// outstanding rule starts a new page, and the target: "Printer ", "ASCII Text File" or "RTF File". It
// offers no results-database target and, unlike the rule report's dialog, OK leaves the report settings'
// target and file names as they were (the file targets ask for their file).
//
// Interface thread only.
#pragma once

#include "input/output_target.h"
#include "output/ui/rules_print_dlg.h"

class CQrDRRulesPrintDlg : public CQrRulesPrintDlg {
public:
    static constexpr int kDialogId = 3041;

    // entries: the number of listed outstanding rules (the range's bounds).
    CQrDRRulesPrintDlg(wxWindow* parent, CQr2InputResult* context, int entries);

    // The chosen target as the list index: 0 printer, 1 text file, 2 RTF file.
    int GetChosenTarget() const { return m_chosen; }
    // The steps of the controls (public for the window tests).
    void OnTargetChosen();
    void OnOutstandingOK();

private:
    int m_chosen = QrTargetPrinter;
};
