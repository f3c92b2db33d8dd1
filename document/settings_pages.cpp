/*
 * Turns stored report settings into the texts and switches that settings pages show, and turns
 * edited pages back into settings. Loading formats numbers, date forms and rule switches as text;
 * storing parses the same text, compares it with what loading would show, and writes to the
 * context only what it could read or pull into range. Both directions must therefore use the same
 * formatting helpers and the same decimal separator. Rule switches pass through QrRuleKindStates,
 * which links the rule type page, the sheet and the context. The later functions pick output file
 * names, number and date samples, a temporary file size and a start page.
 */
#include "document/settings_pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/intl.h"
#include "common/numtext.h"
#include "common/report_file_rules.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/input_result.h"
#include "input/pref_selection.h"
#include "input/rule_options.h"

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position and the loop would not
// end, hence the early return.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The first character (a whole UTF-8 sequence) of a text; "" for an empty text.
std::string FirstCharacter(std::string_view text) {
    if (text.empty()) return {};
    // The sequence length comes from the lead byte, so it is limited to the bytes really present
    // in case the text ends within a character.
    return std::string(text.substr(0, std::min(text.size(), QrUtf8SequenceLength(text, 0))));
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Up to 15 significant digits with the decimal separator.
std::string SignificantText(double value, std::string_view decimal) {
    // Fifteen digits hide binary rounding: 0.07 * 100 is 7.000000000000001 as a double but shows
    // as 7. The price is that a shown text may stand for a slightly different value, which is why
    // the store functions compare texts before they parse.
    return Replaced(QrFormatC("%.15g", value), ".", decimal.empty() ? std::string_view(".") : decimal);
}

// A whole text read as a decimal integer (blanks around it allowed).
bool ReadInteger(std::string_view text, int64_t& value) {
    text = Trim(text);
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12x" fails. A number too large for 64 bits fails
    // as well.
    return ec == std::errc() && end == text.data() + text.size();
}

bool ReadNumber(std::string_view text, std::string_view decimal, double& value) {
    // The finite check refuses infinities and NaN, which would otherwise slip past the range
    // comparisons or be stored as a value.
    return ParseLocaleDouble(Trim(text), "", decimal.empty() ? std::string_view(".") : decimal, value) &&
           std::isfinite(value);
}

// What a store met: the first refused text wins.
struct StoreErrors {
    std::optional<QrRuleTypeError> first;
    // An empty message marks an edit whose value was corrected to a bound, while a refused text
    // brings a message. Either kind takes the single place if it comes first, so the order of the
    // store calls decides what is reported.
    void Add(int id, std::string message) {
        if (!first) first = QrRuleTypeError{id, std::move(message)};
    }
};

// A percent edit: the context keeps its value when the text still shows it; a text outside the edit's range
// is held to the nearer bound (and shown so).
void StorePercent(std::string& text, double& target, double minimum, double maximum, int id,
                  std::string_view decimal, StoreErrors& errors) {
    // Reading an unchanged text back would lose digits: one third shows as 33.3333333333333 and
    // would return as 0.333333333333333. The range test is still needed because QrPercentText
    // shows anything above 100 percent as 100, so an equal text can hide a value that is out of
    // range.
    if (text == QrPercentText(target, decimal) && target * 100 >= minimum && target * 100 <= maximum) return;
    double shown = 0;
    if (!ReadNumber(text, decimal, shown)) {
        errors.Add(id, QrLoadString(IDS_QR_ENTER_NUMBER_TEXT));
        return;
    }
    // With a maximum of 100, an entry of 150 becomes 100, the edit's text is rewritten to match,
    // and the target receives 1.0. The error is recorded, yet the corrected value is still stored.
    if (shown < minimum || shown > maximum) {
        shown = std::clamp(shown, minimum, maximum);
        text = SignificantText(shown, decimal);
        errors.Add(id, {});
    }
    target = shown * 0.01;
}

// An integer edit held to its range as the edit holds it.
std::optional<int64_t> StoreInteger(std::string& text, int64_t minimum, int64_t maximum, int id,
                                    StoreErrors& errors, std::string notInteger = {}) {
    int64_t value = 0;
    // No result means the caller must leave its setting alone. A text with too many digits for 64
    // bits also ends here, so it is refused with a message and not held to the maximum.
    if (!ReadInteger(text, value)) {
        errors.Add(id, notInteger.empty() ? QrLoadString(IDS_QR_ENTER_INTEGER) : notInteger);
        return std::nullopt;
    }
    if (value < minimum || value > maximum) {
        // The corrected value is returned as well as reported, so callers store it like a valid
        // entry.
        value = std::clamp(value, minimum, maximum);
        text = std::to_string(value);
        errors.Add(id, {});
    }
    return value;
}

// A threshold's value as its edit shows it.
std::string ThresholdText(const QrThresholdRow& row, double value, std::string_view decimal) {
    switch (row.shown) {
        case QrThresholdShown::Whole:
            // The cast drops any fraction, so 2.9 shows as 2.
            return std::to_string(static_cast<int64_t>(value));
        case QrThresholdShown::Percent:
            return QrPercentText(value, decimal);
        case QrThresholdShown::Number:
            return SignificantText(value, decimal);
        case QrThresholdShown::Hundredfold:
            return SignificantText(value * 100, decimal);
    }
    return {};
}

// Stores a threshold's edit into `t`: a text that still shows the value (and, held to a range, is inside
// it) keeps the value; a text outside the edit's range is held to the nearer bound (and shown so); one that
// is no number (no integer for a whole number) is refused.
void StoreThreshold(const QrThresholdRow& row, std::string& text, QrThresholds& t, std::string_view decimal,
                    StoreErrors& errors) {
    // The current value is read before anything is written, because three of the four cases need
    // it to tell whether the edit still shows the old value.
    const double value = row.get(t);
    switch (row.shown) {
        case QrThresholdShown::Whole:
            if (auto v = StoreInteger(text, static_cast<int64_t>(row.pageLow),
                                      static_cast<int64_t>(row.pageHigh), row.controlId, errors))
                row.set(t, static_cast<double>(*v));
            return;
        case QrThresholdShown::Percent: {
            // The copy starts as the current value, so when StorePercent refuses the text, the set
            // call below writes back what was there.
            double stored = value;
            StorePercent(text, stored, row.pageLow, row.pageHigh, row.controlId, decimal, errors);
            row.set(t, stored);
            return;
        }
        case QrThresholdShown::Number: {
            // This kind is not held to the row's page range; any finite number is taken.
            if (text == SignificantText(value, decimal)) return;
            double read = 0;
            if (ReadNumber(text, decimal, read))
                row.set(t, read);
            else
                errors.Add(row.controlId, QrLoadString(IDS_QR_ENTER_NUMBER_TEXT));
            return;
        }
        case QrThresholdShown::Hundredfold: {
            // Works like the percent case, but the display has no cap at 100: a stored 2.5 shows
            // as 250. The bounds are in shown units, hence the factor 0.01 when they are compared
            // with the stored value.
            if (text == SignificantText(value * 100, decimal) && value >= row.pageLow * 0.01 &&
                value <= row.pageHigh * 0.01)
                return;
            double shown = 0;
            if (!ReadNumber(text, decimal, shown)) {
                errors.Add(row.controlId, QrLoadString(IDS_QR_ENTER_NUMBER_TEXT));
                return;
            }
            if (shown < row.pageLow || shown > row.pageHigh) {
                shown = std::clamp(shown, row.pageLow, row.pageHigh);
                text = SignificantText(shown, decimal);
                errors.Add(row.controlId, {});
            }
            row.set(t, shown * 0.01);
            return;
        }
    }
}

}  // namespace

