// What a report window asks of its document's report issuing: a report written again into the windows, the
// explanation of one deviation, the spelling finding shown, and the exports of the print dialogs into a
// results database. The application's document answers through the report issuer of its windows
// (reports/ui/report_issuer_wx.h), which writes into the report windows: the windows know only this
// interface, so that the issuer may know them.
//
// Interface thread only.
#pragma once

#include <string>

class CQrRecordSummary;

class CQrReportRequests {
public:
    virtual ~CQrReportRequests() = default;

    // The rule report again with the context's settings (its page, its formula rules, its hidden rules).
    virtual void ShowRuleReport() = 0;
    // The explanation of one deviation in the deviation window, or in the filtered window.
    virtual int ShowDeviationReport(const CQrRecordSummary& entry) = 0;
    virtual int ShowSelectedSetDeviation(const CQrRecordSummary& entry) = 0;
    // The spelling window's report at its pane's current finding.
    virtual int WriteSpellingReport() = 0;
    // The exports into the results database `path` (named already) on the export worker under its box: the
    // shown deviations (of the filtered set) or spelling findings at positions [first, last) (last -1: to the
    // end), or the Overview. Non-zero when completed.
    virtual int ExportDeviations(const std::string& path, bool selectedSet, int first, int last) = 0;
    virtual int ExportSpelling(const std::string& path, int first, int last) = 0;
    virtual int ExportOverview(const std::string& path) = 0;
};
