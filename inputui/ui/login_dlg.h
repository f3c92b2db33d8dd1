// The login dialogs of the database sources, over the states of database/login_state.h:
// - CMSSqlLoginDlg ("MS SQL Server Login", template 134): server, trusted connection, user name, password
//   and, when offered, the "Open by" choice;
// - CDaoLoginDlg ("MS Access Login"): the password of an Access file;
// - COdbcLoginDlg ("ODBC Login"): one data source of the ODBC entry, connected on "&Connect";
// - CQrServerLoginDlg: the login of an ODBC server driver (PostgreSQL, FreeTDS), which does not ask for
//   itself: server, port, database, user name and password.
// The password edit is a password field; the password is handed to the caller only.
//
// Interface thread only.
#pragma once

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "common/ui/orv_dialog.h"
#include "database/login_state.h"

class COrvODBCSourcesInput;
class wxBoxSizer;
class wxFlexGridSizer;

class CMSSqlLoginDlg : public COrvDialog {
public:
    static constexpr int kTemplateId = 134;
    static constexpr int kServerLabel = 900;
    static constexpr int kServer = 1405;
    static constexpr int kTrusted = 1400;
    static constexpr int kUserName = 1401;
    static constexpr int kPassword = 1402;
    static constexpr int kOpenByLabel = 1407;
    static constexpr int kOpenBy = 1406;

    CMSSqlLoginDlg(wxWindow* parent, CQrLoginState& state);

    CQrLoginState& State() { return m_state; }
    // Enables "&Connect" by the state's rule (after the controls' values were taken).
    void UpdateConnect();

protected:
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;
    // Called by OnInitDialog of the base before anything shows: the subclasses set up their controls.
    virtual void InitLogin() {}

    CQrLoginState& m_state;
    wxStaticText* m_serverLabel;
    wxComboBox* m_server;
    wxCheckBox* m_trusted;
    wxTextCtrl* m_userName;
    wxTextCtrl* m_password;
    wxStaticText* m_openByLabel;
    wxComboBox* m_openBy;
    wxFlexGridSizer* m_grid;
    // What the kind of login lets the user edit at all (besides the trusted connection's rule).
    bool m_userAllowed = true;
    bool m_passwordAllowed = true;

private:
    void OnServerText();
    void OnServerSelection();
};

class CDaoLoginDlg : public CMSSqlLoginDlg {
public:
    CDaoLoginDlg(wxWindow* parent, CQrDaoLoginState& state);

protected:
    void InitLogin() override;
    void OnOk(wxCommandEvent& event);

private:
    CQrDaoLoginState& m_daoState;
};

class COdbcLoginDlg : public CMSSqlLoginDlg {
public:
    COdbcLoginDlg(COrvODBCSourcesInput& entry, wxWindow* parent, CQrOdbcLoginState& state);

protected:
    void InitLogin() override;
    void OnOk(wxCommandEvent& event);

private:
    COrvODBCSourcesInput& m_entry;
    CQrOdbcLoginState& m_odbcState;
};

class CQrServerLoginDlg : public CMSSqlLoginDlg {
public:
    CQrServerLoginDlg(wxWindow* parent, const std::string& driver, CQrLoginState& state, std::string& port,
                      std::string& database);

protected:
    bool DoDataExchange(bool save) override;
    void InitLogin() override;

private:
    std::string& m_portValue;
    std::string& m_databaseValue;
    wxTextCtrl* m_port;
    wxTextCtrl* m_database;
};
