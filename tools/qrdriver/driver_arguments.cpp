// The driver's command line: its usage text, its version and the reading of its arguments into the options
// of a run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "document/settings_pages.h"
#include "engine/run_report.h"
#include "tools/qrdriver/driver_core.h"

// Turns the driver's command line into a table path and a set of options, and builds the version
// and usage texts. QrParseDriverArguments walks the arguments once from left to right: it tries a
// switch first, then an option that consumes the next argument, and takes what is left as the
// path. An option with a value is offered to TakeThreshold and, if that disclaims it, to
// TakeReadingOrOutput. Both write straight into the options, so these may be partly filled after a
// failure. CheckOptions comes last, because it compares options that may stand in any order.
std::string QrDriverVersion(const std::string& program) {
    return program + " (Quarnel) " + QrProgramVersionText() + "\n";
}

// Checks the form with its separator normalised to a dot, then builds the pattern with the
// separator that was typed. "DD/MM/YYYY" becomes the form "dd.mm.yyyy" with the separator "/", and
// the form must be among the entries of QrDateFormatEntries. An empty result means the text was
// refused.
std::string QrDriverDateFormat(std::string_view text) {
    std::string form;
    std::string separator;
    for (const char c : text) {
        // The character functions are undefined for negative values, which a plain char can hold,
        // hence the unsigned copy.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return {};  // one ASCII separator, as the page's separator box takes
        if (std::isalpha(u)) {
            form += static_cast<char>(std::tolower(u));
        } else if (std::isdigit(u) || std::isspace(u) || (!separator.empty() && separator[0] != c)) {
            // Digits, blanks and a second, different separator end here: "dd/mm-yyyy" is refused
            // at the "-".
            return {};
        } else {
            separator.assign(1, c);
            form += '.';
        }
    }
    const std::vector<std::string>& entries = QrDateFormatEntries();
    // The word "date" consists of letters only and would get this far, so it is refused by name,
    // whether or not it is among the entries.
    if (form == "date" || std::find(entries.begin(), entries.end(), form) == entries.end()) return {};
    // A form without any separator leaves `separator` empty; the dot then stands in for it.
    return QrDateExamplePattern(form, separator.empty() ? "." : separator);
}

namespace {

// The usage lines of the thresholds, one entry per row: the option and its value, then what it sets from
// the usage's text column on (each further line of the text indented to that column).
std::string ThresholdUsage() {
    // Must equal the column at which the help texts start in the literal lines of QrDriverUsage,
    // or the threshold rows would stand out of line with the others.
    constexpr size_t kTextColumn = 27;
    std::string usage;
    for (const QrThresholdRow& row : kQrThresholdRows) {
        std::string line = std::string("  ") + row.driverOption + " " + row.driverValue;
        // Pads to the text column: an option and value of 20 characters get 7 blanks. One that
        // already fills the 27 columns gets a single blank, so that it does not run into its help
        // text.
        line.append(line.size() < kTextColumn ? kTextColumn - line.size() : 1, ' ');
        for (const char* c = row.driverHelp; *c; ++c)
            line += *c == '\n' ? "\n" + std::string(kTextColumn, ' ') : std::string(1, *c);
        usage += line + "\n";
    }
    return usage;
}

}  // namespace

