// Connect strings from others (a document, the command line, a dialog) are checked before any driver sees
// them: no attribute loads a library or names a file to write, and a SQLite source never creates a file.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/exceptions.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/oledb_odbc_source.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/built_files.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class OdbcConnectCheck : public ::testing::Test {
protected:
    void SetUp() override {
        qrodbc::ConfigDir();
        fs::create_directories(data);
        fs::create_directories(empty);
        qrodbc::MakeSqlite(db, {"CREATE TABLE people(city TEXT, amount REAL)",
                                "INSERT INTO people VALUES('Oslo', 1), ('Bergen', 2), ('Oslo', 3)"});
        setenv("QR_MARKER_FILE", marker.c_str(), 1);
    }
    void TearDown() override { unsetenv("QR_MARKER_FILE"); }

    qrtest::ScratchDir scratch;
    const fs::path data = scratch / "data";
    const fs::path empty = scratch / "empty";
    const fs::path db = data / "t.db";
    const fs::path marker = scratch / "marker";
    const std::string library = qrtest::BuiltFile("qr_test_marker_library");
};

// The library the cases name does write its marker when it is loaded, so its absence below means that
// nothing loaded it.
TEST_F(OdbcConnectCheck, TheMarkerLibraryWritesItsMarkerWhenLoaded) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_TRUE(fs::exists(marker));
    dlclose(handle);
}

