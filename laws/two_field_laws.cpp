#include "laws/two_field_laws.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/archive.h"
#include "common/intl.h"
#include "model/condition_context.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

constexpr double kZeroBand = 1e-7;

bool IsZero(double v) {
    return v >= -kZeroBand && v <= kZeroBand;
}
bool AreEqual(double a, double b) {
    return IsZero(a - b);
}

// The analysis context's tolerance and minimum deviation, with their defaults without a context.
double ToleranceOf(const CQrRecordContext& record) {
    return record.context ? record.context->Thresholds().tolerance : 0.05;
}
double MinDeviationOf(const CQrRecordContext& record) {
    return record.context ? record.context->Thresholds().minFormulaDeviation : 1.0;
}

// A deviation that is not reported: below the minimum deviation, or (constant laws) inside the interval
// that holds most of the field's records.
bool IsMinorDeviation(const CQrQuantityLaw& law, const CQrQuantityField& y, double a, double p, double size,
                      const CQrRecordContext& record) {
    if (size < MinDeviationOf(record)) return true;
    return law.GetType() == QrLawConstant && !y.IsOutsideDominantInterval(a, p, record.recordCount);
}

// The relative tolerance of a result field's records: the larger of the field's own and the analysis
// context's.
double ResultTolerance(const CQrQuantityField& y, const CQrRecordContext& record) {
    return std::max(y.GetTolerance(), ToleranceOf(record));
}

// Whether the prediction p fits the result value a under the relative tolerance e of its field.
bool FitsPrediction(double a, double p, double e) {
    return QrFormulaPredictionFits(a, p, e);
}

// Fits, minor or reported: the judgement of a record whose result value is a and prediction p, under the
// relative tolerance e.
QrFormulaVerdict Judge(const CQrQuantityLaw& law, const CQrQuantityField& y, double a, double p, double e,
                       const CQrRecordContext& record) {
    if (FitsPrediction(a, p, e)) return QrFormulaVerdict::Fits;
    const double size = std::fabs(a) <= kZeroBand ? std::fabs(p) : std::fabs(a - p);
    return IsMinorDeviation(law, y, a, p, size, record) ? QrFormulaVerdict::Minor
                                                        : QrFormulaVerdict::Reported;
}

// The value an unconditional law without a reference of its own is compared with: the result field's mean
// over the values the search reads.
double FieldMean(const CQrQuantityField& y) {
    return (y.GetEmptyAsValue() ? y.StatisticsOfRecords() : y.StatisticsOfValues()).m_dMean;
}

// Counts, for a record of a counting pass judged under the relative tolerance e, whether the law's reference
// value fits it, and takes the result of a record the law fits into the range of fitted results. An
// unconditional law without a reference takes its result field's mean.
void CompareWithConstant(CQrQuantityLaw& law, const CQrQuantityField& y, double a, double e, bool lawFits) {
    CQrConstantComparison& c = law.constantComparison;
    c.tolerance = e;
    if (std::isnan(c.reference) && law.conditionField == -1) c.reference = FieldMean(y);
    if (!std::isnan(c.reference) && FitsPrediction(a, c.reference, e)) ++c.referenceFits;
    if (lawFits) {
        c.fitLow = std::min(c.fitLow, a);
        c.fitHigh = std::max(c.fitHigh, a);
    }
}

// The record's value code of a condition field: categorical code, else interval code; -1 when the field
// is not in the stores.
int ConditionCode(const CQrField& field, const CQrRecordContext& record) {
    const int position = field.GetStorePosition();
    if (position < 0) return -1;
    if (field.GetKind() & 1) return record.valueCodes ? record.ValueCode(position) : -1;
    return record.IntervalCode(position);
}

// The slope or square coefficient before its field: nothing for 1, "-" for -1, else "v * ".
std::string FactorText(double v) {
    if (AreEqual(v, 1)) return {};
    if (AreEqual(v, -1)) return "-";
    return QrFormatProgramNumber(v) + " * ";
}

// Whether a coefficient shows in the program's number format (at least 10^-decimals).
bool ShowsInNumberFormat(double v) {
    return std::fabs(v) >= std::pow(10.0, -QrRegional().digits);
}

void PrintBoldIfAny(const std::string& text, CQrPrintInfo& target) {
    if (!text.empty()) PrintBoldText(text, target);
}

