// The analysis context of the tests, benchmarks and fuzz targets that need no document: every setting the
// fields, conditions and laws read is a public member the caller sets, the messages are collected, and the
// progress steps can cancel after a count. One thread at a time, except that the getters may be called from
// several workers while nothing is being set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/field_services.h"

namespace qrtest {

// The thresholds of a fake context, and each by the name the tests set it by (a copy's names are its own).
struct FakeThresholds {
    QrThresholds thresholds = [] {
        QrThresholds t;
        t.maxConditions = 6;
        t.minCases = 1;
        t.probability = 0.9;
        return t;
    }();
    int32_t& maxConditions = thresholds.maxConditions;
    uint32_t& minCases = thresholds.minCases;
    double& probability = thresholds.probability;
    double& minFormulaDeviation = thresholds.minFormulaDeviation;
    double& formulaTolerance = thresholds.tolerance;

    FakeThresholds() = default;
    FakeThresholds(const FakeThresholds& other) : thresholds(other.thresholds) {}
    FakeThresholds& operator=(const FakeThresholds& other) {
        thresholds = other.thresholds;
        return *this;
    }
};

class FakeFieldContext : public CQrFieldContext, public FakeThresholds {
public:
    std::vector<CQrField*> fields;  // the field list by field number (not owned)
    uint32_t records = 0;
    uint32_t leftOut = 0;
    const CQrField* compareField = nullptr;
    QrRuleKinds kinds;  // every kind off
    // The profile's condition kinds (its defaults: basic, interval and date-part conditions on).
    QrRuleKinds profileKinds = [] {
        QrRuleKinds k;
        k.simple = k.interval = k.dateParts = true;
        return k;
    }();
    std::vector<std::string> messages;
    int progressSteps = 0;
    int cancelAfterSteps = -1;  // StepProgress answers false from this step on (-1: never)
    unsigned processors = 0;    // 0: as many as the machine has

    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    CQrField* GetFieldAt(int n) const override {
        return n >= 0 && n < GetFieldCount() ? fields[static_cast<size_t>(n)] : nullptr;
    }
    const QrThresholds& Thresholds() const override { return thresholds; }
    uint32_t GetRecordCount() const override { return records; }
    QrRuleKinds GetRuleKinds() const override { return kinds; }
    bool GetProfileConditionKind(QrConditionKind kind) const override { return profileKinds.Has(kind); }
    bool StepProgress() override { return cancelAfterSteps < 0 || progressSteps++ < cancelAfterSteps; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    unsigned GetProcessorCount() const override {
        return processors ? processors : CQrFieldContext::GetProcessorCount();
    }
    uint32_t GetLeftOutRecords() const override { return leftOut; }
    const CQrField* GetCompareField(int) const override { return compareField; }
};

// The settings most benchmarks run with: at most two conditions, at least twenty cases, probability 95 %,
// every rule-kind option on.
struct BenchFieldContext : FakeFieldContext {
    BenchFieldContext() {
        maxConditions = 2;
        minCases = 20;
        probability = 0.95;
        kinds = QrRuleKinds::All();
    }
};

}  // namespace qrtest
