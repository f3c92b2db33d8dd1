// The block codec of the table-server protocol: values texts, request layouts and the bound checks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "database/tabrix/tabrix_protocol.h"

using namespace tabrix;

namespace {

struct TestBlock {
    std::array<uint8_t, kBlockSize> bytes{};
    Block block() { return Block(bytes.data(), kBlockSize); }
    ConstBlock view() const { return ConstBlock(bytes.data(), kBlockSize); }
    std::string at(size_t offset, size_t length) const {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, length);
    }
};

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

}  // namespace

TEST(TabrixValuesText, SplitFollowsTheReadingRules) {
    struct Case {
        std::string text;
        size_t count;
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {Bytes({1, 'a', 1, 'b', 1}), 3, std::vector<std::string>{"a", "b", ""}},  // one value early
        {Bytes({1, 'a', 1, 'b'}), 3, std::vector<std::string>{"a", "b", ""}},     // NUL ends the text
        {Bytes({1, 'a'}), 3, std::nullopt},                                       // two values early
        {"", 3, std::nullopt},
        {Bytes({1}), 1, std::nullopt},                                  // NUL right after the first byte
        {Bytes({1, 'x', 1, 1}), 2, std::vector<std::string>{"x", ""}},  // empty last field
        {Bytes({1, 'x', 1, 'y', 1, 'z', 1}), 2, std::vector<std::string>{"x", "y"}},  // the rest is ignored
        {Bytes({7, 'x', 1, 'y', 1}), 2, std::vector<std::string>{"x", "y"}},  // first byte not examined
    };
    for (const Case& c : cases) EXPECT_EQ(SplitValues(c.text, c.count), c.expected) << "count " << c.count;
}

TEST(TabrixValuesText, JoinRoundTripsAndKeepsFieldsInPlace) {
    const std::vector<std::string> values = {"1", "Speedy Express", ""};
    const std::string joined = JoinValues(values);
    EXPECT_EQ(joined, Bytes({1, '1', 1}) + "Speedy Express" + Bytes({1, 1}));
    EXPECT_EQ(SplitValues(joined, 3), values);
    // A separator byte inside a field becomes a blank, so the later fields keep their places; a NUL ends
    // the field's text.
    const std::string withSeparator = JoinValues({std::string("a\x01"
                                                              "b"),
                                                  "c", std::string("d\0e", 3)});
    EXPECT_EQ(SplitValues(withSeparator, 3), (std::vector<std::string>{"a b", "c", "d"}));
    EXPECT_EQ(JoinValues({}), "");  // a recordset without fields
}

TEST(TabrixValuesText, OverlongRecordsAreCutToFitTheBlockAtCharacterBoundaries) {
    std::string longText;
    for (int i = 0; i < 10000; ++i) longText += "\xC3\xA9";  // 20,000 bytes of "é"
    const std::string joined = JoinValues({"1", longText});
    ASSERT_LE(joined.size() + 1, kMaxValuesText);
    const auto values = SplitValues(joined, 2);
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[0], "1");
    EXPECT_EQ((*values)[1].size(), 8188u);  // (16379 - 3) / 2
    EXPECT_EQ((*values)[1], longText.substr(0, 8188));

    // An odd limit would split a two-byte character: the cut steps back to the character's start.
    const std::string cut = JoinValues({"ab", longText, longText});  // limit (16379 - 4) / 3 = 5458
    const auto three = SplitValues(cut, 3);
    ASSERT_TRUE(three);
    EXPECT_EQ((*three)[1].size(), 5458u);
    EXPECT_EQ((*three)[0], "ab");

    TestBlock b;
    WriteValues(b.block(), {"1", longText, longText, longText});
    EXPECT_LE(ReadText(b.view(), 4).size() + 1, kMaxValuesText);
}

TEST(TabrixRequests, LayoutsAreByteExact) {
    TestBlock b;
    ASSERT_TRUE(EncodeOpenSource(b.block(), "/f/nwind.mdb", "Shippers"));
    EXPECT_EQ(Word(b.view(), 0), 2u);
    EXPECT_EQ(Word(b.view(), 1), 12u);
    EXPECT_EQ(Word(b.view(), 2), 8u);
    EXPECT_EQ(b.at(12, 13), std::string("/f/nwind.mdb\0", 13));
    EXPECT_EQ(b.at(25, 9), std::string("Shippers\0", 9));
    const auto open = DecodeOpenSource(b.view());
    ASSERT_TRUE(open);
    EXPECT_EQ(open->database, "/f/nwind.mdb");
    EXPECT_EQ(open->source, "Shippers");

    TestBlock a;
    ASSERT_TRUE(EncodeAppendOutputRecord(a.block(), {"0", "Quantity"}));
    EXPECT_EQ(Word(a.view(), 0), 15u);
    EXPECT_EQ(Word(a.view(), 1), 2u);
    EXPECT_EQ(a.at(8, 2), std::string("0\0", 2));
    EXPECT_EQ(a.at(16, 9), std::string("Quantity\0", 9));
    EXPECT_EQ(DecodeAppendOutputRecord(a.view()), (std::vector<std::string>{"0", "Quantity"}));

    TestBlock q;
    ASSERT_TRUE(EncodeQueryPiece(q.block(), 0, "Q1", 0, "SELECT 1"));
    EXPECT_EQ(Word(q.view(), 0), 16u);
    EXPECT_EQ(Word(q.view(), 1), 0u);
    EXPECT_EQ(q.at(8, 3), std::string("Q1\0", 3));
    EXPECT_EQ(LoadWord(q.view(), 20), 0u);
    EXPECT_EQ(q.at(24, 9), std::string("SELECT 1\0", 9));
    const auto piece = DecodeQueryPiece(q.view());
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->name, "Q1");
    EXPECT_EQ(piece->piece, "SELECT 1");

    TestBlock p;
    ASSERT_TRUE(EncodePrepareOutput(p.block(), 20, "/tmp/out.sqlite"));
    EXPECT_EQ(Word(p.view(), 0), 20u);
    EXPECT_EQ(DecodePrepareOutput(p.view()), "/tmp/out.sqlite");
}

