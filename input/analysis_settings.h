// The typed settings groups of an analysis: the thresholds of the rule search and the choices of the
// deviation report, and the whole value a run takes when it starts (QrAnalysisSettings). The settings page or
// the driver fills a value of each and hands it to the analysis context as a whole
// (CQrInputResult::SetThresholds, SetDeviationReport); the run reads them from there.
//
// Threading: plain values; copies may be read by any thread.
#pragma once

#include <cstdint>

#include "model/rule_kinds.h"

// The thresholds a rule must pass.
struct QrThresholds {
    uint32_t minCases = 20;            // fewest records a rule holds in
    double probability = 0.95;         // minimum probability of an if-then rule (0.1 .. 1)
    double accuracy = 0.95;            // accuracy level of a formula rule (0.8 .. 1)
    double tolerance = 0.05;           // the relative deviation a formula rule allows (0.01 .. 0.2)
    double minFormulaDeviation = 1.0;  // a record deviates from a formula rule only by at least this

    bool operator==(const QrThresholds&) const = default;
};

// Which rules the report lists (rulesChoice: 0 all, 1 with deviations, 2 without) and which part of the
// deviation list is printed.
struct QrDeviationReport {
    int32_t rulesChoice = 0;
    int32_t printDeviations = 1;  // the deviations are printed
    int32_t firstDeviation = 0;   // the first deviation printed
    int32_t maxDeviations = 100;  // at most this many deviations are printed

    bool operator==(const QrDeviationReport&) const = default;
};

// What a run of the rule search takes from its analysis when it starts, as one value: the thresholds, the
// deviation report's choices and the rule kinds.
struct QrAnalysisSettings {
    QrThresholds thresholds;
    QrDeviationReport report;
    QrRuleKinds kinds;
};
