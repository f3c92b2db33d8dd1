/*
 * Checks how CTextRecordEngine turns the bytes of a text file into field values. A test fills the
 * settings, opens the engine over the bytes and asks for records by their data number. Engine and
 * test share one settings object: the engine reads the columns from it and writes back the
 * unrecognized counts and the position where a split stopped. Encoding, delimiters and skipped
 * records are set before the engine opens, while the regional characters are given to the engine
 * itself afterwards. Faults in the text do not stop a reading; they show up as warnings, counts or
 * empty values.
 */
#include "input/text_record_engine.h"

#include <gtest/gtest.h>

#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"
#include "tests/support/utf8_cases.h"

namespace {

using Values = std::vector<std::string>;

// A file, its definition and the engine over them.
struct Fixture : qrtest::TextEngineFixture {
    // The imported fields are counted here for columns defined beforehand. A test that lets the
    // engine make the columns has to count again afterwards.
    void Open(const std::string& bytes) {
        OpenEngine(bytes);
        settings.CountImportedFields();
    }
    Values Fields(uint32_t record) {
        const auto* v = engine->GetRecordFields(record);
        return v ? *v : Values{"<none>"};
    }
};

// A delimited definition with `columns` columns of the given kind, split at the delimiters.
void Delimited(C_ASCII_File_Settings& s, size_t columns, uint8_t kind = kAsciiCategorical,
               char32_t delimiter = U',') {
    s.SetDelimited(true);
    // Without complete parse a record is split directly at its delimiters and is not laid out in
    // columns first.
    s.m_bCompleteParse = 0;
    s.m_strDelimiters = {delimiter, qrtext::kDelimiterOff, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
    for (size_t i = 0; i < columns; ++i)
        s.AddField(static_cast<uint32_t>(i * 10), static_cast<uint32_t>(i * 10 + 9), kind);
    // There is one width fewer than there are columns. At least one column is needed: the count is
    // unsigned, and 0 less 1 would wrap round to a huge size.
    s.m_widths.assign(columns - 1, 10);
}

// Builds the expected line from the string table in use, so that the test needs the message number
// and its arguments but not the wording.
std::string Warning(uint32_t id, std::vector<std::string> args) {
    return FormatMessageText(QrLoadString(id), args);
}

TEST(TextRecordEngine, DelimitedSplit) {
    struct Case {
        std::string line;
        char32_t qualifier;
        // Whether a run of delimiters counts as one. "a,,b" then gives a and b with an empty third
        // value; otherwise the empty value stands in the middle.
        bool asOne;
        Values values;
    };
    // A qualifier of 0 means none. Inside a quoted value a doubled qualifier stands for one: four
    // quotes in a row open the value, give one quote and close it. In the last line the blanks
    // inside the quotes are also cut, leaving "x" with its own quotes.
    const std::vector<Case> cases = {
        {"a,\"b,c\",d", U'"', false, {"a", "b,c", "d"}},
        {"\"x\"\"y\",2,3", U'"', false, {"x\"y", "2", "3"}},
        {"a,,b", 0, true, {"a", "b", ""}},
        {"a,,b", 0, false, {"a", "", "b"}},
        {"a,b,", 0, false, {"a", "b", ""}},  // a record ending in a delimiter
        {"a", 0, false, {"a", "", ""}},      // fewer fields than columns
        {"", 0, false, {"", "", ""}},        // an empty line is a data record
        {"  a  ,\" b \",c ", U'"', false, {"a", "b", "c"}},  // blanks around a value go, quoted or not
        {"\"\"\"\",\" \"\"x\"\" \",", U'"', false, {"\"", "\"x\"", ""}},
    };
    for (const auto& c : cases) {
        Fixture f;
        Delimited(f.settings, 3);
        f.settings.m_cQualifier = c.qualifier;
        f.settings.SetConsecutiveAsOne(c.asOne);
        f.Open(c.line + "\r\n");
        EXPECT_EQ(f.Fields(0), c.values) << c.line;
        // A record with too few fields is filled up with empty values and gives no warning, unlike
        // a short record of fixed-width columns.
        EXPECT_EQ(f.engine->WarningCount(), 0u) << c.line;
    }
}

// The text has three line feeds but two records, because the first one lies between qualifiers.
// Record numbers would shift from here on if the index counted it.
TEST(TextRecordEngine, QuotedLineEndStaysInTheValue) {
    Fixture f;
    Delimited(f.settings, 2);
    f.settings.m_cQualifier = U'"';
    f.Open("\"line\nbreak\",x\ny,z\n");
    EXPECT_EQ(f.engine->GetDataRecordCount(), 2u);
    EXPECT_EQ(f.Fields(0), (Values{"line\nbreak", "x"}));
    EXPECT_EQ(f.Fields(1), (Values{"y", "z"}));
}

TEST(TextRecordEngine, ExtraFieldWarnsOnceAndJoinsTheLastColumn) {
    Fixture f;
    Delimited(f.settings, 3);
    f.Open("a,b,c,d,e\n");
    // The surplus text joins the last value without its delimiters, while the warning quotes it
    // from the first surplus delimiter on, as it stands in the record.
    EXPECT_EQ(f.Fields(0), (Values{"a", "b", "cde"}));
    ASSERT_EQ(f.engine->RecentWarnings().size(), 1u);
    EXPECT_EQ(f.engine->RecentWarnings()[0],
              "Record #0. Some characters cannot be matched to fields.  [,d,e]");
}

TEST(TextRecordEngine, LaidOutReadingGivesTheSameValues) {
    // Complete parse: the record is laid out in aligned columns and cut at their positions.
    Fixture f;
    f.settings.SetDelimited(true);
    f.settings.m_bCompleteParse = 1;
    f.settings.m_cQualifier = U'"';
    f.settings.m_strDelimiters[0] = U',';
    f.settings.m_strDelimiters[2] = qrtext::kDelimiterOff;
    f.Open("abc,\"x,y\",12\nlonger text,b,7\n");
    ASSERT_TRUE(f.engine->ComputeColumnWidths());
    EXPECT_EQ(f.settings.m_widths, (std::vector<uint32_t>{14, 9}));
    // The order matters: the widths are measured first, the columns are made from them, and then
    // the columns can be given their kinds.
    f.engine->MakeDelimitedColumns();
    for (size_t i = 0; i < f.settings.GetFieldCount(); ++i)
        f.settings.GetField(i).m_nKind = kAsciiCategorical;
    // Open counted the imported fields while there were still no columns, so they are counted
    // again.
    f.settings.CountImportedFields();
    // The quoted comma stays in "x,y", so the cut must follow the laid-out positions and not the
    // commas.
    EXPECT_EQ(f.Fields(0), (Values{"abc", "x,y", "12"}));
    EXPECT_EQ(f.Fields(1), (Values{"longer text", "b", "7"}));
    EXPECT_EQ(f.engine->WarningCount(), 0u);
}

TEST(TextRecordEngine, AsciiRecordsSplitAsBytesGiveWhatTheirCodePointsGive) {
    // Records of ASCII characters are split as the bytes of a UTF-8 or single-byte file and as the code
    // points of a UTF-16 one: values, warnings, unrecognized counts and stop positions must agree. A record
    // with an accent goes the code-point way in every file. The same with the laid-out columns of a complete
    // parse and with a definition read at its delimiters only (no complete parse).
    const std::u32string text =
        U"ab,\"1,234.5\",12/31/1999,x1,\"say \"\"hi\"\", ok\"\r\n"
        U"  cd  ,  -7.25e+2 ,1/2/2000,  x2  ,plain\n"
        U"e,$15%,2/30/2001,x3,\"multi, part\"\n"
        U"\u00E9t\u00E9,3,12/31/1999,x4,na\u00EFve\n"
        U"short,4\n"
        U",,,,\n"
        U"toomany,5,1/1/2001,x5,a,b;c\n"
        U"g,1.5E-3,12/01/1999,x7,z\n"
        U"h;1.5;3,2.500,5 000,0,x8;a b\n"
        U"f,abc,13/45/2020,x6,\"un;closed\n";
    // One way to read the text. A last column of -1 sets no limit; with 2 the split stops after
    // the third column, which makes the stop positions worth comparing.
    struct Definition {
        char32_t delimiter, qualifier;
        bool asOne;
        // The decimal character comes first and the grouping character second; 0 means that
        // nothing groups.
        CTextRegional regional;
        int lastColumn;
    };
    const std::vector<Definition> definitions = {
        {U',', U'"', false, {U'.', U',', U'/'}, -1},
        {U',', U'"', true, {U'.', U',', U'/'}, 2},
        {U';', 0, true, {U',', U'.', U'.'}, -1},
        {U' ', U'\'', false, {U'.', 0, U'/'}, -1},
    };
    // The number of columns depends on the delimiter, so the kinds are handed out in turn and
    // start over after the fifth.
    const std::vector<uint8_t> kinds = {kAsciiCategorical, kAsciiNumeric, kAsciiDateMDY, kAsciiCategorical,
                                        kAsciiNumeric};
    for (const bool complete : {true, false})
        for (const Definition& d : definitions) {
            SCOPED_TRACE(complete ? "complete parse" : "delimiters only");
            // Gathers what a reading leaves behind, so that two encodings can be compared item by
            // item.
            struct Reading {
                std::vector<Values> fields;
                std::vector<std::pair<uint32_t, int32_t>> stops;
                std::vector<std::string> warnings;
                std::vector<uint32_t> unrecognized;
            };
            // Each reading gets its own fixture, so the counts and warnings of one cannot leak
            // into the next.
            const auto read = [&](uint32_t encoding, const std::string& bytes) {
                Fixture f;
                f.settings.SetDelimited(true);
                // Switched on in both modes while the widths are measured and the columns made.
                // The mode under test is set after that, so both start from the same columns.
                f.settings.m_bCompleteParse = 1;
                f.settings.m_nEncoding = encoding;
                f.settings.m_cQualifier = d.qualifier;
                f.settings.SetConsecutiveAsOne(d.asOne);
                f.settings.m_strDelimiters = {d.delimiter, qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                                              qrtext::kDelimiterOff, qrtext::kDelimiterOff};
                f.OpenEngine(bytes);
                f.engine->SetRegional(d.regional);
                EXPECT_TRUE(f.engine->ComputeColumnWidths());
                f.engine->MakeDelimitedColumns();
                f.settings.m_bCompleteParse = complete ? 1 : 0;
                for (size_t i = 0; i < f.settings.GetFieldCount(); ++i)
                    f.settings.GetField(i).m_nKind = kinds[i % kinds.size()];
                f.settings.m_nLastColumn = d.lastColumn;
                f.settings.CountImportedFields();
                f.engine->EnableLogging(true);
                Reading r;
                // The settings hold the stop of the latest record alone, so it has to be picked up
                // right after each split.
                for (uint32_t k = 0; k < f.engine->GetDataRecordCount(); ++k) {
                    r.fields.push_back(f.Fields(k));
                    r.stops.emplace_back(f.settings.m_nStopPosition, f.settings.m_nStopImported);
                }
                r.warnings = f.engine->RecentWarnings();
                for (size_t i = 0; i < f.settings.GetFieldCount(); ++i)
                    r.unrecognized.push_back(f.settings.GetField(i).m_nUnrecognized);
                return r;
            };
            // The UTF-16 reading is the yardstick for the three others.
            const Reading points = read(kEncodingUtf16, qrtest::Utf16Le(text, true));
            std::string latin1;  // the accents of the text are the same bytes in Windows-1252
            // Cutting a code point down to one byte works because no character of the text lies
            // above U+00FF.
            for (char32_t c : text) latin1.push_back(static_cast<char>(c));
            // Ten records and at least three warnings are asked for first; two empty readings
            // would also be equal and prove nothing.
            ASSERT_GE(points.fields.size(), 10u);
            EXPECT_GE(points.warnings.size(), 3u);
            for (const auto& [encoding, bytes] :
                 {std::pair<uint32_t, std::string>{kEncodingUtf8, U32ToUtf8(text)},
                  {kEncodingUtf8, "\xEF\xBB\xBF" + U32ToUtf8(text)},
                  {kEncodingAnsi, latin1}}) {
                const Reading bytesRead = read(encoding, bytes);
                EXPECT_EQ(bytesRead.fields, points.fields)
                    << encoding << " " << static_cast<char>(d.delimiter);
                EXPECT_EQ(bytesRead.stops, points.stops) << encoding;
                EXPECT_EQ(bytesRead.warnings, points.warnings) << encoding;
                EXPECT_EQ(bytesRead.unrecognized, points.unrecognized) << encoding;
            }
        }
}

TEST(TextRecordEngine, WorkerEngineLaysOutLongRecordsAsItsFileDoes) {
    // A worker's engine reads the file of the engine it was made from: a record far longer than the
    // columns' widths is laid out as that engine lays it out (the room follows the file's longest record),
    // not cut short with a warning.
    Fixture f;
    Delimited(f.settings, 3);
    const std::string tail(600, 'z');
    f.Open("a,b,c\nd,e," + tail + "\n");
    // The worker gets its own copy, because an engine writes counts and stop positions into its
    // settings.
    C_ASCII_File_Settings copy = f.settings;
    CTextRecordEngine worker(copy, *f.engine);
    const std::u32string record = U"d,e," + Utf8ToU32(tail) + U"\n";
    const std::u32string laidOut = f.engine->LayOutDelimited(record);
    // Makes sure that the file's own engine keeps all 600 letters, though the columns are 10 wide.
    // Without this, two equally shortened layouts would pass the next check.
    EXPECT_NE(laidOut.find(Utf8ToU32(tail)), std::u32string::npos);
    EXPECT_EQ(worker.LayOutDelimited(record), laidOut);
    std::vector<std::string> warnings;
    worker.TakeWarnings(warnings);
    EXPECT_TRUE(warnings.empty());
}

// Checks the rewriting of numbers by itself, without splitting a record. The input is changed to
// plain digits with '.' as the decimal character, and IsNumericText then judges the result.
TEST(TextRecordEngine, NumericNormalisation) {
    struct Case {
        std::u32string in;
        std::string out;
        bool numeric;
    };
    // Grouping commas are dropped, while '$' and '%' turn into blanks: "$1,200" gives " 1200",
    // which still passes as a number. An exponent with a sign is written out by moving the point,
    // so "1.5E-3" gives 0.0015 and "12.5E-1" gives 1.25. "1.5E3" has no sign, stays as it is and
    // is not numeric.
    const std::vector<Case> cases = {
        {U"1,234.50", "1234.50", true}, {U"$1,200", " 1200", true},
        {U"12%", "12 ", true},          {U"1.5E+3", "1500", true},
        {U"1.5E-3", "0.0015", true},    {U"12.5E-1", "1.25", true},
        {U"15E-1", "1.5", true},        {U"2E+2", "200", true},
        {U"-1.5E-3", "-0.0015", true},  {U"1.5E3", "1.5E3", false},
        {U"abc", "abc", false},         {U"1E+999999999", "1E+999999999", false},  // never written out
    };
    Fixture f;
    // The engine needs a file to open, but its content plays no part here.
    f.Open("x\n");
    for (const auto& c : cases) {
        const std::string out = U32ToUtf8(f.engine->NormalizeNumber(c.in));
        EXPECT_EQ(out, c.out) << U32ToUtf8(c.in);
        EXPECT_EQ(C_ASCII_File_Settings::IsNumericText(out), c.numeric) << U32ToUtf8(c.in);
    }
    // The same engine takes new regional characters at once. Now '.' groups and ',' is the decimal
    // character, and the result still uses '.'.
    f.engine->SetRegional({U',', U'.', U'.'});
    EXPECT_EQ(U32ToUtf8(f.engine->NormalizeNumber(U"3,5")), "3.5");
    EXPECT_EQ(U32ToUtf8(f.engine->NormalizeNumber(U"1.234,5")), "1234.5");
}

// A thousands separator counts only between groups of three digits: "1,5" is no number where ',' groups
// thousands (it is read as empty and counted, never as 15); a missing-value marker is an empty value and
// no fault.
TEST(TextRecordEngine, ThousandsPartGroupsOfThreeAndMarkersAreEmpty) {
    // A fault can show in two ways. "1,5" is read as empty, while "3 kg" keeps its text; both
    // raise the count of the field by one.
    struct Case {
        std::string value;
        std::string read;
        uint32_t unrecognized;
    };
    const std::vector<Case> cases = {
        {"1,234", "1234", 0},  {"12,345,678.5", "12345678.5", 0},
        {"$1,200", "1200", 0}, {"1,5", "", 1},
        {"12,34,567", "", 1},  {"1,2345", "", 1},
        {"1.5,000", "", 1},    {"NA", "", 0},
        {"N/A", "", 0},        {"#N/A", "", 0},
        {"NULL", "", 0},       {"None", "", 0},
        {"NaN", "", 0},        {"n.a.", "n.a.", 1},
        {"12", "12", 0},       {"5.", "5.", 0},
        {".5", ".5", 0},       {"-.5", "-.5", 0},
        {"-3", "-3", 0},       {"+4", "+4", 0},
        {" 7 ", "7", 0},       {"-", "-", 1},
        {"1.2.3", "1.2.3", 1}, {"--3", "--3", 1},
        {"3-", "3-", 1},       {"0012.500", "0012.500", 0},
        // Digits grouped by threes with one kind of blank are one number; a blank anywhere else makes no
        // number (the text stays for the browser, the number reading finds none in it).
        {"37 520", "37520", 0},            {"-1 234 567.5", "-1234567.5", 0},
        {"37\u00A0520", "37520", 0},      {"37\u202F520", "37520", 0},
        {"3 kg", "3 kg", 1},               {"12 34", "12 34", 1},
        {"1 234\u00A0567", "1 234\u00A0567", 1}, {"1234 567", "1234 567", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Fixture f;
        // The semicolon is the delimiter so that the commas of the values are not taken for field
        // ends.
        Delimited(f.settings, 1, kAsciiNumeric, U';');
        // Needed for the two special blanks, which the source writes as UTF-8 bytes of more than
        // one character each.
        f.settings.m_nEncoding = kEncodingUtf8;
        f.Open(c.value + "\n");
        EXPECT_EQ(f.Fields(0), (Values{c.read}));
        EXPECT_EQ(f.settings.GetField(0).m_nUnrecognized, c.unrecognized);
    }
    // With ',' as the decimal character '.' groups: "5.1" is no number, "1.234,5" is.
    Fixture f;
    Delimited(f.settings, 2, kAsciiNumeric, U';');
    f.Open("5.1;1.234,5\n");
    // Set after opening but before the first split, as the characters count at the moment a record
    // is read.
    f.engine->SetRegional({U',', U'.', U'/'});
    EXPECT_EQ(f.Fields(0), (Values{"", "1234.5"}));
    EXPECT_EQ(f.settings.GetField(0).m_nUnrecognized, 1u);
}

// Counting and logging follow different rules: each bad value is counted in its field, but a
// record gets one log line, which names the first bad field.
TEST(TextRecordEngine, UnrecognizedNumbersAreLoggedOncePerRecordAndCounted) {
    Fixture f;
    Delimited(f.settings, 3, kAsciiNumeric);
    f.settings.GetField(0).m_nKind = kAsciiCategorical;
    f.settings.m_strLogFile = (f.dir / "warn.log").string();
    f.Open("a,1,2\nb,x,y\nc,3,4\nd,z,5\n");
    f.engine->EnableLogging(true);
    for (uint32_t r = 0; r < f.engine->GetDataRecordCount(); ++r) {
        const Values v = f.Fields(r);
        if (r == 1) {
            // Record 1 has two bad values, so it is the one to show that the text itself is not
            // lost.
            EXPECT_EQ(v, (Values{"b", "x", "y"}));  // values are kept
        }
    }
    // Has to come before the log is read back, and it is also what hands the path to the viewer.
    f.engine->FinishLog();
    const std::string log = qrtest::ReadBytes(f.dir / "warn.log");
    // Four records give two lines: record 1 for its field 2, though field 3 is bad too, and record
    // 3 for its field 2.
    EXPECT_EQ(log, Warning(64086, {"1", "2"}) + "\n" + Warning(64086, {"3", "2"}) + "\n");
    EXPECT_EQ(
        Warning(64086, {"1", "2"}),
        "Record #1. The field #2  is defined as quantitative but contains unrecognized value (string).");
    // The second column holds x and z, the third just y.
    EXPECT_EQ(f.settings.GetField(1).m_nUnrecognized, 2u);
    EXPECT_EQ(f.settings.GetField(2).m_nUnrecognized, 1u);
    EXPECT_EQ(f.ui.viewerPaths, (std::vector<std::string>{(f.dir / "warn.log").string()}));
}

TEST(TextRecordEngine, LogPathFromADocumentIsConfirmedFirst) {
    Fixture f;
    Delimited(f.settings, 2, kAsciiNumeric);
    f.settings.m_strLogFile = (f.dir / "victim.txt").string();
    // Marks the path as taken from a document and not chosen by the user, so the user is asked
    // before the file is written to.
    f.settings.m_bLogPathFromDocument = true;
    qrtest::WriteBytes(f.dir / "victim.txt", "precious");
    f.ui.confirmLogAnswer = false;
    // "x" is no number, so there is a warning that would go to the log.
    f.Open("x,1\n");
    f.engine->EnableLogging(true);
    f.Fields(0);
    f.engine->FinishLog();
    // The user is asked once, the answer is no, and the existing file keeps its content.
    EXPECT_EQ(f.ui.confirmedLogPaths.size(), 1u);
    EXPECT_EQ(qrtest::ReadBytes(f.dir / "victim.txt"), "precious");
    EXPECT_TRUE(f.ui.viewerPaths.empty());
}

TEST(TextRecordEngine, RecordTextIsNeverAFormat) {
    Fixture f;
    Delimited(f.settings, 2);
    // The surplus text is full of format signs. It has to reach the message unchanged, with "%%"
    // still as two characters, so it may be inserted but not interpreted.
    f.Open("a,b,%s%n%d%%,x\n");
    f.Fields(0);
    ASSERT_EQ(f.engine->RecentWarnings().size(), 1u);
    EXPECT_EQ(f.engine->RecentWarnings()[0],
              "Record #0. Some characters cannot be matched to fields.  [,%s%n%d%%,x]");
}

TEST(TextRecordEngine, DatesKeepTheirCentury) {
    // The result is day, month and year as bare digits, whatever order the text had. "valid" means
    // that the call added no warning.
    struct Case {
        std::u32string in;
        uint8_t kind;
        std::string out;
        bool valid;
    };
    // The digits come back even for a day that does not exist: "31/02/2000" gives 31022000 and a
    // warning. "31.12.1999" read month first gives month 31 and so 12311999. "29/02/2100" fails
    // because 2100 is no leap year. A time after the date is dropped. "NA" and "unknown" both come
    // out empty, but just the second one warns.
    const std::vector<Case> cases = {
        {U"5/6/1999", kAsciiDateDMY, "05061999", true},
        {U"12/31/1999", kAsciiDateMDY, "31121999", true},
        {U"31/02/2000", kAsciiDateDMY, "31022000", false},
        {U"311299", kAsciiDateDMY, "311299", true},        // six digits: three groups of two; 99 → 1999
        {U"29.02.00", kAsciiDateDMY, "290200", true},      // 00 → 2000, a leap year
        {U"01-01-2040", kAsciiDateDMY, "01012040", true},  // after 2038
        {U"29/02/2100", kAsciiDateDMY, "29022100", false},
        {U"31.12.1999", kAsciiDateMDY, "12311999", false},  // written in full: the order still counts
        // A date is read only from a text that is wholly one.
        {U"12/3x/1999", kAsciiDateDMY, "", false},
        {U"3x.03.2021", kAsciiDateDMY, "", false},
        {U"12x03x2021", kAsciiDateDMY, "", false},
        {U"12.03.2021 approx.", kAsciiDateDMY, "", false},
        {U"1.2.3.2021", kAsciiDateDMY, "", false},
        {U"unknown", kAsciiDateDMY, "", false},
        {U"NA", kAsciiDateDMY, "", true},
        {U" 5/6/1999 ", kAsciiDateDMY, "05061999", true},
        {U"05.06.1999 10:30", kAsciiDateDMY, "05061999", true},
        {U"2020-01-05T10:30:00+02:00", kAsciiDateDMY, "05012020", true},
        {U"1999.12.31", kAsciiDateDMY, "31121999", true},
        // The year first: year, month and day in either order of the column.
        {U"2020-01-05", kAsciiDateDMY, "05012020", true},
        {U"2020-01-05", kAsciiDateMDY, "05012020", true},
        {U"2020-1-5", kAsciiDateDMY, "05012020", true},
        {U"2021-02-30", kAsciiDateDMY, "30022021", false},
        {U"2021-13-01", kAsciiDateMDY, "01132021", false},
        {U"", kAsciiDateDMY, "", true},
    };
    Fixture f;
    f.Open("x\n");
    for (const auto& c : cases) {
        // One engine serves the whole table, so a fault shows as a rise in the warning count and
        // not as its value.
        const uint64_t before = f.engine->WarningCount();
        EXPECT_EQ(U32ToUtf8(f.engine->NormalizeDate(c.in, c.kind)), c.out) << U32ToUtf8(c.in);
        EXPECT_EQ(f.engine->WarningCount() == before, c.valid) << U32ToUtf8(c.in);
    }
    // The oldest warning comes first: it belongs to 31/02/2000, the first invalid row, so
    // reordering the table would change this text.
    EXPECT_EQ(f.engine->RecentWarnings().front(),
              "Record #0. Some characters cannot be matched to fields.  [31022000]");
}

// Cuts records at fixed positions, both ends included: A takes characters 0 to 3, B takes 4 to 7.
// C is not imported, so four columns give three values.
TEST(TextRecordEngine, FixedWidthColumnsAndMissingValues) {
    Fixture f;
    f.settings.AddField(0, 3, kAsciiCategorical, "A");
    f.settings.AddField(4, 7, kAsciiNumeric, "B");
    f.settings.AddField(8, 11, kAsciiNotImported, "C");
    f.settings.AddField(12, 15, kAsciiCategorical, "D");
    f.Open("ab  12  zzzzxy\nabc\n\n");
    // D would reach to 15 but the record ends after "xy"; a value that is merely cut short is
    // accepted without a warning.
    EXPECT_EQ(f.Fields(0), (Values{"ab", "12", "xy"}));
    EXPECT_EQ(f.Fields(1), (Values{"abc", "", ""}));
    EXPECT_EQ(f.Fields(2), (Values{"", "", ""}));
    // Record 0 gives no warning. "abc" ends before column 2 and the empty line before column 1,
    // and each warning names the first column without text.
    ASSERT_EQ(f.engine->RecentWarnings().size(), 2u);
    EXPECT_EQ(f.engine->RecentWarnings()[0], "Record #1. Cannot find value(s) for field(s) from #2");
    EXPECT_EQ(f.engine->RecentWarnings()[1], "Record #2. Cannot find value(s) for field(s) from #1");
}

TEST(TextRecordEngine, EncodingsWithAndWithoutMark) {
    struct Case {
        uint32_t encoding;
        std::string bytes;
    };
    // The characters are chosen for their bytes. In UTF-16 U+4E0A, U+0A05 and U+010A contain the
    // byte 0x0A, so a search for line ends byte by byte would cut inside them.
    const std::u32string text = U"é\u4E0A,b\u0A05\r\nc\u010A,\u2122d\r\n";
    const Values first = {"é\u4E0A", "b\u0A05"}, second = {"c\u010A", "\u2122d"};
    std::string utf8 = U32ToUtf8(text);
    // The last text has no line end after its second record, which must still be counted and read.
    const std::vector<Case> cases = {
        {kEncodingUtf8, utf8},
        {kEncodingUtf8, "\xEF\xBB\xBF" + utf8},
        {kEncodingUtf16, qrtest::Utf16Le(text, false)},
        {kEncodingUtf16, qrtest::Utf16Le(text, true)},
        // LF-only line ends keep every character.
        {kEncodingUtf16, qrtest::Utf16Le(U"é\u4E0A,b\u0A05\nc\u010A,\u2122d\n", true)},
        {kEncodingUtf16, qrtest::Utf16Le(U"é\u4E0A,b\u0A05\nc\u010A,\u2122d", false)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Fixture f;
        Delimited(f.settings, 2);
        f.settings.m_nEncoding = cases[i].encoding;
        f.Open(cases[i].bytes);
        // Stops here on a wrong count, since the values of wrongly cut records would say nothing
        // more.
        ASSERT_EQ(f.engine->GetDataRecordCount(), 2u) << i;
        EXPECT_EQ(f.Fields(0), first) << i;
        EXPECT_EQ(f.Fields(1), second) << i;
    }
}

// The same letter has a different byte in each code page: é is 0x82 in the OEM file and 0xE9 in
// the ANSI one.
TEST(TextRecordEngine, SingleByteCodePages) {
    Fixture oem;
    Delimited(oem.settings, 2);
    oem.settings.m_nEncoding = kEncodingOem;
    oem.Open("caf\x82,\x9B\n");
    EXPECT_EQ(oem.Fields(0), (Values{"café", "¢"}));

    Fixture ansi;
    Delimited(ansi.settings, 2);
    ansi.settings.m_nEncoding = kEncodingAnsi;
    ansi.Open("caf\xE9,\x80\n");
    EXPECT_EQ(ansi.Fields(0), (Values{"café", "€"}));

    Fixture bad;
    Delimited(bad.settings, 2);
    bad.settings.m_nEncoding = kEncodingUtf8;
    bad.Open("a\xFF,b\xC3\n");
    // 0xFF cannot occur in UTF-8, and 0xC3 opens a sequence that the line end breaks off. Each
    // becomes one U+FFFD, and the comma and line end after them keep their meaning.
    EXPECT_EQ(bad.Fields(0), (Values{"a\uFFFD", "b\uFFFD"}));
}

// Every text of the UTF-8 table between two plain fields: the field holds the characters the table gives (a
// byte outside a well-formed sequence is one U+FFFD, never swallowing the bytes after it), and the fields
// around it stay whole.
TEST(TextRecordEngine, Utf8FieldsFollowTheUtf8Table) {
    for (const qrtest::Utf8Case& c : qrtest::Utf8Cases()) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Delimited(f.settings, 3);
        f.settings.m_nEncoding = kEncodingUtf8;
        // The plain fields on both sides would change or vanish if a broken sequence took a comma
        // with it.
        f.Open("x," + c.bytes + ",y\n");
        EXPECT_EQ(f.Fields(0), (Values{"x", U32ToUtf8(c.chars), "y"}));
    }
}

TEST(TextRecordEngine, Utf16QualifierAndDelimiterOnWholeCharacters) {
    // U+2C22 is the unit bytes 0x22 ('"') and 0x2C (','): neither a qualifier nor a delimiter.
    Fixture f;
    Delimited(f.settings, 2);
    f.settings.m_cQualifier = U'"';
    f.settings.m_nEncoding = kEncodingUtf16;
    f.Open(qrtest::Utf16Le(U"\u2C22x,\"a,\u2C22\"\r\n", true));
    // The second value also holds a real comma between real qualifiers, so both must still work on
    // whole characters.
    EXPECT_EQ(f.Fields(0), (Values{"\u2C22x", "a,\u2C22"}));
}

TEST(TextRecordEngine, SkippedRecordsAndHeader) {
    Fixture f;
    Delimited(f.settings, 2);
    f.settings.SetHeaderRecord(0);
    f.settings.AddSkippedRecord(0);
    f.settings.AddSkippedRecord(2);
    f.settings.AddSkippedRecord(3);
    f.Open("h1,h2\na,1\n#c\n#d\nb,2\nc,3\n");
    EXPECT_EQ(f.engine->GetDataRecordCount(), 3u);
    EXPECT_EQ(f.engine->DataToPhysical(0), 1u);
    EXPECT_EQ(f.engine->DataToPhysical(1), 4u);
    EXPECT_EQ(f.engine->DataToPhysical(2), 5u);
    EXPECT_EQ(f.Fields(1), (Values{"b", "2"}));
    // With three data records, number 3 is past the end and gives no fields.
    EXPECT_EQ(f.Fields(3), (Values{"<none>"}));
}

TEST(TextRecordEngine, StringReplacement) {
    Fixture f;
    Delimited(f.settings, 2);
    f.settings.m_strSpecial = "N/A";
    // The replacement is padded with blanks to the length of the text it replaces, here three, so
    // the characters after it keep their positions.
    f.settings.m_strReplacement = PadReplacement("N/A", "");
    EXPECT_EQ(f.settings.m_strReplacement, "   ");
    f.Open("N/A,xN/Ay\n");
    // A value made up of the marker alone becomes three blanks, which are cut to an empty value.
    // Inside "xN/Ay" the blanks stay.
    EXPECT_EQ(f.Fields(0), (Values{"", "x   y"}));

    // The answer is a message number, or 0 if the pair is accepted. Two equal texts are refused
    // even if they differ in outer blanks, and so is a replacement longer than the text it
    // replaces, which covers an empty text too. Two empty texts are fine.
    EXPECT_EQ(CheckSpecialValues("0", "0"), 64047);
    EXPECT_EQ(CheckSpecialValues("", "x"), 64046);
    EXPECT_EQ(CheckSpecialValues("ab", "abc"), 64046);
    EXPECT_EQ(CheckSpecialValues("N/A", ""), 0);
    EXPECT_EQ(CheckSpecialValues("", ""), 0);
    EXPECT_EQ(CheckSpecialValues(" 0 ", "0"), 64047);
    EXPECT_EQ(QrLoadString(64046), "Replacment with a longer string not allowd.");
    EXPECT_EQ(QrLoadString(64047), "Equel values are not allowd.");
}

// Splits one record in two steps, as a reading in batches does. The second step must not start
// again from the beginning of the record.
TEST(TextRecordEngine, ResumedSplitStartsAtTheStoredPosition) {
    Fixture f;
    Delimited(f.settings, 4);
    f.Open("a,bb,ccc,dddd\n");
    f.settings.m_bReadAllColumns = 0;
    for (size_t i = 0; i < 4; ++i) f.settings.GetField(i).m_nAnalysisIndex = static_cast<int32_t>(i);
    f.settings.m_nLastColumn = 1;
    EXPECT_EQ(f.Fields(0)[1], "bb");
    // "a,bb," is five characters long, so position 5 is the first "c": the stop lies after the
    // delimiter and not on it.
    EXPECT_EQ(f.settings.m_nStopPosition, 5u);
    EXPECT_EQ(f.settings.m_nStopImported, 1);
    // The next batch starts after the stop.
    f.settings.m_nResumeColumn = 2;
    // Column, imported index and position belong together: column 2 follows the last column read,
    // and the other two are taken from the first stop before the next split overwrites them.
    f.settings.m_nResumeImported = f.settings.m_nStopImported;
    f.settings.m_nResumePosition = f.settings.m_nStopPosition;
    // Lifts the limit, so the split runs to the end of the record.
    f.settings.m_nLastColumn = -1;
    const Values v = f.Fields(0);
    // Just columns 2 and 3 are checked, since the first two are not part of this step.
    EXPECT_EQ(v[2], "ccc");
    EXPECT_EQ(v[3], "dddd");
}

}  // namespace
