// Issuing reports: the order of the steps after a run over the "Print Rule Report to" flag and the output
// target kinds, the reduce request, and the text-file and RTF-file targets on a real run.
#include "reports/report_issuing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/message_sink.h"
#include "common/richtext_rtf.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/input_result.h"
#include "laws/similarity_law.h"
#include "output/printprogress.h"
#include "output/printtofile.h"
#include "tests/output/print_fakes.h"
#include "tests/document/doc_test_support.h"

namespace {

using qrtest::DocFixture;

const std::string kNotCompleted = "The printing was not completed.";

// Records the steps; the window steps answer as set.
class RecordingIssuer : public CQrReportIssuer {
public:
    using CQrReportIssuer::CQrReportIssuer;

    int ShowRuleReport() override {
        calls.push_back("rules");
        if (throwReduceIn == "rules") throw CQrReduceRulesException();
        return 1;
    }
    QrOverviewStep IssueOverview() override {
        calls.push_back("overview");
        return overview;
    }
    int ShowSpellingReport() override { return Step("spelling"); }
    int ShowOutstandingRules() override { return Step("outstanding"); }
    int ShowDeviationReport() override { return Step("deviation"); }
    int PrintSelectedSetToView() override { return Step("selected"); }
    int PrintResultsToPrinter() override { return Step("printer"); }
    int PrintResultsToTextFile(const std::string& name) override { return Step("text " + name); }
    int WriteIndexToRTF(const std::string& name) override { return Step("rtf " + name); }
    int ExportResultsToDatabase(int kind) override { return Step("database " + std::to_string(kind)); }
    bool ShowRuleDeletionSheet() override {
        calls.push_back("sheet");
        return sheetOk;
    }

    int Step(const std::string& name) {
        calls.push_back(name);
        if (throwReduceIn == name) throw CQrReduceRulesException();
        return name == failing ? 0 : 1;
    }

    std::vector<std::string> calls;
    QrOverviewStep overview = QrOverviewStep::Skipped;
    std::string failing;
    std::string throwReduceIn;
    bool sheetOk = false;
};

using Issuing = DocFixture;

TEST_F(Issuing, StepsFollowTheFlagAndTheTargetKind) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetOutputFile("out.txt");
    context.SetSecondOutputFile("out.rtf");
    const std::vector<std::string> windows{"spelling", "outstanding", "deviation", "selected"};
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), windows.begin(), windows.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        int flag;
        int kind;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 0, with({"rules", "overview"}, {})},
        {1, 2, with({"rules", "overview"}, {"text out.txt"})},
        {1, 3, with({"rules", "overview"}, {"rtf out.rtf"})},
        {1, 1, with({"rules", "overview"}, {"printer"})},
        {1, 5, with({"rules", "overview"}, {"database 5"})},
        {0, 2, with({}, {})},
        {0, 3, with({}, {})},
    };
    for (const Case& c : cases) {
        context.SetPrintRuleReport(c.flag);
        context.SetOutputTarget(c.kind);
        RecordingIssuer issuer(*doc);
        EXPECT_EQ(issuer.IssueReportsToTargets(true), 1);
        EXPECT_EQ(issuer.calls, c.expected) << "flag " << c.flag << " kind " << c.kind;
    }
    // Without the run, the output target alone.
    context.SetOutputTarget(2);
    RecordingIssuer alone(*doc);
    EXPECT_EQ(alone.IssueReportsToTargets(false), 1);
    EXPECT_EQ(alone.calls, std::vector<std::string>{"text out.txt"});
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Issuing, AFailedOverviewEndsSilentlyAndAFailedWindowStepSaysSo) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetPrintRuleReport(1);
    context.SetOutputTarget(2);
    context.SetOutputFile("out.txt");

    RecordingIssuer overview(*doc);
    overview.overview = QrOverviewStep::Failed;
    EXPECT_EQ(overview.IssueReportsToTargets(true), 0);
    EXPECT_EQ(overview.calls, (std::vector<std::string>{"rules", "overview"}));
    EXPECT_TRUE(BoxTexts().empty());

    RecordingIssuer deviation(*doc);
    deviation.failing = "deviation";
    EXPECT_EQ(deviation.IssueReportsToTargets(true), 0);
    EXPECT_EQ(deviation.calls,
              (std::vector<std::string>{"rules", "overview", "spelling", "outstanding", "deviation"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNotCompleted});
}

