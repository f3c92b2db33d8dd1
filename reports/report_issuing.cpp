/*
 * Issues the reports of a document's results to the viewer panes, the printer, a text or RTF file,
 * or a database. IssueReportsToTargets leads through IssueSteps, which after a run shows the
 * reports one after another and then lets ServeOutputTarget write to the chosen target;
 * PrintReports goes straight to that target. Rule reports pass through PrintResults, single
 * explanations and findings through PrintOnePiece, and both pair BeginOutput with EndOutput. The
 * steps share the context's report words, above all the rule range, so commands that change them
 * for one print hold a CQrRestorePrintSettings. A progress box is lent to m_printContext while
 * something prints.
 */
#include "reports/report_issuing.h"

#include <algorithm>

#include "common/message_sink.h"
#include "database/odbc/odbc_connect.h"
#include "database/oledb/oledb_init_string.h"
#include "document/doc.h"
#include "document/shown_results.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/input_result.h"
#include "laws/similarity_law.h"
#include "model/field.h"
#include "output/print_dialog_model.h"
#include "output/print_richview.h"
#include "output/print_rtffile.h"
#include "output/printprogress.h"
#include "output/printtofile.h"
#include "reports/new_results_print.h"
#include "reports/record_filter_model.h"

namespace {

// The document of an RTF file target: no panes, no deviation marks.
class NoPanes : public CQrRichTextDocument {
public:
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
};

// The field index of an RTF file after the run report: it continues the rules target's document in the same
// file and closes it. Its output and document start do nothing; its text goes to the rules target.
class IndexRtfContinuation : public CQrPrintToRulesRTFFile {
public:
    // The file target is kept by reference and must outlive this object; WriteRunReportRTF
    // therefore declares it first.
    IndexRtfContinuation(CQrPrintContext* context, CQrRichTextDocument* document,
                         CQrPrintToRulesRTFFile& file)
        : CQrPrintToRulesRTFFile(context, document, file.GetPath()), m_file(file) {}
    void BeginDocument() override {}
    // Calls the CQrPrintToRichEditView version by name, so an EndDocument of the direct base class
    // is passed over.
    void EndDocument() override { CQrPrintToRichEditView::EndDocument(); }
    void WriteText(const std::string& text) override { m_file.WriteText(text); }

private:
    CQrPrintToRulesRTFFile& m_file;
};

}  // namespace

// ---- print context
// ---------------------------------------------------------------------------------------------

int CQrDocPrintContext::GetFieldCount() const {
    return m_context.GetFieldCount();
}
CQrField* CQrDocPrintContext::GetFieldAt(int position) const {
    return m_context.GetFieldAt(position);
}
std::string CQrDocPrintContext::GetSourceName() const {
    return m_context.GetSourceName();
}
QrReportFileRules CQrDocPrintContext::GetReportFileRules() const {
    // Without a document the path is empty, and the rules know the source's files only.
    return QrContextReportFileRules(m_context, m_pDoc ? m_pDoc->GetPathName() : std::string());
}

