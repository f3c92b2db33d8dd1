/*
 * Writes a small report as RTF to files and to fake panes, then checks the result byte by byte,
 * through RtfSubsetReader, or with other programs where they are installed. The fixture gives each
 * test its own folder, print context and fake document, which the targets of that test share.
 * WriteReport feeds the same calls to whichever target it gets, so file and pane output can be
 * compared. Later tests cover file errors, and the saver that writes finished panes to one file,
 * including its cancellation.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/progress.h"
#include "common/richtext_rtf.h"
#include "output/print_richview.h"
#include "output/print_rtffile.h"
#include "tests/output/print_fakes.h"
#include "tests/support/test_support.h"

using qrtest::FakePrintContext;
using qrtest::RecordingPrintUi;

namespace {

// What a pane target's buffer holds after BeginDocument with tab stops 450 and 3510. The outer
// brace stays open because the body of the report follows.
const char kViewHeader[] =
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss\\fprq2 MS Sans Serif;}{\\f1\\ftech\\fcharset2 Symbol;}"
    "{\\f2\\fswiss\\fprq2 System;}{\\f3\\froman\\fprq2 MS Serif;}}{\\colortbl ;\\red224\\green224\\blue224;"
    "\\red200\\green0\\blue0;\\red128\\green128\\blue128;\\red0\\green100\\blue0;\\red200\\green100\\blue0;}"
    "\\ltrpar\\tx450\\tx3510 \\ltrch";

// The counterpart for a file: font 3 is the face set by RtfContext, and the header ends by
// selecting it at \fs20, which is 10 points since RTF counts in half points.
const char kFileHeader[] =
    "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss\\fprq2 MS Sans Serif;}{\\f1\\ftech\\fcharset2 Symbol;}"
    "{\\f2\\fswiss\\fprq2 System;}{\\f3\\fswiss\\fprq2 DejaVu Sans;}}{\\colortbl ;\\red192\\green192\\blue192;"
    "\\red200\\green0\\blue0;\\red128\\green128\\blue128;\\red0\\green100\\blue0;\\red200\\green100\\blue0;}"
    "\\ltrpar \\ltrch\\f3\\fs20 ";

// Pins the font face, because kFileHeader and the later font checks spell it out.
struct RtfContext : FakePrintContext {
    explicit RtfContext(std::vector<std::string> names = {}) : FakePrintContext(std::move(names)) {
        fontFace = "DejaVu Sans";
    }
};

// A rules pane that records where the rules landed.
class RulesPane : public CQrHeadlessRichTextPane {
public:
    // The base class gets the call as well, so IsRedrawOn keeps answering from real state while
    // the log shows how often the switch was thrown.
    void SetRedraw(bool on) override {
        CQrHeadlessRichTextPane::SetRedraw(on);
        redrawCalls.push_back(on);
    }
    // Keeps the pointer without following it: WriteReport passes addresses that have no rule
    // behind them.
    void AddRuleOutputInfo(const CQrObject* rule, int first, int last) override {
        rules.push_back({rule, first, last});
    }
    void ConvertOffsetsToLines() override { ++converted; }
    struct Rule {
        const CQrObject* rule;
        int first, last;
    };
    std::vector<Rule> rules;
    std::vector<bool> redrawCalls;
    int converted = 0;
};

// The document: one pane per kind, and the marked deviations.
class FakeDocument : public CQrRichTextDocument {
public:
    // A pane comes into being when first asked for. Elements of a std::map keep their address when
    // others are added, so the pointers handed out stay good while the document lives.
    CQrRichTextPane* GetReportPane(QrReportPaneKind kind) override {
        if (kind == QrReportPaneKind::Index && !hasIndex) return nullptr;
        return &panes[kind];
    }
    int GetDeviationMark(uint32_t record, int, int) override { return marked.count(record) ? 2 : 3; }
    std::map<QrReportPaneKind, RulesPane> panes;
    std::set<uint32_t> marked;
    bool hasIndex = true;
};

// The pane stays null in the tests that use this class; they look at the buffer alone and do not
// call BeginOutput.
class TestRichView : public CQrPrintToRichEditView {
public:
    using CQrPrintToRichEditView::CQrPrintToRichEditView;
    CQrRichTextPane* GetTargetView() override { return pane; }
    CQrRichTextPane* pane = nullptr;
};

// Stand-ins for the rules of a report (only their addresses are used).
const char kRules[3] = {};

// A small report: a heading, two rules with a field name in italics, one with a bold number list.
void WriteReport(CQrPrintInfo& target, const std::string& fieldName, const std::string& value) {
    // The stops must be set before BeginDocument, which writes them into a pane's header as \tx
    // codes.
    target.GetTabStops() = {450, 3510};
    target.BeginDocument();
    target.AppendText("RULES");
    // Break 1 ends a paragraph. The heading is therefore paragraph 1 and the two rules are
    // paragraphs 2 and 3, the numbers the pane test expects.
    target.AppendBreak(1);
    for (int rule = 1; rule <= 2; ++rule) {
        target.BeginItem(reinterpret_cast<const CQrObject*>(&kRules[rule]));
        target.AppendInt(rule).AppendText(") ");
        // An RTF target writes the code into its buffer itself and returns an empty string, while
        // the printer target returns a style character; passing the result to AppendText suits
        // both.
        target.AppendText(target.ItalicOn());
        // Data texts go through AppendCString, which escapes braces and backslashes, so a field
        // name cannot be taken for RTF codes.
        target.AppendCString(fieldName);
        target.AppendText(target.ItalicOff());
        target.AppendText(" is ");
        target.AppendText(target.BoldOn());
        target.AppendCString(value);
        target.AppendText(target.BoldOff());
        // Break 0 gives a tab and stays in the paragraph: with "Age" and "12" the first rule reads
        // "1) Age is 12", a tab, "12, 13".
        target.AppendBreak(0);
        target.AppendText(target.ColourOnCode());
        target.AppendText("12, 13");
        target.AppendText(target.ColourOffCode());
        target.AppendBreak(1);
        target.EndItem();
    }
    target.EndDocument();
    target.Flush();
}

using qrtest::ReadFile;

// Gives the same model that a pane holds, so a file and a pane can be compared text by text and
// run by run.
ReportText ReadRtf(const std::string& rtf) {
    ReportText text;
    text.Load(RtfSubsetReader::Parse(rtf));
    return text;
}

class PrintRtfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test runs that go on at the same time out of
        // each other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("qr_rtf_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // A small report file set in Times New Roman: its path.
    std::string WriteSerifReport() {
        // Set before the target is made, so that font 3 of the header names this face. The context
        // keeps it for the rest of the test.
        context.fontFace = "Times New Roman";
        CQrPrintToRulesRTFFile file(&context, &document, Path("serif.rtf"));
        EXPECT_EQ(file.BeginOutput(), 1);
        WriteReport(file, "Name", "Smith");
        file.EndOutput();
        return Path("serif.rtf");
    }

    std::filesystem::path dir;
    RtfContext context{std::vector<std::string>{"A", "B"}};
    FakeDocument document;
};

}  // namespace

TEST_F(PrintRtfTest, HeadersMatchByteForByte) {
    TestRichView view(&context, &document);
    view.GetTabStops() = {450, 3510};
    view.BeginDocument();
    EXPECT_EQ(view.GetBuffer(), kViewHeader);
    EXPECT_EQ(view.GetParagraph(), 1);

    TestRichView many(&context, &document);
    // With 32 stops the header carries no \tx at all, not a shortened list.
    for (uint32_t i = 1; i <= 32; ++i) many.GetTabStops().push_back(i * 100);
    many.BeginDocument();
    EXPECT_EQ(many.GetBuffer().find("\\tx"), std::string::npos);

    CQrPrintToRulesRTFFile file(&context, &document, Path("r.rtf"));
    file.BeginDocument();
    EXPECT_EQ(file.GetBuffer(), kFileHeader);
    // \plain resets the font and size as well as the style, so a file must select font 3 and its
    // size again, or the text after it would fall back to the default font 0.
    file.PlainStyle();
    EXPECT_EQ(file.GetBuffer(), std::string(kFileHeader) + "\\plain\\f3\\fs20 ");

    context.rightToLeft = true;  // panes: " \rtlch" and the flag; files keep " \ltrch"
    TestRichView rtl(&context, &document);
    rtl.BeginDocument();
    EXPECT_TRUE(rtl.IsRightToLeft());
    // Both tails are 7 characters long: this one begins with a blank, the one below ends with one.
    EXPECT_EQ(rtl.GetBuffer().substr(rtl.GetBuffer().size() - 7), " \\rtlch");
    rtl.LeftToRightCode();
    EXPECT_EQ(rtl.GetBuffer().substr(rtl.GetBuffer().size() - 7), "\\ltrch ");
    CQrPrintToRulesRTFFile rtlFile(&context, &document, Path("r.rtf"));
    rtlFile.BeginDocument();
    EXPECT_TRUE(rtlFile.IsRightToLeft());
    EXPECT_NE(rtlFile.GetBuffer().find("\\ltrpar \\ltrch\\f3\\fs20 "), std::string::npos);
}

TEST_F(PrintRtfTest, StyleCodesEscapingAndParagraphs) {
    TestRichView view(&context, &document);
    view.BeginDocument();
    const size_t header = view.GetBuffer().size();
    const auto tail = [&] { return view.GetBuffer().substr(header); };
    EXPECT_EQ(view.ItalicOn(), "");
    EXPECT_EQ(view.BoldOn(), "");
    // Italic goes off by way of \plain, which drops bold too, so the styles still on are written
    // again: here \b.
    EXPECT_EQ(view.ItalicOff(), "");
    EXPECT_EQ(tail(), "\\i \\b \\plain \\b ");
    view.PlainStyle();
    EXPECT_EQ(view.GetStyleFlags(), 0u);

    TestRichView codes(&context, &document);
    codes.BeginDocument();
    const size_t start = codes.GetBuffer().size();
    // A line break inside a data text becomes one \par but leaves the paragraph count at 1;
    // AppendBreak(1) below does raise it.
    codes.AppendCString("a{b}\\c\r\nd");
    EXPECT_EQ(codes.GetBuffer().substr(start), "a\\{b\\}\\\\c\\par d");
    EXPECT_EQ(codes.GetParagraph(), 1);
    codes.AppendBreak(1);
    EXPECT_EQ(codes.GetParagraph(), 2);
    codes.BeginRawRtf();
    codes.AppendCString("\\b x");
    codes.EndRawRtf();
    codes.AppendCString("caf\xC3\xA9 }{\\page");
    EXPECT_EQ(codes.GetBuffer().substr(start), "a\\{b\\}\\\\c\\par d\\par \\b xcaf\\u233? \\}\\{\\\\page");
    EXPECT_EQ(codes.HighlightCode("1"), "\\highlight1 ");
    EXPECT_EQ(codes.HighlightOffCode(), "\\highlight0 ");
}

// A report file and the report pane both get a long list whole, highlight codes and all: the reader breaks
// its lines at its own width (a hard break too would end its lines short wherever it fell, and one the
// reader did not take would leave a gap among the numbers).
TEST_F(PrintRtfTest, WrapTextLeavesListsWholeInAFileAndInThePane) {
    std::string list;
    for (int i = 1; i <= 25; ++i) list += std::to_string(i) + (i < 25 ? ", " : "");
    const std::string highlighted = "\\highlight1 " + list;

    CQrPrintToRulesRTFFile file(&context, &document, Path("list.rtf"));
    file.BeginDocument();
    EXPECT_EQ(file.WrapText(list), list);
    EXPECT_EQ(file.WrapText(highlighted), highlighted);
    EXPECT_EQ(file.GetParagraph(), 1);

    TestRichView view(&context, &document);
    view.BeginDocument();
    EXPECT_EQ(view.WrapText(list), list);
    EXPECT_EQ(view.GetParagraph(), 1);
}

TEST_F(PrintRtfTest, DeviationColouring) {
    // Colour numbers index the header's table, whose empty first entry is 0: \cf2 is 200,0,0, \cf3
    // is 128,128,128, \cf4 is 0,100,0 and \cf5 is 200,100,0. For a marked record the options
    // choose among 2, 4 and 5, and with neither set no code is written.
    struct Case {
        uint32_t options1, options2;
        bool marked;
        const char* start;
        const char* end;
    } cases[] = {
        {0, 0, false, "\\cf3\\i0 ", "\\cf0\\i "},
        {1, 0, true, "\\cf2\\i ", "\\cf0\\i "},
        {1, 1, true, "\\cf5\\i ", "\\cf0\\i "},
        {0, 1, true, "\\cf4\\i ", "\\cf0\\i "},
        {0, 0, true, "", ""},
    };
    // Record 7 gets mark 2 from the fake document and record 8 gets mark 3.
    document.marked = {7};
    for (const Case& c : cases) {
        CQrPrintToNewRulesView view(&context, &document);
        view.m_nOptions1 = c.options1;
        view.m_nOptions2 = c.options2;
        EXPECT_EQ(view.RuleStartCode(c.marked ? 7 : 8, 0, 0), c.start);
        // RuleEndCode takes no record, so it depends on the RuleStartCode call before it: the
        // first and last cases have the same options, yet only the first has a code to close.
        EXPECT_EQ(view.RuleEndCode(), c.end);
    }
}

TEST_F(PrintRtfTest, ViewTargetLoadsThePaneAndKeepsRedrawOffUntilTheLastTarget) {
    RulesPane& pane = document.panes[QrReportPaneKind::Rules];
    CQrPrintToRulesView first(&context, &document);
    CQrPrintToIndexView index(&context, &document);
    ASSERT_EQ(first.BeginOutput(), 1);
    ASSERT_EQ(index.BeginOutput(), 1);  // its own pane
    // Opened while the first target is still at work, so that two targets hold the rules pane at
    // once.
    CQrPrintToRulesView second(&context, &document);
    ASSERT_EQ(second.BeginOutput(), 1);
    WriteReport(first, "Age", "12");
    // Loads the pane ahead of EndOutput, so the rules' positions can be checked while redraw is
    // still off.
    first.FinishView();
    ASSERT_EQ(pane.rules.size(), 2u);
    EXPECT_EQ(pane.rules[0].first, 2);  // paragraph 1 is the heading
    EXPECT_EQ(pane.rules[0].last, 2);
    EXPECT_EQ(pane.rules[1].first, 3);
    EXPECT_EQ(pane.converted, 1);
    for (size_t i = 0; i < pane.rules.size(); ++i)
        EXPECT_EQ(pane.GetReportText().GetLine(QrLineOfParagraph(pane.rules[i].first)),
                  std::to_string(i + 1) + ") Age is 12\t12, 13");
    EXPECT_EQ(pane.GetReportText().GetFontFace(), "DejaVu Sans");

    first.EndOutput();
    // The second target still holds the pane. Redraw returns when that one ends, which is why the
    // log has just one false and one true for two targets.
    EXPECT_FALSE(pane.IsRedrawOn());
    second.EndOutput();
    EXPECT_TRUE(pane.IsRedrawOn());
    EXPECT_EQ(pane.redrawCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(pane.GetReportText().GetSelStart(), 0u);
    EXPECT_EQ(pane.GetReportText().GetSelEnd(), 0u);

    // Without an index pane BeginOutput must answer 0.
    document.hasIndex = false;
    CQrPrintToIndexView none(&context, &document);
    EXPECT_EQ(none.BeginOutput(), 0);
}

TEST_F(PrintRtfTest, FileAndViewGiveTheSameModelAndDataTextsSurvive) {
    // Unescaped, this name would close a group and start a new page.
    const std::string name = "Na}{\\page me\\x";
    const std::string value = "M\xC3\xBCller \xE2\x82\xAC";  // "Müller €"
    CQrPrintToRulesRTFFile file(&context, &document, Path("report.rtf"));
    ASSERT_EQ(file.BeginOutput(), 1);
    WriteReport(file, name, value);
    file.EndOutput();
    // The file is still open after EndOutput, yet its whole text must already be readable below.
    ASSERT_TRUE(file.IsFileOpen());

    CQrPrintToRulesView view(&context, &document);
    ASSERT_EQ(view.BeginOutput(), 1);
    WriteReport(view, name, value);
    view.EndOutput();

    const std::string rtf = ReadFile(Path("report.rtf"));
    for (unsigned char c : rtf) ASSERT_LT(c, 0x80);
    // "\par }" is 6 characters long, so finding it at size - 6 means that the file ends with it.
    EXPECT_EQ(rtf.rfind("\\par }"), rtf.size() - 6);
    const ReportText fromFile = ReadRtf(rtf);
    const ReportText& fromView = document.panes[QrReportPaneKind::Rules].GetReportText();
    EXPECT_EQ(fromFile.GetText(), fromView.GetText());
    EXPECT_EQ(fromFile.GetLine(1), "1) " + name + " is " + value + "\t12, 13");
    const auto runsA = fromFile.GetRuns(), runsB = fromView.GetRuns();
    ASSERT_EQ(runsA.size(), runsB.size());
    for (size_t i = 0; i < runsA.size(); ++i) {
        EXPECT_EQ(runsA[i].start, runsB[i].start);
        EXPECT_TRUE(runsA[i].attr == runsB[i].attr);
    }
    // LineIndex(1) is where the first rule's line starts; 3 more skips "1) " and lands on the
    // field name, which is italic.
    EXPECT_TRUE(fromFile.GetAttrAt(static_cast<size_t>(fromFile.LineIndex(1)) + 3).italic);
}

namespace {

// The entries of a written font table: font number -> control words and face.
struct FontEntry {
    std::string words;
    std::string face;
};
std::map<int, FontEntry> FontTable(const std::string& rtf) {
    std::map<int, FontEntry> table;
    // Without a table this is npos, the search for the end then fails too, and the result is an
    // empty map.
    const size_t start = rtf.find("{\\fonttbl");
    const size_t end = rtf.find("}}", start);
    if (start == std::string::npos || end == std::string::npos) return table;
    // The groups are number, control words and face: "{\f3\froman\fprq2 Times New Roman;}" gives
    // 3, "\froman\fprq2" and "Times New Roman".
    const std::regex entry(R"(\{\\f(\d+)((?:\\[a-z]+\d*)*) ([^;{}]*);\})");
    // The 2 keeps both closing braces, as the last entry matches only with its own.
    const std::string text = rtf.substr(start, end + 2 - start);
    for (std::sregex_iterator it(text.begin(), text.end(), entry), last; it != last; ++it)
        table[std::stoi((*it)[1])] = {(*it)[2], (*it)[3]};
    return table;
}

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
    // The redirection appended here applies to the last command of a chain, and 0 means success.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace

TEST_F(PrintRtfTest, FontTableNamesTheFamilyOfEveryFont) {
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {
        {"Times New Roman", "\\froman\\fprq2"},   {"DejaVu Serif", "\\froman\\fprq2"},
        {"MS Sans Serif", "\\fswiss\\fprq2"},     {"Liberation Sans", "\\fswiss\\fprq2"},
        {"Arial", "\\fswiss\\fprq2"},             {"DejaVu Sans Mono", "\\fmodern\\fprq1"},
        {"Courier New", "\\fmodern\\fprq1"},      {"Palatino Linotype", "\\froman\\fprq2"},
        {"Symbol", "\\ftech"},                    {"Zapfino Nonesuch", "\\fnil"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.family, QrRtfFontFamily(c.face)) << c.face;

    const std::string rtf = ReadFile(WriteSerifReport());
    const std::map<int, FontEntry> table = FontTable(rtf);
    // Stops the test here if entries are missing, since table.at(3) below would throw.
    ASSERT_EQ(4u, table.size()) << rtf.substr(0, 200);
    // Each entry has exactly one family word.
    const std::regex family(R"(\\f(nil|roman|swiss|modern|script|decor|tech|bidi)(?![a-z]))");
    for (const auto& [number, entry] : table) {
        // Counts family words alone; \fprq and \fcharset, which entries also carry, do not match.
        const auto words = std::distance(
            std::sregex_iterator(entry.words.begin(), entry.words.end(), family), std::sregex_iterator());
        EXPECT_EQ(1, words) << number << ": " << entry.words;
    }
    EXPECT_EQ("Times New Roman", table.at(3).face);
    EXPECT_EQ("\\froman\\fprq2", table.at(3).words);
    // Listing the font is not enough: the text must also select it.
    EXPECT_NE(std::string::npos, rtf.find("\\f3\\fs20 "));
    // The program's own reader still finds the face.
    EXPECT_EQ("Times New Roman", ReadRtf(rtf).GetFontFace());
}

// Other readers, where installed and able to read RTF (a program that runs but writes nothing, as
// LibreOffice without its word processor does, is skipped saying so): unrtf reads the whole text; LibreOffice
// sets the report font as a serif.
TEST_F(PrintRtfTest, UnrtfReadsTheReport) {
    if (Shell("command -v unrtf") != 0) GTEST_SKIP() << "unrtf is not installed";
    WriteSerifReport();
    // The parentheses matter: Shell appends its own redirection, which would otherwise override
    // this one and leave serif.txt empty.
    Shell("(unrtf --text '" + Path("serif.rtf") + "' > '" + Path("serif.txt") + "')");
    const std::string text = ReadFile(Path("serif.txt"));
    if (text.empty()) GTEST_SKIP() << "unrtf is installed but wrote no text for an RTF file";
    EXPECT_NE(std::string::npos, text.find("Smith"));
}

TEST_F(PrintRtfTest, LibreOfficeSetsTheReportFontAsASerif) {
    if (Shell("command -v soffice") != 0) GTEST_SKIP() << "LibreOffice is not installed";
    WriteSerifReport();
    // soffice writes the converted file to the current folder, hence the cd. A profile of its own
    // inside the test folder keeps it apart from the user's LibreOffice and goes away with the
    // folder.
    Shell("cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" + dir.string() +
          "/lo --headless --convert-to fodt serif.rtf");
    if (!std::filesystem::exists(Path("serif.fodt")))
        GTEST_SKIP() << "soffice wrote no serif.fodt: this LibreOffice cannot load RTF files (is Writer installed?)";
    // fodt is plain, uncompressed XML, so a text search finds the attribute.
    EXPECT_NE(std::string::npos, ReadFile(Path("serif.fodt")).find("style:font-family-generic=\"roman\""));
}

TEST_F(PrintRtfTest, FieldIndexSettingLeavesTheDocumentOpen) {
    context.fieldIndex = true;
    {
        // Leaving the block destroys the target, so the file is read after its writer is gone.
        CQrPrintToRulesRTFFile file(&context, &document, Path("open.rtf"));
        WriteReport(file, "a", "b");
    }
    const std::string rtf = ReadFile(Path("open.rtf"));
    EXPECT_NE(rtf.substr(rtf.size() - 6), "\\par }");
}

TEST_F(PrintRtfTest, FileErrorRetryWithANewName) {
    RecordingPrintUi ui;
    ui.retry = true;
    // The folder of the first path is never created, so opening it fails; the box then answers
    // retry and the dialog supplies this name.
    ui.answers = {Path("second.rtf")};
    {
        CQrPrintToRulesRTFFile file(&context, &document, Path("missing/folder/first.rtf"));
        WriteReport(file, "a", "b");
        EXPECT_FALSE(file.IsFailed());
        EXPECT_EQ(file.GetPath(), Path("second.rtf"));
    }
    ASSERT_EQ(ui.fileErrors.size(), 1u);
    ASSERT_EQ(ui.prompts.size(), 1u);
    // The dialog starts from the path that failed.
    EXPECT_EQ(ui.prompts[0].startPath, Path("missing/folder/first.rtf"));
    EXPECT_EQ(ReadRtf(ReadFile(Path("second.rtf"))).GetLine(2), "2) a is b\t12, 13");

    // With the retry refused, the error is final and the target must report itself as failed.
    ui.retry = false;
    CQrPrintToRulesRTFFile failed(&context, &document, Path("missing/x.rtf"));
    WriteReport(failed, "a", "b");
    EXPECT_TRUE(failed.IsFailed());
}

TEST_F(PrintRtfTest, PaneSaverWritesTheFirstPaneBeforeTheSecond) {
    CQrHeadlessRichTextPane first, second;
    // The first blank after \plain ends the control word and the second is text, so this reads
    // "first pane".
    first.GetReportText().Load(RtfSubsetReader::Parse("{\\rtf1\\b first\\plain  pane\\par}"));
    second.GetReportText().Load(RtfSubsetReader::Parse("{\\rtf1\\i second \\{pane\\}\\par}"));
    CQrNullPercentDialog progress;
    {
        CQrPrintToRTF saver(&context, &first, &second, Path("panes.rtf"));
        saver.Write(&progress);
    }
    const ReportText both = ReadRtf(ReadFile(Path("panes.rtf")));
    EXPECT_EQ(both.GetText(), "first pane\nsecond {pane}\n");
    EXPECT_TRUE(both.GetAttrAt(0).bold);
    // "first pane" and its line break take offsets 0 to 10, so 11 is the first character of the
    // second pane.
    EXPECT_TRUE(both.GetAttrAt(11).italic);
    EXPECT_EQ(both.GetFontFace(), "DejaVu Sans");

    // The second pane and the progress box are both optional: null is accepted for either.
    CQrPrintToRTF onlyFirst(&context, &first, nullptr, Path("one.rtf"));
    onlyFirst.Write(nullptr);
    EXPECT_EQ(ReadRtf(ReadFile(Path("one.rtf"))).GetText(), "first pane\n");

    RecordingPrintUi ui;  // no answer: the name dialog is cancelled
    // Without a path the constructor asks for one, so a cancelled dialog shows up as an exception
    // from the constructor itself.
    EXPECT_THROW(CQrPrintToRTF(&context, &first, nullptr), CQrPrintToRTF_EXEPT_Canceled);
}

TEST_F(PrintRtfTest, PaneSaverCancelKeepsThePartWritten) {
    CQrHeadlessRichTextPane big;
    std::string text;
    // The text must be long enough that writing is still under way when the cancel after 2
    // progress calls takes effect.
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + "\n";
    big.GetReportText().SetText(text);
    CQrRecordingPercentDialog progress;
    progress.CancelAfterCalls(2);
    CQrPrintToRTF saver(&context, &big, nullptr, Path("cancel.rtf"));
    EXPECT_THROW(saver.Write(&progress), CQrPrintToRTF_EXEPT_Canceled);
    const auto size = std::filesystem::file_size(Path("cancel.rtf"));
    EXPECT_GT(size, 0u);
    // The complete RTF would be longer than the plain text, as each line break turns into a longer
    // \par code; a smaller file therefore proves that writing stopped early.
    EXPECT_LT(size, text.size());
}
