// Windows-1252 and UTF-8 conversions for document files and for orderings that follow Windows-1252 codes.
//
// The program keeps text in UTF-8 (common/utf8.h decodes and encodes it). Documents store a string as
// Windows-1252 bytes when every character has such a byte; the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters U+0081, U+008D, U+008F, U+0090, U+009D both
// ways, so every byte sequence reads and writes back unchanged.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code point of a Windows-1252 byte.
char32_t Windows1252ToCodePoint(uint8_t byte);

// The Windows-1252 byte of a code point, or -1 when it has none.
int CodePointToWindows1252(char32_t codePoint);

// Windows-1252 bytes -> UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 -> Windows-1252 bytes; false (and `out` unspecified) when a character has no Windows-1252 byte.
bool Utf8ToWindows1252(std::string_view text, std::string& out);

// UTF-16 code units (little-endian pairs of bytes) -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* data, size_t units);

// UTF-8 -> UTF-16 code units.
std::u16string Utf8ToUtf16(std::string_view text);