TEST_F(Issuing, AReduceRequestOpensTheSheetWhoseOkServesTheTargetWhateverTheFlag) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetOutputTarget(2);
    context.SetOutputFile("out.txt");

    context.SetPrintRuleReport(0);
    RecordingIssuer ok(*doc);
    ok.throwReduceIn = "deviation";
    ok.sheetOk = true;
    EXPECT_EQ(ok.IssueReportsToTargets(true), 1);
    EXPECT_EQ(ok.calls,
              (std::vector<std::string>{"spelling", "outstanding", "deviation", "sheet", "text out.txt"}));
    EXPECT_TRUE(BoxTexts().empty());

    context.SetPrintRuleReport(1);
    RecordingIssuer cancel(*doc);
    cancel.throwReduceIn = "rules";
    EXPECT_EQ(cancel.IssueReportsToTargets(true), 0);
    EXPECT_EQ(cancel.calls, (std::vector<std::string>{"rules", "sheet"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNotCompleted});

    // Without any window the default sheet is the not-yet-built one: it ends as its Cancel does.
    CQrReportIssuer plain(*doc);
    EXPECT_EQ(plain.IssueReportsToTargets(true), 1) << "nothing raised a reduce request";
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The run report through a string target, with or without its field index.
std::string StringReport(CQrDoc& doc, bool index) {
    CQrDocPrintContext context(doc.GetContext());
    CQrPrintToString target(&context);
    target.BeginOutput();
    doc.GetResults()->PrintReport(target, index ? &target : nullptr);
    target.EndOutput();
    return target.GetText();
}

TEST_F(Issuing, TextFileTargetWritesTheReportWithCrLfAndStoresANewName) {
    auto doc = CalculatedDoc();
    CQr2InputResult& context = doc->GetContext();
    const std::filesystem::path path = scratch / "report.txt";
    context.SetOutputFile(path.string());
    context.SetOutputTarget(2);
    doc->SetModifiedFlag(false);
    CQrReportIssuer issuer(*doc);
    ASSERT_EQ(issuer.IssueReportsToTargets(false), 1);
    const std::string written = FileText(path);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
              std::count(written.begin(), written.end(), '\r'));
    EXPECT_NE(written.find("\r\n"), std::string::npos);
    EXPECT_FALSE(doc->IsModified()) << "the same name";
    EXPECT_NE(written.find("Rule's probability"), std::string::npos);

    const std::filesystem::path other = scratch / "other.txt";
    ASSERT_EQ(issuer.PrintResultsToTextFile(other.string()), 1);
    EXPECT_EQ(context.GetOutputFile(), other.string());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(FileText(other), written);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Issuing, RtfTargetWritesTheRunReportFollowedByItsFieldIndexInOneFile) {
    auto doc = CalculatedDoc();
    CQr2InputResult& context = doc->GetContext();
    const std::filesystem::path path = scratch / "report.rtf";
    context.SetSecondOutputFile(path.string());
    context.SetOutputTarget(3);
    context.ReportWords()[kWordFieldIndex] = 1;  // the field index
    CQrReportIssuer issuer(*doc);
    ASSERT_EQ(issuer.IssueReportsToTargets(false), 1);
    const std::string rtf = FileText(path);
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.find("{\\rtf1", 1), std::string::npos) << "one document";
    const ReportTextContent read = RtfSubsetReader::Parse(rtf);

    std::string expected = StringReport(*doc, true);
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    std::string got = read.text;
    while (!got.empty() && got.back() == '\n') got.pop_back();
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(got, expected);
    EXPECT_NE(got.find("FIELD INDEX"), std::string::npos);
    EXPECT_EQ(context.GetSecondOutputFile(), path.string());
}

