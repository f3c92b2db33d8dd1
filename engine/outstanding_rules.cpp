// The outstanding-rule search and its report texts.
#include "engine/outstanding_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "input/deviated_rule_index.h"
#include "input/input_result.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/quantity_intervals.h"
#include "model/rule_writer.h"

namespace {

// Two interval numbers lie near when they are at most 4 apart.
bool Near(int32_t x, int32_t y) {
    // The subtraction is done in 64 bits because two int32 values far apart would overflow a
    // 32-bit difference. Intervals 10 and 14 are near, 10 and 15 are not.
    const int64_t d = static_cast<int64_t>(x) - y;
    return d >= -4 && d <= 4;
}

// The two conditions of a rule between one numeric and one categorical field, its If part one condition.
struct PairRule {
    // All four pointers are borrowed from the rule, so a pair must not outlive the rule it was
    // filled from.
    const CQrCondition* numeric = nullptr;
    const CQrCondition* categorical = nullptr;
    const CQrQuantityField* numericField = nullptr;
    const CQrQualityField* categoricalField = nullptr;
};

// Accepts the rule whichever side the numeric field stands on, and sorts the two conditions by the
// lowest bit of the field's kind: clear for numeric, set for categorical. Two fields with the same
// bit are refused, as is a side with more than one condition. The pair may be partly filled when
// the answer is false, so callers read it only after true.
bool GetPairRule(const CQrQualityLaw& rule, PairRule& pair) {
    if (rule.GetType() != CQrQualityLaw::kType) return false;
    const CQrCondition* ifPart = rule.GetIfCondition().get();
    const CQrCondition* thenPart = rule.GetThenCondition().get();
    if (!ifPart || !thenPart || ifPart->GetCount() != 1 || thenPart->GetCount() != 1) return false;
    const CQrField* ifField = ifPart->GetField();
    const CQrField* thenField = thenPart->GetField();
    if (!ifField || !thenField || ((ifField->GetKind() & 1) == (thenField->GetKind() & 1))) return false;
    const bool ifNumeric = !(ifField->GetKind() & 1);
    pair.numeric = ifNumeric ? ifPart : thenPart;
    pair.categorical = ifNumeric ? thenPart : ifPart;
    // The kind bit alone does not prove the class, so a field of another class makes its cast null
    // and the rule is refused below.
    pair.numericField = dynamic_cast<const CQrQuantityField*>(pair.numeric->GetField());
    pair.categoricalField = dynamic_cast<const CQrQualityField*>(pair.categorical->GetField());
    return pair.numericField && pair.categoricalField;
}

bool HasDeviationEntries(const CQrQualityLaw& rule) {
    return !rule.GetDeviations().IsEmpty();
}

// The rules the search looks at: not single-field, and with rules choice 1 only rules with deviations.
bool TakesPart(const CQrQualityLaw& rule, int rulesChoice) {
    return rule.GetType() == CQrQualityLaw::kType && (rulesChoice != 1 || HasDeviationEntries(rule));
}

// Sets a value for the length of a scope, and puts the old one back on every way out.
class ScopedActive {
public:
    // The reference is kept, so the value must outlive the guard. Guards on different values may
    // share a scope, as in QrFindOutstandingRules.
    explicit ScopedActive(int32_t& value) : m_value(value), m_old(value) { m_value = 1; }
    ~ScopedActive() { m_value = m_old; }
    // A copy would restore the old value a second time, possibly while the first guard's scope is
    // still running.
    ScopedActive(const ScopedActive&) = delete;
    ScopedActive& operator=(const ScopedActive&) = delete;

private:
    int32_t& m_value;
    int32_t m_old;
};

// The number of intervals of the numeric field that hold more records than the minimum.
int WellFilledIntervals(const CQrQuantityField& field, uint32_t minCases) {
    const CQuantityIntervals* intervals = field.GetIntervals();
    int n = 0;
    // A field without intervals ends the loop at once and gives 0. The test is strict: an interval
    // that holds exactly the minimum is not counted.
    for (int j = 0; intervals && j < intervals->GetCount(); ++j)
        if (intervals->GetInterval(j).count > static_cast<int64_t>(minCases)) ++n;
    return n;
}

// The values of the categorical field, less its empty value when that is rarer than the minimum.
int CountedValues(const CQrQualityField& field, uint32_t minCases) {
    const int n = field.GetValueCount();
    // Value 0 is the empty value. With 6 values, 3 empty records and a minimum of 10 the answer is
    // 5; with 10 empty records it is 6. The test of n comes first so that value 0 is not asked for
    // when the field has no values.
    return n > 0 && field.GetValueRecordCount(0) < minCases ? n - 1 : n;
}

void BoldCount(CQrPrintInfo& target, int64_t count) {
    target.AppendText(target.BoldOn());
    target.AppendInt64(count);
    target.AppendText(target.BoldOff());
}

// "The rule is unexpected since:" and why: no similar rules (count -1), or the norm rules' pattern.
void PrintExplanation(CQrPrintInfo& target, const CQr2InputResult& context, const PairRule& pair, int count,
                      uint32_t cases, double lowest, double highest) {
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(IDS_QR_RULE_UNEXPECTED);
    target.AppendText(target.ItalicOff());
    target.AppendText(target.BoldOff());
    target.AppendBreak(1);
    target.AppendBreak(0);
    // In this form the case count and the bounds are not read, so the caller passes zeros for
    // them.
    if (count < 0) {
        target.AppendResourceString(IDS_QR_NO_SIMILAR_RULES);
        PrintFieldName(*pair.categoricalField, target);
        target.AppendResourceString(IDS_QR_FIELD_AND_THE);
        PrintFieldName(*pair.numericField, target);
        target.AppendResourceString(IDS_QR_FIELD_END);
        target.AppendBreak(1);
        return;
    }
    target.AppendResourceString(IDS_QR_NORM_THERE_ARE);
    BoldCount(target, count);
    target.AppendResourceString(IDS_QR_RULES_ACCORDING);
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_IF);
    PrintFieldName(*pair.categoricalField, target);
    // The norm is worded as the negation of the outstanding rule's own value: the pair comes from
    // the outstanding rule, while the bounds and totals come from the norm rules.
    target.AppendResourceString(IDS_QR_IS_NOT);
    std::string value;
    pair.categorical->GetValueText(value);
    PrintValueText(value, target);
    target.AppendBreak(1);
    target.AppendResourceString(IDS_QR_RULE_THEN);
    target.AppendBreak(1);
    target.AppendBreak(0);
    PrintFieldName(*pair.numericField, target);
    target.AppendResourceString(IDS_QR_RULE_IS);
    target.AppendText(target.BoldOn());
    target.AppendText(target.UnderlineOn());
    // Bounds that differ by no more than 1e-7 are printed as one value, otherwise as a range.
    target.AppendCString(std::fabs(highest - lowest) > 1e-7 ? pair.numericField->BoundsText(lowest, highest)
                                                            : pair.numericField->FormatValue(lowest));
    target.AppendText(target.UnderlineOff());
    target.AppendText(target.BoldOff());
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(IDS_QR_TOTAL_RECORDS_IN_RULES);
    BoldCount(target, cases);
    target.AppendResourceString(IDS_QR_RULE_RECORDS);
    target.AppendText(" (");
    const uint32_t records = context.GetRecordCount();
    target.AppendText(target.BoldOn());
    // Multiplying by 100.0 moves the sum to double before it can overflow 32 bits. 150 cases of
    // 600 records give 25.0; an analysis with no records gives 0 instead of a division by zero.
    target.AppendCString(QrFormatProgramNumber(records ? cases * 100.0 / records : 0.0, 1));
    target.AppendText(target.BoldOff());
    target.AppendResourceString(IDS_QR_PERCENT_OF_CASES);
    target.AppendText(")");
    target.AppendText(target.ItalicOff());
    target.AppendBreak(1);
}

