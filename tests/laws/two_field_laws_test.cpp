// The two-field formula laws: rounding, the record test with its counting and listing passes, the
// accuracy level, predictions and value ranges, sameness, simplification, the rule texts and the document
// piece.
#include "laws/two_field_laws.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "model/field_hashed.h"
#include "tests/laws/two_field_test_support.h"

namespace {

using qrtest::FormulaTable;
constexpr double kMissing = FormulaTable::kMissing;

TEST(RoundCoefficient, SnapsNearIntegersThenRoundsToDigits) {
    const struct {
        double value;
        int digits;
        double expected;
    } cases[] = {
        {2.97, 2, 3},
        {2.94, 2, 2.94},
        {-1.04, -1, -1},
        {0.12345, 4, 0.1235},
        {3.049, 0, 3},
        {3.051, 0, 3.051},
        {-2.96, 0, -3},
        {4.97, -1, 5},
        {1.23456, 2, 1.23},
        {-0.05, -1, 0},
        {1234.5678, 12, 1234.5678},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QrRoundCoefficient(c.value, c.digits), c.expected) << c.value << " " << c.digits;
}

// A coefficient the search rounded reads back from a document unchanged, also one 0.05 from an integer,
// which rounding again would move onto it; an unrounded one is rounded as the search rounds.
TEST(TwoFieldLaws, LoadedCoefficientsKeepTheSearchsRounding) {
    for (const double raw : {-0.0504, 0.0504, 1.0504, -2.9504, 0.2, 17.1, -0.05, 2.97, 0.0004}) {
        const double searched = QrRoundCoefficient(raw, 3);
        EXPECT_EQ(QrRoundLoadedCoefficient(searched, 3), searched) << raw;
    }
    EXPECT_DOUBLE_EQ(QrRoundLoadedCoefficient(-0.05, 3), -0.05);
    EXPECT_DOUBLE_EQ(QrRoundLoadedCoefficient(1.05, 3), 1.05);
    EXPECT_DOUBLE_EQ(QrRoundLoadedCoefficient(0.12345, 3), 0.123);
    EXPECT_DOUBLE_EQ(QrRoundLoadedCoefficient(2.97, -1), 3);
}

// y (position 0) from x (position 1): a linear law whose slope 0 makes the prediction its intercept.
class RecordTestTest : public ::testing::Test {
protected:
    FormulaTable table{{"y", "x"}};
    QrFormulaVerdict Judge(double a, double p, double x = 1) {
        CQrLinearLaw law(table[1], table[0], 0, p);
        return QrTestFormulaRecord(law, table.Record({a, x}));
    }
};

TEST_F(RecordTestTest, JudgesFitsMinorAndReportedDeviations) {
    using V = QrFormulaVerdict;
    const struct {
        double a, p, tolerance, minDeviation;
        V expected;
    } cases[] = {
        {100, 96, 0.05, 1.0, V::Fits},      // relative deviation 0.04
        {100, 94, 0.05, 1.0, V::Reported},  // 0.06, and 6 is not below the minimum deviation
        {100, 94, 0.1, 1.0, V::Fits},       // a wider tolerance
        {10, 9.4, 0.05, 1.0, V::Minor},     // 0.06 relative, but 0.6 below the minimum deviation
        {10, 9.4, 0.05, 0.5, V::Reported},
        {0, 0.0005, 0.05, 1.0, V::Fits},  // a zero result fits a
                                          // prediction up to 0.001
        {0, 0.5, 0.05, 1.0, V::Minor},
        {0, 5, 0.05, 1.0, V::Reported},
        {-50, -52, 0.05, 1.0, V::Fits},
        {1e-8, 0.0009, 0.05, 1.0, V::Fits},  // within 1e-7 of 0 counts as 0
    };
    for (const auto& c : cases) {
        table.context.formulaTolerance = c.tolerance;
        table.context.minFormulaDeviation = c.minDeviation;
        EXPECT_EQ(Judge(c.a, c.p), c.expected) << c.a << " vs " << c.p;
    }
}

TEST_F(RecordTestTest, MissingValuesAreNotCounted) {
    CQrLinearLaw law(table[1], table[0], 1, 0);
    // A missing result: no case.
    EXPECT_EQ(QrTestFormulaRecord(law, table.Record({kMissing, 3})), QrFormulaVerdict::NotCounted);
    // A missing argument: no prediction.
    EXPECT_EQ(QrTestFormulaRecord(law, table.Record({3, kMissing})), QrFormulaVerdict::NotCounted);
    EXPECT_EQ(law.caseCount, 0u);
    // Fields that read empty values as 0 take part with 0.
    table[0]->SetEmptyAsValue(1);
    table[1]->SetEmptyAsValue(1);
    EXPECT_EQ(QrTestFormulaRecord(law, table.Record({kMissing, kMissing})), QrFormulaVerdict::Fits);
    EXPECT_EQ(law.caseCount, 1u);
    // An invalid law tests nothing.
    law.valid = 0;
    EXPECT_EQ(QrTestFormulaRecord(law, table.Record({3, 3})), QrFormulaVerdict::NotCounted);
}

TEST_F(RecordTestTest, ConditionRestrictsTheRecords) {
    FormulaTable t{{"y", "x", "g"}};
    CQrLinearLaw law(t[1], t[0], 2, 0);
    law.SetCondition(2, 7);
    auto inside = t.Record({4, 2, 1});
    t.SetInterval(inside, 2, 7);
    EXPECT_EQ(QrTestFormulaRecord(law, inside), QrFormulaVerdict::Fits);
    auto outside = t.Record({4, 2, 1});
    t.SetInterval(outside, 2, 6);
    t.SetValueCode(outside, 2, 7);
    EXPECT_EQ(QrTestFormulaRecord(law, outside), QrFormulaVerdict::NotCounted);
    EXPECT_EQ(law.caseCount, 1u);

    // A categorical condition field is read from the value codes.
    CQrQualityHashedField g("g", 2, QrOriginText, 0, 1, 1);
    g.SetStorePosition(2);
    t.context.fields[2] = &g;
    auto byCode = t.Record({4, 2, 1});
    t.SetValueCode(byCode, 2, 7);
    EXPECT_EQ(QrTestFormulaRecord(law, byCode), QrFormulaVerdict::Fits);
    t.SetInterval(byCode, 2, 7);
    t.SetValueCode(byCode, 2, 6);
    EXPECT_EQ(QrTestFormulaRecord(law, byCode), QrFormulaVerdict::NotCounted);
    // A condition field the context does not list counts no record.
    law.SetCondition(9, 7);
    EXPECT_EQ(QrTestFormulaRecord(law, t.Record({4, 2, 1})), QrFormulaVerdict::NotCounted);
}

// A law applies to a record exactly when its record test counts the record: the condition holds and the
// values the formula reads are there. The deviation pass relies on this to let only applying laws vouch
// for a record.
TEST(FormulaApplicabilityTest, AppliesExactlyWhereTheRecordTestCounts) {
    FormulaTable t{{"y", "x", "g"}};
    const std::vector<std::function<std::unique_ptr<CQrQuantityLaw>()>> makers{
        [&] { return std::make_unique<CQrConstantLaw>(t[0], 4); },
        [&] { return std::make_unique<CQrLinearLaw>(t[1], t[0], 2, 0); },
        [&] { return std::make_unique<CQrParabolaLaw>(t[1], t[0], 1, 0, 0.5); },
        [&] { return std::make_unique<CQrHyperbLaw>(t[0], t[1], 8); },
    };
    struct Case {
        double y, x;
        uint16_t g;        // the condition field's interval code
        bool conditional;  // the law holds only where g is 7
        bool constant;     // answer for the constant law (it reads y only)
        bool others;       // answer for the laws that read x too
    } cases[] = {
        {4, 2, 7, false, true, true},
        {4, 2, 6, false, true, true},   // no condition: g does not matter
        {4, 2, 7, true, true, true},    // the condition holds
        {4, 2, 6, true, false, false},  // it does not
        {kMissing, 2, 7, false, false, false},
        {4, kMissing, 7, false, true, false},
        {4, kMissing, 6, true, false, false},
        {4, 0, 7, false, true, true},  // a hyperbola at x = 0 still judges the record
    };
    for (size_t k = 0; k < makers.size(); ++k)
        for (const Case& c : cases) {
            auto law = makers[k]();
            if (c.conditional) law->SetCondition(2, 7);
            auto record = t.Record({c.y, c.x, 1});
            t.SetInterval(record, 2, c.g);
            const bool applies = QrFormulaLawApplies(*law, record);
            EXPECT_EQ(applies, k == 0 ? c.constant : c.others)
                << k << ": " << c.y << " " << c.x << " " << c.g;
            EXPECT_EQ(applies, QrTestFormulaRecord(*law, record) != QrFormulaVerdict::NotCounted) << k;
        }
    // An invalid law applies nowhere.
    CQrLinearLaw invalid(t[1], t[0], 2, 0);
    invalid.valid = 0;
    EXPECT_FALSE(QrFormulaLawApplies(invalid, t.Record({4, 2, 1})));
}

// A constant law's deviation inside the interval that holds nearly all records is minor.
TEST(ConstantLawTest, DeviationInsideTheDominantIntervalIsMinor) {
    FormulaTable t{{"v"}};
    t.context.records = 100;
    t[0]->SetIntervals(std::make_unique<CQuantityIntervals>(50, 50));
    for (int i = 0; i < 100; ++i) t[0]->GetIntervals()->GetIndexOfValue(i < 90 ? 10.0 : 90.0);
    // The prediction's interval holds 90 of the 100 records (fewer than 30 outside it): reported.
    CQrConstantLaw law(t[0], 10);
    EXPECT_EQ(QrTestFormulaRecord(law, t.Record({90})), QrFormulaVerdict::Reported);
    // It holds only 10: minor.
    CQrConstantLaw other(t[0], 90);
    EXPECT_EQ(QrTestFormulaRecord(other, t.Record({10})), QrFormulaVerdict::Minor);
}

TEST(FormulaPassTest, CountingPassEndAndListingPass) {
    FormulaTable t{{"y", "x"}};
    CQrLinearLaw law(t[1], t[0], 2, 1);
    // 40 records: record 7 deviates by 20 (reported), record 11 by 0.7 (minor).
    auto pass = [&] {
        for (uint32_t i = 0; i < 40; ++i) {
            const double x = i == 11 ? 0.1 : i + 1;
            const double y = i == 7 ? 2 * x + 21 : i == 11 ? 0.5 : 2 * x + 1;
            law.TestRecord(t.Record({y, x}, i));
        }
    };
    t.allowance = 2;
    pass();
    EXPECT_EQ(law.caseCount, 40u);
    EXPECT_EQ(law.exceptions.exceptionCount, 1u);
    EXPECT_EQ(law.exceptions.minorCount, 1u);
    EXPECT_EQ(law.EndPass(2), 1);
    EXPECT_DOUBLE_EQ(law.accLevel, 0.95);
    EXPECT_EQ(law.caseCount, 38u);
    EXPECT_EQ(law.valid, 1);

    law.ClearExceptions();
    t.listing = 1;
    pass();
    EXPECT_EQ(law.exceptions.serials, std::vector<uint32_t>{8});
    EXPECT_EQ(law.caseCount, 38u);  // a listing pass counts no cases

    // Phase 1 resets the counts.
    EXPECT_EQ(law.EndPass(1), 1);
    EXPECT_EQ(law.caseCount, 0u);
    EXPECT_EQ(law.accLevel, 0);
}

// After its counting pass a law is compared with one value of its result field: it says nothing when that
// value fits at least as many of its records, or when one value would fit every record the law fitted.
TEST(FormulaPassTest, LawNoBetterThanOneValueOfItsResult) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    using Records = std::vector<std::pair<double, double>>;  // (y, x)
    const struct {
        const char* what;
        double slope, intercept;  // the law y = slope * x + intercept
        double reference;         // NaN: none (the law has a condition)
        bool expected;
        Records records;
    } cases[] = {
        {"within 5 % of 104", 0.5, 100, none, true, {{100.5, 1}, {101, 2}, {104, 8}, {106, 12}, {108, 16}}},
        {"a real line", 2, 3, 45, false, {{5, 1}, {13, 5}, {23, 10}, {43, 20}, {103, 50}}},
        // 45 fits 43, 44 and 46; the law fits the records of x = 5, 10 and 20.
        {"reference fits as many", 2, 3, 45, true, {{13, 5}, {23, 10}, {43, 20}, {44, 1}, {46, 1}}},
        {"reference fits fewer", 2, 3, 45, false, {{5, 1}, {13, 5}, {23, 10}, {43, 20}, {44, 1}, {46, 1}}},
        {"negative results within one band", -0.5, -100, none, true, {{-100.5, 1}, {-104, 8}, {-108, 16}}},
        {"results of both signs", 10, -50, none, false, {{-40, 1}, {-10, 4}, {50, 10}}},
        {"zero results only", 0, 0, none, true, {{0, 1}, {0, 2}, {0, 3}}},
        {"just too wide for one value", 1, 0, none, false, {{100, 100}, {110.6, 110.6}}},
        {"just narrow enough for one value", 1, 0, none, true, {{100, 100}, {110.4, 110.4}}},
    };
    for (const auto& c : cases) {
        FormulaTable t{{"y", "x", "g"}};
        CQrLinearLaw law(t[1], t[0], c.slope, c.intercept);
        law.SetCondition(2, 0);
        law.constantComparison.reference = c.reference;
        for (uint32_t i = 0; i < c.records.size(); ++i)
            law.TestRecord(t.Record({c.records[i].first, c.records[i].second, 0}, i));
        ASSERT_EQ(law.EndPass(2), 1);
        EXPECT_EQ(QrPredictsNoBetterThanConstant(law), c.expected) << c.what;
        // Phase 1 forgets the comparison with the counts, but keeps the reference.
        law.EndPass(1);
        EXPECT_EQ(law.constantComparison.referenceFits, 0u) << c.what;
        EXPECT_EQ(std::isnan(law.constantComparison.reference), std::isnan(c.reference)) << c.what;
    }
    // A constant law is the constant itself.
    FormulaTable t{{"y"}};
    CQrConstantLaw constant(t[0], 100);
    for (uint32_t i = 0; i < 3; ++i) constant.TestRecord(t.Record({100}, i));
    constant.EndPass(2);
    EXPECT_FALSE(QrPredictsNoBetterThanConstant(constant));
}

