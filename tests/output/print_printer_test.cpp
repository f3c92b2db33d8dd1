// The printer target's layout, measured with fixed fake metrics: every byte 10 units wide, lines 20 high,
// a printable page of 800 x 1000 hundredths of an inch.
#include "output/print_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "laws/law.h"
#include "tests/output/print_fakes.h"

namespace {

class FakeMetrics : public QrTextMetrics {
public:
    int TextWidth(const std::string& text, int) override { return 10 * static_cast<int>(text.size()); }
    int LineHeight() override { return 20; }
};

class RecordingProgress : public CQrPrintProgress {
public:
    bool StepItem(int32_t) override {
        ++items;
        return true;
    }
    bool StepPage(int32_t) override { return true; }
    void SetStepText(const std::string& text, bool) override { texts.push_back(text); }
    void Conceal() override { concealed = true; }
    int items = 0;
    bool concealed = false;
    std::vector<std::string> texts;
};

class ScriptedReplay : public QrPageReplay {
public:
    explicit ScriptedReplay(QrReplayResult answer) : m_answer(answer) {}
    QrReplayResult Replay(const QrPageJournal&) override {
        concealedAtReplay = boxConcealed && *boxConcealed;
        return m_answer;
    }
    // Whether the progress box was out of sight when the printer's dialog would open.
    const bool* boxConcealed = nullptr;
    bool concealedAtReplay = false;

private:
    QrReplayResult m_answer;
};

// A law of a given type code, for the height of its chart slot.
class TypedLaw : public CQrLaw {
public:
    explicit TypedLaw(uint16_t type) : m_type(type) {}
    uint16_t GetType() const override { return m_type; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    int MarkFields(std::vector<uint8_t>&) const override { return 1; }
    uint16_t GetThenValueCode() const override { return 0; }

private:
    uint16_t m_type;
};

QrPaperLayout Paper(int width = 800, int height = 1000) {
    return {width + 100, height + 100, 50, 50, 50, 50};
}

struct Printer {
    explicit Printer(int width = 800, int height = 1000, std::unique_ptr<QrPageReplay> replay = nullptr)
        : target(&context, std::make_unique<FakeMetrics>(), Paper(width, height), std::move(replay), "PDF") {
        context.progress = &progress;
        target.SetDateText("13.12.2026");
        target.SetStepInterval(std::chrono::milliseconds(0));
    }
    qrtest::FakePrintContext context;
    RecordingProgress progress;
    CQrPrintToPrinter target;