// A rule broken by 15 records (every 100th of the first 1,500): in the RTF file its list of record numbers is
// one run of text with nothing but ", " between the numbers (a tab there is a tab in a word processor, which
// leaves a wide gap wherever it falls in the reader's line; the line end beside it is no break in RTF), and a
// reader (unrtf here) shows the list as one paragraph, to be broken at the reader's own width.
TEST_F(Issuing, RtfTargetWritesALongDeviationListAsOneParagraphWithoutATab) {
    std::string table = "A,B,X\n";
    for (int row = 0; row < 2000; ++row) {
        table += row >= 1500 ? "a2,b3," : row % 100 == 3 ? "a1,b2," : "a1,b1,";
        table += std::to_string(row % 7) + "\n";
    }
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, table));
    ASSERT_EQ(doc->Calculate(), 1);
    CQr2InputResult& context = doc->GetContext();
    const std::filesystem::path path = scratch / "long.rtf";
    context.SetSecondOutputFile(path.string());
    context.SetOutputTarget(3);
    CQrReportIssuer issuer(*doc);
    ASSERT_EQ(issuer.IssueReportsToTargets(false), 1);
    std::string numbers;
    for (int record = 4; record < 1500; record += 100)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(record);

    const std::string rtf = FileText(path);
    const size_t label = rtf.find("Deviations (records' serial numbers):");
    ASSERT_NE(label, std::string::npos) << rtf;
    const size_t list = rtf.find("4, 104", label);
    ASSERT_NE(list, std::string::npos) << rtf.substr(label, 300);
    EXPECT_EQ(rtf.substr(list, numbers.size()), numbers) << "the list as written";

    if (qrtest::Shell("command -v unrtf").empty()) GTEST_SKIP() << "unrtf not installed";
    const std::string read = qrtest::Shell("unrtf --text '" + path.string() + "' 2>/dev/null");
    if (read.empty()) GTEST_SKIP() << "unrtf is installed but wrote no text for an RTF file";
    const size_t first = read.find("4, 104");
    ASSERT_NE(first, std::string::npos) << read;
    const size_t start = read.rfind('\n', first) + 1;
    const std::string line = read.substr(start, read.find('\n', first) - start);
    EXPECT_NE(line.find(numbers), std::string::npos) << "all 15 numbers in one paragraph: " << line;
}

TEST_F(Issuing, PrintWithProgressLendsTheBoxOnlyWhileWritingAndACancelFails) {
    auto doc = CalculatedDoc();
    class CancellingIssuer : public CQrReportIssuer {
    public:
        using CQrReportIssuer::CQrReportIssuer;
        std::unique_ptr<CQrPrintPercentModel> MakeReportProgressBox(int32_t items, int32_t pages) override {
            auto box = std::make_unique<CQrPrintPercentModel>(items, pages, true);
            box->SetCancelled();
            return box;
        }
    };
    CancellingIssuer issuer(*doc);
    CQrPrintToString target(&issuer.PrintContext());
    EXPECT_EQ(issuer.PrintWithProgress(target, target), 0);
    EXPECT_EQ(issuer.PrintContext().GetPrintProgress(), nullptr);
}

// The deviation step over a summary of the test's own: entries of field 0 whose rule 1 expects a value far
// from the record's (record 11) or its own interval (records 10 and 12); rule 1 has 1 exception, rule 2 has 5
// (the case limit is 2).
class FarRuleSource : public CQrDeviationRuleSource {
public:
    int GetFieldCount() const override { return 1; }
    bool GetValueBounds(int, uint16_t value, double& low, double& high, double& tolerance) const override {
        low = high = value * 10.0;
        tolerance = 0.5;
        return true;
    }
    bool GetExpectedBounds(const CQrRecordSummary& entry, uint32_t rule, double& low, double& high) override {
        low = high = rule == 1 ? 0.0 : entry.value * 10.0;
        return true;
    }
    uint32_t GetRuleExceptionCount(uint32_t rule) const override { return rule == 1 ? 1 : 5; }
    uint8_t GetDeviationCaseLimit() const override { return 2; }
};

// A run whose summary has nothing a filter could act on.
class NoFilterSource : public FarRuleSource {
public:
    bool GetValueBounds(int, uint16_t, double&, double&, double&) const override { return false; }
    uint32_t GetRuleExceptionCount(uint32_t) const override { return 100; }
};