TEST(FormulaPassTest, ListingPassStoresNoMoreThanTheCountingPassFound) {
    FormulaTable t{{"y", "x"}};
    CQrLinearLaw law(t[1], t[0], 1, 0);
    law.exceptions.exceptionCount = 1;
    law.ClearExceptions();
    t.listing = 1;
    law.TestRecord(t.Record({50, 1}, 3));
    law.TestRecord(t.Record({60, 1}, 4));
    EXPECT_EQ(law.exceptions.serials, std::vector<uint32_t>{4});
    EXPECT_EQ(law.exceptions.exceptionCount, 1u);
}

TEST(FormulaPassTest, LawPastTheDeviationLimitOrWithOneCaseIsDropped) {
    FormulaTable t{{"y", "x"}};
    CQrLinearLaw law(t[1], t[0], 1, 0);
    t.allowance = 1;
    law.TestRecord(t.Record({50, 1}, 0));
    EXPECT_EQ(law.valid, 1);
    law.TestRecord(t.Record({0.5, 0.1}, 1));  // minor: 0.4 below the minimum deviation
    EXPECT_EQ(law.valid, 0);

    CQrLinearLaw single(t[1], t[0], 1, 0);
    single.TestRecord(t.Record({3, 3}));
    single.EndPass(2);
    EXPECT_EQ(single.valid, 0);
    EXPECT_EQ(single.accLevel, 0);
}

