/*
 * Checks the text builder for report columns, the free string functions beside it, and what
 * happens when a resource string cannot be loaded. A builder's width, alignment and precision are
 * set first, and later appends apply them, so the order matters. Widths count characters, while
 * the length limit counts bytes. The resource cases go through process-wide services in
 * QrEnvironment, and the number case changes the process locale; what they set there is taken back
 * before the case ends, so the cases stay independent.
 */
#include "common/columnstring.h"

#include <gtest/gtest.h>
#include <locale.h>

#include "common/environment.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "tests/support/utf8_cases.h"

namespace {
// Uses a fresh builder per call, with width and alignment set before the append because they take
// effect at that moment.
std::string Aligned(const char* text, int width, bool right) {
    CColumnString s;
    s.m_nWidth = width;
    s.m_bRightAlign = right;
    s.AppendAligned(text);
    return s.GetText();
}
// The default width of -1 switches fitting off, so the number comes back at its natural length.
// Alignment is left as constructed, which is right-aligned.
std::string Grouped(double v, const char* sep, const char* dec, int precision, int width = -1) {
    CColumnString s;
    s.m_nWidth = width;
    s.AppendGroupedNumber(v, sep, dec, precision);
    return s.GetText();
}
}  // namespace

// Report columns count and cut a text with bad bytes by the characters the UTF-8 table gives it: each bad
// byte is one character, and a cut never splits a well-formed sequence.
TEST(ColumnString, WidthsFollowTheUtf8Table) {
    for (const qrtest::Utf8Case& c : qrtest::Utf8Cases()) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty()) continue;  // an empty text stays empty
        const int n = static_cast<int>(c.chars.size());
        EXPECT_EQ(Aligned(c.bytes.c_str(), n + 2, true), "  " + c.bytes);
        EXPECT_EQ(Aligned(c.bytes.c_str(), n + 2, false), c.bytes + "  ");
        // For widths that are too small, left alignment must keep the first characters and right
        // alignment the last ones.
        for (int width = 1; width < n; ++width) {
            const std::string left = Aligned(c.bytes.c_str(), width, false);
            EXPECT_EQ(Utf8ToU32(left), c.chars.substr(0, static_cast<size_t>(width))) << width;
            const std::string right = Aligned(c.bytes.c_str(), width, true);
            EXPECT_EQ(Utf8ToU32(right), c.chars.substr(c.chars.size() - static_cast<size_t>(width))) << width;
        }
    }
}

TEST(ColumnString, FitsTextsToTheColumnByCharacters) {
    EXPECT_EQ(Aligned("ab", 5, true), "   ab");
    EXPECT_EQ(Aligned("abcdefg", 5, true), "cdefg");
    EXPECT_EQ(Aligned("ab", 5, false), "ab   ");
    EXPECT_EQ(Aligned("abcdefg", 5, false), "abcde");
    EXPECT_EQ(Aligned("abcde", 5, false), "abcde");
    EXPECT_EQ(Aligned("äöüßé", 3, true), "üßé");
    EXPECT_EQ(Aligned("äöüßé", 3, false), "äöü");
    EXPECT_EQ(Aligned("äö", 4, true), "  äö");  // two characters, four bytes: two blanks
    EXPECT_EQ(Aligned("a😀b", 2, true), "😀b");
    // Width 0 means no fitting, not an empty column.
    EXPECT_EQ(Aligned("abc", 0, true), "abc");
    // An empty text adds nothing, not even the blanks that would fill the column.
    EXPECT_EQ(Aligned("", 5, true), "");
    CColumnString s;
    s.m_nWidth = 3;
    s.AppendText("");
    s.AppendText("x");
    // AppendText fits its text to the width, giving two blanks and x; Append adds its text as it
    // is.
    s.Append("yz");
    EXPECT_EQ(s.GetText(), "  xyz");
}

TEST(ColumnString, GroupsNumbersUnderEitherProcessLocale) {
    for (const char* processLocale : {"C", "de_DE.UTF-8"}) {
        // setlocale returns null for a locale that is not installed, and that pass is skipped. The
        // German locale uses a decimal comma, which must not show through where a point was asked
        // for.
        if (!setlocale(LC_NUMERIC, processLocale)) continue;
        EXPECT_EQ(Grouped(1234567.891, ",", ".", 2), "1,234,567.89");
        EXPECT_EQ(Grouped(-123456.5, ",", ".", 2), "-123,456.50");
        // With precision 0 the number is not grouped, although a separator is given.
        EXPECT_EQ(Grouped(1234567, ",", ".", 0), "1234567");
        EXPECT_EQ(Grouped(123.5, ",", ".", 1), "123.5");
        EXPECT_EQ(Grouped(1234.5, ".", ",", 1), "1.234,5");
        // This separator takes three bytes in UTF-8, so it must be inserted as a string, not as a
        // single char.
        EXPECT_EQ(Grouped(1234.5, "\u202f", ",", 1), "1\u202f234,5");
        EXPECT_EQ(Grouped(1234.5, "", ".", 1), "1234.5");
        // Too wide grouped and ungrouped; the exponential form fits.
        EXPECT_EQ(Grouped(1234567.5, ",", ".", 1, 7), "1.2e+06");
        // Width 6: the exponential form does not fit either; the shorter one goes in unfitted.
        EXPECT_EQ(Grouped(1234567.5, ",", ".", 1, 6), "1.2e+06");
        // Ungrouped fits where grouped does not.
        EXPECT_EQ(Grouped(1234.5, ",", ".", 1, 6), "1234.5");
        EXPECT_EQ(Grouped(12.5, ",", ".", 1, 6), "  12.5");
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_NUMERIC, "C");
}

