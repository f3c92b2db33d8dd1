// The deviation list of a rule: level entries, order, document piece and the deviations text.

#include "engine/deviation_list.h"

#include <gtest/gtest.h>

#include "common/archive.h"
#include "tests/engine/engine_test_support.h"

using namespace qrtest;

namespace {

std::vector<uint8_t> Store(CQrNewDeviationList& list) {
    return StorePiece([&](CArchive& ar) { list.Serialize(ar); });
}

CQrNewDeviationList Load(const std::vector<uint8_t>& bytes) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    CQrNewDeviationList list;
    list.Serialize(ar);
    return list;
}

TEST(DeviationList, LevelEntriesShareWithinTheBandButNeverJoinTheFirstEntry) {
    CQrNewDeviationList list;
    EXPECT_EQ(list.AddLevelEntry(5, 0.8), 0);         // a new first entry
    EXPECT_EQ(list.AddLevelEntry(6, 0.8), 1);         // the first entry is never joined
    EXPECT_EQ(list.AddLevelEntry(7, 0.80000009), 1);  // within 1e-7 of the second
    EXPECT_EQ(list.AddLevelEntry(8, 0.9), 2);
    EXPECT_EQ(list.AddLevelEntry(9, 0.8), 1);
    EXPECT_EQ(list[1].records, (std::vector<uint32_t>{6, 7, 9}));
    // After a value entry at the end, a level entry starts anew.
    list.AddDeviationValue(4, 0.7);
    EXPECT_EQ(list.AddLevelEntry(10, 0.9), 4);
    EXPECT_EQ(list.GetRecordCount(), 6u);
    EXPECT_EQ(list.GetRecord(0), 5);
    EXPECT_EQ(list.GetRecord(3), 9);
    EXPECT_EQ(list.GetRecord(6), -1);
    // The sort puts the level entries (code -1) first and keeps their order.
    list.SortByValue();
    EXPECT_EQ(list[4].value, 4);
    EXPECT_EQ(list[1].records, (std::vector<uint32_t>{6, 7, 9}));
}

TEST(DeviationList, DocumentPieceLayoutAndReadBack) {
    CQrNewDeviationList list;
    list[list.AddDeviationValue(2, 0.6095)].AddRecord(97);
    list.AddLevelEntry(12, 0.75);
    const std::vector<uint8_t> bytes = Store(list);
    // 2 + (2 + 8 + 2 + 4) x 2 bytes; the level entry's code is written as 0xFFFF.
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(bytes[18], 0xFF);
    EXPECT_EQ(bytes[19], 0xFF);
    const CQrNewDeviationList loaded = Load(bytes);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0].value, 2);
    EXPECT_EQ(loaded[0].records, std::vector<uint32_t>{97});
    EXPECT_EQ(loaded[1].value, 65535);
    EXPECT_EQ(loaded[1].level, 0.75);
}

TEST(DeviationList, LongListsAreCutInTheFileSoCountsAndDataAgree) {
    CQrNewDeviationList list;
    const int big = list.AddDeviationValue(3, 0.9);
    for (uint32_t r = 1; r <= 70000; ++r) list[big].AddRecord(r);
    list.AddDeviationValue(5, 0.8);
    const std::vector<uint8_t> bytes = Store(list);
    EXPECT_EQ(bytes.size(), 2u + (12 + 4 * 65535u) + 12);
    const CQrNewDeviationList loaded = Load(bytes);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[0].records.size(), 65535u);
    EXPECT_EQ(loaded[1].value, 5);
    EXPECT_EQ(list[big].records.size(), 70000u);  // the list in memory stays whole
}

// A target that lists deviations and shows its codes.
class ListingTarget : public CQrPrintToString {
public:
    explicit ListingTarget(CQrPrintContext* context) : CQrPrintToString(context) { SetWideLines(true); }
    std::string HighlightCode(const std::string& colour) override { return "<h" + colour + ">"; }
    std::string HighlightOffCode() override { return "</h>"; }
    std::string RuleStartCode(uint32_t, int field, int value) override {
        return "[" + std::to_string(field) + ":" + std::to_string(value) + "]";
    }
};

TEST(DeviationList, TextHighlightsEverySecondValueGroup) {
    CQrNewDeviationList list;
    for (int value : {2, 3, 4}) {
        const int entry = list.AddDeviationValue(value, 0.9);
        list[entry].AddRecord(static_cast<uint32_t>(value * 10));
        list[entry].AddRecord(static_cast<uint32_t>(value * 10 + 1));
    }
    ConditionPrintContext context;
    ListingTarget target(&context);
    QrPrintDeviations(target, list, 7);
    EXPECT_EQ(target.GetText(),
              "\r\n\tDeviations (records' serial numbers): \r\n\t"
              "[7:2]20, [7:2]21, <h1>[7:3]30, [7:3]31</h>, [7:4]40, [7:4]41</h>\r\n");
    // A target that does not list deviations gets the line end only, as does an empty list.
    const std::string plain = PlainText([&](CQrPrintInfo& t) { QrPrintDeviations(t, list, 7); });
    EXPECT_EQ(plain, "\r\n");
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { QrPrintDeviations(t, CQrNewDeviationList(), 7); }), "\r\n");
}

}  // namespace
