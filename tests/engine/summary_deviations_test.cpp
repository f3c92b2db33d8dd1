// The deviation summary: order and shown count, the field flags and the two display filters, navigation,
// and the document piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "engine/deviations_summary.h"
#include "tests/support/test_support.h"

namespace {

CQrRecordSummary Entry(uint32_t record, double level, uint16_t field, std::vector<CQrRuleRef> rules = {},
                       uint16_t value = 0) {
    CQrRecordSummary e;
    e.recordNumber = record;
    e.level = e.shownLevel = level;
    e.field = field;
    e.value = value;
    e.rules = std::move(rules);
    return e;
}

std::vector<double> ShownLevels(const CQrDeviationsSummary& s) {
    std::vector<double> out;
    for (int i = 0; i < s.GetSize(); ++i) out.push_back(s.GetAtIndex(i).shownLevel);
    return out;
}

// Field 0 numeric (interval v spans [10 v, 10 v + 10]), field 1 categorical. Rule r expects the interval
// given in `expected`; exception counts in `exceptions`.
class FakeSource : public CQrDeviationRuleSource {
public:
    int GetFieldCount() const override { return 2; }
    bool GetValueBounds(int field, uint16_t value, double& low, double& high, double& t) const override {
        if (field != 0) return false;
        low = 10.0 * value;
        high = low + 10;
        t = tolerance;
        return true;
    }
    bool GetExpectedBounds(const CQrRecordSummary&, uint32_t rule, double& low, double& high) override {
        auto it = expected.find(rule);
        if (it == expected.end()) return false;
        low = it->second.first;
        high = it->second.second;
        return true;
    }
    uint32_t GetRuleExceptionCount(uint32_t rule) const override {
        auto it = exceptions.find(rule);
        return it == exceptions.end() ? 0 : it->second;
    }
    uint8_t GetDeviationCaseLimit() const override { return limit; }

