#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "input/input_result.h"
#include "laws/formula_pruning.h"
#include "laws/law_container.h"
#include "laws/multi_law.h"
#include "laws/rule_pillars.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "output/printtofile.h"
#include "tests/laws/two_field_test_support.h"
#include "tests/model/field_test_util.h"

namespace {

using qrtest::FormulaTable;

class FormulaLaws : public CQrLawContainer {
public:
    explicit FormulaLaws(CQrInputResult* context = nullptr) : CQrLawContainer(context) {}
    int AddRecord(const CQrRecordContext&) override { return 1; }
    int SearchStep(int) override { return 1; }
    int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }
    std::string GetSectionTitle() override { return QrFormulaSectionTitle(*this); }

    template <class Law>
    Law& Add(std::unique_ptr<Law> law, double accuracy, uint32_t cases = 100, uint32_t exceptions = 0) {
        Law& ref = *law;
        ref.accLevel = accuracy;
        ref.caseCount = cases;
        ref.exceptions.exceptionCount = exceptions;
        EXPECT_GT(AddLaw(std::move(law)), 0);
        return ref;
    }
    std::vector<uint16_t> Types() const {
        std::vector<uint16_t> types;
        for (int i = 0; i < GetSize(); ++i) types.push_back(GetLaw(i)->GetType());
        return types;
    }
};

class Pruning : public ::testing::Test {
protected:
    FormulaTable table{{"y", "a", "b"}};
    FormulaLaws laws;
    CQrQuantityField* y = table[0];
    CQrQuantityField* a = table[1];
    CQrQuantityField* b = table[2];

    // Prunes without new laws, so the accuracy levels stay as set.
    int Prune(uint32_t minCases = 20, double level = 0.95) {
        return QrPruneFormulaRules(laws, laws.GetSize(), minCases, level);
    }
};

TEST_F(Pruning, WeakLawsGoWithinTheDeadBand) {
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.94999995);  // within 1e-7 of 0.95: kept
    laws.Add(std::make_unique<CQrLinearLaw>(b, y, 2, 1), 0.9498);      // dropped
    laws.Add(std::make_unique<CQrLinearLaw>(b, a, 3, 0), 1.0, 19);     // too few cases: dropped
    ASSERT_EQ(Prune(), 1);
    ASSERT_EQ(laws.GetSize(), 1);
    EXPECT_EQ(static_cast<CQrLinearLaw*>(laws.GetLaw(0))->argumentField, a);
}

TEST_F(Pruning, NewLawsEndTheirCountingPassFirst) {
    // A new law with 40 cases and 2 reported deviations ends at 0.95 with 38 cases and stays.
    auto& law = laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0, 40, 2);
    ASSERT_EQ(QrPruneFormulaRules(laws, 0, 20, 0.95), 1);
    ASSERT_EQ(laws.GetSize(), 1);
    EXPECT_DOUBLE_EQ(law.accLevel, 0.95);
    EXPECT_EQ(law.caseCount, 38u);
}

TEST_F(Pruning, ParabolaGoesBeforeAnEquallyAccurateLine) {
    laws.Add(std::make_unique<CQrParabolaLaw>(a, y, 1, 0, 3), 0.97);
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.97);
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.98);  // the same line again: one goes
    ASSERT_EQ(Prune(), 1);
    EXPECT_EQ(laws.Types(), (std::vector<uint16_t>{QrLawLinear}));
}

TEST_F(Pruning, HyperbolaOverAFieldOfOneValueGoes) {
    // y took the one value 7.02 in the records of the first hyperbola: it is reduced to the constant law
    // y = 7, which, made in this step, has no cases yet and goes with the weak laws. The second hyperbola's
    // y varies; it stays.
    auto& flat = laws.Add(std::make_unique<CQrHyperbLaw>(y, a, 12), 1.0);
    auto& varied = laws.Add(std::make_unique<CQrHyperbLaw>(b, a, 12), 1.0);
    for (uint32_t r = 0; r < 30; ++r) {
        const CQrRecordContext record = table.Record({7.02, 1.0 + r, 12.0 / (1.0 + r)}, r);
        double p = 0;
        flat.PredictValue(record, p);  // keeps the ranges of the law's fields
        varied.PredictValue(record, p);
    }
    ASSERT_EQ(Prune(), 1);
    ASSERT_EQ(laws.GetSize(), 1);
    EXPECT_EQ(static_cast<CQrHyperbLaw*>(laws.GetLaw(0))->resultField, b);
}

