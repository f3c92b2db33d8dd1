// A formula that holds only where a category has one value is found as that formula under the condition,
// in a table of other formulas, a misspelt category and deviating records, at growing sizes.
#include <gtest/gtest.h>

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

}  // namespace
