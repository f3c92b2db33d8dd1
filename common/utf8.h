// The program's one UTF-8 module: decoding, encoding, checking, counting and cutting UTF-8 text.
//
// Text is UTF-8 inside the program; per-character work is done on characters (code points). Every user
// reads bytes that are not UTF-8 the same way: a well-formed sequence (the shortest form of a code point
// up to U+10FFFF that is not a surrogate) is one character, and every other byte is one character of its
// own, U+FFFD. So a cut sequence, a stray continuation byte, an overlong form, an encoded surrogate, a
// code point above U+10FFFF and the bytes 0xC0, 0xC1 and 0xF5..0xFF each give one U+FFFD per byte. The
// decoders, the counts, the cuts and the check below all follow that reading, so a value with a bad byte
// has the same characters wherever it is decoded, counted or cut.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The character that stands for a byte that is not part of a well-formed sequence.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// ---- sequences ----------------------------------------------------------------------------------------

// The byte length (1..4) of the well-formed sequence that starts at `pos`, 0 when the byte at `pos`
// starts none (it is then a character of its own, U+FFFD). `pos` must be inside the text.
size_t QrUtf8SequenceLength(std::string_view text, size_t pos);

// Decodes the character starting at `pos` and moves `pos` past it: a well-formed sequence gives its code
// point, any other byte gives U+FFFD and moves one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF appends U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// ---- whole texts --------------------------------------------------------------------------------------

// Appends the characters of UTF-8 text.
void AppendUtf8AsU32(std::u32string& out, std::string_view text);
// The characters of UTF-8 text.
std::u32string Utf8ToU32(std::string_view text);
// Code points -> UTF-8.
std::string U32ToUtf8(std::u32string_view text);
std::string U32ToUtf8(const char32_t* begin, const char32_t* end);

// True when every byte of the text is below 128 (the text is ASCII, and so its own UTF-8 and Windows-1252).
// Inline: readers ask it of each of hundreds of thousands of short values.
inline bool QrIsAscii(std::string_view text) {
    // Eight bytes at a time: any byte with its high bit set makes the text one that is not ASCII.
    size_t i = 0;
    uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
}
// True when every byte of the text belongs to a well-formed sequence. With `cutEndAllowed`, the text may
// also end with the start of a well-formed sequence that was cut off (a sample taken from a longer file).
bool QrUtf8IsValid(std::string_view text, bool cutEndAllowed = false);
// The text with every byte that is not part of a well-formed sequence replaced by U+FFFD (valid text is
// returned unchanged).
std::string QrUtf8Sanitized(std::string_view text);

// ---- counting and cutting by characters ----------------------------------------------------------------

// The number of characters of the text.
size_t QrUtf8Length(std::string_view text);
// The number of UTF-16 units of the text, as spreadsheet programs count a cell's characters: a character
// beyond U+FFFF (a four-byte sequence) counts two.
size_t QrUtf16Length(std::string_view text);
// The byte length of the first `count` characters (the whole text when it has fewer).
size_t QrUtf8PrefixBytes(std::string_view text, size_t count);
// The byte offset at which the last `count` characters start (0 when the text has fewer).
size_t QrUtf8SuffixStart(std::string_view text, size_t count);
// The largest byte length not above `maxBytes` that ends on a character boundary.
size_t QrUtf8FitBytes(std::string_view text, size_t maxBytes);
// The start of the character that holds the byte at `pos` (`pos` itself when it starts one; the text's
// size when `pos` is past its end).
size_t QrUtf8CharStart(std::string_view text, size_t pos);
// The boundary after the character that starts at `pos` (the text's size at or past its end).
size_t QrUtf8NextChar(std::string_view text, size_t pos);
// The start of the character before the boundary `pos` (0 at the start).
size_t QrUtf8PreviousChar(std::string_view text, size_t pos);
