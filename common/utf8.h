// Counting and cutting UTF-8 text by characters (code points), never inside a multi-byte sequence.
// A stray continuation byte counts with the character before it. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <string_view>

// The number of characters of the text.
size_t QrUtf8Length(std::string_view text);
// The byte length of the first `count` characters (the whole text when it has fewer).
size_t QrUtf8PrefixBytes(std::string_view text, size_t count);
// The byte offset at which the last `count` characters start (0 when the text has fewer).
size_t QrUtf8SuffixStart(std::string_view text, size_t count);
// The largest byte length not above `maxBytes` that ends on a character boundary.
size_t QrUtf8FitBytes(std::string_view text, size_t maxBytes);