// Starts with the document's path and the first line of the source name, then adds the database
// file that the source's definition names, as far as its type has one.
QrReportFileRules QrContextReportFileRules(const CQr2InputResult& context, const std::string& documentPath) {
    QrReportFileRules rules(documentPath, {QrFirstLineOfSourceName(context.GetSourceName())});
    const QrSourceIdentity& source = context.GetSourceIdentity();
    switch (source.type) {
        case QrSourceOdbc:
        case QrSourceOdbcVariant:
        case QrSourceAccess: {
            // The connection's attributes follow the "ODBC;" a stored definition begins with.
            const std::string& definition = source.definition;
            // "ODBC;DSN=Sales" is passed on as "DSN=Sales". The comparison minds upper and lower
            // case, and a definition shorter than the mark does not match.
            const bool marked = definition.compare(0, 5, "ODBC;") == 0;
            rules.AddSourceFile(QrConnectDatabaseFile(marked ? definition.substr(5) : definition));
            break;
        }
        case QrSourceOleDb:
            // Parsing may throw. The exception is caught here so that the rules gathered so far
            // are still returned.
            try {
                const COleDbInitString init = COleDbInitString::Parse(source.definition);
                rules.AddSourceFile(QrGetProviderFilePath(init));
                // An ODBC source read through the provider layer names its database file in the connect
                // string of its extended properties (DBQ, or a SQLite driver's Database).
                const std::string connect = init.Get("Extended Properties");
                if (!connect.empty()) rules.AddSourceFile(QrConnectDatabaseFile(connect));
            } catch (const COleDbException&) {
                // A string the provider layer refuses names no file of its own.
            }
            break;
        default:
            break;
    }
    return rules;
}
std::string CQrDocPrintContext::GetReportFontFace() const {
    return m_context.LogFont().faceName.empty() ? std::string("Arial") : m_context.LogFont().faceName;
}
int CQrDocPrintContext::GetReportFontSize() const {
    return m_context.GetPointSize() > 0 ? m_context.GetPointSize() : 100;
}
bool CQrDocPrintContext::IsPrintingFieldIndex() const {
    return m_context.ReportWords()[kWordFieldIndex] != 0;
}
QrServices* CQrDocPrintContext::GetServices() const {
    return &m_context.Services();
}

// ---- settings saver
// --------------------------------------------------------------------------------------------

CQrRestorePrintSettings::CQrRestorePrintSettings(CQr2InputResult& context)
    : m_context(context),
      m_nTarget(context.GetOutputTarget()),
      m_bTargetUnknown(context.IsOutputTargetUnknown()),
      m_strTitle(context.GetSubheading()),
      m_nFirst(context.ReportWords()[kWordFirstRule]),
      m_nLast(context.ReportWords()[kWordRuleEnd]) {}

// Runs on every way out of the scope, exceptions included. It puts back the target, its unknown
// mark, the heading and the rule range; the words for introduction, field index and charts are not
// among them.
CQrRestorePrintSettings::~CQrRestorePrintSettings() {
    m_context.SetOutputTarget(m_nTarget);
    m_context.SetOutputTargetUnknown(m_bTargetUnknown);
    m_context.SetSubheading(m_strTitle);
    m_context.ReportWords()[kWordFirstRule] = m_nFirst;
    m_context.ReportWords()[kWordRuleEnd] = m_nLast;
}

// ---- issuer
// ----------------------------------------------------------------------------------------------------

CQrReportIssuer::CQrReportIssuer(CQrDoc& doc)
    : m_doc(doc), m_run(doc.GetContext()), m_printContext(doc.GetContext(), &doc) {}

CQrReportIssuer::~CQrReportIssuer() = default;

void CQrReportIssuer::ShowNotCompleted() {
    ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
}

// A step may throw CQrReduceRulesException from any depth. The user is then offered the sheet for
// deleting rules; once that is confirmed, only the output target is served, and the reports in the
// windows are not repeated.
int CQrReportIssuer::IssueReportsToTargets(bool afterRun) {
    m_doc.GetContext().ApplyNumberFormat();
    try {
        return IssueSteps(afterRun);
    } catch (const CQrReduceRulesException&) {
        if (!ShowRuleDeletionSheet()) {
            ShowNotCompleted();
            return 0;
        }
        ServeOutputTarget();
        return 1;
    }
}

