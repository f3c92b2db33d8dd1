// The Overview's model: the field block and the record-count line, the orders of fields and classes, the
// index pane's stepping, the bar graph's numbers and geometry.
#include "reports/overview_model.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "common/recording_canvas.h"
#include "model/field_hashed.h"
#include "model/field_services.h"
#include "output/printtofile.h"
#include "reports/overview_graph.h"

namespace {

struct FakeClass {
    uint32_t count;
    std::string text;
    QrClassSortValue sortValue;
};

// Filled by position through Field() below, so the order of the members matters. A meanClass of -1
// stands for a field without a mean class.
struct FakeField {
    std::string name;
    int kind = QrKindCategorical;
    std::vector<FakeClass> classes;
    int level = 0;
    int meanClass = -1;
    std::string mean, deviation;
};

// Answers from plain data that a test sets and changes between calls. Nothing here compares
// records with the class counts, so a test can pair 0 records with filled classes.
class FakeSource : public CQrOverviewSource {
public:
    std::vector<FakeField> fields;
    uint32_t records = 0;
    uint32_t minCases = 1;
    mutable int levelCalls = 0;

    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    std::string GetFieldName(int f) const override { return fields[f].name; }
    int GetFieldKind(int f) const override { return fields[f].kind; }
    // A field with fewer than two classes reports 0 and so takes no part: "Id" with its single
    // class answers 0, "Colour" with two answers 2.
    uint32_t GetClassCount(int f) const override {
        const size_t n = fields[f].classes.size();
        return n < 2 ? 0 : static_cast<uint32_t>(n);
    }
    void GetClassLine(int f, int i, uint32_t& count, std::string& text) const override {
        count = fields[f].classes[i].count;
        text = fields[f].classes[i].text;
    }
    QrClassSortValue GetClassSortValue(int f, int i) const override { return fields[f].classes[i].sortValue; }
    int32_t GetUniformityLevel(int f) const override {
        ++levelCalls;
        return fields[f].level;
    }
    int GetMeanClass(int f) const override { return fields[f].meanClass; }
    bool GetStatisticsTexts(int f, std::string& mean, std::string& deviation) const override {
        if (fields[f].kind == QrKindCategorical) return false;
        mean = fields[f].mean;
        deviation = fields[f].deviation;
        return true;
    }
    uint32_t GetRecordCount() const override { return records; }
    uint32_t GetMinCases() const override { return minCases; }
    double GetReferenceLevel() const override { return 1.1; }
};

FakeField Field(std::string name, int kind, std::vector<FakeClass> classes, int level = 0, int meanClass = -1,
                std::string mean = {}, std::string deviation = {}) {
    return {std::move(name),     kind, std::move(classes), level, meanClass, std::move(mean),
            std::move(deviation)};
}

// The sort value holds, in order, a flag that the numeric helpers below set, the last flag, the
// text and the upper bound. A class marked last carries an empty sort text, so its place must come
// from the flag.
FakeClass Text(uint32_t count, const std::string& text, bool last = false) {
    return {count, text, {false, last, last ? std::string() : text, 0}};
}
// Numeric classes are ordered by upper, not by the text shown: as text, "10.5" would stand before
// "5 ... 9".
FakeClass Interval(uint32_t count, const std::string& text, double upper) {
    return {count, text, {true, false, {}, upper}};
}
FakeClass NumericEmpty(uint32_t count) {
    return {count, "<Empty>", {true, true, {}, DBL_MAX}};
}

// N = 3, minimum cases 1: "Colour" (red 2, blue 1) and "Shape" (round 1, square 2), with "Id" taking no part.
FakeSource ColourAndShape() {
    FakeSource s;
    s.records = 3;
    s.fields.push_back(Field("Id", QrKindCategorical, {Text(3, "x")}, 0));
    s.fields.push_back(Field("Colour", QrKindCategorical, {Text(2, "red"), Text(1, "blue")}, 1));
    s.fields.push_back(Field("Shape", QrKindCategorical, {Text(1, "round"), Text(2, "square")}, 1));
    return s;
}

TEST(OverviewWriter, FieldBlockAndRecordCountLineReadExactly) {
    FakeSource source = ColourAndShape();
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 1, {qroverview::kKeyValue});
    CQrPrintToString target(nullptr);
    ASSERT_TRUE(QrWriteFieldOverview(source, 1, sorter, target, 1));
    EXPECT_EQ(target.GetText(),
              " Field Name: Colour\r\n Level of Uniformity: 1\r\n\tFrequency  \t\tNo.\t\t\tValue\r\n\t(%)  "
              "\t\t\tof cases\r\n1)\t33.333\t\t\t1\t\t\tblue\r\n2)\t66.667\t\t\t2\t\t\tred");
    // The last argument picks the part: 1 wrote the field block, 2 writes the record-count line.
    // The block ends without a line break, the count line with one.
    CQrPrintToString count(nullptr);
    ASSERT_TRUE(QrWriteFieldOverview(source, 1, sorter, count, 2));
    EXPECT_EQ(count.GetText(), "Total No. of Records:  3\r\n");

