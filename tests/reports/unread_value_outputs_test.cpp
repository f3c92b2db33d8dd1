// A value a number field cannot read ("3x9" a Y) in every output of a document's deviations: the results
// database (read back with SQLite), the deviation lists (a comma list, a workbook read back by openpyxl) and
// the printed deviations. Each shows the value once, with the text the source holds and the reason, first
// of all deviations; the missing-value marker "NA" of the same field is listed nowhere.

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "document/shown_results.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/input_result.h"
#include "input/reading_notes.h"
#include "input/text_guess.h"
#include "input/text_new_definition.h"
#include "output/output_services.h"
#include "output/print_rtffile.h"
#include "output/printtofile.h"
#include "reports/new_results_lists.h"
#include "reports/new_results_print.h"
#include "reports/reading_notes_source.h"
#include "reports/report_issuing.h"
#include "tests/document/doc_test_support.h"
#include "tests/support/built_files.h"
#include "tests/support/hospital_table.h"
#include "tests/support/openpyxl_check.h"
#include "tests/support/test_support.h"

namespace qrtest {
namespace {

constexpr uint32_t kTypoRecord = 10;
constexpr uint32_t kMarkerRecord = 20;
const char* const kTypo = "3x9";

// The results table with one Y that is no number and one Y given as the marker "NA".
std::string TypoTableText() {
    std::istringstream in(ResultsTableText());
    std::ostringstream out;
    std::string line;
    for (uint32_t n = 0; std::getline(in, line); ++n) {
        if (n == kTypoRecord || n == kMarkerRecord) {
            // A, B, X, then Y.
            size_t y = 0;
            for (int c = 0; c < 3; ++c) y = line.find(',', y) + 1;
            line.replace(y, line.find(',', y) - y, n == kTypoRecord ? kTypo : "NA");
        }
        out << line << '\n';
    }
    return out.str();
}

// The columns detected as the driver and the definition dialog detect them on a new file (a column of
// numbers with a stray text is read as numbers).
class DetectingUi : public CHeadlessTextReaderUi {
public:
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        CHeadlessTextReaderUi::EditDefinition(settings, path);
        return QrDetectNewDefinition(settings, path, QrGuessTextLayout(path, false), this).outcome ==
               CNewDefinitionDetection::kDetected;
    }
};

// The reading's notes collected as the application's document collects them, or the notes given.
class NotingServices : public CQrDocServices {
public:
    QrReadingNotes CollectReadingNotes(CQrDoc& doc) override {
        return given ? *given : QrCollectReadingNotes(doc.GetContext());
    }
    std::optional<QrReadingNotes> given;
};

class UnreadValueOutputs : public DocFixture {
protected:
    // A document over the table, its columns detected, run with the reading's notes collected.
    void Analyse(const std::string& table) {
        m_doc = NewDoc();
        m_doc->SetServices(&m_notes);
        {
            ScopedTextReaderUi detecting(services, m_detecting);
            ASSERT_TRUE(BindTable(*m_doc, table));
        }
        ASSERT_EQ(m_doc->Calculate(), 1);
        m_reason = QrEmptiedReasonText(QrEmptiedReason::NoNumber);
        m_issuer = std::make_unique<CQrReportIssuer>(*m_doc);
        m_issuer->SetOutputClientFactory(QrTabrixOutputClientFactory(BuiltFile("tabrix")));
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Analyse(TypoTableText()));
        CQr2InputResult& context = m_doc->GetContext();
        for (int f = 0; f < context.GetFieldCount(); ++f)
            if (context.GetFieldAt(f)->GetName() == "Y") m_y = f;
        ASSERT_GE(m_y, 0);
        ASSERT_EQ(context.GetFieldAt(m_y)->GetKind(), QrKindNumeric) << "Y is read as numbers";
        // The typo leads the deviations, the only value not read ("NA" marks a missing value).
        const CQrDeviationsSummary& summary = Summary();
        ASSERT_GT(summary.GetShownCount(), 1);
        ASSERT_EQ(summary.GetUnreadValues().size(), 1u);
        ASSERT_TRUE(summary.GetAtIndex(0).IsUnread());
        ASSERT_EQ(summary.GetAtIndex(0).recordNumber, kTypoRecord);
    }