class DeviationIssuer : public CQrReportIssuer {
public:
    using CQrReportIssuer::CQrReportIssuer;
    using CQrReportIssuer::ShowDeviationReport;
    int ShowDeviationReport(const CQrRecordSummary& entry) override {
        shown.push_back(entry.recordNumber);
        return 1;
    }
    void SelectDeviationInPane(const CQrRecordSummary& entry) override {
        selected.push_back(entry.recordNumber);
    }
    std::vector<uint32_t> shown;
    std::vector<uint32_t> selected;
};

CQrRecordSummary Deviation(uint32_t record, uint16_t value, double level, uint32_t rule) {
    CQrRecordSummary e;
    e.recordNumber = record;
    e.field = 0;
    e.value = value;
    e.level = e.shownLevel = level;
    e.rules.push_back({rule, false});
    return e;
}

TEST_F(Issuing, TheDeviationStepFiltersAsTheOptionsAskOrIsSkipped) {
    auto doc = CalculatedDoc();
    CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
    CQrOptionInfo& options = doc->GetContext().RuleOptions();
    FarRuleSource source;
    NoFilterSource noFilter;
    struct Case {
        bool filterData;
        int largeDev, caseDev;
        double lowestLevel;
        std::vector<uint32_t> expected;  // the deviation shown; none when skipped
    } cases[] = {
        {false, 0, 0, 0.7, {10}},                           // no option: the highest level
        {false, 1, 0, 0.7, {}},                             // significant only without filter data: skipped
        {false, 0, 1, 0.7, {}},   {true, 1, 0, 0.7, {11}},  // the value filter keeps the far deviation
        {true, 0, 1, 0.7, {11}},  // the count filter keeps the one within the case limit
        {true, 0, 0, 0.7, {10}},  {false, 0, 0, 0.4, {10}},
    };
    for (const Case& c : cases) {
        summary.RemoveAll();
        summary.Add(Deviation(10, 1, 0.9, 2));
        summary.Add(Deviation(11, 2, 0.8, 1));
        summary.Add(Deviation(12, 3, c.lowestLevel, 2));
        summary.BuildIndex();
        summary.Prepare(c.filterData ? static_cast<CQrDeviationRuleSource*>(&source) : &noFilter);
        options.m_bLargeDev = c.largeDev;
        options.m_bCaseDev = c.caseDev;
        DeviationIssuer issuer(*doc);
        EXPECT_EQ(issuer.ShowDeviationReport(), 1);
        EXPECT_EQ(issuer.shown, c.expected) << c.filterData << c.largeDev << c.caseDev;
    }
    // Nothing shown (every level at or below 0.5): skipped, and issuing goes on.
    summary.RemoveAll();
    summary.Add(Deviation(10, 1, 0.5, 2));
    summary.Prepare(&noFilter);
    options.m_bLargeDev = options.m_bCaseDev = 0;
    DeviationIssuer none(*doc);
    EXPECT_EQ(none.ShowDeviationReport(), 1);
    EXPECT_TRUE(none.shown.empty());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Issuing, PrintDeviationToViewsWritesTheExplanationThenSelectsAndMarksTheShownDeviations) {
    auto doc = CalculatedDoc();
    CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
    summary.RemoveAll();
    summary.Add(Deviation(10, 1, 0.9, 0));
    summary.Add(Deviation(12, 3, 0.4, 0));
    summary.BuildIndex();
    DeviationIssuer issuer(*doc);
    CQrPrintToString target(&issuer.PrintContext());
    EXPECT_EQ(issuer.PrintDeviationToViews(target, summary.GetAtIndex(0)), 1);
    EXPECT_EQ(issuer.selected, std::vector<uint32_t>{10});
    EXPECT_EQ(issuer.PrintContext().GetPrintProgress(), nullptr) << "the box is taken back";

    struct Mark {
        uint32_t record;
        int field, value, mark;
    } marks[] = {{10, 0, 1, 2}, {10, 0, 0xFFFF, 2}, {10, 0, 2, 3},
                 {10, 1, 1, 3}, {12, 0, 3, 3},      {11, 0, 0xFFFF, 3}};
    for (const Mark& m : marks)
        EXPECT_EQ(QrGetDeviationMark(summary, m.record, m.field, m.value), m.mark)
            << m.record << " " << m.value;

    summary.RemoveAll();
    summary.BuildIndex();
    CQrPrintToString empty(&issuer.PrintContext());
    EXPECT_EQ(issuer.PrintDeviationToViews(empty, Deviation(10, 1, 0.9, 0)), 0) << "no shown deviation";
}

