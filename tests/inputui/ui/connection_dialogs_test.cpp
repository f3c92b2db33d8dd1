// Window tests of the connection dialogs: the data-source dialog adds a source to the test's own odbc.ini,
// the ODBC login lists it and connects (a SQLite3 file, and the test PostgreSQL server whose login asks the
// password and refuses a wrong one), the Access login and the Data Link dialog on an Access file. Every
// dialog is shown modally and answered by a script running inside it; screenshots go to
// build/screenshots. After the logins no file of the test's home, profile or ini folder holds the password.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/ui_services.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_dsn.h"
#include "database/oledb/oledb_database.h"
#include "inputui/ui/connection_ui_wx.h"
#include "inputui/ui/data_link_dlg.h"
#include "inputui/ui/data_sources_dlg.h"
#include "inputui/ui/login_dlg.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::ReadFile;

// Every file under the folders that holds the text.
std::vector<std::string> FilesHolding(const std::vector<std::filesystem::path>& folders,
                                      const std::string& text) {
    // A match is a plain substring search over a file's whole content. Folders may overlap: a file
    // under two of the given folders is listed twice.
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        // The error_code overloads keep the walk from throwing when a folder cannot be opened or
        // read. An error ends the walk of that folder, and the next one starts with a fresh ec.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file() && ReadFile(it->path()).find(text) != std::string::npos)
                found.push_back(it->path().string());
        }
    }
    return found;
}

