// The logic of the input window's Rule Type and Data Format pages and of the document's Properties sheet,
// without windows: what each control shows of the analysis context and how its text goes back (the
// percent conversions, the ranges and their messages, the conditions rule), the date, number and currency
// formats with their examples, the output file names, the temporary-file estimate of the General page and
// the sheet's start page. The pages (app/ui/rule_type_page.h, app/ui/data_format_page.h,
// app/ui/properties_sheet.h) only carry these values to and from their controls.
//
// Plain functions and values; interface thread (the examples write the regional settings they are given).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/intl.h"
#include "input/analysis_settings.h"
#include "input/output_target.h"
#include "input/rule_options.h"

class CQr2InputResult;
class CQrPrefSlection;

// ---- messages of a refused value ------------------------------------------------------------------------

inline constexpr uint32_t IDS_QR_ENTER_INTEGER = 61712;        // "Please enter an integer."
inline constexpr uint32_t IDS_QR_ENTER_NUMBER_TEXT = 61713;    // "Please enter a number."
inline constexpr uint32_t IDS_QR_ENTER_INTEGER_RANGE = 61714;  // "Please enter an integer between %1 and %2."
inline constexpr uint32_t IDS_QR_PROPERTIES_CAPTION = 64010;   // "Quarnel: Properties"
inline constexpr uint32_t IDS_QR_TARGET_SQLITE = 64080;        // "SQLite database (.sqlite)"
inline constexpr uint32_t IDS_QR_TARGET_DB = 64081;            // "SQLite database (.db)"

// "Please enter an integer between %1 and %2." with the bounds in place.
std::string QrIntegerRangeMessage(int64_t minimum, int64_t maximum);

// ---- Rule Type page -------------------------------------------------------------------------------------

// A fraction shown as percent: value × 100 with up to 15 significant digits and the decimal separator; a
// value above 100 percent shows as 100.
std::string QrPercentText(double fraction, std::string_view decimal);
// The conditions rule: the probability text's integer part × 0.01 at least 0.6, and not ("&Outstanding"
// ticked and "If-&then " clear). False: the conditions edit is hidden and "1" shown in its place.
bool QrShowConditionsEdit(std::string_view probabilityText, bool outstanding, bool ifThen);

// The texts of the threshold edits, by their rows (model/thresholds.h: each row's controlId, shown as
// its row's `shown` says).
struct QrThresholdTexts {
    std::array<std::string, kQrThresholdCount> texts;
    std::string& operator[](QrThreshold id) { return texts[static_cast<size_t>(id)]; }
    const std::string& operator[](QrThreshold id) const { return texts[static_cast<size_t>(id)]; }
};

// The controls of the Rule Type page as texts, check states and a list selection.
struct QrRuleTypeState {
    QrThresholdTexts thresholds;
    std::string rulesPerPage;  // 1175
    std::string caseCount;     // 1179
    int sort = 0;              // 2060
    bool ifThen = false;       // 1069
    bool formula = false;      // 1070
    // The rule-kind options' check boxes (each row's controlId, input/rule_options.h).
    QrRuleSwitches switches;
    bool withoutDeviations = false;  // 1052
};

// The ranges of the edits (what the edits themselves keep; the thresholds' from their rows,
// model/thresholds.h) and the sort entries.
struct QrRuleTypeRanges {
    static constexpr double kProbabilityMin = QrThresholdRowOf(QrThreshold::Probability).pageLow;
    static constexpr double kProbabilityMax = QrThresholdRowOf(QrThreshold::Probability).pageHigh;
    static constexpr double kAccuracyMin = QrThresholdRowOf(QrThreshold::Accuracy).pageLow;
    static constexpr double kAccuracyMax = QrThresholdRowOf(QrThreshold::Accuracy).pageHigh;
    static constexpr int32_t kCasesMin =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MinCases).pageLow);
    static constexpr int32_t kCasesMax =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MinCases).pageHigh);
    static constexpr int32_t kConditionsMin =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MaxConditions).pageLow);
    static constexpr int32_t kConditionsMax =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MaxConditions).pageHigh);
    static constexpr int32_t kRulesMin = 1, kRulesMax = 9999;
    static constexpr int32_t kCaseCountMin = 1, kCaseCountMax = 255;
    static constexpr int32_t kToleranceMin =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::Tolerance).pageLow);
    static constexpr int32_t kToleranceMax =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::Tolerance).pageHigh);
    static constexpr int32_t kThresholdSpinMax =
        static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MinFormulaDeviation).pageHigh);
};
const std::vector<std::string>& QrSortEntries();

// The controls as the context gives them (decimal: the separator the percent texts use).
QrRuleTypeState QrLoadRuleType(const CQr2InputResult& context, std::string_view decimal);

// A refused text: the control's id and the message shown.
struct QrRuleTypeError {
    int controlId = 0;
    std::string message;
};
// Stores the controls into the context. Each text is first held to its edit's range as the edit does when
// the focus leaves it (out of range: the nearer bound), so no value outside it reaches the context. A text
// that is no number (no integer for the integer edits) is not stored; the first such text is answered with
// its message, the others still stored. A held text is written back into `state` (an empty message: the
// edit's own refusal, a beep).
std::optional<QrRuleTypeError> QrStoreRuleType(QrRuleTypeState& state, CQr2InputResult& context,
                                               std::string_view decimal);

