/*
 * Checks deletion criteria read from hand-built archive bytes, and a list of hidden rules that is
 * copied and changed. The first test reads the bytes through an archive and looks at the result,
 * at the position behind it and at a piece cut short. The second changes a copy and compares it
 * with its original.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "input/rule_options.h"

namespace {

void Put(std::vector<uint8_t>& bytes, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
}
// One length byte and then the characters without a closing zero, so a text has to stay under 256
// bytes.
void PutString(std::vector<uint8_t>& bytes, const char* text) {
    bytes.push_back(static_cast<uint8_t>(std::strlen(text)));
    Put(bytes, text, std::strlen(text));
}
void PutDouble(std::vector<uint8_t>& bytes, double v) {
    Put(bytes, &v, 8);
}

// The rule-deletion criteria of an old document: two numeric criteria (Age over the whole field with no
// ranges; Pay with the ranges 1..2 and 3..4) and one categorical criterion (City with the codes 1, 2, 3).
TEST(DeletionCriteria, OldPieceIsReadWholeAndTheRestFollows) {
    std::vector<uint8_t> bytes = {0x02, 0x00, 0x00, 0x00};
    PutString(bytes, "Age");
    bytes.insert(bytes.end(), {0x01, 0x00, 0x00});
    PutString(bytes, "Pay");
    bytes.insert(bytes.end(), {0x00, 0x02, 0x00});
    for (double v : {1.0, 2.0, 3.0, 4.0}) PutDouble(bytes, v);
    bytes.insert(bytes.end(), {0x01, 0x00, 0x00, 0x00});
    PutString(bytes, "City");
    bytes.insert(bytes.end(), {0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00});
    // Guards the hand-made piece: 4, then 7 for Age, 7 + 32 for Pay, and 4 + 5 + 8 for City.
    ASSERT_EQ(bytes.size(), 67u);
    // Reads back right only if Serialize consumes exactly the 67 bytes in front of it.
    const uint32_t sentinel = 0x12345678;
    Put(bytes, &sentinel, 4);

    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    CQrDeleteRuleArray criteria;
    criteria.Serialize(ar);
    uint32_t after = 0;
    ar >> after;
    EXPECT_EQ(after, sentinel);
    ASSERT_EQ(criteria.m_quant.size(), 2u);
    EXPECT_EQ(criteria.m_quant[0].name, "Age");
    EXPECT_TRUE(criteria.m_quant[0].ranges.empty());
    EXPECT_EQ(criteria.m_quant[1].ranges, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
    ASSERT_EQ(criteria.m_qual.size(), 1u);
    EXPECT_EQ(criteria.m_qual[0].name, "City");
    EXPECT_EQ(criteria.m_qual[0].codes, (std::vector<uint16_t>{1, 2, 3}));

    // A piece cut short ends the reading with the archive exception.
    std::vector<uint8_t> shortPiece(bytes.begin(), bytes.begin() + 40);
    CMemoryArchiveStream cut(shortPiece);
    CArchive cutAr(cut, CArchive::load);
    EXPECT_THROW(criteria.Serialize(cutAr), CArchiveException);
}

TEST(DeletionCriteria, HiddenRulesCopyIsDeepAndKeepsTheFlagWord) {
    CQrHiddenRulesArray list;
    list.AddRule(3, 1);
    // The same pair again raises its count to 2 instead of adding an entry.
    list.AddRule(3, 1);
    list.AddRule(3, 2);
    list.AddRule(4, 1);
    list.m_nFlags = 7;
    list.m_bFieldFilter = 1;
    list.m_nFilterField = 2;
    CQrHiddenRulesArray copy;
    copy.CopyFrom(list);
    ASSERT_TRUE(copy.SetState(0, 1, 0));
    // Entry 0 holds two pairs and the list two entries, so pair 5 and entry 2 are both out of
    // range.
    EXPECT_FALSE(copy.SetState(0, 5, 0));
    EXPECT_FALSE(copy.SetState(2, 0, 0));
    int flag = -1;
    EXPECT_TRUE(list.FindShownFlag(3, 2, flag));
    EXPECT_EQ(flag, 1);  // the original keeps its state
    EXPECT_TRUE(copy.FindShownFlag(3, 2, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(copy.GetAt(0).ifFields[0].count, 2);
    EXPECT_EQ(copy.m_nFlags, 7);
    EXPECT_EQ(copy.m_nFilterField, 2);
    // Emptying the target before copying would lose the rules here.
    copy.CopyFrom(copy);  // onto itself: unchanged
    EXPECT_EQ(copy.GetSize(), 2);
    copy.SetThenStates(1, 0);
    EXPECT_TRUE(copy.FindShownFlag(4, 1, flag));
    EXPECT_EQ(flag, 0);
}

}  // namespace
