// Records that break a rule which may well be a chance finding are not graded as certain errors: a
// deviation's level is weighed by its rule's error probability, so the record that breaks a significant
// rule stays the first suspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

// 1,000 records. g is p on every third record and h is u exactly there, except record 301 (h = w): a
// significant rule broken once. s is y but on 30 records spread over both values of t, so the rules
// "If t is a Then s is y" and the like hold by chance (each error probability near 0.5) and are broken by
// the records with s = n.
std::string WriteTable(const qrtest::ScratchDir& dir) {
    const std::string path = (dir / "chance.csv").string();
    std::mt19937 random(5);
    std::vector<int> even, odd;
    for (int i = 0; i < 1000; ++i)
        if (i != 300) (i % 2 == 0 ? even : odd).push_back(i);
    std::shuffle(even.begin(), even.end(), random);
    std::shuffle(odd.begin(), odd.end(), random);
    std::vector<bool> no(1000, false);
    for (int k = 0; k < 14; ++k) no[static_cast<size_t>(even[static_cast<size_t>(k)])] = true;
    for (int k = 0; k < 16; ++k) no[static_cast<size_t>(odd[static_cast<size_t>(k)])] = true;
    std::ofstream out(path);
    out << "g,h,t,s\n";
    for (int i = 0; i < 1000; ++i) {
        const char* g = i % 3 == 0 ? "p" : i % 3 == 1 ? "q" : "r";
        const char* h = i % 3 == 0 ? (i == 300 ? "w" : "u") : (random() % 2 ? "v" : "w");
        out << g << ',' << h << ',' << (i % 2 == 0 ? 'a' : 'b') << ',' << (no[static_cast<size_t>(i)] ? 'n' : 'y')
            << '\n';
    }
    return path;
}

TEST(DriverChanceRules, BreakingAnInsignificantRuleIsNoCertainError) {
    qrtest::ScratchDir dir;
    const QrDriverResult r = QrRunDriver(WriteTable(dir), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    // The report holds rules that may be chance findings, broken by the records with s = n.
    ASSERT_NE(r.runReport.find("Error probability <        0.5"), std::string::npos) << r.runReport;
    ASSERT_FALSE(r.deviations.empty());
    const QrDriverDeviation& top = r.deviations.front();
    EXPECT_EQ(top.record, 301u);
    EXPECT_EQ(top.field, "h");
    EXPECT_GT(top.level, 0.99);
    size_t chanceSuspects = 0;
    for (const QrDriverDeviation& d : r.deviations) {
        if (d.record == 301) continue;
        EXPECT_EQ(d.field, "s") << d.record;
        EXPECT_LT(d.level, top.level) << d.record;
        EXPECT_LT(d.level, 0.98) << d.record;
        ++chanceSuspects;
    }
    // Only the rules of smaller error probability (below 0.3) still list some of them.
    EXPECT_LT(chanceSuspects, 30u);
}

}  // namespace
