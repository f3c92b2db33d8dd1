// The sample table of the formula search: which records become rows, the window over the first records,
// coverage of rare columns, growth beyond 15 rows and a record dropped whole when no row can be added.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "laws/formula_sample.h"

namespace {

// Codes and score of a record whose columns are all searched (empty values not read as zero).
struct Offer {
    std::vector<uint8_t> codes;
    int score = 0;
    explicit Offer(const std::vector<double>& values) {
        for (double v : values) {
            uint8_t code = std::fabs(v) > 1e-7 ? kQrSampleValue : 0;
            if (code && std::fabs(v - 1) > 1e-7) code |= kQrSampleNotOne;
            score += code > 0x0F;
            codes.push_back(code);
        }
    }
};

bool Add(CQrBuildTable& table, const std::vector<double>& values, int coverageTarget) {
    Offer offer(values);
    table.coverageTarget = coverageTarget;
    return table.AddRow(values.data(), offer.score, offer.codes.data());
}

TEST(FormulaSampleTable, WindowLengthAndFirstRowsSpreadOverTheFirstRecords) {
    EXPECT_EQ(CQrBuildTable(2, 14).windowLength, 0);
    EXPECT_EQ(CQrBuildTable(2, 60).windowLength, 4);
    EXPECT_EQ(CQrBuildTable(2, 1000000).windowLength, 10);

    // 60 records, window 4: each row is followed by four records that may replace it and one that closes
    // the window, so the table takes one record in six while the columns are not all covered.
    CQrBuildTable table(2, 60);
    ASSERT_EQ(table.storageFailed, 0);
    for (int i = 0; i < 60; ++i) Add(table, {static_cast<double>(i + 2), 0}, 2);  // column 1 never covered
    EXPECT_EQ(table.GetRowCount(), 10);
    EXPECT_EQ(table.Value(0, 0), 2);
    EXPECT_EQ(table.Value(1, 0), 8);
    EXPECT_EQ(table.Value(9, 0), 56);

    // A higher score inside the window replaces the open row while coverage is incomplete.
    CQrBuildTable scored(3, 150);
    Add(scored, {5, 0, 0}, 3);
    EXPECT_TRUE(Add(scored, {5, 6, 7}, 3));
    EXPECT_EQ(scored.GetRowCount(), 1);
    EXPECT_EQ(scored.Value(0, 2), 7);
    EXPECT_EQ(scored.coveredColumns, 3);
    EXPECT_EQ(scored.nonZeroCounts, (std::vector<uint32_t>{1, 1, 1}));
    // Covered now: the window no longer replaces.
    EXPECT_FALSE(Add(scored, {9, 9, 9}, 3));
    EXPECT_EQ(scored.Value(0, 0), 5);
}

TEST(FormulaSampleTable, ReplacementKeepsTheColumnCounts) {
    CQrBuildTable table(2, 15);  // window 1
    Add(table, {1, 0}, 5);       // row 0: a 1 (nonzero, not counted as informative)
    EXPECT_EQ(table.nonZeroCounts, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(table.nonOneCounts, (std::vector<uint32_t>{0, 0}));
    Add(table, {3, 4}, 5);  // replaces row 0 inside the window
    EXPECT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.nonZeroCounts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(table.nonOneCounts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(table.coveredColumns, 2);
}

// Fills the first 15 rows with records that leave column 2 at 0 (window 0: every other record counts).
CQrBuildTable& FillFifteen(CQrBuildTable& table) {
    for (int i = 0; i < 30; ++i) Add(table, {static_cast<double>(i + 2), 3, 0}, 3);
    EXPECT_EQ(table.GetRowCount(), 15);
    return table;
}

TEST(FormulaSampleTable, GrowsForARecordThatCoversANewColumnAndReplacesRedundantRows) {
    CQrBuildTable table(3, 14);
    FillFifteen(table);
    // Same score as the weakest row and nothing new: passed over.
    EXPECT_FALSE(Add(table, {7, 7, 0}, 3));
    EXPECT_EQ(table.GetRowCount(), 15);
    // A 1 in column 2 is new (nonzero) but scores no higher: the table grows by one row.
    EXPECT_TRUE(Add(table, {0, 0, 1}, 3));
    EXPECT_EQ(table.GetRowCount(), 16);
    EXPECT_EQ(table.nonZeroCounts[2], 1u);
    EXPECT_EQ(table.nonOneCounts[2], 0u);
    // A record with a 1 in the same column shows nothing new.
    EXPECT_FALSE(Add(table, {0, 0, 1}, 3));
    // A value other than 0 and 1 in column 2 with no higher score than the weakest row: it makes row 15
    // redundant (nonzero where that row is nonzero), so it replaces it instead of growing.
    EXPECT_FALSE(Add(table, {0, 0, 0}, 3));  // nothing new
    EXPECT_TRUE(Add(table, {0, 1, 5}, 3));
    EXPECT_EQ(table.GetRowCount(), 16);
    EXPECT_EQ(table.Value(15, 2), 5);
    EXPECT_EQ(table.nonZeroCounts[2], 1u);
    EXPECT_EQ(table.nonOneCounts[2], 1u);
}

TEST(FormulaSampleTable, ARecordThatNeedsARowThatCannotBeMadeIsDroppedWhole) {
    CQrBuildTable table(3, 14);
    FillFifteen(table);
    table.SetRowLimit(15);
    const std::vector<double> before(table.Row(0), table.Row(0) + 15 * 3);
    const auto nonZero = table.nonZeroCounts, nonOne = table.nonOneCounts;
    const int covered = table.coveredColumns;

    EXPECT_FALSE(Add(table, {0, 0, 1}, 3));
    EXPECT_EQ(table.GetRowCount(), 15);
    EXPECT_EQ(table.cellCount, 45);
    EXPECT_EQ(std::vector<double>(table.Row(0), table.Row(0) + 15 * 3), before);
    EXPECT_EQ(table.nonZeroCounts, nonZero);
    EXPECT_EQ(table.nonOneCounts, nonOne);
    EXPECT_EQ(table.coveredColumns, covered);

    // With room again the same record is taken.
    table.SetRowLimit(-1);
    EXPECT_TRUE(Add(table, {0, 0, 1}, 3));
    EXPECT_EQ(table.GetRowCount(), 16);
}

TEST(FormulaSampleTable, WorkTablesAreZeroedAndFreeable) {
    CQrPairsTable pairs(6);
    CQrRecordsTable counts(6);
    ASSERT_EQ(pairs.storageFailed, 0);
    ASSERT_EQ(counts.storageFailed, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pairs[static_cast<size_t>(i)], 0.0);
        EXPECT_EQ(counts[static_cast<size_t>(i)], 0u);
    }
    pairs.FreeStorage();
    EXPECT_EQ(pairs.storageFailed, 1);
    EXPECT_EQ(CQrPairsTable(-1).storageFailed, 1);
    EXPECT_EQ(CQrBuildTable(0, 100).AddRow(nullptr, 0, nullptr), false);
}

}  // namespace
