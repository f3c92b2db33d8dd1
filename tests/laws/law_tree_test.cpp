// The law bases: type codes and kind names, the formula-law counters, ordering, sameness and field marks.
#include <gtest/gtest.h>

#include "laws/law.h"
#include "tests/laws/law_test_support.h"

namespace {

using qrtest::TestLinearLaw;

// The table pairs type codes with the kind name each must give. The multi-law codes share one
// name, so only the suffix tells their variants apart.
TEST(LawTypes, KindNamesAndSuffixes) {
    const struct {
        uint16_t type;
        const char* name;
    } cases[] = {
        {QrLawConstant, "ConstantLaw"},
        {QrLawLinear, "LinearLaw"},
        {QrLawParabola, "ParabolaLaw"},
        {QrLawHyperb, "HyperbLaw"},
        {QrLawMulti, "MultiLaw"},
        {QrLawMultiAAA, "MultiLaw"},
        {QrLawMultiSD2, "MultiLaw"},
        {QrLawQuality, "QualityLaw"},
        {QrLawQualityMono, "QualityMonoLaw"},
        {QrLawCorrelation, ""},
        {QrLawBase, ""},
        {85, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(QrLawKindName(c.type), c.name) << c.type;

    EXPECT_STREQ(QrMultiLawSuffix(86), "AAA");
    EXPECT_STREQ(QrMultiLawSuffix(102), "AD2");
    EXPECT_STREQ(QrMultiLawSuffix(108), "SqrtM");
    EXPECT_STREQ(QrMultiLawSuffix(110), "2MAA");
    EXPECT_STREQ(QrMultiLawSuffix(113), "SD2");
    // Codes 85 and 114 sit just outside the suffixed range of 86 to 113, and there the lookup
    // gives a null pointer, not a text.
    EXPECT_EQ(QrMultiLawSuffix(85), nullptr);
    EXPECT_EQ(QrMultiLawSuffix(114), nullptr);

    // These codes probe the edges of the formula-law ranges: 33 and 36 are inside the first while
    // 37 is not, and 114 is just past the second.
    EXPECT_TRUE(QrIsFormulaLawType(33));
    EXPECT_TRUE(QrIsFormulaLawType(36));
    EXPECT_FALSE(QrIsFormulaLawType(37));
    EXPECT_TRUE(QrIsFormulaLawType(86));
    EXPECT_FALSE(QrIsFormulaLawType(114));
}

TEST(LawTypes, CorrelationIsAScreeningRecordOnly) {
    auto a = qrtest::MakeNumber("a", 0);
    auto b = qrtest::MakeNumber("b", 1);
    CQrCorrelation correlation(a.get(), b.get(), 0.97);
    EXPECT_EQ(correlation.GetType(), 1);
    EXPECT_EQ(correlation.TestRecord(CQrRecordContext{}), 1);
    EXPECT_EQ(correlation.EndPass(2), 1);
    EXPECT_EQ(correlation.GetExceptionCount(), 0u);
    // The fields are swapped and the last argument is 0.5 instead of 0.97, yet the two records
    // still compare as equal.
    CQrCorrelation other(b.get(), a.get(), 0.5);
    EXPECT_EQ(correlation.CompareTo(other), 0);
}

// Owns three numeric fields whose names match their columns. The laws take raw pointers to them,
// and as locals of the test bodies they are destroyed before the fixture's fields.
class FormulaLawTest : public ::testing::Test {
protected:
    std::unique_ptr<CQrQuantityField> f0 = qrtest::MakeNumber("f0", 0);
    std::unique_ptr<CQrQuantityField> f1 = qrtest::MakeNumber("f1", 1);
    std::unique_ptr<CQrQuantityField> f2 = qrtest::MakeNumber("f2", 2);
};

TEST_F(FormulaLawTest, CountersThroughACountingAndAListingPass) {
    TestLinearLaw law(f1.get(), f0.get());
    EXPECT_EQ(law.GetTotalExceptionCount(), 0u);
    EXPECT_EQ(law.GetExceptionRecord(0), -1);

    // A counting pass found 3 reported and 2 minor deviations.
    law.exceptions.exceptionCount = 3;
    law.exceptions.minorCount = 2;
    EXPECT_EQ(law.GetTotalExceptionCount(), 5u);
    // Clearing prepares the listing pass: the 3 reported deviations become 3 zeroed serial slots,
    // the 2 minor ones get none, and both counters return to 0.
    law.ClearExceptions();
    EXPECT_EQ(law.exceptions.serials, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(law.exceptions.minorCount, 0u);
    EXPECT_EQ(law.GetExceptionCount(), 0u);

    // The exception count is still 0 here, yet index 2 finds serial 12, so the lookup is not
    // limited by that count. An index outside the list gives -1.
    law.exceptions.serials = {4, 9, 12};
    EXPECT_EQ(law.GetExceptionRecord(0), 4);
    EXPECT_EQ(law.GetExceptionRecord(2), 12);
    EXPECT_EQ(law.GetExceptionRecord(3), -1);
    EXPECT_EQ(law.GetExceptionRecord(-1), -1);

    law.accLevel = 0.9;
    law.caseCount = 7;
    // Unlike ClearExceptions, which leaves zeroed slots, this empties the serial list as well.
    EXPECT_EQ(law.ResetCounts(), 1);
    EXPECT_EQ(law.accLevel, 0);
    EXPECT_EQ(law.caseCount, 0u);
    EXPECT_TRUE(law.exceptions.serials.empty());
}

TEST_F(FormulaLawTest, MarkFieldsClearsTheConditionFieldFirst) {
    TestLinearLaw law(f1.get(), f0.get());
    // The fill value 7 is neither 0 nor 1, so an entry that was never written stays recognizable.
    std::vector<uint8_t> marks(4, 7);
    law.SetCondition(2, 5);
    EXPECT_EQ(law.MarkFields(marks), 1);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 0, 7}));

    // A formula field that is also the condition field ends marked.
    marks.assign(4, 7);
    // Column 1 is now both the condition and the result field. It is set to 0 and then to 1; the
    // opposite order would leave it at 0.
    law.SetCondition(1, 5);
    law.MarkFields(marks);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 7, 7}));

    // Columns outside the array are left alone.
    std::vector<uint8_t> small(1, 7);
    law.MarkFields(small);
    EXPECT_EQ(small, std::vector<uint8_t>{1});
}

