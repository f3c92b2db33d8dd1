/*
 * Checks that number text is written and read the same way whatever the process locale is, and
 * that the parsers take a whole text or refuse it. One suite switches LC_NUMERIC through a scope
 * guard and repeats the same formatting and parsing under three locales. The plain tests then feed
 * edge values to the double and integer parsers, with one output variable kept across refused
 * calls to see whether it is written.
 */
#include "common/numtext.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Switches the process's numeric locale for one test, so that locale-dependent code would show itself.
class NumericLocale {
public:
    // setlocale with a null name only asks for the current name. The answer is copied into a
    // string before the switch, because a later setlocale call may overwrite the text it points
    // to.
    explicit NumericLocale(const char* name) : m_old(setlocale(LC_NUMERIC, nullptr)) {
        m_ok = setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { setlocale(LC_NUMERIC, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

}  // namespace

class NumTextUnderLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(NumTextUnderLocale, FormatsAndParsesWithAPointWhateverTheLocale) {
    NumericLocale loc(GetParam());
    // A locale that is not installed leaves the old one in force, so running on would pass without
    // having tested anything.
    if (!loc.ok()) GTEST_SKIP() << GetParam() << " is not installed (scripts/install-deps.sh generates it)";
    EXPECT_EQ(QrFormatFixed(1234.5, 2), "1234.50");
    EXPECT_EQ(QrFormatExponent(1234.5, 2), "1.23e+03");
    EXPECT_EQ(QrFormatDouble(0.1), "0.1");
    EXPECT_EQ(QrFormatC("%.3f|%d|%g", 12.5, -3, 0.25), "12.500|-3|0.25");
    double d = 0;
    ASSERT_TRUE(QrParseDouble("12.500000", d));
    EXPECT_EQ(d, 12.5);
    EXPECT_FALSE(QrParseDouble("12,5", d));
    // The text must read back to the identical double, so the comparison is exact. 5e-324 is the
    // smallest positive double and catches a parser that takes a subnormal result for a range
    // error.
    for (double v : {0.1, -1e300, 3.141592653589793, 5e-324}) {
        ASSERT_TRUE(QrParseDouble(QrFormatDouble(v), d)) << v;
        EXPECT_EQ(d, v);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumTextUnderLocale, ::testing::Values("C", "de_DE.UTF-8", "en_US.UTF-8"));

TEST(NumText, RefusesWhatIsNotAPlainDecimalNumber) {
    double d = 7;
    for (const char* bad : {"", " 1", "1 ", "nan", "NaN", "inf", "-inf", "infinity", "0x10", "0x1p3", "1e",
                            "1e400", "-1e400", "+", "-", "+-1", "1.2.3", "12a", "--1"})
        EXPECT_FALSE(QrParseDouble(bad, d)) << bad;
    // d still holds its starting 7, so a refused text writes nothing, even one with a valid
    // beginning such as 12a.
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(QrParseDouble("+1.5e3", d));
    EXPECT_EQ(d, 1500);
    EXPECT_TRUE(QrParseDouble(".5", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(QrParseDoubleTrimmed(" \t-2 ", d));
    EXPECT_EQ(d, -2);
}

// A number nearer zero than the smallest double reads as zero; one beyond the largest, or no number, not.
TEST(NumText, TinyNumbersReadAsZero) {
    // The last text is 0. with 399 zeros and a 1, which is 1e-400 without an exponent, so
    // smallness cannot be judged from the exponent alone.
    for (const std::string& tiny : {std::string("1e-400"), std::string(" -1e-400 "), std::string("+0.5e-330"),
                                    "0." + std::string(399, '0') + "1"}) {
        double d = 7;
        EXPECT_TRUE(QrParseDoubleOrTinyTrimmed(tiny, d)) << tiny;
        EXPECT_EQ(d, 0) << tiny;
    }
    double d = 7;
    for (const char* bad : {"1e400", "-1e400", "NaN", "Infinity", "--1e-400", "-+1e-400", "1e-400x", "-", ""})
        EXPECT_FALSE(QrParseDoubleOrTinyTrimmed(bad, d)) << bad;
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(QrParseDoubleOrTinyTrimmed(" 2.5", d));
    EXPECT_EQ(d, 2.5);
}

TEST(NumText, IntegersRefuseValuesOutsideTheirType) {
    int32_t i = 0;
    EXPECT_TRUE(QrParseInt32("2147483647", i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_TRUE(QrParseInt32("-2147483648", i));
    EXPECT_TRUE(QrParseInt32("+12", i));
    EXPECT_EQ(i, 12);
    for (const char* bad : {"2147483648", "-2147483649", "0x1F", "1.0", "", "-", "+", "12 ", "nan"})
        EXPECT_FALSE(QrParseInt32(bad, i)) << bad;
    int64_t l = 0;
    EXPECT_TRUE(QrParseInt64("9223372036854775807", l));
    EXPECT_FALSE(QrParseInt64("9223372036854775808", l));
    uint32_t u = 0;
    EXPECT_FALSE(QrParseUInt32("-1", u));
    // Minus zero is within the unsigned range, so the sign alone is no reason to refuse; -1 is
    // refused rather than wrapped to 4294967295.
    EXPECT_TRUE(QrParseUInt32("-0", u));
    EXPECT_EQ(u, 0u);
    EXPECT_FALSE(QrParseUInt32("4294967296", u));
    // The lowest int64_t has no positive counterpart, so a formatter that negates first would
    // overflow here.
    EXPECT_EQ(QrFormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}
