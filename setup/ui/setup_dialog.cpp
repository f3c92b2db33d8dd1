/*
 * Offers two exclusive choices and starts the program that belongs to the chosen one. The
 * constructor builds the controls and sets the radio buttons to match the initial values of
 * m_productChoice and m_browserChoice; from then on OnChoice carries each selection into those
 * flags. Next reads the flags, not the buttons, reports through m_showError when m_launch returns
 * false, and closes the dialog either way.
 */
#include "setup/ui/setup_dialog.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textwrapper.h>

#include <utility>

namespace {

// The text broken into lines no wider than `width` in the window's font.
class LineCollector : public wxTextWrapper {
public:
    wxString text;
    void Collect(wxWindow* window, const wxString& source, int width) { Wrap(window, source, width); }

protected:
    void OnOutputLine(const wxString& line) override { text += line; }
    // Called between lines only, so the text gets no break at its end: lines "a" and "b" give
    // "a\nb".
    void OnNewLine() override { text += '\n'; }
};

wxString WrapText(wxWindow* window, const wxString& source, int width) {
    LineCollector collector;
    collector.Collect(window, source, width);
    return collector.text;
}

}  // namespace

CQuarnelMasterSetupDlg::CQuarnelMasterSetupDlg(wxWindow* parent, std::string medium,
                                               bool browserSetupOnMedium, MediumLauncher launch,
                                               std::function<void(const std::string&)> showError)
    : wxDialog(parent, 102, wxString::FromUTF8(setup_text::kTitle)),
      m_medium(std::move(medium)),
      m_launch(std::move(launch)),
      m_showError(std::move(showError)) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* welcome = new wxStaticText(this, wxID_STATIC, wxString::FromUTF8(setup_text::kWelcome));
    welcome->Wrap(FromDIP(420));
    column->Add(welcome, 0, wxALL, FromDIP(12));

    // wxRB_GROUP opens the group; the browser button, created next without it, joins, so selecting
    // one clears the other.
    m_product = new wxRadioButton(this, IDC_INSTALL_PRODUCT, wxString::FromUTF8(setup_text::kInstallProduct),
                                  wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    column->Add(m_product, 0, wxLEFT | wxRIGHT, FromDIP(24));
    // The browser's text runs over several lines: the label is the text with line breaks between words.
    wxString browserLabel = wxString::FromUTF8(setup_text::kInstallBrowser);
    m_browser = new wxRadioButton(this, IDC_INSTALL_BROWSER, browserLabel);
    // Wrapping measures in the button's own font, so the button has to exist before its final
    // label can be made.
    m_browser->SetLabel(WrapText(m_browser, browserLabel, FromDIP(380)));
    column->Add(m_browser, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(8));
    // SetValue sends no event, so OnChoice does not run here: these two values must agree with the
    // flags' initial values in the class.
    m_product->SetValue(true);
    m_browser->SetValue(false);
    // The browser can be installed only when the medium carries its installer.
    m_browser->Enable(browserSetupOnMedium);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* next = new wxButton(this, wxID_OK, wxString::FromUTF8(setup_text::kNext));
    next->SetDefault();
    buttons->AddButton(next);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8(setup_text::kCancel)));
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(12));
    SetSizerAndFit(column);
    CentreOnScreen();

    m_product->Bind(wxEVT_RADIOBUTTON, &CQuarnelMasterSetupDlg::OnChoice, this);
    m_browser->Bind(wxEVT_RADIOBUTTON, &CQuarnelMasterSetupDlg::OnChoice, this);
    // OnNext does not skip the event, so wxDialog's own OK handling stays out and Next closes the
    // dialog. Cancel has no handler here and gets wxDialog's default.
    next->Bind(wxEVT_BUTTON, &CQuarnelMasterSetupDlg::OnNext, this);
    next->SetFocus();
}

void CQuarnelMasterSetupDlg::OnChoice(wxCommandEvent& event) {
    // Id 1003 sets the flags to true and false, 1004 to false and true.
    m_productChoice = event.GetId() == IDC_INSTALL_PRODUCT;
    m_browserChoice = !m_productChoice;
}

void CQuarnelMasterSetupDlg::OnNext(wxCommandEvent&) {
    Next();
}

void CQuarnelMasterSetupDlg::Next() {
    if (m_productChoice || m_browserChoice) {
        const SetupChoice choice = m_productChoice ? SetupChoice::Product : SetupChoice::Browser;
        if (!m_launch(m_medium, ChoiceFolder(choice), ChoiceProgram(choice)))
            m_showError(ChoiceFailureText(choice));
    }
    // EndModal is valid only while ShowModal runs; a modeless dialog is closed instead. The result
    // is wxID_OK even after a failed launch.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Close();
}
