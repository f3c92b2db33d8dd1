// The deviation and spelling lists (tab and comma text, workbooks, tables of an ODBC data source) and the
// table writer under them: cleaned and unique names, bound values, the failing-row box.
#include "reports/new_results_lists.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "common/dates.h"
#include "common/message_sink.h"
#include "common/run_settings.h"
#include "database/sheet/xlsx_reader.h"
#include "output/odbc_export.h"
#include "output/printprogress.h"
#include "tests/output/print_fakes.h"
#include "tests/reports/new_results_fakes.h"
#include "tests/support/openpyxl_check.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_member.h"

namespace {

using qrtest::Deviation;
using qrtest::FakeNewResults;
using qrtest::ReadFile;

// Dates of a date column, real ones and none: as openpyxl reads the workbook's cell, and as a data source's
// timestamp column stores them ("" for NULL).
const struct DateCase {
    const char* text;
    const char* read;
    const char* stored;
} kDateCases[] = {
    {"2021-02-30", "str 2021-02-30", ""},
    {"2021-04-31", "str 2021-04-31", ""},
    {"2021-02-29", "str 2021-02-29", ""},
    {"1900-02-29", "str 1900-02-29", ""},
    {"2021-01-05x", "str 2021-01-05x", ""},
    {"2021-01-05 10:11", "str 2021-01-05 10:11", ""},
    {"2021-01-05 24:00:00", "str 2021-01-05 24:00:00", ""},
    {"30.02.2021", "str 30.02.2021", ""},
    {"2020-02-29", "datetime 2020-02-29 00:00:00 [yyyy-mm-dd]", "2020-02-29 00:00:00"},
    {"2000-02-29", "datetime 2000-02-29 00:00:00 [yyyy-mm-dd]", "2000-02-29 00:00:00"},
    {"2021-04-30 10:11:12", "datetime 2021-04-30 10:11:12 [yyyy-mm-dd hh:mm:ss]", "2021-04-30 10:11:12"},
    {"", "<empty>", ""},
};

TEST(NewResultsListTest, KindsSeparatorsAndCells) {
    struct Case {
        const char* path;
        QrListKind kind;
        bool commas;
    } cases[] = {
        {"/t/a.csv", QrListKind::Text, true},       {"/t/A.CSV", QrListKind::Text, true},
        {"/t/a.csv.txt", QrListKind::Text, false},  {".csv", QrListKind::Text, false},
        {"/t/a.txt", QrListKind::Text, false},      {"/t/a.xls", QrListKind::Workbook, false},
        {"/t/a.xlsx", QrListKind::Workbook, false}, {"/t/a.mdb", QrListKind::Database, false},
        {"/t/a.dbf", QrListKind::None, false},      {"/t.d/a", QrListKind::None, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, QrListKindOfPath(c.path)) << c.path;
        EXPECT_EQ(c.commas, QrListUsesCommas(c.path)) << c.path;
    }
    // A tab list writes line breaks as blanks and says so; a comma list keeps them inside the quotes.
    bool flattened = false;
    EXPECT_EQ("\"say \"\"hi\"\"  now\"", QrListCell("say \"hi\"\r\nnow", '\t', &flattened));
    EXPECT_TRUE(flattened);
    flattened = false;
    EXPECT_EQ("\"say \"\"hi\"\"\r\nnow\"", QrListCell("say \"hi\"\r\nnow", ',', &flattened));
    EXPECT_FALSE(flattened);
    // No separator after the last cell: a reader finds exactly the cells, the empty last one too.
    EXPECT_EQ("\"a\",\"\"\r\n", QrListLine({"a", ""}, ','));
    EXPECT_EQ("\"\"\r\n", QrListLine({""}, '\t'));
}

TEST(NewResultsListTest, DeviationTabListAndTheDbfPathThatWritesNothing) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Name", "Age"};
    source.records[7] = {"O\"Brien", "4\n2"};
    source.records[3] = {"Ann", "30"};
    source.expected = {"Smith", "41 ... 50"};
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1234.5, 0, 0));
    summary.Add(Deviation(3, 2.0, 1, 0));
    summary.Add(Deviation(4, 1.5, 1, 0, false));  // no rule: no row
    summary.BuildIndex();

    QrListJob job;
    job.path = (dir / "d.dbf").string();
    job.last = 3;
    std::string error;
    EXPECT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_FALSE(std::filesystem::exists(job.path));

    job.path = (dir / "d.txt").string();
    int flattened = -1;
    job.flattenedValues = &flattened;
    EXPECT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_EQ(1, flattened) << "the value 4\\n2";
    job.flattenedValues = nullptr;
    EXPECT_EQ(
        "\"RecordNum\"\t\"FieldName\"\t\"ExpectedValue\"\t\"Name\"\t\"Age\"\t\"Level\"\r\n"
        "\"7\"\t\"Name\"\t\"Smith\"\t\"O\"\"Brien\"\t\"4 2\"\t\"1,234.500\"\r\n"
        "\"3\"\t\"Age\"\t\"41 ... 50\"\t\"Ann\"\t\"30\"\t\"2.000\"\r\n",
        ReadFile(job.path));

    // A record's value counts once, however many rows of its deviations hold it.
    CQrDeviationsSummary twice;
    twice.Add(Deviation(7, 3.0, 0, 0));
    twice.Add(Deviation(7, 2.0, 1, 0));
    twice.Add(Deviation(3, 1.0, 1, 0));
    twice.BuildIndex();
    job.flattenedValues = &flattened;
    EXPECT_TRUE(QrWriteDeviationList(source, twice, twice.GetIndex(), job, error));
    EXPECT_EQ(1, flattened) << "the value 4\\n2 of record 7, in two rows";
    job.flattenedValues = nullptr;
    EXPECT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));

    // A range from the second entry on.
    job.first = 1;
    EXPECT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_EQ(std::string::npos, ReadFile(job.path).find("\"7\""));

    job.path.clear();
    EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));

    // A database name with the choice of the data source cancelled: false, cancelled, nothing to report.
    CQrPercentModel progress;
    job.path = (dir / "d.mdb").string();
    job.progress = &progress;
    EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_EQ("", error);
}

TEST(NewResultsListTest, SpellingCommaListWritesEveryRecordOfEveryFinding) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Name", "Amount"};
    source.records[2] = {"Ann", "12"};
    source.records[5] = {"Bob", "13"};
    source.records[8] = {"Cy", "14"};
    CSimilarQualValuesSummary summary;
    summary.AddFieldGroups(1, qrtest::SpellingGroups(), {0, 100, 100});

    QrListJob job;
    job.path = (dir / "s.csv").string();
    job.last = summary.GetSize();
    std::string error;
    ASSERT_TRUE(QrWriteSpellingList(source, summary, job, error));
    // A numeric field: empty expected value and 0 cases with the regional decimals.
    EXPECT_EQ(
        "\"RecordNum\",\"FieldName\",\"ExpectedValue\",\"Name\",\"Amount\",\"Cases\"\r\n"
        "\"2\",\"Amount\",\"\",\"Ann\",\"12\",\"0.00\"\r\n"
        "\"5\",\"Amount\",\"\",\"Bob\",\"13\",\"0.00\"\r\n"
        "\"8\",\"Amount\",\"\",\"Cy\",\"14\",\"0.00\"\r\n",
        ReadFile(job.path));

    CSimilarQualValuesSummary empty;
    EXPECT_FALSE(QrWriteSpellingList(source, empty, job, error));
}

