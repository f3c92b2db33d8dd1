/*
 * Checks the text that print targets build: glossary codes, fitted numbers, buffer growth, style
 * codes and the field index. A typical case gives a fake context to a target, calls append or
 * index methods on it, and compares the collected text or a returned value. Small derived targets
 * expose the buffer capacity, capture flushed text or return visible style codes. An index entry
 * takes its rule number from the target's item counter, so the counter is set before a field is
 * added, and printing the index empties it.
 */
#include "model/printinfo.h"

#include <gtest/gtest.h>

#include "common/message_sink.h"
#include "output/printtofile.h"
#include "tests/output/print_fakes.h"
#include "tests/support/test_support.h"

using qrtest::FakePrintContext;
using qrtest::RecordingPrintUi;

namespace {

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("F" + std::to_string(i));
    return names;
}

// What a writer appended, through a string target.
template <typename Write>
std::string Written(FakePrintContext& context, Write write) {
    // A fresh target for each call keeps the width, alignment and precision set by one case from
    // reaching the next; only the context is shared.
    CQrPrintToString target(&context);
    write(target);
    return target.GetText();
}

}  // namespace

TEST(PrintInfoGlossary, CodesFollowFirstUseAndNeverRepeat) {
    FakePrintContext context(Names(60));
    CQrPrintToString target(&context);
    EXPECT_EQ(target.GetGlossaryCode(context.Field(3)), "A");
    // Asking again for field 3 returns its existing code and uses up no new one, which is why
    // three requests leave the count at 2.
    EXPECT_EQ(target.GetGlossaryCode(context.Field(3)), "A");
    EXPECT_EQ(target.GetGlossaryCode(context.Field(0)), "B");
    EXPECT_EQ(target.GetCodesGiven(), 2);
    std::vector<std::string> codes{"A", "B"};
    // Starts at field 4 because fields 0 and 3 already have codes. Fields 1 and 2 are left out, so
    // codes[n] is the n-th code given, counting from 0.
    for (size_t i = 4; i < 60; ++i) codes.push_back(target.GetGlossaryCode(context.Field(i)));
    EXPECT_EQ(codes[2], "C");
    // The letter cycles through 25 values, A to Y, and the completed cycles follow as a digit.
    // Code 24 is Y, code 25 is A1, and code 50 is A2.
    EXPECT_EQ(codes[24], "Y");
    EXPECT_EQ(codes[25], "A1");
    EXPECT_EQ(codes[26], "B1");
    EXPECT_EQ(codes[49], "Y1");
    EXPECT_EQ(codes[50], "A2");
    // The result is the field position plus one, which leaves 0 free to mean not found. Field 3
    // holds A, so A gives 4; Z is outside the letter cycle and gives 0.
    EXPECT_EQ(target.FindGlossaryCode("B"), 1);  // field 0 is position 0
    EXPECT_EQ(target.FindGlossaryCode("A"), 4);
    EXPECT_EQ(target.FindGlossaryCode("Z"), 0);
}

TEST(PrintInfoGlossary, CodesPastTheDigitsStayValidText) {
    // 249 is 9 * 25 + 24, hence Y and 9. At 250 the count reaches 10, and '0' + 10 is the colon:
    // the suffix is one character counted up from '0', not a decimal number.
    EXPECT_EQ(CQrPrintInfo::MakeGlossaryCode(249), "Y9");
    EXPECT_EQ(CQrPrintInfo::MakeGlossaryCode(250), "A:");
    // '0' + 80 is the Windows-1252 code 0x80, the euro sign.
    EXPECT_EQ(CQrPrintInfo::MakeGlossaryCode(80 * 25), "A\xE2\x82\xAC");
    // '0' + 81 is unassigned there: the C1 control code point U+0081.
    EXPECT_EQ(CQrPrintInfo::MakeGlossaryCode(81 * 25), "A\xC2\x81");
}

