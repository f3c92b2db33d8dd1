/*
 * Puts up the windows through which the database sources ask for a file, a login, a password or a
 * provider string. Each request builds its dialog and hands it to the function that DialogRunner
 * or FilePicker returns, so an installed replacement can answer in place of a real window. The
 * caller's in-out arguments are written only after an accepted answer. The two login requests pass
 * their work to the interface thread; the others show their dialog on the calling thread.
 */
#include "inputui/ui/connection_ui_wx.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include "common/message_pump.h"
#include "common/service_slot.h"
#include "common/ui/ui_services.h"
#include "database/login_state.h"
#include "inputui/ui/data_link_dlg.h"
#include "inputui/ui/data_sources_dlg.h"
#include "inputui/ui/login_dlg.h"

namespace {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

// Fields are told apart by counting bars: even ones are display text and odd ones patterns. "Excel
// (*.xls; *.xlsx)|*.xls; *.xlsx||" becomes "Excel (*.xls; *.xlsx)|*.xls;*.xlsx": the blank in
// field 0 stays and the one in field 1 goes.
std::string QrWxFileFilter(const std::string& filter) {
    std::string text = filter;
    while (!text.empty() && text.back() == '|') text.pop_back();
    // Every second field is a pattern list: the file chooser reads "*.xls; *.xlsx" as "*.xls" and
    // " *.xlsx", so the blanks after its separators go.
    std::string out;
    int field = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') ++field;
        // A dropped blank is not added to out, so out still ends in ";" and a whole run of blanks
        // after one separator disappears.
        if (field % 2 == 1 && c == ' ' && !out.empty() && (out.back() == ';' || out.back() == ' ')) continue;
        out += c;
    }
    return out;
}

QrDialogRunner CWxConnectionUi::DialogRunner() {
    // The slot is read at each call, so a runner installed later takes effect with the next
    // dialog. The function is returned by value.
    if (const QrDialogRunner* runner = QrServiceFunction(QrUiServices::Process().connectionDialog))
        return *runner;
    return [](wxDialog& d) { return d.ShowModal(); };
}

QrFilePicker CWxConnectionUi::FilePicker() {
    if (const QrFilePicker* picker = QrServiceFunction(QrUiServices::Process().connectionFile))
        return *picker;
    return [](const std::string& title, const std::string& filter, const std::string& folder) {
        wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, Utf8(title), Utf8(folder),
                            wxString(), Utf8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
    };
}

wxWindow* CWxConnectionUi::Parent() const {
    if (m_parent) return m_parent;
    // Without an application object there is no top window, and the dialog then gets a null
    // parent.
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool CWxConnectionUi::ChooseFile(const std::string& title, const std::string& filter,
                                 const std::string& /*pattern*/, std::string& path) {
    // The dialog starts in the folder of the last file source.
    const std::string chosen =
        FilePicker()(title, QrWxFileFilter(filter), COrvODBCSourcesInput::LastFolder());
    // An empty answer means the picker was cancelled; path then keeps its old value.
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

bool CWxConnectionUi::AskLogin(const std::string& driver, Login& login) {
    // A join model may connect on a worker; the dialog shows on the interface thread.
    bool accepted = false;
    // The lambda captures locals and arguments by reference, so this call must not return before
    // the lambda has run.
    RunOnInterfaceThread([&] {
        CQrLoginState state(-1);
        state.server = login.server;
        state.userName = login.user;
        // The dialog works on copies and login is written only after OK, so a cancelled dialog
        // leaves it as it was. The old password is not copied into state.
        std::string port = login.port, database = login.database;
        CQrServerLoginDlg dialog(Parent(), driver, state, port, database);
        // This return leaves only the lambda; accepted stays false and becomes the method's
        // answer.
        if (DialogRunner()(dialog) != wxID_OK) return;
        login.server = state.server;
        login.user = state.userName;
        login.password = state.password;
        login.port = port;
        login.database = database;
        accepted = true;
    });
    return accepted;
}

bool CWxConnectionUi::ManageDataSources() {
    CQrDataSourcesDlg dialog(Parent());
    // The runner's result is not needed: the dialog writes its changes while it is open and closes
    // through a cancel id, so Changed() carries the answer.
    DialogRunner()(dialog);
    return dialog.Changed();
}

bool CWxConnectionUi::AskPassword(const std::string& path, std::string& password) {
    bool accepted = false;
    RunOnInterfaceThread([&] {
        CQrDaoLoginState state(path);
        CDaoLoginDlg dialog(Parent(), state);
        if (DialogRunner()(dialog) != wxID_OK) return;
        password = state.password;
        accepted = true;
    });
    return accepted;
}

bool CWxConnectionUi::PromptDataSource(std::string& initString) {
    CQrDataLinkDlg dialog(Parent(), initString);
    if (DialogRunner()(dialog) != wxID_OK) return false;
    initString = dialog.GetInitString();
    return true;
}

bool QrRunOdbcLogin(COrvODBCSourcesInput& entry, wxWindow* parent, int& sourceType) {
    // Declared before the dialog that is given it, so it is destroyed after the dialog and can
    // still be read below.
    CQrOdbcLoginState state;
    COdbcLoginDlg dialog(entry, parent, state);
    if (CWxConnectionUi::DialogRunner()(dialog) != wxID_OK) return false;
    sourceType = state.SourceType();
    return true;
}
