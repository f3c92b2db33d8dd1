/*
 * Provides a login dialog over a state object and three variants of it for Access, ODBC sources
 * and database servers. The base class builds the controls, copies values both ways in
 * DoDataExchange and enables Connect by asking the state. Variants adapt it in InitLogin, which
 * OnInitDialog calls before the rest of the set-up. The state is held by reference, so the caller
 * finds the entered values in its own object afterwards. The Access and ODBC variants also take
 * over OK, to store the values in the profile.
 */
#include "inputui/ui/login_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "common/file_error.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "database/odbc/odbc_chooser.h"

namespace {

// The login dialogs share one help topic.
const QrHelpContextRegistration kLoginDlgHelp({CMSSqlLoginDlg::kTemplateId});

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

CMSSqlLoginDlg::CMSSqlLoginDlg(wxWindow* parent, CQrLoginState& state)
    : COrvDialog(parent, kTemplateId, "MS SQL Server Login"), m_state(state) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_grid = new wxFlexGridSizer(2, wxSize(8, 6));
    // The second column holds the input fields and takes the extra width when the dialog is
    // resized.
    m_grid->AddGrowableCol(1);
    m_serverLabel = new wxStaticText(this, kServerLabel, "&Server:");
    m_server = new wxComboBox(this, kServer, wxString(), wxDefaultPosition, wxSize(260, -1), 0, nullptr,
                              wxCB_DROPDOWN | wxCB_SORT);
    m_grid->Add(m_serverLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_grid->Add(m_server, 1, wxEXPAND);
    // Fills the label cell, so the check box lands in the input column. Each row needs exactly two
    // items, or the rows after it shift.
    m_grid->AddSpacer(0);
    m_trusted = new wxCheckBox(this, kTrusted, "&Trusted Connection");
    m_grid->Add(m_trusted, 0);
    m_grid->Add(new wxStaticText(this, wxID_ANY, "&User Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_userName = new wxTextCtrl(this, kUserName);
    m_grid->Add(m_userName, 1, wxEXPAND);
    m_grid->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(this, kPassword, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    m_grid->Add(m_password, 1, wxEXPAND);
    m_openByLabel = new wxStaticText(this, kOpenByLabel, "&Database:");
    m_openBy = new wxComboBox(this, kOpenBy, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxCB_DROPDOWN | wxCB_READONLY);
    m_grid->Add(m_openByLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_grid->Add(m_openBy, 1, wxEXPAND);
    // Hidden until OnInitDialog finds that the state offers the choice; hidden items take no room
    // in the sizer.
    m_openByLabel->Hide();
    m_openBy->Hide();
    top->Add(m_grid, 1, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* connect = new wxButton(this, wxID_OK, "&Connect");
    connect->SetDefault();
    buttons->Add(connect, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 6);
    SetSizer(top);

    // Typing goes into the state at once, so Connect follows each keystroke and does not wait for
    // a data exchange.
    m_server->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnServerText(); });
    m_server->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnServerSelection(); });
    m_openBy->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        m_state.openBy = m_openBy->GetSelection();
        UpdateConnect();
    });
    // Saves first and loads second: a user name typed before the box was ticked is stored before
    // the fields are rewritten, and would otherwise be replaced by the old one.
    m_trusted->Bind(wxEVT_CHECKBOX,
                    [this](wxCommandEvent&) { DoDataExchange(true) && DoDataExchange(false); });
}

