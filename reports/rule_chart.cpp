/*
 * Turns one rule into a list of pillars and paints them as rows of a chart. QrFillRulePillars
 * reads the rule and the context's fields into the info object, QrLayOutRuleChart computes one row
 * of rectangles per pillar, and DrawRuleChart paints pillar i into row i. Filling therefore has to
 * come before drawing; the drawing code reads the pillars and, for a formula rule's plot, the law
 * itself. QrDrawPrintedRuleChart runs both steps on an info object of its own.
 */
#include "reports/rule_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/list_logic.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "input/record_walks.h"
#include "laws/law.h"
#include "laws/law_types.h"
#include "model/condition.h"
#include "model/condition_context.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"

namespace {

// Compared with the rule's type to choose the pillar kind whose field text ends in "is not".
constexpr uint16_t kTypeIsNot = 6;

// A share with one decimal in the C locale, as the percentages of the chart read.
std::string Percent1(double share) {
    char buffer[64];
    // A NaN or infinite share is printed as 0.0; a share of 0.125 prints as 12.5. A value too long
    // for the buffer also falls back to "0.0".
    const double value = std::isfinite(share) ? 100.0 * share : 0.0;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.0");
}

// An empty record set gives a share of 0 instead of a division by zero; 25 of 200 records give
// 0.125.
double Share(uint32_t count, unsigned total) {
    return total == 0 ? 0.0 : static_cast<double>(count) / total;
}

// The parts of a condition: a conjunction's single conditions, a single condition alone; an always-true
// condition has none.
std::vector<const CQrCondition*> PartsOf(const CQrCondition* condition) {
    // The pointers are borrowed from the condition, so the rule must outlive the returned list.
    std::vector<const CQrCondition*> parts;
    if (!condition) return parts;
    const int count = condition->GetCount();
    // A single condition stands for itself, so GetPart is asked only when the count is above 1.
    if (count == 1) {
        parts.push_back(condition);
        return parts;
    }
    for (int i = 0; i < count; ++i)
        if (const CQrCondition* part = condition->GetPart(i)) parts.push_back(part);
    return parts;
}

// For a categorical field code 3 is shown as 2, and codes 0 and 1 both become 0. Other fields keep
// their code, with a negative one raised to 0.
unsigned ShownIndex(const CQrField& field, int code) {
    // The value lists of categorical fields begin with the empty value.
    if ((field.GetKind() & 1) && code > 0) return static_cast<unsigned>(code - 1);
    return static_cast<unsigned>(std::max(code, 0));
}

// One pillar of a condition of an if-then rule; false when it adds none.
bool AddConditionPillar(CZhRulePillarsInfo& info, const CQrConditionContext& context,
                        const CQrQualityLaw& rule, const CQrCondition& condition, int& rangeEntry,
                        bool ifPart) {
    int code = 0;
    const int fieldNumber = condition.GetFieldAndValue(code);
    if (fieldNumber < 0) return false;
    const CQrField* field = context.GetFieldAt(fieldNumber);
    if (!field) return false;
    QrRulePillar pillar;
    const bool numeric = condition.IsNumeric() != 0;
    // rangeEntry belongs to the caller and moves on only here, because the caller counts one entry
    // of the rule's range table per numeric condition and none for the others.
    if (numeric) {
        condition.GetRangeText(pillar.valueText, rule.GetValueRanges(), rangeEntry, false);
        ++rangeEntry;
    } else if (code > 0) {
        const auto* values = dynamic_cast<const CQrQualityField*>(field);
        // A code outside the field's value list drops the whole pillar, so GetValueText is not
        // called with a bad index.
        if (!values || !(field->GetKind() & 1) || code >= values->GetValueCount()) return false;
        pillar.valueText = values->GetValueText(code);
        // A single-field rule's Then names every value it allows, as its text does ("is A or B or C").
        if (!ifPart)
            for (int i = 0; i < rule.GetAlternativeCount(); ++i) {
                const int further = rule.GetAlternativeValue(i);
                // Value 0 is the empty value and is left out, as is a number past the end of the
                // list.
                if (further > 0 && further < values->GetValueCount())
                    pillar.valueText += " or " + values->GetValueText(further);
            }
    } else {
        condition.GetValueText(pillar.valueText);
    }
    pillar.fieldName = field->GetDisplayName().empty() ? field->GetName() : field->GetDisplayName();
    pillar.valueIndex = static_cast<unsigned>(std::max(code, 0));
    pillar.shownValueIndex = ShownIndex(*field, code);
    const unsigned total = info.totalRecords;
    // An If pillar counts the records that meet its own condition, while a Then pillar counts the
    // cases of the whole rule. A numeric If bar starts where the records below its interval end:
    // with 1000 records, 200 below and 300 inside, it runs from 0.2 to 0.5 of the bar area.
    if (ifPart) {
        pillar.caseCount = condition.GetHitCount();
        pillar.offsetShare = numeric ? Share(condition.GetCountBelow(), total) : 0.0;
        pillar.kind = numeric ? QrPillarIfInterval : QrPillarIf;
        pillar.fieldIndex = fieldNumber;
    } else {
        pillar.caseCount = rule.caseCount;
        pillar.kind = rule.GetType() == kTypeIsNot ? QrPillarThenNot : QrPillarThen;
    }
    // Computed after both branches because each of them sets caseCount from a different source.
    pillar.caseShare = Share(pillar.caseCount, total);
    info.pillars.push_back(std::move(pillar));
    return true;
}

// The text of a field's value or value class.
std::string FieldValueText(const CQrField& field, int code) {
    // An out-of-range value code gives an empty text; the field class decides whether the code
    // names a value or an interval.
    if (const auto* values = dynamic_cast<const CQrQualityField*>(&field))
        return code >= 0 && code < values->GetValueCount() ? values->GetValueText(code) : std::string();
    if (const auto* numbers = dynamic_cast<const CQrQuantityField*>(&field))
        return numbers->GetIntervalText(code);
    return {};
}

uint32_t FieldValueCount(const CQrField& field, int code) {
    if (const auto* values = dynamic_cast<const CQrQualityField*>(&field))
        return values->GetValueRecordCount(code);
    if (const auto* numbers = dynamic_cast<const CQrQuantityField*>(&field)) {
        const CQuantityIntervals* intervals = numbers->GetIntervals();
        // A negative interval count is raised to 0 before the cast, which would otherwise turn it
        // into a huge unsigned number. A code without an interval counts 0.
        if (intervals && code >= 0 && code < intervals->GetCount())
            return static_cast<uint32_t>(std::max(intervals->GetInterval(code).count, 0));
    }
    return 0;
}

// One pillar of a formula rule: its condition field (condition set) or one of its formula fields.
void AddFieldPillar(CZhRulePillarsInfo& info, const CQrConditionContext& context, const CQrQuantityLaw& rule,
                    int fieldNumber, int position, bool condition) {
    const CQrField* field = fieldNumber >= 0 ? context.GetFieldAt(fieldNumber) : nullptr;
    if (!field) return;
    QrRulePillar pillar;
    pillar.fieldName = field->GetDisplayName().empty() ? field->GetName() : field->GetDisplayName();
    // The position has two meanings. For the condition it is the code of the field's value or
    // interval; for a formula field it is the entry in the rule's range table, where 0 also marks
    // the Y pillar and anything else the X pillar.
    if (condition) {
        pillar.valueText = FieldValueText(*field, position);
        pillar.caseCount = FieldValueCount(*field, position);
        pillar.valueIndex = static_cast<unsigned>(std::max(position, 0));
        pillar.shownValueIndex = ShownIndex(*field, position);
        pillar.kind = QrPillarIf;
        pillar.fieldIndex = fieldNumber;
    } else {
        const CIntervalTable* ranges = rule.GetValueRanges();
        if (ranges && ranges->GetCount() > 0) {
            // An entry holds the largest value first and the smallest second. When the table has a
            // single entry, the X pillar falls back to entry 0 instead of reading past the end.
            const CIntervalTable::Entry& entry = ranges->GetEntry(std::min(position, ranges->GetCount() - 1));
            const double largest = entry.first, smallest = entry.second;
            // A reversed or NaN range leaves the value text empty. A range no wider than 1e-7 is
            // written as one value, so 5 to 5 reads as a single 5.
            if (smallest <= largest) {
                pillar.valueText = largest - smallest > 1e-7 ? field->BoundsText(smallest, largest)
                                                             : field->FormatValue(smallest);
            }
        }
        pillar.caseCount = rule.caseCount;
        pillar.kind = position == 0 ? QrPillarY : QrPillarX;
    }
    pillar.caseShare = Share(pillar.caseCount, info.totalRecords);
    info.pillars.push_back(std::move(pillar));
}

}  // namespace