// The index is the one that SelectDataSource, GetTables and GetCurrentSource work with. It is
// looked up in the entry's present list, so after a source is added it has to be asked again; -1
// means not listed.
int IndexOf(const COrvODBCSourcesInput& entry, const std::string& name) {
    const auto& names = entry.GetSourceNames();
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// The production code asks for a dialog through the process-wide connectionDialog slot, which ends
// in RunScripted. A test therefore queues its scripts first and then makes the blocking call that
// opens the dialogs. The scripts must stand in the order in which the dialogs appear.
class ConnectionDialogs : public qrtest::GuiTest {
protected:
    // ConfigDir is called for its effect alone and its result is dropped. HOME then moves into the
    // scratch folder, so what the dialogs write under it lands where FilesHolding can search.
    void SetUp() override {
        GuiTest::SetUp();
        qrodbc::ConfigDir();  // the test's odbcinst.ini and odbc.ini
        home = std::filesystem::path(scratch.path()) / "home";
        std::filesystem::create_directories(home);
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer getenv returned. The null check is needed since a std::string cannot be built
        // from a null pointer.
        const char* oldHome = std::getenv("HOME");
        previousHome = oldHome ? oldHome : "";
        setenv("HOME", home.c_str(), 1);
        QrEnvironment::Process().profile.Set(&profile);
        QrEnvironment::Process().messages.Set(&sink);
        qrtest::Answer(QrUiServices::Process().connectionDialog,
                       [this](wxDialog& d) { return RunScripted(d); });
    }
    // The slots and the environment are process-wide, while the lambdas and pointers put into them
    // refer to this fixture. They are cleared here so that nothing reaches a fixture that is gone.
    void TearDown() override {
        qrtest::Answer(QrUiServices::Process().connectionDialog, nullptr);
        qrtest::Answer(QrDataSourceEditSlot(), nullptr);
        QrEnvironment::Process().messages.Set(nullptr);
        QrEnvironment::Process().profile.Set(nullptr);
        setenv("HOME", previousHome.c_str(), 1);
        GuiTest::TearDown();
    }

    // Shows the dialog modally; the next script of the queue runs inside it once it shows.
    int RunScripted(wxDialog& dialog) {
        // A dialog nobody scripted is answered with Cancel and not shown. Otherwise ShowModal
        // would wait for an answer that never comes.
        if (scripts.empty()) return wxID_CANCEL;
        // The script leaves the queue before the dialog runs. A running script can thus push the
        // script of a dialog it is about to open, and the nested RunScripted call finds that one
        // at the front.
        auto script = scripts.front();
        scripts.erase(scripts.begin());
        // CallAfter only queues the call; the modal loop started by ShowModal below runs it. The
        // dialog may be captured by reference because ShowModal blocks until it ends. The script
        // has to end the dialog itself, or this function does not return.
        dialog.CallAfter([&dialog, script] {
            qrtest::PumpEvents(50);
            script(dialog);
        });
        return dialog.ShowModal();
    }

    // ProcessEvent is synchronous: when Press returns, the button's handler has finished,
    // including any dialog it showed modally. The event goes straight to the handler, so a
    // disabled button does not stop it; scripts check Enabled separately. A failed ASSERT leaves
    // this helper, not the calling script.
    static void Press(wxWindow* dialog, int id) {
        wxWindow* w = dialog->FindWindow(id);
        ASSERT_NE(w, nullptr) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    static void Type(wxWindow* dialog, int id, const std::string& text) {
        // wxTextEntry is the text interface that wxTextCtrl and wxComboBox share and is not itself
        // a window, hence the cast from the window found. SetValue replaces the whole text.
        auto* w = dynamic_cast<wxTextEntry*>(dialog->FindWindow(id));
        ASSERT_NE(w, nullptr) << id;
        w->SetValue(wxString::FromUTF8(text));  // sends the text event as typing does
    }
    // Works on both wxChoice and wxComboBox through their common wxItemContainer. The item must
    // match in full and in case, as the true passed to FindString asks.
    static void Choose(wxWindow* dialog, int id, const std::string& item) {
        wxWindow* w = dialog->FindWindow(id);
        ASSERT_NE(w, nullptr) << id;
        auto* items = dynamic_cast<wxItemContainer*>(w);
        ASSERT_NE(items, nullptr) << id;
        const int at = items->FindString(wxString::FromUTF8(item), true);
        ASSERT_NE(at, wxNOT_FOUND) << item;
        // SetSelection changes the control without sending an event, so the dialog would not react
        // to the choice. The event is built by hand, with the type that fits the control and the
        // chosen index as its value.
        items->SetSelection(at);
        const bool combo = dynamic_cast<wxComboBox*>(w) != nullptr;
        wxCommandEvent e(combo ? wxEVT_COMBOBOX : wxEVT_CHOICE, id);
        e.SetEventObject(w);
        e.SetInt(at);
        w->GetEventHandler()->ProcessEvent(e);
    }
    // The control must exist, as the result of FindWindow is used directly. IsEnabled is also
    // false when a parent window is disabled.
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsEnabled(); }
    void Shot(wxWindow* dialog, const std::string& name) {
        // Raising the dialog and letting events run gives it the chance to come to the front and
        // paint before its picture is taken.
        dialog->Raise();
        qrtest::PumpEvents(150);
        EXPECT_TRUE(SaveWindowShot(dialog, ScreenshotPath(name)));
    }

    // Adds a user data source through the data-source dialog, as the user fills it.
    bool AddThroughDialog(COrvODBCSourcesInput& entry, const QrDataSourceSettings& s,
                          const std::string& shot) {
        // Two dialogs are nested here, and both answers are set up before ManageDataSources
        // starts. The list comes through the script queue; its OnAdd opens the edit dialog, which
        // has a slot of its own. The settings are captured by value because the lambdas run later.
        qrtest::Answer(QrDataSourceEditSlot(), [this, s, shot](CQrDataSourceEditDlg& edit) {
            edit.CallAfter([this, &edit, s, shot] {
                qrtest::PumpEvents(50);
                Type(&edit, CQrDataSourceEditDlg::kName, s.name);
                // The driver goes before the connection fields because it decides which of them
                // are enabled: a server driver opens the server field, a file driver the Browse
                // button.
                Choose(&edit, CQrDataSourceEditDlg::kDriver, s.driver);
                const bool server = QrDataSourceFieldsOf(s.driver).server;
                EXPECT_EQ(Enabled(&edit, CQrDataSourceEditDlg::kServer), server);
                EXPECT_EQ(Enabled(&edit, CQrDataSourceEditDlg::kBrowse), !server);
                if (server) {
                    Type(&edit, CQrDataSourceEditDlg::kServer, s.server);
                    Type(&edit, CQrDataSourceEditDlg::kPort, s.port);
                    Type(&edit, CQrDataSourceEditDlg::kUser, s.user);
                    Type(&edit, CQrDataSourceEditDlg::kDatabase, s.database);
                } else {
                    // For a file driver the database path is not typed: Browse asks the
                    // dataSourceFile slot, which answers with the path from the settings.
                    qrtest::Answer(QrUiServices::Process().dataSourceFile,
                                   [s](wxWindow*, const std::string&) { return s.database; });
                    Press(&edit, CQrDataSourceEditDlg::kBrowse);
                }
                Shot(&edit, shot + "_edit");
                Press(&edit, wxID_OK);
            });
            return edit.ShowModal();
        });
        scripts.push_back([this, s, shot](wxDialog& d) {
            auto& list = dynamic_cast<CQrDataSourcesDlg&>(d);
            // OnAdd returns after the edit dialog has closed, so the new source can be looked for
            // on the next line.
            list.OnAdd();
            EXPECT_TRUE(list.SelectSource(s.name));
            Shot(&list, shot);
            // The list is left with Cancel after the source has been added; the callers still
            // expect true from ManageDataSources.
            list.EndModal(wxID_CANCEL);
        });
        return entry.ManageDataSources();
    }

    qrtest::ScratchDir scratch;
    std::filesystem::path home;
    std::string previousHome;
    RecordingMessageSink sink;
    // Taken from the front, one for each dialog shown through RunScripted.
    std::vector<std::function<void(wxDialog&)>> scripts;
};

TEST(ConnectionFileDialogs, FiltersOfTheFileKindsBecomeTheFileChoosersFilters) {
    // The closing "||" goes and so do the blanks between patterns: "*.xls; *.xlsx||" becomes
    // "*.xls;*.xlsx". The description before the bar keeps its ", ".
    EXPECT_EQ(QrWxFileFilter("Microsoft Excel (*.xls, *.xlsx)|*.xls; *.xlsx||"),
              "Microsoft Excel (*.xls, *.xlsx)|*.xls;*.xlsx");
    EXPECT_EQ(QrWxFileFilter("SQLite3 (*.sqlite, *.db)|*.sqlite;*.db||"),
              "SQLite3 (*.sqlite, *.db)|*.sqlite;*.db");
}

TEST_F(ConnectionDialogs, SelectDatabaseStartsInTheFolderOfTheLastFileSource) {
    const auto folder = std::filesystem::path(scratch.path()) / "data";
    std::filesystem::create_directories(folder);
    const auto file = folder / "first.db";
    qrodbc::MakeSqlite(file, {"CREATE TABLE a(x integer)"});
    std::vector<std::string> seen;
    // The answer refers to locals of this test, and TearDown does not clear this slot, so the test
    // resets it at its end.
    qrtest::Answer(QrUiServices::Process().connectionFile,
                   [&](const std::string& title, const std::string& filter, const std::string& start) {
                       seen = {title, filter, start};
                       return file.string();
                   });
    CWxConnectionUi ui;
    COrvODBCSourcesInput entry(&ui);
    const int sqlite = IndexOf(entry, "SQLite3");
    ASSERT_GE(sqlite, 0);
    ASSERT_TRUE(entry.SelectDataSource(sqlite)) << entry.GetLastError();
    EXPECT_EQ(seen[0], "Select Database");
    EXPECT_EQ(seen[1], "SQLite3 (*.sqlite, *.db)|*.sqlite;*.db");
    // LastFolder is static, hence shared by all entries: choosing data/first.db here makes the
    // data folder the start for the second entry below.
    EXPECT_EQ(COrvODBCSourcesInput::LastFolder(), folder.string());
    // The workbook dialog of another entry starts where the database was found.
    COrvODBCSourcesInput other(&ui);
    qrtest::Answer(QrUiServices::Process().connectionFile,
                   [&](const std::string& title, const std::string& filter, const std::string& start) {
                       seen = {title, filter, start};
                       // An empty path stands for a cancelled file dialog, so SelectDataSource
                       // fails.
                       return std::string();
                   });
    EXPECT_FALSE(other.SelectDataSource(0));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Select Workbook", "Microsoft Excel (*.xls, *.xlsx)|*.xls;*.xlsx", folder.string()}));
    qrtest::Answer(QrUiServices::Process().connectionFile, nullptr);
}

TEST_F(ConnectionDialogs, AddedSqliteSourceIsListedByTheOdbcLoginAndConnects) {
    const auto file = std::filesystem::path(scratch.path()) / "sales.db";
    qrodbc::MakeSqlite(file, {"CREATE TABLE orders(id integer, region varchar(10))",
                              "INSERT INTO orders VALUES(1, 'north')"});
    CWxConnectionUi ui;
    COrvODBCSourcesInput entry(&ui);
    // The name must be free beforehand, or finding it later would not prove that the dialog added
    // it.
    ASSERT_EQ(IndexOf(entry, "sales lite"), -1);
    QrDataSourceSettings s;
    s.name = "sales lite";
    s.driver = "SQLite3";
    s.database = file.string();
    ASSERT_TRUE(AddThroughDialog(entry, s, "data_sources_sqlite"));
    const int at = IndexOf(entry, "sales lite");
    ASSERT_GE(at, 0);

    scripts.push_back([this](wxDialog& d) {
        // The cast to a reference throws if another kind of dialog comes up, so a wrong dialog
        // cannot pass unnoticed.
        auto& login = dynamic_cast<COdbcLoginDlg&>(d);
        EXPECT_EQ(login.GetTitle(), "ODBC Login");
        // User, password and trusted connection are not the ODBC login's business.
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kUserName));
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kPassword));
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kTrusted));
        EXPECT_TRUE(d.FindWindow(CMSSqlLoginDlg::kOpenBy)->IsShown());
        // Empty source: only the driver manager may go on.
        Choose(&d, CMSSqlLoginDlg::kOpenBy, "OLE DB Provider for ODBC Drivers");
        EXPECT_FALSE(Enabled(&d, wxID_OK));
        Choose(&d, CMSSqlLoginDlg::kOpenBy, "ODBC Driver Manager");
        EXPECT_TRUE(Enabled(&d, wxID_OK));
        // "sales" is only the beginning of the listed "sales lite". A partial name is not accepted
        // as a source, so OK goes off again until the full name is chosen.
        Type(&d, CMSSqlLoginDlg::kServer, "sales");
        EXPECT_FALSE(Enabled(&d, wxID_OK));
        Choose(&d, CMSSqlLoginDlg::kServer, "sales lite");
        EXPECT_TRUE(Enabled(&d, wxID_OK));
        Shot(&d, "odbc_login");
        Press(&d, wxID_OK);
    });
    int type = 0;
    ASSERT_TRUE(QrRunOdbcLogin(entry, nullptr, type));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(entry.GetCurrentSource(), at);
    EXPECT_EQ(entry.GetTables(at), std::vector<std::string>{"orders"});
    EXPECT_EQ(profile.GetProfileString("OdbcLogIn", "SRV"), "sales lite");
    // The default -1 tells a missing entry from a stored one; 1 is what choosing "ODBC Driver
    // Manager" leaves here.
    EXPECT_EQ(profile.GetProfileInt("OdbcLogIn", "OPENTYPE", -1), 1);
    EXPECT_TRUE(sink.Boxes().empty());
    // Takes the source out again, so that a later run on the same ini file finds the name free, as
    // the check for -1 above needs.
    CQrDataSourceAdmin().Remove("sales lite");
}

