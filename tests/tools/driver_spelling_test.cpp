// Misspelt values are found as well in large tables as in small ones: a misspelling recurs more often the
// more records a table has, and is still one beside the hundreds of thousands of its correct value.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

TEST(DriverSpelling, EveryPlantedMisspellingIsFoundAtEveryTableSize) {
    qrtest::ScratchDir dir;
    for (const uint32_t records : {10'000u, 100'000u}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        qrgen::TableDescription description;
        description.seed = 7;
        description.records = records;
        description.Add("x: number 1..100")
            .Add("c2: category rome paris london berlin madrid")
            .Add("misspell c2 errors 0.01");
        const std::string table = (dir / ("t" + std::to_string(records) + ".csv")).string();
        const std::vector<qrgen::Deviation> planted = qrgen::WriteTableFiles(description, table, "");
        // At 100,000 records a misspelt text recurs up to seven times.
        ASSERT_GT(planted.size(), records / 200);

        const QrDriverResult r = QrRunDriver(table, nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        std::set<std::pair<uint32_t, std::string>> found;
        for (const QrDriverSpelling& s : r.spelling) {
            EXPECT_TRUE(found.insert({s.record, s.field}).second) << s.record;  // each record once
            EXPECT_NE(s.value, s.frequentValue);
            EXPECT_GT(s.frequentCount, records / 6);
        }
        std::set<std::pair<uint32_t, std::string>> expected;
        for (const qrgen::Deviation& d : planted) expected.insert({d.record, d.field});
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
