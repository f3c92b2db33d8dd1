// CQrQualityLaw: one if-then rule, "if <If condition> then <Then condition>", found by the count tables
// with a probability (the share of the If records in which the Then part holds) and a number of cases
// (the records in which both hold). The if-then container keeps it and drops it when another rule makes it
// redundant; the deviation pass shows it every record so that it lists the records breaking it; the
// per-field deviation stores ask it for the level of unlikelihood of a deviating group. It writes its own
// text into the reports and its own piece of the document file. The single-field rule derives from it.
//
// Threading: made by the rule building of a search step on one thread; the deviation pass, the statistics
// and the reports use it on one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/deviation_list.h"
#include "laws/law.h"
#include "model/condition.h"
#include "model/quantity_intervals.h"

class CArchive;
class CQrConditionContext;
class CQrHiddenRulesArray;
class CQrPrintInfo;
class CQrSqlCondition;

class CQrQualityLaw : public CQrLaw {
    QR_DECLARE_DYNAMIC(CQrQualityLaw)
public:
    static constexpr uint16_t kType = QrLawQuality;
    // Levels of value-part and missing-number entries the deviation pass makes itself.
    static constexpr double kNewEntryLevel = 0.61;
    // A level enters the deviation list only above this.
    static constexpr double kListedLevel = 0.6;

    // The value-range table gets one entry per numeric part of the If condition, then one per numeric part
    // of the Then condition, each set to its condition's interval.
    CQrQualityLaw(CQrConditionPtr ifCondition, CQrConditionPtr thenCondition, double probability,
                  uint32_t cases, int ifAndOnlyIf);
    ~CQrQualityLaw() override;

    // ---- the law operations ------------------------------------------------------------------------------
    uint16_t GetType() const override { return kType; }
    // Gives the number to the Then and the If condition, which append it to their lists of rule numbers.
    void SetRuleNumber(int number) override;
    // The sum of the record counts of all deviation entries.
    uint32_t GetExceptionCount() const override { return m_deviations.GetRecordCount(); }
    uint32_t GetTotalExceptionCount() const override { return m_deviations.GetRecordCount(); }
    // The formula-rule test: not used by if-then rules.
    int TestRecord(const CQrRecordContext&) override { return 0; }
    int EndPass(int) override { return 0; }
    // Writes the rule's text; returns the kind name.
    std::string PrintRule(CQrPrintInfo& target) override;
    // Type codes (this minus other), then the If conditions' order, then the Then conditions'.
    int CompareTo(const CQrGeneralLaw& other) const override;
    // The If and then the Then condition register their fields.
    void AddFieldsTo(CQrPrintInfo& target) override;
    // The Then field with every If field.
    void AddFieldDependencyTo(CQrHiddenRulesArray& table) override;
    // Asks the If condition, with the Then field's number.
    int MatchesFieldFilter(CQrHiddenRulesLookup& table) override;
    // Forwards to the Then condition.
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    // The i-th record number over the deviation entries in list order; -1 past the end.
    int64_t GetExceptionRecord(int i) const override;
    // Each Then field becomes 1; each If field that is not 3 becomes 3 when it was 4, else 0.
    int MarkFields(std::vector<uint8_t>& marks) const override;
    uint16_t GetThenValueCode() const override;

