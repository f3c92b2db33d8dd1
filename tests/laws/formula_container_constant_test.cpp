// The formula container's own decisions: constant laws and field marks, mostly-zero fields, the sample
// verification of a candidate, the sample-fit test of the curve fits, duplicates of fitted laws, the empty
// search of a run without numbers to relate, and a cancel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/progress.h"
#include "laws/formula_container.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "tests/laws/formula_run_support.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::FieldIndex;

// A context read from CSV text (the columns named in the first line).
std::unique_ptr<CQr2InputResult> ReadCsv(const std::string& text) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "t.csv").string();
    std::ofstream(path, std::ios::binary) << text;
    auto context = std::make_unique<CQr2InputResult>();
    std::string error;
    EXPECT_TRUE(qrtest::ReadGeneratedTable(path, *context, error)) << error;
    return context;
}

// Columns from value lists of equal length.
std::string Csv(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    std::string text;
    for (size_t c = 0; c < columns.size(); ++c) text += (c ? "," : "") + columns[c].first;
    text += "\n";
    for (size_t r = 0; r < columns[0].second.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) text += (c ? "," : "") + columns[c].second[r];
        text += "\n";
    }
    return text;
}

std::vector<std::string> Alternating(const std::string& a, const std::string& b, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(i % 2 ? b : a);
    return v;
}

std::vector<std::string> Counting(int from, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::to_string(from + i));
    return v;
}

const CQrConstantLaw* ConstantOn(const CQrQuantityLawContainer& c, int field) {
    for (int i = 0; i < c.GetSize(); ++i)
        if (c.GetFormulaLaw(i)->GetType() == QrLawConstant &&
            c.GetFormulaLaw(i)->resultField->GetFieldNumber() == field)
            return static_cast<const CQrConstantLaw*>(c.GetFormulaLaw(i));
    return nullptr;
}

TEST(FormulaContainerConstants, NearOneAndNearZeroFields) {
    // 200 records: mean 1.005 with deviation about 0.05 (a constant 1) and about 0.1 (none); mean exactly
    // 0.99 (none: the window is open); mean 0 with a small deviation (a constant 0); a plain counter.
    auto context = ReadCsv(Csv({{"near", Alternating("0.955", "1.055", 200)},
                                {"wide", Alternating("0.905", "1.105", 200)},
                                {"edge", Alternating("0.98", "1.0", 200)},
                                {"zero", Alternating("-0.05", "0.05", 200)},
                                {"count", Counting(1, 200)}}));
    CQrQuantityLawContainer c(context.get(), context->GetNumericFieldCount());
    EXPECT_EQ(c.FindConstantLaws(), 5);
    const int near = FieldIndex(*context, "near"), wide = FieldIndex(*context, "wide");
    const int edge = FieldIndex(*context, "edge"), zero = FieldIndex(*context, "zero");
    const int count = FieldIndex(*context, "count");
    ASSERT_NE(ConstantOn(c, near), nullptr);
    EXPECT_EQ(ConstantOn(c, near)->constantValue, 1);
    EXPECT_EQ(ConstantOn(c, wide), nullptr);
    EXPECT_EQ(ConstantOn(c, edge), nullptr);
    ASSERT_NE(ConstantOn(c, zero), nullptr);
    EXPECT_EQ(ConstantOn(c, zero)->constantValue, 0);
    EXPECT_EQ(c.fieldMarks, (std::vector<uint8_t>{0, 1, 1, 0, 1}));
    EXPECT_EQ(c.markedFieldCount, 3);
    EXPECT_EQ(c.GetSize(), 2);
    (void)count;
}

