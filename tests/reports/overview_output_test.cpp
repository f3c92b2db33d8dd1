// The Overview's printed and written forms: the range of fields the dialog names, the report into a text
// file, one RTF document for all blocks, and on paper each field's bar graph under its block with the bars
// numbered across fields.
#include "reports/overview_output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/message_sink.h"
#include "common/recording_canvas.h"
#include "common/richtext_rtf.h"
#include "input/input_result.h"
#include "model/field.h"
#include "output/print_dialog_model.h"
#include "tests/support/test_support.h"

namespace {

struct FakeField {
    std::string name;
    std::vector<std::pair<uint32_t, std::string>> classes;
    int level = 1;
};

// Fields with their classes in class order; a field of fewer than two classes takes no part.
class FakeSource : public CQrOverviewSource {
public:
    std::vector<FakeField> fields;
    uint32_t records = 0;
    double referenceLevel = 1.1;

    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    std::string GetFieldName(int f) const override { return fields[f].name; }
    int GetFieldKind(int) const override { return QrKindCategorical; }
    uint32_t GetClassCount(int f) const override {
        const size_t n = fields[f].classes.size();
        return n < 2 ? 0 : static_cast<uint32_t>(n);
    }
    void GetClassLine(int f, int i, uint32_t& count, std::string& text) const override {
        count = fields[f].classes[i].first;
        text = fields[f].classes[i].second;
    }
    QrClassSortValue GetClassSortValue(int f, int i) const override {
        QrClassSortValue value;
        value.text = fields[f].classes[i].second;
        return value;
    }
    int32_t GetUniformityLevel(int f) const override { return fields[f].level; }
    int GetMeanClass(int) const override { return -1; }
    bool GetStatisticsTexts(int, std::string&, std::string&) const override { return false; }
    uint32_t GetRecordCount() const override { return records; }
    uint32_t GetMinCases() const override { return 1; }
    double GetReferenceLevel() const override { return referenceLevel; }
};

// Three participating fields of 4, 2 and 5 classes over 10 records, and "Id" with one value.
FakeSource ThreeFields() {
    FakeSource source;
    source.records = 10;
    source.fields = {
        {"Alpha", {{4, "a1"}, {3, "a2"}, {2, "a3"}, {1, "a4"}}, 2},
        {"Id", {{10, "same"}}, 0},
        {"Beta", {{6, "b1"}, {4, "b2"}}, 3},
        {"Gamma", {{2, "g1"}, {2, "g2"}, {2, "g3"}, {2, "g4"}, {2, "g5"}}, 1},
    };
    return source;
}

// Every text is 8 units a character wide; a line is 20 units high.
class FixedMetrics : public QrTextMetrics {
public:
    int TextWidth(const std::string& text, int) override { return static_cast<int>(text.size()) * 8; }
    int LineHeight() override { return 20; }
};

// Keeps the journal the printer target hands over at its end.
class KeepingReplay : public QrPageReplay {
public:
    explicit KeepingReplay(QrPageJournal& kept) : m_kept(kept) {}
    QrReplayResult Replay(const QrPageJournal& journal) override {
        m_kept = journal;
        return QrReplayResult::Printed;
    }

private:
    QrPageJournal& m_kept;
};

// The Overview output with a printer over fixed metrics whose journal is kept.
class TestOutput : public CQrOverviewOutput {
public:
    using CQrOverviewOutput::CQrOverviewOutput;
    QrPaperLayout paper;
    QrPageJournal journal;
    int printers = 0;
    int exports = 0;

protected:
    std::unique_ptr<CQrTrendRptToPrinter> MakePrinterTarget() override {
        ++printers;
        return std::make_unique<CQrTrendRptToPrinter>(&PrintContext(), std::make_unique<FixedMetrics>(),
                                                      paper, std::make_unique<KeepingReplay>(journal));
    }
    int ExportToDatabase(const std::string&) override { return ++exports; }
};

using qrtest::ReadFile;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class OverviewOutputTest : public ::testing::Test {
protected:
    OverviewOutputTest() : m_scope(sink) {}

    std::vector<int> Order() {
        CQrTrendRptSorter fields;
        fields.SortFields(source, {qroverview::kKeyNone});
        return fields.Items();
    }

    QrPrintDialogValues Values(int range, int target, const std::string& file, const std::string& heading) {
        QrPrintDialogValues values;
        values.range = range;
        values.targetCode = target;
        values.fileName = file;
        values.heading = heading;
        return values;
    }

    RecordingMessageSink sink;
    FakeSource source = ThreeFields();
    CQr2InputResult context;
    qrtest::ScratchDir scratch;

private:
    ScopedMessageSink m_scope;
};

TEST(OverviewRangeTest, TheDialogsRangesNameTheseFields) {
    const struct {
        int range, position, count, from, to;
        int first, last;
    } cases[] = {
        {0, 2, 5, 1, 0, 2, 3},                         // current screen: the field at the position
        {1, 2, 5, 1, 0, 0, 5},                         // all
        {0, 0, 0, 1, 0, 0, 0},                         // no field: empty
        {2, 0, 5, 2, 9, 1, 5},                         // from..to, clamped to the order
        {2, 0, 5, 0, 3, 0, 3}, {2, 0, 5, 5, 3, 4, 3},  // from after to: empty
    };
    for (const auto& c : cases) {
        const QrOverviewRange range = QrOverviewRangeOf(c.range, c.position, c.count, c.from, c.to);
        EXPECT_EQ(range.first, c.first) << c.range << " " << c.position;
        EXPECT_EQ(range.last, c.last) << c.range << " " << c.position;
    }
}

TEST_F(OverviewOutputTest, TextFileHoldsTheHeadingTheCountAndTheFieldsOfTheRange) {
    const std::vector<int> order = Order();  // Alpha, Beta, Gamma
    ASSERT_EQ(order, (std::vector<int>{0, 2, 3}));
    TestOutput output(context, source);

    // "Current screen" at position 2: Gamma alone.
    const auto screen = scratch / "screen.txt";
    ASSERT_EQ(output.Print(Values(0, QrTargetText, screen.string(), "Sales"), 2, order, 0), 1);
    const std::string one = ReadFile(screen);
    EXPECT_EQ(one.rfind("\tSales\r\nTotal No. of Records:  10\r\n", 0), 0u) << one;
    EXPECT_NE(one.find(" Field Name: Gamma\r\n"), std::string::npos) << one;
    EXPECT_EQ(one.find("Alpha"), std::string::npos);
    EXPECT_EQ(one.find("Beta"), std::string::npos);
    EXPECT_NE(one.find("1)\t20.000\t\t\t2\t\t\tg1"), std::string::npos) << one;

    // "All": every participating field in the order, the class lines numbered on across fields.
    const auto all = scratch / "all.txt";
    ASSERT_EQ(output.Print(Values(1, QrTargetText, all.string(), ""), 2, order, 0), 1);
    const std::string every = ReadFile(all);
    EXPECT_EQ(every.rfind("Total No. of Records:  10\r\n", 0), 0u) << every;
    const size_t alpha = every.find("Field Name: Alpha");
    const size_t beta = every.find("Field Name: Beta");
    const size_t gamma = every.find("Field Name: Gamma");
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, gamma);
    EXPECT_NE(gamma, std::string::npos);
    EXPECT_EQ(every.find("Id"), std::string::npos);
    EXPECT_NE(every.find("5)\t60.000\t\t\t6\t\t\tb1"), std::string::npos) << every;
    EXPECT_NE(every.find("11)\t20.000\t\t\t2\t\t\tg5"), std::string::npos) << every;
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(OverviewOutputTest, EmptyRangeSaysSoAndWritesNothing) {
    source.fields = {{"Id", {{10, "same"}}, 0}};
    TestOutput output(context, source);
    const auto path = scratch / "none.txt";
    EXPECT_EQ(output.Print(Values(1, QrTargetText, path.string(), "x"), 0, Order(), 0), 0);
    EXPECT_EQ(output.Print(Values(0, QrTargetPrinter, "", ""), 0, Order(), 0), 0);
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_EQ(sink.Boxes()[0].text, "Quarnel did not find anything to print.");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(output.printers, 0);
}

TEST_F(OverviewOutputTest, RtfFileIsOneDocumentWithEveryBlockAndTheHeadingAsText) {
    TestOutput output(context, source);
    const auto path = scratch / "overview.rtf";
    const std::string heading = "}{\\page";
    ASSERT_EQ(output.Print(Values(1, QrTargetRtf, path.string(), heading), 0, Order(), 0), 1);
    // The reset of the report settings leaves the field-index setting on; the file is closed anyway.
    EXPECT_EQ(context.ReportWords()[kWordFieldIndex], 1);
    const std::string rtf = ReadFile(path);
    EXPECT_EQ(Count(rtf, "{\\rtf1"), 1u) << rtf;
    EXPECT_EQ(Count(rtf, "\\par }"), 1u) << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 6), "\\par }");
    EXPECT_EQ(rtf.find("\\page"), rtf.find("\\\\page") + 1) << "the heading is escaped";
    const ReportTextContent content = RtfSubsetReader::Parse(rtf);
    EXPECT_NE(content.text.find(heading), std::string::npos) << content.text;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        EXPECT_NE(content.text.find(std::string("Field Name: ") + name), std::string::npos) << name;
    EXPECT_NE(content.text.find("g5"), std::string::npos);
}

