/*
 * Checks the dBase table reader on small files that the tests build byte by byte in a scratch
 * directory. Open parses the header into columns and settles the code page; ReadFileRecord then
 * fetches a raw record, and the static text functions cut a column out of it and convert it. The
 * tests follow that path for good files, including deleted records and the numbering that skips
 * them. They also cover headers that must be refused, a missing or shortened file, and the choice
 * of code page from a .cpg file, the driver byte or the texts themselves.
 */
#include "input/dbase_file.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "input/text_chars.h"
#include "tests/input/dbf_fixture.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

TEST(DbaseTable, ColumnsDeletedRecordsAndPositions) {
    qrtest::ScratchDir dir;
    std::vector<std::string> records;
    // Records 3 and 8 carry the deletion mark. The last digit of the date follows the record
    // number, so a text read from the wrong record shows up.
    for (int i = 1; i <= 10; ++i)
        records.push_back(Record(i == 3 || i == 8, "City" + std::to_string(i),
                                 "1999031" + std::to_string(i % 10), i % 2 ? 'T' : 'N'));
    qrtest::WriteBytes(dir / "t.dbf", MakeDbf(kFields, records));
    CQrDbaseTable t;
    ASSERT_TRUE(t.Open((dir / "t.dbf").string()));
    const auto& cols = t.Header().m_columns;
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(t.Header().m_nFields, 3u);
    EXPECT_EQ(cols[0].name, "CITY");
    EXPECT_EQ(cols[0].offset, 1u);
    // Byte 0 of a record is the deletion flag, so CITY starts at 1. Its 8 bytes and the memo's 10
    // put the date at 1 + 8 + 10 = 19, although the memo gets no column of its own.
    EXPECT_EQ(cols[1].offset, 19u);  // the memo field's bytes still count
    EXPECT_EQ(cols[2].offset, 27u);
    EXPECT_EQ(cols[0].sqlType, 1);
    EXPECT_EQ(cols[1].sqlType, 9);
    EXPECT_EQ(cols[2].sqlType, -7);
    EXPECT_EQ(t.GetFileRecordCount(), 10u);
    ASSERT_TRUE(t.CountDeletedRecords());
    EXPECT_EQ(t.RecordCount(), 8u);
    EXPECT_EQ(t.DeletedCount(), 2u);
    EXPECT_EQ(t.FirstDeleted(), 3u);
    EXPECT_EQ(t.LastDeleted(), 8u);
    // FindFileRecord maps a position among the undeleted records to one in the file, both counted
    // from 1. Position 3 gives 4 because record 3 is deleted, position 7 gives 9 because 8 is
    // deleted too, and 9 is past the eight live records and gives 0.
    const std::vector<std::pair<uint32_t, uint32_t>> positions = {{1, 1}, {2, 2}, {3, 4},  {5, 6},
                                                                  {6, 7}, {7, 9}, {8, 10}, {9, 0}};
    for (auto [n, file] : positions) EXPECT_EQ(t.FindFileRecord(n), file) << n;

    std::string rec;
    // ReadFileRecord counts from 0, unlike FindFileRecord, so a position found there must be
    // lowered by one before it is read here.
    ASSERT_TRUE(t.ReadFileRecord(5, rec));  // file record 6
    EXPECT_FALSE(CQrDbaseTable::IsDeletedRecord(rec));
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[0]), "City6   ");
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[1]), "16031999");
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[2]), "No");
    ASSERT_TRUE(t.ReadFileRecord(2, rec));
    EXPECT_TRUE(CQrDbaseTable::IsDeletedRecord(rec));
    // Index 10 is one past the last of the ten records; the read answers false and does not throw.
    EXPECT_FALSE(t.ReadFileRecord(10, rec));
}

