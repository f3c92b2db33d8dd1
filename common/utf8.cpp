#include "common/utf8.h"

namespace {
inline bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

size_t QrUtf8Length(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(text[i]) || i == 0) ++n;
    return n;
}

size_t QrUtf8PrefixBytes(std::string_view text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || !IsContinuation(text[i])) {
            if (chars == count) return i;
            ++chars;
        }
    }
    return text.size();
}

size_t QrUtf8SuffixStart(std::string_view text, size_t count) {
    if (count == 0) return text.size();
    size_t chars = 0;
    for (size_t i = text.size(); i-- > 0;) {
        if (i == 0 || !IsContinuation(text[i])) {
            if (++chars == count) return i;
        }
    }
    return 0;
}

size_t QrUtf8FitBytes(std::string_view text, size_t maxBytes) {
    if (maxBytes >= text.size()) return text.size();
    size_t end = maxBytes;
    while (end > 0 && IsContinuation(text[end])) --end;
    return end;
}
