// Two analyses in one process at once: each run keeps its regional settings and its worker count with its
// own document, so two tables read with different number characters and report decimals, analysed on two
// threads at the same time, give byte for byte what each gives alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/intl.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

// A table of planted formulas, value rules and misspellings written with `decimal` as the decimal character
// and `delimiter` between the fields.
std::filesystem::path WriteTable(const qrtest::ScratchDir& dir, const std::string& name, uint64_t seed,
                                 char delimiter, char decimal) {
    qrgen::TableDescription spec;
    spec.seed = seed;
    spec.records = 1500;
    spec.errorRate = 0.01;
    spec.Add("x: number 1..100 decimals 2")
        .Add("g: category p*2 q r")
        .Add("h: category u v")
        .Add("y = 2.5 * x + 3 if g = p decimals 2")
        .Add("if g = q then h = u")
        .Add("misspell g");
    std::ostringstream csv;
    qrgen::GenerateTable(spec, csv);
    std::string text = csv.str();
    for (char& c : text) {
        if (c == ',')
            c = delimiter;
        else if (c == '.')
            c = decimal;
    }
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Everything a run gives that the settings could change: the overview, the run report, the rule counts,
// the deviating values and the spelling findings, the messages and the exit.
std::string Outcome(const QrDriverResult& r) {
    std::ostringstream out;
    out << r.exitCode << '|' << r.error << '|' << r.definition << '|' << r.records << '|' << r.ifThenRules
        << '|' << r.formulaRules << "\n";
    for (const QrDriverField& f : r.fields)
        out << f.name << ' ' << f.meanText << ' ' << f.deviationText << "\n";
    out << r.report << "\n" << r.runReport << "\n";
    for (const QrDriverDeviation& d : r.deviations) {
        out << d.record << ' ' << d.field << ' ' << d.value << ' ' << d.level << ':';
        for (uint32_t rule : d.rules) out << ' ' << rule;
        out << "\n";
    }
    for (const QrDriverSpelling& s : r.spelling)
        out << s.record << ' ' << s.field << ' ' << s.value << ' ' << s.frequentValue << "\n";
    for (const std::string& m : r.messages) out << m << "\n";
    return out.str();
}

struct RunCase {
    std::filesystem::path table;
    QrDriverOptions options;
};

TEST(DriverConcurrentRuns, TwoTablesWithTheirOwnSettingsGiveWhatEachGivesAlone) {
    qrtest::ScratchDir dir;
    const QrRegionalSettings program = QrProgramRegional();
    std::vector<RunCase> cases(2);
    // A decimal point, grouping by commas, two report decimals, two workers.
    cases[0].table = WriteTable(dir, "point.csv", 11, ',', '.');
    cases[0].options.decimal = ".";
    cases[0].options.thousands = ",";
    cases[0].options.digits = 2;
    cases[0].options.workers = 2;
    // A decimal comma, no grouping, four report decimals, three workers.
    cases[1].table = WriteTable(dir, "comma.csv", 23, ';', ',');
    cases[1].options.decimal = ",";
    cases[1].options.thousands = "none";
    cases[1].options.digits = 4;
    cases[1].options.workers = 3;

    std::vector<std::string> alone;
    for (const RunCase& c : cases) {
        const QrDriverResult r = QrRunDriver(c.table.string(), nullptr, c.options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_GT(r.ifThenRules + r.formulaRules, 0);
        EXPECT_FALSE(r.deviations.empty());
        alone.push_back(Outcome(r));
    }
    // The settings took effect: each table's numbers were read as numbers and are shown with its own
    // decimal character.
    auto meanOfX = [](const std::string& outcome) {
        const size_t at = outcome.find("\nx ");
        return at == std::string::npos ? std::string()
                                       : outcome.substr(at + 3, outcome.find(' ', at + 3) - at - 3);
    };
    EXPECT_NE(meanOfX(alone[0]).find('.'), std::string::npos) << meanOfX(alone[0]);
    EXPECT_NE(meanOfX(alone[1]).find(','), std::string::npos) << meanOfX(alone[1]);
    ASSERT_NE(alone[0], alone[1]);

    // Both at once, a few times over, so that their passes overlap in different ways.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> together(cases.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < cases.size(); ++i)
            threads.emplace_back([&, i] {
                together[i] = Outcome(QrRunDriver(cases[i].table.string(), nullptr, cases[i].options));
            });
        for (std::thread& t : threads) t.join();
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(together[i], alone[i]) << "round " << round;
    }
    // The program's own regional settings were not touched by either run.
    EXPECT_EQ(QrProgramRegional().decimal, program.decimal);
    EXPECT_EQ(QrProgramRegional().thousand, program.thousand);
    EXPECT_EQ(QrProgramRegional().digits, program.digits);
}

}  // namespace