TEST_F(ConnectionDialogs, ServerSourceLoginRefusesAWrongPasswordAndKeepsItNowhere) {
    QR_PG_OR_SKIP();
    // The semicolon, brace and quote all have a meaning in connection strings. Put in without
    // quoting, the password would be cut at the semicolon and the right login would fail.
    const std::string password = "gui;pa}ss\"word";
    // The order matters: the grant needs both the table and the role. PostgreSQL roles belong to
    // the whole server and outlast the dropped table, so the role is created only when missing,
    // and its password is set on every run.
    qrodbc::PgExecute({"DROP TABLE IF EXISTS stock", "CREATE TABLE stock(id integer, item varchar(20))",
                       "INSERT INTO stock VALUES(1, 'bolt')",
                       "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'guiuser') THEN "
                       "CREATE ROLE guiuser LOGIN; END IF; END $$",
                       "ALTER ROLE guiuser PASSWORD 'gui;pa}ss\"word'", "GRANT SELECT ON stock TO guiuser"});
    CWxConnectionUi ui;
    COrvODBCSourcesInput entry(&ui);
    QrDataSourceSettings s;
    s.name = "stock server";
    s.driver = "PostgreSQL Unicode";
    s.server = qrodbc::PgSocketDir();
    s.port = "5432";
    s.database = "q";
    s.user = "guiuser";
    ASSERT_TRUE(AddThroughDialog(entry, s, "data_sources_postgresql"));
    ASSERT_GE(IndexOf(entry, "stock server"), 0);

    // Builds the script for one server login. The inner lambda holds copies because it runs after
    // this call has returned. Both attempts go through the same checks, so the user name must be
    // filled in again after a refusal.
    auto serverLogin = [this](const std::string& typed, const std::string& shot) {
        return [this, typed, shot](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), "PostgreSQL Unicode Login");
            auto* user = dynamic_cast<wxTextCtrl*>(d.FindWindow(CMSSqlLoginDlg::kUserName));
            EXPECT_EQ(user->GetValue(), "guiuser");
            auto* secret = dynamic_cast<wxTextCtrl*>(d.FindWindow(CMSSqlLoginDlg::kPassword));
            EXPECT_TRUE(secret->HasFlag(wxTE_PASSWORD));
            EXPECT_TRUE(secret->IsEnabled());
            Type(&d, CMSSqlLoginDlg::kPassword, typed);
            if (!shot.empty()) Shot(&d, shot);
            Press(&d, wxID_OK);
        };
    };
    // The ODBC login: the source, then "&Connect" twice (the first login's password is wrong).
    scripts.push_back([this, serverLogin, password](wxDialog& d) {
        Choose(&d, CMSSqlLoginDlg::kOpenBy, "OLE DB Provider for ODBC Drivers");
        Choose(&d, CMSSqlLoginDlg::kServer, "stock server");
        // Queued right before Press, because Press does not return until the nested server login
        // has closed.
        scripts.push_back(serverLogin("wrong", "server_login"));
        Press(&d, wxID_OK);
        ASSERT_EQ(sink.Boxes().size(), 1u);
        EXPECT_NE(sink.Boxes()[0].text.find("password authentication failed"), std::string::npos)
            << sink.Boxes()[0].text;
        // The refusal closes the server login but not the ODBC login, so the second attempt starts
        // from the same dialog with its choices still in place.
        EXPECT_TRUE(d.IsShown());
        scripts.push_back(serverLogin(password, ""));
        Press(&d, wxID_OK);
    });
    int type = 0;
    ASSERT_TRUE(QrRunOdbcLogin(entry, nullptr, type));
    EXPECT_EQ(type, 12);
    const auto tables = entry.GetTables(entry.GetCurrentSource());
    // Tables of a server source carry their schema in the name, in the form "table :: [schema]".
    EXPECT_NE(std::find(tables.begin(), tables.end(), "stock :: [public]"), tables.end());
    EXPECT_EQ(profile.GetProfileString("OdbcLogIn", "SRV"), "stock server");
    for (const auto& box : sink.Boxes()) EXPECT_EQ(box.text.find("pa}ss"), std::string::npos) << box.text;

    CQrDataSourceAdmin().Remove("stock server");
    qrodbc::PgExecute({"DROP TABLE stock"});
    // The fragment has no quote in it, so a copy with the quote escaped still matches. Comparing
    // with an empty list makes a failure print the paths found.
    EXPECT_EQ(FilesHolding({home, qrodbc::ConfigDir(), std::filesystem::path(scratch.path())}, "pa}ss"),
              std::vector<std::string>{});
}

