// One generated table analysed in other column orders (its columns reversed and shuffled, the records the
// same): the formulas under conditions are the same up to their direction, the later column of a formula's
// two is its result and the field its deviations are listed on, and a refitted formula's constant is its
// own fit rounded, not a fit to the rounded slope.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/mixed_table.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

using CellRow = std::vector<std::string>;

std::vector<CellRow> ReadCells(const std::filesystem::path& path) {
    std::vector<CellRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        CellRow row;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) row.push_back(cell);
        if (!line.empty() && line.back() == ',') row.emplace_back();
        rows.push_back(row);
    }
    return rows;
}

// The table with its columns in the order given (positions of the original columns).
void WriteColumnsInOrder(const std::vector<CellRow>& rows, const std::vector<size_t>& order,
                         const std::filesystem::path& path) {
    std::ofstream out(path);
    for (const CellRow& row : rows) {
        for (size_t k = 0; k < order.size(); ++k) out << (k ? "," : "") << row.at(order[k]);
        out << "\n";
    }
}

// A formula rule of the report: its If part (empty over all records), result field, argument field and
// formula line.
struct ReportedFormula {
    std::string condition;
    std::string result;
    std::string argument;
    std::string line;
    int number = 0;
};

std::vector<ReportedFormula> ReportedFormulas(const std::string& report) {
    std::vector<ReportedFormula> rules;
    const size_t section = report.find("FORMULA RULES:");
    if (section == std::string::npos) return rules;
    std::stringstream in(report.substr(section));
    std::string line;
    ReportedFormula* rule = nullptr;
    bool inWhere = false;
    while (std::getline(in, line)) {
        const size_t close = line.find(")\t");
        if (close != std::string::npos && close > 0 &&
            std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(close), ::isdigit)) {
            rules.push_back({});
            rule = &rules.back();
            rule->number = std::stoi(line.substr(0, close));
            const std::string rest = line.substr(close + 2);
            if (rest.rfind("If  ", 0) == 0) rule->condition = rest.substr(4);
            inWhere = false;
            continue;
        }
        if (rule == nullptr) continue;
        if (line.rfind("\twhere:\t", 0) == 0) {
            rule->result = line.substr(line.find(" = ") + 3);
            inWhere = true;
        } else if (inWhere && line.rfind("\t\t", 0) == 0 && rule->argument.empty()) {
            rule->argument = line.substr(line.find(" = ") + 3);
        } else if (line.rfind("\t", 0) == 0 && line.find(" = ") != std::string::npos && rule->line.empty() &&
                   line.find("Then") == std::string::npos) {
            rule->line = line.substr(1);
            inWhere = false;
        }
    }
    return rules;
}

// The condition and the pair of fields of a rule, in name order (its direction aside).
std::string PairOfFields(const ReportedFormula& rule) {
    return rule.condition + " : " + std::min(rule.result, rule.argument) + " ~ " +
           std::max(rule.result, rule.argument);
}

