/*
 * Exercises the logic behind a floating-point and an integer edit field by passing in texts and
 * keys and checking the verdicts and reactions returned. Each logic object carries state between
 * calls: its range, its last valid value and, for doubles, the separator and display format. That
 * last value is what a later unreadable entry falls back to, so the order of calls within a test
 * matters.
 */
#include "common/numeric_edit_logic.h"

#include <gtest/gtest.h>

TEST(NumericEditLogic, RangeSetsHalfItsWidthAsTheLastValidValue) {
    CDoubleEditLogic d;
    EXPECT_FALSE(d.HasRange());
    d.SetRange(10, 20);
    EXPECT_TRUE(d.HasRange());
    EXPECT_DOUBLE_EQ(d.LastValid(), 5.0);  // half the width, not the midpoint
    // A minimum above the maximum removes the range and resets the last valid value to zero.
    d.SetRange(3, 1);
    EXPECT_FALSE(d.HasRange());
    EXPECT_DOUBLE_EQ(d.LastValid(), 0.0);

    CNumberEditLogic n;
    // The width is 6 - (-5) = 11, and half of it is cut to 5.
    n.SetRange(-5, 6);
    EXPECT_EQ(n.LastValid(), 5);  // integer division
    // This width is 4294967295, too large for 32 bits, yet its half is 2147483647 and fits again.
    n.SetRange(INT32_MIN, INT32_MAX);
    EXPECT_EQ(n.LastValid(), INT32_MAX);  // no overflow on the widest range
}

