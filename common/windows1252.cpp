/*
 * Converts text between UTF-8, Windows-1252 bytes and UTF-16 units, with the code point as the
 * step in between. One 32-entry table serves both Windows-1252 directions: decoding indexes it and
 * encoding searches it, so a changed entry changes both. The string functions loop over these
 * lookups or over DecodeUtf8 and AppendUtf8, and keep no state between calls.
 */
#include "common/windows1252.h"

#include "common/utf8.h"

namespace {

// Code points of the bytes 0x80..0x9F; the undefined bytes map to the control character of the same value.
constexpr char16_t kHighRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t Windows1252ToCodePoint(uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighRange[byte - 0x80];
    return byte;
}

int CodePointToWindows1252(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
    // U+0080 to U+009F are searched too, not passed through: U+20AC is entry 0 and gives 0x80,
    // U+0081 gives 0x81, but U+0080 has no entry and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHighRange[i] == codePoint) return 0x80 + i;
    return -1;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    // Bytes below 128 are their own characters: most texts are copied as they stand.
    if (QrIsAscii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) AppendUtf8(out, Windows1252ToCodePoint(static_cast<uint8_t>(c)));
    return out;
}

// `text` must not view the bytes of `out`, which is cleared before the first character is decoded.
bool Utf8ToWindows1252(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const int byte = CodePointToWindows1252(DecodeUtf8(text, pos));
        if (byte < 0) return false;
        out += static_cast<char>(byte);
    }
    return true;
}

std::string Utf16LeToUtf8(const uint8_t* data, size_t units) {
    std::string out;
    out.reserve(units);
    // Joining single bytes needs no alignment of `data` and gives the same unit on any host byte
    // order.
    const auto unitAt = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600.
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            // The reverse split: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
            // and lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}
