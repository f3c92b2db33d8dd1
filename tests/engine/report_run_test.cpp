// The run report: header, settings and field list texts, the rule range, a failing target, the deviation
// explanation and the text of one rule.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/run_report.h"
#include "tests/engine/results_run_support.h"

namespace qrtest {
namespace {

using RunReportTest = ResultsRunFixture;

std::string Text(const std::function<void(CQrPrintInfo&)>& write, const CQr2InputResult& context) {
    ResultsPrintContext printContext(context);
    CQrPrintToString target(&printContext);
    write(target);
    return target.GetText();
}

// A plain text that takes the lines of a long list whole, its line ends "\n".
class WholeLinesTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    bool TakesWholeLines() const override { return true; }
    std::string_view WholeLineEnd() const override { return "\n"; }
    CQrPrintInfo& AppendBreak(int kind) override {
        if (kind != 1) return CQrPrintToString::AppendBreak(kind);
        AppendWords("\n");
        return *this;
    }
};

// What a target that takes whole lines is given, its line ends as the plain text's.
std::string WholeLinesText(const std::function<void(CQrPrintInfo&)>& write, const CQr2InputResult& context) {
    ResultsPrintContext printContext(context);
    WholeLinesTarget target(&printContext);
    write(target);
    std::string text;
    for (const char c : target.GetText()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

TEST_F(RunReportTest, HeaderAndSettingsHaveTheirExactTexts) {
    context.SetSourceName("/data/sales.txt");
    CQrAlgorythm run(&context);
    const std::string text = Text(
        [&](CQrPrintInfo& t) {
            run.PrintReportHeader(t);
            run.PrintSettings(t);
        },
        context);
    EXPECT_EQ(text,
              std::string("\t\tQUARNEL  REPORT\r\n\r\nGENERAL DETAILS:\r\n\r\nFile Name: /data/sales.txt\r\n"
                          "Total No. of Records:  200\r\nAll Rules\r\n"
                          "Minimum Probability of If-then Rules:   0.95\r\n"
                          "Minimum Accuracy Level of Formula Rules:   0.95\r\n"
                          "Minimum Number of Cases in a Rule:   20\r\nQuarnel Version ") +
                  QrProgramVersionText());

    // A subtitle follows the title; the rules choice names its selection; numbers keep 15 digits. The
    // thresholds printed are those the run took: a run made before the change still prints its own.
    context.SetSubheading("March");
    context.DeviationReport().rulesChoice = 2;
    context.Thresholds().probability = 0.123456789012345678;
    CQrAlgorythm later(&context);
    const auto settingsOf = [&](CQrAlgorythm& of) {
        return Text(
            [&](CQrPrintInfo& t) {
                of.PrintReportHeader(t);
                of.PrintSettings(t);
            },
            context);
    };
    const std::string other = settingsOf(later);
    EXPECT_EQ(other.substr(0, 36), "\t\tQUARNEL  REPORT\r\n\r\nMarch\r\n\r\nGENERA");
    EXPECT_NE(other.find("\r\nRules having no Deviations\r\n"), std::string::npos);
    EXPECT_NE(other.find("Rules:   0.123456789012346\r\n"), std::string::npos);
    EXPECT_NE(settingsOf(run).find("Rules:   0.95\r\n"), std::string::npos);
}

TEST_F(RunReportTest, FieldListShowsKindsAndUseFlags) {
    context.GetFieldAt(0)->SetEmptyAsValue(1);
    context.GetFieldAt(1)->SetIfUse(0);
    context.GetFieldAt(2)->SetThenUse(0);
    CQrAlgorythm run(&context);
    const std::string text = Text([&](CQrPrintInfo& t) { run.PrintFieldList(t); }, context);
    EXPECT_EQ(text,
              "\r\n\r\nLIST OF THE FIELDS:\r\n\r\nNo.\tField Name\tField Type\tIf Empty\t\"If\"\t\"Then\"\t"
              "\r\n1.\tA              \tQuality\tAnalyze\t\t\t"
              "\r\n2.\tB              \tQuality\t\tIgnore\t\t"
              "\r\n3.\tX              \tNumber\t\t\tIgnore\t"
              "\r\n4.\tY              \tNumber\t\t\t\t"
              "\r\n5.\tCity            \tQuality\t\t\t\t"
              "\r\n6.\tAge            \tNumber\t\t\t\t");
}

TEST(RunReportNames, NamesArePaddedCutAndKeptApart) {
    const std::vector<std::string> names = {"Age",
                                            "City",
                                            "Customer address line one",
                                            "Customer address line two",
                                            "Sixteen letters!",
                                            "Seventeen letters"};
    const std::vector<std::string> rows = QrFieldListNames(names);
    EXPECT_EQ(rows[0], "Age            ");
    EXPECT_EQ(rows[1], "City            ");
    EXPECT_EQ(rows[2], "Customer addres...");
    EXPECT_EQ(rows[3], "Customer addre...o");
    EXPECT_EQ(rows[4], "Sixteen letters!");
    EXPECT_EQ(rows[5], "Seventeen letters");
    // Names that agree but for their last letters keep cutting until they differ.
    const std::vector<std::string> same = QrFieldListNames(
        {"Sales figure for region 1x", "Sales figure for region 2x", "Sales figure for region 3x"});
    EXPECT_EQ(same[0], "Sales figure fo...");
    EXPECT_EQ(same[1], "Sales figure f...x");
    EXPECT_EQ(same[2], "Sales figure ...3x");
}

TEST_F(RunReportTest, FieldListOfALongListShowsItsFirst99FieldsAndTheLast) {
    std::ostringstream table;
    for (int c = 1; c <= 250; ++c) table << (c > 1 ? "," : "") << "F" << c;
    table << '\n';
    for (int r = 0; r < 4; ++r) {
        for (int c = 1; c <= 250; ++c) table << (c > 1 ? "," : "") << (r * c) % 7;
        table << '\n';
    }
    const std::string path = (m_dir / "wide.txt").string();
    std::ofstream(path) << table.str();
    CQr2InputResult wide;
    std::string error;
    ASSERT_TRUE(ReadGeneratedTable(path, wide, error)) << error;
    ASSERT_EQ(wide.GetFieldCount(), 250);
    CQrAlgorythm run(&wide);
    const std::string text = Text([&](CQrPrintInfo& t) { run.PrintFieldList(t); }, wide);
    EXPECT_NE(text.find("\r\n99.\tF99            \t"), std::string::npos);
    EXPECT_EQ(text.find("\r\n100."), std::string::npos);
    EXPECT_NE(text.find("\t\r\n...\r\n\r\n250.\tF250            \t"), std::string::npos);
}

TEST_F(RunReportTest, ReportOfTheRulesAndItsFailures) {
    auto run = Run();
    ASSERT_TRUE(run);
    const std::string all = Report(*run);
    EXPECT_NE(all.find("UNCONDITIONAL RULES"), std::string::npos);
    EXPECT_NE(all.find("FORMULA RULES:"), std::string::npos);

    // Without the introduction the rules follow the header at once.
    context.ReportWords()[kWordIntroduction] = 0;
    const std::string brief = Report(*run);
    EXPECT_EQ(brief.find("LIST OF THE FIELDS:"), std::string::npos);
    EXPECT_EQ(all.substr(all.find("UNCONDITIONAL RULES")), brief.substr(brief.find("UNCONDITIONAL RULES")));

    // A target that failed while the header was written stops before the rules.
    ResultsPrintContext printContext(context);
    CQrPrintToString failing(&printContext);
    failing.SetFailed(true);
    EXPECT_EQ(run->PrintReport(failing, nullptr), 0);
    EXPECT_EQ(run->GetState(), CQrAlgorythm::StateBuildFailed);
    EXPECT_TRUE(failing.GetTabStops().empty());
}

// The values that could not be read: by field, then by record (the values of one record in the order
// listed), each text as the report shows a text of the data (controls and direction marks as escapes), a
// long list's words and codes in the same places as a short one's. A target with style and isolate codes
// gets them around every name and text.
TEST_F(RunReportTest, UnreadValuesAreListedByFieldThenRecordWithTheirTextsShown) {
    context.GetFieldAt(1)->SetDisplayName("B\u202e");
    CQrAlgorythm run(&context);
    CQrDeviationsSummary& summary = run.GetDeviationsSummary();
    summary.AddUnread({9, 3, QrEmptiedReason::NoNumber, "3x640"});
    summary.AddUnread({12, 1, QrEmptiedReason::NoDate, "31.02."});
    summary.AddUnread({4, 3, QrEmptiedReason::NoNumber, "4\x1b[2J\u2066"});
    summary.AddUnread({9, 3, QrEmptiedReason::ErrorValue, "#N/A"});
    summary.AddUnread({2, 1, QrEmptiedReason::NoNumber, "a\\b {c} \u00e9"});
    EXPECT_EQ(Text([&](CQrPrintInfo& t) { run.PrintUnreadValues(t); }, context),
              "\r\n\r\n5 values could not be read and are listed as suspected errors:\r\n"
              "\r\nRecord 2: B\\u202E = \"a\\b {c} \u00e9\" (no number)"
              "\r\nRecord 12: B\\u202E = \"31.02.\" (no date)"
              "\r\nRecord 4: Y = \"4\\x1B[2J\\u2066\" (no number)"
              "\r\nRecord 9: Y = \"3x640\" (no number)"
              "\r\nRecord 9: Y = \"#N/A\" (an error value of the workbook)\r\n");

    class CodedTarget : public CQrPrintToString {
    public:
        using CQrPrintToString::CQrPrintToString;
        std::string BoldOn() override { return "<b>"; }
        std::string BoldOff() override { return "</b>"; }
        std::string IsolateOn() override { return "<i>"; }
        std::string IsolateOff() override { return "</i>"; }
    };
    ResultsPrintContext printContext(context);
    CodedTarget coded(&printContext);
    run.PrintUnreadValues(coded);
    const std::string text = coded.GetText();
    EXPECT_EQ(text.substr(0, text.find("\r\nRecord 12")),
              "\r\n\r\n<b>5 values could not be read and are listed as suspected errors:</b>\r\n"
              "\r\nRecord 2: <b><i>B\\u202E</i></b> = \"<i>a\\b {c} \u00e9</i>\" (no number)");
    EXPECT_NE(text.find("\r\nRecord 4: <b><i>Y</i></b> = \"<i>4\\x1B[2J\\u2066</i>\" (no number)\r\n"),
              std::string::npos)
        << text;

    // A target that takes whole lines is given the same text, whether a line is put together whole or goes
    // word by word (a text with escapes, one longer than the room for lines put together).
    summary.AddUnread({7, 3, QrEmptiedReason::NoNumber, ""});
    summary.AddUnread({8, 3, QrEmptiedReason::NoNumber, std::string(600, '7') + "x"});
    summary.AddUnread({8, 3, QrEmptiedReason::NoNumber, std::string(9000, '8') + "x"});
    summary.AddUnread({4294967295u, 1, QrEmptiedReason::NoDate, "1.1.x"});
    const auto write = [&](CQrPrintInfo& t) { run.PrintUnreadValues(t); };
    const std::string plain = Text(write, context);
    EXPECT_EQ(WholeLinesText(write, context), plain);
    EXPECT_NE(plain.find("\r\nRecord 4294967295: B\\u202E = \"1.1.x\" (no date)\r\nRecord 4: Y"),
              std::string::npos)
        << plain;
}

// A table's values come record by record, each field's in order of record: listed by field all the
// same, a record's two values of one field in the order they came.
TEST_F(RunReportTest, UnreadValuesInRecordOrderAreListedByField) {
    CQrAlgorythm run(&context);
    CQrDeviationsSummary& summary = run.GetDeviationsSummary();
    summary.AddUnread({3, 3, QrEmptiedReason::NoNumber, "c3"});
    summary.AddUnread({3, 1, QrEmptiedReason::NoDate, "a3"});
    summary.AddUnread({5, 3, QrEmptiedReason::NoNumber, "c5"});
    summary.AddUnread({5, 3, QrEmptiedReason::ErrorValue, "#REF!"});
    summary.AddUnread({7, 1, QrEmptiedReason::NoDate, "a7"});
    summary.AddUnread({7, 3, QrEmptiedReason::NoNumber, ""});
    const std::string shown = Text([&](CQrPrintInfo& t) { run.PrintUnreadValues(t); }, context);
    const std::string b = context.GetFieldAt(1)->GetName();
    EXPECT_EQ(shown,
              "\r\n\r\n6 values could not be read and are listed as suspected errors:\r\n"
              "\r\nRecord 3: " +
                  b +
                  " = \"a3\" (no date)"
                  "\r\nRecord 7: " +
                  b +
                  " = \"a7\" (no date)"
                  "\r\nRecord 3: Y = \"c3\" (no number)"
                  "\r\nRecord 5: Y = \"c5\" (no number)"
                  "\r\nRecord 5: Y = \"#REF!\" (an error value of the workbook)"
                  "\r\nRecord 7: Y = \"\" (no number)\r\n");

    // A target that takes whole lines is given the same text: a list of many lines put together, with now
    // and then a text to escape between them.
    for (uint32_t r = 10; r < 3000; ++r)
        summary.AddUnread({r, static_cast<uint16_t>(r % 2 ? 1 : 3),
                           r % 2 ? QrEmptiedReason::NoDate : QrEmptiedReason::NoNumber,
                           std::string(r % 37, 'x') + (r % 101 == 0 ? "\t" : "") + std::to_string(r)});
    const auto write = [&](CQrPrintInfo& t) { run.PrintUnreadValues(t); };
    const std::string plain = Text(write, context);
    EXPECT_EQ(WholeLinesText(write, context), plain);
    EXPECT_NE(
        plain.find("\r\nRecord 2929: " + b + " = \"" + std::string(2929 % 37, 'x') + "\\t2929\" (no date)"),
        std::string::npos);
}

TEST_F(RunReportTest, DeviationExplanationAndOneRule) {
    auto run = Run();
    ASSERT_TRUE(run);
    const CQrDeviationsSummary& summary = run->GetDeviationsSummary();
    ASSERT_GT(summary.GetSize(), 0);

    // The formula law's deviating record 8 is explained with the value the formula expects.
    const CQrRecordSummary* formulaEntry = nullptr;
    for (int i = 0; i < summary.GetSize(); ++i)
        if (summary[i].recordNumber == 8) formulaEntry = &summary[i];
    ASSERT_NE(formulaEntry, nullptr);
    const std::string explained = Text(
        [&](CQrPrintInfo& t) { EXPECT_EQ(run->PrintDeviationExplanation(t, *formulaEntry), 1); }, context);
    EXPECT_EQ(explained.substr(0, 57), "\tRules explaining how\r\n\tthe case deviates from the norm\r\n");
    EXPECT_NE(explained.find("\tExpected by Formula for record 8:  Y = 19"), std::string::npos);

    // Only hidden rules: the heading alone.
    CQrRecordSummary hidden = *formulaEntry;
    for (CQrRuleRef& rule : hidden.rules) rule.hidden = true;
    EXPECT_EQ(
        Text([&](CQrPrintInfo& t) { EXPECT_EQ(run->PrintDeviationExplanation(t, hidden), 1); }, context),
        "\tRules explaining how\r\n\tthe case deviates from the norm\r\n");

    CQrLaw* law = run->GetLaw(0);
    ASSERT_NE(law, nullptr);
    EXPECT_NE(Text([&](CQrPrintInfo& t) { EXPECT_EQ(run->PrintOneRule(t, *law), 1); }, context)
                  .find("A is a1 or a2"),
              std::string::npos);
}

}  // namespace
}  // namespace qrtest
