// Column detection on small tables whose columns a plain CSV reader finds at once: every such table gets
// its columns, and numeric columns are guessed numeric wherever their values stand in the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/utf8.h"
#include "input/text_chars.h"
#include "tests/input/text_engine_fixture.h"

namespace {

struct DetectCsv : qrtest::TextEngineFixture {
    // A comma-delimited definition with the quotation mark as qualifier, as a new CSV gets.
    DetectCsv() { settings.SetSingleDelimiter(U',', 0); }
    // Widths, the field-name record and the parse, as a new definition is detected; the parse's answer.
    int Detect(const std::string& bytes, bool header) {
        OpenEngine(bytes);
        if (!engine->ComputeColumnWidths()) return -1;
        if (header) engine->SetFieldNameRecord(true);
        const int parsed = engine->Parse();
        if (header) {
            engine->SetFieldNameRecord(false);
            engine->SetFieldNameRecord(true);
        }
        return parsed;
    }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (size_t i = 0; i < settings.GetFieldCount(); ++i) k.push_back(settings.GetField(i).m_nKind);
        return k;
    }
};

TEST(ColumnDetectionFaults, OneDigitNegativeAtTheEndOfARecordIsASign) {
    DetectCsv d;
    d.OpenEngine("x\n");
    struct Case {
        std::u32string text;
        size_t at;
        int cls;
    };
    // Texts without their line feed, as the parse hands them over, and the same with it.
    const std::vector<Case> cases = {
        {U"-5", 0, 1}, {U"-5\n", 0, 1}, {U"  -5", 2, 1}, {U"12 -7", 3, 1}, {U"1E+", 1, 1}, {U"1E", 1, 3},
        {U"-", 0, 3},  {U"-x", 0, 3},   {U"5-", 1, 1},   {U"1/5", 1, 2},   {U"$5", 0, 1},  {U"+5", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.engine->ClassifyChar(c.text, c.at), c.cls) << U32ToUtf8(c.text) << " @" << c.at;
}

TEST(ColumnDetectionFaults, NegatedColumnAtTheEndOfTheRecordIsNumeric) {
    // y = -x with one-digit values among larger ones, as the last column and as a middle column.
    std::string last = "x,y\n", middle = "y,x\n";
    for (int x = 1; x <= 30; ++x) {
        last += std::to_string(x) + "," + std::to_string(-x) + "\n";
        middle += std::to_string(-x) + "," + std::to_string(x) + "\n";
    }
    for (const std::string& table : {last, middle}) {
        DetectCsv d;
        ASSERT_EQ(d.Detect(table, true), 1);
        EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiNumeric, kAsciiNumeric})) << table.substr(0, 20);
    }

    // A fixed-width file whose last column ends with one-digit negatives.
    qrtest::TextEngineFixture fixed;
    fixed.OpenEngine("ab  -5\ncd  12\nef  -7\n");
    ASSERT_EQ(fixed.engine->Parse(), 1);
    ASSERT_EQ(fixed.settings.GetFieldCount(), 2u);
    EXPECT_EQ(fixed.settings.GetField(1).m_nKind, kAsciiNumeric);
}

