// Tables of 10,000 records where one formula holds on most records and a group of them (the records of a
// category's value, or of two values together) follows another relation or none: the planted errors are
// listed on the result field, the correct values of a group another formula explains are never listed,
// and a group no formula was found for is not listed whole by the formula of the rest. A restating
// interval rule of the two fields under a category's value does not vouch for a wrong value the formula
// lists. The mixed table lists each planted error of a formula on the formula's result field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/mixed_table.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace formula_groups {
namespace {

// A small deterministic generator (the same stream on every platform).
class Draw {
public:
    explicit Draw(uint64_t seed) : m_state(seed) {}
    double Unit() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
    }
    int Between(int low, int high) { return low + static_cast<int>(Unit() * (high - low + 1)); }
    double Real(double low, double high) { return low + Unit() * (high - low); }

private:
    uint64_t m_state;
};

double Cents(double v) {
    return std::round(v * 100) / 100;
}

std::string Text(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// One generated record: its texts by column, whether it belongs to the group, and its planted error.
struct Record {
    std::vector<std::string> cells;
    bool inGroup = false;
    bool planted = false;
};

struct Table {
    std::vector<std::string> header;
    std::string result;  // the column the errors are planted on
    std::vector<Record> records;
};

// A wrong value of y: moved by 0.5 ... 1.5 times the larger of 30 % of y and 5, up or down.
double Moved(Draw& draw, double y) {
    const double d = draw.Real(0.5, 1.5) * std::max(0.3 * std::fabs(y), 5.0);
    return Cents(draw.Unit() < 0.5 ? y + d : y - d);
}

// x 1 ... 1000, g g1 ... g10 (g10 on `share` of the records), h p q r, m m1 ... m25, w 1 ... 100 and y:
// 2x + 3, or what `group` makes of it for the records it names (answering true).
using GroupRule =
    std::function<bool(int x, const std::string& g, const std::string& h, const std::string& m, double& y)>;

Table LineWithGroup(uint64_t seed, double share, const GroupRule& group) {
    Draw draw(seed);
    Table table{{"x", "g", "h", "m", "w", "y"}, "y", {}};
    for (int r = 0; r < 10000; ++r) {
        const int x = draw.Between(1, 1000);
        const std::string g = draw.Unit() < share ? "g10" : "g" + std::to_string(draw.Between(1, 9));
        const std::string h(1, "pqr"[draw.Between(0, 2)]);
        const std::string m = "m" + std::to_string(draw.Between(1, 25));
        const int w = draw.Between(1, 100);
        double y = 2.0 * x + 3;
        Record record;
        record.inGroup = group(x, g, h, m, y);
        y = Cents(y);
        record.planted = draw.Unit() < 0.01;
        if (record.planted) y = Moved(draw, y);
        record.cells = {std::to_string(x), g, h, m, std::to_string(w), Text(y)};
        table.records.push_back(std::move(record));
    }
    return table;
}

// net 10 ... 5000 (2 decimals), country c1 ... c10 (c10 on `share`), qty, cat and gross = 1.19 net, 1.07 net
// in c10. Besides the 1 % of gross moved as above, every 250th record of c1 ... c9 with a net below 330 has
// a gross of 0.8 net: a wrong value that lies within the usual range of gross for such a net.
Table GrossAndNet(uint64_t seed, double share) {
    Draw draw(seed);
    Table table{{"net", "country", "qty", "cat", "gross"}, "gross", {}};
    int small = 0;
    for (int r = 0; r < 10000; ++r) {
        const double net = Cents(draw.Real(10, 5000));
        const std::string country = draw.Unit() < share ? "c10" : "c" + std::to_string(draw.Between(1, 9));
        Record record;
        record.inGroup = country == "c10";
        double gross = Cents(net * (record.inGroup ? 1.07 : 1.19));
        record.planted = draw.Unit() < 0.01;
        if (record.planted) {
            gross = Moved(draw, gross);
        } else if (!record.inGroup && net < 330 && ++small % 25 == 0) {
            record.planted = true;
            gross = Cents(0.8 * net);
        }
        record.cells = {Text(net), country, std::to_string(draw.Between(1, 50)),
                        std::string(1, "abcd"[draw.Between(0, 3)]), Text(gross)};
        table.records.push_back(std::move(record));
    }
    return table;
}

void Write(const Table& table, const std::filesystem::path& path) {
    std::ofstream out(path);
    for (size_t k = 0; k < table.header.size(); ++k) out << (k ? "," : "") << table.header[k];
    out << "\n";
    for (const Record& record : table.records) {
        for (size_t k = 0; k < record.cells.size(); ++k) out << (k ? "," : "") << record.cells[k];
        out << "\n";
    }
}

struct GroupCase {
    std::string name;
    std::function<Table()> make;
    // A formula is found for the group: none of its correct values may be listed. Otherwise the group is
    // not listed whole: at most a tenth of its correct values.
    bool explained;
};

TEST(DriverFormulaGroups, PlantedErrorsOnTheResultAndNoGroupListedWhole) {
    const std::vector<GroupCase> cases = {
        {"a hyperbola under g10",
         [] {
             return LineWithGroup(
                 3, 0.08, [](int x, const std::string& g, const std::string&, const std::string&, double& y) {
                     if (g != "g10") return false;
                     y = 200000.0 / x;
                     return true;
                 });
         },
         true},
        {"another line under g10 and a third where m is m20",
         [] {
             return LineWithGroup(
                 1, 0.04,
                 [](int x, const std::string& g, const std::string&, const std::string& m, double& y) {
                     if (g == "g10") y = 2.0 * x + 500;
                     if (g != "g10" && m == "m20") y = 3.0 * x + 3;
                     return g == "g10" || m == "m20";
                 });
         },
         true},
        {"another factor where country is c10, on 12 %", [] { return GrossAndNet(1, 0.12); }, true},
        {"another factor where country is c10, on 8 %", [] { return GrossAndNet(2, 0.08); }, true},
        {"a parabola under g10, which is not found",
         [] {
             return LineWithGroup(
                 1, 0.08, [](int x, const std::string& g, const std::string&, const std::string&, double& y) {
                     if (g != "g10") return false;
                     y = 0.002 * x * x + 5;
                     return true;
                 });
         },
         false},
        {"another line where g is g10 and h is p, found under neither",
         [] {
             return LineWithGroup(
                 1, 0.24,
                 [](int x, const std::string& g, const std::string& h, const std::string&, double& y) {
                     if (g != "g10" || h != "p") return false;
                     y = 2.0 * x + 500;
                     return true;
                 });
         },
         false},
    };
    qrtest::ScratchDir dir;
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Table table = c.make();
        const std::filesystem::path path = dir / "t.csv";
        Write(table, path);
        const QrDriverResult r = QrRunDriver(path.string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        std::map<uint32_t, std::set<std::string>> listed;
        for (const QrDriverDeviation& d : r.deviations) listed[d.record].insert(d.field);

        int groupRecords = 0, groupListed = 0, otherCorrectListed = 0;
        for (size_t k = 0; k < table.records.size(); ++k) {
            const Record& record = table.records[k];
            const auto found = listed.find(static_cast<uint32_t>(k + 1));
            if (record.planted) {
                // A planted error outside a group no formula explains is listed, on the result field.
                if (!c.explained && record.inGroup) continue;
                EXPECT_TRUE(found != listed.end() && found->second.count(table.result) == 1)
                    << "planted record " << k + 1 << " lists "
                    << (found == listed.end() ? std::string("nothing") : *found->second.begin());
                continue;
            }
            if (record.inGroup) ++groupRecords;
            if (found == listed.end()) continue;
            if (record.inGroup)
                ++groupListed;
            else
                ++otherCorrectListed;
        }
        if (c.explained)
            EXPECT_EQ(groupListed, 0) << r.runReport;
        else
            EXPECT_LE(groupListed * 10, groupRecords) << "of " << groupRecords;
        // Outside the groups the formula found under conditions stands for the rest: a chance condition's
        // copy lists no more than a few of the correct values.
        EXPECT_LE(otherCorrectListed, 10);
    }
}

// The mixed table at 1 % in both column orders: every planted error of a formula of two fields is listed
// on the field it was planted on, the formula's result, whatever rule vouches for that field.
TEST(DriverFormulaGroups, APlantedFormulaErrorIsListedOnItsResultField) {
    qrtest::ScratchDir dir;
    for (const uint64_t seed : {1u, 7u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        qrgen::TableDescription description;
        description.seed = seed;
        description.records = 10000;
        description.errorRate = 0.01;
        for (const std::string& line : qrtest::MixedTableDefinitions()) description.Add(line);
        const std::filesystem::path table = dir / "t.csv";
        const std::vector<qrgen::Deviation> planted = qrgen::WriteTableFiles(description, table.string(), "");
        const QrDriverResult r = QrRunDriver(table.string(), nullptr);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        std::map<uint32_t, std::set<std::string>> listed;
        for (const QrDriverDeviation& d : r.deviations) listed[d.record].insert(d.field);
        int checked = 0;
        for (const qrgen::Deviation& d : planted) {
            // f1 = 2 x1 + 3 and f4 = 3 x4 - 7 (under c1 = a): lines of two fields, written after their
            // arguments.
            if (d.field != "f1" && d.field != "f4") continue;
            ++checked;
            const auto found = listed.find(d.record);
            if (found == listed.end()) continue;  // a wrong value the line fits within its tolerance
            EXPECT_EQ(found->second.count(d.field), 1u) << "record " << d.record << " planted on " << d.field
                                                        << ", listed on " << *found->second.begin();
        }
        EXPECT_GT(checked, 100);
    }
}

}  // namespace
}  // namespace formula_groups
