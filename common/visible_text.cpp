/*
 * Decides which characters of a text must be shown as escapes, and writes them. Both public
 * functions sort the text the same way: printable ASCII, the other bytes below 0x80, bytes that
 * start no UTF-8 sequence, and decoded characters judged by IsEscapedCharacter. One stops at the
 * first character that needs an escape, the other builds the whole result, so a change to the
 * rules must reach both.
 */
#include "common/visible_text.h"

#include <cstdint>
#include <cstring>

#include "common/utf8.h"

namespace {

// The direction controls, and the line and paragraph separators that break a line as a line end does.
bool IsDirectionControl(char32_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Writes exactly `digits` digits, highest first: 0x202E with four digits uses shifts 12, 8, 4 and
// 0.
void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// Whether the character (not a C0 control or DEL, which are told apart byte by byte) is written as an
// escape.
bool IsEscapedCharacter(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || IsDirectionControl(c);
}

}  // namespace

bool QrIsVisibleAsIs(std::string_view text) {
    size_t pos = QrPrintableAsciiPrefix(text);
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++pos;
            continue;
        }
        // A byte below 0x80 here is a control or DEL. The length is tested before decoding because
        // DecodeUtf8 gives U+FFFD for a bad byte as well as for a real U+FFFD, which is kept.
        if (byte < 0x80 || QrUtf8SequenceLength(text, pos) == 0) return false;
        if (IsEscapedCharacter(DecodeUtf8(text, pos))) return false;
    }
    return true;
}

std::string QrVisibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        if (byte < 0x80) {
            ++pos;
            if (byte == '\t')
                out += "\\t";
            else if (byte == '\n')
                out += "\\n";
            else if (byte == '\r')
                out += "\\r";
            else
                AppendHex(out, "\\x", byte, 2);
            continue;
        }
        const size_t length = QrUtf8SequenceLength(text, pos);
        if (length == 0) {
            AppendHex(out, "\\x", byte, 2);
            ++pos;
            continue;
        }
        // DecodeUtf8 moves `pos`, so the start is kept to copy the character's own bytes.
        const size_t start = pos;
        const char32_t c = DecodeUtf8(text, pos);
        if (IsEscapedCharacter(c))
            AppendHex(out, "\\u", static_cast<uint32_t>(c), 4);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}