CQrQuantityField* AsQuantityField(CQrField* field) {
    return dynamic_cast<CQrQuantityField*>(field);
}

}  // namespace

// ---- shared by every formula law --------------------------------------------------------------------------

double QrRoundCoefficient(double value, int digits) {
    double r = std::floor(value + 0.05);
    if (std::fabs(r - value) > 0.05) r = value;
    if (digits < 1) return r;
    // 10 to the power digits as an integer; more than 9 decimals do not fit it.
    int64_t scale = 1;
    for (int i = 0; i < std::min(digits, 9); ++i) scale *= 10;
    const double m = static_cast<double>(scale);
    return std::floor(r * m + 0.5) / m;
}

double QrRoundLoadedCoefficient(double value, int digits) {
    if (digits >= 1) {
        const double m = std::pow(10.0, std::min(digits, 9));
        if (std::floor(value * m + 0.5) / m == value) return value;
    }
    return QrRoundCoefficient(value, digits);
}

double QrFormulaResultTolerance(const CQrQuantityField& y, const CQrRecordContext& record) {
    return ResultTolerance(y, record);
}

bool QrReadFormulaValue(const CQrQuantityField* field, const CQrRecordContext& record, double& value) {
    if (!field) return false;
    const int position = field->GetStorePosition();
    if (position < 0) return false;
    value = record.Number(position);
    return field->GetEmptyAsValue() || !IsZero(value) || record.IntervalCode(position) != kQrMissingCode;
}

namespace {

// The first tests of the record test: a valid law, the record's stores, the result field in the stores and
// the law's condition holding on the record.
bool FormulaRecordMayCount(const CQrQuantityLaw& law, const CQrRecordContext& record) {
    if (!law.valid || !record.numbers || !record.intervalCodes) return false;
    const CQrQuantityField* y = law.resultField;
    if (!y || y->GetStorePosition() < 0) return false;
    if (!QrFormulaConditionHolds(law.conditionField, law.conditionValue, record)) return false;
    if (law.leftConditions)
        for (const auto& [field, value] : *law.leftConditions)
            if (QrFormulaConditionHolds(field, value, record)) return false;
    return true;
}

}  // namespace

bool QrFormulaConditionHolds(int conditionField, int conditionValue, const CQrRecordContext& record) {
    if (conditionField == -1) return true;
    const CQrField* field = record.context ? record.context->GetFieldAt(conditionField) : nullptr;
    return field && ConditionCode(*field, record) == conditionValue;
}

bool QrFormulaLawApplies(const CQrQuantityLaw& law, const CQrRecordContext& record) {
    return FormulaRecordMayCount(law, record) && law.ReadsRecordValues(record);
}

bool QrTwoFieldLawFits(const CQrQuantityLaw& law, const CQrRecordContext& record) {
    if (!FormulaRecordMayCount(law, record)) return false;
    double a = 0, x = 0;
    if (!QrReadFormulaValue(law.resultField, record, a) || !QrReadFormulaValue(law.argumentField, record, x))
        return false;
    return FitsPrediction(a, law.EvaluateAt(x), ResultTolerance(*law.resultField, record));
}

QrFormulaVerdict QrTestFormulaRecord(CQrQuantityLaw& law, const CQrRecordContext& record, bool refitting) {
    if (!FormulaRecordMayCount(law, record)) return QrFormulaVerdict::NotCounted;
    const CQrQuantityField* y = law.resultField;
    const int yPosition = y->GetStorePosition();
    const double a = record.Number(yPosition);
    double p = 0;
    if (!law.PredictValue(record, p)) return QrFormulaVerdict::NotCounted;
    if (std::fabs(a) <= kZeroBand && !y->GetEmptyAsValue() &&
        record.IntervalCode(yPosition) == kQrMissingCode)
        return QrFormulaVerdict::NotCounted;

    const double e = ResultTolerance(*y, record);
    const QrFormulaVerdict verdict = Judge(law, *y, a, p, e, record);
    const bool listing = record.deviationPass != 0;
    CQrExceptionList& list = law.exceptions;
    if (verdict == QrFormulaVerdict::Reported) {
        if (!listing) {
            ++list.exceptionCount;
        } else if (list.exceptionCount < list.serials.size()) {
            list.serials[list.exceptionCount++] = record.recordIndex + 1;
        }
    } else if (verdict == QrFormulaVerdict::Minor) {
        ++list.minorCount;
    }
    const uint32_t deviations = list.exceptionCount + list.minorCount;
    // A law to be refitted goes only once its deviations also outnumber the records it fits: its first fit
    // (a least-squares fit over all the records of its condition, the wrong ones too) may miss more records
    // than the refit over those it fits will.
    if (deviations > record.exceptionAllowance && !law.countsEveryRecord &&
        (!refitting || listing || deviations > law.caseCount + 1 - deviations))
        law.valid = 0;
    if (!listing) {
        ++law.caseCount;
        if (law.GetType() != QrLawConstant)
            CompareWithConstant(law, *y, a, e, verdict == QrFormulaVerdict::Fits);
    }
    return verdict;
}