// A date field shown with a two-digit year ("dd/mm/yy") is written with its century; the window keeps its
// form outside the list.
TEST(NewResultsListTest, ListDatesHaveFourDigitYears) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Born"};
    source.types = {"yy"};
    source.records[7] = {""};
    source.formatRecord = [](std::vector<std::string>& texts) {
        texts[0] = FormatCivilDate("%d/%m/%y", 1931, 1, 31) + " " + FormatCivilDate("%x", 2024, 2, 1);
    };
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 0));
    summary.BuildIndex();

    QrListJob job;
    job.path = (dir / "d.csv").string();
    std::string error;
    ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
    EXPECT_NE(std::string::npos, ReadFile(job.path).find(",\"31/01/1931 02/01/2024\","));
    EXPECT_EQ("31/01/31", FormatCivilDate("%d/%m/%y", 1931, 1, 31));
}

TEST(NewResultsListTest, WorkbookListIsAnXlsxWithTypedCells) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Na.me", "Born", "Name"};
    source.types = {"Str", "yy", "0.0"};
    source.records[7] = {"O'Neil", "2024-01-31", "12.5"};
    source.expected = {"Smith"};
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 0));
    summary.BuildIndex();

    QrListJob job;
    job.path = (dir / "a.xls").string();
    std::string error;
    ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
    const std::filesystem::path book = dir / "a.xlsx";
    ASSERT_TRUE(std::filesystem::exists(book));
    EXPECT_FALSE(std::filesystem::exists(job.path));

    const qrsheet::Workbook workbook = qrsheet::ReadXlsxFile(book.string());
    ASSERT_EQ(1u, workbook.m_sheets.size());
    const qrsheet::Sheet& sheet = workbook.m_sheets[0];
    EXPECT_EQ("QR_Deviations", sheet.m_name);
    // "Name" is a field of its own beside "FieldName", not "Name_1".
    EXPECT_EQ((std::vector<std::string>{"RecordNum", "FieldName", "ExpectedValue", "Na_me", "Born", "Name",
                                        "Level"}),
              sheet.GetFieldNames());
    ASSERT_EQ(1u, sheet.GetRecordCount());
    const std::vector<qrsheet::Cell> row = sheet.GetRecord(0);
    EXPECT_EQ(qrsheet::CellKind::Number, row[0].m_kind);
    EXPECT_EQ(7, row[0].m_number);
    EXPECT_EQ("O'Neil", row[3].m_text);
    EXPECT_EQ(qrsheet::CellKind::Date, row[4].m_kind);
    EXPECT_EQ(qrsheet::CellKind::Number, row[5].m_kind);
    EXPECT_DOUBLE_EQ(12.5, row[5].m_number);
    EXPECT_DOUBLE_EQ(1.5, row[6].m_number);

    const std::string xml = qrtest::ZipMember(book, "xl/worksheets/sheet1.xml");
    EXPECT_NE(std::string::npos, xml.find("t=\"inlineStr\"><is><t>RecordNum</t>"));
    EXPECT_NE(std::string::npos, xml.find("<c r=\"A2\"><v>7</v></c>"));
    EXPECT_NE(std::string::npos, xml.find("<c r=\"E2\" s=\"1\"><v>"));
}

// The lists write numbers with the document's decimals and characters (its run settings, not the
// program's), whatever the process locale; a workbook holds numbers as numbers and dates as formatted
// dates, as another program reads them back: the record's values, a formula's expected value and the
// level (its text with the decimals the window shows, at least three; its cell the level itself), while an
// expected interval stays a text.
TEST(NewResultsListTest, ListsWriteTheDocumentsNumbersAndTheWorkbookTypedCells) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::RegionalSettingsGuard::Set(",", ".", 3, 2);
    struct Case {
        const char* locale;
        const char* thousand;
        const char* decimal;
        const char* expected;
        const char* level;
    } cases[] = {
        {"C.UTF-8", ",", ".", "30,140.26", "1.235"},
        {"de_DE.UTF-8", ".", ",", "30.140,26", "1,235"},
    };
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    for (const Case& c : cases) {
        if (!std::setlocale(LC_NUMERIC, c.locale)) {
            ADD_FAILURE() << c.locale << " is not installed";
            continue;
        }
        QrRunSettings document;
        document.regional.thousand = c.thousand;
        document.regional.decimal = c.decimal;
        document.regional.digits = 2;
        qrtest::ScratchDir dir;
        FakeNewResults source;
        source.settings = &document;
        source.names = {"Name", "Born", "Salary"};
        source.types = {"Str", "yy", "0.0"};
        source.records[7] = {"Ann", "2019-06-07", "30140.26"};
        source.records[9] = {"Bob", "", "-0.5"};
        source.expected = {"", "41 ... 50", c.expected};
        source.expectedNumbers = {std::nullopt, std::nullopt, 30140.26};
        CQrDeviationsSummary summary;
        summary.Add(Deviation(7, 1.23456, 2, 0));
        summary.Add(Deviation(9, 0.5, 1, 0));
        summary.BuildIndex();

        QrListJob job;
        job.path = (dir / "d.csv").string();
        std::string error;
        ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
        EXPECT_NE(std::string::npos,
                  ReadFile(job.path).find(std::string("\"7\",\"Salary\",\"") + c.expected +
                                          "\",\"Ann\",\"2019-06-07\",\"30140.26\",\"" + c.level + "\"\r\n"))
            << ReadFile(job.path);

        job.path = (dir / "d.xlsx").string();
        ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
        QR_SKIP_WITHOUT_OPENPYXL();
        const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(job.path);
        const std::map<std::string, std::string> wanted = {
            {"A1", "str RecordNum"},  {"A2", "int 7"},
            {"B2", "str Salary"},     {"C2", "float 30140.26"},
            {"D2", "str Ann"},        {"E2", "datetime 2019-06-07 00:00:00 [yyyy-mm-dd]"},
            {"F2", "float 30140.26"}, {"G2", "float 1.23456"},
            {"A3", "int 9"},          {"C3", "str 41 ... 50"},
            {"F3", "float -0.5"},     {"G3", "float 0.5"},
        };
        for (const auto& [cell, value] : wanted)
            EXPECT_EQ(cells.count(cell) ? cells.at(cell) : "<empty>", value) << c.locale << " " << cell;
        EXPECT_EQ(cells.count("E3"), 0u) << "an empty date stays empty";
    }
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

