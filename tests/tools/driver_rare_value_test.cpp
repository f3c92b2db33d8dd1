// A value that one or two records hold among a thousand of one other value: the single-field rule that
// the common value forms lists the record as its deviation, and the record is a suspected error. Such a rule
// makes every if-then rule with the same Then part redundant, so no other rule is left to grade it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

struct RareCase {
    const char* name;
    const char* field;  // the field whose rare value is planted
    std::vector<std::string> options;
};

// 1,000 records: every field holds one value, except a planted value in record 301 of `v` (a categorical
// text), `status` (numbers read as categories), `amount` (a number) and `day` (a date), one field at a time.
std::string WriteTable(const qrtest::ScratchDir& dir, const std::string& planted) {
    const std::string path = (dir / (planted + ".csv")).string();
    std::ofstream out(path);
    out << "id,v,status,amount,day,w\n";
    const char* letters = "abc";
    for (int i = 0; i < 1000; ++i) {
        const bool rare = i == 300;
        out << i << ',' << (rare && planted == "v" ? "q" : "p") << ','
            << (rare && planted == "status" ? "7" : "1") << ','
            << (rare && planted == "amount" ? "9000" : "100") << ','
            << (rare && planted == "day" ? "01.02.2002" : "01.02.2020") << ',' << letters[(i * 7) % 3]
            << '\n';
    }
    return path;
}

TEST(DriverRareValue, AValueHeldByOneRecordUnderASingleFieldRuleIsASuspect) {
    const RareCase cases[] = {
        {"categorical text", "v", {}},
        {"numbers read as categories", "status", {"--field", "status=category"}},
        {"number", "amount", {}},
        {"date", "day", {}},
    };
    qrtest::ScratchDir dir;
    for (const RareCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(WriteTable(dir, c.field));
        std::string path, error;
        QrDriverOptions options;
        ASSERT_TRUE(QrParseDriverArguments(arguments, path, options, error)) << error;
        const QrDriverResult r = QrRunDriver(path, nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        bool found = false;
        for (const QrDriverDeviation& d : r.deviations) {
            EXPECT_EQ(d.record, 301u) << d.field;  // nothing else is flagged
            if (d.record == 301 && d.field == c.field) {
                found = true;
                EXPECT_GT(d.level, 0.99);
                EXPECT_FALSE(d.rules.empty());
            }
        }
        EXPECT_TRUE(found) << r.runReport;
    }
}

}  // namespace
