/*
 * Pins down the stored form of a text-file definition and the rules for editing one in memory. The
 * storage tests pass settings through Piece, which writes them to bytes, and ReadPiece, which
 * loads bytes and expects none to be left over; RoundTrip joins the two. Some compare exact bytes,
 * so a change to the order or width of a stored member shows up even if writer and reader still
 * agree. The others work directly on columns, names, skipped records and warning counts, where
 * later expectations often build on the edits before them.
 */
#include "input/ascii_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/archive.h"
#include "common/exceptions.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"

namespace {

// Serialize both stores and loads, so it is not const; the cast lets callers pass const settings
// for storing. The archive is closed and destroyed before the bytes are taken from the stream.
std::vector<uint8_t> Piece(const C_ASCII_File_Settings& s) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        const_cast<C_ASCII_File_Settings&>(s).Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

// Leftover bytes would mean that the reader consumed less than the writer produced. When Serialize
// throws, that check is skipped and the exception reaches the caller, which the EXPECT_THROW tests
// rely on.
void ReadPiece(C_ASCII_File_Settings& into, std::vector<uint8_t> bytes) {
    CMemoryArchiveStream stream(std::move(bytes));
    CArchive ar(stream, CArchive::load);
    into.Serialize(ar);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
}

C_ASCII_File_Settings RoundTrip(const C_ASCII_File_Settings& s) {
    C_ASCII_File_Settings back;
    ReadPiece(back, Piece(s));
    return back;
}

TEST(AsciiSettings, NewDefinitionPieceBytes) {
    C_ASCII_File_Settings s;
    EXPECT_TRUE(s.IsNeverCompared());
    const auto b = Piece(s);
    const uint32_t stamp = static_cast<uint32_t>(C_ASCII_File_Settings::NeverComparedStamp());
    // Numbers are stored lowest byte first. The stamp is taken from the class, so only its
    // position and byte order are fixed here. The length byte 6 covers five delimiter slots and
    // the qualifier.
    std::vector<uint8_t> expected = {0,
                                     0,
                                     0,
                                     0,  // columns
                                     0,
                                     0,
                                     0,
                                     0,  // skipped records
                                     uint8_t(stamp),
                                     uint8_t(stamp >> 8),
                                     uint8_t(stamp >> 16),
                                     uint8_t(stamp >> 24),
                                     0,
                                     0,
                                     0,
                                     0,  // flags
                                     1,
                                     0,
                                     0,
                                     0,  // encoding
                                     6,
                                     0xAD,
                                     0xAD,
                                     0x20,
                                     0xAD,
                                     0xAD,
                                     0x00,  // delimiters + qualifier
                                     0,
                                     0,  // special, replacement
                                     0,
                                     0,
                                     0,
                                     0};  // widths
    EXPECT_EQ(b, expected);
}

TEST(AsciiSettings, NewDelimitedDefinitionHasOneDelimiterInItsSlot) {
    struct Case {
        char32_t delimiter;
        size_t slot;
        uint32_t encoding;
        bool asOne;
    };
    for (const Case& c : {Case{U',', 0, kEncodingUtf8, false}, Case{U';', 1, kEncodingAnsi, false},
                          Case{U' ', 2, kEncodingUtf8, true}, Case{U'\t', 3, kEncodingUtf16, false},
                          Case{U'|', 4, kEncodingOem, false}}) {
        SCOPED_TRACE(c.slot);
        const auto d = QrNewDelimitedDefinition(c.delimiter, c.slot, c.encoding, c.asOne);
        EXPECT_TRUE(d->IsDelimited());
        EXPECT_EQ(d->ConsecutiveAsOne(), c.asOne);
        EXPECT_EQ(d->m_nEncoding, c.encoding);
        EXPECT_EQ(d->m_cQualifier, U'"');
        // Five slots start switched off and just one is filled: the semicolon case changes only
        // index 1. Slots run from 0 to 4, so slot 5 below must throw.
        std::u32string expected(5, qrtext::kDelimiterOff);
        expected[c.slot] = c.delimiter;
        EXPECT_EQ(d->m_strDelimiters, expected);
        EXPECT_EQ(d->GetFieldCount(), 0u);
    }
    EXPECT_THROW(QrNewDelimitedDefinition(U',', 5, kEncodingUtf8), std::out_of_range);
}

TEST(AsciiSettings, RoundTripKeepsMembersAndMarksHeaderRecord) {
    C_ASCII_File_Settings s;
    s.SetDelimited(true);
    s.SetConsecutiveAsOne(true);
    s.m_nEncoding = 3;
    s.m_strDelimiters[0] = U',';
    s.m_cQualifier = U'"';
    s.m_strLogFile = "/tmp/x.log";
    s.m_strSpecial = "N/A";
    s.m_strReplacement = "   ";
    s.m_bCompleteParse = 0;
    s.AddField(0, 9, kAsciiNumeric, "Price");
    s.AddField(9, 30, kAsciiCategorical, "Straße 東");  // not all Windows-1252: written as UTF-16
    s.m_widths = {10};
    s.SetHeaderRecord(0);
    s.AddSkippedRecord(0);
    s.AddSkippedRecord(5);
    s.m_Time = 1700000000;

    C_ASCII_File_Settings b = RoundTrip(s);
    EXPECT_TRUE(b.IsDelimited());
    EXPECT_TRUE(b.ConsecutiveAsOne());
    // Delimited and consecutive-as-one are both on, and together they make 3.
    EXPECT_EQ(b.m_nFlags, 3u);
    EXPECT_EQ(b.m_bCompleteParse, 0u);
    EXPECT_EQ(b.m_nEncoding, 3u);
    EXPECT_EQ(b.m_strDelimiters, s.m_strDelimiters);
    EXPECT_EQ(b.m_cQualifier, U'"');
    EXPECT_EQ(b.m_strLogFile, "/tmp/x.log");
    EXPECT_TRUE(b.m_bLogPathFromDocument);
    EXPECT_EQ(b.m_strSpecial, "N/A");
    EXPECT_EQ(b.m_strReplacement, "   ");
    ASSERT_EQ(b.GetFieldCount(), 2u);
    EXPECT_EQ(b.GetField(1).m_strName, "Straße 東");
    EXPECT_EQ(b.GetHeaderRecord(), 0);
    EXPECT_EQ(b.SkippedRecords(), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(b.m_Time, 1700000000);
    // columns = widths + 1: extra width = last end − Σ widths − 9.
    EXPECT_EQ(b.m_nExtraWidth, 30 - 10 - 9);
}

// The header record is marked inside the skipped list by storing its complement. Negation could
// not mark record 0, since -0 is 0, while ~0 is -1, stored as four 0xFF bytes. The offsets used
// below hold only because there are no columns.
TEST(AsciiSettings, HeaderEntryIsWrittenComplemented) {
    C_ASCII_File_Settings s;
    s.SetHeaderRecord(0);
    s.AddSkippedRecord(0);
    const auto b = Piece(s);
    // columns (4 bytes), skipped count 1, then the entry -1.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 12),
              (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The member holds the header's record number plus one, so record 0 reads back as 1.
    EXPECT_EQ(RoundTrip(s).m_nHeaderRecord, 1u);
}

// The start gives way, not the end: 12 to 10 comes back as 10 to 10.
TEST(AsciiSettings, ColumnStoredWithStartAfterEndIsClamped) {
    C_ASCII_File_Settings s;
    s.AddField(12, 10, kAsciiCategorical, "A");
    C_ASCII_File_Settings b = RoundTrip(s);
    EXPECT_EQ(b.GetField(0).m_nStart, 10u);
    EXPECT_EQ(b.GetField(0).m_nEnd, 10u);
}

TEST(AsciiSettings, MalformedPiecesThrowWithoutHugeAllocations) {
    // A column count far beyond the bytes that follow.
    C_ASCII_File_Settings s;
    s.AddField(1, 2, kAsciiNumeric, "kept");
    // The count claims 0x7FFFFFFF columns with three bytes behind it. It has to end in an archive
    // exception, and the column already in the object has to survive.
    EXPECT_THROW(ReadPiece(s, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}), CArchiveException);
    EXPECT_EQ(s.GetFieldCount(), 1u);  // unchanged by a failed read
    // A cut-off piece.
    C_ASCII_File_Settings full;
    full.AddField(0, 3, 1, "x");
    full.AddSkippedRecord(4);
    full.m_widths = {7};
    auto b = Piece(full);
    // Tries each proper prefix, from no bytes up to one short of the whole. The column, skipped
    // record and width make the cuts fall inside all three lists too. A missing tail must throw
    // and not pass as empty or zero values.
    for (size_t n = 0; n < b.size(); ++n) {
        C_ASCII_File_Settings t;
        EXPECT_THROW(
            ReadPiece(t, std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n))),
            CArchiveException)
            << n;
    }
}

