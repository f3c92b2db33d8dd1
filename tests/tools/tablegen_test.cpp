// The test-table generator: determinism for a seed, the planted relations hold on every record but the
// listed deviations, the deviations are what they claim, and bad definitions are refused.
#include "tools/tablegen/tablegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using qrgen::Deviation;
using qrgen::TableDescription;

// Builds small tables in memory from description lines, reads the CSV text back as strings and
// checks the cells against values recomputed in the test. Generate is the usual path: it runs the
// generator into a string stream, hands out the deviations it returns and cuts the text into a
// Table, whose accessors find a cell by its column name. The deviation list numbers records from 1
// while rows are indexed from 0, so the checks look for r + 1. The last two tests go other ways:
// one feeds definitions that must throw, the other writes files to a scratch folder.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    size_t Column(const std::string& name) const {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        // ADD_FAILURE marks the test as failed but lets it run on; the fatal macros cannot be used
        // in a function that returns a value. After an unknown name the caller therefore goes on
        // with column 0.
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    // std::stod throws on an empty cell, so this is for columns that are filled on every record.
    double Number(size_t row, const std::string& name) const { return std::stod(rows[row][Column(name)]); }
    const std::string& Text(size_t row, const std::string& name) const { return rows[row][Column(name)]; }
};

std::vector<std::string> Split(const std::string& line) {
    // Starting with one cell keeps empty cells at both ends: "1,,3" gives three cells, "1," gives
    // two and an empty line gives one. Quotes have no meaning here, so a value must not contain a
    // comma.
    std::vector<std::string> cells(1);
    for (char c : line) {
        if (c == ',')
            cells.emplace_back();
        else
            cells.back().push_back(c);
    }
    return cells;
}

Table Generate(const TableDescription& spec, std::vector<Deviation>& deviations,
               std::string* bytes = nullptr) {
    std::ostringstream out;
    deviations = qrgen::GenerateTable(spec, out);
    if (bytes) *bytes = out.str();
    Table t;
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line);
    t.header = Split(line);
    while (std::getline(in, line)) t.rows.push_back(Split(line));
    return t;
}

// The serial numbers of the deviations of one column.
std::vector<uint32_t> DeviatingRecords(const std::vector<Deviation>& deviations, const std::string& field) {
    std::vector<uint32_t> records;
    for (const Deviation& d : deviations)
        if (d.field == field) records.push_back(d.record);
    return records;
}

bool Contains(const std::vector<uint32_t>& list, uint32_t serial) {
    return std::find(list.begin(), list.end(), serial) != list.end();
}

TEST(TableGenerator, SplitMix64FollowsItsReferenceSequence) {
    // The first outputs for seed 1234567, as the generator's published reference gives them.
    qrgen::SplitMix64 r(1234567);
    EXPECT_EQ(r.Next(), 6457827717110365317ull);
    EXPECT_EQ(r.Next(), 3203168211198807973ull);
    EXPECT_EQ(r.Next(), 9817491932198370423ull);
    // The ranges are half-open: Uniform may give 0 but not 1, and Below(7) gives 0 to 6.
    for (int i = 0; i < 1000; ++i) {
        const double u = r.Uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_LT(r.Below(7), 7u);
    }
}

TEST(TableGenerator, SameSeedSameBytesOtherSeedOtherBytes) {
    // The description mixes weighted categories, decimals, empty cells, a condition, noise and
    // misspellings, so a draw that did not follow from the seed in one of them would show as
    // differing bytes.
    auto spec = [](uint64_t seed) {
        TableDescription s;
        s.seed = seed;
        s.records = 300;
        s.errorRate = 0.02;
        s.Add("g: category p*3 q r").Add("x: number 1..100 decimals 2 empty 0.05").Add("y: number -5..5");
        s.Add("z = x * y + 3 if g = p noise 0.001").Add("misspell g");
        return s;
    };
    std::vector<Deviation> d1, d2, d3;
    std::string b1, b2, b3;
    Generate(spec(7), d1, &b1);
    Generate(spec(7), d2, &b2);
    Generate(spec(8), d3, &b3);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(d1, d2);
    EXPECT_NE(b1, b3);
    // Five description lines give four columns, because "misspell g" alters an existing column and
    // adds none.
    EXPECT_EQ(b1.substr(0, b1.find('\n')), "g,x,y,z");
}

