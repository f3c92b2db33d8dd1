// Connect strings from others, given to the driver with --odbc or kept in a document: a "{" inside a
// password hides nothing from the check, which reads the string as the driver manager and psqlODBC read it.
// What each string would have done is looked for: the marker a library writes when it is loaded, the
// ".dsn" file SAVEFILE writes, the database file the SQLite driver makes, a table made on the test server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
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

// A password is never saved or shown, whatever its shape and whichever driver the string names: no byte of
// it in a saved document, a message, or the report's "Source:" and "File Name:" lines. Sources that open
// (the SQLite file, the test server) are analysed and saved; the others fail to open, or the check refuses
// the string, and the message names the source without the password.
TEST_F(DriverConnectString, NoPasswordIsSavedOrShown) {
    std::vector<std::pair<std::string, std::string>> drivers = {
        {"SQLite3", "DRIVER={SQLite3};Database=" + db.string() + ";"},
        {"PostgreSQL Unicode", "DRIVER={PostgreSQL Unicode};Port=1;UID=u;"},
        {"PostgreSQL ANSI", "DRIVER={PostgreSQL ANSI};Servername=/nowhere;Database=q;UID=u;"},
        {"FreeTDS", "DRIVER={FreeTDS};Server=127.0.0.1;Port=1;UID=sa;"},
        {"MDBTools", "DRIVER={MDBTools};DBQ=" + db.string() + ";"},
    };
    if (!qrodbc::MariaDbLibrary().empty())
        drivers.emplace_back("MariaDB", "DRIVER={MariaDB Unicode};Server=127.0.0.1;Port=1;UID=sa;");
    std::string why;
    if (!qrodbc::PgSocketDir(&why).empty()) {
        qrodbc::PgExecute({"DROP TABLE IF EXISTS people",
                           "CREATE TABLE people(city varchar(20), amount real)",
                           "INSERT INTO people VALUES ('Oslo', 1), ('Bergen', 2), ('Oslo', 3), ('Oslo', 4), "
                           "('Bergen', 5), ('Oslo', 6)"});
        drivers.emplace_back("the test server", qrodbc::PgConnect());
    } else {
        std::cout << "[ SKIPPED  ] the test server: " << why << "\n";
    }
    // Each password is made of these words; none of them may be found anywhere.
    const std::vector<std::string> words = {"Kq7w", "Vz3m", "Jx5p"};
    const std::string shapes[] = {
        "PWD={Kq7w}};Vz3m;Jx5p}", "PWD={Kq7w;Vz3m}}Jx5p}", "Password={Kq7w}}Vz3m}",
        "PWD=Kq7wVz3m",           "pwd=Kq7w%3bVz3m",       " PWD =Kq7w",
        "PWD={Kq7w}Vz3m",         "PWD={Kq7w;Vz3m",        "PWD=Kq7w{;Vz3m=}",
        "PWD= {Kq7w;Vz3m=Jx5p}",  "PWD=\"Kq7w;Vz3m\"",
        // A password with a ";" and no braces: the part after the ";" is the password's too, at the end
        // of the string or before another attribute.
        "PWD=Kq7w;Vz3m",          "Password=Kq7w;Vz3m;",   "PWD=Kq7w; Vz3m Jx5p ",
        "PWD=Kq7w;Vz3m;UID=u",    "PWD=Kq7w;Vz3m Jx5p;Database=x",
    };
    const fs::path document = dir / "saved.qnl";
    for (const auto& [driver, base] : drivers) {
        for (const std::string& shape : shapes) {
            SCOPED_TRACE(driver + ": " + shape);
            fs::remove(document);
            QrDriverOptions options;
            options.tables = {"people"};
            options.odbc = base + shape;
            options.saveDocument = document.string();
            const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
            const std::string shown = AllSaid(r) + r.report + r.runReport;
            const std::string saved = fs::exists(document) ? Read(document) : std::string();
            for (const std::string& word : words) {
                EXPECT_EQ(shown.find(word), std::string::npos) << shown.substr(0, 600);
                EXPECT_EQ(saved.find(word), std::string::npos);
            }
            if (r.exitCode == 0) {
                EXPECT_FALSE(saved.empty());
                EXPECT_NE(shown.find("Source: DRIVER="), std::string::npos) << shown.substr(0, 400);
                if (r.analysed) {
                    EXPECT_NE(shown.find("File Name: DRIVER="), std::string::npos);
                }
            }
        }
    }
}

