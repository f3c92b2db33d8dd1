// The parts of a rule text that the law bases write for every rule kind.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/intl.h"
#include "common/stringtable.h"
#include "laws/law.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

// The level as printed, or "almost 1" when `almost` says the printed 1 would overstate it.
std::string LevelText(double level, int decimals, bool almost) {
    return almost ? QrLoadString(IDS_QR_RULE_ALMOST_ONE) : QrFormatProgramNumber(level, decimals);
}

// Judges the printed text and not the value, so a level that the formatting rounds up to 1 counts
// as well.
bool PrintsAsOne(double level, int decimals) {
    return QrFormatProgramNumber(level, decimals).starts_with("1");
}

}  // namespace

std::string CQrLaw::PrintProbability(CQrPrintInfo& target) const {
    // At least three decimals are shown: a regional setting of 2 gives 3, a setting of 5 stays 5.
    const int decimals = std::max(3, QrRegional().digits);
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_PROBABILITY, target);
    // A level of exactly 1.0 is printed as a number; one that differs but prints as 1 becomes
    // "almost 1".
    PrintBoldText(LevelText(accLevel, decimals, accLevel != 1.0 && PrintsAsOne(accLevel, decimals)), target);
    target.AppendBreak(1);
    return {};
}

std::string CQrLaw::PrintCaseCount(CQrPrintInfo& target) const {
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_EXISTS_IN, target);
    PrintBoldCount(caseCount, target);
    PrintLabel(IDS_QR_RULE_RECORDS, target);
    return {};
}

std::string CQrQuantityLaw::PrintAccuracyLine(CQrPrintInfo& target) const {
    const bool looksLikeOne = PrintsAsOne(accLevel, -1) || std::fabs(accLevel - 1.0) <= 1e-7;
    // A constant law compares the level itself with 1.0. The other laws go by their exceptions:
    // with none, a level that looks like 1 is printed as the number.
    const bool almost = GetType() == QrLawConstant ? accLevel != 1.0 && looksLikeOne
                                                   : GetExceptionCount() != 0 && looksLikeOne;
    PrintLabel(IDS_QR_RULE_ACCURACY, target);
    PrintBoldText(LevelText(accLevel, -1, almost), target);
    target.AppendBreak(1);
    return {};
}

std::string CQrQuantityLaw::PrintExceptionRecords(CQrPrintInfo& target) const {
    target.AppendBreak(1);
    // The break above is written even when no list follows.
    if (!target.IsPrintingDeviations() || exceptions.serials.empty()) return {};
    if (PrintListedEarlier(this, target)) return {};
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_DEVIATIONS, target);
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.BeginRawRtf();
    // The result field's column goes into the start code of each serial.
    const int column = QrLawFieldColumn(resultField);
    std::string list;
    for (size_t i = 0; i < exceptions.serials.size(); ++i) {
        const uint32_t serial = exceptions.serials[i];
        // Serials 4 and 9 give "4, 9", each enclosed in its own start and end code.
        if (i) list += ", ";
        list += target.RuleStartCode(serial, column, 0xFFFF);
        list += std::to_string(serial);
        list += target.RuleEndCode();
    }
    // The list already contains codes, so it is appended between BeginRawRtf and EndRawRtf; italic
    // and bold are then closed in reverse order of opening.
    target.AppendText(target.WrapText(list));
    target.EndRawRtf();
    target.AppendText(target.ItalicOff());
    target.AppendText(target.BoldOff());
    target.AppendBreak(1);
    return {};
}
