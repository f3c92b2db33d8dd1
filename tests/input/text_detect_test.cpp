#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "common/run_settings.h"
#include "input/field_workers.h"
#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"

namespace {

struct Detect : qrtest::TextEngineFixture {
    void Open(const std::string& bytes) { OpenEngine(bytes); }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) k.push_back(settings.GetField(i).m_nKind);
        return k;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) n.push_back(settings.GetField(i).m_strName);
        return n;
    }
};

void Semicolons(C_ASCII_File_Settings& s) {
    s.SetDelimited(true);
    s.m_strDelimiters = {qrtext::kDelimiterOff, U';', qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
}

TEST(ColumnDetection, SampleSize) {
    Detect small;
    small.Open(std::string(29999, 'x') + "\n");
    EXPECT_EQ(small.engine->GetSampleSize(), -1);

    std::string big;
    const std::string line = std::string(99, 'y') + "\n";
    while (big.size() < 4000000) big += line;
    Detect large;
    large.Open(big);
    EXPECT_EQ(large.engine->GetSampleSize(), 400);
    large.engine->SetSampleLimit(true);
    EXPECT_EQ(large.engine->GetRecordLimit(), 400);
    large.engine->SetSampleLimit(false);
    EXPECT_EQ(large.engine->GetRecordLimit(), -1);
}

TEST(ColumnDetection, KindGuessOfDelimitedColumns) {
    Detect d;
    Semicolons(d.settings);
    d.Open(
        "3.5;12/31/1999;31/12/1999;A12;12/31/1999 1030;more\n"
        "-2;01/05/2000;05/01/2000;B7;01/05/2000 1130;text\n"
        "1,000;02/28/2001;28/02/2001;C3;02/28/2001 0945;here\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    EXPECT_EQ(d.settings.m_widths.front(), 8u);  // widest first field 5, + 3
    ASSERT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiDateMDY, kAsciiDateDMY, kAsciiCategorical,
                                           kAsciiCategorical, kAsciiCategorical}));
    EXPECT_EQ(d.Names(),
              (std::vector<std::string>{"Field1", "Field2", "Field3", "Field4", "Field5", "Field6"}));
    // The definition it produced reads the file.
    d.settings.CountImportedFields();
    const auto* v = d.engine->GetRecordFields(2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v,
              (std::vector<std::string>{"1000", "28022001", "28022001", "C3", "02/28/2001 0945", "here"}));
    EXPECT_EQ(d.engine->WarningCount(), 0u);
}

TEST(ColumnDetection, WidestFirstFieldOfSevenGivesWidthTen) {
    Detect d;
    d.settings.SetDelimited(true);
    d.settings.m_strDelimiters[0] = U',';
    d.settings.m_strDelimiters[2] = qrtext::kDelimiterOff;
    d.Open("abcdefg,1\nab,2\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    EXPECT_EQ(d.settings.m_widths, (std::vector<uint32_t>{10}));
    EXPECT_EQ(d.settings.m_nExtraWidth, 1);
    d.engine->MakeDelimitedColumns();
    ASSERT_EQ(d.settings.GetFieldCount(), 2u);
    EXPECT_EQ(d.settings.GetField(0).m_nStart, 0u);
    EXPECT_EQ(d.settings.GetField(0).m_nEnd, 9u);
    EXPECT_EQ(d.settings.GetField(1).m_nStart, 9u);
}

TEST(ColumnDetection, FixedWidthRunsOfBlanksSeparateColumns) {
    Detect d;
    d.Open(
        "ab   12.5   x1\n"
        "cde  7      y22\n"
        "f    100.25 z3\n");
    ASSERT_EQ(d.engine->Parse(), 1);
    ASSERT_EQ(d.settings.GetFieldCount(), 3u);
    EXPECT_EQ(d.settings.GetField(0).m_nStart, 0u);
    EXPECT_EQ(d.settings.GetField(0).m_nEnd, 3u);  // ends on the first blank after the run
    EXPECT_EQ(d.settings.GetField(1).m_nStart, 5u);
    EXPECT_EQ(d.settings.GetField(1).m_nEnd, 11u);
    EXPECT_EQ(d.settings.GetField(2).m_nStart, 12u);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiCategorical, kAsciiNumeric, kAsciiCategorical}));
    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(2), (std::vector<std::string>{"f", "100.25", "z3"}));
}

