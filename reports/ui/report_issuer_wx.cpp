/*
 * Connects the report issuing code to the application's windows, dialogs and printer.
 * CQrReportWindows hands out the text pane for each kind of report, opening its window through the
 * report host when needed, and CQrWindowReportIssuer prints into those panes or to a printer. The
 * functions and request methods at the end create an issuer for one call, so what lasts between
 * calls lives in the document and its windows. After the rule reports are issued, AfterIssuing
 * chooses the record shown and the window in front, and can schedule screenshots with a state
 * file.
 */
#include "reports/ui/report_issuer_wx.h"
#include "reports/report_issuing.h"

#include <wx/docmdi.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <fstream>

#include "document/ui/child_frame.h"
#include "document/ui/document_base.h"
#include "common/stringtable.h"
#include "common/ui/screenshots.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "output/print_printer.h"
#include "output/ui/printer_pages.h"
#include "output/ui/rules_print_dlg.h"
#include "reports/overview_model.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/record_browser_pane.h"
#include "document/ui/report_host.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/rules_print_boxes.h"
#include "reports/ui/spelling_report_frame.h"

// Callers must cope with null: it is returned when a window is not there and cannot be opened, and
// for a kind not listed here.
CQrRichTextPane* CQrReportWindows::GetReportPane(QrReportPaneKind kind) {
    // A report window's text pane, emptied for a new report; the window is opened when there is none.
    const auto freshPane = [this](auto find, auto open) -> CQrRichTextPane* {
        // The window is looked up again after opening, because the open call's result is not used;
        // if that lookup fails too, there is no pane to give.
        auto* frame = find(m_doc);
        if (!frame && QrReportHost()) {
            open(*QrReportHost());
            frame = find(m_doc);
        }
        if (!frame) return nullptr;
        frame->RecreateRulesView();
        // The pane is fetched after the view has been recreated, so that the caller does not get a
        // pointer from before.
        return frame->GetRulesPane();
    };
    CQrDocumentBase* doc = &m_doc;
    switch (kind) {
        case QrReportPaneKind::Rules:
            return freshPane([](CQrDocumentBase& d) { return QrFindRuleReportFrame(d); },
                             [doc](CQrReportHost& host) { host.OpenReportWindow(QrReportTemplate::RuleReport, doc); });
        case QrReportPaneKind::Index: {
            // Unlike the others, this neither opens the window nor empties the pane. The index
            // exists beside the rule report, so Rules has to be asked for first.
            CQrResultsSplitFrame* frame = QrFindRuleReportFrame(m_doc);
            return frame ? frame->GetIndexPane() : nullptr;
        }
        case QrReportPaneKind::NewRules:
            return freshPane([](CQrDocumentBase& d) { return QrFindDeviationFrame(d); },
                             [doc](CQrReportHost& host) { host.OpenReportWindow(QrReportTemplate::DeviationReport, doc); });
        case QrReportPaneKind::SelectedSet:
            return freshPane([](CQrDocumentBase& d) { return QrFindSelectedSetFrame(d); },
                             [doc](CQrReportHost& host) { host.OpenReportWindow(QrReportTemplate::FilteredDeviationReport, doc); });
        case QrReportPaneKind::Similarity:
            return freshPane([](CQrDocumentBase& d) { return QrFindSpellingFrame(d); },
                             [doc](CQrReportHost& host) { host.OpenReportWindow(QrReportTemplate::SpellingReport, doc); });
        default:
            return nullptr;
    }
}

// Without results the answer is 3, which lies outside the marks 0, 1 and 2 that have icons.
// Otherwise the deviations summary is searched, and the cast is there because the results are held
// as const.
int CQrReportWindows::GetDeviationMark(uint32_t record, int field, int valueCode) {
    const CQrAlgorythm* results = m_doc.Core().GetResults();
    if (!results) return 3;
    return QrGetDeviationMark(const_cast<CQrAlgorythm*>(results)->GetDeviationsSummary(), record, field,
                              valueCode);
}

CQrWindowReportIssuer::CQrWindowReportIssuer(CQrDocumentBase& doc)
    : CQrReportIssuer(doc.Core()), m_wxDoc(doc), m_windows(doc) {}

