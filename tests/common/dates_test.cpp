/*
 * Checks how typed dates are read, turned into calendar time and written out by patterns and
 * formats. Two guards, TimeZone and ShortDatePattern, change state that the whole process shares
 * and put it back at the end of their scope. A parsed date stores day and month counted from 0,
 * while FormatCivilDate takes them counted from 1, so the numbers in the tables differ by one
 * between the tests.
 */
#include "common/dates.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>

#include "common/intl.h"

namespace {

// Runs a test in a fixed time zone, so calendar times of local midnight are known.
class TimeZone {
public:
    // The old value is copied before setenv, which may make the pointer from getenv invalid. The
    // library takes up the new zone for certain only after tzset.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // An unset TZ and an empty one mean different things to the C library, so m_had decides
    // between setting and unsetting. Guards in one scope end in reverse order: the Berlin one puts
    // back UTC, then the UTC one the value from before the test.
    ~TimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

struct ShortDatePattern {
    // The initializer copies the old pattern before the body overwrites it; a reference would
    // follow the change.
    explicit ShortDatePattern(const char* p) : m_old(QrProgramRegional().shortDatePattern) {
        QrProgramRegional().shortDatePattern = p;
    }
    ~ShortDatePattern() { QrProgramRegional().shortDatePattern = m_old; }
    std::string m_old;
};

}  // namespace

// The length decides the year: six digits have a two-digit year, where 38 gives 1938 but 37 gives
// 2037. Longer texts take the year as written, so 0101203 is the year 203. Invalid input sets all
// three fields to -1; 31.12.9999 counts as invalid, although the same day in 9998 is accepted.
TEST(DayMonthYear, ReadsDayMonthAndTwoOrFourDigitYears) {
    struct Case {
        const char* text;
        int day, month, year;  // 0-based day and month as stored; -1 -1 -1 invalid
    } cases[] = {
        {"310199", 30, 0, 1999},    {"010138", 0, 0, 1938},
        {"010137", 0, 0, 2037},     {"31011999", 30, 0, 1999},
        {"01011850", 0, 0, 1850},   {"31129998", 30, 11, 9998},
        {"31129999", -1, -1, -1},   {"12345", -1, -1, -1},
        {"", -1, -1, -1},           {"320199", -1, -1, -1},
        {"011399", -1, -1, -1},     {"00012000", -1, -1, -1},
        {"01002000", -1, -1, -1},   {"0101203", 0, 0, 203},
        {"31.01.1999", -1, -1, -1}, {"01019999999999999999", -1, -1, -1},
    };
    for (const Case& c : cases) {
        DayMonthYear d;
        d.Parse(c.text);
        EXPECT_EQ(d.day, c.day) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.year, c.year) << c.text;
    }
}

// The numbers are seconds from 1 January 1970, so 2 January is 86400 and 31 December 1969 is
// -86400. The -1 for an invalid date cannot be mistaken for a midnight in UTC, since those are
// multiples of 86400.
TEST(DayMonthYear, ToTimeGivesLocalMidnightAlsoBefore1970) {
    TimeZone utc("UTC");
    DayMonthYear d;
    d.Parse("02011970");
    EXPECT_EQ(d.ToTime(), 86400);
    d.Parse("31122069");
    EXPECT_EQ(d.ToTime(), 3155673600);  // past 2038
    d.Parse("31121969");
    EXPECT_EQ(d.ToTime(), -86400);
    d.Parse("01011850");
    EXPECT_EQ(d.ToTime(), -3786825600);  // 1850 stays 1850
    d.Parse("xx");
    EXPECT_EQ(d.ToTime(), -1);
    TimeZone berlin("Europe/Berlin");
    d.Parse("01071999");
    // 930787200 is midnight UTC on 1 July 1999; Berlin is two hours ahead in summer, so its
    // midnight comes 7200 seconds earlier.
    EXPECT_EQ(d.ToTime(), 930787200 - 7200);  // summer time decided by the library
}

