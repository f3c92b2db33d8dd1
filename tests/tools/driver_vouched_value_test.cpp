// A value a formula rule lists that an if-then rule holding on its record vouches for: the false-alarm
// filter leaves it out of the deviations and the driver counts it; with the filter off it is listed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

TEST(DriverVouchedValue, AHoldingRuleClearsAValueAFormulaListsAndTheDriverSaysSo) {
    qrtest::ScratchDir dir;
    const auto table = dir / "f.csv";
    {
        // f = 2x + 3 on every record; a tenth of the records have k = z and x from 249 to 258 (f from 501
        // to 519), so "if k is z then f is about 501 ... 519" holds. Record 51 has k = z and f = 510 where
        // 2x + 3 is 203: the formula lists it, the if-then rule holds on it.
        std::ofstream out(table);
        out << "x,k,f\n";
        const char* others[] = {"p", "q", "r"};
        for (int i = 0; i < 200; ++i) {
            int x = 1 + (i * 37) % 240;
            std::string k = others[i % 3];
            if (i % 10 == 0) {
                x = 249 + (i / 10) % 10;
                k = "z";
            }
            int f = 2 * x + 3;
            if (i == 50) {
                x = 100;
                k = "z";
                f = 510;
            }
            out << x << "," << k << "," << f << "\n";
        }
    }
    auto listsRecord51 = [](const QrDriverResult& r) {
        for (const QrDriverDeviation& d : r.deviations)
            if (d.record == 51 && d.field == "f") return true;
        return false;
    };
    const QrDriverResult filtered = QrRunDriver(table.string(), nullptr);
    ASSERT_EQ(filtered.exitCode, 0) << filtered.error;
    EXPECT_FALSE(listsRecord51(filtered)) << filtered.runReport;
    EXPECT_EQ(filtered.vouchedFormulaValues, 1u) << filtered.runReport;

    QrDriverOptions all;
    all.ruleOptions.push_back({QrRuleOption::FilterFalseAlarms, 0});  // --all-deviations
    const QrDriverResult listed = QrRunDriver(table.string(), nullptr, all);
    ASSERT_EQ(listed.exitCode, 0) << listed.error;
    EXPECT_TRUE(listsRecord51(listed)) << listed.runReport;
    EXPECT_EQ(listed.vouchedFormulaValues, 0u);
}

}  // namespace