std::unique_ptr<CQrPrintPercentModel> CQrWindowReportIssuer::MakeReportProgressBox(int32_t items,
                                                                                   int32_t pages) {
    // The flag is on only while PrintResultsToPrinter prints, so the same call gives the printer's
    // box then and the ordinary one at other times.
    return QrMakeReportProgressBox(items, pages, m_bPrinterBox);
}

QrOverviewStep CQrWindowReportIssuer::IssueOverview() {
    return QrIssueOverview(m_wxDoc);
}

// Must be called before the target is printed to, since it sets the two options on the target
// itself.
void CQrWindowReportIssuer::SetDeviationChoices(CQrPrintToNewRulesView& target,
                                                const CQrNewIndexPane* pane) const {
    // The index pane's "significant only" and "case limit" choices, else the document's options.
    if (pane) {
        target.m_nOptions1 = pane->IsSignificantOnly() ? 1 : 0;
        target.m_nOptions2 = pane->IsCaseLimitOnly() ? 1 : 0;
    } else {
        const CQrOptionInfo& options = m_doc.GetContext().RuleOptions();
        target.m_nOptions1 = options.m_bLargeDev ? 1 : 0;
        target.m_nOptions2 = options.m_bCaseDev ? 1 : 0;
    }
}

int CQrWindowReportIssuer::ShowDeviationReport(const CQrRecordSummary& entry) {
    CQrPrintToNewRulesView target(&m_printContext, &m_windows);
    // This lookup does not open a window. For the first deviation shown there may be none yet, and
    // the document's options then apply; later calls follow the choices in the pane.
    const CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(m_wxDoc);
    SetDeviationChoices(target, frame ? frame->GetNewIndexPane() : nullptr);
    return PrintDeviationToViews(target, entry);
}

void CQrWindowReportIssuer::SelectDeviationInPane(const CQrRecordSummary& entry) {
    const CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(m_wxDoc);
    // Without a deviation window or its index pane there is nothing to mark, and the call does
    // nothing.
    if (CQrNewIndexPane* pane = frame ? frame->GetNewIndexPane() : nullptr) pane->SelectDeviation(&entry);
}

namespace {

// A rich-text target over one given pane (the filtered window's conditions heading).
class CQrPrintToGivenPane : public CQrPrintToRichEditView {
public:
    CQrPrintToGivenPane(CQrPrintContext* context, CQrRichTextDocument* document, CQrRichTextPane* pane)
        : CQrPrintToRichEditView(context, document), m_pane(pane) {}
    // Returns the pane given at construction, so printing does not go through GetReportPane, which
    // would empty the window's main pane. The pane is not owned and must outlive the target.
    CQrRichTextPane* GetTargetView() override { return m_pane; }

private:
    CQrRichTextPane* m_pane;
};

}  // namespace

int CQrWindowReportIssuer::PrintRulesToSelectedSetView(const CQrRecordSummary& entry) {
    CQrPrintToSelectedSetView target(&m_printContext, &m_windows);
    const CQrSelectedSetSplitFrame* frame = QrFindSelectedSetFrame(m_wxDoc);
    // The choices come from the filtered window's own index pane, which may differ from those in
    // the deviation window.
    SetDeviationChoices(target, frame ? frame->GetNewIndexPane() : nullptr);
    return PrintSelectedSetEntry(target, entry);
}

void CQrWindowReportIssuer::SelectSelectedSetDeviation(const CQrRecordSummary& entry) {
    CQrSelectedSetSplitFrame* frame = QrFindSelectedSetFrame(m_wxDoc);
    if (!frame) return;
    // The conditions heading and the index selection are independent: if one pane is missing, the
    // other is still updated.
    if (CQrRulesPane* conditions = frame->GetConditionsPane()) {
        CQrPrintToGivenPane target(&m_printContext, &m_windows, conditions);
        PrintRecordFilterConditions(target);
    }
    if (CQrNewIndexPane* pane = frame->GetNewIndexPane()) pane->SelectDeviation(&entry);
}

int CQrWindowReportIssuer::WriteSpellingReport() {
    CQrPrintToSimilarityView target(&m_printContext, &m_windows);
    return PrintSpellingToViews(target);
}

