// The formula search on all workers: the three-field search of the sample rows and the condition fits are
// shared out among the workers, and the formula rules come out the same, in the same order, for any worker
// count: on tables with planted two- and three-field formulas (some under a condition) and on a table of
// random digits, where many relations hold by chance in single sample rows.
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

using FormulaRule = std::tuple<uint16_t, std::vector<uint16_t>, int, int, int, int, double, uint32_t, uint32_t>;

std::vector<FormulaRule> FormulaRules(const std::string& path, int workers) {
    CQrWorkerPool::ForceWorkerCount(workers);
    CQr2InputResult context;
    std::string error;
    std::vector<FormulaRule> rules;
    if (!qrtest::ReadGeneratedTable(path, context, error)) {
        ADD_FAILURE() << error;
        CQrWorkerPool::ForceWorkerCount(0);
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
        rules.emplace_back(law->GetType(), fields, multi ? multi->GetFirstTermFlags() : 0,
                           multi ? multi->GetSecondTermFlags() : 0, law->conditionField, law->conditionValue,
                           law->accLevel, law->caseCount, law->GetExceptionCount());
    }
    CQrWorkerPool::ForceWorkerCount(0);
    return rules;
}

int CountMultiLaws(const std::vector<FormulaRule>& rules) {
    int n = 0;
    for (const FormulaRule& rule : rules) n += QrIsMultiLawType(std::get<0>(rule)) ? 1 : 0;
    return n;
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
    ::testing::Values(
        PlantedCase{"ThreeFieldFormulas",
                    {"a: number 1..500", "b: number 1..200 decimals 2", "c: number 1..50", "d: number 2..90",
                     "e: number 1..1000", "s = a + b + c", "p = a * c + d", "q = e / d", "m = a * b * c",
                     "r = (a + c) * d"},
                    3000,
                    true},
        PlantedCase{"TwoFieldAndConditional",
                    {"x: number 1..1000", "w: number 10..400", "v: number 1..100 decimals 2",
                     "g: category p*2 q r", "y = 2 * x + 3", "z = 3 * w - 7 if g = p", "u = v * x",
                     "t = x + w + v"},
                    4000,
                    true},
        PlantedCase{"PercentagesAndEmpties",
                    {"net: number 10..5000 decimals 2", "rate: number 1..25", "qty: number 1..40 empty 0.05",
                     "price: number 1..300 decimals 2", "gross = net * (1 + rate / 100)",
                     "amount = qty * price", "h: category a b c d"},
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