bool QrFillRulePillars(CZhRulePillarsInfo& info, const CQrConditionContext& context, const CQrLaw* rule) {
    info.totalRecords = context.GetRecordCount();
    // Cleared before the first return, so a refused rule does not keep the pillars of an earlier
    // fill.
    info.pillars.clear();
    info.pillars.reserve(10);
    if (!rule) return false;
    if (const auto* ifThen = dynamic_cast<const CQrQualityLaw*>(rule)) {
        if (!ifThen->GetThenCondition()) return false;
        const std::vector<const CQrCondition*> thenParts = PartsOf(ifThen->GetThenCondition().get());
        const std::vector<const CQrCondition*> ifParts = PartsOf(ifThen->GetIfCondition().get());
        // The If parts' range entries come first in the rule's table, then the Then parts'.
        int thenEntry = 0;
        // With two numeric If parts the first numeric Then part reads entry 2.
        for (const CQrCondition* part : ifParts)
            if (part->IsNumeric()) ++thenEntry;
        // The If pillars are repeated ahead of each Then pillar: two If and two Then parts give
        // If1, If2, Then1, If1, If2, Then2. At least one round runs, so the If pillars appear even
        // when the Then condition has no parts.
        const size_t rounds = std::max<size_t>(thenParts.size(), 1);
        for (size_t t = 0; t < rounds; ++t) {
            // Restarts in each round because the repeated If parts read the same range entries
            // again, while thenEntry carries on from round to round.
            int ifEntry = 0;
            for (const CQrCondition* part : ifParts)
                AddConditionPillar(info, context, *ifThen, *part, ifEntry, true);
            if (t < thenParts.size())
                AddConditionPillar(info, context, *ifThen, *thenParts[t], thenEntry, false);
        }
        return true;
    }
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(rule);
    const uint16_t type = rule->GetType();
    // The range test relies on the formula type codes lying side by side from QrLawHyperb to
    // QrLawParabola; a formula type outside them would be refused.
    if (!formula || type < QrLawHyperb || type > QrLawParabola) return false;
    if (formula->conditionField >= 0)
        AddFieldPillar(info, context, *formula, formula->conditionField, formula->conditionValue, true);
    const CQrRuleValueFields fields = formula->GetValueFields();
    // The plot is drawn only over an X pillar, so a constant, which has no X field to show, uses
    // its Y field a second time at position 1.
    if (type == QrLawConstant) {
        AddFieldPillar(info, context, *formula, fields.yField, 0, false);
        AddFieldPillar(info, context, *formula, fields.yField, 1, false);
    } else {
        AddFieldPillar(info, context, *formula, fields.yField, 0, false);
        AddFieldPillar(info, context, *formula, fields.xField, 1, false);
    }
    return true;
}

