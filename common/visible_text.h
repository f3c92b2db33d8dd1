// How a text taken from the data is shown inside the program's own words (reports, print, the explanation
// pane): every character that would act instead of being seen is written as a visible escape, so a value
// cannot move the cursor, clear or retitle a terminal, break a report's line or turn the words around it.
// Lists of values (CSV and the other tables) keep the data as it is and do not use this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The text with each control shown as an escape: C0 controls as \t, \n, \r or \xHH, DEL as \x7F, C1
// controls as \u0080..\u009F, the direction marks, embeddings, overrides and isolates (U+061C, U+200E,
// U+200F, U+202A..U+202E, U+2066..U+2069) and the line and paragraph separators (U+2028, U+2029) as
// \uHHHH, and a byte that starts no UTF-8 sequence as \xHH.
// Every other character is kept; an empty text stays empty.
std::string QrVisibleText(std::string_view text);
// True when QrVisibleText gives the text back as it is (no character of it is escaped): a writer can then
// take the text itself and leave the copy out.
bool QrIsVisibleAsIs(std::string_view text);
// The length of the text's leading run of printable ASCII characters (0x20 to 0x7E), looked at eight at a
// time: a text that is all of them is shown as it stands, and so is any part of it.
inline size_t QrPrintableAsciiPrefix(std::string_view text) {
    size_t pos = 0;
    // Eight characters at a time while all of them are printable ASCII (0x20 to 0x7E): a byte is when its
    // high bit is clear and its lower seven bits are 0x20 or more (adding 0x60 sets the high bit) and not
    // 0x7F (adding 1 leaves the high bit clear). Neither sum carries into the next byte.
    constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x80 * kOnes;
    for (; pos + 8 <= text.size(); pos += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        const uint64_t low = word & ~kHigh;
        if (((word | (low + kOnes) | ~(low + 0x60 * kOnes)) & kHigh) != 0) break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x20 &&
           static_cast<unsigned char>(text[pos]) < 0x7F)
        ++pos;
    return pos;
}

// The first-strong isolate and the pop directional isolate that enclose a text of the data where a
// renderer orders text by direction, so that the text's direction cannot reach the words around it.
inline constexpr std::string_view kQrFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kQrPopDirectionalIsolate = "\u2069";
