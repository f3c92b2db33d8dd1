/*
 * Follows a rule from raw records to drawn chart. Texts are read into in-memory stores, fields
 * build conditions from them, a rule is made of those conditions or of a formula,
 * QrFillRulePillars turns it into pillars, and DrawRuleChart paints these on a canvas that records
 * its calls for checking. One fixture serves If-Then and single-field rules, the other formula
 * rules. Fields, context and stores are shared within a fixture, so its SetUp sets store positions
 * before reading and reads a field before building its conditions.
 */
#include "reports/rule_chart.h"

#include <gtest/gtest.h>

#include "common/recording_canvas.h"
#include "engine/mono_law.h"
#include "engine/quality_law.h"
#include "laws/two_field_laws.h"
#include "model/conjunction.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

// Expands the runs in order, one text per record, so {"x", 50}, {"y", 150} puts x in records 0 to
// 49 and y in 50 to 199. The order matters: IntervalOfRecord picks a value of B by its record
// number.
std::vector<std::string> Repeated(std::vector<std::pair<std::string, int>> runs) {
    std::vector<std::string> texts;
    for (const auto& [text, n] : runs) texts.insert(texts.end(), static_cast<size_t>(n), text);
    return texts;
}

// 200 records: A is x in 50; B (numeric) is 1 in 40, 15 in 80 and 30 in 80; C is z in 30.
class IfThenChart : public ::testing::Test {
protected:
    void SetUp() override {
        // A and B can both take position 0 because text fields and numeric fields are numbered
        // separately; only A and C, both text fields, need different positions.
        a.SetStorePosition(0);
        c.SetStorePosition(1);
        b.SetStorePosition(0);
        for (CQrField* f : std::initializer_list<CQrField*>{&a, &b, &c}) f->SetDisplayName(f->GetName());
        context.fields = {&a, &b, &c};
        context.minCases = 2;
        ReadField(a, context, stores, Repeated({{"x", 50}, {"y", 150}}));
        ReadField(b, context, stores, Repeated({{"1", 40}, {"15", 80}, {"30", 80}}));
        ReadField(c, context, stores, Repeated({{"z", 30}, {"w", 170}}));
        for (CQrField* f : std::initializer_list<CQrField*>{&a, &b, &c}) f->BuildConditions(context);
    }
    // The code of the text serves directly as the index into the condition list, so this holds
    // only while conditions stand in the order of their codes.
    CQrConditionPtr Value(CQrQualityHashedField& field, const std::string& text) {
        return field.GetConditions().GetAt(CodeOf(field, text));
    }
    // Finds the condition of B whose value code equals the interval code stored for the record.
    // The 0 is B's store position from SetUp and must change with it. Without a match the result
    // is an empty pointer, which a caller has to check before building a rule from it.
    CQrConditionPtr IntervalOfRecord(int record) {
        const uint16_t code = stores.Interval(record, 0);
        for (int i = 0; i < b.GetConditions().GetSize(); ++i)
            if (b.GetConditions().GetAt(i)->GetValueCode() == code) return b.GetConditions().GetAt(i);
        return {};
    }
    // If A = x and B in the interval of 15, Then C = z (or C not z for a rule of type 6).
    std::unique_ptr<CQrQualityLaw> Rule(CQrConditionPtr then) {
        // Record 40 is the first one with the value 15, because the run of 1 fills records 0 to
        // 39.
        CQrConditionPtr ifPart(new CQrMulti2Condition(Value(a, "x"), IntervalOfRecord(40)));
        return std::make_unique<CQrQualityLaw>(ifPart, then, 0.9, 30, 0);
    }

