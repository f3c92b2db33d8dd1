/*
 * Fills the regional settings and converts numbers to and from text with them. Reading merges the
 * profile's entries, the answers of QueryLocaleIntl and the values already held, in that order of
 * preference. The QrTake functions change the separators while keeping decimal and thousands
 * apart, because ParseLocaleDouble deletes one and turns the other into a point.
 */
#include "common/intl.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/numtext.h"
#include "common/profile.h"
#include "common/utf8.h"

namespace {

constexpr std::string_view kIntl = "intl";

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters stay intact.
std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The first character of a text (a whole UTF-8 sequence).
std::string FirstChar(const std::string& text) {
    return text.substr(0, QrUtf8PrefixBytes(text, 1));
}

// Whether the locale that governs dates (the named one, else LC_ALL, LC_TIME or LANG of the environment) is
// the C or POSIX locale: its date form is the standard's fallback, not a regional choice of the user.
bool IsPosixDateLocale(const char* localeName) {
    std::string name = localeName ? localeName : "";
    // The first variable with a non-empty value decides, in the order POSIX gives them; one set to
    // an empty text counts as unset.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (!name.empty()) break;
        if (const char* value = std::getenv(variable)) name = value;
    }
    // The prefix test also catches forms such as "C.UTF-8". No name at all means the C locale.
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

QrRegionalSettings& QrProgramRegional() {
    static QrRegionalSettings settings;
    return settings;
}

LocaleIntl QueryLocaleIntl(const char* localeName) {
    LocaleIntl result;
    const locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK | LC_MONETARY_MASK,
                                   localeName ? localeName : "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return result;
    if (const char* fmt = nl_langinfo_l(D_FMT, loc); fmt && !IsPosixDateLocale(localeName))
        result.shortDate = TranslatePosixDateFormat(fmt);
    if (const char* sep = nl_langinfo_l(THOUSEP, loc)) result.thousand = sep;
    if (const char* dec = nl_langinfo_l(RADIXCHAR, loc)) result.decimal = dec;
    if (const char* digits = nl_langinfo_l(FRAC_DIGITS, loc)) {
        const int d = static_cast<unsigned char>(digits[0]);
        // CHAR_MAX is the C library's mark for "not specified"; currencyDigits then stays -1 and
        // the reader falls back to the current setting.
        if (d != CHAR_MAX && d < 20) result.currencyDigits = d;
    }
    // The langinfo texts belong to the locale object, so it is freed after they have been copied
    // into the result.
    freelocale(loc);
    return result;
}

void ReadIntlSettings(const Profile& profile, QrRegionalSettings& settings, const char* localeName) {
    const LocaleIntl locale = QueryLocaleIntl(localeName);
    // HasEntry separates an entry that is present but empty, which wins over the locale, from one
    // that is absent.
    auto text = [&](std::string_view key, const std::string& fromLocale, const std::string& current) {
        if (profile.HasEntry(kIntl, key)) return profile.GetProfileString(kIntl, key, current);
        return fromLocale.empty() ? current : fromLocale;
    };
    settings.shortDatePattern =
        ToLower(text("sShortDate", locale.shortDate, settings.shortDatePattern).substr(0, 149));
    const std::string thousand = FirstChar(text("sThousand", locale.thousand, settings.thousand));
    // An empty profile value means "no grouping"; an empty locale value leaves the current separator.
    settings.thousand = thousand;
    const std::string decimal = FirstChar(text("sDecimal", locale.decimal, settings.decimal));
    // An empty decimal separator is ignored even when the profile gives it, unlike an empty
    // thousands separator.
    if (!decimal.empty()) settings.decimal = decimal;
    // The locale is not asked for this value: without an entry the current one stays.
    settings.digits = profile.GetProfileInt(kIntl, "iDigits", settings.digits);
    settings.currencyDigits = profile.GetProfileInt(
        kIntl, "iCurrDigits", locale.currencyDigits >= 0 ? locale.currencyDigits : settings.currencyDigits);
}

void QrTakeDecimal(QrRegionalSettings& settings, const std::string& decimal) {
    // Runs before the decimal is overwritten, as it needs the old one. With thousands "," and
    // decimal ".", taking "," gives thousands "." and decimal ",". If the old decimal is the same
    // character too, grouping is switched off.
    if (settings.thousand == decimal) settings.thousand = settings.decimal != decimal ? settings.decimal : "";
    settings.decimal = decimal;
}

void QrTakeThousands(QrRegionalSettings& settings, const std::string& thousands) {
    // With decimal "." and thousands ",", taking "." swaps the two. With no old thousands
    // character to use, the decimal becomes "," when "." is taken, and "." otherwise.
    if (!thousands.empty() && settings.decimal == thousands)
        settings.decimal = !settings.thousand.empty() && settings.thousand != thousands ? settings.thousand
                           : thousands == "."                                           ? ","
                                                                                        : ".";
    settings.thousand = thousands;
}

void QrTakeNumberCharacters(QrRegionalSettings& settings, const std::string& decimal,
                            const std::string& thousands) {
    // Both texts name the current decimal, so the thousands character is the one that changed.
    // From decimal "." and thousands ",", entering "." twice gives decimal "," and thousands ".".
    if (!thousands.empty() && thousands == decimal && decimal == settings.decimal) {
        QrTakeThousands(settings, thousands);
        return;
    }
    // Stored first so that QrTakeDecimal sees a clash and resolves it. From decimal "." and
    // thousands ",", entering "," twice ends with decimal "," and thousands ".".
    settings.thousand = thousands;
    QrTakeDecimal(settings, decimal.empty() ? std::string(".") : decimal);
}

void ReadIntlSettings(const Profile& profile, const char* localeName) {
    ReadIntlSettings(profile, QrProgramRegional(), localeName);
}

void ReadIntlSettings() {
    ReadIntlSettings(QrProfile());
}

bool ParseLocaleDouble(std::string_view text, std::string_view thousand, std::string_view decimal,
                       double& out) {
    // Counts characters, not bytes, and does so before blanks are skipped, so leading blanks use
    // up part of the 31.
    text = text.substr(0, QrUtf8PrefixBytes(text, 31));
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string normal(text.substr(i));
    // Thousands go before the decimal is replaced; the other way round, a "." separator would also
    // delete the new decimal point. With "." and ",", "1.234,5" becomes "1234.5".
    if (!thousand.empty()) ReplaceAll(normal, thousand, "");
    if (!decimal.empty() && decimal != ".") ReplaceAll(normal, decimal, ".");
    // The number runs to the first blank or tab; only blanks and tabs may follow it.
    const size_t end = normal.find_first_of(" \t");
    const std::string_view number = std::string_view(normal).substr(0, end);
    if (end != std::string::npos && normal.find_first_not_of(" \t", end) != std::string::npos) return false;
    // A leading "+" and a lone "." are what the C library would read too; nothing else beyond the plain form.
    double value = 0;
    if (!QrParseDouble(number, value)) return false;
    // Refuses zeros written as ".0" or "-0", while "0.0" passes. The output is written only after
    // this last test.
    if (value == 0 && (normal.empty() || normal[0] != '0')) return false;
    out = value;
    return true;
}

bool ParseLocaleDouble(std::string_view text, double& out) {
    const QrRegionalSettings& regional = QrRegional();
    return ParseLocaleDouble(text, regional.thousand, regional.decimal, out);
}

bool ParseLocaleFloat(std::string_view text, float& out) {
    double value = 0;
    if (!ParseLocaleDouble(text, value)) return false;
    // Checked before the cast, because converting a double beyond the float range is undefined.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(value);
    return true;
}

std::string FormatLocaleDouble(double value, std::string_view thousand, std::string_view decimal) {
    // The range test comes before the integer conversion, and isfinite keeps NaN and infinities
    // out of it. Whole values get no grouping: 1234567 stays "1234567", while 1234.5 becomes
    // "1,234.50" with "," and ".".
    if (std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0 && value <= 2147483647.0)
        return QrFormatInt(static_cast<int64_t>(value));
    CColumnString s;
    s.AppendGroupedNumber(value, thousand, decimal, 2);
    // ParseLocaleDouble looks at 31 characters, so a longer text would be cut when read back; the
    // exponent form is short enough but keeps just two decimals.
    if (QrUtf8Length(s.GetText()) >= 32) {
        s.Empty();
        s.FormatNumber('e', value, decimal, 2);
    }
    return s.GetText();
}

std::string FormatLocaleDouble(double value) {
    const QrRegionalSettings& regional = QrRegional();
    return FormatLocaleDouble(value, regional.thousand, regional.decimal);
}