// Cancels at its `at`-th percent, as the export box does when the user confirms Cancel.
class CancelAt : public CQrPercentModel {
public:
    explicit CancelAt(int at) : m_left(at) {}
    bool SetPercent(int percent) override {
        if (--m_left == 0) SetCancelled();
        return CQrPercentModel::SetPercent(percent);
    }

private:
    int m_left;
};

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A list is written under a partial name and takes the user's name only when complete: a cancel in the
// middle or a failure leaves the earlier file of that name as it was and nothing else beside it.
TEST(NewResultsListTest, ACancelledListLeavesTheEarlierFileAndNoPartialFile) {
    qrtest::RegionalSettingsGuard regional;
    FakeNewResults source;
    source.names = {"Name"};
    CQrDeviationsSummary summary;
    for (uint32_t r = 1; r <= 50; ++r) summary.Add(Deviation(r, 100.0 - r, 0, 0));
    summary.BuildIndex();
    for (const char* name : {"l.txt", "l.csv", "l.xlsx", "l.xls"}) {
        SCOPED_TRACE(name);
        qrtest::ScratchDir dir;
        const std::string written = std::string(name) == "l.xls" ? "l.xlsx" : name;
        { std::ofstream(dir / written) << "earlier"; }
        QrListJob job;
        job.path = (dir / name).string();
        CancelAt cancel(10);
        job.progress = &cancel;
        std::string error;
        EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
        EXPECT_EQ("", error);
        EXPECT_EQ("earlier", ReadFile(dir / written));
        EXPECT_EQ(std::vector<std::string>{written}, FilesIn(dir.path()));

        CancelAt never(-1);
        job.progress = &never;
        ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
        EXPECT_NE("earlier", ReadFile(dir / written));
        EXPECT_EQ(std::vector<std::string>{written}, FilesIn(dir.path()));
    }
    // A folder that does not exist: the failure names the user's file, not the partial one.
    qrtest::ScratchDir dir;
    QrListJob job;
    job.path = (dir / "missing" / "l.txt").string();
    std::string error;
    EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_NE(std::string::npos, error.find(job.path)) << error;
    EXPECT_EQ(std::string::npos, error.find(".part")) << error;
}

// A deviation list of one field holding `values`, one record each, in their order, written to `path`.
void WriteOneFieldList(FakeNewResults& source, const std::vector<std::string>& values, const std::string& path) {
    CQrDeviationsSummary summary;
    for (uint32_t r = 0; r < values.size(); ++r) {
        source.records[r + 1] = {values[r]};
        summary.Add(Deviation(r + 1, 10.0 - r, 0, 0));
    }
    summary.BuildIndex();
    QrListJob job;
    job.path = path;
    std::string error;
    ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
}

// A workbook cell holds a text that reads back as the number written, as another program reads it: the
// 17th digit where a number needs it, the largest and the smallest numbers, a negative zero; whole numbers
// in their digits, so that they are read as whole numbers. A whole number that no number cell holds
// exactly (past 2^53) goes as the text it is, never rounded.
TEST(NewResultsListTest, WorkbookNumbersReadBackAsTheSameNumbers) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Amount"};
    source.types = {"0.0"};
    const struct {
        const char* text;
        const char* read;  // as openpyxl reads the cell
    } cases[] = {
        {"0.30000000000000004", "float 0.30000000000000004"},
        {"123456789.12345679", "float 123456789.12345679"},
        {"9007199254740993", "str 9007199254740993"},  // 2^53 + 1 is no double
        {"123456789012345678", "str 123456789012345678"},
        {"-9007199254740993", "str -9007199254740993"},
        {"9007199254740994", "int 9007199254740994"},  // a double
        {"1.2345678901234568e16", "int 12345678901234568"},
        {"100000", "int 100000"},
        {"5000000", "int 5000000"},
        {"-200000", "int -200000"},
        {"1e15", "int 1000000000000000"},
        {"5e-324", "float 5e-324"},
        {"1.7976931348623157e308", "float 1.7976931348623157e+308"},
        {"1e21", "float 1e+21"},
        {"-0.0", "float -0.0"},
        {"0.1", "float 0.1"},
        // Numbers that are not whole but print whole at sixteen digits, as computed values are.
        {"1.0000000000000002", "float 1.0000000000000002"},
        {"2.0000000000000004", "float 2.0000000000000004"},
        {"-1.0000000000000002", "float -1.0000000000000002"},
        {"100000000000000.03", "float 100000000000000.03"},
        {"1.0000000000000002e5", "float 100000.00000000001"},
        {"12345678.000000002", "float 12345678.000000002"},
        // Whole numbers past 2^53 in every form: a text where no double holds them.
        {"9007199254740993.0", "str 9007199254740993.0"},
        {"9.007199254740993e15", "str 9.007199254740993e15"},
        {"18014398509481985.0", "str 18014398509481985.0"},
        {"1.8014398509481985E16", "str 1.8014398509481985E16"},
        {"9007199254740992.0", "int 9007199254740992"},
        {"1.8014398509481984e16", "int 18014398509481984"},
        {"1e23", "float 1e+23"},                             // the cell's shortest text is the number written
        {"1152921504606846976", "int 1152921504606846976"},  // 2^60, held exactly
        {"1.5e20", "int 150000000000000000000"},
    };
    std::vector<std::string> values;
    for (const auto& c : cases) values.push_back(c.text);
    // A formula's expected value: a computed number, its text the window's.
    source.expected = {"1"};
    source.expectedNumbers = {1.0 + 0x1p-52};
    const std::string path = (dir / "n.xlsx").string();
    WriteOneFieldList(source, values, path);
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(path);
    for (uint32_t r = 0; r < std::size(cases); ++r) {
        const std::string cell = "D" + std::to_string(r + 2);
        EXPECT_EQ(cells.count(cell) ? cells.at(cell) : "<empty>", cases[r].read) << cases[r].text;
    }
    EXPECT_EQ("float 1.0000000000000002", cells.count("C2") ? cells.at("C2") : "<empty>");
}