std::string QrPillarFieldText(const QrRulePillar& pillar) {
    return pillar.fieldName + (pillar.kind == QrPillarThenNot ? " is not" : " is");
}

std::string QrPillarValueText(const QrRulePillar& pillar) {
    return "    " + pillar.valueText;
}

std::string QrPillarCasesText(const QrRulePillar& pillar) {
    // 25 of 200 records read "25 cases (12.5%)".
    std::string text = std::to_string(pillar.caseCount) + " cases (" + Percent1(pillar.caseShare) + "%)";
    if (pillar.emptyCount != 0)
        text +=
            "    " + std::to_string(pillar.emptyCount) + " empty rec. (" + Percent1(pillar.emptyShare) + "%)";
    return text;
}

std::string QrPillarTotalText(unsigned totalRecords) {
    return "Total : " + std::to_string(totalRecords) + " records";
}

// ---- layout

int QrRuleChartHeightFor(size_t pillarCount, int lineHeight) {
    // The two lines are for the total and the gap above it, the 2 pixels for the border. Four
    // pillars at line height 16 need 192 + 32 + 2 = 226, which QrLayOutRuleChart divides back into
    // rows of 48, three lines each.
    return static_cast<int>(pillarCount) * 3 * lineHeight + 2 * lineHeight + 2;
}

