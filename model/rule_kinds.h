// The rule kinds of an analysis as one typed value: which kinds of conditions and formula rules the rule
// search builds and which other findings it looks for. The analysis context answers it from its options;
// the search, the conditions and the grading read it instead of looking options up by name.
//
// Threading: a plain value; copies may be read by any thread.
#pragma once

// A kind of condition that a profile setting may turn back on while outstanding rules are searched.
enum class QrConditionKind { Simple, StartsWith, Interval, DateParts };

struct QrRuleKinds {
    bool linear = false;             // linear formula rules
    bool parabola = false;           // curved (hyperbola) formula rules
    bool multiParam = false;         // formula rules of several parameters
    bool percentage = false;         // percentage formula rules
    bool interval = false;           // interval conditions of numeric fields
    bool simple = false;             // basic value conditions
    bool dateParts = false;          // conditions on parts of dates
    bool startsWith = false;         // starts-with conditions of text values
    bool spelling = false;           // spelling deviations
    bool outstanding = false;        // outstanding rules
    bool filterFalseAlarms = false;  // the deviation report leaves out records that break too few rules

    bool Has(QrConditionKind kind) const {
        switch (kind) {
            case QrConditionKind::Simple: return simple;
            case QrConditionKind::StartsWith: return startsWith;
            case QrConditionKind::Interval: return interval;
            case QrConditionKind::DateParts: return dateParts;
        }
        return false;
    }
    // Any formula rule kind.
    bool AnyFormula() const { return linear || parabola || multiParam; }

    // Every kind on (the starts-with conditions too).
    static QrRuleKinds All() {
        QrRuleKinds k;
        k.linear = k.parabola = k.multiParam = k.percentage = k.interval = k.simple = k.dateParts =
            k.startsWith = k.spelling = k.outstanding = k.filterFalseAlarms = true;
        return k;
    }
};