CQrSimilarityLaw* CQrWindowReportIssuer::CurrentSpellingFinding() {
    CQrSimilarityResultsSplitFrame* frame = QrFindSpellingFrame(m_wxDoc);
    CQrSimilarityIndexPane* pane = frame ? frame->GetSimilarityPane() : nullptr;
    // Null without a spelling window or its pane; otherwise whatever the pane holds as current.
    return pane ? pane->CurrentLaw() : nullptr;
}

void CQrWindowReportIssuer::ShowCurrentSpellingEntry() {
    CQrSimilarityResultsSplitFrame* frame = QrFindSpellingFrame(m_wxDoc);
    if (CQrSimilarityIndexPane* pane = frame ? frame->GetSimilarityPane() : nullptr) pane->ShowCurrentEntry();
}

// The values go both ways: they set what the dialog shows at first and take the user's choices on
// OK. On cancel they stay as they were and false is returned.
bool CQrWindowReportIssuer::AskPrintChoices(int ruleCount, QrPrintDialogValues& values) {
    CQr2InputResult& context = Document().GetContext();
    CQrRulesPrintDlg dialog(QrReportMainFrame(), &context, m_wxDoc.GetFilename().utf8_string(), ruleCount,
                            values.heading, QrActiveReportName());
    dialog.SetReportFileRules(QrContextReportFileRules(context, Document().GetPathName()));
    QrPrintDialogValues& shown = dialog.Model().Values();
    shown.introduction = values.introduction;
    shown.fieldIndex = values.fieldIndex;
    shown.newPagePerRule = values.newPagePerRule;
    shown.basicRules = values.basicRules;
    // The assignments above change only the dialog's model; this brings them into the controls, so
    // it has to follow them.
    dialog.TransferDataToWindow();
    if (values.chartsOffered) dialog.OfferCharts(values.charts);
    if (dialog.ShowModal() != wxID_OK) return false;
    values = dialog.Values();
    return true;
}

// Returns 1 when something was printed, and 0 when there is no usable printer target, the user
// cancelled or nothing came out.
int CQrWindowReportIssuer::PrintResultsToPrinter() {
    std::unique_ptr<CQrPrintToPrinter> target = QrMakePrinterTarget(&PrintContext(), QrReportMainFrame());
    if (!target || target->IsFailed()) return 0;
    m_bPrinterBox = true;
    int printed = 0;
    try {
        // The flag must be cleared on both ways out. If an exception left it set, later reports on
        // screen would get the printer's progress box.
        printed = PrintWithProgress(*target, *target);
    } catch (...) {
        m_bPrinterBox = false;
        throw;
    }
    m_bPrinterBox = false;
    // Cancelling is checked before the result, so a user who cancelled does not also get the "not
    // completed" message.
    if (target->IsDialogCancelled()) return 0;
    if (!printed) {
        ShowNotCompleted();
        return 0;
    }
    return 1;
}

// Only one window is maximized per call: the active child if there is one, even if it already is,
// and the main window only when no child is active.
void CQrWindowReportIssuer::MaximizeActiveWindow() {
    wxMDIParentFrame* main = QrReportMainFrame();
    if (!main) return;
    if (wxMDIChildFrame* child = main->GetActiveChild()) {
        if (!child->IsMaximized()) child->Maximize(true);
    } else if (!main->IsMaximized()) {
        main->Maximize(true);
    }
}