TEST(AsciiSettings, ReadAsAnObjectOfItsClass) {
    C_ASCII_File_Settings s;
    s.AddField(0, 4, kAsciiDateMDY, "When");
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        // Writing through the base pointer stores the object along with its class, which the load
        // below needs to create it.
        ar << static_cast<const CObject*>(&s);
        ar.Close();
    }
    stream.SeekToBegin();
    CArchive ar(stream, CArchive::load);
    C_ASCII_File_Settings* read = nullptr;
    ar >> read;
    // Loading allocates the object and leaves it to the caller. It is owned before the ASSERT
    // lines, which return early on failure.
    std::unique_ptr<C_ASCII_File_Settings> owned(read);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetFieldCount(), 1u);
    EXPECT_EQ(read->GetField(0).m_strName, "When");
    EXPECT_EQ(read->GetField(0).GetKind(), 6);
}

TEST(AsciiSettings, NamesAndNumericText) {
    C_ASCII_Field f;
    f.SetName("'Price'");
    EXPECT_EQ(f.m_strName, "Price");
    f.SetName("  Amount  ");
    EXPECT_EQ(f.m_strName, "Amount");
    f.SetName("\"Q\"");
    EXPECT_EQ(f.m_strName, "Q");

    C_ASCII_File_Settings s;
    s.AddField(0, 1);
    s.AddField(2, 3);
    // Default names count from 1, so column 0 becomes Field1. HasNameBefore looks only at columns
    // ahead of the given index, which is why Field2, itself at index 1, is not found.
    s.SetDefaultNames();
    EXPECT_EQ(s.GetField(0).m_strName, "Field1");
    EXPECT_EQ(s.GetField(1).m_strName, "Field2");
    EXPECT_TRUE(s.HasNameBefore("Field1", 1));
    EXPECT_FALSE(s.HasNameBefore("Field2", 1));

    // Blank and empty texts count as numeric, as do padding and thousands commas. A minus is
    // accepted in front, but not between digits.
    for (const char* yes : {"12,345.6", "   12,345.6", "-3", "5", "   ", ""})
        EXPECT_TRUE(C_ASCII_File_Settings::IsNumericText(yes)) << yes;
    for (const char* no : {"x", "12a", "1-2"}) EXPECT_FALSE(C_ASCII_File_Settings::IsNumericText(no)) << no;
}

