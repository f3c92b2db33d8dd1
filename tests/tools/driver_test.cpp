// The developer driver's run: generated text and dBase tables, the bundled sample, the failures it must
// report with a non-zero exit code, and cancel.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "model/field_services.h"
#include "tests/input/dbf_fixture.h"
#include "tests/support/test_support.h"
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

    std::string path, error;
    QrDriverOptions parsed;
    EXPECT_TRUE(QrParseDriverArguments({"--odbc", "DSN=x", "--table", "t"}, path, parsed, error)) << error;
    EXPECT_EQ(parsed.odbc, "DSN=x");
    EXPECT_FALSE(QrParseDriverArguments({"--odbc", "DSN=x", "t.csv"}, path, parsed, error));
    EXPECT_EQ(error, "give either TABLE or --odbc, not both");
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
        {"empty.csv", 1, "empty.csv"},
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
}

// Dates with the year first (2023-10-03) are kept as values; a date column whose values are not all valid
// dates is reported with their count instead of being emptied without a word.
TEST(Driver, YearFirstDatesAreKeptAndInvalidDatesReported) {
    ScratchDir dir;
    std::string iso = "Id,Day\n", dmy = "Id,Day\n";
    for (int i = 0; i < 40; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "20%02d-%02d-03", 10 + i % 2, i % 2 + 1);
        iso += std::to_string(i) + "," + day + "\n";
        std::snprintf(day, sizeof day, "%02d.%02d.20%02d", i % 3 ? i % 28 + 1 : 30, i % 3 ? i % 12 + 1 : 2,
                      i % 20);
        dmy += std::to_string(i) + "," + day + "\n";
    }
    Write(dir / "iso.csv", iso);
    Write(dir / "dmy.csv", dmy);

    const QrDriverResult r = QrRunDriver((dir / "iso.csv").string(), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    const QrDriverField* day = FindField(r, "Day");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->kind, QrKindCategorical);
    EXPECT_EQ(day->emptyRecords, 0u);
    EXPECT_GT(day->dictionaryValues, 1);

    const QrDriverResult d = QrRunDriver((dir / "dmy.csv").string(), nullptr);
    ASSERT_EQ(d.exitCode, 0) << d.error;
    ASSERT_NE(FindField(d, "Day"), nullptr);
    EXPECT_EQ(FindField(d, "Day")->kind, QrKindDateNumber);
    const std::string warning = "Column \"Day\" is read as dates but 14 of its values are not valid dates";
    bool warned = false;
    for (const std::string& m : d.messages) warned |= m.find(warning) != std::string::npos;
    EXPECT_TRUE(warned) << (d.messages.empty() ? "no message" : d.messages.front());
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
    const std::string decimal = g_DecimalSeparator;
    EXPECT_DOUBLE_EQ(amount({",", "."}), 10.0);  // (0.5 + 19.5) / 2
    EXPECT_DOUBLE_EQ(amount({",", "none"}), 10.0);
    EXPECT_EQ(g_DecimalSeparator, decimal);  // the program's settings are put back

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

// Runs the driver on `path` in a child process that first calls `prepare` (to lower a limit, or to give up
// root's right to read any file) and answers its exit code and error. A run that does not end within 60 s
// is killed, so a run that never ends fails instead of hanging the test.
std::pair<int, std::string> RunInChild(const std::string& path, const std::function<bool()>& prepare) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, "pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(60);
        if (!prepare()) ::_exit(99);
        const QrDriverResult r = QrRunDriver(path, nullptr);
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

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open pipes (memory probes of the vptr check) and reserve address space,
    // so a run under these limits fails inside the sanitizer instead of in the program.
    GTEST_SKIP() << "descriptor and address-space limits do not go with the sanitizers";
#else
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
        const auto [code, error] = RunInChild(path, [more] {
            std::ifstream statm("/proc/self/statm");
            rlim_t pages = 0;
            statm >> pages;
            const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + more;
            const rlimit memory{limit, limit};
            return ::setrlimit(RLIMIT_AS, &memory) == 0;
        });
        EXPECT_EQ(code, 1) << error;
        EXPECT_EQ(error, "Memory Error\nNot enough  memory") << more;
    }
#endif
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

TEST(Driver, CtrlCCancelsWithProgressOnTheConsole) {
    ScratchDir dir;
    Write(dir / "t.csv", GeneratedCsv(',', true, "\r\n"));
    // Progress of a whole run, printed as quarters on a console that is not a terminal.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::atomic<bool> cancel{false};
    {
        CQrConsolePercentDialog progress(out, &cancel);
        EXPECT_EQ(QrRunDriver((dir / "t.csv").string(), &progress).exitCode, 0);
    }
    std::rewind(out);
    std::string printed;
    for (int c; (c = std::fgetc(out)) != EOF;) printed.push_back(static_cast<char>(c));
    std::fclose(out);
    EXPECT_NE(printed.find("Reading: 0% 25% 50% 75% 100%\n"), std::string::npos) << printed;

    // Ctrl-C: the next progress step answers cancel and the run ends with 130.
    cancel = true;
    CQrConsolePercentDialog progress(nullptr, &cancel);
    const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), &progress);
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(r.report.empty());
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
}

}  // namespace
