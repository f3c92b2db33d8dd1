// The UTF-8 module against the table of well-formed and malformed sequences: the decoders, the encoder, the
// check, the count and every cut agree on what the characters of each text are.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/utf8_cases.h"

namespace {

using qrtest::Utf8Case;
using qrtest::Utf8Cases;

// The byte offsets at which the characters of a case start, and the text's size after them.
std::vector<size_t> Boundaries(const Utf8Case& c) {
    std::vector<size_t> at{0};
    for (size_t pos = 0; pos < c.bytes.size();) {
        DecodeUtf8(c.bytes, pos);
        at.push_back(pos);
    }
    return at;
}

TEST(Utf8Module, DecodersCheckAndCountAgreeWithTheTable) {
    for (const Utf8Case& c : Utf8Cases()) {
        SCOPED_TRACE(c.what);
        std::u32string stepped;
        for (size_t pos = 0; pos < c.bytes.size();) stepped.push_back(DecodeUtf8(c.bytes, pos));
        EXPECT_EQ(stepped, c.chars);
        EXPECT_EQ(Utf8ToU32(c.bytes), c.chars);
        std::u32string appended = U"x";
        AppendUtf8AsU32(appended, c.bytes);
        EXPECT_EQ(appended, U"x" + c.chars);
        EXPECT_EQ(QrUtf8Length(c.bytes), c.chars.size());
        EXPECT_EQ(QrUtf8IsValid(c.bytes), c.valid);
        // Sanitizing writes the decoded characters back: valid text unchanged, each bad byte one U+FFFD.
        const std::string clean = QrUtf8Sanitized(c.bytes);
        EXPECT_EQ(clean, U32ToUtf8(c.chars));
        if (c.valid) {
            EXPECT_EQ(clean, c.bytes);
        }
        EXPECT_TRUE(QrUtf8IsValid(clean));
        EXPECT_EQ(Utf8ToU32(clean), c.chars);
        // The sequence length says the same as the decoder at every character start.
        const std::vector<size_t> at = Boundaries(c);
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            const size_t n = QrUtf8SequenceLength(c.bytes, at[k]);
            EXPECT_EQ(n == 0,
                      c.chars[k] == kReplacementChar && c.bytes.compare(at[k], 3, "\xEF\xBF\xBD") != 0)
                << "at " << at[k];
            EXPECT_EQ(at[k + 1] - at[k], n == 0 ? 1 : n) << "at " << at[k];
        }
    }
}

TEST(Utf8Module, CutsFallOnTheDecodersBoundaries) {
    for (const Utf8Case& c : Utf8Cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<size_t> at = Boundaries(c);
        const size_t count = at.size() - 1;
        ASSERT_EQ(count, c.chars.size());
        for (size_t n = 0; n <= count + 1; ++n) {
            EXPECT_EQ(QrUtf8PrefixBytes(c.bytes, n), at[std::min(n, count)]) << n;
            EXPECT_EQ(QrUtf8SuffixStart(c.bytes, n), at[count - std::min(n, count)]) << n;
        }
        for (size_t pos = 0; pos <= c.bytes.size() + 1; ++pos) {
            // The last boundary at or before pos.
            size_t start = 0;
            for (size_t b : at)
                if (b <= pos) start = b;
            EXPECT_EQ(QrUtf8FitBytes(c.bytes, pos), start) << pos;
            EXPECT_EQ(QrUtf8CharStart(c.bytes, pos), pos >= c.bytes.size() ? c.bytes.size() : start) << pos;
        }
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(QrUtf8NextChar(c.bytes, at[k]), at[k + 1]);
            EXPECT_EQ(QrUtf8PreviousChar(c.bytes, at[k + 1]), at[k]);
        }
        EXPECT_EQ(QrUtf8NextChar(c.bytes, c.bytes.size()), c.bytes.size());
        EXPECT_EQ(QrUtf8PreviousChar(c.bytes, 0), 0u);
    }
}

TEST(Utf8Module, EncoderWritesEveryCodePointBackAndReplacesTheUnencodable) {
    for (const char32_t cp :
         {U'\0', U'A', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800), char32_t(0xD7FF),
          char32_t(0xE000), char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)}) {
        std::string out;
        AppendUtf8(out, cp);
        size_t pos = 0;
        EXPECT_EQ(DecodeUtf8(out, pos), cp) << std::hex << static_cast<uint32_t>(cp);
        EXPECT_EQ(pos, out.size());
        EXPECT_TRUE(QrUtf8IsValid(out));
    }
    for (const char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        std::string out;
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<uint32_t>(cp);
    }
    EXPECT_EQ(U32ToUtf8(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Utf8Module, ASampleMayEndInsideACharacter) {
    // A sample cut from a longer text may end with the start of a well-formed sequence, nothing else.
    const struct {
        const char* bytes;
        bool valid;
    } samples[] = {
        {"ab\xC3", true},
        {"ab\xE2\x82", true},
        {"ab\xF0\x9F\x98", true},
        {"ab\xE0\xA0", true},
        {"ab\xF4\x8F", true},
        {"ab\xE0\x80", false},
        {"ab\xED\xA0", false},
        {"ab\xF4\x90", false},
        {"ab\xF5", false},
        {"ab\xC0", false},
        {"ab\x80", false},
        {"\xC3"
         "a\xC3",
         false},
        {"ab\xC3\xA9", true},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(QrUtf8IsValid(s.bytes, true), s.valid) << s.bytes;
        if (std::string_view(s.bytes) != "ab\xC3\xA9") {
            EXPECT_FALSE(QrUtf8IsValid(s.bytes)) << s.bytes;
        }
    }
}

}  // namespace
