/*
 * Lets the user compose a provider string. The constructor parses the starting string into
 * m_choice, DoDataExchange moves values between m_choice and the controls, and OnOk checks the
 * choice before building m_initString from it. The selected provider decides through EnableFields
 * which controls accept input. Until OK succeeds, m_initString holds the starting string, so that
 * is also what GetInitString returns after Cancel.
 */
#include "inputui/ui/data_link_dlg.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/message_sink.h"
#include "common/service_slot.h"
#include "common/ui/help_viewer.h"
#include "common/ui/ui_services.h"
#include "database/odbc/odbc_dsn.h"

namespace {

const QrHelpContextRegistration kDataLinkDlgHelp({CQrDataLinkDlg::kTemplateId});

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

// The order is significant: the selection index is cast directly to QrDataLinkProvider and back.
// An entry moved or inserted here needs the same change in that enumeration.
const char* const kProviders[] = {"ODBC Data Source", "ODBC Connect String", "Microsoft Access Database",
                                  "Microsoft Excel Workbook"};

}  // namespace

CQrDataLinkDlg::FilePickerFunction CQrDataLinkDlg::FilePicker() {
    if (const FilePickerFunction* picker = QrServiceFunction(QrUiServices::Process().dataLinkFile))
        return *picker;
    return
        [](wxWindow* parent, const std::string& title, const std::string& filter, const std::string& start) {
            wxFileDialog dialog(parent, Utf8(title), wxString(), Utf8(start), Utf8(filter),
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            // The path field holds folder and file name together, and SetPath takes both, so the
            // chooser can start at the file already entered.
            if (!start.empty()) dialog.SetPath(Utf8(start));
            return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
        };
}

CQrDataLinkDlg::CQrDataLinkDlg(wxWindow* parent, const std::string& initString)
    : COrvDialog(parent, kTemplateId, "Data Link"),
      m_choice(QrDataLinkChoice::Parse(initString)),
      m_initString(initString) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    // Adds one label and one control, which fills a line of the two-column grid. The file line is
    // built by hand below because its second cell holds a sizer with two controls, not a single
    // window.
    auto row = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    m_provider = new wxChoice(this, kProvider);
    for (const char* p : kProviders) m_provider->Append(p);
    row("&Provider:", m_provider);
    // The box is editable, so a source that is not listed can be typed. It also sorts its entries,
    // so the choice is read as text and not by position.
    m_dataSource = new wxComboBox(this, kDataSource, wxString(), wxDefaultPosition, wxSize(320, -1), 0,
                                  nullptr, wxCB_DROPDOWN | wxCB_SORT);
    CQrDataSourceAdmin admin;
    for (const auto& s : admin.ListUserSources()) m_dataSource->Append(Utf8(s.name));
    // A name registered for both the user and the system is listed once. The true argument makes
    // the comparison case-sensitive, so "Sales" and "sales" would be two entries.
    for (const auto& s : admin.ListSystemSources())
        if (m_dataSource->FindString(Utf8(s.name), true) == wxNOT_FOUND) m_dataSource->Append(Utf8(s.name));
    row("Data &source:", m_dataSource);
    m_connect = new wxTextCtrl(this, kConnect);
    row("&Connect string:", m_connect);
    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    m_path = new wxTextCtrl(this, kPath);
    pathRow->Add(m_path, 1, wxEXPAND | wxRIGHT, 4);
    // No member keeps this button; EnableFields finds it again by the id kBrowse.
    auto* browse = new wxButton(this, kBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    pathRow->Add(browse, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "&File:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(pathRow, 1, wxEXPAND);
    m_userName = new wxTextCtrl(this, kUserName);
    row("&User name:", m_userName);
    m_password = new wxTextCtrl(this, kPassword, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    row("Pass&word:", m_password);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(top);

    m_provider->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnProvider(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    // OnOk does not skip the event, so the default OK handling of wxDialog does not run and the
    // dialog closes with OK only where OnOk calls EndModal.
    Bind(wxEVT_BUTTON, &CQrDataLinkDlg::OnOk, this, wxID_OK);
}

bool CQrDataLinkDlg::DoDataExchange(bool save) {
    if (save) {
        // GetSelection returns -1 when nothing is selected; max turns that into 0, the first
        // provider, so the cast gets no negative value.
        m_choice.provider = static_cast<QrDataLinkProvider>(std::max(0, m_provider->GetSelection()));
        // Disabled fields are read as well, so m_choice can carry text that was entered for
        // another provider.
        m_choice.dataSource = m_dataSource->GetValue().utf8_string();
        m_choice.connect = m_connect->GetValue().utf8_string();
        m_choice.path = m_path->GetValue().utf8_string();
        m_choice.userName = m_userName->GetValue().utf8_string();
        m_choice.password = m_password->GetValue().utf8_string();
    } else {
        m_provider->SetSelection(static_cast<int>(m_choice.provider));
        // ChangeValue, unlike SetValue, sends no text event, so loading the controls does not look
        // like typing.
        m_dataSource->ChangeValue(Utf8(m_choice.dataSource));
        m_connect->ChangeValue(Utf8(m_choice.connect));
        m_path->ChangeValue(Utf8(m_choice.path));
        m_userName->ChangeValue(Utf8(m_choice.userName));
        m_password->ChangeValue(Utf8(m_choice.password));
    }
    // Must follow the loading branch, because the enabled state is worked out from the provider
    // control and not from m_choice.
    EnableFields();
    return true;
}

// An ODBC source enables the source name, user and password; a connect string enables its own
// field, user and password. An Access file enables the path, the browse button and the password, a
// workbook only the path and the button. Disabling a control does not clear its text, so switching
// the provider back brings the earlier entry into use again.
void CQrDataLinkDlg::EnableFields() {
    const auto provider = static_cast<QrDataLinkProvider>(std::max(0, m_provider->GetSelection()));
    const bool odbc =
        provider == QrDataLinkProvider::OdbcSource || provider == QrDataLinkProvider::OdbcConnect;
    const bool file = !odbc;
    m_dataSource->Enable(provider == QrDataLinkProvider::OdbcSource);
    m_connect->Enable(provider == QrDataLinkProvider::OdbcConnect);
    m_path->Enable(file);
    FindWindow(kBrowse)->Enable(file);
    m_userName->Enable(odbc);
    m_password->Enable(provider != QrDataLinkProvider::Workbook);
}

void CQrDataLinkDlg::OnProvider() {
    EnableFields();
}

void CQrDataLinkDlg::OnBrowse() {
    // The browse button is enabled only for the two file providers, so a selection other than
    // Access is taken as a workbook.
    const bool access = m_provider->GetSelection() == static_cast<int>(QrDataLinkProvider::AccessFile);
    const std::string path = FilePicker()(this, access ? "Select Database" : "Select Workbook",
                                          access ? "Microsoft Access (*.mdb, *.accdb)|*.mdb;*.accdb"
                                                 : "Microsoft Excel (*.xls, *.xlsx)|*.xls;*.xlsx",
                                          m_path->GetValue().utf8_string());
    // A cancelled picker answers with an empty path, and the field keeps its text.
    if (!path.empty()) m_path->ChangeValue(Utf8(path));
}

void CQrDataLinkDlg::OnOk(wxCommandEvent& /*event*/) {
    if (!Validate() || !TransferDataFromWindow()) return;
    // Check runs on the values just transferred and returns an empty string when they are
    // acceptable. Otherwise its text is shown and the dialog stays open with m_initString
    // unchanged.
    const std::string fault = m_choice.Check();
    if (!fault.empty()) {
        ShowMessageText(fault, MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    // The string has to be built before EndModal, since the caller reads it through GetInitString
    // once the modal loop ends.
    m_initString = m_choice.Build();
    EndModal(wxID_OK);
}
