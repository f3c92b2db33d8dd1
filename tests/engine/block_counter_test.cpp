// The block counter gives the cells and sums of record-by-record counting over the same range of
// tables, across partial blocks, also when runs of records are counted into count copies of the tables on
// threads of their own and added up, and refuses the ranges it cannot count in blocks.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "model/quantity_intervals.h"
#include "tests/engine/engine_test_support.h"

using namespace qrtest;

namespace {

void ExpectSameCounts(const CQrTablesArray& got, const CQrTablesArray& want, int first, int end) {
    ASSERT_EQ(got.GetSize(), want.GetSize());
    for (int t = 0; t < got.GetSize(); ++t) {
        const CQrTable& a = *got.GetAt(t);
        const CQrTable& b = *want.GetAt(t);
        const bool counted = t >= first && t < end;
        for (uint32_t i = 0; i < a.GetRowCount(); ++i) {
            ASSERT_EQ(a.GetRowSum(i), b.GetRowSum(i)) << t << " " << i;
            if (!counted) {
                ASSERT_EQ(a.GetRowSum(i), 0u) << t;
            }
            for (uint32_t j = 0; j < a.GetColumnCount(); ++j)
                ASSERT_EQ(a.GetCount(i, j), b.GetCount(i, j)) << t << " " << i << " " << j;
        }
        for (uint32_t j = 0; j < a.GetColumnCount(); ++j)
            ASSERT_EQ(a.GetColumnSum(j), b.GetColumnSum(j)) << t;
    }
}

// Counts records 0 .. count - 1 into the tables' range [first, end): record by record through the tables
// array, or through the block counter.
void CountRange(CategoricalTable& table, CQrTablesArray& tables, int first, int end, bool blocked) {
    CQrRecordConditionCache cache(static_cast<int>(table.context.fields.size()));
    CQrBlockCounter blocks(tables, first, end, static_cast<int>(table.context.fields.size()));
    ASSERT_TRUE(!blocked || blocks.IsUsable());
    for (uint32_t r = 0; r < table.records; ++r) {
        CQrRecordContext record = table.Record(r);
        cache.Attach(record);
        record.firstTable = first;
        record.endTable = end;
        ASSERT_EQ(blocked ? blocks.AddRecord(record) : tables.AddRecord(record), 1);
    }
    if (blocked) blocks.Flush();
}

// Each range of tables made by make counts the same in blocks as record by record.
template <class Make>
void ExpectRangesCountLikeRecordByRecord(CategoricalTable& table, const Make& make,
                                         std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [first, end] : ranges) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
        CQrTablesArray perRecord, blocked;
        make(perRecord);
        make(blocked);
        CountRange(table, perRecord, first, end, false);
        CountRange(table, blocked, first, end, true);
        ExpectSameCounts(blocked, perRecord, first, end < 0 ? perRecord.GetSize() : end);
    }
}

// The records split into the given runs, each counted on a thread of its own into its own count copies
// of the tables made by make (the first run into the tables themselves), in blocks; the copies added up
// give the counts of record-by-record counting.
template <class Make>
void ExpectRunsCountLikeRecordByRecord(CategoricalTable& table, const Make& make,
                                       const std::vector<uint32_t>& runStarts) {
    CQrTablesArray perRecord, split;
    make(perRecord);
    make(split);
    CountRange(table, perRecord, 0, -1, false);
    const int fields = static_cast<int>(table.context.fields.size());
    std::vector<std::unique_ptr<CQrTablesArray>> copies;
    for (size_t r = 1; r < runStarts.size(); ++r) copies.push_back(split.MakeCountCopies());
    std::vector<std::thread> threads;
    for (size_t r = 0; r < runStarts.size(); ++r)
        threads.emplace_back([&, r] {
            CQrTablesArray& tables = r == 0 ? split : *copies[r - 1];
            CQrRecordConditionCache cache(fields);
            CQrBlockCounter blocks(tables, 0, -1, fields);
            EXPECT_TRUE(blocks.IsUsable());
            const uint32_t end = r + 1 < runStarts.size() ? runStarts[r + 1] : table.records;
            for (uint32_t i = runStarts[r]; i < end; ++i) {
                CQrRecordContext record = table.Record(i);
                cache.Attach(record);
                record.workerIndex = static_cast<int>(r);
                EXPECT_EQ(blocks.AddRecord(record), 1);
            }
            EXPECT_EQ(blocks.Flush(), 1);
        });
    for (std::thread& thread : threads) thread.join();
    for (const auto& copy : copies) split.AddCounts(*copy);
    ExpectSameCounts(split, perRecord, 0, perRecord.GetSize());
}