    double tolerance = 5;
    uint8_t limit = 3;
    std::map<uint32_t, std::pair<double, double>> expected;
    std::map<uint32_t, uint32_t> exceptions;
};

TEST(DeviationsSummary, SortsByShownLevelThenFieldThenRecordAndCountsShown) {
    CQrDeviationsSummary s;
    s.Add(Entry(1, 0.9, 0));
    s.Add(Entry(2, 0.7, 0));
    s.Add(Entry(3, 0.5, 0));
    s.Add(Entry(4, 0.95, 0));
    EXPECT_EQ(s.BuildIndex(), 3);
    EXPECT_EQ(ShownLevels(s), (std::vector<double>{0.95, 0.9, 0.7, 0.5}));

    CQrDeviationsSummary t;
    t.Add(Entry(9, 0.8, 2));
    t.Add(Entry(5, 0.8 + 4e-8, 1));
    t.Add(Entry(3, 0.8 - 4e-8, 1));
    t.BuildIndex();
    EXPECT_EQ(t.GetAtIndex(0).recordNumber, 3u);  // equal within the band: field, then record
    EXPECT_EQ(t.GetAtIndex(1).recordNumber, 5u);
    EXPECT_EQ(t.GetAtIndex(2).recordNumber, 9u);
}

TEST(DeviationsSummary, FirstRuleNumberSkipsOnlyTheHiddenRuleOne) {
    CQrRecordSummary e =
        Entry(1, 0.9, 0, {CQrRuleRef::FromSigned(-1), CQrRuleRef::FromSigned(-7), {3, false}});
    EXPECT_EQ(e.GetFirstRuleNumber(), -7);
    e.rules = {{0, true}, {3, false}};
    ASSERT_NE(e.GetFirstRule(), nullptr);
    EXPECT_EQ(e.GetFirstRule()->number, 0u);
    EXPECT_FALSE(e.GetFirstRule()->IsShown());  // rule 0 can be hidden
    e.rules = {CQrRuleRef::FromSigned(-1)};
    EXPECT_EQ(e.GetFirstRuleNumber(), -1);
}

TEST(DeviationsSummary, FarTestUsesTheFieldTolerance) {
    struct Case {
        double tolerance;
        uint8_t expected;
    };
    for (const Case c : {Case{5, 1}, Case{10, 0}}) {
        FakeSource src;
        src.tolerance = c.tolerance;
        src.limit = 0;
        src.exceptions[7] = 4;  // beyond the case limit: flag 2 stays clear
        src.expected[7] = {30, 40};
        CQrDeviationsSummary s;
        s.Add(Entry(1, 0.9, 0, {{7, false}}, 1));  // interval [10, 20]
        s.Prepare(&src);
        EXPECT_EQ(s.GetFieldFlags()[0], c.expected) << c.tolerance;
        EXPECT_EQ(s.HasFilterSource(), c.expected != 0);
    }
}

TEST(DeviationsSummary, FiltersReorderTheShownEntries) {
    FakeSource src;
    src.expected[1] = {100, 110};  // far from every value below
    src.exceptions[2] = 10;        // beyond the limit 3
    CQrDeviationsSummary s;
    s.Add(Entry(1, 0.99, 1, {{2, false}}));     // categorical, many exceptions
    s.Add(Entry(2, 0.95, 0, {{2, false}}, 1));  // numeric, no far rule
    s.Add(Entry(3, 0.9, 0, {{1, false}}, 1));   // numeric, far
    s.Add(Entry(4, 0.4, 0, {{1, false}}, 1));   // not shown
    s.Prepare(&src);
    EXPECT_EQ(s.GetFieldFlags()[0],
              CQrDeviationsSummary::FlagFarValue | CQrDeviationsSummary::FlagWithinCaseLimit);
    EXPECT_TRUE(s.HasCaseEntries());

    EXPECT_EQ(s.ApplyValueFilter(false), 1);
    EXPECT_EQ(s.GetAtIndex(0).recordNumber, 3u);

    s.BuildIndex();
    s.ApplyRuleFilter();
    EXPECT_EQ(s.GetShownCount(), 1);
    EXPECT_EQ(s.GetAtIndex(0).recordNumber, 3u);

    // Without a raised flag the value filter only counts again.
    CQrDeviationsSummary quiet;
    quiet.Add(Entry(1, 0.9, 1, {{2, false}}));
    quiet.Prepare(&src);
    EXPECT_FALSE(quiet.HasFilterSource());
    EXPECT_EQ(quiet.ApplyValueFilter(true), 1);
}

TEST(DeviationsSummary, NavigatesByEntryFieldAndRecord) {
    CQrDeviationsSummary s;
    s.Add(Entry(10, 0.99, 1, {}, 4));
    s.Add(Entry(11, 0.98, 0, {}, 2));
    s.Add(Entry(10, 0.97, 0, {}, 2));
    s.Add(Entry(12, 0.96, 1, {}, 5));
    s.Add(Entry(13, 0.3, 1, {}, 4));
    s.BuildIndex();

    bool prev = true, next = false;
    s.GetNavigationState(prev, next, CQrDeviationsSummary::NavEntry);
    EXPECT_FALSE(prev);
    EXPECT_TRUE(next);

    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavEntry, -1)->recordNumber, 10u);
    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavEntry, -1)->recordNumber, 11u);
    EXPECT_EQ(s.FindPrevious(CQrDeviationsSummary::NavEntry)->recordNumber, 10u);

    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavField, 1)->recordNumber, 10u);
    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavField, -1)->recordNumber, 12u);
    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavField, -1)->recordNumber, 12u);  // none further: stays

    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavRecord, 10)->field, 1);
    EXPECT_EQ(s.FindNext(CQrDeviationsSummary::NavRecord, -1)->field, 0);
    s.GetNavigationState(prev, next, CQrDeviationsSummary::NavRecord);
    EXPECT_TRUE(prev);
    EXPECT_FALSE(next);

    s.navigationField = 0;
    std::vector<uint16_t> values;
    EXPECT_EQ(s.GetValuesOfField(values), 4);
    EXPECT_EQ(values, (std::vector<uint16_t>{2, 2}));
}

std::vector<uint8_t> Store(CQrDeviationsSummary& s) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        s.Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

TEST(DeviationsSummary, DocumentPieceRoundTripsAndKeepsHiddenRules) {
    CQrDeviationsSummary s;
    s.Add(Entry(7, 0.8, 3, {{5, false}, {9, true}}, 12));
    const std::vector<uint8_t> bytes = Store(s);
    EXPECT_EQ(bytes.size(), 32u);

    CMemoryArchiveStream in(bytes);
    CArchive ar(in, CArchive::load);
    CQrDeviationsSummary back;
    back.Serialize(ar);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(back[0].recordNumber, 7u);
    EXPECT_EQ(back[0].value, 12);
    EXPECT_DOUBLE_EQ(back[0].shownLevel, 0.8);
    EXPECT_EQ(back[0].rules, (std::vector<CQrRuleRef>{{5, false}, {9, true}}));
    EXPECT_EQ(Store(back), bytes);

    // A document before results tag 56 has no value word.
    std::vector<uint8_t> old = bytes;
    old.erase(old.begin() + 18, old.begin() + 20);
    CMemoryArchiveStream oldIn(old);
    CArchive oldAr(oldIn, CArchive::load);
    CQrDeviationsSummary older;
    older.Serialize(oldAr, 55);
    EXPECT_EQ(older[0].value, 0);
    EXPECT_EQ(older[0].rules.size(), 2u);
}

