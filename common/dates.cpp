/*
 * Reads dates from digits and writes them as text without the C library's locale. A regional
 * pattern such as "dd.mm.yyyy" is turned by BuildDateFormatFromPattern into a percent format,
 * which FormatCivilDate then fills in; TranslatePosixDateFormat goes from a POSIX format to such a
 * pattern. DayMonthYear takes the other direction, from digits through Parse to a local time_t
 * through ToTime. The one shared state is a flag per thread, set by QrFullYearScope, that makes
 * FormatCivilDate write two-digit years in full.
 */
#include "common/dates.h"

#include <climits>

#include "common/intl.h"

namespace {

const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The C library's atoi on a piece of text, without its undefined overflow: blanks, a sign, digits, stop at
// the first other character. Values beyond int range answer `ok` false.
int ReadDecimal(std::string_view text, bool& ok) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the long long itself cannot overflow however long the digits
        // run. The sign is applied later, which also rules out INT_MIN.
        if (value > INT_MAX) {
            ok = false;
            return 0;
        }
    }
    // A text without digits gets here too and reads as 0, so callers must check the range and not
    // rely on `ok` alone.
    ok = true;
    return static_cast<int>(negative ? -value : value);
}

void AppendNumber(std::string& out, int value, int minDigits) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    // The sign is not counted among the digits: -5 with two digits gives "-05".
    for (int n = static_cast<int>(digits.size()); n < minDigits; ++n) out += '0';
    out += digits;
}

}  // namespace

namespace {
// Whether a QrFullYearScope lives on this thread.
thread_local bool t_fullYears = false;
}  // namespace

// Keeps the earlier flag before setting it, so scopes can be nested: when an inner one ends, the
// outer is still in force. A scope must end on the thread that began it, because the flag is
// thread-local.
QrFullYearScope::QrFullYearScope() : m_bPrevious(t_fullYears) {
    t_fullYears = true;
}

QrFullYearScope::~QrFullYearScope() {
    t_fullYears = m_bPrevious;
}

// Takes two digits of day, two of month, and the rest as the year, so at least six characters are
// needed. Day and month are stored from 0: "311299" gives day 30, month 11, year 1999.
void DayMonthYear::Parse(std::string_view text) {
    // Set before any check, so that every early return leaves a date that ToTime refuses.
    day = month = year = -1;
    if (text.size() <= 5) return;
    bool okDay = false, okMonth = false, okYear = false;
    const int d = ReadDecimal(text.substr(0, 2), okDay);
    const int m = ReadDecimal(text.substr(2, 2), okMonth);
    int y = ReadDecimal(text.substr(4), okYear);
    if (!okDay || !okMonth || !okYear) return;
    // Short years fall between 1938 and 2037: 38 becomes 1938 and 37 becomes 2037.
    if (y < 100) y += y > 37 ? 1900 : 2000;
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 0 || y > 9998) return;
    day = d - 1;
    month = m - 1;
    year = y;
}

// Answers local midnight of the date, or -1 when day or month is out of range; mktime also answers
// -1 for a time it cannot represent.
time_t DayMonthYear::ToTime() const {
    if (day < 0 || day > 30 || month < 0 || month > 11) return -1;
    std::tm tm{};
    tm.tm_mday = day + 1;
    tm.tm_mon = month;
    // Counted from 1900 for every year: a year before 1900 is a year before 1900, not one 1900 years later.
    tm.tm_year = year - 1900;
    // A negative value lets mktime find out whether daylight saving applies; 0 would put summer
    // dates an hour off midnight where it does.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

namespace {
// The pattern's tokens and what each becomes, the longer tokens of a letter first: the pattern is read
// greedily from left to right ("mmmm" is "mmm" then "m").
struct DateToken {
    std::string_view pattern;
    const char* format;
};
// A percent sign in the pattern is doubled so that FormatCivilDate prints it instead of taking it
// for a field. The "#" forms drop the leading zero.
constexpr DateToken kDateTokens[] = {
    {"%", "%%"},
    {"dd", "%d"},   {"d", "%#d"},
    {"mmm", "%b"},  {"mm", "%m"},  {"m", "%#m"},
    {"yyyy", "%Y"}, {"yyy", "%Y"}, {"yy", "%y"}, {"y", "%#y"},
};
}  // namespace

std::string BuildDateFormatFromPattern(std::string_view pattern) {
    // Must precede the token loop, which would read the "d" of "date" as a day.
    if (pattern == "date") return "%#x";
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const std::string_view rest = pattern.substr(i);
        const DateToken* token = nullptr;
        for (const DateToken& t : kDateTokens) {
            if (rest.starts_with(t.pattern)) {
                token = &t;
                break;
            }
        }
        if (token) {
            out += token->format;
            i += token->pattern.size();
        } else {
            // Whatever starts no token is copied byte by byte, so separators of several bytes come
            // through whole. Matching is case-sensitive: "M" is copied, not read as a month.
            out += rest[0];
            ++i;
        }
    }
    return out;
}

void BuildDateFormat(std::string& out) {
    out = BuildDateFormatFromPattern(QrRegional().shortDatePattern);
}