    FakeConditionContext context;
    // One numeric field, two text fields and 200 records; the runs read in SetUp must add up to
    // 200 for every field.
    MemoryStores stores{1, 2, 200};
    CQrQualityHashedField a{"A", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField b{"B", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    CQrQualityHashedField c{"C", 2, QrOriginText, 0, 1, 1};
};

TEST_F(IfThenChart, PillarsOfEveryConditionWithTheirSharesAndTexts) {
    ASSERT_TRUE(IntervalOfRecord(40));
    auto rule = Rule(Value(c, "z"));
    CZhRulePillarsInfo info(nullptr, rule.get());
    ASSERT_TRUE(QrFillRulePillars(info, context, rule.get()));
    ASSERT_EQ(info.pillars.size(), 3u);
    struct Expected {
        const char* field;
        unsigned kind;
        uint32_t cases;
        // The share is the case count over 200 records, for B 80 / 200 = 0.4. The offset is the
        // share of records lying below the interval: the 40 records with 1 give 40 / 200 = 0.2.
        // The text fields start at 0.
        double share, offset;
    } expected[] = {{"A", QrPillarIf, 50, 0.25, 0},
                    {"B", QrPillarIfInterval, 80, 0.4, 0.2},
                    {"C", QrPillarThen, 30, 0.15, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.pillars[i].fieldName, expected[i].field);
        EXPECT_EQ(info.pillars[i].kind, expected[i].kind);
        EXPECT_EQ(info.pillars[i].caseCount, expected[i].cases);
        EXPECT_DOUBLE_EQ(info.pillars[i].caseShare, expected[i].share);
        EXPECT_DOUBLE_EQ(info.pillars[i].offsetShare, expected[i].offset);
    }
    EXPECT_EQ(info.pillars[0].fieldIndex, 0);
    EXPECT_EQ(info.pillars[2].fieldIndex, -1);
    EXPECT_EQ(QrPillarFieldText(info.pillars[0]), "A is");
    EXPECT_EQ(QrPillarValueText(info.pillars[0]), "    x");
    // rfind with start position 0 can match only at the very beginning, so this tests a prefix and
    // leaves open what follows the 15.
    EXPECT_EQ(QrPillarValueText(info.pillars[1]).rfind("    15", 0), 0u);  // the interval's value seen
    EXPECT_EQ(QrPillarCasesText(info.pillars[0]), "50 cases (25.0%)");
    EXPECT_EQ(QrPillarTotalText(info.totalRecords), "Total : 200 records");
    // Empty records are reported only when there are some.
    QrRulePillar withEmpties = info.pillars[0];
    // Count and share are set together on a copy: 4 of 200 records are 0.02, printed as 2.0%.
    withEmpties.emptyCount = 4;
    withEmpties.emptyShare = 0.02;
    EXPECT_EQ(QrPillarCasesText(withEmpties), "50 cases (25.0%)    4 empty rec. (2.0%)");

    // A Then conjunction repeats the If pillars before each of its parts.
    CQrConditionPtr thenBoth(new CQrMulti2Condition(Value(c, "z"), Value(a, "y")));
    auto twoThen = Rule(thenBoth);
    // The same info is filled a second time. The six entries expected below, not nine, show that a
    // fill replaces the earlier pillars.
    ASSERT_TRUE(QrFillRulePillars(info, context, twoThen.get()));
    std::vector<std::string> order;
    // Writes a pillar as its field name and numeric kind: 0 is If, 1 an If interval, 2 Then. A
    // appears both as A0 and as A2 because it stands in both parts of this rule.
    for (const QrRulePillar& p : info.pillars) order.push_back(p.fieldName + std::to_string(p.kind));
    EXPECT_EQ(order, (std::vector<std::string>{"A0", "B1", "C2", "A0", "B1", "A2"}));
    // No rule, no chart.
    EXPECT_FALSE(QrFillRulePillars(info, context, nullptr));
    EXPECT_TRUE(info.pillars.empty());
}

// A single-field rule "C is z or w": its bar is labelled with every value it allows, as its text reads.
TEST_F(IfThenChart, ASingleFieldRuleNamesEveryValueOnItsBar) {
    const std::vector<uint16_t> codes = {static_cast<uint16_t>(CodeOf(c, "z")), static_cast<uint16_t>(CodeOf(c, "w"))};
    // The CQrYesCondition in the If part yields no pillar, which is why a single one is expected.
    // The two numbers agree with the data: 194 / 200 = 0.97.
    auto rule = CQrQualityMonoLaw::CreateFromValues(CQrConditionPtr(new CQrYesCondition()), c.GetConditions(),
                                                     0.97, 194, codes);
    CZhRulePillarsInfo info(nullptr, rule.get());
    ASSERT_TRUE(QrFillRulePillars(info, context, rule.get()));
    ASSERT_EQ(info.pillars.size(), 1u);
    EXPECT_EQ(QrPillarFieldText(info.pillars[0]), "C is");
    EXPECT_EQ(QrPillarValueText(info.pillars[0]), "    z or w");

    // Drawn, the texts left of the bar stay left of it: whole where they fit, else shortened with "...",
    // never running into the dark bar where black text cannot be read.
    struct Case {
        // At 8 pixels a character the full text needs 10 x 8 = 80 pixels, which fits at width 402.
        // At width 140 a bar area starting halfway begins at x = 70, leaving 64 pixels from x = 1
        // up to 5 before the bar: exactly the 8 characters of the shortened text.
        int width;
        const char* value;
    } cases[] = {{402, "    z or w"}, {140, "    z..."}};
    // Within this loop c is the table entry and hides the fixture's field of the same name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QrRecordingCanvas canvas({0, 0, c.width, 200}, 8, 16);
        DrawRuleChart(canvas, {0, 0, c.width, 200}, info, QrRuleChartStyle{});
        // Rectangle, pillars and line height must equal those of the drawing, otherwise these
        // positions would not describe what is on the canvas.
        const QrRuleChartGeometry g = QrLayOutRuleChart({0, 0, c.width, 200}, info, 16);
        EXPECT_NE(canvas.FindText(c.value), nullptr);
        for (const QrCanvasCall& call : canvas.CallsOf(QrCanvasOp::Text)) {
            // Only texts starting at the left edge are labels that could run into the bar; others
            // are passed over.
            if (call.points.front().x != g.inner.left) continue;
            // The extent depends on the current font, so the font recorded with the text is set
            // before measuring.
            canvas.SetFont(call.font);
            EXPECT_LE(call.points.front().x + canvas.TextExtent(call.text).width, g.barLeft - 5) << call.text;
        }
    }
}

TEST_F(IfThenChart, BarsOnTheCanvasFollowTheSharesAndOffsets) {
    auto rule = Rule(Value(c, "z"));
    CZhRulePillarsInfo info(nullptr, rule.get());
    ASSERT_TRUE(QrFillRulePillars(info, context, rule.get()));
    // Slot 402 wide: inner 400 from x = 1, the bar area from 201 to 401 (200 wide).
    QrRecordingCanvas canvas({0, 0, 402, 402}, 8, 16);
    QrRuleChartStyle style;
    DrawRuleChart(canvas, {0, 0, 402, 402}, info, style);
    std::vector<QrRect> ifBars, thenBars;
    // The background is painted with FillRect as well, so the bars are told apart by their brush
    // colour.
    for (const QrCanvasCall& call : canvas.CallsOf(QrCanvasOp::FillRect)) {
        if (call.brush.colour == kQrChartIfBar) ifBars.push_back(call.rect);
        if (call.brush.colour == kQrChartThenBar) thenBars.push_back(call.rect);
    }
    ASSERT_EQ(ifBars.size(), 2u);
    ASSERT_EQ(thenBars.size(), 1u);
    EXPECT_EQ(ifBars[0].left, 201);
    EXPECT_EQ(ifBars[0].Width(), 50);    // 0.25 x 200
    EXPECT_EQ(ifBars[1].left, 241);      // moved right by 0.2 x 200
    EXPECT_EQ(ifBars[1].Width(), 80);    // 0.4 x 200
    EXPECT_EQ(thenBars[0].Width(), 30);  // 0.15 x 200
    // The labels and texts of the rows.
    for (const char* text :
         {"If", "Then", "A is", "    x", "50 cases (25.0%)", "C is", "Total : 200 records"})
        EXPECT_NE(canvas.FindText(text), nullptr) << text;
    EXPECT_EQ(canvas.FindText("Total : 200 records")->font.bold, true);
}

TEST_F(IfThenChart, WithoutPillarsOnlyTheBackgroundIsDrawn) {
    // With no rule and no fill, the pillar list stays empty.
    CZhRulePillarsInfo info(nullptr, nullptr);
    QrRecordingCanvas canvas({0, 0, 100, 100});
    DrawRuleChart(canvas, {0, 0, 100, 100}, info, QrRuleChartStyle{});
    ASSERT_EQ(canvas.Calls().size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].op, QrCanvasOp::FillRect);
    // A printed chart keeps its paper.
    canvas.Clear();
    QrRuleChartStyle print;
    print.screen = false;
    // The recorded calls were cleared first, or the background of the first drawing would still be
    // counted. With screen off not even that fill is made.
    DrawRuleChart(canvas, {0, 0, 100, 100}, info, print);
    EXPECT_TRUE(canvas.Calls().empty());
}