QrRuleChartGeometry QrLayOutRuleChart(const QrRect& slot, const CZhRulePillarsInfo& info, int lineHeight) {
    QrRuleChartGeometry g;
    g.lineHeight = std::max(lineHeight, 1);
    g.inner = {slot.left + 1, slot.top + 1, slot.right - 1, slot.bottom - 1};
    g.inner.bottom -= 2 * g.lineHeight;  // room for the total line
    const size_t count = info.pillars.size();
    if (count == 0) return g;
    // The left half holds the labels and texts, the right half the bars.
    g.barLeft = g.inner.left + g.inner.Width() / 2;
    g.barRight = g.inner.right;
    // The division rounds down, so a few pixels may stay unused at the bottom. A slot too low for
    // its rows gives 0, on which DrawRuleChart paints no rows.
    g.rowHeight = std::max(g.inner.Height() / static_cast<int>(count), 0);
    const int barWidth = g.barRight - g.barLeft;
    const int lh = g.lineHeight;
    for (size_t i = 0; i < count; ++i) {
        const QrRulePillar& pillar = info.pillars[i];
        QrRuleChartRow row;
        const int bottom = g.inner.top + static_cast<int>(i + 1) * g.rowHeight;
        // The bar area is the lowest two lines of the row; the line above it is left for the label
        // and the case count.
        row.box = {g.barLeft, bottom - 2 * lh, g.barRight, bottom};
        // The X box grows upward by one row and one line, so it ends three lines above the bottom
        // of the Y row before it. The plot thus takes the place of the Y row's own bar area.
        if (pillar.kind == QrPillarX) row.box.top = std::max(row.box.top - g.rowHeight - lh, g.inner.top);
        if (pillar.kind != QrPillarX && pillar.kind != QrPillarY) {
            // In a bar area 200 pixels wide, an offset of 0.2 and a share of 0.3 give a bar from
            // pixel 40 to 100. The empty records continue from its right end.
            const int left = g.barLeft + static_cast<int>(std::lround(pillar.offsetShare * barWidth));
            const int width = static_cast<int>(std::lround(pillar.caseShare * barWidth));
            row.bar = {left, row.box.top, left + width, row.box.bottom};
            const int empties = static_cast<int>(std::lround(pillar.emptyShare * barWidth));
            row.empties = {row.bar.right, row.box.top, row.bar.right + empties, row.box.bottom};
        }
        g.rows.push_back(row);
    }
    // Measured from the last row, not from the slot's bottom, with one blank line between; the two
    // lines taken off inner above hold both.
    const int last = g.inner.top + static_cast<int>(count) * g.rowHeight;
    g.totalBox = {g.barLeft, last + lh, g.barRight, last + 2 * lh};
    return g;
}

