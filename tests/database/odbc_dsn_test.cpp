// The data sources of the data-source dialog: a user source added for a SQLite3 file and for the test
// PostgreSQL server, listed, read back, changed and removed in the test's own odbc.ini; names and values an
// odbc.ini cannot hold are refused before anything is written; the chooser lists the new source and
// connects to it, through the server login for the PostgreSQL one, and no file keeps the password.
#include "database/odbc/odbc_dsn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/exceptions.h"
#include "common/services.h"
#include "database/database_services.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/related_tables_odbc.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::ReadFile;

// The name and the driver must both match, so a source written under the right name with the wrong
// driver counts as not listed.
bool Listed(const std::vector<QrDataSourceName>& list, const std::string& name, const std::string& driver) {
    return std::any_of(list.begin(), list.end(),
                       [&](const QrDataSourceName& d) { return d.name == name && d.driver == driver; });
}

// Answers the chooser's questions as a script says, and remembers what it was asked.
class ScriptedChooserUi : public COdbcChooserUi {
public:
    bool ChooseFile(const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    // The question is recorded before it is answered, so a cancelled one counts too. The login is
    // copied before the password goes in, so offered shows what the caller had filled in. With no
    // answer left the method returns false, which stands for Cancel.
    bool AskLogin(const std::string& driver, Login& login) override {
        asked.push_back(driver);
        offered = login;
        if (answers.empty()) return false;
        login.password = answers.front();
        // An answer is used up once given, so a second question cannot be met with the same
        // password by accident.
        answers.erase(answers.begin());
        return true;
    }
    std::vector<std::string> asked;
    Login offered;
    std::vector<std::string> answers;
};

// The position in GetSourceNames is the index that GetTables and SelectDataSource take. A missing
// name gives -1, so callers assert that the result is at least 0 before they use it.
int IndexOf(const COrvODBCSourcesInput& entry, const std::string& name) {
    const auto& names = entry.GetSourceNames();
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

TEST(DataSourceAdmin, AddsListsChangesAndRemovesASqliteSource) {
    // ConfigDir has to be called before the admin is used: its first call writes the ini files and
    // points the environment at them.
    const auto ini = qrodbc::ConfigDir() / "odbc.ini";
    // The blank in the file name has to survive both the odbc.ini and the later connect.
    const auto file = qrodbc::ConfigDir() / "dsn test.db";
    qrodbc::MakeSqlite(file, {"CREATE TABLE t(a integer, b varchar(10))", "INSERT INTO t VALUES(1, 'x')"});
    CQrDataSourceAdmin admin;
    EXPECT_TRUE(Listed(admin.ListUserSources(), "lite", "SQLite3"));
    const auto drivers = admin.ListDrivers();
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), "SQLite3"), drivers.end());
    EXPECT_TRUE(QrDataSourceFieldsOf("SQLite3").databaseFile);
    EXPECT_TRUE(QrDataSourceFieldsOf("PostgreSQL Unicode").server);

    QrDataSourceSettings s;
    s.name = "made here";
    s.driver = "SQLite3";
    s.description = "a test source";
    s.database = file.string();
    // The second argument is the name the source had before; an empty one means a new source.
    admin.Write(s, "");
    EXPECT_TRUE(admin.Changed());
    EXPECT_TRUE(Listed(admin.ListUserSources(), "made here", "SQLite3"));
    EXPECT_EQ(admin.Read("made here"), s);
    // The settings above ask for no such option, so Write itself puts this text into the file.
    EXPECT_NE(ReadFile(ini).find("NoCreat"), std::string::npos);
    // The sources written before are still there.
    EXPECT_TRUE(Listed(admin.ListUserSources(), "lite", "SQLite3"));

    // The chooser lists the new source and reads its table through it.
    COrvODBCSourcesInput entry;
    const int at = IndexOf(entry, "made here");
    ASSERT_GE(at, 0);
    EXPECT_EQ(entry.GetTables(at), std::vector<std::string>{"t"}) << entry.GetLastError();

    // Renamed: the old name is gone.
    QrDataSourceSettings renamed = s;
    // The name is left as it was: a source must not clash with itself when its old name is passed
    // along. The same name with an empty old name would be refused as existing.
    renamed.name = "made here";
    EXPECT_EQ(admin.Check(renamed, "made here"), "");
    renamed.name = "lite";
    EXPECT_NE(admin.Check(renamed, "made here").find("exists"), std::string::npos);
    renamed.name = "renamed2";
    // With a new name and the old one passed along, Write moves the source: "made here" goes and
    // "renamed2" holds the same database.
    admin.Write(renamed, "made here");
    EXPECT_FALSE(Listed(admin.ListUserSources(), "made here", "SQLite3"));
    EXPECT_EQ(admin.Read("renamed2").database, file.string());

    // The odbc.ini is shared by the tests of this process, so the source is taken out again, and
    // "lite" must outlive the removal.
    admin.Remove("renamed2");
    EXPECT_FALSE(Listed(admin.ListUserSources(), "renamed2", "SQLite3"));
    EXPECT_TRUE(Listed(admin.ListUserSources(), "lite", "SQLite3"));
}