bool QrPredictsNoBetterThanConstant(const CQrQuantityLaw& law) {
    const CQrQuantityField* y = law.resultField;
    if (!law.valid || law.GetType() == QrLawConstant || !y || law.caseCount == 0) return false;
    const CQrConstantComparison& c = law.constantComparison;
    if (c.referenceFits >= law.caseCount) return true;
    if (c.fitLow > c.fitHigh) return false;
    // A value v fits every result between two fitted results when it fits both: the relative deviation
    // from v grows towards either end. For results of one sign, v lies between the largest result less its
    // tolerance and the smallest result plus its tolerance, when there is room between them.
    const double e = c.tolerance;
    double v = 0;
    if (c.fitLow > kZeroBand)
        v = (c.fitHigh * (1 - e) + c.fitLow * (1 + e)) / 2;
    else if (c.fitHigh < -kZeroBand)
        v = (c.fitLow * (1 - e) + c.fitHigh * (1 + e)) / 2;
    else if (c.fitLow < -kZeroBand || c.fitHigh > kZeroBand)
        return false;  // results of both signs
    return FitsPrediction(c.fitLow, v, e) && FitsPrediction(c.fitHigh, v, e);
}

int QrEndFormulaPass(CQrQuantityLaw& law, int phase) {
    if (phase == 1) return law.ResetCounts();
    if (phase != 2 || !law.valid) return 1;
    if (law.caseCount < 2) {
        law.accLevel = 0;
        law.valid = 0;
        return 1;
    }
    const uint32_t deviations = law.exceptions.exceptionCount + law.exceptions.minorCount;
    law.accLevel = 1 - static_cast<double>(deviations) / law.caseCount;
    law.caseCount = deviations >= law.caseCount ? 0 : law.caseCount - deviations;
    return 1;
}

void QrPrintFormulaTail(CQrQuantityLaw& law, CQrPrintInfo& target) {
    law.PrintAccuracyLine(target);
    target.AppendBreak(1);
    law.PrintCaseCount(target);
    law.PrintExceptionRecords(target);
}

// ---- CQrTwoFieldLaw ---------------------------------------------------------------------------------------

CQrTwoFieldLaw::CQrTwoFieldLaw(CQrQuantityField* result, CQrQuantityField* argument,
                               CQrQuantityField* firstEntry, CQrQuantityField* secondEntry)
    : CQrQuantityLaw(result, argument), m_valueRanges(secondEntry ? 2 : 1) {
    CQrQuantityField* entries[2] = {firstEntry, secondEntry};
    for (int i = 0; i < m_valueRanges.GetCount(); ++i) {
        const CQrQuantityField* field = entries[i];
        const int position = field ? field->GetStorePosition() : -1;
        m_valueRanges.SetEntry(i, position, field ? field->GetEmptyAsValue() : 0, 0, 0);
    }
    ResetRanges();
    if (result && argument && result->GetSubtype() != argument->GetSubtype()) valid = 0;
}

void CQrTwoFieldLaw::ResetRanges() {
    for (int i = 0; i < m_valueRanges.GetCount(); ++i)
        m_valueRanges.SetBounds(i, m_valueRanges.GetEntry(i).key, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(), 0);
}

int CQrTwoFieldLaw::TestRecord(const CQrRecordContext& record) {
    QrTestFormulaRecord(*this, record);
    return 1;
}

int CQrTwoFieldLaw::EndPass(int phase) {
    return QrEndFormulaPass(*this, phase);
}

