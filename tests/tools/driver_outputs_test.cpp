// Where the driver writes its outputs: never over a file the run reads nor two outputs to one file; lists
// written through links, keeping the earlier file's permissions, under long names and in folders where only
// the file may be written; and a closed standard output that ends the run without leaving its work files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/visible_text.h"
#include "tests/support/built_files.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_said.h"
#include "tests/tools/driver_tables.h"
#include "tools/qrdriver/driver_core.h"

extern char** environ;

namespace driveroutputs {
namespace {

namespace fs = std::filesystem;
using qrdrivertest::PrintedLines;
using qrdrivertest::Read;
using qrtest::ScratchDir;

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// 60 records: City follows Kind but for two records, Amount 1..60, a misspelled city.
std::string KindCityCsv() {
    std::string csv = "Kind,City,Amount\n";
    for (int i = 1; i <= 60; ++i) {
        const bool a = i % 2 == 0;
        std::string city = a ? "Bergen" : "Oslo";
        if (i == 17 || i == 40) city = a ? "Oslo" : "Bergen";
        if (i == 33) city = "Olso";
        csv += std::string(a ? "a" : "b") + "," + city + "," + std::to_string(i) + "\n";
    }
    return csv;
}

// Runs the driver's work on a command line; the result.
QrDriverResult RunLine(const std::vector<std::string>& arguments) {
    std::string path, error;
    QrDriverOptions options;
    if (!QrParseDriverArguments(arguments, path, options, error)) {
        QrDriverResult bad;
        bad.exitCode = -1;
        bad.error = "bad command line: " + error;
        return bad;
    }
    return QrRunDriver(path, nullptr, options);
}

// Starts the built driver program with `arguments`, its temporary and cache folders in `scratch`
// ("tmp", "cache"), its standard streams as `actions` sets them and the signal defaults of `attributes`
// (either may be null), and waits for it: its wait status, or -1 when it could not be started.
int SpawnDriver(const fs::path& scratch, const std::vector<std::string>& arguments,
                const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes) {
    const std::string driver = qrtest::BuiltFile("qrdriver");
    std::vector<std::string> environment{"TMPDIR=" + (scratch / "tmp").string(),
                                         "XDG_CACHE_HOME=" + (scratch / "cache").string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0 && std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0)
            environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> line{driver};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, driver.c_str(), actions, attributes, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// Every entry of a folder tree with what it holds: a file's bytes and permissions, a link's target.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        if (S_ISLNK(st.st_mode))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(st.st_mode))
            entries[name] = std::to_string(st.st_mode & 0777) + ":" + Read(entry.path());
        else
            entries[name] = "folder";
    }
    return entries;
}

// Each output option of the driver on a file the run reads, or on the file of another output, by any of
// its names: the run ends with 2 before anything is written, naming the option and the file, and every
// file keeps its bytes (no new file either).
TEST(DriverOutputs, NoOutputGoesOverAFileTheRunReadsNorOverAnother) {
    ScratchDir dir;
    const std::string d = dir.path().string();
    Write(dir / "t.csv", KindCityCsv());
    ASSERT_EQ(RunLine({"--save", d + "/doc.qnl", d + "/t.csv"}).exitCode, 0);
    fs::create_symlink("t.csv", dir / "link.csv");
    fs::create_hard_link(dir / "t.csv", dir / "hard.csv");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink("real", dir / "via");
    Write(dir / "other.qnl", Read(dir / "doc.qnl"));
    fs::create_symlink("other.qnl", dir / "other.txt");
    // A SQLite database read through ODBC, one table and two joined; a document saved of the join.
    const std::string db = d + "/q.db";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    std::string sql =
        "CREATE TABLE people(id INTEGER, kind TEXT, city TEXT); CREATE TABLE pay(id INTEGER, x REAL);";
    for (int i = 1; i <= 40; ++i)
        sql += "INSERT INTO people VALUES(" + std::to_string(i) + ",'" + (i % 2 ? "a" : "b") + "','" +
               (i % 2 ? "Oslo" : "Bergen") + "');INSERT INTO pay VALUES(" + std::to_string(i) + "," +
               std::to_string(i * 3) + ");";
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    const std::string odbc = "DRIVER={SQLite3};Database=" + db;
    ASSERT_EQ(RunLine({"--odbc", odbc, "--table", "people", "--table", "pay", "--save", d + "/joined.qnl"})
                  .exitCode,
              0);

    const std::vector<std::string> table{d + "/t.csv"};
    const std::vector<std::string> document{d + "/doc.qnl"};
    const std::vector<std::string> viaOdbc{"--odbc", odbc, "--table", "people"};
    const std::vector<std::string> joined{"--odbc", odbc, "--table", "people", "--table", "pay"};
    const struct {
        const char* what;
        std::vector<std::string> source;  // the table's arguments
        std::string output;
        bool lists = true, save = true;  // the options it is refused for
    } cases[] = {
        {"the table", table, d + "/t.csv"},
        {"the table by another spelling", table, d + "/./real/../t.csv"},
        {"a symbolic link to the table", table, d + "/link.csv"},
        {"a hard link of the table", table, d + "/hard.csv"},
        {"the document read", document, d + "/doc.qnl"},
        {"the document by a link named .txt", document, d + "/docl.txt"},
        {"the saved document's table", document, d + "/t.csv"},
        {"the saved document's table by a link", document, d + "/link.csv"},
        {"the database file of --odbc", viaOdbc, d + "/q.db"},
        {"the database file of a join", joined, d + "/./q.db"},
        {"the database file of a saved join", {d + "/joined.qnl"}, d + "/q.db"},
        {"another document as a list", table, d + "/other.qnl", true, false},
        {"a link named .txt to another document", table, d + "/other.txt", true, false},
    };
    fs::create_symlink("doc.qnl", dir / "docl.txt");
    const char* options[] = {"--save", "--deviations-csv", "--spelling-csv", "--emptied-csv"};
    const auto before = Snapshot(dir.path());
    for (const auto& c : cases)
        for (const char* option : options) {
            const bool save = std::string(option) == "--save";
            if (save ? !c.save : !c.lists) continue;
            SCOPED_TRACE(std::string(option) + " on " + c.what);
            std::vector<std::string> arguments{option, c.output};
            arguments.insert(arguments.end(), c.source.begin(), c.source.end());
            const QrDriverResult r = RunLine(arguments);
            EXPECT_EQ(r.exitCode, 2) << r.error;
            EXPECT_NE(r.error.find(option), std::string::npos) << r.error;
            EXPECT_NE(r.error.find("\"" + c.output + "\""), std::string::npos) << r.error;
            EXPECT_TRUE(Snapshot(dir.path()) == before) << "a file changed";
        }

    // Two outputs on one name (not there yet, or reached through a linked folder): the later one is
    // refused, and nothing is written.
    for (const char* first : options)
        for (const char* second : options) {
            if (std::string(first) >= second) continue;
            SCOPED_TRACE(std::string(first) + " and " + second);
            const QrDriverResult r =
                RunLine({first, d + "/real/out.x", second, d + "/via/out.x", d + "/t.csv"});
            EXPECT_EQ(r.exitCode, 2) << r.error;
            EXPECT_NE(r.error.find(first), std::string::npos) << r.error;
            EXPECT_TRUE(Snapshot(dir.path()) == before) << "a file changed";
        }

    // Outputs of their own are written.
    const QrDriverResult written =
        RunLine({"--save", d + "/real/new.qnl", "--deviations-csv", d + "/real/d.csv", "--spelling-csv",
                 d + "/s.csv", d + "/link.csv"});
    ASSERT_EQ(written.exitCode, 0) << written.error;
    EXPECT_TRUE(fs::exists(dir / "real/new.qnl") && fs::exists(dir / "real/d.csv") &&
                fs::exists(dir / "s.csv"));
    EXPECT_EQ(Read(dir / "t.csv"), KindCityCsv());
    // Two lists to one device follow each other there.
    const QrDriverResult device =
        RunLine({"--deviations-csv", "/dev/null", "--spelling-csv", "/dev/null", d + "/t.csv"});
    EXPECT_EQ(device.exitCode, 0) << device.error;
}

// The deviation list keeps the values that could not be read apart from the graded ones: mixed in any
// order, each place gives back the value as it was added (field by its name, the text and the reason, the
// level), reading and searching through it give the same, its CSV is the CSV of the same values whole, and
// its console lines show each of them (controls as escapes).
TEST(DriverOutputs, TheDeviationListGivesBackMixedValuesAsAdded) {
    const std::vector<std::string> names = {"City", "Amount", "Day"};
    struct Added {
        bool unread;
        QrDriverDeviation whole;
        QrEmptiedReason reason = QrEmptiedReason::NoNumber;
    };
    std::vector<Added> added = {
        {true, {4, "Amount", "3x640", "", 1.0, {}, "", "no number"}},
        {false, {7, "City", "Olso", "", 0.97, {3, 5}, ""}},
        {true, {9, "Day", "31.02.2020", "", 1.0, {}, "", "no date"}, QrEmptiedReason::NoDate},
        {true, {2, "Amount", "a \"b\", c", "", 0.875, {}, "", "no number"}},
        {true,
         {11, "Amount", "", "", 1.0, {}, "", "an error value of the workbook"},
         QrEmptiedReason::ErrorValue},
        {false, {12, "Day", "01.01.2020", "2020-01-01", 0.6, {1}, "02.01.2020"}},
        {true, {5, "Amount", "1\x1b[2J\t", "", 1.0, {}, "", "no number"}},
        {false, {8, "City", "Os\nlo", "", 0.97, {}, ""}},
        {true, {6, "", "x", "", 1.0, {}, "", "no number"}},  // of a field the list has no name for
    };
    CQrUnreadList values;  // the run's unread values, which the list refers to until it takes them over
    QrDriverDeviationList list;
    list.SetFieldNames(names);
    list.ReferUnread(values);
    std::vector<QrDriverDeviation> whole;
    for (const Added& a : added) {
        whole.push_back(a.whole);
        if (!a.unread) {
            list.push_back(a.whole);
            continue;
        }
        const auto field =
            static_cast<uint16_t>(std::find(names.begin(), names.end(), a.whole.field) - names.begin());
        values.Add({a.whole.record, field, a.reason, a.whole.value});
        list.AddUnread(values.size() - 1, a.whole.level);
    }
    const auto same = [](const QrDriverDeviation& a, const QrDriverDeviation& b) {
        return a.record == b.record && a.field == b.field && a.value == b.value && a.csvValue == b.csvValue &&
               a.level == b.level && a.rules == b.rules && a.expected == b.expected && a.reason == b.reason;
    };
    ScratchDir dir;
    ASSERT_TRUE(QrWriteDeviationsCsv((dir / "whole.csv").string(), whole));
    const auto expectWhole = [&](const QrDriverDeviationList& list, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(list.size(), whole.size());
        size_t place = 0;
        for (const QrDriverDeviation& d : list) {
            EXPECT_TRUE(same(d, whole[place])) << place;
            EXPECT_TRUE(same(list[place], whole[place])) << place;
            ++place;
        }
        EXPECT_EQ(place, whole.size());
        const auto day = std::find_if(list.begin(), list.end(),
                                      [](const QrDriverDeviation& d) { return d.field == "Day"; });
        ASSERT_NE(day, list.end());
        EXPECT_EQ(day->value, "31.02.2020");
        ASSERT_TRUE(QrWriteDeviationsCsv((dir / "list.csv").string(), list));
        EXPECT_EQ(Read(dir / "list.csv"), Read(dir / "whole.csv"));
        EXPECT_NE(Read(dir / "list.csv").find("2,Amount,\"a \"\"b\"\", c\",0.875,,no number\n"),
                  std::string::npos)
            << Read(dir / "list.csv");
        EXPECT_EQ(
            PrintedLines(list),
            "  record 4  Amount = \"3x640\"  level 1.000  could not be read: no number\n"
            "  record 7  City = \"Olso\"  level 0.970  rules 3, 5\n"
            "  record 9  Day = \"31.02.2020\"  level 1.000  could not be read: no date\n"
            "  record 2  Amount = \"a \"b\", c\"  level 0.875  could not be read: no number\n"
            "  record 11  Amount = \"\"  level 1.000  could not be read: an error value of the workbook\n"
            "  record 12  Day = \"01.01.2020\"  level 0.600  rules 1\n"
            "  record 5  Amount = \"1\\x1B[2J\\t\"  level 1.000  could not be read: no number\n"
            "  record 8  City = \"Os\\nlo\"  level 0.970  rules not in the report\n"
            "  record 6   = \"x\"  level 1.000  could not be read: no number\n");
    };
    expectWhole(list, "referring to the run's values");
    // Taken over, the values are the list's own: their holder may go, and copies and moves of the list
    // keep them.
    list.TakeUnread(std::move(values));
    values = CQrUnreadList();
    values.Add({1, 0, QrEmptiedReason::NoNumber, "not of the list"});
    expectWhole(list, "taken over");
    const QrDriverDeviationList copy = list;
    QrDriverDeviationList moved = std::move(list);
    expectWhole(copy, "copied");
    expectWhole(moved, "moved");
}

// An unread value whose index does not fit the list's 31 bits is refused, not listed as another value.
TEST(DriverOutputs, TheDeviationListRefusesAnIndexBeyondItsRoom) {
    CQrUnreadList values;
    values.Add({1, 0, QrEmptiedReason::NoNumber, "5x"});
    QrDriverDeviationList list;
    list.ReferUnread(values);
    EXPECT_THROW(list.AddUnread(size_t{0x80000000}, 1.0), std::length_error);
    EXPECT_THROW(list.AddUnread(size_t{0x7FFFFFFF}, 1.0), std::length_error);
    list.AddUnread(0, 1.0);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, "5x");
}

