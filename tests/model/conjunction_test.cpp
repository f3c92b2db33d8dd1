/*
 * Checks how conjunctions of two to six conditions evaluate, share their parts, compare, print and
 * turn into SQL text. The fixture reads four short text columns into memory stores and lets each
 * field build its conditions. The tests then look those conditions up by value text, combine them
 * by hand and compare the results with the four known records. The parts are reference-counted
 * objects that the fields' condition lists also hold, so several conjunctions can point to the
 * same part.
 */
#include "model/conjunction.h"

#include <gtest/gtest.h>

#include "common/archive.h"
#include "model/condition_date.h"
#include "model/condition_sql.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

// Three categorical fields A, B, C (codes store positions 0..2) over four records, a fourth field D.
class Conjunctions : public ::testing::Test {
protected:
    void SetUp() override {
        int position = 0;
        // Each field gets its own column, 0 for A to 3 for D. This comes before ReadField, which
        // fills the stores that Record(r) later reads.
        for (auto* field : {&a, &b, &c, &d}) field->SetStorePosition(position++);
        context.fields = {&a, &b, &c, &d};
        ReadField(a, context, stores, {"x", "", "x", "y"});
        ReadField(b, context, stores, {"p", "q", "p", "p"});
        ReadField(c, context, stores, {"u", "u", "v", "u"});
        ReadField(d, context, stores, {"k", "k", "k", "k"});
        for (auto* field : {&a, &b, &c, &d}) field->BuildConditions(context);
    }
    CQrConditionPtr Value(CQrQualityHashedField& field, const std::string& text) {
        // The list index of a condition is its value code, so the text must be one that the field
        // has read.
        return field.GetConditions().GetAt(CodeOf(field, text));
    }

    FakeConditionContext context;
    MemoryStores stores{0, 4, 4};
    CQrQualityHashedField a{"A", 0, QrOriginText, 0, 1, 1};
    CQrQualityHashedField b{"B", 1, QrOriginText, 0, 1, 1};
    CQrQualityHashedField c{"C", 2, QrOriginText, 0, 1, 1};
    CQrQualityHashedField d{"D", 3, QrOriginText, 0, 1, 1};
};