// A line end, a tab, "There are ", the count in bold, a blank, the text and the field's name.
void PrintSegmentLine(CQrPrintInfo& target, int count, uint32_t textId, const CQrField& field) {
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_SEGMENTS_THERE_ARE);
    target.AppendText(target.PlainStyle());
    BoldCount(target, count);
    target.AppendText(" ");
    target.AppendResourceString(textId);
    PrintFieldName(field, target);
}

// One line per field of the pair: the well-filled segments of Q, the values of C.
void PrintSegmentLines(CQrPrintInfo& target, uint32_t minCases, const PairRule& pair) {
    PrintSegmentLine(target, WellFilledIntervals(*pair.numericField, minCases), IDS_QR_SEGMENTS_IN_THE,
                     *pair.numericField);
    PrintSegmentLine(target, CountedValues(*pair.categoricalField, minCases), IDS_QR_VALUES_IN_THE,
                     *pair.categoricalField);
    // This text opens with the word that completes the field name just written, so it has to
    // follow the categorical line directly.
    target.AppendResourceString(IDS_QR_EACH_HAVING);
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_THAN_MINIMUM_CASES);
    target.AppendBreak(1);
}

// Writes the rule at position n as one item; false when n lies outside or writing stopped.
bool PrintRuleItem(const CQrQualityLawContainer& container, CQrPrintInfo& target, int64_t n) {
    // The range is tested on the 64-bit number, before the narrowing cast and the lookup, so a
    // negative or too large position never reaches the container.
    if (n < 0 || n >= container.GetRuleCount()) return false;
    CQrQualityLaw* rule = container.GetRule(static_cast<int>(n));
    target.BeginItem(rule);
    const std::string text = rule->PrintRule(target);
    target.EndItem();
    // Each rule is a block of its own: a page breaks between rules, never inside one, and a long list of
    // norm rules fills the pages instead of starting on a page of its own.
    target.FlushBlock();
    // An empty text means the rule was not written. Either failure makes the callers stop their
    // loops at this rule.
    return !text.empty() && !target.IsFailed();
}

}  // namespace