CQrTwoFieldLaw::Range CQrTwoFieldLaw::GetRange(int i) const {
    const CIntervalTable::Entry& entry = m_valueRanges.GetEntry(i);
    return {entry.first, entry.second, entry.third};
}

void CQrTwoFieldLaw::UpdateRanges(const CQrRecordContext& record) {
    for (int i = 0; i < m_valueRanges.GetCount(); ++i) {
        const CIntervalTable::Entry& entry = m_valueRanges.GetEntry(i);
        if (entry.key < 0 || record.IntervalCode(entry.key) == kQrMissingCode) continue;
        const double v = record.Number(entry.key);
        const double largest = v > entry.first ? v : entry.first;
        const double smallest = !(v >= entry.second) ? v : entry.second;
        m_valueRanges.SetBounds(i, entry.key, smallest, largest, entry.third + v);
    }
}

void CQrTwoFieldLaw::PrintCode(CQrPrintInfo& target, const CQrQuantityField* field) {
    PrintNameText(field ? target.GetGlossaryCode(*field) : std::string(), target);
}

std::string CQrTwoFieldLaw::PrintRule(CQrPrintInfo& target) {
    CQrLaw::PrintRule(target);
    target.AppendBreak(0);
    PrintFormulaLine(target);
    target.AppendBreak(1);
    target.AppendBreak(0);
    PrintWhereText(target, *resultField, *argumentField);
    QrPrintFormulaTail(*this, target);
    return QrLawKindName(GetType());
}

// ---- CQrConstantLaw ---------------------------------------------------------------------------------------

CQrConstantLaw::CQrConstantLaw(CQrQuantityField* field, double value)
    : CQrTwoFieldLaw(field, field, field, nullptr), constantValue(QrRoundCoefficient(value, -1)) {}

int CQrConstantLaw::PredictValue(const CQrRecordContext& record, double& value) {
    value = constantValue;
    UpdateRanges(record);
    return 1;
}

int CQrConstantLaw::IsSameFormula(const CQrQuantityLaw& other) const {
    if (!valid || !other.valid || other.GetType() != QrLawConstant) return 0;
    const auto& o = static_cast<const CQrConstantLaw&>(other);
    return QrLawFieldColumn(resultField) == QrLawFieldColumn(o.resultField) &&
           QrLawFieldColumn(argumentField) == QrLawFieldColumn(o.argumentField) &&
           AreEqual(constantValue, o.constantValue);
}

void CQrConstantLaw::PrintFormulaLine(CQrPrintInfo& target) {
    PrintCode(target, resultField);
    target.AppendText(" = ");
    PrintBoldNumber(constantValue, target);
}

void CQrConstantLaw::SerializeFormula(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << constantValue;
    } else {
        ar >> constantValue;
        constantValue = QrRoundCoefficient(constantValue, -1);
    }
    SerializeConditionWords(ar);
}

// ---- CQrLinearLaw -----------------------------------------------------------------------------------------

CQrLinearLaw::CQrLinearLaw(CQrQuantityField* argument, CQrQuantityField* result, double slopeValue,
                           double interceptValue)
    : CQrTwoFieldLaw(result, argument, result, argument), slope(slopeValue), intercept(interceptValue) {}

int CQrLinearLaw::PredictValue(const CQrRecordContext& record, double& value) {
    double x = 0;
    if (!QrReadFormulaValue(argumentField, record, x)) return 0;
    value = slope * x + intercept;
    UpdateRanges(record);
    return 1;
}

namespace {

// The same type, the conditions equal where both laws have one, the same fields, crosswise when allowed.
bool SameFieldsAndCondition(const CQrQuantityLaw& a, const CQrQuantityLaw& b, bool crosswise) {
    if (!a.valid || !b.valid || a.GetType() != b.GetType()) return false;
    if (!a.ConditionsMatch(b)) return false;
    const int ay = QrLawFieldColumn(a.resultField), ax = QrLawFieldColumn(a.argumentField);
    const int by = QrLawFieldColumn(b.resultField), bx = QrLawFieldColumn(b.argumentField);
    return (ay == by && ax == bx) || (crosswise && ay == bx && ax == by);
}

bool SameFields(const CQrQuantityLaw& a, const CQrQuantityLaw& b) {
    return QrLawFieldColumn(a.resultField) == QrLawFieldColumn(b.resultField) &&
           QrLawFieldColumn(a.argumentField) == QrLawFieldColumn(b.argumentField);
}

}  // namespace