TEST(TableGenerator, PlantedFormulasHoldExceptOnTheListedRecords) {
    TableDescription spec;
    spec.seed = 42;
    spec.records = 2000;
    spec.errorRate = 0.005;
    // Neither operand has empty cells and y starts at 1, so every row can be read as numbers and
    // the quotient never divides by zero.
    spec.Add("x: number 1..1000 decimals 2").Add("y: number 1..50").Add("g: category p q");
    spec.Add("sum = x + y").Add("prod = x * y").Add("quot = x / y").Add("lin = 2 * x + 3 if g = p");
    spec.Add("mixed = (x - y) * -2 / 4 errors 0");
    std::vector<Deviation> deviations;
    const Table t = Generate(spec, deviations);
    ASSERT_EQ(t.rows.size(), 2000u);

    // Each function repeats its formula with the same order of operations as the description. That
    // matters because the results are compared for exact equality of doubles, where another
    // grouping could differ in the last bit.
    struct Case {
        const char* field;
        double (*value)(double x, double y);
    };
    const Case cases[] = {
        {"sum", [](double x, double y) { return x + y; }},
        {"prod", [](double x, double y) { return x * y; }},
        {"quot", [](double x, double y) { return x / y; }},
        {"lin", [](double x, double) { return 2 * x + 3; }},
        {"mixed", [](double x, double y) { return (x - y) * -2 / 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::vector<uint32_t> listed = DeviatingRecords(deviations, c.field);
        if (std::string(c.field) == "mixed")
            EXPECT_TRUE(listed.empty());
        else
            EXPECT_GT(listed.size(), 0u);
        // A rate of 0.005 over 2000 records comes to about 10 deviations, so 30 leaves ample room
        // while still catching a rate applied wrongly.
        EXPECT_LT(listed.size(), 30u);
        size_t conditioned = 0;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            // Where the condition of "lin" fails there is no expected value to compare with; such
            // a record only must not be listed as a deviation of the formula.
            if (std::string(c.field) == "lin" && t.Text(r, "g") != "p") {
                EXPECT_FALSE(Contains(listed, static_cast<uint32_t>(r + 1)));
                continue;
            }
            ++conditioned;
            const double expected = c.value(t.Number(r, "x"), t.Number(r, "y"));
            const double actual = t.Number(r, "" + std::string(c.field));
            const double gap = std::fabs(actual - expected);
            if (Contains(listed, static_cast<uint32_t>(r + 1))) {
                // A deviation is off by at least 15 % of the value and at least 2.5 (less the rounding to
                // two decimals).
                EXPECT_GE(gap, std::max(0.15 * std::fabs(expected), 2.5) - 0.006) << "record " << r + 1;
            } else {
                // The written text reads back as the computed double.
                EXPECT_EQ(actual, expected) << "record " << r + 1;
            }
        }
        // Guards against a loop that checked almost nothing: "lin" applies to roughly half of the
        // 2000 records, the other formulas to all of them.
        EXPECT_GT(conditioned, 800u);
    }
}

TEST(TableGenerator, NoiseSpreadsEveryResult) {
    TableDescription spec;
    spec.records = 500;
    spec.Add("x: number 10..1000").Add("y: number 10..1000").Add("z = x + y noise 0.02");
    std::vector<Deviation> deviations;
    const Table t = Generate(spec, deviations);
    EXPECT_TRUE(deviations.empty());
    size_t exact = 0, beyond = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const double sum = t.Number(r, "x") + t.Number(r, "y");
        // Both operands are at least 10, so the sum is at least 20 and the division is sound.
        const double relative = std::fabs(t.Number(r, "z") - sum) / sum;
        EXPECT_LE(relative, 0.02 + 1e-12);
        exact += relative < 1e-6;
        beyond += relative > 1e-4;
    }
    // With noise spread evenly up to 0.02, a gap below 1e-6 has a chance of about 0.00005 per
    // record, and one above 1e-4 about 0.995. Over 500 records that is practically none and about
    // 497, well inside both bounds.
    EXPECT_LT(exact, 5u);
    EXPECT_GT(beyond, 450u);
}

TEST(TableGenerator, ValueRulesAndMisspellingsDeviateOnlyWhereListed) {
    TableDescription spec;
    spec.seed = 3;
    spec.records = 3000;
    spec.errorRate = 0.01;
    spec.Add("city: category Oslo*4 Bergen Molde").Add("zone: category north south west");
    spec.Add("if city = Oslo then zone = south probability 0.99").Add("misspell city errors 0.003");
    std::vector<Deviation> deviations;
    const Table t = Generate(spec, deviations);
    const std::vector<uint32_t> zoneOff = DeviatingRecords(deviations, "zone");
    const std::vector<uint32_t> misspelt = DeviatingRecords(deviations, "city");
    EXPECT_GT(zoneOff.size(), 5u);
    EXPECT_GT(misspelt.size(), 2u);
    std::map<std::string, int> cities;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const uint32_t serial = static_cast<uint32_t>(r + 1);
        const std::string& city = t.Text(r, "city");
        const bool known = city == "Oslo" || city == "Bergen" || city == "Molde";
        // Holds in both directions: a listed record must show an unknown name, and an unlisted one
        // must not. A misspelling that happened to produce another city of the list would fail
        // here.
        EXPECT_EQ(!known, Contains(misspelt, serial)) << "record " << serial << " " << city;
        if (!known) {
            // One letter changed: same length as one of the values, differing in one place.
            size_t best = 99;
            // Only names of the same length are compared. If none has that length, `best` keeps
            // its start value 99 and the check after the loop fails.
            for (const char* v : {"Oslo", "Bergen", "Molde"}) {
                const std::string s(v);
                if (s.size() != city.size()) continue;
                size_t diff = 0;
                for (size_t i = 0; i < s.size(); ++i) diff += s[i] != city[i];
                best = std::min(best, diff);
            }
            EXPECT_EQ(best, 1u) << city;
        }
        ++cities[city];
        // The rule is judged on the value before the misspelling.
        if (city == "Oslo") {
            // A misspelt Oslo no longer reads "Oslo" and is skipped here, so only records whose
            // city is still legible are judged, again in both directions.
            EXPECT_EQ(t.Text(r, "zone") != "south", Contains(zoneOff, serial)) << serial;
        }
    }
    // The weights 4, 1 and 1 give about 2000 Oslo and 500 Bergen in 3000 records; asking for a
    // factor of 3 instead of 4 leaves room for chance.
    EXPECT_GT(cities["Oslo"], 3 * cities["Bergen"]);
}

