// The driver's whole analysis gives the same rules, the same deviation summary and the same spelling
// findings for 1, 2, 3 and 8 workers, over a table of tables that reach every kind of work of the record
// passes: rare values, values with parts, dates, empty cells, conditional formulas, misspellings, and
// more records than one run of a split pass, and many fields over few records. One worker is the
// single-thread pass; more count the if-then tables by runs of records and add the runs' counts up, or
// share the tables out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tests/tools/driver_tables.h"
#include "tools/tablegen/tablegen.h"

namespace {

// Everything the run shows: the run report (every rule with its probability and cases, the formula
// rules with their coefficients), the deviating values with their levels and rules, the spelling lines.
std::string Outcome(const QrDriverResult& r) {
    std::string out = std::to_string(r.exitCode) + " " + r.error + "\n" + r.runReport;
    char level[32];
    for (const QrDriverDeviation& d : r.deviations) {
        std::snprintf(level, sizeof level, "%.17g", d.level);
        out += "D " + std::to_string(d.record) + " " + d.field + " " + d.value + " " + level;
        for (uint32_t rule : d.rules) out += " " + std::to_string(rule);
        out += "\n";
    }
    for (const QrDriverSpelling& s : r.spelling)
        out += "S " + s.field + " " + s.value + " " + s.frequentValue + " " +
               std::to_string(s.frequentCount) + " " + std::to_string(s.record) + "\n";
    return out;
}

QrDriverResult RunWith(const std::filesystem::path& table, int workers, QrDriverOptions options = {}) {
    options.workers = workers;
    return QrRunDriver(table.string(), nullptr, options);
}

TEST(DriverWorkers, EveryWorkerCountGivesTheResultsOfTheSingleThreadPass) {
    qrtest::ScratchDir dir;
    std::vector<std::filesystem::path> tables;

    // Mixed numbers and categories with formulas, a conditional formula and value rules; enough records
    // for eight runs of a split pass.
    qrgen::TableDescription mixed;
    mixed.seed = 2026;
    mixed.records = 34000;
    mixed.errorRate = 0.002;
    mixed.Add("x1: number 1..1000")
        .Add("x2: number 1..1000 empty 0.05")
        .Add("x3: number 1..100 decimals 2")
        .Add("g: category p*3 q r s")
        .Add("h: category u v w")
        .Add("k: category a b c d e f")
        .Add("z: category m n")
        .Add("s = x1 + x2")
        .Add("p = x3 * x1 if g = p")
        .Add("if g = p then h = u")
        .Add("if k = a then z = m")
        .Add("misspell k");
    tables.push_back(dir / "mixed.csv");
    qrgen::WriteTableFiles(mixed, tables.back().string(), "");

    tables.push_back(dir / "hand.csv");
    qrtest::WriteHandTable(tables.back(), 13000);

    // Many categorical fields over few records: the If-part steps' tables are too large for count copies
    // of runs of records to pay, so the workers share out the tables instead.
    qrgen::TableDescription wide;
    wide.seed = 5;
    wide.records = 3000;
    wide.errorRate = 0.002;
    for (int c = 0; c < 28; ++c) wide.Add("c" + std::to_string(c) + ": category a b c d e f g h");
    wide.Add("x: number 1..1000").Add("y: number 1..500").Add("s = x + y");
    wide.Add("if c0 = a then c1 = b").Add("if c2 = c then c3 = d");
    tables.push_back(dir / "wide.csv");
    qrgen::WriteTableFiles(wide, tables.back().string(), "");

    // If parts of up to five conditions: most of a pass gathers each record's holding conjunctions.
    QrDriverOptions deep;
    deep.thresholds[QrThreshold::MaxConditions] = 5;
    deep.thresholds[QrThreshold::Probability] = 0.8;
    struct Run {
        std::filesystem::path table;
        QrDriverOptions options;
    };
    const std::vector<Run> runs = {{tables[0], {}}, {tables[1], {}}, {tables[1], deep}, {tables[2], {}}};
    for (const Run& run : runs) {
        const std::filesystem::path& table = run.table;
        SCOPED_TRACE(
            table.filename().string() +
            (run.options.thresholds[QrThreshold::MaxConditions] > 0
                 ? " up to " +
                       std::to_string(static_cast<int>(run.options.thresholds[QrThreshold::MaxConditions])) +
                       " conditions"
                 : ""));
        const QrDriverResult one = RunWith(table, 1, run.options);
        ASSERT_EQ(one.exitCode, 0) << one.error;
        ASSERT_TRUE(one.analysed);
        ASSERT_GT(one.ifThenRules, 0);
        ASSERT_GT(one.formulaRules, 0);
        ASSERT_FALSE(one.deviations.empty());
        const std::string reference = Outcome(one);
        for (const int workers : {2, 3, 8}) {
            const QrDriverResult other = RunWith(table, workers, run.options);
            EXPECT_EQ(other.ifThenRules, one.ifThenRules) << workers;
            EXPECT_EQ(other.formulaRules, one.formulaRules) << workers;
            EXPECT_EQ(Outcome(other), reference) << workers << " workers";
        }
    }
}

// The deviation pass tries each record only on the rules whose If part can hold there, the rules shared
// among the workers; trying every rule on every record on one thread must give the same rules (their
// value ranges and deviation entries are in the report), the same deviations and the same findings, for
// If parts on categories, value parts, intervals, date parts, empty values and conjunctions.
TEST(DriverWorkers, RuleCandidatesGradeAsEveryRuleOnEveryRecord) {
    qrtest::ScratchDir dir;
    qrgen::TableDescription mixed;
    mixed.seed = 77;
    mixed.records = 6000;
    mixed.errorRate = 0.004;
    mixed.Add("x1: number 1..200")
        .Add("x2: number 1..50 empty 0.05")
        .Add("g: category p*3 q r s")
        .Add("h: category u v w")
        .Add("k: category a b c d")
        .Add("z: category m n")
        .Add("s = x1 + x2 if g = q")
        .Add("if g = p then h = u")
        .Add("if k = a then z = m")
        .Add("misspell k");
    const std::filesystem::path mixedTable = dir / "mixed.csv";
    qrgen::WriteTableFiles(mixed, mixedTable.string(), "");
    const std::filesystem::path handTable = dir / "hand.csv";
    qrtest::WriteHandTable(handTable, 5000);
    const std::filesystem::path smallTable = dir / "small.csv";
    qrtest::WriteHandTable(smallTable, 60);

    struct Case {
        const char* name;
        const std::filesystem::path* table;
        std::function<void(QrDriverOptions&)> set;
    };
    const auto rule = [](QrRuleOption option, int32_t value) {
        return [=](QrDriverOptions& o) { o.ruleOptions.push_back({option, value}); };
    };
    const std::vector<Case> cases = {
        {"categories and formulas", &mixedTable, {}},
        {"looser rules", &mixedTable,
         [](QrDriverOptions& o) { o.thresholds[QrThreshold::Probability] = 0.8; }},
        {"three conditions", &mixedTable,
         [](QrDriverOptions& o) { o.thresholds[QrThreshold::MaxConditions] = 3; }},
        {"dates, rare values", &handTable, {}},
        {"value parts", &handTable, rule(QrRuleOption::StartsWith, 1)},
        {"every deviation listed", &handTable, rule(QrRuleOption::FilterFalseAlarms, 0)},
        {"empty cells as a value", &handTable,
         [](QrDriverOptions& o) {
             QrDriverFieldSetting x;
             x.name = "x";
             x.kind = QrDriverFieldSetting::Number;
             x.emptyAsValue = true;
             o.fields.push_back(x);
             o.thresholds[QrThreshold::Probability] = 0.9;
         }},
        {"rules with deviations only", &handTable, [](QrDriverOptions& o) { o.rulesChoice = 1; }},
        {"no interval conditions", &handTable, rule(QrRuleOption::Intervals, 0)},
        {"few records, many rules", &smallTable,
         [](QrDriverOptions& o) {
             o.thresholds[QrThreshold::MinCases] = 3;
             o.thresholds[QrThreshold::Probability] = 0.6;
             o.thresholds[QrThreshold::MaxConditions] = 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QrDriverOptions options;
        if (c.set) c.set(options);
        QrDriverOptions everyRule = options;
        everyRule.checkEveryRule = true;
        const QrDriverResult oracle = RunWith(*c.table, 1, everyRule);
        ASSERT_EQ(oracle.exitCode, 0) << oracle.error;
        ASSERT_GT(oracle.ifThenRules, 0);
        const std::string reference = Outcome(oracle);
        for (const int workers : {1, 3}) {
            const QrDriverResult fast = RunWith(*c.table, workers, options);
            EXPECT_EQ(qrtest::FirstDifference(Outcome(fast), reference), "") << workers << " workers";
        }
    }
}

}  // namespace