    CQrDeviationsSummary& Summary() { return m_doc->GetResults()->GetDeviationsSummary(); }

    // The comma list of the shown deviations, as the print box writes it.
    void WriteCommaList(std::string& text) {
        CQrRunNewResultsSource source(m_doc->GetResults(), m_doc->GetContext());
        const CQrDeviationsSummary& summary = Summary();
        const std::vector<int> order(summary.GetIndex().begin(),
                                     summary.GetIndex().begin() + summary.GetShownCount());
        QrListJob job;
        job.path = (scratch / "d.csv").string();
        std::string error;
        ASSERT_TRUE(QrWriteDeviationList(source, summary, order, job, error)) << error;
        text = ReadFile(job.path);
    }

    DetectingUi m_detecting;
    NotingServices m_notes;
    std::unique_ptr<CQrDoc> m_doc;
    std::unique_ptr<CQrReportIssuer> m_issuer;
    int m_y = -1;
    std::string m_reason;
};

// Every table of the deviation export: "QR Deviations" numbers the typo 1 with level 1, RuleNum 0, its
// value the text and its expected value the reason; "QR Devation Values" holds the record's values with
// Y marked "X" and its text. The marker's record has no row.
TEST_F(UnreadValueOutputs, TheResultsDatabaseHoldsTheTextAndTheReasonOnce) {
    const std::filesystem::path file = scratch / "results.sqlite";
    ASSERT_TRUE(m_issuer->ExportToAccess(QrDaoExportKind::Deviations, file.string())) << sink.Boxes().size();
    const auto first = SqliteRows(file,
                                  "SELECT d.D_ID, d.RecordNum, d.RuleNum, d.Level, v.FV_Value, e.FV_Value "
                                  "FROM [QR Deviations] d JOIN [QR Field Values] v ON v.FV_ID = d.FV_ID "
                                  "JOIN [QR Field Values] e ON e.FV_ID = d.FV_ID_Expected "
                                  "WHERE d.D_ID = (SELECT min(D_ID) FROM [QR Deviations])");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (std::vector<std::string>{"1", std::to_string(kTypoRecord), "0", "1.0", kTypo,
                                                  "<" + m_reason + ">"}));
    const auto inLine = SqliteRows(file,
                                   "SELECT RecordNum, FieldName, Value, ExpectedValue, Level "
                                   "FROM [QR Deviations (one field in line)] WHERE Status = 'X' AND "
                                   "FieldName = 'Y' AND (Value = '3x9' OR RecordNum = 20)");
    ASSERT_EQ(inLine.size(), 1u) << "the typo once, the marker's record never";
    EXPECT_EQ(inLine[0], (std::vector<std::string>{std::to_string(kTypoRecord), "Y", kTypo,
                                                   "<" + m_reason + ">", "1.0"}));
    EXPECT_EQ(SqliteRows(file, "SELECT count(*) FROM [QR Devation Values] WHERE D_ID = 1")[0][0],
              std::to_string(m_doc->GetContext().GetFieldCount()));
    EXPECT_EQ(SqliteRows(file, "SELECT count(*) FROM [QR Devation Values] WHERE DV_Value = 'NA'")[0][0], "0");
}

