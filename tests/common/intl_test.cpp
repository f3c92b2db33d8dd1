/*
 * Checks where the program's regional settings come from and how numbers are read and written with
 * them. ReadIntlSettings fills settings shared by the whole program, first from the profile's intl
 * section and otherwise from a locale. ParseLocaleDouble and FormatLocaleDouble are handed their
 * separators, while ParseLocaleFloat takes them from the shared settings. The fixture saves these
 * settings before each test and puts them back after it, since several tests overwrite them.
 */
#include "common/intl.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <array>
#include <cstdlib>

#include "common/columnstring.h"
#include "common/profile.h"
#include "common/stringtable.h"

namespace {

// Keeps the five regional settings of one test from leaking into the next.
class IntlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order here is the one TearDown uses by index, so both have to change together.
        m_saved = {QrProgramRegional().shortDatePattern, QrProgramRegional().thousand,
                   QrProgramRegional().decimal};
        m_digits = {QrProgramRegional().digits, QrProgramRegional().currencyDigits};
    }
    void TearDown() override {
        QrProgramRegional().shortDatePattern = m_saved[0];
        QrProgramRegional().thousand = m_saved[1];
        QrProgramRegional().decimal = m_saved[2];
        QrProgramRegional().digits = m_digits[0];
        QrProgramRegional().currencyDigits = m_digits[1];
        // One test switches the process's number locale, so it goes back to "C", the locale in
        // which a C program starts.
        setlocale(LC_NUMERIC, "C");
    }
    static bool HaveLocale(const char* name) {
        // Building a locale object shows whether the locale is installed without switching the
        // process to it. The object has to be freed again.
        locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        if (!l) return false;
        freelocale(l);
        return true;
    }

private:
    std::array<std::string, 3> m_saved;
    std::array<int, 2> m_digits{};
};

}  // namespace

TEST_F(IntlTest, ProfileSectionWinsOverTheLocale) {
    CMemoryProfile p;
    p.WriteProfileString("intl", "sShortDate", "DD/MM/YYYY");
    p.WriteProfileString("intl", "sThousand", ".");
    p.WriteProfileString("intl", "sDecimal", ",");
    p.WriteProfileInt("intl", "iDigits", 2);
    p.WriteProfileInt("intl", "iCurrDigits", 4);
    // The named locale would give other separators and another date order, so a value wrongly
    // taken from it would show. The date pattern also comes out in lower case.
    ReadIntlSettings(p, "en_US.UTF-8");
    EXPECT_EQ(QrProgramRegional().shortDatePattern, "dd/mm/yyyy");
    EXPECT_EQ(QrProgramRegional().thousand, ".");
    EXPECT_EQ(QrProgramRegional().decimal, ",");
    EXPECT_EQ(QrProgramRegional().digits, 2);
    EXPECT_EQ(QrProgramRegional().currencyDigits, 4);
}

TEST_F(IntlTest, WithoutTheSectionTheValuesComeFromTheLocale) {
    if (!HaveLocale("de_DE.UTF-8") || !HaveLocale("en_US.UTF-8")) GTEST_SKIP() << "locales not generated";
    CMemoryProfile empty;
    ReadIntlSettings(empty, "de_DE.UTF-8");
    EXPECT_EQ(QrProgramRegional().shortDatePattern, "dd.mm.yyyy");
    EXPECT_EQ(QrProgramRegional().thousand, ".");
    EXPECT_EQ(QrProgramRegional().decimal, ",");
    // This expects the value the program starts with, which holds only because the fixture undoes
    // the 2 that another test sets.
    EXPECT_EQ(QrProgramRegional().digits, 3);  // no POSIX counterpart: the current value stays
    EXPECT_EQ(QrProgramRegional().currencyDigits, 2);
    ReadIntlSettings(empty, "en_US.UTF-8");
    EXPECT_EQ(QrProgramRegional().shortDatePattern, "mm/dd/yyyy");
    EXPECT_EQ(QrProgramRegional().thousand, ",");
    EXPECT_EQ(QrProgramRegional().decimal, ".");
    // The C locale has no thousands separator and no regional date form: the current ones stay.
    for (const char* posix : {"C", "POSIX", "C.UTF-8"}) {
        // Nothing is reset between the rounds: the values expected are those left by the US locale
        // above.
        ReadIntlSettings(empty, posix);
        EXPECT_EQ(QrProgramRegional().thousand, ",") << posix;
        EXPECT_EQ(QrProgramRegional().shortDatePattern, "mm/dd/yyyy") << posix;
    }
}

