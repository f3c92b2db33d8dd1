// Values a number or date field cannot read are suspected errors: the driver lists each one among its
// field's deviations with its text as the source holds it and why it could not be read, above every graded
// deviation, in the deviation list, the run report and a saved document; markers of missing values are
// not listed. Text files in both locales, a workbook and a SQLite source.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/intl.h"
#include "tests/support/hospital_table.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_said.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrdrivertest::PrintedLines;
using qrdrivertest::Read;

// One line of a CSV list, its quoted values unquoted.
std::vector<std::string> CsvValues(const std::string& line) {
    std::vector<std::string> values(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                values.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                values.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            values.emplace_back();
        } else {
            values.back() += c;
        }
    }
    return values;
}

struct ListedValue {
    uint32_t record = 0;
    std::string field, value, reason;
};

struct DeviationList {
    std::string header;
    std::vector<ListedValue> unread;  // the rows with a reason, in list order
    size_t graded = 0;                // the rows without one
    bool unreadFirst = true;          // no row with a reason after one without
};

DeviationList ReadDeviationList(const std::filesystem::path& path) {
    DeviationList list;
    std::istringstream in(Read(path));
    std::getline(in, list.header);
    for (std::string line; std::getline(in, line);) {
        // A quoted value may hold a line end: the row goes on to the line that closes it.
        for (std::string more; std::count(line.begin(), line.end(), '"') % 2 && std::getline(in, more);)
            line += "\n" + more;
        const std::vector<std::string> v = CsvValues(line);
        if (v.size() < 6 || v[5].empty()) {
            ++list.graded;
            continue;
        }
        if (list.graded > 0) list.unreadFirst = false;
        list.unread.push_back({static_cast<uint32_t>(std::stoul(v[0])), v[1], v[2], v[5]});
    }
    return list;
}

using Listed = std::multiset<std::tuple<uint32_t, std::string, std::string>>;

Listed UnreadValues(const DeviationList& list) {
    Listed listed;
    for (const ListedValue& v : list.unread) listed.emplace(v.record, v.field, v.value);
    return listed;
}

// The hospital-like table's typos, each listed once with its text and "no number", above the graded
// deviations; its "NA" values are not listed. The run report names them, and the saved document lists the
// same when it is opened again. In C.UTF-8 and de_DE.UTF-8.
TEST(DriverUnreadValues, HospitalTyposAreListedOnceWithTextAndReasonAboveTheGraded) {
    const qrtest::HospitalTable table = qrtest::MakeHospitalTable();
    ASSERT_GE(table.typos.size(), 70u);
    ASSERT_LE(table.typos.size(), 110u);
    Listed typos;
    for (const auto& t : table.typos) typos.emplace(t.record, t.field, t.text);
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        if (std::string(locale) != "C.UTF-8" && QueryLocaleIntl(locale).decimal != ",") {
            ADD_FAILURE() << locale << " is not installed (scripts/install-deps.sh makes it)";
            continue;
        }
        const qrtest::LocaleScope scope(locale);
        qrtest::ScratchDir dir;
        std::ofstream(dir / "hospital.csv") << table.csv;
        QrDriverOptions options;
        options.deviationsCsv = (dir / "d.csv").string();
        options.saveDocument = (dir / "h.qnl").string();
        const QrDriverResult r = QrRunDriver((dir / "hospital.csv").string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const DeviationList list = ReadDeviationList(dir / "d.csv");
        EXPECT_EQ(list.header, "record,field,value,level,rules,reason");
        EXPECT_EQ(UnreadValues(list), typos);
        for (const ListedValue& v : list.unread) EXPECT_EQ(v.reason, "no number") << v.value;
        EXPECT_GT(list.graded, 0u) << "the table's other conditions are graded";
        EXPECT_TRUE(list.unreadFirst);
        for (const auto& m : table.markers)
            EXPECT_EQ(Read(dir / "d.csv").find("," + std::to_string(m.record) + "," + m.field + ",NA,"),
                      std::string::npos);
        EXPECT_NE(r.runReport.find(std::to_string(table.typos.size()) + " values could not be read"),
                  std::string::npos);
        EXPECT_NE(r.runReport.find("\"" + table.typos.front().text + "\" (no number)"), std::string::npos);

        QrDriverOptions again;
        again.deviationsCsv = (dir / "d2.csv").string();
        // The lines as the list gives them while the document is open, and once the list has taken the
        // values over from it.
        std::string presented;
        const QrDriverResult reopened =
            QrRunDriver((dir / "h.qnl").string(), nullptr, again,
                        [&](const QrDriverResult& done) { presented = PrintedLines(done.deviations); });
        ASSERT_EQ(reopened.exitCode, 0) << reopened.error;
        EXPECT_EQ(Read(dir / "d2.csv"), Read(dir / "d.csv"));
        size_t unreadLines = 0;
        for (size_t at = presented.find("could not be read"); at != std::string::npos;
             at = presented.find("could not be read", at + 1))
            ++unreadLines;
        EXPECT_EQ(unreadLines, table.typos.size());
        EXPECT_EQ(PrintedLines(reopened.deviations), presented);
        ASSERT_TRUE(QrWriteDeviationsCsv((dir / "d3.csv").string(), reopened.deviations));
        EXPECT_EQ(Read(dir / "d3.csv"), Read(dir / "d.csv"));
        EXPECT_NE(reopened.runReport.find("\"" + table.typos.back().text + "\" (no number)"),
                  std::string::npos);
    }
}