// ---- the value-dependency table
// ------------------------------------------------------------------------------

void CQrValueDependencyTable::AddRuleWithValues(uint16_t thenKey, uint16_t ifField, int32_t a, int32_t b,
                                                int32_t weight) {
    auto then = std::find_if(m_entries.begin(), m_entries.end(),
                             [thenKey](const ThenEntry& e) { return e.key == thenKey; });
    if (then == m_entries.end()) {
        m_entries.push_back(ThenEntry{thenKey, {}});
        // The push may move the whole vector, which invalidates the iterator from the search, so
        // it is taken anew.
        then = m_entries.end() - 1;
    }
    auto it = std::find_if(then->ifFields.begin(), then->ifFields.end(),
                           [ifField](const CQrNormPattern& p) { return p.ifField == ifField; });
    if (it == then->ifFields.end()) {
        CQrNormPattern pattern;
        pattern.ifField = ifField;
        pattern.a = a;
        pattern.b = b;
        // The weight of a pair is that of its first registered rule; later rules leave it as it
        // is.
        pattern.weight = weight;
        then->ifFields.push_back(pattern);
        return;
    }
    CQrNormPattern& p = *it;
    // A spoiled pattern stays spoiled: no later rule can revive it.
    if (p.state == 0) return;
    // A value already noted for a region adds no support when it comes again near that region.
    // With the window at value 2, interval 3, another rule of value 2 at interval 5 changes
    // nothing.
    if (b == p.b && Near(a, p.a)) return;
    if (b == p.b2 && Near(a, p.a2)) return;
    if (p.b2 == CQrNormPattern::kUnset) {
        // While there is one region, a rule far from it opens the second, and a near one of
        // another value strengthens the first. With a = 3, interval 5 raises the state, and
        // interval 12 becomes a2.
        if (!Near(a, p.a)) {
            p.b2 = b;
            p.a2 = a;
        } else {
            ++p.state;
        }
        return;
    }
    // With both regions open, state counts support for the first and count for the second. With a
    // = 3 and a2 = 12, interval 6 raises state, 10 raises count, and 30 is a third region that
    // spoils the pattern. An interval near both goes to the first, since that is tested first.
    if (Near(a, p.a))
        ++p.state;
    else if (Near(a, p.a2))
        ++p.count;
    else
        p.state = 0;
    // Once both regions have gained support there is no single norm left for a rule to break, so
    // the pattern is spoiled.
    if (p.count >= 2 && p.state >= 2) p.state = 0;
}