// Every text reaches a workbook that other programs open (openpyxl parses each part): the characters XML
// cannot carry go as the workbook's escapes, and the underscore of a literal escape is escaped itself, so
// that a reader that decodes escapes, as spreadsheet programs and the program's own reader do, reads the
// text as written. A byte that is no part of a UTF-8 sequence becomes U+FFFD.
TEST(NewResultsListTest, WorkbookTextsOfEveryCharacterOpenAndReadBackAsWritten) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Name_x0041_"};
    source.types = {"Str"};
    const struct {
        std::string text;
        std::string read;  // by the program's own reader; empty: the text itself
    } cases[] = {
        {"bad \xEF\xBF\xBE and \xEF\xBF\xBF end", ""},
        {"Le_x0065_ds", ""},
        {"_x0041__X0041_ _x12_ _xZZZZ_ __x0041__", ""},
        {"_x000D\x01 and _x000D\r", ""},
        {"c0 \x01\x08\x0B\x0C\x1F tab\tlf\ncr\r", ""},
        {"U+1FFFE \xF0\x9F\xBF\xBE U+FFFD \xEF\xBF\xBD \xE2\x82\xAC", ""},
        {"cut \xFF\xC3 end", "cut \xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    std::vector<std::string> values;
    for (const auto& c : cases) values.push_back(c.text);
    const std::string path = (dir / "t.xlsx").string();
    WriteOneFieldList(source, values, path);
    const qrsheet::Workbook workbook = qrsheet::ReadXlsxFile(path);
    ASSERT_EQ(1u, workbook.m_sheets.size());
    const qrsheet::Sheet& sheet = workbook.m_sheets[0];
    ASSERT_EQ(5u, sheet.GetFieldNames().size());
    EXPECT_EQ("Name_x0041_", sheet.GetFieldNames()[3]);
    ASSERT_EQ(std::size(cases), sheet.GetRecordCount());
    for (uint32_t r = 0; r < std::size(cases); ++r) {
        const std::vector<qrsheet::Cell> row = sheet.GetRecord(r);
        ASSERT_LT(3u, row.size());
        EXPECT_EQ(cases[r].read.empty() ? cases[r].text : cases[r].read, row[3].m_text) << r;
    }
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(path);
    EXPECT_EQ("str Le_x005F_x0065_ds", cells.count("D3") ? cells.at("D3") : "<empty>")
        << "openpyxl reads the escapes as they stand";
}

// `count` records of a name and an amount, each deviating; with `inexact` every third amount is a number
// whose sixteen digits do not read back.
void NamesAndAmounts(FakeNewResults& source, CQrDeviationsSummary& summary, uint32_t count, bool inexact = false) {
    source.names = {"Name", "Amount"};
    source.types = {"Str", "0.0"};
    for (uint32_t r = 1; r <= count; ++r) {
        source.records[r] = {"Name of record " + std::to_string(r),
                             inexact && r % 3 == 0 ? "0.30000000000000004" : std::to_string(r) + ".25"};
        summary.Add(Deviation(r, 100.0 - r / 100.0, 0, 0));
    }
    summary.BuildIndex();
}

// A full disk under a list, or under the temporary folder where the workbook library writes its parts
// unchecked: the list is refused with the disk-full text naming the folder that is full, the earlier file
// stays byte for byte and nothing is left beside it.
TEST(NewResultsListTest, AFullDiskKeepsTheEarlierListAndSaysSo) {
    qrtest::RegionalSettingsGuard regional;
    FakeNewResults source;
    CQrDeviationsSummary summary;
    NamesAndAmounts(source, summary, 3000);
    struct Case {
        const char* name;
        bool fullTemporaryFolder;  // else the list's own folder is full
    };
    const Case cases[] = {{"l.txt", false}, {"l.csv", false}, {"l.xlsx", false}, {"l.xlsx", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fullTemporaryFolder ? " with a full temporary folder" : ""));
        const qrtest::SmallDisk disk(512 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        qrtest::ScratchDir elsewhere;
        const std::filesystem::path folder = c.fullTemporaryFolder ? elsewhere.path() : disk.path();
        const std::string earlier = "the earlier list\n";
        { std::ofstream(folder / c.name, std::ios::binary) << earlier; }
        disk.FillUp();
        const qrtest::TmpDirScope tmp(c.fullTemporaryFolder ? disk.path() : elsewhere.path());
        QrListJob job;
        job.path = (folder / c.name).string();
        std::string error;
        EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
        EXPECT_NE(std::string::npos, error.find("Disk is full")) << error;
        const std::string named = c.fullTemporaryFolder ? disk.path().string() : job.path;
        EXPECT_NE(std::string::npos, error.find("File " + named)) << error;
        EXPECT_EQ(earlier, ReadFile(folder / c.name));
        std::vector<std::string> left = FilesIn(folder);
        left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
        EXPECT_EQ(std::vector<std::string>{c.name}, left);
        if (c.fullTemporaryFolder) {
            EXPECT_EQ(std::vector<std::string>{"filler"}, disk.Names()) << "a part left in the temporary folder";
        }
    }
}

// Every list kind onto a disk that fills up while it is written, at sizes stepped over the list's own (the
// workbook's numbers include some whose sheet is written a second time): a list that did not fit is refused
// with the disk-full text naming it and the earlier file keeps its bytes; one that fit is whole.
TEST(NewResultsListTest, ListsOnAFillingDiskAreWholeOrRefusedKeepingTheEarlierFile) {
    qrtest::RegionalSettingsGuard regional;
    FakeNewResults source;
    CQrDeviationsSummary summary;
    NamesAndAmounts(source, summary, 3000, true);
    qrtest::ScratchDir elsewhere;
    const qrtest::TmpDirScope tmp(elsewhere.path());
    for (const char* name : {"l.txt", "l.csv", "l.xlsx"}) {
        SCOPED_TRACE(name);
        QrListJob job;
        job.path = (elsewhere / name).string();
        std::string error;
        ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
        const size_t size = std::filesystem::file_size(job.path);
        size_t refused = 0, written = 0;
        // A workbook whose sheet is written again needs room for the sheet's XML and a second package too.
        const size_t most = std::string(name) == "l.xlsx" ? 12 * size + 256 * 1024 : 2 * size + 64 * 1024;
        for (size_t room = 16 * 1024; room < most; room += most / 12) {
            SCOPED_TRACE("a disk of " + std::to_string(room) + " bytes for " + std::to_string(size));
            const qrtest::SmallDisk disk(room);
            if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
            const std::string earlier = "the earlier list\n";
            { std::ofstream(disk / name, std::ios::binary) << earlier; }
            job.path = (disk / name).string();
            if (QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) {
                ++written;
                if (std::string(name) == "l.xlsx")
                    EXPECT_EQ(3000u, qrsheet::ReadXlsxFile(job.path).m_sheets.at(0).GetRecordCount());
                else
                    EXPECT_EQ(ReadFile(elsewhere / name), ReadFile(job.path));
            } else {
                ++refused;
                EXPECT_NE(std::string::npos, error.find("Disk is full")) << error;
                EXPECT_NE(std::string::npos, error.find("File " + job.path)) << error;
                EXPECT_EQ(earlier, ReadFile(job.path));
            }
            EXPECT_EQ(std::vector<std::string>{name}, disk.Names());
        }
        EXPECT_GT(refused, 0u);
        EXPECT_GT(written, 0u);
    }
}

// The temporary folder fills up while the workbook is written, at sizes stepped over what its parts need:
// a workbook that did not fit is refused with the disk-full text naming the temporary folder (the library
// has removed its parts by then, so the folder is no longer full when the package is found damaged), and
// the earlier workbook keeps its bytes; one that fit is whole.
TEST(NewResultsListTest, ATemporaryFolderFillingUpUnderTheWorkbookIsNamed) {
    qrtest::RegionalSettingsGuard regional;
    FakeNewResults source;
    CQrDeviationsSummary summary;
    NamesAndAmounts(source, summary, 2000);
    qrtest::ScratchDir dir;
    QrListJob job;
    job.path = (dir / "l.xlsx").string();
    const std::string earlier = "the earlier workbook\n";
    size_t refused = 0, written = 0;
    for (size_t room = 32 * 1024; written == 0 && room < 8 * 1024 * 1024; room += 48 * 1024) {
        SCOPED_TRACE("a temporary folder of " + std::to_string(room) + " bytes");
        const qrtest::SmallDisk disk(room);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        { std::ofstream(job.path, std::ios::binary) << earlier; }
        const qrtest::TmpDirScope tmp(disk.path());
        std::string error;
        if (QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) {
            ++written;
            EXPECT_EQ(2000u, qrsheet::ReadXlsxFile(job.path).m_sheets.at(0).GetRecordCount());
            continue;
        }
        ++refused;
        EXPECT_NE(std::string::npos, error.find("Disk is full")) << error;
        EXPECT_NE(std::string::npos, error.find("File " + disk.path().string())) << error;
        EXPECT_EQ(earlier, ReadFile(job.path));
        EXPECT_EQ(std::vector<std::string>{"l.xlsx"}, FilesIn(dir.path()));
        EXPECT_TRUE(disk.Names().empty()) << "a part left in the temporary folder";
    }
    EXPECT_GT(refused, 1u);
    EXPECT_EQ(1u, written);
}

// A long value goes into the workbook whole; one longer than a cell holds (32,767 UTF-16 units, as
// spreadsheet programs count: a letter beyond U+FFFF counts two) stops the list with a message naming its
// field and record, and leaves no file behind.
TEST(NewResultsListTest, WorkbookValuesAreWholeOrTheListStopsNamingThem) {
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Name", "Notes"};
    std::string clefs;  // 16,383 four-byte letters: 32,766 units
    for (int i = 0; i < 16383; ++i) clefs += "\xF0\x9D\x84\x9E";
    const std::string name = clefs + "\xC3\xA9";  // 32,767 units
    source.records[7] = {name, "short"};
    source.records[9] = {"Ann", clefs + "\xF0\x9F\x98\x80"};  // 16,384 letters, 32,768 units
    CQrDeviationsSummary summary;
    summary.Add(Deviation(7, 1.5, 0, 0));
    summary.Add(Deviation(9, 1.2, 0, 0));
    summary.BuildIndex();

    QrListJob job;
    job.path = (dir / "long.xlsx").string();
    job.last = 1;
    std::string error;
    ASSERT_TRUE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error)) << error;
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(job.path);
    EXPECT_EQ("str " + name, cells.count("D2") ? cells.at("D2") : "<empty>");

    job.path = (dir / "longer.xlsx").string();
    job.last = 2;
    EXPECT_FALSE(QrWriteDeviationList(source, summary, summary.GetIndex(), job, error));
    EXPECT_NE(std::string::npos, error.find("field Notes in record 9")) << error;
    EXPECT_NE(std::string::npos, error.find("32768")) << error;
    EXPECT_EQ((std::vector<std::string>{"long.xlsx"}), FilesIn(dir.path()));
}

