// Issuing reports: what the document does after a successful run, when a document with results opens and on
// the print commands of the rule report. The issuer decides which reports are written, in which order, into
// which report windows and which output target (0 the report windows only, 2 a text file, 3 an RTF file with
// the field index; the printer and the results database are served by the windows that provide them), and
// how failures, cancels and a request to reduce the number of rules end.
//
// CQrReportIssuer is headless: the steps that need windows (the rule report window, the progress box of a
// report, the rule-deletion sheet, the other report windows) are virtual and answer as if that window were
// not part of the program; the application's issuer (reports/ui/) provides them. Tests replace single steps
// with fakes.
//
// An issuer writes with its document's number and date settings: it binds the document's run settings for
// its life, and resolves the document's number format (CQr2InputResult::ApplyNumberFormat) before it issues,
// as the driver does before it writes its reports.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/input_result.h"
#include "model/printcontext.h"
#include "output/dao_export.h"
#include "output/print_dialog_model.h"

class CQrDeviationsSummary;
class CQrDoc;
class CQrPrintInfo;
struct CQrRecordSummary;
class CQrPrintPercentModel;
class CQrRichTextDocument;
class CQrSimilarityLaw;
class CQr2InputResult;
class CQrOverviewSource;

// The analysis context as the report writers reach it, with the print progress box lent while a report is
// written.
// The report file of an output target (2 to 5) asked through its save dialog under the rules: opened on
// `named` when it is given and allowed (a refused one is told first), else on the rules' proposal. "" when
// the user cancelled.
std::string AskNamedReportFile(QrServices& services, int target, const QrReportFileRules& rules,
                               const std::string& named);

// The files of the analysis' data a report may not go over: the source's path (a database source's database
// name), and the database file its connection names (a joined source's too). With the document's path.
QrReportFileRules QrContextReportFileRules(const CQr2InputResult& context, const std::string& documentPath);

class CQrDocPrintContext : public CQrPrintContext {
public:
    explicit CQrDocPrintContext(CQr2InputResult& context, const CQrDoc* doc = nullptr)
        : m_context(context), m_pDoc(doc) {}
    int GetFieldCount() const override;
    CQrField* GetFieldAt(int position) const override;
    std::string GetSourceName() const override;
    // The document's path and the source's files (QrContextReportFileRules).
    QrReportFileRules GetReportFileRules() const override;
    // The document whose path the report files' rules take (none: a document without a file).
    void SetDocument(const CQrDoc* doc) { m_pDoc = doc; }
    CQrPrintProgress* GetPrintProgress() const override { return m_pProgress; }
    std::string GetReportFontFace() const override;
    int GetReportFontSize() const override;
    bool IsPrintingFieldIndex() const override;
    QrServices* GetServices() const override;

    void LendProgress(CQrPrintProgress* progress) { m_pProgress = progress; }
    CQr2InputResult& Context() { return m_context; }

private:
    CQr2InputResult& m_context;
    const CQrDoc* m_pDoc;
    CQrPrintProgress* m_pProgress = nullptr;
};

// Lends a print box to the print context for one output and takes it back on every way out.
class CQrLentPrintBox {
public:
    CQrLentPrintBox(CQrDocPrintContext& context, CQrPrintProgress* box) : m_context(context) {
        m_context.LendProgress(box);
    }
    ~CQrLentPrintBox() { m_context.LendProgress(nullptr); }
    CQrLentPrintBox(const CQrLentPrintBox&) = delete;
    CQrLentPrintBox& operator=(const CQrLentPrintBox&) = delete;

private:
    CQrDocPrintContext& m_context;
};

// What the Overview step of the issuing answers.
enum class QrOverviewStep { Shown, Skipped, Failed };

// The print dialog's choices that File > Print offers again for as long as the program runs (every
// document's): the charts, a new page for each rule and the basic rules.
struct QrKeptPrintChoices {
    bool charts = false;
    bool newPagePerRule = false;
    bool basicRules = true;
};
QrKeptPrintChoices& QrPrintChoicesOfThisRun();