TEST(PrintInfoNumbers, FittingAlignmentAndGrouping) {
    FakePrintContext context;
    struct Case {
        const char* what;
        std::string expected;
        // A plain function pointer is enough because the lambdas in the table capture nothing; a
        // lambda with a capture would not convert to it.
        void (*write)(CQrPrintInfo&);
    };
    // A number wider than its field is cut on the side away from its alignment: 123456 in width 4
    // keeps 3456 when right-aligned and 1234 when left-aligned. Digits are grouped without
    // counting the minus sign, so -123456.7 has no comma straight after the minus.
    // AppendDoubleDefault ignores the precision of 5 and uses the currency digits.
    const Case cases[] = {
        {"width 4 right", "   5", [](CQrPrintInfo& t) { t.SetFieldWidth(4).AppendInt(5); }},
        {"width 4 left", "5   ", [](CQrPrintInfo& t) { t.SetFieldWidth(4).SetAlignment(0).AppendInt(5); }},
        {"cut to last", "3456", [](CQrPrintInfo& t) { t.SetFieldWidth(4).AppendInt(123456); }},
        {"cut to first", "1234",
         [](CQrPrintInfo& t) { t.SetFieldWidth(4).SetAlignment(0).AppendLong(123456); }},
        {"negative", "-42", [](CQrPrintInfo& t) { t.AppendInt64(-42); }},
        {"unsigned 64", "18446744073709551615", [](CQrPrintInfo& t) { t.AppendUInt64(UINT64_MAX); }},
        {"signed 64 lowest", "-9223372036854775808", [](CQrPrintInfo& t) { t.AppendInt64(INT64_MIN); }},
        {"zero; width 0 is no width", "0", [](CQrPrintInfo& t) { t.SetFieldWidth(0).AppendULong(0); }},
        {"long cut to last", "615", [](CQrPrintInfo& t) { t.SetFieldWidth(3).AppendUInt64(UINT64_MAX); }},
        {"text up to its NUL, words whole", std::string("a;b\0c", 5),
         [](CQrPrintInfo& t) {
             // AppendText stops at the NUL and adds only "a", while AppendWords adds all four
             // bytes of its view, NUL included. Together they make the five expected bytes, which
             // is why both literals carry an explicit length.
             t.AppendText(std::string("a\0b", 3)).AppendWords(std::string_view(";b\0c", 4));
         }},
        {"byte", "  7", [](CQrPrintInfo& t) { t.SetFieldWidth(3).AppendByte(7); }},
        {"grouped", "1,234,567.89", [](CQrPrintInfo& t) { t.SetPrecision(2).AppendDouble(1234567.891); }},
        {"minus then group", "-1,234.5", [](CQrPrintInfo& t) { t.SetPrecision(1).AppendDouble(-1234.5); }},
        {"no separator after minus", "-124", [](CQrPrintInfo& t) { t.SetPrecision(0).AppendDouble(-123.5); }},
        {"no separator after minus 6 digits", "-123,456.7",
         [](CQrPrintInfo& t) { t.SetPrecision(1).AppendDouble(-123456.7); }},
        {"number digits by default", "0.50", [](CQrPrintInfo& t) { t.AppendDouble(0.5); }},
        {"currency digits", "1,000.00", [](CQrPrintInfo& t) { t.SetPrecision(5).AppendDoubleDefault(1000); }},
        {"double fitted", "  1.5",
         [](CQrPrintInfo& t) { t.SetFieldWidth(5).SetPrecision(1).AppendDouble(1.5); }},
        {"reset", "5",
         [](CQrPrintInfo& t) {
             t.SetFieldWidth(4).SetAlignment(0);
             // Without the reset the 5 would come out left-aligned in width 4, as "5   ".
             t.ResetNumberFormat();
             t.AppendInt(5);
         }},
        {"breaks", "\t\r\n ",
         [](CQrPrintInfo& t) { t.AppendBreak(0).AppendBreak(1).AppendBreak(2).AppendBreak(3); }},
        {"space and char", " x", [](CQrPrintInfo& t) { t.AppendSpace().AppendChar('x'); }},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(context, c.write), c.expected) << c.what;
}

TEST(PrintInfoNumbers, RegionalSeparatorsAndDigits) {
    FakePrintContext context;
    qrtest::RegionalSettingsGuard::Set("\xC2\xA0", ",", 3, 2);  // no-break space, decimal comma
    // The expected text is split after each no-break space because a hex escape takes in every hex
    // digit that follows it, so \xA0234 would be read as one escape. In the second check "1 234,0"
    // has 7 characters but 8 bytes; width 9 therefore adds two spaces, where counting bytes would
    // add one.
    EXPECT_EQ(Written(context, [](CQrPrintInfo& t) { t.AppendDouble(-1234567.5); }),
              "-1\xC2\xA0"
              "234\xC2\xA0"
              "567,500");
    // Width counts characters, not bytes.
    EXPECT_EQ(
        Written(context, [](CQrPrintInfo& t) { t.SetFieldWidth(9).SetPrecision(1).AppendDouble(1234); }),
        "  1\xC2\xA0"
        "234,0");
}

TEST(PrintInfoNumbers, ResourceStringIsNeverPadded) {
    FakePrintContext context;
    // "Calculating" has 11 characters, so a width that applied here would put 29 spaces in front
    // of it.
    EXPECT_EQ(Written(context, [](CQrPrintInfo& t) { t.SetFieldWidth(40).AppendResourceString(47902); }),
              "Calculating");
}

// A target with the base buffer behaviour (as the rich-text and RTF targets have).
class BaseBufferTarget : public CQrPrintInfo {
public:
    using CQrPrintInfo::CQrPrintInfo;
    // Drops the text, since the checks on this target look only at line counts and capacity.
    void WriteText(const std::string&) override {}
    size_t Capacity() const { return GetBuffer().capacity(); }
};