namespace {

// The browser shows the first record listed by a deviation list of the page, and the pane marks its group.
void ShowFirstListedRecord(CQrResultsSplitFrame& frame) {
    CQrRulesPane* pane = frame.GetRulesPane();
    if (!pane || !frame.GetBrowserPane()) return;
    ReportText& text = pane->GetReportText();
    RulesPaneModel& model = pane->Model();
    const long label =
        text.FindText(QrLoadString(IDS_QR_DEVIATIONS_LABEL), 0, text.GetLength(), false, false);
    // Without the label the page has no deviation list, and the caret has not been moved yet, so
    // nothing needs restoring.
    if (label < 0) return;
    for (size_t pos = static_cast<size_t>(label); pos < text.GetLength(); ++pos) {
        const char c = text.GetText()[pos];
        const QrTextAttr attr = text.GetAttrAt(pos);
        // A record number is recognised by its style as well as its digits: a plain 3 after the
        // label is passed over, while a bold italic 47 stops the scan at its 4. No number starts
        // with 0, so that digit is left out.
        if (c < '1' || c > '9' || !attr.bold || !attr.italic) continue;
        // The model's lookups work from the caret, so it is put on the number before they are
        // called.
        text.SetSel(static_cast<long>(pos), static_cast<long>(pos));
        text.SelectNumberAtCaret();
        const long record = model.GetRecordNumberAtCaret();
        // A number that gives no valid record ends the search; later numbers are not tried.
        if (record <= 0) break;
        const CQrRuleOutputInfo* entry = model.GetEntryAtCaret();
        frame.GetBrowserPane()->ShowRecordOfRule(record, entry ? entry->rule : nullptr);
        model.HighlightDeviationGroup(static_cast<uint32_t>(record));
        break;
    }
    // Back to the top of the page, whether or not a record was found, so the report opens at its
    // beginning.
    text.SetSel(0, 0);
}

// When the environment asks for a screenshot ($QR_SCREENSHOT_DIR): the main window's picture as
// rule_report.png and the rule report's state as rule_report_state.txt beside it; with
// $QR_EXIT_AFTER_SCREENSHOT set the program then ends.
void WriteRequestedState(CQrDocumentBase& doc) {
    const std::string folder = QrRequestedScreenshotFolder();
    if (folder.empty() || !QrReportHost()) return;
    CQrResultsSplitFrame* frame = QrFindRuleReportFrame(doc);
    // These starting values are written as they are when the window or pane is missing: counts of
    // 0 and a record of -1.
    int entries = 0, lists = 0, lines = 0, indexLines = 0;
    long record = -1;
    if (frame && frame->GetRulesPane()) {
        const ReportText& text = frame->GetRulesPane()->GetReportText();
        const RulesPaneModel& model = frame->GetRulesPane()->Model();
        entries = model.Entries().GetSize();
        lines = text.LineCount();
        const std::string label = QrLoadString(IDS_QR_DEVIATIONS_LABEL);
        // Counts the deviation lists by their label; each search starts one character after the
        // last hit, so the loop moves on and ends at npos.
        for (size_t at = text.GetText().find(label); at != std::string::npos;
             at = text.GetText().find(label, at + 1))
            ++lists;
        if (frame->GetIndexPane()) indexLines = frame->GetIndexPane()->GetReportText().LineCount();
        if (frame->GetBrowserPane()) record = frame->GetBrowserPane()->GetShownRecord();
    }
    // Let the window system draw the windows before the picture is taken.
    QrYieldForDrawing();
    wxMDIParentFrame* main = QrReportMainFrame();
    // Taken before the pictures, because each of them activates its window and would change the
    // answer.
    const bool active = frame && main && main->GetActiveChild() == frame;
    QrReportHost()->TakeReportScreenshot("rule_report", nullptr);
    // A window's picture is what the screen shows of it: each report window is brought to the front for
    // its own, and the window that was in front goes back there afterwards.
    wxMDIChildFrame* front = main ? main->GetActiveChild() : nullptr;
    auto picture = [](const std::string& name, wxMDIChildFrame* window) {
        window->Activate();
        QrYieldForDrawing();
        QrReportHost()->TakeReportScreenshot(name, window);
    };
    if (frame) picture("rule_report_window", frame);
    CQrNewResultsSplitFrame* deviations = QrFindDeviationFrame(doc);
    long deviationRecord = -1;
    if (deviations && deviations->GetBrowserPane())
        deviationRecord = deviations->GetBrowserPane()->GetShownRecord();
    if (deviations) picture("deviation_report_window", deviations);
    // If front is set, main is too, since front was read from it. The call is skipped when that
    // window is already active again.
    if (front && front != main->GetActiveChild()) front->Activate();
    std::ofstream state(folder + "/rule_report_state.txt");
    state << "window=" << (frame ? 1 : 0) << "\nactive=" << (active ? 1 : 0)
          << "\nshown=" << (frame && frame->IsShownOnScreen() ? 1 : 0) << "\nrules=" << entries
          << "\nlines=" << lines << "\ndeviation_lists=" << lists << "\nindex_lines=" << indexLines
          << "\nbrowser_record=" << record << "\ndeviation_window=" << (deviations ? 1 : 0)
          << "\ndeviation_record=" << deviationRecord << "\n";
    // Closed before the program may end below, so that the state file is complete by then.
    state.close();
    CQrReportHost* host = QrReportHost();
    // The variable only has to exist; its value is not read. Close(true) does not let the window
    // refuse.
    if (host && wxGetEnv("QR_EXIT_AFTER_SCREENSHOT", nullptr) && host->ReportTopWindow())
        host->ReportTopWindow()->Close(true);
}

// The order of the two Activate calls decides which window ends in front: the rule report first,
// then the deviation window over it if there is one.
void AfterIssuing(CQrDocumentBase& doc) {
    if (CQrResultsSplitFrame* frame = QrFindRuleReportFrame(doc)) {
        ShowFirstListedRecord(*frame);
        frame->Activate();
    }
    // The deviation window, issued last, stays in front at the highest level of unlikelihood.
    if (CQrNewResultsSplitFrame* deviations = QrFindDeviationFrame(doc)) deviations->Activate();
    // (A program without the application's host, such as a test program, takes no pictures.)
    CQrReportHost* host = QrReportHost();
    if (host && !QrRequestedScreenshotFolder().empty()) {
        // Once the program's event loop runs, so that the windows are laid out and drawn.
        wxWeakRef<CQrDocumentBase> weak(&doc);
        host->CallWhenMainLoopRuns(
            [weak] {
                // The document may be closed while the call waits; the weak reference is then null
                // and nothing is written.
                if (weak) WriteRequestedState(*weak);
            },
            kQrScreenshotSettleMs);
    }
}

}  // namespace

