// A value a formula rule lists that an if-then rule holding on its record vouches for: the false-alarm
// filter leaves it out of the deviations; a line lists the record on its other field instead where nothing
// vouches for that one, and where none is left the driver counts the value; with the filter off it is
// listed.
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
        // 2x + 3 is 203: the formula lists it, the if-then rule holds on it (and vouches for f), none for x.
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
    auto listedField51 = [](const QrDriverResult& r) {
        for (const QrDriverDeviation& d : r.deviations)
            if (d.record == 51) return d.field;
        return std::string();
    };
    struct Case {
        const char* name;
        bool filter;
        bool xInThen;             // x may stand in the Then part (its default)
        const char* listedField;  // record 51's listed field, empty when none
        uint32_t vouched;
    };
    for (const Case& c : {Case{"filter: on x, where nothing vouches", true, true, "x", 0},
                          Case{"filter, x never in the Then part: cleared", true, false, "", 1},
                          Case{"all deviations: on f", false, true, "f", 0}}) {
        SCOPED_TRACE(c.name);
        QrDriverOptions options;
        if (!c.filter)
            options.ruleOptions.push_back({QrRuleOption::FilterFalseAlarms, 0});  // --all-deviations
        if (!c.xInThen) options.fields.push_back({"x", QrDriverFieldSetting::Keep, -1, 0});
        const QrDriverResult r = QrRunDriver(table.string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        EXPECT_EQ(listedField51(r), c.listedField) << r.runReport;
        EXPECT_EQ(r.vouchedFormulaValues, c.vouched);
    }
}

}  // namespace