std::string QrIntegerRangeMessage(int64_t minimum, int64_t maximum) {
    std::string text = QrLoadString(IDS_QR_ENTER_INTEGER_RANGE);
    text = Replaced(text, "%1", std::to_string(minimum));
    return Replaced(text, "%2", std::to_string(maximum));
}

// ---- Rule Type page -------------------------------------------------------------------------------------

std::string QrPercentText(double fraction, std::string_view decimal) {
    // A fraction of 1.5 shows as 100, not 150. StorePercent relies on this exact text to recognise
    // an untouched edit, so a change here changes what counts as unchanged.
    double percent = fraction * 100;
    if (percent > 100) percent = 100;
    return SignificantText(percent, decimal);
}

// Decides from the text as it is being typed whether the conditions edit is shown: the whole
// percentage must be at least 60. An entry of "59.9" counts as 59 and hides it, "60" shows it, and
// a text without leading digits counts as 0.
bool QrShowConditionsEdit(std::string_view probabilityText, bool outstanding, bool ifThen) {
    // The integer part: the leading digits after blanks (and a sign), as a decimal integer is read.
    std::string_view t = Trim(probabilityText);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int64_t whole = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        // The cap keeps a long run of digits from overflowing; the result is the same, since
        // anything this large is far above the limit.
        whole = std::min<int64_t>(whole * 10 + (c - '0'), 1'000'000'000);
    }
    if (negative) whole = -whole;
    bool show = static_cast<double>(whole) * 0.01 >= 0.6;
    // With outstanding set, the edit stays hidden unless ifThen is set too, whatever the
    // probability.
    if (outstanding && !ifThen) show = false;
    return show;
}