// File > Print: the dialog's choices as the settings the output target is served with, and the settings put
// back afterwards.
class PrintCommandIssuer : public CQrReportIssuer {
public:
    using CQrReportIssuer::CQrReportIssuer;

    bool AskPrintChoices(int ruleCount, QrPrintDialogValues& values) override {
        asked = true;
        offered = values;
        offeredRuleCount = ruleCount;
        if (!answer) return false;
        values = *answer;
        // The dialog's OK stores the target code (and the file name) in the context.
        Document().GetContext().SetOutputTarget(answer->targetCode);
        return true;
    }
    int PrintResultsToPrinter() override { return Serve("printer"); }
    int PrintResultsToTextFile(const std::string& name) override { return Serve("text " + name); }

    int Serve(const std::string& what) {
        const CQr2InputResult& c = Document().GetContext();
        served.push_back(what);
        const auto& w = c.ReportWords();
        settings = {w[0], w[1], w[3], w[4], w[5]};
        heading = c.GetSubheading();
        busy = Document().IsBusy();
        if (cancel) throw CQrPrintPercentDialogException();
        return 1;
    }

    std::optional<QrPrintDialogValues> answer;
    bool cancel = false;
    bool asked = false;
    QrPrintDialogValues offered;
    int offeredRuleCount = -1;
    std::vector<std::string> served;
    std::vector<int32_t> settings;  // introduction, charts, field index, first, last
    std::string heading;
    bool busy = false;
};

TEST_F(Issuing, FilePrintServesTheChoicesAndPutsTheSettingsBack) {
    auto doc = CalculatedDoc();
    CQr2InputResult& context = doc->GetContext();
    doc->GetResults()->BuildRuleIndex();
    const int rules = doc->GetResults()->GetTotalIndexedRuleCount();
    ASSERT_GT(rules, 3);
    auto setBefore = [&] {
        context.SetOutputTarget(0);
        context.SetSubheading("Before");
        context.ReportWords() = {0, 1, 0, 0, 5, 9, 0, 100};
        context.Thresholds().maxConditions = 2;
        context.SetOutputFile("old.txt");
    };

    struct Case {
        const char* name;
        int range, from, to, target;
        bool charts, cancelPrinting;
        std::vector<std::string> served;
        std::vector<int32_t> settings;
    } cases[] = {
        // All rules, target 0 chosen becomes the printer.
        {"all", 1, 1, rules, 0, true, false, {"printer"}, {0, 1, 1, 0, rules}},
        // A range: first = from - 1, last = the smaller of the rule count and "to".
        {"range", 2, 3, 100000, 1, false, false, {"printer"}, {0, 0, 1, 2, rules}},
        {"text", 2, 2, 3, 2, false, false, {"text old.txt"}, {0, 0, 1, 1, 3}},
        // Cancel in the printing box: the settings come back all the same.
        {"cancelled", 1, 1, rules, 1, true, true, {"printer"}, {0, 1, 1, 0, rules}},
    };
    // The dialog offers the charts choice last accepted while the program runs: none at first.
    QrPrintChoicesOfThisRun() = {};
    bool keptCharts = false;
    for (const Case& c : cases) {
        setBefore();
        PrintCommandIssuer issuer(*doc);
        QrPrintDialogValues answer;
        answer.range = c.range;
        answer.from = c.from;
        answer.to = c.to;
        answer.targetCode = c.target;
        answer.charts = c.charts;
        answer.introduction = false;
        answer.fieldIndex = true;
        answer.heading = "Chosen";
        issuer.answer = answer;
        issuer.cancel = c.cancelPrinting;
        issuer.PrintReports();
        EXPECT_EQ(issuer.offeredRuleCount, rules) << c.name;
        EXPECT_TRUE(issuer.offered.chartsOffered) << c.name;
        EXPECT_EQ(issuer.offered.charts, keptCharts) << c.name;
        keptCharts = c.charts;
        EXPECT_EQ(issuer.offered.heading, "Before") << c.name;
        EXPECT_EQ(issuer.served, c.served) << c.name;
        EXPECT_EQ(issuer.settings, c.settings) << c.name;
        EXPECT_EQ(issuer.heading, "Chosen") << c.name;
        EXPECT_TRUE(issuer.busy) << c.name;
        // Kind, heading and range as before, charts off; the introduction and field-index choices stay.
        EXPECT_EQ(context.GetOutputTarget(), 0) << c.name;
        EXPECT_EQ(context.GetSubheading(), "Before") << c.name;
        EXPECT_EQ(context.ReportWords()[kWordFirstRule], 5) << c.name;
        EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 9) << c.name;
        EXPECT_EQ(context.ReportWords()[kWordCharts], 0) << c.name;
        EXPECT_EQ(context.ReportWords()[kWordIntroduction], 0) << c.name;
        EXPECT_EQ(context.ReportWords()[kWordFieldIndex], 1) << c.name;
        EXPECT_FALSE(doc->IsBusy()) << c.name;
    }

    // Cancel in the dialog serves nothing and changes nothing.
    setBefore();
    PrintCommandIssuer cancelled(*doc);
    EXPECT_EQ(cancelled.PrintReports(), 0);
    EXPECT_TRUE(cancelled.asked);
    EXPECT_EQ(cancelled.offered.charts, keptCharts);
    EXPECT_EQ(QrPrintChoicesOfThisRun().charts, keptCharts);
    EXPECT_TRUE(cancelled.served.empty());
    EXPECT_EQ(context.ReportWords()[kWordCharts], 0);
    EXPECT_EQ(context.GetSubheading(), "Before");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Issuing, FilePrintWithoutResultsBeepsAndAsksNothing) {
    auto doc = NewDoc();
    PrintCommandIssuer issuer(*doc);
    issuer.answer = QrPrintDialogValues{};
    EXPECT_EQ(issuer.PrintReports(), 0);
    EXPECT_FALSE(issuer.asked);
    bool beeped = false;
    for (const RecordedMessage& m : sink.Messages()) beeped = beeped || (m.beep && m.type == MB_ICONHAND);
    EXPECT_TRUE(beeped);
}