// A list of more lines than are written at once: each place gives one line, in order, as reading the
// place gives its value (the unread values listed at another level among them).
TEST(DriverOutputs, TheDeviationLinesOfALongListFollowItsPlaces) {
    CQrUnreadList values;
    QrDriverDeviationList list;
    list.SetFieldNames({"Amount", "Day"});
    list.ReferUnread(values);
    for (uint32_t i = 0; i < 5000; ++i) {
        if (i % 7 == 3) {
            list.push_back({i + 1, "City", "Oslo " + std::to_string(i), "", 0.75, {i, i + 1}, ""});
            continue;
        }
        const std::string text = std::string(i % 40, 'x') + std::to_string(i);
        values.Add({i + 1, static_cast<uint16_t>(i % 2),
                    i % 2 ? QrEmptiedReason::NoDate : QrEmptiedReason::NoNumber, text});
        list.AddUnread(values.size() - 1, i % 11 == 0 ? 0.5 + i / 10000.0 : 1.0);
    }
    std::string expected;
    for (size_t place = 0; place < list.size(); ++place) {
        const QrDriverDeviation d = list[place];
        char level[32];
        std::snprintf(level, sizeof level, "%.3f", d.level);
        expected += "  record " + std::to_string(d.record) + "  " + d.field + " = \"" + d.value +
                    "\"  level " + level + "  ";
        if (!d.reason.empty()) {
            expected += "could not be read: " + d.reason + "\n";
            continue;
        }
        expected += "rules " + std::to_string(d.rules[0]) + ", " + std::to_string(d.rules[1]) + "\n";
    }
    const std::string printed = PrintedLines(list);
    EXPECT_GT(printed.size(), size_t{4} << 16);
    EXPECT_EQ(printed, expected);
}

