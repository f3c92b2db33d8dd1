#include "model/conjunction_store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "model/condition_value.h"
#include "model/field_quantity.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

// The store's conjunctions as texts of (field number, value code) pairs, in store order.
std::vector<std::string> Contents(const CQrMltCndArr& store) {
    std::vector<std::string> out;
    for (int i = 0; i < store.GetSize(); ++i) {
        std::string text;
        const CQrMultiCondition& c = store[i].Conjunction();
        for (int p = 0; p < c.GetCount(); ++p) {
            int code = 0;
            const int field = c.GetPart(p)->GetFieldAndValue(code);
            text += (p ? "," : "") + std::to_string(field) + ":" + std::to_string(code);
        }
        out.push_back(text);
    }
    return out;
}

// Fields with value conditions made directly (no values needed): field f gets `counts[f]` conditions.
class Store : public ::testing::Test {
protected:
    void Make(const std::vector<int>& counts) {
        for (size_t f = 0; f < counts.size(); ++f) {
            auto field = std::make_unique<CQrQualityHashedField>("F" + std::to_string(f), static_cast<int>(f),
                                                                 QrOriginText, 0, 1, 1);
            for (int v = 0; v < counts[f]; ++v)
                field->GetConditions().Add(CQrSingleConditionPtr(new CQrQualityCondition(field.get(), v)));
            context.fields.push_back(field.get());
            fields.push_back(std::move(field));
        }
    }
    CQrConditionPtr C(int field, int code) {
        return fields[static_cast<size_t>(field)]->GetConditions().GetAt(code);
    }
    // A level-two store of the given pairs ((field, code), (field, code)), indexed.
    std::unique_ptr<CQrMltCndArr> Pairs(const std::vector<std::array<int, 4>>& pairs) {
        auto store = std::make_unique<CQrMltCndArr>(context);
        for (const auto& p : pairs) store->AddCondition(new CQrMulti2Condition(C(p[0], p[1]), C(p[2], p[3])));
        store->BuildIndex();
        return store;
    }

    FakeConditionContext context;
    std::vector<std::unique_ptr<CQrQualityHashedField>> fields;
};

TEST_F(Store, TriplesNeedAllTheirPairs) {
    Make({1, 1, 1, 1});  // A, B, C, D: field n, code 0
    const std::array<int, 4> AB{0, 0, 1, 0}, AC{0, 0, 2, 0}, BC{1, 0, 2, 0}, BD{1, 0, 3, 0}, CD{2, 0, 3, 0},
        AD{0, 0, 3, 0};
    EXPECT_EQ(Contents(*Pairs({AB, AC, BC})->Extend(context)), std::vector<std::string>{"0:0,1:0,2:0"});
    EXPECT_TRUE(Contents(*Pairs({AB, AC})->Extend(context)).empty());  // (B, C) missing
    EXPECT_TRUE(Contents(*Pairs({AB, BC})->Extend(context)).empty());  // (A, C) missing
    EXPECT_EQ(Contents(*Pairs({CD, BD, BC, AC, AB})->Extend(context)),
              (std::vector<std::string>{"0:0,1:0,2:0", "1:0,2:0,3:0"}));
    const auto all = Pairs({AB, AC, AD, BC, BD, CD})->Extend(context);
    EXPECT_EQ(Contents(*all),
              (std::vector<std::string>{"0:0,1:0,2:0", "0:0,1:0,3:0", "0:0,2:0,3:0", "1:0,2:0,3:0"}));
    // And one level further: all four triples make the one quadruple.
    EXPECT_EQ(Contents(*all->Extend(context)), std::vector<std::string>{"0:0,1:0,2:0,3:0"});
    EXPECT_EQ(all->Extend(context)->GetSize(), 1);
    EXPECT_EQ((*all)[0].support, 0);
}

