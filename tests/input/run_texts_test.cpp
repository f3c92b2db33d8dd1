// The texts a run of records keeps of its splits: each held value's texts come back in record order, of
// every length the length groups can take, and a run begun again forgets the records before.
#include "input/run_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> TextsOf(const CQrRunTexts& run, size_t value, size_t records) {
    std::vector<std::string> texts;
    CQrTextWalk walk(run.Texts(value));
    for (size_t r = 0; r < records; ++r) texts.emplace_back(walk.Next());
    return texts;
}

TEST(RunTexts, HeldValuesComeBackInRecordOrderWhateverTheirLength) {
    // Lengths around the ends of one, two and three groups of seven bits.
    const std::vector<std::string> values = {"",
                                             "x",
                                             std::string(127, 'a'),
                                             std::string(128, 'b'),
                                             std::string(16383, 'c'),
                                             std::string(16384, 'd'),
                                             std::string(70000, 'e')};
    CQrRunTexts run;
    // Value 3 is not held; 5 lies beyond the split of every record, 9 beyond the values.
    run.Begin({0, 2, 5, 9}, 6);
    EXPECT_TRUE(run.Holds(0));
    EXPECT_FALSE(run.Holds(3));
    EXPECT_FALSE(run.Holds(9));
    for (const std::string& v : values) run.AddRecord({v, "one", v + "!", "dropped"});
    std::vector<std::string> withMark;
    for (const std::string& v : values) withMark.push_back(v + "!");
    EXPECT_EQ(TextsOf(run, 0, values.size()), values);
    EXPECT_EQ(TextsOf(run, 2, values.size()), withMark);
    EXPECT_EQ(TextsOf(run, 5, values.size()), std::vector<std::string>(values.size()));
    EXPECT_TRUE(run.Texts(3).empty());

    // Begun again, with other values held: only the new records are there.
    run.Begin({1}, 6);
    run.AddRecord({"p", "q"});
    EXPECT_FALSE(run.Holds(0));
    EXPECT_EQ(TextsOf(run, 1, 1), std::vector<std::string>{"q"});
    CQrTextWalk walk(run.Texts(1));
    walk.Next();
    EXPECT_TRUE(walk.Next().empty());  // past the end: empty, not beyond the bytes
}

TEST(RunTexts, AWalkOverCutBytesEndsWithEmptyTexts) {
    std::string bytes;
    QrPutTextLength(bytes, 300);
    bytes += "short";  // 300 bytes announced, 5 there
    CQrTextWalk walk(bytes);
    EXPECT_TRUE(walk.Next().empty());
    EXPECT_TRUE(walk.Next().empty());
    // A length whose groups never end.
    const std::string unending(20, '\x80');
    CQrTextWalk endless(unending);
    EXPECT_TRUE(endless.Next().empty());
}

}  // namespace