namespace {

QrColour Darker(QrColour c) {
    // Parts of 60 or less stop at 0 instead of wrapping round to a bright value: 191 becomes 131
    // and 40 becomes 0.
    auto down = [](uint8_t v) { return static_cast<uint8_t>(v > 60 ? v - 60 : 0); };
    return {down(c.red), down(c.green), down(c.blue)};
}

void Label(QrCanvas& canvas, const QrRect& box, const std::string& word, QrColour colour,
           const QrFont& bold) {
    canvas.FillRect(box, QrBrush{colour});
    // The bold font and the white text colour stay set on the canvas after the call, so a caller
    // has to set its own before drawing other text.
    canvas.SetFont(bold);
    canvas.SetTextColour({255, 255, 255});
    canvas.DrawText(word, {box.left + 2, box.top});
}

// Maps a value over [low, high] onto [from, from + span]; the middle for a flat or unusable range.
double MapValue(double v, double low, double high, double from, double span) {
    // The negated test also catches a NaN range. The value itself is not limited: 15 in 10 to 20
    // maps halfway along the span, but 25 lands beyond its end, so callers clamp the result.
    if (!(high - low > 1e-12) || !std::isfinite(high - low)) return from + span / 2;
    return from + (v - low) / (high - low) * span;
}

void DrawFormulaPlot(QrCanvas& canvas, const QrRect& box, const CZhRulePillarsInfo& info,
                     const QrRuleChartStyle& style, const QrRuleChartValues& values) {
    const auto* law = dynamic_cast<const CQrQuantityLaw*>(info.GetLaw());
    if (!law) return;
    // Without range entries both axes run from 0 to 1. Entry 0 of the table holds the Y range and
    // entry 1 the X range.
    double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
    if (const CIntervalTable* ranges = law->GetValueRanges()) {
        if (ranges->GetCount() >= 2) {
            xLow = ranges->GetEntry(1).second;
            xHigh = ranges->GetEntry(1).first;
        }
        if (ranges->GetCount() >= 1) {
            yLow = ranges->GetEntry(0).second;
            yHigh = ranges->GetEntry(0).first;
        }
    }
    const int width = box.Width();
    // The smallest Y lies plotMargin above the bottom and the largest half the box height higher.
    // In a box 96 high with a margin of 20 they lie at 76 and 28 from the top, which leaves room
    // for the band above the curve.
    const double baseY = box.bottom - style.plotMargin;
    const double spanY = box.Height() / 2.0;
    auto toY = [&](double v) {
        const double y = baseY - (MapValue(v, yLow, yHigh, 0, spanY));
        return static_cast<int>(
            std::clamp(y, static_cast<double>(box.top + 1), static_cast<double>(box.bottom)));
    };
    for (int band = 0; band < 3; ++band) {
        // The band is relative to the curve: at a tolerance of 0.05 a value of 100 gets lines at
        // 105 and 95, and where the curve crosses 0 the three lines meet.
        const double factor = band == 0 ? 1.0 : band == 1 ? 1.0 + style.tolerance : 1.0 - style.tolerance;
        canvas.SetPen(QrPen{band == 0 ? kQrChartCurve : kQrChartBand, 1});
        std::vector<QrPoint> points;
        points.reserve(static_cast<size_t>(std::max(width, 0)));
        for (int px = 0; px < width; ++px) {
            // Dividing by width - 1 puts the first pixel on xLow and the last on xHigh. A flat or
            // reversed X range is evaluated at xLow throughout.
            const double x = MapValue(px, 0, std::max(width - 1, 1), xLow, xHigh - xLow);
            const double v = law->EvaluateAt(width > 1 && xHigh - xLow > 1e-12 ? x : xLow) * factor;
            // Where the formula has no usable value, the run collected so far is drawn and a new
            // one begins, so no line is drawn across the gap. A run of one point is dropped.
            if (!std::isfinite(v) || std::fabs(v) > 1e300) {
                if (points.size() > 1) canvas.DrawPolyline(points);
                points.clear();
                continue;
            }
            points.push_back({box.left + px, toY(v)});
        }
        if (points.size() > 1) canvas.DrawPolyline(points);
    }
    // Values are paired by index, and the surplus of the longer list is ignored.
    const size_t n = std::min(values.x.size(), values.y.size());
    if (n == 0) return;
    const int s = style.pointHalfSize;
    canvas.SetPen(QrPen{kQrChartPoint, 1});
    canvas.SetBrush(QrBrush{kQrChartPoint});
    // With a half size of 1 these insets keep a point's whole square one pixel inside the box.
    const int left = box.left + 2, right = box.right - 3, top = box.top + 2, bottom = box.bottom - 3;
    for (size_t i = 0; i < n; ++i) {
        const double fx = MapValue(values.x[i], xLow, xHigh, box.left, width);
        const double fy = baseY - MapValue(values.y[i], yLow, yHigh, 0, spanY);
        // A record outside the ranges is pinned to the nearest edge instead of being left out, and
        // a non-finite position goes to the left or bottom edge. The max keeps the upper limit
        // from falling below the lower one in a tiny box, which std::clamp does not allow.
        const int x = static_cast<int>(std::clamp(std::isfinite(fx) ? fx : left, static_cast<double>(left),
                                                  static_cast<double>(std::max(left, right))));
        const int y = static_cast<int>(std::clamp(std::isfinite(fy) ? fy : bottom, static_cast<double>(top),
                                                  static_cast<double>(std::max(top, bottom))));
        canvas.DrawRectangle({x - s, y - s, x + s + 1, y + s + 1});
    }
}

}  // namespace