// Copies controls to state when saving and state to controls otherwise. The enabling at the end
// runs in both directions, since either may have changed the trusted setting.
bool CMSSqlLoginDlg::DoDataExchange(bool save) {
    if (save) {
        m_state.trusted = m_trusted->GetValue();
        m_state.userName = m_userName->GetValue().utf8_string();
        m_state.password = m_password->GetValue().utf8_string();
        m_state.server = m_server->GetValue().utf8_string();
        // A hidden or unselected list says nothing, so the earlier openBy value is kept.
        if (m_openBy->IsShown() && m_openBy->GetSelection() != wxNOT_FOUND)
            m_state.openBy = m_openBy->GetSelection();
    } else {
        m_trusted->SetValue(m_state.trusted);
        // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so loading the fields does not run
        // OnServerText.
        m_userName->ChangeValue(Utf8(m_state.userName));
        m_password->ChangeValue(Utf8(m_state.password));
        m_server->ChangeValue(Utf8(m_state.server));
        // Guards the index against the entries present: with two of them 0 and 1 are selected,
        // while -1 or 2 leaves the selection alone.
        if (m_state.openBy >= 0 && m_state.openBy < static_cast<int>(m_openBy->GetCount()))
            m_openBy->SetSelection(m_state.openBy);
    }
    // Two conditions must hold: the variant allows the field through its flag, and the state says
    // the user can be edited.
    m_userName->Enable(m_userAllowed && m_state.UserEditable());
    m_password->Enable(m_passwordAllowed && m_state.UserEditable());
    m_openBy->Enable(m_state.OpenByOffered());
    return true;
}

void CMSSqlLoginDlg::OnInitDialog() {
    // Comes first because a variant loads its state here, and the question whether the open-by
    // choice is offered depends on that state.
    InitLogin();
    if (m_state.OpenByOffered()) {
        // The first part is the label and the next two are the choices, so at least three parts
        // are needed; their order gives openBy the values 0 and 1.
        const std::vector<std::string> parts = m_state.OpenByParts();
        m_openByLabel->SetLabel(Utf8(parts[0]));
        m_openBy->Clear();
        m_openBy->Append(Utf8(parts[1]));
        m_openBy->Append(Utf8(parts[2]));
        m_openByLabel->Show();
        m_openBy->Show();
    }
    COrvDialog::OnInitDialog();
    // Computed after the optional row is shown, so the minimum size includes it.
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
    UpdateConnect();
}

void CMSSqlLoginDlg::UpdateConnect() {
    if (wxWindow* connect = FindWindow(wxID_OK)) connect->Enable(m_state.CanConnect());
}

void CMSSqlLoginDlg::OnServerText() {
    m_state.server = m_server->GetValue().utf8_string();
    UpdateConnect();
}

// ChangeValue sends no text event, so OnServerText is called by hand to update the state and
// Connect.
void CMSSqlLoginDlg::OnServerSelection() {
    // The selected text becomes the combo's text first.
    const int at = m_server->GetSelection();
    if (at != wxNOT_FOUND) m_server->ChangeValue(m_server->GetString(static_cast<unsigned>(at)));
    OnServerText();
}

// ---- Access ---------------------------------------------------------------------------------------------

CDaoLoginDlg::CDaoLoginDlg(wxWindow* parent, CQrDaoLoginState& state)
    : CMSSqlLoginDlg(parent, state), m_daoState(state) {
    Bind(wxEVT_BUTTON, &CDaoLoginDlg::OnOk, this, wxID_OK);
}

void CDaoLoginDlg::InitLogin() {
    // m_daoState and the base's m_state refer to the same object, so what is loaded here is what
    // the base class puts into the controls.
    m_daoState.Load(QrProfile());
    SetTitle(Utf8(QrLoadString(61413)));
    m_userAllowed = false;
    // Password entry depends on the loaded state, so this line has to follow Load. The user name
    // stays locked in this variant.
    m_passwordAllowed = m_daoState.passwordEnabled;
    m_server->Disable();
    m_trusted->Hide();
    m_serverLabel->SetLabel(Utf8(QrLoadString(65070)));
}

void CDaoLoginDlg::OnOk(wxCommandEvent& /*event*/) {
    // A failed validation or transfer leaves the dialog open with nothing written to the profile.
    if (!Validate() || !TransferDataFromWindow()) return;
    m_daoState.Save(QrProfile());
    EndModal(wxID_OK);
}

// ---- ODBC -----------------------------------------------------------------------------------------------

