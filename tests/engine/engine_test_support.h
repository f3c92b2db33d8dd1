// Helpers of the engine tests: categorical fields with chosen value codes and counts, records written
// straight into an in-memory store, and the search driven pass by pass as the run driver drives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/archive.h"
#include "engine/count_tables.h"
#include "engine/mono_law.h"
#include "engine/quality_container.h"
#include "model/quantity_intervals.h"
#include "tests/model/condition_test_support.h"

namespace qrtest {

// The bytes an object writes through its document operation (Serialize or SerializeRule).
template <class Write>
std::vector<uint8_t> StorePiece(Write write) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    write(ar);
    ar.Close();
    return stream.GetData();
}

// A table of categorical fields whose value codes are given: code 0 is the empty value, the listed values
// get codes 1, 2, ... in order. Field i sits at field number i and store position i.
class CategoricalTable {
public:
    CategoricalTable() {
        context.minCases = 20;
        context.probability = 0.95;
        context.maxConditions = 2;
        context.processors = 8;
        context.kinds.filterFalseAlarms = true;
    }

    // Adds a field; the counts are filled in by SetRecords.
    int AddField(const std::string& name, const std::vector<std::string>& values) {
        const int number = static_cast<int>(fields.size());
        auto field = std::make_unique<CQrQualityHashedField>(name, number, QrOriginText, 0, 1, 1);
        field->SetStorePosition(number);
        field->SetDisplayName(name);
        texts.push_back(values);
        fields.push_back(std::move(field));
        context.fields.push_back(fields.back().get());
        return number;
    }

    // The records, each a list of value codes by field; sets the value counts and builds the conditions.
    // The stores keep room for the numbers of `numericFields` fields, which the caller fills.
    void SetRecords(const std::vector<std::vector<uint16_t>>& rows, int numericFields = 0) {
        records = static_cast<uint32_t>(rows.size());
        context.records = records;
        stores = std::make_unique<MemoryStores>(numericFields, static_cast<int>(fields.size()),
                                                static_cast<int>(rows.size()));
        for (size_t f = 0; f < fields.size(); ++f) {
            std::vector<uint32_t> counts(texts[f].size() + 1, 0);
            for (size_t r = 0; r < rows.size(); ++r) {
                const uint16_t code = rows[r][f];
                stores->SetCode(static_cast<int>(r), static_cast<int>(f), code);
                if (code < counts.size()) ++counts[code];
            }
            fields[f]->AddValueWithCount(CQrQualityHashedField::PlaceholderText(), counts[0]);
            for (size_t v = 0; v < texts[f].size(); ++v)
                fields[f]->AddValueWithCount(texts[f][v], counts[v + 1]);
            fields[f]->BuildConditions(context);
        }
    }

    // A (a1, a2) and B (b1, b2) that go together both ways: a1 with b1 and a2 with b2, 30 records each.
    void MakeTwoWay() {
        AddField("A", {"a1", "a2"});
        AddField("B", {"b1", "b2"});
        std::vector<std::vector<uint16_t>> rows;
        Repeat(rows, {1, 1}, 30);
        Repeat(rows, {2, 2}, 30);
        SetRecords(rows);
    }

    // n copies of one record.
    static void Repeat(std::vector<std::vector<uint16_t>>& rows, std::vector<uint16_t> row, int n) {
        rows.insert(rows.end(), static_cast<size_t>(n), row);
    }

    // The search with the given number of workers: every pass counts all records into the step's tables,
    // then the step builds the rules and makes the next tables. Then pruning, the end of the search, the
    // deviation pass and the statistics, as a run does them.
    std::unique_ptr<CQrQualityLawContainer> Run(int workers, CQrIfThenSettings settings = {}) {
        auto container = std::make_unique<CQrQualityLawContainer>(context, settings);
        container->SetSharedWalkSizes(sharedWalk);
        int iteration = 1;
        while (container->IsSearchOpen()) {
            CQrTableCounter counter(container->GetTables(), context);
            EXPECT_EQ(counter.Count(records, workers, Source()), 1);
            EXPECT_EQ(container->SearchStep(iteration++), 1);
        }
        EXPECT_EQ(container->PruneRules(), 1);
        EXPECT_EQ(container->EndSearch(), 1);
        for (uint32_t r = 0; r < records; ++r) container->CheckRecord(Record(r));
        EXPECT_EQ(container->FinishNewRules(), 1);
        return container;
    }

