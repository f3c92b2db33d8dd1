// A text of the data as the reports show it: every character that would act (C0 and C1 controls, DEL,
// direction marks, embeddings, overrides and isolates, a byte that starts no UTF-8 sequence) as a visible
// escape; every other character kept.
#include "common/visible_text.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleText, ControlsBecomeEscapesAndOtherCharactersStay) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"", ""},
        {"3x640", "3x640"},
        {"Zoë Ørsted 東京", "Zoë Ørsted 東京"},
        {"9x\x1b]0;T\x07\x1b[2J", "9x\\x1B]0;T\\x07\\x1B[2J"},
        {"a\tb\r\nc", "a\\tb\\r\\nc"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7F"},
        {"c1\u0085\u009b", "c1\\u0085\\u009B"},
        {"4321 live\u202e", "4321 live\\u202E"},
        {"\u200e\u200f\u061c\u202a\u2066\u2069", "\\u200E\\u200F\\u061C\\u202A\\u2066\\u2069"},
        {"bad\xff\xc3", "bad\\xFF\\xC3"},
        {"\u2028\u2029", "\\u2028\\u2029"},
        {"\u00a0\u00ad", "\u00a0\u00ad"},
        {"a\\b {c} ~", "a\\b {c} ~"},
        {"\u00e9\xcc\x81", "\u00e9\xcc\x81"},
        {"ok\xed\xa0\x80", "ok\\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QrVisibleText(c.text), c.shown) << c.shown;
        // The quick test agrees with the escaping: a text is as it is exactly when nothing is escaped.
        EXPECT_EQ(QrIsVisibleAsIs(c.text), c.shown == c.text) << c.shown;
    }
}

// The quick test looks at eight characters at a time: every byte at every place of a longer text (inside
// the first words and in the rest) is told apart as the escaping tells it.
TEST(VisibleText, TheQuickTestSeesEveryByteAtEveryPlace) {
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t place = 0; place < 19; ++place) {
            std::string text = "Record 123 x = 0x38";
            text[place] = static_cast<char>(byte);
            EXPECT_EQ(QrIsVisibleAsIs(text), QrVisibleText(text) == text) << byte << " at " << place;
        }
    }
}

}  // namespace