class CQrReportIssuer {
public:
    explicit CQrReportIssuer(CQrDoc& doc);
    virtual ~CQrReportIssuer();
    CQrReportIssuer(const CQrReportIssuer&) = delete;
    CQrReportIssuer& operator=(const CQrReportIssuer&) = delete;

    // After a run (afterRun set): the report windows, then, with "&Print Rule Report to:" set, the output
    // target; with afterRun clear the output target alone. A reduce request opens the rule-deletion sheet:
    // its OK serves the output target whatever the flag, its Cancel ends with "The printing was not
    // completed.". Non-zero for success.
    int IssueReportsToTargets(bool afterRun);
    // The reports of a document with results, with the current report settings: the report windows, no
    // output target (the target kind is kept). 0 when there is nothing to print.
    int PrintWithCurrentSettings();
    // The output target of the context's kind; each target reports its own failure. Non-zero.
    int ServeOutputTarget();

    // ---- the rule report ----
    // The rule report into its window (the page of the context's report range; an unset range becomes the
    // first page). Shows "The printing was not completed." itself when it fails.
    virtual int ShowRuleReport();
    // The run report through the targets under a print progress box (the same target twice when there is
    // one): 1 when written and not cancelled.
    int PrintWithProgress(CQrPrintInfo& target, CQrPrintInfo& indexTarget);
    // The run report without a progress box of its own.
    int PrintResults(CQrPrintInfo& target, CQrPrintInfo& indexTarget);

    // ---- output targets ----
    // The run report into one target with `box` lent to the writers; a cancel in the box passes as the box's
    // exception. 1 when the report was written whole.
    int PrintResultsWithBox(CQrPrintInfo& target, CQrPrintPercentModel* box);
    // Kind 2: the run report as a text file (the name asked for when empty); a new name is stored and the
    // document marked modified.
    virtual int PrintResultsToTextFile(const std::string& name);
    // Kind 3: the run report followed by its field index as one RTF file; a new name is stored likewise.
    virtual int WriteIndexToRTF(const std::string& name);
    // The run report and its field index as one RTF file at `path`, nothing stored and nothing shown: 1 when
    // written whole (a cancel in the print box or a file that cannot be written gives 0).
    // With a box, it is stepped (lent to the print context) instead of a report box of its own.
    int WriteRunReportRTF(const std::string& path, CQrPrintPercentModel* box = nullptr);
    // Kind 1 and kinds 4 and 5: served by the windows that provide them (none here: nothing is written).
    virtual int PrintResultsToPrinter() { return 0; }
    // Kinds 4 and 5: the run's rules into the results database named by the output file
    // (ReportFileToWrite; reports/database_export.cpp); a new name is stored likewise.
    virtual int ExportResultsToDatabase(int kind);
    // The report file of a file target (2 to 5): a file a loaded document names is confirmed in the
    // target's save dialog opened on it; without a file the dialog proposes the document's name with the
    // target's extension; a file the rules refuse (QrReportFileRules: the document, any document, the data)
    // is told and asked again. `cancelled` and "" when the user cancelled.
    std::string ReportFileToWrite(int target, bool& cancelled);

