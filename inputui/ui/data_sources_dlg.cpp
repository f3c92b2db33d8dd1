/*
 * Lists the registered ODBC data sources and drivers, and lets the user add, configure or remove
 * their own sources. The list dialog owns the CQrDataSourceAdmin and lends it to the edit dialog,
 * which writes a source itself before it ends with OK. After an accepted edit or an attempted
 * removal, the list is read afresh through Refill. Rows are mapped back to sources by position,
 * user sources first, and the button states and handlers rely on that order.
 */
#include "inputui/ui/data_sources_dlg.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/service_slot.h"
#include "common/ui/help_viewer.h"
#include "common/ui/ui_services.h"

namespace {

const QrHelpContextRegistration kDataSourcesDlgHelp({CQrDataSourcesDlg::kTemplateId,
                                               CQrDataSourceEditDlg::kTemplateId});

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

// Returns the installed picker if there is one, else a wxFileDialog limited to existing files.
// Both take the parent window and the path to start from.
QrPathPicker QrDataSourceFilePicker() {
    if (const QrPathPicker* picker = QrServiceFunction(QrUiServices::Process().dataSourceFile))
        return *picker;
    return [](wxWindow* parent, const std::string& start) {
        wxFileDialog dialog(parent, "Select Database", wxString(), wxString(),
                            "SQLite3 (*.sqlite, *.db)|*.sqlite;*.db", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (!start.empty()) dialog.SetPath(Utf8(start));
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
    };
}

// ---- one source -----------------------------------------------------------------------------------------

CQrDataSourceEditDlg::CQrDataSourceEditDlg(wxWindow* parent, CQrDataSourceAdmin& admin,
                                           const QrDataSourceSettings& settings,
                                           const std::string& previousName)
    : COrvDialog(parent, kTemplateId, previousName.empty() ? "Add Data Source" : "Configure Data Source"),
      m_admin(admin),
      m_settings(settings),
      m_previousName(previousName) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    auto row = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    m_name = new wxTextCtrl(this, kName, wxString(), wxDefaultPosition, wxSize(300, -1));
    row("Data source &name:", m_name);
    m_driver = new wxChoice(this, kDriver);
    // Offers the installed drivers only. If the source names another one, DoDataExchange adds it
    // when it loads the controls.
    for (const std::string& d : admin.ListDrivers()) m_driver->Append(Utf8(d));
    row("D&river:", m_driver);
    m_description = new wxTextCtrl(this, kDescription);
    row("&Description:", m_description);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_database = new wxTextCtrl(this, kDatabase);
    fileRow->Add(m_database, 1, wxEXPAND | wxRIGHT, 4);
    // Kept without a member; EnableFields looks it up by kBrowse.
    auto* browse = new wxButton(this, kBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    fileRow->Add(browse, 0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Data&base:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(fileRow, 1, wxEXPAND);
    m_server = new wxTextCtrl(this, kServer);
    row("&Server:", m_server);
    m_port = new wxTextCtrl(this, kPort);
    row("&Port:", m_port);
    m_user = new wxTextCtrl(this, kUser);
    row("&User name:", m_user);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "The password is asked for when the data source is opened."), 0,
             wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizerAndFit(top);
    m_driver->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDriver(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    // OnOk handles the button without skipping the event, so a refused write leaves the dialog
    // open instead of falling through to the default close.
    Bind(wxEVT_BUTTON, &CQrDataSourceEditDlg::OnOk, this, wxID_OK);
}

bool CQrDataSourceEditDlg::DoDataExchange(bool save) {
    if (save) {
        m_settings.name = m_name->GetValue().utf8_string();
        // The driver has to be read before the fields below, because QrDataSourceFieldsOf decides
        // from it which of them apply.
        m_settings.driver = m_driver->GetStringSelection().utf8_string();
        m_settings.description = m_description->GetValue().utf8_string();
        const QrDataSourceFields fields = QrDataSourceFieldsOf(m_settings.driver);
        // Kept for both sorts of driver, since this one field holds either a database file or the
        // name of a database on a server.
        m_settings.database = m_database->GetValue().utf8_string();
        // Server, port and user are emptied for a driver that has no server. Text typed before the
        // driver was switched stays in the disabled controls but does not reach the written
        // settings.
        m_settings.server = fields.server ? m_server->GetValue().utf8_string() : std::string();
        m_settings.port = fields.server ? m_port->GetValue().utf8_string() : std::string();
        m_settings.user = fields.server ? m_user->GetValue().utf8_string() : std::string();
    } else {
        m_name->ChangeValue(Utf8(m_settings.name));
        const int at = m_driver->FindString(Utf8(m_settings.driver), true);
        if (at != wxNOT_FOUND) {
            m_driver->SetSelection(at);
        } else if (!m_settings.driver.empty()) {
            // A driver that is set for the source but not in the list is appended and selected;
            // Append returns its new index. Without this nothing would be selected, and pressing
            // OK would read an empty driver and lose the stored one. An empty driver, as for a new
            // source, leaves the choice unselected.
            m_driver->SetSelection(static_cast<int>(m_driver->Append(Utf8(m_settings.driver))));
        }
        m_description->ChangeValue(Utf8(m_settings.description));
        m_database->ChangeValue(Utf8(m_settings.database));
        m_server->ChangeValue(Utf8(m_settings.server));
        m_port->ChangeValue(Utf8(m_settings.port));
        m_user->ChangeValue(Utf8(m_settings.user));
    }
    // Runs after the driver selection is set, because it reads the control.
    EnableFields();
    return true;
}

// The database field itself stays enabled for any driver; only its browse button depends on
// whether the driver works on a file. Server, port and user are switched together.
void CQrDataSourceEditDlg::EnableFields() {
    const QrDataSourceFields fields = QrDataSourceFieldsOf(m_driver->GetStringSelection().utf8_string());
    FindWindow(kBrowse)->Enable(fields.databaseFile);
    m_server->Enable(fields.server);
    m_port->Enable(fields.server);
    m_user->Enable(fields.server);
}

void CQrDataSourceEditDlg::OnDriver() {
    EnableFields();
}

void CQrDataSourceEditDlg::OnBrowse() {
    const std::string path = QrDataSourceFilePicker()(this, m_database->GetValue().utf8_string());
    if (!path.empty()) m_database->ChangeValue(Utf8(path));
}

void CQrDataSourceEditDlg::OnOk(wxCommandEvent& /*event*/) {
    // Moves the control values into m_settings, which Write below and later Settings() read.
    if (!Validate() || !TransferDataFromWindow()) return;
    // Refused values are named and nothing is written; the dialog stays for a correction.
    try {
        // The former name goes along with the new settings, so a source renamed from "Sales" to
        // "Orders" passes "Orders" in m_settings and "Sales" beside it. An empty former name
        // stands for a new source.
        m_admin.Write(m_settings, m_previousName);
    } catch (const CDBException& e) {
        ShowMessageText(e.m_strError, MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    // Reached only when Write did not throw, so for the list dialog wxID_OK means that the source
    // has been written.
    EndModal(wxID_OK);
}

// ---- the list -------------------------------------------------------------------------------------------

// A seam of the process's windows (windows belong to the process, not to one document).
QrServiceSlot<const std::function<int(CQrDataSourceEditDlg&)>>& QrDataSourceEditSlot() {
    // Built on the first call and shared by later callers, so there is one slot per process and no
    // dependence on the order of static initialisation.
    static QrServiceSlot<const std::function<int(CQrDataSourceEditDlg&)>> runner;
    return runner;
}

// Returns a copy of the installed runner, or a function that shows the dialog modally. Callers
// compare the result with wxID_OK, so a replacement has to return that value to have the list
// refreshed.
std::function<int(CQrDataSourceEditDlg&)> CQrDataSourcesDlg::EditRunner() {
    if (const auto* runner = QrServiceFunction(QrDataSourceEditSlot())) return *runner;
    return [](CQrDataSourceEditDlg& d) { return d.ShowModal(); };
}

// Unlike EditRunner, it consults no slot; the returned function shows the message box itself. An
// answer other than Yes counts as a refusal.
std::function<bool(const std::string&)> CQrDataSourcesDlg::RemoveConfirmer() {
    return [](const std::string& name) {
        return ShowMessageText("Remove the data source \"" + name + "\"?", MB_YESNO | MB_ICONQUESTION, 0) ==
               IDYES;
    };
}

CQrDataSourcesDlg::CQrDataSourcesDlg(wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "ODBC Data Sources") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "&Data sources:"), 0, wxLEFT | wxTOP, 10);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    // Single selection keeps the answer of SelectedRow unambiguous.
    m_sources =
        new wxListCtrl(this, kSources, wxDefaultPosition, wxSize(420, 200), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_sources->AppendColumn("Name", wxLIST_FORMAT_LEFT, 150);
    m_sources->AppendColumn("Driver", wxLIST_FORMAT_LEFT, 170);
    m_sources->AppendColumn("Kind", wxLIST_FORMAT_LEFT, 80);
    middle->Add(m_sources, 1, wxEXPAND | wxRIGHT, 8);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(new wxButton(this, kAdd, "&Add..."), 0, wxEXPAND | wxBOTTOM, 4);
    side->Add(new wxButton(this, kConfigure, "&Configure..."), 0, wxEXPAND | wxBOTTOM, 4);
    side->Add(new wxButton(this, kRemove, "&Remove"), 0, wxEXPAND | wxBOTTOM, 4);
    middle->Add(side, 0);
    top->Add(middle, 1, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Installed d&rivers:"), 0, wxLEFT, 10);
    m_drivers = new wxListBox(this, kDrivers, wxDefaultPosition, wxSize(-1, 90));
    top->Add(m_drivers, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // Escape acts like the Close button. The dialog has no OK button, so callers learn about
    // changes from Changed() and not from the modal result.
    SetEscapeId(wxID_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kAdd);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnConfigure(); }, kConfigure);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemove);
    m_sources->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_sources->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    // Activating a row, by double-click or Enter, bypasses the Configure button and its enabled
    // state, so OnConfigure checks the row itself.
    m_sources->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnConfigure(); });
    // Comes last because it fills both lists and, through UpdateButtons, looks up the buttons by
    // id; they must exist by then.
    Refill();
}

