// Pruning and report of the formula rules.
//
// After every test pass the formula container drops the laws below the accuracy level or the minimum
// number of cases, the duplicates, and the laws that other laws explain: a hyperbola or a line between two
// fields that are themselves nearly constant, a parabola where a line is as accurate, a three-field law
// over the fields of an identity line or of a simpler three-field law. The dominance rules here work on
// CQrPrunedLaw, a flat description of each formula law in the container's type order; dropping a law sets
// its `valid` word, and the container removes the dropped laws afterwards.
//
// The report side orders the laws for the formula rules section (the rule index) and computes which part
// of it a report window writes.
//
// Threading: the thread that runs the formula search (pruning) or writes the report.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CQrField;

// Term-flag bit of a three-field law: the term has one field.
constexpr uint16_t kQrTermSingle = 0x01;

// A formula law as the dominance rules read it. Fields are compared as objects: the "Dummy" field in an
// absent operand position matches only another absent position.
struct CQrPrunedLaw {
    int32_t* valid = nullptr;  // the law's valid word
    uint16_t type = 0;
    double accLevel = 0;
    int conditionField = -1;
    int conditionValue = 0;
    const CQrField* y = nullptr;   // result field (a constant law: its one field)
    const CQrField* x1 = nullptr;  // argument field of a two-field law; first operand of a three-field law
    const CQrField* x2 = nullptr;
    const CQrField* x3 = nullptr;
    const CQrField* x4 = nullptr;
    uint16_t flags1 = kQrTermSingle;  // term-flag words of a three-field law
    uint16_t flags2 = kQrTermSingle;
    double slope = 0;      // linear and parabola
    double intercept = 0;  // linear and parabola
    double constant = 0;   // constant law

    bool IsValid() const { return *valid != 0; }
    void Drop() const { *valid = 0; }
    bool SameCondition(const CQrPrunedLaw& o) const {
        return conditionField == o.conditionField && conditionValue == o.conditionValue;
    }
    bool FirstSingle() const { return (flags1 & kQrTermSingle) != 0; }
    bool SecondSingle() const { return (flags2 & kQrTermSingle) != 0; }
    // A line y = x: slope exactly 1 and intercept exactly 0.
    bool IsIdentityLine() const;
};

// Applies the dominance rules to laws in type order, from the last valid law to the first.
void QrApplyDominanceRules(const std::vector<CQrPrunedLaw>& laws);

// Whether two fields are explained by the laws (in type order): both have constant laws whose values lie
// within 1e-7 of each other, or a line between them has slope exactly 1 or intercept exactly 0.
bool QrIsExplainedPair(const std::vector<CQrPrunedLaw>& laws, const CQrField* f, const CQrField* g);

// The last pass of the pruning: SAS laws whose two-field first term pairs a field with x3 that the other
// laws explain, and MDA laws with such a pair or with a date field in a two-field term, are dropped.
void QrDropExplainedThreeFieldLaws(const std::vector<CQrPrunedLaw>& laws);

// Orders rule-index positions for the report: sort choice 0 or 1 by accuracy level, 2 by case count, both
// highest first (other choices, and indexes of fewer than two entries, stay as they are). More than 100
// entries are shell-sorted with the gaps 47, 23, 11, 5, 2, 1; up to 100 are bubble-sorted, which keeps
// equal keys in their order.
void QrSortRuleIndex(std::vector<uint32_t>& index, int sortChoice,
                     const std::function<double(uint32_t)>& accuracy,
                     const std::function<uint32_t(uint32_t)>& cases);

// The part of the rule index a formula rules section writes, after `printed` rules were written before it
// in the report, for the report window's first rule and end of range (-1 none) and the report's cap n (a
// negative cap: no cap). `write` false: nothing is written. `setCount` true: the target's rule count
// becomes `first` before the section.
struct CQrRuleWindow {
    bool write = false;
    bool setCount = false;
    int64_t start = 0;
    int64_t last = 0;
};
CQrRuleWindow QrComputeRuleWindow(int64_t printed, int64_t first, int64_t end, int64_t cap, int64_t length);

// ---- the formula container's pruning and report steps
// ------------------------------------------------------