// The spelling and filtered steps through string targets: what is written, and what the windows are told.
class WindowStepIssuer : public CQrReportIssuer {
public:
    using CQrReportIssuer::CQrReportIssuer;
    int WriteSpellingReport() override {
        CQrPrintToString target(&PrintContext());
        const int written = PrintSpellingToViews(target);
        text = target.GetText();
        return written;
    }
    CQrSimilarityLaw* CurrentSpellingFinding() override { return law; }
    void ShowCurrentSpellingEntry() override { ++entriesShown; }
    int PrintRulesToSelectedSetView(const CQrRecordSummary& entry) override {
        CQrPrintToString target(&PrintContext());
        const int written = PrintSelectedSetEntry(target, entry);
        text = target.GetText();
        return written;
    }
    void SelectSelectedSetDeviation(const CQrRecordSummary& entry) override {
        selected.push_back(entry.recordNumber);
        CQrPrintToString target(&PrintContext());
        PrintRecordFilterConditions(target);
        heading = target.GetText();
    }

    CQrSimilarityLaw* law = nullptr;
    int entriesShown = 0;
    std::string text, heading;
    std::vector<uint32_t> selected;
};

TEST_F(Issuing, TheSpellingStepWritesThePanesFindingOnlyWhenTheRunHasFindings) {
    auto doc = CalculatedDoc();
    CSimilarQualValuesSummary& findings = doc->GetResults()->GetSpellingFindings();
    findings.RemoveAll();
    WindowStepIssuer issuer(*doc);
    EXPECT_EQ(issuer.ShowSpellingReport(), 1);
    EXPECT_TRUE(issuer.text.empty()) << "no findings: no window";

    CSimilarQualValue finding;
    finding.field = 0;
    finding.valueCode = 1;
    finding.records = {17, 42};
    findings.Add(finding);
    EXPECT_EQ(issuer.ShowSpellingReport(), 0) << "no spelling pane";
    EXPECT_EQ(issuer.entriesShown, 0);

    CQrSimilarityLaw law(0, 1, {17, 42});
    issuer.law = &law;
    ASSERT_EQ(issuer.ShowSpellingReport(), 1);
    EXPECT_NE(issuer.text.find("17, 42."), std::string::npos) << issuer.text;
    EXPECT_EQ(issuer.entriesShown, 1);
    EXPECT_EQ(issuer.PrintContext().GetPrintProgress(), nullptr) << "the box is taken back";
}

