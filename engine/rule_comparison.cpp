// Matching the one-condition rules of two files.
#include "engine/rule_comparison.h"

#include <cmath>

#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "model/condition.h"
#include "model/field.h"

namespace {

// The number of numeric parts of a condition: the value-range entries it takes in its rule.
int NumericParts(const CQrCondition& condition) {
    const int n = condition.GetCount();
    if (n <= 1) return n == 1 && condition.IsNumeric() ? 1 : 0;
    int numeric = 0;
    for (int i = 0; i < n; ++i)
        if (const CQrCondition* part = condition.GetPart(i); part && part->IsNumeric()) ++numeric;
    return numeric;
}

// A conjunction's first part; any other condition itself.
const CQrCondition& FirstPart(const CQrCondition& condition) {
    if (condition.GetCount() > 1)
        if (const CQrCondition* part = condition.GetPart(0)) return *part;
    return condition;
}

bool Within(double x, double low, double high) {
    return x >= low && x <= high;
}

}  // namespace

bool QrRangesSimilar(double low1, double high1, double low2, double high2) {
    const double wideLow1 = low1 - 0.1 * std::fabs(low1), wideHigh1 = high1 + 0.1 * std::fabs(high1);
    const double wideLow2 = low2 - 0.1 * std::fabs(low2), wideHigh2 = high2 + 0.1 * std::fabs(high2);
    return Within(low1, wideLow2, wideHigh2) || Within(high1, wideLow2, wideHigh2) ||
           Within(low2, wideLow1, wideHigh1) || Within(high2, wideLow1, wideHigh1);
}

int GetConditionRange(const CQrQualityLaw& rule, const CQrCondition& condition, int entry, double& low,
                      double& high, std::string& text) {
    int valueCode = 0;
    if (condition.GetFieldAndValue(valueCode) < 0) return 0;  // a conjunction or the always-true condition
    if (condition.IsNumeric()) {
        const CIntervalTable& ranges = rule.GetValueRanges();
        if (entry >= 0 && entry < ranges.GetCount()) {
            low = ranges.GetEntry(entry).second;
            high = ranges.GetEntry(entry).first;
        }
        return 1;
    }
    condition.GetValueText(text);
    return 0;
}

int CompareRuleConditions(const CQrQualityLaw& ruleA, const CQrCondition& a, int entryA,
                          const CQrQualityLaw& ruleB, const CQrCondition& b, int entryB) {
    if (a.GetCount() == 0 || b.GetCount() == 0) return a.GetCount() == 0 && b.GetCount() == 0;
    if (a.CompareFields(b) != 0) return 0;
    double lowA = 0, highA = 0, lowB = 0, highB = 0;
    std::string textA, textB;
    const int kindA = GetConditionRange(ruleA, a, entryA, lowA, highA, textA);
    const int kindB = GetConditionRange(ruleB, b, entryB, lowB, highB, textB);
    if (kindA != kindB) return 0;
    if (kindA == 0) return textA == textB;
    return QrRangesSimilar(lowA, highA, lowB, highB);
}

int QrCompareRulePair(CQrQualityLaw* a, const CQrQualityLaw* b) {
    if (!a || !b || !a->GetThenCondition() || !b->GetThenCondition()) return 1;
    const CQrCondition& thenA = *a->GetThenCondition();
    const CQrCondition& thenB = *b->GetThenCondition();
    const CQrCondition& ifA = *a->GetIfCondition();
    const CQrCondition& ifB = *b->GetIfCondition();
    if (thenA.GetCount() > 1 || ifA.GetCount() > 1) {
        a->valid = 0;
        return 1;
    }
    // The Then condition's value-range entry follows the If condition's numeric parts.
    const int thenEntryA = NumericParts(ifA);
    const int thenEntryB = NumericParts(ifB);

    bool matched = false;
    if (thenA.GetCount() > 0 && thenB.GetCount() > 0 && thenA.CompareFields(thenB) == 0) {
        matched = CompareRuleConditions(*a, thenA, thenEntryA, *b, thenB, thenEntryB) &&
                  CompareRuleConditions(*a, ifA, 0, *b, FirstPart(ifB), 0);
    } else {
        // The converse rule: A's Then against B's If, A's If against B's Then.
        matched = CompareRuleConditions(*a, thenA, thenEntryA, *b, FirstPart(ifB), 0) &&
                  CompareRuleConditions(*a, ifA, 0, *b, FirstPart(thenB), thenEntryB);
    }
    if (matched) a->valid = 0;
    return 1;
}

int QrCompareWithContainer(CQrQualityLawContainer& container, const CQrQualityLawContainer& other) {
    if (!container.CQrContainer::PruneRules()) return 0;
    for (int i = 0; i < container.GetRuleCount(); ++i) {
        CQrQualityLaw* a = container.GetRule(i);
        if (!a || a->valid != 1) continue;
        for (int j = 0; j < other.GetRuleCount() && a->valid; ++j) {
            const CQrQualityLaw* b = other.GetRule(j);
            if (b && b->valid == 1) QrCompareRulePair(a, b);
        }
    }
    return 1;
}

int GetRuleValueOfField(const CQrQualityLaw* rule, const CQrField* field) {
    if (!rule || !rule->GetThenCondition()) return -1;
    const CQrCondition& thenPart = *rule->GetThenCondition();
    if (thenPart.GetCount() == 1 && thenPart.GetField() == field) return thenPart.GetValueCode();
    const CQrCondition* ifPart = rule->GetIfCondition().get();
    if (ifPart && ifPart->GetCount() == 1 && ifPart->GetField() == field) return ifPart->GetValueCode();
    return -1;
}
