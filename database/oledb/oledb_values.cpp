/*
 * Converts between texts, doubles and day numbers, and picks the table name out of a DROP TABLE
 * statement. The number conversions go through from_chars and to_chars, which ignore the locale.
 * Day numbers are built and taken apart under one convention: the whole part is the signed day,
 * and the fraction's size is the time since midnight. The statement parser's helpers share one
 * index into the text, each starting where the previous one stopped, so their call order matters.
 */
#include "database/oledb/oledb_values.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/dates.h"
#include "database/jet/jet_database.h"

double QrOleDbTextNumber(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
    if (b < e && text[b] == '+') ++b;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    // The whole trimmed text must be the number: "12.5" gives 12.5, while "12 kg" or a value out
    // of range gives 0.
    return ec == std::errc() && end == text.data() + e ? value : 0;
}

double QrOleDbDayNumber(int year, int month, int day, int hour, int minute, double second) {
    const double days =
        static_cast<double>(CivilDaysFrom1970(year, month, day) - CivilDaysFrom1970(1899, 12, 30));
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before 30 December 1899 the day counts back while the time still counts forward from midnight.
    return days < 0 ? days - time : days + time;
}

std::string QrOleDbDayText(double dayNumber, bool withTime, bool timeOnly) {
    if (!std::isfinite(dayNumber)) return {};
    const jet::CivilDate date = jet::OleDayToCivil(dayNumber);
    // The absolute fraction serves both signs: -1.75 leaves 0.75, or 64800 seconds, which is
    // 18:00:00.
    long seconds = std::lround(std::fabs(dayNumber - std::trunc(dayNumber)) * 86400.0);
    // A fraction just below 1 can round up to 86400, which would print as 24:00:00; it is held at
    // 23:59:59 of the same day.
    if (seconds >= 86400) seconds = 86399;
    char text[48];
    if (timeOnly) {
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else if (seconds == 0 && !withTime) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", date.year, date.month, date.day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return text;
}

std::string QrOleDbNumberText(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

namespace {

void SkipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// One name part at `at` (quoted or plain); a doubled closing quote stands for itself.
std::string NamePart(const std::string& text, size_t& at) {
    std::string part;
    if (at < text.size() && (text[at] == '[' || text[at] == '`' || text[at] == '"')) {
        const char close = text[at] == '[' ? ']' : text[at];
        for (++at; at < text.size(); ++at) {
            if (text[at] == close) {
                // Inside brackets "a]]b" yields a]b; a single closing quote ends the part, and
                // without one the part runs to the end of the text.
                if (at + 1 < text.size() && text[at + 1] == close) {
                    part += close;
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            part += text[at];
        }
        return part;
    }
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != ';' &&
           text[at] != '.')
        part += text[at++];
    return part;
}

bool Keyword(const std::string& text, size_t& at, const char* word) {
    SkipBlanks(text, at);
    const size_t n = std::char_traits<char>::length(word);
    if (text.size() - at < n || strncasecmp(text.c_str() + at, word, n) != 0) return false;
    // The word must end at a blank or at the end of the text, so "DROPPED" does not match DROP.
    if (at + n < text.size() && !std::isspace(static_cast<unsigned char>(text[at + n]))) return false;
    at += n;
    return true;
}

}  // namespace

bool QrOleDbDropTableName(const std::string& statement, std::string& schema, std::string& name) {
    size_t at = 0;
    if (!Keyword(statement, at, "DROP") || !Keyword(statement, at, "TABLE")) return false;
    SkipBlanks(statement, at);
    schema.clear();
    name = NamePart(statement, at);
    if (at < statement.size() && statement[at] == '.') {
        ++at;
        // Only the dot shows that the part already read was the schema: "dbo.[My Table]" gives
        // dbo, then My Table.
        schema = name;
        name = NamePart(statement, at);
    }
    return !name.empty();
}