// A value that could not be read ranks above every graded entry, even one within the sorting band of level
// 1; the display filters keep it whatever they are set to and it raises no field flag; the filtered summary
// copies it with its text; the summary's document piece leaves it to a piece of its own.
TEST(DeviationsSummary, UnreadValuesRankFirstStayThroughTheFiltersAndHaveTheirOwnPiece) {
    FakeSource src;
    src.expected[1] = {100, 110};
    src.exceptions[2] = 10;
    CQrDeviationsSummary s;
    s.Add(Entry(1, 1.0 - 1e-9, 1, {{2, false}}));  // within the band of level 1, many exceptions
    s.Add(Entry(3, 0.9, 0, {{1, false}}, 1));      // numeric, far
    s.AddUnread({9, 1, QrEmptiedReason::NoNumber, "3x640"});
    s.AddUnread({2, 0, QrEmptiedReason::NoDate, "31.02.2020"});
    s.Prepare(&src);
    ASSERT_EQ(s.GetShownCount(), 4);
    EXPECT_EQ(s.GetAtIndex(0).recordNumber, 2u);
    EXPECT_EQ(s.GetAtIndex(1).recordNumber, 9u);
    EXPECT_EQ(s.GetAtIndex(2).recordNumber, 1u);
    EXPECT_EQ(s.GetFieldFlags()[1], 0) << "an unread value raises no flag";
    EXPECT_EQ(s.GetAtIndex(0).value, CQrRecordSummary::kUnreadValue);
    std::string text, reason;
    ASSERT_TRUE(s.GetUnreadTexts(s.GetAtIndex(1), text, reason));
    EXPECT_EQ(text, "3x640");
    EXPECT_EQ(reason, "no number");
    EXPECT_FALSE(s.GetUnreadTexts(s.GetAtIndex(2), text, reason));
    EXPECT_EQ(text, "3x640") << "a graded entry leaves the texts alone";

    EXPECT_EQ(s.ApplyValueFilter(true), 3);
    EXPECT_TRUE(s.GetAtIndex(0).IsUnread() && s.GetAtIndex(1).IsUnread());
    EXPECT_EQ(s.GetAtIndex(2).recordNumber, 3u);
    s.BuildIndex();
    s.ApplyRuleFilter();
    EXPECT_EQ(s.GetShownCount(), 3);

    CQrDeviationsSummary filtered;
    for (int i = 0; i < s.GetSize(); ++i)
        if (s[i].recordNumber != 3) filtered.AddFrom(s, i);
    filtered.BuildIndex();
    ASSERT_EQ(filtered.GetUnreadValues().size(), 2u);
    ASSERT_TRUE(filtered.GetUnreadTexts(filtered.GetAtIndex(0), text, reason));
    EXPECT_EQ(text, "31.02.2020");
    EXPECT_EQ(reason, "no date");

    // The summary's piece holds the graded entries only; the unread piece brings the others back.
    CQrDeviationsSummary graded;
    graded.Add(s[0]);
    graded.Add(s[1]);
    EXPECT_EQ(Store(s), Store(graded));
    CMemoryArchiveStream out;
    {
        CArchive ar(out, CArchive::store);
        s.Serialize(ar);
        s.SerializeUnread(ar);
        ar.Close();
    }
    CMemoryArchiveStream in(out.GetData());
    CArchive ar(in, CArchive::load);
    CQrDeviationsSummary back;
    back.Serialize(ar);
    back.SerializeUnread(ar);
    ASSERT_EQ(back.GetSize(), 4);
    EXPECT_EQ(back.GetShownCount(), 4);
    ASSERT_TRUE(back.GetUnreadTexts(back.GetAtIndex(1), text, reason));
    EXPECT_EQ(back.GetAtIndex(1).recordNumber, 9u);
    EXPECT_EQ(back.GetAtIndex(1).field, 1);
    EXPECT_EQ(text, "3x640");
}