TEST_F(Pruning, ConstantFieldsExplainHyperbolasAndLines) {
    // With the level at 0.5 every law passes the first cut; the shares 0.5 x 0.5 = 0.25 = 1 - 0.75 drop
    // the hyperbola (<=) and keep the line (<).
    laws.Add(std::make_unique<CQrConstantLaw>(y, 4), 0.5);
    laws.Add(std::make_unique<CQrConstantLaw>(a, 2), 0.5);
    laws.Add(std::make_unique<CQrHyperbLaw>(y, a, 8), 0.75);
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.75);
    ASSERT_EQ(Prune(20, 0.5), 1);
    EXPECT_EQ(laws.Types(), (std::vector<uint16_t>{QrLawConstant, QrLawConstant, QrLawLinear}));
}

TEST_F(Pruning, ThreeFieldLawsAgainstIdentityLinesAndExplainedPairs) {
    // y = a + b - c (SAS): the more accurate identity line a = b covers two of its fields. d = y * b / c
    // (MDA, two-field first term, single second term): the line c = 3b (intercept exactly 0) explains the
    // pair (b, c). d = y * a / c stays.
    FormulaTable wide{{"y", "a", "b", "c", "d"}};
    CQrQuantityField* f[5] = {wide[0], wide[1], wide[2], wide[3], wide[4]};
    laws.Add(std::make_unique<CQrLinearLaw>(f[2], f[1], 1, 0), 0.99);  // a = b
    laws.Add(CreateMultiLaw(QrLawMultiSAS, f[0], f[1], f[2], f[3], wide.Dummy(), 0, 1), 0.98);
    laws.Add(std::make_unique<CQrLinearLaw>(f[2], f[3], 3, 0), 0.97);  // c = 3b
    laws.Add(CreateMultiLaw(QrLawMultiMDA, f[4], f[0], f[2], f[3], wide.Dummy(), 0, 1), 0.98);
    laws.Add(CreateMultiLaw(QrLawMultiMDA, f[4], f[0], f[1], f[3], wide.Dummy(), 0, 1), 0.98);
    ASSERT_EQ(Prune(), 1);
    // Left: the two lines and the MDA over (y, a) and c, which no law explains.
    ASSERT_EQ(laws.Types(), (std::vector<uint16_t>{QrLawLinear, QrLawLinear, QrLawMultiMDA}));
    const auto& mda = static_cast<const CQrMultiLaw&>(*laws.GetLaw(2));
    EXPECT_EQ(mda.GetSecondField(), f[1]);
}

TEST_F(Pruning, RulesChoiceKeepsLawsWithOrWithoutDeviations) {
    for (const int choice : {0, 1, 2}) {
        FormulaLaws list;
        list.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.97, 100, 0);
        list.Add(std::make_unique<CQrLinearLaw>(b, y, 2, 1), 0.97, 100, 3);
        ASSERT_EQ(QrApplyRulesChoice(list, choice), 1);
        list.RemoveInvalidLaws();
        const std::vector<int> expected = choice == 0   ? std::vector<int>{0, 3}
                                          : choice == 1 ? std::vector<int>{3}
                                                        : std::vector<int>{0};
        std::vector<int> counts;
        for (int i = 0; i < list.GetSize(); ++i)
            counts.push_back(static_cast<int>(list.GetLaw(i)->GetExceptionCount()));
        EXPECT_EQ(counts, expected) << choice;
    }
}

// An if-then rule as the explained-rules step sees it: the columns of its If and Then fields.
class ColumnRule : public CQrLaw {
public:
    explicit ColumnRule(std::vector<uint16_t> columns) : columns(std::move(columns)) {}
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    int MarkFields(std::vector<uint8_t>&) const override { return 1; }
    uint16_t GetThenValueCode() const override { return 0; }
    std::vector<uint16_t> columns;
};

