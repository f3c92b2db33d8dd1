// The probability and case-count lines of the if-then rule texts.

#include "engine/rule_labels.h"

#include <algorithm>

#include "common/intl.h"
#include "common/stringtable.h"
#include "laws/rule_writer.h"
#include "output/printinfo.h"

void QrPrintProbabilityLine(CQrPrintInfo& target, double probability) {
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_PROBABILITY, target);
    const std::string text = QrFormatProgramNumber(probability, std::max(3, g_Digits));
    if (probability != 1.0 && !text.empty() && text[0] == '1')
        PrintBoldText(QrLoadString(IDS_QR_RULE_ALMOST_ONE), target);
    else
        PrintBoldText(text, target);
    target.AppendBreak(1);
}

void QrPrintCaseCountLine(CQrPrintInfo& target, uint32_t cases) {
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_EXISTS_IN, target);
    PrintBoldCount(cases, target);
    PrintLabel(IDS_QR_RULE_RECORDS, target);
}