TEST(FormulaContainerConstants, AnIntervalHoldingTheAccuracyShareOfRecordsWithOneValue) {
    // 200 records, accuracy 0.95, minimum cases 20: threshold 190.
    auto column = [](int sevens, const std::string& other, int others) {
        std::vector<std::string> v(static_cast<size_t>(sevens), "7.5");
        for (int i = 0; i < others; ++i) v.push_back(other);
        for (int i = 0; v.size() < 200; ++i) v.push_back(std::to_string(1000 + 500 * i));
        return v;
    };
    auto context = ReadCsv(
        Csv({{"one", column(195, "9000", 0)}, {"two", column(190, "8", 5)}, {"count", Counting(1, 200)}}));
    context->Thresholds().minCases = 20;
    context->Thresholds().accuracy = 0.95;
    CQrQuantityLawContainer c(context.get(), context->GetNumericFieldCount());
    c.FindConstantLaws();
    const int one = FieldIndex(*context, "one"), two = FieldIndex(*context, "two");
    ASSERT_NE(ConstantOn(c, one), nullptr);
    EXPECT_EQ(ConstantOn(c, one)->constantValue, 7.5);
    EXPECT_EQ(c.IsFieldUsed(one), 2);
    EXPECT_EQ(ConstantOn(c, two), nullptr);
    EXPECT_EQ(c.IsFieldUsed(two), 1);
}

// A container over fields a, b, y with a sample table of 15 chosen rows.
struct SampleFixture {
    std::unique_ptr<CQr2InputResult> context =
        ReadCsv(Csv({{"a", Counting(3, 40)}, {"b", Counting(50, 40)}, {"y", Counting(200, 40)}}));
    CQrQuantityLawContainer c{context.get(), 3};
    int a = FieldIndex(*context, "a"), b = FieldIndex(*context, "b"), y = FieldIndex(*context, "y");

    SampleFixture() { c.FindConstantLaws(); }

    // Rows (a, b, y), each becoming a row of its own (a table of few records has no window).
    void SetRows(const std::vector<std::vector<double>>& rows) {
        c.buildTable = std::make_unique<CQrBuildTable>(3, 0);
        for (const auto& row : rows) {
            std::vector<double> numbers(3);
            numbers[static_cast<size_t>(Position(a))] = row[0];
            numbers[static_cast<size_t>(Position(b))] = row[1];
            numbers[static_cast<size_t>(Position(y))] = row[2];
            const std::vector<uint8_t> codes(3, 0x11);
            c.buildTable->coverageTarget = 99;
            c.buildTable->AddRow(numbers.data(), 3, codes.data());
            c.buildTable->AddRow(numbers.data(), 3, codes.data());  // closes the row's window
        }
    }
    int Position(int field) const { return context->GetFieldAt(field)->GetStorePosition(); }
    CQrQuantityField* Field(int i) const { return c.GetNumericField(i); }
    std::unique_ptr<CQrMultiLaw> Sum() const {
        return CreateMultiLaw(QrLawMultiAAA, Field(y), Field(a), c.GetDummyField(), Field(b),
                              c.GetDummyField(), TermSingle, TermSingle);
    }
};

TEST(FormulaContainerSample, VerificationAllowsSevenFailingRowsAndFewerThanHalfZeroResults) {
    struct Case {
        int failing;
        int zeros;
        bool kept;
    };
    for (const Case k : {Case{8, 0, false}, Case{7, 0, true}, Case{0, 7, false}, Case{0, 6, true}}) {
        SCOPED_TRACE(std::to_string(k.failing) + " failing, " + std::to_string(k.zeros) + " zero");
        SampleFixture f;
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < 15; ++r) {
            const double a = 10 + r, b = 100 + 3 * r;
            if (r < k.zeros)
                rows.push_back({a, -a, 0});
            else
                rows.push_back({a, b, r >= 15 - k.failing ? a + b + 60 : a + b});
        }
        f.SetRows(rows);
        ASSERT_EQ(f.c.buildTable->GetRowCount(), 15);
        auto law = f.Sum();
        EXPECT_EQ(f.c.VerifyOnSampleRows(*law), k.kept);
        EXPECT_EQ(law->caseCount, 0u);  // the counts are reset after the check
        EXPECT_EQ(law->GetTotalExceptionCount(), 0u);
    }
    // With one sample row nothing is verified: half of one row is 0 rows.
    SampleFixture one;
    one.SetRows({{3, 4, 7}});
    EXPECT_FALSE(one.c.VerifyOnSampleRows(*one.Sum()));
}

