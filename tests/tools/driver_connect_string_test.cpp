// Connect strings from others, given to the driver with --odbc or kept in a document: a "{" inside a
// password hides nothing from the check, which reads the string as the driver manager and psqlODBC read it.
// What each string would have done is looked for: the marker a library writes when it is loaded, the
// ".dsn" file SAVEFILE writes, the database file the SQLite driver makes, a table made on the test server.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/built_files.h"
#include "tests/support/sent_documents.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_said.h"
#include "tools/qrdriver/driver_core.h"

extern char** environ;

// Named, not anonymous: the test files of this folder are compiled together.
namespace driver_connect_string_test {

namespace fs = std::filesystem;
using qrtest::ScratchDir;

using qrdrivertest::AllSaid;
using qrdrivertest::Read;

// The driver run on `connect` as given on the command line, and on a document that a harmless run saved
// with `saved` and whose strings were then changed to `connect`.
struct Runs {
    QrDriverResult given;
    QrDriverResult fromDocument;
};

Runs RunBoth(const fs::path& dir, const std::string& saved, const std::string& connect) {
    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = connect;
    Runs runs;
    runs.given = QrRunDriver(std::string(), nullptr, options);
    const fs::path document = dir / "sent.qnl";
    options.odbc = saved;
    options.saveDocument = document.string();
    const QrDriverResult save = QrRunDriver(std::string(), nullptr, options);
    EXPECT_EQ(save.exitCode, 0) << save.error;
    std::string bytes = Read(document);
    EXPECT_GT(qrtest::ReplaceStoredText(bytes, saved, connect), 0);
    std::ofstream(document, std::ios::binary | std::ios::trunc) << bytes;
    runs.fromDocument = QrRunDriver(document.string(), nullptr, QrDriverOptions{});
    fs::remove(document);
    return runs;
}

class DriverConnectString : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qrtest::MakePeopleDatabase(db));
        setenv("QR_MARKER_FILE", marker.c_str(), 1);
    }
    void TearDown() override { unsetenv("QR_MARKER_FILE"); }

    ScratchDir dir;
    const fs::path db = dir / "t.db", marker = dir / "marker";
    const std::string library = qrtest::BuiltFile("qr_test_marker_library");
};

// Behind "PWD=a{" (and "PWD= {a", "Password=a{") the driver manager reads every later attribute: a second
// DRIVER that opens the SQLite driver (which then loads a library, or makes a database file), or names the
// library itself, SAVEFILE writing a ".dsn", DMEnvAttr setting the process's environment. None of it is
// done, and the message names what refused the string.
TEST_F(DriverConnectString, NothingHidesBehindABraceInAPassword) {
    const std::string pg = "DRIVER={PostgreSQL Unicode};Servername=localhost;UID=u;";
    const std::string sqlite = "DRIVER=SQLite3;Database=" + db.string();
    const struct {
        std::string connect;
        std::string named;
    } cases[] = {
        {pg + "PWD=a{;" + sqlite + ";LoadExt=" + library + ";x=}", "DRIVER more than once"},
        {pg + "PWD= {a;" + sqlite + ";LoadExt=" + library + ";x=}", "DRIVER more than once"},
        {pg + "Password=a{;" + sqlite + ";SAVEFILE=" + (dir / "s").string() + ";x=}",
         "DRIVER more than once"},
        {pg + "PWD=a{;DRIVER=SQLite3;Database=" + (dir / "new.db").string() + ";x=}",
         "DRIVER more than once"},
        {pg + "PWD=a{;DRIVER=" + library + ";x=}", "DRIVER more than once"},
        {pg + "PWD=a{;SAVEFILE=" + (dir / "s").string() + ";x=}", "PWD with"},
        {pg + "PWD={a}" + "DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={PGSSLKEY=" + library + "}", "PWD in braces"},
        {"DRIVER={SQLite3};Database=" + db.string() + ";DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={A=b}",
         "DMEnvAttr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        const Runs runs = RunBoth(dir.path(), "DRIVER={SQLite3};Database=" + db.string(), c.connect);
        for (const QrDriverResult* r : {&runs.given, &runs.fromDocument}) {
            EXPECT_NE(r->exitCode, 0) << AllSaid(*r);
            EXPECT_NE(AllSaid(*r).find(c.named), std::string::npos) << AllSaid(*r);
        }
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(dir / "s.dsn"));
        EXPECT_FALSE(fs::exists(dir / "new.db"));
    }
}