TEST(AsciiSettings, SkippedRecordsStaySorted) {
    C_ASCII_File_Settings s;
    for (uint32_t n : {7u, 3u, 9u, 5u, 1u}) s.AddSkippedRecord(n);
    EXPECT_EQ(s.SkippedRecords(), (std::vector<uint32_t>{1, 3, 5, 7, 9}));
    EXPECT_TRUE(s.IsSkippedRecord(5, false));
    EXPECT_FALSE(s.IsSkippedRecord(5, true));
    EXPECT_FALSE(s.IsSkippedRecord(4, false));
    EXPECT_FALSE(s.IsSkippedRecord(10, false));
    EXPECT_EQ(s.FindSkipped(0), -1);
    // The result is the index of the last entry below the number sought when it is not listed: in
    // 1, 3, 5, 7, 9, looking for 6 gives index 2, the 5. With nothing below, as for 0, it is -1.
    EXPECT_EQ(s.FindSkipped(6), 2);
    s.RemoveSkippedRecord(5);
    EXPECT_FALSE(s.IsSkippedRecord(5, false));
}

TEST(AsciiSettings, ColumnEdges) {
    C_ASCII_File_Settings s;
    s.AddField(0, 9, kAsciiNumeric, "A");
    s.AddField(10, 19, kAsciiNumeric, "B");
    EXPECT_FALSE(s.SplitColumn(0, 0));
    EXPECT_FALSE(s.SplitColumn(1, 10));  // the new column would be empty
    // Ends are inclusive: splitting 10 to 19 at 15 gives 10 to 14 and 15 to 19. The left part gets
    // the split mark, and the right part starts with an undecided kind.
    ASSERT_TRUE(s.SplitColumn(1, 15));
    ASSERT_EQ(s.GetFieldCount(), 3u);
    EXPECT_EQ(s.GetField(1).m_nStart, 10u);
    EXPECT_EQ(s.GetField(1).m_nEnd, 14u);
    EXPECT_EQ(s.GetField(1).m_nSplitMark, 1u);
    EXPECT_EQ(s.GetField(2).m_nStart, 15u);
    EXPECT_EQ(s.GetField(2).m_nKind, kAsciiUndecided);
    EXPECT_EQ(s.FindColumnAt(12), 1u);
    // A position outside the columns also gives 0, so the result alone does not tell a miss from a
    // hit in the first column.
    EXPECT_EQ(s.FindColumnAt(99), 0u);
    // An edge is named by the start of the column to its right. Moving it from 15 to 13 also pulls
    // the left column's end to 12. A move to 25 is refused, as it lies past the right column's end
    // at 19.
    EXPECT_TRUE(s.MoveEdge(15, 13));
    EXPECT_EQ(s.GetField(1).m_nEnd, 12u);
    EXPECT_FALSE(s.MoveEdge(13, 25));
    // With true the call only answers whether the edge can go, and the count stays at 3. With
    // false it merges 10 to 12 and 13 to 19 into 10 to 19.
    EXPECT_TRUE(s.RemoveEdge(13, true));
    EXPECT_EQ(s.GetFieldCount(), 3u);
    EXPECT_TRUE(s.RemoveEdge(13, false));
    ASSERT_EQ(s.GetFieldCount(), 2u);
    EXPECT_EQ(s.GetField(1).m_nEnd, 19u);
    EXPECT_FALSE(s.RemoveEdge(0, true));  // never the first column
}