int CQrReportIssuer::IssueSteps(bool afterRun) {
    CQr2InputResult& context = m_doc.GetContext();
    // Every target lists the rules the display options choose (a new run's containers start without them).
    QrApplyRuleDisplayOptions(m_doc);
    // Outside a run, as from File > Print, no window is opened or refilled: only the chosen target
    // is written.
    if (!afterRun) return ServeOutputTarget();
    // With the rule report switched off, the Overview and the output target are left out as well,
    // while the spelling, outstanding rules, deviation and selected set steps still run.
    const bool printRuleReport = context.GetPrintRuleReport() != 0;
    if (printRuleReport) {
        ShowRuleReport();
        // No participating field skips the Overview; only a real failure (which has told the user) ends here.
        if (IssueOverview() == QrOverviewStep::Failed) return 0;
    }
    // The order here is the order in which the reports appear. A step returns 1 also when it has
    // nothing to show; the first 0 ends the run's reports with one message, and the output target
    // is then not served.
    for (int (CQrReportIssuer::*step)() :
         {&CQrReportIssuer::ShowSpellingReport, &CQrReportIssuer::ShowOutstandingRules,
          &CQrReportIssuer::ShowDeviationReport, &CQrReportIssuer::PrintSelectedSetToView}) {
        if (!(this->*step)()) {
            ShowNotCompleted();
            return 0;
        }
    }
    if (!printRuleReport) return 1;
    return ServeOutputTarget();
}

namespace {

// A report file a loaded document names is shown in its own save dialog (in its folder, under its name) for
// the user to confirm or change; the files the rules refuse are told and asked again.
class ConfirmNamedReportFile : public CQrOutputPathPrompt {
public:
    ConfirmNamedReportFile(QrServices& services, int target, const QrReportFileRules& rules)
        : m_services(services), m_target(target), m_rules(rules) {}
    bool ConfirmOutputPath(std::string& path) override {
        // Set before the dialog opens, so that ReportFileToWrite can tell a cancelled dialog from
        // a context that named no file and never asked.
        m_bAsked = true;
        path = AskNamedReportFile(m_services, m_target, m_rules, path);
        return !path.empty();
    }
    bool Asked() const { return m_bAsked; }

private:
    QrServices& m_services;
    int m_target;
    const QrReportFileRules& m_rules;
    bool m_bAsked = false;
};

}  // namespace

// Returns the file the user settles on, or an empty string when the dialog is cancelled. A name
// the rules accept is offered as it stands; an empty or refused one is replaced by the rules' own
// proposal.
std::string AskNamedReportFile(QrServices& services, int target, const QrReportFileRules& rules,
                               const std::string& named) {
    const std::string extension = CQrReportPrintDialogModel::ExtensionOfCode(target);
    auto ask = [&](const std::string& name, const std::string& path) {
        return AskReportFileOfTarget(services, target, name, path);
    };
    if (named.empty()) return QrAskReportFile(rules, extension, ask, rules.Proposal(extension), {});
    // A named file the rules refuse is told first; the dialog then proposes the document's name.
    if (const std::string refusal = rules.Refusal(named); !refusal.empty()) {
        ShowMessageText(refusal, MB_OK | MB_ICONEXCLAMATION, 0);
        return QrAskReportFile(rules, extension, ask, rules.Proposal(extension), {});
    }
    return QrAskReportFile(rules, extension, ask, {}, named);
}

std::string CQrReportIssuer::ReportFileToWrite(int target, bool& cancelled) {
    CQr2InputResult& context = m_doc.GetContext();
    const QrReportFileRules rules = m_printContext.GetReportFileRules();
    ConfirmNamedReportFile prompt(context.Services(), target, rules);
    std::string path = context.GetOutputFileForWriting(&prompt);
    // An empty path means cancelled only if the prompt was shown; otherwise no file has been named
    // yet, and the question follows below.
    cancelled = prompt.Asked() && path.empty();
    if (cancelled) return {};
    // No file named yet, or one the rules refuse (a document read from elsewhere may name any).
    if (path.empty() || !rules.Refusal(path).empty()) {
        path = AskNamedReportFile(context.Services(), target, rules, path);
        cancelled = path.empty();
    }
    return path;
}