TEST_F(Conjunctions, EvaluateReturnsTheFirstResultThatIsNotHolds) {
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p"), cu = Value(c, "u");
    CQrMulti2Condition ab(ax, bp), ba(bp, ax);
    // Record 1: A is empty (missing), B is q (fails).
    EXPECT_EQ(ab.Evaluate(stores.Record(1)), QrConditionMissing);
    // With B in front its failure is met before A's missing value, so the same two parts in
    // another order give another result.
    EXPECT_EQ(ba.Evaluate(stores.Record(1)), QrConditionFails);
    EXPECT_EQ(ab.Evaluate(stores.Record(0)), QrConditionHolds);
    CQrMulti3Condition abc(ab, cu);
    EXPECT_EQ(abc.Evaluate(stores.Record(0)), QrConditionHolds);
    // Record 2 is x, p, v: the first two parts hold and C decides.
    EXPECT_EQ(abc.Evaluate(stores.Record(2)), QrConditionFails);
    EXPECT_EQ(abc.GetCount(), 3);
    int n = 0;
    // A conjunction has no single field or value: it returns the marker -2 and puts its number of
    // parts in n.
    EXPECT_EQ(abc.GetFieldAndValue(n), -2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(abc.GetField(), &a);
    EXPECT_EQ(abc.GetPart(2), cu.get());
    EXPECT_EQ(abc.GetPart(3), nullptr);
    // An index past the end gives null from GetPart, but the last part from GetPartPtr.
    EXPECT_EQ(abc.GetPartPtr(9).get(), cu.get());
}

TEST_F(Conjunctions, ExtendSharesThePartsAndReleasesThemOnce) {
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p"), cu = Value(c, "u");
    // Counts are compared with this starting value because the field's list and ax already hold
    // references.
    const int32_t before = ax.UseCount();
    CQrConditionPtr ab(new CQrMulti2Condition(ax, bp));
    EXPECT_EQ(ax.UseCount(), before + 1);
    {
        // Extend returns a new object that the caller must own. It takes its own reference to each
        // part, hence before + 2 while ab is still alive.
        CQrConditionPtr abc(static_cast<CQrMultiCondition&>(*ab).Extend(cu));
        ASSERT_TRUE(abc);
        EXPECT_EQ(abc->GetCount(), 3);
        EXPECT_EQ(abc->GetPart(0), ax.get());
        EXPECT_EQ(abc->GetPart(2), cu.get());
        EXPECT_EQ(ax.UseCount(), before + 2);
    }
    EXPECT_EQ(ax.UseCount(), before + 1);
    ab.Release();
    EXPECT_EQ(ax.UseCount(), before);
    // Six parts extend no further.
    CQrConditionPtr six = QrConjunctionFromParts({ax, bp, cu, Value(d, "k"), Value(a, "y"), Value(b, "q")});
    // A and B each occur twice here with different values, so building from parts does not demand
    // distinct fields.
    ASSERT_TRUE(six);
    EXPECT_EQ(six->GetCount(), 6);
    EXPECT_EQ(static_cast<CQrMultiCondition&>(*six).Extend(cu), nullptr);
    EXPECT_EQ(static_cast<CQrMultiCondition&>(*six).CompareSubset(static_cast<CQrMultiCondition&>(*six), 1),
              -1);
}

TEST_F(Conjunctions, HitRecordsGoToEveryPart) {
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p");
    CQrMulti2Condition ab(ax, bp);
    // The conjunction keeps no record list of its own; the number is passed on to its parts.
    ab.AddHitRecord(7);
    EXPECT_EQ(ab.GetHitRecords(), nullptr);
    ASSERT_NE(ax->GetHitRecords(), nullptr);
    EXPECT_EQ(ax->GetHitRecords()->back(), 7u);
    EXPECT_EQ(bp->GetHitRecords()->back(), 7u);
}

TEST_F(Conjunctions, TextIsOneLinePerPartJoinedByAnd) {
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p"), cu = Value(c, "u");
    CQrMulti2Condition ab(ax, bp);
    CQrMulti3Condition abc(ab, cu);
    EXPECT_EQ(PlainText([&](CQrPrintInfo& t) { abc.WriteText(t); }),
              "A is x\r\n\t and B is p\r\n\t and C is u");
    std::string text;
    EXPECT_EQ(abc.GetValueText(text), -1);
}

TEST_F(Conjunctions, InclusionBetweenConjunctions) {
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p"), cu = Value(c, "u"), dk = Value(d, "k");
    CQrMulti2Condition ab(ax, bp), ad(ax, dk);
    CQrMulti3Condition abc(ab, cu);
    // The result is 1 when the argument has the same parts and more: a record that satisfies A, B
    // and C also satisfies A and B. Swapping the sides gives -1, and 0 means neither contains the
    // other.
    EXPECT_EQ(ab.Includes(abc), 1);
    EXPECT_EQ(abc.Includes(ab), -1);
    EXPECT_EQ(ab.Includes(ad), 0);
    EXPECT_EQ(ab.Compare(abc), 1);
    EXPECT_EQ(abc.Compare(ab), -1);
    // A single condition that is a part includes the conjunction.
    EXPECT_EQ(ab.CompareInclusion(*ax), -1);
    EXPECT_EQ(ax->CompareInclusion(ab), 1);
    EXPECT_EQ(ab.CompareInclusion(*cu), 0);
    // Equal parts, and order against single conditions.
    CQrMulti2Condition ab2(ax, bp);
    EXPECT_EQ(ab.CompareTo(ab2), 0);
    EXPECT_EQ(ab.CompareTo(ad), 1);
    EXPECT_EQ(ab.CompareTo(abc), 1);
    EXPECT_EQ(ab.CompareTo(*ax), 1);
    // Just the inequality is checked here, not the sign.
    EXPECT_NE(ax->CompareTo(ab), 0);
    CQrYesCondition yes;
    EXPECT_EQ(ab.CompareTo(yes), 1);
    // Joining: (A, B) and (B, C) share B; CanJoin of three parts checks the shared middle.
    CQrMulti2Condition bc(bp, cu);
    CQrMulti3Condition abc2(ab, cu);
    CQrMulti2Condition cd(cu, dk);
    CQrMulti3Condition bcd(bc, dk);
    EXPECT_EQ(ab.CanJoin(bc), 1);
    EXPECT_EQ(abc.CanJoin(bcd), 1);
    CQrMulti2Condition bd(bp, dk);
    CQrMulti3Condition bdc(bd, cu);
    // The last two parts of the left side, (B, C), must match the first two of the right in order.
    // Here those are (B, D), so the join is refused although C follows later.
    EXPECT_EQ(abc.CanJoin(bdc), 0);
}

TEST_F(Conjunctions, SqlTextLeavesOutDateParts) {
    FakeConditionContext dateContext;
    MemoryStores dateStores{1, 1, 3};
    CQrDateField when{"When", 0, 0, 1, 1, 1};
    CQrQuantityField amount{"Amount", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    when.SetStorePosition(0);
    // Both fields can use position 0 because interval codes and value codes lie in separate
    // stores, with one column each here.
    amount.SetStorePosition(0);
    dateContext.fields = {&when, &amount};
    ReadField(when, dateContext, dateStores, {"24121999", "01122000", "01012000"});
    ReadField(amount, dateContext, dateStores, {"5", "5", "5"});
    when.BuildConditions(dateContext);
    amount.BuildConditions(dateContext);
    CQrConditionPtr month(QrNewDateCondition(qrcond::DateMonth, &when, -1, 0));
    CQrConditionPtr year(QrNewDateCondition(qrcond::DateYear, &when, -1, 0));
    CQrConditionPtr interval = amount.GetConditions().GetAt(0);
    CQrMulti2Condition mixed(month, interval), dates(month, year);
    std::unique_ptr<CQrSqlCondition> sql(mixed.CreateSqlCondition(nullptr, 0));
    ASSERT_TRUE(sql);
    // The size counts elements of the SQL expression, not parts of the conjunction: just one part
    // is left in the text.
    EXPECT_EQ(sql->GetSize(), 5);
    EXPECT_EQ(sql->GetText(dateContext), " ( ([Amount] = 5.000000) ) ");
    // With date parts alone nothing remains to write, so the result is null rather than empty
    // brackets, and callers must test for it.
    EXPECT_EQ(dates.CreateSqlCondition(nullptr, 0), nullptr);
    // Two parts that both give operands are joined by " And ".
    const CQrConditionPtr ax = Value(a, "x"), bp = Value(b, "p");
    CQrMulti2Condition ab(ax, bp);
    std::unique_ptr<CQrSqlCondition> both(ab.CreateSqlCondition(nullptr, 0));
    EXPECT_EQ(both->GetText(context), " ( ([A] = \"x\")  And  ([B] = \"p\") ) ");
}

}  // namespace