// Tables that a CSV reader reads with the same number of fields in every record get one column per field,
// every column read, whatever their values look like.
TEST(ColumnDetectionFaults, EveryConstantFieldCountTableGetsItsColumns) {
    // 400 records of integers with one 17-digit decimal and one two-decimal value in other columns.
    std::string integers = "a,b,c,y,t\n";
    for (int r = 0; r < 400; ++r) {
        const int a = (r * 37) % 101, b = (r * 53) % 97, c = (r * 11) % 89;
        const std::string y = r == 16 ? "409.78" : std::to_string(a + b);
        const std::string t = r == 9 ? "121.71005051381296" : std::to_string(a * 2);
        integers +=
            std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + y + "," + t + "\n";
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> kinds;
        std::vector<std::string> lastRecord;
    };
    const std::vector<Case> cases = {
        {"decimals among integers",
         integers,
         {kAsciiNumeric, kAsciiNumeric, kAsciiNumeric, kAsciiNumeric, kAsciiNumeric},
         {"17", "1", "28", "18", "34"}},
        {"quoted delimiters and quotes",
         "n,v\n\"a,b\",1\n\"x\"\"y\",2\n",
         {kAsciiCategorical, kAsciiNumeric},
         {"x\"y", "2"}},
        {"quoted line feed", "n,v\n\"l1\nl2\",3\nab,4\n", {kAsciiCategorical, kAsciiNumeric}, {"ab", "4"}},
        {"empty fields", "a,b,c\n,1,\n2,,3\n", {kAsciiNumeric, kAsciiNumeric, kAsciiNumeric}, {"2", "", "3"}},
        {"names longer than values",
         "averyverylongname,b\n1,2\n3,4\n",
         {kAsciiNumeric, kAsciiNumeric},
         {"3", "4"}},
        {"line ends CR LF", "a,b\r\n1,-5\r\n3,4\r\n", {kAsciiNumeric, kAsciiNumeric}, {"3", "4"}},
    };
    for (const Case& c : cases) {
        DetectCsv d;
        ASSERT_EQ(d.Detect(c.bytes, true), 1) << c.what;
        EXPECT_EQ(d.Kinds(), c.kinds) << c.what;
        EXPECT_EQ(d.settings.CountImportedFields(), c.kinds.size()) << c.what;
        const auto* values = d.engine->GetRecordFields(d.engine->GetDataRecordCount() - 1);
        ASSERT_NE(values, nullptr) << c.what;
        EXPECT_EQ(*values, c.lastRecord) << c.what;
    }
}

// The detection as a new file gets it when its field-name record is known first: the record is marked, the
// widths and the kinds are found, and the columns named from it.
int DetectWithNames(DetectCsv& d, const std::string& bytes) {
    d.OpenEngine(bytes);
    d.engine->SetFieldNameRecord(true);
    if (!d.engine->ComputeColumnWidths()) return -1;
    const int parsed = d.engine->Parse();
    d.engine->SetFieldNameRecord(false);
    d.engine->SetFieldNameRecord(true);
    return parsed;
}

TEST(ColumnDetectionFaults, YearFirstDatesAreDatesAndImpossibleOnesAreFound) {
    DetectCsv d;
    ASSERT_EQ(DetectWithNames(d, "Day,N\n2020-01-05,1\n2020-02-07,2\n2021-03-09,3\n2021-11-30,4\n"), 1);
    EXPECT_EQ(d.Kinds(), (std::vector<int>{kAsciiDateDMY, kAsciiNumeric}));
    EXPECT_TRUE(d.engine->FindInvalidDates().empty());
    d.settings.CountImportedFields();
    EXPECT_EQ(*d.engine->GetRecordFields(3), (std::vector<std::string>{"30112021", "4"}));

    DetectCsv bad;
    ASSERT_EQ(DetectWithNames(bad, "Day,N\n2020-01-05,1\n2020-02-07,2\n2021-02-30,3\n2021-11-31,4\n"), 1);
    ASSERT_EQ(bad.Kinds(), (std::vector<int>{kAsciiDateDMY, kAsciiNumeric}));
    const std::vector<CTextRecordEngine::CInvalidDates> found = bad.engine->FindInvalidDates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].column, 0u);
    EXPECT_EQ(found[0].count, 2u);
    EXPECT_EQ(found[0].firstRecord, 3u);  // line 4
    EXPECT_EQ(bad.settings.GetField(0).m_nUnrecognized, 0u);
}

TEST(ColumnDetectionFaults, RecordsWithMoreOrFewerFieldsThanTheNamesAreCounted) {
    DetectCsv d;
    ASSERT_EQ(DetectWithNames(d, "a,b,c\n1,2,3\n1,2,3,4\n1,2\n5,6,7,8,9\n4,5,6\n\"x,y\",2,3\n"), 1);
    const CTextRecordEngine::CRaggedRecords& r = d.engine->RaggedRecords();
    EXPECT_EQ(r.headerFields, 3u);
    EXPECT_EQ(r.more, 2u);
    EXPECT_EQ(r.firstMore, 2u);
    EXPECT_EQ(r.mostFields, 5u);
    EXPECT_EQ(r.fewer, 1u);
    EXPECT_EQ(r.firstFewer, 3u);
    EXPECT_EQ(r.fewestFields, 2u);
    EXPECT_EQ(d.settings.GetFieldCount(), 5u);

    DetectCsv even;
    ASSERT_EQ(DetectWithNames(even, "a,b\n1,2\n3,4\n"), 1);
    EXPECT_EQ(even.engine->RaggedRecords().more + even.engine->RaggedRecords().fewer, 0u);
}