// Each level holds exactly the conjunctions one part longer all of whose subsets one part shorter the level
// below holds: seven fields of three values, about two pairs in three present, levels three to six.
TEST_F(Store, EachLevelHoldsTheConjunctionsWhoseSubsetsAllAreInTheLevelBelow) {
    Make({3, 3, 3, 3, 3, 3, 3});
    context.maxConditions = 6;
    using Parts = std::vector<std::pair<int, int>>;  // (field, code), by field
    std::set<Parts> level;
    std::vector<std::array<int, 4>> pairs;
    uint32_t seed = 7;
    for (int f = 0; f < 7; ++f)
        for (int g = f + 1; g < 7; ++g)
            for (int v = 0; v < 3; ++v)
                for (int w = 0; w < 3; ++w) {
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) % 3 == 0) continue;
                    pairs.push_back({f, v, g, w});
                    level.insert({{f, v}, {g, w}});
                }
    auto text = [](const Parts& parts) {
        std::string t;
        for (size_t p = 0; p < parts.size(); ++p)
            t += (p ? "," : "") + std::to_string(parts[p].first) + ":" + std::to_string(parts[p].second);
        return t;
    };
    CQrMltCndArrPtr store(Pairs(pairs).release());
    for (int k = 3; k <= 6; ++k) {
        // Every conjunction of k parts on distinct fields whose subsets of k - 1 parts are all in the level.
        std::set<Parts> expected;
        for (const Parts& shorter : level)
            for (int f = shorter.back().first + 1; f < 7; ++f)
                for (int v = 0; v < 3; ++v) {
                    Parts longer = shorter;
                    longer.emplace_back(f, v);
                    bool all = true;
                    for (size_t leave = 0; leave < longer.size() && all; ++leave) {
                        Parts subset = longer;
                        subset.erase(subset.begin() + static_cast<std::ptrdiff_t>(leave));
                        all = level.count(subset) > 0;
                    }
                    if (all) expected.insert(longer);
                }
        store = store->Extend(context);
        std::vector<std::string> wanted;
        for (const Parts& parts : expected) wanted.push_back(text(parts));
        EXPECT_EQ(Contents(*store), wanted) << k << " parts";
        level = expected;
        if (k == 4) {
            EXPECT_GT(level.size(), 50u);
        }
    }
}

TEST_F(Store, FirstEntryTableSkipsFieldsWithoutConditions) {
    Make({2, 0, 3, 1});  // field 1 has no conditions and no row
    auto store = Pairs({{2, 1, 3, 0}, {0, 1, 2, 0}, {0, 0, 2, 2}, {0, 1, 3, 0}, {2, 2, 3, 0}});
    EXPECT_EQ(Contents(*store),
              (std::vector<std::string>{"0:0,2:2", "0:1,2:0", "0:1,3:0", "2:1,3:0", "2:2,3:0"}));
    EXPECT_EQ(store->FirstEntryOf(0, 0), 0);
    EXPECT_EQ(store->FirstEntryOf(0, 1), 1);
    EXPECT_EQ(store->FirstEntryAfter(0, 1), 3);  // next row is field 2's: (2, 0) has no entry, (2, 1) at 3
    EXPECT_EQ(store->FirstEntryOf(2, 0), 3);
    EXPECT_EQ(store->FirstEntryOf(1, 0), -1);    // no row
    EXPECT_EQ(store->FirstEntryAfter(2, 2), 5);  // field 3's row
    EXPECT_EQ(store->FirstEntryOf(3, 0), 5);
    EXPECT_EQ(store->FirstEntryAfter(3, 0), 5);  // the sentinel: the entry count
    CQrMltCndArr empty(context);
    EXPECT_EQ(empty.BuildIndex(), -1);
    EXPECT_EQ(empty.FirstEntryOf(0, 0), -1);
}

TEST_F(Store, StopsAtTheLargestNumberOfConditions) {
    Make({1, 1, 1});
    context.maxConditions = 2;
    EXPECT_EQ(Pairs({{0, 0, 1, 0}, {0, 0, 2, 0}, {1, 0, 2, 0}})->Extend(context)->GetSize(), 0);
    context.maxConditions = 3;
    EXPECT_EQ(Pairs({{0, 0, 1, 0}, {0, 0, 2, 0}, {1, 0, 2, 0}})->Extend(context)->GetSize(), 1);
}