TEST_F(FormulaLawTest, OrderingByTypeColumnsThenAccuracy) {
    TestLinearLaw a(f1.get(), f0.get());
    TestLinearLaw b(f1.get(), f0.get());
    a.accLevel = 0.95;
    // The accuracies differ by only 5e-8, which counts as equal; the 0.01 difference below does
    // not.
    b.accLevel = 0.95000005;
    EXPECT_EQ(a.CompareTo(b), 0);
    b.accLevel = 0.96;
    EXPECT_EQ(a.CompareTo(b), -1);
    EXPECT_EQ(b.CompareTo(a), 1);

    TestLinearLaw c(f2.get(), f0.get());  // larger result column wins over accuracy
    c.accLevel = 0.1;
    EXPECT_LT(a.CompareTo(c), 0);
    // The result columns are equal here, so argument column 2 against 0 decides.
    TestLinearLaw d(f1.get(), f2.get());
    EXPECT_LT(a.CompareTo(d), 0);

    CQrCorrelation correlation(f1.get(), f0.get(), 1);
    // Between different types the result is the difference of the type codes, here 34, not just a
    // sign.
    EXPECT_EQ(a.CompareTo(correlation), 35 - 1);
}

TEST_F(FormulaLawTest, SamenessAndFieldLists) {
    TestLinearLaw a(f1.get(), f0.get());
    TestLinearLaw b(f1.get(), f0.get());
    // TestLinearLaw::IsSameFormula returns 0 for every law, so this match cannot come from it.
    EXPECT_EQ(a.IsSameLaw(b), 1);
    b.SetCondition(2, 1);  // a law without a condition matches one with
    EXPECT_EQ(a.IsSameLaw(b), 1);
    a.SetCondition(2, 3);
    EXPECT_EQ(a.IsSameLaw(b), 0);
    // Equal conditions again, so the cleared valid flag is the only thing left that can make the
    // laws differ.
    a.SetCondition(2, 1);
    b.valid = 0;
    EXPECT_EQ(a.IsSameLaw(b), 0);
    TestLinearLaw crossed(f0.get(), f1.get());
    EXPECT_EQ(a.IsSameLaw(crossed), 0);

    // The result column comes before the argument column, so the list is 1, 0 and not sorted.
    std::vector<uint16_t> indexes;
    a.GetFieldIndexes(indexes);
    EXPECT_EQ(indexes, (std::vector<uint16_t>{1, 0}));

    CQrRecordWrongFieldArray list;
    EXPECT_EQ(a.ListFields(list), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fieldNumber, 1);
    EXPECT_EQ(list[1].fieldNumber, 0);
    EXPECT_EQ(list[0].hasText, 0);
}

// A filter whose switch and field the test sets directly; the remaining overrides give fixed
// answers.
class FakeFilter : public CQrHiddenRulesLookup {
public:
    bool FindShownFlag(uint16_t, uint16_t, int&) const override { return false; }
    bool IsFieldFilterOn() const override { return on; }
    int GetFilterField() const override { return field; }
    void SetLastResult(int) override {}
    int GetLastResult() const override { return 0; }
    bool on = false;
    int field = -1;
};

class FakeNorms : public CQrNormSet {
public:
    int32_t GetFlagWord() const override { return flag; }
    int32_t flag = 0;
};

TEST_F(FormulaLawTest, FieldFilterAndOutstandingTest) {
    TestLinearLaw law(f1.get(), f0.get());
    FakeFilter filter;
    // While the filter is off the law matches, even though field -1 is none of its columns.
    EXPECT_EQ(law.MatchesFieldFilter(filter), 1);
    filter.on = true;
    // Columns 0 and 1 are the law's argument and result; column 2 is not part of it.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 0}};
    for (auto [field, expected] : cases) {
        filter.field = field;
        EXPECT_EQ(law.MatchesFieldFilter(filter), expected) << field;
    }

    FakeNorms norms;
    EXPECT_EQ(law.IsOutstanding(norms, nullptr), 1);
    norms.flag = 1;
    EXPECT_EQ(law.IsOutstanding(norms, nullptr), 0);
}

TEST(LawRegistry, CreatesByTypeCodeAndRefusesUnknownCodes) {
    auto y = qrtest::MakeNumber("y", 1);
    auto x = qrtest::MakeNumber("x", 0);
    // The guard puts the previous creator back when the test ends, so the registration does not
    // leak into other tests.
    qrtest::ScopedLawType linear(QrLawLinear, &TestLinearLaw::Create);
    auto law = QrCreateLaw({QrLawLinear, y.get(), x.get()});
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->GetType(), QrLawLinear);
    EXPECT_EQ(QrCreateLaw({85, y.get(), x.get()}), nullptr);
    // The creator refuses a field that is not numeric.
    CQrField text("t", 2, 0, 0, 1, 1);
    // A plain CQrField fails the dynamic_cast in Create, which then returns null, and QrCreateLaw
    // passes that on.
    EXPECT_EQ(QrCreateLaw({QrLawLinear, &text, x.get()}), nullptr);
}

}  // namespace