TEST(TwoFieldPredictionTest, PredictionsAndValueRanges) {
    FormulaTable t{{"y", "x"}};
    double p = 0;
    CQrParabolaLaw parabola(t[1], t[0], 3, 1, 2);
    ASSERT_EQ(parabola.PredictValue(t.Record({0, 2}), p), 1);
    EXPECT_DOUBLE_EQ(p, 2 * 4 + 3 * 2 + 1);
    EXPECT_DOUBLE_EQ(parabola.EvaluateAt(-1), 2 - 3 + 1);

    CQrHyperbLaw hyperbola(t[0], t[1], 12);
    ASSERT_EQ(hyperbola.PredictValue(t.Record({3, 4}), p), 1);
    EXPECT_DOUBLE_EQ(p, 3);
    ASSERT_EQ(hyperbola.PredictValue(t.Record({-1, 6}), p), 1);
    // Entry 0 is the argument field, entry 1 the result field.
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(0).largest, 6);
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(0).smallest, 4);
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(0).sum, 10);
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(1).smallest, -1);
    // At x = 0 the largest double, and the ranges stay as they were.
    ASSERT_EQ(hyperbola.PredictValue(t.Record({100, 0}), p), 1);
    EXPECT_EQ(p, DBL_MAX);
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(1).largest, 3);
    EXPECT_DOUBLE_EQ(hyperbola.GetRange(0).sum, 10);
    // A missing 0 predicts nothing.
    EXPECT_EQ(hyperbola.PredictValue(t.Record({1, kMissing}), p), 0);

    EXPECT_EQ(CQrHyperbLaw(t[0], t[1], -3).EvaluateAt(0), -DBL_MAX);
    EXPECT_EQ(CQrHyperbLaw(t[0], t[1], 0).EvaluateAt(0), DBL_MAX);

    // A fresh range is empty: largest at the lowest double, smallest at the largest.
    CQrLinearLaw linear(t[1], t[0], 1, 0);
    EXPECT_EQ(linear.GetRange(0).largest, std::numeric_limits<double>::lowest());
    EXPECT_EQ(linear.GetRange(0).smallest, std::numeric_limits<double>::max());
    // Only fields whose value is not missing enter the ranges.
    ASSERT_EQ(linear.PredictValue(t.Record({kMissing, 5}), p), 1);
    EXPECT_EQ(linear.GetRange(0).sum, 0);
    EXPECT_EQ(linear.GetRange(1).sum, 5);
}