// Many unread values, given out of order and in two batches (the second appended to values already held),
// among graded entries: the index lists the unread ones first by field, then record, then as added (one
// place kept twice stays twice), each with its own text; an unread value whose level was changed is placed
// by level like any other; the graded ones follow by level.
TEST(DeviationsSummary, ManyUnreadValuesSortByFieldAndRecordAndKeepTheirTexts) {
    struct Value {
        uint32_t record;
        uint16_t field;
    };
    const std::vector<Value> first = {{40, 2}, {7, 0}, {7, 2}, {3, 1}, {90, 0}, {3, 0}};
    const std::vector<Value> second = {{8, 1}, {7, 0}, {1, 2}, {65536, 0}, {2, 1}};
    const auto textOf = [](const Value& v, size_t batch) {
        return std::to_string(batch) + "x" + std::to_string(v.record) + "/" + std::to_string(v.field);
    };
    for (const bool changeLevel : {false, true}) {
        SCOPED_TRACE(changeLevel ? "one unread level changed" : "one level");
        CQrDeviationsSummary s;
        s.Add(Entry(5, 0.7, 1));
        s.Add(Entry(6, 0.95, 0));
        CQrUnreadList list;
        for (const Value& v : first) list.Add({v.record, v.field, QrEmptiedReason::NoNumber, textOf(v, 1)});
        s.AddUnread(std::move(list));
        CQrUnreadList more;
        for (const Value& v : second) more.Add({v.record, v.field, QrEmptiedReason::NoDate, textOf(v, 2)});
        s.AddUnread(std::move(more));
        ASSERT_EQ(s.GetUnreadValues().size(), first.size() + second.size());
        if (changeLevel) s[3].shownLevel = 0.75;  // {7, 0} of the first batch
        s.BuildIndex();
        // What the index must hold: (shown level, field, record, entry) ascending with levels descending,
        // unread entries before graded ones.
        std::vector<std::tuple<bool, double, uint16_t, uint32_t, int>> expected;
        for (int i = 0; i < s.GetSize(); ++i)
            expected.emplace_back(!s[i].IsUnread(), -s[i].shownLevel, s[i].field, s[i].recordNumber, i);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(s.GetIndex().size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p)
            EXPECT_EQ(s.GetIndex()[p], std::get<4>(expected[p])) << "position " << p;
        for (int p = 0; p < s.GetSize(); ++p) {
            const CQrRecordSummary& e = s.GetAtIndex(p);
            std::string text, reason;
            if (!s.GetUnreadTexts(e, text, reason)) continue;
            const bool inFirst = e.unread < first.size();
            EXPECT_EQ(text, textOf({e.recordNumber, e.field}, inFirst ? 1 : 2));
            EXPECT_EQ(reason, inFirst ? "no number" : "no date");
        }
    }
}

