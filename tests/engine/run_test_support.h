// What the run tests share: a table read into an analysis context, a counting if-then container whose
// count tables the record passes divide among the workers, and a hand-made if-then rule over two fields'
// value conditions. Test thread only (the container is also fed by the pool's workers).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "common/services.h"
#include "engine/algorythm.h"
#include "engine/run_services.h"
#include "engine/worker_pool.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/condition.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "tests/laws/formula_run_support.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace qrtest {

// An if-then container stand-in: T count tables, each summing a fingerprint of every record it is fed;
// the search stays open for `iterations` steps. `failAt` makes AddRecord answer 0 at that record,
// `throwAt` throws std::bad_alloc there.
class CountingContainer : public CQrLawContainer, public CQrCountTableOwner {
public:
    CountingContainer(CQrInputResult* context, int tables, int iterations)
        : CQrLawContainer(context),
          sums(static_cast<size_t>(tables), 0),
          counts(static_cast<size_t>(tables), 0),
          m_iterations(iterations) {}

    int GetCountTableCount() const override { return static_cast<int>(sums.size()); }
    int AddRecord(const CQrRecordContext& r) override {
        if (r.recordIndex == failAt) return 0;
        if (r.recordIndex == throwAt) throw std::bad_alloc();
        const int end = r.endTable < 0 ? GetCountTableCount() : r.endTable;
        uint64_t print = r.recordIndex + 1;
        const int categorical =
            static_cast<int>(static_cast<const CQr2InputResult*>(context)->GetCategoricalFieldCount());
        const int numeric =
            static_cast<int>(static_cast<const CQr2InputResult*>(context)->GetNumericFieldCount());
        if (r.valueCodes)
            for (int i = 0; i < categorical; ++i) print = print * 31 + r.valueCodes[i];
        if (r.numbers)
            for (int i = 0; i < numeric; ++i) print = print * 37 + static_cast<uint64_t>(r.numbers[i] * 100);
        for (int t = r.firstTable; t < end; ++t) {
            sums[static_cast<size_t>(t)] += print * static_cast<uint64_t>(t + 1);
            ++counts[static_cast<size_t>(t)];
        }
        return 1;
    }
    int SearchStep(int step) override {
        steps.push_back(step);
        return failStep == step ? 0 : 1;
    }
    int IsSearchOpen() override { return static_cast<int>(steps.size()) < m_iterations; }
    int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }

    std::vector<uint64_t> sums;
    std::vector<uint64_t> counts;
    std::vector<int> steps;
    uint32_t failAt = 0xFFFFFFFF;
    uint32_t throwAt = 0xFFFFFFFF;
    int failStep = -1;

private:
    int m_iterations;
};

// An if-then rule over value conditions of the fields: If `ifField` is ifCode Then `thenField` is
// thenCode, with the deviation levels of the Then field's values.
class HandRule : public CQrLaw, public CQrIfThenDeviationRule {
public:
    HandRule(const CQrCondition* ifPart, const CQrCondition* thenPart, std::map<int, double> levels)
        : m_if(ifPart), m_then(thenPart), m_levels(std::move(levels)) {
        accLevel = 0.95;
    }
    uint16_t GetType() const override { return 5; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    int MarkFields(std::vector<uint8_t>&) const override { return 1; }
    uint16_t GetThenValueCode() const override { return m_then->GetValueCode(); }

    const CQrCondition* GetIfCondition() const override { return m_if; }
    const CQrCondition* GetThenCondition() const override { return m_then; }
    double GetValueLevel(int code) const override {
        auto it = m_levels.find(code);
        return it == m_levels.end() ? 0.0 : it->second;
    }
    double GetRecordLevel(uint32_t) const override { return 0; }
    double GetDeviationLevel(int, int, uint32_t, uint32_t) override { return 0; }

private:
    const CQrCondition* m_if;
    const CQrCondition* m_then;
    std::map<int, double> m_levels;
};

// The value code of a categorical field's text; -1 when the field has no such value.
inline int ValueCode(const CQr2InputResult& context, const std::string& field, const std::string& text) {
    auto* f = dynamic_cast<CQrQualityField*>(context.GetFieldAt(FieldIndex(context, field)));
    if (!f) return -1;
    for (int c = 0; c < f->GetValueCount(); ++c)
        if (f->GetValueText(c) == text) return c;
    return -1;
}

// The value condition of a code in a field.
inline const CQrCondition* ValueCondition(const CQr2InputResult& context, const std::string& field,
                                          int code) {
    const CQrField* f = context.GetFieldAt(FieldIndex(context, field));
    return f ? f->GetConditions().GetCondition(code) : nullptr;
}

// The interval code of a numeric field that holds the number (-1 when none does). The fields have their
// conditions once the run driver is made.
inline int IntervalOf(const CQr2InputResult& context, const std::string& name, double value) {
    const auto* field =
        dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(qrtest::FieldIndex(context, name)));
    if (!field) return -1;
    for (int code = 0; code < field->GetConditionCount(); ++code) {
        double low = 0, high = 0;
        field->GetIntervalRange(code, low, high);
        if (low <= value && value <= high) return code;
    }
    return -1;
}

// Puts run container makers in the services for one test and the previous ones back afterwards; also sets
// the worker count of the runs on the calling thread.
class RunFactoriesScope {
public:
    RunFactoriesScope(const CQrRunContainerFactories& factories, int workers)
        : m_factories(factories),
          m_scope(QrRunServices::Of(qrtest::Services()).runContainers, &m_factories),
          m_settings(Workers(workers)),
          m_run(m_settings) {}

private:
    static QrRunSettings Workers(int workers) {
        QrRunSettings settings;
        settings.workers = static_cast<unsigned>(workers > 0 ? workers : 0);
        return settings;
    }

    const CQrRunContainerFactories m_factories;
    QrServiceScope<const CQrRunContainerFactories> m_scope;
    QrRunSettings m_settings;
    CQrRunSettingsScope m_run;
};

}  // namespace qrtest
