// The seal at the end of a saved document (int32 62, the count of the bytes before it, their CRC-32) made
// anew over the bytes as they are, so that a test or a fuzz target can change a document's bytes and have
// them read past the seal, as a sender who edits a document would. Bytes without a seal stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrtest {

inline void ResealDocumentBytes(uint8_t* bytes, size_t size) {
    constexpr size_t kBlock = 12;
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at + static_cast<size_t>(i)];
        return v;
    };
    if (size < kBlock) return;
    const size_t block = size - kBlock;
    if (word(block) != 62 || word(block + 4) != block) return;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < block; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc = ~crc;
    for (size_t i = 0; i < 4; ++i) bytes[block + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace qrtest
