// The two-field formula laws: one numeric field (the result y) follows from another (the argument x),
// over all records or over the records in which a further field has one value:
//   CQrConstantLaw  y = v                                  (type 34; result and argument are the one field)
//   CQrLinearLaw    y = slope * x + intercept              (type 35)
//   CQrParabolaLaw  y = square * x² + slope * x + intercept (type 36)
//   CQrHyperbLaw    y = factor / x                         (type 33)
// Each keeps the range (largest, smallest, sum) of its fields over the records it predicted, for the
// charts and for reducing a hyperbola to a constant.
//
// Also here: the record test, the pass end and the coefficient rounding that every formula law shares (the
// three-field laws of laws/multi_law.h use them too).
//
// Threading: a law is tested by one thread at a time; its const operations may run concurrently once the
// search has ended.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "laws/law.h"
#include "model/quantity_intervals.h"

class CQrQuantityField;

// Rounds a coefficient: a value within 0.05 of an integer becomes that integer; then, for digits of 1 or
// more, the value is rounded half up to that many decimals.
double QrRoundCoefficient(double value, int digits);
// The rounding of a coefficient read from a document. The search stored it rounded already; rounding such a
// value again could move one that lies 0.05 from an integer onto it (-0.05 at 3 decimals would become 0), so
// a value that already has no more than `digits` decimals stays; any other is rounded as the search rounds.
double QrRoundLoadedCoefficient(double value, int digits);

// The record's number of a formula field; false when the value is missing: the field does not read empty
// values as 0, the number lies within 1e-7 of 0 and the record's interval code is the missing code (or
// the field is not in the stores).
bool QrReadFormulaValue(const CQrQuantityField* field, const CQrRecordContext& record, double& value);

// The relative tolerance the record test judges a result field's value with (the larger of the field's own
// and the analysis context's), and whether a prediction p fits the result value a under it: the record
// test's own judgement, for a search that judges candidate laws without making them.
double QrFormulaResultTolerance(const CQrQuantityField& y, const CQrRecordContext& record);
inline bool QrFormulaPredictionFits(double a, double p, double e) {
    constexpr double kZeroBand = 1e-7;
    if (std::fabs(a) <= kZeroBand) return std::fabs(p) <= 0.001;
    const double g = std::fabs(a - p);
    // A tight tolerance on small values or small differences is widened by the powers of ten the
    // difference lacks to reach 10 (at most four).
    if (g != 0 && e < 0.01 && (g < 0.01 || std::fabs(a) < 1)) {
        double l = std::fabs(a) >= 1 ? g : g * std::fabs(a);
        for (int i = 0; i < 4 && l < 10 && e <= 0.001; ++i) {
            l *= 10;
            e *= 10;
        }
    }
    return g / std::fabs(a) < e;
}


// Whether the record test of a formula law counts the record: the law is valid, its condition holds on
// the record (always for a law over all records) and the record holds every value the formula reads.
// Only then does the law say anything about the record.
bool QrFormulaLawApplies(const CQrQuantityLaw& law, const CQrRecordContext& record);

// Whether the condition of a formula law (field -1: none) holds on the record. A law whose condition does
// not hold leaves the record out of its record test without a trace.
bool QrFormulaConditionHolds(int conditionField, int conditionValue, const CQrRecordContext& record);

// Whether a line, parabola or hyperbola fits the record as its record test would judge it, without
// counting anything (false where the test would not count the record).
bool QrTwoFieldLawFits(const CQrQuantityLaw& law, const CQrRecordContext& record);

// How a record came out of a formula law's record test.
enum class QrFormulaVerdict { NotCounted, Fits, Minor, Reported };

// The record test shared by every formula law: the condition, the prediction, then the record fits, is a
// minor deviation or a reported one; counts and lists it and drops the law past the deviation limit.
// Returns the verdict (the law's TestRecord answers 1 whatever it is). A law counted to be refitted
// (`refitting`) is dropped only when its deviations pass the limit and outnumber the records it fits; the
// pruning drops it when its refit does not bring them under the limit.
QrFormulaVerdict QrTestFormulaRecord(CQrQuantityLaw& law, const CQrRecordContext& record,
                                     bool refitting = false);
// After the pass end of a counting pass: whether one value of the result field would have fitted at least as
// many of the law's records as the law did (the law's reference value, or the field's mean for an
// unconditional law), or every record the law fitted. Such a law predicts nothing a constant would not.
// False for a constant law, an invalid one and one that fitted no record.
bool QrPredictsNoBetterThanConstant(const CQrQuantityLaw& law);
// The pass end shared by every formula law: phase 1 resets the counts, phase 2 forms the accuracy level
// (fewer than 2 cases: level 0 and the law invalid) and leaves in caseCount the records that fit.
int QrEndFormulaPass(CQrQuantityLaw& law, int phase);
// The end of every formula rule's text: the accuracy line, a line end, the case count and the deviating
// records.
void QrPrintFormulaTail(CQrQuantityLaw& law, CQrPrintInfo& target);

// The common part of the two-field laws: the value-range table, the shared record test and pass end, and
// the text frame around the formula line.
class CQrTwoFieldLaw : public CQrQuantityLaw {
public:
    // Value-range entry of one field: largest, smallest and sum of its values over the predicted records.
    struct Range {
        double largest;
        double smallest;
        double sum;
    };