// Hands out the pair's pattern whenever the pair is registered, even when the answer is 0; the
// last pass of QrFindOutstandingRules needs that to find the group of a norm rule. The pointer
// leads into the table's vectors, so registering a new pair or emptying the table may leave it
// dangling.
int CQrValueDependencyTable::FindRule(uint16_t thenKey, uint16_t ifField, int32_t a,
                                      CQrNormPattern** pattern) {
    if (pattern) *pattern = nullptr;
    auto then = std::find_if(m_entries.begin(), m_entries.end(),
                             [thenKey](const ThenEntry& e) { return e.key == thenKey; });
    if (then == m_entries.end()) return 0;
    auto it = std::find_if(then->ifFields.begin(), then->ifFields.end(),
                           [ifField](const CQrNormPattern& p) { return p.ifField == ifField; });
    if (it == then->ifFields.end()) return 0;
    CQrNormPattern& p = *it;
    if (pattern) *pattern = &p;
    const bool noSecond = p.b2 == CQrNormPattern::kUnset;
    if (p.state == 0) return 0;
    // With neither region supported by further rules, a rule is outstanding only if no second
    // region exists and at least 3 well-filled intervals lay far from the first rule's interval.
    if (p.state == 1 && p.count == 1) return noSecond && p.weight >= 3;
    // The first region is the exception when it stands alone against a well-supported second one.
    // With a = 3, state 1, a2 = 12 and count 4, a rule of interval 5 breaks the pattern; with
    // count 3 it does not.
    if (p.state == 1 && Near(a, p.a)) return p.count >= 4 || noSecond;
    // The mirror case: the second region stands alone and the first has reached state 4.
    if (p.count == 1 && Near(a, p.a2)) return p.state >= 4 || noSecond;
    return 0;
}

int CQrValueDependencyTable::GetPairCount() const {
    size_t n = 0;
    for (const ThenEntry& e : m_entries) n += e.ifFields.size();
    return static_cast<int>(n);
}

// ---- the search
// ------------------------------------------------------------------------------------------------

void QrAddValueDependency(const CQrQualityLaw& rule, CQrValueDependencyTable& table) {
    PairRule pair;
    if (!GetPairRule(rule, pair)) return;
    const CQrQualityField& c = *pair.categoricalField;
    // Both limits ask for at least five values apart from a rare empty one: five in all when the
    // empty value is frequent, six in all when it is rare and so does not count.
    const int needed = c.GetValueRecordCount(0) >= table.minCases ? 4 : 5;
    if (c.GetValueCount() <= needed) return;
    const CQuantityIntervals* intervals = pair.numericField->GetIntervals();
    if (!intervals) return;
    const int i = pair.numeric->GetValueCode();
    // Counts the well-filled intervals outside the rule's own region, with the same reach of 4 as
    // Near. For i = 6 the intervals 2 to 10 are left out, and 0, 1 and 11 onwards are examined.
    int far = 0;
    for (int j = 0; j < intervals->GetCount(); ++j)
        if ((j < i - 4 || j > i + 4) &&
            intervals->GetInterval(j).count > static_cast<int64_t>(table.minCases))
            ++far;
    // Without a well-filled interval elsewhere, the rule could hardly have named another region,
    // so it tells nothing about a norm. The numeric column is always the first key, even when the
    // numeric condition is the If part, so rules of both directions share one pattern.
    // QrBreaksPattern must build its keys in the same way.
    if (far >= 1)
        table.AddRuleWithValues(static_cast<uint16_t>(QrLawFieldColumn(pair.numericField)),
                                static_cast<uint16_t>(QrLawFieldColumn(pair.categoricalField)), i,
                                pair.categorical->GetValueCode(), far);
}

int QrIsOutstanding(const CQrQualityLaw& rule, CQrValueDependencyTable& table, CQrNormPattern** pattern) {
    if (pattern) *pattern = nullptr;
    // The answer 1 comes here with a null pattern, so a caller that needs the pattern has to test
    // it separately.
    if (table.GetFlagWord() == 0) return 1;
    return QrBreaksPattern(rule, table, pattern);
}

