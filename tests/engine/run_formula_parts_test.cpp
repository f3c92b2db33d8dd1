// The formula container's record work shared out among the workers of a run: the laws that test the
// records and the condition fields whose sums the records add to go to different workers, and the formula
// rules come out the same for any worker count.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "laws/formula_container.h"
#include "laws/two_field_laws.h"
#include "tests/engine/run_test_support.h"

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

using FormulaRule = std::tuple<uint16_t, int, int, double, uint32_t, uint32_t, double, double>;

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
        const auto* line = dynamic_cast<const CQrLinearLaw*>(law);
        rules.emplace_back(law->GetType(), law->conditionField, law->conditionValue, law->accLevel,
                           law->caseCount, law->GetExceptionCount(), line ? line->slope : 0.0,
                           line ? line->intercept : 0.0);
    }
    return rules;
}

TEST(RunFormulaParts, FormulaRulesDoNotDependOnTheWorkerCount) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "lines.csv").string();
    std::ofstream(path) << ConditionalLinesCsv();
    const std::vector<FormulaRule> one = FormulaRules(path, 1);
    // The condition sums found the lines of "A" and "B".
    int conditional = 0;
    for (const FormulaRule& rule : one) conditional += std::get<1>(rule) != -1;
    ASSERT_GE(conditional, 2);
    for (const int workers : {2, 3, 8}) EXPECT_EQ(FormulaRules(path, workers), one) << workers;
}

}  // namespace
