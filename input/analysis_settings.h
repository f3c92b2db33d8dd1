// The typed settings groups of an analysis: the thresholds of the rule search and the choices of the
// deviation report, and the whole value a run takes when it starts (QrAnalysisSettings). The settings page or
// the driver fills a value of each and hands it to the analysis context as a whole
// (CQrInputResult::SetThresholds, SetDeviationReport); a run takes them from there once, when it starts
// (CQrInputResult::GetAnalysisSettings), and reads only its own copy (input/run_context.h).
//
// Threading: plain values; copies may be read by any thread.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "model/rule_kinds.h"

// The numeric thresholds of the rule search, one row each in kQrThresholdRows and in this order.
enum class QrThreshold : int {
    MinCases,
    Probability,
    Accuracy,
    Tolerance,
    MinFormulaDeviation,
    MaxConditions,
    Count
};
inline constexpr size_t kQrThresholdCount = static_cast<size_t>(QrThreshold::Count);

// Everything the program knows of one threshold, in one place: its default, its profile key, the driver's
// option and the Rule Type page's edit read it from here. The default and the driver's range are in the
// analysis's unit (a fraction for a percentage); the profile and the page hold a percentage in percent.
struct QrThresholdRow {
    QrThreshold id;
    double defaultValue;
    const char* profileSection;  // null: not in the profile
    const char* profileKey;
    int profileDefault;           // the value of a missing key, as the profile holds it
    int profileLow, profileHigh;  // what a read value is held to
    const char* driverOption;     // the driver's option that sets it
    double driverLow, driverHigh;
    bool driverWhole;           // the option takes a whole number
    const char* driverExpects;  // what the driver says the option takes
    int controlId;              // the page's edit and its spin button
    int spinId;
    double pageLow, pageHigh;  // the edit's range, as shown
};

inline constexpr std::array<QrThresholdRow, kQrThresholdCount> kQrThresholdRows{{
    {.id = QrThreshold::MinCases,
     .defaultValue = 20,
     .profileSection = "form",
     .profileKey = "min_cases",
     .profileDefault = 20,
     .profileLow = INT_MIN,
     .profileHigh = INT_MAX,
     .driverOption = "--min-cases",
     .driverLow = 3,
     .driverHigh = 1e9,
     .driverWhole = true,
     .driverExpects = "a whole number of 3 or more",
     .controlId = 110,
     .spinId = 1032,
     .pageLow = 3,
     .pageHigh = 100'000'000},
    {.id = QrThreshold::Probability,
     .defaultValue = 0.95,
     .profileSection = "Options",
     .profileKey = "QualProbability6",
     .profileDefault = 95,
     .profileLow = 10,
     .profileHigh = 100,
     .driverOption = "--probability",
     .driverLow = 0.1,
     .driverHigh = 1,
     .driverWhole = false,
     .driverExpects = "a number from 0.1 to 1",
     .controlId = 2003,
     .spinId = 1028,
     .pageLow = 10,
     .pageHigh = 100},
    {.id = QrThreshold::Accuracy,
     .defaultValue = 0.95,
     .profileSection = "Options",
     .profileKey = "QuanAccLevel",
     .profileDefault = 95,
     .profileLow = 80,
     .profileHigh = 100,
     .driverOption = "--accuracy",
     .driverLow = 0.8,
     .driverHigh = 1,
     .driverWhole = false,
     .driverExpects = "a number from 0.8 to 1",
     .controlId = 2002,
     .spinId = 1030,
     .pageLow = 80,
     .pageHigh = 100},
    {.id = QrThreshold::Tolerance,
     .defaultValue = 0.05,
     .profileSection = "Options",
     .profileKey = "QuanTolerance",
     .profileDefault = 5,
     .profileLow = 1,
     .profileHigh = 20,
     .driverOption = "--tolerance",
     .driverLow = 0.01,
     .driverHigh = 0.2,
     .driverWhole = false,
     .driverExpects = "a number from 0.01 to 0.2",
     .controlId = 2006,
     .spinId = 1037,
     .pageLow = 1,
     .pageHigh = 20},
    {.id = QrThreshold::MinFormulaDeviation,
     .defaultValue = 1.0,
     .profileSection = nullptr,
     .profileKey = nullptr,
     .profileDefault = 0,
     .profileLow = 0,
     .profileHigh = 0,
     .driverOption = "--min-deviation",
     .driverLow = 0,
     .driverHigh = 1e300,
     .driverWhole = false,
     .driverExpects = "a number of 0 or more",
     .controlId = 1177,
     .spinId = 1178,
     .pageLow = 0,
     .pageHigh = 100'000'000},
    {.id = QrThreshold::MaxConditions,
     .defaultValue = 2,
     .profileSection = nullptr,
     .profileKey = nullptr,
     .profileDefault = 0,
     .profileLow = 0,
     .profileHigh = 0,
     .driverOption = "--max-conditions",
     .driverLow = 1,
     .driverHigh = 100,
     .driverWhole = true,
     .driverExpects = "a whole number from 1 to 100",
     .controlId = 2004,
     .spinId = 1038,
     .pageLow = 1,
     .pageHigh = 6},
}};

constexpr const QrThresholdRow& QrThresholdRowOf(QrThreshold id) {
    return kQrThresholdRows[static_cast<size_t>(id)];
}
static_assert(
    [] {
        for (size_t i = 0; i < kQrThresholdRows.size(); ++i)
            if (static_cast<size_t>(kQrThresholdRows[i].id) != i) return false;
        return true;
    }(),
    "the threshold rows stand in the order of QrThreshold");

// The thresholds a rule must pass (their defaults are their rows').
struct QrThresholds {
    // fewest records a rule holds in
    uint32_t minCases = static_cast<uint32_t>(QrThresholdRowOf(QrThreshold::MinCases).defaultValue);
    // minimum probability of an if-then rule (0.1 .. 1)
    double probability = QrThresholdRowOf(QrThreshold::Probability).defaultValue;
    // accuracy level of a formula rule (0.8 .. 1)
    double accuracy = QrThresholdRowOf(QrThreshold::Accuracy).defaultValue;
    // the relative deviation a formula rule allows (0.01 .. 0.2)
    double tolerance = QrThresholdRowOf(QrThreshold::Tolerance).defaultValue;
    // a record deviates from a formula rule only by at least this
    double minFormulaDeviation = QrThresholdRowOf(QrThreshold::MinFormulaDeviation).defaultValue;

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
// deviation report's choices, the rule kinds and the most conditions in the If part of a rule.
struct QrAnalysisSettings {
    QrThresholds thresholds;
    QrDeviationReport report;
    QrRuleKinds kinds;
    int32_t maxConditions = static_cast<int32_t>(QrThresholdRowOf(QrThreshold::MaxConditions).defaultValue);
};
