// The two print progress boxes of report output: CQrRulesPrnPercentDlg stays hidden for its first 3000 ms, so
// that short outputs show nothing, while the main window is disabled from its start to its end;
// CQrRulesPrinterPercentDlg (printer output) shows at once and cancels without asking; the box of a results
// database export shows at once and asks before it cancels.
//
// Interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <string>

#include "output/printprogress.h"
#include "reports/rule_report_model.h"

class wxGauge;
class wxStaticText;

class CQrRulesPrnPercentDlg : public CQrPrintPercentModel {
public:
    // clock: milliseconds (the steady clock when empty).
    CQrRulesPrnPercentDlg(int32_t items, int32_t pages, CQrDelayedShowPolicy::Clock clock = {});
    ~CQrRulesPrnPercentDlg() override;

    wxDialog* GetWindow() const { return m_window; }
    bool IsShown() const;
    // A tick of the box's timer: shows the box once the delay has passed.
    void OnTimerTick();
    // Cancel pressed: the delayed box asks "Cancelling Printing"; the printer's box cancels at once.
    virtual void ConfirmCancel();
    // Hides the box for good: neither its timer nor its steps show it again.
    void Conceal() override;

protected:
    bool DispatchWaitingMessages() override;
    // The printer's box shows at once.
    CQrRulesPrnPercentDlg(int32_t items, int32_t pages, bool showAtOnce);

private:
    void Create(bool showAtOnce);
    void Refresh();

    CQrDelayedShowPolicy m_policy;
    bool m_concealed = false;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    wxDialog* m_window = nullptr;
    wxStaticText* m_step = nullptr;
    wxGauge* m_gauge = nullptr;
    wxTimer m_timer;
};

class CQrRulesPrinterPercentDlg : public CQrRulesPrnPercentDlg {
public:
    CQrRulesPrinterPercentDlg(int32_t items, int32_t pages) : CQrRulesPrnPercentDlg(items, pages, true) {}
    void ConfirmCancel() override;
};

// The box of an export into a results database, shown at once. Cancel asks "Do you really want to cancel
// the current process?" while the export's worker holds (it never makes its copy the database before the
// answer); Yes cancels and hides the box, No lets the export go on.
class CQrDatabaseExportPercentDlg : public CQrRulesPrnPercentDlg {
public:
    // ask: the cancel question (Yes answers true); the program's question box when empty.
    CQrDatabaseExportPercentDlg(int32_t items, int32_t pages, std::function<bool()> ask = {})
        : CQrRulesPrnPercentDlg(items, pages, true), m_ask(std::move(ask)) {}
    void ConfirmCancel() override;

private:
    std::function<bool()> m_ask;
};

// The box of a report's writing: without the main window the headless one; with it the printer's (shown at
// once) or the one hidden for its first 3 seconds.
std::unique_ptr<CQrPrintPercentModel> QrMakeReportProgressBox(int32_t items, int32_t pages, bool printer);

// The name the Print dialog's caption takes after "Print": "Rule Report" for the input window, else the
// active report window's own title; empty without an active window.
std::string QrActiveReportName();
