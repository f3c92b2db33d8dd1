// The developer driver's run: generated text and dBase tables, the bundled sample, the failures it must
// report with a non-zero exit code, and cancel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/progress.h"
#include "model/field_services.h"
#include "tests/input/dbf_fixture.h"
#include "tests/support/built_files.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/tools/driver_tables.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ScratchDir;

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const QrDriverField* FindField(const QrDriverResult& r, const std::string& name) {
    for (const QrDriverField& f : r.fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::vector<int> Kinds(const QrDriverResult& r) {
    std::vector<int> kinds;
    for (const QrDriverField& f : r.fields) kinds.push_back(f.kind);
    return kinds;
}

// 60 records: City 30 Oslo / 20 Bergen / 10 Molde, Amount 0..59, Day a date, Kind two values.
std::string GeneratedCsv(char delimiter, bool header, const char* lineEnd) {
    const std::string d(1, delimiter);
    std::string csv = header ? "City" + d + "Amount" + d + "Day" + d + "Kind" + lineEnd : "";
    for (int i = 0; i < 60; ++i) {
        const char* city = i % 6 < 3 ? "Oslo" : i % 6 < 5 ? "Bergen" : "Molde";
        char day[16];
        std::snprintf(day, sizeof day, "%02d.%02d.%d", i % 28 + 1, i % 12 + 1, 2000 + i % 5);
        csv += std::string(city) + d + std::to_string(i) + d + day + d + (i % 2 ? "\"a, odd\"" : "even") +
               lineEnd;
    }
    return csv;
}

TEST(Driver, ReadsAGeneratedTextFileAndBuildsConditions) {
    struct Case {
        char delimiter;
        bool header;
        const char* lineEnd;
    };
    for (const Case k : {Case{',', true, "\r\n"}, Case{';', true, "\n"}, Case{'\t', false, "\r\n"}}) {
        SCOPED_TRACE(std::string("delimiter ") + k.delimiter);
        ScratchDir dir;
        Write(dir / "t.csv", GeneratedCsv(k.delimiter, k.header, k.lineEnd));
        const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(r.records, 60u);
        EXPECT_EQ(r.minCases, 10u);  // the default minimum number of cases of 60 records
        ASSERT_EQ(r.fields.size(), 4u);
        EXPECT_EQ(Kinds(r),
                  (std::vector<int>{QrKindCategorical, QrKindNumeric, QrKindDateNumber, QrKindCategorical}));
        const QrDriverField& city = r.fields[0];
        EXPECT_EQ(city.name, k.header ? "City" : "Field1");
        EXPECT_EQ(city.dictionaryValues, 3);
        ASSERT_EQ(city.topClasses.size(), 3u);
        EXPECT_EQ(city.topClasses[0].text, "Oslo");
        EXPECT_EQ(city.topClasses[0].count, 30u);
        EXPECT_EQ(city.topClasses[2].text, "Molde");
        EXPECT_EQ(city.topClasses[2].count, 10u);
        EXPECT_EQ(city.conditions, 4);  // one per value code, the empty value's included
        const QrDriverField& amount = r.fields[1];
        EXPECT_EQ(amount.nonEmpty, 60u);
        ASSERT_TRUE(amount.hasStatistics);
        EXPECT_DOUBLE_EQ(amount.mean, 29.5);
        EXPECT_NEAR(amount.deviation, 17.4642, 1e-4);
        EXPECT_GT(amount.intervals, 0);
        EXPECT_EQ(amount.conditions, amount.intervals);
        EXPECT_GT(r.fields[2].conditions, 0);
        // The qualifier keeps "a, odd" whole.
        ASSERT_FALSE(r.fields[3].topClasses.empty());
        EXPECT_TRUE(r.fields[3].topClasses[0].text == "a, odd" || r.fields[3].topClasses[0].text == "even");
        EXPECT_EQ(r.fields[3].topClasses[0].count, 30u);
        EXPECT_NE(r.report.find("Total number of records: 60"), std::string::npos);
        EXPECT_EQ(r.report.find('\r'), std::string::npos);
    }
}

TEST(Driver, ReadsTheBundledSample) {
    const auto sample = qrtest::TestsDir() / ".." / "resources" / "samples" / "staff.csv";
    // What the sample holds, counted here independently of the program.
    std::ifstream in(sample, std::ios::binary);
    ASSERT_TRUE(in) << sample;
    std::string line;
    std::getline(in, line);
    std::map<std::string, uint32_t> cities;
    double salarySum = 0;
    uint32_t records = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 9u) << line;
        ++cities[cells[2]];
        salarySum += std::stod(cells[7]);
        ++records;
    }
    std::pair<std::string, uint32_t> topCity;
    for (const auto& [name, count] : cities)
        if (count > topCity.second) topCity = {name, count};

    const QrDriverResult r = QrRunDriver(sample.string(), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.records, records);
    ASSERT_EQ(r.fields.size(), 9u);
    EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindNumeric, QrKindCategorical, QrKindCategorical,
                                          QrKindCategorical, QrKindCategorical, QrKindCategorical,
                                          QrKindNumeric, QrKindNumeric, QrKindDateNumber}));
    const QrDriverField* city = FindField(r, "City");
    ASSERT_NE(city, nullptr);
    ASSERT_FALSE(city->topClasses.empty());
    EXPECT_EQ(city->topClasses[0].text, topCity.first);
    EXPECT_EQ(city->topClasses[0].count, topCity.second);
    const QrDriverField* salary = FindField(r, "Salary");
    ASSERT_NE(salary, nullptr);
    EXPECT_NEAR(salary->mean, salarySum / records, 1e-6);
    EXPECT_EQ(salary->nonEmpty, records);
    for (const QrDriverField& f : r.fields) {
        EXPECT_TRUE(f.used) << f.name;
        EXPECT_GT(f.conditions, 0) << f.name;
    }
    EXPECT_NE(r.report.find("Hired"), std::string::npos);
    EXPECT_NE(r.definition.find("comma"), std::string::npos);
    EXPECT_TRUE(r.messages.empty());
}

TEST(Driver, ReadsADbaseFile) {
    ScratchDir dir;
    std::vector<qrtest::FieldSpec> fields = {{"CITY", 'C', 8}, {"AMT", 'N', 8}, {"KIND", 'C', 2}};
    std::vector<std::string> records;
    for (int i = 0; i < 40; ++i) {
        char amount[16];
        std::snprintf(amount, sizeof amount, "%8d", i * 10);
        std::string city = i % 4 ? "Oslo" : "Bergen";
        city.resize(8, ' ');
        records.push_back(std::string(i == 7 ? "*" : " ") + city + amount + (i % 2 ? "a " : "b "));
    }
    Write(dir / "t.dbf", qrtest::MakeDbf(fields, records));
    const QrDriverResult r = QrRunDriver((dir / "t.dbf").string(), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.sourceKind, "dBase file");
    EXPECT_EQ(r.records, 39u);  // the deleted record is left out
    EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindCategorical, QrKindNumeric, QrKindCategorical}));
    ASSERT_FALSE(r.fields[0].topClasses.empty());
    EXPECT_EQ(r.fields[0].topClasses[0].text, "Oslo");
    EXPECT_EQ(r.fields[0].topClasses[0].count, 29u);
}

// --field sets a field's kind and use as the input window's field grid does; a name that is no field, or
// a kind the field cannot take, ends with 2 and says why. A text file's kinds are set in its definition, so
// a text column can be read as numbers or dates; a dBase text column cannot.
TEST(Driver, FieldKindsAndUseAreSetByName) {
    ScratchDir dir;
    Write(dir / "t.csv", GeneratedCsv(',', true, "\n"));
    std::vector<std::string> records;
    for (int i = 0; i < 40; ++i) {
        char amount[16];
        std::snprintf(amount, sizeof amount, "%8d", i % 4 * 10);
        std::string city = i % 4 ? "Oslo" : "Bergen";
        city.resize(8, ' ');
        records.push_back(" " + city + amount);
    }
    Write(dir / "t.dbf", qrtest::MakeDbf({{"CITY", 'C', 8}, {"AMT", 'N', 8}}, records));
    using Check = std::function<void(const QrDriverResult&)>;
    struct Case {
        const char* file;
        std::vector<std::string> fields;
        int exitCode;
        std::string errorPart;
        Check check;
    };
    const Case cases[] = {
        {"t.csv",
         {"Amount=category", "Day=category"},
         0,
         "",
         [](const QrDriverResult& r) {
             EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindCategorical, QrKindCategorical, QrKindCategorical,
                                                   QrKindCategorical}));
             EXPECT_EQ(FindField(r, "Amount")->nonEmpty, 0u);  // no numbers kept
         }},
        {"t.csv",
         {"Kind=number"},
         0,
         "",
         [](const QrDriverResult& r) {
             EXPECT_EQ(r.fields[3].kind, QrKindNumeric);
             ASSERT_EQ(r.messages.size(), 2u);  // no value of it is a number
             EXPECT_NE(r.messages[0].find("\"Kind\" is read as numbers but 60 of its values are not numbers"
                                          " (read as empty)."),
                       std::string::npos)
                 << r.messages[0];
             EXPECT_EQ(r.messages[1].rfind("--emptied-csv FILE lists every value", 0), 0u) << r.messages[1];
             EXPECT_EQ(FindField(r, "Kind")->nonEmpty, 0u);  // no text became a 0
         }},
        {"t.csv",
         {"Kind=ignore", "City=if-only", "Amount=then-only,empty"},
         0,
         "",
         [](const QrDriverResult& r) {
             EXPECT_FALSE(FindField(r, "Kind")->used);
             EXPECT_TRUE(FindField(r, "City")->ifUse);
             EXPECT_FALSE(FindField(r, "City")->thenUse);
             EXPECT_FALSE(FindField(r, "Amount")->ifUse);
             EXPECT_TRUE(FindField(r, "Amount")->thenUse);
             EXPECT_TRUE(FindField(r, "Amount")->emptyAsValue);
             EXPECT_NE(r.report.find("Then part only"), std::string::npos);
         }},
        {"t.csv", {"Town=category"}, 2, "no field \"Town\"; its fields: \"City\", \"Amount\"", {}},
        {"t.dbf",
         {"AMT=category"},
         0,
         "",
         [](const QrDriverResult& r) {
             EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindCategorical, QrKindCategorical}));
             EXPECT_EQ(r.fields[1].dictionaryValues, 4);
         }},
        {"t.dbf", {"CITY=number"}, 2, "\"CITY\" cannot be read as numbers", {}},
        {"t.dbf", {"AMT=date"}, 2, "\"AMT\" cannot be read as dates; its kinds: Number", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.fields.front());
        std::vector<std::string> arguments;
        for (const std::string& f : k.fields) arguments.insert(arguments.end(), {"--field", f});
        arguments.push_back((dir / k.file).string());
        arguments.push_back("--overview-only");
        std::string path, error;
        QrDriverOptions options;
        ASSERT_TRUE(QrParseDriverArguments(arguments, path, options, error)) << error;
        const QrDriverResult r = QrRunDriver(path, nullptr, options);
        EXPECT_EQ(r.exitCode, k.exitCode) << r.error;
        EXPECT_NE(r.error.find(k.errorPart), std::string::npos) << r.error;
        if (k.check && r.exitCode == 0) k.check(r);
    }
}