TEST(ColumnDetection, FieldNameRecordOnAndOff) {
    Detect d;
    Semicolons(d.settings);
    d.Open("City;'Price';Count\nParis;12;3\nRome;7;1\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    ASSERT_EQ(d.engine->Parse(), 1);
    d.engine->SetFieldNameRecord(true);
    EXPECT_EQ(d.settings.GetHeaderRecord(), 0);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"City", "Price", "Count"}));
    d.settings.CountImportedFields();
    EXPECT_EQ(d.engine->GetDataRecordCount(), 2u);
    EXPECT_EQ((*d.engine->GetRecordFields(0))[0], "Paris");
    d.engine->SetFieldNameRecord(false);
    EXPECT_EQ(d.settings.GetHeaderRecord(), -1);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"Field1", "Field2", "Field3"}));
    EXPECT_EQ(d.engine->GetDataRecordCount(), 3u);
}

TEST(ColumnDetection, IgnorePrefixMarksSkippedRecords) {
    Detect d;
    Semicolons(d.settings);
    d.settings.m_strIgnorePrefix = "#";
    d.Open("#comment\na;1\n#more\nb;2\n");
    ASSERT_TRUE(d.engine->ApplyIgnorePrefix());
    EXPECT_EQ(d.settings.SkippedRecords(), (std::vector<uint32_t>{0, 2}));
    ASSERT_TRUE(d.engine->ApplyIgnorePrefix());  // not added twice
    EXPECT_EQ(d.settings.SkippedRecords().size(), 2u);
}

TEST(ColumnDetection, CancelLeavesNoColumns) {
    Detect d;
    std::string text;
    for (int i = 0; i < 500; ++i) text += "a 1\n";
    d.Open(text);
    d.ui.cancelProgressAt = 50;
    EXPECT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.settings.GetFieldCount(), 0u);
    EXPECT_GT(d.ui.progressBoxesShown, 0);
}

TEST(ColumnDetection, CharacterClasses) {
    Detect d;
    d.Open("x\n");
    struct Case {
        std::u32string text;
        size_t at;
        int cls;
    };
    const std::vector<Case> cases = {
        {U"a 1", 1, 4}, {U"7", 0, 0},    {U"1E+5", 1, 1}, {U"xE+5", 1, 3}, {U"1/2/99", 1, 2},
        {U"a/b", 1, 3}, {U"1-2x", 1, 2}, {U"-.5", 0, 1},  {U"1.5", 1, 1},  {U"-5x", 0, 1},
        {U"5%", 1, 1},  {U"5%5x", 1, 3}, {U"$", 0, 3},    {U"q", 0, 3},    {U"\u00E9", 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.engine->ClassifyChar(c.text, c.at), c.cls) << U32ToUtf8(c.text) << " @" << c.at;
}

}  // namespace

namespace {

// One very wide cell in a middle column: the other records are laid out and read at their own length (the
// padding up to the wide column's width is counted, not written), with the same columns, kinds and values.
TEST(ColumnDetection, AWideCellDoesNotWidenTheOtherRecords) {
    Detect d;
    Semicolons(d.settings);
    std::string file;
    for (int i = 0; i < 20; ++i)
        file += std::to_string(i) + ";" +
                (i == 7 ? std::string(100000, 'w') : "note" + std::to_string(i % 3)) + ";" +
                std::to_string(i * 2) + ".5\n";
    d.Open(file);
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    ASSERT_EQ(d.engine->Parse(), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiCategorical, kAsciiNumeric}));

    const std::u32string record = U"3;note0;6.5\n";
    const std::u32string full = d.engine->LayOutDelimited(record);
    std::u32string compact;
    std::vector<CTextRecordEngine::CSkippedBlanks> skipped;
    d.engine->LayOutDelimited(record, compact, &skipped);
    EXPECT_LT(compact.size(), 40u);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(compact.size() + skipped[0].count, full.size());
    EXPECT_EQ(compact.substr(0, skipped[0].at) + std::u32string(skipped[0].count, U' ') +
                  compact.substr(skipped[0].at),
              full);

    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(3), (std::vector<std::string>{"3", "note0", "6.5"}));
    EXPECT_EQ(d.engine->GetRecordFields(7)->at(1).size(), 100000u);
    EXPECT_EQ(d.engine->WarningCount(), 0u);
}

}  // namespace

