// How the driver takes the text files users have: numbers written with the file's own decimal character
// whatever the locale, missing-value markers in number columns, values that make a column text, a
// field-name line of years, stray lines inside the table, dates with month names. One small file per
// fault, made here, with the kinds, values and notes it must give.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/intl.h"
#include "model/field_services.h"
#include "tests/database/odbc_fixture.h"
#include "tests/input/dbf_fixture.h"
#include "tests/support/biff_workbook.h"
#include "tests/support/built_files.h"
#include "tests/support/large_workbook.h"
#include "tests/support/openpyxl_check.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_member.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::LocaleScope;

const QrDriverField* FindField(const QrDriverResult& r, const std::string& name) {
    for (const QrDriverField& f : r.fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::string Messages(const QrDriverResult& r) {
    std::string all;
    for (const std::string& m : r.messages) all += m + "\n";
    return all;
}

// 30 lines of three columns: a whole number, a number with one decimal, a word of three values.
std::string Lines(int count, const std::string& decimal = ".", char delimiter = ',') {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + delimiter + std::to_string(i % 7) + decimal + std::to_string(i % 10) +
                delimiter + "k" + std::to_string(i % 3) + "\n";
    return text;
}

struct Expected {
    std::string field;
    int kind;
    uint32_t nonEmpty = 0;                                   // numeric fields: records with a value
    double mean = std::numeric_limits<double>::quiet_NaN();  // numeric fields (NaN: not checked)
};

struct Case {
    const char* name;
    std::string text;
    std::string locale;  // LC_ALL for the run ("" keeps the test's)
    std::function<void(QrDriverOptions&)> options;
    uint32_t records;
    std::vector<Expected> fields;
    std::vector<std::string> notes;   // each must be part of a message
    std::vector<std::string> absent;  // none may be part of a message
};

constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

// The mean of the second column of Lines(30): (i % 7) + (i % 10) / 10 over i = 0 .. 29.
double DecimalsMean() {
    double sum = 0;
    for (int i = 0; i < 30; ++i) sum += i % 7 + (i % 10) / 10.0;
    return sum / 30;
}

// A German table: semicolons, decimal commas, thousands points.
std::string GermanTable() {
    std::string germanTable = "Defl;GNP;Year\n";
    for (int i = 0; i < 20; ++i)
        germanTable += std::to_string(80 + i) + ",5;" + std::to_string(230 + i) + ".323;" +
                       std::to_string(1947 + i) + "\n";
    return germanTable;
}

// Measures with missing-value markers in their columns of numbers and of text.
std::string Measures() {
    std::string measures = "species,bill,flipper,sex\n";
    for (int i = 0; i < 40; ++i) {
        const std::string bill = i == 5 || i == 9 ? "NA" : std::to_string(35 + i % 7) + ".5";
        const std::string flipper = i == 5 ? "N/A" : std::to_string(180 + i % 9);
        measures += std::string(i % 2 ? "Adelie" : "Gentoo") + "," + bill + "," + flipper + "," +
                    (i == 9  ? "NA"
                     : i % 3 ? "male"
                             : "female") +
                    "\n";
    }
    return measures;
}

// A column of numbers with one text on line 18.
std::string Scores() {
    std::string scores = "Score,Other\n";
    for (int i = 0; i < 30; ++i)
        scores +=
            (i == 16 ? std::string("n.a.") : std::to_string(i)) + "," + std::to_string(i * 3 % 17) + "\n";
    return scores;
}

// A column of `count` numbers whose first `texts` values are "n.a.".
std::string ScoresWithTexts(int texts, int count = 30) {
    std::string scores = "Score,Other\n";
    for (int i = 0; i < count; ++i)
        scores += (i < texts ? std::string("n.a.") : std::to_string(i)) + "," + std::to_string(i * 3 % 17) + "\n";
    return scores;
}

// Field names that are years.
std::string Years() {
    std::string years = "Country Name,Country Code,1960,1961,1962\n";
    for (int i = 0; i < 20; ++i)
        years += "C" + std::to_string(i) + ",K" + std::to_string(i) + "," + std::to_string(i) + ".5," +
                 std::to_string(i * 2) + ".5," + std::to_string(i * 3) + ".5\n";
    return years;
}

// Dates with month names (dd-mon-yy).
std::string MonthNameDates() {
    std::string dates = "Day,n\n";
    const char* months[] = {"Jan", "Sep", "Oct"};
    for (int i = 0; i < 20; ++i)
        dates += std::to_string(i % 28 + 1) + "-" + months[i % 3] + "-03," + std::to_string(i) + "\n";
    return dates;
}

// Dates month first (mm/dd/yy).
std::string MonthFirstDates() {
    std::string monthFirst = "Day,n\n";
    for (int i = 0; i < 20; ++i)
        monthFirst += std::to_string(i % 12 + 1) + "/" + std::to_string(i % 28 + 1) + "/" +
                      (i % 20 < 10 ? "0" : "") + std::to_string(i % 20) + "," + std::to_string(i) + "\n";
    return monthFirst;
}

// ISO dates, two of them impossible (the 30th of February).
std::string ImpossibleDates() {
    std::string badDays = "Day,n\n";
    for (int i = 0; i < 20; ++i)
        badDays +=
            (i == 4 || i == 11 ? std::string("2011-02-30")
                               : "2011-0" + std::to_string(i % 9 + 1) + "-1" + std::to_string(i % 10)) +
            "," + std::to_string(i) + "\n";
    return badDays;
}

// Whole numbers grouped by ',' ("250,523", quoted), which read as decimals too; with `rate`, a column of
// "3.5" tells the convention. The groups are 100,000 + 1,001 * i for i = 0 .. 29.
std::string GroupedWholeNumbers(bool rate) {
    std::string text = std::string("id,pop") + (rate ? ",rate" : "") + "\n";
    for (int i = 0; i < 30; ++i) {
        const int n = 100000 + 1001 * i;
        text += std::to_string(i) + ",\"" + std::to_string(n / 1000) + "," +
                std::string(3 - std::to_string(n % 1000).size(), '0') + std::to_string(n % 1000) + "\"" +
                (rate ? "," + std::to_string(i % 9) + ".5" : "") + "\n";
    }
    return text;
}
constexpr double kGroupedMean = 100000 + 1001 * 14.5;

// 301 values with one decimal, the one on line 152 written with a decimal comma.
std::string OneStrayComma(char delimiter) {
    std::string text = std::string("id") + delimiter + "x\n";
    for (int i = 0; i < 301; ++i) {
        const std::string x =
            i == 150 ? (delimiter == ',' ? "\"12,5\"" : "12,5") : std::to_string(10 + i % 50) + ".5";
        text += std::to_string(i) + delimiter + x + "\n";
    }
    return text;
}
double StrayMean() {
    double sum = 0;
    for (int i = 0; i < 301; ++i)
        if (i != 150) sum += 10 + i % 50 + 0.5;
    return sum / 300;
}

// Temperatures written with three decimals ("23.110"), which read as grouped whole numbers too, in a file
// delimited by ',' without a quoted field. JAN is 20 + i % 10 + 0.11, FEB 20 + i % 10 + 0.05.
std::string ThreeDecimals() {
    std::string text = "YEAR,JAN,FEB\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(1950 + i) + ",2" + std::to_string(i % 10) + ".110,2" + std::to_string(i % 10) +
                ".050\n";
    return text;
}

// 100 values delimited by ';': 76 with a decimal point ("543.8"), 10 with a decimal comma ("547,6") and
// 14 whole numbers ("552"); the points are the clear majority.
std::string MostlyPoints() {
    std::string text = "id;x\n";
    for (int i = 0; i < 100; ++i)
        text += std::to_string(i) + ";" +
                (i < 76   ? "54" + std::to_string(i % 10) + ".8"
                 : i < 86 ? "54" + std::to_string(i % 10) + ",6"
                          : "55" + std::to_string(i % 10)) +
                "\n";
    return text;
}
double MostlyPointsMean() {
    double sum = 0;
    for (int i = 0; i < 100; ++i)
        if (i < 76)
            sum += 540 + i % 10 + 0.8;
        else if (i >= 86)
            sum += 550 + i % 10;
    return sum / 90;
}

// A German table (';', decimal commas) with one value written with a decimal point on line 12.
std::string GermanWithOnePoint() {
    std::string text = "id;x\n";
    for (int i = 0; i < 40; ++i)
        text += std::to_string(i) + ";" +
                (i == 10 ? std::string("551.5") : "54" + std::to_string(i % 10) + ",5") + "\n";
    return text;
}

// A field-name line of 8 names over records of 6 fields, some of 7 or 8 (trailing optional columns
// written only where filled).
std::string LongFieldNameLine() {
    std::string text = "version,codename,series,created,release,eol,eol-server,eol-esm\n";
    for (int i = 0; i < 20; ++i) {
        text += std::to_string(4 + i) + ".10,Name " + std::to_string(i) + ",s" + std::to_string(i) + ",20" +
                std::to_string(10 + i) + "-03-05,20" + std::to_string(10 + i) + "-10-20,20" +
                std::to_string(12 + i) + "-04-30";
        if (i % 4 == 1) text += ",20" + std::to_string(14 + i) + "-06-01";
        if (i % 8 == 1) text += ",20" + std::to_string(16 + i) + "-06-01";
        text += "\n";
    }
    return text;
}

// A units line under the names that leaves the columns of whole numbers and of text empty, as exports and
// measurement tables write it.
std::string UnitsUnderTheNames(const std::string& units) {
    std::string text = "id,year,species,revenue,mass\n" + units + "\n";
    for (int i = 0; i < 30; ++i)
        text += std::to_string(i) + "," + std::to_string(2000 + i % 7) + ",s" + std::to_string(i % 3) + "," +
                std::to_string(i % 9) + "." + std::to_string(i % 10) + "," + std::to_string(3000 + 10 * i) +
                "\n";
    return text;
}

// 30 records of five numbers.
std::string UnitsBody() {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += std::to_string(i) + "," + std::to_string(i % 4) + "," + std::to_string(i % 9) + "." +
                std::to_string(i % 10) + "," + std::to_string(i % 5) + ".5," + std::to_string(100 + i) + "\n";
    return text;
}

// One date in every record.
std::string SameDate(const std::string& date) {
    std::string text = "Day,n\n";
    for (int i = 0; i < 20; ++i) text += date + "," + std::to_string(i) + "\n";
    return text;
}

// 2,100 dates with days of at most 12, then one of the 25th (day first).
std::string DayAbove12FarDown() {
    std::string text = "Day,n\n";
    auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    for (int i = 0; i < 2100; ++i)
        text += two(i % 12 + 1) + "/" + two(i / 12 % 12 + 1) + "/2003," + std::to_string(i) + "\n";
    return text + "25/03/2003,2100\n";
}

// ISO timestamps, with a time zone on some.
std::string TimeStamps() {
    std::string text = "When,n\n";
    for (int i = 0; i < 20; ++i)
        text += "2003-09-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T" +
                std::to_string(10 + i % 12) + ":00:00" + (i % 5 == 4 ? "+02:00" : "") + "," +
                std::to_string(i) + "\n";
    return text;
}

// The tables as users write them, each with the locale it is read under, the options, and what the
// reading must find: the characters of numbers, missing-value markers and texts among numbers.
std::vector<Case> NumberCases() {
    const double decimals = DecimalsMean();
    const auto keep = [](QrDriverOptions&) {};
    const auto pointsGroupedByCommas = [](QrDriverOptions& o) {
        o.decimal = ".";
        o.thousands = ",";
    };
    const std::string germanTable = GermanTable();
    const std::string measures = Measures();
    const std::string scores = Scores();
    const std::string body = Lines(30);
    return {
        {"points under a comma locale",
         "a,b,c\n" + body,
         "de_DE.UTF-8",
         keep,
         30,
         {{"b", QrKindNumeric, 30, decimals}},
         {"Numbers use '.' as the decimal character"},
         {}},
        {"points under the C locale",
         "a,b,c\n" + body,
         "C.UTF-8",
         keep,
         30,
         {{"b", QrKindNumeric, 30, decimals}},
         {},
         {"Numbers use"}},
        {"commas under a point locale",
         germanTable,
         "C.UTF-8",
         keep,
         20,
         {{"Defl", QrKindNumeric, 20, 90}, {"GNP", QrKindNumeric, 20, 239823}},
         {"Numbers use ',' as the decimal character and '.' as the thousands character; --decimal . "},
         {}},
        {"commas under a comma locale",
         germanTable,
         "de_DE.UTF-8",
         keep,
         20,
         {{"Defl", QrKindNumeric, 20, 90}, {"GNP", QrKindNumeric, 20, 239823}},
         {},
         {"Numbers use"}},
        {"the characters given win",
         "a;b;c\n" + Lines(30, ",", ';'),
         "C.UTF-8",
         pointsGroupedByCommas,
         30,
         // "3,5" has no groups of three: no number, and read as empty, never as 35.
         {{"b", QrKindNumeric, 0, kAny}},
         {},
         {"Numbers use"}},
        {"missing markers keep a number column",
         measures,
         "C.UTF-8",
         keep,
         40,
         {{"bill", QrKindNumeric, 38, kAny},
          {"flipper", QrKindNumeric, 39, kAny},
          {"sex", QrKindCategorical, 0, kAny}},
         {"bill read as numbers: 2 values 'NA' mark missing values and are read as empty.",
          "flipper read as numbers: 1 value 'N/A' mark missing values"},
         {"not numbers"}},
        // A text among numbers (one value in ten or fewer) is named and read as empty, as a sheet's is; more
        // make the column text.
        {"a text value is named",
         scores,
         "C.UTF-8",
         keep,
         30,
         {{"Score", QrKindNumeric, 29, (435.0 - 16) / 29}, {"Other", QrKindNumeric, 30, kAny}},
         {"Score read as numbers: 1 value is no number and is read as empty: line 18 (\"n.a.\")"},
         {"skipped", "read as text"}},
        {"texts among numbers, more than one in ten",
         ScoresWithTexts(4),
         "C.UTF-8",
         keep,
         30,
         {{"Score", QrKindCategorical, 0, kAny}, {"Other", QrKindNumeric, 30, kAny}},
         {"Score read as text: 4 of its 30 values are no numbers, more than one in 10 (the first on line 2: "
          "'n.a.')."},
         {"skipped"}},
        // Numbers that read both ways are read as the locale says when nothing of the file tells, with a
        // note naming the other reading and the options that take it.
        {"grouped whole numbers under a comma locale",
         GroupedWholeNumbers(false),
         "de_DE.UTF-8",
         keep,
         30,
         {{"pop", QrKindNumeric, 30, kGroupedMean / 1000}},
         {"Column \"pop\" holds numbers such as \"100,000\" that read both ways, and no value of the file "
          "tells which: they are read with ',' as the decimal character, as the settings say; --decimal . "
          "--thousands , reads them with ',' grouping thousands (\"100,000\" as 100000)."},
         {"Numbers use"}},
        {"grouped whole numbers under a point locale",
         GroupedWholeNumbers(false),
         "C.UTF-8",
         keep,
         30,
         {{"pop", QrKindNumeric, 30, kGroupedMean}},
         {"they are read with ',' grouping thousands (\"100,000\" as 100000), as the settings say; "
          "--decimal , --thousands . reads them with ',' as the decimal character."},
         {"Numbers use"}},
        {"the other options take the other reading",
         GroupedWholeNumbers(false),
         "de_DE.UTF-8",
         pointsGroupedByCommas,
         30,
         {{"pop", QrKindNumeric, 30, kGroupedMean}},
         {},
         {"read both ways", "Numbers use"}},
        {"a column of decimal points settles grouped numbers",
         GroupedWholeNumbers(true),
         "de_DE.UTF-8",
         keep,
         30,
         {{"pop", QrKindNumeric, 30, kGroupedMean}},
         {"Numbers use '.' as the decimal character and ',' as the thousands character"},
         {"read both ways"}},
        {"a semicolon settles grouped numbers under a point locale",
         "id;amount\n0;299.799\n1;1.005\n2;12.000\n3;7.250\n",
         "C.UTF-8",
         keep,
         4,
         {{"amount", QrKindNumeric, 4, (299799 + 1005 + 12000 + 7250) / 4.0}},
         {"Numbers use ',' as the decimal character and '.' as the thousands character, as files delimited "
          "by ';' write them (no value tells); --decimal . --thousands , override."},
         {"read both ways"}},
        // The large majority of a column decides; the one value written otherwise is read as empty and
        // named with its line.
        {"one decimal comma among points under a comma locale",
         OneStrayComma(';'),
         "de_DE.UTF-8",
         keep,
         301,
         {{"x", QrKindNumeric, 300, StrayMean()}},
         {"Column \"x\" is read with '.' as the decimal character, as 300 of its values are written; 1 value "
          "written with ',' as the decimal character is read as empty: line 152 (\"12,5\")."},
         {}},
        {"one decimal comma among points under a point locale",
         OneStrayComma(','),
         "C.UTF-8",
         keep,
         301,
         {{"x", QrKindNumeric, 300, StrayMean()}},
         {"line 152 (\"12,5\")."},
         {"Numbers use"}},
        // In a file delimited by ',' without quotes a decimal comma cannot stand: "23.110" is 23.11,
        // whatever the locale, with one note for the file at most.
        {"three decimals delimited by commas under a comma locale",
         ThreeDecimals(),
         "de_DE.UTF-8",
         keep,
         20,
         {{"JAN", QrKindNumeric, 20, 24.61}, {"FEB", QrKindNumeric, 20, 24.55}},
         {"Numbers use '.' as the decimal character and no thousands character, as a file delimited by ',' "
          "without quoted numbers must write them (no value tells); --decimal , --thousands . override."},
         {"read both ways"}},
        {"three decimals delimited by commas under a point locale",
         ThreeDecimals(),
         "C.UTF-8",
         keep,
         20,
         {{"JAN", QrKindNumeric, 20, 24.61}, {"FEB", QrKindNumeric, 20, 24.55}},
         {},
         {"read both ways", "Numbers use"}},
        // A clear majority of a column decides its convention, below nine in ten as well.
        {"most values with points under a comma locale",
         MostlyPoints(),
         "de_DE.UTF-8",
         keep,
         100,
         {{"x", QrKindNumeric, 90, MostlyPointsMean()}},
         {"Column \"x\" is read with '.' as the decimal character, as 90 of its values are written; 10 "
          "values "
          "written with ',' as the decimal character are read as empty: lines 78 (\"546,6\")"},
         {}},
        {"most values with points under a point locale",
         MostlyPoints(),
         "C.UTF-8",
         keep,
         100,
         {{"x", QrKindNumeric, 90, MostlyPointsMean()}},
         {"10 values written with ',' as the decimal character are read as empty"},
         {"Numbers use"}},
        // The value the note names as read as empty is read as empty.
        {"one decimal point in a German table under a point locale",
         GermanWithOnePoint(),
         "C.UTF-8",
         keep,
         40,
         {{"x", QrKindNumeric, 39, kAny}},
         {"1 value written with '.' as the decimal character is read as empty: line 12 (\"551.5\")."},
         {}},
        {"a forced kind reads no text as 0",
         scores,
         "C.UTF-8",
         [](QrDriverOptions& o) {
             o.fields.push_back({"Score", QrDriverFieldSetting::Number});
         },
         30,
         {{"Score", QrKindNumeric, 29, (435.0 - 16) / 29}},
         {"\"Score\" is read as numbers but 1 of its values is not a number (read as empty)."},
         {"read as text"}},
    };
}

// The same for the lines before and among the records, the field-name line and dates.
std::vector<Case> LayoutCases() {
    const double decimals = DecimalsMean();
    const auto keep = [](QrDriverOptions&) {};
    const std::string years = Years();
    const std::string body = Lines(30);
    const std::string dates = MonthNameDates();
    const std::string monthFirst = MonthFirstDates();
    const std::string badDays = ImpossibleDates();
    const auto dateField = [](bool ifOnly) {
        return [ifOnly](QrDriverOptions& o) {
            o.fields.push_back({"Day", QrDriverFieldSetting::Date, ifOnly ? 1 : -1, ifOnly ? 0 : -1});
        };
    };
    return {
        {"a field-name line of years",
         years,
         "C.UTF-8",
         keep,
         20,
         {{"Country Name", QrKindCategorical, 0, kAny},
          {"1960", QrKindNumeric, 20, 10},
          {"1962", QrKindNumeric, 20, 29}},
         {},
         {}},
        {"a units line and the names repeated",
         "a,b,c\ncm,kg,-\n" + Lines(15) + "a,b,c\n" + Lines(15),
         "C.UTF-8",
         keep,
         30,
         {{"a", QrKindNumeric, 30, 7}, {"b", QrKindNumeric, 30, kAny}},
         {"Line 2 \"cm,kg,-\" breaks the kinds of the columns below the field names and is skipped.",
          "Line 18 \"a,b,c\" breaks the kinds"},
         {}},
        // A units line under the names is skipped whether or not every column of numbers has a unit.
        {"units over some columns of numbers",
         UnitsUnderTheNames(",,,mio USD,"),
         "C.UTF-8",
         keep,
         30,
         {{"revenue", QrKindNumeric, 30, kAny}, {"mass", QrKindNumeric, 30, 3145}},
         {"Line 2 \",,,mio USD,\" under the field names holds units (text over columns of numbers) and is "
          "skipped."},
         {"read as text"}},
        {"units over every column of measures",
         UnitsUnderTheNames(",,,mm,g"),
         "de_DE.UTF-8",
         keep,
         30,
         {{"year", QrKindNumeric, 30, kAny},
          {"revenue", QrKindNumeric, 30, kAny},
          {"mass", QrKindNumeric, 30, 3145}},
         {"Line 2 \",,,mm,g\" under the field names holds units"},
         {"read as text"}},
        // Text over a column of text is no unit: the line stays a record.
        {"text over a column of text is no units line",
         UnitsUnderTheNames(",,none,mm,g"),
         "C.UTF-8",
         keep,
         31,
         {{"species", QrKindCategorical, 0, kAny}},
         {},
         {"holds units"}},
        // A first record of missing-value signs is a record, not units.
        {"a first record of question marks",
         "id,a,x,y,z\n,,?,?,\n" + UnitsBody(),
         "C.UTF-8",
         keep,
         31,
         {{"id", QrKindNumeric, 30, kAny}, {"z", QrKindNumeric, 30, kAny}},
         {},
         {"holds units", "breaks the kinds"}},
        {"a field-name line longer than most records",
         LongFieldNameLine(),
         "C.UTF-8",
         keep,
         20,
         {{"version", QrKindNumeric, 20, kAny},
          {"codename", QrKindCategorical, 0, kAny},
          {"eol-esm", QrKindDateNumber, 3, kAny}},
         {},
         {"before the table", "Field1"}},
        {"comment lines with the table's fields",
         "# made by hand, in 2020, here\n# second, comment, line\na,b,c\n" + body,
         "C.UTF-8",
         keep,
         30,
         {{"a", QrKindNumeric, 30, 14.5}, {"b", QrKindNumeric, 30, decimals}},
         {"2 lines of comments before the table are skipped: line 1 \"# made by hand, in 2020, here\"."},
         {}},
        {"field names said to be there",
         "7,8,9\n" + body,
         "C.UTF-8",
         [](QrDriverOptions& o) { o.fieldNames = 1; },
         30,
         {{"7", QrKindNumeric, 30, 14.5}, {"8", QrKindNumeric, 30, decimals}},
         {},
         {}},
        {"field names said not to be there",
         "a,b,c\n" + body,
         "C.UTF-8",
         [](QrDriverOptions& o) { o.fieldNames = 0; },
         31,
         {{"Field1", QrKindCategorical, 0, kAny}},
         {},
         {}},
        // The order that alone reads every value is taken, whatever the settings' order.
        {"dates in an order the settings do not read",
         monthFirst,
         "C.UTF-8",
         [](QrDriverOptions& o) { o.dateFormat = "dd.mm.yyyy"; },
         20,
         {{"Day", QrKindDateNumber, 20, kAny}},
         {"Column \"Day\" holds dates such as \"1/1/00\" that read only month first (mm/dd/yy): they are "
          "read so, unlike the date settings (dd.mm.yyyy)."},
         {"read as text"}},
        {"timestamps",
         TimeStamps(),
         "de_DE.UTF-8",
         keep,
         20,
         {{"When", QrKindDateNumber, 20, kAny}},
         {"Column \"When\" holds dates with a time of day such as \"2003-09-01T10:00:00\": they are read as "
          "their days, without the time; --field When=category reads them as text."},
         {}},
        {"dates in the settings' order",
         monthFirst,
         "C.UTF-8",
         [](QrDriverOptions& o) { o.dateFormat = "mm/dd/yy"; },
         20,
         {{"Day", QrKindDateNumber, 20, kAny}},
         {},
         {"Day holds"}},
        // Dates read as dates empty the impossible ones and say how many, whatever part of the rules the
        // field may take.
        {"impossible dates of a date field",
         badDays,
         "C.UTF-8",
         dateField(false),
         20,
         {{"Day", QrKindDateNumber, 18, kAny}},
         {"Column \"Day\" is read as dates but 2 of its values are not valid dates (read as empty)."},
         {"read as text"}},
        {"impossible dates of an if-only date field",
         badDays,
         "C.UTF-8",
         dateField(true),
         20,
         {{"Day", QrKindDateNumber, 18, kAny}},
         {"Column \"Day\" is read as dates but 2 of its values are not valid dates (read as empty)."},
         {"read as text"}},
        {"dates with month names",
         dates,
         "C.UTF-8",
         keep,
         20,
         {{"Day", QrKindCategorical, 0, kAny}},
         {"Day holds dates in the form dd-mon-yy"},
         {}},
    };
}

// Runs the driver over a file holding `text`, read under `locale` ("" keeps the test's).
QrDriverResult RunOnText(const std::string& text, const std::string& locale, const QrDriverOptions& options) {
    qrtest::ScratchDir dir;
    const std::filesystem::path path = dir / "t.csv";
    std::ofstream(path, std::ios::binary) << text;
    const LocaleScope scope(locale);
    return QrRunDriver(path.string(), nullptr, options);
}

// Reads the case's table as the driver reads it and checks what it found.
void CheckReading(const Case& c) {
    SCOPED_TRACE(c.name);
    QrDriverOptions options;
    options.overviewOnly = true;
    c.options(options);
    const QrDriverResult r = RunOnText(c.text, c.locale, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.records, c.records);
    for (const Expected& e : c.fields) {
        const QrDriverField* f = FindField(r, e.field);
        ASSERT_TRUE(f) << e.field;
        EXPECT_EQ(f->kind, e.kind) << e.field;
        if (e.kind != QrKindNumeric && e.kind != QrKindDateNumber) continue;
        EXPECT_EQ(f->nonEmpty, e.nonEmpty) << e.field;
        if (!std::isnan(e.mean)) {
            EXPECT_NEAR(f->mean, e.mean, 1e-9) << e.field;
        }
    }
    const std::string messages = Messages(r);
    for (const std::string& note : c.notes) EXPECT_NE(messages.find(note), std::string::npos) << messages;
    for (const std::string& note : c.absent) EXPECT_EQ(messages.find(note), std::string::npos) << messages;
}

TEST(DriverReading, TakesTheFileAsItIsWritten) {
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const std::vector<Case>& cases : {NumberCases(), LayoutCases()})
        for (const Case& c : cases) {
            if (c.locale == "de_DE.UTF-8" && !german) continue;
            CheckReading(c);
        }
}

// Dates of digits are read in the order of day and month that reads every value, whatever the settings'
// order; where both orders do (no day above 12), in the settings' order with a note, turned when a record
// past the guessed lines reads only the other way. The printed mean tells the order a date was read in
// ("03/04/2003": 3 April or 4 March).
TEST(DriverReading, DatesReadInTheOrderThatReadsThem) {
    struct DateCase {
        const char* name;
        std::string text, locale, dateFormat;
        uint32_t records;
        std::string meanText;  // "": not checked
        std::string note;
        int order = 0;  // --field Day=day-first (1) or month-first (2)
    };
    const DateCase cases[] = {
        {"both ways, day first by the settings", SameDate("03/04/2003"), "C.UTF-8", "", 20, "03.04.2003",
         "Column \"Day\" holds dates such as \"03/04/2003\" that read both day first and month first (no day "
         "is above 12): they are read day first, as the date settings (dd.mm.yyyy) say; --field "
         "Day=month-first "
         "reads them month first (mm/dd/yyyy)."},
        {"both ways, month first by the settings", SameDate("03/04/2003"), "de_DE.UTF-8", "mm/dd/yyyy", 20,
         "03/04/2003",
         "they are read month first, as the date settings (mm/dd/yyyy) say; --field Day=day-first reads them "
         "day first (dd/mm/yyyy)."},
        // The order given for the column wins over the settings' and over the detection's.
        {"the order given", SameDate("03/04/2003"), "C.UTF-8", "", 20, "04.03.2003", "", 2},
        {"day first with points under month-first settings", SameDate("19.9.2003"), "C.UTF-8", "mm/dd/yyyy",
         20, "09/19/2003",
         "Column \"Day\" holds dates such as \"19.9.2003\" that read only day first (dd.mm.yyyy): they are "
         "read so, unlike the date settings (mm/dd/yyyy)."},
        {"a day above 12 far down", DayAbove12FarDown(), "C.UTF-8", "mm/dd/yyyy", 2101, "",
         "Column \"Day\" holds dates that read only day first (dd/mm/yyyy), as a value past the first lines "
         "tells: they are read so, unlike the date settings (mm/dd/yyyy)."},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const DateCase& c : cases) {
        if (c.locale == "de_DE.UTF-8" && !german) continue;
        SCOPED_TRACE(c.name);
        QrDriverOptions options;
        options.overviewOnly = true;
        options.dateFormat = c.dateFormat;
        if (c.order != 0) {
            options.fields.push_back({"Day", QrDriverFieldSetting::Date});
            options.fields.back().dateOrder = c.order;
        }
        const QrDriverResult r = RunOnText(c.text, c.locale, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const QrDriverField* f = FindField(r, "Day");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, QrKindDateNumber);
        EXPECT_EQ(f->nonEmpty, c.records);
        if (!c.meanText.empty()) {
            EXPECT_EQ(f->meanText, c.meanText);
        }
        EXPECT_NE(Messages(r).find(c.note), std::string::npos) << Messages(r);
        EXPECT_EQ(Messages(r).find("read as text"), std::string::npos) << Messages(r);
    }
}

// A field-name line with a name left empty is the header, not a record: the column without a name is named
// by its place. A first record of texts with an empty field over columns of texts alone stays a record.
TEST(DriverReading, ANamesLineWithAnEmptyNameIsTheHeader) {
    const auto penguins = [](const std::string& names) {
        std::string text = names + "\n";
        for (int i = 0; i < 60; ++i)
            text += std::string(i % 3 ? "Adelie" : "Gentoo") + "," + (i % 2 ? "Dream" : "Biscoe") + "," +
                    (i == 3 ? "NA" : std::to_string(35 + i % 9) + "." + std::to_string(i % 10)) + "," +
                    std::to_string(15 + i % 5) + ".5," + std::to_string(180 + i % 20) + "," +
                    (i % 7 ? "male" : "female") + "," + std::to_string(2007 + i % 3) + "\n";
        return text;
    };
    std::string words = "a,,c\n";
    for (int i = 0; i < 20; ++i) words += "w" + std::to_string(i % 4) + ",v" + std::to_string(i % 3) + ",u\n";
    const auto keep = [](QrDriverOptions&) {};
    const std::vector<Case> cases = {
        {"the fourth name emptied",
         penguins("species,island,bill_length_mm,,flipper_length_mm,sex,year"),
         "C.UTF-8",
         keep,
         60,
         {{"species", QrKindCategorical},
          {"bill_length_mm", QrKindNumeric, 59, kAny},
          {"Field4", QrKindNumeric, 60, 17.5},
          {"flipper_length_mm", QrKindNumeric, 60, kAny},
          {"year", QrKindNumeric, 60, 2008}},
         {},
         {"no number", "line 1"}},
        {"the first and the fourth name emptied",
         penguins(",island,bill_length_mm,,flipper_length_mm,sex,year"),
         "C.UTF-8",
         keep,
         60,
         {{"Field1", QrKindCategorical},
          {"Field4", QrKindNumeric, 60, 17.5},
          {"year", QrKindNumeric, 60, 2008}},
         {},
         {"no number", "line 1"}},
        {"a record of texts with an empty field",
         words,
         "C.UTF-8",
         keep,
         21,
         {{"Field1", QrKindCategorical}},
         {},
         {}},
    };
    for (const Case& c : cases) CheckReading(c);
}

// Strays make a column of numbers text by one rule for every column: how many of all its values are no
// numbers, wherever they stand in the file. Eight columns of 5,000 numbers with the same share of texts,
// spread evenly in half of them, crowded into the first lines in the others: all are read alike.
TEST(DriverReading, EqualSharesOfStraysGiveOneKindInEveryColumn) {
    for (int share : {10, 8, 15}) {
        SCOPED_TRACE(share);
        const int strays = 5000 * share / 100;
        std::string text = "x0,x1,x2,x3,x4,x5,x6,x7\n";
        for (int r = 0; r < 5000; ++r)
            for (int c = 0; c < 8; ++c) {
                // Even columns: every (100 / share)-th value; odd ones: every 4th of the first values.
                const bool stray =
                    c % 2 == 0 ? r * share % 100 < share : r % 4 == c / 2 % 4 && r / 4 < strays;
                text += (stray ? std::to_string(10 + (r + c) % 80) + "x"
                               : std::to_string(100 + (r * 7 + c) % 900)) +
                        (c == 7 ? "\n" : ",");
            }
        QrDriverOptions options;
        options.overviewOnly = true;
        const QrDriverResult r = RunOnText(text, "C.UTF-8", options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        for (int c = 0; c < 8; ++c) {
            const QrDriverField* f = FindField(r, "x" + std::to_string(c));
            ASSERT_TRUE(f);
            EXPECT_EQ(f->kind, share <= 10 ? QrKindNumeric : QrKindCategorical) << f->name << "\n"
                                                                                << Messages(r);
            if (share <= 10) {
                EXPECT_EQ(f->nonEmpty, static_cast<uint32_t>(5000 - strays)) << f->name;
            }
        }
    }
}

// A date is read only from a text that is wholly a date. A date column with a few values that are no dates
// (at most one in ten, as a number column's strays) reads them as empty, notes and lists them, whether
// its kind is found or given; with more it is read as text, and a note says why. 40 dates of 2000, then the
// values tried.
TEST(DriverReading, NoDatesInADateColumn) {
    const auto table = [](const std::vector<std::string>& strays) {
        std::string text = "g,when\n";
        for (int i = 0; i < 40; ++i)
            text += std::string(i % 2 ? "p" : "q") + "," + (i % 28 < 9 ? "0" : "") +
                    std::to_string(i % 28 + 1) + ".0" + std::to_string(1 + i % 9) + ".2000\n";
        for (const std::string& stray : strays) text += "r," + stray + "\n";
        return text;
    };
    const struct {
        const char* name;
        std::vector<std::string> strays;
        int kind;
        uint32_t dates;                   // values read as dates
        std::vector<std::string> listed;  // values read as empty and listed, in the order of the records
        std::string note;
    } cases[] = {
        {"a word", {"yesterday"}, QrKindDateNumber, 40, {"yesterday"}, "1 of its values is not a valid date"},
        {"a word and a mistyped date",
         {"unknown", "3x.03.2021"},
         QrKindDateNumber,
         40,
         {"unknown", "3x.03.2021"},
         "2 of its values are not valid dates"},
        {"a day past its month", {"31.02.2019"}, QrKindDateNumber, 40, {"31.02.2019"}, "not a valid date"},
        {"a date with more after it",
         {"12.03.2021 approx."},
         QrKindDateNumber,
         40,
         {"12.03.2021 approx."},
         "not a valid date"},
        {"a missing-value marker", {"NA"}, QrKindDateNumber, 40, {}, ""},
        {"a date and a time of day", {"12.03.2021 10:30"}, QrKindDateNumber, 41, {}, ""},
        {"more than one in ten",
         {"unknown", "n/k", "unknown", "later", "unknown"},
         QrKindCategorical,
         0,
         {},
         "when read as text: 5 of its 45 values are no dates, more than one in 10 (the first on line 42: "
         "'unknown')."},
    };
    qrtest::ScratchDir dir;
    for (const auto& c : cases)
        for (bool given : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (given ? ", kind given" : ""));
            QrDriverOptions options;
            options.overviewOnly = true;
            options.emptiedCsv = (dir / "e.csv").string();
            if (given) options.fields.push_back({"when", QrDriverFieldSetting::Date});
            const QrDriverResult r = RunOnText(table(c.strays), "C.UTF-8", options);
            ASSERT_EQ(r.exitCode, 0) << r.error;
            const QrDriverField* f = FindField(r, "when");
            ASSERT_TRUE(f);
            // A kind given reads every value that is no date as empty.
            const bool asDates = given || c.kind == QrKindDateNumber;
            EXPECT_EQ(f->kind, asDates ? QrKindDateNumber : c.kind);
            std::vector<std::string> listed;
            for (const QrDriverEmptied e : r.emptied) listed.emplace_back(e.value);
            if (asDates) {
                EXPECT_EQ(f->nonEmpty, given && c.kind != QrKindDateNumber ? 40u : c.dates);
                if (c.kind == QrKindDateNumber) {
                    EXPECT_EQ(listed, c.listed);
                    EXPECT_EQ(Messages(r).find(c.note.empty() ? "valid date" : c.note) == std::string::npos,
                              c.note.empty())
                        << Messages(r);
                }
            } else {
                EXPECT_TRUE(listed.empty());
                EXPECT_NE(Messages(r).find(c.note), std::string::npos) << Messages(r);
            }
        }
}

// A number no double holds (an infinity, not-a-number, a value beyond the largest double) is read as empty
// by every reader, named where the reader names what it empties, and a document saved of the table opens
// with the same results; a value nearer zero than the smallest double reads as 0. Twelve records: a is
// 0 or 1, b the record's number, but record 5's b is the value tried.
TEST(DriverReading, NumbersNoDoubleHoldsAreReadAsEmpty) {
    qrtest::ScratchDir dir;
    const auto csv = [&](const std::string& value) {
        std::string text = "a,b\n";
        for (int i = 1; i <= 12; ++i)
            text += std::to_string(i % 2) + "," + (i == 5 ? value : std::to_string(i)) + "\n";
        const std::string path = (dir / "t.csv").string();
        std::ofstream(path) << text;
        return path;
    };
    const auto dbf = [&](const std::string& value) {
        std::vector<std::string> records;
        for (int i = 1; i <= 12; ++i) {
            std::string b = i == 5 ? value : std::to_string(i);
            records.push_back(" " + std::to_string(i % 2) + std::string(12 - b.size(), ' ') + b);
        }
        const std::string path = (dir / "t.dbf").string();
        std::ofstream(path, std::ios::binary) << qrtest::MakeDbf({{"A", 'N', 1}, {"B", 'N', 12}}, records);
        return path;
    };
    const auto xls = [&](double value) {
        using namespace qrtest;
        std::string cells = LabelCell(0, 0, 0) + LabelCell(0, 1, 1);
        for (unsigned i = 1; i <= 12; ++i)
            cells += BiffRecord(0x0203, BiffCell(i, 0, 0) + FormulaNumber(i % 2)) +
                     BiffRecord(0x0203, BiffCell(i, 1, 0) + FormulaNumber(i == 5 ? value : i));
        const std::string path = (dir / "t.xls").string();
        std::ofstream(path, std::ios::binary) << BiffWorkbook({"a", "b"}, cells, 13);
        return path;
    };
    const auto xlsx = [&](double value) {
        const std::string path = (dir / "t.xlsx").string();
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(wb, "t");
        worksheet_write_string(sheet, 0, 0, "a", nullptr);
        worksheet_write_string(sheet, 0, 1, "b", nullptr);
        for (lxw_row_t i = 1; i <= 12; ++i) {
            worksheet_write_number(sheet, i, 0, i % 2, nullptr);
            worksheet_write_number(sheet, i, 1, i == 5 ? value : i, nullptr);  // INF, -INF, NAN
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    };
    const auto sqlite = [&](const std::string& value) {
        const std::string path = (dir / "t.db").string();
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = "CREATE TABLE t(a REAL, b REAL);";
        for (int i = 1; i <= 12; ++i)
            sql += "INSERT INTO t VALUES(" + std::to_string(i % 2) + "," +
                   (i == 5 ? value : std::to_string(i)) + ");";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string name;
        std::function<std::string()> make;
        bool tiny;         // the value reads as 0
        std::string note;  // names the value ("" where the reader names none)
        std::string odbcTable = {};
    } cases[] = {
        {"text 1e+309", [&] { return csv("1e+309"); }, false, "not a number"},
        {"text -1e+309", [&] { return csv("-1e+309"); }, false, "not a number"},
        {"text 1e-400", [&] { return csv("1e-400"); }, true, ""},
        {"dBase 1e+309", [&] { return dbf("1e+309"); }, false, ""},
        {"dBase -1e+309", [&] { return dbf("-1e+309"); }, false, ""},
        {"dBase 1e-400", [&] { return dbf("1e-400"); }, true, ""},
        {"xls +inf", [&] { return xls(inf); }, false, "out of range"},
        {"xls -inf", [&] { return xls(-inf); }, false, "out of range"},
        {"xls NaN", [&] { return xls(std::nan("")); }, false, "out of range"},
        {"xlsx INF", [&] { return xlsx(inf); }, false, "out of range"},
        {"xlsx -INF", [&] { return xlsx(-inf); }, false, "out of range"},
        {"SQLite infinity", [&] { return sqlite("9e999"); }, false, "", "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        QrDriverOptions options;
        if (!c.odbcTable.empty()) {
            options.odbc = "DRIVER={SQLite3};Database=" + path;
            options.tables = {c.odbcTable};
        }
        options.saveDocument = (dir / "t.qnl").string();
        const QrDriverResult r = QrRunDriver(c.odbcTable.empty() ? path : std::string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const auto check = [&](const QrDriverResult& run) {
            const QrDriverField* b = FindField(run, "b");
            if (!b) b = FindField(run, "B");
            ASSERT_TRUE(b);
            EXPECT_EQ(b->kind, QrKindNumeric);
            EXPECT_EQ(b->nonEmpty, c.tiny ? 12u : 11u);
            EXPECT_NEAR(b->mean, c.tiny ? 73.0 / 12 : 73.0 / 11, 1e-9);
        };
        check(r);
        if (!c.note.empty()) {
            EXPECT_NE(Messages(r).find(c.note), std::string::npos) << Messages(r);
        }
        const QrDriverResult reopened = QrRunDriver((dir / "t.qnl").string(), nullptr, QrDriverOptions{});
        ASSERT_EQ(reopened.exitCode, 0) << reopened.error;
        EXPECT_EQ(Messages(reopened).find("damaged"), std::string::npos) << Messages(reopened);
        check(reopened);
    }
}

// A workbook's number that no double holds is listed as a value that could not be read, with its text, and
// named as read as empty, as the same text of a text file is: "INF" and "1e309" as a workbook writes
// them, and their negatives. A PostgreSQL NaN is listed too: it is a value of its column, no marker.
TEST(DriverReading, NumbersNoDoubleHoldsAreListedWithTheirText) {
    qrtest::ScratchDir dir;
    // Twelve records: a is 0 or 1, b the record's number, but record 5's b is the text tried.
    const auto xlsx = [&](const std::string& text) {
        const std::filesystem::path path = dir / "t.xlsx";
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(wb, "t");
        worksheet_write_string(sheet, 0, 0, "a", nullptr);
        worksheet_write_string(sheet, 0, 1, "b", nullptr);
        for (lxw_row_t i = 1; i <= 12; ++i) {
            worksheet_write_number(sheet, i, 0, i % 2, nullptr);
            worksheet_write_number(sheet, i, 1, i == 5 ? 4242 : i, nullptr);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        std::string xml = qrtest::ZipMember(path, "xl/worksheets/sheet1.xml");
        const size_t at = xml.find("<v>4242</v>");
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) xml.replace(at, 11, "<v>" + text + "</v>");
        EXPECT_TRUE(qrtest::ReplaceZipMember(path, "xl/worksheets/sheet1.xml", xml));
        return path.string();
    };
    const auto csv = [&](const std::string& text) {
        std::string lines = "a,b\n";
        for (int i = 1; i <= 12; ++i)
            lines += std::to_string(i % 2) + "," + (i == 5 ? text : std::to_string(i)) + "\n";
        const std::string path = (dir / "t.csv").string();
        std::ofstream(path) << lines;
        return path;
    };
    // The values listed as not read (record, field, text, reason) and those named as read as empty.
    const auto listed = [&](const QrDriverResult& r) {
        std::string text;
        for (const QrDriverDeviation& d : r.deviations)
            if (!d.reason.empty())
                text += std::to_string(d.record) + " " + d.field + " " + d.value + " " + d.reason + "\n";
        text += "emptied:";
        for (const QrDriverEmptied e : r.emptied)
            text += " " + std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value);
        return text;
    };
    for (const std::string text : {"INF", "-INF", "1e309", "-1E+400"}) {
        SCOPED_TRACE(text);
        QrDriverOptions options;
        options.emptiedCsv = (dir / "emptied.csv").string();
        const QrDriverResult book = QrRunDriver(xlsx(text), nullptr, options);
        ASSERT_EQ(book.exitCode, 0) << book.error;
        EXPECT_EQ(listed(book), "5 b " + text + " no number\nemptied: 5 b " + text);
        const QrDriverResult file = QrRunDriver(csv(text), nullptr, options);
        ASSERT_EQ(file.exitCode, 0) << file.error;
        EXPECT_EQ(listed(file), listed(book));
    }

    QR_PG_OR_SKIP();
    qrodbc::PgExecute(
        {"DROP TABLE IF EXISTS unheld", "CREATE TABLE unheld(a int, b double precision)",
         "INSERT INTO unheld SELECT i % 2, CASE WHEN i = 5 THEN 'NaN'::float8 WHEN i = 9 THEN 'Infinity' "
         "ELSE i END FROM generate_series(1, 12) i"});
    QrDriverOptions options;
    options.odbc = qrodbc::PgConnect();
    options.tables = {"unheld"};
    options.emptiedCsv = (dir / "emptied.csv").string();
    const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(listed(r),
              "5 b NaN no number in a number column of the database\n9 b Infinity no number in a number "
              "column of the database\nemptied: 5 b NaN 9 b Infinity");
}

// A workbook's date cell whose serial number lies outside the calendar (before 1900, after 9999-12-31, or
// beyond it by far) is read as empty and noted, as a number out of range is, in place of a day centuries
// away or of day 0; the last day of 9999 and a time of day without a day are dates. Twelve records: b a
// date of 2009 in each, but record 5's serial is the value tried.
TEST(DriverReading, WorkbookDatesOutsideTheCalendarAreReadAsEmpty) {
    qrtest::ScratchDir dir;
    const auto xls = [&](double serial) {
        using namespace qrtest;
        std::string cells = LabelCell(0, 0, 0) + LabelCell(0, 1, 1);
        for (unsigned i = 1; i <= 12; ++i)
            cells += BiffRecord(0x0203, BiffCell(i, 0, 0) + FormulaNumber(i % 2)) +
                     BiffRecord(0x0203, BiffCell(i, 1, 1) + FormulaNumber(i == 5 ? serial : 39900 + i * 7));
        const std::string path = (dir / "d.xls").string();
        std::ofstream(path, std::ios::binary) << BiffWorkbook({"a", "b"}, cells, 13);
        return path;
    };
    const auto xlsx = [&](double serial) {
        const std::string path = (dir / "d.xlsx").string();
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(wb, "d");
        lxw_format* dateFormat = workbook_add_format(wb);
        format_set_num_format(dateFormat, "dd.mm.yyyy");
        worksheet_write_string(sheet, 0, 0, "a", nullptr);
        worksheet_write_string(sheet, 0, 1, "b", nullptr);
        for (lxw_row_t i = 1; i <= 12; ++i) {
            worksheet_write_number(sheet, i, 0, i % 2, nullptr);
            worksheet_write_number(sheet, i, 1, i == 5 ? serial : 39900 + i * 7, dateFormat);
        }
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    };
    const struct {
        double serial;
        bool read;  // a date of the calendar
    } cells[] = {{3000001, false}, {2958466, false}, {1e300, false}, {-1, false},
                 {2958465, true},  {1, true},        {0.5, true}};
    for (bool biff : {true, false})
        for (const auto& c : cells) {
            std::ostringstream name;
            name << (biff ? "xls " : "xlsx ") << c.serial;
            SCOPED_TRACE(name.str());
            const std::string path = biff ? xls(c.serial) : xlsx(c.serial);
            QrDriverOptions options;
            options.overviewOnly = true;
            const QrDriverResult r = QrRunDriver(path, nullptr, options);
            ASSERT_EQ(r.exitCode, 0) << r.error;
            const QrDriverField* b = FindField(r, "b");
            ASSERT_TRUE(b);
            EXPECT_EQ(b->kind, QrKindDateNumber);
            EXPECT_EQ(b->nonEmpty, c.read ? 12u : 11u);
            EXPECT_EQ(Messages(r).find("b: 1 cell holds a number out of range") != std::string::npos, !c.read)
                << Messages(r);
        }
}

// Values of a PostgreSQL number column that no double holds (NaN, the infinities, a numeric past a double's
// range) are read as empty: each column's note names them and --emptied-csv lists them, by the records the
// reading numbers; rows an update wrote anew come last, and a view leaves out rows. The misspelt city of
// the NaN's row is listed under the same record. A column without such values has no note.
TEST(DriverReading, DatabaseValuesNoDoubleHoldsAreNamed) {
    QR_PG_OR_SKIP();
    qrodbc::PgExecute(
        {"DROP VIEW IF EXISTS strays_view", "DROP TABLE IF EXISTS strays",
         "CREATE TABLE strays(id int, city text, x double precision, n numeric, y double precision)",
         "INSERT INTO strays SELECT i, CASE WHEN i = 7 THEN 'Bregen' WHEN i % 4 = 0 THEN 'Oslo' ELSE "
         "'Bergen' "
         "END, CASE i WHEN 7 THEN 'NaN'::float8 WHEN 20 THEN 'Infinity' WHEN 33 THEN '-Infinity' ELSE i + "
         "0.5 "
         "END, CASE i WHEN 12 THEN 1e400 WHEN 25 THEN 'NaN' WHEN 26 THEN -1e400 WHEN 30 THEN 1e-400 ELSE i * 2 END, i * 3.25 "
         "FROM "
         "generate_series(1, 40) i",
         "UPDATE strays SET y = y WHERE id <= 10",
         "CREATE VIEW strays_view AS SELECT * FROM strays WHERE id > 5"});
    const std::string huge = "1" + std::string(400, '0');
    qrtest::ScratchDir dir;
    const struct {
        std::string table;
        uint64_t nanRecord;  // the rows of ids 11 to 40 come first, those of 1 (or 6) to 10 after them
    } cases[] = {{"strays", 37}, {"strays_view", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        QrDriverOptions options;
        options.odbc = qrodbc::PgConnect();
        options.tables = {c.table};
        options.emptiedCsv = (dir / "emptied.csv").string();
        const QrDriverResult r = QrRunDriver(std::string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const QrEmptiedValues expected = {{2, "n", huge},         {10, "x", "Infinity"},
                                          {15, "n", "NaN"},       {16, "n", "-" + huge},
                                          {23, "x", "-Infinity"}, {c.nanRecord, "x", "NaN"}};
        std::string listed, csv = "record,field,value\n";
        for (const QrDriverEmptied e : r.emptied)
            listed +=
                std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value) + "\n";
        for (const QrDriverEmptied e : expected)
            csv += std::to_string(e.record) + "," + std::string(e.field) + "," + std::string(e.value) + "\n";
        ASSERT_EQ(r.emptied.size(), expected.size()) << listed;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(r.emptied[i].record, expected[i].record) << listed;
            EXPECT_EQ(r.emptied[i].field, expected[i].field) << listed;
            EXPECT_EQ(r.emptied[i].value, expected[i].value) << listed;
        }
        std::ifstream in(options.emptiedCsv, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), csv);
        const std::string messages = Messages(r);
        EXPECT_NE(
            messages.find("x read as numbers: 3 values are no numbers and are read as empty: records 10 "
                          "(\"Infinity\"), 23 (\"-Infinity\"), " +
                          std::to_string(c.nanRecord) + " (\"NaN\")."),
            std::string::npos)
            << messages;
        EXPECT_NE(
            messages.find("n read as numbers: 3 values are no numbers and are read as empty: records 2 (\"" +
                          huge + "\"), 15 (\"NaN\"), 16 (\"-" + huge + "\")."),
            std::string::npos)
            << messages;
        for (const char* clean : {"id read as", "y read as"})
            EXPECT_EQ(messages.find(clean), std::string::npos) << messages;
        EXPECT_EQ(FindField(r, "x")->nonEmpty, FindField(r, "y")->nonEmpty - 3);
        // A numeric nearer zero than the smallest double is 0, no value read as empty.
        EXPECT_EQ(FindField(r, "n")->nonEmpty, FindField(r, "y")->nonEmpty - 3);
        const auto misspelt = std::find_if(r.spelling.begin(), r.spelling.end(),
                                           [](const QrDriverSpelling& s) { return s.value == "Bregen"; });
        ASSERT_NE(misspelt, r.spelling.end());
        EXPECT_EQ(misspelt->record, c.nanRecord);
    }
}

// The genuine workbook of 4,000,000 cells is analysed by the driver held to 1.5 GB of address space: the
// reading notes read the workbook once before the table is read, and what that read gave back to the
// allocator is room for the second (it was counted as taken and the workbook refused).
TEST(DriverReading, AGenuineWorkbookOfFourMillionCellsIsAnalysedWithinOneAndAHalfGigabytes) {
    if (qrtest::UnderAddressSanitizer() || qrtest::UnderThreadSanitizer())
        GTEST_SKIP() << "address-space limits do not go with the sanitizers";
    const std::filesystem::path& book = qrtest::LargeGenuineWorkbook();
    const qrtest::ShellResult r =
        qrtest::ShellRun("ulimit -v 1500000 && exec '" + std::string(qrtest::BuiltFile("qrdriver")) + "' '" +
                         book.string() + "' --overview-only 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("records with a value: 400000"), std::string::npos) << r.output;
}

// Column names holding ".", blanks, quotes and a semicolon are named whole in every statement, of an ODBC
// source and of a workbook, whose column of numbers keeps its kind with missing-value markers.
TEST(DriverReading, ColumnNamesAreQuotedWhole) {
    qrtest::ScratchDir dir;
    const std::string file = (dir / "t.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE t(\"a.b\" REAL, \"Sepal Length\" REAL, \"say \"\"hi\"\"\" TEXT, \"x;y\" TEXT);";
    for (int i = 1; i <= 30; ++i)
        sql += "INSERT INTO t VALUES(" + std::to_string(i) + "," + std::to_string(i % 5) + ",'k" +
               std::to_string(i % 3) + "','v" + std::to_string(i % 2) + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QrDriverOptions options;
    options.odbc = "DRIVER={SQLite3};Database=" + file;
    options.overviewOnly = true;
    const QrDriverResult odbc = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(odbc.exitCode, 0) << odbc.error;
    ASSERT_EQ(odbc.fields.size(), 4u);
    EXPECT_EQ(odbc.fields[0].name, "a.b");
    EXPECT_DOUBLE_EQ(odbc.fields[0].mean, 15.5);
    EXPECT_EQ(odbc.fields[2].name, "say \"hi\"");
    EXPECT_EQ(odbc.fields[3].dictionaryValues, 2);

    // A column of numbers holding texts (the database does not enforce its type): they are empty values,
    // never 0.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE t SET \"a.b\" = 'NA' WHERE rowid IN (1, 2);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    const QrDriverResult missing = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(missing.exitCode, 0) << missing.error;
    EXPECT_EQ(missing.fields[0].kind, QrKindNumeric);
    EXPECT_EQ(missing.fields[0].nonEmpty, 28u);
    EXPECT_DOUBLE_EQ(missing.fields[0].mean, 16.5);  // 3 .. 30

    const std::string book = (dir / "flowers.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    for (const char* name : {"One", "Two"}) {
        lxw_worksheet* sheet = workbook_add_worksheet(wb, name);
        worksheet_write_string(sheet, 0, 0, "Sepal.Length", nullptr);
        worksheet_write_string(sheet, 0, 1, "Species", nullptr);
        for (lxw_row_t i = 1; i <= 30; ++i) {
            if (i == 5 || i == 9)
                worksheet_write_string(sheet, i, 0, "NA", nullptr);
            else
                worksheet_write_number(sheet, i, 0, 4.0 + i % 7, nullptr);
            worksheet_write_string(sheet, i, 1, i % 2 ? "setosa" : "virginica", nullptr);
        }
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QrDriverOptions sheet;
    sheet.overviewOnly = true;
    const QrDriverResult one = QrRunDriver(book, nullptr, sheet);
    ASSERT_EQ(one.exitCode, 0) << one.error;
    ASSERT_EQ(one.fields.size(), 2u);
    EXPECT_EQ(one.fields[0].name, "Sepal.Length");
    // Two "NA" cells keep the column of numbers one: they are empty values.
    EXPECT_EQ(one.fields[0].kind, QrKindNumeric);
    EXPECT_EQ(one.fields[0].nonEmpty, 28u);
    EXPECT_NE(
        Messages(one).find("Sepal.Length read as numbers: 2 values 'NA' mark missing values and are read "
                           "as empty."),
        std::string::npos)
        << Messages(one);
}

// A deviating date is listed in the program's date form and written to the CSV list as YYYY-MM-DD, which
// other tools read alike whatever the date settings.
TEST(DriverReading, DeviationListWritesDatesAsYearMonthDay) {
    qrtest::ScratchDir dir;
    std::string csv = "Group,Day,Amount\n";
    const char* days[] = {"01.09.2018", "15.03.2019", "02.02.2020"};
    for (int i = 0; i < 300; ++i)
        csv += std::string(1, static_cast<char>('A' + i % 3)) + "," + days[i == 31 ? 2 : i % 3] + "," +
               std::to_string(10 * (i % 3 + 1) + i % 3) + "\n";
    std::ofstream(dir / "t.csv", std::ios::binary) << csv;
    QrDriverOptions options;
    options.dateFormat = "dd.mm.yyyy";
    options.deviationsCsv = (dir / "deviations.csv").string();
    const QrDriverResult r = QrRunDriver((dir / "t.csv").string(), nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    const auto day = std::find_if(r.deviations.begin(), r.deviations.end(),
                                  [](const QrDriverDeviation& d) { return d.field == "Day"; });
    ASSERT_NE(day, r.deviations.end());
    EXPECT_EQ(day->record, 32u);
    EXPECT_EQ(day->value, "02.02.2020");
    std::ifstream in(options.deviationsCsv);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("\n32,Day,2020-02-02,"), std::string::npos) << written.str();
    EXPECT_EQ(written.str().find("02.02.2020"), std::string::npos) << written.str();
}

// Title lines above a sheet's table: without --skip the run says that the first rows hold fewer filled
// cells and which --skip leaves them out; with it the table is read from its field names.
TEST(DriverReading, SkipLeavesOutTheTitleRowsOfASheet) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "titled.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Data");
    worksheet_write_string(sheet, 0, 0, "Population by region", nullptr);
    worksheet_write_string(sheet, 1, 0, "Source: a survey", nullptr);
    worksheet_write_string(sheet, 3, 0, "Region", nullptr);
    worksheet_write_string(sheet, 3, 1, "People", nullptr);
    worksheet_write_string(sheet, 3, 2, "Kind", nullptr);
    for (lxw_row_t i = 4; i < 44; ++i) {
        worksheet_write_string(sheet, i, 0, i % 2 ? "North" : "South", nullptr);
        worksheet_write_number(sheet, i, 1, 100.0 + i, nullptr);
        worksheet_write_string(sheet, i, 2, i % 3 ? "town" : "city", nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult titled = QrRunDriver(book, nullptr, options);
    EXPECT_EQ(titled.exitCode, 1);
    EXPECT_NE(titled.error.find("The first 3 rows of sheet \"Data\" hold fewer filled cells than the table "
                                "below (a title?); --skip 3 leaves them out."),
              std::string::npos)
        << titled.error;
    options.skip = 3;
    const QrDriverResult read = QrRunDriver(book, nullptr, options);
    ASSERT_EQ(read.exitCode, 0) << read.error;
    EXPECT_EQ(read.records, 40u);
    ASSERT_EQ(read.fields.size(), 3u);
    EXPECT_EQ(read.fields[0].name, "Region");
    EXPECT_EQ(read.fields[1].kind, QrKindNumeric);
    EXPECT_DOUBLE_EQ(read.fields[1].mean, 123.5);
    EXPECT_EQ(Messages(read).find("fewer filled cells"), std::string::npos) << Messages(read);
    options.skip = 1;  // one title row left
    const QrDriverResult partly = QrRunDriver(book, nullptr, options);
    EXPECT_NE((partly.error + Messages(partly))
                  .find("The first 2 rows of sheet \"Data\" after the 1 skipped hold fewer filled "
                        "cells than the table below (a title?); --skip 3 leaves them out."),
              std::string::npos)
        << Messages(partly) << partly.error;

    // A first row that numbers the columns by formulas, saved with their results, above the names.
    const std::string numbered = (dir / "numbered.xls").string();
    {
        using namespace qrtest;
        std::string cells = BiffFormula(0, 0, FormulaNumber(1)) + BiffFormula(0, 1, FormulaNumber(2)) +
                            LabelCell(1, 0, 0) + LabelCell(1, 1, 1);
        for (unsigned r = 2; r < 22; ++r)
            cells += BiffRecord(0x0203, BiffCell(r, 0, 0) + FormulaNumber(r)) +
                     BiffRecord(0x0203, BiffCell(r, 1, 0) + FormulaNumber(r * 2.5));
        std::ofstream(numbered, std::ios::binary) << BiffWorkbook({"width", "weight"}, cells, 22);
    }
    options.skip = 0;
    const QrDriverResult columns = QrRunDriver(numbered, nullptr, options);
    EXPECT_NE((columns.error + Messages(columns))
                  .find("The first 1 row of sheet \"S\" stands above the field names in row 2 (column "
                        "numbers?); --skip 1 leaves it out."),
              std::string::npos)
        << Messages(columns) << columns.error;
    options.skip = 1;
    const QrDriverResult named = QrRunDriver(numbered, nullptr, options);
    ASSERT_EQ(named.exitCode, 0) << named.error;
    EXPECT_EQ(named.records, 20u);
    ASSERT_EQ(named.fields.size(), 2u);
    EXPECT_EQ(named.fields[1].name, "weight");
    EXPECT_DOUBLE_EQ(named.fields[1].mean, 11.5 * 2.5);
}

// A sheet shaped as people write them: a few title rows (one of them filling most columns), the table of
// texts, numbers, truth values and dates, an empty row, and notes at the bottom, one of them in a column of
// numbers. The run names the --skip that reaches the field names in a message of whole sentences; with it
// the notes below are left out with a note, and the columns keep their kinds.
TEST(DriverReading, TitleAndFooterRowsAroundASheetsTable) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "people.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "arts");
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "Lots of people", nullptr);
    worksheet_write_string(sheet, 1, 0, "write things", nullptr);
    worksheet_write_string(sheet, 1, 3, "above the table", nullptr);
    const char* spread[] = {"at", "the", "top", "of"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 2, c, spread[c], nullptr);
    worksheet_write_string(sheet, 3, 0, "or merge cells", nullptr);
    const char* names[] = {"Name", "Profession", "Age", "Has kids", "Date of birth", "Date of death"};
    for (lxw_col_t c = 0; c < 6; ++c) worksheet_write_string(sheet, 4, c, names[c], nullptr);
    for (lxw_row_t i = 0; i < 12; ++i) {
        const lxw_row_t row = 5 + i;
        worksheet_write_string(sheet, row, 0, ("Person " + std::to_string(i)).c_str(), nullptr);
        worksheet_write_string(sheet, row, 1, i % 2 ? "actor" : "musician", nullptr);
        worksheet_write_number(sheet, row, 2, 50 + i, nullptr);
        worksheet_write_boolean(sheet, row, 3, i % 3 == 0, nullptr);
        lxw_datetime born = {1940 + static_cast<int>(i), 1 + static_cast<int>(i), 8, 0, 0, 0};
        lxw_datetime died = {1990 + static_cast<int>(i), 1 + static_cast<int>(i), 10, 0, 0, 0};
        worksheet_write_datetime(sheet, row, 4, &born, dateFormat);
        worksheet_write_datetime(sheet, row, 5, &died, dateFormat);
    }
    worksheet_write_string(sheet, 18, 0, "Lots of people", nullptr);
    worksheet_write_string(sheet, 19, 2, "also write notes at the bottom", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult titled = QrRunDriver(book, nullptr, options);
    EXPECT_EQ(titled.exitCode, 1);
    EXPECT_NE(titled.error.find(". The first 4 rows of sheet \"arts\" hold fewer filled cells than the table "
                                "below (a title?); --skip 4 leaves them out."),
              std::string::npos)
        << titled.error;

    options.skip = 4;
    const QrDriverResult read = QrRunDriver(book, nullptr, options);
    ASSERT_EQ(read.exitCode, 0) << read.error;
    EXPECT_EQ(read.records, 12u);
    ASSERT_EQ(read.fields.size(), 6u);
    EXPECT_EQ(read.fields[0].name, "Name");
    EXPECT_EQ(read.fields[2].kind, QrKindNumeric);
    EXPECT_DOUBLE_EQ(read.fields[2].mean, 55.5);
    EXPECT_NE(read.fields[5].kind, QrKindCategorical);
    EXPECT_NE(Messages(read).find("Rows 18 to 20 of sheet \"arts\" hold 2 notes below the table, not "
                                  "records; they are left out."),
              std::string::npos)
        << Messages(read);
    EXPECT_EQ(Messages(read).find("fewer filled cells"), std::string::npos) << Messages(read);
}

// A document an earlier version saved from a lone BIFF4 worksheet (labels, numbers and RK numbers, no
// formulas) names its table "Worksheet$", where the reader now calls the sheet "Sheet1": it opens, and
// lists the sheet's values. The document names the workbook by its full path in four texts, each led by
// a byte of its length (the statement, the connect string twice, the list of related tables); they are
// pointed at a copy of the workbook here and the document sealed again over its new count of bytes.
TEST(DriverReading, ADocumentOfALoneWorksheetSavedEarlierOpens) {
    qrtest::ScratchDir dir;
    const std::filesystem::path fixtures = qrtest::TestsDir() / "tools" / "documents";
    const std::filesystem::path book = dir / "lone-worksheet.xls";
    std::filesystem::copy_file(fixtures / "lone-worksheet.xls", book);
    std::string bytes;
    {
        std::ifstream in(fixtures / "lone-worksheet.qnl", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(bytes.find("FROM `Worksheet$`"), std::string::npos);
    const std::string saved = "/tmp/qr-saved/lone-worksheet.xls", path = book.string();
    std::vector<size_t> found;
    for (size_t at = bytes.find(saved); at != std::string::npos; at = bytes.find(saved, at + 1))
        found.push_back(at);
    ASSERT_EQ(found.size(), 4u);
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
        const bool connect = *at >= 4 && bytes.compare(*at - 4, 4, "DBQ=") == 0;
        const size_t start = connect ? bytes.rfind("Provider=", *at) : *at;
        ASSERT_NE(start, std::string::npos);
        ASSERT_GT(start, 0u);
        const size_t length = static_cast<unsigned char>(bytes[start - 1]);
        ASSERT_GE(start + length, *at + saved.size());
        const size_t now = length - saved.size() + path.size();
        ASSERT_LT(now, 255u);
        bytes.replace(*at, saved.size(), path);
        bytes[start - 1] = static_cast<char>(now);
    }
    // The seal at the end counts the bytes before it: their count changed with the path.
    ASSERT_GT(bytes.size(), 12u);
    const size_t sealed = bytes.size() - 12;
    for (size_t i = 0; i < 4; ++i) bytes[sealed + 4 + i] = static_cast<char>(sealed >> (8 * i) & 0xFF);
    qrtest::ResealDocument(bytes);
    const std::filesystem::path document = dir / "earlier.qnl";
    std::ofstream(document, std::ios::binary | std::ios::trunc) << bytes;

    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult opened = QrRunDriver(document.string(), nullptr, options);
    ASSERT_EQ(opened.exitCode, 0) << opened.error;
    EXPECT_EQ(opened.records, 11u);
    const QrDriverField* item = FindField(opened, "item");
    const QrDriverField* count = FindField(opened, "count");
    const QrDriverField* price = FindField(opened, "price");
    ASSERT_TRUE(item && count && price) << opened.report;
    EXPECT_EQ(item->kind, 1);
    EXPECT_EQ(count->nonEmpty, 11u);
    EXPECT_DOUBLE_EQ(count->mean, 18.0);
    EXPECT_EQ(price->nonEmpty, 11u);
    EXPECT_DOUBLE_EQ(price->mean, 15.25);
}

}  // namespace

// Sheets shaped as users have them. A column of numbers with one text ("5.9 cm") stays a column of numbers:
// the text is read as empty and named with its row. A sheet whose field names repeat ("x", "x", "y")
// is read with the repeated name given a suffix, and never stands in the way of another sheet of the
// book. Notes below the table that end in a short word ("too!") are left out as a block.
TEST(DriverReading, SheetsAsUsersWriteThem) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "book.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* scratch = workbook_add_worksheet(wb, "scratch");
    const char* repeated[] = {"x", "x", "y"};
    for (lxw_col_t c = 0; c < 3; ++c) worksheet_write_string(scratch, 0, c, repeated[c], nullptr);
    for (lxw_row_t i = 1; i <= 20; ++i) {
        worksheet_write_number(scratch, i, 0, i, nullptr);
        worksheet_write_number(scratch, i, 1, i % 4, nullptr);
        worksheet_write_string(scratch, i, 2, i % 2 ? "a" : "b", nullptr);
    }
    lxw_worksheet* data = workbook_add_worksheet(wb, "data");
    worksheet_write_string(data, 0, 0, "Sepal.Length", nullptr);
    worksheet_write_string(data, 0, 1, "Species", nullptr);
    double sum = 0;
    for (lxw_row_t i = 1; i <= 150; ++i) {
        const double length = 4.5 + i % 30 / 10.0;
        if (i == 71) {
            worksheet_write_string(data, i, 0, "5.9 cm", nullptr);
        } else {
            worksheet_write_number(data, i, 0, length, nullptr);
            sum += length;
        }
        worksheet_write_string(data, i, 1, i % 3 ? "setosa" : "virginica", nullptr);
    }
    lxw_worksheet* people = workbook_add_worksheet(wb, "people");
    const char* names[] = {"Name", "Profession", "Age", "Date of death"};
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(people, 0, c, names[c], nullptr);
    for (lxw_row_t i = 1; i <= 10; ++i) {
        worksheet_write_string(people, i, 0, ("Person " + std::to_string(i)).c_str(), nullptr);
        worksheet_write_string(people, i, 1, i % 2 ? "actor" : "musician", nullptr);
        worksheet_write_number(people, i, 2, 50 + i, nullptr);
        lxw_datetime died = {1990 + static_cast<int>(i), static_cast<int>(i), 10, 0, 0, 0};
        worksheet_write_datetime(people, i, 3, &died, dateFormat);
    }
    worksheet_write_string(people, 11, 0, "Lots of people", nullptr);
    worksheet_write_string(people, 12, 2, "write notes", nullptr);
    worksheet_write_string(people, 13, 0, "too!", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult first = QrRunDriver(book, nullptr, options);
    ASSERT_EQ(first.exitCode, 0) << first.error;
    ASSERT_EQ(first.fields.size(), 3u);
    EXPECT_EQ(first.fields[0].name, "x");
    EXPECT_EQ(first.fields[1].name, "x_2");
    EXPECT_DOUBLE_EQ(first.fields[1].mean, 1.5);

    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const LocaleScope scope(locale);
        options.tables = {"data"};
        const QrDriverResult iris = QrRunDriver(book, nullptr, options);
        ASSERT_EQ(iris.exitCode, 0) << iris.error;
        EXPECT_EQ(iris.records, 150u);
        ASSERT_EQ(iris.fields.size(), 2u);
        EXPECT_EQ(iris.fields[0].kind, QrKindNumeric);
        EXPECT_EQ(iris.fields[0].nonEmpty, 149u);
        EXPECT_NEAR(iris.fields[0].mean, sum / 149, 1e-9);
        EXPECT_NE(Messages(iris).find("Sepal.Length read as numbers: 1 value is no number and is read as "
                                      "empty: row 72 (\"5.9 cm\")."),
                  std::string::npos)
            << Messages(iris);

        options.tables = {"people"};
        const QrDriverResult deaths = QrRunDriver(book, nullptr, options);
        ASSERT_EQ(deaths.exitCode, 0) << deaths.error;
        EXPECT_EQ(deaths.records, 10u);
        ASSERT_EQ(deaths.fields.size(), 4u);
        EXPECT_EQ(deaths.fields[2].kind, QrKindNumeric);
        EXPECT_NE(deaths.fields[3].kind, QrKindCategorical);
        EXPECT_NE(Messages(deaths).find("Rows 12 to 14 of sheet \"people\" hold 3 notes below the table, not "
                                        "records; they are left out."),
                  std::string::npos)
            << Messages(deaths);
    }
}

// Tables as other programs write them, read alike under a point and a comma locale: the same kinds, counts
// and notes. Quoted field names or texts leave the point the only reading of an unquoted "23.110" in a
// comma-delimited file; "?" marks a missing value among numbers; a record padded with empty fields keeps a
// longer field-name line; R's and pandas' row numbers leave the names with their columns; a column written
// three to one in the file's settled convention is read as numbers.
TEST(DriverReading, TablesAsOtherProgramsWriteThem) {
    auto temperatures = [](const std::string& names, bool quotedText, bool quotedNumbers) {
        std::string text = names + "\n";
        for (int i = 0; i < 20; ++i) {
            const std::string jan = std::to_string(23 + i % 3) + "." + std::to_string(100 + i * 7 % 900);
            text += std::to_string(1950 + i) + "," +
                    (quotedText ? "\"site " + std::to_string(i % 4) + "\"," : "") + jan + "," +
                    (quotedNumbers ? "\"24,050\"" : "24.050") + "\n";
        }
        return text;
    };
    double janMean = 0;
    for (int i = 0; i < 20; ++i) janMean += (23 + i % 3) + (100 + i * 7 % 900) / 1000.0;
    janMean /= 20;
    auto measures = [](bool firstQuestion) {
        std::string text = "species,bill,flipper,mass\n";
        if (firstQuestion) text += "Adelie,?,?,?\n";
        for (int i = 0; i < 30; ++i)
            text += std::string(i % 2 ? "Adelie" : "Gentoo") + "," +
                    (i == 7 && !firstQuestion ? "?" : std::to_string(35 + i % 7) + ".5") + "," +
                    (i == 11 && !firstQuestion ? " ? " : std::to_string(180 + i % 9)) + "," +
                    std::to_string(3000 + i * 10) + "\n";
        return text;
    };
    std::string padded = "version,codename,created,release,eol,eol-server\n";
    for (int i = 0; i < 20; ++i)
        padded += std::to_string(4 + i / 2) + (i % 2 ? ".10" : ".04") + ",name " + std::to_string(i) + "," +
                  std::to_string(2004 + i / 2) + "-0" + std::to_string(1 + i % 9) + "-05," +
                  std::to_string(2004 + i / 2) + "-1" + std::to_string(i % 3) + "-20," +
                  std::to_string(2006 + i / 2) + "-04-30" +
                  (i % 5 == 4 ? "," + std::to_string(2009 + i / 2) + "-06-01" : "") + (i == 3 ? ",,,," : "") +
                  "\n";
    auto rowNumbers = [](const std::string& names, bool quoted) {
        std::string text = names + "\n";
        const std::string q = quoted ? "\"" : "";
        for (int i = 0; i < 25; ++i)
            text += q + std::to_string(i + 1) + q + "," + q + (i % 2 ? "a" : "b") + q + "," +
                    std::to_string(150 + i % 20) + "," + std::to_string(60 + i % 9) + ".3" +
                    (names.starts_with("\"group\"") || names.starts_with(",") ? "," + std::to_string(20 + i)
                                                                              : "") +
                    "\n";
        return text;
    };
    // A table of staff with a running number: `lead` before every line but the names, `tail` after them,
    // `row` the first field of each record (its number by default).
    auto staff = [](const std::string& names, const std::function<std::string(int)>& row,
                    const std::function<std::string(int)>& tail, bool keep = true) {
        std::string text = names + "\n";
        for (int i = 0; i < 30; ++i)
            if (keep || i % 4 != 3)
                text += row(i) + ",n" + std::to_string(i % 6) + "," + std::to_string(30 + i % 9) + tail(i) + "\n";
        return text;
    };
    // R's write.table of staff: names one short over row names (the row numbers by default), `quoted` as R
    // quotes (row names and texts), the hiring day empty in every 7th record; a subset of the frame keeps
    // the records `kept` names.
    auto written =
        [](
            char delimiter, bool quoted,
            const std::function<std::string(int)>& label = [](int i) { return std::to_string(i + 1); },
            const std::function<bool(int)>& kept = [](int) { return true; }) {
            const std::string q = quoted ? "\"" : "", d(1, delimiter);
            std::string text =
                q + "Name" + q + d + q + "Grade" + q + d + q + "Salary" + q + d + q + "Hired" + q + "\n";
            for (int i = 0; i < 40; ++i)
                if (kept(i))
                    text += q + label(i) + q + d + q + "n" + std::to_string(i % 6) + q + d +
                            std::to_string(1 + i % 5) + d + std::to_string(30000 + i * 100) + d +
                            (i % 7 == 6 ? "" : q + "0" + std::to_string(1 + i % 9) + ".03.2002" + q) + "\n";
            return text;
        };
    const auto number = [](int i) { return std::to_string(i + 1); };
    const auto subset = [](int i) { return i % 4 != 1; };
    const auto none = [](int) { return std::string(); };
    std::string split = "\"id\",\"length\",\"width\"\n";
    for (int i = 0; i < 100; ++i)
        split += std::to_string(i) + "," + std::to_string(10 + i % 7) + ".5," +
                 (i % 4 == 3 ? "\"547,6\"" : "549.8") + "\n";
    const auto keep = [](QrDriverOptions&) {};
    const std::vector<Case> cases = {
        {"quoted names over unquoted numbers with three decimals",
         temperatures("\"YEAR\",\"JAN\",\"FEB\"", false, false),
         "",
         keep,
         20,
         {{"JAN", QrKindNumeric, 20, janMean}, {"FEB", QrKindNumeric, 20, 24.05}},
         {},
         {"read as text", "read both ways"}},
        {"a quoted text column beside numbers with three decimals",
         temperatures("YEAR,SITE,JAN,FEB", true, false),
         "",
         keep,
         20,
         {{"JAN", QrKindNumeric, 20, janMean}, {"SITE", QrKindCategorical}},
         {},
         {"read as text", "read both ways"}},
        {"quoted numbers with a comma keep the settings' reading",
         temperatures("YEAR,JAN,FEB", false, true),
         "",
         keep,
         20,
         {{"JAN", QrKindNumeric, 20, kAny}, {"FEB", QrKindNumeric, 20, kAny}},
         {},
         {"read as text"}},
        {"a first record of question marks",
         measures(true),
         "",
         keep,
         31,
         {{"bill", QrKindNumeric, 30, kAny},
          {"flipper", QrKindNumeric, 30, kAny},
          {"mass", QrKindNumeric, 30}},
         {"bill read as numbers: 1 value '?' mark missing values and are read as empty.",
          "flipper read as numbers: 1 value '?' mark missing values and are read as empty."},
         {"read as text", "units", "breaks the kinds"}},
        {"scattered question marks",
         measures(false),
         "",
         keep,
         30,
         {{"bill", QrKindNumeric, 29, kAny}, {"flipper", QrKindNumeric, 29, kAny}},
         {"bill read as numbers: 1 value '?' mark", "flipper read as numbers: 1 value '?' mark"},
         {"read as text"}},
        {"a record padded with empty fields under a longer field-name line",
         padded,
         "",
         keep,
         20,
         {{"codename", QrKindCategorical},
          {"eol", QrKindDateNumber, 20, kAny},
          {"eol-server", QrKindDateNumber, 4, kAny}},
         {},
         {"before the table", "Field2"}},
        {"an empty first name over row numbers, one field short",
         rowNumbers(",b,c,d", false),
         "",
         keep,
         25,
         {{"Field1", QrKindNumeric, 25, 13},
          {"Field2", QrKindCategorical},
          {"b", QrKindNumeric, 25, kAny},
          {"d", QrKindNumeric, 25, 32}},
         {"Line 1 \",b,c,d\" has one field fewer than the records, which begin with row numbers"},
         {"is skipped", "more fields"}},
        {"R's write.csv: an empty quoted name over row numbers",
         rowNumbers("\"\",\"b\",\"c\",\"d\"", true),
         "",
         keep,
         25,
         {{"Field1", QrKindNumeric, 25, 13},
          {"b", QrKindCategorical},
          {"c", QrKindNumeric, 25, kAny},
          {"d", QrKindNumeric, 25, kAny}},
         {},
         {"is skipped", "fields than"}},
        {"R's write.table: names one short over quoted row numbers",
         rowNumbers("\"group\",\"height\",\"weight\",\"age_in_years\"", true),
         "",
         keep,
         25,
         {{"Field1", QrKindNumeric, 25, 13},
          {"group", QrKindCategorical},
          {"height", QrKindNumeric, 25, kAny},
          {"age_in_years", QrKindNumeric, 25, 32}},
         {"has one field fewer than the records, which begin with row numbers: its names are those of the "
          "fields after the first; --row-numbers no names the fields from the first."},
         {"is skipped", "more fields", "age_i\n", "Field5"}},
        {"a column written three to one in the file's settled convention",
         split,
         "",
         keep,
         100,
         {{"width", QrKindNumeric, 75, 549.8}},
         {"Column \"width\" is read with '.' as the decimal character, as 75 of its values are written; 25 "
          "values "
          "written with ',' as the decimal character are read as empty: lines 5 (\"547,6\")"},
         {"read as text"}},
        // A running number named as one ("Id", "No.") by a names line one short, and nothing else of R's
        // layout: the names stand from the left over a trailing delimiter (one note filled) or a notes column
        // without a name, and the note names the option for the other reading.
        {"a named running number and a trailing delimiter",
         staff("Id,Name,Age", number, [](int i) { return std::string(i == 9 ? ",re-measured" : ","); }),
         "",
         keep,
         30,
         {{"Id", QrKindNumeric, 30, 15.5}, {"Name", QrKindCategorical}, {"Age", QrKindNumeric, 30, kAny}},
         {"30 records have more fields than the field-name line (3)",
          "Line 1 \"Id,Name,Age\" has one field fewer than the records, which begin with row numbers: its "
          "first "
          "name \"Id\" names them and the last field has no name; --row-numbers yes names the fields after "
          "the "
          "first."},
         {"names are those"}},
        {"a running number named No. and a notes column without a name",
         staff("No.,Name,Age", number, [](int i) { return ",note " + std::to_string(i % 3); }),
         "",
         keep,
         30,
         {{"No.", QrKindNumeric, 30, 15.5}, {"Name", QrKindCategorical}, {"Age", QrKindNumeric, 30, kAny}},
         {"its first name \"No.\" names them"},
         {"names are those"}},
        {"the other reading asked for over a named running number",
         staff("Id,Name,Age", number, [](int i) { return ",note " + std::to_string(i % 3); }),
         "",
         [](QrDriverOptions& o) { o.rowNumbers = 1; },
         30,
         {{"Field1", QrKindNumeric, 30, 15.5}, {"Id", QrKindCategorical}, {"Age", QrKindCategorical}},
         {},
         {"row numbers", "more fields"}},
        // R's write.table: names one short over row numbers, whatever the first name (not one of a running
        // number), delimited by commas or tabs, quoted or not, a last column empty now and then (na = "").
        {"R's write.table: names one short over bare row numbers",
         written(',', false),
         "",
         keep,
         40,
         {{"Field1", QrKindNumeric, 40, 20.5},
          {"Name", QrKindCategorical},
          {"Grade", QrKindNumeric, 40, 3},
          {"Salary", QrKindNumeric, 40, 31950},
          {"Hired", QrKindDateNumber, 35, kAny}},
         {"Line 1 \"Name,Grade,Salary,Hired\" has one field fewer than the records, which begin with row "
          "numbers: its names are those of the fields after the first; --row-numbers no names the fields "
          "from "
          "the first."},
         {"more fields", "Field6"}},
        {"R's write.table with tabs",
         written('\t', false),
         "",
         keep,
         40,
         {{"Field1", QrKindNumeric, 40, 20.5},
          {"Grade", QrKindNumeric, 40, 3},
          {"Salary", QrKindNumeric, 40, 31950},
          {"Hired", QrKindDateNumber, 35, kAny}},
         {"its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"R's write.table quoted, an empty value now and then",
         written(',', true),
         "",
         keep,
         40,
         {{"Field1", QrKindNumeric, 40, 20.5},
          {"Grade", QrKindNumeric, 40, 3},
          {"Salary", QrKindNumeric, 40, 31950},
          {"Hired", QrKindDateNumber, 35, kAny}},
         {"its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"the other reading asked for over R's row numbers",
         written(',', false),
         "",
         [](QrDriverOptions& o) { o.rowNumbers = 0; },
         40,
         {{"Name", QrKindNumeric, 40, 20.5}, {"Field5", QrKindDateNumber, 35, kAny}},
         {"40 records have more fields than the field-name line (4)"},
         {"row numbers"}},
        // R's write.table of a subset or a sorted frame: its row names no longer count up one by one, and
        // still the names stand over the fields after them; --row-numbers yes reads so over any records
        // under a names line one short.
        {"R's write.table of a subset, quoted",
         written(',', true, number, subset),
         "",
         keep,
         30,
         {{"Field1", QrKindNumeric, 30, 20.0 + 2.0 / 3},
          {"Name", QrKindCategorical},
          {"Grade", QrKindNumeric, 30, 3},
          {"Salary", QrKindNumeric, 30, 31966.0 + 2.0 / 3},
          {"Hired", QrKindDateNumber, 26, kAny}},
         {"Line 1 \"\"Name\",\"Grade\",\"Salary\",\"Hired\"\" has one field fewer than the records, which "
          "begin with row numbers: its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"R's write.table of a subset with tabs",
         written('\t', false, number, subset),
         "",
         keep,
         30,
         {{"Field1", QrKindNumeric, 30, 20.0 + 2.0 / 3}, {"Salary", QrKindNumeric, 30, 31966.0 + 2.0 / 3}},
         {"its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"R's write.table of a sorted frame",
         written(',', false, [](int i) { return std::to_string((i * 17) % 40 + 1); }),
         "",
         keep,
         40,
         {{"Field1", QrKindNumeric, 40, 20.5},
          {"Grade", QrKindNumeric, 40, 3},
          {"Salary", QrKindNumeric, 40, 31950}},
         {"its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"R's write.table with names of rows",
         written(',', true, [](int i) { return "p" + std::to_string(i * 3); }),
         "",
         keep,
         40,
         {{"Field1", QrKindCategorical}, {"Name", QrKindCategorical}, {"Salary", QrKindNumeric, 40, 31950}},
         {"which begin with row names: its names are those of the fields after the first"},
         {"more fields", "Field6"}},
        {"--row-numbers yes over R's subset",
         written(',', false, number, subset),
         "",
         [](QrDriverOptions& o) { o.rowNumbers = 1; },
         30,
         {{"Field1", QrKindNumeric, 30, 20.0 + 2.0 / 3}, {"Salary", QrKindNumeric, 30, 31966.0 + 2.0 / 3}},
         {},
         {"more fields", "Field6", "row numbers"}},
        {"--row-numbers yes over row labels that repeat",
         written(',', false, [](int i) { return std::to_string(i % 5); }),
         "",
         [](QrDriverOptions& o) { o.rowNumbers = 1; },
         40,
         {{"Field1", QrKindNumeric, 40, 2},
          {"Name", QrKindCategorical},
          {"Salary", QrKindNumeric, 40, 31950}},
         {},
         {"more fields", "Field6"}},
        {"row labels that repeat: the names stand from the left",
         written(',', false, [](int i) { return std::to_string(i % 5); }),
         "",
         keep,
         40,
         {{"Name", QrKindNumeric, 40, 2}, {"Field5", QrKindDateNumber, 35, kAny}},
         {"40 records have more fields than the field-name line (4)"},
         {"row numbers", "row names"}},
        {"a trailing delimiter under names one short over different first fields",
         staff(
             "Name,Code,Age", [](int i) { return "n" + std::to_string(i); },
             [](int) { return std::string(","); }),
         "",
         keep,
         30,
         {{"Name", QrKindCategorical}, {"Age", QrKindNumeric, 30, kAny}},
         {"30 records have more fields than the field-name line (3)"},
         {"row numbers", "row names"}},
        // An empty first name over values that differ from line to line names a column of row labels.
        {"pandas' index after a filter: an empty first name over numbers with gaps",
         staff(
             ",Name,Age", [](int i) { return std::to_string(i * 2); }, none, false),
         "",
         keep,
         23,
         {{"Field1", QrKindNumeric, 23, kAny}, {"Name", QrKindCategorical}, {"Age", QrKindNumeric, 23, kAny}},
         {},
         {"is skipped"}},
        {"R's write.csv with row names: an empty quoted name over quoted texts",
         staff(
             "\"\",\"Name\",\"Age\"", [](int i) { return "\"r" + std::to_string(i + 1) + "\""; }, none),
         "",
         keep,
         30,
         {{"Field1", QrKindCategorical}, {"Name", QrKindCategorical}, {"Age", QrKindNumeric, 30, kAny}},
         {},
         {"is skipped"}},
        // Empty fields ending every line, the names line's too, are padding.
        {"every line padded with empty fields",
         staff("Id,Name,Age,,,", number, [](int) { return std::string(",,,"); }),
         "",
         keep,
         30,
         {{"Id", QrKindNumeric, 30, 15.5}, {"Name", QrKindCategorical}, {"Age", QrKindNumeric, 30, kAny}},
         {},
         {"is skipped"}},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) == "de_DE.UTF-8" && !german) continue;
        SCOPED_TRACE(locale);
        for (Case c : cases) {
            c.locale = locale;
            CheckReading(c);
        }
    }
}

// Sheets as users and other programs save them, read alike under a point and a comma locale. A column of
// mostly numbers with more texts than one in ten is read as text and names them with their rows; a date
// among amounts is one stray of a column of numbers; formula cells saved without their value (openpyxl
// writes them so, and an .xls holds none that the reader takes) read as empty, with a note, and never
// refuse the workbook.
TEST(DriverReading, SheetsAsOtherProgramsSaveThem) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "book.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* lengths = workbook_add_worksheet(wb, "lengths");
    worksheet_write_string(lengths, 0, 0, "Sepal.Length", nullptr);
    worksheet_write_string(lengths, 0, 1, "Species", nullptr);
    for (lxw_row_t i = 1; i <= 150; ++i) {
        const double length = 4.5 + i % 30 / 10.0;
        if (i % 9 == 2 && i < 150)
            worksheet_write_string(lengths, i, 0, (std::to_string(length).substr(0, 3) + " cm").c_str(),
                                   nullptr);
        else
            worksheet_write_number(lengths, i, 0, length, nullptr);
        worksheet_write_string(lengths, i, 1, i % 3 ? "setosa" : "virginica", nullptr);
    }
    lxw_worksheet* weights = workbook_add_worksheet(wb, "weights");
    worksheet_write_string(weights, 0, 0, "Name", nullptr);
    worksheet_write_string(weights, 0, 1, "Weight", nullptr);
    for (lxw_row_t i = 1; i <= 15; ++i) {
        worksheet_write_string(weights, i, 0, ("p" + std::to_string(i)).c_str(), nullptr);
        if (i == 3 || i == 8)
            worksheet_write_string(weights, i, 1, i == 3 ? "n.a." : "~60", nullptr);
        else
            worksheet_write_number(weights, i, 1, 50 + i, nullptr);
    }
    lxw_worksheet* amounts = workbook_add_worksheet(wb, "amounts");
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    worksheet_write_string(amounts, 0, 0, "Who", nullptr);
    worksheet_write_string(amounts, 0, 1, "Amount", nullptr);
    double amountSum = 0;
    for (lxw_row_t i = 1; i <= 60; ++i) {
        worksheet_write_string(amounts, i, 0, i % 2 ? "a" : "b", nullptr);
        if (i == 30) {
            lxw_datetime paid = {2021, 3, 1, 0, 0, 0};
            worksheet_write_datetime(amounts, i, 1, &paid, dateFormat);
        } else {
            worksheet_write_number(amounts, i, 1, 100 + i * 1.5, nullptr);
            amountSum += 100 + i * 1.5;
        }
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    // openpyxl saves a formula with an empty value: it computes none.
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::string formulas = (dir / "formulas.xlsx").string();
    const qrtest::ShellResult made = qrtest::ShellRun(
        "/usr/bin/python3 - '" + formulas +
        "' 2>&1 <<'QR_SCRIPT_END'\n"
        "import sys, openpyxl\n"
        "book = openpyxl.Workbook()\n"
        "sheet = book.active\n"
        "sheet.append(['a', 'b', 'sum', 'note'])\n"
        "for i in range(1, 11): sheet.append([i, 2 * i, '=A%d+B%d' % (i + 1, i + 1), 'xy'[i % 2]])\n"
        "book.save(sys.argv[1])\n"
        "QR_SCRIPT_END\n");
    ASSERT_EQ(made.status, 0) << made.output;

    struct SheetCase {
        const char* name;
        std::string path;
        std::string table;
        uint32_t records;
        std::vector<Expected> fields;
        std::vector<std::string> notes;
        std::vector<std::string> absent = {};
    };
    const std::string xls = (qrtest::TestsDir() / "database" / "xls_formulas.xls").string();
    // An .xls whose formulas were saved with their results: numbers, an error value, and a last row of
    // formulas alone.
    const std::string results = (dir / "results.xls").string();
    {
        using namespace qrtest;
        std::string cells = LabelCell(0, 0, 0) + LabelCell(0, 1, 1);
        for (unsigned r = 1; r <= 5; ++r) cells += BiffRecord(0x0203, BiffCell(r, 0, 0) + FormulaNumber(r));
        cells += BiffFormula(1, 1, FormulaNumber(2.5)) + BiffFormula(2, 1, FormulaNumber(3.5)) +
                 BiffFormula(3, 1, FormulaSpecial(2, 0x2A)) + BiffFormula(4, 1, FormulaNumber(4.5)) +
                 BiffFormula(6, 0, FormulaNumber(6)) + BiffFormula(6, 1, FormulaNumber(5.5));
        std::ofstream(results, std::ios::binary) << BiffWorkbook({"a", "b"}, cells, 7);
    }
    const std::vector<SheetCase> cases = {
        {"17 texts among 150 lengths",
         book,
         "lengths",
         150,
         {{"Sepal.Length", QrKindCategorical}},
         {"Sepal.Length read as text: 17 of its 150 values are no numbers: rows 3 (\"4.7 cm\"), 12 (\"5.6 "
          "cm\"), "
          "21 (\"6.5 cm\"), 30 (\"7.4 cm\"), 39 (\"5.3 cm\") and more."}},
        {"2 texts among 15 weights",
         book,
         "weights",
         15,
         {{"Weight", QrKindCategorical}},
         {"Weight read as text: 2 of its 15 values are no numbers: rows 4 (\"n.a.\"), 9 (\"~60\")."}},
        {"a date among amounts",
         book,
         "amounts",
         60,
         {{"Amount", QrKindNumeric, 59, amountSum / 59}},
         {"Amount read as numbers: 1 value is no number and is read as empty: row 31 (\"2021-03-01\")."}},
        {"formulas saved without a value",
         formulas,
         "",
         10,
         {{"a", QrKindNumeric, 10, 5.5}, {"sum", QrKindCategorical}},
         {"sum: 10 cells hold a formula saved without its value (the first in row 2); formulas are not "
          "computed "
          "here, so they are read as empty."}},
        {"formulas of an .xls",
         xls,
         "",
         10,
         {{"b", QrKindNumeric, 10, 11}, {"sum", QrKindCategorical}},
         {"sum: 10 cells hold a formula saved without its value (the first in row 2)"}},
        {"formula results of an .xls",
         results,
         "",
         6,
         {{"a", QrKindNumeric, 6, 3.5}, {"b", QrKindNumeric, 4, 4}},
         {"b: 1 cell holds an error value such as #DIV/0! or #N/A (the first in row 4); it is read as "
          "empty."},
         {"saved without its value"}},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) == "de_DE.UTF-8" && !german) continue;
        const LocaleScope scope(locale);
        for (const SheetCase& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            QrDriverOptions options;
            options.overviewOnly = true;
            if (!c.table.empty()) options.tables = {c.table};
            const QrDriverResult r = QrRunDriver(c.path, nullptr, options);
            ASSERT_EQ(r.exitCode, 0) << r.error;
            EXPECT_EQ(r.records, c.records);
            for (const Expected& e : c.fields) {
                const QrDriverField* f = FindField(r, e.field);
                ASSERT_TRUE(f) << e.field;
                EXPECT_EQ(f->kind, e.kind) << e.field;
                if (e.kind != QrKindNumeric) continue;
                EXPECT_EQ(f->nonEmpty, e.nonEmpty) << e.field;
                EXPECT_NEAR(f->mean, e.mean, 1e-9) << e.field;
            }
            for (const std::string& note : c.notes)
                EXPECT_NE(Messages(r).find(note), std::string::npos) << Messages(r);
            for (const std::string& note : c.absent)
                EXPECT_EQ(Messages(r).find(note), std::string::npos) << Messages(r);
        }
        // The cells those notes name as read as empty are the ones --emptied-csv lists.
        QrDriverOptions options;
        options.overviewOnly = true;
        options.emptiedCsv = (dir / "emptied.csv").string();
        const QrDriverResult error = QrRunDriver(results, nullptr, options);
        ASSERT_EQ(error.exitCode, 0) << error.error;
        ASSERT_EQ(error.emptied.size(), 1u);
        EXPECT_EQ(error.emptied[0].record, 3u);
        EXPECT_EQ(error.emptied[0].field, "b");
        EXPECT_EQ(error.emptied[0].value, "(an error value)");
        const QrDriverResult uncomputed = QrRunDriver(formulas, nullptr, options);
        ASSERT_EQ(uncomputed.exitCode, 0) << uncomputed.error;
        ASSERT_EQ(uncomputed.emptied.size(), 10u);
        for (uint64_t i = 0; i < 10; ++i) {
            EXPECT_EQ(uncomputed.emptied[i].record, i + 1);
            EXPECT_EQ(uncomputed.emptied[i].field, "sum");
            EXPECT_EQ(uncomputed.emptied[i].value, "(a formula without its value)");
        }
    }
}

// Numbers are read whole or read as empty and counted, never as the number their first digits make: digits
// grouped by threes with a blank, U+00A0 or U+202F are one number whatever the locale; "3 kg" in a column
// read as numbers is empty and counted; a decimal character given alone is no thousands character too.
TEST(DriverReading, NumbersReadWholeOrEmpty) {
    // 40 districts with a population grouped by `blank` ("63 386") and a share with a decimal comma.
    auto districts = [](const std::string& blank) {
        std::string text = "Ort;Einw;Anteil\n";
        for (int i = 1; i <= 40; ++i) {
            const int n = i * 2250 + 1000;
            const std::string low = std::to_string(n % 1000);
            text += "Ort" + std::to_string(i) + ";" + std::to_string(n / 1000) + blank +
                    std::string(3 - low.size(), '0') + low + ";0," + std::to_string(i % 9 + 1) + "\n";
        }
        return text;
    };
    const double population = 1000 + 2250 * 20.5;
    std::string masses = "a,b,c\n";
    double massMean = 0;
    for (int i = 1; i <= 30; ++i) {
        masses += "x" + std::to_string(i) + "," + std::to_string(i * 3) + (i % 10 == 0 ? " kg" : "") + "," +
                  std::to_string(i % 2) + "\n";
        massMean += i % 10 == 0 ? 0 : i * 3.0 / 27;
    }
    std::string commas = "a;b\n";
    for (int i = 1; i <= 30; ++i) commas += "x" + std::to_string(i) + ";0," + std::to_string(i) + "\n";
    double commaMean = 0;
    for (int i = 1; i <= 30; ++i) commaMean += std::stod("0." + std::to_string(i)) / 30;
    const auto keep = [](QrDriverOptions&) {};
    const std::vector<Case> cases = {
        {"thousands grouped by blanks",
         districts(" "),
         "",
         keep,
         40,
         {{"Einw", QrKindNumeric, 40, population}},
         {},
         {"read as empty", "not numbers"}},
        {"thousands grouped by U+00A0",
         districts("\xC2\xA0"),
         "",
         keep,
         40,
         {{"Einw", QrKindNumeric, 40, population}},
         {},
         {"read as empty", "not numbers"}},
        {"thousands grouped by U+202F",
         districts("\xE2\x80\xAF"),
         "",
         keep,
         40,
         {{"Einw", QrKindNumeric, 40, population}},
         {},
         {"read as empty", "not numbers"}},
        {"a unit after some numbers of a number column",
         masses,
         "",
         [](QrDriverOptions& o) { o.fields.push_back({"b", QrDriverFieldSetting::Number}); },
         30,
         {{"b", QrKindNumeric, 27, massMean}},
         {"3 of its values are not numbers"},
         {}},
        {"one stray text in 150 numbers, as a sheet reads it",
         ScoresWithTexts(1, 150),
         "",
         keep,
         150,
         {{"Score", QrKindNumeric, 149, kAny}},
         {"Score read as numbers: 1 value is no number and is read as empty: line 2 (\"n.a.\")"},
         {"read as text"}},
        {"a decimal comma given alone",
         commas,
         "",
         [](QrDriverOptions& o) { o.decimal = ","; },
         30,
         {{"b", QrKindNumeric, 30, commaMean}},
         {},
         {}},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) == "de_DE.UTF-8" && !german) continue;
        SCOPED_TRACE(locale);
        for (Case c : cases) {
            c.locale = locale;
            CheckReading(c);
        }
    }
}

// A thousands character given alone that is the locale's decimal character takes it, and the decimal
// becomes the other: numbers are never read with one character for both. A decimal character given alone
// takes it from the thousands alike.
TEST(DriverReading, ThousandsGivenAloneTakeTheDecimalCharacter) {
    // 30 records a,b: b = 0.i, written with `decimal` and delimited by `delimiter`.
    auto fractions = [](char delimiter, const std::string& decimal) {
        std::string text = std::string("a") + delimiter + "b\n";
        for (int i = 1; i <= 30; ++i)
            text += "x" + std::to_string(i) + delimiter + "0" + decimal + std::to_string(i) + "\n";
        return text;
    };
    double fractionMean = 0;
    for (int i = 1; i <= 30; ++i) fractionMean += std::stod("0." + std::to_string(i)) / 30;
    // 30 records a,b: b = i,500.5 grouped by `thousands`, with the other decimal character.
    auto amounts = [](char delimiter, const std::string& thousands) {
        const std::string decimal = thousands == "," ? "." : ",", q = delimiter == ',' ? "\"" : "";
        std::string text = std::string("a") + delimiter + "b\n";
        for (int i = 1; i <= 30; ++i)
            text += "x" + std::to_string(i) + delimiter + q + std::to_string(i) + thousands + "500" +
                    decimal + "5" + q + "\n";
        return text;
    };
    const double amountMean = 15.5 * 1000 + 500.5;
    const auto thousands = [](const char* c) { return [c](QrDriverOptions& o) { o.thousands = c; }; };
    const auto decimal = [](const char* c) { return [c](QrDriverOptions& o) { o.decimal = c; }; };
    const std::vector<Case> cases = {
        {"point thousands in a point locale",
         amounts(';', "."),
         "C.UTF-8",
         thousands("."),
         30,
         {{"b", QrKindNumeric, 30, amountMean}},
         {"--thousands . names the decimal character of the settings: numbers are read with ',' as the "
          "decimal "
          "character."},
         {}},
        {"comma thousands in a comma locale",
         amounts(',', ","),
         "de_DE.UTF-8",
         thousands(","),
         30,
         {{"b", QrKindNumeric, 30, amountMean}},
         {"--thousands , names the decimal character of the settings: numbers are read with '.' as the "
          "decimal "
          "character."},
         {}},
        {"decimal points under comma thousands in a comma locale",
         fractions(',', "."),
         "de_DE.UTF-8",
         thousands(","),
         30,
         {{"b", QrKindNumeric, 30, fractionMean}},
         {},
         {}},
        {"decimal commas under point thousands in a point locale",
         fractions(';', ","),
         "C.UTF-8",
         thousands("."),
         30,
         {{"b", QrKindNumeric, 30, fractionMean}},
         {},
         {}},
        {"comma thousands in a point locale",
         amounts(',', ","),
         "C.UTF-8",
         thousands(","),
         30,
         {{"b", QrKindNumeric, 30, amountMean}},
         {},
         {"names the decimal character"}},
        {"a decimal point given alone in a comma locale",
         amounts(',', ","),
         "de_DE.UTF-8",
         decimal("."),
         30,
         {{"b", QrKindNumeric, 30, amountMean}},
         {},
         {}},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    for (const Case& c : cases) {
        if (c.locale == "de_DE.UTF-8" && !german) continue;
        CheckReading(c);
    }
}

// Numbers grouped by blanks are numbers to the detection as to the reading: among them only the values
// that are none are named as read as empty, in one note per column that counts what --emptied-csv lists.
TEST(DriverReading, StrayValuesAmongGroupedNumbers) {
    // `count` records Ort;Wert;Anteil: Wert below 1,000, or grouped by `blank` in every `every`-th record
    // (every one with 1), `stray` in record `at` (1-based).
    auto table = [](int count, int every, const std::string& blank, const std::string& stray, int at) {
        std::string text = "Ort;Wert;Anteil\n";
        for (int i = 1; i <= count; ++i) {
            std::string value = std::to_string(100 + i * 7 % 900);
            if (i % every == 0) value = std::to_string(12 + i) + blank + std::to_string(476 + i);
            if (i == at) value = stray;
            text += "O" + std::to_string(i) + ";" + value + ";0," + std::to_string(i % 9 + 1) + "\n";
        }
        return text;
    };
    struct Stray {
        const char* name;
        std::string text;
        uint64_t record;
        std::string value;
        uint32_t numbers;
    };
    const std::vector<Stray> cases = {
        {"nine grouped among 90 small numbers", table(100, 10, " ", "-", 98), 98, "-", 99},
        {"grouped by blanks but one", table(40, 1, " ", "-", 18), 18, "-", 39},
        {"grouped by blanks but a point", table(40, 1, " ", ".", 18), 18, ".", 39},
        {"grouped by U+00A0 but a word", table(40, 1, "\xC2\xA0", "n.v.", 18), 18, "n.v.", 39},
        {"grouped by U+202F but one", table(40, 1, "\xE2\x80\xAF", "-", 7), 7, "-", 39},
    };
    const bool german = QueryLocaleIntl("de_DE.UTF-8").decimal == ",";
    qrtest::ScratchDir dir;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) == "de_DE.UTF-8" && !german) continue;
        for (const Stray& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            QrDriverOptions options;
            options.overviewOnly = true;
            options.emptiedCsv = (dir / "emptied.csv").string();
            const QrDriverResult r = RunOnText(c.text, locale, options);
            ASSERT_EQ(r.exitCode, 0) << r.error;
            const QrDriverField* f = FindField(r, "Wert");
            ASSERT_TRUE(f);
            EXPECT_EQ(f->kind, QrKindNumeric);
            EXPECT_EQ(f->nonEmpty, c.numbers);
            ASSERT_EQ(r.emptied.size(), 1u);
            EXPECT_EQ(r.emptied[0].record, c.record);
            EXPECT_EQ(r.emptied[0].value, c.value);
            const std::string messages = Messages(r);
            EXPECT_NE(messages.find("Wert read as numbers: 1 value is no number and is read as empty: line " +
                                    std::to_string(c.record + 1) + " (\"" + c.value +
                                    "\"); --field Wert=category reads the column as text.\n"),
                      std::string::npos)
                << messages;
            EXPECT_EQ(messages.find("is read as numbers but"), std::string::npos) << messages;
        }
    }
}

