// Documents and tables from others, opened by the driver: no library loaded, one message with the true
// cause for what cannot be read, and a run that fails exits non-zero.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/built_files.h"
#include "tests/support/sent_documents.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_said.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/qrdriver/driver_parts.h"

namespace {

namespace fs = std::filesystem;
using qrtest::ScratchDir;

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using qrdrivertest::AllSaid;
using qrdrivertest::Read;

// 30 records: City three values, Amount 0..29.
std::string CityCsv() {
    std::string csv = "City,Amount\n";
    for (int i = 0; i < 30; ++i)
        csv += std::string(i % 3 == 0   ? "Oslo"
                           : i % 3 == 1 ? "Bergen"
                                        : "Molde") +
               "," + std::to_string(i) + "\n";
    return csv;
}

void MakeSqlite(const fs::path& file) {
    ASSERT_TRUE(qrtest::MakePeopleDatabase(file)) << file;
}

// A workbook of one sheet "Data": City (two values) and Amount over 30 records.
void MakeCityWorkbook(const fs::path& book) {
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Data");
    worksheet_write_string(sheet, 0, 0, "City", nullptr);
    worksheet_write_string(sheet, 0, 1, "Amount", nullptr);
    for (lxw_row_t i = 1; i <= 30; ++i) {
        worksheet_write_string(sheet, i, 0, i % 3 ? "Bergen" : "Oslo", nullptr);
        worksheet_write_number(sheet, i, 1, i, nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// A connect string that loads a library, given on the command line or kept in a document, is refused
// naming LoadExt; the library (whose constructor writes a marker file) is never loaded. The document is
// made as a sender would: saved with a harmless attribute of the same length, then edited.
TEST(DriverSafeOpen, AConnectStringThatLoadsALibraryIsRefused) {
    ScratchDir dir;
    const fs::path db = dir / "t.db", marker = dir / "marker", document = dir / "ext.qnl";
    MakeSqlite(db);
    setenv("QR_MARKER_FILE", marker.c_str(), 1);
    const std::string library = qrtest::BuiltFile("qr_test_marker_library");

    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = "DRIVER={SQLite3};Database=" + db.string() + ";LoadExt=" + library;
    const QrDriverResult given = QrRunDriver(std::string(), nullptr, options);
    EXPECT_EQ(given.exitCode, 1);
    // One sentence: the source, then the cause, with no empty "Source ODBC :" heading between them.
    EXPECT_NE(given.error.find("as an ODBC source: The connect string sets LoadExt"), std::string::npos)
        << given.error;

    options.odbc = "DRIVER={SQLite3};Database=" + db.string() + ";StepAPI=" + library;
    options.saveDocument = document.string();
    const QrDriverResult saved = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    std::string bytes = Read(document);
    size_t edits = 0;
    for (size_t at = bytes.find("StepAPI="); at != std::string::npos;
         at = bytes.find("StepAPI=", at), ++edits)
        bytes.replace(at, 8, "LoadExt=");
    ASSERT_GT(edits, 0u);
    qrtest::ResealDocument(bytes);
    Write(document, bytes);

    const QrDriverResult opened = QrRunDriver(document.string(), nullptr, QrDriverOptions{});
    EXPECT_NE(opened.exitCode, 0);
    EXPECT_NE(AllSaid(opened).find("sets LoadExt"), std::string::npos) << AllSaid(opened);
    EXPECT_EQ(AllSaid(opened).find(" : \n"), std::string::npos) << AllSaid(opened);
    EXPECT_FALSE(fs::exists(marker));
    unsetenv("QR_MARKER_FILE");
}

// A saved document whose table can no longer be read: one message with the cause, none after it that
// names another ("Access to file denied"), no question nobody can answer, and a non-zero exit.
TEST(DriverSafeOpen, ADocumentWhoseTableCannotBeReadSaysWhyOnce) {
    ScratchDir dir;
    const fs::path table = dir / "t.csv", db = dir / "t.db";
    Write(table, CityCsv());
    MakeSqlite(db);
    QrDriverOptions save;
    save.saveDocument = (dir / "text.qnl").string();
    ASSERT_EQ(QrRunDriver(table.string(), nullptr, save).exitCode, 0);
    save.saveDocument = (dir / "odbc.qnl").string();
    save.odbc = "DRIVER={SQLite3};Database=" + db.string();
    save.tables = {"people"};
    const QrDriverResult lite = QrRunDriver(std::string(), nullptr, save);
    ASSERT_EQ(lite.exitCode, 0) << lite.error;

    const struct {
        const char* name;
        const char* document;
        void (*change)(const fs::path& table, const fs::path& db);
        std::string cause;
    } cases[] = {
        {"a folder", "text.qnl",
         [](const fs::path& t, const fs::path&) { fs::remove(t), fs::create_directory(t); },
         "The name is a folder, not a file\nFile " + table.string()},
        {"a pipe", "text.qnl",
         [](const fs::path& t, const fs::path&) { fs::remove_all(t), ::mkfifo(t.c_str(), 0600); },
         "The name is not a regular file"},
        {"missing", "text.qnl", [](const fs::path& t, const fs::path&) { fs::remove_all(t); },
         "Cannot find the \"" + table.string() + "\" file."},
        {"a pipe as the database", "odbc.qnl",
         [](const fs::path&, const fs::path& d) { fs::remove(d), ::mkfifo(d.c_str(), 0600); },
         "The database file \"" + db.string() + "\" is no regular file"},
        {"a missing database", "odbc.qnl", [](const fs::path&, const fs::path& d) { fs::remove(d); },
         "The database file \"" + db.string() + "\" does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(table, db);
        const QrDriverResult r = QrRunDriver((dir / c.document).string(), nullptr, QrDriverOptions{});
        const std::string said = AllSaid(r);
        EXPECT_NE(r.exitCode, 0) << said;
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << said;
        EXPECT_EQ(said.find("Access to file denied"), std::string::npos) << said;
        EXPECT_EQ(said.find("Do you want"), std::string::npos) << said;
        EXPECT_TRUE(r.messages.empty()) << said;
    }
    EXPECT_FALSE(fs::exists(db)) << "nothing made the missing database";
}

// A file of other bytes given as a document: one message, that its format is not a document's, and not
// "Access to file denied" after it for a table its bytes happened to name.
TEST(DriverSafeOpen, OtherBytesAsADocumentSayOnceThatTheFormatIsWrong) {
    ScratchDir dir;
    std::mt19937 random(102);
    for (int i = 0; i < 8; ++i) {
        std::string bytes(3000, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        const fs::path document = dir / ("r" + std::to_string(i) + ".qnl");
        Write(document, bytes);
        const QrDriverResult r = QrRunDriver(document.string(), nullptr, QrDriverOptions{});
        const std::string said = AllSaid(r);
        EXPECT_NE(r.exitCode, 0) << said;
        EXPECT_NE(r.error.find("Invalid file format."), std::string::npos) << said;
        EXPECT_TRUE(r.messages.empty()) << said;
    }
}

// The Source line names the database or workbook and its kind; the query that reads the table follows on a
// line of its own (it once ended the Source line with the "/" that parts the two in the kept name).
TEST(DriverSafeOpen, TheSourceLineNamesTheSourceAndTheQueryFollows) {
    ScratchDir dir;
    const fs::path db = dir / "t.db", book = dir / "t.xlsx";
    MakeSqlite(db);
    MakeCityWorkbook(book);

    QrDriverOptions odbc;
    odbc.odbc = "DRIVER={SQLite3};Database=" + db.string();
    odbc.tables = {"people"};
    const QrDriverResult fromDb = QrRunDriver(std::string(), nullptr, odbc);
    ASSERT_EQ(fromDb.exitCode, 0) << fromDb.error;
    EXPECT_EQ(fromDb.report.substr(0, fromDb.report.find("\nFields:")),
              "Source: DRIVER={SQLite3};Database=" + db.string() +
                  " (ODBC source)\nQuery: SELECT `city`,`amount` FROM `people`");
    const QrDriverResult fromBook = QrRunDriver(book.string(), nullptr, QrDriverOptions{});
    ASSERT_EQ(fromBook.exitCode, 0) << fromBook.error;
    EXPECT_EQ(fromBook.report.substr(0, fromBook.report.find("\nFields:")),
              "Source: " + book.string() + " (workbook)\nQuery: SELECT `City`,`Amount` FROM `Data$`");
}

// A table given without its schema is the one table of that name in any schema (a PostgreSQL source lists
// "people :: public"); none, or one in each of two schemas, finds nothing to take.
TEST(DriverSafeOpen, ATableWithoutItsSchemaIsFoundWhenUnique) {
    const std::vector<std::string> names = {"people :: public",  "places :: other", "places :: public",
                                            "people2 :: public", "orders",          "a :: b :: c"};
    const struct {
        const char* table;
        std::vector<std::string> found;
    } cases[] = {
        {"people", {"people :: public"}},
        {"places", {"places :: other", "places :: public"}},
        {"orders", {}},  // a source without schemas names it as it is
        {"peop", {}},
        {"a", {}},
        {"nosuch", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(qrdriver::TablesOfName(c.table, names), c.found) << c.table;
}

// A document whose workbook became a pipe, a folder or went missing, and a pipe given as a workbook: one
// message with the cause, at once (a pipe was opened before its kind was looked at, and waited for a
// writer), no question, a non-zero exit.
TEST(DriverSafeOpen, AWorkbookThatIsNoFileSaysWhyAtOnce) {
    ScratchDir dir;
    const fs::path book = dir / "t.xlsx";
    MakeCityWorkbook(book);
    QrDriverOptions save;
    save.saveDocument = (dir / "book.qnl").string();
    const QrDriverResult saved = QrRunDriver(book.string(), nullptr, save);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;

    const struct {
        const char* name;
        void (*change)(const fs::path& book);
        std::string cause;
    } cases[] = {
        {"a pipe", [](const fs::path& b) { fs::remove_all(b), ::mkfifo(b.c_str(), 0600); },
         "not a regular file"},
        {"a folder", [](const fs::path& b) { fs::remove_all(b), fs::create_directory(b); }, "a folder"},
        {"missing", [](const fs::path& b) { fs::remove_all(b); }, book.string()},
        {"damaged",
         [](const fs::path& b) { fs::remove_all(b), std::ofstream(b) << "PK\x03\x04 not a workbook"; },
         "cannot be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(book);
        for (const fs::path& opened : {dir / "book.qnl", book}) {
            SCOPED_TRACE(opened.string());
            const QrDriverResult r = QrRunDriver(opened.string(), nullptr, QrDriverOptions{});
            const std::string said = AllSaid(r);
            EXPECT_NE(r.exitCode, 0) << said;
            EXPECT_NE(r.error.find(c.cause), std::string::npos) << said;
            EXPECT_EQ(said.find("Access to file denied"), std::string::npos) << said;
            EXPECT_EQ(said.find("Do you want"), std::string::npos) << said;
            // The workbook's failure is no database's.
            EXPECT_EQ(said.find("ODBC Error"), std::string::npos) << said;
        }
    }
}

// An .xls whose record lengths were edited (a cell record said to run over the records after it or past
// the end of the workbook stream), given or named by a document: a message and a
// non-zero exit; nothing is read outside the file (the first once crashed the run).
TEST(DriverSafeOpen, AnXlsWithDamagedLengthsSaysSoWithoutCrashing) {
    ScratchDir dir;
    const fs::path book = dir / "t.xls";
    const std::string good = Read(qrtest::TestsDir() / "database" / "xls_formulas.xls");
    Write(book, good);
    QrDriverOptions save;
    save.saveDocument = (dir / "book.qnl").string();
    const QrDriverResult saved = QrRunDriver(book.string(), nullptr, save);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;

    // 1826: the length of a LABELSST record of the sheet.
    const struct {
        const char* name;
        size_t at;
        std::string bytes;
    } cases[] = {
        {"a cell record over the records after it", 1826, "\x7E"},
        {"a cell record over the end of the stream", 1826, "\xFF\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        Write(book, damaged);
        for (const fs::path& opened : {dir / "book.qnl", book}) {
            SCOPED_TRACE(opened.string());
            const QrDriverResult r = QrRunDriver(opened.string(), nullptr, QrDriverOptions{});
            const std::string said = AllSaid(r);
            EXPECT_NE(r.exitCode, 0) << said;
            EXPECT_FALSE(r.error.empty()) << said;
            EXPECT_EQ(said.find("Do you want"), std::string::npos) << said;
        }
    }
}

// A run that waits outside the program (here for a PostgreSQL server that takes the connection and never
// answers) ends on the first SIGTERM, as a cancelled run, instead of waiting for a second one.
TEST(DriverSafeOpen, TheFirstTerminationSignalEndsARunThatWaitsOutside) {
    ScratchDir dir;
    std::ofstream(dir / "odbcinst.ini") << "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n";
    std::ofstream(dir / "odbc.ini") << "\n";
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / ".s.PGSQL.5432").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);

    const std::string driver = qrtest::BuiltFile("qrdriver");
    const std::string connect =
        "DRIVER={PostgreSQL Unicode};Servername=" + dir.path().string() + ";Database=q";
    const pid_t child = ::fork();
    if (child == 0) {
        setenv("ODBCSYSINI", dir.path().c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl(driver.c_str(), driver.c_str(), "--odbc", connect.c_str(), "--table", "t",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the run ended before it was cancelled";
    ::kill(child, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "one SIGTERM did not end the run";
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    ::close(server);
}

// Tables the reader refuses say why: UTF-16 big-endian is named as an encoding not read (not as binary
// data); a record longer than 4 MB names the line it starts on, whatever the line ends.
TEST(DriverSafeOpen, RefusedTablesNameTheirCause) {
    ScratchDir dir;
    const std::string big(5'000'000, 'x');
    static const char kBigEndian[] =
        "\xFE\xFF\0a\0,\0b\0\n\0"
        "1\0,\0"
        "2\0\n\0"
        "3\0,\0"
        "4\0\n";
    const std::string bigEndian(kBigEndian, sizeof kBigEndian - 1);
    const struct {
        const char* name;
        std::string bytes;
        std::string cause;
    } cases[] = {
        {"utf16be.csv", bigEndian, "it is written in UTF-16 big-endian"},
        {"long2.csv", "a,b\n" + big + ",1\nx,2\n", "the record that starts on line 2\nFile "},
        {"long4.csv", "a,b\r\nx,1\r\ny,2\r\n" + big + ",3\r\n", "the record that starts on line 4\nFile "},
        {"longcr.csv", "a,b\rx,1\r" + big + ",3\r", "the record that starts on line 3\nFile "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(dir / c.name, c.bytes);
        const QrDriverResult r = QrRunDriver((dir / c.name).string(), nullptr, QrDriverOptions{});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << AllSaid(r);
        EXPECT_EQ(AllSaid(r).find("binary data"), std::string::npos) << AllSaid(r);
    }
}

// A document whose rule names, for a value range, a field position the stores do not have (one changed
// byte of a formula rule's or an if-then rule's range entry), sealed anew or without its seal as earlier
// versions wrote it: opened without its results, saying so, and no record is read at that position.
TEST(DriverSafeOpen, ARangeOfAFieldTheStoresDoNotHaveDropsTheResults) {
    ScratchDir dir;
    // B = 3 A + 2 over 40 records: a formula rule whose ranges span all of A (1 .. 40) and of B.
    std::string csv = "A,B,City\n";
    for (int i = 1; i <= 40; ++i)
        csv += std::to_string(i) + "," + std::to_string(3 * i + 2) + "," + (i % 2 ? "Oslo" : "Bergen") + "\n";
    Write(dir / "t.csv", csv);
    QrDriverOptions save;
    save.saveDocument = (dir / "whole.qnl").string();
    const QrDriverResult saved = QrRunDriver((dir / "t.csv").string(), nullptr, save);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    ASSERT_GT(saved.formulaRules, 0);
    const std::string whole = Read(dir / "whole.qnl");
    // A range entry: largest, smallest, sum (doubles), then the field's store position (a word).
    std::vector<size_t> keys;
    for (const auto& [largest, smallest] : {std::pair{40.0, 1.0}, std::pair{122.0, 5.0}}) {
        std::string pattern(16, '\0');
        std::memcpy(pattern.data(), &largest, 8);
        std::memcpy(pattern.data() + 8, &smallest, 8);
        for (size_t at = whole.find(pattern); at != std::string::npos; at = whole.find(pattern, at + 1))
            keys.push_back(at + 24);
    }
    ASSERT_GE(keys.size(), 2u);
    const fs::path path = dir / "damaged.qnl";
    for (const uint16_t position : {uint16_t{11010}, uint16_t{2}, uint16_t{0xFFFE}})
        for (const size_t at : keys)
            for (const bool sealed : {true, false}) {
                std::string bytes = whole;
                if (static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                          static_cast<uint8_t>(bytes[at + 1]) << 8) == position)
                    continue;
                bytes[at] = static_cast<char>(position & 0xFF);
                bytes[at + 1] = static_cast<char>(position >> 8);
                if (sealed)
                    qrtest::ResealDocument(bytes);
                else
                    bytes.resize(bytes.size() - 12);  // the seal's block: earlier versions wrote none
                SCOPED_TRACE("position " + std::to_string(position) + " at " + std::to_string(at) +
                             (sealed ? ", sealed" : ", without a seal"));
                Write(path, bytes);
                const QrDriverResult opened = QrRunDriver(path.string(), nullptr, QrDriverOptions{});
                EXPECT_EQ(opened.exitCode, 1);
                EXPECT_NE(AllSaid(opened).find("The results kept in this document are damaged"),
                          std::string::npos)
                    << AllSaid(opened);
            }
    // The document as saved opens with its results.
    const QrDriverResult reopened = QrRunDriver((dir / "whole.qnl").string(), nullptr, QrDriverOptions{});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.error;
    EXPECT_EQ(reopened.formulaRules, saved.formulaRules);
}

// The values that could not be read are kept in a block of their own, each once and each of a number or
// date field: a document whose block holds one twice or thrice (in either list), one on a text field, or one
// of a record or field the table does not have, is refused as damaged, not listed three times or under a
// field that reads no values as numbers.
TEST(DriverSafeOpen, UnreadValuesKeptTwiceOrOnATextFieldAreDamage) {
    qrtest::ScratchDir dir;
    std::string text = "g,b\n";
    for (int i = 1; i <= 40; ++i)
        text += std::string(i % 3 != 0 ? "p" : "q") + "," + (i == 5 ? "5x" : std::to_string(2 * i)) + "\n";
    Write(dir / "u.csv", text);
    QrDriverOptions options;
    options.saveDocument = (dir / "whole.qnl").string();
    const QrDriverResult saved = QrRunDriver((dir / "u.csv").string(), nullptr, options);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    const std::string whole = Read(dir / "whole.qnl");
    // The block: its marker (63), the list's count and values (record, field, reason, text), the filtered
    // list's count and values; the seal's 12 bytes after it.
    const std::string head("\x3f\0\0\0\x01\0\0\0", 8);
    const size_t at = whole.rfind(head);
    ASSERT_NE(at, std::string::npos);
    const std::string value = whole.substr(at + 8, 10);  // record 5, field 1 (b), no number, "5x"
    ASSERT_EQ(value, std::string("\x05\0\0\0\x01\0\0\x02"
                                 "5x",
                                 10));
    const std::string none("\0\0\0\0", 4);
    ASSERT_EQ(whole.substr(at + 18, 4), none);
    const auto count = [](char n) { return std::string(1, n) + std::string(3, '\0'); };
    std::string onText = value;
    onText[4] = '\0';  // field 0, g: a text field
    std::string recordZero = value;
    recordZero[0] = '\0';
    std::string pastTable = value;
    pastTable[0] = 41;  // the table has 40 records
    std::string pastFields = value;
    pastFields[4] = 2;  // and two fields
    const std::string later(
        "\x07\0\0\0\x01\0\0\x02"
        "7y",
        10);  // record 7, field 1, no number, "7y"
    const struct {
        const char* name;
        std::string block;
    } cases[] = {
        {"thrice", count(3) + value + value + value + none},
        {"twice with another between", count(3) + value + later + value + none},
        {"twice in the filtered list", count(1) + value + count(2) + value + value},
        {"on a text field", count(1) + onText + none},
        {"of record 0", count(1) + recordZero + none},
        {"of a record past the table", count(2) + value + pastTable + none},
        {"of a field past the table's", count(1) + pastFields + none},
    };
    const fs::path path = dir / "damaged.qnl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = whole.substr(0, at + 4) + c.block + whole.substr(at + 22);
        // The seal counts the bytes before it: the count anew, then its checksum.
        const uint32_t sealed = static_cast<uint32_t>(bytes.size() - 12);
        for (size_t i = 0; i < 4; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(sealed >> (8 * i));
        qrtest::ResealDocument(bytes);
        Write(path, bytes);
        const QrDriverResult opened = QrRunDriver(path.string(), nullptr, QrDriverOptions{});
        EXPECT_EQ(opened.exitCode, 1);
        EXPECT_NE(AllSaid(opened).find("The results kept in this document are damaged"), std::string::npos)
            << AllSaid(opened);
    }
    // The document as saved opens and lists its value once.
    QrDriverOptions again;
    again.deviationsCsv = (dir / "d.csv").string();
    const QrDriverResult reopened = QrRunDriver((dir / "whole.qnl").string(), nullptr, again);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.error;
    EXPECT_NE(Read(dir / "d.csv").find("5,b,5x,1,,no number"), std::string::npos) << Read(dir / "d.csv");
}

}  // namespace