// "&Formula" or "If-&then " ticked: the four members from the profile's rule options; cleared: all off.
void QrSwitchFormulaKinds(QrRuleTypeState& state, bool on, const CQrOptionInfo& profileOptions);
void QrSwitchIfThenKinds(QrRuleTypeState& state, bool on, const CQrOptionInfo& profileOptions);

// ---- the Rule Type page of the Properties sheet ----------------------------------------------------------

struct QrRuleKindStates {
    bool formula = false, ifThen = false, withoutDeviations = false;
    // The rule-kind options the sheet shows (the rows with a sheetLabel, input/rule_options.h).
    QrRuleSwitches switches;
    bool saveAsDefaults = false;
    // The two groups follow their members.
    void UpdateGroups();
    // Every member of a group on or off.
    void SetGroup(QrRuleOptionGroup group, bool on);
};
QrRuleKindStates QrRuleKindsFromContext(const CQr2InputResult& context);
QrRuleKindStates QrRuleKindsFromPage(const QrRuleTypeState& page);
// The sheet's states into the page's controls (the page window exists) or straight into the context.
void QrApplyRuleKinds(const QrRuleKindStates& kinds, QrRuleTypeState& page);
void QrApplyRuleKinds(const QrRuleKindStates& kinds, CQr2InputResult& context);

// ---- Data Format page -----------------------------------------------------------------------------------

// The 25 entries of the date "&Format:" list.
const std::vector<std::string>& QrDateFormatEntries();
// The output target entries with the target code each stands for: "Quarnel Viewer", "Quarnel Prints ",
// "ASCII Text File", "RTF File", and the two results-database entries (strings 64080, 64081). A document
// may hold a code that none of them shows (the lists' targets).
struct QrOutputTargetEntry {
    std::string text;
    int code;
};
std::vector<QrOutputTargetEntry> QrOutputTargetEntries();

// Storing the date format: the separator cut to its first character ("." when empty) replaces every "."
// of the chosen entry.
void QrStoreDateFormat(std::string_view entry, std::string_view separatorText, CQrPrefSlection& prefs);
// Loading it: the entry to select (-1 when none begins with the format) and the separator to show.
struct QrDateFormatChoice {
    int entry = -1;
    std::string separator = ".";
};
QrDateFormatChoice QrLoadDateFormat(std::string_view dateForm);
// The date pattern the example uses when not system-defined: the entry with its "." replaced by the
// separator text's first character when that is not empty and not ".".
std::string QrDateExamplePattern(std::string_view entry, std::string_view separatorText);
// A date text of eight digits (day, month, year) formatted after the current date pattern (QrRegional()).
std::string FormatDateSample(std::string_view ddmmyyyy);

// A digit edit's text after a change: not a number or 0 -> 0, outside 1..8 -> 8, else the value.
int QrClampDigits(std::string_view text);
// The number (or currency) example: 12345678 / 10^digits with the separators.
std::string QrNumberExample(int digits, std::string_view thousand, std::string_view decimal);
// Writes one row's part of the regional settings from the edits (the first characters; "." for an empty
// decimal edit, no grouping for an empty thousands edit; 2 digits for an empty digit edit).
void QrApplyNumberRow(QrRegionalSettings& settings, bool currencyRow, std::string_view thousandText,
                      std::string_view decimalText, std::string_view digitsText);

// Output targets (input/output_target.h) and their files.
// Whether a target writes a file (the text file, RTF and the two results databases): the file-name edit and
// " . . . " are shown.
bool QrTargetHasFile(int target);
// The extension a save dialog of the target gives: "txt" (2), "sqlite" (4), "db" (5), "rtf" (others).
std::string QrTargetExtension(int target);
// The name when its extension (lower case) fits the target ("txt"; "rtf"; "sqlite" or "db" for 4 and 5),
// else "".
std::string QrOutputFileNameFor(int target, std::string_view name);
// The name proposed by the save dialog: the document's path with the target's extension in place of its
// own (never the document itself), else "report." + extension.
std::string QrDefaultOutputName(std::string_view documentPath, int target);
// The name after a cancelled dialog: the previous name up to its last "." after the last "/" followed by
// the extension; "" when that part has no ".".
std::string QrCancelledOutputName(std::string_view previous, int target);
// The name kept in the context for the target: the first output file for 2, 4 and 5, the second for others.
std::string QrContextOutputFile(const CQr2InputResult& context, int target);
void QrSetContextOutputFile(CQr2InputResult& context, int target, const std::string& name);

// ---- Properties sheet ------------------------------------------------------------------------------------

// The temporary-file estimate in bytes: n·N·8 unless a quarter of the available memory holds it, plus
// c·N·2 when a quarter of the memory is less than that.
uint64_t QrTemporaryFileSize(uint64_t records, uint64_t numericFields, uint64_t categoricalFields,
                             uint64_t availableMemory);
// "26MB", "1KB", "1023" (no blank); "" for 0 (the control is hidden).
std::string QrSizeText(uint64_t bytes);
// The sheet's first page: an asked page below 2 becomes 1 when the input window shows its Rule Type page,
// else 0; without a rule report always 0.
int QrPropertiesStartPage(int asked, bool hasRuleView, int inputActivePage);