    // ---- if-then operations ------------------------------------------------------------------------------
    // 1 when this rule makes the other redundant, -1 when the other makes this one redundant, 0 neither.
    virtual int CompareGenerality(const CQrQualityLaw& other) const;
    // The SQL condition of the If part, built with the value-range table (null when the If part has none).
    virtual std::unique_ptr<CQrSqlCondition> CreateIfSqlCondition() const;
    // Neither rule single-field, this Then is the other's If and this If the other's Then.
    bool IsConverseOf(const CQrQualityLaw& other) const;
    // The further values of a single-field rule (" or " and the value's text); nothing here.
    virtual void WriteAlternativeValues(CQrPrintInfo& target) const;
    // Completes the rule after the record pass that made it: sorts the deviations (which clear the
    // if-and-only-if flag), sets the means of the value ranges and the error probability.
    virtual void FinishStatistics(const CQrConditionContext& context);
    // Sets the error probability: the chance of finding the rule in records where its If and Then parts
    // are unrelated (the hypergeometric tail of its cases), 0.5 when the Then field has fewer than two
    // values. It needs only the rule's counts and its fields' value counts, so the count table that makes
    // the rule sets it before it grades the rule's deviations.
    void ComputeErrorProbability(const CQrConditionContext& context);
    // The level of unlikelihood of a value that breaks the rule, from the association of the If part with
    // that value (`qv`, below 0) and with the Then value (`q1`): (error probability - 0.5) x qv / q1 + 0.5,
    // at most 1 - error probability, since a record is in error by the rule only as far as the rule is
    // not a chance finding.
    double ValueLevel(double qv, double q1) const;
    // Every value-range entry back to its condition's interval, without mean.
    void ResetValueRanges();
    // Both conditions use only fields of the list.
    bool IsWithinFields(const std::vector<uint16_t>& fieldNumbers) const;
    // The rule's own part of the document after the items the results reader handles: error probability,
    // value ranges and deviation list when reading; the whole piece from the type code on when writing.
    virtual void SerializeRule(CArchive& ar);
    virtual int GetAlternativeCount() const { return 0; }
    virtual int GetAlternativeValue(int) const { return 0; }
    // Deviation pass, one record.
    virtual int CheckRecordDeviation(const CQrRecordContext& record);
    // Whether CheckRecordDeviation leaves the rule as it was on every record where its Then part holds:
    // the rule has no value range to widen (its parts are categorical). A pass that knows the Then part
    // holds on a record may then leave the rule out there.
    bool IsUnchangedWhereThenHolds() const { return m_ranges.GetCount() == 0; }
    // The level of unlikelihood that a group of a records, b of which satisfy the If part, deviates from
    // this rule; a level above 0.6 is recorded under the record number as a level entry.
    double GetDeviationLevel(uint32_t a, uint32_t b, uint32_t recordCount, uint32_t recordNumber);
    // The deviations text (a line end, and the record numbers where the target lists them).
    std::string PrintDeviations(CQrPrintInfo& target) const;
    // The significance line of the error probability.
    std::string PrintSignificance(CQrPrintInfo& target) const;
    void ClearDeviationList(int growBy = -1) { m_deviations.Clear(growBy); }

    // ---- members -----------------------------------------------------------------------------------------
    const CQrConditionPtr& GetIfCondition() const { return m_ifCondition; }
    const CQrConditionPtr& GetThenCondition() const { return m_thenCondition; }
    const CIntervalTable& GetValueRanges() const { return m_ranges; }
    int GetIfAndOnlyIf() const { return m_bIfAndOnlyIf; }
    void SetIfAndOnlyIf(int flag) { m_bIfAndOnlyIf = flag; }
    double GetErrorProbability() const { return m_dErrorProbability; }
    void SetErrorProbability(double e) { m_dErrorProbability = e; }
    CQrNewDeviationList& GetDeviations() { return m_deviations; }
    const CQrNewDeviationList& GetDeviations() const { return m_deviations; }
    // The Then field's number (column index), -1 without a field.
    int GetThenFieldNumber() const;

protected:
    // Updates the value ranges with the record: every entry, or only the If entries.
    void UpdateValueRanges(const CQrRecordContext& record, bool ifEntriesOnly);
    // Sorts the deviations and sets the means (If entries by the If records, Then entries by the cases).
    void FinishRangesAndList();
    // The generality steps for a rule read with the given If and Then against the other rule; 2 when the
    // Then conditions neither match nor include one another.
    int CompareGeneralityAs(const CQrCondition& ifPart, const CQrCondition& thenPart,
                            const CQrQualityLaw& other) const;
    // The text of a condition inside this rule: with its value ranges when it has numeric parts.
    std::string ConditionText(CQrPrintInfo& target, const CQrCondition& condition, int firstEntry) const;
    // Error probability, value ranges and deviation list (both directions).
    void SerializeStatistics(CArchive& ar);

    CQrConditionPtr m_ifCondition;
    CQrConditionPtr m_thenCondition;
    CIntervalTable m_ranges;
    int32_t m_bIfAndOnlyIf = 0;
    double m_dErrorProbability = 0;
    CQrNewDeviationList m_deviations;
};

// Yule's Q of a 2x2 split (a both, b and c one of the two, d neither), formed in floating point; a zero
// denominator gives +0 (no association).
double QrYuleQ(double a, double b, double c, double d);