TEST_F(ConnectionDialogs, AccessLoginShowsTheFileNameAndAsksOnlyThePassword) {
    CWxConnectionUi ui;
    scripts.push_back([this](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "MS Access Login");
        auto* server = dynamic_cast<wxComboBox*>(d.FindWindow(CMSSqlLoginDlg::kServer));
        // The login shows the bare file name in lower case: "C:\Data\Sales.MDB" becomes
        // "sales.mdb". The field is disabled because the caller has already fixed the file.
        EXPECT_EQ(server->GetValue(), "sales.mdb");
        EXPECT_FALSE(server->IsEnabled());
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kUserName));
        EXPECT_FALSE(d.FindWindow(CMSSqlLoginDlg::kTrusted)->IsShown());
        EXPECT_EQ(dynamic_cast<wxStaticText*>(d.FindWindow(CMSSqlLoginDlg::kServerLabel))->GetLabel(),
                  "&Database:");
        EXPECT_TRUE(Enabled(&d, wxID_OK));
        Choose(&d, CMSSqlLoginDlg::kOpenBy, "Microsoft DAO");
        Type(&d, CMSSqlLoginDlg::kPassword, "acc;ess");
        Shot(&d, "access_login");
        Press(&d, wxID_OK);
    });
    std::string password;
    ASSERT_TRUE(ui.AskPassword("C:\\Data\\Sales.MDB", password));
    // The password comes back exactly as typed, semicolon included, with no connection-string
    // quoting added.
    EXPECT_EQ(password, "acc;ess");
    EXPECT_EQ(profile.GetProfileInt("DAOLogIn", "OPENTYPE", -1), 1);
    // Cancelled: no password.
    scripts.push_back([](wxDialog& d) { d.EndModal(wxID_CANCEL); });
    std::string none;
    EXPECT_FALSE(ui.AskPassword("/data/Sales.MDB", none));
    EXPECT_EQ(none, "");
}

