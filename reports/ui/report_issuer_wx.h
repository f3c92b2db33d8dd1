// The application's side of issuing reports: the report windows the issuer writes into (found, or opened
// through the rule report template), the print box that stays hidden for its first 3 seconds, and the hook
// the input window calls after a run.
//
// Interface thread only.
#pragma once

#include "document/ui/report_requests.h"
#include "output/print_richview.h"
#include "reports/report_issuing.h"

class CQrDocumentBase;
class CQrNewIndexPane;
class CQrResultsSplitFrame;

// The document's report panes for the rich-text targets.
class CQrReportWindows : public CQrRichTextDocument {
public:
    explicit CQrReportWindows(CQrDocumentBase& doc) : m_doc(doc) {}
    // The rules pane of the rule report window (opened when there is none; reset for the new report), the
    // index pane of an existing one.
    CQrRichTextPane* GetReportPane(QrReportPaneKind kind) override;
    // The marks of the run's deviation summary.
    int GetDeviationMark(uint32_t record, int field, int valueCode) override;

private:
    CQrDocumentBase& m_doc;
};

class CQrWindowReportIssuer : public CQrReportIssuer {
public:
    explicit CQrWindowReportIssuer(CQrDocumentBase& doc);

    CQrRichTextDocument* GetRichTextDocument() override { return &m_windows; }
    std::unique_ptr<CQrPrintPercentModel> MakeReportProgressBox(int32_t items, int32_t pages) override;
    void MaximizeActiveWindow() override;
    // The Overview window (reports/ui/overview_frame.h).
    QrOverviewStep IssueOverview() override;
    // The deviation window: its explanation of one deviation, marked by the index pane's filter switches
    // (the options' without a pane), then selected in the index pane.
    using CQrReportIssuer::ShowDeviationReport;
    int ShowDeviationReport(const CQrRecordSummary& entry) override;
    void SelectDeviationInPane(const CQrRecordSummary& entry) override;
    // The Outstanding Rules window at the first group (reports/ui/outstanding_frame.cpp).
    int ShowOutstandingRules() override;
    // The filtered window (opened when there is none): the explanation of one filtered deviation, then its
    // conditions heading and index pane.
    int PrintRulesToSelectedSetView(const CQrRecordSummary& entry) override;
    void SelectSelectedSetDeviation(const CQrRecordSummary& entry) override;
    // The spelling window (opened when there is none) at its pane's current finding.
    int WriteSpellingReport() override;
    CQrSimilarityLaw* CurrentSpellingFinding() override;
    void ShowCurrentSpellingEntry() override;
    // The reduce request: the Display Rule Options sheet; true for OK.
    bool ShowRuleDeletionSheet() override;
    // File > Print: dialog 3038 with its Charts box shown and off.
    bool AskPrintChoices(int ruleCount, QrPrintDialogValues& values) override;
    // Output target 1: the run report laid out for the page setup's paper, then the print dialog; a
    // cancelled print dialog is silent, a failure shows "The printing was not completed.".
    int PrintResultsToPrinter() override;
    // The results database export's box: shown at once with the caption "Export to SQLite database"; Cancel
    // stops the export without asking.
    std::unique_ptr<CQrPrintPercentModel> MakeExportProgressBox(int32_t fields) override;
    void HideExportProgressBox(CQrPrintPercentModel& box) override;

private:
    // Marks an explanation target with the index pane's filter switches (the options' without a pane).
    void SetDeviationChoices(CQrPrintToNewRulesView& target, const CQrNewIndexPane* pane) const;

    CQrDocumentBase& m_wxDoc;
    CQrReportWindows m_windows;
    bool m_bPrinterBox = false;  // the printer's box (shown at once, cancels without asking)
};

// The report windows' requests of a document, answered by a report issuer of its windows made for each.
class CQrWindowReportRequests : public CQrReportRequests {
public:
    explicit CQrWindowReportRequests(CQrDocumentBase& doc) : m_doc(doc) {}

    void ShowRuleReport() override;
    int ShowDeviationReport(const CQrRecordSummary& entry) override;
    int ShowSelectedSetDeviation(const CQrRecordSummary& entry) override;
    int WriteSpellingReport() override;
    // (reports/ui/access_export_dialog.cpp)
    int ExportDeviations(const std::string& path, bool selectedSet, int first, int last) override;
    int ExportSpelling(const std::string& path, int first, int last) override;
    int ExportOverview(const std::string& path) override;

private:
    CQrDocumentBase& m_doc;
};

// File > Print of the rule report window and the input window (Ctrl+P).
int QrPrintReports(CQrDocumentBase& doc);

// After a successful run: the rule report window comes forward (issued with the current settings when the
// run issued none).
void QrShowReportsAfterRun(CQrDocumentBase& doc);
// What the document's services do after a run (IssueReports): the reports issued, then the active window
// maximized. Non-zero for success.
int QrIssueReports(CQrDocumentBase& doc, bool afterRun);
