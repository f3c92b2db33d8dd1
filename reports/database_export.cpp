// The document's side of the results database export: kinds 4 and 5 of the output target, command 32850
// and the exports of the report windows, each run on the export worker under the export box.
#include <memory>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/thread.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "output/printprogress.h"
#include "output/printtofile.h"
#include "reports/dao_document_source.h"
#include "reports/report_issuing.h"

namespace {

constexpr uint32_t IDS_QR_EXPORT_CAPTION = 47916;  // "Export to SQLite database"

}  // namespace

int CQrReportIssuer::ExportResultsToDatabase(int kind) {
    // The server creates the database file itself, so kinds 4 and 5 export alike.
    bool cancelled = false;
    const std::string path = ReportFileToWrite(kind, cancelled);
    if (path.empty()) {
        ShowNotCompleted();
        return 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    if (path != context.GetOutputFile()) {
        context.SetOutputFile(path);
        m_doc.SetModifiedFlag(true);
    }
    return ExportResultsToAccess(path);
}

int CQrReportIssuer::ExportResultsToAccess(const std::string& path) {
    if (!m_doc.GetResults()) return 0;
    return ExportToAccess(QrDaoExportKind::Rules, path);
}

int CQrReportIssuer::ExportReportToAccessFile() {
    if (!m_doc.GetResults() || m_doc.IsBusy()) {
        QrMessageBeep(MB_ICONHAND);
        return 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    const std::string current = context.GetOutputFile();
    const QrReportFileRules rules = m_printContext.GetReportFileRules();
    const std::string path = QrAskReportFile(
        rules, "sqlite",
        [&](const std::string& name, const std::string& start) {
            return AskAccessFileName(context.Services(), name, start);
        },
        current.empty() ? rules.Proposal("sqlite") : current, current);
    if (path.empty()) return 0;
    m_doc.SetModifiedFlag();
    context.SetOutputFile(path);
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    return ExportResultsToAccess(path);
}

std::unique_ptr<CQrPrintPercentModel> CQrReportIssuer::MakeExportProgressBox(int32_t fields) {
    auto box = std::make_unique<CQrPrintPercentModel>(100, fields, true);
    box->SetStepText(QrLoadString(IDS_QR_EXPORT_CAPTION), true);
    return box;
}

int CQrReportIssuer::ExportToAccess(QrDaoExportKind kind, const std::string& path,
                                    const CQrOverviewSource* overview) {
    CQr2InputResult& context = m_doc.GetContext();
    CQrDocDaoSource source(context, m_doc.GetResults(), m_printContext, overview);
    if (kind == QrDaoExportKind::Spelling)
        source.SetSpellingRange(m_exportFirst, m_exportLast);
    else if (kind == QrDaoExportKind::Deviations || kind == QrDaoExportKind::SelectedDeviations)
        source.SetDeviationRange(m_exportFirst, m_exportLast);
    std::unique_ptr<CQrPrintPercentModel> box = MakeExportProgressBox(context.GetFieldCount());
    const QrOutputClientFactory factory =
        m_outputClientFactory ? m_outputClientFactory : QrTabrixOutputClientFactory();
    // The worker reads the analysis and steps the box's model only; this thread pumps meanwhile, so the
    // box repaints and its Cancel works.
    std::string error;
    bool done = false;
    {
        COrvThread worker([&]() -> uint32_t {
            done = QrRunDaoExport(kind, source, path, box.get(), factory, error);
            return done ? 1u : 0u;
        });
        done = worker.m_exitCode != 0;
    }
    const bool cancelled = box->IsCancelled();
    if (!error.empty()) {
        HideExportProgressBox(*box);
        box.reset();
        ShowMessageText(error, MB_OK | MB_ICONEXCLAMATION, 0);
    } else if (!done && !cancelled) {
        HideExportProgressBox(*box);
        box.reset();
        ShowNotCompleted();
    }
    return done ? 1 : 0;
}