// The comma list, a table of an SQLite data source and the workbook list: the typo's row comes first, the
// Y's column holds its text and ExpectedValue the reason; no row names the marker's record for Y.
TEST_F(UnreadValueOutputs, TheDeviationListsHoldTheTextAndTheReasonOnce) {
    CQrRunNewResultsSource source(m_doc->GetResults(), m_doc->GetContext());
    const CQrDeviationsSummary& summary = Summary();
    const std::vector<int> order(summary.GetIndex().begin(),
                                 summary.GetIndex().begin() + summary.GetShownCount());
    QrListJob job;
    job.path = (scratch / "d.csv").string();
    std::string error;
    ASSERT_TRUE(QrWriteDeviationList(source, summary, order, job, error)) << error;
    std::istringstream lines(ReadFile(job.path));
    std::string header, line;
    std::getline(lines, header);
    ASSERT_TRUE(std::getline(lines, line));
    // RecordNum, FieldName, ExpectedValue, then A, B, X, Y, City, Age and the level.
    EXPECT_EQ(line.substr(0, line.find(",\"a")),
              "\"" + std::to_string(kTypoRecord) + "\",\"Y\",\"<" + m_reason + ">\"");
    EXPECT_NE(line.find(std::string(",\"10\",\"") + kTypo + "\",\"Rome\","), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.rfind(',')), ",\"1.000\"\r") << line;
    int typos = 1;
    while (std::getline(lines, line)) {
        typos += line.find(kTypo) != std::string::npos;
        EXPECT_NE(line.rfind("\"" + std::to_string(kMarkerRecord) + "\",\"Y\"", 0), 0u) << line;
    }
    EXPECT_EQ(typos, 1);

    // A table of a data source: Y's number column cannot hold the text, ExpectedValue names it.
    if (std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")) {
        const std::filesystem::path base = scratch / "lists.sqlite";
        job.path = (scratch / "d.mdb").string();
        job.connect = "DRIVER={SQLite3};Database=" + base.string();
        ASSERT_TRUE(QrWriteDeviationList(source, summary, order, job, error)) << error;
        const auto rows =
            SqliteRows(base,
                       "SELECT RecordNum, FieldName, ExpectedValue, typeof(Y) FROM QR_Deviations "
                       "WHERE ExpectedValue LIKE '%3x9%' OR (FieldName = 'Y' AND RecordNum = 20)");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(kTypoRecord), "Y",
                                                     "<" + m_reason + ": " + kTypo + ">", "null"}));
        job.connect.clear();
    }

    job.path = (scratch / "d.xlsx").string();
    ASSERT_TRUE(QrWriteDeviationList(source, summary, order, job, error)) << error;
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = WorkbookCellsByOpenpyxl(job.path);
    const std::string yColumn(1, static_cast<char>('D' + m_y));
    EXPECT_EQ(cells.at(yColumn + "1"), "str Y");
    EXPECT_EQ(cells.at("A2"), "int " + std::to_string(kTypoRecord));
    EXPECT_EQ(cells.at("B2"), "str Y");
    EXPECT_EQ(cells.at("C2"), "str <" + m_reason + ">");
    EXPECT_EQ(cells.at(yColumn + "2"), std::string("str ") + kTypo);
    size_t held = 0;
    for (const auto& [cell, value] : cells) held += value == std::string("str ") + kTypo;
    EXPECT_EQ(held, 1u);
}

// The printed deviations: the typo's page is the first, its record table marks Y "X" with its text,
// and the page says the reason whether the rules are printed or not.
TEST_F(UnreadValueOutputs, ThePrintedDeviationsShowTheTextAndTheReason) {
    CQrRunNewResultsSource source(m_doc->GetResults(), m_doc->GetContext());
    const CQrDeviationsSummary& summary = Summary();
    for (const bool rules : {true, false}) {
        SCOPED_TRACE(rules ? "with rules" : "without rules");
        QrNewResultsPrintJob job;
        job.end = 2;
        job.printRules = rules;
        CQrPrintToString target(&m_issuer->PrintContext());
        ASSERT_EQ(1, QrPrintDeviations(target, source, summary, summary.GetIndex(), job, nullptr));
        const std::string text = target.GetText();
        const size_t second = text.find("Deviation #2");
        ASSERT_NE(second, std::string::npos) << text;
        const std::string page = text.substr(0, second);
        EXPECT_NE(page.find("Record No.   " + std::to_string(kTypoRecord)), std::string::npos) << page;
        EXPECT_NE(page.find(std::string("X\tY\t") + kTypo + "\r\n"), std::string::npos) << page;
        EXPECT_NE(
            page.find("Record " + std::to_string(kTypoRecord) + ": Y = \"" + kTypo + "\" (" + m_reason + ")"),
            std::string::npos)
            << page;
        EXPECT_EQ(text.find(kTypo, second), std::string::npos) << "listed once";
    }
}