    // Writes one line through the buffer, as the report writers do.
    void Print(const std::string& line) {
        target.AppendText(line + "\r\n");
        target.Flush();
    }
    // The texts of the runs of a page, in order.
    std::vector<std::string> Texts(size_t page) const {
        std::vector<std::string> texts;
        for (const QrJournalRun& run : target.Journal().pages.at(page).runs) texts.push_back(run.text);
        return texts;
    }
    const QrJournalRun& Run(size_t page, const std::string& text) const {
        for (const QrJournalRun& run : target.Journal().pages.at(page).runs)
            if (run.text == text) return run;
        throw std::runtime_error("no run " + text);
    }
};

std::string Lines(int count, const std::string& word = "line") {
    std::string text;
    for (int i = 0; i < count; ++i) text += word + std::to_string(i) + "\r\n";
    return text;
}

TEST(PrinterLayout, TabsJumpToColumnsAndStopPastTheSixteenth) {
    Printer p;
    p.target.BeginOutput();
    const auto& col = p.target.Columns();
    EXPECT_EQ(col[0], 39 + 50);
    EXPECT_EQ(col[15], 39 + 16 * 50);  // the default columns run past the right edge

    // Text, a tab, text: the second text starts at the first column not left of the first's end.
    p.Print("abcdefghijklmn\tX");  // ends at 39 + 140 = 179; column 2 is 189
    EXPECT_EQ(p.Run(0, "X").x, 189);
    // Seventeen tabs: the last one finds no column and leaves x where the sixteenth put it.
    p.Print(std::string(17, '\t') + "Y");
    EXPECT_EQ(p.Run(0, "Y").x, col[15]);
    // Past the last column a tab changes nothing.
    p.Print(std::string(90, 'a') + "\tZ");
    EXPECT_EQ(p.Run(0, "Z").x, 39 + 900);

    // The stops of an empty list: column 0 = W div 32 + 39, then W div 4 twice, then (W - col1) div 13.
    p.target.ApplyTabStops();
    EXPECT_EQ(col[0], 25 + 39);
    EXPECT_EQ(col[1], 25 + 39 + 200);
    EXPECT_EQ(col[3], col[2] + (800 - col[1]) / 13);
    p.Print("\tA");
    p.Print("\t\tB");
    EXPECT_EQ(p.Run(0, "A").x, col[0]);
    EXPECT_EQ(p.Run(0, "B").x, col[1]);

    // Given stops (twips, 9000 spanning the page), the last repeated.
    p.target.GetTabStops() = {450, 3510};
    p.target.ApplyTabStops();
    EXPECT_EQ(col[0], 450 * 800 / 9000 + 39);
    EXPECT_EQ(col[1], 3510 * 800 / 9000 + 39);
    EXPECT_EQ(col[15], col[1]);
}

// A text running past the right edge (800 here; the fake font is 10 units a byte) is cut where it fits
// with the mark of the cut, "…" (3 bytes, 30 units); one that ends at the edge stays whole.
TEST(PrinterLayout, ATextPastTheRightEdgeIsCutAndMarked) {
    const struct {
        std::string line;
        std::string drawn;
    } cases[] = {
        {std::string(100, 'n'), std::string(73, 'n') + "\u2026"},  // 39 + 730 + 30 = 799
        {std::string(76, 'x'), std::string(76, 'x')},              // 39 + 760 = 799
        {"ab\u00e9" + std::string(100, 'c'), "ab\u00e9" + std::string(69, 'c') + "\u2026"},
    };
    for (const auto& c : cases) {
        Printer p;
        p.target.BeginOutput();
        p.Print(c.line);
        EXPECT_EQ(p.Texts(0).back(), c.drawn);
    }
}

TEST(PrinterLayout, StyleCharactersSwitchFontsAndSplitRuns) {
    Printer p;
    p.target.BeginOutput();
    p.Print("a" + p.target.BoldOn() + "b" + p.target.ItalicOn() + p.target.UnderlineOn() + "c" +
            p.target.BoldOff() + "d" + p.target.PlainStyle() + "e");
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 0}, {"b", 1}, {"c", 7}, {"d", 6}, {"e", 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const QrJournalRun& run = p.Run(0, expected[i].first);
        EXPECT_EQ(run.style, expected[i].second) << expected[i].first;
        EXPECT_EQ(run.x, 39 + 10 * static_cast<int>(i)) << expected[i].first;
    }
}

TEST(PrinterLayout, BlocksStayOnAPageAndHeadingsStartPages) {
    Printer p;
    p.target.SetRunningTitle("", true);
    p.target.BeginOutput();
    EXPECT_EQ(p.target.GetY(), 40);  // header line, a blank line, no title

    // The first heading prints on page 1.
    p.target.AppendText("First heading");
    p.target.EndHeading();
    EXPECT_EQ(p.target.GetPageNumber(), 1);
    EXPECT_EQ(p.Run(0, "First heading").y, 40);

    // 45 more lines end at y 960; a 5-line block would pass 1000 and goes to a new page.
    p.target.AppendText(Lines(45));
    p.target.Flush();
    EXPECT_EQ(p.target.GetY(), 960);
    p.target.AppendText(Lines(5, "block"));
    p.target.Flush();
    ASSERT_EQ(p.target.GetPageNumber(), 2);
    EXPECT_EQ(p.Run(1, "block0").y, 40 + 20);  // below the header and the first heading's title line

    // The second heading starts page 3; its header shows "Page No.3", the date and the heading.
    p.target.AppendText("Second heading");
    p.target.EndHeading();
    ASSERT_EQ(p.target.GetPageNumber(), 3);
    EXPECT_EQ(p.Texts(2), (std::vector<std::string>{"Page No.3", "13.12.2026", "Second heading"}));
    EXPECT_EQ(p.Run(2, "Page No.3").x, 0);
    EXPECT_EQ(p.Run(2, "13.12.2026").x, 800 - 100 - 39);
    EXPECT_EQ(p.Run(2, "Second heading").y, 40);

    // A 60-line block fills pages line by line.
    p.target.AppendText(Lines(60));
    p.target.Flush();
    EXPECT_EQ(p.target.GetPageNumber(), 4);
    EXPECT_EQ(p.Run(2, "line0").y, 60);
    EXPECT_EQ(p.target.Journal().pages.at(2).runs.size(), 3u + 47u);  // header, title, 47 lines
    EXPECT_EQ(p.Run(3, "line47").y, 60);

    // Every printed line stepped the box; every page set the step text.
    EXPECT_GE(p.progress.items, 110);
    EXPECT_EQ(p.progress.texts.front(), "Printing page 1 to PDF");
    EXPECT_EQ(p.progress.texts.back(), "Printing page 4 to PDF");
    EXPECT_EQ(p.target.EndOutput(), 1);
}

TEST(PrinterLayout, FitTextToColumnCutsAndDots) {
    Printer p;
    p.target.BeginOutput();
    // Room of column 0 after ClearTabStops: 139 - 89 - 5 = 45.
    struct Case {
        std::string text;
        int column;
        std::string expected;
        int result;
    } cases[] = {
        {"ABCDEFGHIJ", 0, "A...", 0},
        {"AB", 0, "AB", 45},
        {"", 0, "", 45},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(p.target.FitTextToColumn(text, c.column), c.result) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }

    // A column narrower than "...": the longest prefix that fits, without dots.
    p.target.GetTabStops() = {1000, 1270};  // columns 127 and 151: room 19
    p.target.ApplyTabStops();
    std::string narrow = "ABCDEFGHIJ";
    EXPECT_EQ(p.target.FitTextToColumn(narrow, 0), 19);
    EXPECT_EQ(narrow, "A");

    // A 300-byte text is cut to at most 260 bytes first, never inside a UTF-8 sequence: with a room as
    // wide as the page the dots follow the 260-byte cut.
    std::string wide = "a";
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";  // 301 bytes of "é"
    p.target.GetTabStops() = {0, 29700};
    p.target.ApplyTabStops();  // room 2679 - 39 - 5 = 2635: the 259-byte cut and the dots fit
    EXPECT_EQ(p.target.FitTextToColumn(wide, 0), 0);
    EXPECT_EQ(wide, "a" + std::string(wide.begin() + 1, wide.begin() + 259) + "...");
    EXPECT_EQ(wide.size(), 259u + 3u);
}

TEST(PrinterLayout, WrapTextBreaksBeforeItsCharacters) {
    Printer p(120);
    // The page width counts whole inches: 120 gives 100, the line width 100 div 3 x 2 = 66.
    Printer wide(200);  // 200 div 3 x 2 = 132
    struct Case {
        Printer& printer;
        std::string text;
        std::string expected;
    } cases[] = {
        {p, "aaa bbb/ccc", "aaa\r\n\tbbb\r\n\t/ccc"},
        {p, "a b", "a\r\n\tb"},
        {wide, "a b", "a b"},
        // With "[" present a blank does not break: "aaa bbb" stays whole.
        {wide, "aaa bbb[ccc", "aaa bbb\r\n\t[ccc"},
        {wide, "x\\yyyyyyyyy", "x\r\n\t\\yyyyyyyyy"},
        {wide, "aaa\r\nbbb ccc", "aaa\r\nbbb ccc"},
        // The text's own leading blank stays (it parts "File Name:" from the path); a broken line loses it.
        {wide, " /a.csv", " /a.csv"},
        {p, " aaa bbb", " aaa\r\n\tbbb"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printer.target.WrapText(c.text), c.expected) << c.text;
}

TEST(PrinterLayout, ChartSlotsTakeTenOrFourteenLines) {
    Printer p;
    p.target.BeginOutput();
    CZhRulePillarsInfo chart(nullptr, nullptr);
    EXPECT_EQ(p.target.PrintRuleGraph(chart, nullptr), 1);
    EXPECT_EQ(p.target.GetY(), 40 + 200);
    const QrJournalChart& slot = p.target.Journal().pages.at(0).charts.at(0);
    EXPECT_EQ(slot.slot, (QrPageRect{89 / 2, 40, 800 - 800 / 30, 40 + 200 - 20}));

    // The charts of the two-field formula laws (types 33 to 36) take 14 lines: y moves by 280.
    for (uint16_t type : {33, 36}) {
        TypedLaw law(type);
        const int before = p.target.GetY();
        EXPECT_EQ(p.target.PrintRuleGraph(chart, &law), 1);
        EXPECT_EQ(p.target.GetY() - before, 280) << type;
    }
    EXPECT_EQ(p.target.GetY(), 800);

    // A slot that does not fit below the current position goes to a new page: 40 lines start page 2 and
    // end at 840, where 200 more would pass 1000.
    p.target.AppendText(Lines(40));
    p.target.Flush();
    EXPECT_EQ(p.target.PrintRuleGraph(chart, nullptr), 1);
    EXPECT_EQ(p.target.GetPageNumber(), 3);
    EXPECT_EQ(p.target.Journal().pages.at(2).charts.at(0).slot.top, 40);

    // A chart taller than the page fails the output.
    Printer tiny(800, 150);
    tiny.target.BeginOutput();
    EXPECT_EQ(tiny.target.PrintRuleGraph(chart, nullptr), 0);
    EXPECT_TRUE(tiny.target.IsFailed());
    EXPECT_EQ(tiny.target.EndOutput(), 0);
}

TEST(PrinterLayout, EndOutputAnswersByTheReplay) {
    struct Case {
        QrReplayResult replay;
        int result;
        bool cancelled;
    } cases[] = {
        {QrReplayResult::Printed, 1, false},
        {QrReplayResult::Cancelled, 1, true},
        {QrReplayResult::Failed, 0, false},
    };
    for (const Case& c : cases) {
        auto replay = std::make_unique<ScriptedReplay>(c.replay);
        ScriptedReplay* seen = replay.get();
        Printer p(800, 1000, std::move(replay));
        seen->boxConcealed = &p.progress.concealed;
        p.target.BeginOutput();
        EXPECT_FALSE(p.progress.concealed);
        EXPECT_EQ(p.target.EndOutput(), c.result);
        EXPECT_EQ(p.target.IsDialogCancelled(), c.cancelled);
        // The progress box was out of sight before the printer's dialog opened.
        EXPECT_TRUE(seen->concealedAtReplay);
    }
}

}  // namespace
