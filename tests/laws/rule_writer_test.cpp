// The shared rule-text writers and the law text parts, on the plain string target (line ends "\r\n")
// and on a target with visible style codes.
#include "model/rule_writer.h"

#include <gtest/gtest.h>

#include "laws/law.h"
#include "output/printtofile.h"
#include "tests/laws/law_test_support.h"
#include "tests/output/print_fakes.h"

namespace {

using qrtest::TestLinearLaw;

// A categorical field whose every value code reads "p".
class OneLabelField : public CQrQualityField {
public:
    OneLabelField(const std::string& name, int column) : CQrQualityField(name, column, 0, 0, 1, 1) {
        SetDisplayName(name);
    }
    // The stub ignores the code it is given and stores nothing, so a condition on this field
    // prints as "g is p" whichever value code the law holds.
    std::string GetValueText(int) const override { return "p"; }
    int GetValueLength(int) const override { return 1; }
    int InternValue(std::string_view) override { return 1; }
    bool AddValueWithCount(const std::string&, uint32_t) override { return true; }
    std::string GetValueLabel(int, int) const override { return "p"; }
};

// A print context over a field list; regional settings: ",", ".", 2 digits.
struct LawPrintContext : qrtest::FakePrintContext {
    LawPrintContext() { fieldCount = 16; }  // glossary slots, fixed when a target is made
};

// The plain target, with styles shown as tags.
class TaggedTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    std::string ItalicOn() override { return "<i>"; }
    std::string ItalicOff() override { return "</i>"; }
    std::string BoldOn() override { return "<b>"; }
    std::string BoldOff() override { return "</b>"; }
    std::string UnderlineOn() override { return "<u>"; }
    std::string UnderlineOff() override { return "</u>"; }
    std::string RightToLeftCode() override { return "<rtl>"; }
    std::string LeftToRightCode() override { return "<ltr>"; }
    std::string RuleStartCode(uint32_t record, int field, int code) override {
        return "[" + std::to_string(record) + ":" + std::to_string(field) + ":" + std::to_string(code) + "]";
    }
    std::string RuleEndCode() override { return "[/]"; }
};

// The linear law as the two-field laws write it: heading, formula line, glossary, accuracy, cases,
// deviations.
class PrintedLinearLaw : public TestLinearLaw {
public:
    using TestLinearLaw::TestLinearLaw;
    std::string PrintRule(CQrPrintInfo& target) override {
        CQrLaw::PrintRule(target);
        target.AppendBreak(0);
        // Letters follow the order of asking, not the field numbers: the result field is asked for
        // first and becomes A, the argument field B, although in the tests x is field 0 and y
        // field 1. Swapping the calls would swap the letters.
        PrintNameText(target.GetGlossaryCode(*resultField), target);
        target.AppendText(" = ");
        PrintBoldText(QrFormatProgramNumber(slope) + " * ", target);
        PrintNameText(target.GetGlossaryCode(*argumentField), target);
        PrintBoldText(FormatSignedCoefficient(intercept), target);
        target.AppendBreak(1);
        target.AppendBreak(0);
        // The glossary text ends with a line end and a tab, so the accuracy line follows without a
        // break and still comes out indented.
        PrintWhereText(target, *resultField, *argumentField);
        PrintAccuracyLine(target);
        target.AppendBreak(1);
        PrintCaseCount(target);
        PrintExceptionRecords(target);
        return QrLawKindName(GetType());
    }
};

class RuleWriterTest : public ::testing::Test {
protected:
    // The list order gives the field numbers that SetCondition uses: 0 is x, 1 is y and 2 is g,
    // the same as the columns the fields are made with. The context gets plain pointers; the
    // fixture keeps the ownership.
    RuleWriterTest() {
        y->SetDisplayName("y");
        x->SetDisplayName("x");
        context.fields = {x.get(), y.get(), &g};
    }
    std::unique_ptr<CQrQuantityField> x = qrtest::MakeNumber("x", 0);
    std::unique_ptr<CQrQuantityField> y = qrtest::MakeNumber("y", 1);
    OneLabelField g{"g", 2};
    // Declared before the target, which takes its address and needs the slot count already set
    // when it is constructed. The field list is filled only later, in the constructor body.
    LawPrintContext context;
    CQrPrintToString target{&context};
};