// A table may have hundreds of thousands of values that could not be read: their entries are made only
// when handed out. Sorting, counting, the filters, navigation, the document pieces and FactsOf make none;
// an entry handed out stays at its address while values are added (the last chunk filled up) and the
// index is rebuilt, and what is changed through it is what the summary sorts, copies and stores by.
TEST(DeviationsSummary, UnreadEntriesAreMadeOnlyWhenHandedOutAndStayWhereTheyAre) {
    FakeSource src;
    src.expected[1] = {100, 110};
    CQrDeviationsSummary s;
    s.Add(Entry(3, 0.9, 0, {{1, false}}, 1));
    CQrUnreadList list;
    for (uint32_t r = 1; r <= 2500; ++r)
        list.Add({r, static_cast<uint16_t>(r % 3), QrEmptiedReason::NoNumber, "x" + std::to_string(r)});
    s.AddUnread(std::move(list));
    s.Add(Entry(4, 0.7, 1, {{2, false}}));
    const auto plainCount = [&] {
        int n = 0;
        for (int i = 0; i < s.GetSize(); ++i) n += s.IsPlainUnreadEntry(i) ? 1 : 0;
        return n;
    };
    s.Prepare(&src);
    ASSERT_EQ(s.GetShownCount(), 2502);
    s.ApplyValueFilter(false);
    s.BuildIndex();
    s.ApplyRuleFilter();
    s.BuildIndex();
    s.navigationValue = CQrRecordSummary::kUnreadValue;
    const CQrRecordSummary* found = s.FindNext(CQrDeviationsSummary::NavField, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->recordNumber, 2u);
    std::vector<uint16_t> values;
    s.GetValuesOfField(values);
    EXPECT_EQ(values.size(), 833u);
    bool hasPrevious = false, hasNext = false;
    s.GetNavigationState(hasPrevious, hasNext, CQrDeviationsSummary::NavField);
    EXPECT_TRUE(hasNext);
    const std::vector<uint8_t> stored = Store(s);
    for (int i = 0; i < s.GetSize(); ++i) {
        const CQrEntryFacts facts = s.FactsOf(i);
        if (i == 0 || i == s.GetSize() - 1) {
            EXPECT_FALSE(facts.IsUnread());
            continue;
        }
        EXPECT_TRUE(facts.IsUnread());
        EXPECT_EQ(facts.recordNumber, static_cast<uint32_t>(i));
        EXPECT_EQ(facts.field, i % 3);
        EXPECT_EQ(facts.shownLevel, 1.0);
        EXPECT_EQ(facts.value, CQrRecordSummary::kUnreadValue);
    }
    EXPECT_EQ(plainCount(), 2500 - 1) << "only the entry navigation reached was made";

    // Entry 2500 (record 2500) lies in the last chunk, which more values fill up.
    CQrRecordSummary& last = s[2500];
    CQrRecordSummary& first = s[1];
    EXPECT_EQ(last.recordNumber, 2500u);
    EXPECT_EQ(last.unread, 2499u);
    EXPECT_TRUE(last.rules.empty());
    CQrUnreadList more;
    for (uint32_t r = 2501; r <= 3000; ++r)
        more.Add({r, 0, QrEmptiedReason::NoDate, "d" + std::to_string(r)});
    s.AddUnread(std::move(more));
    first.shownLevel = 0.6;
    s.BuildIndex();
    EXPECT_EQ(&s[2500], &last);
    EXPECT_EQ(&s[1], &first);
    EXPECT_EQ(s.FactsOf(1).shownLevel, 0.6);
    EXPECT_EQ(s[3001].recordNumber, 3000u);
    std::string text, reason;
    ASSERT_TRUE(s.GetUnreadTexts(s[3001], text, reason));
    EXPECT_EQ(text, "d3000");
    EXPECT_EQ(reason, "no date");
    // The changed level puts entry 1 after every unread value at level 1, before the graded ones.
    EXPECT_EQ(s.GetIndex()[2999], 1);
    EXPECT_EQ(s.GetAtIndex(2999).recordNumber, 1u);
    EXPECT_EQ(s.GetAtIndex(3000).recordNumber, 3u);
    // Entries of this summary were handed out: no tail of plain unread entries is known.
    EXPECT_EQ(s.GetPlainUnreadTail(), s.GetSize());
    // A filtered summary of graded entries followed by unread ones none of which was handed out: its plain
    // tail starts after the graded.
    CQrDeviationsSummary tailed;
    tailed.AddFrom(s, 0);
    for (int i = 2; i < 10; ++i) tailed.AddFrom(s, i);
    EXPECT_EQ(tailed.GetPlainUnreadTail(), 1);
    tailed.AddFrom(s, 2501);  // a graded entry after them: no tail
    EXPECT_EQ(tailed.GetPlainUnreadTail(), tailed.GetSize());

    // A copy has entries of its own; the filtered summary takes the changed level along.
    CQrDeviationsSummary copy = s;
    copy[1].shownLevel = 0.8;
    EXPECT_EQ(s.FactsOf(1).shownLevel, 0.6);
    EXPECT_EQ(copy.FactsOf(2500).recordNumber, 2500u);
    CQrDeviationsSummary filtered;
    filtered.AddFrom(s, 1);
    filtered.AddFrom(s, 2);
    EXPECT_EQ(filtered.FactsOf(0).shownLevel, 0.6);
    EXPECT_TRUE(filtered.IsPlainUnreadEntry(1));
    EXPECT_EQ(Store(s), stored) << "the graded entries are stored as before";
}

