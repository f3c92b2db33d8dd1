// The export of a document's reports into a results database on the export worker, under the box
// captioned "Export to SQLite database" (CQrWindowReportIssuer::MakeExportProgressBox).
//
// Interface thread only.
#pragma once

#include <string>

class CQrDocumentBase;

// Command 32850: the run's rules into a results database the user names.
int QrExportReportToDatabase(CQrDocumentBase& doc);