TEST(FormulaContainerSample, MostlyZeroFieldsGetAConstantLaw) {
    for (const int zeros : {8, 7}) {
        SCOPED_TRACE(zeros);
        SampleFixture f;
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < 15; ++r) rows.push_back({2.0 + r, r < zeros ? 0.0 : 5.0 + r, 9.0 + r});
        f.SetRows(rows);
        const int before = f.c.GetSize();
        f.c.MarkMostlyZeroFields();
        EXPECT_EQ(f.c.IsFieldUsed(f.b), zeros == 8 ? 2 : 1);
        EXPECT_EQ(f.c.GetSize(), before + (zeros == 8 ? 1 : 0));
        EXPECT_EQ(f.c.IsFieldUsed(f.a), 1);
    }
}

TEST(FormulaContainerSample, SampleFitAndFittedDuplicates) {
    SampleFixture f;
    f.context->Thresholds().accuracy = 0.95;
    EXPECT_TRUE(f.c.IsGoodSampleFit(4, 1, 1e9));
    EXPECT_TRUE(f.c.IsGoodSampleFit(10, 100, 1.0));
    EXPECT_FALSE(f.c.IsGoodSampleFit(10, 100, 1.1));

    const int before = f.c.GetSize();
    auto line = [&] { return std::make_unique<CQrLinearLaw>(f.Field(f.a), f.Field(f.y), 2.0, 1.0); };
    EXPECT_EQ(f.c.AddFittedLaw(line(), f.b, 3), 1);
    EXPECT_EQ(f.c.GetSize(), before + 1);
    EXPECT_EQ(f.c.GetFormulaLaw(before)->conditionField, f.b);
    // The same law again (also one over all records) is dropped, and the call still answers 1.
    EXPECT_EQ(f.c.AddFittedLaw(line(), f.b, 3), 1);
    EXPECT_EQ(f.c.AddFittedLaw(line(), -1, -1), 1);
    EXPECT_EQ(f.c.GetSize(), before + 1);
    // Another condition value makes another law.
    EXPECT_EQ(f.c.AddFittedLaw(line(), f.b, 4), 1);
    EXPECT_EQ(f.c.GetSize(), before + 2);
    // A condition on either of the law's own fields bounds what it relates: the law is dropped.
    EXPECT_EQ(f.c.AddFittedLaw(line(), f.y, 3), 1);
    EXPECT_EQ(f.c.GetSize(), before + 2);
    EXPECT_EQ(f.c.AddFittedLaw(line(), f.a, 3), 1);
    EXPECT_EQ(f.c.GetSize(), before + 2);
}