TEST_F(RuleWriterTest, SmallWritersOnThePlainTarget) {
    EXPECT_EQ(PrintValueText("a\tb\r\nc", target), "");
    EXPECT_EQ(target.GetText(), "a b  c");
    EXPECT_EQ(FormatSignedCoefficient(-2.5), " - 2.50");
    EXPECT_EQ(FormatSignedCoefficient(0), " + 0.00");
    EXPECT_EQ(FormatSignedCoefficient(-1e-8), " + -0.00");  // inside the dead band: " + " as it stands
    EXPECT_EQ(FormatSignedCoefficient(1234.5), " + 1,234.50");
    EXPECT_EQ(QrFormatProgramNumber(-1234567.125, 1), "-1,234,567.1");
}

TEST_F(RuleWriterTest, StyleCodesWrapEachPiece) {
    TaggedTarget tagged(&context);
    PrintLabel(IDS_QR_RULE_IF, tagged);
    PrintFieldName(*y, tagged);
    // The line end inside the value turns into a space within the styled piece, hence "v " before
    // the closing tags. Names and values are bracketed by the direction codes; the label, count
    // and number are not.
    PrintValueText("v\n", tagged);
    PrintBoldCount(42, tagged);
    PrintBoldNumber(0.5, tagged);
    EXPECT_EQ(tagged.GetText(), "<i>If </i><rtl><b>y</b><ltr><rtl><b><u>v </u></b><ltr><b>42</b><b>0.50</b>");
}

TEST_F(RuleWriterTest, ProbabilityShowsAtLeastThreeDecimals) {
    // Decimals are the larger of three and the regional digits. With three, 0.99995 would round to
    // 1.000, so it reads "almost 1"; with five it can be written out. An exact 1.0 keeps its
    // number.
    const struct {
        double level;
        int digits;
        const char* text;
    } cases[] = {
        {0.99995, 2, "\tRule's probability: almost 1\r\n"},
        {1.0, 2, "\tRule's probability: 1.000\r\n"},
        {0.9, 2, "\tRule's probability: 0.900\r\n"},
        {0.99995, 5, "\tRule's probability: 0.99995\r\n"},
    };
    for (const auto& c : cases) {
        qrtest::RegionalSettingsGuard::Set(",", ".", c.digits, 2);
        CQrPrintToString t(&context);
        TestLinearLaw law(y.get(), x.get());
        law.accLevel = c.level;
        law.PrintProbability(t);
        EXPECT_EQ(t.GetText(), c.text) << c.level;
    }
}

TEST_F(RuleWriterTest, WholeLinearLawText) {
    // This law takes the result field first, then the argument field, the slope and the intercept,
    // so it stands for y = 2 * x + 3.
    PrintedLinearLaw law(y.get(), x.get(), 2, 3);
    law.accLevel = 1;
    law.caseCount = 60;
    EXPECT_EQ(law.PrintRule(target), "LinearLaw");
    EXPECT_EQ(target.GetText(),
              "\r\n1)\tA = 2.00 * B + 3.00\r\n\twhere:\tA = y\r\n\t\tB = x\r\n\tAccuracy level : 1.00\r\n\r\n"
              "\tThe rule exists in 60 records.\r\n");
    EXPECT_EQ(target.GetItemCounter(), 1);
}

