// The box of the list exports (tab and comma lists, workbooks, tables of a data source): "Writing File"
// with a bar, shown at once. The export runs on a worker that only steps the model (SetPercent records
// the percent, answers false once cancelled); the box's timer draws it. Cancel asks "Do you really want
// to cancel the current process?"; Yes cancels and hides the box. Every other window is disabled while
// the box lives. While the question is open the worker holds (the model's Hold), so a list is never
// renamed over the user's earlier file before the answer.
//
// Interface thread only (the worker touches only the model's percent and cancel flag).
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>
#include <memory>

#include "output/printprogress.h"

class wxButton;
class wxGauge;
class wxStaticText;

class CQrExptPercentDialog : public CQrPercentModel {
public:
    // ask: the cancel question (Yes answers true); the program's question box when empty.
    explicit CQrExptPercentDialog(wxWindow* parent, std::function<bool()> ask = {});
    ~CQrExptPercentDialog() override;

    wxDialog* GetWindow() const { return m_window; }
    wxButton* CancelButton() const { return m_cancel; }
    wxGauge* Gauge() const { return m_gauge; }
    // Cancel pressed (or the box closed).
    void ConfirmCancel();
    // Shows the current step text and percent.
    void Refresh();
    // The box that is open (null when none); for the window tests.
    static CQrExptPercentDialog* Current();

private:
    std::function<bool()> m_ask;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    wxDialog* m_window = nullptr;
    wxStaticText* m_step = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxTimer m_timer;
};