TEST_F(ConnectionDialogs, SqlServerLoginOffersItsOpenByChoiceAndTheTrustedConnection) {
    // The dialog puts its answers into this state, so it is declared first and outlives the
    // dialog.
    CQrLoginState state(1);
    CMSSqlLoginDlg dialog(nullptr, state);
    scripts.push_back([this](wxDialog& d) {
        EXPECT_EQ(dynamic_cast<wxStaticText*>(d.FindWindow(CMSSqlLoginDlg::kOpenByLabel))->GetLabel(),
                  "Op&en by:");
        EXPECT_EQ(dynamic_cast<wxComboBox*>(d.FindWindow(CMSSqlLoginDlg::kOpenBy))->GetValue(),
                  "SQL Server Client Library");
        EXPECT_FALSE(Enabled(&d, wxID_OK));
        Type(&d, CMSSqlLoginDlg::kServer, "db1");
        EXPECT_TRUE(Enabled(&d, wxID_OK));
        auto* trusted = dynamic_cast<wxCheckBox*>(d.FindWindow(CMSSqlLoginDlg::kTrusted));
        // SetValue on a check box sends no event, so the click is sent by hand; the dialog turns
        // off the user and password fields in answer to it. The event's own value stays 0, so the
        // tick can be read only from the control.
        trusted->SetValue(true);
        wxCommandEvent click(wxEVT_CHECKBOX, CMSSqlLoginDlg::kTrusted);
        click.SetEventObject(trusted);
        trusted->GetEventHandler()->ProcessEvent(click);
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kUserName));
        EXPECT_FALSE(Enabled(&d, CMSSqlLoginDlg::kPassword));
        Shot(&d, "sql_server_login");
        Press(&d, wxID_OK);
    });
    // The test makes this dialog itself, so it calls RunScripted directly and not through the
    // slot.
    ASSERT_EQ(RunScripted(dialog), wxID_OK);
    EXPECT_TRUE(state.trusted);
    EXPECT_EQ(state.server, "db1");
    EXPECT_EQ(state.openBy, 1);
}