TEST_F(Pruning, IfThenRulesWithinTheFieldsOfAFormulaGo) {
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.97);  // columns 0 and 1
    FormulaLaws rules;
    rules.AddLaw(std::make_unique<ColumnRule>(std::vector<uint16_t>{1, 0}));
    rules.AddLaw(std::make_unique<ColumnRule>(std::vector<uint16_t>{2, 0}));
    const std::vector<int> dropped = QrDropRulesExplainedByFormulas(
        laws, rules,
        [](CQrLaw& rule, const CQrFormulaFieldSet& set) {
            for (const uint16_t c : static_cast<ColumnRule&>(rule).columns)
                if (std::find(set.columns.begin(), set.columns.end(), c) == set.columns.end()) return false;
            return true;
        },
        [](CQrLaw&, std::vector<std::pair<int32_t, int32_t>>&) {});
    EXPECT_EQ(rules.GetLaw(0)->valid, 0);
    EXPECT_EQ(rules.GetLaw(1)->valid, 1);
    EXPECT_EQ(dropped, std::vector<int>{0});
}

// Laws with the same fields are offered once, unless their conditions differ; a law under a condition is
// offered only to the rules that pin its condition, and a law under a condition on its own result field to
// none.
TEST_F(Pruning, ExplainedRulesStepOffersEachFieldSetAndConditionOnce) {
    laws.Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 0.97);
    auto conditional = std::make_unique<CQrLinearLaw>(a, y, 3, 1);
    conditional->SetCondition(2, 7);
    laws.Add(std::move(conditional), 0.97);
    auto onResult = std::make_unique<CQrLinearLaw>(a, y, 4, 1);
    onResult->SetCondition(0, 3);  // y is the result
    laws.Add(std::move(onResult), 0.97);
    laws.Add(std::make_unique<CQrLinearLaw>(y, a, 0.5, 0), 0.97);  // the first law's fields again
    FormulaLaws rules;
    rules.AddLaw(std::make_unique<ColumnRule>(std::vector<uint16_t>{1, 0}));  // pins b at 7
    rules.AddLaw(std::make_unique<ColumnRule>(std::vector<uint16_t>{0, 1}));  // pins nothing
    std::vector<std::tuple<int, int32_t, int32_t>> offers;
    QrDropRulesExplainedByFormulas(
        laws, rules,
        [&](CQrLaw& rule, const CQrFormulaFieldSet& set) {
            offers.emplace_back(&rule == rules.GetLaw(0) ? 0 : 1, set.conditionField, set.conditionValue);
            return false;
        },
        [&](CQrLaw& rule, std::vector<std::pair<int32_t, int32_t>>& pinned) {
            pinned.emplace_back(0, 3);
            if (&rule == rules.GetLaw(0)) pinned.emplace_back(2, 7);
        });
    EXPECT_EQ(offers, (std::vector<std::tuple<int, int32_t, int32_t>>{{0, -1, 0}, {0, 2, 7}, {1, -1, 0}}));
}

// The formula rules section on a plain string target.
class Report : public Pruning {
protected:
    void SetUp() override {
        context.ReportWords()[kWordCharts] = 0;  // no charts
        reportLaws = std::make_unique<FormulaLaws>(&context);
    }
    std::string Print(int cap) {
        CQrPrintToString target(&table);
        EXPECT_EQ(QrPrintFormulaRules(*reportLaws, index, target, cap), 1);
        return target.GetText();
    }

    qrtest::NumberFormatGuard digits{2};
    CQr2InputResult context;
    std::unique_ptr<FormulaLaws> reportLaws;
    CQrFormulaRuleIndex index;
};

TEST_F(Report, FormulaOnlyReportWritesTheTitleAndEveryLaw) {
    reportLaws->Add(std::make_unique<CQrLinearLaw>(a, y, 2, 3), 1.0, 60);
    reportLaws->Add(std::make_unique<CQrConstantLaw>(b, 5), 1.0, 60);
    reportLaws->Add(std::make_unique<CQrHyperbLaw>(y, b, 12), 1.0, 60);
    const std::string text = Print(-1);
    EXPECT_EQ(text.rfind("\r\n\r\nFORMULA RULES:\r\n", 0), 0u) << text;
    for (const char* number : {"\r\n1)\t", "\r\n2)\t", "\r\n3)\t"})
        EXPECT_NE(text.find(number), std::string::npos) << number;
    EXPECT_EQ(text.find("\r\n4)"), std::string::npos);
    EXPECT_NE(text.find("A = 2.00 * B + 3.00"), std::string::npos) << text;
}