// --skip N leaves out the lines before the field-name line: the names and the kinds come from what follows.
TEST(Driver, SkipLeavesOutTheLinesBeforeTheFieldNames) {
    ScratchDir dir;
    Write(dir / "t.csv", "Exported by the ledger, 3 May\n\n" + GeneratedCsv(',', true, "\n"));
    QrDriverOptions options;
    options.skip = 2;
    options.overviewOnly = true;
    const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.records, 60u);
    ASSERT_EQ(r.fields.size(), 4u);
    EXPECT_EQ(r.fields[0].name, "City");
    EXPECT_EQ(Kinds(r),
              (std::vector<int>{QrKindCategorical, QrKindNumeric, QrKindDateNumber, QrKindCategorical}));
    EXPECT_NE(r.definition.find("field names in record 3"), std::string::npos) << r.definition;

    // Other sources have no lines to skip.
    Write(dir / "t.dbf", qrtest::MakeDbf({{"CITY", 'C', 8}}, std::vector<std::string>(10, " Oslo    ")));
    const QrDriverResult dbf = QrRunDriver((dir / "t.dbf").string(), nullptr, options);
    EXPECT_EQ(dbf.exitCode, 2);
    EXPECT_EQ(dbf.error, "--skip applies to text files and workbooks only.");
}

// A minimum number of cases above the record count is lowered to it, and the run says so (after reading
// alone and after the whole analysis); one within the count is kept without a word.
TEST(Driver, MinimumCasesAboveTheRecordCountIsLoweredWithANote) {
    ScratchDir dir;
    Write(dir / "t.csv", GeneratedCsv(',', true, "\n"));
    struct Case {
        int minCases;
        bool overviewOnly;
        uint32_t taken;
        std::string note;
    };
    const std::string lowered =
        "--min-cases 500 is more than the 60 records of the table: the minimum number of cases is 60.";
    for (const Case& k :
         {Case{500, true, 60, lowered}, Case{500, false, 60, lowered}, Case{30, true, 30, ""}}) {
        SCOPED_TRACE(k.minCases);
        QrDriverOptions options;
        options.thresholds[QrThreshold::MinCases] = k.minCases;
        options.overviewOnly = k.overviewOnly;
        const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(r.minCases, k.taken);
        EXPECT_EQ(r.messages.empty() ? std::string() : r.messages.back(), k.note);
    }
}

// A workbook's sheet is read as a table: the first sheet unless --sheet names another; a sheet that is not
// there, and a file that is not a workbook, end with a message.
TEST(Driver, ReadsASheetOfAWorkbook) {
    ScratchDir dir;
    const std::string book = (dir / "t.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* notes = workbook_add_worksheet(wb, "Notes");
    worksheet_write_string(notes, 0, 0, "text", nullptr);
    worksheet_write_string(notes, 1, 0, "nothing to see", nullptr);
    lxw_worksheet* data = workbook_add_worksheet(wb, "Data");
    worksheet_write_string(data, 0, 0, "City", nullptr);
    worksheet_write_string(data, 0, 1, "Amount", nullptr);
    worksheet_write_string(data, 0, 2, "Paid", nullptr);
    for (lxw_row_t i = 1; i <= 40; ++i) {
        worksheet_write_string(data, i, 0, i % 4 ? "Oslo" : "Bergen", nullptr);
        worksheet_write_number(data, i, 1, i * 10.0, nullptr);
        worksheet_write_boolean(data, i, 2, static_cast<int>(i % 2), nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    QrDriverOptions options;
    options.tables = {"Data"};
    const QrDriverResult r = QrRunDriver(book, nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.sourceKind, "workbook");
    EXPECT_EQ(r.records, 40u);
    EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindCategorical, QrKindNumeric, QrKindCategorical}));
    EXPECT_EQ(r.fields[0].topClasses[0].text, "Oslo");
    EXPECT_EQ(r.fields[0].topClasses[0].count, 30u);
    EXPECT_EQ(r.fields[2].dictionaryValues, 2);

    // Without --sheet the first sheet is read: one column is too few.
    const QrDriverResult first = QrRunDriver(book, nullptr);
    EXPECT_EQ(first.exitCode, 1);
    options.tables = {"Other"};
    const QrDriverResult missing = QrRunDriver(book, nullptr, options);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.error.find("its sheets: Notes, Data."), std::string::npos) << missing.error;
    Write(dir / "bad.xlsx", "not a zip package");
    const QrDriverResult bad = QrRunDriver((dir / "bad.xlsx").string(), nullptr);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.error.find("bad.xlsx"), std::string::npos) << bad.error;

    std::string path, error;
    QrDriverOptions parsed;
    ASSERT_TRUE(QrParseDriverArguments({"--sheet", "Data", book}, path, parsed, error)) << error;
    EXPECT_EQ(parsed.tables, std::vector<std::string>{"Data"});
}

// A table of an Access file is read through the provider layer; a table that is not there ends with the
// list of the file's tables.
TEST(Driver, ReadsATableOfAnAccessFile) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    QrDriverOptions options;
    options.tables = {"Shippers"};
    options.overviewOnly = true;
    const QrDriverResult r = QrRunDriver(nwind.string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.sourceKind, "Access file");
    EXPECT_EQ(r.records, 3u);
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[1].name, "CompanyName");
    options.tables = {"Nope"};
    const QrDriverResult missing = QrRunDriver(nwind.string(), nullptr, options);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.error.find("its tables: Order Details, Orders,"), std::string::npos) << missing.error;
    // Saved queries are listed as such, without the hidden ones of forms and reports, and refused by name.
    EXPECT_NE(missing.error.find("Invoices (saved query)"), std::string::npos) << missing.error;
    EXPECT_EQ(missing.error.find("~"), std::string::npos) << missing.error;
    options.tables = {"Invoices"};
    const QrDriverResult query = QrRunDriver(nwind.string(), nullptr, options);
    EXPECT_EQ(query.exitCode, 2);
    EXPECT_NE(query.error.find("\"Invoices\" of the Access file \"" + nwind.string() +
                               "\" is a saved query, which cannot be read here; its tables: Order Details, "
                               "Orders,"),
              std::string::npos)
        << query.error;
    EXPECT_EQ(query.error.find("(saved query)"), std::string::npos) << query.error;

    // Two tables are joined by their field of the same name: every order with its customer.
    options.tables = {"Orders", "Customers"};
    const QrDriverResult joined = QrRunDriver(nwind.string(), nullptr, options);
    ASSERT_EQ(joined.exitCode, 0) << joined.error;
    EXPECT_EQ(joined.records, 830u);
    EXPECT_NE(joined.report.find("WHERE"), std::string::npos);
    options.tables = {"Shippers", "Categories"};
    const QrDriverResult apart = QrRunDriver(nwind.string(), nullptr, options);
    EXPECT_EQ(apart.exitCode, 2);
    EXPECT_NE(apart.error.find("cannot be joined"), std::string::npos) << apart.error;
}

// Two tables of a SQLite file named on the command line are joined by their whole-number key of the same
// name, as the driver finds the relations: SQLite's integers are eight bytes wide, and join the whole
// numbers of any width; a key of floating-point numbers joins nothing.
TEST(Driver, JoinsSqliteTablesByAWholeNumberKey) {
    ScratchDir dir;
    const std::string file = (dir / "j.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE A(id INTEGER, y REAL); CREATE TABLE B(id INTEGER, x REAL);"
        "CREATE TABLE C(id SMALLINT, z TEXT); CREATE TABLE D(id REAL, w REAL);";
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        sql += "INSERT INTO A VALUES(" + n + "," + n + ".5);INSERT INTO B VALUES(" + n + "," + n + "0.25);" +
               "INSERT INTO C VALUES(" + n + ",'c" + n + "');INSERT INTO D VALUES(" + n + "," + n + ".75);";
    }
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file;
    options.overviewOnly = true;
    for (const std::vector<std::string>& tables :
         {std::vector<std::string>{"A", "B"}, std::vector<std::string>{"A", "B", "C"}}) {
        options.tables = tables;
        const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(r.records, 5u);
        ASSERT_EQ(r.fields.size(), tables.size() + 1);
        EXPECT_NE(r.report.find("WHERE"), std::string::npos) << r.report;
    }
    options.tables = {"A", "D"};
    const QrDriverResult apart = QrRunDriver(std::string(), nullptr, options);
    EXPECT_EQ(apart.exitCode, 2);
    EXPECT_NE(apart.error.find("cannot be joined"), std::string::npos) << apart.error;
}

// The values of a SQLite number column that are no numbers (SQLite keeps texts and blobs in any column) are
// read as empty, named in a note and listed by --emptied-csv with their records.
TEST(Driver, NamesTheTextsOfASqliteNumberColumn) {
    ScratchDir dir;
    const std::string file = (dir / "strays.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE t(id INTEGER, x REAL, k TEXT);";
    for (int i = 1; i <= 30; ++i)
        sql += "INSERT INTO t VALUES(" + std::to_string(i) + "," +
               (i == 3    ? "'n/a'"
                : i == 7  ? "'12,5'"
                : i == 11 ? "x'0001'"
                          : std::to_string(i) + ".5") +
               ",'" + (i % 2 ? "a" : "b") + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file;
    options.overviewOnly = true;
    options.emptiedCsv = (dir / "emptied.csv").string();
    const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[1].nonEmpty, 27u);
    std::string messages;
    for (const std::string& m : r.messages) messages += m + "\n";
    EXPECT_NE(messages.find("x read as numbers: 3 values are no numbers and are read as empty: records 3 "
                            "(\"n/a\"), 7 (\"12,5\"), 11 (\"(binary data)\")."),
              std::string::npos)
        << messages;
    ASSERT_EQ(r.emptied.size(), 3u);
    EXPECT_EQ(r.emptied[1].record, 7u);
    EXPECT_EQ(r.emptied[1].field, "x");
    EXPECT_EQ(r.emptied[1].value, "12,5");
    std::ifstream in(options.emptiedCsv, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(csv, "record,field,value\n3,x,n/a\n7,x,\"12,5\"\n11,x,(binary data)\n");
}

// A table of an ODBC source (a SQLite file through the SQLite3 driver) is read through the provider layer;
// the connect string is shown without its password, and a table may not be given beside it.
TEST(Driver, ReadsATableOfAnOdbcSource) {
    ScratchDir dir;
    const std::string file = (dir / "people.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE people(city TEXT, amount REAL, kind TEXT);";
    for (int i = 1; i <= 60; ++i)
        sql += "INSERT INTO people VALUES('" + std::string(i % 3 ? "Bergen" : "Oslo") + "'," +
               std::to_string(i) + ",'" + (i % 2 ? "b" : "a") + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file + ";PWD=secret";
    options.overviewOnly = true;
    const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.sourceKind, "ODBC source");
    EXPECT_EQ(r.records, 60u);
    EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindCategorical, QrKindNumeric, QrKindCategorical}));
    EXPECT_EQ(r.fields[0].topClasses[0].text, "Bergen");
    EXPECT_EQ(r.report.find("secret"), std::string::npos);
    options.tables = {"nope"};
    const QrDriverResult missing = QrRunDriver(std::string(), nullptr, options);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.error.find("its tables: people."), std::string::npos) << missing.error;
    EXPECT_EQ(missing.error.find("secret"), std::string::npos) << missing.error;
    // A database file that is not there is refused before the driver could create it.
    for (const std::string& named : {"Database=" + (dir / "missing.db").string(),
                                     "Database=file:" + (dir / "missing.db").string() + "?mode=ro"}) {
        SCOPED_TRACE(named);
        options.odbc = "DRIVER={SQLite3};" + named;
        options.tables = {"t"};
        const QrDriverResult absent = QrRunDriver(std::string(), nullptr, options);
        EXPECT_EQ(absent.exitCode, 1);
        EXPECT_NE(
            absent.error.find("The database file \"" + (dir / "missing.db").string() + "\" does not exist."),
            std::string::npos)
            << absent.error;
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    }
    // An attribute given twice (in any case) is refused: the driver would open the first database, the
    // check above would look at the last.
    for (const std::string& twice : {"Database=" + (dir / "missing.db").string() + ";Database=" + file,
                                     "Database=" + file + ";DATABASE=" + (dir / "missing.db").string()}) {
        SCOPED_TRACE(twice);
        options.odbc = "DRIVER={SQLite3};" + twice;
        const QrDriverResult r2 = QrRunDriver(std::string(), nullptr, options);
        EXPECT_EQ(r2.exitCode, 1);
        EXPECT_NE(r2.error.find("gives Database more than once"), std::string::npos) << r2.error;
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
    }

    std::string path, error;
    QrDriverOptions parsed;
    EXPECT_TRUE(QrParseDriverArguments({"--odbc", "DSN=x", "--table", "t"}, path, parsed, error)) << error;
    EXPECT_EQ(parsed.odbc, "DSN=x");
    EXPECT_FALSE(QrParseDriverArguments({"--odbc", "DSN=x", "t.csv"}, path, parsed, error));
    EXPECT_EQ(error, "give either TABLE or --odbc, not both");
}

