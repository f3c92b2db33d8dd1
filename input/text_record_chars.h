// The characters of a record as the split, the layout and the value conventions of the text record engine
// see them: code points, or the bytes of a record of ASCII characters only, each of which is its own code
// point. Only the engine's own files include this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace qrtext {

template <typename Char>
bool IsDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

// A record's characters as the split sees them: code points, or the bytes of a record of ASCII characters
// only, each of which is its own code point. Either way the code point compared is the same.
inline char32_t CodeOf(char32_t c) {
    return c;
}
inline char32_t CodeOf(char c) {
    return static_cast<unsigned char>(c);
}
inline char32_t CodeOf(unsigned char c) {
    return c;
}

inline std::string ToUtf8(std::u32string_view text) {
    return U32ToUtf8(text);
}
inline std::string ToUtf8(std::string_view text) {
    return std::string(text);
}

// The qualifier rules shared by the split and the layout, for the character at i: outside quotes a
// qualifier opens them; inside, two in a row stand for one literal qualifier (appended, the pair consumed)
// and a single one closes them. False when the character is no qualifier.
// `text` is a record's characters (code points, or the bytes of an ASCII record); `value` takes code points
// or bytes.
template <typename Text, typename Out>
[[gnu::always_inline]] inline bool TakeQualifier(const Text& text, size_t& i, size_t end, char32_t qualifier,
                                                 bool& quoted, Out& value) {
    if (qualifier == 0 || CodeOf(text[i]) != qualifier) return false;
    if (!quoted) {
        quoted = true;
    } else if (i + 1 < end && CodeOf(text[i + 1]) == qualifier) {
        value.push_back(static_cast<typename Out::value_type>(qualifier));
        ++i;
    } else {
        quoted = false;
    }
    return true;
}

}  // namespace qrtext
