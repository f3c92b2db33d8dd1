/*
 * Finds a print target's chart-drawing side at run time and delegates to it.
 */
#include "laws/rule_pillars.h"

#include "model/printinfo.h"

int QrPrintRuleGraph(CQrPrintInfo& target, CZhRulePillarsInfo& chart, const CQrLaw* law) {
    // Cross-cast between separate bases: CQrPrintInfo must stay polymorphic.
    auto* charts = dynamic_cast<CQrRuleChartTarget*>(&target);
    return charts ? charts->PrintRuleGraph(chart, law) : 0;
}
