/*
 * Builds rule text on a print target, with the larger writers made from the smaller ones: field
 * names and glossary lines go through PrintNameText, bold counts and numbers through
 * PrintBoldText. Styles and direction codes switched on are ended again before a writer returns,
 * so no piece carries its style into the next. QrFormatProgramNumber and FormatSignedCoefficient
 * only build a string, which the caller must append itself.
 */
#include "model/rule_writer.h"

#include <string>

#include "common/columnstring.h"
#include "common/intl.h"
#include "model/field.h"
#include "model/printinfo.h"

std::string PrintLabel(uint32_t id, CQrPrintInfo& target) {
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(id);
    target.AppendText(target.ItalicOff());
    return {};
}

bool PrintListedEarlier(const void* list, CQrPrintInfo& target) {
    std::string place;
    // True means the list is still to be written here and the caller goes on to write it; `place`
    // is used only on false.
    if (target.TakeDeviationList(list, place)) return false;
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_LISTED_WITH, target);
    target.AppendCString(place);
    target.AppendBreak(1);
    return true;
}

std::string PrintNameText(const std::string& text, CQrPrintInfo& target) {
    target.AppendText(target.RightToLeftCode());
    target.AppendText(target.BoldOn());
    target.AppendText(text);
    target.AppendText(target.BoldOff());
    target.AppendText(target.LeftToRightCode());
    return {};
}

std::string PrintFieldName(const CQrField& field, CQrPrintInfo& target) {
    return PrintNameText(field.GetDisplayName(), target);
}

std::string PrintValueText(const std::string& text, CQrPrintInfo& target) {
    std::string copy = text;
    // One blank per character keeps the length: "A\r\nB" prints with two blanks, and no tab or
    // line break in the data can upset the layout made with AppendBreak.
    for (char& c : copy)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    target.AppendText(target.RightToLeftCode());
    target.AppendText(target.BoldOn());
    target.AppendText(target.UnderlineOn());
    target.AppendCString(copy);
    target.AppendText(target.UnderlineOff());
    target.AppendText(target.BoldOff());
    target.AppendText(target.LeftToRightCode());
    return {};
}

std::string PrintBoldText(const std::string& text, CQrPrintInfo& target) {
    target.AppendText(target.BoldOn());
    target.AppendText(text);
    target.AppendText(target.BoldOff());
    return {};
}

std::string PrintBoldCount(uint32_t count, CQrPrintInfo& target) {
    return PrintBoldText(std::to_string(count), target);
}

std::string PrintBoldNumber(double value, CQrPrintInfo& target) {
    return PrintBoldText(QrFormatProgramNumber(value), target);
}

std::string QrFormatProgramNumber(double value, int decimals) {
    CColumnString text;
    text.AppendGroupedNumber(value, QrRegional().thousand, QrRegional().decimal,
                             decimals < 0 ? QrRegional().digits : decimals);
    return text.GetText();
}

std::string FormatSignedCoefficient(double value) {
    // The negated test also sends NaN to the plus branch. With two decimals and a point, 2.5 gives
    // " + 2.50"; for -2.5 the formatted "-2.50" loses its first character, the minus sign, and
    // gives " - 2.50".
    if (!(value < -1e-7)) return " + " + QrFormatProgramNumber(value);
    return " - " + QrFormatProgramNumber(value).substr(1);
}

namespace {

void PrintGlossaryLine(CQrPrintInfo& target, const CQrField& field) {
    PrintNameText(target.GetGlossaryCode(field), target);
    target.AppendText(" = ");
    PrintNameText(field.GetDisplayName(), target);
    target.AppendText(target.LeftToRightCode());
}

}  // namespace

std::string PrintWhereText(CQrPrintInfo& target, const CQrField& result, const CQrField& argument) {
    PrintLabel(IDS_QR_RULE_WHERE, target);
    PrintGlossaryLine(target, result);
    target.AppendBreak(1);
    // Compared by display name, so two different fields shown under the same name get one line
    // only, the result's.
    if (result.GetDisplayName() != argument.GetDisplayName()) {
        target.AppendBreak(0);
        target.AppendBreak(0);
        PrintGlossaryLine(target, argument);
        target.AppendBreak(1);
    }
    target.AppendBreak(0);
    return {};
}

void PrintDeviationExplanationHeading(CQrPrintInfo& target) {
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(IDS_QR_RULES_EXPLAINING);
    target.AppendBreak(1);
    target.AppendResourceString(IDS_QR_CASE_DEVIATES);
    // Ends bold and italic together, once both heading lines are written.
    target.AppendText(target.PlainStyle());
    target.AppendBreak(1);
}
