// Dates as text: the day-month-year reader of digit texts ("31011999", "310199"), the short-date pattern
// language of the regional settings ("dd.mm.yyyy", "m/d/yy", "date") and the date formatter that turns such
// a pattern into text.
//
// The formatter works on the civil date itself, so dates before 1970 and after 2038 format like any other;
// month and weekday names are the English ones. Pure functions (the pattern-reading ones read the
// program's regional settings, common/intl.h): safe to call from any thread while no one changes those.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// A date read from digit text, day first: two digits of day, two of month, then two or four of year.
// Day and month are 0-based; all three are -1 when the text is not such a date.
struct DayMonthYear {
    int32_t day = -1;
    int32_t month = -1;
    int32_t year = -1;

    // Texts of 5 characters or fewer are invalid. Day = characters 1-2, month = 3-4, year = the rest, each
    // read as a decimal number; a year below 100 becomes 19xx above 37, else 20xx. Valid: day 1-31,
    // month 1-12, year 0-9998.
    void Parse(std::string_view text);
    bool IsValid() const { return day >= 0 && month >= 0; }
    // Valid and a date of the calendar: Parse takes day 1-31 in every month, so "30022021" is valid but
    // no date. Only such a date may be shown or written as one.
    bool IsCalendarDate() const;

    // The calendar time of local midnight of the date (the C library's mktime); -1 when the date is
    // invalid. Dates before 1970 give negative values.
    time_t ToTime() const;
};

// The time-format string for a short-date pattern: "date" -> "%#x"; otherwise left to right "%" -> "%%",
// "dd" -> "%d", "d" -> "%#d", "mmm" -> "%b", "mm" -> "%m", "m" -> "%#m", "yyyy"/"yyy" -> "%Y",
// "yy" -> "%y", "y" -> "%#y", every other character copied.
std::string BuildDateFormatFromPattern(std::string_view pattern);
// The same for the current pattern (QrRegional(): the analysis the calling thread works for).
void BuildDateFormat(std::string& out);

// Formats a civil date (year, month 1-12, day 1-31) with the tokens %d %#d %m %#m %b %B %y %#y %Y %a %A
// %#x (long date: "Tuesday, March 14, 1995") and %%; other characters and unknown tokens are copied.
std::string FormatCivilDate(std::string_view format, int year, int month, int day);

// While one lives, FormatCivilDate on the constructing thread writes every year with its century ("%y" and
// "%#y" as "%Y", so "%x" too): files other programs read get four-digit years whatever short-date pattern
// the window shows. Scopes nest; each is destroyed on the thread that made it.
class QrFullYearScope {
public:
    QrFullYearScope();
    ~QrFullYearScope();
    QrFullYearScope(const QrFullYearScope&) = delete;
    QrFullYearScope& operator=(const QrFullYearScope&) = delete;

private:
    bool m_bPrevious;
};

// Reads the three texts as integers (a year below 1900 gets 1900 added) and formats that date with the
// format of the program's current short-date pattern. Texts that do not give a calendar date give "".
void FormatDateParts(std::string& out, std::string_view dayText, std::string_view monthText,
                     std::string_view yearText);

// "%a, %b %#d, %Y" of a calendar time in local time ("Sun, Jan 5, 2003"); "" for the invalid time -1.
void FormatLongDate(std::string& out, time_t time);

// Turns a POSIX date format (nl_langinfo(D_FMT), e.g. "%d.%m.%Y") into the pattern language ("dd.mm.yyyy").
std::string TranslatePosixDateFormat(std::string_view posixFormat);

// Days from 1 January 1970 to a civil date (negative before it).
int64_t CivilDaysFrom1970(int year, int month, int day);
// Day of the week, 0 = Sunday, of a civil date (proleptic Gregorian calendar).
int CivilWeekday(int year, int month, int day);
// Whether (year, month, day) is a date of the calendar (inline: the column detection asks it of every value
// of a date column).
inline bool IsCivilDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day <= kLength[month - 1]) return true;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && day == 29 && leap;
}

inline bool DayMonthYear::IsCalendarDate() const {
    return IsValid() && IsCivilDate(year, month + 1, day + 1);
}
