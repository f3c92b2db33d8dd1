// Fakes of what a report window knows of the program: its document (CQrDocumentBase, over a headless
// document core that the test loads) with the requests it receives recorded, and the window a pane stands
// in. With them a report window or pane is made on its own, without the application.
#pragma once

#include <string>
#include <vector>

#include "document/doc.h"
#include "document/ui/document_base.h"
#include "document/ui/report_requests.h"
#include "reports/ui/deviation_index_pane.h"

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

class FakeReportDocument : public CQrDocumentBase {
public:
    CQrDoc& Core() override { return m_core; }
    const CQrDoc& Core() const override { return m_core; }
    bool ActivateView(const wxClassInfo*, bool) override { return false; }
    void ApplyReportFont(const std::string&, int) override {}
    CQrReportRequests& ReportRequests() override { return m_requests; }

    RecordingReportRequests& Recorded() { return m_requests; }

private:
    CQrDoc m_core{QrServices::Default()};
    RecordingReportRequests m_requests;
};

// The deviation window as its index pane sees it: the records it was asked to show.
class RecordingPaneFrame : public CQrDeviationPaneFrame {
public:
    void ApplyZoom(int, int, int) override {}
    void ShowDeviationRecord(long record) override { shown.push_back(record); }

    std::vector<long> shown;
};

}  // namespace qrtest
