// File > Print of the deviation, filtered and spelling report windows: dialog 3040, then the pages
// (printer, text file, RTF file), the lists (tab, comma, spreadsheets; app/new_results_lists.h) or the
// results database (codes 4 and 5, through the export of reports/ui/report_issuer_wx.h).
//
// Interface thread only.
#pragma once

#include <string>

#include "reports/deviation_frame_model.h"

class CQrDocumentBase;
class wxWindow;

struct QrNewResultsPrintPlace {
    // The current deviation's position in the summary's index, or the spelling index pane's entry.
    int currentPosition = 0;
    // The record the browser shows (0: none).
    long browserRecord = 0;
};

// Runs the print command: 0 while the document is busy, without results or with nothing to print; 1 when
// the dialog was cancelled or the output written; 0 when it failed (after its message).
int QrPrintNewResults(CQrDocumentBase& doc, QrDeviationFrameKind kind, const QrNewResultsPrintPlace& place);

// The dialog the command shows (null when none is open); for the window tests.
wxWindow* QrOpenNewResultsPrintDialog();

// Lets the user pick one of the user and system data sources: "DSN=<name>", empty when cancelled or there
// is none. The application's chooser of the data source a list is exported to.
std::string QrChooseOdbcDataSource();