namespace {

// What a detection leaves: its answers, the columns with their kinds, the widths and the ragged records.
struct DetectOutcome {
    bool widths = false;
    int parse = -1;
    std::string limitText;
    std::vector<uint32_t> columnWidths;
    int32_t extraWidth = 0;
    std::vector<std::tuple<uint32_t, uint32_t, int, std::string>> fields;
    std::vector<uint64_t> ragged;
    std::vector<std::string> warnings;
    std::vector<std::tuple<size_t, uint64_t, uint64_t>> invalidDates;  // column, count, first record
    bool operator==(const DetectOutcome&) const = default;
};

// The columns of `bytes` found with `workers` reading workers.
DetectOutcome DetectWith(const std::string& bytes, unsigned workers, bool delimited, bool header,
                         bool complete, bool sketch = true) {
    QrRunSettings settings;
    settings.workers = workers;
    const CQrRunSettingsScope scope(settings);
    Detect d;
    if (delimited) Semicolons(d.settings);
    d.settings.m_cQualifier = U'"';
    d.settings.m_bCompleteParse = complete ? 1 : 0;
    d.Open(bytes);
    d.engine->SetColumnSketch(sketch);
    d.settings.AddSkippedRecord(100);  // a line left out of the table
    if (header) d.engine->SetFieldNameRecord(true);
    DetectOutcome out;
    out.widths = d.engine->ComputeColumnWidths();
    out.limitText = d.engine->LimitText();
    if (out.widths) out.parse = d.engine->Parse();
    out.columnWidths = d.settings.m_widths;
    out.extraWidth = d.settings.m_nExtraWidth;
    for (size_t c = 0; c < d.settings.GetFieldCount(); ++c) {
        const C_ASCII_Field& f = d.settings.GetField(c);
        out.fields.emplace_back(f.m_nStart, f.m_nEnd, f.m_nKind, f.m_strName);
    }
    const auto& r = d.engine->RaggedRecords();
    out.ragged = {r.headerFields, r.more, r.fewer, r.firstMore, r.firstFewer, r.mostFields, r.fewestFields};
    if (out.parse == 1)
        for (const auto& dates : d.engine->FindInvalidDates())
            out.invalidDates.emplace_back(dates.column, dates.count, dates.firstRecord);
    out.warnings = d.engine->RecentWarnings();
    return out;
}

// The detection passes are spread over the reading workers: every worker count finds the same columns,
// kinds, widths and ragged records, including what only one late record shows (a text in a number column,
// a wider value, a record with more fields, a record with too many fields).
TEST(ColumnDetection, SameColumnsForAnyWorkerCount) {
    std::string mixed = "Id;Amount;Day;Note;Code\n";
    for (int i = 0; i < 70000; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 10 + i % 15, 1 + i % 12,
                      i % 5003 == 77 ? 31 : 1 + i % 28);  // 31 June and the like now and then
        mixed += std::to_string(i) + ";" + std::to_string((i * 37) % 1000) + "." + std::to_string(i % 10) +
                 ";" + day + ";" + (i % 9 == 0 ? "\"a;b\"" : "n" + std::to_string(i % 5));
        if (i == 41234) mixed += ";X;late extra field";
        if (i == 23456) mixed += ";" + std::string(300, 'w');
        if (i % 1000 != 999) mixed += ";C" + std::to_string(i % 3);  // now and then a field fewer
        mixed += "\n";
    }
    mixed += "69999;text;2001-01-01;n;C1\n";  // the last record makes the numbers' column categorical
    std::string fixed;
    for (int i = 0; i < 20000; ++i)
        fixed += std::to_string(100000 + i) + "  " + (i % 4 ? "abc " : "d e ") + "  " +
                 std::to_string(i % 97) + (i == 19990 ? "   x\n" : "\n");
    std::string tooWide;
    for (int i = 0; i < 3000; ++i)
        tooWide += (i == 1700 || i == 2900 ? std::string(CTextRecordEngine::kMaxColumns, ';') : "a;1") + "\n";
    struct Case {
        const char* name;
        const std::string* bytes;
        bool delimited, header, complete;
    };
    const Case cases[] = {
        {"mixed", &mixed, true, true, true},
        {"mixed sample", &mixed, true, true, false},
        {"fixed", &fixed, false, false, true},
        {"too wide", &tooWide, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DetectOutcome one = DetectWith(*c.bytes, 1, c.delimited, c.header, c.complete);
        for (unsigned workers : {2u, 3u, 8u})
            EXPECT_TRUE(DetectWith(*c.bytes, workers, c.delimited, c.header, c.complete) == one) << workers;
        if (std::string(c.name) == "mixed") {
            ASSERT_EQ(one.parse, 1);
            ASSERT_GE(one.fields.size(), 5u);
            EXPECT_EQ(std::get<2>(one.fields[1]), kAsciiCategorical);  // the late text
            EXPECT_EQ(one.ragged[1], 2u);      // the wide value and the late extra fields
            EXPECT_EQ(one.ragged[3], 23457u);  // physical record of the first (after the field names)
            // 31 June and the like: the first in record 77 (physical 78, after the names).
            ASSERT_EQ(one.invalidDates.size(), 1u);
            EXPECT_EQ(std::get<0>(one.invalidDates[0]), 2u);
            EXPECT_EQ(std::get<2>(one.invalidDates[0]), 78u);
            EXPECT_FALSE(one.warnings.empty());
        }
        if (std::string(c.name) == "mixed sample") {
            ASSERT_GE(one.fields.size(), 2u);
            EXPECT_EQ(std::get<2>(one.fields[1]), kAsciiNumeric);  // the sample ends before the late text
        }
        if (std::string(c.name) == "too wide") {
            EXPECT_FALSE(one.widths);
            EXPECT_NE(one.limitText.find("Line 1701 "), std::string::npos) << one.limitText;
        }
    }
}

// The widths pass sketches the columns' values so that the kind guess and the date check need not read the
// records again: what they find from the sketch is what reading the records finds, for values of every
// class next to each other and at the ends of records, records with fewer fields, quoted values, records
// the sketch cannot take (a line break inside quotes, a character beyond ASCII), blanks as one delimiter,
// dates of every form in either order of day and month, and numbers, texts and missing-value markers. The
// same when the sketch is told that no step asks for the counts and dates of its columns once they are text
// (it stops keeping them, and the steps asked after all read the records).
TEST(ColumnDetection, TheWidthsPassSketchFindsWhatReadingTheRecordsFinds) {
    const char* const values[] = {"31.02.2001", "2023-10-03", "1/5/12", "12/31/99", "0/0/0", "2023-13-01",
                                  "99999999", "-5", "1e-3", "12E+4", "$4", "7%", "+3", "1,234.5", "-.5",
                                  "a-b", "12-", "3/", "text", "", " 5 ", "1.2.3.4", "12345/1/1", "5-6",
                                  "29/2/2000", "29/2/1900", "2/29/37", "1/1/38", "12.13.14", "-", "1 2",
                                  "x9", "19 Jan 2001", "2001/1/2", "7.7.7777", "NA", " N/A ", "None",
                                  "1,234,567", "12,34", "$-5%"};
    const size_t n = sizeof values / sizeof values[0];
    auto table = [&](const char* delimiter, const char* odd) {
        std::string text = std::string("A") + delimiter + "B" + delimiter + "C" + delimiter + "D\n";
        for (size_t i = 0; i < 12000; ++i) {
            const size_t fields = i % 97 == 3 ? 2 : 4;  // now and then a record with fewer fields
            for (size_t f = 0; f < fields; ++f)
                text += (f ? delimiter : "") + std::string(values[(i * (f + 1) + f * 7) % n]);
            if (odd && i % 301 == 17) text += odd;
            text += "\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool blanks;  // blank-delimited, blanks as one
    };
    // Columns of one kind each: numbers with signs, dates with the day first, dates with the month first,
    // and numbers that end their records.
    std::string kinds = "N;D;M;E\n";
    for (int i = 0; i < 3000; ++i) {
        char dates[32];
        std::snprintf(dates, sizeof dates, "%02d/%02d/%02d;%02d/%02d/%02d", 1 + i % 28, 1 + i % 12, 50 + i % 40,
                      1 + i % 12, 1 + (i * 7) % 31, i % 30);
        kinds += std::to_string(i % 7 - 3) + "." + std::to_string(i % 10) + ";" + dates + ";" +
                 (i % 2 ? "-" : "") + std::to_string(i) + "e-2\n";
    }
    // Values at the edges of the sketch's shortcuts: values of 15 to 17 bytes, records longer than 64 bytes
    // with a delimiter about byte 64, line ends of CR LF and a carriage return inside quotes, and a column of
    // numbers and a few texts, some of them ending records with fewer fields and longer than the column's
    // other values (the column is laid out wide enough for them).
    std::string edges = "A;B;C;D\r\n";
    for (int i = 0; i < 6000; ++i) {
        edges += i % 100 < 3 ? "t" + std::to_string(i) : std::to_string(i % 97) + "." + std::to_string(i % 13);
        if (i % 50 == 7) {
            // A text that ends its record stays in its column: the next one keeps its numbers.
            const std::string digits(12, static_cast<char>('1' + i % 9));
            edges += digits + "q" + digits + "\r\n";
            continue;
        }
        edges += ";" + std::string(15 + i % 3, static_cast<char>('0' + i % 10)) + ";";
        edges += std::string(40 + i % 9, i % 2 ? 'x' : '5') + (i % 211 == 5 ? "\"q\rr\"" : "") + ";";
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 31, 1 + i % 12, 1990 + i % 40);
        edges += date + std::string("\r\n");
    }
    const Case cases[] = {
        {"kinds", kinds, false},
        {"edges of the shortcuts", edges, false},
        {"ASCII", table(";", nullptr), false},
        {"a few quoted values", table(";", ";\"q;r\""), false},
        {"quoted values", table(";", ";\"q\"\"5;r\";x\"1\"2;\"open"), false},
        {"a line break inside quotes", table(";", ";\"q\nr\""), false},
        {"a few values beyond ASCII", table(";", "\xC3\xBC"), false},
        {"blanks as one", table("  ", nullptr), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto detect = [&](bool sketch, bool textColumns) {
            // Three workers read the records the sketch does not take.
            QrRunSettings run;
            run.workers = 3;
            const CQrRunSettingsScope scope(run);
            Detect d;
            Semicolons(d.settings);
            if (c.blanks) {
                d.settings.m_strDelimiters[1] = qrtext::kDelimiterOff;
                d.settings.m_strDelimiters[2] = U' ';
                d.settings.SetConsecutiveAsOne(true);
            }
            d.settings.m_cQualifier = U'"';
            d.Open(c.bytes);
            d.engine->SetColumnSketch(sketch);
            if (textColumns) d.engine->SetSketchTextColumns(std::vector<bool>(8, true));
            d.engine->SetFieldNameRecord(true);
            EXPECT_TRUE(d.engine->ComputeColumnWidths());
            EXPECT_EQ(d.engine->HasColumnSketch(), sketch);
            EXPECT_EQ(d.engine->Parse(), 1);
            std::vector<std::tuple<uint32_t, uint32_t, int>> found;
            for (size_t k = 0; k < d.settings.GetFieldCount(); ++k) {
                const C_ASCII_Field& f = d.settings.GetField(k);
                found.emplace_back(f.m_nStart, f.m_nEnd, f.m_nKind);
            }
            // What the values of every column are as the file has them.
            std::vector<size_t> all;
            for (size_t k = 0; k < d.settings.GetFieldCount(); ++k) all.push_back(k);
            for (const auto& values : d.engine->CountColumnValues(all)) {
                found.emplace_back(static_cast<uint32_t>(values.numbers), static_cast<uint32_t>(values.texts),
                                   static_cast<int>(values.firstTextRecord));
                for (const auto& [marker, count] : values.markers)
                    found.emplace_back(static_cast<uint32_t>(marker.size()), static_cast<uint32_t>(count), marker[0]);
                found.emplace_back(static_cast<uint32_t>(values.firstText.size()), 0,
                                   values.firstText.empty() ? 0 : values.firstText.back());
            }
            // Every column read as dates in either order: the values that are none, as the reading
            // judges them.
            for (uint8_t kind : {kAsciiDateDMY, kAsciiDateMDY}) {
                for (size_t k = 0; k < d.settings.GetFieldCount(); ++k) d.settings.GetField(k).m_nKind = kind;
                for (const auto& dates : d.engine->FindInvalidDates())
                    found.emplace_back(static_cast<uint32_t>(dates.column), static_cast<uint32_t>(dates.count),
                                       static_cast<int>(dates.firstRecord));
            }
            return found;
        };
        const auto read = detect(false, false);
        EXPECT_EQ(detect(true, false), read);
        EXPECT_EQ(detect(true, true), read);
        ASSERT_GE(read.size(), 4u);
        if (std::string(c.name) == "edges of the shortcuts") {
            EXPECT_EQ(std::get<2>(read[0]), kAsciiCategorical);
            EXPECT_EQ(std::get<2>(read[1]), kAsciiNumeric);
            EXPECT_EQ(std::get<2>(read[2]), kAsciiCategorical);
        } else if (std::string(c.name) == "kinds") {
            EXPECT_EQ(std::get<2>(read[0]), kAsciiNumeric);
            EXPECT_EQ(std::get<2>(read[1]), kAsciiDateDMY);
            EXPECT_EQ(std::get<2>(read[2]), kAsciiDateMDY);
            EXPECT_EQ(std::get<2>(read[3]), kAsciiNumeric);
        } else {
            EXPECT_EQ(std::get<2>(read[0]), kAsciiCategorical);
        }
    }
}

}  // namespace

namespace {

// The missing-value markers of a column are listed in the order one reading meets them, however many
// workers read the records and in whatever order they take their runs, with the sketch and without.
TEST(ColumnDetection, MarkersInTheOrderOfTheirFirstRecords) {
    std::string text = "Id;Value\n";
    for (int i = 0; i < 100000; ++i) {
        std::string value = std::to_string(i % 1000);
        if (i == 20000 || i == 90000 || i == 95000) value = "NA";
        if (i == 50000 || i == 99000) value = "N/A";
        if (i == 70000) value = "null";
        text += std::to_string(i) + ";" + value + "\n";
    }
    for (bool sketch : {false, true})
        for (unsigned workers : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + (sketch ? " workers, sketch" : " workers"));
            QrRunSettings run;
            run.workers = workers;
            const CQrRunSettingsScope scope(run);
            Detect d;
            Semicolons(d.settings);
            d.Open(text);
            d.engine->SetColumnSketch(sketch);
            d.engine->SetFieldNameRecord(true);
            ASSERT_TRUE(d.engine->ComputeColumnWidths());
            ASSERT_EQ(d.engine->Parse(), 1);
            const auto found = d.engine->CountColumnValues({1});
            ASSERT_EQ(found.size(), 1u);
            using Markers = std::vector<std::pair<std::string, uint64_t>>;
            EXPECT_EQ(found[0].markers, (Markers{{"NA", 3}, {"N/A", 2}, {"null", 1}}));
            EXPECT_EQ(found[0].numbers, 99994u);
        }
}

}  // namespace