    // ---- the results database (reports/database_export.cpp) ----
    // The run's rules into the database `path`; 0 without results.
    int ExportResultsToAccess(const std::string& path);
    // Command 32850: asks for the database file; a chosen name becomes the output file name (the document
    // is modified) and the rules are exported into it. Refused with the stop-sign beep without results or
    // while the document is busy.
    int ExportReportToAccessFile();
    // One export on the document's export worker while this thread pumps, under the export box ("Export to
    // MS Access"); the Overview export reads `overview`. Afterwards an error text the export collected is
    // shown with the box hidden; a failure without one shows "The printing was not completed." unless the
    // user cancelled. Non-zero when the export completed.
    int ExportToAccess(QrDaoExportKind kind, const std::string& path,
                       const CQrOverviewSource* overview = nullptr);
    // The positions [first, last) of the shown deviations (deviation kinds) or of the spelling findings
    // (spelling kind) that the following exports write; last -1 runs to the end. The whole by default.
    void SetExportRange(int first, int last) {
        m_exportFirst = first;
        m_exportLast = last;
    }
    // The export box for a field count (headless: a model that shows nothing) and its hiding.
    virtual std::unique_ptr<CQrPrintPercentModel> MakeExportProgressBox(int32_t fields);
    virtual void HideExportProgressBox(CQrPrintPercentModel& /*box*/) {}
    // The table-server client of the exports (tests and benchmarks give another server program).
    void SetOutputClientFactory(QrOutputClientFactory factory) { m_outputClientFactory = std::move(factory); }

    // ---- File > Print ----
    // The print dialog of the rule report, then the chosen output target with the chosen content and range.
    // Refused with the stop-sign beep without results or when the input window's settings cannot be taken;
    // nothing while the document is busy. The target kind, heading and range are restored and the charts
    // are off afterwards on every path; the introduction and field-index choices and the file names stay.
    // The dialog offers the charts, new-page and basic-rules choices last accepted while the program runs
    // (QrKeptPrintChoices). Non-zero when the output target was served.
    int PrintReports();
    // The print dialog with the rule count (it stores the target kind and the file name in the context on
    // OK); false for Cancel. Headless: no dialog, cancelled.
    virtual bool AskPrintChoices(int /*ruleCount*/, QrPrintDialogValues& /*values*/) { return false; }

    // ---- steps that need windows ----
    virtual QrOverviewStep IssueOverview() { return QrOverviewStep::Skipped; }
    // The spelling, outstanding-rules, deviation and filtered windows: 1 when shown or not wanted.
    // The spelling window is wanted when the run has spelling findings (WriteSpellingReport).
    virtual int ShowSpellingReport();
    // The spelling report of the spelling pane's current finding into the spelling window (no window here:
    // nothing to write, 1).
    virtual int WriteSpellingReport() { return 1; }
    // The report of the spelling pane's current finding through the target under a print box; afterwards
    // the pane shows the finding. 0 without a pane, on a failed write or a cancel.
    int PrintSpellingToViews(CQrPrintInfo& target);
    // The spelling pane's current finding (null: no pane) and the pane's update once it is written.
    virtual CQrSimilarityLaw* CurrentSpellingFinding() { return nullptr; }
    virtual void ShowCurrentSpellingEntry() {}
    virtual int ShowOutstandingRules() { return 1; }
    // The deviation window at the first shown deviation, after the value or rule filter the options ask
    // for (LargeDev, CaseDev) where the summary can filter; skipped (1) when the options want a filter the
    // summary cannot apply or no deviation is shown.
    virtual int ShowDeviationReport();
    // The explanation of one deviation into the deviation window (no window here: 1).
    virtual int ShowDeviationReport(const CQrRecordSummary& /*entry*/) { return 1; }
    // The explanation of the deviation through the target under a print box; afterwards the deviation index
    // pane selects it. 0 without a shown deviation, on a failed write or a cancel.
    int PrintDeviationToViews(CQrPrintInfo& target, const CQrRecordSummary& entry);
    // The deviation index pane selects the deviation whose explanation was written (no pane here).
    virtual void SelectDeviationInPane(const CQrRecordSummary& /*entry*/) {}
    // The filtered report (step 5): the document's filtered windows closed, then, when the filtered
    // summary shows a deviation (level above 0.5), the filtered window at the first one. 1 when shown or
    // nothing to show.
    virtual int PrintSelectedSetToView();
    // The explanation of one filtered deviation into the filtered window (no window here: 1).
    virtual int PrintRulesToSelectedSetView(const CQrRecordSummary& /*entry*/) { return 1; }
    // The explanation through the target, then the filtered window's conditions pane and index pane show
    // it. 0 without a shown filtered deviation, on a failed write or a cancel.
    int PrintSelectedSetEntry(CQrPrintInfo& target, const CQrRecordSummary& entry);
    // The filtered report at its first deviation with the report range reset (first 0, last unset,
    // introduction on, charts off, field index on); "The printing was not completed." when it fails.
    // 0 without results; 1 when `show` is false.
    int ShowSelectedSetRules(bool show);
    // The conditions of the context's record filter through the target (the filtered window's top pane).
    int PrintRecordFilterConditions(CQrPrintInfo& target);
    // The filtered index pane selects the deviation, and its conditions pane is written (no window here).
    virtual void SelectSelectedSetDeviation(const CQrRecordSummary& /*entry*/) {}
    // The rule-deletion sheet of a reduce request: true for OK.
    virtual bool ShowRuleDeletionSheet() { return false; }
    // Where the rule report's panes are (null: no windows; the rule report is then not written).
    virtual CQrRichTextDocument* GetRichTextDocument() { return nullptr; }
    // The print box of a report for N items and P pages (the application's stays hidden for 3 seconds).
    virtual std::unique_ptr<CQrPrintPercentModel> MakeReportProgressBox(int32_t items, int32_t pages);
    // The rules pane takes up the newly written report.
    virtual void RulesPaneTakesReport() {}
    // After issuing: the active report window is maximized.
    virtual void MaximizeActiveWindow() {}