// A text within a cell's limit whose escapes in the file pass it (each carriage return, control character,
// U+FFFE or literal escape takes 7 characters there) stops the list before it is written, naming the field,
// the record and the length as the file counts it; a text of the limit with nothing to escape is whole.
TEST(NewResultsListTest, AWorkbookTextIsWholeOrRefusedByItsLengthInTheFile) {
    qrtest::ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 500; ++i) lines += std::string(58, 'x') + "\r\n";
    std::string nonCharacters;
    for (int i = 0; i < 5000; ++i) nonCharacters += "\xEF\xBF\xBE";
    std::string escapes;
    for (int i = 0; i < 4000; ++i) escapes += "_x0041_";
    std::string controls;
    for (int i = 0; i < 4700; ++i) controls += "\x01";
    const struct {
        std::string text;
        size_t inFile;  // 0: written whole
    } cases[] = {
        {lines, 33000},
        {nonCharacters, 35000},
        {escapes, 52000},
        {controls, 32900},
        {std::string(32767, 'a'), 0},
        {std::string(4000, 'a') + std::string(4000, '\x02'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inFile);
        FakeNewResults source;
        source.names = {"Name"};
        source.types = {"Str"};
        source.records[77] = {c.text};
        CQrDeviationsSummary summary;
        summary.Add(Deviation(77, 1.5, 0, 0));
        summary.BuildIndex();
        QrListJob job;
        job.path = (dir / "n.xlsx").string();
        RecordingMessageSink sink;
        ScopedMessageSink scope(sink);
        std::string error;
        const bool written = QrWriteDeviationList(source, summary, summary.GetIndex(), job, error);
        EXPECT_TRUE(sink.Boxes().empty());
        if (c.inFile == 0) {
            ASSERT_TRUE(written) << error;
            const qrsheet::Workbook workbook = qrsheet::ReadXlsxFile(job.path);
            ASSERT_EQ(1u, workbook.m_sheets.size());
            ASSERT_EQ(1u, workbook.m_sheets[0].GetRecordCount());
            EXPECT_TRUE(workbook.m_sheets[0].GetRecord(0)[3].m_text == c.text);
            std::filesystem::remove(job.path);
        } else {
            EXPECT_FALSE(written);
            EXPECT_NE(std::string::npos, error.find("field Name in record 77")) << error;
            EXPECT_NE(std::string::npos,
                      error.find(std::to_string(c.inFile) + " characters as the workbook file"))
                << error;
            EXPECT_TRUE(FilesIn(dir.path()).empty());
        }
    }
}

