// Value-part stores (record entries, texts, grading) and the spelling findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "common/archive.h"
#include "engine/deviations_summary.h"
#include "engine/spelling_findings.h"
#include "engine/value_part_store.h"

namespace {

// Rule n's level is levels[n] when b (the records of the text breaking it) is at least minGroup[n].
class FakeRules : public CQrValuePartRuleSource {
public:
    int GetThenFieldPosition(uint32_t) const override { return 4; }
    double GetDeviationLevel(uint32_t rule, int occurrences, int groupSize, uint32_t) override {
        calls.push_back({occurrences, groupSize});
        return groupSize >= minGroup[rule] ? levels[rule] : 0.0;
    }
    std::map<uint32_t, double> levels;
    std::map<uint32_t, int> minGroup;
    std::vector<std::pair<int, int>> calls;
};

TEST(ValuePartStore, RecordEntriesFollowRecordOrderAndTextsAreCapped) {
    CQrFieldHipDevRecStore store;
    EXPECT_EQ(store.AddRecordRule(3, 1), 0u);
    EXPECT_EQ(store.AddRecordRule(3, 2), 0u);
    EXPECT_EQ(store.AddRecordRule(8, 1), 1u);
    EXPECT_EQ(store.records[0].rules, (std::vector<uint32_t>{1, 2}));
    store.AddRecord("abc", 0);
    store.AddRecord("abc", 1);
    ASSERT_EQ(store.values.size(), 1u);
    EXPECT_EQ(store.values[0].positions, (std::vector<uint32_t>{0, 1}));

    CQrFieldHipDevRecStore full;
    for (uint32_t r = 0; r < CQrFieldHipDevRecStore::kMaxRecordEntries; ++r) full.AddRecordRule(r, 0);
    full.AddRecord("new", 0);
    EXPECT_TRUE(full.values.empty());
}

TEST(ValuePartStore, GradesTextsSeenTwiceWithTheGroupLevel) {
    FakeRules rules;
    rules.levels = {{1, 0.7}, {2, 0.6}};
    rules.minGroup = {{1, 2}, {2, 1}};
    CQrFieldHipDevRecStore store;
    store.AddRecordRule(0, 1);  // "dup" twice, both breaking rule 1: b = 2
    store.AddRecordRule(5, 1);
    store.AddRecordRule(6, 2);  // "once": d = 1, never graded
    store.AddRecordRule(9, 2);  // "weak": level 0.6 is not above the gate
    store.AddRecord("dup", 0);
    store.AddRecord("dup", 1);
    store.AddRecord("once", 2);
    store.AddRecord("weak", 3);
    for (const char* t : {"dup", "dup", "once", "weak", "weak", "weak"}) store.CountText(t);

    CQrDeviationsSummary summary;
    store.BuildSummaries(summary, rules);
    ASSERT_EQ(summary.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(summary[i].level, 0.7, 1e-12);
        EXPECT_EQ(summary[i].field, 4);
        EXPECT_EQ(summary[i].value, 0);
        EXPECT_EQ(summary[i].rules, (std::vector<CQrRuleRef>{{1, false}}));
    }
    EXPECT_EQ(summary[0].recordNumber, 1u);
    EXPECT_EQ(summary[1].recordNumber, 6u);
    EXPECT_EQ(rules.calls.front(), (std::pair<int, int>{2, 2}));
}

TEST(ValuePartStore, GroupSizeCountsTheTextsOtherRecordsBreakingTheRule) {
    // Texts held by many records, which break overlapping sets of rules (a record may list a rule twice,
    // and one record entry is listed twice under a text): b of (record, rule) is 1 plus the text's other
    // record entries that list the rule, each counted once.
    FakeRules rules;
    for (uint32_t n = 0; n < 7; ++n) {
        rules.levels[n] = 0.5 + 0.05 * n;
        rules.minGroup[n] = 1;
    }
    CQrFieldHipDevRecStore store;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (uint32_t r = 0; r < 300; ++r)
        for (uint32_t k = 0, rules = 1 + next(4); k < rules; ++k) store.AddRecordRule(r * 2, next(7));
    for (uint32_t j = 0; j < 300; ++j) {
        const std::string text = "t" + std::to_string(next(5));
        store.AddRecord(text, j);
        if (j == 17) store.AddRecord(text, j);
        store.CountText(text);
        store.CountText(text);
    }
    std::vector<std::pair<int, int>> expected;
    for (const CQrFieldHipDevValue& value : store.values)
        for (const uint32_t j : value.positions)
            for (const uint32_t n : store.records[j].rules) {
                int b = 1;
                for (const uint32_t other : value.positions) {
                    const std::vector<uint32_t>& listed = store.records[other].rules;
                    if (other != j && std::find(listed.begin(), listed.end(), n) != listed.end()) ++b;
                }
                expected.push_back({value.count, b});
            }
    CQrDeviationsSummary summary;
    store.BuildSummaries(summary, rules);
    EXPECT_EQ(rules.calls, expected);
    EXPECT_GT(summary.GetSize(), 0);
}

TEST(ValuePartStore, FindsTheNextRecordOverAllStores) {
    CQrFieldHipDevRecSummary s;
    s.Resize(3);
    s.stores[0].AddRecordRule(2, 0);
    s.stores[0].AddRecordRule(7, 0);
    s.stores[2].AddRecordRule(2, 0);
    s.stores[2].AddRecordRule(4, 0);
    s.BeginRecordWalk();
    std::vector<int> stores;
    std::vector<uint32_t> positions;
    std::vector<int64_t> seen;
    for (int64_t r = s.FindNextRecord(-1, stores, positions); r >= 0;
         r = s.FindNextRecord(r, stores, positions)) {
        seen.push_back(r);
        if (r == 2) {
            EXPECT_EQ(stores, (std::vector<int>{0, 2}));
            EXPECT_EQ(positions, (std::vector<uint32_t>{0, 0}));
        }
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 4, 7}));
}