// Counts in years that begin in March, so that the leap day falls at the end and needs no special
// case. Expects a month from 1 to 12. For 1 January 1970 the year becomes 1969, era 4 and year 369
// of it, day 306 of that year: 584388 + 135080 - 719468 = 0.
int64_t CivilDaysFrom1970(int year, int month, int day) {
    int64_t y = year;
    const unsigned m = static_cast<unsigned>(month), d = static_cast<unsigned>(day);
    y -= m <= 2;
    // Division truncates toward zero, so 399 is taken off first to round negative years down to
    // their era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The division yields the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int CivilWeekday(int year, int month, int day) {
    const int64_t w = (CivilDaysFrom1970(year, month, day) + 4) % 7;  // 1 January 1970 was a Thursday
    // The remainder keeps the sign of the day count: 1 December 1969 is day -31, (-31 + 4) % 7 is
    // -6, and adding 7 gives 1, Monday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

std::string FormatCivilDate(std::string_view format, int year, int month, int day) {
    std::string out;
    // A month outside 1 to 12 is written as January, which keeps the name tables within bounds.
    const int mi = (month >= 1 && month <= 12) ? month - 1 : 0;
    const int wd = CivilWeekday(year, mi + 1, day);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        const bool alt = format[j] == '#';
        if (alt) {
            // A closing "%#" names no field and is copied as it stands.
            if (j + 1 == format.size()) {
                out.append(format.substr(i));
                break;
            }
            ++j;
        }
        switch (format[j]) {
            case '%':
                out += '%';
                break;
            case 'd':
                AppendNumber(out, day, alt ? 1 : 2);
                break;
            case 'm':
                AppendNumber(out, mi + 1, alt ? 1 : 2);
                break;
            case 'y':
                // Within a QrFullYearScope 2024 is written "2024" instead of "24". Outside it, the
                // added 100 keeps the two digits of a negative year from being negative.
                if (t_fullYears)
                    AppendNumber(out, year, alt ? 1 : 4);
                else
                    AppendNumber(out, ((year % 100) + 100) % 100, alt ? 1 : 2);
                break;
            case 'Y':
                AppendNumber(out, year, alt ? 1 : 4);
                break;
            case 'b':
                out += kMonthShort[mi];
                break;
            case 'B':
                out += kMonthLong[mi];
                break;
            case 'a':
                out += kDayShort[wd];
                break;
            case 'A':
                out += kDayLong[wd];
                break;
            case 'x':
                // Both inner formats are free of "x", so the recursion goes one level deep. 7
                // March 2024 gives "Thursday, March 7, 2024", or "03/07/24" without "#"; the
                // latter passes through "%y" and so follows the full-year flag.
                if (alt) {
                    out += FormatCivilDate("%A, %B %#d, %Y", year, month, day);
                } else {
                    out += FormatCivilDate("%m/%d/%y", year, month, day);
                }
                break;
            default:
                // An unknown field is copied with its percent sign and any "#".
                out.append(format.substr(i, j - i + 1));
                break;
        }
        i = j;
    }
    return out;
}

void FormatDateParts(std::string& out, std::string_view dayText, std::string_view monthText,
                     std::string_view yearText) {
    // Cleared before the parts are read, so the views must not point into `out`. Parts that fail a
    // check leave it empty.
    out.clear();
    bool okD = false, okM = false, okY = false;
    const int d = ReadDecimal(dayText, okD);
    const int m = ReadDecimal(monthText, okM);
    int y = ReadDecimal(yearText, okY);
    if (!okD || !okM || !okY) return;
    // Years below 1900 count from 1900, unlike in Parse: 99 gives 1999, 105 gives 2005 and 24
    // gives 1924.
    if (y < 1900) y += 1900;
    if (!IsCivilDate(y, m, d)) return;
    out = FormatCivilDate(BuildDateFormatFromPattern(QrRegional().shortDatePattern), y, m, d);
}

void FormatLongDate(std::string& out, time_t time) {
    out.clear();
    // -1 is what ToTime answers for a date it refuses, so such a date shows as an empty text.
    if (time == static_cast<time_t>(-1)) return;
    std::tm tm{};
    if (!localtime_r(&time, &tm)) return;
    out = FormatCivilDate("%a, %b %#d, %Y", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Gives a pattern for BuildDateFormatFromPattern: "%d.%m.%Y" becomes "dd.mm.yyyy" and "%-m/%-d/%y"
// becomes "m/d/yy". Text between the fields is copied, also around a field that is dropped.
std::string TranslatePosixDateFormat(std::string_view f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        size_t j = i + 1;
        // Flags and the E/O modifiers of POSIX: "-" (no padding) makes the single-letter forms.
        bool noPad = false;
        while (j < f.size() && (f[j] == '-' || f[j] == '_' || f[j] == '0' || f[j] == '^' || f[j] == '#' ||
                                f[j] == 'E' || f[j] == 'O')) {
            if (f[j] == '-') noPad = true;
            ++j;
        }
        // A format that ends within its flags, as in "%-", names no field, and that tail is
        // dropped.
        if (j == f.size()) break;
        switch (f[j]) {
            case 'd':
                out += noPad ? "d" : "dd";
                break;
            case 'e':
                out += "d";
                break;
            case 'm':
                out += noPad ? "m" : "mm";
                break;
            case 'b':
            case 'h':
            case 'B':
                out += "mmm";
                break;
            case 'Y':
            case 'G':
                out += "yyyy";
                break;
            case 'y':
            case 'g':
                out += "yy";
                break;
            case 'D':
                out += "mm/dd/yy";
                break;
            case 'F':
                out += "yyyy-mm-dd";
                break;
            case '%':
                out += '%';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            default:
                break;  // weekday names and other fields have no place in the pattern language
        }
        i = j;
    }
    return out;
}
