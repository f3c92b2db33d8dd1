// Helpers of the condition tests: an analysis context with settable options, a record store in memory,
// fields filled through the two reading passes, records as the rule search sees them, and a print context.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/orvarr.h"
#include "engine/mono_law.h"
#include "engine/quality_container.h"
#include "model/condition.h"
#include "model/field.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "tests/support/fake_context.h"
#include "tests/support/fake_print_context.h"

namespace qrtest {

// The condition tests' context: the condition kinds on, the formula kinds and the outstanding rules off,
// three processors.
struct FakeConditionContext : FakeFieldContext {
    FakeConditionContext() {
        kinds.simple = kinds.startsWith = kinds.dateParts = kinds.interval = true;
        processors = 3;
    }
};

// The three stores in memory: one row per record, items by store position.
class MemoryStores {
public:
    MemoryStores(int numbers, int codes, int records)
        : m_nNumbers(numbers),
          m_nCodes(codes),
          m_numbers(static_cast<size_t>(numbers * records)),
          m_codes(static_cast<size_t>(codes * records), kQrMissingCode),
          m_intervals(static_cast<size_t>(numbers * records), kQrMissingCode) {}

    class Cells : public CQrRecordCells {
    public:
        Cells(MemoryStores& stores, int record) : m_stores(stores), m_record(record) {}
        bool WriteCell(int store, const void* bytes, uint16_t item) override {
            if (store == NumbersStore) {
                std::memcpy(&m_stores.m_numbers[Index(m_stores.m_nNumbers, item)], bytes, 8);
            } else {
                auto& target = store == CodesStore ? m_stores.m_codes : m_stores.m_intervals;
                const int width = store == CodesStore ? m_stores.m_nCodes : m_stores.m_nNumbers;
                std::memcpy(&target[Index(width, item)], bytes, 2);
            }
            return true;
        }
        bool ReadCell(int store, void* bytes, uint16_t item) const override {
            if (store == NumbersStore) {
                std::memcpy(bytes, &m_stores.m_numbers[Index(m_stores.m_nNumbers, item)], 8);
            } else {
                const auto& source = store == CodesStore ? m_stores.m_codes : m_stores.m_intervals;
                const int width = store == CodesStore ? m_stores.m_nCodes : m_stores.m_nNumbers;
                std::memcpy(bytes, &source[Index(width, item)], 2);
            }
            return true;
        }

    private:
        size_t Index(int width, uint16_t item) const { return static_cast<size_t>(m_record * width + item); }
        MemoryStores& m_stores;
        int m_record;
    };

    // The record as a record pass sees it.
    CQrRecordContext Record(int record, const CQrConditionContext* context = nullptr) const {
        CQrRecordContext r;
        r.numbers = m_numbers.data() + record * m_nNumbers;
        r.valueCodes = m_codes.data() + record * m_nCodes;
        r.intervalCodes = m_intervals.data() + record * m_nNumbers;
        r.recordIndex = static_cast<uint32_t>(record);
        r.context = context;
        return r;
    }
    uint16_t Code(int record, int position) const {
        return m_codes[static_cast<size_t>(record * m_nCodes + position)];
    }
    uint16_t Interval(int record, int position) const {
        return m_intervals[static_cast<size_t>(record * m_nNumbers + position)];
    }
    void SetCode(int record, int position, uint16_t code) {
        m_codes[static_cast<size_t>(record * m_nCodes + position)] = code;
    }