// A number option takes a number written in decimal, the whole value: a hexadecimal form, an infinity,
// "nan" or a blank around it is refused by every such option alike, naming what it takes.
TEST(Driver, NumberOptionsTakeDecimalNumbersOnly) {
    for (const char* option : {"--probability", "--accuracy", "--min-cases", "--workers"}) {
        for (const char* value : {"0x1p-2", "0x1p0", "inf", "nan", " 0.9", "0.9 ", "1e", ".", "0,9", ""}) {
            SCOPED_TRACE(std::string(option) + " \"" + value + "\"");
            std::string path, error;
            QrDriverOptions parsed;
            EXPECT_FALSE(QrParseDriverArguments({option, value, "t.csv"}, path, parsed, error));
            EXPECT_NE(error.find(std::string(option) + " takes "), std::string::npos) << error;
        }
    }
    for (const char* value : {"0.9", ".9", "9e-1", "+0.90", "90E-2"}) {
        SCOPED_TRACE(value);
        std::string path, error;
        QrDriverOptions parsed;
        EXPECT_TRUE(QrParseDriverArguments({"--probability", value, "t.csv"}, path, parsed, error)) << error;
        EXPECT_TRUE(QrParseDriverArguments({"--accuracy", value, "t.csv"}, path, parsed, error)) << error;
    }
}

// Limits the address space of this process to what it holds now and `more` bytes (a child's preparation;
// unused in sanitizer builds, whose tests under such limits are skipped).
[[maybe_unused]] bool LimitAddressSpace(rlim_t more) {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + more;
    const rlimit memory{limit, limit};
    return ::setrlimit(RLIMIT_AS, &memory) == 0;
}

// Whether the program runs with the address or the thread sanitizer: their own checks open pipes (memory
// probes of the vptr check) and reserve address space (ThreadSanitizer its shadow memory, many times the
// program's), so a run under descriptor or address-space limits fails inside the sanitizer.
bool UnderSanitizers() {
    return qrtest::UnderAddressSanitizer() || qrtest::UnderThreadSanitizer();
}

// Runs the driver on `path` in a child process that first calls `prepare` (to lower a limit, or to give up
// root's right to read any file) and answers its exit code and error. A run that does not end within 60 s
// is killed, so a run that never ends fails instead of hanging the test.
std::pair<int, std::string> RunInChild(const std::string& path, const std::function<bool()>& prepare,
                                       const QrDriverOptions& options = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, "pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(60);
        if (!prepare()) ::_exit(99);
        const QrDriverResult r = QrRunDriver(path, nullptr, options);
        const std::string out = std::to_string(r.exitCode) + "\n" + r.error;
        if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(98);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find('\n') == std::string::npos)
        return {-1, "the run did not end normally (status " + std::to_string(status) + ")"};
    const size_t line = out.find('\n');
    return {std::stoi(out.substr(0, line)), out.substr(line + 1)};
}

TEST(Driver, FailuresEndWithAClearMessageAndANonZeroCode) {
    ScratchDir dir;
    Write(dir / "two.csv", "A,B\r\n1,x\r\n2,y\r\n");
    Write(dir / "one-column.csv", "Name\nAnn\nBob\nCid\nDan\n");
    std::string binary;
    for (int i = 0; i < 4000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    Write(dir / "binary.csv", binary);
    Write(dir / "empty.csv", "");
    Write(dir / "damaged.dbf", binary);
    Write(dir / "table.xyz", "A,B\n1,2\n");
    Write(dir / "names-only.csv", "Name,Amount\n");
    Write(dir / "comment-only.csv", "# nothing here yet\n");
    std::filesystem::create_directory(dir / "folder.csv");
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    struct Case {
        const char* file;
        int exitCode;
        std::string errorPart;
    };
    const Case cases[] = {
        {"missing.csv", 1, "missing.csv"},
        {"two.csv", 1, QrTooFewRecordsText()},
        {"one-column.csv", 1, "There are less than two fields"},
        {"binary.csv", 1, "binary data"},
        {"empty.csv", 1, "\"" + (dir / "empty.csv").string() + "\": the file is empty."},
        {"names-only.csv", 1, "names-only.csv\": it has field names but no records."},
        {"comment-only.csv", 1, "comment-only.csv"},
        // A folder is said to be one.
        {"folder.csv", 1,
         "I/O Error:\nThe name is a folder, not a file\nFile " + (dir / "folder.csv").string()},
        {"damaged.dbf", 1, "damaged.dbf"},
        {"table.xyz", 2, ".dbf"},
    };
    for (const Case& k : cases) {
        const QrDriverResult r = QrRunDriver((dir / k.file).string(), nullptr);
        EXPECT_EQ(r.exitCode, k.exitCode) << k.file << ": " << r.error;
        EXPECT_NE(r.error.find(k.errorPart), std::string::npos) << k.file << ": " << r.error;
        EXPECT_TRUE(r.report.empty()) << k.file;
    }
    EXPECT_EQ(QrTooFewRecordsText(), "There are less than three records in the file - Cannot reveal rules");
    // A pipe is refused at once instead of waiting for a writer (in a child, which a wait would not hang).
    const auto [pipeCode, pipeError] = RunInChild((dir / "pipe.csv").string(), [] { return true; });
    EXPECT_EQ(pipeCode, 1) << pipeError;
    EXPECT_NE(pipeError.find("The name is not a regular file (it is a pipe, a device or a socket)"),
              std::string::npos)
        << pipeError;
}

// A table named relative to the working folder reaches the document by its absolute path: the document
// saved in the table's folder reloads its results from another folder.
TEST(Driver, ADocumentSavedInOneFolderReloadsFromAnother) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "tables");
    std::filesystem::create_directories(dir / "elsewhere");
    Write(dir / "tables" / "t.csv", GeneratedCsv(',', true, "\n"));
    struct WorkingFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(previous); }
    } restore;
    std::filesystem::current_path(dir / "tables");
    QrDriverOptions options;
    options.saveDocument = "d.qnl";
    const QrDriverResult saved = QrRunDriver("t.csv", nullptr, options);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    ASSERT_TRUE(saved.analysed);

    std::filesystem::current_path(dir / "elsewhere");
    const QrDriverResult loaded = QrRunDriver("../tables/d.qnl", nullptr);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.error;
    EXPECT_TRUE(loaded.analysed);
    EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
    EXPECT_EQ(loaded.ifThenRules, saved.ifThenRules);
    EXPECT_EQ(loaded.formulaRules, saved.formulaRules);
    EXPECT_EQ(loaded.records, saved.records);
}