TEST_F(OverviewOutputTest, PaperGraphsStandUnderTheirBlocksNumberedAcrossFields) {
    TestOutput output(context, source);
    QrPrintDialogValues values = Values(1, QrTargetPrinter, "", "");
    values.charts = true;
    ASSERT_EQ(output.Print(values, 0, Order(), 0), 1);
    ASSERT_EQ(output.printers, 1);

    // Each figure lies below the last class line of its field and above the next field's name; drawn, its
    // bars carry the numbers 1) onward, continuing from field to field.
    int figures = 0;
    std::vector<std::string> labels;
    for (const QrJournalPage& page : output.journal.pages) {
        for (const QrJournalFigure& figure : page.figures) {
            ++figures;
            int above = -1, below = INT32_MAX;
            for (const QrJournalRun& run : page.runs) {
                if (run.y < figure.slot.top) above = std::max(above, run.y);
                if (run.y >= figure.slot.top && run.text.find("Field Name") != std::string::npos)
                    below = std::min(below, run.y);
            }
            EXPECT_GT(above, 0);
            EXPECT_GE(figure.slot.top, above + 20);
            EXPECT_LE(figure.slot.bottom, below);
            EXPECT_EQ(figure.slot.bottom - figure.slot.top, 4 * 20);
            EXPECT_DOUBLE_EQ(figure.pixelsPerUnit, 6.0);
            QrRecordingCanvas canvas;
            ASSERT_TRUE(figure.draw);
            figure.draw(canvas);
            for (const QrCanvasCall& text : canvas.CallsOf(QrCanvasOp::Text))
                if (std::isdigit(static_cast<unsigned char>(text.text.front())) && text.text.back() == ')')
                    labels.push_back(text.text);
        }
    }
    EXPECT_EQ(figures, 3);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"1)", "2)", "3)", "4)", "5)", "6)", "7)", "8)", "9)", "10)", "11)"}));

    // The charts box off: the same text without graphs.
    TestOutput plain(context, source);
    values.charts = false;
    ASSERT_EQ(plain.Print(values, 0, Order(), 0), 1);
    ASSERT_FALSE(plain.journal.pages.empty());
    for (const QrJournalPage& page : plain.journal.pages) EXPECT_TRUE(page.figures.empty());
}