int CQrLinearLaw::IsSameLaw(const CQrQuantityLaw& other) const {
    return SameFieldsAndCondition(*this, other, true) ? 1 : 0;
}

int CQrLinearLaw::IsSameFormula(const CQrQuantityLaw& other) const {
    if (!valid || !other.valid || other.GetType() != QrLawLinear || !SameFields(*this, other)) return 0;
    const auto& o = static_cast<const CQrLinearLaw&>(other);
    return AreEqual(slope, o.slope) && AreEqual(intercept, o.intercept);
}

std::unique_ptr<CQrGeneralLaw> CQrLinearLaw::Simplify() {
    if (!IsZero(slope)) return nullptr;
    return std::make_unique<CQrConstantLaw>(resultField, QrRoundCoefficient(intercept, -1));
}

void CQrLinearLaw::PrintIntercept(CQrPrintInfo& target) const {
    if (ShowsInNumberFormat(intercept)) PrintBoldText(FormatSignedCoefficient(intercept), target);
}

void CQrLinearLaw::PrintFormulaLine(CQrPrintInfo& target) {
    PrintCode(target, resultField);
    target.AppendText(" = ");
    PrintBoldIfAny(FactorText(slope), target);
    PrintCode(target, argumentField);
    PrintIntercept(target);
}

void CQrLinearLaw::SerializeFormula(CArchive& ar) {
    if (ar.IsStoring())
        ar << slope << intercept;
    else
        ar >> slope >> intercept;
    SerializeConditionWords(ar);
}

// ---- CQrParabolaLaw ---------------------------------------------------------------------------------------

CQrParabolaLaw::CQrParabolaLaw(CQrQuantityField* argument, CQrQuantityField* result, double slopeValue,
                               double interceptValue, double squareValue)
    : CQrLinearLaw(argument, result, slopeValue, interceptValue), square(squareValue) {}

int CQrParabolaLaw::PredictValue(const CQrRecordContext& record, double& value) {
    double x = 0;
    if (!QrReadFormulaValue(argumentField, record, x)) return 0;
    value = x * (x * square + slope) + intercept;
    UpdateRanges(record);
    return 1;
}

int CQrParabolaLaw::IsSameFormula(const CQrQuantityLaw& other) const {
    if (!valid || !other.valid || other.GetType() != QrLawParabola || !SameFields(*this, other)) return 0;
    const auto& o = static_cast<const CQrParabolaLaw&>(other);
    return AreEqual(slope, o.slope) && AreEqual(intercept, o.intercept) && AreEqual(square, o.square);
}

std::unique_ptr<CQrGeneralLaw> CQrParabolaLaw::Simplify() {
    if (!IsZero(square)) return nullptr;
    return std::make_unique<CQrLinearLaw>(argumentField, resultField, slope, intercept);
}

void CQrParabolaLaw::PrintFormulaLine(CQrPrintInfo& target) {
    PrintCode(target, resultField);
    target.AppendText(" = ");
    PrintBoldIfAny(FactorText(square), target);
    PrintCode(target, argumentField);
    target.AppendText("\u00B2 ");
    if (ShowsInNumberFormat(slope)) {
        if (AreEqual(slope, 1))
            PrintBoldText(" + ", target);
        else if (AreEqual(slope, -1))
            PrintBoldText(" - ", target);
        else
            PrintBoldText(FormatSignedCoefficient(slope) + " * ", target);
        PrintCode(target, argumentField);
    }
    PrintIntercept(target);
}

void CQrParabolaLaw::SerializeFormula(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << slope << intercept << square << formKind;
    } else {
        ar >> slope >> intercept >> square;
        // The form kind is one of the 32-bit words that older documents do not hold.
        if (QrLawDocumentVersion(ar) >= kQrLawRangesVersion) ar >> formKind;
    }
    SerializeConditionWords(ar);
}

// ---- CQrHyperbLaw -----------------------------------------------------------------------------------------

CQrHyperbLaw::CQrHyperbLaw(CQrQuantityField* result, CQrQuantityField* argument, double factorValue)
    : CQrTwoFieldLaw(result, argument, argument, result), factor(factorValue) {}