// A message names a connect string by its beginning: one from a document may be of any length.
TEST_F(DriverConnectString, MessagesShowTheBeginningOfALongString) {
    const std::string given = "DRIVER={PostgreSQL Unicode};Port=1;UID=u;Database=" + std::string(30000, 'a');
    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = given;
    const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
    EXPECT_NE(r.exitCode, 0);
    const std::string said = AllSaid(r);
    EXPECT_NE(said.find("Cannot open \"" + given.substr(0, 200) + "\u2026\""), std::string::npos)
        << said.substr(0, 400);
    EXPECT_LT(said.size(), 2000u);
}

// The bound of 32,768 characters is that of the string given: what the program adds to it (its ";", the
// driver's settings) does not take a string within it past it.
TEST_F(DriverConnectString, TheLengthBoundIsThatOfTheStringGiven) {
    const std::string base = "DRIVER={PostgreSQL Unicode};Port=1;UID=u;Database=";
    for (const size_t length : {size_t{32768}, size_t{32769}}) {
        QrDriverOptions options;
        options.tables = {"people"};
        options.odbc = base + std::string(length - base.size(), 'a');
        const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
        EXPECT_NE(r.exitCode, 0);
        const bool refused = AllSaid(r).find("longer than 32768 characters") != std::string::npos;
        EXPECT_EQ(refused, length > 32768) << length << ": " << AllSaid(r).substr(0, 300);
    }
}

// The driver program run with the ODBC settings of `config` on `arguments`: its exit code, and what it wrote
// to its standard error.
std::pair<int, std::string> RunWithSettings(const fs::path& config,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> environment = {"ODBCSYSINI=" + config.string(),
                                            "ODBCINI=" + (config / "odbc.ini").string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ODBC", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = qrtest::BuiltFile("qrdriver");
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path said = config / "said.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "not started"};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(said)};
}

// FreeTDS ends a braced value at the first "}" before a ";" ("}}" is two braces): behind "PWD={a}};" it
// read DumpFile (or DumpFileAppend) and wrote its log over the file named, before connecting anywhere.
// Given with --odbc or kept in a document, such a string is refused and the file keeps its text.
TEST_F(DriverConnectString, AFreeTdsPasswordHidesNoLogFile) {
    QR_FREETDS_OR_SKIP();
    ScratchDir config;
    std::ofstream(config / "odbcinst.ini")
        << "[FreeTDS]\nDriver=" << qrodbc::FreeTdsLibrary() << "\n[SQLite3]\nDriver=libsqlite3odbc.so\n";
    std::ofstream(config / "odbc.ini") << "";
    const fs::path victim = dir / "victim", document = dir / "sent.qnl";
    const std::string saved = "DRIVER={SQLite3};Database=" + db.string();
    for (const std::string key : {"DumpFile", "DumpFileAppend"}) {
        const std::string connect = "DRIVER={FreeTDS};Server=127.0.0.1;Port=1;UID=sa;PWD={a}};" + key + "=" +
                                    victim.string() + ";x=}";
        SCOPED_TRACE(connect);
        QrDriverOptions options;
        options.tables = {"people"};
        options.odbc = saved;
        options.saveDocument = document.string();
        ASSERT_EQ(QrRunDriver(std::string(), nullptr, options).exitCode, 0);
        std::string bytes = Read(document);
        ASSERT_GT(qrtest::ReplaceStoredText(bytes, saved, connect), 0);
        std::ofstream(document, std::ios::binary | std::ios::trunc) << bytes;
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--odbc", connect, "--table", "people"}, {document.string()}}) {
            std::ofstream(victim) << "kept\n";
            const auto [exitCode, said] = RunWithSettings(config.path(), arguments);
            EXPECT_NE(exitCode, 0) << said;
            EXPECT_NE(said.find("The FreeTDS driver cannot read a PWD holding"), std::string::npos) << said;
            EXPECT_EQ(Read(victim), "kept\n");
        }
    }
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