COdbcLoginDlg::COdbcLoginDlg(COrvODBCSourcesInput& entry, wxWindow* parent, CQrOdbcLoginState& state)
    : CMSSqlLoginDlg(parent, state), m_entry(entry), m_odbcState(state) {
    Bind(wxEVT_BUTTON, &COdbcLoginDlg::OnOk, this, wxID_OK);
}

void COdbcLoginDlg::InitLogin() {
    // The state gets the source names before Load, so they are there when the remembered values
    // are read.
    m_odbcState.SetSources(m_entry.GetSourceNames());
    m_odbcState.Load(QrProfile());
    SetTitle(Utf8(QrLoadString(64414)));
    m_serverLabel->SetLabel(Utf8(QrLoadString(65054) + ":"));
    m_server->Clear();
    const auto& names = m_entry.GetSourceNames();
    // The combo is sorted, so each entry carries its original position as client data: for
    // "Sales", "Books" the list shows "Books" first, but its data is still 1.
    for (size_t i = 0; i < names.size(); ++i)
        m_server->Append(Utf8(names[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    m_userAllowed = false;
    m_passwordAllowed = false;
    m_trusted->Disable();
}

void COdbcLoginDlg::OnOk(wxCommandEvent& /*event*/) {
    if (!Validate() || !TransferDataFromWindow()) return;
    const int source = m_odbcState.SourceIndex();
    // A negative index skips the connection attempt and goes on to save and close. Otherwise the
    // source must connect before anything is stored.
    if (source >= 0 && !m_entry.ConnectAgain(source)) {
        // A refused connection shows the driver's message; a cancelled file or login choice shows
        // nothing. Either way the dialog stays, and nothing is remembered.
        if (!m_entry.GetLastError().empty()) {
            const CDBException error(m_entry.GetLastError());
            CODBCError(CODBCError::kAllWithoutBeep).ReportDatabaseError(&error, false);
        }
        return;
    }
    m_odbcState.Save(QrProfile());
    EndModal(wxID_OK);
}

// ---- servers --------------------------------------------------------------------------------------------

CQrServerLoginDlg::CQrServerLoginDlg(wxWindow* parent, const std::string& driver, CQrLoginState& state,
                                     std::string& port, std::string& database)
    : CMSSqlLoginDlg(parent, state), m_portValue(port), m_databaseValue(database) {
    SetTitle(Utf8(driver + " Login"));
    m_port = new wxTextCtrl(this, wxID_ANY);
    m_database = new wxTextCtrl(this, wxID_ANY);
    // Port and database follow the server.
    m_grid->Insert(2, new wxStaticText(this, wxID_ANY, "P&ort:"), 0, wxALIGN_CENTER_VERTICAL);
    m_grid->Insert(3, m_port, 1, wxEXPAND);
    m_grid->Insert(4, new wxStaticText(this, wxID_ANY, "Data&base:"), 0, wxALIGN_CENTER_VERTICAL);
    m_grid->Insert(5, m_database, 1, wxEXPAND);
}

// InitLogin runs before the rest of the dialog's set-up, so the focus change is queued with
// CallAfter and happens once that is done.
void CQrServerLoginDlg::InitLogin() {
    m_trusted->Hide();
    // The server login asks for the password: it takes the focus when the rest is known.
    if (!m_state.server.empty() && !m_state.userName.empty()) CallAfter([this] { m_password->SetFocus(); });
}

bool CQrServerLoginDlg::DoDataExchange(bool save) {
    if (save) {
        // These members are references to the caller's strings, so saving writes straight into
        // them; they must outlive the dialog.
        m_portValue = m_port->GetValue().utf8_string();
        m_databaseValue = m_database->GetValue().utf8_string();
    } else {
        m_port->ChangeValue(Utf8(m_portValue));
        m_database->ChangeValue(Utf8(m_databaseValue));
    }
    // The shared fields and the enabling are left to the base, whose result is returned.
    return CMSSqlLoginDlg::DoDataExchange(save);
}