TEST(AsciiSettings, AssignCopiesAllButReadAllFlag) {
    C_ASCII_File_Settings a;
    a.AddField(0, 4, kAsciiNumeric, "N");
    a.m_bReadAllColumns = 0;
    a.m_nEncoding = 2;
    C_ASCII_File_Settings b;
    // The flag differs between the two objects, so keeping 1 proves that Assign left the target's
    // own value alone.
    b.m_bReadAllColumns = 1;
    b.Assign(a);
    EXPECT_EQ(b.m_bReadAllColumns, 1u);
    EXPECT_EQ(b.m_nEncoding, 2u);
    ASSERT_EQ(b.GetFieldCount(), 1u);
    // The columns must be copies: renaming one in b may not reach a.
    b.GetField(0).m_strName = "changed";
    EXPECT_EQ(a.GetField(0).m_strName, "N");
}

TEST(AsciiSettings, WarningsDialogOnlyWithCounts) {
    C_ASCII_File_Settings s;
    s.AddField(0, 4, kAsciiNumeric, "N");
    s.AddField(5, 9, kAsciiNumeric, "M");
    CHeadlessTextReaderUi ui;
    // An answer other than 0 separates the two outcomes: 0 means that the dialog was not opened, 1
    // that its answer was passed on. Only columns with a count are listed, so N is left out.
    ui.warningsAnswer = 1;
    EXPECT_EQ(s.ShowWarnings(ui), 0);
    EXPECT_TRUE(ui.warningCalls.empty());
    s.GetField(1).m_nUnrecognized = 2;
    EXPECT_EQ(s.ShowWarnings(ui), 1);
    ASSERT_EQ(ui.warningCalls.size(), 1u);
    ASSERT_EQ(ui.warningCalls[0].size(), 1u);
    EXPECT_EQ(ui.warningCalls[0][0].name, "M");
    EXPECT_EQ(ui.warningCalls[0][0].count, 2u);
    s.ResetWarningCounts();
    EXPECT_EQ(s.ShowWarnings(ui), 0);
}

}  // namespace