TEST(DriverColumnOrder, FormulasAreTheSameInAnyColumnOrderTheLaterFieldTheResult) {
    qrtest::ScratchDir dir;
    qrgen::TableDescription description;
    description.seed = 7;
    description.records = 200;
    description.errorRate = 0.01;
    for (int i = 1; i <= 4; ++i) description.Add("z" + std::to_string(i) + ": number 1..1000");
    description.Add("c1: category a b").Add("c2: category p q r");
    description.Add("y1 = 2 * z1 + 3 if c1 = a").Add("y2 = 3 * z2 - 7 if c2 = p");
    description.Add("y3 = 4 * z3 + 10 if c1 = b").Add("y4 = 5 * z4 if c2 = q");
    const std::filesystem::path table = dir / "t.csv";
    const std::filesystem::path planted = dir / "planted.csv";
    qrgen::WriteTableFiles(description, table.string(), planted.string());

    // The planted deviations by record: the formula's result field as generated (y1 .. y4).
    std::map<uint32_t, std::string> plantedFields;
    const std::vector<CellRow> plantedRows = ReadCells(planted);
    for (size_t k = 1; k < plantedRows.size(); ++k)
        plantedFields[static_cast<uint32_t>(std::stoul(plantedRows[k].at(0)))] = plantedRows[k].at(1);
    ASSERT_GE(std::count_if(plantedFields.begin(), plantedFields.end(),
                            [](const auto& p) { return p.second == "y3"; }),
              1);

    const std::vector<CellRow> rows = ReadCells(table);
    const size_t width = rows.at(0).size();
    std::vector<size_t> asIs(width), reversed(width);
    for (size_t k = 0; k < width; ++k) asIs[k] = k, reversed[k] = width - 1 - k;
    // A fixed shuffle: every y before its z for y1 and y3, after it for y2 and y4.
    // z1 z2 z3 z4 c1 c2 y1 y2 y3 y4 -> y3 z2 c2 y1 z4 z1 y4 c1 z3 y2
    const std::vector<size_t> shuffled = {8, 1, 5, 6, 3, 0, 9, 4, 2, 7};
    ASSERT_EQ(shuffled.size(), width);

    std::set<std::string> firstSet;
    for (const auto& [name, order] : std::vector<std::pair<std::string, std::vector<size_t>>>{
             {"as generated", asIs}, {"reversed", reversed}, {"shuffled", shuffled}}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / (name.substr(0, 3) + ".csv");
        WriteColumnsInOrder(rows, order, path);
        std::map<std::string, size_t> column;
        for (size_t k = 0; k < order.size(); ++k) column[rows[0][order[k]]] = k;

        const QrDriverResult r = QrRunDriver(path.string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const std::vector<ReportedFormula> rules = ReportedFormulas(r.runReport);
        std::set<std::string> set;
        for (const ReportedFormula& rule : rules) {
            set.insert(PairOfFields(rule));
            // The later column of the two is the result.
            EXPECT_GT(column.at(rule.result), column.at(rule.argument))
                << rule.result << " = f(" << rule.argument << ") under " << rule.condition;
        }
        if (firstSet.empty())
            firstSet = set;
        else
            EXPECT_EQ(set, firstSet);
        // y3's formula under c1 is b, with both of its planted errors.
        EXPECT_EQ(set.count("c1 is b : y3 ~ z3"), 1u) << r.runReport;

        // Every planted error is listed, on the later column of its formula's two fields.
        std::map<uint32_t, std::string> listed;
        for (const QrDriverDeviation& d : r.deviations) listed[d.record] = d.field;
        for (const auto& [record, field] : plantedFields) {
            const std::string z = "z" + field.substr(1);
            const std::string later = column.at(field) > column.at(z) ? field : z;
            EXPECT_EQ(listed[record], later) << "record " << record;
        }
    }
    // The four planted formulas, each once (a copy found under a chance condition goes with it).
    EXPECT_EQ(firstSet, (std::set<std::string>{"c1 is a : y1 ~ z1", "c1 is b : y3 ~ z3", "c2 is p : y2 ~ z2",
                                               "c2 is q : y4 ~ z4"}));
}

// Lines of slope 1/3 under two conditions whose values lie far apart (z = (y + 7) / 3, y the earlier
// column): the constant is the fit's own, rounded, whatever the mean of y under the condition.
TEST(DriverColumnOrder, ARefittedLinesConstantIsItsOwnFitRounded) {
    qrtest::ScratchDir dir;
    qrgen::TableDescription description;
    description.seed = 11;
    description.records = 400;
    description.errorRate = 0.01;
    description.Add("z1: number 1..300").Add("z2: number 1000..3000").Add("c: category p q r");
    description.Add("y1 = 3 * z1 - 7 if c = p").Add("y2 = 3 * z2 - 7 if c = q");
    const std::filesystem::path table = dir / "t.csv";
    qrgen::WriteTableFiles(description, table.string(), "");
    const std::vector<CellRow> rows = ReadCells(table);
    // y1 y2 c z1 z2: the z fields follow, so z = (y + 7) / 3.
    WriteColumnsInOrder(rows, {3, 4, 2, 0, 1}, dir / "r.csv");

    for (const int digits : {2, 4}) {
        SCOPED_TRACE(std::to_string(digits) + " digits");
        QrDriverOptions options;
        options.digits = digits;
        const QrDriverResult r = QrRunDriver((dir / "r.csv").string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const std::string slope = digits == 2 ? " = 0.33 * " : " = 0.3333 * ";
        const std::string constant = digits == 2 ? " + 2.33" : " + 2.3333";
        int lines = 0;
        for (const ReportedFormula& rule : ReportedFormulas(r.runReport)) {
            if (rule.condition != "c is p" && rule.condition != "c is q") continue;
            ++lines;
            EXPECT_EQ(rule.line.substr(1, slope.size()), slope) << rule.condition << ": " << rule.line;
            EXPECT_EQ(rule.line.substr(rule.line.size() - std::min(rule.line.size(), constant.size())),
                      constant)
                << rule.condition << ": " << rule.line;
        }
        EXPECT_EQ(lines, 2) << r.runReport;
    }
}

// The mixed table of 18 fields and the same file with its columns reversed: a line of two fields lists a
// planted error on its result, the later column of the two (f1 = 2 * x1 + 3 as generated, x1 = 0.5 * f1 -
// 1.5 reversed), and vouches for its result only; the orders differ only by the few correct values an
// interval rule lists where the line vouched for them in the other order.
TEST(DriverColumnOrder, APlantedErrorIsListedOnTheLinesResultInEitherOrder) {
    qrtest::ScratchDir dir;
    qrgen::TableDescription description;
    description.seed = 7;
    description.records = 10000;
    description.errorRate = 0.01;
    for (const std::string& line : qrtest::MixedTableDefinitions()) description.Add(line);
    const std::filesystem::path table = dir / "t.csv";
    std::set<uint32_t> planted, plantedOnF1;
    for (const qrgen::Deviation& d : qrgen::WriteTableFiles(description, table.string(), "")) {
        planted.insert(d.record);
        if (d.field == "f1") plantedOnF1.insert(d.record);
    }
    const std::vector<CellRow> rows = ReadCells(table);
    std::vector<size_t> reversed(rows.at(0).size());
    for (size_t k = 0; k < reversed.size(); ++k) reversed[k] = reversed.size() - 1 - k;
    WriteColumnsInOrder(rows, reversed, dir / "r.csv");

    for (const auto& [path, result, correctAllowed] :
         std::vector<std::tuple<std::filesystem::path, std::string, size_t>>{{table, "f1", 0},
                                                                             {dir / "r.csv", "x1", 10}}) {
        SCOPED_TRACE(path.filename().string());
        const QrDriverResult r = QrRunDriver(path.string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        std::map<uint32_t, std::set<std::string>> listed;
        size_t correct = 0;
        for (const QrDriverDeviation& d : r.deviations) {
            listed[d.record].insert(d.field);
            correct += planted.count(d.record) == 0 ? 1 : 0;
        }
        EXPECT_LE(correct, correctAllowed);
        size_t onResult = 0;
        for (const uint32_t record : plantedOnF1) {
            const auto found = listed.find(record);
            if (found == listed.end()) continue;  // a wrong value within the line's tolerance
            EXPECT_EQ(found->second.count(result), 1u) << "record " << record;
            onResult += found->second.count(result);
        }
        EXPECT_GE(onResult * 10, plantedOnF1.size() * 9);
    }
}

}  // namespace
