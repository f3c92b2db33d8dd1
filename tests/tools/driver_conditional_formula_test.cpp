// A formula that holds only where a category has one value is found as that formula under the condition,
// in a table of other formulas, a misspelt category and deviating records, at growing sizes. A formula that
// holds over all records but for a few more errors than the accuracy level allows is one rule over all
// records, not one under every condition whose records happen to hold fewer errors.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

TEST(DriverConditionalFormula, APlantedConditionalLineIsFoundAtEverySize) {
    qrtest::ScratchDir dir;
    for (const uint32_t records : {10'000u, 100'000u}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        qrgen::TableDescription description;
        description.seed = 9;
        description.records = records;
        description.errorRate = 0.001;
        description.Add("x1: number 1..1000").Add("x2: number 0..100 decimals 2").Add("x3: number 1..50");
        description.Add("x4: number 1..100 decimals 2");
        description.Add("c1: category a b").Add("c2: category rome paris london berlin madrid");
        description.Add("f1 = x1 + x2").Add("f2 = x1 * x3 + 4").Add("f4 = 3 * x4 - 7 if c1 = a");
        description.Add("misspell c2 errors 0.01");
        const std::string table = (dir / ("t" + std::to_string(records) + ".csv")).string();
        qrgen::WriteTableFiles(description, table, "");

        const QrDriverResult r = QrRunDriver(table, nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        // "If  c1 is a / Then / C = 3.00 * D - 7.00 / where: C = f4 / D = x4", whatever the letters.
        const size_t rule = r.runReport.find("If  c1 is a\n\tThen\n");
        ASSERT_NE(rule, std::string::npos) << r.runReport;
        const std::string text = r.runReport.substr(rule, r.runReport.find("\n\n", rule) - rule);
        EXPECT_NE(text.find(" = 3.00 * "), std::string::npos) << text;
        EXPECT_NE(text.find(" - 7.00\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" = f4\n"), std::string::npos) << text;
        EXPECT_NE(text.find(" = x4"), std::string::npos) << text;
    }
}

TEST(DriverConditionalFormula, AFormulaFoundUnderManyConditionsIsOneRuleOverAllRecords) {
    qrtest::ScratchDir dir;
    qrgen::TableDescription description;
    description.seed = 3;
    description.records = 4000;
    description.Add("c1: category a b c d").Add("c2: category p q r s t");
    description.Add("c3: category k1 k2 k3 k4 k5 k6 k7 k8");
    description.Add("x: number 1..1000").Add("w: number 1..500");
    // 5.3 % of the records break it: over all records it misses the accuracy level of 0.95.
    description.Add("f = 2 * x + 3 errors 0.053");
    const std::string table = (dir / "t.csv").string();
    const std::string planted = (dir / "planted.csv").string();
    qrgen::WriteTableFiles(description, table, planted);

    const QrDriverResult r = QrRunDriver(table, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.formulaRules, 1) << r.runReport;
    const size_t rule = r.runReport.find(" = 2.00 * ");
    ASSERT_NE(rule, std::string::npos) << r.runReport;
    // Over all records (no If part before it), with the accuracy it has there.
    const size_t start = r.runReport.rfind(")\t", rule);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(r.runReport.compare(start, 4, ")\tA "), 0) << r.runReport.substr(start, 200);
    EXPECT_NE(r.runReport.find("Accuracy level : 0.95", rule), std::string::npos)
        << r.runReport.substr(rule, 300);
    // Its deviations are the planted errors.
    std::set<uint32_t> listed;
    for (const QrDriverDeviation& d : r.deviations)
        if (d.field == "f") listed.insert(d.record);
    std::ifstream in(planted);
    std::string line;
    std::getline(in, line);
    size_t plantedCount = 0, found = 0;
    while (std::getline(in, line)) {
        ++plantedCount;
        found += listed.count(static_cast<uint32_t>(std::stoul(line.substr(0, line.find(','))))) ? 1 : 0;
    }
    EXPECT_GT(plantedCount, 150u);
    EXPECT_EQ(found, plantedCount);
}

}  // namespace