TEST(DataSourceAdmin, RefusesWhatAnIniFileCannotHoldAndWritesNothing) {
    const auto ini = qrodbc::ConfigDir() / "odbc.ini";
    CQrDataSourceAdmin admin;
    const std::string before = ReadFile(ini);
    QrDataSourceSettings good;
    good.name = "ok";
    good.driver = "SQLite3";
    good.database = "/tmp/x.db";
    // The starting settings must pass, or the cases below could be refused for something other
    // than the one field they change.
    EXPECT_EQ(admin.Check(good, ""), "");
    struct Case {
        std::string what;
        QrDataSourceSettings settings;
    };
    std::vector<Case> cases;
    // These names would break the file's line structure or a connect string: a line break starts a
    // new line, brackets look like a section header, and "x;DSN=y" would carry a second attribute
    // behind the semicolon.
    for (const std::string name : {"", "a\nb", "a\rb", "[a]", "a]", "x;DSN=y", "{a}", " a", "a=b"}) {
        cases.push_back({"name '" + name + "'", good});
        cases.back().settings.name = name;
    }
    cases.push_back({"database", good});
    // Written as it stands, this value would end its own line and open a section [evil] with its
    // own driver.
    cases.back().settings.database = "/tmp/x.db\n[evil]\nDriver=other";
    cases.push_back({"description", good});
    cases.back().settings.description = "one\r\ntwo";
    cases.push_back({"driver", good});
    cases.back().settings.driver = "";
    cases.push_back({"existing", good});
    // "lite" is already in the odbc.ini, and the empty old name below makes this an addition, not
    // a change.
    cases.back().settings.name = "lite";
    for (const Case& c : cases) {
        EXPECT_NE(admin.Check(c.settings, ""), "") << c.what;
        // Write has to refuse by itself, whether or not the caller asked Check first.
        EXPECT_THROW(admin.Write(c.settings, ""), CDBException) << c.what;
    }
    EXPECT_FALSE(admin.Changed());
    EXPECT_EQ(ReadFile(ini), before);
}

