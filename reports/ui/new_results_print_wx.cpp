#include "reports/ui/new_results_print_wx.h"

#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/listbox.h>
#include <wx/mdi.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>

#include "document/doc.h"
#include "input/output_target.h"
#include "reports/new_results_lists.h"
#include "reports/new_results_print.h"
#include "reports/report_issuing.h"
#include "document/ui/document_base.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/thread.h"
#include "database/odbc/odbc_dsn.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "engine/spelling_findings.h"
#include "input/input_result.h"
#include "output/odbc_export.h"
#include "output/print_dialog_model.h"
#include "output/print_printer.h"
#include "output/printprogress.h"
#include "output/printtofile.h"
#include "output/ui/export_percent_dlg.h"
#include "output/ui/new_results_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "document/ui/report_host.h"
#include "reports/ui/rules_print_boxes.h"

namespace {

// Help topics of the dialog for the filtered and the spelling report.
constexpr int kFilteredPrintHelp = 3046;
constexpr int kSpellingPrintHelp = 3045;

wxWindow* g_openDialog = nullptr;

void ShowNotCompleted(const std::string& error) {
    if (error.empty())
        ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
    else
        QrMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

// What an RTF file of the deviations asks of the document: the marks of the run's deviation summary (it
// writes into no window). The summary stays as it is while the document is busy printing, so its marks
// are gathered once, at the first question.
class CQrRunDeviationMarks : public CQrRichTextDocument {
public:
    explicit CQrRunDeviationMarks(CQrDoc& doc) : m_doc(doc) {}
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
    int GetDeviationMark(uint32_t record, int field, int valueCode) override {
        if (!m_index) {
            CQrAlgorythm* results = m_doc.GetResults();
            if (!results) return 3;
            m_index = std::make_unique<CQrDeviationMarkIndex>(results->GetDeviationsSummary());
        }
        return m_index->Mark(record, field, valueCode);
    }

private:
    CQrDoc& m_doc;
    std::unique_ptr<CQrDeviationMarkIndex> m_index;
};

// The pages of the printer, text and RTF destinations. 1 when written (or cancelled: the printer's dialog,
// or the user in the print box), 0 when not, -1 when not and the reason was shown. A text or RTF file is
// written whole under a partial name and takes its name only once complete, so a cancel or a failure
// leaves an earlier file of that name as it was.
int PrintPages(CQrDocumentBase& doc, QrDeviationFrameKind kind, int code, const std::string& path,
               CQrNewResultsSource& source, const std::vector<int>& order, const QrNewResultsPrintJob& job) {
    CQrDoc& core = doc.Core();
    CQrAlgorythm* results = core.GetResults();
    CQrDocPrintContext context(core.GetContext(), &core);
    CQrRunDeviationMarks windows(core);
    std::unique_ptr<CQrPrintInfo> target;
    CQrPrintToPrinter* printer = nullptr;
    std::function<bool()> complete;
    if (code == QrTargetPrinter) {
        std::unique_ptr<CQrPrintToPrinter> made = QrMakePrinterTarget(&context, QrReportMainFrame());
        printer = made.get();
        target = std::move(made);
    } else if (code == QrTargetText) {
        auto text = std::make_unique<CQrPrintToFile>(&context, path);
        text->WriteWholeFile();
        complete = [file = text.get()] { return file->CompleteFile(); };
        target = std::move(text);
    } else {
        auto rtf = std::make_unique<CQrNewResultsToRTF>(&context, &windows, path);
        rtf->WriteWholeFile();
        complete = [file = rtf.get()] { return file->CompleteFile(); };
        if (kind != QrDeviationFrameKind::Spelling) {
            CQrDeviationsSummary& summary = kind == QrDeviationFrameKind::Filtered
                                                ? results->GetFilteredSummary()
                                                : results->GetDeviationsSummary();
            rtf->m_nMark1 = summary.IsValueFilterApplied() ? 1 : 0;
            rtf->m_nMark2 = summary.IsRuleFilterApplied() ? 1 : 0;
        }
        target = std::move(rtf);
    }
    if (!target || target->IsFailed()) return 0;

    const int items = std::max(job.end - job.start, 1);
    // The document's number, date and regional settings hold on this thread while the pages are written.
    CQrRunScope run(core.GetContext());
    std::unique_ptr<CQrPrintPercentModel> box =
        QrMakeReportProgressBox(items, std::max(source.GetFieldCount(), 1), false);
    context.LendProgress(box.get());
    int printed = 0;
    try {
        if (kind == QrDeviationFrameKind::Spelling) {
            printed = QrPrintSpellingDeviations(*target, source, results->GetSpellingFindings(), job);
        } else {
            const CQrDeviationsSummary& summary = kind == QrDeviationFrameKind::Filtered
                                                      ? results->GetFilteredSummary()
                                                      : results->GetDeviationsSummary();
            box->SetStepText(QrLoadString(IDS_QR_PRINTING_UP_TO) + std::to_string(items) + " deviations",
                             false);
            printed = QrPrintDeviations(*target, source, summary, order, job, box.get());
        }
    } catch (const CQrReduceRulesException&) {
        // The print box offers to reduce the rules; a list of deviations has none to reduce, so the
        // choice ends this print as a cancel does.
        box->SetCancelled();
    } catch (...) {
        context.LendProgress(nullptr);
        throw;
    }
    context.LendProgress(nullptr);
    if (printer && printer->IsDialogCancelled()) return 1;
    if (box->IsCancelled()) return 1;
    if (printed && complete && !complete()) return -1;
    return printed;
}

}  // namespace

// The user's and the system's data sources in a choice box.
std::string QrChooseOdbcDataSource() {
    CQrDataSourceAdmin admin;
    std::vector<QrDataSourceName> sources = admin.ListUserSources();
    for (QrDataSourceName& source : admin.ListSystemSources()) sources.push_back(std::move(source));
    wxArrayString names;
    for (const QrDataSourceName& source : sources) names.Add(wxString::FromUTF8(source.name));
    if (names.empty()) return {};
    // A box of our own: the toolkit's choice box gives its list, before its first layout, less room than
    // the list's scroll bar needs (GTK complains of a negative size each time it opens).
    wxDialog dialog(QrReportMainFrame(), wxID_ANY, "Data Sources");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, "Select Data Source"), 0, wxALL, dialog.FromDIP(10));
    auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, dialog.FromDIP(wxSize(260, 150)), names,
                               wxLB_SINGLE | wxLB_NEEDED_SB);
    list->SetSelection(0);
    list->Bind(wxEVT_LISTBOX_DCLICK, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_OK); });
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, dialog.FromDIP(10));
    if (wxSizer* buttons = dialog.CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        sizer->Add(buttons, 0, wxEXPAND | wxALL, dialog.FromDIP(10));
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK || list->GetSelection() == wxNOT_FOUND) return {};
    return "DSN=" + list->GetStringSelection().utf8_string();
}

