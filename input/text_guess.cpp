#include "input/text_guess.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "common/numtext.h"
#include "common/utf8.h"
#include "input/ascii_settings.h"

namespace {

constexpr size_t kStartBytes = 64 * 1024;
// Lines looked at: enough to see what most lines say, few enough to stay quick.
constexpr size_t kMaxLines = 2000;
// Stray lines looked for before the field names.
constexpr int kMaxStrayLines = 5;

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// An entry without its blanks and its surrounding double quotes.
std::string Bare(const std::string& entry) {
    std::string text = Trimmed(entry);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = Trimmed(text.substr(1, text.size() - 2));
    return text;
}

// The lines of the start as the record index cuts them: at line feeds, and carriage returns without a line
// feed after them, outside double quotes, without a carriage return before the line feed.
std::vector<std::string> CutLines(const std::string& start, bool whole) {
    std::vector<std::string> lines;
    std::string line;
    bool quoted = false;
    for (size_t i = 0; i < start.size(); ++i) {
        const char c = start[i];
        if (c == '"') quoted = !quoted;
        const bool loneReturn = c == '\r' && (i + 1 == start.size() || start[i + 1] != '\n');
        if ((c == '\n' || loneReturn) && !quoted) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
            if (lines.size() >= kMaxLines) return lines;
            continue;
        }
        line.push_back(c);
    }
    if (whole && !line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Splits a line at the delimiter outside double quotes (quotes are kept); with `blanks`, a run of blanks
// is one delimiter and blanks at either end delimit nothing.
std::vector<std::string> SplitLine(const std::string& line, char delimiter, bool blanks) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        const bool cut = !quoted && (blanks ? (c == ' ' || c == '\t') : c == delimiter);
        if (!cut) {
            fields.back().push_back(c);
        } else if (!blanks || !fields.back().empty()) {
            fields.emplace_back();
        }
    }
    if (blanks && fields.size() > 1 && fields.back().empty()) fields.pop_back();
    return fields;
}

struct Candidate {
    char c;
    size_t slot;
    bool blanks;
};

// What one delimiter makes of the lines.
struct Split {
    Candidate candidate;
    size_t mode = 0;    // the number of fields most lines have
    size_t agree = 0;   // lines with that number
    size_t values = 0;  // fields of those lines that look like values
    // Some field in double quotes holds a comma and reads as a number ("23,110"): a decimal comma could
    // stand there. Quoted names and texts say nothing of the numbers.
    bool quotedNumber = false;
    // The fields of every line, without their blanks and double quotes.
    std::vector<std::vector<std::string>> fields;
    // Per line: its first field is in double quotes; a later field is a value not in double quotes.
    std::vector<bool> quotedFirst, bareValue;
};

// Splits every line once; `blank` tells the lines that hold nothing but blanks (they count for no number
// of fields).
Split Measure(const std::vector<std::string>& lines, const std::vector<bool>& blank, Candidate k) {
    Split s;
    s.candidate = k;
    s.fields.reserve(lines.size());
    std::map<size_t, size_t> counts;
    s.quotedFirst.resize(lines.size());
    s.bareValue.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields = SplitLine(lines[i], k.c, k.blanks);
        for (size_t n = 0; n < fields.size(); ++n) {
            std::string& f = fields[n];
            const bool quoted = Trimmed(f).starts_with('"');
            f = Bare(f);
            s.quotedNumber =
                s.quotedNumber || (quoted && f.find(',') != std::string::npos &&
                                   (QrReadsAsNumber(f, U',', U'.') || QrReadsAsNumber(f, U'.', U',')));
            if (n == 0) s.quotedFirst[i] = quoted;
            if (n > 0 && !quoted && QrLooksLikeValue(f)) s.bareValue[i] = true;
        }
        if (!blank[i]) ++counts[fields.size()];
        s.fields.push_back(std::move(fields));
    }
    for (const auto& [fields, n] : counts)
        if (n >= s.agree) {
            s.agree = n;
            s.mode = fields;
        }
    for (const std::vector<std::string>& fields : s.fields) {
        if (fields.size() != s.mode) continue;
        for (const std::string& f : fields) s.values += QrLooksLikeValue(f) ? 1 : 0;
    }
    return s;
}

// A line fits the table when it has the number of fields most lines have, or one more or one fewer (a
// field-name line without a name for a last empty column).
bool Fits(size_t fields, size_t mode) {
    return fields == mode || (fields >= 2 && fields + 1 >= mode && fields <= mode + 1);
}

// The fields of a line up to its last filled one.
size_t FilledWidth(const std::vector<std::string>& fields) {
    size_t width = fields.size();
    while (width > 0 && fields[width - 1].empty()) --width;
    return width;
}

std::string Shown(const std::string& line) {
    std::string text = Trimmed(line);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return "\"" + text + "\"";
}