const std::vector<std::string>& QrSortEntries() {
    // An entry's position is the stored sort value, so reordering the list would change the
    // meaning of saved settings. Loading and storing clamp to 0 to 2 to match these three entries.
    static const std::vector<std::string> entries{"Significance level", "Probability", "Number of cases"};
    return entries;
}

namespace {

// The report choice with the rules the report lists as the "rules without deviations" box says: ticked,
// every rule (a choice other than 1 is kept); clear, rules with deviations only.
QrDeviationReport WithRulesChoice(QrDeviationReport report, bool withoutDeviations) {
    // The earlier choice is not remembered: a 2 that is cleared to 1 comes back as 0 when the box
    // is ticked again.
    if (!withoutDeviations)
        report.rulesChoice = 1;
    else if (report.rulesChoice == 1)
        report.rulesChoice = 0;
    return report;
}

}  // namespace

QrRuleTypeState QrLoadRuleType(const CQr2InputResult& context, std::string_view decimal) {
    const CQrOptionInfo& o = context.RuleOptions();
    QrRuleTypeState s;
    // Every row gets a text, also those without a control on the page.
    for (const QrThresholdRow& row : kQrThresholdRows)
        s.thresholds[row.id] = ThresholdText(row, row.get(context.Thresholds()), decimal);
    s.rulesPerPage = std::to_string(context.ReportWords()[kWordMaxDisplay]);
    s.caseCount = std::to_string(o.m_nCaseLimit);
    s.sort = std::clamp(context.ReportWords()[kWordSort], 0, 2);
    s.switches = o.Switches();
    // Comes after the plain copy of the switches; it adds the two group ticks and the deviations
    // box, which are derived from the context and not kept there in this form.
    QrApplyRuleKinds(QrRuleKindsFromContext(context), s);
    return s;
}

std::optional<QrRuleTypeError> QrStoreRuleType(QrRuleTypeState& s, CQr2InputResult& context,
                                               std::string_view decimal) {
    using R = QrRuleTypeRanges;
    // A bad entry does not stop the store: the remaining settings are still written and the first
    // problem is returned at the end. No result means that every text was taken as typed.
    // Corrected texts are left in the page state for the caller to show.
    StoreErrors errors;
    CQrOptionInfo& o = context.RuleOptions();
    // The list and the rules per page first, as the framework exchanges them, then the thresholds.
    if (auto v = StoreInteger(s.rulesPerPage, R::kRulesMin, R::kRulesMax, 1175, errors))
        context.ReportWords()[kWordMaxDisplay] = static_cast<int32_t>(*v);
    context.ReportWords()[kWordSort] = std::clamp(s.sort, 0, 2);
    // All rows are edited in a copy, which is then handed to the context in one call.
    QrThresholds t = context.Thresholds();
    for (const QrThresholdRow& row : kQrThresholdRows)  // a threshold not on the page keeps its value
        if (row.controlId) StoreThreshold(row, s.thresholds[row.id], t, decimal, errors);
    context.SetThresholds(t);
    // The deviation count matters only while its box is ticked.
    if (s.switches[QrRuleOption::LimitDeviationCases]) {
        if (auto v = StoreInteger(s.caseCount, R::kCaseCountMin, R::kCaseCountMax, 1179, errors,
                                  QrIntegerRangeMessage(0, 255)))
            o.m_nCaseLimit = static_cast<int32_t>(*v);
    }
    // The group ticks themselves are not stored; loading works them out again from the member
    // switches.
    o.SetSwitches(s.switches);
    context.SetDeviationReport(WithRulesChoice(context.DeviationReport(), s.withoutDeviations));
    return errors.first;
}