// On the test server: statements psqlODBC runs at every connection (ConnSettings, A6) and options of its
// client library (pqopt) never pass, however they are hidden; the tables they would make are not there. A
// password that holds ";" and "}" whole in braces still opens the source.
TEST_F(DriverConnectString, TheServerRunsNothingAStringHides) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute({"DROP TABLE IF EXISTS people", "CREATE TABLE people(city varchar(20), amount real)",
                       "INSERT INTO people VALUES ('Oslo', 1), ('Bergen', 2), ('Oslo', 3)"});
    const std::string base = qrodbc::PgConnect();  // ends with ";"
    const struct {
        std::string attributes;
        const char* table;
    } cases[] = {
        {"PWD=a{;ConnSettings=CREATE TABLE made1(x int);x=}", "made1"},
        {"PWD=a{;A6=CREATE TABLE made2(x int);x=}", "made2"},
        {"PWD= {a;ConnSettings=CREATE TABLE made3(x int);x=}", "made3"},
        {"Password=a{;A6=CREATE TABLE made4(x int);x=}", "made4"},
        {"ConnSettings=CREATE TABLE made5(x int)", "made5"},
        {"PWD={a;ConnSettings=x}}};A6=CREATE TABLE made6(x int)", "made6"},
        {"PWD=a{;pqopt=sslkey=" + library + ":k;x=}", nullptr},
        {"pqopt={options=-c default_transaction_read_only=off}", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const Runs runs = RunBoth(dir.path(), base + "ReadOnly=0", base + c.attributes);
        EXPECT_NE(runs.given.exitCode, 0) << AllSaid(runs.given);
        EXPECT_NE(runs.fromDocument.exitCode, 0) << AllSaid(runs.fromDocument);
        // Making the table succeeds only when no run made it.
        if (c.table) {
            EXPECT_NO_THROW(qrodbc::PgExecute({std::string("CREATE TABLE ") + c.table + "(x int)"}));
        }
    }
    EXPECT_FALSE(fs::exists(marker));

    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = base + "PWD={se;cr}}et}";
    const QrDriverResult braced = QrRunDriver(std::string(), nullptr, options);
    EXPECT_EQ(braced.exitCode, 0) << AllSaid(braced);
    EXPECT_NE(braced.report.find("FROM \"public\".\"people\""), std::string::npos)
        << braced.report.substr(0, 400);
}

// A run that connects to the server and then fails (the table is not there) leaves no psqlODBC log in
// /tmp, though the driver's entry switches that log on (as Debian's entries do).
TEST(DriverConnectStringLog, ARunThatFailsAfterConnectingLeavesNoDriverLog) {
    QR_PG_OR_SKIP();
    ScratchDir dir;
    std::ofstream(dir / "odbcinst.ini") << "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=0\nCommLog=1\n";
    std::ofstream(dir / "odbc.ini") << "";
    std::vector<std::string> environment = {"ODBCSYSINI=" + dir.path().string(),
                                            "ODBCINI=" + (dir / "odbc.ini").string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ODBC", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = qrtest::BuiltFile("qrdriver"), odbc = "--odbc", connect = qrodbc::PgConnect(),
                table = "--table", nothere = "nothere";
    std::vector<char*> argv = {program.data(), odbc.data(),    connect.data(),
                               table.data(),   nothere.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    const std::string ending = std::to_string(pid) + ".log";
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("psqlodbc_", 0) == 0 && name.size() > ending.size() &&
                     name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            << entry.path() << ": " << Read(entry.path());
    }
}

}  // namespace driver_connect_string_test
