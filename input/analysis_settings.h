// The typed settings groups of an analysis: the thresholds of the rule search (model/thresholds.h) and the
// choices of the deviation report, and the whole value a run takes when it starts (QrAnalysisSettings). The
// settings page or the driver fills a value of each and hands it to the analysis context as a whole
// (CQrInputResult::SetThresholds, SetDeviationReport); a run takes them from there once, when it starts
// (CQrInputResult::GetAnalysisSettings), and reads only its own copy (input/run_context.h).
//
// Threading: plain values; copies may be read by any thread.
#pragma once

#include <cstdint>

#include "model/rule_kinds.h"
#include "model/thresholds.h"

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
// deviation report's choices, the rule kinds, whether the outstanding rules are looked for after the search,
// and the digits the formula rules' coefficients are written with.
struct QrAnalysisSettings {
    QrThresholds thresholds;
    QrDeviationReport report;
    QrRuleKinds kinds;
    bool outstanding = false;
    int coefficientDigits = 2;
};