int QrIssueReports(CQrDocumentBase& doc, bool afterRun) {
    CQrWindowReportIssuer issuer(doc);
    const int result = issuer.IssueReportsToTargets(afterRun);
    // The window is maximized whatever the result, and before AfterIssuing, which may bring
    // another window to the front.
    issuer.MaximizeActiveWindow();
    AfterIssuing(doc);
    return result;
}

int QrPrintReports(CQrDocumentBase& doc) {
    // Printing leaves the report windows as they are: none is maximized or activated here.
    CQrWindowReportIssuer issuer(doc);
    return issuer.PrintReports();
}

// Each request uses an issuer of its own, which ends with the call; nothing is carried from one
// request to the next inside it.
void CQrWindowReportRequests::ShowRuleReport() {
    CQrWindowReportIssuer issuer(m_doc);
    issuer.ShowRuleReport();
}

int CQrWindowReportRequests::ShowDeviationReport(const CQrRecordSummary& entry) {
    CQrWindowReportIssuer issuer(m_doc);
    return issuer.ShowDeviationReport(entry);
}

int CQrWindowReportRequests::ShowSelectedSetDeviation(const CQrRecordSummary& entry) {
    CQrWindowReportIssuer issuer(m_doc);
    return issuer.PrintRulesToSelectedSetView(entry);
}

int CQrWindowReportRequests::WriteSpellingReport() {
    CQrWindowReportIssuer issuer(m_doc);
    return issuer.WriteSpellingReport();
}

// If the rule report is already open it only comes to the front, and nothing is issued again.
// Otherwise the reports are printed with the current settings. Maximizing depends on success, but
// AfterIssuing runs either way and checks for missing windows itself.
void QrShowReportsAfterRun(CQrDocumentBase& doc) {
    if (CQrResultsSplitFrame* frame = QrFindRuleReportFrame(doc)) {
        frame->Activate();
        return;
    }
    CQrWindowReportIssuer issuer(doc);
    if (issuer.PrintWithCurrentSettings()) issuer.MaximizeActiveWindow();
    AfterIssuing(doc);
}

bool CQrWindowReportIssuer::ShowRuleDeletionSheet() {
    return QrShowRuleDeletionSheet(m_wxDoc, true);
}