    int m_nNumbers, m_nCodes;
    std::vector<double> m_numbers;
    std::vector<uint16_t> m_codes;
    std::vector<uint16_t> m_intervals;
};

// Runs a field through both reading passes over the given texts (one per record).
inline void ReadField(CQrField& field, FakeConditionContext& context, MemoryStores& stores,
                      const std::vector<std::string>& texts) {
    const auto n = static_cast<uint32_t>(texts.size());
    context.records = n;
    ASSERT_TRUE(field.CreateValueHashing());
    field.ResizeHashTables(n, context.minCases);
    for (const auto& text : texts) {
        if (text.empty())
            field.AddMissingValue();
        else
            ASSERT_TRUE(field.AddValueText(text));
    }
    ASSERT_TRUE(field.EndValues(context));
    for (uint32_t r = 0; r < n; ++r) {
        MemoryStores::Cells cells(stores, static_cast<int>(r));
        ASSERT_TRUE(field.StoreRecordText(cells, texts[r]));
    }
    if (field.RebuildValueHashing(context)) {
        const int position = field.GetStorePosition();
        for (uint32_t r = 0; r < n; ++r) {
            uint16_t code = stores.Code(static_cast<int>(r), position);
            field.RemapValueCode(code);
            stores.SetCode(static_cast<int>(r), position, code);
        }
    }
    ASSERT_TRUE(field.ReleaseWorkData(context));
}

// One field of every kind over ten records: a categorical field with value parts (City, field 0), a number
// (Amount, field 1), a split date (When, field 2) and another categorical field (Kind, field 3). Read fills
// them and builds their conditions: values, value parts, intervals and date parts.
struct EveryKindFields {
    void Read() {
        city.SetStorePosition(0);
        amount.SetStorePosition(0);
        when.SetStorePosition(1);
        kind.SetStorePosition(2);
        context.fields = {&city, &amount, &when, &kind};
        context.minCases = 2;
        ReadField(
            city, context, stores,
            {"Apple", "Apple", "Apricot", "Apricot", "Banana", "Banana", "Apex", "", "Apple", "Banana"});
        ReadField(amount, context, stores, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        context.minCases = 1;
        ReadField(when, context, stores,
                  {"24121999", "01122000", "01012000", "", "05031999", "03031999", "03042000", "02012000",
                   "24121999", "01122000"});
        ReadField(kind, context, stores, {"a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
        for (CQrField* f : context.fields) f->BuildConditions(context);
    }

    FakeConditionContext context;
    MemoryStores stores{1, 3, 10};
    CQrQualityHashedField city{"City", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField amount{"Amount", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    CQrDateField when{"When", 2, 0, 1, 1, 1};
    CQrQualityHashedField kind{"Kind", 3, QrOriginText, 0, 1, 1};
};

// The code of a categorical value text, -1 when the field has none.
inline int CodeOf(const CQrQualityField& field, const std::string& text) {
    for (int code = 1; code < field.GetValueCount(); ++code)
        if (field.GetValueText(code) == text) return code;
    return -1;
}

// The single-field rules a field makes, through a real if-then container over a copy of the context that
// lists only this field (at its number); whether the field's flag byte was cleared.
struct SingleFieldRules {
    std::unique_ptr<FakeConditionContext> context;
    std::unique_ptr<CQrQualityLawContainer> container;
    std::vector<CQrQualityMonoLaw*> laws;
    bool flagCleared = false;
};

inline SingleFieldRules BuildSingleFieldRules(CQrField& field, const FakeConditionContext& context) {
    SingleFieldRules rules;
    rules.context = std::make_unique<FakeConditionContext>(context);
    rules.context->fields.assign(static_cast<size_t>(field.GetFieldNumber() + 1), nullptr);
    rules.context->fields.back() = &field;
    rules.container = std::make_unique<CQrQualityLawContainer>(*rules.context);
    for (int i = 0; i < rules.container->GetRuleCount(); ++i)
        rules.laws.push_back(static_cast<CQrQualityMonoLaw*>(rules.container->GetRule(i)));
    rules.flagCleared = rules.container->GetFieldFlag(field.GetFieldNumber()) == 0;
    return rules;
}

// A print context whose field index knows the fields by their numbers and display names.
struct ConditionPrintContext : FakePrintContext {
    ConditionPrintContext() : FakePrintContext(std::vector<std::string>{}, NumberFormat::kAsSet) {
        fieldCount = 16;
        naming = Naming::kDisplayName;
    }
};

// The plain text a condition writes.
template <class Write>
std::string PlainText(Write write) {
    ConditionPrintContext context;
    CQrPrintToString target(&context);
    write(target);
    return target.GetText();
}

}  // namespace qrtest