// The unread piece brings back every value as written, whatever form its text takes in the document
// (ASCII, Windows-1252, UTF-16, empty, long), after the graded entries; entries appended after them come
// after them. A piece cut inside a text fails with the archive's end of file.
TEST(DeviationsSummary, UnreadPieceBringsBackEveryTextAndLaterEntriesFollow) {
    const std::vector<std::string> texts = {"50x38", "", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                            "a\xCE\xA9\xF0\x9F\x98\x80", "n/a"};
    const std::string longText = std::string(70000, '9') + "x";
    CQrDeviationsSummary s;
    s.Add(Entry(5, 0.7, 1));
    std::vector<CQrUnreadValue> values;
    for (uint32_t i = 0; i < 3000; ++i) {
        values.push_back({i + 1, static_cast<uint16_t>(i % 4), static_cast<QrEmptiedReason>(i % 3),
                          i == 1234 ? longText : texts[i % texts.size()]});
        s.AddUnread(values.back());
    }
    CMemoryArchiveStream out;
    {
        CArchive ar(out, CArchive::store);
        s.Serialize(ar);
        s.SerializeUnread(ar);
        ar << int32_t{77};
        ar.Close();
    }
    CMemoryArchiveStream in(out.GetData());
    CArchive ar(in, CArchive::load);
    CQrDeviationsSummary back;
    back.Serialize(ar);
    back.SerializeUnread(ar);
    int32_t after = 0;
    ar >> after;
    EXPECT_EQ(after, 77);
    ASSERT_EQ(back.GetSize(), 3001);
    ASSERT_EQ(back.GetUnreadValues().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const CQrUnreadValue value = back.GetUnreadValues()[i];
        ASSERT_EQ(value.text, values[i].text) << i;
        EXPECT_EQ(value.recordNumber, values[i].recordNumber);
        EXPECT_EQ(value.field, values[i].field);
        EXPECT_EQ(value.reason, values[i].reason);
    }
    back.Add(Entry(8, 0.6, 2));
    back.AddUnread({4000, 3, QrEmptiedReason::NoDate, "1.13.2020"});
    back.BuildIndex();
    ASSERT_EQ(back.GetSize(), 3003);
    EXPECT_FALSE(back.FactsOf(0).IsUnread());
    EXPECT_EQ(back.FactsOf(3000).recordNumber, 3000u);
    EXPECT_EQ(back.FactsOf(3001).recordNumber, 8u);
    EXPECT_FALSE(back.FactsOf(3001).IsUnread());
    EXPECT_EQ(back[3002].recordNumber, 4000u);
    std::string text, reason;
    ASSERT_TRUE(back.GetUnreadTexts(back[3002], text, reason));
    EXPECT_EQ(text, "1.13.2020");
    EXPECT_EQ(back.GetAtIndex(back.GetSize() - 1).recordNumber, 8u);
    EXPECT_EQ(back.GetShownCount(), 3003);

    std::vector<uint8_t> cut = out.GetData();
    cut.resize(cut.size() - 40);
    CMemoryArchiveStream shortIn(cut);
    CArchive shortAr(shortIn, CArchive::load);
    CQrDeviationsSummary damaged;
    damaged.Serialize(shortAr);
    try {
        damaged.SerializeUnread(shortAr);
        ADD_FAILURE() << "a cut piece was read";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

// The unread piece is read from the archive's memory, a window of it at a time, and must read as the archive
// reads each value: every text form (Windows-1252 with and without characters above ASCII, the tagged UTF-16,
// lengths at the ends of the one-byte form and beyond it), values that straddle the file stream's buffer,
// both record widths, and the same refusal of a damaged piece.
TEST(DeviationsSummary, UnreadPieceIsReadAsTheArchiveReadsEachValue) {
    const std::vector<std::string> texts = {"50x38",
                                            "",
                                            "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                            "a\xCE\xA9\xF0\x9F\x98\x80",
                                            "\xCE\xA9",
                                            std::string(254, '7'),
                                            std::string(255, '8'),
                                            std::string(254, 'x') + "\xCE\xA9",
                                            std::string(70000, '9') + "x"};
    // The values, each text several times; records ascending, fields and reasons changing.
    std::vector<CQrUnreadValue> values;
    for (uint32_t i = 0; i < 30000; ++i)
        values.push_back({i + 1, static_cast<uint16_t>(i % 7), static_cast<QrEmptiedReason>(i % 5),
                          i % 997 == 5 ? texts[(i / 997) % texts.size()] : texts[i % 5]});
    // The piece as a document of either count width holds it, `tail` bytes after it; `change` alters the
    // bytes of one value (its record's high half, its reason) before it is written.
    struct Change {
        size_t value = SIZE_MAX;
        uint32_t recordHigh = 0;
        uint8_t reason = 0;
    };
    const auto piece = [&values](bool wide, const Change& change) {
        CMemoryArchiveStream out;
        CArchive ar(out, CArchive::store);
        ar << static_cast<uint32_t>(values.size());
        if (wide) ar << uint32_t{0};
        for (size_t i = 0; i < values.size(); ++i) {
            const bool changed = i == change.value;
            ar << values[i].recordNumber;
            if (wide) ar << (changed ? change.recordHigh : uint32_t{0});
            ar << values[i].field << (changed ? change.reason : static_cast<uint8_t>(values[i].reason));
            ar.WriteString(values[i].text);
        }
        ar << int32_t{77};
        ar.Close();
        return out.GetData();
    };
    qrtest::ScratchDir dir;
    // Reads the piece through a file; answers the archive exception's cause, or -1 when it reads whole (the
    // values then compared with `values` and the bytes after the piece read). The list read into has room
    // reserved for the values and exactly their texts (as a document's reading reserves it), unless
    // `unreserved`.
    const auto readBack = [&](const std::vector<uint8_t>& bytes, bool wide, std::vector<uint32_t>* records,
                              bool unreserved = false) {
        const std::string path = (dir / "piece").string();
        {
            CFileArchiveStream file(path, CFileArchiveStream::openWrite);
            file.Write(bytes.data(), bytes.size());
            file.Close();
        }
        CFileArchiveStream file(path, CFileArchiveStream::openRead);
        CArchiveDocument document;
        CArchive ar(file, CArchive::load, &document);
        ar.m_nObjectSchema = wide ? 64 : 32;
        CQrUnreadList back;
        size_t textBytes = 0;
        for (const CQrUnreadValue& value : values) textBytes += value.text.size();
        if (!unreserved) back.Reserve(values.size(), textBytes);
        try {
            CQrDeviationsSummary::ReadUnreadValues(ar, CQrDeviationsSummary::ReadUnreadCount(ar), back);
            int32_t after = 0;
            ar >> after;
            EXPECT_EQ(after, 77);
        } catch (const CArchiveException& e) {
            return e.m_cause;
        }
        EXPECT_EQ(back.size(), values.size());
        for (size_t i = 0; i < std::min(back.size(), values.size()); ++i) {
            const CQrUnreadValue value = back[i];
            if (records) records->push_back(value.recordNumber);
            if (value.text != values[i].text || value.field != values[i].field ||
                value.reason != values[i].reason) {
                ADD_FAILURE() << "value " << i << " reads back otherwise";
                break;
            }
        }
        return -1;
    };
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide records" : "narrow records");
        std::vector<uint32_t> records;
        const std::vector<uint8_t> whole = piece(wide, {});
        std::vector<uint32_t> expected;
        for (const CQrUnreadValue& value : values) expected.push_back(value.recordNumber);
        for (const bool unreserved : {false, true}) {
            records.clear();
            EXPECT_EQ(readBack(whole, wide, &records, unreserved), -1);
            EXPECT_EQ(records, expected);
        }
        // Cut inside each of the last values' bytes, the piece ends too soon.
        for (size_t cut = 5; cut < 40; ++cut) {
            const std::vector<uint8_t> shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(readBack(shorter, wide, nullptr), CArchiveException::endOfFile) << cut;
        }
        EXPECT_EQ(readBack(piece(wide, {20000, 0, 5}), wide, nullptr), CArchiveException::genericException);
    }
    // A wide record is its low half unless its high half, taken as signed, is above zero.
    EXPECT_EQ(readBack(piece(true, {20000, 1, 2}), true, nullptr), CArchiveException::badIndex);
    std::vector<uint32_t> records;
    values[20000].reason = QrEmptiedReason::NoDate;
    EXPECT_EQ(readBack(piece(true, {20000, 0xFFFFFFFF, static_cast<uint8_t>(QrEmptiedReason::NoDate)}), true,
                       &records),
              -1);
    EXPECT_EQ(records.at(20000), values[20000].recordNumber);
}

// The list's texts lie in one pool: a value may be added with a text of the list itself while the pool
// grows, a copy keeps texts of its own, and a list moved from is empty.
TEST(DeviationsSummary, UnreadListKeepsItsTextsThroughGrowthCopyAndMove) {
    CQrUnreadList list;
    list.Add({1, 0, QrEmptiedReason::NoNumber, "3x640"});
    for (uint32_t r = 2; r <= 2000; ++r) list.Add(list[r / 2 - 1]);
    ASSERT_EQ(list.size(), 2000u);
    for (const CQrUnreadValue value : list) EXPECT_EQ(value.text, "3x640");
    list.ShrinkToFit();
    CQrUnreadList copy = list;
    list.Clear();
    list.Add({7, 1, QrEmptiedReason::NoDate, "other"});
    EXPECT_EQ(copy[1999].text, "3x640");
    EXPECT_EQ(list[0].text, "other");
    CQrUnreadList moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy.Add({2, 2, QrEmptiedReason::ErrorValue, "#N/A"});
    EXPECT_EQ(copy[0].text, "#N/A");
    EXPECT_EQ(moved.size(), 2000u);

    CQrDeviationsSummary s;
    s.AddUnread(std::move(moved));
    CQrDeviationsSummary taken = std::move(s);
    EXPECT_EQ(s.GetSize(), 0);  // NOLINT(bugprone-use-after-move): a moved-from summary is empty
    EXPECT_EQ(taken.GetSize(), 2000);
}

// A value's text is found from its block's start and the lengths before it, a length of 255 or more kept
// apart: texts of every length around that bound, several long ones in one block, a long text added again
// from the list itself, all read back after growth and a copy, in order and one field at a time (the
// fields taking turns, a field missing from whole blocks, the last block not full).
TEST(DeviationsSummary, UnreadListHandsBackEveryTextWhateverItsLength) {
    const std::vector<size_t> lengths = {0, 255, 3, 300, 254, 70000, 1, 256, 9, 255, 255, 2, 0, 0, 1000};
    std::vector<std::string> texts;
    std::vector<uint16_t> fields;
    CQrUnreadList list;
    const auto add = [&](const CQrUnreadValue& value) {
        fields.push_back(value.field);
        list.Add(value);
    };
    for (size_t round = 0; round < 3; ++round) {
        for (size_t i = 0; i < lengths.size(); ++i) {
            texts.push_back(std::string(lengths[i], static_cast<char>('a' + texts.size() % 26)));
            const auto field = static_cast<uint16_t>(round == 1 ? 4 : texts.size() % 3);
            add({static_cast<uint32_t>(texts.size()), field, QrEmptiedReason::NoNumber, texts.back()});
        }
        texts.push_back(texts[5]);
        add(list[5]);  // its text lies in the list
    }
    texts.push_back("last");
    add({99, 2, QrEmptiedReason::NoDate, "last"});
    CQrUnreadList copy = list;
    copy.ShrinkToFit();
    for (const CQrUnreadList* l : {&list, &copy}) {
        ASSERT_EQ(l->size(), texts.size());
        size_t i = 0;
        for (const CQrUnreadValue value : *l) {
            EXPECT_EQ(value.text, texts[i]) << i;
            EXPECT_EQ((*l)[i].text, texts[i]) << i;
            ++i;
        }
        for (const uint16_t field : {0, 1, 2, 3, 4}) {
            std::vector<size_t> listed;
            l->ForEachOfField(field, [&](size_t i, const CQrUnreadValue& value) {
                listed.push_back(i);
                EXPECT_EQ(value.text, texts[i]) << i;
                EXPECT_EQ(value.recordNumber, (*l)[i].recordNumber) << i;
                EXPECT_EQ(value.field, field) << i;
            });
            std::vector<size_t> expected;
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == field) expected.push_back(i);
            EXPECT_EQ(listed, expected) << field;
        }
    }
}