TEST_F(OverviewOutputTest, GraphThatDoesNotFitStartsANewPageAndATinyPageStopsThePrint) {
    FakeSource one;
    one.records = 10;
    one.fields = {{"Alpha", {{5, "a1"}, {5, "a2"}}, 1}};
    CQrTrendGraphData data;
    data.SetField(one, 0);
    CQrTrendRptSorter classes;
    classes.SortValues(one, 0, {qroverview::kKeyNone});

    // A printable height of 300 (15 lines): the page header takes 2 lines; 9 more leave 4, too few.
    QrPaperLayout paper;
    paper.paperHeight = 400;
    CQrTrendRptToPrinter printer(nullptr, std::make_unique<FixedMetrics>(), paper, nullptr);
    printer.BeginOutput();
    printer.WriteText("x\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n");
    ASSERT_EQ(printer.GetPageNumber(), 1);
    ASSERT_EQ(printer.PrintFieldGraph(data, classes), 1);
    EXPECT_EQ(printer.GetPageNumber(), 2);
    ASSERT_EQ(printer.Journal().pages[1].figures.size(), 1u);
    EXPECT_EQ(printer.Journal().pages[0].figures.size(), 0u);
    EXPECT_EQ(printer.GetX(), 0);

    // Five lines (100) do not fit on a printable height of 90.
    paper.paperHeight = 190;
    CQrTrendRptToPrinter tiny(nullptr, std::make_unique<FixedMetrics>(), paper, nullptr);
    tiny.BeginOutput();
    EXPECT_EQ(tiny.PrintFieldGraph(data, classes), 0);
    EXPECT_TRUE(tiny.IsFailed());
}

