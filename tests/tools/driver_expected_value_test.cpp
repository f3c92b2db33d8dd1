// The value a formula expects on a deviating record comes from the record's numbers, whatever their
// display form: values of 1,000 and more with decimals, shown with thousands separators in an English and
// a German locale, expect a·x + b, also once the saved document is opened again, and the significant
// deviations are the same with or without grouping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace expected_value {
namespace {

// gross = 1.19 net (1.07 where country is c10, on 8 %), net 1,000 ... 5,000 with two decimals; every 97th
// record has a gross 40 % above its own. The numbers are written without grouping, with the decimal
// character given (a comma in a file delimited by semicolons).
struct Table {
    std::map<uint32_t, std::pair<double, double>> netAndFactor;  // by record number
    std::set<uint32_t> planted;
};

Table WriteTable(const std::filesystem::path& path, char decimal) {
    Table table;
    std::ofstream out(path);
    const char delimiter = decimal == ',' ? ';' : ',';
    out << "net" << delimiter << "country" << delimiter << "qty" << delimiter << "cat" << delimiter
        << "gross\n";
    uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (uint32_t r = 1; r <= 4000; ++r) {
        const double net = std::round((1000 + next() * 4000) * 100) / 100;
        const bool c10 = next() < 0.08;
        const std::string country = c10 ? "c10" : "c" + std::to_string(1 + static_cast<int>(next() * 9));
        const double factor = c10 ? 1.07 : 1.19;
        double gross = std::round(net * factor * 100) / 100;
        if (r % 97 == 0) {
            gross = std::round(gross * 140) / 100;
            table.planted.insert(r);
        }
        char line[128];
        std::snprintf(line, sizeof line, "%.2f,%s,%d,%c,%.2f\n", net, country.c_str(),
                      1 + static_cast<int>(r % 50), "abcd"[r % 4], gross);
        std::string text = line;
        if (decimal == ',')
            for (char& c : text) c = c == ',' ? ';' : c == '.' ? ',' : c;
        out << text;
        table.netAndFactor[r] = {net, factor};
    }
    return table;
}

// A number as the locale displays it: thousands and decimal characters given.
bool ReadDisplayed(const std::string& text, char thousands, char decimal, double& value) {
    std::string plain;
    for (const char c : text) {
        if (c == thousands) continue;
        plain += c == decimal ? '.' : c;
    }
    char* end = nullptr;
    value = std::strtod(plain.c_str(), &end);
    return !plain.empty() && *end == '\0';
}

std::set<std::pair<uint32_t, std::string>> Listed(const QrDriverResult& r) {
    std::set<std::pair<uint32_t, std::string>> listed;
    for (const QrDriverDeviation& d : r.deviations) listed.emplace(d.record, d.field);
    return listed;
}

TEST(DriverExpectedValue, ValuesAboveAThousandExpectTheLineInEveryLocale) {
    qrtest::ScratchDir dir;
    for (const auto& [locale, thousands, decimal] :
         std::vector<std::tuple<std::string, char, char>>{{"C.UTF-8", ',', '.'}, {"de_DE.UTF-8", '.', ','}}) {
        SCOPED_TRACE(locale);
        const qrtest::LocaleScope scope(locale);
        const std::filesystem::path path = dir / ("prices" + locale + ".csv");
        const Table table = WriteTable(path, decimal);
        QrDriverOptions saving;
        saving.saveDocument = (dir / ("prices" + locale + ".qnl")).string();
        const QrDriverResult r = QrRunDriver(path.string(), nullptr, saving);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        int checked = 0, grouped = 0;
        for (const QrDriverDeviation& d : r.deviations) {
            if (d.field != "gross" || d.expected.empty()) continue;
            const auto [net, factor] = table.netAndFactor.at(d.record);
            double expected = 0;
            ASSERT_TRUE(ReadDisplayed(d.expected, thousands, decimal, expected)) << d.expected;
            EXPECT_NEAR(expected, net * factor, 0.02) << "record " << d.record << " expects " << d.expected;
            grouped += d.expected.find(thousands) != std::string::npos ? 1 : 0;
            ++checked;
        }
        EXPECT_GE(checked, static_cast<int>(table.planted.size()) - 2) << r.runReport;
        EXPECT_EQ(grouped, checked);

        // The saved document opened again (its records read from the table, not from the run's stores):
        // the same expected values.
        const QrDriverResult loaded = QrRunDriver(saving.saveDocument, nullptr);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.error;
        ASSERT_EQ(loaded.deviations.size(), r.deviations.size());
        for (size_t k = 0; k < r.deviations.size(); ++k)
            EXPECT_EQ(loaded.deviations[k].expected, r.deviations[k].expected)
                << "record " << r.deviations[k].record;

        // Only the deviations far from their expected values: the same whether the display groups
        // thousands or not.
        QrDriverOptions significant;
        significant.ruleOptions.push_back({QrRuleOption::SignificantOnly, 1});
        const QrDriverResult shownGrouped = QrRunDriver(path.string(), nullptr, significant);
        significant.thousands = "none";
        const QrDriverResult shownPlain = QrRunDriver(path.string(), nullptr, significant);
        ASSERT_EQ(shownGrouped.exitCode, 0) << shownGrouped.error;
        ASSERT_EQ(shownPlain.exitCode, 0) << shownPlain.error;
        const auto listed = Listed(shownGrouped);
        EXPECT_EQ(listed, Listed(shownPlain));
        size_t planted = 0;
        for (const uint32_t record : table.planted) planted += listed.count({record, "gross"});
        EXPECT_GE(planted * 4, table.planted.size() * 3);
    }
}

}  // namespace
}  // namespace expected_value