TEST(TabrixRequests, QueryTextsTravelInPiecesOf16084Bytes) {
    const std::string exact(16084, 'x');
    const auto one = SplitQueryText(exact);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].second, 0u);
    const std::string longer(16085, 'x');
    const auto two = SplitQueryText(longer);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].first.size(), 16084u);
    EXPECT_EQ(two[0].second, 1u);
    EXPECT_EQ(two[1].first.size(), 1u);
    EXPECT_EQ(two[1].second, 0u);
    EXPECT_TRUE(SplitQueryText("").empty());
}

// A field text too long for a record travels ahead in pieces of 16,084 bytes (an empty one as one empty
// piece; a NUL ends it, as in a record), each piece naming its slot, number and the bytes still to come.
TEST(TabrixRequests, LongFieldTextsTravelAheadInPieces) {
    const std::string text = std::string(16084, 'a') + "\xF0\x9D\x84\x9E" + std::string(3, '\0') + "lost";
    const auto pieces = SplitOutputText(text);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].first, std::string(16084, 'a'));
    EXPECT_EQ(pieces[0].second, 4u);
    EXPECT_EQ(pieces[1].first, "\xF0\x9D\x84\x9E");
    EXPECT_EQ(pieces[1].second, 0u);
    const auto empty = SplitOutputText("");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].first.empty());

    TestBlock b;
    ASSERT_TRUE(EncodeOutputTextPiece(b.block(), 2, 1, 7, pieces[0].first));
    EXPECT_EQ(Word(b.view(), 0), uint32_t(SendOutputText));
    const auto piece = DecodeOutputTextPiece(b.view());
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->slot, 2u);
    EXPECT_EQ(piece->pieceNumber, 1u);
    EXPECT_EQ(piece->stillToCome, 7u);
    EXPECT_EQ(piece->piece, pieces[0].first);
    EXPECT_FALSE(EncodeOutputTextPiece(b.block(), 0, 0, 0, std::string(16368, 'x')));  // 16 + n + 1 > block
    b.bytes.fill('z');
    EXPECT_FALSE(DecodeOutputTextPiece(b.view())) << "a piece without its NUL";
}

TEST(TabrixRequests, RequestsThatWouldNotFitAreRefusedUntouched) {
    TestBlock b;
    b.bytes.fill(0xAB);
    EXPECT_FALSE(EncodeOpenSource(b.block(), std::string(8000, 'd'), std::string(8371, 's')));  // 14 + a + b
    EXPECT_TRUE(EncodeOpenSource(b.block(), std::string(8000, 'd'), std::string(8370, 's')));
    b.bytes.fill(0xAB);
    // Four bytes of stride per character: about 4 KB of text fills the block.
    EXPECT_FALSE(EncodeAppendOutputRecord(b.block(), {std::string(4094, 'v'), "x"}));
    EXPECT_EQ(b.bytes[0], 0xAB);
    EXPECT_TRUE(EncodeAppendOutputRecord(b.block(), {std::string(4000, 'v'), "x"}));
    // A full piece fits only with a short name.
    EXPECT_TRUE(EncodeQueryPiece(b.block(), 0, std::string(70, 'n'), 0, std::string(16084, 'q')));
    EXPECT_FALSE(EncodeQueryPiece(b.block(), 0, std::string(71, 'n'), 0, std::string(16084, 'q')));
}

TEST(TabrixRequests, DecodersRefuseLengthsPointingOutsideTheBlock) {
    TestBlock b;
    SetWord(b.block(), 0, OpenSource);
    SetWord(b.block(), 1, 0xFFFFFFF0u);
    SetWord(b.block(), 2, 0x20u);
    EXPECT_FALSE(DecodeOpenSource(b.view()));
    SetWord(b.block(), 1, 16000);
    SetWord(b.block(), 2, 400);
    EXPECT_FALSE(DecodeOpenSource(b.view()));

    SetWord(b.block(), 1, 20000);
    EXPECT_FALSE(DecodePrepareOutput(b.view()));

    // An append whose texts run past the block, and a query name without its NUL.
    TestBlock a;
    a.bytes.fill('z');
    SetWord(a.block(), 0, AppendOutputRecord);
    SetWord(a.block(), 1, 0xFFFFFFFFu);
    EXPECT_FALSE(DecodeAppendOutputRecord(a.view()));
    EXPECT_FALSE(DecodeQueryPiece(a.view()));
    std::memset(a.bytes.data() + 8, 0, 40);
    EXPECT_FALSE(DecodeAppendOutputRecord(a.view()));  // 2^32 - 1 empty texts do not fit either
}