TEST(DbaseTable, ValueTexts) {
    for (const char* yes : {"t", "T", "y", "TRUE", "on", "Yes", "1"})
        EXPECT_EQ(CQrDbaseTable::GetLogicalText(yes), "Yes") << yes;
    // Whatever is not a known yes counts as No, including the unknown mark, a blank and an empty
    // text.
    for (const char* no : {"N", "F", "?", " ", "", "2"})
        EXPECT_EQ(CQrDbaseTable::GetLogicalText(no), "No") << no;

    // These functions take a whole record, so offset 1 skips the deletion flag, which is the
    // leading space in each sample.
    CQrDbfColumn n;
    n.offset = 1;
    n.length = 10;
    n.type = 'N';
    // The thousands comma and the surrounding spaces go. The sample has 10 bytes while the column
    // reaches to 1 + 10 = 11, so a record shorter than its column is still read.
    EXPECT_EQ(CQrDbaseTable::GetNumberText(" 1,234.50 ", n), "1234.50");
    EXPECT_EQ(CQrDbaseTable::GetNumberText("           ", n), "");
    CQrDbfColumn d = n;
    d.length = 8;
    d.type = 'D';
    // Dates are stored year first and come out day first; a blank date gives an empty text, not
    // zeros.
    EXPECT_EQ(CQrDbaseTable::GetDateText(" 19990315", d), "15031999");
    EXPECT_EQ(CQrDbaseTable::GetDateText(" 20410101", d), "01012041");
    EXPECT_EQ(CQrDbaseTable::GetDateText("         ", d), "");
    CQrDbfColumn c = n;
    c.length = 5;
    c.type = 'C';
    // Character texts keep their trailing spaces, unlike numbers. This column was given no code
    // page, and byte E9 is read as é.
    EXPECT_EQ(CQrDbaseTable::GetCharText(" caf\xE9 ", c), "café ");
}

TEST(DbaseTable, NumberAndFloatFields) {
    qrtest::ScratchDir dir;
    const std::vector<FieldSpec> fields = {{"AMOUNT", 'N', 10}, {"RATE", 'F', 6}, {"LONGNAMEXYZ", 'C', 3}};
    // One flag byte, then 10, 6 and 3 bytes of columns with nothing between them.
    qrtest::WriteBytes(dir / "n.dbf", MakeDbf(fields, {"   1,234.50  0.25abc"}));
    CQrDbaseTable t;
    ASSERT_TRUE(t.Open((dir / "n.dbf").string()));
    const auto& cols = t.Header().m_columns;
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[2].name, "LONGNAMEXY");  // ten characters at most
    std::string rec;
    ASSERT_TRUE(t.ReadFileRecord(0, rec));
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[0]), "1234.50");
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[1]), "0.25");
    EXPECT_EQ(CQrDbaseTable::GetColumnText(rec, cols[2]), "abc");
}

TEST(DbaseTable, BacklinkHeader) {
    qrtest::ScratchDir dir;
    const std::vector<FieldSpec> fields = {{"A", 'C', 2}, {"B", 'C', 2}, {"C", 'N', 3}};
    const std::string bytes = MakeDbf(fields, {" abcd123"}, 0x30);
    // The header length is stored low byte first at offset 8. Here it is 393, or 0x189, whose low
    // byte 0x89 would turn negative as a signed char, hence the casts.
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8),
              32 + 3 * 32 + 1 + 264);
    qrtest::WriteBytes(dir / "b.dbf", bytes);
    CQrDbaseTable t;
    ASSERT_TRUE(t.Open((dir / "b.dbf").string()));
    EXPECT_EQ(t.Header().m_columns.size(), 3u);
    EXPECT_EQ(t.GetFileRecordCount(), 1u);

    // A header length of 392 (one byte short of the terminator and backlink): still 3 descriptors.
    std::string shorter = bytes;
    // 392 - 264 - 32 leaves 96 bytes, exactly three descriptors of 32.
    Put16(shorter, 8, 392);
    qrtest::WriteBytes(dir / "b392.dbf", shorter);
    CQrDbaseTable u;
    ASSERT_TRUE(u.Open((dir / "b392.dbf").string()));
    EXPECT_EQ(u.Header().m_columns.size(), 3u);
}