// The return value is 1 whatever the target did: failures are told to the user where they happen
// and do not turn the run's reports into failed ones.
int CQrReportIssuer::ServeOutputTarget() {
    CQr2InputResult& context = m_doc.GetContext();
    const int target = context.GetOutputTarget();
    switch (target) {
        case QrTargetPrinter:
            PrintResultsToPrinter();
            break;
        case QrTargetText:
        case QrTargetRtf: {
            bool cancelled = false;
            const std::string path = ReportFileToWrite(target, cancelled);
            if (cancelled)
                ShowNotCompleted();
            else if (target == QrTargetText)
                PrintResultsToTextFile(path);
            else
                WriteIndexToRTF(path);
            break;
        }
        case QrTargetSqlite:
        case QrTargetDb:
            ExportResultsToDatabase(target);
            break;
        // The viewer ends up here, as its reports are already in the windows. A message appears
        // only when the document's target was marked unknown.
        default:
            if (context.IsOutputTargetUnknown())
                ShowMessageById(IDS_QR_NO_OUTPUT_TARGET, MB_OK | MB_ICONEXCLAMATION, 0);
            break;
    }
    return 1;
}

int CQrReportIssuer::PrintWithCurrentSettings() {
    // Spelling findings alone are enough to go on; with neither rules nor findings nothing is
    // shown.
    if (m_doc.GetRuleCount() == 0 &&
        (!m_doc.GetResults() || m_doc.GetResults()->GetSpellingFindings().GetSize() == 0))
        return 0;
    CQr2InputResult& context = m_doc.GetContext();
    CQrRestorePrintSettings restore(context);
    // With the viewer as target, ServeOutputTarget writes nothing at the end of the steps. The
    // document's own target comes back when `restore` goes out of scope.
    context.SetOutputTarget(QrTargetViewer);
    IssueReportsToTargets(true);
    return 1;
}

// ---- File > Print
// -----------------------------------------------------------------------------------------------------

QrKeptPrintChoices& QrPrintChoicesOfThisRun() {
    // Lives as long as the program and is shared by all documents, so the choices of one File >
    // Print are proposed again in the next.
    static QrKeptPrintChoices kept;
    return kept;
}

// Asks for the range and options, puts them into the report words and lets
// IssueReportsToTargets(false) write them. Returns 0 when the document is busy, has no usable
// results, or the user cancels.
int CQrReportIssuer::PrintReports() {
    if (m_doc.IsBusy()) return 0;
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results || !m_doc.Services().UpdateInputResult(m_doc)) {
        QrMessageBeep(MB_ICONHAND);
        return 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    CQrRestorePrintSettings restore(context);
    auto& words = context.ReportWords();
    // Charts are off again however the command ends.
    struct ChartsOff {
        // A reference to the word in the context, not a copy: the destructor clears the real
        // setting, also after an exception or a cancelled dialog.
        int32_t& charts;
        ~ChartsOff() { charts = 0; }
    } chartsOff{words[kWordCharts]};

    QrApplyRuleDisplayOptions(m_doc);
    // The index must be built before the count is taken, as the count is both the upper bound in
    // the dialog and the end of the full range.
    results->BuildRuleIndex();
    const int ruleCount = results->GetTotalIndexedRuleCount();
    QrPrintDialogValues values;
    values.to = ruleCount;
    values.heading = context.GetSubheading();
    values.introduction = words[kWordIntroduction] != 0;
    values.fieldIndex = words[kWordFieldIndex] != 0;
    QrKeptPrintChoices& kept = QrPrintChoicesOfThisRun();
    values.charts = kept.charts;
    values.newPagePerRule = kept.newPagePerRule;
    values.basicRules = kept.basicRules;
    values.chartsOffered = true;
    if (!AskPrintChoices(ruleCount, values)) return 0;
    // Remembered only after the dialog was confirmed; a cancelled one leaves the earlier choices.
    kept = {values.charts, values.newPagePerRule, values.basicRules};
    // Taken only now, so the document is not held busy while the dialog is open. If it has become
    // busy in the meantime, the command ends here.
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;

    words[kWordFirstRule] = 0;
    words[kWordRuleEnd] = -1;
    // Introduction and field index stay as chosen after the print, since `restore` does not cover
    // them; charts are cleared by chartsOff.
    words[kWordIntroduction] = values.introduction ? 1 : 0;
    words[kWordCharts] = values.charts ? 1 : 0;
    words[kWordFieldIndex] = values.fieldIndex ? 1 : 0;
    context.SetSubheading(values.heading);
    // The range is half open and counts from 0. All of 12 rules are 0 to 12; rules 3 to 7 of the
    // dialog become 2 to 7, which makes five.
    words[kWordRuleEnd] = ruleCount;
    if (values.range == 2) {
        words[kWordFirstRule] = values.from - 1;
        // Compared as unsigned, a negative `to` is larger than any rule count, so the end falls
        // back to ruleCount, as it does for a number that is too high.
        words[kWordRuleEnd] = static_cast<int32_t>(
            std::min(static_cast<uint32_t>(ruleCount), static_cast<uint32_t>(values.to)));
    }
    // Printing to the viewer would write nothing here, so the printer takes its place for this
    // command; `restore` brings the viewer back.
    if (context.GetOutputTarget() == QrTargetViewer) context.SetOutputTarget(QrTargetPrinter);
    try {
        return IssueReportsToTargets(false);
    } catch (const CQrPrintPercentDialogException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        ShowNotCompleted();
        return 0;
    }
}

