// Outstanding rules: if-then rules that go against the norm set by the other rules between the same two
// fields. Most values of a categorical field C go with one region of a numeric field Q, and one value goes
// with a region far away: that rule is outstanding.
//
// The value-dependency table keeps, per pair (Q, C), the pattern of the one-condition rules between them:
// each rule registers the interval it names (A), its value of C (B) and the number of well-filled
// intervals of Q far from its own (the weight). The first rule of a pair opens its window (B, A); a rule
// in another region opens a second region (B2, A2); further rules raise the pattern's state or count, or
// spoil the pattern (state 0). A rule breaks the pattern when the pair's window and its own interval
// agree in the way FindRule tells.
//
// QrFindOutstandingRules registers the rules, empties the context's outstanding-rule index and makes one
// group per pair that holds outstanding rules (input/deviated_rule_index.h); the rules that keep to the
// pattern of a pair with a second region become that group's norm rules. The print operations write a
// group: the outstanding rules themselves, and the explanation with the norm rules.
//
// Threading: the search runs on the document's worker; printing on the thread that owns the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "laws/law.h"

class CDeviatedRuleNumber;
class CQr2InputResult;
class CQrPrintInfo;
class CQrQualityLaw;
class CQrQualityLawContainer;

constexpr uint32_t IDS_QR_OUTSTANDING_RULE = 64051;        // "Outstanding Rule # "
constexpr uint32_t IDS_QR_RULE_UNEXPECTED = 64053;         // "The rule is unexpected since:"
constexpr uint32_t IDS_QR_SEGMENTS_THERE_ARE = 64054;      // "There are "
constexpr uint32_t IDS_QR_EACH_HAVING = 64055;             // " field, each having no less"
constexpr uint32_t IDS_QR_VALUES_IN_THE = 64056;           // "values in the "
constexpr uint32_t IDS_QR_THAN_MINIMUM_CASES = 64057;      // "than the minimum number of cases of a rule."
constexpr uint32_t IDS_QR_SEGMENTS_IN_THE = 64059;         // "segments in the "
constexpr uint32_t IDS_QR_NO_SIMILAR_RULES = 64060;        // "Found no similar rules that relate ..."
constexpr uint32_t IDS_QR_NORM_THERE_ARE = 64061;          // "There are "
constexpr uint32_t IDS_QR_RULES_ACCORDING = 64062;         // " rules, according to which"
constexpr uint32_t IDS_QR_PERCENT_OF_CASES = 64078;        // "% of the cases"
constexpr uint32_t IDS_QR_NORM_RULES = 64082;              // "The rules representing the norm:"
constexpr uint32_t IDS_QR_FIELD_AND_THE = 64093;           // " field and the "
constexpr uint32_t IDS_QR_FIELD_END = 64094;               // " field."
constexpr uint32_t IDS_QR_IS_NOT = 63030;                  // " is not "
constexpr uint32_t IDS_QR_TOTAL_RECORDS_IN_RULES = 61285;  // "The total number of records in these rules is "
constexpr uint32_t IDS_QR_IF = 61239;                      // "If "

class CQrValueDependencyTable : public CQrNormSet {
public:
    int32_t GetFlagWord() const override { return active; }

    // Registers a rule of the pair (Then key = the numeric field's column, If field = the categorical
    // field's column) with its interval a, its value b and its weight.
    void AddRuleWithValues(uint16_t thenKey, uint16_t ifField, int32_t a, int32_t b, int32_t weight);
    // 1 when a rule of interval a breaks the pair's pattern; the pair's record (null when the pair is not
    // registered) goes to *pattern.
    int FindRule(uint16_t thenKey, uint16_t ifField, int32_t a, CQrNormPattern** pattern);
    void RemoveAll() { m_entries.clear(); }
    int GetPairCount() const;

    int32_t active = 0;  // 1 while the search runs
    int32_t fieldFilter = 0;
    uint32_t minCases = 0;  // the threshold of well-filled intervals and frequent empty values

private:
    struct ThenEntry {
        uint16_t key = 0;
        std::vector<CQrNormPattern> ifFields;
    };
    std::vector<ThenEntry> m_entries;
};

// Registers a rule whose If part is one condition between a numeric and a categorical field, when the
// categorical field has enough values and the numeric field holds well-filled intervals far from the
// rule's interval.
void QrAddValueDependency(const CQrQualityLaw& rule, CQrValueDependencyTable& table);
// The outstanding test of one rule: 1 for every rule while the table is off; otherwise the table's
// answer for a one-condition rule between a numeric and a categorical field, 0 for any other rule.
int QrIsOutstanding(const CQrQualityLaw& rule, CQrValueDependencyTable& table, CQrNormPattern** pattern);
// The table's answer whether the table is on or off: 1 when the rule breaks its field pair's pattern.
int QrBreaksPattern(const CQrQualityLaw& rule, CQrValueDependencyTable& table, CQrNormPattern** pattern);
// The search over the container's rules into the context's outstanding-rule index; answers 1.
int QrFindOutstandingRules(const CQrQualityLawContainer& container, CQr2InputResult& context,
                           CQrValueDependencyTable& table);

// The outstanding rules of a group, under "Outstanding Rule # " and the number text. 0 when a rule
// number lies outside the container or writing stopped.
int QrPrintOutstandingRule(const CQrQualityLawContainer& container, CQrPrintInfo& target,
                           const CDeviatedRuleNumber& group, const std::string& numberText);
// Why the group's first rule is unexpected, the segment lines of its two fields and, for a group with a
// second region, the norm rules. 0 when nothing was written or writing stopped.
int QrPrintNormRules(const CQrQualityLawContainer& container, const CQr2InputResult& context,
                     CQrPrintInfo& target, const CDeviatedRuleNumber& group);
