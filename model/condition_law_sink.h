// The receiver of a field's single-field rules: CQrField::BuildSingleFieldLaws decides which rules the
// field alone forms (a value, a list of values, a value part, a date part or an interval holding so many
// records) and hands each one here; the if-then rule container turns them into its rule objects.
//
// Threading: called on the thread that builds the rules.
#pragma once

#include <cstdint>
#include <vector>

#include "model/condition.h"

// One deviating value of a single-field rule: the value code (16000: the other values) and its level.
struct CQrSingleFieldDeviation {
    int value = -1;
    double level = 0;
};

// One single-field rule: If condition (the always-true condition as the rule search passes it), Then
// condition, probability and number of cases. A list rule ("the field is one of these values") names all
// its value codes in `values`, the Then condition being the first one's; other rules leave it empty.
struct CQrSingleFieldLaw {
    CQrConditionPtr ifCondition;
    CQrConditionPtr thenCondition;
    double probability = 0;
    uint32_t count = 0;
    std::vector<uint16_t> values;
    std::vector<CQrSingleFieldDeviation> deviations;
};

// The number of records a single-field rule needs: T = max(N, m), N = (int)(K x p + r) when p < 1 - 1e-7,
// else K; r is 0.9999991 for value rules, 0.999999999 for interval rules and 0.000001 for value-part and
// date-part rules.
uint32_t QrSingleFieldThreshold(uint32_t known, double probability, uint32_t minCases, double rounding);
constexpr double kQrValueLawRounding = 0.9999991;
constexpr double kQrIntervalLawRounding = 0.999999999;
constexpr double kQrPartLawRounding = 0.000001;

class CQrSingleFieldLawSink {
public:
    virtual ~CQrSingleFieldLawSink() = default;
    virtual void AddSingleFieldLaw(CQrSingleFieldLaw law) = 0;
    // A single-field rule leaves fewer than (1 - p) x m other records: the container's flag byte of the
    // field becomes 0.
    virtual void ClearFieldFlag(int fieldNumber) = 0;
};