// The threshold lines come from the same rows the parser reads, but the other options and their
// limits are written out here by hand. A changed range, such as 1 to 1024 for --workers, has to be
// changed in TakeThreshold or TakeReadingOrOutput as well.
std::string QrDriverUsage(const std::string& program) {
    return "usage: " + program +
           " [options] TABLE | DOCUMENT.qnl | --odbc CONNECT\n"
           "Analyses TABLE (a delimited text file .csv/.txt, a dBase file .dbf, a sheet of a workbook\n"
           ".xls/.xlsx or a table of an Access file .mdb/.accdb): reveals its if-then rules, formula rules\n"
           "and spelling deviations, grades every record and lists the suspected errors. A saved\n"
           "DOCUMENT.qnl is loaded instead (its table is opened again) and its results listed.\n"
           "Progress goes to standard error; Ctrl-C, SIGTERM and SIGHUP cancel (exit code 130).\n"
           "\n"
           "Reading:\n"
           "  --decimal C              decimal character of the numbers in the table (default: the\n"
           "                           locale's, or a text file's own when its numbers say so)\n"
           "  --thousands C|none       thousands character (none: no grouping)\n"
           "  --date-format FORM       how dates are written in the table and the reports: d, m and y in\n"
           "                           an order of the Data Format page with one separator, e.g.\n"
           "                           dd.mm.yyyy, mm/dd/yy, yyyy-mm-dd (default: the user's locale)\n"
           "  --currency-digits N      decimals of a database's currency values (0 .. 9)\n"
           "  --skip N                 N lines before a text file's field-name line, or N rows above a\n"
           "                           sheet's field names, are left out\n"
           "  --field-names yes|no     a text file: its first line holds the field names, or a record\n"
           "                           (default: as the detection finds)\n"
           "  --row-numbers yes|no     a text file whose field-name line is one field short over a first\n"
           "                           column of row numbers: the names are those of the fields after it\n"
           "                           (R's row names), or of the fields from the first on (default: after\n"
           "                           it, unless the first name names a running number such as \"Id\")\n"
           "  --field NAME=SETTING     how field NAME is read and used; SETTING is a list joined by commas "
           "of\n"
           "                           a kind: number, category, date, day-first or month-first (a text\n"
           "                           file's dates read with the day or the month first, D-M-Y or\n"
           "                           M-D-Y), or ignore (not read), and of\n"
           "                           if-only (never in the Then part), then-only (never in the If part),\n"
           "                           empty (empty values are analysed as a value); e.g. "
           "Zip=category,if-only\n"
           "Thresholds (defaults follow the table's record count n):\n" +
           ThresholdUsage() +
           "  --sort significance|probability|cases   order of the rules in the report (default "
           "significance)\n"
           "  --rules all|with-deviations|without-deviations   which rules the report lists (default all)\n"
           "Rule kinds (all on but starts-with by default):\n"
           "  --no-linear --no-hyperbola --no-multiparameters --no-percentage     formula rules\n"
           "  --no-basic --no-intervals --no-dates --starts-with                 if-then conditions\n"
           "  --no-spelling --no-outstanding                                      other findings\n"
           "Deviation report:\n"
           "  --significant-only       only deviations far from the expected values\n"
           "  --case-limit N           only deviations of rules with at most N exceptions (1 .. 255)\n"
           "  --all-deviations         list all deviations, regardless of false alarms\n"
           "  --min-rules-in-devs N    minimum rules in deviations (2 .. 10000)\n"
           "  --partial-results        after a cancel during the rule search, finish with the rules found\n"
           "                           so far and list them (default: no results)\n"
           "Outputs:\n"
           "  --digits N               decimals of the numbers the reports print and of the formula rules'\n"
           "                           coefficients (0 .. 9; default 2)\n"
           "  --save FILE.qnl          save the document\n"
           "  --save-deviations        with --save: keep the deviating records' texts in the document\n"
           "  --deviations-csv FILE    the deviating values as CSV (record,field,value,level,rules,reason;\n"
           "                           reason: why a value could not be read, empty for graded ones)\n"
           "  --spelling-csv FILE      the spelling findings as CSV\n"
           "                           (record,field,value,similar_to,similar_count)\n"
           "  --emptied-csv FILE       every value of a number or date field that is none and is read as\n"
           "                           empty, as CSV (record,field,value); also with --overview-only\n"
           "  --overview-only          read and describe the fields only, no rule search\n"
           "  --workers N              threads of every pass over the table: reading, rule search, grading\n"
           "                           (1 .. 1024; default: $QR_WORKERS, else one per processor)\n"
           "  --check-every-rule       grade by trying every rule on every record, on one thread (slow;\n"
           "                           the same results: a check of the usual way)\n"
           "Workbooks, Access files and ODBC sources:\n"
           "  --table NAME             the sheet or table to read (default: the first; --sheet is the "
           "same);\n"
           "                           given again, the tables are joined by their fields of equal names\n"
           "  --odbc CONNECT           read a table of the ODBC source of the connect string (\"DSN=name\" "
           "or\n"
           "                           \"DRIVER={...};...\") instead of TABLE; it is opened read-only\n"
           "  --help, --version        print this text or the version and end\n"
           "\n"
           "Environment:\n"
           "  LC_ALL, LC_NUMERIC, LANG the locale whose decimal and thousands characters numbers are read\n"
           "                           and printed with (unless --decimal and --thousands say otherwise)\n"
           "  TMPDIR                   folder of the temporary files (else $XDG_CACHE_HOME/Quarnel or\n"
           "                           ~/.cache/Quarnel, else the current folder)\n"
           "  QR_WORKERS               the default of --workers (1 .. 1024)\n";
}