// A control anywhere in a long text is shown as its escape, and the characters at the edges of the printable
// ones are kept as they stand.
TEST(DriverOutputs, TheDeviationLinesEscapeControlsAnywhereInALongText) {
    const std::string texts[] = {
        "0123456789ab\037defgh", "01234\1776789abcdef", "0123456\n89",        "\001234567890123",
        "0123456789\377bcdef",   " ~ ~ ~ ~ ~ ~ ~ ~",    "01234567\303\25189", "0123456789\302\205x",
    };
    CQrUnreadList values;
    QrDriverDeviationList list;
    list.SetFieldNames({"Amount"});
    list.ReferUnread(values);
    std::string expected;
    for (const std::string& text : texts) {
        values.Add({1, 0, QrEmptiedReason::NoNumber, text});
        list.AddUnread(values.size() - 1, 1.0);
        expected += "  record 1  Amount = \"" + QrVisibleText(text) +
                    "\"  level 1.000  could not be read: no number\n";
    }
    EXPECT_NE(expected.find("\\x1F"), std::string::npos);
    EXPECT_NE(expected.find(" ~ ~ ~ ~ ~ ~ ~ ~\""), std::string::npos);
    EXPECT_EQ(PrintedLines(list), expected);
}

// Each line's record number is written whole whatever its length (each number of digits, the largest
// record), and a long field name, a long text and the texts at the very end of the list's texts are
// written as they stand.
TEST(DriverOutputs, TheDeviationLinesWriteEveryRecordAndPartWhole) {
    const uint32_t records[] = {1, 9,           10,       99,        100,      999,     1000,     1999, 12345,
                                5, 4294967295u, 99999999, 100000000, 10000000, 1234567, 98765432, 0,    7};
    const std::string longName(40, 'F');
    CQrUnreadList values;
    QrDriverDeviationList list;
    list.SetFieldNames({"Amount", longName});
    list.ReferUnread(values);
    std::string expected;
    for (size_t i = 0; i < std::size(records); ++i) {
        const uint16_t field = i == 8 || i == 12 ? 1 : 0;
        const std::string text = i == 3 ? std::string(30, 'x') : "v" + std::to_string(i);
        values.Add({records[i], field, QrEmptiedReason::NoNumber, text});
        list.AddUnread(values.size() - 1, 1.0);
        expected += "  record " + std::to_string(records[i]) + "  " + (field ? longName : "Amount") +
                    " = \"" + text + "\"  level 1.000  could not be read: no number\n";
    }
    EXPECT_EQ(PrintedLines(list), expected);
}