// The longest run known is taken first and the rest starts anew: mmmm is mmm and then m, ddd is dd
// and then d. A percent sign in the pattern is doubled so that it stays text.
TEST(DateFormat, BuildsTheFormatGreedilyLeftToRight) {
    struct Case {
        const char* pattern;
        const char* format;
    } cases[] = {
        {"date", "%#x"},   {"yyyy%mm", "%Y%%%m"},      {"m/d/yy", "%#m/%#d/%y"}, {"dd-mmm-yyyy", "%d-%b-%Y"},
        {"mmmm", "%b%#m"}, {"dd.mm.yyyy", "%d.%m.%Y"}, {"yyy y", "%Y %#y"},      {"ddd", "%d%#d"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildDateFormatFromPattern(c.pattern), c.format) << c.pattern;
}

TEST(DateFormat, FormatsCivilDatesWithEnglishNames) {
    EXPECT_EQ(FormatCivilDate("%d.%m.%Y", 1905, 3, 7), "07.03.1905");
    EXPECT_EQ(FormatCivilDate("%#m/%#d/%y", 2005, 3, 7), "3/7/05");
    EXPECT_EQ(FormatCivilDate("%#y|%b|%a|%%", 2005, 3, 7), "5|Mar|Mon|%");
    {
        // Inside a full-year scope (nested too) every year keeps its century; outside, the short forms.
        const QrFullYearScope outer;
        {
            const QrFullYearScope inner;
            // The inner scope's end must not switch the full years off, since the outer one still
            // lasts; the next check after it relies on that. There "%%y" has to stay "%y", because
            // its y belongs to no conversion.
            EXPECT_EQ(FormatCivilDate("%#m/%#d/%y", 2005, 3, 7), "3/7/2005");
        }
        EXPECT_EQ(FormatCivilDate("%#y|%x|%%y", 905, 3, 7), "905|03/07/0905|%y");
    }
    EXPECT_EQ(FormatCivilDate("%x", 2005, 3, 7), "03/07/05");
    EXPECT_EQ(FormatCivilDate("%#x", 1995, 3, 14), "Tuesday, March 14, 1995");
    EXPECT_EQ(FormatCivilDate("%q%", 2000, 1, 1), "%q%");
    // 400 Gregorian years are a whole number of weeks, so this is the weekday of 1 March 2000, a
    // Wednesday.
    EXPECT_EQ(CivilWeekday(1600, 3, 1), 3);
}

TEST(DateFormat, DatePartsAndLongDates) {
    ShortDatePattern p("dd/mm/yyyy");
    std::string out;
    FormatDateParts(out, "7", "3", "5");  // a year below 1900 gets 1900 added
    EXPECT_EQ(out, "07/03/1905");
    // There is no 31 February, so the text left from the call before must be cleared.
    FormatDateParts(out, "31", "2", "2001");
    EXPECT_EQ(out, "");
    TimeZone utc("UTC");
    // -1 means "no time" and gives an empty text, while other negative times are real dates, as
    // -86400 shows below.
    FormatLongDate(out, -1);
    EXPECT_EQ(out, "");
    FormatLongDate(out, 1041724800);
    EXPECT_EQ(out, "Sun, Jan 5, 2003");
    FormatLongDate(out, -86400);
    EXPECT_EQ(out, "Wed, Dec 31, 1969");
}

// A padded number becomes two letters and an unpadded one a single letter, so both %e and %-d give
// d.
TEST(DateFormat, TranslatesPosixDateFormats) {
    EXPECT_EQ(TranslatePosixDateFormat("%d.%m.%Y"), "dd.mm.yyyy");
    EXPECT_EQ(TranslatePosixDateFormat("%m/%d/%y"), "mm/dd/yy");
    EXPECT_EQ(TranslatePosixDateFormat("%F"), "yyyy-mm-dd");
    EXPECT_EQ(TranslatePosixDateFormat("%-d.%-m.%Y"), "d.m.yyyy");
    EXPECT_EQ(TranslatePosixDateFormat("%e %b %Y"), "d mmm yyyy");
}