TEST(OdbcExportTest, ColumnNamesAreUniqueAndCut) {
    COdbcExport exporter("/t/x", "");
    // Names are compared whole once cleaned, ignoring case: a name inside an earlier one stays as it is.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"FieldName", "FieldName"},
        {"Name", "Name"},
        {"a.b", "a.b"},
        {"ab", "ab"},
        {"a", "a"},
        {std::string(120, 'z'), std::string(99, 'z')},
        {"a", "a_1"},
        {"A", "A_2"},
        {"a_b", "a_b_1"},
        {"a_1", "a_1_1"},
        {"NAME", "NAME_1"},
    };
    exporter.SetColumnCount(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) exporter.SetColumnName(static_cast<int>(i), names[i].first);
    exporter.SetColumnName(99, "ignored");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i].second, exporter.GetColumnName(static_cast<int>(i))) << names[i].first;
    EXPECT_EQ("a_b", QrExportCleanName("a.b", kQrExportNameChars));
    EXPECT_EQ("O_Neil_x_", QrExportCleanName("O'Neil-x ", kQrExportNameChars));
    EXPECT_EQ("x-y", QrExportCleanName("x-y", kQrExportAccessNameChars));
    EXPECT_EQ(32u, std::strlen(kQrExportNameChars));
    EXPECT_EQ(32u, std::strlen(kQrExportAccessNameChars));
    // A cut never splits a character.
    EXPECT_EQ(std::string(248, 'a'), QrExportCut(std::string(248, 'a') + "\xC3\xA9" + "b", 249));

    struct Case {
        const char* product;
        QrExportColumnKind kind;
        const char* type;
    } types[] = {
        {"ACCESS", QrExportColumnKind::Date, " DATE "},
        {"Microsoft SQL Server", QrExportColumnKind::Integer, " INT   "},
        {"Oracle", QrExportColumnKind::Number, " FLOAT "},
        {"EXCEL", QrExportColumnKind::Text, " VARCHAR "},
        {"SQLite", QrExportColumnKind::Integer, " INTEGER "},
        {"PostgreSQL", QrExportColumnKind::Number, " DOUBLE PRECISION "},
        {"SQLite", QrExportColumnKind::Date, " TIMESTAMP "},
        {"SQLite", QrExportColumnKind::Text, " TEXT "},
        {"ACCESS", QrExportColumnKind::Text, " LONGTEXT "},
        {"Microsoft SQL Server", QrExportColumnKind::Text, " VARCHAR(MAX) "},
    };
    for (const Case& c : types)
        EXPECT_EQ(c.type, COdbcExport::SqlType(c.product, c.kind, "Str")) << c.product;
    EXPECT_EQ(QrExportColumnKind::Date, QrExportColumnKindOf("yy0.0"));
    EXPECT_EQ(QrExportColumnKind::Number, QrExportColumnKindOf("0.0Str"));
    EXPECT_EQ(QrExportColumnKind::Integer, QrExportColumnKindOf(""));
}

// A writer whose rows fail from the second on.
class FailingWriter : public CQrExportTableWriter {
public:
    std::string GetProductName() const override { return "SQLite"; }
    std::string GetQuote() const override { return "\""; }
    void DropTable(const std::string&) override {}
    bool BeginTable(const std::string&, const std::string&, const std::vector<std::string>&,
                    const std::vector<QrExportColumnKind>&, std::string&) override {
        return true;
    }
    bool InsertRow(const std::vector<std::string>& values, const std::vector<bool>&,
                   const std::vector<std::optional<double>>&, std::string& error) override {
        if (++rows < 2) return true;
        error = "constraint failed on " + values[0];
        return false;
    }
    bool Finish(std::string&) override { return true; }
    int rows = 0;
};

TEST(OdbcExportTest, AFailingRowAsksOkToGoOnOrCancelToStop) {
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    COdbcExport exporter("/t/x", "");
    exporter.SetTableName("QR Deviations");
    ASSERT_EQ(0, exporter.OpenWith(std::make_unique<FailingWriter>()));
    exporter.SetColumnCount(1);
    exporter.SetColumnName(0, "v");
    exporter.SetColumnType(0, "Str");
    sink.QueueAnswers({IDOK, IDCANCEL});
    exporter.SetValue(0, "1");
    EXPECT_EQ(0, exporter.WriteRow());
    exporter.SetValue(0, "2");
    EXPECT_EQ(0, exporter.WriteRow());
    exporter.SetValue(0, "3");
    EXPECT_EQ(1, exporter.WriteRow());
    ASSERT_EQ(2u, sink.Boxes().size());
    // The box names the failing row: by the caller's name for it where given.
    EXPECT_EQ("row 2: constraint failed on 2\nSQL:\nINSERT INTO  \"QR_Deviations\"  (\"v\") VALUES (?)",
              sink.Boxes()[0].text);
    EXPECT_EQ(MB_OKCANCEL, sink.Boxes()[0].type & 0xF);
    EXPECT_EQ(0u, sink.Boxes()[1].text.find("row 3: constraint failed on 3"));
    EXPECT_EQ("CREATE TABLE  \"QR_Deviations\" ( \"v\" TEXT )", exporter.GetCreateStatement());
}

// A data source "t" over a SQLite file, declared in a configuration of the test's own.
class SqliteSource {
public:
    SqliteSource() {
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        std::ofstream(dir / "odbc.ini")
            << "[t]\nDriver=SQLite3\nDatabase=" << (dir / "o.db").string() << "\n";
        setenv("ODBCSYSINI", dir.path().c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    }
    ~SqliteSource() {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    // The rows of a query, the cells joined by "|".
    std::vector<std::string> Query(const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open((dir / "o.db").c_str(), &db) != SQLITE_OK) return rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    if (i) row += '|';
                    const auto* text = sqlite3_column_text(stmt, i);
                    row += text ? reinterpret_cast<const char*>(text) : "<null>";
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }
    qrtest::ScratchDir dir;
};

TEST(OdbcExportTest, SqliteDataSourceStoresEveryValueAsData) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"))
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    SqliteSource source;
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    // An earlier table of the same name is dropped.
    {
        COdbcExport earlier("", "");
        earlier.SetTableName("QR Deviations");
        earlier.SetConnectString("DSN=t");
        ASSERT_EQ(0, earlier.Open()) << earlier.GetError();
        earlier.SetColumnCount(1);
        earlier.SetColumnName(0, "old");
        earlier.SetValue(0, "x");
        EXPECT_EQ(0, earlier.WriteRow());
        EXPECT_TRUE(earlier.Close()) << earlier.GetError();
    }
    ASSERT_EQ((std::vector<std::string>{"x"}), source.Query("SELECT old FROM QR_Deviations"));