TEST_F(OverviewOutputTest, DatabaseEntriesGoToTheExportAndOtherCodesAreRefused) {
    TestOutput output(context, source);
    for (int code : {QrTargetSqlite, QrTargetDb}) {
        const int answer = output.Write(code, 0, 3, Order(), 0, (scratch / "r.sqlite").string(), "");
        EXPECT_EQ(answer, output.exports);
    }
    EXPECT_EQ(output.exports, 2);
    EXPECT_THROW(output.Write(7, 0, 3, Order(), 0, "", ""), std::bad_alloc);
}

TEST(PaperGraphTest, DrawsLabelsHatchedBarsAndFrameAndTheReferenceLineOnlyOnTheGraph) {
    FakeSource source;
    source.records = 10;
    source.fields = {{"Alpha", {{6, "big"}, {0, "none"}, {4, "small"}}, 1}};
    // "none" has fewer cases than the minimum (1): grey; the others green.
    CQrTrendGraphData data;
    data.SetField(source, 0);
    const QrRect rect{100, 200, 700, 400};
    const QrPaperGraph graph = QrMakePaperGraph(rect, data, {0, 1, 2}, 7, "Arial", 50);
    ASSERT_EQ(graph.bars.size(), 3u);
    EXPECT_EQ(graph.bars[0].label, "7)");
    EXPECT_EQ(graph.bars[2].label, "9)");
    // The screen's geometry: slots of 200, margins of 10; the bar of 6 of 10 records is 0.6 of 200 high.
    EXPECT_EQ(graph.bars[0].rect.right, 290);
    EXPECT_EQ(graph.bars[0].rect.top, 280);
    EXPECT_EQ(graph.bars[0].rect.bottom, 400);
    EXPECT_TRUE(graph.bars[0].green);
    EXPECT_FALSE(graph.bars[1].green);
    // The reference level 1.1 lies just above the top edge.
    EXPECT_EQ(graph.referenceY, 180);

    QrRecordingCanvas canvas({0, 0, 1000, 1000}, 8, 16);
    QrDrawPaperGraph(canvas, graph);
    const QrCanvasCall* frequency = canvas.FindText("Frequency(%)");
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->points[0], (QrPoint{110, 184}));  // its bottom on the top edge
    EXPECT_EQ(frequency->font.height, 50);
    // The axis in percent: 100 at the top (three characters of 8), 0 at the bottom.
    EXPECT_EQ(canvas.FindText("1"), nullptr);
    EXPECT_EQ(canvas.FindText("100")->points[0], (QrPoint{71, 200}));
    EXPECT_EQ(canvas.FindText("0")->points[0], (QrPoint{87, 384}));
    const QrCanvasCall* label = canvas.FindText("8)");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->points[0], (QrPoint{graph.bars[1].rect.right - 16, 403}));

    std::vector<QrCanvasCall> rectangles = canvas.CallsOf(QrCanvasOp::Rectangle);
    ASSERT_EQ(rectangles.size(), 4u);
    EXPECT_EQ(rectangles[0].brush, (QrBrush{{0, 128, 0}, QrBrushStyle::BDiagonalHatch}));
    EXPECT_EQ(rectangles[1].brush, (QrBrush{{160, 160, 160}, QrBrushStyle::CrossDiagHatch}));
    EXPECT_EQ(rectangles[0].pen.colour, (QrColour{0, 0, 0}));
    EXPECT_EQ(rectangles[3].rect, rect);
    EXPECT_EQ(rectangles[3].brush.style, QrBrushStyle::Transparent);

    // Above the top edge the reference line is left out: it would cross the caption.
    const std::vector<QrCanvasCall> lines = canvas.CallsOf(QrCanvasOp::Line);
    for (const QrCanvasCall& line : lines) EXPECT_NE(line.pen.colour, (QrColour{0, 0, 255}));
    // Two ticks (3 bars), dotted, from the axis down by a twentieth of the height.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen.style, QrPenStyle::Dot);
    EXPECT_EQ(lines[0].points[1].y - lines[0].points[0].y, 10);
    const std::vector<QrCanvasCall> axes = canvas.CallsOf(QrCanvasOp::Polyline);
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_EQ(axes[0].points, (std::vector<QrPoint>{{100, 200}, {100, 400}, {700, 400}}));

    // A reference level on the graph is drawn across it in blue.
    source.referenceLevel = 0.5;
    CQrTrendGraphData half;
    half.SetField(source, 0);
    QrRecordingCanvas onGraph({0, 0, 1000, 1000}, 8, 16);
    QrDrawPaperGraph(onGraph, QrMakePaperGraph(rect, half, {0, 1, 2}, 7, "Arial", 50));
    const std::vector<QrCanvasCall> halfLines = onGraph.CallsOf(QrCanvasOp::Line);
    ASSERT_FALSE(halfLines.empty());
    const QrCanvasCall& reference = halfLines.back();
    EXPECT_EQ(reference.pen, (QrPen{{0, 0, 255}, 2, QrPenStyle::Solid}));
    EXPECT_EQ(reference.points[0], (QrPoint{100, 300}));
}

}  // namespace