std::string LineCount(size_t n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

// Whether a text reads as a number with those characters, its digits grouped as a writer would: a group
// of thousands never begins the number with a lone 0 ("0.125" is no 125 where '.' groups thousands).
bool ReadsAsWrittenNumber(const std::string& value, char32_t decimal, char32_t thousands) {
    if (!QrReadsAsNumber(value, decimal, thousands)) return false;
    const size_t first = value.find_first_of("0123456789");
    return first == std::string::npos || value[first] != '0' || first + 1 >= value.size() ||
           static_cast<char32_t>(static_cast<unsigned char>(value[first + 1])) != thousands;
}

// What the values of one column say of the number characters: how many read as numbers with '.' as the
// decimal character and ',' grouping (dot) and how many the other way round (comma), how many only one
// way, and how many both ways as different numbers ("250,523", "1.234"). `grouped` marks values that group
// their digits under the convention.
struct NumberColumn {
    size_t values = 0, numbers = 0, dotOnly = 0, commaOnly = 0, ambiguous = 0;
    bool groupedDot = false, groupedComma = false;
    void Add(const std::string& value) {
        if (value.empty() || QrIsMissingMarker(value)) return;
        ++values;
        const bool dot = ReadsAsWrittenNumber(value, U'.', U',');
        const bool comma = ReadsAsWrittenNumber(value, U',', U'.');
        if (!dot && !comma) return;
        ++numbers;
        const bool marked = value.find_first_of(".,") != std::string::npos;
        dotOnly += dot && !comma;
        commaOnly += comma && !dot;
        ambiguous += dot && comma && marked;
        // A grouping character is one that the convention does not read as its decimal.
        groupedDot = groupedDot || (dot && value.find(',') != std::string::npos);
        groupedComma = groupedComma || (comma && value.find('.') != std::string::npos);
    }
    // The convention a clear majority of the column's values are written in (values that both read alike
    // aside): '.', ',' or 0 when the column is no column of numbers or its values split closely.
    bool OfNumbers() const { return numbers > 0 && numbers * 10 >= values * 9; }
    char32_t Convention() const {
        if (!OfNumbers()) return 0;
        if (dotOnly > 0 && dotOnly >= kClearMajority * commaOnly) return U'.';
        if (commaOnly > 0 && commaOnly >= kClearMajority * dotOnly) return U',';
        return 0;
    }
};

// The decimal and thousands characters the number columns of the lines tell (see CTextLayoutGuess): the
// convention the columns' values are written in, when the columns that tell agree. Where none tells and
// numbers read both ways ("250,523", "23.110"), the file's syntax does: a semicolon delimiter, which files
// with decimal commas use, takes the comma; a comma delimiter in a file without quoted numbers that hold a
// comma takes the point, as a decimal comma could not stand there unquoted.
void FindNumberCharacters(const std::vector<std::vector<std::string>>& rows, size_t fields, bool quotedNumber,
                          CTextLayoutGuess& guess) {
    std::vector<NumberColumn> columns(fields);
    for (const std::vector<std::string>& row : rows)
        for (size_t c = 0; c < fields && c < row.size(); ++c) columns[c].Add(row[c]);
    bool dotOnly = false, commaOnly = false, ambiguous = false;
    for (const NumberColumn& c : columns) {
        dotOnly = dotOnly || c.Convention() == U'.';
        commaOnly = commaOnly || c.Convention() == U',';
        ambiguous = ambiguous || (c.OfNumbers() && c.ambiguous > 0);
    }
    if (dotOnly == commaOnly) {
        if (dotOnly || !ambiguous || guess.blanksAsOne) return;
        if (guess.delimiter == U';')
            commaOnly = true;
        else if (guess.delimiter == U',' && !quotedNumber)
            dotOnly = true;
        else
            return;
        guess.decimalFromDelimiter = true;
    }
    guess.decimal = dotOnly ? U'.' : U',';
    for (const NumberColumn& c : columns) {
        // The columns written in the file's convention, and those of numbers that read both ways.
        if (c.Convention() != guess.decimal && (c.Convention() != 0 || !c.OfNumbers() || c.ambiguous == 0))
            continue;
        if (dotOnly ? c.groupedDot : c.groupedComma) guess.thousands = dotOnly ? U',' : U'.';
    }
}

// The form of a date written with the month's name ("19-Sep-03": "dd-mon-yy", "Jan 1 2000": "mon d
// yyyy"), else empty: a word of three or more letters that begins with a month's first three letters, with
// runs of digits around it.
std::string MonthNameDateForm(const std::string& value) {
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string form;
    bool month = false;
    size_t digitRuns = 0;
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < value.size() && std::isdigit(static_cast<unsigned char>(value[j]))) ++j;
            if (j - i > 4) return {};
            if (j - i == 4)
                form += "yyyy";
            else if (digitRuns == 0)
                form += month ? "d" : "dd";
            else
                form += "yy";
            ++digitRuns;
            i = j;
        } else if (std::isalpha(c)) {
            size_t j = i;
            while (j < value.size() && std::isalpha(static_cast<unsigned char>(value[j]))) ++j;
            std::string word = value.substr(i, j - i);
            for (char& w : word) w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
            if (month || word.size() < 3 ||
                std::none_of(std::begin(kMonths), std::end(kMonths),
                             [&](const char* m) { return word.compare(0, 3, m) == 0; }))
                return {};
            month = true;
            form += "mon";
            i = j;
        } else if (c == ' ' || c == '-' || c == '/' || c == '.' || c == ',') {
            form.push_back(static_cast<char>(c));
            ++i;
        } else {
            return {};
        }
    }
    return month && digitRuns == 2 ? form : std::string();
}

// Whether text[i, end) is a time of day after a date: "T" or a blank, then hours and minutes, seconds and a
// fraction of them when given, and a time zone ("Z", "+02:00", "-0500") when given.
bool TimeOfDay(const std::string& text, size_t i) {
    auto digits = [&](size_t& k, size_t most) {
        const size_t start = k;
        while (k < text.size() && k - start < most && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        return k - start;
    };
    if (i >= text.size() || (text[i] != 'T' && text[i] != ' ')) return false;
    ++i;
    if (digits(i, 2) == 0 || i >= text.size() || text[i] != ':') return false;
    ++i;
    if (digits(i, 2) != 2) return false;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (digits(i, 2) != 2) return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (digits(i, 9) == 0) return false;
        }
    }
    if (i < text.size() && text[i] == 'Z') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
        if (digits(i, 2) != 2) return false;
        if (i < text.size() && text[i] == ':') ++i;
        if (digits(i, 2) != 2) return false;
    }
    return i == text.size();
}