TEST(TableGenerator, EmptyCellsAndEmptyOperands) {
    TableDescription spec;
    spec.records = 400;
    spec.Add("x: number 1..9 empty 0.2").Add("y: number 1..9").Add("z = x - y");
    std::vector<Deviation> deviations;
    const Table t = Generate(spec, deviations);
    size_t empty = 0;
    for (const auto& row : t.rows) {
        // An empty last cell still counts as a cell, since Split keeps what follows the final
        // comma.
        ASSERT_EQ(row.size(), 3u);
        if (row[0].empty()) {
            ++empty;
            EXPECT_TRUE(row[2].empty());  // a formula over an empty cell is empty too
        }
    }
    // 400 records at a share of 0.2 give about 80 empty cells; the bounds lie well to either side.
    EXPECT_GT(empty, 40u);
    EXPECT_LT(empty, 130u);
}

TEST(TableGenerator, DecimalsRoundEveryResultAndWriteIt) {
    TableDescription spec;
    spec.records = 300;
    spec.Add("net: number 1..1000 decimals 2").Add("total = 1.17 * net decimals 2");
    std::vector<Deviation> deviations;
    const Table t = Generate(spec, deviations);
    EXPECT_TRUE(deviations.empty());
    size_t rounded = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const std::string& text = t.Text(r, "total");
        ASSERT_EQ(text.size() - text.find('.'), 3u) << text;  // two decimals written
        const double exact = 1.17 * t.Number(r, "net");
        // Rounding to two decimals moves a value by at most 0.005. For a net of 10.01 the product
        // is 11.7117, written as 11.71, a gap of 0.0017.
        EXPECT_LE(std::fabs(t.Number(r, "total") - exact), 0.005 + 1e-9);
        rounded += std::fabs(t.Number(r, "total") - exact) > 1e-9;
    }
    EXPECT_GT(rounded, 200u);  // most results lose their third and fourth decimal
}

TEST(TableGenerator, RefusesBadDefinitions) {
    const std::vector<std::vector<std::string>> bad = {
        {"x: number 5..1"},
        {"x: number 1..2 decimals 12"},
        {"x: number 1..2", "z = x decimals 1.5"},
        {"x: colour red"},
        {"x: number 1..2", "x: number 1..2"},
        {"x: number 1..2", "z = x + w"},
        {"x: number 1..2", "z = (x + 1"},
        {"x: number 1..2", "z = w + 1", "w = x"},  // a formula sees only the formulas before it
        {"x: number 1..2", "z = x if x = 1"},
        {"g: category a b", "if g = a then h = b"},
        {"x: number 1..2", "misspell x"},
        {"g: category a", "misspell g errors 2"},
        {"g: category a b", "if g = a then g = b probability 1.5"},
        {"what is this"},
    };
    for (const auto& lines : bad) {
        SCOPED_TRACE(lines.back());
        // Building the description and generating the table both stand inside the check, so a
        // definition may be refused at either step. An exception of an unrelated type fails the
        // test.
        EXPECT_THROW(
            {
                TableDescription spec;
                for (const std::string& line : lines) spec.Add(line);
                std::ostringstream out;
                qrgen::GenerateTable(spec, out);
            },
            qrgen::DescriptionError);
    }
}

TEST(TableGenerator, WritesTheTableAndTheDeviationList) {
    qrtest::ScratchDir dir;
    TableDescription spec;
    spec.records = 100;
    spec.errorRate = 0.05;
    spec.Add("a: number 1..10").Add("b = a * 3");
    const auto deviations = qrgen::WriteTableFiles(spec, (dir / "t.csv").string(), (dir / "d.csv").string());
    std::ifstream table(dir / "t.csv"), list(dir / "d.csv");
    std::string first;
    std::getline(table, first);
    EXPECT_EQ(first, "a,b");
    std::stringstream listed;
    listed << list.rdbuf();
    EXPECT_EQ(listed.str(), qrgen::DeviationsCsv(deviations));
    // Without a deviation the comparison above would cover no more than the heading of the list.
    ASSERT_FALSE(deviations.empty());
    EXPECT_EQ(listed.str().substr(0, 13), "record,field\n");
    // The folder "no" does not exist in the scratch folder, so the table file cannot be opened
    // there.
    EXPECT_THROW(qrgen::WriteTableFiles(spec, (dir / "no" / "t.csv").string(), ""), std::runtime_error);
}

}  // namespace