    COdbcExport exporter("", "");
    exporter.SetTableName("QR Deviations");
    exporter.SetConnectString("DSN=t");
    ASSERT_EQ(0, exporter.Open()) << exporter.GetError();
    // "a" and "n" lie inside earlier names and stay whole; "A_b" equals "a.b" once cleaned, ignoring case.
    const char* names[] = {"a.b", "ab", "a", "born", "n", "A_b"};
    const char* types[] = {"Str", "Str", "Str", "yy", "0.0", "Str"};
    exporter.SetColumnCount(6);
    for (int i = 0; i < 6; ++i) {
        exporter.SetColumnName(i, names[i]);
        exporter.SetColumnType(i, types[i]);
    }
    const std::string hostile = "1); DROP TABLE QR_Deviations; --";
    const std::vector<std::vector<std::string>> rows = {
        {"O'Neil", std::string(300, 'x'), "", "2024-01-31", "", "s"},
        {"r1", std::string(5000, 'y') + "\xC3\xA9", "", "", "", ""},
        {"r2", "", "", "", hostile, ""},
        {"r3", "", "", "2024-02-01 10:11:12", "2.5", ""},
    };
    for (const auto& row : rows) {
        for (int i = 0; i < 6; ++i) exporter.SetValue(i, row[static_cast<size_t>(i)]);
        EXPECT_EQ(0, exporter.WriteRow());
    }
    // A text column's number (a formula's expected value) is stored in its C form, not grouped.
    exporter.SetValue(0, "r4");
    exporter.SetTextNumber(1, "30,140.26", 30140.26);
    EXPECT_EQ(0, exporter.WriteRow());
    EXPECT_TRUE(exporter.Close()) << exporter.GetError();
    EXPECT_TRUE(sink.Boxes().empty());
    EXPECT_EQ((std::vector<std::string>{"30140.26"}),
              source.Query("SELECT ab FROM QR_Deviations WHERE a_b = 'r4'"));

    EXPECT_EQ((std::vector<std::string>{"a_b|ab|a|born|n|A_b_1"}),
              source.Query("SELECT group_concat(name, '|') FROM pragma_table_info('QR_Deviations')"));
    // Dates and numbers have columns of their types; a number is stored as one, a text the column cannot
    // take as it stands.
    EXPECT_EQ((std::vector<std::string>{"TEXT|TIMESTAMP|DOUBLE PRECISION"}),
              source.Query("SELECT group_concat(type, '|') FROM pragma_table_info('QR_Deviations') "
                           "WHERE name IN ('a_b', 'born', 'n')"));
    // Long values are stored whole, whatever their length; an empty date is NULL.
    EXPECT_EQ((std::vector<std::string>{"O'Neil|300|2024-01-31 00:00:00|null", "r1|5001|NULL|null",
                                        "r2|0|NULL|text", "r3|0|2024-02-01 10:11:12|real", "r4|8|NULL|null"}),
              source.Query("SELECT a_b, length(ab), coalesce(born, 'NULL'), typeof(n) FROM QR_Deviations "
                           "ORDER BY rowid"));
    EXPECT_EQ((std::vector<std::string>{hostile}),
              source.Query("SELECT n FROM QR_Deviations WHERE a_b = 'r2'"));
    EXPECT_EQ((std::vector<std::string>{std::string(5000, 'y') + "\xC3\xA9"}),
              source.Query("SELECT ab FROM QR_Deviations WHERE a_b = 'r1'"));

    // A date that is none is NULL in a timestamp column, never another date.
    {
        COdbcExport dates("", "");
        dates.SetTableName("dates");
        dates.SetConnectString("DSN=t");
        ASSERT_EQ(0, dates.Open()) << dates.GetError();
        dates.SetColumnCount(2);
        dates.SetColumnName(0, "n");
        dates.SetColumnName(1, "hired");
        dates.SetColumnType(1, "yy");
        for (uint32_t r = 0; r < std::size(kDateCases); ++r) {
            dates.SetValue(0, std::to_string(r));
            dates.SetValue(1, kDateCases[r].text);
            EXPECT_EQ(0, dates.WriteRow());
        }
        EXPECT_TRUE(dates.Close()) << dates.GetError();
        const std::vector<std::string> stored =
            source.Query("SELECT coalesce(hired, '') FROM dates ORDER BY n");
        ASSERT_EQ(std::size(kDateCases), stored.size());
        for (uint32_t r = 0; r < std::size(kDateCases); ++r)
            EXPECT_EQ(kDateCases[r].stored, stored[r]) << kDateCases[r].text;
    }
    EXPECT_TRUE(sink.Boxes().empty());

    // An export abandoned before its end (a cancel, a failure) leaves the table as it was: the drop of the
    // earlier table and the new rows are rolled back.
    const std::vector<std::string> before = source.Query("SELECT * FROM QR_Deviations ORDER BY rowid");
    {
        COdbcExport abandoned("", "");
        abandoned.SetTableName("QR Deviations");
        abandoned.SetConnectString("DSN=t");
        ASSERT_EQ(0, abandoned.Open()) << abandoned.GetError();
        abandoned.SetColumnCount(1);
        abandoned.SetColumnName(0, "v");
        for (int i = 0; i < 2500; ++i) {
            abandoned.SetValue(0, std::to_string(i));
            EXPECT_EQ(0, abandoned.WriteRow());
        }
        abandoned.Abandon();
    }
    EXPECT_EQ(before, source.Query("SELECT * FROM QR_Deviations ORDER BY rowid"));
}

// Integer columns (record numbers, fields of whole numbers) are of the 64-bit integer type the driver's
// type table names and hold integers; a number such a column cannot hold whole stops the export with a
// message naming the field and the record, and nothing of the export is kept.
TEST(OdbcExportTest, SqliteIntegerColumnsHoldWholeNumbersOrTheExportStops) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"))
        GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    SqliteSource source;
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    // The driver by name: the data source "t" of the test before may still be in the driver manager's
    // cache with that test's file.
    const std::string connect = "DRIVER={SQLite3};Database=" + (source.dir / "o.db").string();
    const auto begin = [&connect](COdbcExport& exporter) {
        exporter.SetTableName("QR Deviations");
        exporter.SetConnectString(connect);
        ASSERT_EQ(0, exporter.Open()) << exporter.GetError();
        const char* names[] = {"RecordNum", "Grade", "Salary"};
        const char* types[] = {"", "", "0.0"};
        exporter.SetColumnCount(3);
        for (int i = 0; i < 3; ++i) {
            exporter.SetColumnName(i, names[i]);
            exporter.SetColumnType(i, types[i]);
        }
    };
    const auto write = [](COdbcExport& exporter, const std::vector<std::string>& row) {
        exporter.SetRowName("record " + row[0]);
        for (int i = 0; i < 3; ++i) exporter.SetValue(i, row[static_cast<size_t>(i)]);
        return exporter.WriteRow();
    };
    {
        COdbcExport exporter("", "");
        begin(exporter);
        // Past 2^32 and 2^53 an integer stays exact; "3.0" is the integer 3.
        for (const auto& row : std::vector<std::vector<std::string>>{
                 {"7", "3.0", "1.5"}, {"4294967296", "-12", ""}, {"9", "9007199254740993", "2"}})
            EXPECT_EQ(0, write(exporter, row));
        EXPECT_TRUE(exporter.Close()) << exporter.GetError();
    }
    EXPECT_TRUE(sink.Boxes().empty());
    EXPECT_EQ((std::vector<std::string>{"bigint|bigint|DOUBLE PRECISION"}),
              source.Query("SELECT group_concat(type, '|') FROM pragma_table_info('QR_Deviations')"));
    EXPECT_EQ((std::vector<std::string>{"7|integer|3|integer|1.5", "4294967296|integer|-12|integer|<null>",
                                        "9|integer|9007199254740993|integer|2.0"}),
              source.Query("SELECT RecordNum, typeof(RecordNum), Grade, typeof(Grade), Salary FROM "
                           "QR_Deviations ORDER BY rowid"));

    const std::vector<std::string> before = source.Query("SELECT * FROM QR_Deviations ORDER BY rowid");
    const struct {
        const char* grade;
        const char* shown;
    } refused[] = {{"2.5", "2.5"}, {"9223372036854775808", "9223372036854775808"}, {"1e300", "1e300"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.grade);
        COdbcExport exporter("", "");
        begin(exporter);
        EXPECT_EQ(0, write(exporter, {"1", "4", "4.5"}));
        EXPECT_EQ(1, write(exporter, {"12", c.grade, "4.5"}));
        EXPECT_EQ(0u, exporter.GetError().find(std::string("The value ") + c.shown +
                                               " of the field Grade in record 12 does not fit"))
            << exporter.GetError();
        exporter.Abandon();
        EXPECT_EQ(before, source.Query("SELECT * FROM QR_Deviations ORDER BY rowid"));
    }
    EXPECT_TRUE(sink.Boxes().empty());
}

