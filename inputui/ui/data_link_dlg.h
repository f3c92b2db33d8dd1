// The Data Link dialog: chooses a provider source (an ODBC data source or connect string, an Access file,
// a workbook), its source or path, the user name and the password (a password field), and answers the
// provider string (database/oledb/data_link.h). It starts from a previous string.
//
// Interface thread only.
#pragma once

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "common/ui/orv_dialog.h"
#include "database/oledb/data_link.h"

class QrServices;

class CQrDataLinkDlg : public COrvDialog {
public:
    static constexpr int kTemplateId = 3300;
    static constexpr int kProvider = 3301;
    static constexpr int kDataSource = 3302;
    static constexpr int kConnect = 3303;
    static constexpr int kPath = 3304;
    static constexpr int kBrowse = 3305;
    static constexpr int kUserName = 3306;
    static constexpr int kPassword = 3307;

    // initString: the string to start from (may be empty).
    CQrDataLinkDlg(wxWindow* parent, const std::string& initString);

    // The chosen provider string (after OK).
    const std::string& GetInitString() const { return m_initString; }
    QrDataLinkChoice& Choice() { return m_choice; }

    // Picks a file (title, filter "text|pattern", start path; empty when cancelled): the services' picker
    // (QrServices::dataLinkFile), else a file dialog.
    using FilePickerFunction =
        std::function<std::string(wxWindow*, const std::string&, const std::string&, const std::string&)>;
    static FilePickerFunction FilePicker();

    void OnProvider();
    void OnBrowse();

protected:
    bool DoDataExchange(bool save) override;

private:
    void OnOk(wxCommandEvent& event);
    void EnableFields();

    QrDataLinkChoice m_choice;
    std::string m_initString;
    wxChoice* m_provider;
    wxComboBox* m_dataSource;
    wxTextCtrl* m_connect;
    wxTextCtrl* m_path;
    wxTextCtrl* m_userName;
    wxTextCtrl* m_password;
};