TEST_F(ConnectionDialogs, DataLinkOnAnAccessFileGivesAStringTheProviderLayerOpens) {
    const auto nwind = qrtest::SharedFile("fixtures/access/nwind.mdb");
    // SharedFile gives an empty path when the fixture is not there; the test is then skipped, not
    // failed.
    if (nwind.empty()) GTEST_SKIP() << "the Access fixture nwind.mdb is absent (set QR_SHARED_DIR)";
    CWxConnectionUi ui;
    qrtest::Answer(QrUiServices::Process().dataLinkFile,
                   [nwind](wxWindow*, const std::string& title, const std::string&, const std::string&) {
                       EXPECT_EQ(title, "Select Database");
                       return nwind.string();
                   });
    scripts.push_back([this](wxDialog& d) {
        Choose(&d, CQrDataLinkDlg::kProvider, "Microsoft Access Database");
        EXPECT_FALSE(Enabled(&d, CQrDataLinkDlg::kDataSource));
        EXPECT_FALSE(Enabled(&d, CQrDataLinkDlg::kUserName));
        EXPECT_TRUE(Enabled(&d, CQrDataLinkDlg::kPassword));
        // Without a file the dialog names what is missing and stays.
        Press(&d, wxID_OK);
        EXPECT_EQ(sink.Boxes().size(), 1u);
        EXPECT_TRUE(d.IsShown());
        // Browse takes the path from the dataLinkFile answer above. With a file in place the
        // second OK closes the dialog, where the first one only raised a message.
        Press(&d, CQrDataLinkDlg::kBrowse);
        Shot(&d, "data_link");
        Press(&d, wxID_OK);
    });
    // The prompt starts from a string of another provider, so the Access string must come from the
    // choices made in the dialog. The text is both input and result.
    const std::string previous = "Provider=MSDASQL.1;Data Source=lite";
    std::string text = previous;
    ASSERT_TRUE(ui.PromptDataSource(text));
    COleDbDatabase database;
    ASSERT_TRUE(database.Open(text, 4)) << text;
    OleDbNameLists lists;
    database.ListTablesAndViews(lists, nullptr);
    EXPECT_NE(std::find(lists.tableNames.begin(), lists.tableNames.end(), "Orders"), lists.tableNames.end());

    // The dialog starts from the string it is given; Cancel keeps it.
    scripts.push_back([](wxDialog& d) {
        // The path shown is read back from the string the first prompt produced, which checks the
        // way from dialog to string and back.
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(d.FindWindow(CQrDataLinkDlg::kPath))->GetValue(),
                  wxString::FromUTF8(qrtest::SharedFile("fixtures/access/nwind.mdb").string()));
        d.EndModal(wxID_CANCEL);
    });
    std::string kept = text;
    EXPECT_FALSE(ui.PromptDataSource(kept));
    EXPECT_EQ(kept, text);
    // TearDown does not clear this slot, so the test does it.
    qrtest::Answer(QrUiServices::Process().dataLinkFile, nullptr);
}

}  // namespace