TEST_F(Store, CancelStopsTheLevel) {
    Make({1, 1, 1});
    context.cancelAfterSteps = 0;
    EXPECT_EQ(Pairs({{0, 0, 1, 0}, {0, 0, 2, 0}, {1, 0, 2, 0}})->Extend(context)->GetSize(), 0);
}

TEST_F(Store, ExtendsTheConjunctionsOfASmallTable) {
    // Color, Size, Shape over six records; the level-two store holds the pairs of two fields that hold
    // together in at least two records.
    const std::vector<std::vector<std::string>> table = {
        {"red", "big", "round"},     {"red", "big", "round"},  {"red", "small", "square"},
        {"blue", "small", "square"}, {"blue", "big", "round"}, {"red", "small", "round"}};
    MemoryStores stores{0, 3, 6};
    std::vector<std::unique_ptr<CQrQualityHashedField>> owned;
    const char* names[] = {"Color", "Size", "Shape"};
    for (int f = 0; f < 3; ++f) {
        owned.push_back(std::make_unique<CQrQualityHashedField>(names[f], f, QrOriginText, 0, 1, 1));
        owned.back()->SetStorePosition(f);
        context.fields.push_back(owned.back().get());
        std::vector<std::string> column;
        for (const auto& row : table) column.push_back(row[static_cast<size_t>(f)]);
        ReadField(*owned.back(), context, stores, column);
        owned.back()->BuildConditions(context);
    }
    CQrMltCndArr pairs(context);
    for (int f = 0; f < 3; ++f)
        for (int g = f + 1; g < 3; ++g)
            for (int u = 1; u < owned[f]->GetConditionCount(); ++u)
                for (int v = 1; v < owned[g]->GetConditionCount(); ++v) {
                    CQrMulti2Condition pair(owned[f]->GetConditions().GetAt(u),
                                            owned[g]->GetConditions().GetAt(v));
                    int support = 0;
                    for (int r = 0; r < 6; ++r)
                        support += pair.Evaluate(stores.Record(r)) == QrConditionHolds;
                    if (support >= 2)
                        pairs.AddCondition(static_cast<CQrMultiCondition*>(new CQrMulti2Condition(
                            owned[f]->GetConditions().GetAt(u), owned[g]->GetConditions().GetAt(v))));
                }
    ASSERT_EQ(pairs.GetSize(), 5);  // red-big, red-small, red-round, big-round, small-square
    pairs.BuildIndex();
    auto triples = pairs.Extend(context);
    ASSERT_EQ(triples->GetSize(), 1);  // red-small-square lacks red-square, red-small-round lacks small-round
    const CQrMultiCondition& t = (*triples)[0].Conjunction();
    EXPECT_EQ(PlainText([&](CQrPrintInfo& target) { t.WriteText(target); }),
              "Color is red\r\n\t and Size is big\r\n\t and Shape is round");
}

TEST_F(Store, LevelStopsPastTheLimitWithOneMessage) {
    // Three fields of 59 conditions and every pair: 59^3 = 205379 candidate triples.
    Make({59, 59, 59});
    CQrMltCndArr pairs(context);
    for (int f = 0; f < 3; ++f)
        for (int g = f + 1; g < 3; ++g)
            for (int u = 0; u < 59; ++u)
                for (int v = 0; v < 59; ++v) pairs.AddCondition(new CQrMulti2Condition(C(f, u), C(g, v)));
    pairs.BuildIndex();
    auto triples = pairs.Extend(context);
    EXPECT_EQ(context.messages, std::vector<std::string>{"Conditions container is full"});
    EXPECT_GT(triples->GetSize(), CQrMltCndArr::kLevelLimit);
    EXPECT_LT(triples->GetSize(), 205379);
    // The entries stay sorted and indexed.
    for (int i = 1; i < triples->GetSize(); ++i)
        ASSERT_LT(CQrMltCndArr::CompareEntries((*triples)[i - 1], (*triples)[i]), 0);
}

