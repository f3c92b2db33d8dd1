#include "print_chart_standin.h"

#include "common/canvas.h"
#include "output/print_printer.h"

void QrInstallBlackBoxChart(int* counter) {
    QrSetRuleChartPainter(
        [counter](QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo&, const QrRuleChartValues&) {
            ++*counter;
            canvas.FillRect(slot, QrBrush{});
        });
}