TEST(NumericEditLogic, DoubleTextsAcceptedAndRefused) {
    CDoubleEditLogic d;
    struct Case {
        const char* text;
        bool valid;
        double value;
    };
    // A refused text still writes its output: "12a" leaves 12 and "1e999" leaves 1, while texts
    // with no usable number leave 0. A minus directly before a zero is refused, so "-0.5" fails
    // although it is a number.
    const Case cases[] = {
        {"1.5", true, 1.5},  {"-1.5", true, -1.5}, {"0.5", true, 0.5},    {"-0.5", false, -0.5},
        {"-0", false, 0.0},  {"", false, 0.0},     {"12a", false, 12.0},  {"nan", false, 0.0},
        {"inf", false, 0.0}, {"0x10", false, 0.0}, {"1e999", false, 1.0}, {"abc", false, 0.0},
        {"+2", true, 2.0},   {"7.", true, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -99 shows that ReadValue stores a value even when it returns false.
        double v = -99;
        EXPECT_EQ(d.ReadValue(c.text, v), c.valid);
        EXPECT_DOUBLE_EQ(v, c.value);
    }
    // Only the first 48 characters are read.
    double v;
    // The x is character 49; were it read, the text would be refused as "12a" is.
    EXPECT_TRUE(d.ReadValue(std::string(48, '1') + "x", v));

    d.SetDecimalSeparator(",");
    EXPECT_TRUE(d.ReadValue("1,5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_FALSE(d.ReadValue("1,5,0", v));
    // With a comma as separator the point loses its role, for keys as well as for texts.
    EXPECT_EQ(d.ClassifyKey(U',', false), EditKeyVerdict::Check);
    EXPECT_EQ(d.ClassifyKey(U'.', false), EditKeyVerdict::Refuse);
}

TEST(NumericEditLogic, IntegerTextsAcceptedAndRefused) {
    CNumberEditLogic n;
    struct Case {
        const char* text;
        bool valid;
    };
    // The limits of int32_t are accepted and one past the upper limit is refused, not wrapped.
    const Case cases[] = {{"-12", true},  {"0", true},    {"2147483647", true},   {"-2147483648", true},
                          {"-05", false}, {"-0", false},  {"99999999999", false}, {"2147483648", false},
                          {"nan", false}, {"1.5", false}, {"0x1F", false},        {"", false}};
    for (const Case& c : cases) {
        int32_t v;
        EXPECT_EQ(n.ReadValue(c.text, v), c.valid) << c.text;
    }
    EXPECT_EQ(n.ClassifyKey(U'.', false), EditKeyVerdict::Refuse);
    EXPECT_EQ(n.FormatValue(-12), "-12");
}

TEST(NumericEditLogic, KeysByRange) {
    CDoubleEditLogic d;
    EXPECT_EQ(d.ClassifyKey(U'a', false), EditKeyVerdict::Refuse);
    EXPECT_EQ(d.ClassifyKey(U'a', true), EditKeyVerdict::Default);  // Ctrl combinations pass
    EXPECT_EQ(d.ClassifyKey(U'\b', false), EditKeyVerdict::Default);
    EXPECT_EQ(d.ClassifyKey(U'7', false), EditKeyVerdict::Check);
    EXPECT_EQ(d.ClassifyKey(U'-', false), EditKeyVerdict::Check);  // no range
    // A minus key is refused once the minimum is zero, since no value in the range could start
    // with it.
    d.SetRange(0, 100);
    EXPECT_EQ(d.ClassifyKey(U'-', false), EditKeyVerdict::Refuse);
    d.SetRange(-5, 5);
    EXPECT_EQ(d.ClassifyKey(U'-', false), EditKeyVerdict::Check);

    // A lone minus stays while typing; a text that is no value is reported and the last value shown.
    d.SetDisplay(0, 1);
    d.BeforeCheckedKey("");
    EditReaction r = d.AfterCheckedKey("-");
    EXPECT_FALSE(r.report);
    EXPECT_FALSE(r.show);
    // This entry lies within -5 to 5 and becomes the last valid value, which the broken text in
    // the next step is replaced with, shown with one decimal.
    d.AfterCheckedKey("-3");
    EXPECT_DOUBLE_EQ(d.LastValid(), -3.0);
    r = d.AfterCheckedKey("-3-");
    EXPECT_TRUE(r.report);
    EXPECT_EQ(r.show, "-3.0");
}

TEST(NumericEditLogic, ShownValuesUseAPointAndStayBounded) {
    CDoubleEditLogic d;
    d.SetDecimalSeparator(",");
    d.SetDisplay(0, 2);
    EXPECT_EQ(d.FormatValue(2.25), "2.25");
    // Four characters are padded on the left to a width of 7. 2.25 is an exact tie in binary and
    // goes to the even digit, giving 2.2.
    d.SetDisplay(7, 1);
    EXPECT_EQ(d.FormatValue(-2.25), "   -2.2");
    d.SetDisplay(100000, 100000);  // an owner's width beyond any buffer is cut, never overrun
    EXPECT_EQ(d.FormatValue(1.0).size(), CDoubleEditLogic::kMaxShown);
}

TEST(NumericEditLogic, LeavingTheEditPullsTheEntryIntoTheRange) {
    CDoubleEditLogic d;
    d.SetRange(0, 100);
    EditReaction r = d.LeaveEdit("150");
    EXPECT_EQ(r.show, "100");
    EXPECT_TRUE(r.selectAll);
    EXPECT_TRUE(r.report);
    EXPECT_DOUBLE_EQ(d.LastValid(), 100.0);

    r = d.LeaveEdit("42");
    EXPECT_FALSE(r.report);
    EXPECT_FALSE(r.show);
    EXPECT_DOUBLE_EQ(d.LastValid(), 42.0);

    // The fallback value of 5 lies outside its own range of 10 to 20, so it has to be clamped as
    // well.
    CDoubleEditLogic empty;
    empty.SetRange(10, 20);
    r = empty.LeaveEdit("");  // last valid value 5 clamped to the minimum
    EXPECT_EQ(r.show, "10");
    EXPECT_TRUE(r.report);
}

TEST(NumericEditLogic, SpinStepsWithinTheRangeAndBeepsAtItsEnd) {
    CNumberEditLogic n;
    n.SetRange(0, 100);
    EditReaction r = n.Step(+1, "41");
    EXPECT_EQ(r.show, "42");
    EXPECT_FALSE(r.report);
    EXPECT_EQ(n.LastValid(), 42);
    r = n.Step(+1, "100");
    EXPECT_TRUE(r.report);
    EXPECT_FALSE(r.show);  // already at the bound: nothing to show
    EXPECT_TRUE(r.selectAll);
    // 150 - 1 = 149 is still above the maximum, so 100 results; clamping before the step would
    // give 99.
    r = n.Step(-1, "150");  // out of range: clamped and shown
    EXPECT_EQ(r.show, "100");

    CNumberEditLogic free;
    r = free.Step(-1, "");  // an unreadable text steps from what the conversion gave
    EXPECT_EQ(r.show, "-1");
    // Without a range the limits of int32_t act as the bounds, so stepping up from the largest
    // value reports instead of wrapping.
    r = free.Step(+1, "2147483647");
    EXPECT_TRUE(r.report);
    EXPECT_FALSE(r.show);
}
