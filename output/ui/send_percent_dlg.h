// The progress box of Send Report: "Sending Report" with a bar, shown at once; Cancel asks "Do you really
// want to cancel the current process?" and is disabled once the message goes to the mail program. Every
// other window is disabled while the box lives.
//
// Interface thread only.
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

class CQrSendPercentDialog : public CQrSendPercentModel {
public:
    // ask: the cancel question (Yes answers true); the program's question box when empty.
    CQrSendPercentDialog(int32_t items, int32_t pages, wxWindow* parent, std::function<bool()> ask = {});
    ~CQrSendPercentDialog() override;

    wxDialog* GetWindow() const { return m_window; }
    wxButton* CancelButton() const { return m_cancel; }
    // Cancel pressed (or the box closed).
    void ConfirmCancel();
    // Shows the current step text, percent and Cancel state.
    void Refresh();

protected:
    bool DispatchWaitingMessages() override;

private:
    std::function<bool()> m_ask;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    wxDialog* m_window = nullptr;
    wxStaticText* m_step = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxTimer m_timer;
};