// A date written with digits alone: three runs of digits parted by one character, the same both times,
// followed by a time of day or nothing (`time` tells). `orders` takes the orders of day and month in which
// it is a valid date (CColumnReview's bits).
bool DigitDate(const std::string& value, unsigned& orders, char& separator, int& yearDigits, bool& time) {
    int parts[3] = {0, 0, 0};
    size_t lengths[3] = {0, 0, 0};
    size_t i = 0;
    char between = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= value.size() || (value[i] != '/' && value[i] != '.' && value[i] != '-')) return false;
            if (k == 1) between = value[i];
            if (value[i] != between) return false;
            ++i;
        }
        const size_t start = i;
        while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && i - start < 5) {
            parts[k] = parts[k] * 10 + (value[i] - '0');
            ++i;
        }
        lengths[k] = i - start;
        if (lengths[k] == 0) return false;
    }
    time = i != value.size();
    if (time && !TimeOfDay(value, i)) return false;
    // The 29th of February is taken in any year: the reader's check of the year comes later.
    auto valid = [](int month, int day) {
        static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
    };
    orders = 0;
    if (lengths[0] == 4 && lengths[1] <= 2 && lengths[2] <= 2) {
        if (valid(parts[1], parts[2])) orders = CColumnReview::kYearFirst;
        yearDigits = 4;
    } else if (lengths[0] <= 2 && lengths[1] <= 2 && (lengths[2] == 2 || lengths[2] == 4)) {
        if (valid(parts[1], parts[0])) orders |= CColumnReview::kDayFirst;
        if (valid(parts[0], parts[1])) orders |= CColumnReview::kMonthFirst;
        yearDigits = static_cast<int>(lengths[2]);
    } else {
        return false;
    }
    separator = between;
    return true;
}

std::string Quoted(char32_t c) {
    std::string text = "'";
    AppendUtf8(text, c);
    return text + "'";
}

}  // namespace

void QrCountMarker(std::vector<std::pair<std::string, size_t>>& markers, const std::string& marker) {
    auto found = std::find_if(markers.begin(), markers.end(), [&](const auto& m) { return m.first == marker; });
    if (found == markers.end())
        markers.emplace_back(marker, 1);
    else
        ++found->second;
}

bool QrIsMissingMarker(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    static constexpr std::string_view kMarkers[] = {"NA", "N/A", "#N/A", "NaN", "NULL", "null", "None", "?"};
    return std::find(std::begin(kMarkers), std::end(kMarkers), text) != std::end(kMarkers);
}