// What the driver makes of tables a new user brings: dates with the year first are dates, a column of
// dates with an impossible one reads it as empty and names it, one with many keeps all its values as
// text, a comment line or a stray line before the
// table is skipped (and its numbers stay numbers), and records with more or fewer fields than the names
// are counted. Each decision that a user would not expect is noted.
TEST(Driver, GuessesTheTableAsMostLinesSayAndNotesWhatItDecided) {
    ScratchDir dir;
    auto numbers = [](int rows, int fields) {
        std::string out;
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < fields; ++f)
                out += std::to_string((r * 7 + f * 3) % 11) + "." + std::to_string(r % 10) +
                       (f + 1 < fields ? "," : "\n");
        return out;
    };
    std::string iso = "Id,Day\n", impossible = "Id,Day\n", dmy = "Id,Day\n";
    for (int i = 0; i < 40; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 10 + i % 2, i % 12 + 1, i % 28 + 1);
        iso += std::to_string(i) + "," + day + "\n";
        impossible +=
            std::to_string(i) + "," + (i == 7 ? std::string("2011-02-30") : std::string(day)) + "\n";
        std::snprintf(day, sizeof day, "%02d.%02d.20%02d", i % 3 ? i % 28 + 1 : 30, i % 3 ? i % 12 + 1 : 2,
                      i % 20);
        dmy += std::to_string(i) + "," + day + "\n";
    }
    Write(dir / "iso.csv", iso);
    Write(dir / "impossible.csv", impossible);
    Write(dir / "dmy.csv", dmy);
    Write(dir / "short-iso.csv", "d,v\n2020-01-05,1\n2020-02-07,2\n2021-03-09,3\n2021-11-30,4\n");
    Write(dir / "comment.csv", "# Data source: https://example.org/quotes\nDate,A,B,C\n" + numbers(30, 4));
    Write(dir / "stray.csv", "150,4,setosa,versicolor,virginica\n" + numbers(30, 5));
    Write(dir / "counts-names.csv", "506,4,,,\n\"CRIM\",\"ZN\",\"INDUS\",\"RM\",\"MEDV\"\n" + numbers(30, 5));
    Write(dir / "ragged.csv", "A,B,C\n" + numbers(10, 3) + "1,2,3,4\n5,6,7,8\n" + numbers(10, 3) + "9,9\n");
    const int date = QrKindDateNumber, number = QrKindNumeric, text = QrKindCategorical;
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<int> kinds;
        uint32_t records;
        std::vector<std::string> notes;                   // a part of each note, in order
        std::vector<QrDriverFieldSetting> settings = {};  // --field settings
        uint32_t emptied = 0;                             // the last field's values read as empty
    };
    const std::vector<Case> cases = {
        {"iso.csv", {"Id", "Day"}, {number, date}, 40, {}},
        {"short-iso.csv", {"d", "v"}, {date, number}, 4, {}},
        {"impossible.csv",
         {"Id", "Day"},
         {number, date},
         40,
         {"Column \"Day\" is read as dates but 1 of its values is not a valid date (read as empty).",
          "--emptied-csv FILE lists every value read as empty"},
         {},
         1},
        // A setting that leaves the kind (if-only) keeps the guess too.
        {"impossible.csv",
         {"Id", "Day"},
         {number, date},
         40,
         {"Column \"Day\" is read as dates but 1 of its values is not a valid date (read as empty).",
          "--emptied-csv FILE lists every value read as empty"},
         {{"Day", QrDriverFieldSetting::Keep, 1, 0, false}},
         1},
        {"dmy.csv",
         {"Id", "Day"},
         {number, text},
         40,
         {"Column \"Day\" holds dates, but 14 of its values are"}},
        {"comment.csv",
         {"Date", "A", "B", "C"},
         {number, number, number, number},
         30,
         {"1 line before the table does not have its 4 fields and is skipped: line 1 \"# Data source:"}},
        {"stray.csv",
         {"Field1", "Field2", "Field3", "Field4", "Field5"},
         {number, number, number, number, number},
         30,
         {"Line 1 \"150,4,setosa,versicolor,virginica\" has text where the lines after it have numbers"}},
        {"counts-names.csv",
         {"CRIM", "ZN", "INDUS", "RM", "MEDV"},
         {number, number, number, number, number},
         30,
         {"Line 1 \"506,4,,,\" stands before the field names and is skipped."}},
        {"ragged.csv",
         {"A", "B", "C", "Field4"},
         {number, number, number, number},
         23,
         {"2 records have more fields than the field-name line (3), up to 4 (the first in line 12)",
          "1 record has fewer fields than the field-name line (3), down to 2 (the first in line 24)"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        QrDriverOptions options;
        options.overviewOnly = true;
        options.fields = k.settings;
        const QrDriverResult r = QrRunDriver((dir / k.file).string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        std::vector<std::string> names;
        for (const QrDriverField& f : r.fields) names.push_back(f.name);
        EXPECT_EQ(names, k.names);
        EXPECT_EQ(Kinds(r), k.kinds);
        EXPECT_EQ(r.records, k.records);
        for (const QrDriverField& f : r.fields) EXPECT_EQ(f.emptyRecords, 0u) << f.name;  // no text emptied
        if (k.emptied > 0) {
            EXPECT_EQ(r.fields.back().nonEmpty, k.records - k.emptied);
        }
        ASSERT_EQ(r.messages.size(), k.notes.size()) << (r.messages.empty() ? "" : r.messages.front());
        for (size_t i = 0; i < k.notes.size(); ++i)
            EXPECT_NE(r.messages[i].find(k.notes[i]), std::string::npos) << r.messages[i];
    }
}

// Field names longer than the values of their columns do not keep the columns from being found.
TEST(Driver, LongFieldNamesOverShortValues) {
    ScratchDir dir;
    Write(dir / "short.csv",
          "aaaaaaaaaaaaaaaaaaaa,bbbbbbbbbbbbbbbbbbbb,c\n1,2," + std::string(60, 'x') + "\n3,4,y\n5,6,z\n");
    // Bibliographic records: eleven long names over one- and two-digit values and a quoted author list.
    std::string bib =
        "article_id,article_jvolume,article_jissue,article_first_page,article_last_page,"
        "article_year,article_month,article_authors,article_pages_total,article_refs,"
        "article_kind\n";
    for (int i = 0; i < 60; ++i) {
        std::string authors = "\"";
        for (int a = 0; a <= i % 9; ++a)
            authors += (a ? ", " : "") + std::string("Author") + std::to_string(a);
        authors += "\"";
        bib += std::to_string(i % 10) + "," + std::to_string(i % 7) + "," + std::to_string(i % 4) + "," +
               std::to_string(i % 50) + "," + std::to_string(i % 50 + 9) + "," + std::to_string(i % 3) + "," +
               std::to_string(i % 12 + 1) + "," + authors + "," + std::to_string(9) + "," +
               std::to_string(i % 40) + "," + (i % 2 ? "a" : "b") + "\n";
    }
    Write(dir / "bib.csv", bib);
    struct Case {
        const char* file;
        size_t fields;
        uint32_t records;
    };
    for (const Case k : {Case{"short.csv", 3, 3}, Case{"bib.csv", 11, 60}}) {
        SCOPED_TRACE(k.file);
        const QrDriverResult r = QrRunDriver((dir / k.file).string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(r.fields.size(), k.fields);
        EXPECT_EQ(r.records, k.records);
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    }
}

// A table with blanks between its values (one, or several to align the columns) gets its columns.
TEST(Driver, BlanksBetweenValuesDelimit) {
    ScratchDir dir;
    Write(dir / "single.txt", "Chins Situps Jumps\n5 162 60\n2 110 60\n12 101 101\n12 105 37\n13 155 58\n");
    Write(dir / "aligned.txt",
          "Chins  Situps  Jumps\n5      162     60\n2      110     60\n12     101     101\n"
          "12     105     37\n13     155     58\n");
    for (const char* file : {"single.txt", "aligned.txt"}) {
        SCOPED_TRACE(file);
        const QrDriverResult r = QrRunDriver((dir / file).string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        ASSERT_EQ(r.fields.size(), 3u);
        EXPECT_EQ(r.fields[1].name, "Situps");
        EXPECT_EQ(Kinds(r), (std::vector<int>{QrKindNumeric, QrKindNumeric, QrKindNumeric}));
        EXPECT_EQ(r.records, 5u);
        EXPECT_DOUBLE_EQ(r.fields[2].mean, (60 + 60 + 101 + 37 + 58) / 5.0);
    }
}

// The format guess takes a file for UTF-8 only when the UTF-8 module's check accepts its start: encoded
// surrogates are not UTF-8 (the file is read as Windows-1252), while a character cut by the end of the
// 64 KiB sample does not count against it.
TEST(Driver, EncodingGuessFollowsTheUtf8Check) {
    ScratchDir dir;
    std::string rows;
    for (int i = 0; i < 60; ++i) rows += std::string(i % 2 ? "Oslo," : "Molde,") + std::to_string(i) + "\n";
    Write(dir / "cesu.csv", "Caf\xED\xA0\x80,Amount\n" + rows);
    const QrDriverResult cesu = QrRunDriver((dir / "cesu.csv").string(), nullptr);
    ASSERT_EQ(cesu.exitCode, 0) << cesu.error;
    EXPECT_NE(FindField(cesu, "Caf\u00ED\u00A0\u20AC"), nullptr);

    std::string cut = "Caf\xC3\xA9,Amount\n";
    while (cut.size() + 7 <= 65535) cut += "Oslo,1\n";
    cut += std::string(65535 - cut.size(), 'O') + "\xC3\xA9,2\n";  // the sample's last byte starts an "é"
    cut += rows;
    Write(dir / "cut.csv", cut);
    const QrDriverResult utf8 = QrRunDriver((dir / "cut.csv").string(), nullptr);
    ASSERT_EQ(utf8.exitCode, 0) << utf8.error;
    EXPECT_NE(FindField(utf8, "Caf\u00E9"), nullptr);
}

// Decimal commas are read as the user's regional settings or the options say, never as thousands groups.
TEST(Driver, NumbersFollowTheRegionalSettings) {
    ScratchDir dir;
    std::string csv = "Amount;Price;Kind\n";
    for (int i = 0; i < 20; ++i)
        csv += std::to_string(i) + ",5;" + std::to_string(100 + i) + ",00;k" + std::to_string(i % 2) + "\n";
    Write(dir / "t.csv", csv);
    auto amount = [&](const QrDriverOptions& options) {
        const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
        EXPECT_EQ(r.exitCode, 0) << r.error;
        const QrDriverField* price = FindField(r, "Price");
        EXPECT_TRUE(price && price->kind == QrKindNumeric);
        if (price) {
            EXPECT_DOUBLE_EQ(price->mean, 109.5);
        }
        const QrDriverField* f = FindField(r, "Amount");
        return f ? f->mean : -1.0;
    };
    const std::string decimal = QrProgramRegional().decimal;
    EXPECT_DOUBLE_EQ(amount({",", "."}), 10.0);  // (0.5 + 19.5) / 2
    EXPECT_DOUBLE_EQ(amount({",", "none"}), 10.0);
    EXPECT_EQ(QrProgramRegional().decimal, decimal);  // the program's settings are put back

    // Without field names the first line has as many commas as semicolons: with decimal commas the
    // semicolon delimits.
    Write(dir / "t.csv", csv.substr(csv.find('\n') + 1));
    const QrDriverResult plain = QrRunDriver((dir / "t.csv").string(), nullptr, {",", "."});
    ASSERT_EQ(plain.exitCode, 0) << plain.error;
    ASSERT_EQ(plain.fields.size(), 3u);
    EXPECT_DOUBLE_EQ(plain.fields[0].mean, 10.0);
    Write(dir / "t.csv", csv);

    // A German locale gives the same without options.
    if (QueryLocaleIntl("de_DE.UTF-8").decimal != ",")
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const char* old = std::getenv("LC_ALL");
    const std::string kept = old ? old : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_DOUBLE_EQ(amount({}), 10.0);
    old ? ::setenv("LC_ALL", kept.c_str(), 1) : ::unsetenv("LC_ALL");
}

// Dates are printed in the date form the options give, and a form the Data Format page does not offer is
// refused on the command line.
TEST(Driver, DatesFollowTheDateFormOption) {
    ScratchDir dir;
    std::string csv = "Hired,Kind\n";
    for (int i = 0; i < 30; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%02d/%02d/20%02d,k%d\n", 1 + i % 12, 13 + i % 15, 10 + i % 9,
                      i % 3);
        csv += line;
    }
    Write(dir / "t.csv", csv);
    auto meanOf = [&](const std::string& form) {
        QrDriverOptions options;
        options.overviewOnly = true;
        options.dateFormat = form;
        const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
        EXPECT_EQ(r.exitCode, 0) << r.error;
        const QrDriverField* f = FindField(r, "Hired");
        EXPECT_TRUE(f && f->kindName == "Date");
        return f ? f->meanText : std::string("none");
    };
    const std::string iso = meanOf("yyyy-mm-dd");
    EXPECT_TRUE(iso.size() == 10 && iso[4] == '-' && iso[7] == '-') << iso;
    EXPECT_EQ(meanOf("mm/dd/yyyy"), iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4));
    EXPECT_EQ(meanOf("dd.mm.yy"), iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(2, 2));

    const struct {
        const char* text;
        const char* form;  // empty: refused
    } forms[] = {{"mm/dd/yyyy", "mm/dd/yyyy"},
                 {"YYYY-MM-DD", "yyyy-mm-dd"},
                 {"dd.mm.yy", "dd.mm.yy"},
                 {"d m yyyy", ""},
                 {"dd/mm-yyyy", ""},
                 {"mm/yyyy", ""},
                 {"date", ""},
                 {"dd1mm1yy", ""},
                 {"", ""}};
    for (const auto& f : forms) EXPECT_EQ(QrDriverDateFormat(f.text), f.form) << f.text;
    std::string path, error;
    QrDriverOptions options;
    EXPECT_TRUE(QrParseDriverArguments({"--date-format", "mm-dd-yy", "--currency-digits", "4", "t.csv"}, path,
                                       options, error))
        << error;
    EXPECT_EQ(options.dateFormat, "mm-dd-yy");
    EXPECT_EQ(options.currencyDigits, 4);
    EXPECT_FALSE(QrParseDriverArguments({"--date-format", "qq.mm.yy", "t.csv"}, path, options, error));
    EXPECT_NE(error.find("date form"), std::string::npos) << error;
    EXPECT_FALSE(QrParseDriverArguments({"--currency-digits", "12", "t.csv"}, path, options, error));
}

TEST(Driver, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::string path, decimal, thousands, errorPart;
    };
    const Case cases[] = {
        {{"t.csv"}, true, "t.csv", "", "", ""},
        {{"--decimal", ",", "--thousands", ".", "t.csv"}, true, "t.csv", ",", ".", ""},
        {{"t.csv", "--thousands", "none"}, true, "t.csv", "", "none", ""},
        {{}, false, "", "", "", ""},
        {{"--help"}, false, "", "", "", ""},
        {{"--decimal"}, false, "", "", "", "needs a character"},
        {{"--decimal", ",,", "t.csv"}, false, "", "", "", "one character"},
        {{"--decimal", "5", "t.csv"}, false, "", "", "", "one character"},
        {{"--decimal", ",", "--thousands", ",", "t.csv"}, false, "", "", "", "must differ"},
        {{"a.csv", "b.csv"}, false, "", "", "", "unexpected argument"},
        {{"--delimiter", "a.csv"}, false, "", "", "", "unexpected argument"},
    };
    for (const Case& k : cases) {
        std::string path, error;
        QrDriverOptions options;
        const bool ok = QrParseDriverArguments(k.arguments, path, options, error);
        EXPECT_EQ(ok, k.ok) << error;
        if (ok) {
            EXPECT_EQ(path, k.path);
            EXPECT_EQ(options.decimal, k.decimal);
            EXPECT_EQ(options.thousands, k.thousands);
        }
        EXPECT_NE(error.find(k.errorPart), std::string::npos) << error;
    }
}

// The options of reading and output: each case the arguments, whether they are accepted, what the error
// says, and a check of what was read.
TEST(Driver, CommandLineOfFieldsSkipDigitsAndPartialResults) {
    using Check = std::function<void(const QrDriverOptions&)>;
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::string errorPart;
        Check check;
    };
    const Case cases[] = {
        {{"--digits", "4", "t.csv"}, true, "", [](const QrDriverOptions& o) { EXPECT_EQ(o.digits, 4); }},
        {{"--digits", "10", "t.csv"}, false, "from 0 to 9", {}},
        {{"--digits", "1.5", "t.csv"}, false, "from 0 to 9", {}},
        {{"--skip", "2", "t.csv"}, true, "", [](const QrDriverOptions& o) { EXPECT_EQ(o.skip, 2); }},
        {{"--workers", "3", "t.csv"}, true, "", [](const QrDriverOptions& o) { EXPECT_EQ(o.workers, 3); }},
        {{"--workers", "0", "t.csv"}, false, "--workers takes a whole number from 1 to 1024, not \"0\"", {}},
        {{"--workers", "-2", "t.csv"}, false, "--workers takes a whole number from 1 to 1024", {}},
        {{"--workers", "two", "t.csv"}, false, "--workers takes a whole number from 1 to 1024", {}},
        {{"--workers", "1.5", "t.csv"}, false, "--workers takes a whole number from 1 to 1024", {}},
        {{"--workers", "1025", "t.csv"}, false, "--workers takes a whole number from 1 to 1024", {}},
        {{"--workers"}, false, "--workers needs a value", {}},
        {{"--skip", "-1", "t.csv"}, false, "--skip takes", {}},
        {{"--field-names", "no", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) { EXPECT_EQ(o.fieldNames, 0); }},
        {{"--field-names", "yes", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) { EXPECT_EQ(o.fieldNames, 1); }},
        {{"--field-names", "1", "t.csv"}, false, "--field-names takes yes or no, not \"1\"", {}},
        {{"--tolerance", "0.07", "--min-deviation", "2.5", "--sort", "cases", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) {
             EXPECT_EQ(o.thresholds[QrThreshold::Tolerance], 0.07);
             EXPECT_EQ(o.thresholds[QrThreshold::MinFormulaDeviation], 2.5);
             EXPECT_EQ(o.sort, 2);
         }},
        {{"--tolerance", "0.3", "t.csv"}, false, "from 0.01 to 0.2", {}},
        {{"--min-deviation", "-1", "t.csv"}, false, "0 or more", {}},
        {{"--sort", "name", "t.csv"}, false, "significance, probability or cases", {}},
        {{"--partial-results", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) { EXPECT_TRUE(o.partialResults); }},
        {{"--check-every-rule", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) { EXPECT_TRUE(o.checkEveryRule); }},
        {{"t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) {
             EXPECT_FALSE(o.partialResults);
             EXPECT_EQ(o.digits, -1);
             EXPECT_EQ(o.skip, 0);
             EXPECT_EQ(o.workers, 0);
         }},
        {{"--field", "Zip=category,if-only", "--field", "Note=ignore", "--field", "a=b=date,empty", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) {
             ASSERT_EQ(o.fields.size(), 3u);
             EXPECT_EQ(o.fields[0].name, "Zip");
             EXPECT_EQ(o.fields[0].kind, QrDriverFieldSetting::Category);
             EXPECT_EQ(o.fields[0].ifUse, 1);
             EXPECT_EQ(o.fields[0].thenUse, 0);
             EXPECT_EQ(o.fields[1].kind, QrDriverFieldSetting::Ignore);
             EXPECT_EQ(o.fields[2].name, "a=b");  // a name may hold "="
             EXPECT_EQ(o.fields[2].kind, QrDriverFieldSetting::Date);
             EXPECT_TRUE(o.fields[2].emptyAsValue);
             EXPECT_EQ(o.fields[2].ifUse, -1);
         }},
        {{"--field", "Day=month-first,if-only", "--field", "Due=day-first", "--field", "Paid=date", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) {
             ASSERT_EQ(o.fields.size(), 3u);
             EXPECT_EQ(o.fields[0].kind, QrDriverFieldSetting::Date);
             EXPECT_EQ(o.fields[0].dateOrder, 2);
             EXPECT_EQ(o.fields[0].ifUse, 1);
             EXPECT_EQ(o.fields[1].dateOrder, 1);
             EXPECT_EQ(o.fields[2].dateOrder, 0);
         }},
        {{"--field", "Day=day-first,month-first", "t.csv"}, false, "give one kind", {}},
        {{"--field", "Age=then-only", "t.csv"},
         true,
         "",
         [](const QrDriverOptions& o) {
             ASSERT_EQ(o.fields.size(), 1u);
             EXPECT_EQ(o.fields[0].kind, QrDriverFieldSetting::Keep);
             EXPECT_EQ(o.fields[0].ifUse, 0);
             EXPECT_EQ(o.fields[0].thenUse, 1);
         }},
        {{"--field", "Zip", "t.csv"}, false, "NAME=SETTING", {}},
        {{"--field", "Zip=text", "t.csv"}, false, "not \"text\"", {}},
        {{"--field", "Zip=number,date", "t.csv"}, false, "one kind", {}},
        {{"--field", "Zip=ignore,if-only", "t.csv"}, false, "no other setting", {}},
        {{"--help"}, false, "", [](const QrDriverOptions& o) { EXPECT_TRUE(o.help); }},
        {{"t.csv", "--version"}, false, "", [](const QrDriverOptions& o) { EXPECT_TRUE(o.version); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arguments.front());
        std::string path, error;
        QrDriverOptions options;
        EXPECT_EQ(QrParseDriverArguments(k.arguments, path, options, error), k.ok) << error;
        EXPECT_NE(error.find(k.errorPart), std::string::npos) << error;
        if (k.check) k.check(options);
    }
}

// The program itself: --help and --version print to standard output and end with 0; the help names the
// defaults that follow the table and the environment; a bad option ends with 2 and one line that says why.
TEST(Driver, HelpAndVersionOfTheProgram) {
    ScratchDir dir;
    struct Case {
        std::string arguments;
        int exitCode;
        std::vector<std::string> outParts;
        std::string errPart;
    };
    const Case cases[] = {
        {"--help",
         0,
         {"usage: qrdriver", "--field NAME=SETTING", "--skip N", "--digits N", "--partial-results",
          "5,000 at 1,000,000", "0.9999", "(default 2)", "QR_WORKERS", "--workers N", "TMPDIR", "LANG"},
         ""},
        {"--version", 0, {"qrdriver (Quarnel) "}, ""},
        {"--digits 12 t.csv", 2, {}, "qrdriver: --digits takes a whole number from 0 to 9, not \"12\""},
        {"", 2, {}, "usage: qrdriver"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arguments);
        const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
        const int status = std::system(
            (std::string("'") + qrtest::BuiltFile("qrdriver") + "' " + k.arguments + " >'" + out + "' 2>'" + err + "'")
                .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), k.exitCode);
        std::ifstream outFile(out), errFile(err);
        const std::string printed((std::istreambuf_iterator<char>(outFile)),
                                  std::istreambuf_iterator<char>());
        const std::string errors((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
        for (const std::string& part : k.outParts) EXPECT_NE(printed.find(part), std::string::npos) << part;
        if (k.outParts.empty()) {
            EXPECT_TRUE(printed.empty()) << printed;
        } else {
            EXPECT_TRUE(errors.empty()) << errors;
        }
        EXPECT_NE(errors.find(k.errPart), std::string::npos) << errors;
    }
}

// The same as a user without privileges (root may read any file).
std::pair<int, std::string> RunUnprivileged(const std::string& path) {
    if (::geteuid() != 0) {
        const QrDriverResult r = QrRunDriver(path, nullptr);
        return {r.exitCode, r.error};
    }
    return RunInChild(path, [] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; });
}

// A shortage is reported as what it is: memory as the memory message, too few descriptors as the file
// error naming its file; the console texts hold no carriage return.
TEST(Driver, ShortageIsReportedAsSuch) {
    ScratchDir dir;
    std::string csv = "Name,Amount,Note\n";
    for (int i = 0; csv.size() < 8 * 1024 * 1024; ++i)
        csv += "n" + std::to_string(i % 5) + "," + std::to_string(i) + ",abc" + std::to_string(i % 50) + "\n";
    Write(dir / "t.csv", csv);
    const std::string path = (dir / "t.csv").string();
    EXPECT_EQ(ErrorMessageOf(CFileException(CFileException::tooManyOpenFiles, EMFILE)),
              "I/O Error:\r\nToo many open files");  // no empty "File" line

    if (UnderSanitizers())
        GTEST_SKIP() << "descriptor and address-space limits do not go with the sanitizers";
    const auto [fileCode, fileError] = RunInChild(path, [] {
        const rlimit few{8, 8};
        return ::setrlimit(RLIMIT_NOFILE, &few) == 0;
    });
    EXPECT_EQ(fileCode, 1) << fileError;
    EXPECT_EQ(fileError.find('\r'), std::string::npos);
    if (fileError.find("Too many open files") != std::string::npos) {
        EXPECT_NE(fileError.find("File /"), std::string::npos) << fileError;
    }
    // The address space the run may add to what the test process holds already.
    for (rlim_t more : {2u << 20, 6u << 20, 12u << 20}) {
        const auto [code, error] = RunInChild(path, [more] { return LimitAddressSpace(more); });
        EXPECT_EQ(code, 1) << error;
        EXPECT_EQ(error, "Memory Error\nNot enough  memory") << more;
    }
}

// 300 records: b follows a except in two records, c is a number, h one of two texts.
std::string RuleTableCsv() {
    std::string csv = "a,b,c,h\n";
    uint32_t seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int a = static_cast<int>((seed >> 16) % 3);
        const int b = (i == 107 || i == 207) ? (a + 1) % 3 : a;
        csv += std::string(1, "xyz"[a]) + "," + std::string(1, "pqr"[b]) + "," +
               std::to_string((seed >> 8) % 100 + 1) + "," + ((seed >> 4) % 2 ? "AAA" : "BBB") + "\n";
    }
    return csv;
}