CQlFieldSimilValue Group(uint16_t code, uint32_t count, std::array<int32_t, 3> records) {
    CQlFieldSimilValue g;
    g.valueCode = code;
    g.count = count;
    g.records = records;
    return g;
}

TEST(SpellingFindings, KeepsSmallGroupsOfFrequentValues) {
    const std::vector<uint32_t> counts{0, 6, 7, 100, 9};
    CSimilarQualValuesSummary s;
    s.AddFieldGroups(2, {Group(1, 2, {4, 5, -1}), Group(2, 2, {8, 9, -1}), Group(3, 4, {1, 2, 3})}, counts);
    ASSERT_EQ(s.GetSize(), 1);  // 6 is not above 3 x 2; 7 is; a group of 4 never counts
    EXPECT_EQ(s.GetEntry(0).valueCode, 2);
    EXPECT_EQ(s.GetEntry(0).records, (std::vector<uint32_t>{8, 9}));

    // A later group for value 4 (count 9): 1 record joins (3 x 2 < 9), a second removes it (3 x 3 = 9).
    s.AddFieldGroups(2, {Group(4, 1, {11, -1, -1})}, counts);
    s.AddFieldGroups(2, {Group(4, 1, {12, -1, -1})}, counts);
    ASSERT_EQ(s.GetSize(), 2);
    EXPECT_EQ(s.GetEntry(1).records, (std::vector<uint32_t>{11, 12}));
    s.AddFieldGroups(2, {Group(4, 1, {13, -1, -1})}, counts);
    EXPECT_EQ(s.GetSize(), 1);

    CMemoryArchiveStream out;
    {
        CArchive ar(out, CArchive::store);
        s.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(out.GetData().size(), 4u + 2 + 2 + 4 + 2 * 4);
    CMemoryArchiveStream in(out.GetData());
    CArchive ar(in, CArchive::load);
    CSimilarQualValuesSummary back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(back.GetEntry(0).field, 2);
    EXPECT_EQ(back.GetEntry(0).records, (std::vector<uint32_t>{8, 9}));
}

// A group of n records numbered from `first` on, as the similar-value search keeps it.
CQlFieldSimilValue GroupOf(uint16_t code, uint32_t n, int32_t first) {
    CQlFieldSimilValue g = Group(code, n, {-1, -1, -1});
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t record = first + static_cast<int32_t>(i);
        if (i < 3)
            g.records[i] = record;
        else
            g.laterRecords.push_back(record);
    }
    return g;
}

// A text held by more than 3 records is a misspelling when the value it resembles has a hundred times its
// records: the share, not a count that a growing table outgrows, decides; the finding lists every record.
TEST(SpellingFindings, TakesLargerGroupsThatAreRareBesideTheirValue) {
    const std::vector<uint32_t> counts{0, 198000, 400, 401, 1000};
    struct Case {
        const char* name;
        uint16_t code;
        uint32_t records;
        bool finding;
    };
    const Case cases[] = {
        {"37 beside 198,000", 1, 37, true},
        {"4 beside 400 (exactly a hundredth)", 2, 4, false},
        {"4 beside 401", 3, 4, true},
        {"11 beside 1,000", 4, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimilarQualValuesSummary s;
        s.AddFieldGroups(0, {GroupOf(c.code, c.records, 100)}, counts);
        ASSERT_EQ(s.GetSize(), c.finding ? 1 : 0);
        if (!c.finding) continue;
        std::vector<uint32_t> expected(c.records);
        for (uint32_t i = 0; i < c.records; ++i) expected[i] = 100 + i;
        EXPECT_EQ(s.GetEntry(0).records, expected);
    }
    // Texts of one value join while all of them stay below a third of its records.
    CSimilarQualValuesSummary s;
    s.AddFieldGroups(0, {GroupOf(4, 9, 1), GroupOf(4, 9, 20), GroupOf(4, 9, 40)}, counts);
    ASSERT_EQ(s.GetSize(), 1);
    EXPECT_EQ(s.GetEntry(0).records.size(), 27u);
}

}  // namespace