namespace {

// QrReadsAsNumber over the characters text[0, n) (code points, or ASCII bytes, each its own code point).
template <class Char>
bool CharsReadAsNumber(const Char* text, size_t n, char32_t decimal, char32_t thousands) {
    size_t i = 0;
    while (i < n && text[i] == U' ') ++i;
    while (n > i && text[n - 1] == U' ') --n;
    auto at = [&](char32_t c) { return i < n && static_cast<char32_t>(text[i]) == c; };
    auto digit = [&](size_t k) { return k < n && text[k] >= U'0' && text[k] <= U'9'; };
    const size_t start = i;
    if (at(U'$')) ++i;
    if (at(U'+') || at(U'-')) ++i;
    if (at(U'$')) ++i;
    if (n > i && (text[n - 1] == U'%' || text[n - 1] == U'$')) --n;
    // The whole part: digits, parted into groups of three by the thousands character.
    size_t digits = 0, group = 0;
    bool grouped = false;
    for (; i < n; ++i) {
        if (digit(i)) {
            ++digits;
            ++group;
        } else if (thousands != 0 && static_cast<char32_t>(text[i]) == thousands && thousands != decimal) {
            if (group == 0 || group > 3 || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) return false;
    if (at(decimal)) {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    const bool exponent = at(U'e') || at(U'E');
    if (exponent) {
        ++i;
        if (at(U'+') || at(U'-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i != n) return false;
    // Only an exponent or hundreds of digits make a number beyond the largest double, which is none.
    if (!exponent && digits <= 300) return true;
    std::string plain;
    for (size_t k = start; k < n; ++k) {
        const auto c = static_cast<char32_t>(text[k]);
        if (c == decimal)
            plain += '.';
        else if (c < 128 && c != thousands && c != U'$' && c != U'%')
            plain += static_cast<char>(c);
    }
    return !QrDecimalBeyondDouble(plain);
}

}  // namespace

bool QrReadsAsNumber(std::string_view utf8, char32_t decimal, char32_t thousands) {
    const std::u32string text = Utf8ToU32(utf8);
    return CharsReadAsNumber(text.data(), text.size(), decimal, thousands);
}

bool QrAsciiReadsAsNumber(std::string_view ascii, char32_t decimal, char32_t thousands) {
    return CharsReadAsNumber(reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size(), decimal,
                             thousands);
}

CNumberCharacters QrFileNumberCharacters(const CTextLayoutGuess& guess, const std::string& decimal,
                                         const std::string& thousands) {
    CNumberCharacters chosen{decimal, thousands, {}};
    const std::u32string d = Utf8ToU32(decimal), t = Utf8ToU32(thousands);
    const char32_t settingsDecimal = d.empty() ? U'.' : d.front();
    const char32_t settingsThousands = t.empty() ? 0 : t.front();
    char32_t newDecimal = settingsDecimal, newThousands = settingsThousands;
    if (guess.decimal != 0 && guess.decimal != settingsDecimal) {
        newDecimal = guess.decimal;
        // The settings' grouping stays unless it is the file's decimal character.
        if (newThousands == newDecimal) newThousands = guess.thousands;
    }
    if (guess.thousands != 0 && guess.thousands != newDecimal) newThousands = guess.thousands;
    if (newDecimal == settingsDecimal && newThousands == settingsThousands) return chosen;
    chosen.decimal.clear();
    AppendUtf8(chosen.decimal, newDecimal);
    chosen.thousands.clear();
    if (newThousands != 0) AppendUtf8(chosen.thousands, newThousands);
    std::string what;
    if (newDecimal != settingsDecimal) what = Quoted(newDecimal) + " as the decimal character";
    if (newThousands != settingsThousands && newThousands != 0)
        what += (what.empty() ? "" : " and ") + Quoted(newThousands) + " as the thousands character";
    if (newThousands != settingsThousands && newThousands == 0)
        what += (what.empty() ? "" : " and ") + std::string("no thousands character");
    // The options that keep the settings' characters.
    std::vector<std::string> options;
    if (newDecimal != settingsDecimal) options.push_back("--decimal " + decimal);
    if (newThousands != settingsThousands)
        options.push_back("--thousands " + (thousands.empty() ? std::string("none") : thousands));
    // Where no value tells, the delimiter did: say so, as the numbers themselves read both ways.
    if (guess.decimalFromDelimiter && newDecimal != settingsDecimal)
        what += newDecimal == U','
                    ? ", as files delimited by ';' write them (no value tells)"
                    : ", as a file delimited by ',' without quoted numbers must write them (no value tells)";
    chosen.note = "Numbers use " + what + "; " + options.front() +
                  (options.size() == 1 ? " overrides." : " " + options.back() + " override.");
    return chosen;
}

std::vector<CColumnReview> QrReviewColumns(const CTextLayoutGuess& guess, char32_t decimal,
                                           char32_t thousands) {
    std::vector<CColumnReview> columns(guess.fields);
    std::vector<std::string> forms(guess.fields);
    std::vector<bool> dates(guess.fields, true);
    std::vector<size_t> validDates(guess.fields, 0);  // dates of digits that name a day of the calendar
    // The other convention of the decimal and thousands characters ('.' and ',' swapped).
    const char32_t otherDecimal = decimal == U',' ? U'.' : U',';
    const char32_t otherThousands = otherDecimal == U',' ? U'.' : U',';
    for (CColumnReview& c : columns)
        c.dateOrders = CColumnReview::kDayFirst | CColumnReview::kMonthFirst | CColumnReview::kYearFirst;
    for (size_t r = 0; r < guess.rows.size(); ++r) {
        const std::vector<std::string>& row = guess.rows[r];
        for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
            const std::string& value = row[c];
            if (value.empty()) continue;
            CColumnReview& column = columns[c];
            if (QrIsMissingMarker(value)) {
                QrCountMarker(column.markers, value);
                continue;
            }
            {
                // A value that is no date of the column's form is one of its non-dates, which a column
                // of dates may hold a few of. A date of the form that names no day of the calendar
                // ("30.02.2011") is left to the date check of every record.
                unsigned orders = 0;
                char separator = 0;
                int year = 0;
                bool time = false;
                if (DigitDate(value, orders, separator, year, time) &&
                    (column.dateSeparator == 0 || column.dateSeparator == separator)) {
                    ++column.digitDates;
                    validDates[c] += orders != 0 ? 1 : 0;
                    column.dateTime = column.dateTime || time;
                    if (column.dateExample.empty() && orders != 0) column.dateExample = value;
                    if (orders != 0) column.dateOrders &= orders;
                    column.dateSeparator = separator;
                    column.yearDigits = std::max(column.yearDigits, year);
                } else if (column.nonDates++ == 0) {
                    column.firstNonDate = value;
                    column.firstNonDateLine = guess.rowLines[r];
                }
            }
            if (dates[c]) {
                const std::string form = MonthNameDateForm(value);
                dates[c] = !form.empty() && (forms[c].empty() || forms[c] == form);
                forms[c] = form;
            }
            if (QrReadsAsStoredNumber(value, decimal, thousands)) {
                ++column.numbers;
                if (column.bothWays.empty() && value.find_first_of(".,") != std::string::npos &&
                    ReadsAsWrittenNumber(value, otherDecimal, otherThousands) &&
                    ReadsAsWrittenNumber(value, decimal, thousands))
                    column.bothWays = value;
                continue;
            }
            if (ReadsAsWrittenNumber(value, otherDecimal, otherThousands)) {
                if (column.otherWayValues.size() < CColumnReview::kReviewLines)
                    column.otherWayValues.emplace_back(value, guess.rowLines[r]);
                ++column.otherWay;
            }
            if (column.texts++ == 0) {
                column.firstText = value;
                column.firstTextLine = guess.rowLines[r];
            }
            if (column.textLines.size() < CColumnReview::kReviewLines)
                column.textLines.push_back(guess.rowLines[r]);
        }
    }
    for (size_t c = 0; c < columns.size(); ++c) {
        CColumnReview& column = columns[c];
        if (dates[c] && column.texts > 0) column.dateForm = forms[c];
        // A column of dates of digits, with at most one other value in kStrayShare + 1 (read as empty).
        const bool dateColumn = validDates[c] > 0 && column.nonDates * kStrayShare <= column.digitDates;
        if (!dateColumn || column.texts == 0) {
            column.dateOrders = 0;
            column.dateSeparator = 0;
            column.yearDigits = 0;
            column.dateTime = false;
            column.dateExample.clear();
        }
    }
    return columns;
}

std::vector<uint32_t> QrLinesBreakingKinds(const std::vector<CColumnReview>& columns) {
    // The columns that hold numbers but for a few texts, and how many of them each line breaks.
    std::map<uint32_t, size_t> broken;
    size_t numeric = 0;
    for (const CColumnReview& c : columns) {
        if (c.numbers == 0 || c.texts > CColumnReview::kReviewLines || c.numbers < 2 * c.texts + 1) continue;
        ++numeric;
        for (uint32_t line : c.textLines) ++broken[line];
    }
    // A stray line has text in every one of them; a record with a wrong or missing value in some of its
    // numbers is a record, and keeps its place.
    std::vector<uint32_t> lines;
    for (const auto& [line, count] : broken)
        if (count >= 2 && count == numeric) lines.push_back(line);
    // Many such lines are no stray lines either.
    if (lines.size() > CColumnReview::kReviewLines) lines.clear();
    return lines;
}

int64_t QrUnitsLine(const CTextLayoutGuess& guess, int64_t names, char32_t decimal, char32_t thousands) {
    if (!guess.header || names < 0 || guess.rows.size() < 2 ||
        guess.rowLines.front() != static_cast<uint64_t>(names) + 1)
        return -1;
    CTextLayoutGuess below = guess;
    below.rows.erase(below.rows.begin());
    below.rowLines.erase(below.rowLines.begin());
    const std::vector<CColumnReview> columns = QrReviewColumns(below, decimal, thousands);
    const std::vector<std::string>& units = guess.rows.front();
    size_t filled = 0;
    for (size_t c = 0; c < units.size(); ++c) {
        if (units[c].empty()) continue;
        // A unit is written with letters or signs ("mm", "%", "°C"); "?" or "-" mark a missing value.
        const bool unitLike = std::any_of(units[c].begin(), units[c].end(), [](char ch) {
            const auto b = static_cast<unsigned char>(ch);
            return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80 || ch == '%';
        });
        if (c >= columns.size() || !unitLike || QrLooksLikeValue(units[c]) || QrIsMissingMarker(units[c]) ||
            QrReadsAsNumber(units[c], decimal, thousands))
            return -1;
        const CColumnReview& column = columns[c];
        if (column.numbers == 0 || column.numbers < 2 * column.texts + 1) return -1;
        ++filled;
    }
    return filled > 0 ? guess.rowLines.front() : -1;
}

bool QrNamesRunningNumber(std::string_view name) {
    std::string word;
    for (char c : name)
        if (c != ' ' && c != '.' && c != '_' && c != '-' && c != ':')
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    static const std::set<std::string, std::less<>> kWords = {
        "#",   "id",  "no",    "nr",    "num",    "number",    "nummer", "lfdnr", "index",
        "idx", "row", "rownr", "rowno", "rownum", "rownumber", "seq",    "obs",   "n"};
    if (kWords.contains(word)) return true;
    // A name ending in "id" after a break or a capital: "person_id", "Staff ID", "PersonId", "CaseID".
    if (name.size() > 2) {
        const std::string_view end = name.substr(name.size() - 2);
        const char before = name[name.size() - 3];
        if ((end == "id" || end == "Id" || end == "ID") &&
            (before == '_' || before == ' ' || before == '-' || before == '.' ||
             (end != "id" && std::islower(static_cast<unsigned char>(before)))))
            return true;
    }
    return false;
}

bool QrLooksLikeValue(const std::string& text) {
    bool digit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
            continue;
        }
        if (c == ' ' || c == '+' || c == '-' || c == '.' || c == ',' || c == '/' || c == ':' || c == '$' ||
            c == '%')
            continue;
        // An exponent: a digit before it.
        if ((c == 'e' || c == 'E') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') continue;
        return false;
    }
    return digit;
}

CTextLayoutGuess QrGuessTextLayout(const std::string& path, bool decimalComma, int skip) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be read is left to the reader, which names the reason.
    if (!in.is_open()) return CTextLayoutGuess();
    std::string start(kStartBytes, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(in.gcount()));
    const bool whole = start.size() < kStartBytes || in.peek() == std::char_traits<char>::eof();
    return QrGuessTextLayoutOfStart(std::move(start), whole, decimalComma, skip);
}

namespace {

// Says which lines of the start are not UTF-8 (the first five), as the reason the file is read as
// Windows-1252.
std::string NotUtf8Note(const std::string& start) {
    std::vector<size_t> bad;
    size_t count = 0;
    size_t line = 1;
    for (size_t b = 0; b < start.size();) {
        size_t e = start.find_first_of("\r\n", b);
        const bool last = e == std::string::npos;
        if (last) e = start.size();
        if (!QrUtf8IsValid(std::string_view(start).substr(b, e - b), last)) {
            ++count;
            if (bad.size() < 5) bad.push_back(line);
        }
        if (last) break;
        b = e + (start.compare(e, 2, "\r\n") == 0 ? 2 : 1);
        ++line;
    }
    std::string list;
    for (size_t i = 0; i < bad.size(); ++i)
        list += (i == 0                                       ? ""
                 : i + 1 == bad.size() && count == bad.size() ? " and "
                                                              : ", ") +
                std::to_string(bad[i]);
    if (count > bad.size()) list += " and " + std::to_string(count - bad.size()) + " more";
    return (count == 1 ? "Line " : "Lines ") + list + (count == 1 ? " is" : " are") +
           " not valid UTF-8: the file is read as Windows-1252.";
}

}  // namespace

CTextLayoutGuess QrGuessTextLayoutOfStart(std::string start, bool whole, bool decimalComma, int skip) {
    CTextLayoutGuess guess;
    guess.encoding = kEncodingUtf8;
    if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFE &&
        static_cast<unsigned char>(start[1]) == 0xFF) {
        guess.unreadEncoding = true;
        return guess;
    }
    if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
        static_cast<unsigned char>(start[1]) == 0xFE) {
        guess.encoding = kEncodingUtf16;
        // The low bytes of the 16-bit units are enough to find the delimiter and the lines.
        std::string low;
        for (size_t i = 2; i + 1 < start.size(); i += 2) low.push_back(start[i + 1] == 0 ? start[i] : 'x');
        start = std::move(low);
    } else if (start.size() >= 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start.erase(0, 3);
    } else if (!QrUtf8IsValid(start, true)) {  // a character may be cut by the end of the start
        guess.encoding = kEncodingAnsi;
        guess.encodingNote = NotUtf8Note(start);
    }

    size_t control = 0;
    for (char c : start) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) control += start.size();
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != 0x0C && b != 0x1A) ++control;
    }
    guess.text = control * 100 <= start.size();
    guess.empty = start.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!guess.text || guess.empty) return guess;

    std::vector<std::string> lines = CutLines(start, whole);
    // The lines the user skips take no part; line numbers in the notes stay those of the file.
    const size_t given = std::min(lines.size(), static_cast<size_t>(std::max(skip, 0)));
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(given));
    if (lines.empty()) return guess;

    // The delimiter: the one most lines agree on (the same number of fields, at least two); among equals
    // the one whose fields look like values more often, then the usual order. With decimal commas a comma
    // is as likely part of a number as a delimiter: the semicolon comes first.
    std::vector<bool> blank(lines.size());
    size_t nonEmpty = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        blank[i] = Trimmed(lines[i]).empty();
        nonEmpty += blank[i] ? 0 : 1;
    }
    const Candidate comma{',', 0, false}, semicolon{';', 1, false};
    std::vector<Split> splits;
    for (const Candidate k : {decimalComma ? semicolon : comma, decimalComma ? comma : semicolon,
                              Candidate{'\t', 3, false}, Candidate{'|', 4, false}})
        splits.push_back(Measure(lines, blank, k));
    Split* best = nullptr;
    for (Split& s : splits) {
        if (s.mode < 2) continue;
        if (!best || s.agree > best->agree || (s.agree == best->agree && s.values > best->values)) best = &s;
    }
    // The blank when no character delimits most lines and blanks do (a table written with blanks between
    // its values).
    Split blanks = Measure(lines, blank, Candidate{' ', 2, true});
    if (blanks.mode >= 2 && (!best || (best->agree * 2 <= nonEmpty && blanks.agree > best->agree)))
        best = &blanks;
    if (!best) {
        // One column: the comma, as a table of one field is read.
        guess.fields = 1;
        guess.header = !QrLooksLikeValue(Bare(lines.front())) && !Bare(lines.front()).empty();
        return guess;
    }
    const Candidate chosen = best->candidate;
    guess.delimiter = static_cast<char32_t>(chosen.c);
    guess.delimiterSlot = chosen.slot;
    guess.blanksAsOne = chosen.blanks;
    guess.fields = best->mode;

    const std::vector<std::vector<std::string>> split = std::move(best->fields);

    // Comment lines ("#" first) before the table are skipped, also when they have the table's fields.
    size_t comments = 0;
    if (given == 0)
        while (comments < lines.size() && (blank[comments] || Trimmed(lines[comments]).starts_with("#")))
            ++comments;
    // Comment lines that do not fit the table anyway are left to the rule below.
    bool commentFits = false;
    for (size_t i = 0; i < comments && i < lines.size(); ++i)
        commentFits = commentFits || (!blank[i] && Fits(split[i].size(), best->mode));
    if (comments >= lines.size() || !commentFits) comments = 0;
    if (comments > 0) {
        for (size_t i = 0; i < comments; ++i) guess.skippedLines.push_back(static_cast<uint32_t>(i));
        guess.notes.push_back(LineCount(comments) + " of comments before the table " +
                              (comments == 1 ? "is" : "are") + " skipped: line 1 " + Shown(lines[0]) + ".");
    }
    // A field-name line longer than most records (optional columns at the end, written only where
    // filled): the first line, of names alone, with more fields than most lines and no line with more
    // fields than it. The table has its fields; shorter records have empty trailing fields.
    size_t fields = best->mode;
    size_t top = comments;
    while (top < lines.size() && blank[top]) ++top;
    if (top < lines.size() && split[top].size() > best->mode + 1) {
        bool widest = true;
        // Empty fields at the end of a line (a record padded with delimiters) widen nothing.
        for (size_t i = top + 1; i < split.size() && widest; ++i)
            widest = FilledWidth(split[i]) <= split[top].size();
        bool names = split[top].size() >= 2;
        for (const std::string& f : split[top]) names = names && !f.empty() && !QrLooksLikeValue(f);
        if (widest && names) fields = split[top].size();
    }
    // Lines before the table that do not fit it (a comment, a title) are skipped, as long as most lines fit.
    size_t first = comments;
    if (given == 0 && best->agree * 2 > nonEmpty && fields == best->mode)
        while (first < lines.size() && (blank[first] || !Fits(split[first].size(), best->mode))) ++first;
    if (first >= lines.size()) first = comments;
    if (first > comments) {
        const size_t n = first - comments;
        for (size_t i = comments; i < first; ++i) guess.skippedLines.push_back(static_cast<uint32_t>(i));
        guess.notes.push_back(LineCount(n) + " before the table " + (n == 1 ? "does" : "do") +
                              " not have its " + std::to_string(best->mode) + " fields and " +
                              (n == 1 ? "is" : "are") + " skipped: line " + std::to_string(comments + 1) +
                              " " + Shown(lines[comments]) + ".");
    }

    // The empty fields that end every line, the field-name line's too: padding a writer adds to each
    // line, not columns of their own (a name line is not refused for them).
    size_t padding = std::numeric_limits<size_t>::max();
    for (size_t i = 0; i < split.size(); ++i)
        if (!blank[i]) padding = std::min(padding, split[i].size() - FilledWidth(split[i]));
    if (padding == std::numeric_limits<size_t>::max()) padding = 0;
    // The records after line i: the lines that have the table's fields.
    auto records = [&](size_t i, const std::function<bool(const std::vector<std::string>&, size_t)>& each) {
        size_t rows = 0;
        for (size_t k = i + 1; k < split.size(); ++k)
            if (split[k].size() == best->mode && !each(split[k], k))
                return size_t{0};
            else if (split[k].size() == best->mode)
                ++rows;
        return rows;
    };
    // Whether the lines after line i begin with row labels: their first fields are all filled and all
    // different (running numbers, numbers left after a filter, names of rows).
    auto rowLabelled = [&](size_t i) {
        std::set<std::string_view> seen;
        const size_t rows = records(i, [&](const std::vector<std::string>& fields, size_t) {
            return !fields.front().empty() && seen.insert(fields.front()).second;
        });
        return rows >= 2;
    };
    // A line of names: every field filled with a text that is no value, but for the first over a column of
    // row labels, which R and pandas leave empty or leave out (the line then has one field fewer), and the
    // padding at its end.
    auto names = [&](size_t i) {
        if (i >= split.size() || split[i].size() < 2 + padding) return false;
        for (size_t k = 0; k + padding < split[i].size(); ++k) {
            const std::string& f = split[i][k];
            if (QrLooksLikeValue(f) || (f.empty() && (k > 0 || !rowLabelled(i)))) return false;
        }
        return true;
    };
    // A line of names one field short over the records. R writes a table with row names so (write.table,
    // write.csv): its names are those of the fields after the row names, whatever they hold (running
    // numbers, numbers left after a filter or a sort, names of rows).
    auto shortLine = [&](size_t i) {
        return i < split.size() && split[i].size() + 1 == best->mode && names(i);
    };
    // R's layout: the short line over row labels, where the records' last fields are not all empty (a
    // delimiter ending every record adds an empty field, no column). Its first name names the row labels
    // instead ("Id" over running numbers and a trailing delimiter or a notes column without a name) only
    // where the name reads as one and nothing of the file marks R's layout: an empty first name, or row
    // labels quoted as texts before numbers that are not.
    auto shortOverRowLabels = [&](size_t i) {
        if (!shortLine(i) || !rowLabelled(i)) return false;
        bool lastFilled = false;
        records(i, [&](const std::vector<std::string>& fields, size_t) {
            lastFilled = lastFilled || !fields.back().empty();
            return true;
        });
        return lastFilled;
    };
    auto marksRowNames = [&](size_t i) {
        if (split[i].front().empty()) return true;
        size_t quoted = 0;
        const size_t rows = records(i, [&](const std::vector<std::string>&, size_t k) {
            quoted += best->quotedFirst[k] && best->bareValue[k] ? 1 : 0;
            return true;
        });
        return rows >= 2 && quoted * 10 >= rows * 9;
    };
    // A field-name line that names columns by numbers (years: "Country,Code,1960,1961,..."): its fields are
    // all filled and all different, some are words, and the numbers among them count up one by one.
    auto numberedNames = [&](size_t i) {
        if (i + 1 >= split.size() || split[i].size() < 3) return false;
        std::set<std::string_view> seen;
        size_t words = 0;
        long previous = 0;
        size_t numbers = 0;
        for (const std::string& f : split[i]) {
            if (f.empty() || !seen.insert(f).second) return false;
            if (!QrLooksLikeValue(f)) {
                ++words;
                continue;
            }
            if (f.size() > 9 || f.find_first_not_of("0123456789") != std::string::npos) return false;
            const long n = std::stol(f);
            if (numbers++ > 0 && n != previous + 1) return false;
            previous = n;
        }
        return words > 0 && numbers >= 2;
    };
    // The columns whose fields hold values (and at least one) in every fitting line from `from` on.
    auto numericColumns = [&](size_t from) {
        std::vector<int> state(best->mode, 0);  // 0 nothing seen, 1 values only, 2 not a value seen
        for (size_t i = from; i < split.size(); ++i) {
            if (split[i].size() != best->mode) continue;
            for (size_t c = 0; c < best->mode; ++c) {
                if (split[i][c].empty() || state[c] == 2) continue;
                state[c] = QrLooksLikeValue(split[i][c]) ? 1 : 2;
            }
        }
        std::vector<bool> numeric(best->mode);
        for (size_t c = 0; c < best->mode; ++c) numeric[c] = state[c] == 1;
        return numeric;
    };
    // Fields of line i with text where every later line has values.
    auto textInNumeric = [&](size_t i) {
        const std::vector<bool> numeric = numericColumns(i + 1);
        size_t n = 0;
        for (size_t c = 0; c < split[i].size() && c < numeric.size(); ++c)
            n += numeric[c] && !split[i][c].empty() && !QrLooksLikeValue(split[i][c]) ? 1 : 0;
        return n;
    };

    // A line of names with a few left empty (columns without a name): as many fields as the records, its
    // filled fields texts that are no values, at least two and more than twice its empty ones (padding
    // aside), and text over a column that holds values alone below it, as names stand over numbers.
    auto namesWithGaps = [&](size_t i) {
        if (i >= split.size() || split[i].size() != best->mode || split[i].size() < 2 + padding) return false;
        size_t filled = 0, empty = 0;
        for (size_t k = 0; k + padding < split[i].size(); ++k) {
            const std::string& f = split[i][k];
            if (f.empty())
                ++empty;
            else if (QrLooksLikeValue(f))
                return false;
            else
                ++filled;
        }
        return filled >= 2 && empty > 0 && empty * 2 < filled && textInNumeric(i) >= 1;
    };

    // The field-name line: the first line of the table when it holds names only. A stray line before it
    // (a line of counts and class names) is told by its text where every later line has values.
    guess.header = false;
    size_t at = first;
    for (int stray = 0; stray < (given == 0 ? kMaxStrayLines : 0) && at + 1 < split.size(); ++stray) {
        if (names(at) || numberedNames(at) || namesWithGaps(at)) {
            guess.header = true;
            break;
        }
        const bool strayLine = textInNumeric(at) >= 2;
        const bool namesNext = names(at + 1) && textInNumeric(at + 1) >= 1;
        if (!strayLine && !namesNext) break;
        guess.skippedLines.push_back(static_cast<uint32_t>(at));
        guess.notes.push_back("Line " + std::to_string(at + 1) + " " + Shown(lines[at]) +
                              (namesNext ? " stands before the field names"
                                         : " has text where the lines after it have numbers") +
                              " and is skipped.");
        ++at;
        if (namesNext) {
            guess.header = true;
            break;
        }
    }
    if (!guess.header && (given > 0 || at + 1 >= split.size()) && at < split.size())
        guess.header = names(at) || numberedNames(at) || namesWithGaps(at);

    // A field-name line one field short: read as R's layout over row labels; the driver's --row-numbers
    // yes reads it so over any records.
    if (guess.header && shortLine(at)) guess.shortNames = split[at];
    if (guess.header && shortOverRowLabels(at)) {
        bool numbers = true;  // row labels of digits alone are the rows' numbers, kept or left by a filter
        records(at, [&](const std::vector<std::string>& fields, size_t) {
            numbers = numbers && fields.front().find_first_not_of("0123456789") == std::string::npos;
            return true;
        });
        const std::string line = "Line " + std::to_string(at + 1 + given) + " " + Shown(lines[at]) +
                                 " has one field fewer than the records, which begin with row " +
                                 (numbers ? "numbers: " : "names: ");
        if (marksRowNames(at) || !QrNamesRunningNumber(split[at].front())) {
            guess.namesAfterRowNumbers = split[at];
            guess.shortNamesReading = line + "its names are those of the fields after the first";
            guess.shortNamesNote =
                guess.shortNamesReading + "; --row-numbers no names the fields from the first.";
        } else {
            guess.shortNamesReading = line + "its first name \"" + split[at].front() +
                                      "\" names them and the last field has no name";
            guess.shortNamesNote =
                guess.shortNamesReading + "; --row-numbers yes names the fields after the first.";
        }
        guess.notes.push_back(guess.shortNamesNote);
    }

    // The number characters, from the lines of the table below its field names (under a longer field-name
    // line, the shorter lines too, their missing fields empty).
    guess.fields = fields;
    for (size_t i = guess.header ? at + 1 : at; i < split.size(); ++i)
        if (split[i].size() == fields ||
            (fields > best->mode && !blank[i] && FilledWidth(split[i]) <= fields)) {
            guess.rows.push_back(split[i]);
            guess.rows.back().resize(fields);
            guess.rowLines.push_back(static_cast<uint32_t>(i + given));
        }
    guess.whole = whole && lines.size() + given < kMaxLines;
    FindNumberCharacters(guess.rows, guess.fields, best->quotedNumber, guess);
    return guess;
}