// Where the little-endian bytes of `value` stand in `bytes` from `from` up to `to`.
template <class T>
std::vector<size_t> FindValue(const std::string& bytes, T value, size_t from, size_t to) {
    std::vector<size_t> at;
    std::string pattern(sizeof value, '\0');
    std::memcpy(pattern.data(), &value, sizeof value);
    for (size_t i = bytes.find(pattern, from); i != std::string::npos && i < to;
         i = bytes.find(pattern, i + 1))
        at.push_back(i);
    return at;
}

// A document with results and its deviating records, damaged one field at a time: a column width of the
// text definition (the flip that once padded a listed value with 1.44 billion blanks), the record count,
// a value's record count, every share it holds (rule probabilities, levels, the numbers' intervals) made
// 3,058.6, every record number of a deviation made 2^31 - 16, and a table that is gone or a folder or a
// pipe in its place. Each is refused or opened without its results, the driver ends with a non-zero code
// and a message, and none of the damaged documents takes more than 100 MB of address space beyond the
// test's.
TEST(Driver, ADamagedDocumentEndsWithAMessageAndANonZeroCodeWithinLittleMemory) {
    ScratchDir dir;
    Write(dir / "t.csv", RuleTableCsv());
    QrDriverOptions save;
    save.saveDocument = (dir / "whole.qnl").string();
    save.saveDeviations = true;
    save.workers = 1;
    const QrDriverResult saved = QrRunDriver((dir / "t.csv").string(), nullptr, save);
    ASSERT_EQ(saved.exitCode, 0) << saved.error;
    ASSERT_FALSE(saved.deviations.empty());
    std::vector<uint32_t> records;
    for (const QrDriverDeviation& d : saved.deviations) records.push_back(d.record);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    const std::string whole = qrtest::ReadFile(dir / "whole.qnl");

    // The results begin with their tag and the record count; the deviating records' index ends them.
    const std::string head = std::string("\x39\x00", 2) + std::string("\x2c\x01\x00\x00", 4);
    const size_t results = whole.find(head);
    ASSERT_NE(results, std::string::npos);
    const std::vector<size_t> counts = FindValue<uint32_t>(whole, 300, results + 2, whole.size());
    ASSERT_GE(counts.size(), 2u);
    const size_t indexEnd = counts.back() + 4 + 8 * records.size() + 4;

    struct Damage {
        std::string what;
        size_t at;
        std::string bytes;
    };
    std::vector<Damage> damages;
    const size_t width = whole.find("C_ASCII_File_Settings") + 121;
    damages.push_back({"a column width", width, std::string(1, static_cast<char>(whole[width] ^ 0x56))});
    damages.push_back({"the record count", results + 2, std::string("\xf0\xff\xff\x7f", 4)});
    const size_t x = whole.find(std::string("\x01x", 2), results);
    ASSERT_NE(x, std::string::npos);
    damages.push_back({"a value's records", x + 2, std::string("\xf0\xff\xff\x7f", 4)});
    std::string share(8, '\0');
    const double impossible = 3058.6;
    std::memcpy(share.data(), &impossible, 8);
    for (size_t i = results; i + 8 <= indexEnd; ++i) {
        double value = 0;
        std::memcpy(&value, whole.data() + i, 8);
        if (value >= 0.9 && value <= 1) damages.push_back({"a share", i, share});
    }
    for (uint32_t record : records)
        for (size_t at : FindValue(whole, record, results, indexEnd))
            damages.push_back({"record " + std::to_string(record), at, std::string("\xf0\xff\xff\x7f", 4)});
    ASSERT_GT(damages.size(), 8u);

    const std::string path = (dir / "damaged.qnl").string();
    QrDriverOptions load;
    load.workers = 1;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what + " at " + std::to_string(d.at));
        std::string bytes = whole;
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        Write(path, bytes);
        // Under the sanitizers the run is not limited (see UnderSanitizers) and stays in the test process.
        const auto [code, error] =
            UnderSanitizers()
                ? [&] {
                      const QrDriverResult r = QrRunDriver(path, nullptr, load);
                      return std::pair{r.exitCode, r.error};
                  }()
                : RunInChild(path, [] { return LimitAddressSpace(rlim_t{100} << 20); }, load);
        EXPECT_EQ(code, 1) << error;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("memory"), std::string::npos) << error;
    }
    // The table gone, or a folder or a pipe in its place: the document's results cannot be shown as the
    // table's (and a pipe is not waited on).
    Write(path, whole);
    const std::filesystem::path table = dir / "t.csv";
    for (const char* instead : {"nothing", "a folder", "a pipe"}) {
        SCOPED_TRACE(instead);
        std::filesystem::remove_all(table);
        if (std::string(instead) == "a folder") std::filesystem::create_directory(table);
        if (std::string(instead) == "a pipe") {
            ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
        }
        const QrDriverResult r = QrRunDriver(path, nullptr, load);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.error.empty());
    }
}