class CQrConditionContext;
class CQrContainer;
class CQrInputResult;
class CQrLaw;
class CQrLawContainer;
class CQrPrintInfo;
class CQrQuantityLaw;
class CQrHiddenRulesLookup;

// The section title of the formula rules.
constexpr uint32_t IDS_QR_FORMULA_RULES = 61256;  // "FORMULA RULES:"

// The description of a formula law for the dominance rules.
CQrPrunedLaw QrDescribeForPruning(CQrQuantityLaw& law);

// The pruning after a test pass, on the formula container's laws (the container has emptied its
// correlation list): the laws added since firstNewLaw end pass 2, and those that fitted no more records
// than one value of their result field would have are dropped (QrPredictsNoBetterThanConstant); laws below the minimum number of cases or
// more than 1e-7 below the accuracy level are dropped, and so are hyperbolas over a field that took one
// value (through the constant law they reduce to, which has no cases yet and goes as well); then the laws
// are sorted by type, duplicates dropped, the dominance rules and the explained pairs applied, and every
// dropped law removed. 0 when a pass end or an add failed.
int QrPruneFormulaRules(CQrLawContainer& container, int firstNewLaw, uint32_t minCases, double accuracyLevel);

// The rules choice at the end of a run: 1 keeps only laws with deviations, 2 only laws without; returns 1.
int QrApplyRulesChoice(CQrContainer& container, int rulesChoice);

// A valid formula law as the explained-rules step offers it to the if-then rules: the column indexes of the
// fields its formula relates and, for a law that holds only under a condition, that condition (the field
// list index of its field and the value or interval code the field must have).
struct CQrFormulaFieldSet {
    std::vector<uint16_t> columns;
    int32_t conditionField = -1;  // -1: the law holds over all records
    int32_t conditionValue = 0;
};

// Drops every if-then rule that one valid formula law explains; `explains` answers that for an if-then
// rule and a law's field set. Laws with the same field set and condition are offered once; a law whose
// condition lies on its own result field is not offered. A law under a condition is offered only to the
// rules whose If part holds only where the condition does: `pinnedConditions` lists those of a rule, as
// pairs of field list index and value or interval code. A formula kept over all records in place of its
// copies under conditions is offered to such a rule under each condition it pins, but those the formula
// leaves to other formulas. Answers the positions of the dropped rules, ascending.
std::vector<int> QrDropRulesExplainedByFormulas(
    const CQrContainer& formulas, CQrContainer& ifThenRules,
    const std::function<bool(CQrLaw&, const CQrFormulaFieldSet&)>& explains,
    const std::function<void(CQrLaw&, std::vector<std::pair<int32_t, int32_t>>&)>& pinnedConditions);

// The report order of the formula laws: positions in the container, built once on demand.
class CQrFormulaRuleIndex {
public:
    // Positions first up to end (exclusive) of the laws that pass the rule filter (with rules choice 1 only
    // laws with deviations; none while the outstanding-rule search runs), ordered by the sort choice.
    void Make(const CQrContainer& container, uint32_t first, uint32_t end, int rulesChoice,
              bool outstandingSearch, CQrHiddenRulesLookup& filter, int sortChoice);
    // Makes the index over all laws with the context's settings unless it exists.
    void Build(const CQrContainer& container);
    void Free();
    bool IsBuilt() const { return m_bBuilt; }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_positions.size()); }
    uint32_t GetPosition(uint32_t i) const { return m_positions[i]; }

private:
    std::vector<uint32_t> m_positions;
    bool m_bBuilt = false;
};

// Writes the formula rules section: its title, then the laws of the report window in index order, each
// with its chart (two-field laws, when the report asks for charts; a target without charts ends the
// section). `cap` is the report's number of rules to write (negative: all). 0 when the target failed.
int QrPrintFormulaRules(CQrLawContainer& container, CQrFormulaRuleIndex& index, CQrPrintInfo& target,
                        int cap);

// "FORMULA RULES:" when the container's title is pending (which this clears), else an empty text.
std::string QrFormulaSectionTitle(CQrLawContainer& container);

// The statistics lines of the numeric fields: name, mean and deviation over all records and over the
// values, and the share of empty values; nothing but the rule count reset without numeric fields.
int QrPrintFormulaFieldStatistics(CQrPrintInfo& target, const CQrConditionContext& context, int numericCount);
