// The formula container's work shared out among the workers of a run: the laws that test the records and
// the condition fields whose sums the records add to go to different workers, as do the targets of the
// three-field search of a sample row and the conditions of the condition fits; the formula rules come out
// the same, in the same order, for any worker count: on tables with conditional lines, with planted two- and
// three-field formulas, and on a table of random digits, where many relations hold by chance in single
// sample rows.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "laws/formula_container.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "tests/engine/run_test_support.h"
#include "tools/tablegen/tablegen.h"

namespace {

// g, k, x, y, v over 3,000 records: y = 2x + 3 where g is "A", y = -x where g is "B", unrelated where g is
// "C"; v unrelated; k spreads the records over five more condition values.
std::string ConditionalLinesCsv() {
    std::string csv = "g,k,x,y,v\n";
    for (int i = 0; i < 3000; ++i) {
        const int x = 10 + (i * 7919) % 499;
        const int w = 20 + (i * 4253) % 311;
        const int kind = i % 5;
        const char* g = kind < 2 ? "A" : kind < 4 ? "B" : "C";
        const int y = kind < 2 ? 2 * x + 3 : kind < 4 ? -x : (i * 7907) % 1000 + 10;
        csv += std::string(g) + ",k" + std::to_string(i % 7 % 5) + "," + std::to_string(x) + "," +
               std::to_string(y) + "," + std::to_string(w) + "\n";
    }
    return csv;
}

using FormulaRule = std::tuple<uint16_t, std::vector<uint16_t>, int, int, int, int, double, uint32_t,
                               uint32_t, double, double>;

std::vector<FormulaRule> FormulaRules(const std::string& path, int workers) {
    CQr2InputResult context;
    context.GetRunSettings().workers = static_cast<unsigned>(workers);
    const CQrRunScope run(context);
    std::string error;
    std::vector<FormulaRule> rules;
    if (!qrtest::ReadGeneratedTable(path, context, error)) {
        ADD_FAILURE() << error;
        return rules;
    }
    CQrAlgorythm driver(&context);
    driver.FindConstantLaws();
    EXPECT_EQ(driver.Run(), 1) << workers;
    auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(driver.GetFormulaContainer());
    EXPECT_NE(formulas, nullptr);
    for (int i = 0; formulas && i < formulas->GetSize(); ++i) {
        const CQrQuantityLaw* law = formulas->GetFormulaLaw(i);
        std::vector<uint16_t> fields;
        law->GetFieldIndexes(fields);
        const auto* multi = dynamic_cast<const CQrMultiLaw*>(law);
        const auto* line = dynamic_cast<const CQrLinearLaw*>(law);
        rules.emplace_back(law->GetType(), fields, multi ? multi->GetFirstTermFlags() : 0,
                           multi ? multi->GetSecondTermFlags() : 0, law->conditionField, law->conditionValue,
                           law->accLevel, law->caseCount, law->GetExceptionCount(), line ? line->slope : 0.0,
                           line ? line->intercept : 0.0);
    }
    return rules;
}

int CountMultiLaws(const std::vector<FormulaRule>& rules) {
    int n = 0;
    for (const FormulaRule& rule : rules) n += QrIsMultiLawType(std::get<0>(rule)) ? 1 : 0;
    return n;
}

TEST(RunFormulaParts, FormulaRulesDoNotDependOnTheWorkerCount) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "lines.csv").string();
    std::ofstream(path) << ConditionalLinesCsv();
    const std::vector<FormulaRule> one = FormulaRules(path, 1);
    // The condition sums found the lines of "A" and "B".
    int conditional = 0;
    for (const FormulaRule& rule : one) conditional += std::get<4>(rule) != -1;
    ASSERT_GE(conditional, 2);
    for (const int workers : {2, 3, 8}) EXPECT_EQ(FormulaRules(path, workers), one) << workers;
}

struct PlantedCase {
    const char* name;
    std::vector<const char*> definitions;
    uint32_t records;
    bool expectMulti;  // a three-field formula must be among the rules
};

class RunFormulaSearch : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(RunFormulaSearch, FormulaRulesDoNotDependOnTheWorkerCount) {
    const PlantedCase& c = GetParam();
    qrtest::ScratchDir dir;
    const std::string path = (dir / "table.csv").string();
    qrgen::TableDescription spec;
    spec.seed = 59;
    spec.records = c.records;
    spec.errorRate = 0.002;
    for (const char* d : c.definitions) spec.Add(d);
    qrgen::WriteTableFiles(spec, path, "");
    const std::vector<FormulaRule> one = FormulaRules(path, 1);
    ASSERT_FALSE(one.empty());
    if (c.expectMulti) {
        EXPECT_GT(CountMultiLaws(one), 0);
    }
    for (const int workers : {2, 3, 8}) EXPECT_EQ(FormulaRules(path, workers), one) << workers;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, RunFormulaSearch,
    ::testing::Values(PlantedCase{"ThreeFieldFormulas",
                                  {"a: number 1..500", "b: number 1..200 decimals 2", "c: number 1..50",
                                   "d: number 2..90", "e: number 1..1000", "s = a + b + c", "p = a * c + d",
                                   "q = e / d", "m = a * b * c", "r = (a + c) * d"},
                                  3000,
                                  true},
                      PlantedCase{"TwoFieldAndConditional",
                                  {"x: number 1..1000", "w: number 10..400", "v: number 1..100 decimals 2",
                                   "g: category p*2 q r", "y = 2 * x + 3", "z = 3 * w - 7 if g = p",
                                   "u = v * x", "t = x + w + v"},
                                  4000,
                                  true},
                      PlantedCase{
                          "PercentagesAndEmpties",
                          {"net: number 10..5000 decimals 2", "rate: number 1..25",
                           "qty: number 1..40 empty 0.05", "price: number 1..300 decimals 2",
                           "gross = net * (1 + rate / 100)", "amount = qty * price", "h: category a b c d"},
                          3000,
                          true}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// Eighteen fields of random digits 0 to 9 over 200 records: sums, products and differences of digits
// meet in every sample row, so the search makes and verifies many candidates that fail on the other rows.
TEST(RunFormulaSearchDigits, RandomDigitsGiveTheSameRulesForAnyWorkerCount) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "digits.csv").string();
    std::string csv;
    for (int f = 0; f < 18; ++f) csv += (f ? ",c" : "c") + std::to_string(f);
    csv += "\n";
    std::mt19937 random(59);
    for (int r = 0; r < 200; ++r) {
        for (int f = 0; f < 18; ++f) csv += (f ? "," : "") + std::to_string(random() % 10);
        csv += "\n";
    }
    std::ofstream(path) << csv;
    const std::vector<FormulaRule> one = FormulaRules(path, 1);
    for (const int workers : {2, 3, 8}) EXPECT_EQ(FormulaRules(path, workers), one) << workers;
}

}  // namespace