TEST(PrintInfoBuffer, ReserveAndGrowLines) {
    FakePrintContext context;
    BaseBufferTarget base(&context);
    // The return value is the number of lines granted, not the number asked for. This target stops
    // at 100000 lines, reckoned at 800 bytes each plus 1000 spare.
    EXPECT_EQ(base.ReserveLines(200000), 100000);
    EXPECT_GE(base.Capacity(), 100000u * 800 + 1000);

    BaseBufferTarget wide(&context);
    // Wide lines are reckoned at 1000 bytes instead of 800, so 10 lines need at least 10 * 1000 +
    // 1000 = 11000 bytes.
    wide.SetWideLines(true);
    EXPECT_EQ(wide.ReserveLines(10), 10);
    EXPECT_GE(wide.Capacity(), 10u * 1000 + 1000);
    // Growing within the allocation changes nothing; past the cap the lines granted shrink.
    EXPECT_EQ(wide.GrowLines(5), 5);
    // The buffer is still empty and the cap is 100000 * 1000 + 1000 bytes. Dividing by 1000 gives
    // 100001, one line more than ReserveLines grants, because the spare bytes count here.
    EXPECT_EQ(wide.GrowLines(200000), 100001);  // (cap - length) / line size
    EXPECT_GE(wide.Capacity(), 100000u * 1000 + 1000);

    CQrPrintToString text(&context);
    EXPECT_EQ(text.ReserveLines(200000), 200000);
    // Declared before the file target so that it is destroyed after it.
    qrtest::ScratchDir dir;
    CQrPrintToFile file(&context, (dir / "r.txt").string());
    EXPECT_EQ(file.ReserveLines(200000), 200000);  // the file target flushes by section: no cap
    EXPECT_LT(file.GetBuffer().capacity(), 100000u);
    EXPECT_EQ(text.GrowLines(300000), 300000);
    // The string target grants every line asked for without allocating for them, so its line count
    // says nothing about memory already reserved.
    EXPECT_LT(text.GetBuffer().capacity(), 100000u);
}

TEST(PrintInfoBuffer, FlushKeepsTheAllocation) {
    FakePrintContext context;
    std::vector<std::string> flushed;
    struct Capture : CQrPrintInfo {
        // Points at the test's own vector, which is declared before the target and so outlives it.
        std::vector<std::string>* out;
        Capture(CQrPrintContext* c, std::vector<std::string>* o) : CQrPrintInfo(c), out(o) {}
        void WriteText(const std::string& text) override { out->push_back(text); }
    } target(&context, &flushed);
    target.ReserveChars(5000);
    target.AppendText("abc");
    target.Flush();
    EXPECT_EQ(flushed, std::vector<std::string>{"abc"});
    EXPECT_TRUE(target.GetBuffer().empty());
    // Flush empties the buffer but keeps its capacity, so text added afterwards can reuse the
    // reserved 5000 bytes.
    EXPECT_GE(target.GetBuffer().capacity(), 5000u);
}

TEST(PrintInfoStyles, PlainTargetsHaveEmptyCodesAndHighlightAppendsNothing) {
    FakePrintContext context;
    CQrPrintToString target(&context);
    for (const std::string& code :
         {target.ItalicOn(), target.ItalicOff(), target.BoldOn(), target.BoldOff(), target.UnderlineOn(),
          target.UnderlineOff(), target.PlainStyle(), target.EmphasisOn(), target.EmphasisOff(),
          target.HighlightCode("1"), target.HighlightOffCode(), target.LeftToRightCode(),
          target.RightToLeftCode(), target.RuleStartCode(7, 0, 1), target.RuleEndCode(),
          target.ColourOnCode(), target.ColourOffCode()})
        EXPECT_EQ(code, "");
    EXPECT_EQ(target.BeginHighlight("1"), "");
    EXPECT_EQ(target.EndHighlight(), "");
    EXPECT_EQ(target.WrapText("a, b, c"), "a, b, c");
    EXPECT_EQ(target.BeginOutput(), 1);
    EXPECT_EQ(target.NewPage(), 1);
    // Checked last, to show that the highlight, output and page calls above report their results
    // without adding any text.
    EXPECT_EQ(target.GetText(), "");
}

// A target whose codes are visible, to check where the field index puts them.
class MarkedTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    std::string BoldOn() override { return "<b>"; }
    std::string BoldOff() override { return "</b>"; }
    std::string ItalicOn() override { return "<i>"; }
    std::string ItalicOff() override { return "</i>"; }
    std::string UnderlineOn() override { return "<u>"; }
    std::string UnderlineOff() override { return "</u>"; }
    std::string HighlightCode(const std::string& colour) override { return "<h" + colour + ">"; }
    std::string HighlightOffCode() override { return "</h>"; }
    // Breaks the line before the last number.
    std::string WrapText(const std::string& text) override {
        std::string wrapped = text;
        // With no space in the text, rfind returns npos and adding 1 wraps to 0, so the break goes
        // in front of the whole text. For text ending in "4, 9" it lands just before the 9.
        wrapped.insert(wrapped.rfind(' ') + 1, "\r\n\t");
        return wrapped;
    }
};

