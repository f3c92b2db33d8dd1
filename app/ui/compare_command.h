// The input window's Compare Rules command (32866) in the application: the open documents are the document
// manager's, saves and closes go through the documents' own commands, the reopened file opens through the
// application, and the report shows in the sample document's Compare Rules window
// (reports/ui/similarity_rate_report_frame.h). The command itself is app/compare_rules.h.
//
// Interface thread only.
#pragma once

class CQrDocument;

// Whether the command is enabled for the document's input window (the enabling rule over the open
// documents).
bool QrCompareRulesAllowed(const CQrDocument& doc);
// Runs the command on the document; non-zero when the report was shown.
int QrCompareRulesCommand(CQrDocument& doc);