// A record with more fields than a table may have is refused when it is met, before widths or columns
// take room for its fields.
TEST(ColumnDetectionFaults, ARecordWiderThanATableMayBeIsRefused) {
    DetectCsv d;
    std::string wide = "a,b\n1,2\n";
    for (size_t i = 0; i < CTextRecordEngine::kMaxColumns + 5; ++i) wide += i ? ",1" : "1";
    wide += "\n";
    EXPECT_EQ(DetectWithNames(d, wide), -1);
    EXPECT_EQ(d.engine->LimitText(),
              "Line 3 has more than 65,535 fields, the most a table may have: the working files of the "
              "analysis number the fields of a record with 16 bits. Check the delimiters, or split the table "
              "into narrower files.");
    EXPECT_TRUE(d.settings.m_widths.empty());
    EXPECT_EQ(d.settings.GetFieldCount(), 0u);

    // As many as a table may have are read.
    DetectCsv most;
    std::string widest = "1";
    for (size_t i = 1; i < CTextRecordEngine::kMaxColumns; ++i) widest += ",1";
    most.OpenEngine(widest + "\n" + widest + "\n");
    EXPECT_TRUE(most.engine->ComputeColumnWidths());
    EXPECT_TRUE(most.engine->LimitText().empty());
    EXPECT_EQ(most.settings.m_widths.size(), CTextRecordEngine::kMaxColumns - 1);
}

// The width pass reads a record of ASCII bytes without decoding it and finds its delimiters 16 bytes at a
// time, the others one code point at a time: the widths are those a reading of every code point gives, and
// the columns, kinds and warnings are the same in every encoding, records of other characters among them.
TEST(ColumnDetectionFaults, WidthsAreThoseOfACharacterByCharacterReading) {
    const std::vector<std::u32string> records = {
        U"0,name,amount,date,note",
        U"1,\"Smith, John\",-12.5,01.02.2023,x",
        U"2,\"O\"\"Brien\",1e3,12/31/99,\"a \"\"quoted\"\" word, with commas beyond sixteen bytes\"",
        U"3,plain;semi,\"1,234.56\",2023-10-03,",
        U"4,Zoë,-3,31.12.1999,'single, quoted',extra",
        U"5,,,,",
        U"6,a value longer than sixteen bytes,+7,01/02/03,n/a,,,;;,",
        U"7,ab\"cd,ef\"gh,5¦6,broken¦bar",
        U"8,0123456789012345678901234567890123456789,x,,,y",
        U"9,x,\"unclosed, value that runs on to the end",
    };
    const char32_t off = qrtext::kDelimiterOff;
    struct Variant {
        const char* name;
        char32_t qualifier;
        bool asOne;
        std::u32string delimiters;
    };
    const Variant variants[] = {
        {"comma", U'"', false, {U',', off, off, off, off}},
        {"comma and semicolon as one", U'"', true, {U',', U';', off, off, off}},
        {"no qualifier", 0, false, {U',', off, off, off, off}},
        {"apostrophe, broken bar", U'\'', false, {U',', off, off, off, U'¦'}},
    };
    auto latin1 = [](const std::u32string& text) {
        std::string bytes;
        for (char32_t c : text) bytes += static_cast<char>(c);
        return bytes;
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // The widths as a reading of one code point at a time finds them.
        C_ASCII_File_Settings def;
        def.m_strDelimiters = v.delimiters;
        std::vector<uint32_t> widths;
        // Each record's last field, by its index: it takes its width where longer records follow it.
        std::vector<std::pair<size_t, uint32_t>> lastFields;
        std::u32string all;
        for (const std::u32string& text : records) {
            all += text + U"\n";
            bool quoted = false;
            size_t k = 0, previous = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                if (v.qualifier != 0 && text[i] == v.qualifier) {
                    quoted = !quoted;
                    continue;
                }
                if (quoted || !def.IsDelimiter(text[i])) continue;
                const uint32_t width = static_cast<uint32_t>(k == 0 ? i : i - previous);
                if (k < widths.size())
                    widths[k] = std::max(widths[k], width);
                else
                    widths.push_back(width);
                ++k;
                previous = i;
                if (v.asOne)
                    while (i + 1 < text.size() && def.IsDelimiter(text[i + 1])) previous = ++i;
            }
            lastFields.emplace_back(k, static_cast<uint32_t>(k == 0 ? text.size() : text.size() - previous));
        }
        for (const auto& [k, width] : lastFields)
            if (k < widths.size()) widths[k] = std::max(widths[k], width);
        for (uint32_t& w : widths) w += 3;
        struct Encoding {
            uint32_t code;
            std::string bytes;
        };
        const Encoding encodings[] = {
            {kEncodingUtf8, U32ToUtf8(all)},
            {kEncodingUtf8, "\xEF\xBB\xBF" + U32ToUtf8(all)},
            {kEncodingUtf16, qrtest::Utf16Le(all, true)},
            {kEncodingAnsi, latin1(all)},
        };
        std::vector<std::tuple<uint32_t, uint32_t, int>> firstColumns;
        std::vector<std::string> firstWarnings;
        int32_t firstExtra = -1;
        for (const Encoding& e : encodings) {
            SCOPED_TRACE(e.code);
            DetectCsv d;
            d.settings.m_strDelimiters = v.delimiters;
            d.settings.m_cQualifier = v.qualifier;
            d.settings.SetConsecutiveAsOne(v.asOne);
            d.settings.m_nEncoding = e.code;
            ASSERT_EQ(d.Detect(e.bytes, false), 1);
            EXPECT_EQ(d.settings.m_widths, widths);
            std::vector<std::tuple<uint32_t, uint32_t, int>> columns;
            for (size_t c = 0; c < d.settings.GetFieldCount(); ++c) {
                const C_ASCII_Field& f = d.settings.GetField(c);
                columns.emplace_back(f.m_nStart, f.m_nEnd, f.m_nKind);
            }
            // The last column ends where the longest record would, which the index measures in bytes.
            if (!columns.empty()) std::get<1>(columns.back()) = 0;
            if (firstExtra < 0) {
                firstColumns = columns;
                firstWarnings = d.engine->RecentWarnings();
                firstExtra = d.settings.m_nExtraWidth;
                continue;
            }
            EXPECT_EQ(columns, firstColumns);
            EXPECT_EQ(d.engine->RecentWarnings(), firstWarnings);
            EXPECT_EQ(d.settings.m_nExtraWidth, firstExtra);
        }
    }
}