// ---- the rule report
// -------------------------------------------------------------------------------------------

int CQrReportIssuer::ShowRuleReport() {
    CQrAlgorythm* results = m_doc.GetResults();
    CQrRichTextDocument* panes = GetRichTextDocument();
    if (!results || !panes) return 0;
    CQr2InputResult& context = m_doc.GetContext();
    auto& words = context.ReportWords();
    // The containers list the rules the display options choose (a document read from its file has them
    // in its context only).
    QrApplyRuleDisplayOptions(m_doc);
    // 0 and -1 together mean that no range was chosen. The range then covers the indexed rules up
    // to the display limit: 500 rules with a limit of 200 give an end of 200. A range already set
    // is left alone.
    if (words[kWordFirstRule] == 0 && words[kWordRuleEnd] == -1) {
        results->BuildRuleIndex();
        words[kWordRuleEnd] = std::min(results->GetTotalIndexedRuleCount(), words[kWordMaxDisplay]);
    }
    CQrPrintToRulesView rules(&m_printContext, panes);
    CQrPrintToIndexView index(&m_printContext, panes);
    if (!PrintWithProgress(rules, index)) {
        ShowNotCompleted();
        return 0;
    }
    return 1;
}

std::unique_ptr<CQrPrintPercentModel> CQrReportIssuer::MakeReportProgressBox(int32_t items, int32_t pages) {
    return std::make_unique<CQrPrintPercentModel>(items, pages, false);
}

// Prints under a progress box of its own. A cancel is noticed in two ways, both giving 0: as an
// exception out of the printing, or as the box's mark after the printing has returned.
int CQrReportIssuer::PrintWithProgress(CQrPrintInfo& target, CQrPrintInfo& indexTarget) {
    CQr2InputResult& context = m_doc.GetContext();
    const int32_t items = context.ReportWords()[kWordRuleEnd] - context.ReportWords()[kWordFirstRule];
    std::unique_ptr<CQrPrintPercentModel> box = MakeReportProgressBox(items, context.GetFieldCount());
    // Declared after the box and so destroyed before it: the print context's loan ends while the
    // box still exists.
    CQrLentPrintBox lent(m_printContext, box.get());
    try {
        const int printed = PrintResults(target, indexTarget);
        return printed && !(box && box->IsCancelled()) ? 1 : 0;
    } catch (const CQrPrintPercentDialogException&) {
        return 0;
    }
}

// The box remains the caller's. Passing one target twice tells PrintResults that there is no
// separate index output.
int CQrReportIssuer::PrintResultsWithBox(CQrPrintInfo& target, CQrPrintPercentModel* box) {
    CQrLentPrintBox lent(m_printContext, box);
    return PrintResults(target, target);
}

