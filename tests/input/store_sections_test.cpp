#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "common/message_sink.h"
#include "input/odbc_value.h"
#include "input/tmpfile.h"
#include "tests/support/test_support.h"

namespace {

// Points $TMPDIR at a fresh folder, so the stores' temporary files can be counted.
class StoreTest : public ::testing::Test {
protected:
    size_t OrvFiles() const { return m_dir.CountFilesStartingWith("orv"); }

    qrtest::TempFolderOverride m_dir;
};

uint64_t Pattern(uint64_t record, uint64_t item) {
    return record * 1000003u + item * 7u + 1;
}

TEST_F(StoreTest, GeometryOfSectionsFollowsTheExpectedBytes) {
    struct Case {
        uint16_t items;
        uint32_t width;
        uint64_t records;
        uint32_t sections;
        uint32_t sectionSize;
    };
    const Case cases[] = {
        {1, 8, 0, 1, 0x200000},                   // no records: one buffer that may grow to 2 MB
        {0, 8, 1000, 1, 0x200000},                // no items per record
        {1, 8, 0x200000 / 8, 1, 0x200000},        // exactly 2 MB
        {1, 8, 0x200000 / 8 + 1, 2, 0x200000},    // one record more: two sections
        {1, 0x300000, 2, 3, 0x300000},            // a record wider than 2 MB: one record per section
        {1, 8, 0x200000 / 8 * 3, 4, 0x200000},    // an exact multiple still gets a spare section
        {3, 8, 300000, 4, 24 * (0x200000 / 24)},  // sections hold whole records
    };
    for (const auto& c : cases) {
        CQrTmpFile store(c.items, c.width, c.records);
        EXPECT_EQ(store.GetSectionCount(), c.sections) << c.items << "x" << c.width << "x" << c.records;
        EXPECT_EQ(store.GetSectionSize(), c.sectionSize) << c.items << "x" << c.width << "x" << c.records;
        EXPECT_EQ(store.GetSectionSize() % std::max<uint32_t>(1, store.GetRecordWidth()), 0u);
    }
}

TEST_F(StoreTest, SingleSectionStoreGrowsToTwoMegabytesAndRefusesMore) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    CQrTmpFile store(1, 8, 0);
    EXPECT_TRUE(store.GetCurrentBuffer()->IsInMemory());
    EXPECT_EQ(store.GetCurrentBuffer()->Size(), 8u);  // one record's bytes until written further
    const uint8_t byte = 0x5A;
    store.m_nPosition = 0x200000 - 1;
    store.Write(&byte, 1);
    uint8_t back = 0;
    store.m_nPosition = 0x200000 - 1;
    store.Read(&back, 1);
    EXPECT_EQ(back, 0x5A);
    store.m_nPosition = 0x200000;
    EXPECT_THROW(store.Write(&byte, 1), CMemoryException);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "ChangeTmpSection\nSection: 0x0H+1\nSections: 0x0H+1");
    // The store stays usable inside its section.
    store.m_nPosition = 16;
    EXPECT_NO_THROW(store.Write(&byte, 1));
}

TEST_F(StoreTest, FillsPastSeveralSectionsAndWalksThemBack) {
    const uint16_t items = 3;
    const uint64_t records = 300000;  // 7.2 MB: four sections of 2 MB
    {
        CQrTmpFile store(items, 8, records);
        ASSERT_EQ(store.GetSectionCount(), 4u);
        for (uint64_t r = 0; r < records; ++r)
            for (uint64_t i = 0; i < items; ++i) {
                const uint64_t v = Pattern(r, i);
                store.Write(&v, 8);
            }
        EXPECT_GE(OrvFiles(), 1u);
        // Backwards, record by record: every section is mapped again in turn.
        for (uint64_t r = records; r-- > 0;) {
            store.m_nPosition = r * store.GetRecordWidth();
            for (uint64_t i = 0; i < items; ++i) {
                uint64_t v = 0;
                store.Read(&v, 8);
                ASSERT_EQ(v, Pattern(r, i)) << "record " << r;
            }
        }
        // Read-only afterwards: the same bytes, across sections and back.
        store.MakeReadOnly();
        for (uint64_t r : {uint64_t{0}, records - 1, uint64_t{100000}, uint64_t{1}}) {
            const uint8_t* row = store.Locate(r * store.GetRecordWidth(), store.GetRecordWidth());
            uint64_t v = 0;
            std::memcpy(&v, row + 16, 8);
            EXPECT_EQ(v, Pattern(r, 2));
        }
        const uint64_t v = 1;
        store.m_nPosition = 0;
        EXPECT_THROW(store.Write(&v, 8), CFileException);
    }
    EXPECT_EQ(OrvFiles(), 0u);  // every section's file goes with the store
}