// Classic Mac line ends (a carriage return alone) end records as line feeds do, in a file of them alone or
// among others: every record is read and the field names are found.
TEST(Driver, ALoneCarriageReturnEndsARecord) {
    ScratchDir dir;
    const std::string csv = RuleTableCsv();
    std::string cr = csv, mixed;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    int line = 0;
    for (char c : csv)
        mixed += c != '\n' ? std::string(1, c) : (++line % 3 == 0 ? "\r" : line % 3 == 1 ? "\r\n" : "\n");
    for (const auto& [name, bytes] : {std::pair{"lf.csv", csv}, {"cr.csv", cr}, {"mixed.csv", mixed}}) {
        SCOPED_TRACE(name);
        Write(dir / name, bytes);
        QrDriverOptions options;
        options.overviewOnly = true;
        const QrDriverResult r = QrRunDriver((dir / name).string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(r.records, 300u);
        ASSERT_EQ(r.fields.size(), 4u);
        EXPECT_EQ(r.fields[0].name, "a");
        EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    }
}

// A table written to in place while it is read (same length, other values) ends the run with the changed
// file's message and a non-zero code, instead of results made of two tables.
TEST(Driver, ATableWrittenToWhileItIsReadIsNoticed) {
    ScratchDir dir;
    const std::string csv = RuleTableCsv();
    const std::string path = (dir / "t.csv").string();
    Write(path, csv);
    // Writes the other table over the file when the reading reports its first percent.
    class CWritingProgress : public CQrNullPercentDialog {
    public:
        CWritingProgress(std::string path, std::string bytes)
            : m_path(std::move(path)), m_bytes(std::move(bytes)) {}
        void SetStepText(const std::string& text, bool keepPercent) override {
            m_reading = text.rfind("Reading", 0) == 0;
            CQrNullPercentDialog::SetStepText(text, keepPercent);
        }
        bool SetPercent(int percent) override {
            if (m_reading && !m_written) {
                m_written = true;
                std::ofstream(m_path, std::ios::binary | std::ios::in | std::ios::out) << m_bytes;
            }
            return CQrNullPercentDialog::SetPercent(percent);
        }
        bool m_written = false;

    private:
        std::string m_path, m_bytes;
        bool m_reading = false;
    };
    std::string other = csv;
    std::replace(other.begin(), other.end(), 'A', 'Z');
    CWritingProgress progress(path, other);
    const QrDriverResult r = QrRunDriver(path, &progress);
    ASSERT_TRUE(progress.m_written);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.error.find("The file changed while it was read (it was written to after it was opened)"),
              std::string::npos)
        << r.error;
}

// A document whose text table was written to after it was saved opens without its results, says so naming
// the table, and the driver ends with a non-zero code.
TEST(Driver, ADocumentOverAChangedTableShowsNoResults) {
    ScratchDir dir;
    const std::string path = (dir / "t.csv").string();
    Write(path, RuleTableCsv());
    QrDriverOptions save;
    save.saveDocument = (dir / "d.qnl").string();
    save.saveDeviations = true;
    ASSERT_EQ(QrRunDriver(path, nullptr, save).exitCode, 0);
    EXPECT_EQ(QrRunDriver(save.saveDocument, nullptr).exitCode, 0);
    std::string edited = RuleTableCsv();
    edited.replace(edited.rfind("AAA"), 3, "ZZZ");
    Write(path, edited);
    // Edited a minute later (the document keeps the time in whole seconds).
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    st.st_mtim.tv_sec += 60;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const QrDriverResult r = QrRunDriver(save.saveDocument, nullptr);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.error.find("the data set has been modified"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("File " + path), std::string::npos) << r.error;
    EXPECT_TRUE(r.deviations.empty());
}