// A carriage return inside a quoted value is part of the value, as a line feed there is.
TEST(DriverReading, CarriageReturnInAQuotedValueIsKept) {
    std::string text = "id,text,n\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i) + ",\"a\rb" + std::to_string(i % 2) + "\"," + std::to_string(i % 3) + "\n";
    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult r = RunOnText(text, "C.UTF-8", options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    const QrDriverField* f = FindField(r, "text");
    ASSERT_TRUE(f);
    ASSERT_FALSE(f->topClasses.empty());
    for (const QrDriverClass& c : f->topClasses) EXPECT_TRUE(c.text.starts_with("a\rb")) << c.text;
}

// The notes of the reading go with the results: the report names the value read as empty.
TEST(DriverReading, ReportHoldsTheReadingNotes) {
    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult r = RunOnText(ScoresWithTexts(1, 150), "C.UTF-8", options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_NE(r.report.find("Reading notes:\n  Score read as numbers: 1 value is no number and is read as empty: "
                            "line 2 (\"n.a.\")"),
              std::string::npos)
        << r.report;
    const QrDriverResult plain = RunOnText(Lines(30), "C.UTF-8", options);
    EXPECT_EQ(plain.report.find("Reading notes:"), std::string::npos) << plain.report;
}

// Every value of a number or date column that is read as empty can be listed, not only the first few the
// notes name: --emptied-csv writes each by record, field and text, for a text file and a workbook alike;
// missing-value markers ("NA") and the texts of a text column are no such values. Without the option the
// notes say how to list them.
TEST(DriverReading, EveryEmptiedValueIsListed) {
    qrtest::ScratchDir dir;
    std::string text = "Length,Species,Born\n";
    const std::string book = (dir / "lengths.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "data");
    worksheet_write_string(sheet, 0, 0, "Length", nullptr);
    worksheet_write_string(sheet, 0, 1, "Species", nullptr);
    QrEmptiedValues expected;
    for (int i = 1; i <= 150; ++i) {
        const std::string length = i % 12 == 0 ? "5.1 cm" : i == 33 ? "NA" : std::to_string(4 + i % 7) + ".5";
        const std::string born = i == 77 ? "31.02.2001" : "1" + std::to_string(1 + i % 9) + ".03.2001";
        text += (i == 45 ? std::string("\"6,2 cm\"") : length) + "," + (i % 3 ? "setosa" : "n.a.") + "," +
                born + "\n";
        if (i % 12 == 0 || i == 45) expected.Add({uint64_t(i), "Length", i == 45 ? "6,2 cm" : length});
        if (i == 77) expected.Add({uint64_t(i), "Born", born});
        if (i % 12 == 0 || i == 33)
            worksheet_write_string(sheet, i, 0, length.c_str(), nullptr);
        else
            worksheet_write_number(sheet, i, 0, 4 + i % 7 + 0.5, nullptr);
        worksheet_write_string(sheet, i, 1, i % 3 ? "setosa" : "n.a.", nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QrEmptiedValues fromSheet;
    for (const QrDriverEmptied e : expected)
        if (e.field == "Length" && e.record != 45) fromSheet.Add(e);
    const auto same = [](const QrEmptiedValues& a, const QrEmptiedValues& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.record == y.record && x.field == y.field && x.value == y.value;
        });
    };
    const auto shown = [](const QrEmptiedValues& list) {
        std::string out;
        for (const QrDriverEmptied e : list)
            out += std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value) + "\n";
        return out;
    };
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        QrDriverOptions options;
        options.overviewOnly = true;
        options.fields.push_back({});
        options.fields.back().name = "Born";
        options.fields.back().kind = QrDriverFieldSetting::Date;
        options.fields.back().dateOrder = 1;
        const QrDriverResult hinted = RunOnText(text, locale, options);
        ASSERT_EQ(hinted.exitCode, 0) << hinted.error;
        EXPECT_NE(hinted.report.find("--emptied-csv FILE lists every value read as empty"), std::string::npos)
            << hinted.report;
        options.emptiedCsv = (dir / "emptied.csv").string();
        const QrDriverResult r = RunOnText(text, locale, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_TRUE(same(r.emptied, expected)) << shown(r.emptied);
        std::ifstream in(options.emptiedCsv, std::ios::binary);
        const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(csv.substr(0, 47), "record,field,value\n12,Length,5.1 cm\n24,Length,5") << csv;
        EXPECT_NE(csv.find("\n45,Length,\"6,2 cm\"\n"), std::string::npos) << csv;
        EXPECT_NE(csv.find("\n77,Born,31.02.2001\n"), std::string::npos) << csv;

        QrDriverOptions sheetOptions;
        sheetOptions.overviewOnly = true;
        const LocaleScope scope(locale);
        const QrDriverResult plain = QrRunDriver(book, nullptr, sheetOptions);
        ASSERT_EQ(plain.exitCode, 0) << plain.error;
        EXPECT_NE(plain.report.find("--emptied-csv FILE lists every value read as empty"), std::string::npos)
            << plain.report;
        sheetOptions.emptiedCsv = (dir / "sheet.csv").string();
        const QrDriverResult read = QrRunDriver(book, nullptr, sheetOptions);
        ASSERT_EQ(read.exitCode, 0) << read.error;
        EXPECT_TRUE(same(read.emptied, fromSheet)) << shown(read.emptied);
    }
}