TEST(TwoFieldConstructionTest, FieldsOfDifferentSubtypeMakeAnInvalidLaw) {
    FormulaTable t{{"y", "x"}};
    t[1]->SetSubtype(3);
    EXPECT_EQ(CQrLinearLaw(t[1], t[0], 1, 0).valid, 0);
    EXPECT_EQ(CQrHyperbLaw(t[0], t[1], 1).valid, 0);
    t[1]->SetSubtype(1);
    EXPECT_EQ(CQrLinearLaw(t[1], t[0], 1, 0).valid, 1);
    EXPECT_DOUBLE_EQ(CQrConstantLaw(t[0], 6.96).constantValue, 7);
}

TEST(TwoFieldSamenessTest, SameLawAndSameFormula) {
    FormulaTable t{{"a", "b", "c"}};
    CQrLinearLaw ab(t[0], t[1], 2, 1);  // b from a
    CQrLinearLaw ba(t[1], t[0], 0.5, -0.5);
    CQrParabolaLaw parabola(t[0], t[1], 2, 1, 0);
    CQrHyperbLaw hyperbola(t[1], t[0], 2);
    CQrHyperbLaw crossed(t[0], t[1], 2);
    CQrLinearLaw ac(t[0], t[2], 2, 1);

    EXPECT_EQ(ab.IsSameLaw(ba), 1);  // crosswise
    EXPECT_EQ(ab.IsSameLaw(ac), 0);
    EXPECT_EQ(ab.IsSameLaw(parabola), 0);
    EXPECT_EQ(hyperbola.IsSameLaw(crossed), 1);
    EXPECT_EQ(hyperbola.IsSameLaw(ab), 0);

    // Conditions count only where both laws have one.
    CQrLinearLaw conditional(t[0], t[1], 2, 1);
    conditional.SetCondition(2, 4);
    EXPECT_EQ(ab.IsSameLaw(conditional), 1);
    CQrLinearLaw otherCondition(t[0], t[1], 2, 1);
    otherCondition.SetCondition(2, 5);
    EXPECT_EQ(conditional.IsSameLaw(otherCondition), 0);

    EXPECT_EQ(ab.IsSameFormula(CQrLinearLaw(t[0], t[1], 2 + 5e-8, 1)), 1);
    EXPECT_EQ(ab.IsSameFormula(CQrLinearLaw(t[0], t[1], 2.001, 1)), 0);
    EXPECT_EQ(ab.IsSameFormula(ba), 0);  // formulas compare the fields straight
    EXPECT_EQ(parabola.IsSameFormula(CQrParabolaLaw(t[0], t[1], 2, 1, 0)), 1);
    EXPECT_EQ(parabola.IsSameFormula(ab), 0);
    EXPECT_EQ(hyperbola.IsSameFormula(crossed), 1);
    EXPECT_EQ(CQrConstantLaw(t[0], 5).IsSameFormula(CQrConstantLaw(t[0], 5)), 1);
    EXPECT_EQ(CQrConstantLaw(t[0], 5).IsSameFormula(CQrConstantLaw(t[1], 5)), 0);

    // Ordering: type first (hyperbola 33 before linear 35), then the columns, then the accuracy level.
    EXPECT_LT(hyperbola.CompareTo(ab), 0);
    EXPECT_GT(ab.CompareTo(hyperbola), 0);
    CQrLinearLaw better(t[0], t[1], 2, 1);
    better.accLevel = 0.5;
    EXPECT_LT(ab.CompareTo(better), 0);
}

