// Fakes of what a report window knows of the program: its document (CQrDocumentBase, over a headless
// document core that the test loads) with the requests it receives recorded or answered by the real report
// issuing, the program that shows it (CQrReportHost) and the window a pane stands in. With them a report
// window or pane is made on its own, without the application.
#pragma once

#include <wx/docmdi.h>
#include <wx/docview.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/services.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "document/ui/report_requests.h"
#include "input/file_readers.h"
#include "reports/ui/similarity_rate_report_frame.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/outstanding_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/spelling_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace qrtest {

// Every request, in order: its name and the deviation entry it named (null for none).
struct ReportRequest {
    std::string name;
    const CQrRecordSummary* entry = nullptr;
};

class RecordingReportRequests : public CQrReportRequests {
public:
    void ShowRuleReport() override { m_requests.push_back({"ShowRuleReport"}); }
    int ShowDeviationReport(const CQrRecordSummary& entry) override {
        m_requests.push_back({"ShowDeviationReport", &entry});
        return 1;
    }
    int ShowSelectedSetDeviation(const CQrRecordSummary& entry) override {
        m_requests.push_back({"ShowSelectedSetDeviation", &entry});
        return 1;
    }
    int WriteSpellingReport() override {
        m_requests.push_back({"WriteSpellingReport"});
        return 1;
    }
    int ExportDeviations(const std::string& path, bool selectedSet, int, int) override {
        m_requests.push_back({selectedSet ? "ExportSelectedDeviations " + path : "ExportDeviations " + path});
        return 1;
    }
    int ExportSpelling(const std::string& path, int, int) override {
        m_requests.push_back({"ExportSpelling " + path});
        return 1;
    }
    int ExportOverview(const std::string& path) override {
        m_requests.push_back({"ExportOverview " + path});
        return 1;
    }

    const std::vector<ReportRequest>& Requests() const { return m_requests; }

private:
    std::vector<ReportRequest> m_requests;
};

// The document as its report windows see it. Its requests are recorded; once AnswerRequests() is called
// the program's own report issuing answers them (writing into the windows the host opens).
class FakeReportDocument : public CQrDocumentBase {
public:
    // The document checks its results against its table with the program's file readers, registered in its
    // services as the program registers them at start-up.
    explicit FakeReportDocument(QrServices& services = qrtest::Services()) : m_core(services) {
        QrRegisterFileReaders(services);
    }

    CQrDoc& Core() override { return m_core; }
    const CQrDoc& Core() const override { return m_core; }
    bool ActivateView(const wxClassInfo* info, bool exact) override {
        wxView* view = nullptr;
        for (wxView* v : GetViewsVector())
            if (!view && (exact ? v->GetClassInfo() == info : v->IsKindOf(info))) view = v;
        if (!view) return false;
        if (auto* child = wxDynamicCast(view->GetFrame(), wxMDIChildFrame)) child->Activate();
        view->Activate(true);
        return true;
    }
    void ApplyReportFont(const std::string&, int) override {}
    CQrReportRequests& ReportRequests() override {
        if (m_answered) return *m_answered;
        return m_requests;
    }

    RecordingReportRequests& Recorded() { return m_requests; }
    void AnswerRequests() { m_answered = std::make_unique<CQrWindowReportRequests>(*this); }

private:
    CQrDoc m_core;
    RecordingReportRequests m_requests;
    std::unique_ptr<CQrWindowReportRequests> m_answered;
};

// The program that shows the report windows, as they see it: a main window of its own and a document
// manager whose private templates make the report windows' own views; the item bar's state, the
// screenshots asked for and the Windows bar's notices are recorded. It is the services' host while it lives.
class FakeReportHost : public CQrReportHost {
public:
    FakeReportHost() : m_manager(std::make_unique<wxDocManager>()), m_scope(QrReportHostSlot(), this) {
        const std::pair<QrReportTemplate, wxClassInfo*> views[] = {
            {QrReportTemplate::RuleReport, CLASSINFO(CQrRulesView)},
            {QrReportTemplate::DeviationReport, CLASSINFO(CQrNewRulesView)},
            {QrReportTemplate::SpellingReport, CLASSINFO(CQrSimilarityRulesView)},
            {QrReportTemplate::FilteredDeviationReport, CLASSINFO(CQrSelectedSetRulesView)},
            {QrReportTemplate::OutstandingReport, CLASSINFO(CQrDRNormView)},
            {QrReportTemplate::Overview, CLASSINFO(CQrTrendRptIndexView)},
            {QrReportTemplate::CompareRules, CLASSINFO(CQrCompareView)},
        };
        for (const auto& [which, view] : views)
            m_templates[static_cast<size_t>(which)] =
                new wxDocTemplate(m_manager.get(), wxString(), wxString(), wxString(), wxString(), "Report",
                                  view->GetClassName(), CLASSINFO(CQrDocumentBase), view, wxTEMPLATE_INVISIBLE);
        m_frame = new wxDocMDIParentFrame(m_manager.get(), nullptr, wxID_ANY, "Host", wxDefaultPosition,
                                          wxSize(1200, 800));
        m_frame->Show();
        PumpEvents(50);
    }
    ~FakeReportHost() override {
        for (wxDocument* doc : m_manager->GetDocumentsVector()) doc->Modify(false);
        m_manager->CloseDocuments(true);
        m_frame->Destroy();
        PumpEvents();
    }
    FakeReportHost(const FakeReportHost&) = delete;
    FakeReportHost& operator=(const FakeReportHost&) = delete;

