// The thresholds of the rule search: one value (QrThresholds) that the fields, conditions, containers and
// passes read through their context (CQrConditionContext::Thresholds, model/condition_context.h), and one
// row per threshold (kQrThresholdRows) that says everything else the program knows of it. A new threshold is
// its value of QrThreshold, its member and its row here, then its use, reading Thresholds(); to be shown on
// the Rule Type page it needs its edit there (app/ui/rule_type_page.cpp), to be kept in the document file
// the file's format (input/input_result_archive.cpp).
//
// Threading: plain values and a constant table; copies may be read by any thread.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

// The numeric thresholds of the rule search, one row each in kQrThresholdRows and in this order (the order in
// which the Rule Type page stores its edits: the first refused one keeps the focus).
enum class QrThreshold : int {
    MaxConditions,
    Probability,
    Accuracy,
    MinCases,
    MinFormulaDeviation,
    Tolerance,
    Count
};
inline constexpr size_t kQrThresholdCount = static_cast<size_t>(QrThreshold::Count);

// The thresholds a rule must pass, one member per row of kQrThresholdRows; the defaults are here.
struct QrThresholds {
    // fewest records a rule holds in
    uint32_t minCases = 20;
    // minimum probability of an if-then rule (0.1 .. 1)
    double probability = 0.95;
    // accuracy level of a formula rule (0.8 .. 1)
    double accuracy = 0.95;
    // the relative deviation a formula rule allows (0.01 .. 0.2)
    double tolerance = 0.05;
    // a record deviates from a formula rule only by at least this
    double minFormulaDeviation = 1.0;
    // the most conditions in the If part of an if-then rule
    int32_t maxConditions = 2;

    bool operator==(const QrThresholds&) const = default;
};

// How the Rule Type page's edit shows a threshold: a whole number; a percentage (the value × 100 with the
// document's decimal separator, held to the page's range); any number in its significant digits; or the
// value × 100 in its significant digits, held to the page's range.
enum class QrThresholdShown { Whole, Percent, Number, Hundredfold };

// Everything the program knows of one threshold, in one place: its member, its profile key, the driver's
// option and its usage lines, the Rule Type page's edit and the run report's line read it from here, each by
// iterating the rows. A new threshold is its value of QrThreshold, its member and its row, then its use; a
// row without a page edit (controlId 0) is not on the Rule Type page, one without a profile section not in
// the profile, one without a report line not in the run report. The driver's range is in the analysis's
// unit (a fraction for a percentage); the profile and the page hold a percentage in percent
// (profileUnit 0.01).
struct QrThresholdRow {
    QrThreshold id;
    double (*get)(const QrThresholds&);  // the member, in the analysis's unit
    void (*set)(QrThresholds&, double);  // a whole number is cut
    QrThresholdShown shown;
    const char* profileSection;  // null: not in the profile
    const char* profileKey;
    int profileDefault;           // the value of a missing key, as the profile holds it
    int profileLow, profileHigh;  // what a read or written value is held to
    double profileUnit;           // the analysis's value of one profile step
    const char* driverOption;     // the driver's option that sets it
    double driverLow, driverHigh;
    bool driverWhole;           // the option takes a whole number
    const char* driverExpects;  // what the driver says the option takes
    const char* driverValue;    // the usage's name of the option's value
    const char* driverHelp;     // the usage's text of the option (lines joined by '\n')
    int controlId;              // the page's edit (0: not on the page) and its spin button
    int spinId;
    double pageLow, pageHigh;  // the edit's range, as shown
    uint32_t reportText;       // the run report's settings line: its text (a string id)
    int reportLine;            // and its place among those lines (1 first; 0: not in the report)
    // What a document's or the program's value is held to when the context validates its settings (both 0:
    // not held).
    double heldLow = 0, heldHigh = 0;
};

