// The services of output/: the print interface, the rule chart's painter, the data-source choice of an ODBC
// export, the replay of the printer pages and the desktop colours of a rich-text header. They travel with
// the services object a document is given (common/services.h); a print reaches them through its print
// context (output/printui.h, QrPrintServices).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/service_slot.h"

class CQrPrintUi;
class CZhRulePillarsInfo;
class QrCanvas;
class QrPageReplay;
class QrServices;
struct QrRect;
struct QrRuleChartValues;

// Draws a rule's chart into its slot (device units of the canvas), with the records' values of a formula
// rule.
using QrRuleChartPainter = std::function<void(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo&,
                                              const QrRuleChartValues&)>;
// The data-source choice of an ODBC export: answers a connect string, empty when the user cancelled.
using QrOdbcSourceChooser = std::function<std::string()>;
// Makes the replay every new printer target draws its pages with.
using QrPrinterReplayFactory = std::function<std::unique_ptr<QrPageReplay>()>;

// The desktop colours that give the grey of a rich-text pane header (0x00RRGGBB, as QrRgb of
// common/richtext_model.h).
struct QrRtfDesktopColours {
    uint32_t greyText = 0x808080;
    uint32_t window = 0xFFFFFF;
    uint32_t windowText = 0x000000;
};

struct QrOutputServices {
    // The output services that travel with `services`.
    static QrOutputServices& Of(const QrServices& services);

    QrServiceSlot<CQrPrintUi> printUi;                          // output/printui.h
    QrServiceSlot<const QrRuleChartPainter> ruleChartPainter;   // output/print_printer.h
    QrServiceSlot<const QrOdbcSourceChooser> odbcExportSource;  // output/odbc_export.h
    QrServiceSlot<const QrPrinterReplayFactory> printerReplay;  // output/ui/printer_pages.h
    QrServiceSlot<const QrRtfDesktopColours> rtfColours;        // output/print_richview.h
};