std::vector<std::string> QrRaggedRecordsNotes(const CTextRecordEngine::CRaggedRecords& ragged) {
    std::vector<std::string> notes;
    auto records = [](uint64_t n) {
        return std::to_string(n) + (n == 1 ? " record has " : " records have ");
    };
    const std::string names =
        " fields than the field-name line (" + std::to_string(ragged.headerFields) + ")";
    if (ragged.more > 0)
        notes.push_back(records(ragged.more) + "more" + names + ", up to " +
                        std::to_string(ragged.mostFields) + " (the first in line " +
                        std::to_string(ragged.firstMore + 1) +
                        "); the fields past the names are read into columns of their own.");
    if (ragged.fewer > 0)
        notes.push_back(records(ragged.fewer) + "fewer" + names + ", down to " +
                        std::to_string(ragged.fewestFields) + " (the first in line " +
                        std::to_string(ragged.firstFewer + 1) + "); their missing fields are read as empty.");
    return notes;
}

std::string QrInvalidDatesNote(const std::string& column, const CTextRecordEngine::CInvalidDates& dates) {
    return "Column \"" + column + "\" holds dates, but " + std::to_string(dates.count) +
           (dates.count == 1 ? " of its values is" : " of its values are") +
           " no valid date (the first in line " + std::to_string(dates.firstRecord + 1) +
           "): it is read as text, so that no value is lost.";
}
