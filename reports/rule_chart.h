// The rule chart: the pillars of one rule and their layout. An if-then rule shows one pillar per single
// condition of its If part and of its Then part, each as long as the share of the records that satisfy it;
// a formula rule shows one pillar per field of its formula (and its condition), with the fitted curve, its
// tolerance band and the records' values plotted over the X pillar.
//
// The layout draws on any QrCanvas (the chart dialog's window, a printed page, a recording canvas in
// tests): DrawRuleChart(canvas, slot, pillars, style, values).
//
// Threading: the thread that draws; the pillars are rebuilt from the context and the rule at every draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/canvas.h"
#include "laws/rule_pillars.h"

class CQrConditionContext;
class CQrLaw;

// Builds the pillars of the rule (an if-then rule, or a formula rule of type code 33 to 36) from the
// context's fields and record count. False, with no pillar, when the rule cannot be charted.
bool QrFillRulePillars(CZhRulePillarsInfo& info, const CQrConditionContext& context, const CQrLaw* rule);

// Texts of a pillar: "Name is" (" not" added for kind 3), four blanks and the value, "n cases (p%)" with
// the empty records appended when there are any, and "Total : n records".
std::string QrPillarFieldText(const QrRulePillar& pillar);
std::string QrPillarValueText(const QrRulePillar& pillar);
std::string QrPillarCasesText(const QrRulePillar& pillar);
std::string QrPillarTotalText(unsigned totalRecords);

// How the chart is drawn on its target.
struct QrRuleChartStyle {
    QrFont font;                              // the text font (bold is derived from it)
    QrColour background{240, 240, 240};       // the button-face colour
    QrColour inactiveCaption{191, 205, 219};  // labels are this less 60 in each part
    bool screen = true;                       // fills the background (a printed page keeps its paper)
    int plotMargin = 20;                      // the plot's bottom margin
    int pointHalfSize = 1;                    // half the size of a plotted record
    double tolerance = 0.05;                  // the formula tolerance of the band
};

// Colours of the chart.
constexpr QrColour kQrChartIfBar{0, 108, 0};
constexpr QrColour kQrChartThenBar{0, 0, 118};
constexpr QrColour kQrChartEmptyBar{140, 140, 140};
constexpr QrColour kQrChartCurve{200, 100, 0};
constexpr QrColour kQrChartBand{255, 192, 192};
constexpr QrColour kQrChartPoint{0, 0, 128};

// The height a slot needs so that every row gets three text lines (the chart window scrolls to it).
int QrRuleChartHeightFor(size_t pillarCount, int lineHeight);

// The geometry of one row, exposed for tests and the printer.
struct QrRuleChartRow {
    QrRect box;      // the bar area of the row (two lines; the X row's reaches higher for the plot)
    QrRect bar;      // the pillar's bar (empty for X and Y rows)
    QrRect empties;  // the empty-records part after the bar
};
struct QrRuleChartGeometry {
    QrRect inner;
    int lineHeight = 0;
    int barLeft = 0;
    int barRight = 0;
    int rowHeight = 0;
    std::vector<QrRuleChartRow> rows;
    QrRect totalBox;
};
QrRuleChartGeometry QrLayOutRuleChart(const QrRect& slot, const CZhRulePillarsInfo& info, int lineHeight);

// Draws the chart of already filled pillars into the slot. With no pillar only the background is drawn.
void DrawRuleChart(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo& info,
                   const QrRuleChartStyle& style, const QrRuleChartValues& values = {});

// The chart of a printed page: the pillars built from the chart's context and rule, drawn on the paper
// (no background) with the formula tolerance of the context and the records' values given.
void QrDrawPrintedRuleChart(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo& chart,
                            const QrRuleChartValues& values);