TEST(FormulaContainerSample, AConditionsLawsScreenedOnAWorkerAreThoseAddedOneByOne) {
    // Laws of two conditions on b as the fits offer them: repeats of a pair under one condition (in either
    // order, of other coefficients, after an invalid one), a law the container already holds over all
    // records, and laws whose result is the condition's own field. Screened condition by condition and
    // then taken, they leave the container as adding them one by one does.
    struct Offer {
        int kind;  // 0 line, 1 parabola, 2 hyperbola
        int result, argument;
        double coefficient;
        bool invalid;
        int condition;  // b's value
    };
    auto make = [](SampleFixture& f, const Offer& o) -> std::unique_ptr<CQrQuantityLaw> {
        CQrQuantityField* x = f.Field(o.argument);
        CQrQuantityField* r = f.Field(o.result);
        std::unique_ptr<CQrQuantityLaw> law;
        if (o.kind == 0) law = std::make_unique<CQrLinearLaw>(x, r, o.coefficient, 1.0);
        if (o.kind == 1) law = std::make_unique<CQrParabolaLaw>(x, r, 1.0, 2.0, o.coefficient);
        if (o.kind == 2) law = std::make_unique<CQrHyperbLaw>(r, x, o.coefficient);
        if (o.invalid) law->valid = 0;
        return law;
    };
    SampleFixture one, screened;
    const int a = one.a, b = one.b, y = one.y;
    const std::vector<Offer> offers = {
        {0, y, a, 2, false, 3}, {0, y, a, 2, false, 3}, {0, y, a, 5, false, 3}, {0, a, y, 0.5, false, 3},
        {2, y, a, 30, false, 3}, {1, y, a, 0.5, true, 3}, {1, y, a, 0.5, false, 3}, {1, a, y, 0.25, false, 3},
        {0, b, a, 2, false, 3},  {0, y, b, 2, false, 3}, {0, y, a, 2, false, 5}, {1, y, a, 0.5, false, 5},
        {2, a, y, 30, false, 5}, {0, y, b, 3, false, 5}};
    for (SampleFixture* f : {&one, &screened}) {
        // Held before: a hyperbola over all records and a line under another condition.
        ASSERT_EQ(f->c.AddFittedLaw(make(*f, {2, y, a, 30, false, 0}), -1, 0), 1);
        ASSERT_EQ(f->c.AddFittedLaw(make(*f, {0, y, a, 2, false, 0}), b, 4), 1);
    }
    for (const Offer& o : offers) ASSERT_EQ(one.c.AddFittedLaw(make(one, o), b, o.condition), 1);
    screened.c.PrepareLawScreen();
    std::vector<CQrFittedLaw> batch[2];
    for (const Offer& o : offers) {
        std::unique_ptr<CQrQuantityLaw> law = make(screened, o);
        law->SetCondition(b, o.condition);
        batch[o.condition == 3 ? 0 : 1].push_back({std::move(law)});
    }
    for (std::vector<CQrFittedLaw>& laws : batch) screened.c.ScreenConditionLaws(laws);
    for (std::vector<CQrFittedLaw>& laws : batch)
        for (CQrFittedLaw& fitted : laws) {
            EXPECT_TRUE(fitted.screened);
            if (fitted.law) {
                ASSERT_EQ(screened.c.AddScreenedLaw(fitted), 1);
            }
        }
    ASSERT_EQ(screened.c.GetSize(), one.c.GetSize());
    EXPECT_LT(one.c.GetSize(), static_cast<int>(offers.size()) + 2);
    for (int i = 0; i < one.c.GetSize(); ++i) {
        const CQrQuantityLaw& l = *one.c.GetFormulaLaw(i);
        const CQrQuantityLaw& r = *screened.c.GetFormulaLaw(i);
        EXPECT_EQ(l.GetType(), r.GetType()) << i;
        EXPECT_EQ(QrLawFieldColumn(l.resultField), QrLawFieldColumn(r.resultField)) << i;
        EXPECT_EQ(QrLawFieldColumn(l.argumentField), QrLawFieldColumn(r.argumentField)) << i;
        EXPECT_EQ(l.conditionField, r.conditionField) << i;
        EXPECT_EQ(l.conditionValue, r.conditionValue) << i;
        EXPECT_TRUE(l.IsSameFormula(r)) << i;
    }
}

class CancellingDialog : public CQrNullPercentDialog {
public:
    CancellingDialog() { MarkCancelled(); }
    bool IsNotCancelled() override { return false; }
};

TEST(FormulaContainerSample, ACancelStopsTheSearchAndAMissingSampleTableSwitchesItOff) {
    SampleFixture f;
    CancellingDialog cancel;
    f.context->SetProgressDialog(&cancel);
    EXPECT_EQ(f.c.SearchFormulas(), 0);
    CQrQuantityLawContainer cancelled(f.context.get(), 3);
    EXPECT_EQ(cancelled.searchOff, 1);
    EXPECT_EQ(cancelled.buildTable, nullptr);
    f.context->SetProgressDialog(nullptr);
    CQrQuantityLawContainer running(f.context.get(), 3);
    EXPECT_EQ(running.searchOff, 0);
    EXPECT_NE(running.buildTable, nullptr);
    running.SetLoadedState();
    EXPECT_FALSE(running.IsSearchOpen());
}