// The unread values of a run come by record, and the list takes them by field: each place is given back,
// read and printed, as added, whether it steps forward in the run's list by a little, by more than 255, back
// to another field's first value, or not at all (the same value twice), with whole values among them, over
// many blocks of places.
TEST(DriverOutputs, TheDeviationListKeepsEveryOrderOfItsPlaces) {
    const std::vector<std::string> names = {"Amount", "Day", "Price"};
    CQrUnreadList values;
    for (uint32_t i = 0; i < 3000; ++i)
        values.Add(
            {i / 3 + 1, static_cast<uint16_t>(i % 3), QrEmptiedReason::NoNumber, "v" + std::to_string(i)});
    QrDriverDeviationList list;
    list.SetFieldNames(names);
    list.ReferUnread(values);
    std::vector<QrDriverDeviation> added;
    const auto addUnread = [&](size_t index) {
        list.AddUnread(index, 1.0);
        const CQrUnreadValue value = values[index];
        added.push_back(
            {value.recordNumber, names[value.field], std::string(value.text), "", 1.0, {}, "", "no number"});
    };
    for (size_t field = 0; field < 3; ++field) {
        for (size_t index = field; index < values.size(); index += 3) {
            // Field 1 leaves a stretch out (a step of 900), field 2 lists a value twice.
            if (field == 1 && index > 600 && index < 1500) continue;
            addUnread(index);
            if (field == 2 && index == 1001) addUnread(index);
            if (added.size() % 97 == 0) {
                const auto n = static_cast<uint32_t>(added.size());
                added.push_back({n, "City", "Oslo", "", 0.75, {n}, ""});
                list.push_back(added.back());
            }
        }
    }
    addUnread(0);
    ASSERT_EQ(list.size(), added.size());
    std::string expected;
    for (size_t place = 0; place < added.size(); ++place) {
        const QrDriverDeviation d = list[place];
        const QrDriverDeviation& a = added[place];
        ASSERT_TRUE(d.record == a.record && d.field == a.field && d.value == a.value && d.rules == a.rules &&
                    d.reason == a.reason)
            << place;
        expected += "  record " + std::to_string(a.record) + "  " + a.field + " = \"" + a.value +
                    "\"  level " +
                    (a.reason.empty() ? "0.750  rules " + std::to_string(a.rules[0])
                                      : "1.000  could not be read: no number") +
                    "\n";
    }
    EXPECT_EQ(PrintedLines(list), expected);
}

