// The data-source dialog behind "Data Sources...": the user's and the system's ODBC data sources and the
// installed drivers, with Add, Configure and Remove for the user's sources (CQrDataSourceEditDlg edits
// one: name, driver, description, the database file of a SQLite3 source or the server, port, database and
// user of a server). It answers whether the sources changed.
//
// Interface thread only.
#pragma once

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "common/service_slot.h"
#include "common/ui/orv_dialog.h"
#include "common/ui/ui_services.h"
#include "database/odbc/odbc_dsn.h"

class CQrDataSourceEditDlg : public COrvDialog {
public:
    static constexpr int kTemplateId = 3320;
    static constexpr int kName = 3321;
    static constexpr int kDriver = 3322;
    static constexpr int kDescription = 3323;
    static constexpr int kDatabase = 3324;
    static constexpr int kBrowse = 3325;
    static constexpr int kServer = 3326;
    static constexpr int kPort = 3327;
    static constexpr int kUser = 3328;

    // previousName: the source being changed (empty: a new one).
    CQrDataSourceEditDlg(wxWindow* parent, CQrDataSourceAdmin& admin, const QrDataSourceSettings& settings,
                         const std::string& previousName);

    const QrDataSourceSettings& Settings() const { return m_settings; }
    void OnDriver();
    void OnBrowse();

protected:
    bool DoDataExchange(bool save) override;

private:
    void OnOk(wxCommandEvent& event);
    void EnableFields();

    CQrDataSourceAdmin& m_admin;
    QrDataSourceSettings m_settings;
    std::string m_previousName;
    wxTextCtrl* m_name;
    wxChoice* m_driver;
    wxTextCtrl* m_description;
    wxTextCtrl* m_database;
    wxTextCtrl* m_server;
    wxTextCtrl* m_port;
    wxTextCtrl* m_user;
};

class CQrDataSourcesDlg : public COrvDialog {
public:
    static constexpr int kTemplateId = 3310;
    static constexpr int kSources = 3311;
    static constexpr int kDrivers = 3312;
    static constexpr int kAdd = 3313;
    static constexpr int kConfigure = 3314;
    static constexpr int kRemove = 3315;

    explicit CQrDataSourcesDlg(wxWindow* parent);

    // Whether a source was added, changed or removed.
    bool Changed() const { return m_admin.Changed(); }
    CQrDataSourceAdmin& Admin() { return m_admin; }

    void OnAdd();
    void OnConfigure();
    void OnRemove();
    void Refill();
    // Selects the row of a source; false when it is not listed.
    bool SelectSource(const std::string& name);

    // Runs the edit dialog: the runner in QrDataSourceEditSlot(), else ShowModal.
    static std::function<int(CQrDataSourceEditDlg&)> EditRunner();
    // Asks whether to remove a source (yes: true) in a message box.
    static std::function<bool(const std::string&)> RemoveConfirmer();

private:
    void UpdateButtons();
    int SelectedRow() const;

    CQrDataSourceAdmin m_admin;
    wxListCtrl* m_sources;
    wxListBox* m_drivers;
    std::vector<QrDataSourceName> m_user;
    std::vector<QrDataSourceName> m_system;
};

// The seam of the edit dialog, one of the process's windows' seams (common/ui/ui_services.h): a test's runner
// answers the dialog in place of ShowModal.
QrServiceSlot<const std::function<int(CQrDataSourceEditDlg&)>>& QrDataSourceEditSlot();

// Picks a database file for the data-source dialog ("Select Database"; empty when cancelled): the
// windows' picker (QrUiServices::dataSourceFile), else a file dialog.
QrPathPicker QrDataSourceFilePicker();
