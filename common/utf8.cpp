/*
 * Checks, decodes, encodes and measures UTF-8 under one rule: SequenceAt decides what is well
 * formed, and a byte that starts no sequence counts as one character by itself. Decoding, counting
 * and stepping share that rule, so their character counts agree and loops move forward even over
 * bad input. Decoding turns such a byte into kReplacementChar, and encoding does so with
 * surrogates and values above U+10FFFF. Positions are byte offsets; QrUtf8SequenceLength and
 * DecodeUtf8 need one inside the text, while the functions that find character starts or
 * neighbours clamp it.
 */
#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

using Byte = unsigned char;

// Matches the bit form 10xxxxxx, that is 0x80 to 0xBF.
inline bool IsContinuation(Byte b) {
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p (1..4), 0 when the byte at p starts none. The ranges of the
// second byte leave out overlong forms (after E0 and F0), surrogates (after ED) and code points above
// U+10FFFF (after F4).
inline size_t SequenceAt(const Byte* p, const Byte* end) {
    // Read before any length check, so p must lie before end.
    const Byte b0 = p[0];
    if (b0 < 0x80) return 1;
    const size_t room = static_cast<size_t>(end - p);
    // 0x80 to 0xBF are continuation bytes, and C0 or C1 could only spell a code point below 0x80
    // in two bytes.
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) return room >= 2 && IsContinuation(p[1]) ? 2 : 0;
    if (b0 < 0xF0) {
        if (room < 3) return 0;
        // E0 A0 80 is U+0800, the first value that needs three bytes; ED 9F BF is U+D7FF, the last
        // before the surrogates.
        const Byte low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high && IsContinuation(p[2]) ? 3 : 0;
    }
    if (b0 < 0xF5) {
        if (room < 4) return 0;
        // F0 90 80 80 is U+10000, the first value that needs four bytes; F4 8F BF BF is U+10FFFF,
        // the last code point.
        const Byte low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
    }
    return 0;
}

// The code point of the well-formed sequence of n bytes at p.
inline char32_t ValueOf(const Byte* p, size_t n) {
    // No checks here: n must be a nonzero result of SequenceAt for the same p. E2 82 AC gives
    // 0x2000 | 0x80 | 0x2C = U+20AC.
    switch (n) {
        case 1:
            return p[0];
        case 2:
            return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3:
            return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                   (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
}

inline const Byte* Bytes(std::string_view text) {
    return reinterpret_cast<const Byte*>(text.data());
}

// The byte length of the character at pos (a bad byte is one).
inline size_t CharBytes(std::string_view text, size_t pos) {
    // Never 0, which is what keeps the counting and stepping loops from standing still.
    const size_t n = SequenceAt(Bytes(text) + pos, Bytes(text) + text.size());
    return n ? n : 1;
}

// True when a cut-off text `tail` (1..3 bytes) could be the start of a well-formed sequence.
bool IsCutSequence(std::string_view tail) {
    // Completing the tail with the smallest continuation bytes that keep it well-formed.
    std::string probe(tail);
    const Byte b0 = static_cast<Byte>(probe[0]);
    const size_t need = b0 >= 0xC2 && b0 < 0xE0   ? 2
                        : b0 >= 0xE0 && b0 < 0xF0 ? 3
                        : b0 >= 0xF0 && b0 < 0xF5 ? 4
                                                  : 0;
    // Either the first byte can start no sequence (need is 0) or all the bytes it calls for are
    // there; then the tail is bad, not cut.
    if (need <= probe.size()) return false;
    // After E0 or F0 a second byte of 0x80 would be overlong, while 0xA0 fits both ranges. So a
    // lone E0 becomes E0 A0 80 and passes, whereas ED A0 becomes ED A0 80, a surrogate, and is
    // refused.
    while (probe.size() < need)
        probe += static_cast<char>(probe.size() == 1 && (b0 == 0xE0 || b0 == 0xF0) ? 0xA0 : 0x80);
    return SequenceAt(Bytes(probe), Bytes(probe) + probe.size()) == need;
}

}  // namespace

// Unlike CharBytes this answers 0 for a bad byte, so a caller that steps by the result must handle
// that case.
size_t QrUtf8SequenceLength(std::string_view text, size_t pos) {
    return SequenceAt(Bytes(text) + pos, Bytes(text) + text.size());
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const Byte* p = Bytes(text) + pos;
    const size_t n = SequenceAt(p, Bytes(text) + text.size());
    // Only one byte is skipped, so the next is tried as a fresh start: E2 41 gives a replacement
    // and then 'A', and a cut E2 82 gives two replacements.
    if (n == 0) {
        ++pos;
        return kReplacementChar;
    }
    pos += n;
    return ValueOf(p, n);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 splits into 3 and 0x29, giving C3 A9. The longer forms below add further groups
        // of six bits in the same way.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf8AsU32(std::u32string& out, std::string_view text) {
    // A text never has more characters than bytes: write into room made at once, then trim.
    const size_t base = out.size();
    out.resize(base + text.size());
    // Taken after the resize, which may move the buffer. Starting at base keeps what out already
    // held.
    char32_t* o = out.data() + base;
    const Byte* p = Bytes(text);
    const Byte* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        const size_t n = SequenceAt(p, end);
        if (n == 0) {
            *o++ = kReplacementChar;
            ++p;
        } else {
            *o++ = ValueOf(p, n);
            p += n;
        }
    }
    // Two bytes C3 A9 appended to 5 characters make room for 7, of which 6 remain.
    out.resize(static_cast<size_t>(o - out.data()));
}