namespace {

// "&Formula" or "If-&then " ticked: the group's members from the profile's rule options; cleared: all off.
void SwitchGroup(QrRuleTypeState& s, QrRuleOptionGroup group, bool on, const CQrOptionInfo& p) {
    // Ticking a group brings back the profile's selection, not every member. If the profile has
    // none of them on, the group is ticked with no member on.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group == group) s.switches[row.id] = on && p[row.id] != 0;
}

}  // namespace

void QrSwitchFormulaKinds(QrRuleTypeState& s, bool on, const CQrOptionInfo& p) {
    s.formula = on;
    SwitchGroup(s, QrRuleOptionGroup::Formula, on, p);
}

void QrSwitchIfThenKinds(QrRuleTypeState& s, bool on, const CQrOptionInfo& p) {
    s.ifThen = on;
    SwitchGroup(s, QrRuleOptionGroup::IfThen, on, p);
}

// ---- the Rule Type page of the Properties sheet ----------------------------------------------------------

namespace {

// Whether the group has a member on.
bool AnyOf(const QrRuleSwitches& switches, QrRuleOptionGroup group) {
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group == group && switches[row.id]) return true;
    return false;
}

// The switches the sheet shows, copied from one set to another.
void CopySheetSwitches(const QrRuleSwitches& from, QrRuleSwitches& to) {
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.sheetLabel) to[row.id] = from[row.id];
}

}  // namespace

// Must run after the switches have been filled or changed, since the group flags are not updated
// by themselves. SetGroup, for one, changes only the members.
void QrRuleKindStates::UpdateGroups() {
    formula = AnyOf(switches, QrRuleOptionGroup::Formula);
    ifThen = AnyOf(switches, QrRuleOptionGroup::IfThen);
}

void QrRuleKindStates::SetGroup(QrRuleOptionGroup group, bool on) {
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group == group) switches[row.id] = on;
}

QrRuleKindStates QrRuleKindsFromContext(const CQr2InputResult& context) {
    QrRuleKindStates k;
    CopySheetSwitches(context.RuleOptions().Switches(), k.switches);
    // The reverse of WithRulesChoice: only choice 1 leaves out rules without deviations.
    k.withoutDeviations = context.DeviationReport().rulesChoice != 1;
    k.UpdateGroups();
    return k;
}

// Takes the group ticks from the page and does not derive them, so a group ticked without any
// member on stays ticked.
QrRuleKindStates QrRuleKindsFromPage(const QrRuleTypeState& s) {
    QrRuleKindStates k;
    k.formula = s.formula;
    k.ifThen = s.ifThen;
    k.withoutDeviations = s.withoutDeviations;
    CopySheetSwitches(s.switches, k.switches);
    return k;
}

// Switches without a sheet label keep their page value, as do the texts and the sort choice.
void QrApplyRuleKinds(const QrRuleKindStates& k, QrRuleTypeState& s) {
    s.formula = k.formula;
    s.ifThen = k.ifThen;
    s.withoutDeviations = k.withoutDeviations;
    CopySheetSwitches(k.switches, s.switches);
}

void QrApplyRuleKinds(const QrRuleKindStates& k, CQr2InputResult& context) {
    CQrOptionInfo& o = context.RuleOptions();
    // For a row with controlShowsOff the option is stored inverted: switch on writes 0, switch off
    // writes 1. Options without a sheet label are left alone, and the group ticks are not written.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.sheetLabel) o[row.id] = k.switches[row.id] != row.controlShowsOff ? 1 : 0;
    context.SetDeviationReport(WithRulesChoice(context.DeviationReport(), k.withoutDeviations));
}

// ---- Data Format page -----------------------------------------------------------------------------------

const std::vector<std::string>& QrDateFormatEntries() {
    // The order matters twice. QrLoadDateFormat returns the position in this list, and it takes
    // the first entry that begins with the given form, so "dd.mm.yy" has to stand before
    // "dd.mm.yyyy" or the short form would select the long one.
    static const std::vector<std::string> entries{
        "dd.mm.yy",  "dd.mm.yyyy", "dd.m.yy",    "dd.m.yyyy", "d.mm.yy",  "d.mm.yyyy", "d.m.yy",
        "d.m.yyyy",  "m.dd.yy",    "m.dd.yyyy",  "m.d.yy",    "m.d.yyyy", "mm.d.yy",   "mm.d.yyyy",
        "mm.dd.yy",  "mm.dd.yyyy", "yy.m.d",     "yy.m.dd",   "yy.mm.d",  "yy.mm.dd",  "yyyy.m.d",
        "yyyy.m.dd", "yyyy.mm.d",  "yyyy.mm.dd", "date"};
    return entries;
}