// The run report as a rich-text file: the typo's line sets the field's name in bold. (A rich-text target
// writes a style code when it is asked for one, so the line must ask at its place.)
TEST_F(UnreadValueOutputs, TheRunReportAsRichTextSetsTheFieldOfTheValueInBold) {
    class NoPanes : public CQrRichTextDocument {
    public:
        CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
    } panes;
    const std::string path = (scratch / "report.rtf").string();
    {
        CQrPrintToRulesRTFFile file(&m_issuer->PrintContext(), &panes, path);
        ASSERT_EQ(file.BeginOutput(), 1);
        QrPrintWholeReport(*m_doc, file);
        file.Flush();
        file.EndOutput();
    }
    const std::string rtf = ReadFile(path);
    const std::string line = "Record " + std::to_string(kTypoRecord) + ": ";
    const size_t at = rtf.find(line);
    ASSERT_NE(at, std::string::npos) << rtf;
    const size_t end = rtf.find(kTypo, at);
    ASSERT_NE(end, std::string::npos) << rtf.substr(at);
    const std::string head = rtf.substr(at, end - at);
    EXPECT_EQ(head.rfind(line + "\\b ", 0), 0u) << head;
    EXPECT_NE(head.find("Y"), std::string::npos) << head;
}

// The hospital table's typos of three code columns: the results database and the comma list hold each once,
// first of all deviations, with its text and reason; no "NA" is listed.
class HospitalOutputs : public UnreadValueOutputs {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Analyse(m_table.csv)); }
    HospitalTable m_table = MakeHospitalTable();
};

TEST_F(HospitalOutputs, EveryTypoIsListedOnceFirstWithItsTextAndReason) {
    std::set<std::tuple<std::string, std::string, std::string>> typos;
    for (const HospitalTable::Typo& typo : m_table.typos)
        typos.emplace(std::to_string(typo.record), typo.field, typo.text);
    ASSERT_GT(typos.size(), 80u);

    const std::filesystem::path file = scratch / "results.sqlite";
    ASSERT_TRUE(m_issuer->ExportToAccess(QrDaoExportKind::Deviations, file.string()));
    std::set<std::tuple<std::string, std::string, std::string>> inDatabase;
    for (const auto& row :
         SqliteRows(file,
                    "SELECT RecordNum, FieldName, Value, ExpectedValue, Level, DeviationNum FROM "
                    "[QR Deviations (one field in line)] WHERE Status = 'X' AND ExpectedValue "
                    "LIKE '<%>' ORDER BY DeviationNum")) {
        EXPECT_TRUE(inDatabase.emplace(row[0], row[1], row[2]).second) << row[0] << " " << row[1] << " twice";
        EXPECT_EQ(row[3], "<" + m_reason + ">");
        EXPECT_EQ(row[4], "1.0");
        EXPECT_LE(std::stoul(row[5]), typos.size()) << "a typo after a graded deviation";
    }
    EXPECT_EQ(inDatabase, typos);
    EXPECT_EQ(SqliteRows(file, "SELECT count(*) FROM [QR Devation Values] WHERE DV_Value = 'NA'")[0][0], "0");

    std::string list;
    ASSERT_NO_FATAL_FAILURE(WriteCommaList(list));
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    size_t listed = 0;
    for (size_t n = 0; std::getline(lines, line); ++n) {
        const bool typo = line.find("\"<" + m_reason + ">\"") != std::string::npos;
        EXPECT_EQ(typo, n < typos.size()) << line;
        listed += typo;
        EXPECT_EQ(line.find(",\"NA\","), std::string::npos) << line;
    }
    EXPECT_EQ(listed, typos.size());
}