int CQrHyperbLaw::PredictValue(const CQrRecordContext& record, double& value) {
    double x = 0;
    if (!QrReadFormulaValue(argumentField, record, x)) return 0;
    if (IsZero(x)) {
        value = DBL_MAX;
        return 1;
    }
    value = factor / x;
    UpdateRanges(record);
    return 1;
}

double CQrHyperbLaw::EvaluateAt(double x) const {
    if (x == 0) return std::signbit(factor) && factor != 0 ? -DBL_MAX : DBL_MAX;
    return factor / x;
}

int CQrHyperbLaw::IsSameLaw(const CQrQuantityLaw& other) const {
    return other.GetType() == QrLawHyperb && SameFieldsAndCondition(*this, other, true) ? 1 : 0;
}

int CQrHyperbLaw::IsSameFormula(const CQrQuantityLaw& other) const {
    if (!IsSameLaw(other)) return 0;
    return AreEqual(factor, static_cast<const CQrHyperbLaw&>(other).factor);
}

std::unique_ptr<CQrQuantityLaw> CQrHyperbLaw::ReduceToConstant() {
    const double n = caseCount;
    // Entry 0 holds the argument field, entry 1 the result field.
    const struct {
        Range range;
        CQrQuantityField* field;
        bool meanBelowLimit;  // the argument field's mean must also stay below 1.1
    } checks[2] = {{GetRange(1), resultField, false}, {GetRange(0), argumentField, true}};
    for (const auto& check : checks) {
        const Range& r = check.range;
        if (AreEqual(r.largest, r.smallest))
            return std::make_unique<CQrConstantLaw>(check.field, QrRoundCoefficient(r.largest, -1));
        const double mean = r.sum / n;
        if (IsZero(r.smallest) && AreEqual(r.largest, 1) && mean > 0.9 &&
            (!check.meanBelowLimit || mean < 1.1)) {
            valid = 0;
            return nullptr;
        }
    }
    return nullptr;
}

void CQrHyperbLaw::PrintFormulaLine(CQrPrintInfo& target) {
    PrintCode(target, resultField);
    target.AppendText(" = ");
    PrintBoldNumber(factor, target);
    target.AppendText(" / ");
    PrintCode(target, argumentField);
}

void CQrHyperbLaw::SerializeFormula(CArchive& ar) {
    if (ar.IsStoring())
        ar << factor;
    else
        ar >> factor;
    SerializeConditionWords(ar);
}

// ---- creation by type code --------------------------------------------------------------------------------

namespace {

// The document reader makes the law on its fields with neutral coefficients; the formula part follows.
std::unique_ptr<CQrGeneralLaw> CreateTwoFieldLaw(const CQrLawCreateArgs& args) {
    CQrQuantityField* y = AsQuantityField(args.resultField);
    CQrQuantityField* x = AsQuantityField(args.argumentField);
    if (!y || !x) return nullptr;
    switch (args.type) {
        case QrLawConstant:
            return std::make_unique<CQrConstantLaw>(y, 0);
        case QrLawLinear:
            return std::make_unique<CQrLinearLaw>(x, y, 0, 0);
        case QrLawParabola:
            return std::make_unique<CQrParabolaLaw>(x, y, 0, 0, 0);
        case QrLawHyperb:
            return std::make_unique<CQrHyperbLaw>(y, x, 0);
        default:
            return nullptr;
    }
}

const CQrLawTypeRegistrar kConstant(QrLawConstant, &CreateTwoFieldLaw);
const CQrLawTypeRegistrar kLinear(QrLawLinear, &CreateTwoFieldLaw);
const CQrLawTypeRegistrar kParabola(QrLawParabola, &CreateTwoFieldLaw);
const CQrLawTypeRegistrar kHyperb(QrLawHyperb, &CreateTwoFieldLaw);

}  // namespace

QR_IMPLEMENT_DYNAMIC(CQrConstantLaw, CQrQuantityLaw)
QR_IMPLEMENT_DYNAMIC(CQrLinearLaw, CQrQuantityLaw)
QR_IMPLEMENT_DYNAMIC(CQrParabolaLaw, CQrLinearLaw)
QR_IMPLEMENT_DYNAMIC(CQrHyperbLaw, CQrQuantityLaw)
