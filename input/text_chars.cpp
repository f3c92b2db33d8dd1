/*
 * Decoding is a plain lookup in a 256-entry table that a constructor fills, either through iconv
 * or from a decoding function. Encoding searches the same table backwards, so no second table has
 * to be kept in step. The trimming functions use no table and return new strings.
 */
#include "input/text_chars.h"

#include <iconv.h>

#include <memory>

#include "common/windows1252.h"

namespace qrtext {

CSingleByteCodePage::CSingleByteCodePage(const char* iconvName) {
    for (int b = 0; b < 128; ++b) m_toUnicode[b] = static_cast<char32_t>(b);
    // Filled before iconv is opened, so the early return below still leaves a complete table.
    for (int b = 128; b < 256; ++b) m_toUnicode[b] = kReplacementChar;
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inp = &in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // Resets the conversion state, so that a byte that failed cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly one code point must come out: 4 of the 8 bytes used, 4 left.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 4) {
            m_toUnicode[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
        }
    }
    iconv_close(cd);
}

int CSingleByteCodePage::Encode(char32_t c) const {
    if (c < 0x80) return static_cast<int>(c);
    for (int b = 128; b < 256; ++b)
        if (m_toUnicode[b] == c) return b;
    return -1;
}

CSingleByteCodePage::CSingleByteCodePage(char32_t (*decode)(uint8_t)) {
    for (int b = 0; b < 256; ++b) m_toUnicode[b] = decode(static_cast<uint8_t>(b));
}

// The program's Windows-1252 (common/windows1252.h): its five undefined bytes stand for the control
// characters of the same number, as in documents.
const CSingleByteCodePage& Windows1252() {
    static const CSingleByteCodePage table(&::Windows1252ToCodePoint);
    return table;
}

const CSingleByteCodePage& OemCodePage() {
    static const CSingleByteCodePage table("CP437");
    return table;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    return ::Windows1252ToUtf8(bytes);
}

// Searching bytes cannot split a character, since UTF-8 multibyte sequences never contain 0x20.
std::string TrimSpaces(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    // For "  ab ", b is 2 and e is 3, giving length 2.
    return std::string(text.substr(b, e - b + 1));
}

std::u32string TrimSpaces(std::u32string_view text) {
    size_t b = text.find_first_not_of(U' ');
    if (b == std::u32string_view::npos) return {};
    size_t e = text.find_last_not_of(U' ');
    return std::u32string(text.substr(b, e - b + 1));
}

}  // namespace qrtext