// A list written over a symbolic link replaces the file the link names (the link stays), keeps the
// permissions of the file it replaces, takes a name of 249 bytes, and replaces a file that may be written in
// a folder where no file can be made.
TEST(DriverOutputs, ListsWriteThroughLinksKeepPermissionsAndTakeLongNames) {
    const std::vector<QrDriverDeviation> deviations{{7, "City", "Olso", "", 0.97, {3}, ""}};
    const std::vector<QrDriverSpelling> spelling{{"City", "Oslo", 30, 33, "Olso"}};
    const QrEmptiedValues emptied{{5, "Amount", "n/a"}};
    using Writer = std::function<bool(const std::string&)>;
    const struct {
        const char* name;
        Writer write;
    } lists[] = {
        {"deviations", [&](const std::string& path) { return QrWriteDeviationsCsv(path, deviations); }},
        {"spelling", [&](const std::string& path) { return QrWriteSpellingCsv(path, spelling); }},
        {"emptied", [&](const std::string& path) { return QrWriteEmptiedCsv(path, emptied); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        ScratchDir dir;
        Write(dir / "whole.csv", "");
        ASSERT_TRUE(list.write((dir / "whole.csv").string()));
        const std::string whole = Read(dir / "whole.csv");

        // Through a link, and a chain of two of them.
        Write(dir / "real.csv", "old\n");
        fs::create_symlink("real.csv", dir / "link.csv");
        fs::create_symlink("link.csv", dir / "link2.csv");
        for (const char* name : {"link.csv", "link2.csv"}) {
            Write(dir / "real.csv", "old\n");
            ASSERT_TRUE(list.write((dir / name).string())) << name;
            EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
            EXPECT_EQ(Read(dir / "real.csv"), whole) << name;
        }
        // A link to a file not there yet makes it.
        fs::create_symlink("later.csv", dir / "dangling.csv");
        ASSERT_TRUE(list.write((dir / "dangling.csv").string()));
        EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
        EXPECT_EQ(Read(dir / "later.csv"), whole);

        // The permissions of the file replaced, also through a link.
        for (const mode_t mode : {0600, 0640, 0604}) {
            Write(dir / "private.csv", "secret\n");
            ::chmod((dir / "private.csv").c_str(), mode);
            ASSERT_TRUE(list.write((dir / "private.csv").string()));
            struct stat st {};
            ASSERT_EQ(::stat((dir / "private.csv").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, mode);
            EXPECT_EQ(Read(dir / "private.csv"), whole);
        }
        ::chmod((dir / "real.csv").c_str(), 0600);
        ASSERT_TRUE(list.write((dir / "link.csv").string()));
        struct stat st {};
        ASSERT_EQ(::stat((dir / "real.csv").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // Names of up to 255 bytes, also of characters of two bytes (255 bytes).
        for (const std::string& name :
             {std::string(245, 'x') + ".csv",
              std::string(249, 'y') + ".csv", std::string(1, 'z') + std::string(42, 'o') + [] {
                  std::string s;
                  for (int i = 0; i < 104; ++i) s += "\xc3\xa9";
                  return s;
              }() + ".csv"}) {
            SCOPED_TRACE(name.size());
            ASSERT_TRUE(list.write((dir / name).string()));
            EXPECT_EQ(Read(dir / name), whole);
            ASSERT_TRUE(list.write((dir / name).string())) << "over the earlier list";
            EXPECT_EQ(Read(dir / name), whole);
        }
        std::vector<std::string> leftovers;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".part") != std::string::npos)
                leftovers.push_back(e.path().filename().string());
        EXPECT_EQ(leftovers, std::vector<std::string>{});
    }
}

// A list replaces a file that its user may write in a folder where that user may make no file (the user
// here is another than the folder's owner: the test takes one when it runs as the administrator).
TEST(DriverOutputs, AListReplacesAWritableFileInAReadOnlyFolder) {
    ScratchDir dir;
    const fs::path folder = dir / "ro";
    fs::create_directory(folder);
    Write(folder / "d.csv", "old\n");
    ::chmod((folder / "d.csv").c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);
    const std::vector<QrDriverDeviation> deviations{{7, "City", "Olso", "", 0.97, {3}, ""}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As an ordinary user: nobody's numbers when started as the administrator.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (::access(folder.c_str(), W_OK) == 0) ::_exit(4);  // the folder is writable after all
        if (::access((folder / "d.csv").c_str(), W_OK) != 0)
            ::_exit(4);  // the scratch folder is out of reach
        ::_exit(QrWriteDeviationsCsv((folder / "d.csv").string(), deviations) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "no user here for whom the folder is read-only";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(folder / "d.csv").rfind("record,field,value,level,rules,reason\n7,City,Olso,", 0), 0u)
        << Read(folder / "d.csv");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"d.csv"});
}

// The driver program with its standard output a pipe that nobody reads any more (`| head` that has ended):
// the run ends with 1 saying "broken pipe", and its temporary folder holds nothing afterwards.
TEST(DriverOutputs, AClosedPipeEndsTheRunWithoutItsWorkFiles) {
    ScratchDir dir;
    qrtest::WriteHandTable(dir / "t.csv", 20000);
    fs::create_directory(dir / "tmp");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const std::string errors = (dir / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The signal's default comes with the new program, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int status = SpawnDriver(dir.path(), {(dir / "t.csv").string()}, &actions, &attributes);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    ASSERT_NE(status, -1);
    const std::string said = Read(errors);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("Broken pipe"), std::string::npos) << said;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir / "tmp")) left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The driver program started with its standard output closed (`>&-`): the first file it opens must not
// take the output's place. A document whose report is spilled to a temporary file would otherwise have
// its report written into that file and the run end "done"; it ends with 1 saying the output is closed.
TEST(DriverOutputs, AClosedStandardOutputEndsTheRunSayingSo) {
    ScratchDir dir;
    std::string csv = "Kind,Amount\n";
    for (int i = 1; i <= 20000; ++i)
        csv += std::string(i % 3 ? "a" : "b") + "," + std::to_string(i) + (i % 2 ? "" : "x") + "\n";
    Write(dir / "t.csv", csv);
    const std::string document = (dir / "t.qnl").string();
    const QrDriverResult saved =
        RunLine({(dir / "t.csv").string(), "--field", "Amount=number", "--save", document});
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    fs::create_directory(dir / "tmp");
    const std::string errors = (dir / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int status = SpawnDriver(dir.path(), {document}, &actions, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_NE(status, -1);
    const std::string said = Read(errors);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("The standard output is closed"), std::string::npos) << said;
}

// A run report held in pieces: its beginning spilled to the run's temporary file as it is made. Read back
// and followed by what stayed in memory, it is the report made whole in memory, byte for byte; and the
// console program, which spills past a megabyte, prints all of it (a list of 20,000 values that cannot be
// read passes that).
TEST(DriverOutputs, ARunReportHeldInPiecesIsWrittenWhole) {
    ScratchDir dir;
    std::string csv = "Kind,Amount\n";
    for (int i = 1; i <= 40000; ++i)
        csv +=
            std::string(i % 3 ? "a" : "b") + "," + std::to_string(i) + (i % 2 ? "" : "x not a number") + "\n";
    Write(dir / "t.csv", csv);
    const std::vector<std::string> line = {(dir / "t.csv").string(), "--field", "Amount=number"};
    const QrDriverResult whole = RunLine(line);
    ASSERT_EQ(whole.exitCode, 0) << whole.error;
    ASSERT_TRUE(whole.runReportHead.empty());
    ASSERT_NE(whole.runReport.find("Record 39998: Amount = \"39998x not a number\" (no number)\n"),
              std::string::npos);

    std::string path, error;
    QrDriverOptions options;
    ASSERT_TRUE(QrParseDriverArguments(line, path, options, error)) << error;
    for (const size_t bytes : {size_t{1}, size_t{4096}}) {
        options.reportSpillBytes = bytes;
        const QrDriverResult spilled = QrRunDriver(path, nullptr, options);
        ASSERT_EQ(spilled.exitCode, 0) << spilled.error;
        EXPECT_FALSE(spilled.runReportHead.empty()) << bytes;
        std::string text;
        ASSERT_TRUE(spilled.runReportHead.Read([&](std::string_view piece) {
            text.append(piece);
            return true;
        }));
        EXPECT_EQ(text.size(), spilled.runReportHead.size());
        EXPECT_LE(spilled.runReport.size(), 2 * bytes + 200) << bytes;
        text += spilled.runReport;
        EXPECT_EQ(text, whole.runReport) << bytes << ": " << qrtest::FirstDifference(text, whole.runReport);
    }

    const std::string out = (dir / "out.txt").string();
    const std::string command = "TMPDIR='" + dir.path().string() + "' '" + qrtest::BuiltFile("qrdriver") +
                                "' '" + line[0] + "' --field Amount=number >'" + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string printed = Read(out);
    EXPECT_GT(whole.runReport.size(), size_t{1} << 20);
    EXPECT_NE(printed.find(whole.runReport), std::string::npos)
        << qrtest::FirstDifference(printed.substr(printed.find("\t\tQUARNEL")), whole.runReport);
}

// The spilled part of a report copied to the output: whole to a file the system copies into and to one
// opened for appending (where it goes through a buffer), ended by its step answering false after the first
// piece, and to an output that takes no writes (the write's failure told as the write's, none of the read).
TEST(DriverOutputs, ASpilledReportIsCopiedWholeOrEndsWithTheFailureItMet) {
    qrtest::TempFolderOverride temp;
    ScratchDir dir;
    std::string text;
    for (int i = 0; text.size() < 2'600'000; ++i) text += "Record " + std::to_string(i) + ": x = \"1x\"\n";
    QrDriverSpilledText spilled;
    for (size_t at = 0; at < text.size(); at += 70'001)
        ASSERT_TRUE(spilled.Append(std::string_view(text).substr(at, 70'001)));
    ASSERT_EQ(spilled.size(), text.size());

    const struct {
        const char* name;
        int flags;
    } outputs[] = {{"plain", O_WRONLY}, {"appending", O_WRONLY | O_APPEND}};
    for (const auto& output : outputs) {
        const fs::path path = dir / output.name;
        Write(path, "head\n");
        const int fd = ::open(path.c_str(), output.flags);
        ASSERT_GE(fd, 0);
        if (!(output.flags & O_APPEND)) ::lseek(fd, 0, SEEK_END);
        std::vector<uint64_t> steps;
        int readError = 0, writeError = 0;
        EXPECT_TRUE(spilled.CopyTo(
            fd,
            [&](uint64_t at) {
                steps.push_back(at);
                return true;
            },
            readError, writeError));
        ::close(fd);
        EXPECT_EQ(readError, 0);
        EXPECT_EQ(writeError, 0);
        EXPECT_EQ(steps, (std::vector<uint64_t>{0, 1 << 20, 2 << 20})) << output.name;
        const std::string copied = Read(path);
        EXPECT_TRUE(copied == "head\n" + text)
            << output.name << ": " << qrtest::FirstDifference(copied, "head\n" + text);
    }

    const fs::path first = dir / "first";
    const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int readError = 0, writeError = 0;
    EXPECT_FALSE(spilled.CopyTo(
        fd, [](uint64_t at) { return at == 0; }, readError, writeError));
    ::close(fd);
    EXPECT_EQ(Read(first), text.substr(0, 1 << 20));

    const int readOnly = ::open(first.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(spilled.CopyTo(
        readOnly, [](uint64_t) { return true; }, readError, writeError));
    ::close(readOnly);
    EXPECT_EQ(readError, 0);
    EXPECT_EQ(writeError, EBADF);
}

}  // namespace
}  // namespace driveroutputs