TEST(DbaseTable, MalformedHeadersAreRefused) {
    qrtest::ScratchDir dir;
    const std::vector<FieldSpec> fields = {{"A", 'C', 4}};
    struct Case {
        std::string name;
        std::string bytes;
        // The expected reason shows that a file was refused by the check it was built for and not
        // by another one.
        CQrDbaseTable::Refusal why;
    };
    std::vector<Case> cases;
    cases.push_back({"no terminator", MakeDbf(fields, {" abcd"}, 0x03, false), CQrDbaseTable::kNoTerminator});
    std::string zero = MakeDbf(fields, {" abcd"});
    Put16(zero, 10, 0);
    cases.push_back({"record length 0", zero, CQrDbaseTable::kZeroRecordLength});
    std::string past = MakeDbf(fields, {" abcd"});
    // The field needs 1 + 4 = 5 bytes, more than a record of 3.
    Put16(past, 10, 3);
    cases.push_back({"field past the record", past, CQrDbaseTable::kFieldPastRecord});
    std::string shortHeader = MakeDbf(fields, {" abcd"});
    Put16(shortHeader, 8, 20);
    cases.push_back({"header length below 32", shortHeader, CQrDbaseTable::kBadHeaderLength});
    std::string backlink = MakeDbf(fields, {" abcd"});
    backlink[0] = 0x30;  // claims a backlink that the header length has no room for
    cases.push_back({"backlink without room", backlink, CQrDbaseTable::kBadHeaderLength});
    std::string many = MakeDbf(fields, {" abcd"});
    // The header now promises far more descriptor bytes than this tiny file holds.
    Put16(many, 8, 60000);
    cases.push_back({"descriptors beyond the file", many, CQrDbaseTable::kShortDescriptors});
    cases.push_back({"header cut short", std::string(20, '\x03'), CQrDbaseTable::kShortHeader});
    for (const auto& c : cases) {
        qrtest::WriteBytes(dir / "bad.dbf", c.bytes);
        CQrDbaseTable t;
        // A malformed header is an answer of false with a reason, and the table is left closed;
        // only file errors such as a missing file are thrown.
        EXPECT_FALSE(t.Open((dir / "bad.dbf").string())) << c.name;
        EXPECT_EQ(t.GetRefusal(), c.why) << c.name;
        EXPECT_FALSE(t.IsOpen()) << c.name;
    }
}