// A record laid out past the layout's limit (a record of another file) is cut at the limit, and the warning
// quotes it from the character that passed the limit; a doubled qualifier's quotation mark is taken
// without that check, so the next character is the one quoted.
TEST(ColumnDetectionFaults, ALaidOutRecordIsCutAtTheCharacterPastItsLimit) {
    DetectCsv d;
    d.OpenEngine("a,b\n1,2\n");
    ASSERT_TRUE(d.engine->ComputeColumnWidths());
    auto letters = [](size_t n) {
        std::u32string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char32_t>(U'a' + ((i * 2654435761u) >> 9) % 26);
        return s;
    };
    // Without delimiters the layout is the text itself: the limit is where a long one is cut.
    const std::u32string plain = letters(100000);
    const std::u32string cut = d.engine->LayOutDelimited(plain + U"\n");
    ASSERT_LT(cut.size(), plain.size());
    const size_t limit = cut.size() - 1;
    EXPECT_EQ(cut, plain.substr(0, limit) + U"\n");
    struct Case {
        std::u32string text;
        std::u32string laidOut;
        size_t quotedFrom;
    };
    const std::u32string tail = letters(limit + 400);
    const Case cases[] = {
        {plain, plain.substr(0, limit), limit},
        {U"\"" + tail.substr(0, limit) + U"\"\"" + tail + U"\"", tail.substr(0, limit), limit + 3},
        {U"\"" + tail.substr(0, limit - 1) + U"\"\"" + tail + U"\"", tail.substr(0, limit - 1) + U"\"",
         limit + 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> before = d.engine->RecentWarnings();
        EXPECT_EQ(d.engine->LayOutDelimited(c.text + U"\n"), c.laidOut + U"\n");
        const std::vector<std::string>& warnings = d.engine->RecentWarnings();
        ASSERT_EQ(warnings.size(), before.size() + 1);
        EXPECT_NE(warnings.back().find(U32ToUtf8(c.text.substr(c.quotedFrom, 256))), std::string::npos)
            << c.quotedFrom;
    }
}

}  // namespace