// A value condition that holds where the field's own condition of its value code does not: a second
// object under the same field and value code, whose answers must not be taken for the first one's.
class OppositeCondition : public CQrQualityCondition {
public:
    using CQrQualityCondition::CQrQualityCondition;
    int Evaluate(const CQrRecordContext& record) const override {
        return CQrQualityCondition::Evaluate(record) == QrConditionHolds ? QrConditionFails
                                                                         : QrConditionHolds;
    }
};

TEST_F(Store, PairsAreIndexedInTheQuicksortsOrderWithOrWithoutLookAlikes) {
    // Every pair of four fields, added in a scrambled order, then sorted by the index; the same entries
    // sorted by the quicksort itself give the same order, also where look-alike parts (another condition
    // object of the same field and value code) make two pairs compare equal.
    const std::vector<int> counts{7, 5, 6, 4};
    Make(counts);
    CQrConditionPtr lookAlike(new OppositeCondition(fields[2].get(), 3));
    std::vector<std::pair<CQrConditionPtr, CQrConditionPtr>> all;
    for (int f = 0; f < 4; ++f)
        for (int g = f + 1; g < 4; ++g)
            for (int u = 0; u < counts[f]; ++u)
                for (int v = 0; v < counts[g]; ++v) all.emplace_back(C(f, u), C(g, v));
    ASSERT_EQ(all.size(), 179u);  // a prime: i * 53 modulo it visits every pair once
    for (const bool withLookAlikes : {false, true}) {
        SCOPED_TRACE(withLookAlikes ? "with look-alikes" : "distinct pairs");
        std::vector<std::pair<CQrConditionPtr, CQrConditionPtr>> added;
        for (size_t i = 0; i < all.size(); ++i) {
            added.push_back(all[i * 53 % all.size()]);
            if (withLookAlikes && i % 25 == 0) added.emplace_back(C(0, static_cast<int>(i % 7)), lookAlike);
        }
        CQrMltCndArr store(context);
        std::vector<CQrMltCndArrEntry> quicksorted;
        for (const auto& [a, b] : added) {
            store.AddCondition(new CQrMulti2Condition(a, b));
            quicksorted.push_back(CQrMltCndArrEntry{CQrConditionPtr(new CQrMulti2Condition(a, b))});
        }
        CQrMltCndArrSorter(quicksorted).Sort();
        store.BuildIndex();
        ASSERT_EQ(store.GetSize(), static_cast<int>(quicksorted.size()));
        bool tie = false;
        for (int i = 0; i < store.GetSize(); ++i) {
            const CQrMultiCondition& a = store[i].Conjunction();
            const CQrMultiCondition& b = quicksorted[static_cast<size_t>(i)].Conjunction();
            EXPECT_EQ(a.GetPart(0), b.GetPart(0)) << i;
            EXPECT_EQ(a.GetPart(1), b.GetPart(1)) << i;
            if (i > 0) {
                const int order = CQrMltCndArr::CompareEntries(store[i - 1], store[i]);
                EXPECT_LE(order, 0) << i;
                tie |= order == 0;
            }
        }
        EXPECT_EQ(tie, withLookAlikes);
    }
}