    CQrDoc& Document() { return m_doc; }
    CQrDocPrintContext& PrintContext() { return m_printContext; }

protected:
    int IssueSteps(bool afterRun);
    // The explanation of a deviation of `summary` through the target under a print box.
    int WriteExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry, CQrDeviationsSummary& summary);
    // "The printing was not completed."
    static void ShowNotCompleted();
    // Writes one piece (`print`) into the target between its BeginOutput and EndOutput, with a report
    // window's view finished after it; 0 when the piece, the output or a cancel in the print box ends it.
    static int PrintOnePiece(CQrPrintInfo& target, const std::function<bool()>& print);

    CQrDoc& m_doc;
    CQrRunScope m_run;
    CQrDocPrintContext m_printContext;
    QrOutputClientFactory m_outputClientFactory;
    int m_exportFirst = 0;
    int m_exportLast = -1;
};

// 2 when the summary shows a deviation (level above 0.5) of the record in the field with the value code
// (any value for 0xFFFF), else 3: how the deviation report colours the conditions of a printed rule.
int QrGetDeviationMark(const CQrDeviationsSummary& summary, uint32_t record, int field, int valueCode);

// QrGetDeviationMark for many questions about a summary that does not change meanwhile (a print of the
// deviations asks once per record number of every printed rule): the shown deviations are gathered once by
// record and field, so each answer costs a lookup instead of a pass over the summary.
class CQrDeviationMarkIndex {
public:
    explicit CQrDeviationMarkIndex(const CQrDeviationsSummary& summary);
    int Mark(uint32_t record, int field, int valueCode) const;

private:
    std::unordered_map<uint64_t, std::vector<int32_t>> m_values;  // by record and field: the value codes
};

// The report settings a print command changes, put back when it ends: output target kind (and whether it
// is an unknown one a document held), report title, first and last item.
class CQrRestorePrintSettings {
public:
    explicit CQrRestorePrintSettings(CQr2InputResult& context);
    ~CQrRestorePrintSettings();
    CQrRestorePrintSettings(const CQrRestorePrintSettings&) = delete;
    CQrRestorePrintSettings& operator=(const CQrRestorePrintSettings&) = delete;

private:
    CQr2InputResult& m_context;
    int32_t m_nTarget;
    bool m_bTargetUnknown;
    std::string m_strTitle;
    int32_t m_nFirst;
    int32_t m_nLast;
};