TEST(DbaseTable, MissingFileIsAFileException) {
    CQrDbaseTable t;
    try {
        t.Open("/nonexistent/t.dbf");
        // Reached only if Open does not throw.
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(DbaseTable, LastRecordCutShort) {
    qrtest::ScratchDir dir;
    std::string bytes = MakeDbf({{"A", 'C', 4}}, {" abcd", " efgh"});
    // A record takes 5 bytes, so 3 of the second one's remain.
    bytes.resize(bytes.size() - 3);  // the EOF mark and two bytes of the last record
    qrtest::WriteBytes(dir / "c.dbf", bytes);
    CQrDbaseTable t;
    ASSERT_TRUE(t.Open((dir / "c.dbf").string()));
    EXPECT_EQ(t.GetFileRecordCount(), 1u);  // the partial record is not counted
    std::string rec;
    EXPECT_TRUE(t.ReadFileRecord(0, rec));
    EXPECT_FALSE(t.ReadFileRecord(1, rec));
}

}  // namespace

namespace {

// Texts are decoded from the file's code page: a .cpg file beside the table, else the language-driver byte,
// else UTF-8 when every text is valid UTF-8, else Windows-1252. The field names go the same way.
TEST(DbaseTable, TextsFollowTheFilesCodePage) {
    struct Case {
        const char* what;
        uint8_t driver;
        const char* cpg;  // null: no .cpg file
        std::string name, text;
        std::string expectedName, expectedText, codePage;
    };
    // Byte E9 shows the choice at work: é in Windows-1252 but Θ in DOS 437. An unknown driver byte
    // falls through to the guess, and an unknown .cpg name falls back to the driver byte. Some
    // literals are split because a following e would be read as one more hex digit of the escape.
    const Case cases[] = {
        {"UTF-8, no driver", 0, nullptr, "NAME",
         "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
         "ez",
         "NAME", "José Núñez", "UTF-8"},
        {"Windows-1252, no driver", 0, nullptr, "NAME", "Jos\xE9", "NAME", "José", "CP1252"},
        {"unknown driver", 0xEE, nullptr, "NAME", "Jos\xE9", "NAME", "José", "CP1252"},
        {"DOS 437", 0x01, nullptr, "NAME", "\x82t\xE9", "NAME", "ét\xCE\x98", "CP437"},
        {"DOS 850", 0x02, nullptr, "NAME",
         "Nu\xA4"
         "ez",
         "NAME", "Nuñez", "CP850"},
        {"Windows-1252", 0x57, nullptr, "NAME", "Jos\xE9", "NAME", "José", "CP1252"},
        {"DOS 852", 0x64, nullptr, "NAME", "\xA5", "NAME", "ą", "CP852"},
        {"DOS 866", 0x65, nullptr, "\x88\x8C\x9F", "\x8F\xE0\xA8", "ИМЯ", "При", "CP866"},
        {"Windows-1250", 0xC8, nullptr, "NAME", "\xB9", "NAME", "ą", "CP1250"},
        {"Windows-1251", 0xC9, nullptr, "\xC8\xCC\xDF", "\xCF\xF0\xE8", "ИМЯ", "При", "CP1251"},
        {"a .cpg file wins", 0x03, "UTF-8\r\n", "NAME", "Jos\xC3\xA9", "NAME", "José", "UTF-8"},
        // UTF-8 texts read as the program's UTF-8 module reads them: each bad byte is one U+FFFD.
        {"UTF-8 with a cut sequence", 0, "UTF-8", "NAME", "a\xE2\x82z", "NAME", "a\uFFFD\uFFFDz", "UTF-8"},
        // Encoded surrogates are not UTF-8: the guess falls back to Windows-1252.
        {"surrogate bytes, no driver", 0, nullptr, "NAME", "Jos\xC3\xA9\xED\xA0\x80", "NAME",
         "Jos\u00C3\u00A9\u00ED\u00A0\u20AC", "CP1252"},
        {"a .cpg file with a number", 0, "1251", "NAME", "\xCF\xF0\xE8", "NAME", "При", "CP1251"},
        {"an unknown .cpg name", 0x02, "no such page", "NAME",
         "Nu\xA4"
         "ez",
         "NAME", "Nuñez", "CP850"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new directory for each case, since a .cpg file left by an earlier one would override
        // the driver byte.
        qrtest::ScratchDir dir;
        std::string bytes = MakeDbf({{k.name, 'C', 16}}, {" " + k.text, " abc"});
        // Byte 29 of the header is the language-driver byte.
        bytes[29] = static_cast<char>(k.driver);
        qrtest::WriteBytes(dir / "t.dbf", bytes);
        if (k.cpg) qrtest::WriteBytes(dir / "t.cpg", k.cpg);
        CQrDbaseTable t;
        ASSERT_TRUE(t.Open((dir / "t.dbf").string()));
        EXPECT_EQ(t.Header().m_strCodePage, k.codePage);
        ASSERT_EQ(t.Header().m_columns.size(), 1u);
        const CQrDbfColumn& c = t.Header().m_columns[0];
        EXPECT_EQ(c.name, k.expectedName);
        std::string rec;
        ASSERT_TRUE(t.ReadFileRecord(0, rec));
        // The column is 16 bytes wide and its text keeps the padding, so it is trimmed before
        // comparing.
        EXPECT_EQ(qrtext::TrimSpaces(CQrDbaseTable::GetCharText(rec, c)), k.expectedText);
    }
}

TEST(DbaseTable, TheCodePageGuessSeesEveryRecordOfALargeFile) {
    // A file of some megabytes whose one text beyond ASCII is in its last record (or in a record a cut
    // file lacks part of), and a number column with bytes beyond ASCII that the guess leaves aside.
    struct Case {
        const char* what;
        std::string last;
        size_t cut;  // bytes cut off the end of the file
        std::string codePage;
    };
    // Plain ASCII reads the same in both pages and is reported as CP1252. In the last case the cut
    // takes the 3 number bytes and 2 of padding: the name is whole, but its record is incomplete
    // and has no say in the guess.
    const Case cases[] = {
        {"UTF-8 in the last record", " Jos\xC3\xA9", 0, "UTF-8"},
        {"Windows-1252 in the last record", " Jos\xE9", 0, "CP1252"},
        {"ASCII only", " Jose", 0, "CP1252"},
        {"UTF-8 in a record cut short", " Jos\xC3\xA9", 5, "CP1252"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A lone B5 is not valid UTF-8, so if number columns counted, the first case could not
        // come out as UTF-8.
        std::vector<std::string> records(60000, " plain text      12\xB5");
        // Pads flag and name to 17 bytes, so with the 3 number bytes the last record is 20 long
        // like the others.
        records.back() = k.last + std::string(16 - k.last.size() + 1, ' ') + "34\xB5";
        std::string bytes = MakeDbf({{"NAME", 'C', 16}, {"N", 'N', 3}}, records);
        bytes.resize(bytes.size() - 1 - k.cut);  // without the end-of-file mark
        qrtest::ScratchDir dir;
        qrtest::WriteBytes(dir / "t.dbf", bytes);
        CQrDbaseTable t;
        ASSERT_TRUE(t.Open((dir / "t.dbf").string()));
        EXPECT_EQ(t.Header().m_strCodePage, k.codePage);
    }
}

}  // namespace