// Rebuilds both source vectors and both lists from the admin object. User sources take the first
// rows and system sources follow: with two user and three system sources, rows 0 and 1 index
// m_user, and rows 2 to 4 are system ones. Sorting the control or mixing the two groups would
// break the index checks in UpdateButtons, OnConfigure and OnRemove.
void CQrDataSourcesDlg::Refill() {
    m_user = m_admin.ListUserSources();
    // A user source shadows a system source of the same name: the driver manager opens the user's.
    m_system.clear();
    for (auto& s : m_admin.ListSystemSources()) {
        const bool shadowed = std::any_of(m_user.begin(), m_user.end(),
                                          [&](const QrDataSourceName& u) { return u.name == s.name; });
        if (!shadowed) m_system.push_back(std::move(s));
    }
    // Clearing the list also drops the selection, which is why callers that want a source selected
    // do so by name after Refill.
    m_sources->DeleteAllItems();
    long row = 0;
    for (const auto& s : m_user) {
        m_sources->InsertItem(row, Utf8(s.name));
        m_sources->SetItem(row, 1, Utf8(s.driver));
        // The row must be inserted before its other columns can be set; the counter moves on only
        // with the last column.
        m_sources->SetItem(row++, 2, "User");
    }
    for (const auto& s : m_system) {
        m_sources->InsertItem(row, Utf8(s.name));
        m_sources->SetItem(row, 1, Utf8(s.driver));
        m_sources->SetItem(row++, 2, "System");
    }
    m_drivers->Clear();
    for (const std::string& d : m_admin.ListDrivers()) m_drivers->Append(Utf8(d));
    // With no row selected any more, Configure and Remove must be disabled again.
    UpdateButtons();
}

