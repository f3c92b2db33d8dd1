/*
 * Checks how the array containers grow, shift their elements and store themselves. Elements go in
 * through Add, SetAtGrow, SetSize and InsertAt, and the expectations read back size, allocation
 * and contents, so growth steps are fixed as well as results. For storing, a CArchive sits between
 * the array and a memory stream whose raw bytes are compared. The cases share no state, but inside
 * a case the steps build on one another, so an added step shifts the later numbers.
 */
#include "common/archive.h"
#include "common/doublearray.h"
#include "common/exceptions.h"
#include "common/orvarr.h"

#include <gtest/gtest.h>

namespace {

// Copying into a vector lets one expectation compare the whole contents, size included.
std::vector<double> Values(const CDoubleArray& array) {
    return std::vector<double>(array.GetData(), array.GetData() + array.GetSize());
}

TEST(DoubleArrayTest, GrowthIsExactUnlessAGrowByIsGiven) {
    CDoubleArray array;
    array.SetAtGrow(10, 2.5);
    ASSERT_EQ(array.GetSize(), 11);
    EXPECT_EQ(array.GetAllocatedSize(), 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(array[i], 0.0);
    EXPECT_EQ(array[10], 2.5);

    array.SetSize(3);
    EXPECT_EQ(array.GetAllocatedSize(), 11);   // shrinking keeps the allocation
    array.SetSize(5);
    EXPECT_EQ(Values(array), (std::vector<double>{0, 0, 0, 0, 0}));   // regrown elements are zero again
    array.FreeExtra();
    EXPECT_EQ(array.GetAllocatedSize(), 5);
    // Without a grow-by the full array is enlarged by just the one element needed, 5 to 6.
    array.Add(1.0);
    EXPECT_EQ(array.GetAllocatedSize(), 6);

    // The size stays 6 here; the call is made for its second argument, which sets the grow-by that
    // the next Add uses: 6 + 10 = 16.
    array.SetSize(6, 10);
    array.Add(2.0);
    EXPECT_EQ(array.GetAllocatedSize(), 16);   // the old allocation plus the grow-by
    // Size 0 differs from other shrinking: the allocation drops from 16 to 0 at once, before
    // FreeExtra is called.
    array.SetSize(0);
    EXPECT_EQ(array.GetAllocatedSize(), 0);
    array.FreeExtra();
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(DoubleArrayTest, InsertAndRemove) {
    CDoubleArray array;
    array.Add(1);
    array.Add(2);
    array.InsertAt(1, 9.0, 2);
    EXPECT_EQ(Values(array), (std::vector<double>{1, 9, 9, 2}));
    // The size is 4, so index 6 first needs two zero elements at 4 and 5, which makes the new size
    // 7.
    array.InsertAt(6, 5.0);   // past the end: grows first
    EXPECT_EQ(Values(array), (std::vector<double>{1, 9, 9, 2, 0, 0, 5}));
    array.RemoveAt(1, 4);
    EXPECT_EQ(Values(array), (std::vector<double>{1, 0, 5}));
    CDoubleArray other;
    other.Add(7);
    other.Add(8);
    array.InsertAt(1, &other);
    EXPECT_EQ(Values(array), (std::vector<double>{1, 7, 8, 0, 5}));
    // Source and destination are the same object, so the five old values must survive the shift
    // that makes room for them.
    array.InsertAt(0, &array);
    EXPECT_EQ(Values(array), (std::vector<double>{1, 7, 8, 0, 5, 1, 7, 8, 0, 5}));
    CDoubleArray empty;
    array.InsertAt(2, &empty);
    EXPECT_EQ(array.GetSize(), 10);
}

TEST(DoubleArrayTest, MoreThan65535ValuesAreRefusedBeforeAnythingIsWritten) {
    CDoubleArray largest;
    largest.SetSize(65535);
    largest[65534] = 3.0;
    CMemoryArchiveStream stream;
    {
        // The archive is destroyed before the stream is examined, so the length is taken once
        // storing has ended.
        CArchive ar(stream, CArchive::store);
        largest.Serialize(ar);
    }
    // A two-byte count and eight bytes per value give 524282 bytes. 65535 is the largest count
    // that two bytes can hold, hence FF FF at the front.
    EXPECT_EQ(stream.GetLength(), 2u + 65535u * 8u);
    EXPECT_EQ(stream.GetData()[0], 0xFF);
    EXPECT_EQ(stream.GetData()[1], 0xFF);

    CDoubleArray tooLong;
    tooLong.SetSize(65536);
    CMemoryArchiveStream refused;
    CArchive ar(refused, CArchive::store);
    // EXPECT_THROW would not give access to m_cause, so the exception is caught by hand.
    try {
        tooLong.Serialize(ar);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    EXPECT_EQ(refused.GetLength(), 0u);
}

TEST(DateIndexArrayTest, ThreeByteEntries) {
    CDateIndexArray array;
    // The entry is split into a 16-bit word and a byte: 0x123456 becomes word 0x3456 and byte
    // 0x12, which leaves no room for 0xAB.
    array.SetAtGrow(2, 0xAB123456u);
    ASSERT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array.GetAt(0), 0u);
    EXPECT_EQ(array.GetAt(2), 0x123456u);   // bits 24-31 are not kept
    EXPECT_EQ(array.EntryAt(2).word, 0x3456);
    EXPECT_EQ(array.EntryAt(2).byte, 0x12);
    // Two copies go in front and one is removed again, so the old entry 2 moves to 4 and then back
    // to 3.
    array.InsertAt(0, 0x010203u, 2);
    array.RemoveAt(1);
    EXPECT_EQ(array.GetSize(), 4);
    EXPECT_EQ(array.GetAt(0), 0x010203u);
    EXPECT_EQ(array.GetAt(3), 0x123456u);
    EXPECT_FALSE(array.IsSerializable());
}

TEST(OrvArrTest, GrowStepFollowsTheSize) {
    COrvArr<int> array;
    array.Add(1);
    EXPECT_EQ(array.GetAllocatedSize(), 4);   // at least 4
    array.SetSize(100);
    EXPECT_EQ(array.GetAllocatedSize(), 100);
    // The full array grows by 100 / 8 = 12, giving 112.
    array.Add(1);
    EXPECT_EQ(array.GetAllocatedSize(), 112);   // size / 8
    array.SetSize(20000);
    // 20000 / 8 would be 2500, so the upper bound of 1024 applies.
    array.Add(1);
    EXPECT_EQ(array.GetAllocatedSize(), 20000 + 1024);   // at most 1024
    COrvArr<int> stepped(32);
    stepped.Add(1);
    EXPECT_EQ(stepped.GetAllocatedSize(), 32);
    // Index 40 needs 41 elements; one step of 32 on top of the allocated 32 gives 64, which is
    // enough.
    stepped.SetAtGrow(40, 7);
    EXPECT_EQ(stepped.GetSize(), 41);
    EXPECT_EQ(stepped[39], 0);
    EXPECT_EQ(stepped.GetAllocatedSize(), 64);
}

TEST(OrvStringArrayTest, RoundTripAndDamagedCount) {
    COrvStringArray names;
    names.Add("a");
    names.Add("\xC3\xA9t\xC3\xA9");
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        names.Serialize(ar);
    }
    // A two-byte count with the low byte first, then a length byte before each text. The second
    // name has five bytes in UTF-8 but is stored as three, one per character.
    EXPECT_EQ(stream.GetData(), (std::vector<uint8_t>{0x02, 0x00, 0x01, 'a', 0x03, 0xE9, 't', 0xE9}));
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    COrvStringArray back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[1], names[1]);

    // The leading count claims far more strings than the four bytes after it could hold, so
    // loading must end in an exception.
    CMemoryArchiveStream damaged(std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40});
    CArchive bad(damaged, CArchive::load);
    EXPECT_THROW(back.Serialize(bad), CArchiveException);
}

TEST(OrvFixedArrayTest, SixEntriesThenOverflow) {
    COrvFixedArray<int, 6> list;
    list.MarkStale();
    EXPECT_TRUE(list.IsStale());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.Add(i * 10), i);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list[5], 50);
    using CList = COrvFixedArray<int, 6>;
    // The seventh Add throws and leaves the count at 6; for the six before it, Add returned the
    // index of the new entry.
    EXPECT_THROW(list.Add(60), CList::XOverflow);
    EXPECT_EQ(list.GetCount(), 6);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
