/*
 * Builds and drives the progress window shown while a report is written. Create makes the dialog
 * once, and the timer and DispatchWaitingMessages then both ask m_policy whether it may appear,
 * while Refresh copies the step text and percentage from the base model into the controls. The
 * model's open flag and m_concealed decide whether a hidden window may come back. Cancel and the
 * close box both end in the virtual ConfirmCancel, which the derived boxes replace.
 */
#include "reports/ui/rules_print_boxes.h"

#include <wx/button.h>
#include <wx/docmdi.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/stringtable.h"
#include "document/ui/child_frame.h"
#include "document/ui/report_host.h"
#include "output/ui/cancelling_printing_dialog.h"

namespace {
constexpr int kTimerMs = 100;
}

CQrRulesPrnPercentDlg::CQrRulesPrnPercentDlg(int32_t items, int32_t pages, CQrDelayedShowPolicy::Clock clock)
    : CQrPrintPercentModel(items, pages, false), m_policy(std::move(clock)) {
    Create(false);
}

// A delay of 0 lets the first tick in Create succeed, so the window is up before the constructor
// returns.
CQrRulesPrnPercentDlg::CQrRulesPrnPercentDlg(int32_t items, int32_t pages, bool showAtOnce)
    : CQrPrintPercentModel(items, pages, showAtOnce), m_policy({}, 0) {
    Create(showAtOnce);
}

void CQrRulesPrnPercentDlg::Create(bool showAtOnce) {
    wxWindow* parent = QrReportMainFrame();
    m_window = new wxDialog(parent, wxID_ANY, "Quarnel", wxDefaultPosition, wxDefaultSize, wxCAPTION);
    m_step = new wxStaticText(m_window, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1));
    m_gauge = new wxGauge(m_window, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
    auto* cancel = new wxButton(m_window, wxID_CANCEL, "Cancel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_step, 0, wxALL | wxEXPAND, 10);
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    m_window->SetSizerAndFit(sizer);
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ConfirmCancel(); });
    // The handler neither skips the event nor destroys the dialog, so m_window stays valid until
    // the destructor.
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { ConfirmCancel(); });
    SetOpen(true);
    SetRulesCaption();
    // The main window (every other window) is disabled for the life of the box.
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerTick(); });
    m_timer.Start(kTimerMs);
    Refresh();
    if (showAtOnce) {
        m_policy.OnTick();
        m_window->Show();
    }
}

// The other windows are enabled again before the dialog goes; otherwise the system could find no
// enabled window of the program to activate and bring another program forward.
CQrRulesPrnPercentDlg::~CQrRulesPrnPercentDlg() {
    m_timer.Stop();
    m_disabler.reset();
    if (m_window) m_window->Destroy();
}

bool CQrRulesPrnPercentDlg::IsShown() const {
    return m_window && m_window->IsShown();
}

void CQrRulesPrnPercentDlg::OnTimerTick() {
    if (m_policy.OnTick() && m_window && !m_window->IsShown() && IsOpen() && !m_concealed) m_window->Show();
    Refresh();
}

// The gauge's range is 100, so a percentage of 104 is shown as 100.
void CQrRulesPrnPercentDlg::Refresh() {
    if (!m_window) return;
    m_step->SetLabel(wxString::FromUTF8(GetStepText()));
    m_gauge->SetValue(std::clamp(GetPercent(), 0, 100));
}

// Checks the delay here as well, so the box can appear during the writing without waiting for a
// timer event.
bool CQrRulesPrnPercentDlg::DispatchWaitingMessages() {
    if (m_policy.OnTick() && m_window && !m_window->IsShown() && IsOpen() && !m_concealed) m_window->Show();
    return CQrPrintPercentModel::DispatchWaitingMessages();
}

void CQrRulesPrnPercentDlg::Conceal() {
    m_concealed = true;
    if (m_window) m_window->Hide();
}

void CQrRulesPrnPercentDlg::ConfirmCancel() {
    QrConfirmPrintCancel(m_window, *this);
    if (!IsOpen() && m_window) m_window->Hide();
}

void CQrRulesPrinterPercentDlg::ConfirmCancel() {
    // Closed before hiding: a tick that still found the box open would show it again.
    SetOpen(false);
    SetCancelled();
    if (GetWindow()) GetWindow()->Hide();
}

void CQrDatabaseExportPercentDlg::ConfirmCancel() {
    // On No nothing changes: the box stays open and visible.
    if (!ConfirmHeldCancel(m_ask)) return;
    SetOpen(false);
    if (GetWindow()) GetWindow()->Hide();
}

std::unique_ptr<CQrPrintPercentModel> QrMakeReportProgressBox(int32_t items, int32_t pages, bool printer) {
    if (!QrReportMainFrame()) return std::make_unique<CQrPrintPercentModel>(items, pages, false);
    if (printer) return std::make_unique<CQrRulesPrinterPercentDlg>(items, pages);
    return std::make_unique<CQrRulesPrnPercentDlg>(items, pages);
}

std::string QrActiveReportName() {
    wxMDIParentFrame* main = QrReportMainFrame();
    auto* child = main ? dynamic_cast<CQrChildFrame*>(main->GetActiveChild()) : nullptr;
    if (!child) return {};
    if (dynamic_cast<CQrInputFrame*>(child)) return QrLoadString(1201);
    // A child without its own title gives its window caption instead.
    return child->GetOwnTitle().empty() ? child->GetTitle().utf8_string() : child->GetOwnTitle();
}