    // A document of the host's manager (which deletes it when the host goes), loaded from a saved file.
    FakeReportDocument* OpenDocument(const std::string& path) {
        auto* doc = new FakeReportDocument;
        doc->SetDocumentTemplate(m_templates[0]);
        m_manager->AddDocument(doc);
        doc->SetFilename(path, false);
        doc->SetTitle("doc");
        return doc->Core().LoadFromFile(path) ? doc : nullptr;
    }

    wxMDIParentFrame* ReportMainFrame() const override { return m_frame; }
    wxDocManager* ReportDocManager() const override { return m_manager.get(); }
    wxWindow* ReportTopWindow() const override { return m_frame; }
    wxView* OpenReportWindow(QrReportTemplate which, CQrDocumentBase* doc) override {
        wxDocTemplate* report = m_templates[static_cast<size_t>(which)];
        opened.push_back(which);
        return report && doc ? report->CreateView(doc, wxDOC_SILENT) : nullptr;
    }
    void ShowReportItemBar(bool show, const wxPoint&, int item) override { itemBar = show ? item : -1; }
    bool TakeReportScreenshot(const std::string& name, wxWindow*) override {
        screenshots.push_back(name);
        return false;
    }
    void WindowsChanged() override { ++windowsChanged; }
    void CallWhenMainLoopRuns(std::function<void()> work, int) override { work(); }

    std::vector<QrReportTemplate> opened;  // the report windows asked for, in order
    int itemBar = -1;                      // the item bar's checked item while shown, else -1
    std::vector<std::string> screenshots;
    int windowsChanged = 0;

private:
    std::unique_ptr<wxDocManager> m_manager;
    QrServiceScope<CQrReportHost> m_scope;
    wxDocTemplate* m_templates[static_cast<size_t>(QrReportTemplate::Count)] = {};
    wxDocMDIParentFrame* m_frame = nullptr;
};

// A table analysed by the driver with `options` and saved beside it, then loaded as a document of the host
// whose requests the program's report issuing answers. Null when the driver or the loading failed, with the
// reason in `error`.
inline FakeReportDocument* OpenAnalysedOverFakes(FakeReportHost& host, const std::filesystem::path& table,
                                                 QrDriverOptions options, std::string& error) {
    options.saveDocument = (table.parent_path() / "doc.qnl").string();
    const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
    if (result.exitCode != 0) {
        error = "the driver failed: " + result.error;
        return nullptr;
    }
    FakeReportDocument* doc = host.OpenDocument(options.saveDocument);
    if (!doc) {
        error = "the saved document did not load";
        return nullptr;
    }
    doc->AnswerRequests();
    return doc;
}

// The bundled sample copied into `folder` and analysed, with its reports issued as the program issues them
// when a document with results opens.
inline FakeReportDocument* OpenSampleOverFakes(FakeReportHost& host, const std::filesystem::path& folder,
                                               std::string& error) {
    const std::filesystem::path table = folder / "staff.csv";
    std::filesystem::copy_file(TestsDir().parent_path() / "resources" / "samples" / "staff.csv", table,
                               std::filesystem::copy_options::overwrite_existing);
    FakeReportDocument* doc = OpenAnalysedOverFakes(host, table, QrDriverOptions(), error);
    if (!doc) return nullptr;
    QrIssueReports(*doc, true);
    PumpEvents(50);
    return doc;
}

// The deviation window as its index pane sees it: the records it was asked to show.
class RecordingPaneFrame : public CQrDeviationPaneFrame {
public:
    void ApplyZoom(int, int, int) override {}
    void ShowDeviationRecord(long record) override { shown.push_back(record); }

    std::vector<long> shown;
};

}  // namespace qrtest