int QrBreaksPattern(const CQrQualityLaw& rule, CQrValueDependencyTable& table, CQrNormPattern** pattern) {
    if (pattern) *pattern = nullptr;
    PairRule pair;
    // A rule of another form answers 0 with a null pattern, which is how the search tells it from
    // a rule that keeps to a pattern.
    if (!GetPairRule(rule, pair)) return 0;
    return table.FindRule(static_cast<uint16_t>(QrLawFieldColumn(pair.numericField)),
                          static_cast<uint16_t>(QrLawFieldColumn(pair.categoricalField)),
                          pair.numeric->GetValueCode(), pattern);
}

// Works in three passes over the rules: register all, group the outstanding ones, then add the
// norm rules to those groups. Registration must be complete before the first question, since each
// further rule can change a pattern's answer and can move the patterns in memory. Registration
// adds to what the table already holds. Groups store positions in the container, so they hold only
// while its rules keep their places.
int QrFindOutstandingRules(const CQrQualityLawContainer& container, CQr2InputResult& context,
                           CQrValueDependencyTable& table) {
    // With the flag at 0, QrIsOutstanding would answer 1 without a pattern, and the second pass
    // would skip every rule.
    ScopedActive active(table.active);
    table.minCases = container.GetContext().Thresholds().minCases;  // the run's, which found the rules
    ScopedActive filter(table.fieldFilter);
    const int choice = context.DeviationReport().rulesChoice;
    const int count = container.GetRuleCount();
    // Hidden rules are registered too: they help to shape the pattern, while the filter below
    // keeps them out of the groups.
    for (int i = 0; i < count; ++i)
        if (const CQrQualityLaw* rule = container.GetRule(i); rule && TakesPart(*rule, choice))
            QrAddValueDependency(*rule, table);

    CDeviatedRuleIndex& index = context.OutstandingRules();
    index.RemoveAll();
    const auto takesPart = [&](CQrQualityLaw& rule) {
        return TakesPart(rule, choice) && rule.MatchesFieldFilter(context.HiddenRules());
    };
    for (int i = 0; i < count; ++i) {
        CQrQualityLaw* rule = container.GetRule(i);
        CQrNormPattern* pattern = nullptr;
        if (!rule || !takesPart(*rule) || !QrIsOutstanding(*rule, table, &pattern) || !pattern) continue;
        // The pattern remembers its group's place in the index, so later outstanding rules of the
        // same field pair join the group the first one made.
        if (CDeviatedRuleNumber* group = index.GetAt(pattern->group)) {
            group->ruleNumbers.push_back(i);
            continue;
        }
        std::unique_ptr<CDeviatedRuleNumber> group;
        // Without a second region there are no norm rules to list, so the group kind without an
        // array is made. The other kind is filled by the last pass.
        if (pattern->b2 == CQrNormPattern::kUnset)
            group = std::make_unique<CDeviatedRuleOppozite>();
        else
            group = std::make_unique<CDeviatedRuleWithArray>();
        group->ruleNumbers.push_back(i);
        // The index takes ownership here, so the rule number is added before the move.
        pattern->group = index.Add(std::move(group));
    }
    // This needs its own pass because norm rules may stand before the outstanding rule that
    // creates their group: with norm rules 2 and 5 and outstanding rule 12, no group exists yet
    // when 2 and 5 are met.
    for (int i = 0; i < count; ++i) {
        CQrQualityLaw* rule = container.GetRule(i);
        CQrNormPattern* pattern = nullptr;
        if (!rule || !takesPart(*rule) || QrIsOutstanding(*rule, table, &pattern)) continue;
        if (!pattern || pattern->state == 0) continue;
        // The cast gives null both for a pair without a group and for a group of the other kind,
        // so only groups with an array receive norm rules.
        if (auto* group = dynamic_cast<CDeviatedRuleWithArray*>(index.GetAt(pattern->group)))
            group->values.push_back(static_cast<uint32_t>(i));
    }
    return 1;
}