namespace {

TEST(OverviewDatabaseRowsTest, ThreeFieldsGiveTheseRowsAndIdNone) {
    FakeSource source;
    source.records = 10;
    source.fields = {
        {"Alpha", {{4, "a1"}, {3, ""}, {2, "a3"}, {1, "a4"}}, 2},
        {"Beta", {{6, "b1"}, {4, "b2"}}, 3},
        {"Gamma", {{2, "g1"}, {2, "g2"}, {2, "g3"}, {2, "g4"}, {2, "g5"}}, 1},
    };
    EXPECT_EQ(QrOverviewFieldRows(source),
              (std::vector<QrTrendFieldRow>{{1, "Alpha", 2}, {2, "Beta", 3}, {3, "Gamma", 1}}));
    const std::vector<QrTrendRow> rows = QrOverviewTrendRows(source);
    ASSERT_EQ(rows.size(), 11u);
    std::vector<int64_t> ids;
    for (const QrTrendRow& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 3, 6, 9, 1, 4, 2, 5, 8, 11, 14}));
    EXPECT_EQ(rows[1], (QrTrendRow{3, 1, " ", 0.3, 3}));  // an empty class text is one blank
    EXPECT_EQ(rows[4], (QrTrendRow{1, 2, "b1", 0.6, 6}));
    EXPECT_EQ(rows[10], (QrTrendRow{14, 3, "g5", 0.2, 2}));

    // A field of one value takes no part: neither table names it, and it still counts in F.
    source.fields.insert(source.fields.begin() + 1, {"Id", {{10, "same"}}, 0});
    const std::vector<QrTrendFieldRow> fields = QrOverviewFieldRows(source);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].id, 3);
    EXPECT_EQ(QrOverviewTrendRows(source)[1].id, 4);  // 0 + 1 x 4
    for (const QrTrendRow& row : QrOverviewTrendRows(source)) EXPECT_NE(row.fieldId, 2);
}

TEST(OverviewDatabaseRowsTest, LongTextsAreCutToFiftyCharactersNeverInsideOne) {
    const std::string sixty(60, 'x');
    std::string accented;
    for (int i = 0; i < 55; ++i) accented += "\xC3\xA9";  // "é", two bytes each
    FakeSource source;
    source.records = 2;
    source.fields = {{std::string(70, 'F'), {{1, sixty}, {1, accented}}, 1}};
    EXPECT_EQ(QrOverviewFieldRows(source)[0].name, std::string(50, 'F'));
    const std::vector<QrTrendRow> rows = QrOverviewTrendRows(source);
    EXPECT_EQ(rows[0].value, sixty.substr(0, 50));
    EXPECT_EQ(rows[1].value, accented.substr(0, 100));
    EXPECT_EQ(QrCutToColumn("short"), "short");
}

TEST(OverviewDatabaseRowsTest, QueryTextIsSentAsItStands) {
    const std::string query = kQrOverviewQueryText;
    EXPECT_EQ(query.rfind("SELECT [QR Trends].T_ID AS ID, [QR Trend Fields].TF_Name AS [Field Name], ", 0),
              0u);
    EXPECT_NE(query.find("As [Level of Uniformity]     FROM [QR Trends] INNER JOIN"), std::string::npos);
    EXPECT_EQ(query.back(), ';');
    EXPECT_EQ(std::string(kQrOverviewQueryName), "QRQ Overview");
}

}  // namespace
