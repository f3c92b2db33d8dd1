/*
 * Shows the send model's step text, percent and cancel state in a box, refreshed by a timer and
 * before waiting messages are dispatched, and hands the user's cancel answer back to the model.
 */
#include "output/ui/send_percent_dlg.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/progress.h"
#include "output/ui/percent_box.h"

namespace {
constexpr int kTimerMs = 200;
}

CQrSendPercentDialog::CQrSendPercentDialog(int32_t items, int32_t pages, wxWindow* parent, std::function<bool()> ask)
    : CQrSendPercentModel(items, pages), m_ask(std::move(ask)) {
    if (!m_ask) m_ask = QrAskCancelCurrentProcess;
    const QrPercentBoxWindow box = QrMakePercentBoxWindow(parent);
    m_window = box.window;
    m_step = box.step;
    m_gauge = box.gauge;
    m_cancel = box.cancel;
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ConfirmCancel(); });
    // The close event is not skipped, so closing only asks the question and the window stays until
    // the destructor destroys it.
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { ConfirmCancel(); });
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(); });
    m_timer.Start(kTimerMs);
    Refresh();
    m_window->Show();
}

CQrSendPercentDialog::~CQrSendPercentDialog() {
    m_timer.Stop();
    // The other windows are enabled before this one goes, so that one of them can take the focus.
    m_disabler.reset();
    if (m_window) m_window->Destroy();
}

void CQrSendPercentDialog::ConfirmCancel() {
    // Closing the box gets here even while the Cancel button is disabled.
    if (!IsCancelEnabled() || IsCancelled()) return;
    ApplyCancelAnswer(m_ask());
    Refresh();
}

void CQrSendPercentDialog::Refresh() {
    if (!m_window) return;
    m_step->SetLabel(wxString::FromUTF8(GetStepText()));
    // A percent of 104 is set as 100, a negative one as 0.
    m_gauge->SetValue(std::clamp(GetPercent(), 0, 100));
    m_cancel->Enable(IsCancelEnabled());
}

bool CQrSendPercentDialog::DispatchWaitingMessages() {
    Refresh();
    return CQrSendPercentModel::DispatchWaitingMessages();
}