TEST_F(RuleWriterTest, DeviationsAndAlmostOne) {
    PrintedLinearLaw law(y.get(), x.get(), 2, 3);
    law.accLevel = 0.998;
    law.caseCount = 60;
    law.exceptions.serials = {3, 17};
    law.exceptions.exceptionCount = 2;

    law.PrintRule(target);  // the target does not print deviations
    EXPECT_TRUE(
        target.GetText().ends_with("Accuracy level : almost 1\r\n\r\n\tThe rule exists in 60 records.\r\n"))
        << target.GetText();

    CQrPrintToString deviations(&context);
    deviations.SetWideLines(true);
    law.PrintRule(deviations);
    EXPECT_TRUE(
        deviations.GetText().ends_with("records.\r\n\tDeviations (records' serial numbers): \r\n\t3, 17\r\n"))
        << deviations.GetText();

    TaggedTarget tagged(&context);
    tagged.SetWideLines(true);
    // Called alone, so the text starts with the section's own line end. Each serial number gets
    // its own link codes and the ", " stays outside them; field 1 is the result field y.
    law.PrintExceptionRecords(tagged);
    EXPECT_EQ(tagged.GetText(),
              "\r\n\t<i>Deviations (records' serial numbers): </i><b><i>\r\n\t[3:1:65535]3[/], "
              "[17:1:65535]17[/]</i></b>\r\n");

    // Only minor deviations: the number stands.
    law.exceptions = {};
    // accLevel is still 0.998 here, but with exceptionCount back at 0 the minor deviation alone
    // does not bring up "almost 1", and the rounded 1.00 is printed.
    law.exceptions.minorCount = 1;
    CQrPrintToString minor(&context);
    law.PrintAccuracyLine(minor);
    EXPECT_EQ(minor.GetText(), "Accuracy level : 1.00\r\n");
}

TEST_F(RuleWriterTest, ConstantLawAccuracyAndGlossary) {
    class Constant : public TestLinearLaw {
    public:
        using TestLinearLaw::TestLinearLaw;
        // A constant law gets "almost 1" for 0.999 with no exception recorded, unlike the linear
        // law above, which shows the number when exceptionCount is 0.
        uint16_t GetType() const override { return QrLawConstant; }
    };
    Constant law(y.get(), y.get());
    law.accLevel = 0.999;
    law.PrintAccuracyLine(target);
    law.accLevel = 1.0;
    law.PrintAccuracyLine(target);
    PrintWhereText(target, *y, *y);
    EXPECT_EQ(target.GetText(), "Accuracy level : almost 1\r\nAccuracy level : 1.00\r\nwhere:\tA = y\r\n\t");
}

TEST_F(RuleWriterTest, ConditionPartAndHeadingWithoutNumbers) {
    TestLinearLaw law(y.get(), x.get());
    law.SetCondition(2, 1);
    target.SetNumbering(false);
    // The qualified call runs the base version only, which writes the heading and the condition
    // part but no formula. With numbering off no number appears and the item counter stays at 0.
    law.CQrLaw::PrintRule(target);
    EXPECT_EQ(target.GetText(), " \tIf  g is p\r\n\tThen\r\n");
    EXPECT_EQ(target.GetItemCounter(), 0);
    // The condition field joins the formula fields in the field index.
    EXPECT_EQ(target.GetIndex().GetEntries().size(), 3u);

    // A numeric condition field shows its interval in bold and underlined (no intervals here: "<Empty>").
    TaggedTarget tagged(&context);
    law.SetCondition(0, 0);
    law.PrintConditionPart(tagged);
    EXPECT_EQ(tagged.GetText(),
              "\t<i>If </i> <rtl><b>x</b><ltr><i> is </i><b><u><Empty></b></u>\r\n<i>\tThen</i>\r\n");

    CQrPrintToString unconditional(&context);
    // -1 as the field number means no condition, and then not even the "Then" line is written.
    law.SetCondition(-1, 0);
    EXPECT_EQ(law.PrintConditionPart(unconditional), "");
    EXPECT_EQ(unconditional.GetText(), "");
}

TEST_F(RuleWriterTest, ExceptionTextIsTheExpectedValue) {
    TestLinearLaw law(y.get(), x.get(), 2, 3);
    // x is read from store position 0, so the prediction is 2 * 1000 + 3 = 2003, shown grouped and
    // with two decimals.
    const double numbers[] = {1000, 0};
    CQrRecordContext record;
    record.numbers = numbers;
    x->SetStorePosition(0);
    EXPECT_EQ(law.GetExceptionText(record).GetText(), "2,003.00");
    // Without numbers there is no prediction, which leaves the text empty and the width at -1.
    EXPECT_EQ(law.GetExceptionText(CQrRecordContext{}).GetText(), "");
    EXPECT_EQ(law.GetExceptionText(CQrRecordContext{}).m_nWidth, -1);
}

}  // namespace