namespace {

// Reads a --field setting: NAME=WORD[,WORD...].
bool ParseFieldSetting(const std::string& text, QrDriverFieldSetting& setting, std::string& error) {
    // Searching from the end lets a field name contain "=" itself: "a=b=number" sets the field
    // "a=b" to number.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        error = "--field takes NAME=SETTING, not \"" + text + "\"";
        return false;
    }
    setting.name = text.substr(0, equals);
    const std::string words = text.substr(equals + 1);
    // Remembers that a kind was given, so that a second one is refused even when it repeats the
    // first, as in "number,number".
    bool kindSet = false;
    // The bound is <= so that a trailing comma is noticed: in "number," the second round starts at
    // 7, the length of the text, and finds an empty word, which is refused below. Without the
    // comma, `start` becomes 7 for a text of length 6 and the loop ends.
    for (size_t start = 0; start <= words.size();) {
        const size_t comma = std::min(words.find(',', start), words.size());
        const std::string word = words.substr(start, comma - start);
        start = comma + 1;
        const bool dated = word == "date" || word == "day-first" || word == "month-first";
        // Keep doubles as the mark that the word names no kind; the word is then tried as a use or
        // as "empty".
        const QrDriverFieldSetting::Kind kind = word == "number"     ? QrDriverFieldSetting::Number
                                                : word == "category" ? QrDriverFieldSetting::Category
                                                : dated              ? QrDriverFieldSetting::Date
                                                : word == "ignore"   ? QrDriverFieldSetting::Ignore
                                                                     : QrDriverFieldSetting::Keep;
        if (kind != QrDriverFieldSetting::Keep) {
            if (kindSet) {
                error = "--field " + setting.name + ": give one kind, not \"" + words + "\"";
                return false;
            }
            kindSet = true;
            setting.kind = kind;
            // 1 puts the day first and 2 the month first; plain "date" and the kinds that are no
            // dates store 0.
            setting.dateOrder = word == "day-first" ? 1 : word == "month-first" ? 2 : 0;
        } else if (word == "if-only") {
            // Each of the two words sets both uses, so when both are given the later one decides.
            setting.ifUse = 1;
            setting.thenUse = 0;
        } else if (word == "then-only") {
            setting.ifUse = 0;
            setting.thenUse = 1;
        } else if (word == "empty") {
            setting.emptyAsValue = true;
        } else {
            error = "--field " + setting.name +
                    " takes number, category, date, day-first, month-first, ignore, if-only, then-only or "
                    "empty, not \"" +
                    word + "\"";
            return false;
        }
    }
    // Tested after the loop because "ignore" may stand before or after the other words. A use
    // below zero counts as not given; ifUse alone is enough to test, since the loop sets it
    // together with thenUse.
    if (setting.kind == QrDriverFieldSetting::Ignore && (setting.ifUse >= 0 || setting.emptyAsValue)) {
        error = "--field " + setting.name + ": an ignored field takes no other setting";
        return false;
    }
    return true;
}

