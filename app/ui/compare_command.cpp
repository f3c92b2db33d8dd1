/*
 * Connects the rule comparison to the documents open in the application. The comparison deals in
 * CQrDoc cores, while saving, closing and showing reports need the window document, so
 * WindowCompareHost looks that up by the core's address on each call and reports failure, or does
 * nothing, when it is no longer open. QrCompareRulesAllowed describes the open documents as
 * candidates and leaves the decision to QrChooseCompareRules.
 */
#include "app/ui/compare_command.h"

#include <wx/filename.h>

#include "reports/compare_rules.h"
#include "document/doc.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "model/field.h"
#include "reports/ui/similarity_rate_report_frame.h"
#include "reports/ui/report_issuer_wx.h"

namespace {

std::vector<CQrDocument*> OpenQrDocuments() {
    std::vector<CQrDocument*> docs;
    // Without an application object or document manager there are simply no open documents.
    if (!QrApp() || !QrApp()->GetDocManager()) return docs;
    for (wxDocument* doc : QrApp()->GetDocManager()->GetDocumentsVector())
        if (auto* qrDoc = dynamic_cast<CQrDocument*>(doc)) docs.push_back(qrDoc);
    return docs;
}

CQrDocument* DocumentOf(const CQrDoc& core) {
    for (CQrDocument* doc : OpenQrDocuments())
        if (&doc->Core() == &core) return doc;
    return nullptr;
}

class WindowCompareHost : public CQrCompareHost {
public:
    std::vector<CQrDoc*> OpenDocuments() override {
        std::vector<CQrDoc*> docs;
        for (CQrDocument* doc : OpenQrDocuments()) docs.push_back(&doc->Core());
        return docs;
    }
    bool SaveDocument(CQrDoc& core) override {
        CQrDocument* doc = DocumentOf(core);
        if (!doc) return false;
        if (doc->GetDocumentSaved() && !doc->GetFilename().empty())  // AlreadySaved() is false once modified
            return doc->OnSaveDocument(doc->GetFilename());
        // A document never saved, or one without a file name, goes through Save As instead of
        // being written in place.
        return doc->SaveAs();
    }
    bool SaveDocumentAs(CQrDoc& core, const std::string& path) override {
        CQrDocument* doc = DocumentOf(core);
        if (!doc) return false;
        const wxString file = wxString::FromUTF8(path);
        // The title and file name change only after the write has succeeded; a failed save leaves
        // the document under its old name.
        if (!doc->OnSaveDocument(file)) return false;
        doc->SetTitle(wxFileName(file).GetFullName());
        // The second argument notifies the views, which rebuild their window titles, so the new
        // title has to be set before this.
        doc->SetFilename(file, true);
        return true;
    }
    void CloseDocument(CQrDoc& core) override {
        CQrDocument* doc = DocumentOf(core);
        if (!doc || !doc->GetDocumentManager()) return;
        // With the flag cleared the close asks no question about saving, and unsaved changes are
        // dropped. The true below closes the document even if it refuses.
        doc->Modify(false);
        doc->GetDocumentManager()->CloseDocument(doc, true);
    }
    CQrDoc* OpenDocument(const std::string& path) override {
        CQrDocument* doc = QrApp() ? QrApp()->OpenDocumentFile(path) : nullptr;
        return doc ? &doc->Core() : nullptr;
    }
    int ShowCompareReport(CQrDoc& sample, CQrDoc& first, CQrDoc& second,
                          const QrSimilarityReportData& data) override {
        CQrDocument* s = DocumentOf(sample);
        CQrDocument* f = DocumentOf(first);
        CQrDocument* t = DocumentOf(second);
        // All three documents need an open window document; if one is gone, 0 says that no report
        // was shown.
        if (!s || !f || !t) return 0;
        return QrShowCompareReport(*s, *f, *t, data);
    }
    void DocumentRestored(CQrDoc& core) override {
        CQrDocument* doc = DocumentOf(core);
        if (!doc) return;
        doc->Modify(core.IsModified());
        // The windows of the part's run give way to the document's own reports.
        core.Services().CloseReportFrames(core);
        // Runs after the old frames are closed, so that the reports opened here aren't closed with
        // them. A core without results gets none.
        if (core.HasResults()) QrShowReportsAfterRun(*doc);
        doc->UpdateAllViews();
    }
};

}  // namespace

bool QrCompareRulesAllowed(const CQrDocument& current) {
    std::vector<QrCompareCandidate> candidates;
    for (CQrDocument* doc : OpenQrDocuments()) {
        const CQrDoc& core = doc->Core();
        QrCompareCandidate candidate;
        // A document that is running or already part of a comparison is marked busy.
        candidate.busy = core.IsBusy() || core.IsInComparison();
        candidate.current = doc == &current;
        candidate.path = core.GetPathName();
        const CQr2InputResult& context = core.GetContext();
        for (int i = 0; i < context.GetFieldCount(); ++i)
            if (const CQrField* field = context.GetFieldAt(i))
                candidate.fieldNames.push_back(field->GetName());
        candidates.push_back(std::move(candidate));
    }
    return QrChooseCompareRules(candidates).enabled;
}

int QrCompareRulesCommand(CQrDocument& doc) {
    // Made on the first run and shared by the later ones.
    static const QrCompareRandom random = QrDefaultCompareRandom();
    WindowCompareHost host;
    return QrRunCompareRules(host, doc.Core(), random);
}