// Other sources and shapes: a workbook's text in a column of numbers, a SQLite number column's text and
// binary value (their "NA" not listed), a date column's date that is none, numbers written with a decimal
// comma among values of another shape, and a column whose only other values are markers of missing values.
TEST(DriverUnreadValues, EverySourceAndShapeListsItsUnreadValuesAndNoMarker) {
    qrtest::ScratchDir dir;
    constexpr int kRecords = 40;
    const auto category = [](int i) { return std::string(i % 2 ? "p" : "q"); };
    const auto xlsx = [&] {
        const std::string path = (dir / "t.xlsx").string();
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(wb, "t");
        worksheet_write_string(sheet, 0, 0, "a", nullptr);
        worksheet_write_string(sheet, 0, 1, "b", nullptr);
        for (lxw_row_t i = 1; i <= kRecords; ++i) {
            worksheet_write_string(sheet, i, 0, category(static_cast<int>(i)).c_str(), nullptr);
            if (i == 5)
                worksheet_write_string(sheet, i, 1, "12x5", nullptr);
            else if (i == 9)
                worksheet_write_string(sheet, i, 1, "NA", nullptr);
            else
                worksheet_write_number(sheet, i, 1, 10.0 * (i % 4) + i % 3, nullptr);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    };
    const auto sqlite = [&] {
        const std::string path = (dir / "t.db").string();
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = "CREATE TABLE t(a TEXT, b REAL);";
        for (int i = 1; i <= kRecords; ++i)
            sql += "INSERT INTO t VALUES('" + category(i) + "'," +
                   (i == 5    ? std::string("'12x5'")
                    : i == 9  ? std::string("'NA'")
                    : i == 12 ? std::string("X'00ff'")
                              : std::to_string(10 * (i % 4) + i % 3)) +
                   ");";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    };
    const auto csv = [&](const std::string& name, const std::string& head,
                         const std::function<std::string(int)>& value) {
        std::string text = head + "\n";
        for (int i = 1; i <= kRecords; ++i) text += category(i) + head[1] + value(i) + "\n";
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    const auto date = [&] {
        return csv("dates.csv", "a,when", [](int i) {
            if (i == 7) return std::string("31.02.2021");
            const int day = 1 + i % 28;
            return std::string(day < 10 ? "0" : "") + std::to_string(day) + ".03.2021";
        });
    };
    const auto comma = [&] {
        return csv("comma.csv", "a;b", [](int i) {
            if (i == 3) return std::string("<0,5");
            if (i == 11) return std::string("12,5 mg");
            if (i == 20) return std::string("-");
            return std::to_string(i % 6) + "," + std::to_string(i % 10);
        });
    };
    const auto markers = [&] {
        const std::vector<std::string> marks = {"NA", "-", ".", "n.v.", "NULL", "?", "N/A", " NA "};
        return csv("markers.csv", "a,b", [&](int i) {
            return i % 5 == 0 ? marks[static_cast<size_t>(i / 5) % marks.size()] : std::to_string(i % 7);
        });
    };
    const struct {
        const char* name;
        std::function<std::string()> make;
        bool sqlite;
        std::vector<ListedValue> listed;
        bool dates = false;  // the column "when" read as dates (the detection reads it as text)
    } cases[] = {
        {"workbook", xlsx, false, {{5, "b", "12x5", "no number"}}},
        {"SQLite",
         sqlite,
         true,
         {{5, "b", "12x5", "no number in a number column of the database"},
          {12, "b", "(binary data)", "no number in a number column of the database"}}},
        {"date", date, false, {{7, "when", "31.02.2021", "no date"}}, true},
        {"decimal comma", comma, false, {{3, "b", "<0,5", "no number"}, {11, "b", "12,5 mg", "no number"}}},
        {"only markers", markers, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        QrDriverOptions options;
        if (c.sqlite) {
            options.odbc = "DRIVER={SQLite3};Database=" + path;
            options.tables = {"t"};
        }
        if (c.dates) {
            QrDriverFieldSetting when;
            when.name = "when";
            when.kind = QrDriverFieldSetting::Date;
            options.fields.push_back(when);
        }
        options.deviationsCsv = (dir / "d.csv").string();
        options.saveDocument = (dir / "t.qnl").string();
        const QrDriverResult r = QrRunDriver(c.sqlite ? std::string() : path, nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const DeviationList list = ReadDeviationList(dir / "d.csv");
        ASSERT_EQ(list.unread.size(), c.listed.size()) << Read(dir / "d.csv");
        for (size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(list.unread[i].record, c.listed[i].record);
            EXPECT_EQ(list.unread[i].field, c.listed[i].field);
            EXPECT_EQ(list.unread[i].value, c.listed[i].value);
            EXPECT_EQ(list.unread[i].reason, c.listed[i].reason);
        }
        EXPECT_TRUE(list.unreadFirst);
        EXPECT_EQ(r.runReport.find("could not be read") != std::string::npos, !c.listed.empty());

        QrDriverOptions again;
        again.deviationsCsv = (dir / "d2.csv").string();
        const QrDriverResult reopened = QrRunDriver((dir / "t.qnl").string(), nullptr, again);
        ASSERT_EQ(reopened.exitCode, 0) << reopened.error;
        EXPECT_EQ(Read(dir / "d2.csv"), Read(dir / "d.csv"));

        // The display filters keep them, whether or not the run gives them anything to filter by.
        for (const QrRuleOption filter : {QrRuleOption::SignificantOnly, QrRuleOption::LimitDeviationCases}) {
            SCOPED_TRACE(static_cast<int>(filter));
            QrDriverOptions filtered = options;
            filtered.saveDocument.clear();
            filtered.ruleOptions.push_back({filter, 1});
            const QrDriverResult kept = QrRunDriver(c.sqlite ? std::string() : path, nullptr, filtered);
            ASSERT_EQ(kept.exitCode, 0) << kept.error;
            EXPECT_EQ(UnreadValues(ReadDeviationList(dir / "d.csv")), UnreadValues(list));
        }
    }
}

// A table of its own for the cases below: a team, a grade and a salary that follows the grade, 300 records;
// `salary` may put another text in place of record i's salary (empty: the number). Salary is read as
// numbers whatever the detection would make of it.
struct SalaryRun {
    QrDriverResult result;
    DeviationList list;
    std::string csv;  // the deviation list as written
};

SalaryRun RunSalaries(const qrtest::ScratchDir& dir, const std::function<std::string(int)>& salary,
                      const std::string& extraHead = {}, const std::function<std::string(int)>& extra = {}) {
    constexpr int kRecords = 300;
    std::string text = "Team,Grade,Salary" + extraHead + "\n";
    for (int i = 1; i <= kRecords; ++i) {
        const int grade = 1 + i % 5;
        std::string value = salary(i);
        if (value.empty()) value = std::to_string(20000 + grade * 5000 + (i % 7) * 10);
        text += std::string(i % 3 ? "p" : "q") + "," + std::to_string(grade) + "," + value +
                (extra ? "," + extra(i) : std::string()) + "\n";
    }
    std::ofstream(dir / "s.csv") << text;
    QrDriverOptions options;
    QrDriverFieldSetting number;
    number.name = "Salary";
    number.kind = QrDriverFieldSetting::Number;
    options.fields.push_back(number);
    if (!extraHead.empty()) {
        number.name = extraHead.substr(1);
        options.fields.push_back(number);
    }
    options.deviationsCsv = (dir / "d.csv").string();
    SalaryRun run;
    run.result = QrRunDriver((dir / "s.csv").string(), nullptr, options);
    run.list = ReadDeviationList(dir / "d.csv");
    run.csv = Read(dir / "d.csv");
    return run;
}

// The spellings tables write for a missing value, in any case and with blanks around them, are no
// suspected errors; a typo beside them is.
TEST(DriverUnreadValues, MissingValueMarkersInAnyCaseAndWithBlanksAreNotListed) {
    const std::vector<std::string> markers = {"nan",  "n/a", "na", "Null",    "none",    "N.A.", "n.d.",
                                              "--",   "..",  "*",  "missing", "unknown", "NA",   "N/A",
                                              "NULL", "?",   "-",  ".",       "n.v.",    "#N/A", "NaN"};
    std::vector<std::string> written;
    for (const std::string& m : markers) {
        std::string upper = m, lower = m;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& variant : {m, upper, lower}) written.push_back(variant);
        written.push_back("  " + m + " ");
        written.push_back(" " + upper);
    }
    qrtest::ScratchDir dir;
    const SalaryRun run = RunSalaries(dir, [&](int i) {
        if (i == 150) return std::string("3x640");
        const size_t k = static_cast<size_t>(i - 1);
        return k < written.size() ? "\"" + written[k] + "\"" : std::string();
    });
    ASSERT_EQ(run.result.exitCode, 0) << run.result.error;
    ASSERT_EQ(run.list.unread.size(), 1u) << run.csv;
    EXPECT_EQ(run.list.unread[0].record, 150u);
    EXPECT_EQ(run.list.unread[0].value, "3x640");
}

// Texts that are no errors: a text written again and again in a number column is a code of it ("18-21"
// among hours), named once in the run report with its count and not listed, while a typo written once
// beside it is listed; a row of totals lists none of its values. A text written twice is listed twice.
TEST(DriverUnreadValues, RecurringTextsAndTotalRowsAreNotListedOneByOne) {
    qrtest::ScratchDir dir;
    const SalaryRun run = RunSalaries(
        dir,
        [](int i) {
            if (i == 40 || i == 80) return std::string("4x100");
            if (i == 300) return std::string("AL");
            return std::string();
        },
        ",Hours",
        [](int i) {
            if (i % 13 == 0) return std::string("18-21");
            if (i == 101) return std::string("2x2");
            if (i == 300) return std::string("Total");
            return std::to_string(22 + (i * 7) % 39);
        });
    ASSERT_EQ(run.result.exitCode, 0) << run.result.error;
    EXPECT_EQ(UnreadValues(run.list),
              (Listed{{40, "Salary", "4x100"}, {80, "Salary", "4x100"}, {101, "Hours", "2x2"}}))
        << run.csv;
    const std::string& report = run.result.runReport;
    EXPECT_NE(report.find("Hours = \"18-21\" is written 23 times: taken for a code of the field"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Record 300 is taken for a row of totals"), std::string::npos) << report;
    EXPECT_EQ(report.find("\"18-21\" (no number)"), std::string::npos);
}

// A value's controls and direction marks reach the run report as visible escapes, so they neither act on
// a terminal nor break the report's lines; the deviation list keeps the value as the file holds it.
TEST(DriverUnreadValues, ControlsInAValueAreEscapedInTheReportAndKeptInTheList) {
    qrtest::ScratchDir dir;
    const std::string esc = "9x\x1b]0;T\x07\x1b[2J";
    const SalaryRun run = RunSalaries(dir, [&](int i) {
        if (i == 10) return esc;
        if (i == 12) return std::string("\"7x\n8\"");
        if (i == 66) return std::string("4321 live\u202e");
        return std::string();
    });
    ASSERT_EQ(run.result.exitCode, 0) << run.result.error;
    const std::string& report = run.result.runReport;
    EXPECT_NE(report.find("Record 10: Salary = \"9x\\x1B]0;T\\x07\\x1B[2J\" (no number)"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Record 12: Salary = \"7x\\n8\" (no number)"), std::string::npos);
    EXPECT_NE(report.find("Record 66: Salary = \"4321 live\\u202E\" (no number)"), std::string::npos);
    for (const char* raw : {"\x1b", "\x07", "\u202e", "7x\n"}) EXPECT_EQ(report.find(raw), std::string::npos);
    EXPECT_EQ(UnreadValues(run.list),
              (Listed{{10, "Salary", esc}, {12, "Salary", "7x\n8"}, {66, "Salary", "4321 live\u202e"}}));
}

}  // namespace

// A database text whose bytes are no UTF-8 is read with U+FFFD in their place, the one rule of every
// output: the deviation list of the source and of the saved document are the same bytes, which a reader of
// UTF-8 CSV (pandas) takes.
TEST(DriverUnreadValues, DatabaseTextsThatAreNoUtf8AreReadAsReplacementCharacters) {
    qrtest::ScratchDir dir;
    const std::string file = (dir / "s.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE t(id INTEGER, name TEXT, x REAL, z REAL);";
    for (int i = 1; i <= 200; ++i)
        sql += "INSERT INTO t VALUES(" + std::to_string(i) + ",'n" + std::to_string(i % 7) + "'," +
               (i == 10   ? std::string("cast(x'39ff78' as text)")
                : i == 11 ? std::string("cast(x'39eda08078' as text)")
                : i == 12 ? std::string("cast(x'c3a93178' as text)")
                          : std::to_string(i % 13) + ".25") +
               "," + std::to_string(i % 17) + ".5);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file;
    options.tables = {"t"};
    options.saveDocument = (dir / "s.qnl").string();
    options.deviationsCsv = (dir / "s.dev.csv").string();
    const QrDriverResult source = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(source.exitCode, 0) << source.error;
    QrDriverOptions saved;
    saved.deviationsCsv = (dir / "s.dev2.csv").string();
    const QrDriverResult reopened = QrRunDriver(options.saveDocument, nullptr, saved);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.error;

    const std::string list = Read(options.deviationsCsv);
    EXPECT_EQ(list, Read(saved.deviationsCsv));
    EXPECT_NE(list.find("10,x,9\xEF\xBF\xBDx,"), std::string::npos) << list;
    EXPECT_NE(list.find("11,x,9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx,"), std::string::npos) << list;
    EXPECT_NE(list.find("12,x,\xC3\xA9"
                        "1x,"),
              std::string::npos)
        << list;  // valid UTF-8 stays as it is

    const qrtest::ShellResult probe = qrtest::ShellRun("/usr/bin/python3 -c 'import pandas' 2>&1");
    if (probe.status != 0) GTEST_SKIP() << "python3's pandas is not installed: " << probe.output;
    const qrtest::ShellResult read = qrtest::ShellRun(
        "/usr/bin/python3 -c 'import pandas,sys; t = pandas.read_csv(sys.argv[1]); "
        "print(\"|\".join(str(v) for v in t[\"value\"]))' '" +
        options.deviationsCsv + "' 2>&1");
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(
        "9\xEF\xBF\xBDx|9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx|\xC3\xA9"
        "1x\n",
        read.output);
}