std::vector<QrOutputTargetEntry> QrOutputTargetEntries() {
    return {{"Quarnel Viewer", QrTargetViewer},
            {"Quarnel Prints ", QrTargetPrinter},
            {"ASCII Text File", QrTargetText},
            {"RTF File", QrTargetRtf},
            {QrLoadString(IDS_QR_TARGET_SQLITE), QrTargetSqlite},
            {QrLoadString(IDS_QR_TARGET_DB), QrTargetDb}};
}

void QrStoreDateFormat(std::string_view entry, std::string_view separatorText, CQrPrefSlection& prefs) {
    std::string separator = FirstCharacter(separatorText);
    if (separator.empty()) separator = ".";
    // Entries are written with dots, which are swapped for the chosen character: "dd.mm.yyyy" with
    // "/" gives "dd/mm/yyyy". The entry "date" has no dot and is stored unchanged.
    prefs.m_strDateForm = Replaced(std::string(entry), ".", separator);
    prefs.m_strDateSeparator = separator;
}

QrDateFormatChoice QrLoadDateFormat(std::string_view dateForm) {
    QrDateFormatChoice choice;
    // The first character that is not an ASCII letter is taken as the separator. A byte of 0x80 or
    // above starts a multi-byte character, which FirstCharacter takes whole.
    for (size_t i = 0; i < dateForm.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(dateForm[i]);
        if (c < 0x80 && std::isalpha(c)) continue;
        choice.separator = FirstCharacter(dateForm.substr(i));
        break;
    }
    // Putting the dots back makes the form comparable with the entries: "dd/mm/yy" becomes
    // "dd.mm.yy" and selects entry 0.
    const std::string form = Replaced(std::string(dateForm), choice.separator, ".");
    const auto& entries = QrDateFormatEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // A prefix test, so an empty form matches the first entry. When nothing matches, the
        // choice keeps its default entry.
        if (entries[i].rfind(form, 0) == 0) {
            choice.entry = static_cast<int>(i);
            break;
        }
    }
    return choice;
}

std::string QrDateExamplePattern(std::string_view entry, std::string_view separatorText) {
    const std::string separator = FirstCharacter(separatorText);
    if (separator.empty() || separator == ".") return std::string(entry);
    return Replaced(std::string(entry), ".", separator);
}

std::string FormatDateSample(std::string_view ddmmyyyy) {
    std::string out;
    // Cuts "24121999" into 24, 12 and 1999. The length checks give empty parts for a short text;
    // without them substr would throw when its start lies past the end.
    const std::string_view day = ddmmyyyy.substr(0, std::min<size_t>(2, ddmmyyyy.size()));
    const std::string_view month = ddmmyyyy.size() > 2 ? ddmmyyyy.substr(2, 2) : std::string_view();
    const std::string_view year = ddmmyyyy.size() > 4 ? ddmmyyyy.substr(4) : std::string_view();
    FormatDateParts(out, day, month, year);
    return out;
}

int QrClampDigits(std::string_view text) {
    int64_t value = 0;
    if (!ReadInteger(text, value)) {
        // A leading number counts as the edit reads it; none is 0.
        std::string_view t = Trim(text);
        // The second attempt no longer asks for the whole text, so "3 digits" counts as 3. A
        // number that overflows counts as 0.
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (ec != std::errc() || end == t.data()) value = 0;
    }
    if (value == 0) return 0;
    // Any other value outside 1 to 8 becomes 8, negative ones included: both "12" and "-3" give 8.
    if (value < 1 || value > 8) return 8;
    return static_cast<int>(value);
}

std::string QrNumberExample(int digits, std::string_view thousand, std::string_view decimal) {
    digits = std::clamp(digits, 0, 9);
    // Shifting the point keeps the same digits in view: 2 decimals give 123456.78 before grouping,
    // and 9 give 0.012345678.
    const double value = 12345678.0 / std::pow(10.0, digits);
    CColumnString text;
    text.AppendGroupedNumber(value, thousand, decimal, digits);
    return text.GetText();
}