TEST_F(StoreTest, PositionPastTheLastSectionShowsTheSectionMessage) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    CQrTmpFile store(1, 8, 0x200000 / 8 * 4);  // an exact multiple of four sections: five in the table
    ASSERT_EQ(store.GetSectionCount(), 5u);
    const uint64_t v = 7;
    store.m_nPosition = uint64_t{5} * store.GetSectionSize();
    EXPECT_THROW(store.Write(&v, 8), CMemoryException);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "ChangeTmpSection\nSection: 0x0H+5\nSections: 0x0H+5");
    EXPECT_EQ(sink.Boxes()[0].type & MB_TYPEMASK, MB_OK);
    // The last section itself takes records beyond the expected count.
    store.m_nPosition = uint64_t{5} * store.GetSectionSize() - 8;
    EXPECT_NO_THROW(store.Write(&v, 8));
}

// ---- the record cursor ----------------------------------------------------------------------------------

struct ThreeStores {
    ThreeStores(uint16_t numeric, uint16_t categorical, uint64_t records)
        : numbers(numeric, 8, records), codes(categorical, 2, records), intervals(numeric, 2, records) {
        pointers[0] = &numbers;
        pointers[1] = &codes;
        pointers[2] = &intervals;
    }
    CQrQuantTmpFile numbers;
    CQrQualTmpFile codes;
    CQrQualTmpFile intervals;
    CQrTmpFile* pointers[3];
};

TEST_F(StoreTest, CursorWindowIsTheSmallestSectionEnd) {
    ThreeStores s(2, 2, 1'000'000);  // record widths 16, 4 and 4
    CQrOdbcValue cursor(s.pointers, 0);
    EXPECT_FALSE(cursor.IsOutsideSection(0));
    EXPECT_EQ(cursor.GetWindowEndRecord(0), s.numbers.GetSectionEnd() / 16);
    EXPECT_EQ(cursor.GetWindowEndRecord(1), s.codes.GetSectionEnd() / 4);
    EXPECT_EQ(cursor.GetWindowEndRecord(3), 18446744073709551615ull);
    EXPECT_FALSE(cursor.IsOutsideSection(3));
    cursor.SetRecord(200000);
    EXPECT_TRUE(cursor.IsOutsideSection(0));
    const uint64_t end = cursor.SeekRecord(200000, 0);
    EXPECT_FALSE(cursor.IsOutsideSection(0));
    EXPECT_GT(end, 200000u);
}

TEST_F(StoreTest, CursorWritesCellsAcrossSectionsAndWalksThemInPlace) {
    const uint64_t records = 600'000;  // the codes store (width 4) spans two sections
    ThreeStores s(2, 2, records);
    CQrOdbcValue cursor(s.pointers, 0);
    for (uint64_t r = 0; r < records; ++r) {
        cursor.SetRecord(static_cast<int32_t>(r));
        ASSERT_TRUE(cursor.WriteNumber(1, static_cast<double>(r)));
        ASSERT_TRUE(cursor.WriteCode(CQrRecordCells::CodesStore, 1, static_cast<uint16_t>(r & 0x7FFF)));
        ASSERT_TRUE(cursor.WriteCode(CQrRecordCells::IntervalCodesStore, 0, static_cast<uint16_t>(r % 50)));
    }
    EXPECT_FALSE(cursor.WriteCode(CQrRecordCells::CodesStore, 2, 1));  // beyond the record's items

    // The code of record 1,000 item 1 lies at byte 4,002 of the codes store.
    s.codes.m_nPosition = 0;
    const uint8_t* base = s.codes.Locate(0, 4);
    uint16_t code = 0;
    std::memcpy(&code, base + 4002, 2);
    EXPECT_EQ(code, 1000);

    // The walk: read in place up to the window end, then switch sections.
    CQrOdbcValue walk(s.pointers, 0);
    // After the writes the stores' current sections are their last ones: record 0 lies outside.
    ASSERT_TRUE(walk.IsOutsideSection(0));
    uint64_t windowEnd = walk.SeekRecord(0, 0);
    for (uint64_t r = 0; r < records; ++r, walk.NextRecord()) {
        if (r >= windowEnd) windowEnd = walk.SeekRecord(static_cast<int32_t>(r), 0);
        double x = 0;
        std::memcpy(&x, walk.GetItemOffset(0) + 8, 8);
        uint16_t c = 0, ic = 0;
        std::memcpy(&c, walk.GetItemOffset(1) + 2, 2);
        std::memcpy(&ic, walk.GetItemOffset(2), 2);
        ASSERT_EQ(x, static_cast<double>(r));
        ASSERT_EQ(c, r & 0x7FFF);
        ASSERT_EQ(ic, r % 50);
    }
}

TEST_F(StoreTest, CursorWriteBeyondASingleSectionBufferGrowsIt) {
    // A store sized for 10 records takes an eleventh through the checked path (never past its buffer).
    ThreeStores s(1, 1, 10);
    CQrOdbcValue cursor(s.pointers, 10);
    EXPECT_TRUE(cursor.WriteNumber(0, 2.5));
    EXPECT_DOUBLE_EQ(cursor.ReadNumber(0), 2.5);
    EXPECT_GE(s.numbers.GetCurrentBuffer()->Size(), 88u);
}

}  // namespace
