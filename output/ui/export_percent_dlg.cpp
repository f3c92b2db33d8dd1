/*
 * Shows an export's progress by polling: a timer reads the step text and percent from the model,
 * so the exporting code never touches a control. Cancel and closing the window both lead to
 * ConfirmCancel, which marks the model as no longer open and hides the window. The window itself
 * lives until the destructor.
 */
#include "output/ui/export_percent_dlg.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/stringtable.h"
#include "output/ui/percent_box.h"

namespace {
constexpr int kTimerMs = 200;
CQrExptPercentDialog* g_current = nullptr;
}  // namespace

CQrExptPercentDialog* CQrExptPercentDialog::Current() {
    return g_current;
}

CQrExptPercentDialog::CQrExptPercentDialog(wxWindow* parent, std::function<bool()> ask)
    : m_ask(std::move(ask)) {
    SetOpen(true);
    SetStepText(QrLoadString(IDS_QR_WRITING_FILE), true);
    const QrPercentBoxWindow box = QrMakePercentBoxWindow(parent);
    m_window = box.window;
    m_step = box.step;
    m_gauge = box.gauge;
    m_cancel = box.cancel;
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ConfirmCancel(); });
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { ConfirmCancel(); });
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(); });
    m_timer.Start(kTimerMs);
    Refresh();
    m_window->CentreOnParent();
    m_window->Show();
    g_current = this;
}

CQrExptPercentDialog::~CQrExptPercentDialog() {
    // Another box may have become the current one since, and its pointer must stay.
    if (g_current == this) g_current = nullptr;
    m_timer.Stop();
    // The other windows are enabled again before this one goes, so that focus can return to one of
    // them.
    m_disabler.reset();
    if (m_window) m_window->Destroy();
}

void CQrExptPercentDialog::ConfirmCancel() {
    // The worker holds while the question is open; a work that is complete already has nothing to cancel.
    if (!ConfirmHeldCancel(m_ask)) return;
    SetOpen(false);
    if (m_window) m_window->Hide();
}

void CQrExptPercentDialog::Refresh() {
    if (!m_window) return;
    m_step->SetLabel(wxString::FromUTF8(GetStepText()));
    // The bar's range is 0 to 100; a percent of 104 is drawn as 100.
    m_gauge->SetValue(std::clamp(GetPercent(), 0, 100));
}
