// A formula that holds only where a category has one value is found as that formula under the condition,
// in a table of other formulas, a misspelt category and deviating records, at growing sizes. A formula that
// holds over all records but for a few more errors than the accuracy level allows is one rule over all
// records, not one under every condition whose records happen to hold fewer errors. Another line where a
// category has another value stays beside it and keeps its records; a formula under two overlapping
// conditions stays under both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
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

// A table of a result y over x with errors planted at 1 % as the table generator plants them, a category g
// and fillers; `line` gives y of a record from x and g. Answers the planted records (serial numbers).
std::set<uint32_t> WriteLineTable(const std::string& path, uint32_t records, uint64_t seed,
                                  const std::function<std::string(qrgen::SplitMix64&)>& group,
                                  const std::function<bool(const std::string&, const std::string&)>& holds,
                                  const std::function<double(double, const std::string&)>& line,
                                  const std::function<std::string(qrgen::SplitMix64&)>& second = {}) {
    qrgen::SplitMix64 random(seed);
    std::set<uint32_t> planted;
    std::ofstream out(path);
    out << (second ? "x,g,h,k,w,y\n" : "x,g,k,w,y\n");
    for (uint32_t i = 0; i < records; ++i) {
        const double x = 1 + static_cast<double>(random.Below(1000));
        const std::string g = group(random);
        const std::string h = second ? second(random) : "";
        double y = holds(g, h) ? line(x, g) : 1 + static_cast<double>(random.Below(3000));
        if (holds(g, h) && random.Uniform() < 0.01) {
            const double move = (0.5 + random.Uniform()) * std::max(0.3 * std::fabs(y), 5.0);
            y += random.Below(2) ? move : -move;
            planted.insert(i + 1);
        }
        char number[32];
        std::snprintf(number, sizeof number, "%.2f", y);
        out << x << "," << g << (second ? "," + h : "") << "," << random.Below(20) << "," << random.Below(900)
            << "," << number << "\n";
    }
    return planted;
}

// The formula rules of the report on the pair y, x: their If parts ("" over all records).
std::vector<std::string> ConditionsOfTheRulesOnYAndX(const std::string& report) {
    std::vector<std::string> conditions;
    const size_t section = report.find("FORMULA RULES:");
    for (size_t at = report.find(")\t", section); section != std::string::npos && at != std::string::npos;
         at = report.find(")\t", at + 2)) {
        const size_t end = report.find("\n\n", at);
        const std::string rule = report.substr(at + 2, end - at - 2);
        if (rule.find(" = y\n") == std::string::npos || rule.find(" = x") == std::string::npos) continue;
        conditions.push_back(rule.rfind("If  ", 0) == 0 ? rule.substr(4, rule.find('\n') - 4) : "");
    }
    std::sort(conditions.begin(), conditions.end());
    return conditions;
}

TEST(DriverConditionalFormula, AnotherLineUnderAConditionStaysAndKeepsItsRecords) {
    qrtest::ScratchDir dir;
    const auto group = [](qrgen::SplitMix64& random) {
        return random.Uniform() < 0.08 ? std::string("g10") : "g" + std::to_string(1 + random.Below(9));
    };
    const auto always = [](const std::string&, const std::string&) { return true; };
    struct Case {
        const char* name;
        std::function<double(double, const std::string&)> line;
        std::vector<std::string> rules;  // the If parts of the rules on y and x
    };
    const std::vector<Case> cases = {
        {"other slope",
         [](double x, const std::string& g) { return x * (g == "g10" ? 1.07 : 1.19); },
         {"", "g is g10"}},
        {"other constant",
         [](double x, const std::string& g) { return 2 * x + (g == "g10" ? 500 : 3); },
         {"", "g is g10"}},
        // A line the formula over all records fits within the tolerance is that formula.
        {"within the tolerance",
         [](double x, const std::string& g) { return 2 * x + (g == "g10" ? 3.5 : 3); },
         {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = (dir / "t.csv").string();
        const std::set<uint32_t> planted = WriteLineTable(table, 3000, 5, group, always, c.line);
        const QrDriverResult r = QrRunDriver(table, nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(ConditionsOfTheRulesOnYAndX(r.runReport), c.rules) << r.runReport;
        // Only planted errors, nearly all of them (an if-then rule over an interval may vouch for a few).
        size_t listed = 0;
        for (const QrDriverDeviation& d : r.deviations) {
            EXPECT_EQ(planted.count(d.record), 1u)
                << "record " << d.record << " " << d.field << " " << d.value;
            listed += d.field == "y" ? 1 : 0;
        }
        EXPECT_GE(listed * 10, planted.size() * 9) << listed << " of " << planted.size();
    }
}

TEST(DriverConditionalFormula, AFormulaUnderTwoOverlappingConditionsListsEveryPlantedError) {
    qrtest::ScratchDir dir;
    const std::string table = (dir / "t.csv").string();
    // y = 2x + 3 where g is a (60 %) or h is u (a third); two fifths of the records where h is u lie outside
    // g is a.
    const std::set<uint32_t> planted = WriteLineTable(
        table, 4000, 8,
        [](qrgen::SplitMix64& random) {
            return random.Uniform() < 0.6 ? std::string("a") : "bc"[random.Below(2)] + std::string();
        },
        [](const std::string& g, const std::string& h) { return g == "a" || h == "u"; },
        [](double x, const std::string&) { return 2 * x + 3; },
        [](qrgen::SplitMix64& random) { return std::string(1, "uvw"[random.Below(3)]); });
    const QrDriverResult r = QrRunDriver(table, nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(ConditionsOfTheRulesOnYAndX(r.runReport), (std::vector<std::string>{"g is a", "h is u"}))
        << r.runReport;
    std::set<uint32_t> listed;
    for (const QrDriverDeviation& d : r.deviations) listed.insert(d.record);
    EXPECT_EQ(listed, planted);
}

}  // namespace