// What one option of the command line made of its value.
enum class Taken { kNotMine, kTaken, kBad };

// One character that may separate a number's parts: no digit, no blank.
bool OneCharacter(const std::string& text) {
    // The length is taken with QrUtf8Length and not in bytes, so that a separator written in
    // several bytes can pass. Looking at the first byte is enough to rule out digits, since no
    // byte of a multi-byte UTF-8 character falls in the range "0" to "9".
    return !text.empty() && QrUtf8Length(text) == 1 && text != " " && (text[0] < '0' || text[0] > '9');
}

// A number from `low` to `high`, the whole text written in decimal: a sign, digits with a decimal point
// and an exponent ("0.95", "-3", "1e2"); no blank, hexadecimal form, infinity or "nan".
bool Number(const std::string& text, double low, double high, double& value) {
    // The form is checked by hand before strtod sees the text, because strtod by itself also
    // accepts leading blanks, hexadecimal numbers, "inf" and "nan".
    size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    // Moves the shared position `at` over a run of digits and returns how many there were, so each
    // call continues where the last part ended.
    const auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - from;
    };
    // Digits on both sides of the point are counted together: ".5" and "5." pass, while "." and a
    // lone sign have none and fail.
    size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent mark needs digits of its own, so "1e" and "1e+" are refused.
        if (digits() == 0) return false;
    }
    // Anything left over refuses the text: "12abc" stops at position 2 of 5.
    if (at != text.size()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod expects the decimal point of the current C locale. Under one with a comma it stops at
    // the "." of "0.95", and the test of `end` then refuses the text rather than accept 0. `value`
    // is written even when the number lies outside the range, so callers must look at the result
    // first.
    return *end == '\0' && value >= low && value <= high;
}

// A whole number from `low` to `high`, the whole text.
bool WholeNumber(const std::string& text, double low, double high, int& value) {
    double x = 0;
    // The value decides, not the spelling: "1e2" is taken as 100 and "5.0" as 5, but "5.5" is
    // refused. The range test precedes the cast, so `low` and `high` must fit an int; `value`
    // stays untouched on failure.
    if (!Number(text, low, high, x) || x != std::floor(x)) return false;
    value = static_cast<int>(x);
    return true;
}

// An option without a value: a rule-kind switch or a flag; false when `a` is none.
bool TakeSwitch(const std::string& a, QrDriverOptions& options) {
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.driverSwitch && a == row.driverSwitch) {
            // Appended and not merged, so the list keeps the settings in the order of the command
            // line, repeats included.
            options.ruleOptions.push_back({row.id, row.driverValue});
            return true;
        }
    // Picks the member to set, or null when the word is no flag; null also makes the function
    // return false, and the caller goes on to the options with a value.
    bool* flag = a == "--save-deviations"    ? &options.saveDeviations
                 : a == "--overview-only"    ? &options.overviewOnly
                 : a == "--partial-results"  ? &options.partialResults
                 : a == "--check-every-rule" ? &options.checkEveryRule
                                             : nullptr;
    if (flag) *flag = true;
    return flag != nullptr;
}

// Has to name exactly the options that TakeThreshold and TakeReadingOrOutput handle. One missing
// here is reported as an unexpected argument; one named here but handled by neither ends the
// parsing without a message.
bool TakesValue(const std::string& a) {
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (a == row.driverOption) return true;
    return a == "--decimal" || a == "--thousands" || a == "--rules" || a == "--case-limit" || a == "--sort" ||
           a == "--min-rules-in-devs" || a == "--save" || a == "--deviations-csv" || a == "--spelling-csv" ||
           a == "--emptied-csv" || a == "--table" || a == "--sheet" || a == "--odbc" || a == "--digits" ||
           a == "--date-format" || a == "--currency-digits" || a == "--skip" || a == "--field" ||
           a == "--workers" || a == "--field-names" || a == "--row-numbers";
}