// A record of 70,000 fields is refused at the most fields a table may have, while the detection holds
// little more than the record it read: a run limited to 1 GB of address space more than the test holds gets
// the limit's message, never a memory shortage.
TEST(Driver, ARecordWiderThanATableMayBeIsRefusedWithinLittleMemory) {
    if (UnderSanitizers()) GTEST_SKIP() << "address-space limits do not go with the sanitizers";
    ScratchDir dir;
    std::string wide = "a,b\n1,2\n";
    for (int i = 0; i < 70'000; ++i) wide += i ? ",1" : "1";
    wide += "\n";
    Write(dir / "wide.csv", wide);
    wide.clear();
    wide.shrink_to_fit();
    const std::string path = (dir / "wide.csv").string();
    const auto [code, error] = RunInChild(path, [] { return LimitAddressSpace(rlim_t{1} << 30); });
    EXPECT_EQ(code, 1) << error;
    EXPECT_EQ(
        error,
        "Cannot read \"" + path +
            "\": Line 3 has more than 65,535 fields, the most a table may have: the working files of the "
            "analysis number the fields of a record with 16 bits. Check the delimiters, or split the "
            "table into narrower files.");
}

// A value of 50 MB, alone in its file or the first field of a record, is refused before it is read: within
// 1 GB of address space more than the test holds, the run ends with the record's message (before, its
// detection and dictionary took over 1 GB).
TEST(Driver, ARecordLongerThanTheReadersTakeIsRefusedWithinLittleMemory) {
    if (UnderSanitizers()) GTEST_SKIP() << "address-space limits do not go with the sanitizers";
    ScratchDir dir;
    const std::string value(50'000'000, 'x');
    Write(dir / "one.txt", "a\n" + value + "\n");
    Write(dir / "two.csv", "a,b\n" + value + ",1\nx,2\n");
    for (const char* name : {"one.txt", "two.csv"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const auto [code, error] = RunInChild(path, [] { return LimitAddressSpace(rlim_t{1} << 30); });
        EXPECT_EQ(code, 1) << error;
        EXPECT_EQ(error,
                  "I/O Error:\nA record of the file is longer than 4 MB, more than the program reads: the record "
                  "that starts on line 2\nFile " +
                      path);
    }
}

// 50 records of 2,600 one-digit numbers: more numeric fields than the formula search takes. Within 1 GB of
// address space more than the test holds (the threads' stacks and heaps take some hundreds of MB of it) the
// run is refused with the limit's message; before the limit, the search's sums of one condition alone
// wanted 570 MB, and its three-field search ran for many minutes. Within 256 MB the reading's threads may
// not all start: the run still ends with a message (the limit's or a memory shortage), never a crash.
TEST(Driver, ATableWiderThanTheFormulaSearchTakesIsRefusedWithinLittleMemory) {
    if (UnderSanitizers()) GTEST_SKIP() << "address-space limits do not go with the sanitizers";
    ScratchDir dir;
    constexpr int kColumns = 2600;
    std::string wide;
    for (int c = 0; c < kColumns; ++c) wide += (c ? ",c" : "c") + std::to_string(c);
    wide += "\n";
    uint32_t seed = 12345;
    for (int r = 0; r < 50; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            seed = seed * 1103515245u + 12345u;
            if (c) wide += ',';
            wide += static_cast<char>('0' + (seed >> 16) % 10);
        }
        wide += "\n";
    }
    Write(dir / "wide.csv", wide);
    const std::string path = (dir / "wide.csv").string();
    const std::string limitText =
        "The table has 2,600 numeric fields: the formula search takes at most 2,500. Leave numeric "
        "fields out of the analysis or turn the formula rules off.";
    for (const rlim_t more : {rlim_t{1} << 30, rlim_t{256} << 20}) {
        SCOPED_TRACE(more);
        const auto [code, error] = RunInChild(path, [more] { return LimitAddressSpace(more); });
        EXPECT_EQ(code, 1) << error;
        if (more == rlim_t{1} << 30)
            EXPECT_EQ(error, limitText);
        else
            EXPECT_TRUE(error == limitText || error == "Memory Error\nNot enough  memory") << error;
    }
}

TEST(Driver, AnUnreadableTableEndsAtOnceWithAccessDenied) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::vector<std::string> records(10, " Oslo    ");
    Write(dir / "t.dbf", qrtest::MakeDbf({{"CITY", 'C', 8}}, records));
    Write(dir / "t.csv", GeneratedCsv(',', true, "\n"));
    for (const char* name : {"t.dbf", "t.csv"}) {
        SCOPED_TRACE(name);
        ::chmod((dir / name).c_str(), 0);
        const auto [code, error] = RunUnprivileged((dir / name).string());
        EXPECT_EQ(code, 1) << error;
        EXPECT_NE(error.find("Access to file denied"), std::string::npos) << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}

// The percents of a progress line ("Reading:  42%  ..."), in the order written.
int PercentOf(const std::string& line) {
    const size_t colon = line.find(": ");
    const size_t percent = line.find('%', colon);
    if (colon == std::string::npos || percent == std::string::npos) return -1;
    return std::stoi(line.substr(colon + 2, percent - colon - 2));
}

std::string PhaseOf(const std::string& line) {
    return line.substr(0, line.find(": "));
}

// Progress of a whole run on a console: one line per phase. In a log each phase is written once, at its
// end, at 100 % with its time; on a terminal the phase's line is rewritten in place, its percent never
// goes back, and it ends at 100 %.
TEST(Driver, ProgressOnTheConsoleIsOneLinePerPhase) {
    ScratchDir dir;
    Write(dir / "t.csv", GeneratedCsv(',', true, "\r\n"));
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "log");
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        std::atomic<bool> cancel{false};
        QrDriverResult result;
        {
            CQrConsolePercentDialog progress(out, &cancel);
            progress.SetTerminal(terminal);
            result = QrRunDriver((dir / "t.csv").string(), &progress);
            ASSERT_EQ(result.exitCode, 0);
        }
        const std::string printed = ReadAll(out);
        std::fclose(out);
        ASSERT_FALSE(printed.empty());
        ASSERT_EQ(printed.back(), '\n') << printed;
        std::vector<std::string> phases;
        std::stringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            // On a terminal a line holds its rewrites, each after a carriage return.
            std::vector<std::string> shown;
            std::stringstream rewrites(line);
            for (std::string part; std::getline(rewrites, part, '\r');)
                if (!part.empty()) shown.push_back(part);
            ASSERT_FALSE(shown.empty()) << printed;
            if (!terminal) {
                EXPECT_EQ(shown.size(), 1u) << line;
            }
            // A phase that reported nothing before the next one began is written over on a terminal and left
            // out of a log.
            const std::string phase = PhaseOf(shown.back());
            while (PhaseOf(shown.front()) != phase) shown.erase(shown.begin());
            int last = -1;
            for (const std::string& part : shown) {
                EXPECT_EQ(PhaseOf(part), phase) << line;
                const int percent = PercentOf(part);
                EXPECT_GE(percent, last) << line;
                last = percent;
            }
            EXPECT_EQ(last, 100) << line;
            EXPECT_NE(shown.back().find(" s)"), std::string::npos) << line;  // with its time
            // The finished calculation's line gives the report's counts.
            if (phase == "Calculating") {
                EXPECT_NE(shown.back().find("  " + std::to_string(result.ifThenRules) + " if-then rules, " +
                                            std::to_string(result.formulaRules) + " formula rules  ("),
                          std::string::npos)
                    << line;
            }
            phases.push_back(phase);
        }
        // Each phase once, in the order of the run; the rule count is no phase of its own.
        for (const std::string& phase : phases) EXPECT_EQ(std::count(phases.begin(), phases.end(), phase), 1);
        const auto reading = std::find(phases.begin(), phases.end(), "Reading");
        ASSERT_NE(reading, phases.end()) << printed;
        EXPECT_EQ(std::find(phases.begin(), reading, "Detecting the columns"), phases.begin()) << printed;
        // After the search the rules are put in the report's order and the report is composed, each a
        // phase of its own (with hundreds of thousands of rules they take seconds).
        ASSERT_GE(phases.size(), 3u) << printed;
        EXPECT_EQ(std::vector<std::string>(phases.end() - 3, phases.end()),
                  (std::vector<std::string>{"Calculating", "Ordering the rules", "Composing the report"}))
            << printed;
        EXPECT_EQ(printed.find("rules discovered:"), std::string::npos) << printed;
        // The search's running count says what it counts, so that it is not taken for the report's.
        EXPECT_EQ(printed.find(" rules discovered"), std::string::npos) << printed;
    }
}

// The progress may be told from any thread: workers that report at once leave whole lines whose percent
// never goes back.
TEST(Driver, ProgressFromManyThreadsAtOnce) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CQrConsolePercentDialog progress(out, nullptr);
        progress.SetTerminal(true);
        progress.SetStepText("Calculating", false);
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w)
            workers.emplace_back([&progress, w] {
                for (int i = 0; i < 2000; ++i) {
                    progress.SetPercent((i * 8 + w) % 97);
                    if (i % 500 == 0) progress.SetStepText(std::to_string(w) + " rules discovered", true);
                    std::string step;
                    progress.GetStepText(step);
                }
            });
        for (std::thread& t : workers) t.join();
        progress.EndLine(true);
    }
    const std::string printed = ReadAll(out);
    std::fclose(out);
    int last = -1;
    std::stringstream rewrites(printed);
    size_t parts = 0;
    for (std::string part; std::getline(rewrites, part, '\r');) {
        if (part.empty()) continue;
        ++parts;
        EXPECT_EQ(PhaseOf(part), "Calculating") << part;
        const int percent = PercentOf(part);
        EXPECT_GE(percent, last) << part;
        last = percent;
    }
    EXPECT_GT(parts, 1u);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST(Driver, CtrlCCancels) {
    ScratchDir dir;
    Write(dir / "t.csv", GeneratedCsv(',', true, "\r\n"));
    // Ctrl-C: the next progress step answers cancel and the run ends with 130.
    std::atomic<bool> cancel{true};
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        CQrConsolePercentDialog progress(out, &cancel);
        const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), &progress);
        EXPECT_EQ(r.exitCode, 130);
        EXPECT_TRUE(progress.IsCancelled());
        EXPECT_TRUE(r.report.empty());
    }
    // The phase that was cancelled, the last one, says so and does not claim 100 %.
    const std::string printed = ReadAll(out);
    std::fclose(out);
    ASSERT_FALSE(printed.empty());
    const std::string last = printed.substr(printed.rfind('\n', printed.size() - 2) + 1);
    EXPECT_NE(last.find("cancelled"), std::string::npos) << printed;
    EXPECT_EQ(last.find("100%"), std::string::npos) << printed;
}

// Cancels the run when the rule search has ended and its rules are about to be pruned (at 86 %), as a Ctrl-C
// then does.
class CancelAfterTheSearch : public CQrNullPercentDialog {
public:
    bool SetPercent(int percent) override {
        if (m_calculating && percent >= 86) MarkCancelled();
        return !IsCancelled();
    }
    bool ContinueStep() override { return !IsCancelled(); }
    bool IsNotCancelled() override { return !IsCancelled(); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (!keepPercent) m_calculating = text == "Calculating";
    }

private:
    std::atomic<bool> m_calculating{false};
};

// A cancel during the rule search asks whether to see partial results: --partial-results answers it (no
// by default), the run says what was decided, never the question, and ends with 130 either way; with yes
// it is finished with the rules found so far and its results are listed.
TEST(Driver, ACancelDuringTheSearchAnswersThePartialResultsQuestionFromTheOption) {
    const auto sample = qrtest::TestsDir() / ".." / "resources" / "samples" / "staff.csv";
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "--partial-results" : "no partial results");
        QrDriverOptions options;
        options.partialResults = partial;
        CancelAfterTheSearch progress;
        const QrDriverResult r = QrRunDriver(sample.string(), &progress, options);
        EXPECT_TRUE(progress.IsCancelled());
        EXPECT_EQ(r.exitCode, 130) << r.error;
        EXPECT_EQ(r.partial, partial);
        EXPECT_EQ(r.analysed, partial);
        std::string said;
        for (const std::string& m : r.messages) said += m + "\n";
        EXPECT_EQ(said.find("Do you want to see partial results?"), std::string::npos) << said;
        EXPECT_NE(
            said.find(partial ? "as --partial-results asks, it is finished" : "no partial results are shown"),
            std::string::npos)
            << said;
        if (partial) {
            EXPECT_GT(r.ifThenRules, 0);
            EXPECT_NE(r.runReport.find("IF-THEN RULES"), std::string::npos);
            EXPECT_NE(r.error.find("partial"), std::string::npos) << r.error;
        } else {
            EXPECT_TRUE(r.report.empty());
        }
    }
}

// Cancels the run on the first percent of `phase` at or above `atPercent`, and notes the phases named and
// the percents told after the cancel.
class CancelInPhase : public CQrNullPercentDialog {
public:
    CancelInPhase(std::string phase, int atPercent) : m_target(std::move(phase)), m_atPercent(atPercent) {}
    bool SetPercent(int percent) override {
        if (IsCancelled()) ++stepsAfterCancel;
        if (m_phase == m_target && percent >= m_atPercent && !IsCancelled()) MarkCancelled();
        return !IsCancelled();
    }
    bool ContinueStep() override { return !IsCancelled(); }
    bool IsNotCancelled() override { return !IsCancelled(); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (keepPercent) return;
        m_phase = text;
        phases.push_back(text);
    }