inline constexpr std::array<QrThresholdRow, kQrThresholdCount> kQrThresholdRows{{
    {.id = QrThreshold::MaxConditions,
     .get = [](const QrThresholds& t) { return static_cast<double>(t.maxConditions); },
     .set = [](QrThresholds& t, double v) { t.maxConditions = static_cast<int32_t>(v); },
     .shown = QrThresholdShown::Whole,
     .profileSection = nullptr,
     .profileKey = nullptr,
     .profileDefault = 0,
     .profileLow = 0,
     .profileHigh = 0,
     .profileUnit = 1,
     .driverOption = "--max-conditions",
     .driverLow = 1,
     .driverHigh = 100,
     .driverWhole = true,
     .driverExpects = "a whole number from 1 to 100",
     .driverValue = "N",
     .driverHelp = "most conditions in the If part of a rule (default 2)",
     .controlId = 2004,
     .spinId = 1038,
     .pageLow = 1,
     .pageHigh = 6,
     .reportText = 0,
     .reportLine = 0},
    {.id = QrThreshold::Probability,
     .get = [](const QrThresholds& t) { return t.probability; },
     .set = [](QrThresholds& t, double v) { t.probability = v; },
     .shown = QrThresholdShown::Percent,
     .profileSection = "Options",
     .profileKey = "QualProbability6",
     .profileDefault = 95,
     .profileLow = 10,
     .profileHigh = 100,
     .profileUnit = 0.01,
     .driverOption = "--probability",
     .driverLow = 0.1,
     .driverHigh = 1,
     .driverWhole = false,
     .driverExpects = "a number from 0.1 to 1",
     .driverValue = "P",
     .driverHelp = "minimum probability of an if-then rule (0.1 .. 1; default 0.95 for\n"
                   "n <= 1,000, 0.99 up to 10,000, 0.999 up to 100,000, 0.9999 above)",
     .controlId = 2003,
     .spinId = 1028,
     .pageLow = 10,
     .pageHigh = 100,
     .reportText = 61353,  // "Minimum Probability of If-then Rules:"
     .reportLine = 1,
     .heldLow = 0.1,
     .heldHigh = 1},
    {.id = QrThreshold::Accuracy,
     .get = [](const QrThresholds& t) { return t.accuracy; },
     .set = [](QrThresholds& t, double v) { t.accuracy = v; },
     .shown = QrThresholdShown::Percent,
     .profileSection = "Options",
     .profileKey = "QuanAccLevel",
     .profileDefault = 95,
     .profileLow = 80,
     .profileHigh = 100,
     .profileUnit = 0.01,
     .driverOption = "--accuracy",
     .driverLow = 0.8,
     .driverHigh = 1,
     .driverWhole = false,
     .driverExpects = "a number from 0.8 to 1",
     .driverValue = "A",
     .driverHelp = "accuracy level of a formula rule (0.8 .. 1; default 0.95)",
     .controlId = 2002,
     .spinId = 1030,
     .pageLow = 80,
     .pageHigh = 100,
     .reportText = 61354,  // "Minimum Accuracy Level of Formula Rules:"
     .reportLine = 2,
     .heldLow = 0.8,
     .heldHigh = 1},
    {.id = QrThreshold::MinCases,
     .get = [](const QrThresholds& t) { return static_cast<double>(t.minCases); },
     .set = [](QrThresholds& t, double v) { t.minCases = static_cast<uint32_t>(v); },
     .shown = QrThresholdShown::Whole,
     .profileSection = "form",
     .profileKey = "min_cases",
     .profileDefault = 20,
     .profileLow = INT_MIN,
     .profileHigh = INT_MAX,
     .profileUnit = 1,
     .driverOption = "--min-cases",
     .driverLow = 3,
     .driverHigh = 1e9,
     .driverWhole = true,
     .driverExpects = "a whole number of 3 or more",
     .driverValue = "N",
     .driverHelp = "fewest records a rule must hold in (3 and up; default 3 for n <= 20,\n"
                   "10 up to 200, 20 up to 2,000, rising to 50 at 10,000, then n/200\n"
                   "rounded up to tens: 500 at 100,000, 5,000 at 1,000,000; never more\n"
                   "than n)",
     .controlId = 110,
     .spinId = 1032,
     .pageLow = 3,
     .pageHigh = 100'000'000,
     .reportText = 61355,  // "Minimum Number of Cases in a Rule:"
     .reportLine = 3,
     .heldLow = 3,
     .heldHigh = 100'000'000},
    {.id = QrThreshold::MinFormulaDeviation,
     .get = [](const QrThresholds& t) { return t.minFormulaDeviation; },
     .set = [](QrThresholds& t, double v) { t.minFormulaDeviation = v; },
     .shown = QrThresholdShown::Number,
     .profileSection = nullptr,
     .profileKey = nullptr,
     .profileDefault = 0,
     .profileLow = 0,
     .profileHigh = 0,
     .profileUnit = 1,
     .driverOption = "--min-deviation",
     .driverLow = 0,
     .driverHigh = 1e300,
     .driverWhole = false,
     .driverExpects = "a number of 0 or more",
     .driverValue = "D",
     .driverHelp = "a record deviates from a formula rule only by at least D (default 1)",
     .controlId = 1177,
     .spinId = 1178,
     .pageLow = 0,
     .pageHigh = 100'000'000,
     .reportText = 0,
     .reportLine = 0},
    {.id = QrThreshold::Tolerance,
     .get = [](const QrThresholds& t) { return t.tolerance; },
     .set = [](QrThresholds& t, double v) { t.tolerance = v; },
     .shown = QrThresholdShown::Hundredfold,
     .profileSection = "Options",
     .profileKey = "QuanTolerance",
     .profileDefault = 5,
     .profileLow = 1,
     .profileHigh = 20,
     .profileUnit = 0.01,
     .driverOption = "--tolerance",
     .driverLow = 0.01,
     .driverHigh = 0.2,
     .driverWhole = false,
     .driverExpects = "a number from 0.01 to 0.2",
     .driverValue = "T",
     .driverHelp = "tolerance of a formula rule (0.01 .. 0.2; default 0.05)",
     .controlId = 2006,
     .spinId = 1037,
     .pageLow = 1,
     .pageHigh = 20,
     .reportText = 0,
     .reportLine = 0},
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
