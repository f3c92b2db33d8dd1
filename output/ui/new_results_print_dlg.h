// CQrNewResultsPrintDlg: the Print dialog (3040) of the deviation, filtered and spelling report windows. The
// reports' Print dialog with the deviation words ("&Current screen", "&Deviation #", "Print &Rules",
// "&Every Deviation starts at new page"), the five list destinations (codes 6 to 9, and 10 a table of
// an ODBC data source) and, for deviations, the
// "Sort by:" choice. The sort is enabled only with "&All" and a destination other than the results
// database; otherwise it shows "Level of Unlikelihood". OK stores nothing in the analysis context: the
// caller reads the values.
//
// Interface thread only.
#pragma once

#include "output/ui/rules_print_dlg.h"

class wxChoice;
class wxStaticText;

enum : int {
    kQrPrnSort = 1206,
    kQrPrnSortLabel = 1207,
};

class CQrNewResultsPrintDlg : public CQrRulesPrintDlg {
public:
    // sortChoice: -1 offers no sorting (the sort controls stay hidden), else the preset selection (0 "Field
    // Name", 1 "Record No.", 2 "Level of Unlikelihood").
    CQrNewResultsPrintDlg(wxWindow* parent, const std::string& documentPath, int itemCount,
                          const std::string& heading, const std::string& reportName, int sortChoice,
                          int dialogId = 3040);

    // The sort selection OK took (-1 without sorting).
    int GetSortChoice() const { return m_sortChoice; }
    wxChoice* SortChoice() const { return m_sort; }

    void UpdateForTarget(bool notDatabase) override;
    bool TransferDataFromWindow() override;
    // The sort rule: enabled with "&All" and no database destination, else "Level of Unlikelihood".
    void ApplySortRule();

private:
    int m_sortChoice;
    wxChoice* m_sort = nullptr;
    wxStaticText* m_sortLabel = nullptr;
};