TEST_F(Issuing, TheFilteredStepShowsTheFirstFilteredDeviationAboveHalfWithTheConditions) {
    auto doc = CalculatedDoc();
    doc->GetContext().DeviationFilter().fields = {0};
    doc->GetContext().DeviationFilter().operators = {0x8002};
    doc->GetContext().DeviationFilter().texts = {"a1"};
    CQrDeviationsSummary& filtered = doc->GetResults()->GetFilteredSummary();
    WindowStepIssuer issuer(*doc);
    filtered.RemoveAll();
    filtered.BuildIndex();
    EXPECT_EQ(issuer.PrintSelectedSetToView(), 1);
    EXPECT_TRUE(issuer.selected.empty()) << "nothing filtered: no window";

    // Only deviations at or below level 0.5: nothing to show, and no failure either.
    filtered.Add(Deviation(8, 1, 0.4, 0));
    filtered.BuildIndex();
    EXPECT_EQ(issuer.PrintSelectedSetToView(), 1);
    EXPECT_TRUE(issuer.selected.empty());

    filtered.RemoveAll();
    filtered.Add(Deviation(12, 1, 0.7, 0));
    filtered.Add(Deviation(10, 1, 0.9, 0));
    filtered.BuildIndex();
    ASSERT_EQ(issuer.PrintSelectedSetToView(), 1);
    EXPECT_EQ(issuer.selected, std::vector<uint32_t>{10}) << "the highest level first";
    EXPECT_FALSE(issuer.text.empty());
    const std::string field = doc->GetContext().GetFieldAt(0)->GetName();
    EXPECT_EQ(issuer.heading, "\tDeviation Records where: " + field + " is equal to a1");

    // The document's own command: the report range is reset, and without results it refuses.
    doc->GetContext().ReportWords()[kWordCharts] = 1;
    EXPECT_EQ(issuer.ShowSelectedSetRules(false), 1);
    EXPECT_EQ(issuer.ShowSelectedSetRules(true), 1);
    EXPECT_EQ(doc->GetContext().ReportWords()[kWordCharts], 0);
}

