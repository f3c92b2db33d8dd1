#include "common/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define QR_CRC32_FOLDING 1
#endif

namespace {

// Eight bytes are folded in per step ("slicing by eight"): table k gives a byte's remainder as if k zero
// bytes followed it, so the eight bytes' lookups are independent of each other and the step costs about
// what one byte costs bit by bit. Works on the register form (the CRC inverted).
uint32_t TableSteps(uint32_t state, const uint8_t* bytes, size_t n) {
    static const std::array<std::array<uint32_t, 256>, 8> tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (size_t k = 1; k < t.size(); ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    const auto word = [](const uint8_t* b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    };
    for (; n >= 8; bytes += 8, n -= 8) {
        const uint32_t low = state ^ word(bytes);
        const uint32_t high = word(bytes + 4);
        state = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
                tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
                tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; n > 0; ++bytes, --n) state = tables[0][(state ^ *bytes) & 0xFF] ^ (state >> 8);
    return state;
}

#ifdef QR_CRC32_FOLDING

// Folding (the register form; `n` a multiple of 16, at least 64): four 128-bit lanes take 64 bytes a step,
// each lane multiplied by x^(512+32) and x^(512-32) modulo the polynomial (in the reflected bit order) and
// the next 16 bytes added; the lanes are then folded into one by the 128-bit constants, that one to 64 and
// 32 bits, and the remainder taken by Barrett reduction (the polynomial and its reciprocal).
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldSteps(uint32_t state, const uint8_t* bytes, size_t n) {
    const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i by4 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // x times the constant's two halves, its own halves crossed, plus `next`.
#define QR_FOLD(x, k, next) \
    _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next)
    __m128i a = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i b = load(bytes + 16);
    __m128i c = load(bytes + 32);
    __m128i d = load(bytes + 48);
    for (bytes += 64, n -= 64; n >= 64; bytes += 64, n -= 64) {
        a = QR_FOLD(a, by64, load(bytes));
        b = QR_FOLD(b, by64, load(bytes + 16));
        c = QR_FOLD(c, by64, load(bytes + 32));
        d = QR_FOLD(d, by64, load(bytes + 48));
    }
    a = QR_FOLD(a, by16, b);
    a = QR_FOLD(a, by16, c);
    a = QR_FOLD(a, by16, d);
    for (; n >= 16; bytes += 16, n -= 16) a = QR_FOLD(a, by16, load(bytes));
#undef QR_FOLD
    // 128 bits to 64 (32 zero bits appended), then to 32.
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, by16, 0x10));
    a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), by4, 0x00), _mm_srli_si128(a, 4));
    // Barrett reduction to the 32-bit remainder.
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10), low32);
    t = _mm_xor_si128(_mm_clmulepi64_si128(t, barrett, 0x00), a);
    return static_cast<uint32_t>(_mm_extract_epi32(t, 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

}  // namespace

uint32_t QrCrc32(uint32_t crc, const uint8_t* bytes, size_t n) {
    uint32_t state = ~crc;
#ifdef QR_CRC32_FOLDING
    if (n >= 64 && CanFold()) {
        const size_t folded = n & ~size_t{15};
        state = FoldSteps(state, bytes, folded);
        bytes += folded;
        n -= folded;
    }
#endif
    return ~TableSteps(state, bytes, n);
}

uint32_t QrCrc32ByTables(uint32_t crc, const uint8_t* bytes, size_t n) {
    return ~TableSteps(~crc, bytes, n);
}