    // Only the percentage is grouped; a count of 1500 reads "1500".
    source.records = 3000;
    source.fields[1].classes = {Text(1500, "red"), Text(1500, "blue")};
    sorter.SortValues(source, 1, {qroverview::kKeyNone});
    CQrPrintToString big(nullptr);
    ASSERT_TRUE(QrWriteFieldOverview(source, 1, sorter, big, 1));
    EXPECT_NE(big.GetText().find("1)\t50.000\t\t\t1500\t\t\tred"), std::string::npos) << big.GetText();
}

TEST(OverviewWriter, ItemNumbersRunOnAcrossTheBlocksOfOneTarget) {
    FakeSource source = ColourAndShape();
    // A class without cases still gets a line and a number, so three classes in each of the two
    // fields give the numbers 1 to 6.
    source.fields[1].classes.push_back(Text(0, "green"));
    source.fields[2].classes.push_back(Text(0, "flat"));
    CQrPrintToString target(nullptr);
    for (const int field : {1, 2}) {
        // The sorter is new for each field while the target stays the same, so the running number
        // cannot come from the sorter.
        CQrTrendRptSorter sorter;
        sorter.SortValues(source, field, {qroverview::kKeyNone});
        ASSERT_TRUE(QrWriteFieldOverview(source, field, sorter, target, 1));
    }
    const std::string& text = target.GetText();
    size_t last = 0;
    for (int i = 1; i <= 6; ++i) {
        const size_t at = text.find("\r\n" + std::to_string(i) + ")\t");
        ASSERT_NE(at, std::string::npos) << i;
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_LT(text.find("Colour"), text.find("4)\t"));
    EXPECT_GT(text.find("Shape"), text.find("3)\t"));
    EXPECT_EQ(text.find("7)"), std::string::npos);
}

TEST(OverviewTexts, PercentagesStatisticsAndTipsWithoutDivisionByZero) {
    EXPECT_EQ(QrOverviewPercentText(1, 3), "33.333");
    EXPECT_EQ(QrOverviewPercentText(12345, 12345), "100.000");
    EXPECT_EQ(QrOverviewPercentText(5, 0), "0.000");
    // With the document's decimals and characters.
    QrRegionalSettings two;
    two.digits = 2;
    EXPECT_EQ(QrOverviewPercentText(29, 120, two), "24.17");
    two.thousand = ".";
    two.decimal = ",";
    two.digits = 4;
    EXPECT_EQ(QrOverviewPercentText(1, 3, two), "33,3333");
    EXPECT_EQ(QrOverviewFraction(5, 0), 0.0);
    FakeSource source = ColourAndShape();
    // The statistics texts are inserted as the source delivers them, "1,234.57" with its comma.
    // The categorical field 1 has none and yields an empty text.
    source.fields.push_back(
        Field("Price", QrKindNumeric, {Interval(1, "1", 1), Interval(2, "2", 2)}, 0, 0, "12.5", "1,234.57"));
    EXPECT_EQ(QrOverviewStatisticsText(source, 3), " Average is 12.5 , Standard Deviation is 1,234.57");
    EXPECT_EQ(QrOverviewStatisticsText(source, 1), "");
    EXPECT_EQ(QrOverviewBarTip(2), "Field value #3");
}

TEST(OverviewSorter, FieldsByNameNumberAndLevelWithTheLevelCached) {
    FakeSource source;
    source.records = 10;
    source.fields.push_back(Field("b", QrKindCategorical, {Text(5, "x"), Text(5, "y")}, 0));
    // With its level of 99 this field would lead the order by level if it took part; having one
    // class, it is missing from the orders below.
    source.fields.push_back(Field("single", QrKindCategorical, {Text(10, "x")}, 99));
    source.fields.push_back(Field("C", QrKindCategorical, {Text(5, "x"), Text(5, "y")}, 7));
    source.fields.push_back(Field("a", QrKindCategorical, {Text(5, "x"), Text(5, "y")}, 25));
    CQrTrendRptSorter sorter;
    const struct {
        int key;
        std::vector<int> order;
    } cases[] = {
        {qroverview::kKeyFieldName, {2, 3, 0}},  // "C" < "a" < "b": the program's text order
        {qroverview::kKeyNone, {0, 2, 3}},
        {qroverview::kKeyLevel, {3, 2, 0}},  // level 0 after every positive level
        {7, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        // By level the order is descending: 25, 7, 0. The key 7 leaves the fields in their own
        // order, just as kKeyNone does.
        sorter.SortFields(source, {c.key});
        EXPECT_EQ(sorter.Items(), c.order) << "key " << c.key;
    }
    // The field that takes no part is never listed; its position is 0 and its level -1 only outside the list.
    EXPECT_EQ(sorter.IndexOf(1), 0);
    EXPECT_EQ(sorter.GetFieldLevel(4), -1);
    // The sort by level has asked the source already, so the counter starts again at 0. The first
    // query then goes to the source and the second is answered from the cache. The level here is
    // 0, so a cached 0 must not be taken for a missing entry.
    source.levelCalls = 0;
    EXPECT_EQ(sorter.GetLevelOfUniformity(0), 0);
    EXPECT_EQ(sorter.GetLevelOfUniformity(0), 0);
    EXPECT_EQ(source.levelCalls, 1);
}

TEST(OverviewSorter, ClassesByValueAndByCases) {
    FakeSource source;
    source.records = 20;
    source.fields.push_back(Field("Fruit", QrKindCategorical,
                                  {Text(5, "pear"), Text(3, "apple"), Text(4, "<Empty>"),
                                   Text(2, "<The others>", true), Text(6, "fig")}));
    source.fields[0].classes[2].sortValue.text = "";
    source.fields.push_back(Field("Price", QrKindNumeric,
                                  {NumericEmpty(4), Interval(7, "5 ... 9", 10.0), Interval(2, "1", 2.0),
                                   Interval(7, "10.5", 10.00000001)}));
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 0, {qroverview::kKeyValue});
    EXPECT_EQ(sorter.Items(), (std::vector<int>{2, 1, 4, 0, 3}));  // empty first, "<The others>" last
    sorter.SortValues(source, 0, {qroverview::kKeyCases});
    EXPECT_EQ(sorter.Items(), (std::vector<int>{4, 0, 2, 1, 3}));
    EXPECT_EQ(sorter.GetCasesAt(0), 6u);
    sorter.SortValues(source, 0, {qroverview::kKeyNone});
    EXPECT_EQ(sorter.Items(), (std::vector<int>{0, 1, 2, 3, 4}));
    sorter.SortValues(source, 1, {qroverview::kKeyValue});
    ASSERT_EQ(sorter.GetSize(), 4);
    // Classes 1 and 3 have the bounds 10.0 and 10.00000001, which differ by 1e-8, less than the
    // tolerance. Their mutual order is left unchecked; the checks cover the two ends.
    EXPECT_EQ(sorter.GetItem(0), 2);
    EXPECT_EQ(sorter.GetItem(3), 0);  // "<Empty>" last; bounds within 1e-7 count as equal
    EXPECT_EQ(sorter.IndexOf(2), 0);
}

TEST(OverviewSorter, ClassNumbersStandForTheCodesTheirLinesRead) {
    // Code 0 "" without records, code 1 "pear" (5), code 2 "apple" (3), 2 records not covered.
    CQrQualityHashedField field("Fruit", 0, QrOriginText, 0, 1, 1);
    ASSERT_TRUE(field.AddValueWithCount("", 0));
    ASSERT_TRUE(field.AddValueWithCount("pear", 5));
    ASSERT_TRUE(field.AddValueWithCount("apple", 3));
    // Class numbers skip the code without records: class 0 stands for code 1 and class 1 for code
    // 2. Class 2 lies past them and is the rest, 10 - 5 - 3 = 2 records, marked to sort last.
    EXPECT_EQ(QrClassSortValueOf(&field, 0).text, "pear");
    EXPECT_EQ(QrClassSortValueOf(&field, 1).text, "apple");
    EXPECT_TRUE(QrClassSortValueOf(&field, 2).last);
    FakeSource source;
    source.records = 10;
    source.fields.push_back(
        Field("Fruit", QrKindCategorical, {Text(5, "pear"), Text(3, "apple"), Text(2, "<The others>")}));
    // Overwrites the sort values that Text() set, so the order below rests on QrClassSortValueOf:
    // apple, pear, then the rest, which is classes 1, 0, 2.
    for (int i = 0; i < 3; ++i) source.fields[0].classes[i].sortValue = QrClassSortValueOf(&field, i);
    CQrTrendRptSorter sorter;
    sorter.SortValues(source, 0, {qroverview::kKeyValue});
    EXPECT_EQ(sorter.Items(), (std::vector<int>{1, 0, 2}));
}

TEST(OverviewIndex, StepsAreEnabledInsideTheOrderAndAResortKeepsTheField) {
    FakeSource source = ColourAndShape();
    // Level 5 against Shape's 1 puts Colour first by level. No sort choice is set before Resort,
    // so the 2 checked below is the one a new model starts with.
    source.fields[1].level = 5;
    CQrOverviewIndexModel index;
    index.Resort(source);
    EXPECT_EQ(index.GetSortChoice(), 2);
    ASSERT_EQ(index.GetCount(), 2);
    EXPECT_EQ(index.GetCurrentField(), 1);
    EXPECT_FALSE(index.CanStepBack());
    EXPECT_TRUE(index.CanStepOn());
    EXPECT_TRUE(index.SetPosition(1));
    EXPECT_EQ(index.GetCurrentField(), 2);
    EXPECT_TRUE(index.CanStepBack());
    EXPECT_FALSE(index.CanStepOn());
    // A position outside 0 to 1 is refused with false, and the position stays at 1.
    EXPECT_FALSE(index.SetPosition(2));
    EXPECT_FALSE(index.SetPosition(-1));
    EXPECT_EQ(index.GetPosition(), 1);
    // "Field Name": Shape stays shown, now at position 1 still ("Colour" < "Shape").
    index.SetSortChoice(source, 0);
    EXPECT_EQ(index.GetCurrentField(), 2);
    EXPECT_EQ(index.GetPosition(), 1);

    FakeSource one = ColourAndShape();
    one.fields.pop_back();
    CQrOverviewIndexModel single;
    single.Resort(one);
    EXPECT_FALSE(single.CanStepBack());
    EXPECT_FALSE(single.CanStepOn());
    FakeSource none;
    CQrOverviewIndexModel empty;
    empty.Resort(none);
    EXPECT_EQ(empty.GetCurrentField(), 0);
    EXPECT_FALSE(empty.CanStepBack());
    EXPECT_FALSE(empty.CanStepOn());
}

TEST(OverviewGraph, ScaleBarSizesAndColours) {
    // The scale is a power of ten that lifts the highest fraction to at least 0.1: 0.05 x 10 = 0.5
    // and 0.004 x 100 = 0.4. 0.1 itself stays at 1, and so does 0, which no factor could lift.
    for (const auto& [highest, scale] : std::vector<std::pair<double, int>>{
             {0.35, 1}, {0.05, 10}, {0.004, 100}, {0.1, 1}, {1.0, 1}, {0.0, 1}})
        EXPECT_EQ(QrGraphScale(highest), scale) << highest;

    FakeSource source;
    source.records = 100;
    source.minCases = 10;
    source.fields.push_back(Field("Fruit", QrKindCategorical,
                                  {Text(40, "pear"), Text(0, "fig"), Text(9, "kiwi"),
                                   Text(30, "<The others>", true), Text(21, "<Empty>")}));
    source.fields.push_back(Field("Price", QrKindNumeric, {Interval(80, "1", 1), NumericEmpty(20)}));
    CQrTrendGraphData data;
    data.SetField(source, 0);
    EXPECT_EQ(data.GetScale(), 1);
    EXPECT_EQ(data.GetBarCount(), 5);
    const struct {
        int field, cls;
        double height, width;
        int colour;
    } cases[] = {
        {0, 0, 40, 36, 2},    // 40 % of a 100 x 90 slot, green
        {0, 1, 5, 4, 0},      // no cases: the least bar
        {0, 2, 9, 8.1, 0},    // below the minimum
        {0, 3, 30, 27, 0},    // "<The others>"
        {0, 4, 21, 18.9, 2},  // a categorical "<Empty>" reaching the minimum
        {1, 1, 20, 18, 0},    // a plain numeric field's "<Empty>"
    };
    for (const auto& c : cases) {
        data.SetField(source, c.field);
        // height and width go in as the size of the slot and come back as the size of the bar: 21
        // of 100 records make 100 x 0.21 = 21 and 90 x 0.21 = 18.9.
        double height = 100, width = 90;
        int colour = 0;
        std::string text;
        data.GetBarGeometry(c.cls, height, width, text, colour);
        EXPECT_DOUBLE_EQ(height, c.height) << c.field << "/" << c.cls;
        EXPECT_DOUBLE_EQ(width, c.width) << c.field << "/" << c.cls;
        EXPECT_EQ(colour, c.colour) << c.field << "/" << c.cls;
    }
    // N = 0: every bar is the least one.
    source.records = 0;
    CQrTrendGraphData zero;
    // The 40 cases of "pear" over 0 records count as a fraction of 0, so its bar comes out as 5 by
    // 4, like that of a class without cases.
    zero.SetField(source, 0);
    EXPECT_EQ(zero.GetScale(), 1);
    double height = 100, width = 90;
    int colour = 0;
    std::string text;
    zero.GetBarGeometry(0, height, width, text, colour);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(width, 4);
}

TEST(OverviewGraph, TicksWidthAndMouse) {
    const CQrBarGraphLayout layout({0, 0, 700, 200});
    EXPECT_EQ(layout.PlotArea(), (QrRect{0, 0, 700, 90}));
    // The plot is 700 wide, so 7 bars have slots of 100 and the ticks stand at the borders between
    // slots; neither edge gets one.
    EXPECT_EQ(layout.TickPositions(7), (std::vector<int>{100, 200, 300, 400, 500, 600}));
    EXPECT_EQ(CQrBarGraphLayout::TickStep(35), 10);
    // 35 bars have slots of 20. With one tick for ten bars the first stands at 10 x 20 = 200, then
    // 400 and 600.
    EXPECT_EQ(layout.TickPositions(35), (std::vector<int>{200, 400, 600}));
    EXPECT_EQ(CQrBarGraphLayout::TickStep(150), 100);
    EXPECT_EQ(layout.TickPositions(150).size(), 1u);
    EXPECT_EQ(CQrBarGraphLayout::FitWidth(30, 600, 500, 13), 887);
    EXPECT_EQ(CQrBarGraphLayout::FitWidth(5, 600, 500, 13), 487);
    EXPECT_EQ(layout.BarAt(699, 7), 6);
    EXPECT_EQ(layout.BarAt(700, 7), 6);  // clamped to the last bar
    // x = 150 lies in the second slot of 100, which is bar 1. With no bars, or with a width of 0
    // as in the last check, there is no slot width to divide by and the answer is nullopt.
    EXPECT_EQ(layout.BarAt(150, 7), 1);
    EXPECT_EQ(layout.BarAt(10, 0), std::nullopt);
    EXPECT_EQ(CQrBarGraphLayout({0, 0, 0, 200}).BarAt(0, 7), std::nullopt);
}

TEST(OverviewGraph, DrawsBandsBarsLabelsAndTheMeanLineOfANumericFieldOnly) {
    FakeSource source;
    source.records = 10;
    source.fields.push_back(Field(
        "Size", QrKindNumeric, {Interval(5, "1 ... 2", 2), Interval(3, "3", 3), Interval(2, "4", 4)}, 0, 1));
    source.fields.push_back(Field("Kind", QrKindCategorical, {Text(5, "a"), Text(3, "b"), Text(2, "c")}));
    const CQrBarGraphLayout layout({0, 0, 300, 200});
    // The bars stand in this order, so class 2 is the leftmost and class 0 the rightmost. Draw
    // gets the mean as a class number and has to find its place in the order.
    const std::vector<int> order{2, 1, 0};
    for (const int field : {0, 1}) {
        CQrTrendGraphData data;
        data.SetField(source, field);
        QrRecordingCanvas canvas({0, 0, 300, 200});
        layout.Draw(canvas, data, order, source.GetMeanClass(field), {200, 200, 200}, {255, 255, 255},
                    {0, 0, 0}, 11);
        // The dash-dot pen tells the mean line from the other lines of the graph. "Kind" keeps the
        // default meanClass of -1, so no such line is drawn for it.
        std::vector<QrCanvasCall> dashDot;
        for (const QrCanvasCall& call : canvas.CallsOf(QrCanvasOp::Line))
            if (call.pen.style == QrPenStyle::DotDash) dashDot.push_back(call);
        if (field == 0) {
            // The mean's class 1 is the second bar: its band starts at 100.
            ASSERT_EQ(dashDot.size(), 1u);
            EXPECT_EQ(dashDot[0].pen.colour, (QrColour{0, 128, 0}));
            EXPECT_EQ(dashDot[0].points[0].x, 100);
        } else {
            EXPECT_TRUE(dashDot.empty());
        }
        // Both fields hold the counts 5, 3 and 2 of 10, so the same sizes are expected in both
        // rounds of the loop.
        const std::vector<CQrBarGraphLayout::Bar> bars = layout.Bars(data, order);
        ASSERT_EQ(bars.size(), 3u);
        // Slots of 100, margins of 5: right edges 95, 195, 295; widths f x 90; labels 20 left of each slot.
        EXPECT_EQ(bars[0].rect.right, 95);
        EXPECT_EQ(bars[2].rect.right, 295);
        EXPECT_EQ(bars[0].rect.Width(), 18);  // class 2: 2 of 10
        EXPECT_EQ(bars[2].rect.Width(), 45);
        EXPECT_EQ(bars[2].rect.top, 90 - 45);
        // The 20 is counted from the right end of the slot: the second one runs from 100 to 200,
        // so its label stands at 180, on the lower edge of the plot at 90.
        EXPECT_EQ(bars[1].label, (QrPoint{180, 90}));
        EXPECT_EQ(bars[2].colour, (QrColour{0, 108, 0}));
        const QrCanvasCall* label = canvas.FindText(field == 0 ? "1 ... 2" : "a");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->op, QrCanvasOp::RotatedText);
    }
}

}  // namespace