// 200 records: Region is North in 40; the linear rule Price = 2 Size + 1 holds in 120 cases.
class FormulaChart : public ::testing::Test {
protected:
    void SetUp() override {
        region.SetStorePosition(0);
        price.SetStorePosition(0);
        size.SetStorePosition(1);
        for (CQrField* f : std::initializer_list<CQrField*>{&region, &price, &size})
            f->SetDisplayName(f->GetName());
        context.fields = {&region, &price, &size};
        context.minCases = 2;
        ReadField(region, context, stores, Repeated({{"North", 40}, {"South", 160}}));
        region.BuildConditions(context);
        // Price and Size are never read from records here, so the total that shares are divided by
        // is set by hand; the tests give their laws the ranges and case counts directly.
        context.records = 200;
    }

    FakeConditionContext context;
    MemoryStores stores{2, 1, 200};
    CQrQualityHashedField region{"Region", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField price{"Price", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    CQrQuantityField size{"Size", 2, QrOriginNumberOrDate, 0, 1, 1, 1};
};

TEST_F(FormulaChart, PillarsOfTheConditionAndBothAxes) {
    // The X field comes first in the constructor, then Y, slope and constant: Price = 2 Size + 1.
    // The pillars come out the other way round, Y before X.
    CQrLinearLaw law(&size, &price, 2.0, 1.0);
    law.caseCount = 120;
    // Ties the formula to Region = North, which produces the leading If pillar with 40 / 200 =
    // 0.2.
    law.SetCondition(0, CodeOf(region, "North"));
    law.GetValueRanges()->SetBounds(0, 0, 3.0, 21.0, 0);        // Price 3 ... 21
    law.GetValueRanges()->SetBounds(1, 1, 1.0, 1.0 + 5e-8, 0);  // Size within 1e-7: one value
    CZhRulePillarsInfo info(nullptr, &law);
    ASSERT_TRUE(QrFillRulePillars(info, context, &law));
    ASSERT_EQ(info.pillars.size(), 3u);
    EXPECT_EQ(info.pillars[0].fieldName, "Region");
    EXPECT_EQ(info.pillars[0].kind, QrPillarIf);
    EXPECT_DOUBLE_EQ(info.pillars[0].caseShare, 0.2);
    EXPECT_EQ(QrPillarValueText(info.pillars[0]), "    North");
    EXPECT_EQ(info.pillars[1].fieldName, "Price");
    EXPECT_EQ(info.pillars[1].kind, QrPillarY);
    EXPECT_EQ(info.pillars[2].fieldName, "Size");
    EXPECT_EQ(info.pillars[2].kind, QrPillarX);
    // The case count belongs to the law and not to a field, so both axes show the same 120 / 200 =
    // 60%.
    for (size_t i : {1u, 2u}) EXPECT_EQ(QrPillarCasesText(info.pillars[i]), "120 cases (60.0%)");
    EXPECT_EQ(info.pillars[1].valueText, price.FormatValue(3.0) + " ... " + price.FormatValue(21.0));
    EXPECT_EQ(info.pillars[2].valueText, size.FormatValue(1.0));

    // A constant rule shows its one field as Y and as X, without the field text on the X row.
    CQrConstantLaw constant(&price, 7.0);
    CZhRulePillarsInfo constantInfo(nullptr, &constant);
    ASSERT_TRUE(QrFillRulePillars(constantInfo, context, &constant));
    ASSERT_EQ(constantInfo.pillars.size(), 2u);
    EXPECT_EQ(constantInfo.pillars[0].kind, QrPillarY);
    EXPECT_EQ(constantInfo.pillars[1].kind, QrPillarX);
    EXPECT_EQ(constantInfo.pillars[1].fieldName, "Price");
    QrRecordingCanvas canvas({0, 0, 400, 400});
    DrawRuleChart(canvas, {0, 0, 400, 400}, constantInfo, QrRuleChartStyle{});
    // Both pillars are named Price, so labelling both rows would give 2 here.
    int fieldTexts = 0;
    for (const QrCanvasCall& call : canvas.CallsOf(QrCanvasOp::Text)) fieldTexts += call.text == "Price is";
    EXPECT_EQ(fieldTexts, 1);
}

TEST_F(FormulaChart, PlotKeepsCurveAndPointsInsideTheBoxAndCentresAFlatRange) {
    CQrLinearLaw law(&size, &price, 2.0, 1.0);
    law.caseCount = 3;
    law.GetValueRanges()->SetBounds(0, 0, 3.0, 21.0, 0);
    // A range of zero width leaves nothing to divide by when X is scaled, so the points are
    // expected in the middle of the box.
    law.GetValueRanges()->SetBounds(1, 1, 5.0, 5.0, 0);  // flat X range
    CZhRulePillarsInfo info(nullptr, &law);
    ASSERT_TRUE(QrFillRulePillars(info, context, &law));
    // X values first, then the Y values in the same order. 1e9 lies far above the Y range of 3 to
    // 21, yet three points are expected: it has to be moved to the edge, not dropped.
    QrRuleChartValues values{{5.0, 5.0, 5.0}, {3.0, 11.0, 1e9}};
    QrRecordingCanvas canvas({0, 0, 402, 402}, 8, 16);
    DrawRuleChart(canvas, {0, 0, 402, 402}, info, QrRuleChartStyle{}, values);
    const QrRuleChartGeometry g = QrLayOutRuleChart({0, 0, 402, 402}, info, 16);
    const QrRect box = g.rows[1].box;
    std::vector<QrRect> points;
    for (const QrCanvasCall& call : canvas.CallsOf(QrCanvasOp::Rectangle))
        if (call.brush.colour == kQrChartPoint) points.push_back(call.rect);
    ASSERT_EQ(points.size(), 3u);
    for (const QrRect& p : points) {
        EXPECT_EQ((p.left + p.right) / 2, box.left + box.Width() / 2);  // the middle of a flat X range
        // For a marker three pixels high, top + 1 and bottom - 2 both name its centre row, which
        // must keep a small distance from the box edges.
        EXPECT_GE(p.top + 1, box.top + 2);
        EXPECT_LE(p.bottom - 2, box.bottom - 3);
    }
    EXPECT_EQ(canvas.CallsOf(QrCanvasOp::Polyline).size(), 3u);  // the curve and its two tolerance lines
    // Y grows downwards, so a larger y means below the top edge. The tolerance lines are held to
    // the same limit as the curve.
    for (const QrCanvasCall& line : canvas.CallsOf(QrCanvasOp::Polyline))
        for (const QrPoint& p : line.points) EXPECT_GT(p.y, box.top);
}

}  // namespace