// A writer of a product that cannot roll back the creation of tables, logging what it is asked.
class NoTableRollbackWriter : public CQrExportTableWriter {
public:
    explicit NoTableRollbackWriter(std::vector<std::string>& log) : m_log(log) {}
    std::string GetProductName() const override { return "Other"; }
    std::string GetQuote() const override { return "\""; }
    void DropTable(const std::string& statement) override { m_log.push_back(statement); }
    bool BeginTable(const std::string& create, const std::string&, const std::vector<std::string>&,
                    const std::vector<QrExportColumnKind>&, std::string&) override {
        m_log.push_back(create);
        return true;
    }
    bool InsertRow(const std::vector<std::string>& values, const std::vector<bool>&,
                   const std::vector<std::optional<double>>&, std::string&) override {
        m_log.push_back("row " + values[0]);
        return true;
    }
    bool Finish(std::string&) override {
        m_log.push_back("commit");
        return true;
    }
    bool RollsBackTables() const override { return false; }
    bool Execute(const std::string& statement, std::string&) override {
        m_log.push_back(statement);
        return true;
    }
    void Rollback() override { m_log.push_back("rollback"); }

private:
    std::vector<std::string>& m_log;
};

// An export abandoned before its end (a cancel, a failure) leaves the data source as it was: a product
// that cannot roll back the creation of tables has its table written under a working name that takes the
// table's place only when the export is complete (SqliteDataSourceStoresEveryValueAsData rolls back).
TEST(OdbcExportTest, AnAbandonedExportOfAProductWithoutTableRollbackKeepsTheEarlierTable) {
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    const auto fill = [](COdbcExport& exporter, const std::vector<std::string>& rows) {
        exporter.SetColumnCount(1);
        exporter.SetColumnName(0, "v");
        exporter.SetColumnType(0, "Str");
        for (const std::string& row : rows) {
            exporter.SetValue(0, row);
            EXPECT_EQ(0, exporter.WriteRow());
        }
    };
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "abandoned");
        std::vector<std::string> log;
        {
            COdbcExport exporter("", "");
            exporter.SetTableName("QR Deviations");
            ASSERT_EQ(0, exporter.OpenWith(std::make_unique<NoTableRollbackWriter>(log)));
            fill(exporter, {"1", "2"});
            if (complete) {
                EXPECT_TRUE(exporter.Close());
            }
        }
        std::vector<std::string> expected = {"DROP TABLE \"QR_Deviations_new\"",
                                             "CREATE TABLE  \"QR_Deviations_new\" ( \"v\" TEXT )", "row 1",
                                             "row 2"};
        if (complete) {
            expected.insert(expected.end(), {"commit", "DROP TABLE \"QR_Deviations\"",
                                             "ALTER TABLE \"QR_Deviations_new\" RENAME TO \"QR_Deviations\""});
        } else {
            expected.insert(expected.end(), {"rollback", "DROP TABLE \"QR_Deviations_new\""});
        }
        EXPECT_EQ(expected, log);
    }
}

// The spelling list's workbook takes the same cells: a computed number whole, a whole number past 2^53 as
// its text, a date that is none as its text.
TEST(NewResultsListTest, SpellingWorkbookListKeepsNumbersAndDatesAsWritten) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Name", "Amount", "Hired"};
    source.types = {"Str", "0.0", "yy"};
    source.records[2] = {"Ann", "1.0000000000000002", "2021-02-30"};
    source.records[5] = {"Bob", "9.007199254740993e15", "2021-02-28"};
    source.records[8] = {"Cy", "100000000000000.03", "2021-04-31"};
    CSimilarQualValuesSummary summary;
    summary.AddFieldGroups(1, qrtest::SpellingGroups(), {0, 100, 100});
    QrListJob job;
    job.path = (dir / "s.xlsx").string();
    job.last = summary.GetSize();
    std::string error;
    ASSERT_TRUE(QrWriteSpellingList(source, summary, job, error)) << error;
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(job.path);
    const std::pair<const char*, const char*> expected[] = {
        {"E2", "float 1.0000000000000002"}, {"F2", "str 2021-02-30"},
        {"E3", "str 9.007199254740993e15"}, {"F3", "datetime 2021-02-28 00:00:00 [yyyy-mm-dd]"},
        {"E4", "float 100000000000000.03"}, {"F4", "str 2021-04-31"},
    };
    for (const auto& [cell, read] : expected)
        EXPECT_EQ(cells.count(cell) ? cells.at(cell) : "<empty>", read) << cell;
}

// A date that is none (a day past its month's end, a text after it, another form) is written as the text
// it is in a workbook and as NULL in a data source's timestamp column, never as another date; an empty one
// is NULL there too (see the data-source test). Real dates stay dates in both.
TEST(NewResultsListTest, AnUnreadDateIsItsTextOrNullNeverAnotherDate) {
    qrtest::RegionalSettingsGuard regional;
    qrtest::ScratchDir dir;
    FakeNewResults source;
    source.names = {"Hired"};
    source.types = {"yy"};
    const auto& cases = kDateCases;
    std::vector<std::string> values;
    for (const auto& c : cases) values.push_back(c.text);
    const std::string path = (dir / "d.xlsx").string();
    WriteOneFieldList(source, values, path);

    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(path);
    for (uint32_t r = 0; r < std::size(cases); ++r) {
        const std::string cell = "D" + std::to_string(r + 2);
        EXPECT_EQ(cells.count(cell) ? cells.at(cell) : "<empty>", cases[r].read) << cases[r].text;
    }
}

}  // namespace