// A word of `words` as its index (the option's value); -1 when it is none of them.
int WordIndex(const std::string& value, const std::vector<std::string>& words) {
    // The position is stored as the option's value, so the order of the words in the callers'
    // lists matters: "with-deviations" is second and yields 1.
    const auto at = std::find(words.begin(), words.end(), value);
    return at == words.end() ? -1 : static_cast<int>(at - words.begin());
}

// The thresholds and the deviation report's options; `bad` names what the option takes.
Taken TakeThreshold(const std::string& a, const std::string& value, QrDriverOptions& options,
                    std::string& bad) {
    for (const QrThresholdRow& row : kQrThresholdRows) {
        if (a != row.driverOption) continue;
        double x = 0;
        // The row supplies the limits and says whether only whole numbers count. The limits are
        // tested before wholeness, and the option is stored only if both hold.
        if (Number(value, row.driverLow, row.driverHigh, x) && (!row.driverWhole || x == std::floor(x)))
            options.thresholds[row.id] = x;
        else
            bad = row.driverExpects;
        // `bad` doubles as the outcome, so the caller must pass it in empty for each option.
        return bad.empty() ? Taken::kTaken : Taken::kBad;
    }
    int n = 0;
    if (a == "--rules") {
        const int choice = WordIndex(value, {"all", "with-deviations", "without-deviations"});
        if (choice >= 0)
            options.rulesChoice = choice;
        else
            bad = "all, with-deviations or without-deviations";
    } else if (a == "--sort") {
        const int sort = WordIndex(value, {"significance", "probability", "cases"});
        if (sort >= 0)
            options.sort = sort;
        else
            bad = "significance, probability or cases";
    } else if (a == "--case-limit") {
        if (WholeNumber(value, 1, 255, n)) {
            // The limit takes two settings: one turns limiting on, the other carries the number.
            options.ruleOptions.push_back({QrRuleOption::LimitDeviationCases, 1});
            options.ruleOptions.push_back({QrRuleOption::CaseLimit, n});
        } else {
            bad = "a whole number from 1 to 255";
        }
    } else if (a == "--min-rules-in-devs") {
        if (WholeNumber(value, 2, 10000, n))
            options.ruleOptions.push_back({QrRuleOption::MinRulesInDeviations, n});
        else
            bad = "a whole number from 2 to 10000";
    } else {
        return Taken::kNotMine;
    }
    return bad.empty() ? Taken::kTaken : Taken::kBad;
}

// The options of reading and of the outputs; `bad` names what the option takes, `error` is a whole
// message of its own (--field).
Taken TakeReadingOrOutput(const std::string& a, const std::string& value, QrDriverOptions& options,
                          std::string& bad, std::string& error) {
    if (a == "--decimal" || a == "--thousands") {
        // "none" is accepted for --thousands only, and is stored as that word.
        if (!OneCharacter(value) && !(a == "--thousands" && value == "none"))
            bad = "one character other than a digit or a blank";
        else
            (a == "--decimal" ? options.decimal : options.thousands) = value;
    } else if (a == "--workers") {
        if (!WholeNumber(value, 1, 1024, options.workers)) bad = "a whole number from 1 to 1024";
    } else if (a == "--save") {
        options.saveDocument = value;
    } else if (a == "--deviations-csv") {
        options.deviationsCsv = value;
    } else if (a == "--emptied-csv") {
        options.emptiedCsv = value;
    } else if (a == "--spelling-csv") {
        options.spellingCsv = value;
    } else if (a == "--table" || a == "--sheet") {
        // Both spellings add to one list, so repeated options name several tables in the order
        // given.
        options.tables.push_back(value);
    } else if (a == "--odbc") {
        if (value.empty())
            bad = "a connect string";
        else
            options.odbc = value;
    } else if (a == "--date-format") {
        // An empty pattern is the sign of a refused form, so the option is overwritten before it
        // is judged; the parsing then ends with an error.
        options.dateFormat = QrDriverDateFormat(value);
        if (options.dateFormat.empty()) bad = "a date form such as dd.mm.yyyy, mm/dd/yy or yyyy-mm-dd";
    } else if (a == "--currency-digits") {
        if (!WholeNumber(value, 0, 9, options.currencyDigits)) bad = "a whole number from 0 to 9";
    } else if (a == "--digits") {
        if (!WholeNumber(value, 0, 9, options.digits)) bad = "a whole number from 0 to 9";
    } else if (a == "--skip") {
        if (!WholeNumber(value, 0, 1e6, options.skip)) bad = "a whole number from 0 to 1000000";
    } else if (a == "--field-names" || a == "--row-numbers") {
        if (value != "yes" && value != "no")
            bad = "yes or no";
        else
            (a == "--field-names" ? options.fieldNames : options.rowNumbers) = value == "yes" ? 1 : 0;
    } else if (a == "--field") {
        QrDriverFieldSetting setting;
        // The message from ParseFieldSetting is complete. `bad` stays empty here, which keeps the
        // caller from replacing it with its own wording.
        if (!ParseFieldSetting(value, setting, error)) return Taken::kBad;
        options.fields.push_back(std::move(setting));
    } else {
        return Taken::kNotMine;
    }
    return bad.empty() ? Taken::kTaken : Taken::kBad;
}

