// The table of UTF-8 byte sequences, well-formed and malformed, that every reader of UTF-8 text must read
// the same way: the characters each decodes to (a byte outside a well-formed sequence is one U+FFFD) and
// whether the text is valid. The module's own test and the tests of its users walk the same table.
#pragma once

#include <string>
#include <vector>

namespace qrtest {

// One row of the table: the input, what a reader must make of it, and a label for messages. Since
// each byte outside a well-formed sequence counts separately, the cut sequence E2 82 expects two
// U+FFFD, not one.
struct Utf8Case {
    const char* what;
    std::string bytes;
    // One element for each code point, not for each byte: "a", F0 9F 98 80, "z" is six bytes but
    // three elements.
    std::u32string chars;
    // Cannot be worked out from chars: a correctly encoded U+FFFD (EF BF BD) is valid although it
    // looks the same as a replaced byte.
    bool valid;
};

inline const std::vector<Utf8Case>& Utf8Cases() {
    // Built at the first call and shared by every caller. Many rows sit right at a limit: E0 9F BF
    // would be U+07FF, which fits in two bytes, F0 8F BF BF would be U+FFFF, which fits in three,
    // and F4 90 80 80 would be U+110000, one past the highest code point. In a new row, a \x
    // escape swallows any hex digits after it, so split the literal where a letter from a to f or
    // a digit follows.
    static const std::vector<Utf8Case> cases = {
        {"empty", "", U"", true},
        {"ASCII", "abc", U"abc", true},
        {"two bytes", "\xC3\xA9", U"\u00E9", true},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC", true},
        {"four bytes", "a\xF0\x9F\x98\x80z", U"a\U0001F600z", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"last before the surrogates", "\xED\x9F\xBF", U"\uD7FF", true},
        {"first after the surrogates", "\xEE\x80\x80", U"\uE000", true},
        {"the replacement character itself", "\xEF\xBF\xBD", U"\uFFFD", true},
        {"two-byte sequence cut at the end", "ab\xC3", U"ab\uFFFD", false},
        {"three-byte sequence cut at the end", "\xE2\x82", U"\uFFFD\uFFFD", false},
        {"four-byte sequence cut at the end", "\xF0\x9F\x98", U"\uFFFD\uFFFD\uFFFD", false},
        {"cut sequence before ASCII", "x\xE2\x82y\xE2\x82\xAC", U"x\uFFFD\uFFFDy\u20AC", false},
        {"lead byte before a lead byte", "\xC3\xC3\xA9", U"\uFFFD\u00E9", false},
        {"stray continuation byte first", "\x80z", U"\uFFFDz", false},
        {"stray continuation bytes inside", "a\x80\xBFz", U"a\uFFFD\uFFFDz", false},
        {"continuation after a whole character", "\xC3\xA9\xA9", U"\u00E9\uFFFD", false},
        {"Windows-1252 byte in UTF-8 text", "caf\xE9", U"caf\uFFFD", false},
        {"overlong two bytes (C0)", "\xC0\xAF", U"\uFFFD\uFFFD", false},
        {"overlong two bytes (C1)", "\xC1\xBF", U"\uFFFD\uFFFD", false},
        {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
        {"overlong three bytes below U+0800", "\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"overlong four bytes below U+10000", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"high surrogate D800", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"low surrogate DFFF", "a\xED\xBF\xBF", U"a\uFFFD\uFFFD\uFFFD", false},
        {"surrogate pair in CESU form", "\xED\xA0\xBD\xED\xB8\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
         false},
        {"above U+10FFFF (F4 90)", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"above U+10FFFF (F5)", "\xF5\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"FE and FF", "a\xFE\xFFz", U"a\uFFFD\uFFFDz", false},
        {"bad bytes around a four-byte character", "\xFF\xF0\x9F\x98\x80\x80", U"\uFFFD\U0001F600\uFFFD",
         false},
    };
    return cases;
}

}  // namespace qrtest