int CQrReportIssuer::PrintResults(CQrPrintInfo& target, CQrPrintInfo& indexTarget) {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results) return 0;
    // Compared by address: the same object in both places is begun and ended once only.
    const bool twoTargets = &target != &indexTarget;
    if (!target.BeginOutput()) return 0;
    // The main target is already open at this point, so it has to be ended again when the index
    // cannot begin.
    if (twoTargets && !indexTarget.BeginOutput()) {
        target.EndOutput();
        return 0;
    }
    if (!results->PrintReport(target, &indexTarget)) {
        if (twoTargets) indexTarget.EndOutput();
        target.EndOutput();
        return 0;
    }
    // Both targets are ended before either result is judged. Joining the two calls with && would
    // leave the main target open after a failed index.
    const bool indexEnded = twoTargets ? indexTarget.EndOutput() != 0 : true;
    const bool mainEnded = target.EndOutput() != 0;
    if (!indexEnded || !mainEnded) {
        QrMessageBeep(MB_ICONASTERISK);
        return 0;
    }
    if (twoTargets) {
        if (auto* rules = dynamic_cast<CQrPrintToRulesView*>(&target)) rules->FinishView();
        RulesPaneTakesReport();
    }
    return 1;
}

// ---- output targets
// --------------------------------------------------------------------------------------------

int CQrReportIssuer::PrintResultsToTextFile(const std::string& name) {
    CQrPrintToFile target(&m_printContext, name);
    if (target.IsFailed() || !PrintWithProgress(target, target)) {
        ShowNotCompleted();
        return 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    // Noted only after the file was written, and only if the path differs, so that printing to the
    // same file again does not mark the document as modified.
    if (target.GetPath() != context.GetOutputFile()) {
        context.SetOutputFile(target.GetPath());
        m_doc.SetModifiedFlag(true);
    }
    return 1;
}

int CQrReportIssuer::WriteIndexToRTF(const std::string& name) {
    std::string path = name;
    // Without a name, the CQrPrintToRTF target is created just to ask for one. A cancel there ends
    // quietly, without the message for a failed print.
    if (path.empty()) {
        try {
            CQrPrintToRTF asker(&m_printContext, nullptr, nullptr);
            path = asker.GetPath();
        } catch (const CQrPrintToRTF_EXEPT_Canceled&) {
            return 0;
        }
    }
    if (!WriteRunReportRTF(path)) {
        ShowNotCompleted();
        return 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    if (path != context.GetSecondOutputFile()) {
        context.SetSecondOutputFile(path);
        m_doc.SetModifiedFlag(true);
    }
    return 1;
}

int CQrReportIssuer::WriteRunReportRTF(const std::string& path, CQrPrintPercentModel* box) {
    // The order matters: both targets use the panes, and the index writes into `target`, so each
    // must be destroyed before what it refers to.
    NoPanes panes;
    CQrPrintToRulesRTFFile target(&m_printContext, &panes, path);
    IndexRtfContinuation index(&m_printContext, &panes, target);
    int written = 0;
    try {
        // With the caller's box, PrintResults runs directly: the cancel check and the catch for
        // CQrPrintPercentDialogException in PrintWithProgress do not apply, and that exception
        // reaches the caller.
        if (box) {
            CQrLentPrintBox lent(m_printContext, box);
            written = PrintResults(target, index);
        } else {
            written = PrintWithProgress(target, index);
        }
    } catch (const CQrPrintToRTF_EXEPT_Canceled&) {
        written = 0;
    }
    return written && !target.IsFailed() ? 1 : 0;
}

// ---- the deviation report
// --------------------------------------------------------------------------------------

int QrGetDeviationMark(const CQrDeviationsSummary& summary, uint32_t record, int field, int valueCode) {
    // Gives 2 for a record's field that is among the shown deviations, else 3. The value code
    // 0xFFFF matches whatever value the entry has.
    const int shown = summary.GetShownCount();
    for (int p = 0; p < shown; ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        // Ends the search instead of skipping the entry, which relies on the shown levels falling
        // along the index. The index class below stops in the same way and must stay in step.
        if (entry.shownLevel <= 0.5) break;
        if (entry.recordNumber == record && entry.field == field &&
            (valueCode == 0xFFFF || entry.value == valueCode))
            return 2;
    }
    return 3;
}

namespace {
uint64_t MarkKey(uint32_t record, int field) {
    // Record 5 and field 2 give 0x0000000500000002. The cast to 32 bits keeps a negative field
    // from spilling its sign into the record's half.
    return (uint64_t{record} << 32) | static_cast<uint32_t>(field);
}
}  // namespace

// Walks the summary once so that Mark can look up instead of searching. It is a snapshot: after
// the summary changes, a new index is needed.
CQrDeviationMarkIndex::CQrDeviationMarkIndex(const CQrDeviationsSummary& summary) {
    const int shown = summary.GetShownCount();
    for (int p = 0; p < shown; ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        if (entry.shownLevel <= 0.5) break;
        m_values[MarkKey(entry.recordNumber, entry.field)].push_back(entry.value);
    }
}

// Must answer as QrGetDeviationMark does for the same summary: first whether the record's field is
// listed, then whether this value is.
int CQrDeviationMarkIndex::Mark(uint32_t record, int field, int valueCode) const {
    const auto found = m_values.find(MarkKey(record, field));
    if (found == m_values.end()) return 3;
    if (valueCode == 0xFFFF) return 2;
    const std::vector<int32_t>& values = found->second;
    return std::find(values.begin(), values.end(), valueCode) != values.end() ? 2 : 3;
}

int CQrReportIssuer::ShowDeviationReport() {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results) return 1;
    CQrDeviationsSummary& summary = results->GetDeviationsSummary();
    // A filter that keeps nothing leaves nothing to show; that is not a failed report.
    if (!QrApplyDeviationFilters(m_doc)) return 1;
    // Rewinds the summary, so that FindNext starts from the beginning and not from where the user
    // last stood. No entry means nothing to show, which IssueSteps must see as 1.
    summary.navigationPosition = -1;
    const CQrRecordSummary* first = summary.FindNext(CQrDeviationsSummary::NavEntry, -1);
    if (!first) return 1;
    return ShowDeviationReport(*first);
}

int CQrReportIssuer::ShowSpellingReport() {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results || results->GetSpellingFindings().GetSize() == 0) return 1;
    return WriteSpellingReport();
}