// Two columns of one name: each value that could not be read stays with the column it stands in.
class SharedNameOutputs : public UnreadValueOutputs {
protected:
    void SetUp() override {
        std::string text = "g,Y,Y\n";
        for (int i = 1; i <= 60; ++i) {
            const int y = 10 + i % 9;
            text += std::string(i % 2 ? "p" : "q") + "," + (i == 30 ? std::string("5q") : std::to_string(y)) +
                    "," + (i == 10 ? std::string("3x9") : std::to_string(2 * y + 1)) + "\n";
        }
        ASSERT_NO_FATAL_FAILURE(Analyse(text));
    }
};

TEST_F(SharedNameOutputs, EachUnreadValueStaysInItsOwnColumn) {
    CQr2InputResult& context = m_doc->GetContext();
    ASSERT_EQ(context.GetFieldCount(), 3);
    ASSERT_EQ(context.GetFieldAt(1)->GetName(), context.GetFieldAt(2)->GetName());
    ASSERT_EQ(context.GetFieldAt(2)->GetKind(), QrKindNumeric);
    std::set<std::pair<uint32_t, uint16_t>> listed;
    for (const CQrUnreadValue& value : Summary().GetUnreadValues()) listed.emplace(value.recordNumber, value.field);
    EXPECT_EQ(listed, (std::set<std::pair<uint32_t, uint16_t>>{{10, 2}, {30, 1}}));
}

// Notes as a reader may hand them over: out of record order, a record field named twice (by its place,
// then by its name alone), a marker of a missing value, a field the table lacks and a record past its end.
class GivenNotesOutputs : public UnreadValueOutputs {
protected:
    void SetUp() override {
        std::string text = "g,y\n";
        for (int i = 1; i <= 60; ++i)
            text += std::string(i % 2 ? "p" : "q") + "," + std::to_string(10 + i % 9) + "\n";
        constexpr uint32_t kByName = QrEmptiedValue::kUnknownPosition;
        m_notes.given.emplace();
        m_notes.given->emptied = {{30, "y", "5q", QrEmptiedReason::NoNumber, 1},
                                  {12, "y", "3x", QrEmptiedReason::NoNumber, 1},
                                  {30, "y", "5q again", QrEmptiedReason::NoNumber, kByName},
                                  {14, "y", " NA ", QrEmptiedReason::NoNumber, 1},
                                  {15, "z", "1x", QrEmptiedReason::NoNumber, kByName},
                                  {61, "y", "9x", QrEmptiedReason::NoNumber, 1},
                                  {7, "y", "(an error value)", QrEmptiedReason::ErrorValue, kByName}};
        ASSERT_NO_FATAL_FAILURE(Analyse(text));
    }
};

TEST_F(GivenNotesOutputs, TheRunListsEachRecordFieldOnceAtItsFirstValueInTheNotesOrder) {
    ASSERT_EQ(m_doc->GetContext().GetFieldAt(1)->GetKind(), QrKindNumeric);
    std::vector<std::tuple<uint32_t, uint16_t, QrEmptiedReason, std::string>> listed;
    for (const CQrUnreadValue& value : Summary().GetUnreadValues())
        listed.emplace_back(value.recordNumber, value.field, value.reason, std::string(value.text));
    EXPECT_EQ(listed, (std::vector<std::tuple<uint32_t, uint16_t, QrEmptiedReason, std::string>>{
                          {30, 1, QrEmptiedReason::NoNumber, "5q"},
                          {12, 1, QrEmptiedReason::NoNumber, "3x"},
                          {7, 1, QrEmptiedReason::ErrorValue, "(an error value)"}}));
}

}  // namespace
}  // namespace qrtest