// Fields tables with empty and missing values and a numeric field with missing numbers; 20,000 records end
// in a partial block. Each worker share of the tables counts alone.
TEST(BlockCounter, FieldsTablesCountLikeRecordByRecord) {
    MixedCountTable mixed;
    CategoricalTable& table = mixed.table;
    auto makeTables = [&](CQrTablesArray& tables) { MakePairTables(tables, table); };
    ExpectRangesCountLikeRecordByRecord(table, makeTables, {{0, -1}, {0, 1}, {1, 3}, {2, 3}});
    // Runs that end inside a block, one of a single record, one empty.
    ExpectRunsCountLikeRecordByRecord(table, makeTables, {0, 1, 1, 5000, 11111});
}

// The conjunction tables of a search step, whose holding conjunctions the block counter finds once per
// record; a range that mixes table kinds is left to record-by-record counting.
TEST(BlockCounter, ConjunctionTablesCountLikeRecordByRecord) {
    CategoricalTable table;
    for (int f = 0; f < 4; ++f) table.AddField("F" + std::to_string(f), {"v1", "v2", "v3"});
    std::vector<std::vector<uint16_t>> rows;
    for (int r = 0; r < 3001; ++r) {
        const auto a = static_cast<uint16_t>(1 + r % 3), b = static_cast<uint16_t>(1 + (r / 3) % 3);
        rows.push_back({a, b, static_cast<uint16_t>(r % 10 == 0 ? 0 : 1 + (a + b) % 3),
                        static_cast<uint16_t>(1 + (r / 9) % 3)});
    }
    table.SetRecords(rows);
    table.context.probability = 0.6;
    CQrQualityLawContainer container(table.context);
    CQrFieldAndCondTable* first = nullptr;
    for (int step = 1; container.IsSearchOpen() && step < 20 && !first; ++step) {
        CQrTableCounter counter(container.GetTables(), table.context);
        ASSERT_EQ(counter.Count(table.records, 1, table.Source()), 1);
        container.SearchStep(step);
        if (container.GetTables().GetSize() > 0)
            first = dynamic_cast<CQrFieldAndCondTable*>(container.GetTables().GetAt(0));
    }
    ASSERT_NE(first, nullptr);
    const int begin = first->GetFirstColumn(), end = begin + static_cast<int>(first->GetColumnCount());
    ASSERT_GT(end - begin, 10);
    auto make = [&](CQrTablesArray& tables) {
        for (int f = 0; f < 4; ++f)
            tables.Add(std::make_unique<CQrFieldAndCondTable>(*table.fields[static_cast<size_t>(f)],
                                                              container.GetConjunctionStorePtr(), begin, end,
                                                              f == 0, table.context, true));
    };
    ExpectRangesCountLikeRecordByRecord(table, make, {{0, -1}, {1, 3}, {3, 4}});
    {
        // A column's sum is the records in which its conjunction holds (every field here has a position
        // on every record, the empty value's included), whichever way the counts were kept.
        CQrTablesArray tables;
        make(tables);
        CountRange(table, tables, 0, -1, true);
        const CQrMltCndArr& store = *container.GetConjunctionStorePtr();
        for (int x = begin; x < end; ++x) {
            uint32_t holds = 0;
            for (uint32_t r = 0; r < table.records; ++r)
                holds += store[x].condition->Evaluate(table.Record(r)) == QrConditionHolds ? 1 : 0;
            for (int t = 0; t < tables.GetSize(); ++t)
                ASSERT_EQ(tables.GetAt(t)->GetColumnSum(static_cast<uint32_t>(x - begin)), holds)
                    << t << " " << x;
        }
    }

    // Three runs of records, each with its count copies of the four tables.
    ExpectRunsCountLikeRecordByRecord(table, make, {0, 1000, 2047});

    CQrTablesArray mixed;
    make(mixed);
    mixed.Add(std::make_unique<CQrFieldsTable>(*table.fields[0], *table.fields[1]));
    EXPECT_FALSE(CQrBlockCounter(mixed, 0, -1, 4).IsUsable());
    EXPECT_TRUE(CQrBlockCounter(mixed, 0, 4, 4).IsUsable());
    EXPECT_TRUE(CQrBlockCounter(mixed, 4, 5, 4).IsUsable());
    EXPECT_FALSE(CQrBlockCounter(mixed, 5, 5, 4).IsUsable());
}

}  // namespace