// Each refused string, through every way the program opens an ODBC source (a read connection, a writing
// one, the provider layer of documents and the driver, the related tables of the application's chooser):
// refused with a message naming the attribute, and the library never loaded, no file written.
TEST_F(OdbcConnectCheck, AttributesThatLoadCodeOrWriteFilesAreRefusedByName) {
    const std::string base = "DRIVER={SQLite3};Database=" + db.string() + ";";
    const std::string pg = "DRIVER={PostgreSQL Unicode};Servername=/nowhere;Database=q;";
    const std::string tds = "DRIVER={FreeTDS};Server=127.0.0.1;Port=1;UID=sa;";
    const fs::path trace = scratch / "trace.log", saved = scratch / "saved.dsn", dsnFile = scratch / "x.dsn";
    std::ofstream(dsnFile) << "[ODBC]\nDRIVER=SQLite3\nDatabase=" << db.string() << "\nLoadExt=" << library
                           << "\n";
    const struct {
        std::string connect;
        std::string named;
    } cases[] = {
        {base + "LoadExt=" + library, "LoadExt"},
        {"DRIVER={SQLite3};loadext=" + library + ";Database=" + db.string(), "loadext"},
        {base + "Tracefile=" + trace.string(), "Tracefile"},
        {base + "SAVEFILE=" + saved.string(), "SAVEFILE"},
        {"FILEDSN=" + dsnFile.string(), "FILEDSN"},
        {"DRIVER={PostgreSQL Unicode};Servername=/nowhere;Database=q;CommLog=1", "CommLog"},
        // The driver manager loads a DRIVER that names no installed driver as a library.
        {"DRIVER=" + library + ";Database=" + db.string(), "\"" + library + "\""},
        {"DRIVER={" + library + "};Database=" + db.string(), "\"" + library + "\""},
        // What is not on the list is not passed, whatever a driver would make of it.
        {base + "X={a;LoadExt=" + library + "}", "attribute X,"},
        {base + "Init=1", "attribute Init,"},
        // "0" and empty name a file for these two, and a library for LoadExt; the SQLite driver reads no
        // braces, so "{}" names one too.
        {pg + "SAVEFILE=0", "SAVEFILE"},
        {pg + "SAVEFILE=", "SAVEFILE"},
        {pg + "FILEDSN=", "FILEDSN"},
        {base + "LoadExt=0", "LoadExt"},
        {base + "LoadExt={}", "LoadExt"},
        // The driver manager opens the first of DSN and DRIVER and hands the whole string to that driver:
        // here the SQLite driver of the data source "lite", which would load the library in the password
        // or create the database named.
        {"DSN=lite;DRIVER={PostgreSQL Unicode};PWD={x;LoadExt=" + library + ";}", "both a data source"},
        {"DRIVER={PostgreSQL Unicode};DSN=lite;PWD={x;LoadExt=" + library + ";}", "both a data source"},
        {"DSN=lite;DRIVER={PostgreSQL Unicode};Database=" + (data / "new.db").string(), "both a data source"},
        {"DSN=lite;PWD={x;LoadExt=" + library + ";}", "value of PWD"},
        // The driver manager reads "DRIVER " as no DRIVER (and opens "lite"), and ends a braced value at
        // its brace.
        {"DRIVER ={PostgreSQL Unicode};DSN=lite;PWD={x;LoadExt=" + library + ";}", "\"DRIVER \""},
        {base + "StepAPI =1", "\"StepAPI \""},
        {pg + "PWD={x}LoadExt=" + library, "value of PWD in braces"},
        // A "{" that does not follow the "=" braces nothing: the driver manager and psqlODBC read every
        // attribute after it, and so does the check.
        {pg + "PWD=a{;LoadExt=" + library + ";x=}", "PWD with"},
        {pg + "UID=a{;LoadExt=" + library + ";x=}", "value of UID"},
        {pg + "PWD= {a;Tracefile=" + trace.string() + ";x=}", "PWD with"},
        {pg + "Password=a{;SAVEFILE=" + saved.string() + ";x=}", "Password with"},
        {pg + "PWD={a;LoadExt=" + library, "value of PWD"},
        {pg + "PWD=a}", "PWD with"},
        // The driver manager reads a string up to its first NUL.
        {base + "StepAPI=1" + std::string(1, '\0') + ";LoadExt=" + library, "StepAPI"},
        // What the driver manager or the server acts on, by name.
        {pg + "ConnSettings=SELECT 1", "sets ConnSettings"},
        {pg + "A6=SELECT 1", "sets A6"},
        {pg + "pqopt={sslkey=" + library + ":k}", "sets pqopt"},
        {pg + "D5=sslkey=x", "sets D5"},
        {pg + "DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={PGSSLKEY=" + library + "}", "sets DMEnvAttr"},
        {base + "DMConnAttr=x", "sets DMConnAttr"},
        {base + "DMStmtAttr=x", "sets DMStmtAttr"},
        // A name holding ";" (the driver manager's reading of "a;LoadExt"), a word without "=".
        {base + "a;LoadExt=" + library, "\"a;LoadExt\""},
        {base + "LoadExt", "\"LoadExt\""},
        // FreeTDS ends a braced value at the first "}" before a ";" ("}}" is two braces): behind the
        // password the driver manager reads it would write its log into any file named, before connecting.
        {tds + "PWD={a}};DumpFile=" + trace.string() + ";x=}", "FreeTDS driver cannot read a PWD"},
        {tds + "PWD={a}};DumpFileAppend=" + trace.string() + ";x=}", "FreeTDS driver cannot read a PWD"},
        {tds + "Password={a}}b}", "FreeTDS driver cannot read a Password"},
        {tds + "DumpFile=" + trace.string(), "sets DumpFile"},
        {tds + "PWD=x;DumpFileAppend=" + trace.string(), "sets DumpFileAppend"},
        {tds + "PWD=x;Password=y", "gives PWD more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        for (const bool readOnly : {true, false}) {
            COrvOdbcDatabase connection;
            EXPECT_FALSE(connection.OpenEx("", c.connect, readOnly, false));
            EXPECT_NE(connection.GetLastError().find(c.named), std::string::npos)
                << connection.GetLastError();
        }
        COleDbInitString init;
        init.Set("Provider", "MSDASQL.1");
        init.Set("Extended Properties", c.connect);
        try {
            QrOpenOdbcSource(init);
            ADD_FAILURE() << "the provider layer opened it";
        } catch (const CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        COdbcRelatedTableList tables;
        try {
            tables.Open("", {"people"}, "ODBC;" + c.connect);
            ADD_FAILURE() << "the related tables opened it";
        } catch (const CDBException& e) {
            EXPECT_NE(e.m_strError.find(c.named), std::string::npos) << e.m_strError;
        }
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(trace));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(FilesIn(data), std::set<std::string>{"t.db"});

    COrvOdbcDatabase connection;
    ASSERT_FALSE(connection.OpenEx("", base + "LoadExt=" + library, true, false));
    EXPECT_EQ(connection.GetLastError(),
              "The connect string sets LoadExt, which loads a program library or names a file to write: a "
              "data source is opened without it. Remove it from the connect string.");
}

// What the drivers repeat in a completed connect string, which documents keep, passes: the loading
// attributes unset, psqlODBC's settings of reading.
TEST_F(OdbcConnectCheck, CompletedConnectStringsOfTheDriversPass) {
    COrvOdbcDatabase connection;
    ASSERT_TRUE(
        connection.OpenEx("",
                          "DRIVER={SQLite3};Database=" + db.string() +
                              ";StepAPI=;Timeout=;SyncPragma=;NoTXN=;ShortNames=;LongNames=;NoCreat=;"
                              "NoWCHAR=;FKSupport=;Tracefile=;JournalMode=;LoadExt=;BigInt=;JDConv=;PWD=",
                          true, false))
        << connection.GetLastError();
    std::string checked, error;
    EXPECT_TRUE(QrCheckConnectString(
        "",
        "DRIVER={PostgreSQL Unicode};DATABASE=q;SERVER=/tmp/s;PORT=5432;UID=u;PWD={a;b};SSLmode=disable;"
        "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
        "UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;CommLog=0;UseDeclareFetch=1;"
        "TextAsLongVarchar=0;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;"
        "LFConversion=0;UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;"
        "LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;FetchRefcursors=0;",
        false, checked, error))
        << error;
    EXPECT_TRUE(error.empty());
    // psqlODBC's logs are switched off whatever the driver's entry says.
    EXPECT_EQ(checked.find("CommLog=0;Debug=0;"), checked.size() - 18) << checked;
    EXPECT_EQ(checked.find("CommLog"), checked.rfind("CommLog")) << checked;
    EXPECT_FALSE(fs::exists(marker));
}

// The driver is given the checked attributes written again: a driver's name and a braced password in
// braces ("}" doubled), every other value as it was, blanks before names and empty attributes gone, a
// password holding none of ";{}" as written (psqlODBC decodes "%3b" in it).
TEST_F(OdbcConnectCheck, TheDriverIsGivenTheCheckedAttributesWrittenAgain) {
    const struct {
        std::string given;
        bool readOnly;
        std::string checked;
    } cases[] = {
        {"DRIVER={PostgreSQL Unicode}; UID=u;;PWD={a;b}}c};Database=q;CommLog=0", false,
         "DRIVER={PostgreSQL Unicode};UID=u;PWD={a;b}}c};Database=q;CommLog=0;Debug=0;"},
        {"ODBC;DRIVER=PostgreSQL Unicode;Servername=/tmp/s;PWD=se%3bcr", true,
         "DRIVER={PostgreSQL Unicode};Servername=/tmp/s;PWD=se%3bcr;CommLog=0;Debug=0;"},
        {"DRIVER={SQLite3};Database=" + db.string() + ";StepAPI=1;LoadExt=;", false,
         "DRIVER={SQLite3};Database=" + db.string() + ";StepAPI=1;LoadExt=;"},
        {"DSN=people;UID=u", false, "DSN=people;UID=u;CommLog=0;Debug=0;"},
        // FreeTDS keeps the closing brace of a braced value that ends the string: every attribute ends with
        // ";". Its logs are never handed on, not even empty.
        {"DRIVER={FreeTDS};Server=h;UID=sa;PWD={se;cret}", false,
         "DRIVER={FreeTDS};Server=h;UID=sa;PWD={se;cret};"},
        {"DRIVER={FreeTDS};PWD={se;cret};DumpFile=;Server=h;DumpFileAppend=", true,
         "DRIVER={FreeTDS};PWD={se;cret};Server=h;"},
        {"DRIVER={FreeTDS};Server=h;PWD=plain", true, "DRIVER={FreeTDS};Server=h;PWD=plain;"},
        {"DRIVER={FreeTDS};Server=h;Password={a;b}", true, "DRIVER={FreeTDS};Server=h;PWD={a;b};"},
    };
    for (const auto& c : cases) {
        std::string checked, error;
        EXPECT_TRUE(QrCheckConnectString("", c.given, c.readOnly, checked, error))
            << c.given << ": " << error;
        EXPECT_EQ(checked, c.checked) << c.given;
    }
}

// A data source whose entry names the SQLite driver is opened through the string built here, as a DRIVER
// naming it is.
TEST_F(OdbcConnectCheck, ASqliteDataSourceIsOpenedThroughTheBuiltString) {
    if (!fs::exists(qrodbc::LiteFile())) qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE t(a)"});
    std::string checked, error;
    ASSERT_TRUE(QrCheckConnectString("", "DSN=lite;StepAPI=1", true, checked, error)) << error;
    EXPECT_EQ(checked, "DSN=lite;Database=file:" + QrPercentEncodePath(qrodbc::LiteFile().string()) +
                           "?mode=ro;NoCreat=1");
}

// The SQLite driver reads no braces and creates the database it is given: a string that named a file to
// it other than the one checked, or none, made that file in the current folder or beside the database.
// Run in an empty current folder, none of these makes any file, and each says why it is refused; a string
// naming an existing database is opened through the connect string built from its path.
TEST_F(OdbcConnectCheck, SqliteSourcesNeverCreateAFile) {
    const std::string here = fs::current_path().string();
    ASSERT_EQ(chdir(empty.c_str()), 0);
    const std::string relative = fs::relative(db, empty).string();  // ../data/t.db
    const struct {
        std::string connect;
        std::string why;
    } cases[] = {
        {"DRIVER={SQLite3};X={a;Database=m5.db;};Database=" + relative, "attribute X,"},
        {"DRIVER={SQLite3};X={a;Database=m4.db}", "attribute X,"},
        {"DRIVER={SQLite3};Database=", "names no database file"},
        {"DRIVER={SQLite3}", "names no database file"},
        {"DRIVER={SQLite3};Database=:memory:", "names no database file"},
        {"DRIVER={SQLite3};Database={a;Database=m6.db}", "must not contain"},
        {"DRIVER={SQLite3};Database=" + (data / "m7.db").string(), "does not exist"},
        {"DRIVER={SQLite3};Database=file:../data/m8.db?mode=rwc", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        COrvOdbcDatabase connection;
        EXPECT_FALSE(connection.OpenEx("", c.connect, true, false));
        EXPECT_NE(connection.GetLastError().find(c.why), std::string::npos) << connection.GetLastError();
    }
    std::string checked, error;
    EXPECT_TRUE(QrCheckConnectString("", "ODBC;DRIVER={SQLite3};Database=" + relative + ";StepAPI=1;PWD=x",
                                     true, checked, error))
        << error;
    EXPECT_EQ(checked, "DRIVER={SQLite3};Database=file:" + relative + "?mode=ro;NoCreat=1");
    COrvOdbcDatabase connection;
    EXPECT_TRUE(connection.OpenEx("", "DRIVER={SQLite3};Database=" + relative, true, false))
        << connection.GetLastError();
    connection.Close();
    const std::set<std::string> made = FilesIn(empty);
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_TRUE(made.empty()) << *made.begin();
    EXPECT_EQ(FilesIn(data), std::set<std::string>{"t.db"});
}

// FreeTDS reads a braced value to the first "}" before a ";" and keeps a last "}": the password a FreeTDS
// login carries is the one given, whether it stands last (with or without its ";"), first or between. The
// listener reads the login of protocol 5.0, which holds the password as written (30 bytes from byte 70,
// its length at byte 100).
TEST_F(OdbcConnectCheck, FreeTdsLoginsCarryThePasswordGiven) {
    QR_FREETDS_OR_SKIP();
    setenv("TDSVER", "5.0", 1);
    const struct {
        std::string before, after;  // around "Port=<port>"
        std::string password;
    } cases[] = {
        {"DRIVER={FreeTDS};Server=127.0.0.1;", ";UID=sa;PWD={se;cret}", "se;cret"},
        {"DRIVER={FreeTDS};Server=127.0.0.1;", ";UID=sa;PWD={se;cret};", "se;cret"},
        {"PWD={se;cr=et};DRIVER={FreeTDS};Server=127.0.0.1;", ";UID=sa", "se;cr=et"},
        {"DRIVER={FreeTDS};UID=sa;PWD={a;b};DumpFile=;Server=127.0.0.1;", "", "a;b"},
        {"DRIVER={FreeTDS};Server=127.0.0.1;UID=sa;", ";PWD=plain", "plain"},
        // FreeTDS reads no Password attribute: it is sent as PWD.
        {"DRIVER={FreeTDS};Server=127.0.0.1;", ";UID=sa;Password={se;cret}", "se;cret"},
        {"DRIVER={FreeTDS};Server=127.0.0.1;UID=sa;Password=plain;", "", "plain"},
        // The program's texts are UTF-8: the driver is given them through the wide call, which it does not
        // read as Latin-1.
        {"DRIVER={FreeTDS};Server=127.0.0.1;UID=sa;", ";PWD=p\xC3\xA4ss", "p\xC3\xA4ss"},
    };
    for (const auto& c : cases) {
        qrtest::LoopbackListener listener(101);
        ASSERT_NE(listener.Port(), 0);
        const std::string connect = c.before + "Port=" + std::to_string(listener.Port()) + c.after;
        SCOPED_TRACE(connect);
        COrvOdbcDatabase connection;
        EXPECT_FALSE(connection.OpenEx("", connect, true, false));
        const std::string login = listener.Received();
        ASSERT_GE(login.size(), 101u) << connection.GetLastError();
        EXPECT_EQ(login.substr(70, static_cast<unsigned char>(login[100])), c.password);
    }
    unsetenv("TDSVER");
}

// A string longer than any data source needs is refused by its length; below it, a name given twice (in any
// case) is found with one look-up per name and named as first written.
TEST_F(OdbcConnectCheck, LongStringsAreRefusedByTheirLengthAndRepeatedNamesAsFirstWritten) {
    const std::string base = "DRIVER={SQLite3};Database=" + db.string() + ";";
    std::string many = base;
    for (int i = 0; i < 100000; ++i) many += "x" + std::to_string(i) + "=;";
    const struct {
        std::string connect;
        std::string why;
    } cases[] = {
        {many, "longer than 65536 characters"},
        {base + "StepAPI=1;Timeout=1;stepapi=1", "gives StepAPI more than once"},
        {base + "Zz=1;NoTXN=1;NOTXN=1", "gives NoTXN more than once"},
    };
    for (const auto& c : cases) {
        std::string checked, error;
        EXPECT_FALSE(QrCheckConnectString("", c.connect, true, checked, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error.substr(0, 200);
    }
}

// A database file that is a pipe, a folder or a device is refused before any driver opens it (the SQLite
// driver waited in its open of a pipe for a writer that never came); a missing one as before.
TEST_F(OdbcConnectCheck, ADatabaseThatIsNoRegularFileIsRefusedBeforeItIsOpened) {
    const fs::path pipe = data / "l.db";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string connect;
        std::string why;
    } cases[] = {
        {"DRIVER={SQLite3};Database=" + pipe.string(), "\"" + pipe.string() + "\" is no regular file"},
        {"DRIVER={SQLite3};Database=file:" + QrPercentEncodePath(pipe.string()) + "?mode=ro",
         "\"" + pipe.string() + "\" is no regular file"},
        {"DRIVER={SQLite3};Database=" + data.string(), "\"" + data.string() + "\" is no regular file"},
        {"DRIVER={SQLite3};Database=/dev/null", "\"/dev/null\" is no regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        for (const bool readOnly : {true, false}) {
            auto open = std::async(std::launch::async, [&] {
                COrvOdbcDatabase connection;
                connection.OpenEx("", c.connect, readOnly, false);
                return connection.GetLastError();
            });
            if (open.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ADD_FAILURE() << "the open waits for the pipe";
                // A writer lets the driver's open end.
                const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
            const std::string error = open.get();
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

// A server that takes the connection and never answers ends the open once the login time is up, with a
// message naming the server, whether or not the driver keeps to that time itself: psqlODBC does, FreeTDS
// without a protocol version waits for good, MariaDB's driver for minutes. The caller then goes on; the
// driver's connect ends when the listener closes.
TEST_F(OdbcConnectCheck, ASilentServerEndsTheOpenInTime) {
    struct Driver {
        std::string name;
        std::string before, after;  // around the port
        bool installed;
    };
    const Driver drivers[] = {
        {"psqlODBC",
         "DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=", ";Database=q;UID=u;SSLmode=disable", true},
        {"FreeTDS", "DRIVER={FreeTDS};Server=127.0.0.1;Port=", ";UID=sa;PWD=x",
         !qrodbc::FreeTdsLibrary().empty()},
        {"MariaDB", "DRIVER={MariaDB Unicode};Server=127.0.0.1;Port=", ";UID=sa;PWD=x",
         !qrodbc::MariaDbLibrary().empty()},
    };
    for (const Driver& d : drivers) {
        SCOPED_TRACE(d.name);
        if (!d.installed) {
            std::cout << "[ SKIPPED  ] " << d.name << ": the driver is not installed\n";
            continue;
        }
        qrtest::LoopbackListener listener(0);
        ASSERT_NE(listener.Port(), 0);
        const std::string port = std::to_string(listener.Port());
        auto open = std::async(std::launch::async, [&] {
            COrvOdbcDatabase connection;
            connection.SetLoginTimeout(2);
            const bool opened = connection.OpenEx("", d.before + port + d.after, true, false);
            return std::make_pair(opened, connection.GetLastError());
        });
        // Two seconds and the grace of five, on loaded cores.
        if (open.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the open did not end in time";
            listener.Stop();
        }
        const auto [opened, error] = open.get();
        EXPECT_FALSE(opened);
        EXPECT_NE(error.find("The server \"127.0.0.1:" + port + "\" did not answer within 2 seconds."),
                  std::string::npos)
            << error;
    }
}

}  // namespace