TEST_F(Report, AFailedTargetEndsTheSection) {
    reportLaws->Add(std::make_unique<CQrLinearLaw>(a, y, 2, 3), 1.0, 60);
    CQrPrintToString target(&table);
    target.SetFailed(true);
    EXPECT_EQ(QrPrintFormulaRules(*reportLaws, index, target, -1), 0);
    EXPECT_EQ(target.GetText().find("1)"), std::string::npos);
}

TEST_F(Report, ConditionalLawNamesItsConditionField) {
    fieldtest::FakeContext reading;
    CQrQualityHashedField g("g", 0, QrOriginText, 0, 1, 1);
    fieldtest::ReadColumn(g, reading, {"p", "p", "p", "q", "q", "q"});
    g.SetDisplayName("g");
    // The print context names fields by position: g stands at position 0 in place of y here.
    qrtest::FakePrintContext names({&g, a, b});
    auto law = std::make_unique<CQrLinearLaw>(a, b, 3, 1);
    int code = 0;
    g.LookupValueCode("p", code);
    law->SetCondition(0, code);
    reportLaws->Add(std::move(law), 1.0, 60);
    CQrPrintToString target(&names);
    ASSERT_EQ(QrPrintFormulaRules(*reportLaws, index, target, -1), 1);
    EXPECT_NE(target.GetText().find("\tIf  g is p\r\n\tThen\r\n\tA = 3.00 * B + 1.00"), std::string::npos)
        << target.GetText();
}

TEST_F(Report, SortByCasesOrdersTheIndex) {
    context.ReportWords()[kWordSort] = 2;
    for (uint32_t i = 0; i < 101; ++i)
        reportLaws->Add(std::make_unique<CQrLinearLaw>(a, y, 2, 1), 1.0, 20 + (i * 37) % 101);
    index.Build(*reportLaws);
    ASSERT_EQ(index.GetLength(), 101u);
    for (uint32_t i = 1; i < 101; ++i)
        EXPECT_GE(reportLaws->GetLaw(static_cast<int>(index.GetPosition(i - 1)))->caseCount,
                  reportLaws->GetLaw(static_cast<int>(index.GetPosition(i)))->caseCount);

    // Rules choice 1 leaves the laws without deviations out of the index.
    context.DeviationReport().rulesChoice = 1;
    reportLaws->Add(std::make_unique<CQrLinearLaw>(b, y, 2, 1), 1.0, 20, 2);
    index.Free();
    index.Build(*reportLaws);
    ASSERT_EQ(index.GetLength(), 1u);
    EXPECT_EQ(index.GetPosition(0), 101u);
}

TEST_F(Report, TargetWithoutChartsEndsTheSectionAtTheFirstChart) {
    context.ReportWords()[kWordCharts] = 1;
    reportLaws->Add(std::make_unique<CQrLinearLaw>(a, y, 2, 3), 1.0, 60);
    reportLaws->Add(std::make_unique<CQrLinearLaw>(b, y, 2, 3), 1.0, 60);
    const std::string text = Print(-1);
    EXPECT_NE(text.find("\r\n1)\t"), std::string::npos);
    EXPECT_EQ(text.find("\r\n2)\t"), std::string::npos);
}

TEST_F(Report, FieldStatistics) {
    fieldtest::FakeContext reading;
    CQrQuantityField x("x", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    fieldtest::ReadColumn(x, reading, {"1", "2", "", "3"});  // values: mean 2, sd 1; records: mean 1.5
    x.SetDisplayName("x");
    qrtest::FormulaContext fields;
    fields.fields = {&x};
    fields.records = 4;
    CQrPrintToString target(&table);
    target.SetItemCounter(7);
    ASSERT_EQ(QrPrintFormulaFieldStatistics(target, fields, 1), 1);
    EXPECT_EQ(target.GetItemCounter(), 0);
    const std::string expected = "x                   " + std::string("        1.50") + "        1.29" +
                                 "        2.00" + "        1.00" + "       25.00" + "\r\n";
    EXPECT_EQ(target.GetText(), expected);

    CQrPrintToString none(&table);
    none.SetItemCounter(3);
    EXPECT_EQ(QrPrintFormulaFieldStatistics(none, fields, 0), 1);
    EXPECT_EQ(none.GetText(), "");
    EXPECT_EQ(none.GetItemCounter(), 0);
}

}  // namespace