TEST(TwoFieldSimplifyTest, SimplifyAndReduceToConstant) {
    FormulaTable t{{"y", "x"}};
    auto constant = CQrLinearLaw(t[1], t[0], 0, 4.97).Simplify();
    ASSERT_TRUE(constant);
    ASSERT_EQ(constant->GetType(), QrLawConstant);
    EXPECT_EQ(static_cast<CQrConstantLaw&>(*constant).constantValue, 5);
    EXPECT_EQ(static_cast<CQrConstantLaw&>(*constant).resultField, t[0]);
    EXPECT_FALSE(CQrLinearLaw(t[1], t[0], 0.001, 4).Simplify());

    auto linear = CQrParabolaLaw(t[1], t[0], 3.3, 1.2, 0).Simplify();
    ASSERT_TRUE(linear);
    ASSERT_EQ(linear->GetType(), QrLawLinear);
    const auto& l = static_cast<CQrLinearLaw&>(*linear);
    EXPECT_EQ(l.slope, 3.3);
    EXPECT_EQ(l.intercept, 1.2);
    EXPECT_EQ(l.resultField, t[0]);
    EXPECT_EQ(l.argumentField, t[1]);
    EXPECT_FALSE(CQrParabolaLaw(t[1], t[0], 1, 1, 0.5).Simplify());
    EXPECT_FALSE(CQrHyperbLaw(t[0], t[1], 2).Simplify());
    EXPECT_FALSE(CQrConstantLaw(t[0], 2).Simplify());

    // Hyperbolas: ranges of the law's records, y = factor / x.
    auto feed = [&](CQrHyperbLaw& law, const std::vector<std::pair<double, double>>& rows) {
        double p = 0;
        for (const auto& [y, x] : rows) law.PredictValue(t.Record({y, x}), p);
        law.caseCount = static_cast<uint32_t>(rows.size());
    };
    CQrHyperbLaw flat(t[0], t[1], 14);
    feed(flat, {{7.02, 2}, {7.02, 3}});
    auto reduced = flat.ReduceToConstant();
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->GetType(), QrLawConstant);
    EXPECT_EQ(static_cast<CQrConstantLaw&>(*reduced).constantValue, 7);
    EXPECT_EQ(reduced->resultField, t[0]);

    // A result field of 0/1 values, mean 0.95: the law is dropped.
    CQrHyperbLaw flag(t[0], t[1], 1);
    std::vector<std::pair<double, double>> rows(20, {1, 2});
    rows[0] = {0, 3};
    feed(flag, rows);
    EXPECT_FALSE(flag.ReduceToConstant());
    EXPECT_EQ(flag.valid, 0);

    // An argument field that took one value.
    CQrHyperbLaw constantArgument(t[0], t[1], 1);
    feed(constantArgument, {{2, 4}, {3, 4}});
    reduced = constantArgument.ReduceToConstant();
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->resultField, t[1]);
    EXPECT_EQ(static_cast<CQrConstantLaw&>(*reduced).constantValue, 4);

    CQrHyperbLaw spread(t[0], t[1], 12);
    feed(spread, {{6, 2}, {4, 3}, {3, 4}});
    EXPECT_FALSE(spread.ReduceToConstant());
    EXPECT_EQ(spread.valid, 1);
}