// Cancels at the n-th question.
class LateCancelDialog : public CQrNullPercentDialog {
public:
    explicit LateCancelDialog(int n) : m_left(n) {}
    bool IsNotCancelled() override {
        if (--m_left < 0) MarkCancelled();
        return !IsCancelled();
    }

private:
    int m_left;
};

TEST(FormulaContainerSample, ACancelInsideTheSampleSearchEndsTheStepWithoutCountingIt) {
    qrgen::TableDescription spec;
    spec.records = 300;
    spec.Add("a: number 1..100").Add("b: number 1..100").Add("c: number 1..100").Add("y = a * b + c");
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadDescribedTable(spec, context, error)) << error;
    qrtest::FormulaRun run(context);
    CQrQuantityLawContainer c(&context, run.NumericCount());
    c.FindConstantLaws();
    ASSERT_TRUE(run.Pass(0, [&](const CQrRecordContext& r) { return c.AddRecord(r); }));
    LateCancelDialog cancel(40);
    context.SetProgressDialog(&cancel);
    EXPECT_EQ(c.SearchStep(1), 0);
    EXPECT_EQ(c.stepNumber, 1);
    context.SetProgressDialog(nullptr);
}

TEST(FormulaContainerSample, WithoutTheFormulaOptionsTheSampleSearchMakesNoLaw) {
    qrgen::TableDescription spec;
    spec.records = 200;
    spec.Add("a: number 1..100").Add("b: number 1..100").Add("y = a + b").Add("z = 2 * a + 1");
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadDescribedTable(spec, context, error)) << error;
    context.RuleOptions().m_bLinear = 0;
    context.RuleOptions().m_bParabola = 0;
    context.RuleOptions().m_bMultiParam = 0;
    qrtest::FormulaRun run(context);
    CQrQuantityLawContainer c(&context, run.NumericCount());
    ASSERT_TRUE(run.Search(c));
    EXPECT_EQ(c.GetSize(), 0);
    // A run then gets the empty container, as with a single numeric field.
    EXPECT_NE(dynamic_cast<CQrEmptyContainer*>(QrMakeFormulaContainer(&context, run.NumericCount()).get()),
              nullptr);
    context.RuleOptions().m_bMultiParam = 1;
    EXPECT_NE(dynamic_cast<CQrEmptyContainer*>(QrMakeFormulaContainer(&context, 1).get()), nullptr);
    EXPECT_NE(
        dynamic_cast<CQrQuantityLawContainer*>(QrMakeFormulaContainer(&context, run.NumericCount()).get()),
        nullptr);
}

// Past the most numeric fields the formula search takes, a run that asks for any formula rules is refused
// with a text naming the limit; at the limit, or with every formula option off, nothing is refused.
TEST(FormulaContainerSample, ASearchOverMoreNumericFieldsThanItTakesIsRefusedNamingTheLimit) {
    struct Case {
        int numeric;
        int linear, parabola, multi;
        bool refused;
    };
    const Case cases[] = {
        {kQrMaxFormulaFields, 1, 1, 1, false},
        {kQrMaxFormulaFields + 1, 1, 0, 0, true},
        {kQrMaxFormulaFields + 1, 0, 1, 0, true},
        {kQrMaxFormulaFields + 1, 0, 0, 1, true},
        {20000, 1, 1, 1, true},
        {20000, 0, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.numeric << " " << k.linear << k.parabola << k.multi);
        CQr2InputResult context;
        context.RuleOptions().m_bLinear = k.linear;
        context.RuleOptions().m_bParabola = k.parabola;
        context.RuleOptions().m_bMultiParam = k.multi;
        if (!k.refused) {
            EXPECT_NO_THROW(QrCheckFormulaSearchWidth(context, k.numeric));
            continue;
        }
        try {
            QrCheckFormulaSearchWidth(context, k.numeric);
            ADD_FAILURE() << "not refused";
        } catch (const CException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("the formula search takes at most 2,500"), std::string::npos) << text;
            EXPECT_EQ(text.find("memory"), std::string::npos) << text;
        }
    }
}

}  // namespace
