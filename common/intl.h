// The regional settings: short-date pattern, thousands and decimal separators and the numbers of digits,
// read from the profile's "intl" section ("sShortDate", "sThousand", "sDecimal", "iDigits", "iCurrDigits")
// and, for what the section does not hold, from the user's POSIX locale. Every number and date text shown
// to the user uses them; texts for files, SQL and settings never do (common/numtext.h).
//
// Each analysis context holds its own copy (its run settings, common/run_settings.h); code that reads or
// writes numbers and dates asks QrRegional(), which answers the settings of the analysis the calling thread
// works for, else the program's settings (QrProgramRegional: what the program read at start-up, the
// starting point of every new analysis and what windows outside a run use).
//
// Threading: the program's settings are written on the interface thread at start-up, before any analysis
// runs, and read from any thread; an analysis's settings are written only while none of its workers runs.
#pragma once

#include <string>
#include <string_view>

class Profile;

struct QrRegionalSettings {
    std::string shortDatePattern = "dd.mm.yyyy";  // lower case; "date" = the system's form
    std::string thousand = ",";                   // may be several bytes (U+202F) or empty
    std::string decimal = ".";
    int digits = 3;
    int currencyDigits = 2;
};

// The program's settings (the defaults above until read).
QrRegionalSettings& QrProgramRegional();
// The settings of the analysis bound to the calling thread (common/run_settings.h), else the program's.
const QrRegionalSettings& QrRegional();

// What a POSIX locale says about the regional settings; an empty text or -1 where it says nothing.
struct LocaleIntl {
    std::string shortDate;  // in the pattern language ("dd.mm.yyyy")
    std::string thousand;
    std::string decimal;
    int currencyDigits = -1;
};

// Asks the named locale (nullptr or "": the user's locale from the environment, as LANG/LC_* give it)
// without touching the process locale. A locale that does not exist answers nothing. The C and POSIX
// locales name no date form (theirs is the standard's fallback, not a regional choice).
LocaleIntl QueryLocaleIntl(const char* localeName = nullptr);

// Sets the five settings of `settings`: each value of the profile's "intl" section when present; else the
// locale's value when it gives one; else the current value stays. The short-date pattern is turned to lower
// case.
void ReadIntlSettings(const Profile& profile, QrRegionalSettings& settings, const char* localeName = nullptr);

// Makes `decimal` the decimal character of `settings`. A thousands character the same as it becomes the
// decimal character it replaces, or none: a decimal character the user gives is never a thousands one too.
void QrTakeDecimal(QrRegionalSettings& settings, const std::string& decimal);
// Makes `thousands` ("" none) the thousands character of `settings`. A decimal character the same as it
// becomes the thousands character it replaces, or the other of '.' and ',': a thousands character the user
// gives is never the decimal character too.
void QrTakeThousands(QrRegionalSettings& settings, const std::string& thousands);
// Makes the user's own `decimal` ("" none given: '.') and `thousands` the number characters of `settings`,
// which hold the ones they replace. Never one character for both: where both name the same, the one the
// user changed takes it (a thousands character typed as the replaced decimal character takes it,
// QrTakeThousands; else the decimal does, QrTakeDecimal).
void QrTakeNumberCharacters(QrRegionalSettings& settings, const std::string& decimal,
                            const std::string& thousands);
// The same into the program's settings.
void ReadIntlSettings(const Profile& profile, const char* localeName = nullptr);
// The same from the program's profile (QrProfile()).
void ReadIntlSettings();

// Reads a number as the user typed it: at most 31 characters are looked at; leading blanks and tabs are
// skipped; every thousands separator is dropped and the decimal separator becomes "."; the number must be
// followed by nothing but blanks and tabs. A zero value is accepted only when its first non-blank character
// is "0". "nan", "inf" and hexadecimal forms are refused.
bool ParseLocaleDouble(std::string_view text, std::string_view thousand, std::string_view decimal,
                       double& out);
bool ParseLocaleDouble(std::string_view text, double& out);  // with QrRegional()'s separators
// The same into a float: a value outside the float range is refused too.
bool ParseLocaleFloat(std::string_view text, float& out);

// The message shown when an edit field's text is no number: "Please enter a number.".
constexpr unsigned QR_IDS_ENTER_NUMBER = 61713;

// Writes a number for an edit field: a whole value within the signed 32-bit range as a plain integer;
// any other value grouped with the separators and 2 decimals; a text of 32 characters or more as "%.2e"
// (with the decimal separator).
std::string FormatLocaleDouble(double value, std::string_view thousand, std::string_view decimal);
std::string FormatLocaleDouble(double value);  // with QrRegional()'s separators
