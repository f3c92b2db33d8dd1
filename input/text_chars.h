// Character helpers of the text readers: the single-byte code pages that text data files and dBase tables
// are written in, and the trimming of blanks.
//
// The program keeps text as UTF-8; the readers work on code points where the file's layout counts
// characters (fixed-width positions, delimiters, qualifiers). Pure functions and immutable tables: safe to
// call from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/utf8.h"  // the conversions between UTF-8 and code points the readers use

namespace qrtext {

// The character that marks an unused delimiter slot of a text-file definition (the soft hyphen).
inline constexpr char32_t kDelimiterOff = 0x00AD;

// A single-byte code page: 256 code points, one per byte, and the way back.
class CSingleByteCodePage {
public:
    // iconv name, e.g. "WINDOWS-1252", "CP437", "CP862". Bytes the code page leaves undefined map to
    // U+FFFD; a code page that iconv does not know maps every byte above 0x7F to U+FFFD.
    explicit CSingleByteCodePage(const char* iconvName);
    // From a decoding function of all 256 bytes.
    explicit CSingleByteCodePage(char32_t (*decode)(uint8_t));

    char32_t Decode(unsigned char byte) const { return m_toUnicode[byte]; }
    // The byte of a code point, or -1 when the code page has none.
    int Encode(char32_t c) const;

private:
    char32_t m_toUnicode[256];
};

// The shared tables (built once on first use).
const CSingleByteCodePage& Windows1252();
// The OEM code page of "DOS (OEM)" text files (CP437).
const CSingleByteCodePage& OemCodePage();

// Windows-1252 bytes -> UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// Trims the blanks (space) on both sides of a UTF-8 text.
std::string TrimSpaces(std::string_view text);
std::u32string TrimSpaces(std::u32string_view text);

// Finds the next byte of a set of ASCII characters in a text of ASCII bytes: 16 bytes at a time where SSE2
// is there and the set holds at most kMostSimd characters, else one at a time.
class CMarkedByteFinder {
public:
    // The set: the characters c below 128 with marked[c].
    explicit CMarkedByteFinder(const bool (&marked)[128]) {
        for (int c = 0; c < 128; ++c) m_marked[c] = marked[c];
#if defined(__SSE2__)
        for (int c = 0; c < 128; ++c) {
            if (!marked[c]) continue;
            if (m_count == kMostSimd) {
                m_count = -1;
                break;
            }
            m_set[m_count++] = _mm_set1_epi8(static_cast<char>(c));
        }
#endif
    }
    // Whether c is in the set.
    bool IsMarked(char32_t c) const {
        return c < 128 && m_marked[c];
    }
    // The first position from i on (before n) holding a byte of the set, else n.
    size_t Find(const unsigned char* p, size_t i, size_t n) const {
#if defined(__SSE2__)
        if (m_count >= 0) {
            for (; i + 16 <= n; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                __m128i hit = _mm_setzero_si128();
                for (int k = 0; k < m_count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, m_set[k]));
                const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
                if (bits != 0) return i + static_cast<size_t>(__builtin_ctz(bits));
            }
        }
#endif
        while (i < n && !m_marked[p[i]]) ++i;
        return i;
    }

private:
    static constexpr int kMostSimd = 6;
    bool m_marked[128];
#if defined(__SSE2__)
    int m_count = 0;
    __m128i m_set[kMostSimd];
#endif
};

}  // namespace qrtext