void QrApplyNumberRow(QrRegionalSettings& settings, bool currencyRow, std::string_view thousandText,
                      std::string_view decimalText, std::string_view digitsText) {
    // The separators are shared by the number and the currency row, so editing either row changes
    // them for both; only the digit counts are kept apart.
    QrTakeNumberCharacters(settings, FirstCharacter(decimalText), FirstCharacter(thousandText));
    int64_t digits = 2;
    // An empty text keeps the default of 2, a text that is no integer gives 0, and the result is
    // held to 0 to 9.
    if (!Trim(digitsText).empty() && !ReadInteger(digitsText, digits)) digits = 0;
    (currencyRow ? settings.currencyDigits : settings.digits) =
        static_cast<int>(std::clamp<int64_t>(digits, 0, 9));
}

bool QrTargetHasFile(int target) {
    return target == QrTargetText || target == QrTargetRtf || target == QrTargetSqlite || target == QrTargetDb;
}

std::string QrTargetExtension(int target) {
    switch (target) {
        case QrTargetText:
            return "txt";
        case QrTargetSqlite:
            return "sqlite";
        case QrTargetDb:
            return "db";
        // Targets without a file of their own, such as the viewer, also get this extension.
        default:
            return "rtf";
    }
}

// Returns the name unchanged if its extension suits the target, otherwise an empty text. Case is
// ignored, and the two database targets accept each other's extensions. A target without a file
// accepts no name.
std::string QrOutputFileNameFor(int target, std::string_view name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/report" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool fits = false;
    switch (target) {
        case QrTargetText:
            fits = ext == "txt";
            break;
        case QrTargetRtf:
            fits = ext == "rtf";
            break;
        case QrTargetSqlite:
        case QrTargetDb:
            fits = ext == "sqlite" || ext == "db";
            break;
        default:
            break;
    }
    return fits ? std::string(name) : std::string();
}

std::string QrDefaultOutputName(std::string_view documentPath, int target) {
    return QrReportFileRules(std::string(documentPath), {}).Proposal(QrTargetExtension(target));
}

std::string QrCancelledOutputName(std::string_view previous, int target) {
    const size_t slash = previous.find_last_of('/');
    const size_t dot = previous.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    // The dot is kept and only the extension changes: "/a/report.txt" becomes "/a/report.sqlite"
    // for the SQLite target.
    return std::string(previous.substr(0, dot + 1)) + QrTargetExtension(target);
}

std::string QrContextOutputFile(const CQr2InputResult& context, int target) {
    return QrTargetUsesFirstFile(target) ? context.GetOutputFile() : context.GetSecondOutputFile();
}

void QrSetContextOutputFile(CQr2InputResult& context, int target, const std::string& name) {
    if (name == QrContextOutputFile(context, target)) return;  // a name from the document stays as it came
    if (QrTargetUsesFirstFile(target))
        context.SetOutputFile(name);
    else
        context.SetSecondOutputFile(name);
}

// ---- Properties sheet ------------------------------------------------------------------------------------

uint64_t QrTemporaryFileSize(uint64_t records, uint64_t numericFields, uint64_t categoricalFields,
                             uint64_t availableMemory) {
    // Numeric values take 8 bytes and categorical ones 2, and each kind is compared with the
    // quarter on its own, not as a sum. With 100,000,000 bytes available the quarter is
    // 25,000,000: one million records with 10 numeric and 5 categorical fields need 80,000,000 and
    // 10,000,000 bytes, so only the numeric part counts and the result is 80,000,000.
    const uint64_t quarter = availableMemory / 4;
    const uint64_t numeric = numericFields * records * 8;
    const uint64_t categorical = categoricalFields * records * 2;
    uint64_t size = quarter >= numeric ? 0 : numeric;
    if (quarter < categorical) size += categorical;
    return size;
}

std::string QrSizeText(uint64_t bytes) {
    if (bytes == 0) return {};
    // The division rounds down, so 1,572,864 bytes show as 1MB. Zero gives an empty text, not "0".
    if (bytes >= 1'048'576) return std::to_string(bytes / 1'048'576) + "MB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + "KB";
    return std::to_string(bytes);
}

int QrPropertiesStartPage(int asked, bool hasRuleView, int inputActivePage) {
    if (!hasRuleView) return 0;
    // Pages 0 and 1 are not taken from the request but follow the input's active page: asking for
    // 1 while page 0 is active there opens 0. Without a rule view even a higher request opens page
    // 0.
    if (asked < 2) return inputActivePage == 1 ? 1 : 0;
    return asked;
}
