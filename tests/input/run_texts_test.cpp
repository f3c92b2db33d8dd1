// The texts a run of records keeps of its splits: each held value's texts come back in record order, of
// every length the length groups can take, and a run begun again forgets the records before.
#include "input/run_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

TEST(RunTexts, ValuesHeldAsNumbersComeBackBitForBitBesideTexts) {
    // Value 1 is held as the numbers its reader makes of the texts; 0 and 2 as texts. A text the reader
    // takes for none comes back as none, whatever number it left behind.
    const double kMax = std::numeric_limits<double>::max();
    const double kTiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        std::string text;
        bool read;
        double x;
    };
    const std::vector<Case> cases = {{"1.5", true, 1.5},    {"-0", true, -0.0},        {"max", true, kMax},
                                     {"tiny", true, kTiny}, {"none", false, 7.0},      {"", false, 0.0},
                                     {"0", true, 0.0},      {"-2e-300", true, -2e-300}};
    CQrRunTexts run;
    const std::vector<uint8_t> asNumbers = {0, 1};  // value 2 lies beyond the marks
    run.Begin({0, 1, 2}, 3, &asNumbers);
    size_t readerCalls = 0;
    for (const Case& c : cases)
        run.AddRecord({c.text, c.text, c.text + "!"}, [&](size_t v, std::string_view text, double& x) {
            ++readerCalls;
            EXPECT_EQ(v, 1u);
            for (const Case& known : cases)
                if (known.text == text) x = known.x;
            return text != "none" && !text.empty();
        });
    EXPECT_EQ(readerCalls, cases.size());
    EXPECT_FALSE(run.HoldsNumbers(0));
    EXPECT_TRUE(run.HoldsNumbers(1));
    EXPECT_FALSE(run.HoldsNumbers(2));
    CQrNumberWalk numbers(run.Texts(1));
    CQrTextWalk texts(run.Texts(0));
    for (const Case& c : cases) {
        double x = 99;
        EXPECT_EQ(numbers.Next(x), c.read) << c.text;
        const double expected = c.read ? c.x : 0.0;
        EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << c.text;
        EXPECT_EQ(texts.Next(), c.text);
    }
    // Past the end, or over bytes cut short of a number: none, never bytes beyond the run's.
    double x = 5;
    EXPECT_FALSE(numbers.Next(x));
    EXPECT_EQ(x, 0.0);
    CQrNumberWalk cut(run.Texts(1).substr(0, 12));
    EXPECT_TRUE(cut.Next(x));
    EXPECT_FALSE(cut.Next(x));
    // Begun again without marks: the value is held as texts once more.
    run.Begin({1}, 3);
    run.AddRecord({"a", "2.5"});
    EXPECT_FALSE(run.HoldsNumbers(1));
    EXPECT_EQ(TextsOf(run, 1, 1), std::vector<std::string>{"2.5"});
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