int CQrReportIssuer::PrintSpellingToViews(CQrPrintInfo& target) {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results) return 0;
    std::unique_ptr<CQrPrintPercentModel> box = MakeReportProgressBox(1, m_doc.GetContext().GetFieldCount());
    CQrLentPrintBox lent(m_printContext, box.get());
    const int printed = PrintOnePiece(target, [&] {
        // Looked up after the output has begun. Without a current finding the piece counts as
        // failed, and PrintOnePiece still ends the output.
        CQrSimilarityLaw* finding = CurrentSpellingFinding();
        return finding && results->PrintOneRule(target, *finding);
    });
    if (!printed) return 0;
    ShowCurrentSpellingEntry();
    return 1;
}

int CQrReportIssuer::PrintDeviationToViews(CQrPrintInfo& target, const CQrRecordSummary& entry) {
    CQrAlgorythm* results = m_doc.GetResults();
    // The pane's selection moves only after the explanation was written, so it does not point to
    // an entry whose text is not there.
    if (!results || !WriteExplanation(target, entry, results->GetDeviationsSummary())) return 0;
    SelectDeviationInPane(entry);
    return 1;
}

// The caller chooses the summary: the deviation report passes the full one, the selected set the
// filtered one. The number of the entry's rules sets the length of the progress box.
int CQrReportIssuer::WriteExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry,
                                      CQrDeviationsSummary& summary) {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results || summary.GetShownCount() == 0) return 0;
    std::unique_ptr<CQrPrintPercentModel> box =
        MakeReportProgressBox(static_cast<int32_t>(entry.rules.size()), m_doc.GetContext().GetFieldCount());
    CQrLentPrintBox lent(m_printContext, box.get());
    std::string text, reason;
    if (summary.GetUnreadTexts(entry, text, reason)) {
        // A value that could not be read breaks no rule: the explanation names it and the reason.
        const CQrField* field = m_doc.GetContext().GetFieldAt(entry.field);
        // The display name is preferred, then the plain name; a field position without a field
        // gives an empty name.
        const std::string name = !field                            ? std::string()
                                 : field->GetDisplayName().empty() ? field->GetName()
                                                                   : field->GetDisplayName();
        return PrintOnePiece(target, [&] {
            target.BeginDocument();
            QrPrintUnreadValueExplanation(target, entry.recordNumber, name, text, reason);
            target.EndDocument();
            target.Flush();
            return !target.IsFailed();
        });
    }
    return PrintOnePiece(target, [&] { return results->PrintDeviationExplanation(target, entry); });
}

