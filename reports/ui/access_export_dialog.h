// The export of a document's reports into a results database on the export worker, under the box
// captioned "Export to MS Access" (CQrWindowReportIssuer::MakeExportProgressBox).
//
// Interface thread only.
#pragma once

#include <string>

class CQrDocumentBase;

// Command 32850: the run's rules into a results database the user names.
int QrExportReportToDatabase(CQrDocumentBase& doc);
// The database destinations of the deviation and spelling print dialog and of the Overview's: the export
// into `path` on the export worker under its box (the file is named already), of the shown deviations or
// spelling findings at positions [first, last) (last -1: to the end). Non-zero when completed.
int QrExportDeviationsToDao(CQrDocumentBase& doc, const std::string& path, bool selectedSet, int first = 0,
                            int last = -1);
int QrExportSimilarityToDao(CQrDocumentBase& doc, const std::string& path, int first = 0, int last = -1);
int QrExportTrendsToDao(CQrDocumentBase& doc, const std::string& path);
