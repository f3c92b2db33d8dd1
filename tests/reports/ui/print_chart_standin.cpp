/*
 * Supplies a painter that fills the chart's slot and ignores the rule and its values.
 */
#include "tests/reports/ui/print_chart_standin.h"

#include "common/canvas.h"
#include "output/output_services.h"
#include "output/print_printer.h"

// The painter keeps this pointer, so the counter must outlive its last call.
QrRuleChartPainter QrBlackBoxChart(int* counter) {
    return [counter](QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo&, const QrRuleChartValues&) {
        ++*counter;
        canvas.FillRect(slot, QrBrush{});
    };
}