std::u32string Utf8ToU32(std::string_view text) {
    std::u32string out;
    AppendUtf8AsU32(out, text);
    return out;
}

std::string U32ToUtf8(const char32_t* begin, const char32_t* end) {
    std::string out;
    // One byte per character is the least the result can take; beyond ASCII the string grows by
    // itself.
    out.reserve(static_cast<size_t>(end - begin));
    for (const char32_t* p = begin; p < end; ++p) AppendUtf8(out, *p);
    return out;
}

std::string U32ToUtf8(std::u32string_view text) {
    return U32ToUtf8(text.data(), text.data() + text.size());
}

bool QrUtf8IsValid(std::string_view text, bool cutEndAllowed) {
    const Byte* p = Bytes(text);
    const Byte* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const size_t n = SequenceAt(p, end);
        if (n == 0) {
            // A cut sequence has at most three bytes, so a fault with four or more bytes left is
            // an error in any case. A text ending in E2 82 passes only with cutEndAllowed.
            const size_t left = static_cast<size_t>(end - p);
            return cutEndAllowed && left < 4 &&
                   IsCutSequence(text.substr(static_cast<size_t>(p - Bytes(text))));
        }
        p += n;
    }
    return true;
}

std::string QrUtf8Sanitized(std::string_view text) {
    // Valid text, the usual case for a plain copy, skips the rebuilding loop.
    if (QrUtf8IsValid(text)) return std::string(text);
    std::string out;
    // The 8 extra bytes are only a head start: a replacement may be longer than the byte it stands
    // for, and the string still grows when needed.
    out.reserve(text.size() + 8);
    for (size_t pos = 0; pos < text.size();) {
        const size_t n = QrUtf8SequenceLength(text, pos);
        if (n == 0) {
            AppendUtf8(out, kReplacementChar);
            ++pos;
        } else {
            out.append(text, pos, n);
            pos += n;
        }
    }
    return out;
}

size_t QrUtf8Length(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size(); ++n)
        pos += static_cast<Byte>(text[pos]) < 0x80 ? 1 : CharBytes(text, pos);
    return n;
}

size_t QrUtf16Length(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t bytes = static_cast<Byte>(text[pos]) < 0x80 ? 1 : CharBytes(text, pos);
        // Four-byte sequences are the code points above U+FFFF, which UTF-16 writes as a surrogate
        // pair; everything else, a bad byte included, is one unit. 'a' followed by U+1F600 gives
        // 3.
        n += bytes == 4 ? 2 : 1;
        pos += bytes;
    }
    return n;
}

// Answers the byte offset after the first count characters, or the whole size when there are
// fewer: for 61 C3 A9 62 and count 2 it is 3.
size_t QrUtf8PrefixBytes(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t k = 0; k < count && pos < text.size(); ++k)
        pos += static_cast<Byte>(text[pos]) < 0x80 ? 1 : CharBytes(text, pos);
    return pos;
}

// Walks back from the end one character at a time: for 61 C3 A9 62 and count 2 it goes 4, 3, 1. A
// count beyond the text gives 0.
size_t QrUtf8SuffixStart(std::string_view text, size_t count) {
    size_t pos = text.size();
    for (size_t k = 0; k < count && pos > 0; ++k) pos = QrUtf8PreviousChar(text, pos);
    return pos;
}

size_t QrUtf8FitBytes(std::string_view text, size_t maxBytes) {
    if (maxBytes >= text.size()) return text.size();
    // Moves a limit that falls inside a character back to its start, so the result never exceeds
    // maxBytes: 61 C3 A9 62 limited to 2 gives 1.
    return QrUtf8CharStart(text, maxBytes);
}

size_t QrUtf8CharStart(std::string_view text, size_t pos) {
    if (pos >= text.size()) return text.size();
    if (!IsContinuation(static_cast<Byte>(text[pos]))) return pos;
    // A continuation byte is inside a character only when the nearest byte before it that is not one
    // starts a well-formed sequence reaching it; otherwise it is a bad byte of its own.
    for (size_t back = 1; back <= 3 && back <= pos; ++back) {
        const size_t start = pos - back;
        if (IsContinuation(static_cast<Byte>(text[start]))) continue;
        // The sequence must be longer than the distance back to cover pos. In E2 82 AC, position 2
        // leads to 0, since 3 > 2; in C3 A9 A9, position 2 stays, since the sequence is only 2
        // long.
        return QrUtf8SequenceLength(text, start) > back ? start : pos;
    }
    return pos;
}

size_t QrUtf8NextChar(std::string_view text, size_t pos) {
    if (pos >= text.size()) return text.size();
    return pos + CharBytes(text, pos);
}

size_t QrUtf8PreviousChar(std::string_view text, size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    // pos - 1 is the last byte of the character before pos, and QrUtf8CharStart finds where that
    // one begins. From inside a character this gives the start of that same character.
    return QrUtf8CharStart(text, pos - 1);
}