// Blanks around the number are allowed, but not inside it. The places of the thousands separators
// are not checked, so 1,2,3,4 is 1234. Of the 35 digits in the last case only the first 31 count.
// Words and hexadecimal, which strtod would accept, are refused, and so is -0.
TEST_F(IntlTest, LocaleDoubleParseAcceptsGroupedNumbersAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"  1,234.5  ", true, 1234.5},
        {"\t-12", true, -12},
        {"0", true, 0},
        {"0.000", true, 0},
        {"12a", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"0x10", false, 0},
        {"-0", false, 0},
        {"", false, 0},
        {"1 2", false, 0},
        {"1e3", true, 1000},
        {"1,2,3,4", true, 1234},
        {"12345678901234567890123456789012345", true, 1234567890123456789012345678901.0},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a call that returns true without storing a result fails the
        // comparison.
        double v = -99;
        EXPECT_EQ(ParseLocaleDouble(c.text, ",", ".", v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    EXPECT_TRUE(ParseLocaleDouble("1.234,5", ".", ",", v));
    EXPECT_EQ(v, 1234.5);
    // This separator takes three bytes in UTF-8, so it has to be matched as a string and not as
    // one char.
    EXPECT_TRUE(ParseLocaleDouble("1\u202f234,5", "\u202f", ",", v));  // a multi-byte separator
    EXPECT_EQ(v, 1234.5);
}

// The separators passed in must decide alone. The C library's number functions follow the process
// locale, so the same results are expected with a decimal point and with a decimal comma; a locale
// that is not installed is passed over.
TEST_F(IntlTest, LocaleDoubleIntoAnEditFieldUnderTwoProcessLocales) {
    for (const char* processLocale : {"C", "de_DE.UTF-8"}) {
        if (!setlocale(LC_NUMERIC, processLocale)) continue;
        // A whole number of this size is written plain, without groups or decimals, but 3e9, too
        // large for a 32-bit int, gets both.
        EXPECT_EQ(FormatLocaleDouble(1234567, ",", "."), "1234567");
        EXPECT_EQ(FormatLocaleDouble(1234567.891, ",", "."), "1,234,567.89");
        EXPECT_EQ(FormatLocaleDouble(-0.5, ".", ","), "-0,50");
        EXPECT_EQ(FormatLocaleDouble(3e9, ",", "."), "3,000,000,000.00");
        EXPECT_EQ(FormatLocaleDouble(1e30, ",", "."), "1.00e+30");
        double back = 0;
        // -1234.25 fits into two decimals and is exact in binary, so it must come back unchanged
        // and can be compared with EXPECT_EQ.
        EXPECT_TRUE(ParseLocaleDouble(FormatLocaleDouble(-1234.25, ".", ","), ".", ",", back));
        EXPECT_EQ(back, -1234.25);
    }
}

TEST_F(IntlTest, FloatEntryRefusesValuesOutsideTheFloatRange) {
    QrProgramRegional().thousand = ".";
    QrProgramRegional().decimal = ",";
    float f = 0;
    EXPECT_TRUE(ParseLocaleFloat("1.234,5", f));
    EXPECT_EQ(f, 1234.5f);
    // 1e39 is a valid double but above the largest float, about 3.4e38, so it is the range that
    // refuses it.
    EXPECT_FALSE(ParseLocaleFloat("1e39", f));
    EXPECT_STREQ(QrFindString(QR_IDS_ENTER_NUMBER), "Please enter a number.");
}

TEST_F(IntlTest, WithoutALocaleNameTheUsersLocaleFromTheEnvironmentIsAsked) {
    if (!HaveLocale("de_DE.UTF-8")) GTEST_SKIP() << "locales not generated";
    const char* old = std::getenv("LC_ALL");
    // A copy, since the pointer from getenv may not survive the setenv below.
    const std::string saved = old ? old : "";
    // LC_ALL overrides LANG and the other LC_ variables, so setting it alone fixes the user's
    // locale whatever the machine has set.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    CMemoryProfile empty;
    ReadIntlSettings(empty);
    // The settings have been read by now, so the environment can be put back before the checks. An
    // LC_ALL that was unset is removed again, not left empty.
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(QrProgramRegional().shortDatePattern, "dd.mm.yyyy");
    EXPECT_EQ(QrProgramRegional().thousand, ".");
    EXPECT_EQ(QrProgramRegional().decimal, ",");
}