void DrawRuleChart(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo& info,
                   const QrRuleChartStyle& style, const QrRuleChartValues& values) {
    const QrRect inner{slot.left + 1, slot.top + 1, slot.right - 1, slot.bottom - 1};
    if (style.screen) canvas.FillRect(inner, QrBrush{style.background});
    // The font must be set before the line height is measured, since the whole layout is built
    // from that height.
    canvas.SetFont(style.font);
    const int lineHeight = std::max(canvas.TextExtent("Ag").height, 1);
    if (info.pillars.empty()) return;
    const QrRuleChartGeometry g = QrLayOutRuleChart(slot, info, lineHeight);
    if (g.rowHeight <= 0) return;
    const int lh = g.lineHeight;
    QrFont bold = style.font;
    bold.bold = true;
    const QrColour label = Darker(style.inactiveCaption);
    const bool constant = info.GetLaw() && info.GetLaw()->GetType() == QrLawConstant;
    for (size_t i = 0; i < info.pillars.size(); ++i) {
        const QrRulePillar& pillar = info.pillars[i];
        const QrRuleChartRow& row = g.rows[i];
        // Relies on the order of the kinds: those after QrPillarIfInterval are the Then, Then-not,
        // X and Y pillars.
        const bool thenSide = pillar.kind > QrPillarIfInterval;
        // A Y pillar gets no box, because the box of the X row that follows is painted over its
        // area.
        if (pillar.kind != QrPillarY) {
            canvas.SetPen(QrPen{{0, 0, 0}, 1});
            canvas.SetBrush(QrBrush{{255, 255, 255}});
            canvas.DrawRectangle(row.box);
        }
        if (!thenSide && row.bar.Width() > 0) canvas.FillRect(row.bar, QrBrush{kQrChartIfBar});
        if ((pillar.kind == QrPillarThen || pillar.kind == QrPillarThenNot) && row.bar.Width() > 0)
            canvas.FillRect(row.bar, QrBrush{kQrChartThenBar});
        if (pillar.kind != QrPillarY && row.empties.Width() > 0)
            canvas.FillRect(row.empties, QrBrush{kQrChartEmptyBar});
        // The label box and its word.
        const int barTop = pillar.kind == QrPillarX ? row.box.bottom - 2 * lh : row.box.top;
        // Of the If pillars only the first row of the chart carries a label, while each Then, Y
        // and X pillar has its own.
        if (i == 0 || thenSide) {
            const char* word = pillar.kind == QrPillarX   ? "X-Axis"
                               : pillar.kind == QrPillarY ? "Y-Axis"
                               : thenSide                 ? "Then"
                                                          : "If";
            const QrRect box{g.inner.left, barTop - lh, g.barLeft - 5, barTop};
            Label(canvas, box, word, label, bold);
            if (pillar.kind == QrPillarY)
                Label(canvas, {box.left, box.top - lh, box.right, box.top}, "Then", label, bold);
            // Short lines run down from both ends of the bar area, 12 pixels at a line height of
            // 16. The right one is set a pixel in to stay inside the area.
            if (thenSide && pillar.kind != QrPillarY) {
                canvas.SetPen(QrPen{{0, 0, 0}, 1});
                const int tick = lh * 3 / 4;
                canvas.DrawLine({g.barLeft, row.box.bottom}, {g.barLeft, row.box.bottom + tick});
                canvas.DrawLine({g.barRight - 1, row.box.bottom}, {g.barRight - 1, row.box.bottom + tick});
            }
        }
        // The texts. The field and value texts stay left of the bars, shortened with "..." where they are
        // longer: run into a bar, black on its dark fill, they could not be read.
        canvas.SetFont(style.font);
        // Label may have left white text and the bold font on the canvas, so font and colour are
        // set anew for each row.
        canvas.SetTextColour({0, 0, 0});
        // The Y pillar's case text goes one line higher, just above the top of the X row's box;
        // otherwise that box, painted in the next round, would cover it.
        const int casesTop = barTop - lh - (pillar.kind == QrPillarY ? lh : 0);
        canvas.DrawText(QrPillarCasesText(pillar), {g.barLeft + 2, casesTop});
        const int labelWidth = g.barLeft - 5 - g.inner.left;
        // Measures with the canvas's current font, which must therefore be the text font by now.
        const TextMeasurer measure = [&canvas](std::string_view text) {
            return canvas.TextExtent(std::string(text)).width;
        };
        // The X pillar of a constant repeats the Y field, so its name is not written twice.
        if (!(pillar.kind == QrPillarX && constant))
            canvas.DrawText(FitTextWithEllipsis(measure, QrPillarFieldText(pillar), labelWidth, 0),
                            {g.inner.left, barTop});
        canvas.DrawText(FitTextWithEllipsis(measure, QrPillarValueText(pillar), labelWidth, 0),
                        {g.inner.left, barTop + lh});
        if (pillar.kind == QrPillarX) DrawFormulaPlot(canvas, row.box, info, style, values);
    }
    canvas.FillRect(g.totalBox, QrBrush{label});
    canvas.SetFont(bold);
    canvas.SetTextColour({255, 255, 255});
    const std::string total = QrPillarTotalText(info.totalRecords);
    // Measured after the bold font is set, because the right alignment depends on the bold width.
    const QrSize extent = canvas.TextExtent(total);
    canvas.DrawText(total, {g.totalBox.right - 2 - extent.width, g.totalBox.top});
}

void QrDrawPrintedRuleChart(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo& chart,
                            const QrRuleChartValues& values) {
    // A fresh object is filled, so the caller's chart stays unchanged and the pillars it may hold
    // are not used. Without a context no pillars are built and nothing is painted.
    CZhRulePillarsInfo filled(chart.GetContext(), chart.GetLaw());
    QrRuleChartStyle style;
    style.screen = false;
    if (const CQrInputResult* context = chart.GetContext()) {
        QrFillRulePillars(filled, *context, chart.GetLaw());
        style.tolerance = context->Thresholds().tolerance;
    }
    DrawRuleChart(canvas, slot, filled, style, values);
}