// The file targets' report file: a file a loaded document names opens the target's save dialog on that
// file; without one the dialog proposes the document's name with the target's extension; the data file, a
// document and the open document are refused, each with its reason; Cancel writes nothing and the next run
// asks again.
TEST_F(Issuing, TheReportFileIsConfirmedOrProposedAndNeverTheUsersOwnFiles) {
    const struct {
        int target;
        const char* extension;
    } targets[] = {{QrTargetText, "txt"}, {QrTargetRtf, "rtf"}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.extension);
        sink.Clear();
        auto doc = CalculatedDoc();
        const std::filesystem::path data = scratch / "sales.txt";
        const std::string dataBytes = FileText(data);
        const std::filesystem::path document = scratch / "t7.qnl";
        std::ofstream(document) << "document";
        doc->SetPathName(document.string());
        CQr2InputResult& context = doc->GetContext();
        context.SetOutputTarget(t.target);
        const std::filesystem::path named = scratch / (std::string("rules.") + t.extension);
        if (t.target == QrTargetText)
            context.SetOutputFile(named.string());
        else
            context.SetSecondOutputFile(named.string());
        context.SetOutputFileFromDocument(true);
        qrtest::RecordingPrintUi ui(services);

        // Cancel: nothing written, "not completed"; the named file stays to be confirmed.
        CQrReportIssuer issuer(*doc);
        EXPECT_EQ(issuer.IssueReportsToTargets(false), 1);
        ASSERT_EQ(ui.prompts.size(), 1u);
        EXPECT_EQ(ui.prompts[0].startPath, named.string()) << "the dialog opens on the document's file";
        EXPECT_EQ(ui.prompts[0].extension, t.extension);
        EXPECT_FALSE(std::filesystem::exists(named));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNotCompleted});

        // The second run asks on it again; confirmed, it is written.
        ui.answers = {named.string()};
        EXPECT_EQ(issuer.IssueReportsToTargets(false), 1);
        ASSERT_EQ(ui.prompts.size(), 2u);
        EXPECT_EQ(ui.prompts[1].startPath, named.string());
        EXPECT_GT(std::filesystem::file_size(named), 0u);

        // A document naming no file: the proposal, then the data, a document and the open document refused.
        if (t.target == QrTargetText)
            context.SetOutputFile("");
        else
            context.SetSecondOutputFile("");
        const std::filesystem::path chosen = scratch / (std::string("chosen.") + t.extension);
        ui.prompts.clear();
        ui.answers = {data.string(), (scratch / "other.QNL").string(), document.string(), chosen.string()};
        sink.Clear();
        EXPECT_EQ(issuer.IssueReportsToTargets(false), 1);
        ASSERT_EQ(ui.prompts.size(), 4u);
        EXPECT_EQ(ui.prompts[0].startName, (scratch / (std::string("t7.") + t.extension)).string());
        EXPECT_EQ(ui.prompts[0].startPath, "");
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_NE(boxes[0].find("is a file of the data"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[1].find("is a Quarnel document"), std::string::npos) << boxes[1];
        EXPECT_NE(boxes[2].find("is the open document"), std::string::npos) << boxes[2];
        EXPECT_GT(std::filesystem::file_size(chosen), 0u);
        EXPECT_EQ(t.target == QrTargetText ? context.GetOutputFile() : context.GetSecondOutputFile(),
                  chosen.string());
        EXPECT_EQ(FileText(data), dataBytes);
        EXPECT_EQ(FileText(document), "document");
    }
}

// A joined database source: the database file its connection names is refused as a report file, and so is
// the path its name begins with.
TEST_F(Issuing, TheDatabaseFileOfASourceIsOneOfItsFiles) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetSourceType(QrSourceOdbc);
    context.SetSourceName("/d/shop.sqlite/\r\nSELECT Orders.Id, Customers.Name\r\nFROM Orders, Customers");
    context.SetConnectString("ODBC;DRIVER={SQLite3};Database=/d/shop.db;");
    const QrReportFileRules rules = QrContextReportFileRules(context, "/d/t.qnl");
    EXPECT_NE(rules.Refusal("/d/shop.db"), "");
    EXPECT_NE(rules.Refusal("/d/shop.sqlite"), "");
    EXPECT_EQ(rules.Refusal("/d/t.sqlite"), "");
    context.SetSourceType(QrSourceOleDb);
    context.SetConnectString(
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={Microsoft Excel Driver (*.xls, *.xlsx)};DSN=;DBQ=/d/book.xlsx\"");
    EXPECT_NE(QrContextReportFileRules(context, "").Refusal("/d/book.xlsx"), "");
    // An ODBC source read through the provider layer: the database its connect string names.
    context.SetConnectString(
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};Database=/d/people.db\"");
    EXPECT_NE(QrContextReportFileRules(context, "").Refusal("/d/people.db"), "");
    EXPECT_EQ(QrContextReportFileRules(context, "").Refusal("/d/people.txt"), "");
}

// A document's target of no known kind: a run with the rule report to serve says that no target is
// chosen; a list's target (no entry on the page either) stays quiet.
TEST_F(Issuing, ARunWithAnUnknownTargetSaysNoTargetIsChosen) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetOutputTarget(QrTargetExcel2007);
    CQrReportIssuer quiet(*doc);
    EXPECT_EQ(quiet.ServeOutputTarget(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    context.SetOutputTargetUnknown(true);
    CQrReportIssuer issuer(*doc);
    EXPECT_EQ(issuer.ServeOutputTarget(), 1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("No report target is chosen"), std::string::npos) << BoxTexts()[0];
    {
        // A print command's own target is put back with the mark.
        CQrRestorePrintSettings restore(context);
        context.SetOutputTarget(QrTargetPrinter);
    }
    EXPECT_TRUE(context.IsOutputTargetUnknown());
}

}  // namespace