TEST(ColumnString, FormatNumberPrefersTheBuildersOwnPrecision) {
    CColumnString s;
    s.FormatNumber('f', 2.5, ",", 3);
    EXPECT_EQ(s.GetText(), "2,500");
    // The builder's own precision of 1 now overrides the argument 3. 2.25 is exact in binary, and
    // the tie goes to the even digit 2.
    s.m_nPrecision = 1;
    s.FormatNumber('f', 2.25, ",", 3);
    EXPECT_EQ(s.GetText(), "2,2");
    s.m_nPrecision = -1;
    // With both precisions at -1 the printf default of six decimals applies. FormatNumber replaces
    // the earlier text, it does not append.
    s.FormatNumber('f', 2.5, ".", -1);
    EXPECT_EQ(s.GetText(), "2.500000");
    s.FormatNumber('e', 12345.0, ",", 2);
    EXPECT_EQ(s.GetText(), "1,23e+04");
}

TEST(ColumnString, OverflowAppendsWhatFitsAndThrows) {
    CColumnString s;
    s.LimitLength(10);
    s.Append("12345678");
    // Eight of the ten bytes are taken, so just the two bytes of the first letter still fit.
    EXPECT_THROW(s.Append("äöü"), CMemoryException);
    EXPECT_EQ(s.GetText(), "12345678ä");  // cut on a character boundary
}

TEST(ColumnString, SplitsLinesAtCrLf) {
    std::vector<std::string> lines{"old"};
    // The old contents of the vector are replaced. A CR LF at the end opens no further line, an
    // empty line in the middle is kept, and a lone LF does not separate.
    CColumnString("a\r\nb\r\n\r\nc").SplitLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
    CColumnString("a\r\n").SplitLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a"}));
    CColumnString("a\nb").SplitLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\nb"}));
}

TEST(ColumnString, ResourceStringsAskWhileTheyCannotBeLoaded) {
    CColumnString s;
    // The text has 49 characters, so three blanks fill the column.
    s.m_nWidth = 52;
    s.m_bRightAlign = false;
    s.AppendResourceString(64011);
    EXPECT_EQ(s.GetText(), "Do you really want to cancel the current process?   ");

    std::vector<std::string> asked;
    std::vector<QrStringFailureAnswer> answers{QrStringFailureAnswer::Retry, QrStringFailureAnswer::Retry,
                                               QrStringFailureAnswer::Ignore};
    CColumnString t("x");
    {
        // The handler is lent for this block. Its answers are used up in order: two retries cause
        // two more questions, and Ignore ends the loop, so exactly three are needed.
        const QrServiceValueScope<QrStringFailureHandler> lent(QrEnvironment::Process().stringFailure,
                                                               [&](uint32_t, const std::string& message) {
                                                                   asked.push_back(message);
                                                                   return answers[asked.size() - 1];
                                                               });
        t.AppendResourceString(4000000000u);
    }
    EXPECT_EQ(t.GetText(), "x");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Cannot load Resource string #4000000000 ");
    // The scope has ended and taken the handler with it, so the failed load returns an empty
    // string at once.
    EXPECT_EQ(QrLoadStringOrAsk(4000000000u), "");  // no handler: given up without asking
}

TEST(ColumnString, FreeStringFunctions) {
    std::string t = "aaa";
    // Inserted text is not searched again; otherwise replacing a by aa would not end.
    ReplaceAll(t, "a", "aa");
    EXPECT_EQ(t, "aaaaaa");
    t = "abc";
    ReplaceAll(t, "abc", "x");
    EXPECT_EQ(t, "x");
    // An empty search text matches nothing and leaves the string alone.
    ReplaceAll(t, "", "y");
    EXPECT_EQ(t, "x");
    t = "--a-";
    TrimLeadingChar(t, '-');
    EXPECT_EQ(t, "a-");
    TrimTrailingChar(t, '-');
    EXPECT_EQ(t, "a");
    t = "---";
    TrimTrailingChar(t, '-');
    EXPECT_EQ(t, "");
    t = "n=";
    AppendFormat(t, "%d|%.1f", 5, 2.5);
    EXPECT_EQ(t, "n=5|2.5");
    t.clear();
    // One call adds at most 1023 bytes; longer output is cut without an error.
    AppendFormat(t, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(t.size(), 1023u);
}

TEST(ColumnString, StringFailuresAskThroughTheMessageBoxes) {
    RecordingMessageSink sink;
    QrEnvironment::Process().messages.Set(&sink);
    // Retry leads to a second box and Ignore ends the asking, hence two boxes, each with a beep.
    sink.QueueAnswers({IDRETRY, IDIGNORE});
    CColumnString s;
    {
        const QrServiceValueScope<QrStringFailureHandler> lent(QrEnvironment::Process().stringFailure,
                                                               QrStringFailureBoxes());
        s.AppendResourceString(4000000001u);
    }
    // The environment holds a pointer to the local sink, so it is cleared before the ASSERT below,
    // which could leave the function early.
    QrEnvironment::Process().messages.Set(nullptr);
    EXPECT_EQ(s.GetText(), "");
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot load Resource string #4000000001 ");
    EXPECT_EQ(boxes[0].type, MB_ABORTRETRYIGNORE | MB_ICONSTOP);
    EXPECT_EQ(sink.BeepCount(), 2u);
}