// Frames one print step with BeginOutput and EndOutput. When `print` returns false the output is
// still ended; a cancel that arrives as an exception gives 0.
int CQrReportIssuer::PrintOnePiece(CQrPrintInfo& target, const std::function<bool()>& print) {
    try {
        if (!target.BeginOutput()) return 0;
        if (!print()) {
            target.EndOutput();
            return 0;
        }
        if (!target.EndOutput()) {
            QrMessageBeep(MB_ICONASTERISK);
            return 0;
        }
        if (auto* rules = dynamic_cast<CQrPrintToRulesView*>(&target)) rules->FinishView();
    } catch (const CQrPrintPercentDialogException&) {
        return 0;
    }
    return 1;
}

int CQrReportIssuer::PrintSelectedSetToView() {
    // Comes before every test, so that windows of an earlier filter are gone even when the new one
    // leaves nothing to show.
    m_doc.Services().CloseSelectedSetFrames(m_doc);
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results) return 1;
    CQrDeviationsSummary& summary = results->GetFilteredSummary();
    // Only deviations above level 0.5 are shown: a filter that keeps none leaves no window to show.
    if (summary.GetSize() == 0 || summary.GetShownCount() == 0) return 1;
    summary.navigationPosition = -1;
    const CQrRecordSummary* first = summary.FindNext(CQrDeviationsSummary::NavEntry, -1);
    return first ? PrintRulesToSelectedSetView(*first) : 1;
}

int CQrReportIssuer::PrintSelectedSetEntry(CQrPrintInfo& target, const CQrRecordSummary& entry) {
    CQrAlgorythm* results = m_doc.GetResults();
    if (!results || !WriteExplanation(target, entry, results->GetFilteredSummary())) return 0;
    SelectSelectedSetDeviation(entry);
    return 1;
}

// Hiding needs no work here and counts as done. For showing, the report words are set to an
// unchosen range with introduction and field index but no charts, and they stay so afterwards.
int CQrReportIssuer::ShowSelectedSetRules(bool show) {
    if (!m_doc.GetResults()) return 0;
    if (!show) return 1;
    CQr2InputResult& context = m_doc.GetContext();
    auto& words = context.ReportWords();
    words[kWordFirstRule] = 0;
    words[kWordRuleEnd] = -1;
    words[kWordIntroduction] = 1;
    words[kWordCharts] = 0;
    words[kWordFieldIndex] = 1;
    int shown = 0;
    // This call does not pass through IssueReportsToTargets, so the exception is caught here and
    // told as a print that was not completed.
    try {
        shown = PrintSelectedSetToView();
    } catch (const CQrReduceRulesException&) {
        shown = 0;
    }
    if (!shown) ShowNotCompleted();
    return shown;
}

int CQrReportIssuer::PrintRecordFilterConditions(CQrPrintInfo& target) {
    if (!target.BeginOutput()) return 0;
    const int written = QrPrintFilterConditions(target, m_doc.GetContext().DeviationFilter());
    // Ending comes before the result is judged, so the output is closed also when the heading
    // could not be written.
    const int ended = target.EndOutput();
    return written && ended ? 1 : 0;
}
