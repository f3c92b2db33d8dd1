// CRC-32: the folding way and the table way give the zip CRC, computed here bit by bit, for every length
// around their steps (64-byte runs, 16-byte folds, 8-byte table steps), every start within 16 bytes, and
// when the bytes come in pieces.
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

uint32_t BitByBit(uint32_t crc, const uint8_t* bytes, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 random(149);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace

TEST(Crc32, BothWaysGiveTheZipCrcAtEveryLengthAndStart) {
    const std::vector<uint8_t> bytes = RandomBytes(4096 + 16);
    for (size_t start = 0; start < 16; ++start)
        for (size_t n = 0; n <= 4096; n += n < 300 ? 1 : 397) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", " << n << " bytes");
            const uint32_t expected = BitByBit(0x1234567u, bytes.data() + start, n);
            ASSERT_EQ(QrCrc32(0x1234567u, bytes.data() + start, n), expected);
            ASSERT_EQ(QrCrc32ByTables(0x1234567u, bytes.data() + start, n), expected);
        }
    // A known value: "123456789".
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(QrCrc32(0, digits, sizeof digits), 0xCBF43926u);
}

TEST(Crc32, BytesInPiecesGiveTheCrcOfTheWhole) {
    const std::vector<uint8_t> bytes = RandomBytes(1 << 20);
    const uint32_t whole = BitByBit(0, bytes.data(), bytes.size());
    EXPECT_EQ(QrCrc32(0, bytes.data(), bytes.size()), whole);
    uint32_t crc = 0;
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 7)
        crc = QrCrc32(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(crc, whole);
}