TEST(DataSourceAdmin, ServerSourceAsksTheLoginAndKeepsNoPasswordInAnyFile) {
    QR_PG_OR_SKIP();
    // The semicolon ends an attribute in a connect string and the closing brace ends a braced
    // value, so this password arrives whole only if it is quoted properly.
    const std::string password = "dsn;pa}ss";
    // Roles belong to the server, not to a database, and PostgreSQL has no CREATE ROLE IF NOT
    // EXISTS, hence the DO block. ALTER ROLE then sets the password whether the role is new or was
    // left by an earlier run.
    qrodbc::PgExecute({"DROP TABLE IF EXISTS sales", "CREATE TABLE sales(id integer, region varchar(20))",
                       "INSERT INTO sales VALUES(1, 'north')",
                       "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'dsnuser') THEN "
                       "CREATE ROLE dsnuser LOGIN; END IF; END $$",
                       "ALTER ROLE dsnuser PASSWORD 'dsn;pa}ss'", "GRANT SELECT ON sales TO dsnuser"});
    CQrDataSourceAdmin admin;
    QrDataSourceSettings s;
    s.name = "pgsales";
    s.driver = "PostgreSQL Unicode";
    s.server = qrodbc::PgSocketDir();
    s.port = "5432";
    s.database = "q";
    s.user = "dsnuser";
    admin.Write(s, "");
    EXPECT_EQ(admin.Read("pgsales"), s);

    ScriptedChooserUi ui;
    COrvODBCSourcesInput entry(&ui);
    const int at = IndexOf(entry, "pgsales");
    ASSERT_GE(at, 0);
    // Cancelled: no connection and no message.
    EXPECT_FALSE(entry.SelectDataSource(at));
    EXPECT_EQ(entry.GetLastError(), "");
    // One question was put even though it was cancelled, and the login offered came filled in from
    // the odbc.ini.
    ASSERT_EQ(ui.asked, std::vector<std::string>{"PostgreSQL Unicode"});
    EXPECT_EQ(ui.offered.user, "dsnuser");
    EXPECT_EQ(ui.offered.server, s.server);
    EXPECT_EQ(ui.offered.database, "q");

    // A wrong password is refused by the server, with its message.
    entry.RefreshSources();
    ui.answers = {"wrong"};
    EXPECT_FALSE(entry.SelectDataSource(at));
    EXPECT_NE(entry.GetLastError().find("password"), std::string::npos) << entry.GetLastError();

    entry.RefreshSources();
    ui.answers = {password};
    ASSERT_TRUE(entry.SelectDataSource(at)) << entry.GetLastError();
    const auto tables = entry.GetTables(at);
    // The server's database is shared with other tests, so the table is searched for and the list
    // is not compared whole.
    EXPECT_NE(std::find(tables.begin(), tables.end(), "sales :: [public]"), tables.end());
    // The completed login stays in memory for the entry's life: the source reopens without asking.
    entry.RefreshSources();
    ASSERT_TRUE(entry.SelectDataSource(at)) << entry.GetLastError();
    // The three questions are the cancelled one, the wrong password and the right one. The script
    // is empty by the last SelectDataSource, so a fourth question would have been cancelled and
    // the call would have failed.
    EXPECT_EQ(ui.asked.size(), 3u);

    // The search comes after the successful login, so a file written while connecting would be
    // looked at too.
    for (const auto& f : std::filesystem::recursive_directory_iterator(qrodbc::ConfigDir()))
        if (f.is_regular_file() && f.path().extension() != ".db") {
            EXPECT_EQ(ReadFile(f.path()).find("pa}ss"), std::string::npos) << f.path();
        }
    admin.Remove("pgsales");
    qrodbc::PgExecute({"DROP TABLE sales"});
}

TEST(DataSourceAdmin, AJoinModelWithoutItsPasswordAsksTheLoginAgain) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute({"DROP TABLE IF EXISTS parts", "CREATE TABLE parts(id integer)",
                       "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'reuser') THEN "
                       "CREATE ROLE reuser LOGIN; END IF; END $$",
                       "ALTER ROLE reuser PASSWORD 're{open'", "GRANT SELECT ON parts TO reuser"});
    // What a document keeps of the source: the connect string without its password.
    const std::string stored = "ODBC;" + qrodbc::PgConnect("reuser");
    // Services and model are new on each call, so nothing typed in one call can help the next. A
    // null ui means that there is nobody to ask, and the list must then stay empty.
    auto names = [&](COdbcChooserUi* ui) {
        QrServices services;
        QrDatabaseServices::Of(services).odbcLogin.Set(ui);
        COdbcRelatedTableList model;
        model.SetServices(&services);
        model.m_strConnect = stored;
        std::vector<std::string> listed;
        model.ListTables(listed);
        return listed;
    };
    EXPECT_TRUE(names(nullptr).empty());
    ScriptedChooserUi ui;
    ui.answers = {"re{open"};
    const auto listed = names(&ui);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "parts :: [public]"), listed.end());
    ASSERT_EQ(ui.asked, std::vector<std::string>{"PostgreSQL Unicode"});
    EXPECT_EQ(ui.offered.user, "reuser");
    EXPECT_EQ(ui.offered.database, "q");
    EXPECT_EQ(ui.offered.server, qrodbc::PgSocketDir());

    // A data source of another driver is not a server's: nothing is asked.
    std::string completed;
    // Starts as true so that the check below proves the function cleared it.
    bool asked = true;
    EXPECT_FALSE(QrCompleteOdbcLogin(ui, "lite", "ODBC;", completed, asked));
    EXPECT_FALSE(asked);
    qrodbc::PgExecute({"DROP TABLE parts"});
}

}  // namespace