// The options' checks of each other once all are read; false with `error` set.
bool CheckOptions(const std::vector<std::string>& arguments, const std::string& path,
                  const QrDriverOptions& options, std::string& error) {
    // Compares only what the command line gave: with --decimal alone, `thousands` is still empty
    // and nothing clashes. "--decimal , --thousands ," is refused, while "none" can never equal a
    // single character.
    if (!options.decimal.empty() && options.decimal == options.thousands) {
        error = "the decimal and thousands characters must differ";
        return false;
    }
    if (options.saveDeviations && options.saveDocument.empty()) {
        error = "--save-deviations needs --save";
        return false;
    }
    // A connect string takes the place of the path, so here an empty path is the good case.
    if (!options.odbc.empty()) {
        if (!path.empty()) error = "give either TABLE or --odbc, not both";
        return path.empty();
    }
    // A call without any arguments fails with an empty message, which lets the caller tell it from
    // a call that has options but no table.
    if (path.empty()) error = arguments.empty() ? "" : "no table given";
    return !path.empty();
}

}  // namespace

// True means there is a path or a connect string and the options agree. False comes with a
// message, or with an empty one after --help, --version or a call without arguments. Path and
// message are cleared first, but the options are not, so the caller should pass fresh ones.
bool QrParseDriverArguments(const std::vector<std::string>& arguments, std::string& path,
                            QrDriverOptions& options, std::string& error) {
    path.clear();
    error.clear();
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            options.help = true;
            // Ends at once, so arguments after --help are not looked at, while a mistake before it
            // is reported instead.
            return false;
        }
        if (a == "--version") {
            options.version = true;
            return false;
        }
        if (TakeSwitch(a, options)) continue;
        if (TakesValue(a)) {
            if (i + 1 >= arguments.size()) {
                error =
                    a + (a == "--decimal" || a == "--thousands" ? " needs a character" : " needs a value");
                return false;
            }
            // The next argument is the value whatever it looks like, which is what allows a
            // negative number. It also means that "--save --digits" names a file "--digits".
            const std::string& value = arguments[++i];
            std::string bad;
            Taken taken = TakeThreshold(a, value, options, bad);
            if (taken == Taken::kNotMine) taken = TakeReadingOrOutput(a, value, options, bad, error);
            if (taken == Taken::kTaken) continue;
            // Gives for instance: --digits takes a whole number from 0 to 9, not "12".
            if (!bad.empty()) error = a + " takes " + bad + ", not \"" + value + "\"";
            return false;
        }
        // Refuses a second path and any unknown option; a lone "-" is not treated as an option and
        // can be the path.
        if (!path.empty() || (a.size() > 1 && a[0] == '-')) {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        path = a;
    }
    return CheckOptions(arguments, path, options, error);
}