namespace {

// A list written on a worker under the export box ("Writing File" with Cancel); this thread pumps the
// box's events meanwhile. The data source of a database list is chosen before.
bool WriteListUnderBox(CQrNewResultsSource& source, const CQrDeviationsSummary& summary,
                       const std::vector<int>& order, QrListJob& list,
                       const CSimilarQualValuesSummary* spelling, std::string& error) {
    CQrExptPercentDialog box(QrReportMainFrame());
    list.progress = &box;
    bool ok = false;
    {
        COrvThread worker([&]() -> uint32_t {
            ok = spelling ? QrWriteSpellingList(source, *spelling, list, error)
                          : QrWriteDeviationList(source, summary, order, list, error);
            return ok ? 1u : 0u;
        });
    }
    list.progress = nullptr;
    list.cancelled = box.IsCancelled();
    return ok;
}

}  // namespace

wxWindow* QrOpenNewResultsPrintDialog() {
    return g_openDialog;
}

int QrPrintNewResults(CQrDocumentBase& doc, QrDeviationFrameKind kind, const QrNewResultsPrintPlace& place) {
    CQrDoc& core = doc.Core();
    if (core.IsBusy()) return 0;
    CQrAlgorythm* results = core.GetResults();
    if (!results) return 0;
    const bool spelling = kind == QrDeviationFrameKind::Spelling;
    CQrDeviationsSummary& summary = kind == QrDeviationFrameKind::Filtered ? results->GetFilteredSummary()
                                                                           : results->GetDeviationsSummary();
    const int count = spelling ? results->GetSpellingFindings().GetSize() : summary.GetShownCount();
    if (count <= 0) return 0;

    CQr2InputResult& context = core.GetContext();
    CQrNewResultsPrintDlg dialog(QrReportMainFrame(), doc.GetFilename().utf8_string(), count,
                                 context.GetSubheading(), QrActiveReportName(), spelling ? -1 : 0,
                                 spelling                                 ? kSpellingPrintHelp
                                 : kind == QrDeviationFrameKind::Filtered ? kFilteredPrintHelp
                                                                          : 3040);
    dialog.SetServices(core.GetServices());
    dialog.SetReportFileRules(QrContextReportFileRules(context, core.GetPathName()));
    g_openDialog = &dialog;
    const int answer = dialog.ShowModal();
    g_openDialog = nullptr;
    if (answer != wxID_OK) return 1;
    const QrPrintDialogValues values = dialog.Values();
    const int code = values.targetCode > 0 ? values.targetCode : QrTargetPrinter;

    CQrBusyScope busy(core);
    const int current = spelling ? place.currentPosition : std::max(summary.navigationPosition, 0);
    int start = 0, end = 0;
    if (!QrNewResultsRange(values.range, current, values.from, values.to, count, start, end)) {
        ShowMessageById(IDS_QR_NOTHING_TO_PRINT, MB_OK | MB_ICONINFORMATION, 0);
        return 0;
    }

    CQrRunNewResultsSource source(results, context);
    std::vector<int> order;
    if (!spelling) {
        QrDeviationSort sort = QrDeviationSort::Level;
        if (values.range == 1 && dialog.GetSortChoice() == 0) sort = QrDeviationSort::FieldName;
        if (values.range == 1 && dialog.GetSortChoice() == 1) sort = QrDeviationSort::RecordNumber;
        order = QrSortDeviationIndex(summary, count, sort, source);
    }

    QrNewResultsPrintJob job;
    job.start = start;
    job.end = end;
    job.newPage = values.newPagePerRule;
    job.printRules = values.basicRules;
    job.heading = values.heading;
    job.currentOnly = values.range == 0;
    job.browserRecord = place.browserRecord > 0 ? static_cast<uint32_t>(place.browserRecord) : 0;

    std::string error;
    bool ok = false;
    try {
        if (code <= QrTargetRtf) {
            const int printed = PrintPages(doc, kind, code, values.fileName, source, order, job);
            if (printed < 0) return 0;
            ok = printed != 0;
        } else if (code <= QrTargetDb) {
            // The results database: the export runs on its worker under its own box and shows its own
            // messages (the table server's text, or that it was not completed).
            return spelling ? doc.ReportRequests().ExportSpelling(values.fileName, start, end)
                            : doc.ReportRequests().ExportDeviations(
                                  values.fileName, kind == QrDeviationFrameKind::Filtered, start, end);
        } else {
            QrListJob list;
            list.first = start;
            list.last = end;
            if (code == QrTargetOdbcTable) {
                // A table of a data source the user picks now.
                list.path = "QR.mdb";
            } else {
                list.path = values.fileName;
                // The comma list is told by its ".csv" ending, the tab list by any other text ending.
                if ((code == QrTargetTabList || code == QrTargetCommaList) &&
                    QrListKindOfPath(list.path) != QrListKind::Text)
                    list.path.clear();
            }
            if (QrListKindOfPath(list.path) == QrListKind::Database) {
                list.connect = QrChooseOdbcExportSource(doc.Core().GetServices());
                if (list.connect.empty()) return 0;
            }
            int flattened = 0;
            list.flattenedValues = &flattened;
            ok = WriteListUnderBox(source, summary, order, list,
                                   spelling ? &results->GetSpellingFindings() : nullptr, error);
            if (!ok && error.empty() && list.cancelled) return 0;
            if (ok && flattened > 0) QrMessageBox(QrListFlattenedText(flattened), MB_OK | MB_ICONINFORMATION);
        }
    } catch (const CQrPrintPercentDialogException&) {
        return 1;
    }
    if (!ok) {
        ShowNotCompleted(error);
        return 0;
    }
    return 1;
}