    CQrTableCounter::RecordSource Source() const {
        return [this](int, uint32_t i, CQrRecordContext& record) { record = Record(i); };
    }
    CQrRecordContext Record(uint32_t i) const {
        CQrRecordContext record = stores->Record(static_cast<int>(i), &context);
        record.recordCount = records;
        return record;
    }

    // The first rule "If <field f value a> Then <field g value b>" with single conditions; null when none.
    static CQrQualityLaw* FindRule(const CQrQualityLawContainer& container, int f, int a, int g, int b) {
        for (int i = 0; i < container.GetRuleCount(); ++i) {
            CQrQualityLaw* rule = container.GetRule(i);
            const CQrCondition& ifPart = *rule->GetIfCondition();
            const CQrCondition& thenPart = *rule->GetThenCondition();
            if (rule->GetType() != CQrQualityLaw::kType || !ifPart.IsSingle()) continue;
            if (ifPart.GetField()->GetFieldNumber() == f && ifPart.GetValueCode() == a &&
                thenPart.GetField()->GetFieldNumber() == g && thenPart.GetValueCode() == b)
                return rule;
        }
        return nullptr;
    }

    // The if-then rules (type 5) in container order.
    static std::vector<CQrQualityLaw*> IfThenRules(const CQrQualityLawContainer& container) {
        std::vector<CQrQualityLaw*> rules;
        for (int i = 0; i < container.GetRuleCount(); ++i)
            if (container.GetRule(i)->GetType() == CQrQualityLaw::kType)
                rules.push_back(container.GetRule(i));
        return rules;
    }

    FakeConditionContext context;
    std::vector<std::unique_ptr<CQrQualityHashedField>> fields;
    std::vector<std::vector<std::string>> texts;
    std::unique_ptr<MemoryStores> stores;
    uint32_t records = 0;
    // How the check of each new rule shares out its comparisons (Run gives it to the container).
    CQrQualityLawContainer::SharedWalkSizes sharedWalk;
};

// Empties `tables` and gives it a fields table of each pair of the table's first three fields.
inline void MakePairTables(CQrTablesArray& tables, const CategoricalTable& table) {
    tables.DeleteAll();
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            tables.Add(std::make_unique<CQrFieldsTable>(*table.context.fields[static_cast<size_t>(a)],
                                                        *table.context.fields[static_cast<size_t>(b)]));
}

// Categorical fields A (a1 .. a3) and B (b1, b2) with empty and missing values, and a numeric field N
// (store position 0) with missing numbers, over 20,000 records that end in a partial block.
struct MixedCountTable {
    MixedCountTable() {
        table.AddField("A", {"a1", "a2", "a3"});
        table.AddField("B", {"b1", "b2"});
        std::vector<std::vector<uint16_t>> rows;
        for (int r = 0; r < 20000; ++r)
            rows.push_back(
                {static_cast<uint16_t>(r % 7 == 0 ? 0xFFFF : r % 4), static_cast<uint16_t>((r / 3) % 3)});
        table.SetRecords(rows, 1);
        number.SetStorePosition(0);
        number.SetIntervals(std::make_unique<CQuantityIntervals>(100.0, 30.0));
        number.BuildConditions(table.context);
        for (size_t r = 0; r < rows.size(); ++r) {
            table.stores->m_numbers[r] = 70.0 + static_cast<double>(r % 11);
            table.stores->m_intervals[r] = r % 5 == 0 ? kQrMissingCode : static_cast<uint16_t>(r % 9);
        }
        table.context.fields.push_back(&number);
    }

    CategoricalTable table;
    CQrQuantityField number{"N", 2, QrOriginNumberOrDate, 0, 1, 1, 1};
};

}  // namespace qrtest
