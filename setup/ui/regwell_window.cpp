/*
 * Reports the progress of work that runs without an event loop: ShowProgress creates one dialog on
 * first use, SetProgress repaints it, and CloseProgress gives it up and clears m_window, the
 * pointer these methods share.
 */
#include "setup/ui/regwell_window.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "setup/ui/centred_box.h"

CRegwellDlg::CRegwellDlg()
    : wxDialog(nullptr, 102, wxString::FromUTF8(regwell_text::kProgressTitle), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_STATIC, wxString::FromUTF8(regwell_text::kProgressText)), 0,
                wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
    // The gauge's maximum is 100, so SetProgress passes a percentage on unscaled.
    m_progress = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, FromDIP(wxSize(300, -1)));
    column->Add(m_progress, 0, wxEXPAND | wxALL, FromDIP(12));
    SetSizerAndFit(column);
    CentreOnScreen();
}

WxRegwellUi::~WxRegwellUi() {
    CloseProgress();
}

void WxRegwellUi::ShowProgress() {
    if (!m_window) m_window = new CRegwellDlg;
    m_window->Show();
    m_window->Update();
    ProcessMessages();
}

void WxRegwellUi::SetProgress(int percent) {
    if (!m_window) return;
    m_window->Progress()->SetValue(percent);
    m_window->Update();
}

void WxRegwellUi::ProcessMessages() {
    // With true, a call made while a yield is already running returns quietly instead of
    // asserting. Event handlers run inside this call.
    if (wxTheApp) wxTheApp->Yield(true);
}

void WxRegwellUi::Warning(const std::string& text, const std::string& caption) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_WARNING, m_window);
}

void WxRegwellUi::Information(const std::string& text, const std::string& caption) {
    ShowCentredBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION);
}

void WxRegwellUi::CloseProgress() {
    if (!m_window) return;
    // Destroy may put off the deletion, so the pointer is cleared at once; a second call, such as
    // the destructor's, then does nothing.
    m_window->Destroy();
    m_window = nullptr;
}