TEST_F(Store, HoldingEntriesAreThoseWhoseConjunctionHolds) {
    // Four fields of three codes; code 0 is the empty value, which is missing rather than failing.
    Make({3, 3, 3, 3});
    for (size_t f = 0; f < fields.size(); ++f) fields[f]->SetStorePosition(static_cast<int>(f));
    context.processors = 2;
    context.maxConditions = 4;
    auto allPairs = [&] {
        auto store = std::make_unique<CQrMltCndArr>(context);
        for (int f = 0; f < 4; ++f)
            for (int g = f + 1; g < 4; ++g)
                for (int u = 0; u < 3; ++u)
                    for (int v = 0; v < 3; ++v) store->AddCondition(new CQrMulti2Condition(C(f, u), C(g, v)));
        return store;
    };
    // Stores whose every part has a cell of its own (walked by their cells alone) ...
    auto plainPairs = allPairs();
    plainPairs->BuildIndex();
    auto plainTriples = plainPairs->Extend(context);
    auto plainQuadruples = plainTriples->Extend(context);
    ASSERT_GT(plainQuadruples->GetSize(), 0);
    // ... and stores with look-alike parts.
    auto pairs = allPairs();
    // Pairs whose second part is a look-alike of field 3's code 1, before and after its own condition.
    CQrConditionPtr opposite(new OppositeCondition(fields[3].get(), 1));
    pairs->AddCondition(new CQrMulti2Condition(C(0, 1), opposite));
    pairs->AddCondition(new CQrMulti2Condition(opposite, C(1, 2)));
    pairs->BuildIndex();
    auto triples = pairs->Extend(context);
    auto quadruples = triples->Extend(context);
    ASSERT_GT(quadruples->GetSize(), 0);
    // An entry added after the index: the store no longer passes over entries.
    auto unindexed = pairs->Extend(context);
    unindexed->AddCondition(new CQrMulti2Condition(C(2, 2), opposite));

    std::vector<uint16_t> codes(4);
    CQrRecordContext record;
    record.valueCodes = codes.data();
    for (CQrMltCndArr* store : {plainPairs.get(), plainTriples.get(), plainQuadruples.get(), pairs.get(),
                                triples.get(), quadruples.get(), unindexed.get()}) {
        for (int worker = 0; worker < 2; ++worker)
            for (int r = 0; r < 81; ++r) {
                for (int f = 0, rest = r; f < 4; ++f, rest /= 3) codes[static_cast<size_t>(f)] = rest % 3;
                std::vector<uint32_t> expected;
                for (int x = 0; x < store->GetSize(); ++x)
                    if ((*store)[x].condition->Evaluate(record) == QrConditionHolds)
                        expected.push_back(static_cast<uint32_t>(x));
                // Whole, and in two ranges appended one after the other.
                std::vector<uint32_t> holding{999999};
                store->BeginRecord(worker);
                store->AppendHolding(worker, 0, store->GetSize(), record, holding);
                ASSERT_EQ(std::vector<uint32_t>(holding.begin() + 1, holding.end()), expected)
                    << "store of " << store->GetSize() << ", record " << r;
                holding.clear();
                const int half = store->GetSize() / 2;
                store->BeginRecord(worker);
                store->AppendHolding(worker, 0, half, record, holding);
                store->AppendHolding(worker, half, store->GetSize(), record, holding);
                ASSERT_EQ(holding, expected) << "store of " << store->GetSize() << ", record " << r;
            }
    }
}