// Compares the name column exactly and stops at the first match. A system source hidden by a user
// source has no row of its own, so its name finds the user's row.
bool CQrDataSourcesDlg::SelectSource(const std::string& name) {
    for (long row = 0; row < m_sources->GetItemCount(); ++row) {
        if (m_sources->GetItemText(row).utf8_string() == name) {
            m_sources->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            // Sets the buttons directly instead of relying on the list control to report a
            // selection made by code.
            UpdateButtons();
            return true;
        }
    }
    return false;
}

int CQrDataSourcesDlg::SelectedRow() const {
    // Starting from -1 includes row 0 in the search; the result is -1 when nothing is selected.
    return static_cast<int>(m_sources->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CQrDataSourcesDlg::UpdateButtons() {
    // Only the user's own sources are changed here.
    const int row = SelectedRow();
    // With two user sources, row 1 gives true, while row 2, the first system source, and -1, no
    // selection, both give false.
    const bool user = row >= 0 && row < static_cast<int>(m_user.size());
    FindWindow(kConfigure)->Enable(user);
    FindWindow(kRemove)->Enable(user);
}

void CQrDataSourcesDlg::OnAdd() {
    QrDataSourceSettings settings;
    // A driver marked in the list of installed drivers becomes the starting driver of the new
    // source.
    if (m_drivers->GetSelection() != wxNOT_FOUND)
        settings.driver = m_drivers->GetStringSelection().utf8_string();
    // The empty previous name makes this an addition; it also selects the title "Add Data Source".
    CQrDataSourceEditDlg edit(this, m_admin, settings, std::string());
    // The edit dialog writes only on its way to wxID_OK, so after another result the list is still
    // up to date.
    if (EditRunner()(edit) != wxID_OK) return;
    Refill();
    SelectSource(edit.Settings().name);
}

void CQrDataSourcesDlg::OnConfigure() {
    const int row = SelectedRow();
    // Turns away system rows as well as an empty selection, and keeps the index into m_user in
    // range.
    if (row < 0 || row >= static_cast<int>(m_user.size())) return;
    const std::string name = m_user[static_cast<size_t>(row)].name;
    // The settings are read at this moment, as m_user only serves to supply the name. That name is
    // passed on separately because the user may change it in the dialog.
    CQrDataSourceEditDlg edit(this, m_admin, m_admin.Read(name), name);
    if (EditRunner()(edit) != wxID_OK) return;
    Refill();
    // Uses the name as edited, so a renamed source is found under its new name.
    SelectSource(edit.Settings().name);
}

void CQrDataSourcesDlg::OnRemove() {
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_user.size())) return;
    // A copy, so the name does not depend on m_user while the question is shown or when Refill
    // replaces the vector.
    const std::string name = m_user[static_cast<size_t>(row)].name;
    if (!RemoveConfirmer()(name)) return;
    try {
        m_admin.Remove(name);
    } catch (const CDBException& e) {
        ShowMessageText(e.m_strError, MB_OK | MB_ICONSTOP, 0);
    }
    // Runs after a failed removal too, so the list shows what is registered and not what was
    // attempted.
    Refill();
}