    int TestRecord(const CQrRecordContext& record) override;
    int EndPass(int phase) override;
    CIntervalTable* GetValueRanges() override { return &m_valueRanges; }
    // Writes the rule: heading, tab, formula line, line end, tab, the "where:" glossary, accuracy, cases,
    // deviations; returns the kind name.
    std::string PrintRule(CQrPrintInfo& target) override;

    // The range kept for entry i.
    Range GetRange(int i) const;
    // Empties every entry's range (a law whose coefficients changed is counted anew).
    void ResetRanges();

protected:
    // Two entries (fields in the order given; one when second is null), each starting empty. valid
    // becomes 0 when the two fields differ in numeric subtype.
    CQrTwoFieldLaw(CQrQuantityField* result, CQrQuantityField* argument, CQrQuantityField* firstEntry,
                   CQrQuantityField* secondEntry);
    // Takes the record's values of the entries' fields that are not missing into their ranges.
    void UpdateRanges(const CQrRecordContext& record);
    // The formula line (after the tab, before the line end).
    virtual void PrintFormulaLine(CQrPrintInfo& target) = 0;
    // The glossary code of a field as the formula line writes it.
    static void PrintCode(CQrPrintInfo& target, const CQrQuantityField* field);

    CIntervalTable m_valueRanges;
};

class CQrConstantLaw : public CQrTwoFieldLaw {
    QR_DECLARE_DYNAMIC(CQrConstantLaw)
public:
    // The value is kept rounded to the nearest integer where it lies within 0.05 of one.
    CQrConstantLaw(CQrQuantityField* field, double value);

    uint16_t GetType() const override { return QrLawConstant; }
    int PredictValue(const CQrRecordContext& record, double& value) override;
    double EvaluateAt(double) const override { return constantValue; }
    int IsSameFormula(const CQrQuantityLaw& other) const override;
    void GetFieldIndexes(std::vector<uint16_t>&) const override {}
    // The value, then the condition words; a loaded value is rounded like a new one.
    void SerializeFormula(CArchive& ar) override;

    double constantValue;

protected:
    void PrintFormulaLine(CQrPrintInfo& target) override;
};

class CQrLinearLaw : public CQrTwoFieldLaw {
    QR_DECLARE_DYNAMIC(CQrLinearLaw)
public:
    CQrLinearLaw(CQrQuantityField* argument, CQrQuantityField* result, double slope, double intercept);

    uint16_t GetType() const override { return QrLawLinear; }
    int PredictValue(const CQrRecordContext& record, double& value) override;
    double EvaluateAt(double x) const override { return slope * x + intercept; }
    // The same type and fields, also crosswise (this result = other argument and the reverse).
    int IsSameLaw(const CQrQuantityLaw& other) const override;
    int IsSameFormula(const CQrQuantityLaw& other) const override;
    // A constant law on the result field when the slope is 0.
    std::unique_ptr<CQrGeneralLaw> Simplify() override;
    void SerializeFormula(CArchive& ar) override;

    double slope;
    double intercept;

protected:
    void PrintFormulaLine(CQrPrintInfo& target) override;
    // The intercept as " + v" / " - v" when it shows in the program's number format.
    void PrintIntercept(CQrPrintInfo& target) const;
};

class CQrParabolaLaw : public CQrLinearLaw {
    QR_DECLARE_DYNAMIC(CQrParabolaLaw)
public:
    CQrParabolaLaw(CQrQuantityField* argument, CQrQuantityField* result, double slope, double intercept,
                   double square);

    uint16_t GetType() const override { return QrLawParabola; }
    int PredictValue(const CQrRecordContext& record, double& value) override;
    double EvaluateAt(double x) const override { return (square * x + slope) * x + intercept; }
    int IsSameFormula(const CQrQuantityLaw& other) const override;
    // A linear law with the same slope and intercept when the square coefficient is 0.
    std::unique_ptr<CQrGeneralLaw> Simplify() override;
    void SerializeFormula(CArchive& ar) override;

    double square;

protected:
    void PrintFormulaLine(CQrPrintInfo& target) override;
};

class CQrHyperbLaw : public CQrTwoFieldLaw {
    QR_DECLARE_DYNAMIC(CQrHyperbLaw)
public:
    CQrHyperbLaw(CQrQuantityField* result, CQrQuantityField* argument, double factor);

    uint16_t GetType() const override { return QrLawHyperb; }
    // factor / x; at x = 0 the largest double (ranges untouched).
    int PredictValue(const CQrRecordContext& record, double& value) override;
    // factor / x; at an x of exactly 0 the largest double with the sign of the factor.
    double EvaluateAt(double x) const override;
    // The other law must be a hyperbola; fields as the linear law (crosswise allowed).
    int IsSameLaw(const CQrQuantityLaw& other) const override;
    int IsSameFormula(const CQrQuantityLaw& other) const override;
    // On the ranges of the law's records: a constant law when the result (or argument) field took one
    // value; the law is dropped (valid 0, null) when that field is a 0/1 field almost always 1.
    std::unique_ptr<CQrQuantityLaw> ReduceToConstant();
    void SerializeFormula(CArchive& ar) override;

    double factor;

protected:
    void PrintFormulaLine(CQrPrintInfo& target) override;
};
