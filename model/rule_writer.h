// The small writers that every rule text shares: labels from the string table in italics, names in bold,
// values in bold and underlined, bold numbers in the program-wide number format, signed coefficients, the
// "where:" glossary of a two-field formula law and the string-table ids of the rule-text labels.
//
// Every writer appends to the print target and returns an empty text (the text goes to the target), so a
// rule text can be written piece by piece into any output kind: the target turns the style requests into
// the codes of its medium.
//
// Threading: the writers keep no state; a target is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

class CQrField;
class CQrPrintInfo;

// String-table ids of the rule-text labels.
constexpr uint32_t IDS_QR_RULE_IF = 61239;           // "If "
constexpr uint32_t IDS_QR_RULE_PROBABILITY = 61240;  // "Rule's probability: "
constexpr uint32_t IDS_QR_RULE_EXISTS_IN = 61242;    // "The rule exists in "
constexpr uint32_t IDS_QR_RULE_RECORDS = 61243;      // " records."
constexpr uint32_t IDS_QR_RULE_DEVIATIONS = 61244;   // "Deviations (records' serial numbers): "
constexpr uint32_t IDS_QR_RULE_LISTED_WITH = 61246;  // "Deviating records: listed with "
constexpr uint32_t IDS_QR_RULE_ACCURACY = 61250;     // "Accuracy level : "
constexpr uint32_t IDS_QR_RULE_THEN = 61254;         // "\tThen"
constexpr uint32_t IDS_QR_RULE_WHERE = 61260;        // "where:\t"
constexpr uint32_t IDS_QR_RULE_ALMOST_ONE = 61276;   // "almost 1"
constexpr uint32_t IDS_QR_RULE_IS = 61349;           // " is "

// When the target has written the deviation list `list` already in this output (lists once), a line
// saying where, and true; else false and nothing written.
bool PrintListedEarlier(const void* list, CQrPrintInfo& target);

// Italic on, the string-table text, italic off.
std::string PrintLabel(uint32_t id, CQrPrintInfo& target);
// Right-to-left code, bold on, the text, bold off, left-to-right code.
std::string PrintNameText(const std::string& text, CQrPrintInfo& target);
// PrintNameText of the field's display name.
std::string PrintFieldName(const CQrField& field, CQrPrintInfo& target);
// The text with every tab, line feed and carriage return turned into a blank, in bold and underlined
// between the direction codes; appended so that the target escapes it.
std::string PrintValueText(const std::string& text, CQrPrintInfo& target);
// Bold on, the text, bold off.
std::string PrintBoldText(const std::string& text, CQrPrintInfo& target);
// The count in decimal, bold.
std::string PrintBoldCount(uint32_t count, CQrPrintInfo& target);
// The number in the program-wide number format, bold.
std::string PrintBoldNumber(double value, CQrPrintInfo& target);

// The number in the program-wide number format: fixed notation with `decimals` decimals (the program's
// number of decimals when negative), the regional thousands separator and decimal character.
std::string QrFormatProgramNumber(double value, int decimals = -1);
// " + " and v in the program-wide format when v is not below -1e-7; else " - " and |v| formatted.
// Returns the text (appends nothing).
std::string FormatSignedCoefficient(double value);

// The "where:" glossary of a two-field formula law: the result field's code, " = " and name, then, when
// the argument field's display name differs, the same line for it; ends with a tab on a new line.
std::string PrintWhereText(CQrPrintInfo& target, const CQrField& result, const CQrField& argument);

// The bold italic heading of a deviation's explanation: "\tRules explaining how" and "\tthe case deviates
// from the norm" on two lines, then plain style on a new line.
constexpr uint32_t IDS_QR_RULES_EXPLAINING = 61236;
constexpr uint32_t IDS_QR_CASE_DEVIATES = 61238;
void PrintDeviationExplanationHeading(CQrPrintInfo& target);