    std::vector<std::string> phases;
    int stepsAfterCancel = 0;

private:
    const std::string m_target;
    const int m_atPercent;
    std::string m_phase;
};

// After the search, putting the rules in order and composing the report answer a cancel as the search
// does: the run stops there (the report within a rule of the cancel) and ends with 130, listing nothing.
TEST(Driver, ACancelWhileTheReportIsPreparedIsAnswered) {
    const auto sample = qrtest::TestsDir() / ".." / "resources" / "samples" / "staff.csv";
    struct Case {
        const char* phase;
        int atPercent;
    };
    for (const Case c :
         {Case{"Ordering the rules", 0}, Case{"Composing the report", 0}, Case{"Composing the report", 30}}) {
        SCOPED_TRACE(std::string(c.phase) + " at " + std::to_string(c.atPercent) + " %");
        CancelInPhase progress(c.phase, c.atPercent);
        const QrDriverResult r = QrRunDriver(sample.string(), &progress);
        EXPECT_TRUE(progress.IsCancelled());
        EXPECT_EQ(r.exitCode, 130) << r.error;
        EXPECT_EQ(r.error, "Cancelled.");
        EXPECT_TRUE(r.runReport.empty());
        EXPECT_TRUE(r.deviations.empty());
        ASSERT_FALSE(progress.phases.empty());
        EXPECT_EQ(progress.phases.back(), c.phase);
        EXPECT_LE(progress.stepsAfterCancel, 1);
    }
}

// SIGTERM and SIGHUP end a run as Ctrl-C does: the run stops at its next progress step with 130 and
// leaves no temporary file (the table is large enough for its record index to go into one).
TEST(Driver, TerminationSignalsCancelAndLeaveNoTemporaryFiles) {
    ScratchDir dir;
    std::string csv = "Name,Amount\n";
    for (int i = 0; csv.size() < 400 * 1024; ++i)
        csv += "name" + std::to_string(i % 7) + "," + std::to_string(i) + "\n";
    Write(dir / "t.csv", csv);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        qrtest::TempFolderOverride temp;
        std::atomic<bool> cancel{false};
        QrInstallCancelSignals(&cancel);
        ASSERT_EQ(std::raise(signal), 0);  // the process goes on
        EXPECT_TRUE(cancel.load());
        CQrConsolePercentDialog progress(nullptr, &cancel);
        EXPECT_EQ(QrRunDriver((dir / "t.csv").string(), &progress).exitCode, 130);
        size_t files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(temp.path()))
            files += e.is_regular_file() && e.path().filename().string().rfind("orv", 0) == 0;
        EXPECT_EQ(files, 0u);
        std::signal(signal, SIG_DFL);
    }
    // A signal the program was started with ignored (nohup) stays ignored: the run is not cancelled.
    std::signal(SIGHUP, SIG_IGN);
    std::atomic<bool> cancel{false};
    QrInstallCancelSignals(&cancel);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_FALSE(cancel.load());
    ASSERT_EQ(std::raise(SIGTERM), 0);  // the others are handled
    EXPECT_TRUE(cancel.load());
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace

namespace {

// Every listed value is its record's own text: also where one record is listed in a date field and in a
// field of another kind (its texts are then read in both forms), and in the spelling list.
TEST(Driver, ListedValuesAreTheTextsOfTheirRecords) {
    ScratchDir dir;
    const char* kinds[] = {"alpha", "bravo", "charlie", "delta"};
    const char* sizes[] = {"big", "small", "medium", "tiny"};
    std::vector<std::vector<std::string>> rows{{"Kind", "Size", "Start", "End"}};
    for (int i = 0; i < 400; ++i) {
        const int k = i % 4;
        std::string kind = kinds[k], size = sizes[k];
        const int year = 2001 + i % 17, month = 1 + i % 12, day = 1 + i % 28;
        int endYear = year + 1;
        // Records that break both the Kind-Size rule and the start-before-end rule, and a misspelling.
        if (i == 37 || i == 151 || i == 290) {
            size = sizes[(k + 1) % 4];
            endYear = year - 1;
        }
        if (i == 222) kind = "charlei";
        char start[16], end[16];
        std::snprintf(start, sizeof start, "%04d-%02d-%02d", year, month, day);
        std::snprintf(end, sizeof end, "%04d-%02d-%02d", endYear, month, day);
        rows.push_back({kind, size, start, end});
    }
    std::string csv;
    for (const auto& row : rows) csv += row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "\n";
    Write(dir / "t.csv", csv);
    QrDriverOptions options;
    options.dateFormat = "yyyy-mm-dd";
    const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    auto textOf = [&](uint32_t record, const std::string& field) {
        const auto column = std::find(rows[0].begin(), rows[0].end(), field) - rows[0].begin();
        return record < rows.size() && column < 4 ? rows[record][static_cast<size_t>(column)] : "?";
    };
    std::map<uint32_t, std::set<std::string>> listedFields;
    for (const QrDriverDeviation& d : r.deviations) {
        EXPECT_EQ(d.value, textOf(d.record, d.field)) << "record " << d.record << " " << d.field;
        listedFields[d.record].insert(d.field);
    }
    EXPECT_TRUE(std::any_of(listedFields.begin(), listedFields.end(), [](const auto& listed) {
        return listed.second.count("End") && listed.second.size() > 1;
    })) << "a record is listed in its date field and in another";
    ASSERT_FALSE(r.spelling.empty());
    for (const QrDriverSpelling& s : r.spelling)
        EXPECT_EQ(s.value, textOf(s.record, s.field)) << "record " << s.record << " " << s.field;
}

// The three CSV lists on a disk that fills up while each is written, at sizes stepped over the list's own:
// a list that does not fit fails and leaves the earlier file of its name byte for byte and nothing beside
// it; one that fits replaces the earlier file whole.
TEST(DriverTest, CsvListsOnAFillingDiskKeepTheEarlierFileOrReplaceItWhole) {
    std::vector<QrDriverDeviation> deviations;
    std::vector<QrDriverSpelling> spelling;
    QrEmptiedValues emptied;
    for (uint32_t i = 1; i <= 6000; ++i) {
        deviations.push_back({i, "Field " + std::to_string(i % 7), "value, " + std::to_string(i), "", 1.5 + i,
                              {i % 9 + 1, i % 5 + 1}, ""});
        spelling.push_back({"Town", "Leeds", 40 + i % 3, i, "Leds \"" + std::to_string(i) + "\""});
        emptied.Add({i, "Amount", "n/a " + std::to_string(i)});
    }
    using Writer = std::function<bool(const std::string&)>;
    const struct {
        const char* name;
        Writer write;
    } lists[] = {
        {"d.csv", [&](const std::string& path) { return QrWriteDeviationsCsv(path, deviations); }},
        {"s.csv", [&](const std::string& path) { return QrWriteSpellingCsv(path, spelling); }},
        {"e.csv", [&](const std::string& path) { return QrWriteEmptiedCsv(path, emptied); }},
    };
    const std::string earlier = "record,field,value\n1,the earlier list,kept\n";
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        ScratchDir scratch;
        ASSERT_TRUE(list.write((scratch / list.name).string()));
        const std::string whole = qrtest::ReadFile(scratch / list.name);
        size_t failed = 0, written = 0;
        for (size_t room = 64 * 1024; room < whole.size() + 256 * 1024; room += whole.size() / 5) {
            SCOPED_TRACE("a disk of " + std::to_string(room) + " bytes for " + std::to_string(whole.size()));
            const qrtest::SmallDisk disk(room);
            if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
            Write(disk / list.name, earlier);
            if (list.write((disk / list.name).string())) {
                ++written;
                EXPECT_TRUE(whole == qrtest::ReadFile(disk / list.name)) << "the list is not whole";
            } else {
                ++failed;
                EXPECT_TRUE(earlier == qrtest::ReadFile(disk / list.name)) << "the earlier file changed";
            }
            EXPECT_EQ(disk.Names(), std::vector<std::string>{list.name});
        }
        EXPECT_GT(failed, 0u) << "no disk was too small";
        EXPECT_GT(written, 0u) << "no disk was large enough";
    }
}

// The driver on a disk that fills up, at sizes stepped over what it needs there: a run that finds no room
// fails (exit 1) naming what is full, and one that finds room prints the same results as with room to
// spare. The report sent to a file on the disk names that file; the stores of a large table, whose
// temporary folder, cache folder and current folder are all on the disk, name that folder, never the
// table they were read from.
TEST(DriverTest, AFullDiskFailsTheRunNamingWhatIsFull) {
    ScratchDir scratch;
    const std::filesystem::path table = scratch / "table.csv";
    qrtest::WriteHandTable(table, 20000);
    const std::string driver =
        "'" + std::string(qrtest::BuiltFile("qrdriver")) + "' '" + table.string() + "'";
    const qrtest::ShellResult whole = qrtest::ShellRun(driver + " 2>/dev/null");
    ASSERT_EQ(0, whole.status);
    const struct {
        const char* what;
        size_t from, to, step;  // the disk's sizes
        std::string told;       // what the failure names, the disk's folder for %s
    } cases[] = {
        {"the report", 4096, whole.output.size() + 16384, 8192, "File %s/report.txt\n"},
        {"the temporary files", 64 * 1024, 8 * 1024 * 1024, 1024 * 1024,
         "File %s (the folder of temporary files)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t failed = 0, written = 0;
        for (size_t room = c.from; room <= c.to; room += c.step) {
            SCOPED_TRACE("a disk of " + std::to_string(room) + " bytes");
            const qrtest::SmallDisk disk(room);
            if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
            const std::string folder = disk.path().string();
            const bool reportOnDisk = c.told.find("report") != std::string::npos;
            const std::filesystem::path reportFile =
                reportOnDisk ? disk / "report.txt" : scratch / "report.txt";
            const std::string temporary =
                "cd '" + folder + "' && TMPDIR='" + folder + "' XDG_CACHE_HOME='" + folder + "' ";
            const int status =
                qrtest::ShellRun((reportOnDisk ? "" : temporary) + driver + " 2>'" +
                                 (scratch / "err.txt").string() + "' >'" + reportFile.string() + "'")
                    .status;
            const std::string errors = qrtest::ReadFile(scratch / "err.txt");
            const std::string report = qrtest::ReadFile(reportFile);
            if (status == 0) {
                ++written;
                EXPECT_TRUE(report == whole.output) << qrtest::FirstDifference(report, whole.output);
                continue;
            }
            ++failed;
            EXPECT_EQ(1, status);
            std::string told = c.told;
            told.replace(told.find("%s"), 2, folder);
            const size_t error = errors.find("qrdriver: ");
            ASSERT_NE(std::string::npos, error) << errors;
            EXPECT_NE(std::string::npos, errors.find("Disk is full\n" + told, error)) << errors;
            EXPECT_EQ(std::string::npos, errors.find(table.string(), error)) << errors;
        }
        EXPECT_GT(failed, 0u) << "no disk was too small";
        EXPECT_GT(written, 0u) << "no disk was large enough";
    }
}

}  // namespace