TEST_F(Store, CellsAnsweredFromTheRecordsCodesAgreeWithEvaluation) {
    // Stores whose parts all have cells of their own, over the kinds the walk answers in different ways:
    // value conditions with the empty value missing (field 0) or a value (field 1), interval conditions
    // whose code may be missing or past the last interval (field 2), and conditions of another kind,
    // which are evaluated (field 3). Field 4's 600 value conditions make blocks of pairs far larger than
    // a record's holding cells, which are looked up; field 5's 600 conditions of another kind are too
    // many to evaluate at once, so the walk asks them as it meets them.
    Make({4, 3});
    fields[1]->SetEmptyAsValue(1);
    auto numeric = std::make_unique<CQrQuantityField>("N", 2, QrOriginText, 0, 1, 1, 0);
    for (int v = 0; v < 3; ++v)
        numeric->GetConditions().Add(CQrSingleConditionPtr(new CQrQuantityCondition(numeric.get(), v)));
    context.fields.push_back(numeric.get());
    std::vector<std::unique_ptr<CQrQualityHashedField>> others;
    for (const auto& [count, plain] : {std::pair{3, false}, {600, true}, {600, false}}) {
        auto field = std::make_unique<CQrQualityHashedField>("O" + std::to_string(others.size()),
                                                             static_cast<int>(context.fields.size()),
                                                             QrOriginText, 0, 1, 1);
        for (int v = 0; v < count; ++v)
            field->GetConditions().Add(CQrSingleConditionPtr(plain ? new CQrQualityCondition(field.get(), v)
                                                                   : new OppositeCondition(field.get(), v)));
        context.fields.push_back(field.get());
        others.push_back(std::move(field));
    }
    for (int f = 0; f < 6; ++f) context.fields[static_cast<size_t>(f)]->SetStorePosition(f);
    context.processors = 1;
    context.maxConditions = 3;
    auto condition = [&](int f, int code) {
        return context.fields[static_cast<size_t>(f)]->GetConditions().GetAt(code);
    };
    const int codesOf[6] = {4, 3, 3, 3, 600, 600};
    for (const int wide : {4, 5}) {
        SCOPED_TRACE(wide == 4 ? "blocks looked up" : "cells asked as met");
        const int fieldsOf[5] = {0, 1, 2, 3, wide};
        auto pairs = std::make_unique<CQrMltCndArr>(context);
        for (int i = 0; i < 5; ++i)
            for (int j = i + 1; j < 5; ++j)
                for (int u = 0; u < codesOf[fieldsOf[i]]; ++u)
                    for (int v = 0; v < codesOf[fieldsOf[j]]; ++v)
                        pairs->AddCondition(
                            new CQrMulti2Condition(condition(fieldsOf[i], u), condition(fieldsOf[j], v)));
        pairs->BuildIndex();
        auto triples = pairs->Extend(context);
        ASSERT_GT(triples->GetSize(), 0);

        std::vector<uint16_t> values(6), intervals(6, kQrMissingCode);
        CQrRecordContext record;
        record.valueCodes = values.data();
        record.intervalCodes = intervals.data();
        const uint16_t intervalCodes[] = {0, 1, 2, 3, kQrMissingCode};
        for (CQrMltCndArr* store : {pairs.get(), triples.get()})
            for (int r = 0; r < 4 * 3 * 5 * 3 * 3; ++r) {
                int rest = r;
                values[0] = static_cast<uint16_t>(rest % 4), rest /= 4;
                values[1] = static_cast<uint16_t>(rest % 3), rest /= 3;
                intervals[2] = intervalCodes[rest % 5], rest /= 5;
                values[3] = static_cast<uint16_t>(rest % 3), rest /= 3;
                values[static_cast<size_t>(wide)] = static_cast<uint16_t>((rest % 3) * 271 + r % 2);
                std::vector<uint32_t> expected;
                for (int x = 0; x < store->GetSize(); ++x)
                    if ((*store)[x].condition->Evaluate(record) == QrConditionHolds)
                        expected.push_back(static_cast<uint32_t>(x));
                // Whole, and in three ranges that cut blocks of pairs, in one call.
                std::vector<uint32_t> holding;
                store->BeginRecord(0);
                store->AppendHolding(0, 0, store->GetSize(), record, holding);
                ASSERT_EQ(holding, expected) << "store of " << store->GetSize() << ", record " << r;
                const int n = store->GetSize();
                const CQrMltCndArr::EntryRange ranges[] = {
                    {0, n / 3 + 1}, {n / 3 + 1, n / 2 + 7}, {n / 2 + 7, n}};
                holding.clear();
                store->BeginRecord(0);
                store->AppendHolding(0, ranges, record, holding);
                ASSERT_EQ(holding, expected) << "store of " << store->GetSize() << ", record " << r;
            }
    }
}

TEST_F(Store, WorkListsOfSeveralWorkers) {
    Make({1});
    context.processors = 4;
    CQrMltCndArr store(context);
    ASSERT_EQ(store.GetWorkListCount(), 4);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&store, w] {
            for (uint32_t i = 0; i < 50000; ++i)
                store.GetWorkList(w).push_back(i * 4 + static_cast<uint32_t>(w));
        });
    for (auto& t : workers) t.join();
    for (int w = 0; w < 4; ++w) {
        ASSERT_EQ(store.GetWorkList(w).size(), 50000u);
        EXPECT_EQ(store.GetWorkList(w)[49999], 49999u * 4 + static_cast<uint32_t>(w));
    }
    EXPECT_THROW(store.GetWorkList(4), std::out_of_range);
}

}  // namespace