TEST(PrintInfoIndex, PrintsEntriesByNameAndEmpties) {
    FakePrintContext context({"B", "A"});
    CQrPrintToString target(&context);
    target.SetItemCounter(1);
    target.AddRuleToIndex(context.Field(0));
    target.SetItemCounter(2);
    target.AddRuleToIndex(context.Field(1));
    target.AddRuleToIndex(context.Field(0));
    // Same field under the same counter value as the line before, so B still lists "1, 2" and not
    // "1, 2, 2".
    target.AddRuleToIndex(context.Field(0));
    target.GetIndex().Print(target);
    const std::string heading = "\r\nFIELD INDEX\r\n\r\nField\t\t\tRule #\t\t\t\t\r\n\r\n";
    EXPECT_EQ(target.GetText(), heading + "A   \r\n\t2\r\n\r\nB   \r\n\t1, 2\r\n\r\n");
    EXPECT_TRUE(target.GetIndex().IsEmpty());
    // The first print emptied the index, so the second adds the heading and no entries.
    target.GetIndex().Print(target);
    EXPECT_EQ(target.GetText(), heading + "A   \r\n\t2\r\n\r\nB   \r\n\t1, 2\r\n\r\n" + heading);
}

TEST(PrintInfoIndex, NumbersNeverRepeatEvenWhenTheCounterGoesBack) {
    FakePrintContext context({"X"});
    CQrPrintToString target(&context);
    // A number is compared with all those already stored, not just the latest: the second 3 comes
    // after a 1 and is still dropped. The numbers keep the order of first use, 3, 1, 2, and are
    // not sorted.
    for (int item : {3, 1, 3, 2, 1}) {
        target.SetItemCounter(item);
        target.AddRuleToIndex(context.Field(0));
    }
    ASSERT_EQ(target.GetIndex().GetEntries().size(), 1u);
    EXPECT_EQ(target.GetIndex().GetEntries()[0]->GetNumbers(), (std::vector<int32_t>{3, 1, 2}));
}

TEST(PrintInfoIndex, CodesAndWrapPlacement) {
    FakePrintContext context({"age"});
    MarkedTarget target(&context);
    target.SetItemCounter(4);
    target.AddRuleToIndex(context.Field(0));
    target.SetItemCounter(9);
    target.AddRuleToIndex(context.Field(0));
    target.GetIndex().Print(target);
    // The numbers are wrapped as if they followed the name; the wrapped name part is cut off again.
    EXPECT_EQ(target.GetText(),
              "\r\nFIELD INDEX\r\n\r\n<h1><u>Field\t\t\tRule #\t\t\t\t</u></h>\r\n\r\n"
              "<b>age</b>   \r\n\t<i>4, \r\n\t9</i>\r\n\r\n");
}

TEST(PrintInfoIndex, SortIsByteWiseAndCaseSensitive) {
    EXPECT_TRUE(QrIndexNameLess("B", "a"));
    // A name that is a prefix of another sorts first, and equal names are not less than each
    // other, as a strict ordering requires.
    EXPECT_TRUE(QrIndexNameLess("a", "ab"));
    EXPECT_FALSE(QrIndexNameLess("ab", "ab"));
    // The euro sign is code 0x80 in Windows-1252: before a-grave (0xE0) although its code point is larger.
    EXPECT_TRUE(QrIndexNameLess("\xE2\x82\xAC", "\xC3\xA0"));
    // z is 0x7A, just below the euro sign's 0x80. Comparing the UTF-8 bytes would pass this check
    // but fail the one above, where 0xE2 is greater than 0xC3.
    EXPECT_TRUE(QrIndexNameLess("z", "\xE2\x82\xAC"));
}

TEST(PrintInfoIndex, MemoryFailureShowsTheMessageOnly) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    FakePrintContext context({"A"});
    CQrPrintToString target(&context);
    target.AddRuleToIndex(context.Field(0));
    // The index holds an entry at this point, so the empty text below shows that the failure flag
    // suppresses the heading as well as the entries.
    target.GetIndex().SetFailed(true);
    target.GetIndex().Print(target);
    EXPECT_EQ(target.GetText(), "");
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "Cannot print field index. Not enough memory. ");
    // The mask keeps only the button bits, so an icon flag in the type does not affect the check.
    EXPECT_EQ(sink.Boxes()[0].type & MB_TYPEMASK, MB_OK);
}