// ---- printing
// ----------------------------------------------------------------------------------------------------

int QrPrintOutstandingRule(const CQrQualityLawContainer& container, CQrPrintInfo& target,
                           const CDeviatedRuleNumber& group, const std::string& numberText) {
    try {
        // The count serves the reservation alone, and its cap keeps that below 5 million
        // characters; the loop below still writes every rule number of the group.
        const int count = std::min(group.GetValueCount(), 9999);
        target.ReserveChars(static_cast<size_t>(count) * 500 + 100);
        target.BeginDocument();
        target.AppendText(target.BoldOn());
        target.AppendText(target.ItalicOn());
        target.AppendBreak(0);
        target.AppendResourceString(IDS_QR_OUTSTANDING_RULE);
        target.AppendText(target.ItalicOff());
        target.AppendCString(numberText);
        target.AppendText(target.PlainStyle());
        target.AppendBreak(1);
        for (const int32_t n : group.ruleNumbers)
            if (!PrintRuleItem(container, target, n)) return 0;
        target.EndDocument();
        target.Flush();
        return 1;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like stopped writing. Other exceptions pass on to the
        // caller.
        return 0;
    }
}

int QrPrintNormRules(const CQrQualityLawContainer& container, const CQr2InputResult& context,
                     CQrPrintInfo& target, const CDeviatedRuleNumber& group) {
    try {
        target.SetWideLines(false);
        const int count = std::min(group.GetValueCount(), 9999);
        // An empty group is left before the document is begun, so nothing is written for it.
        if (count == 0) return 0;
        target.ReserveChars(static_cast<size_t>(count) * 500 + 100);
        target.BeginDocument();
        if (group.ruleNumbers.empty() || group.ruleNumbers[0] < 0 ||
            group.ruleNumbers[0] >= container.GetRuleCount())
            return 0;
        PairRule pair;
        // The group's first outstanding rule supplies the two fields and the value that the
        // explanation names.
        if (!GetPairRule(*container.GetRule(group.ruleNumbers[0]), pair)) return 0;

        // A first value of -1 marks a group without norm rules.
        if (group.GetValue(0) == -1) {
            PrintExplanation(target, context, pair, -1, 0, 0, 0);
            PrintSegmentLines(target, container.GetContext().Thresholds().minCases, pair);
        } else {
            // The extremes start reversed so that the first interval replaces both. Norm intervals
            // 10 to 20 and 20 to 30 end as 10 and 30.
            double lowest = std::numeric_limits<double>::max();
            double highest = std::numeric_limits<double>::lowest();
            uint32_t cases = 0;
            for (int k = 0; k < count; ++k) {
                const int32_t n = group.GetValue(k);
                // Checked for every norm rule before anything of the explanation is written, since
                // the totals printed first depend on all of them.
                if (n < 0 || n >= container.GetRuleCount()) return 0;
                const CQrQualityLaw& norm = *container.GetRule(n);
                PairRule normPair;
                if (GetPairRule(norm, normPair)) {
                    double low = 0, high = 0;
                    normPair.numericField->GetIntervalRange(normPair.numeric->GetValueCode(), low, high);
                    lowest = std::min(lowest, low);
                    highest = std::max(highest, high);
                }
                // The case counts are simply added, so a record that fits two norm rules counts
                // twice.
                cases += norm.caseCount;
            }
            PrintExplanation(target, context, pair, count, cases, lowest, highest);
            PrintSegmentLines(target, container.GetContext().Thresholds().minCases, pair);
            // Closes the explanation as a block of its own, apart from the heading and the rules
            // that follow.
            target.FlushBlock();
            target.AppendBreak(1);
            target.AppendBreak(0);
            target.AppendText(target.BoldOn());
            target.AppendResourceString(IDS_QR_NORM_RULES);
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
            for (int k = 0; k < count; ++k)
                if (!PrintRuleItem(container, target, group.GetValue(k))) return 0;
        }
        // The explanation and segment lines return no result, so a failure while writing them
        // shows only here when no rule items follow.
        if (target.IsFailed()) return 0;
        target.EndDocument();
        target.Flush();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