// The formula line of a law: the text between the rule heading's tab and the following line end.
std::string FormulaLine(CQrLaw& law, CQrPrintContext& context) {
    const std::string text = qrtest::RuleText(law, context);
    const size_t start = text.find('\t') + 1;
    return text.substr(start, text.find("\r\n", start) - start);
}

TEST(TwoFieldTextTest, FormulaLines) {
    FormulaTable t{{"y", "x"}};
    qrtest::NumberFormatGuard digits(2);
    const struct {
        std::unique_ptr<CQrLaw> law;
        const char* line;
    } cases[] = {
        {std::make_unique<CQrLinearLaw>(t[1], t[0], -1, -2.5), "A = -B - 2.50"},
        {std::make_unique<CQrLinearLaw>(t[1], t[0], 2, 3), "A = 2.00 * B + 3.00"},
        {std::make_unique<CQrLinearLaw>(t[1], t[0], 1, 0.004), "A = B"},
        {std::make_unique<CQrLinearLaw>(t[1], t[0], 1, 0.02), "A = B + 0.02"},
        {std::make_unique<CQrParabolaLaw>(t[1], t[0], 1, 0, 3), "A = 3.00 * B\u00B2  + B"},
        {std::make_unique<CQrParabolaLaw>(t[1], t[0], 3, 1, 2), "A = 2.00 * B\u00B2  + 3.00 * B + 1.00"},
        {std::make_unique<CQrParabolaLaw>(t[1], t[0], -1, 0, -1), "A = -B\u00B2  - B"},
        {std::make_unique<CQrParabolaLaw>(t[1], t[0], 0, -4, 1), "A = B\u00B2  - 4.00"},
        {std::make_unique<CQrHyperbLaw>(t[0], t[1], 12), "A = 12.00 / B"},
        {std::make_unique<CQrConstantLaw>(t[0], 1234.5), "A = 1,234.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormulaLine(*c.law, t), c.line);

    qrtest::NumberFormatGuard four(4);
    CQrLinearLaw tiny(t[1], t[0], 1, 0.00004);
    EXPECT_EQ(FormulaLine(tiny, t), "A = B");
}

TEST(TwoFieldTextTest, WholeRuleText) {
    FormulaTable t{{"y", "x"}};
    qrtest::NumberFormatGuard digits(2);
    CQrLinearLaw law(t[1], t[0], 2, 3);
    law.accLevel = 1;
    law.caseCount = 60;
    EXPECT_EQ(qrtest::RuleText(law, t),
              "\r\n1)\tA = 2.00 * B + 3.00\r\n\twhere:\tA = y\r\n\t\tB = x\r\n\tAccuracy level : 1.00\r\n\r\n"
              "\tThe rule exists in 60 records.\r\n");
    EXPECT_EQ(law.PrintRule(*std::make_unique<CQrPrintToString>(&t)), "LinearLaw");

    law.accLevel = 0.998;
    law.exceptions.serials = {3, 17};
    law.exceptions.exceptionCount = 2;
    const std::string text = qrtest::RuleText(law, t, true);
    EXPECT_NE(text.find("Accuracy level : almost 1\r\n"), std::string::npos) << text;
    const std::string end = "records.\r\n\tDeviations (records' serial numbers): \r\n\t3, 17\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);

    // A constant law has one field and one glossary line.
    CQrConstantLaw constant(t[0], 7);
    constant.accLevel = 1;
    constant.caseCount = 5;
    EXPECT_EQ(qrtest::RuleText(constant, t),
              "\r\n1)\tA = 7.00\r\n\twhere:\tA = y\r\n\tAccuracy level : 1.00\r\n\r\n\tThe rule exists in 5 "
              "records.\r\n");
}

// Each kind through the document piece: current form, and the version-18 form without the 32-bit words and
// the value ranges.
TEST(TwoFieldPieceTest, EachKindRoundTrips) {
    FormulaTable t{{"y", "x"}};
    std::vector<std::unique_ptr<CQrQuantityLaw>> laws;
    laws.push_back(std::make_unique<CQrConstantLaw>(t[0], 7.5));
    laws.push_back(std::make_unique<CQrLinearLaw>(t[1], t[0], 2, 3));
    laws.push_back(std::make_unique<CQrParabolaLaw>(t[1], t[0], 2, 3, 0.25));
    laws.push_back(std::make_unique<CQrHyperbLaw>(t[0], t[1], -12));
    static_cast<CQrParabolaLaw&>(*laws[2]).formKind = 0;
    for (auto& law : laws) {
        law->accLevel = 0.975;
        law->caseCount = 40;
        law->SetCondition(1, 3);
        law->exceptions.serials = {18};
        law->exceptions.exceptionCount = 1;
        law->exceptions.minorCount = 2;
        double p = 0;
        law->PredictValue(t.Record({6, 2}), p);

        const std::vector<uint8_t> bytes = qrtest::WritePiece(*law);
        auto read = qrtest::ReadPiece(bytes, t.Lookup());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetType(), law->GetType());
        EXPECT_EQ(read->resultField, law->resultField);
        EXPECT_EQ(read->argumentField, law->argumentField);
        EXPECT_EQ(read->accLevel, 0.975);
        EXPECT_EQ(read->conditionField, 1);
        EXPECT_EQ(read->conditionValue, 3);
        EXPECT_EQ(read->formKind, law->formKind);
        EXPECT_EQ(read->exceptions.serials, std::vector<uint32_t>{18});
        EXPECT_EQ(read->exceptions.minorCount, 2u);
        EXPECT_EQ(qrtest::WritePiece(*read), bytes) << read->GetType();
        EXPECT_EQ(static_cast<CQrTwoFieldLaw&>(*read).GetRange(0).sum,
                  static_cast<CQrTwoFieldLaw&>(*law).GetRange(0).sum);

        // Version 18: drop the 32-bit words (8 bytes, 12 for a parabola) and the value-range table.
        const size_t formula = bytes.size() - 4 - 4 - 4 - (2 + law->GetValueRanges()->GetCount() * 28u);
        const size_t words = law->GetType() == QrLawParabola ? 12 : 8;
        std::vector<uint8_t> old(bytes.begin(), bytes.begin() + static_cast<long>(formula - words));
        old.insert(old.end(), bytes.begin() + static_cast<long>(formula),
                   bytes.begin() + static_cast<long>(formula + 12));
        auto older = qrtest::ReadPiece(old, t.Lookup(), 18);
        ASSERT_TRUE(older);
        EXPECT_EQ(older->conditionField, -1);
        EXPECT_EQ(older->formKind, 1);
        EXPECT_EQ(older->exceptions.serials, std::vector<uint32_t>{18});
        EXPECT_EQ(static_cast<CQrTwoFieldLaw&>(*older).GetRange(0).sum, 0);
    }
}

}  // namespace