// The stable sort by field and record that orders the reports' lists of one level: the same order as a
// comparison sort that keeps ties as they came, whether the items come by record (as a run adds them), out
// of order, with repeated places, or with the highest field position.
TEST(DeviationsSummary, SortByFieldAndRecordMatchesAStableComparisonSort) {
    struct Item {
        uint16_t field;
        uint32_t record;
        int id;
    };
    std::vector<std::pair<std::string, std::vector<Item>>> cases = {
        {"none", {}},
        {"one", {{3, 7, 0}}},
        {"by record, as a run adds them", {{0, 1, 0}, {2, 1, 1}, {1, 2, 2}, {2, 2, 3}, {0, 5, 4}, {1, 5, 5}}},
        {"out of order with repeated places",
         {{1, 9, 0}, {0, 4, 1}, {1, 2, 2}, {0, 4, 3}, {1, 9, 4}, {0, 1, 5}, {1, 2, 6}}},
        {"one field, records descending", {{4, 30, 0}, {4, 20, 1}, {4, 20, 2}, {4, 10, 3}}},
        {"highest and lowest field", {{0xFFFF, 2, 0}, {0, 2, 1}, {0xFFFF, 1, 2}, {0, 0xFFFFFFFF, 3}}},
    };
    std::mt19937 random(5);
    std::vector<Item> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({static_cast<uint16_t>(random() % 5), static_cast<uint32_t>(random() % 40), i});
    cases.emplace_back("many, few places", many);
    for (auto& [name, items] : cases) {
        SCOPED_TRACE(name);
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) {
            return std::pair{a.field, a.record} < std::pair{b.field, b.record};
        });
        std::vector<size_t> order(items.size());
        QrOrderByFieldAndRecord(
            items.size(), order.data(), [&items](size_t i) { return uint32_t{items[i].field}; },
            [&items](size_t i) { return items[i].record; });
        std::vector<int> got, want;
        for (const size_t i : order) got.push_back(items[i].id);
        for (const Item& item : expected) want.push_back(item.id);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
