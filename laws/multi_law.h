// Three-field formula laws: a numeric result field y equals an arithmetic expression of up to four other
// numeric fields, e.g. y = x1 * x2 + x3 (price times quantity plus a fee) or y = x1 * (1 + x3 / 100)
// (an amount plus a percentage).
//
// The fields form two terms: x1 and x2 the first, x3 and x4 the second. A term may have one field only
// (TermSingle): its second value is then 0 and its second position holds the "Dummy" field. The first
// value of a term may enter transformed (one plus or one minus the value, or one hundredth of it).
// CQrMultiLaw is the base; 28 variants, one per formula shape with the type codes 86 to 113, fix the
// arithmetic (EvaluateFormula) and the texts of the formula line. Everything else (validity, accuracy
// level, case count, deviations, the record test and the document piece before the formula part) comes
// from CQrQuantityLaw.
//
// Threading: a law is tested by one thread at a time (its evaluation keeps work values); const
// operations may run concurrently once the search is over.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "laws/law.h"

class CQrQuantityField;

// Bits of a formula term, shared with the combination entries of the formula search.
enum QrTermFlags : int32_t {
    TermSingle = 0x01,     // the term has one field; its second value is 0
    TermOnePlus = 0x02,    // the first value v enters as 1 + v * 0.01 (1 + v with TermNoPercent)
    TermOneMinus = 0x04,   // the first value v enters as 1 - v * 0.01 (1 - v with TermNoPercent)
    TermProduct = 0x08,    // combination entries only: product of two fields
    TermSum = 0x10,        // combination entries only: sum of two fields
    TermNoPercent = 0x20,  // the transform uses v itself instead of v * 0.01
};

// The column index of the Dummy field that fills the absent positions of one-field terms.
constexpr uint16_t kQrDummyColumn = 0xFFFE;

// The six texts of a formula line: "y equals prefix T1 op2 T2 suffix", T1 = x1 [op1 x2], T2 = x3 [op3 x4].
struct CQrMultiFormulaTexts {
    std::string_view prefix;
    std::string_view op1;
    std::string_view op2;
    std::string_view op3;
    std::string_view suffix;
    std::string_view equals;
};

class CQrMultiLaw : public CQrQuantityLaw {
    QR_DECLARE_DYNAMIC(CQrMultiLaw)
public:
    // y, x1, x2, x3, x4 and the two term-flag words. x2 (x4) is the Dummy field when the first (second)
    // term has one field. No condition; form kind 1.
    CQrMultiLaw(CQrQuantityField* y, CQrQuantityField* x1, CQrQuantityField* x2, CQrQuantityField* x3,
                CQrQuantityField* x4, int32_t firstTermFlags, int32_t secondTermFlags);

    uint16_t GetType() const override { return QrLawMulti; }
    // The record test and pass end of every formula law.
    int TestRecord(const CQrRecordContext& record) override;
    int EndPass(int phase) override;
    void AddFieldsTo(CQrPrintInfo& target) override;
    int MatchesFieldFilter(CQrHiddenRulesLookup& filter) override;
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    int MarkFields(std::vector<uint8_t>& marks) const override;
    int IsSameLaw(const CQrQuantityLaw& other) const override;
    // A hash of the fields the law's terms name (the result, x1 and x3, and x2 and x4 where a term has two
    // fields), taken in sorted order: IsSameLaw answers 1 only for two laws of equal keys, unless
    // MatchesOtherFieldSets says otherwise, so a search may compare a law with the laws of its key only.
    uint64_t GetFieldSetKey() const;
    // Whether IsSameLaw may answer 1 for a law of another key (the further arrangements of the form kinds
    // that stored documents carry).
    bool MatchesOtherFieldSets() const;
    int IsSameFormula(const CQrQuantityLaw& other) const override { return IsSameLaw(other); }
    void GetFieldIndexes(std::vector<uint16_t>& indexes) const override;
    int PredictValue(const CQrRecordContext& record, double& value) override;
    // The result, x1 and x3, and x2 and x4 where the variant's formula names them in a two-field term.
    bool ReadsRecordValues(const CQrRecordContext& record) const override;
    // Storing: the column indexes of x2, x3, x4 (the Dummy field's 0xFFFE), the two term words (16 bits
    // each), then the form kind and the condition words.
    void SerializeFormula(CArchive& ar) override;
    // Loading the same; a column beyond the field list is the Dummy field; the three 32-bit words only
    // from documents of version 19 on.
    void ReadFormula(CArchive& ar, const CQrLawFieldLookup& fields) override;

    // Ordering and identity of three-field laws: 0 means the same formula.
    virtual int CompareFormula(const CQrGeneralLaw& other) const;
    // The variant's formula over the term values loaded by PredictValue; may clear the evaluable flag.
    virtual double EvaluateFormula(const CQrRecordContext& record) = 0;

    CQrQuantityField* GetSecondField() const { return m_pSecondField; }
    CQrQuantityField* GetThirdField() const { return m_pThirdField; }
    CQrQuantityField* GetFourthField() const { return m_pFourthField; }
    int32_t GetFirstTermFlags() const { return m_nFirstTermFlags; }
    int32_t GetSecondTermFlags() const { return m_nSecondTermFlags; }
    // The work values A, B, C, D of the last evaluation.
    double GetTermValue(int i) const { return m_termValues[i]; }
    int IsEvaluable() const { return m_bEvaluable; }

    // y, x1, x2, x3, x4, with null in place of the second field of a one-field term.
    std::array<const CQrQuantityField*, 5> UsedFields() const;

protected:
    // The common body of every variant's rule text; returns "MultiLaw".
    std::string PrintFormulaRule(CQrPrintInfo& target, const CQrMultiFormulaTexts& texts);
    // One term: [(1 + |(1 - ] first code [) | / 100)] [op second code].
    void PrintFormulaTerm(CQrPrintInfo& target, int32_t flags, std::string_view op,
                          const CQrQuantityField* first, const CQrQuantityField* second) const;
    // The "where:" glossary of the law's fields: y first, then each further field whose code was not
    // written yet (whole codes compared).
    void PrintWhereText(CQrPrintInfo& target) const;
    // Loads B from x2 (0 for a one-field first term) and D from x4; false (evaluable cleared) when missing.
    bool LoadSecondValue(const CQrRecordContext& record);
    bool LoadFourthValue(const CQrRecordContext& record);
    // Keeps only the TermSingle bit of the chosen term words (variants whose texts show no transform).
    void ReduceTermFlags(bool first, bool second);

    CQrQuantityField* m_pSecondField;
    CQrQuantityField* m_pThirdField;
    CQrQuantityField* m_pFourthField;
    double m_termValues[4] = {0, 0, 0, 0};
    int32_t m_bEvaluable = 1;
    int32_t m_nFirstTermFlags;
    int32_t m_nSecondTermFlags;
};

// A new law of the variant with the type code (86 to 113); null for any other code.
std::unique_ptr<CQrMultiLaw> CreateMultiLaw(uint16_t type, CQrQuantityField* y, CQrQuantityField* x1,
                                            CQrQuantityField* x2, CQrQuantityField* x3, CQrQuantityField* x4,
                                            int32_t firstTermFlags, int32_t secondTermFlags);

// The formula arithmetic, here so that a search that judges candidate laws can have it inlined.
// Whether a value lies within the dead band of 0 (1e-7).
inline bool QrMultiLawIsZero(double v) {
    return v >= -1e-7 && v <= 1e-7;
}

// A quotient whose denominator lies within the dead band of 0 is 0 (the record stays evaluable).
inline double QrMultiLawQuotient(double numerator, double denominator) {
    return QrMultiLawIsZero(denominator) ? 0 : numerator / denominator;
}

// The arithmetic of the variant of a type code over the term values a, b (first term) and c, d (second
// term); 0 for any other code.
[[gnu::always_inline]] inline double QrEvaluateMultiLaw(uint16_t type, double a, double b, double c, double d) {
    switch (type) {
        case QrLawMultiAAA:
            return a + b + c + d;
        case QrLawMultiMAA:
            return a * b + c + d;
        case QrLawMultiAAM:
            return a + b + c * d;
        case QrLawMultiMAM:
            return a * b + c * d;
        case QrLawMultiSAS:
            return a + b - (c + d);
        case QrLawMultiMSS:
            return a * b - c - d;
        case QrLawMultiASM:
            return a + b - c * d;
        case QrLawMultiMSM:
            return a * b - c * d;
        case QrLawMultiAMA:
            return (a + b) * (c + d);
        case QrLawMultiMMA:
            return a * b * (c + d);
        case QrLawMultiAMM:
            return (a + b) * c * d;
        case QrLawMultiMMM:
            return a * b * c * d;
        case QrLawMultiADA:
            return QrMultiLawQuotient(a + b, c + d);
        case QrLawMultiMDA:
            return QrMultiLawQuotient(a * b, c + d);
        case QrLawMultiADM:
            return QrMultiLawIsZero(c) || QrMultiLawIsZero(d) ? 0 : (a + b) / (c * d);
        case QrLawMultiMDM:
            return QrMultiLawQuotient(a * b, c * d);
        case QrLawMultiAD2:
            return (a + c) / 2;
        case QrLawMultiASD2:
            return (a - b + c) / 2;
        case QrLawMultiMD2:
            return a * c / 2;
        case QrLawMultiMSD2:
            return (a * b - c) / 2;
        case QrLawMultiMS:
            return a * (c - d);
        case QrLawMultiMDA1:
            return QrMultiLawQuotient(a * b, c + 1);
        case QrLawMultiSqrtM:
            return std::sqrt(std::fabs(a * c));
        case QrLawMultiSqrtMD:
            return QrMultiLawIsZero(c) ? 0 : std::sqrt(std::fabs(a * b / c));
        case QrLawMulti2MAA:
            return 2 * a + b + c;
        case QrLawMultiMM:
            return a * a * c;
        case QrLawMultiSqrMM:
            return a * a * b * c;
        case QrLawMultiSD2:
            return (a - c) / 2;
        default:
            return 0;
    }
}

// A term's first value as it enters the formula.
inline double QrTransformTermValue(double v, int32_t flags) {
    const double part = (flags & TermNoPercent) ? v : v * 0.01;
    if (flags & TermOnePlus) return 1 + part;
    if (flags & TermOneMinus) return 1 - part;
    return v;
}

// Whether a law of the type code (86 to 113) with the term words f1, f2 reads the value of x2 (x4) in a
// record: its formula names that field and the term does not have one field only.
bool QrMultiLawReadsSecond(uint16_t type, int32_t f1);
bool QrMultiLawReadsFourth(uint16_t type, int32_t f2);
// The prediction PredictValue makes for a law of the type code (86 to 113) with the term words f1, f2 from
// the values of x1 .. x4 in a record where every field the law reads holds a value (the values of fields it
// does not read are not used). Lets a search judge a candidate law on many records without making it.
inline double QrMultiLawPrediction(uint16_t type, int32_t f1, int32_t f2, double x1, double x2, double x3,
                                   double x4) {
    if (!QrIsMultiLawType(type)) return 0;
    // As PredictValue and LoadSecondValue / LoadFourthValue load the term values.
    const double b = (f1 & TermSingle) ? 0 : x2;
    const double d = (f2 & TermSingle) ? 0 : x4;
    return QrEvaluateMultiLaw(type, QrTransformTermValue(x1, f1), b, QrTransformTermValue(x3, f2), d);
}

// The variant of one type code: its texts and arithmetic come from a table in multi_law.cpp.
template <uint16_t Type>
class CQrMultiLawVariant final : public CQrMultiLaw {
public:
    using CQrMultiLaw::CQrMultiLaw;
    uint16_t GetType() const override { return Type; }
    std::string PrintRule(CQrPrintInfo& target) override;
    double EvaluateFormula(const CQrRecordContext& record) override;
};

using CQrMultiLawAAA = CQrMultiLawVariant<QrLawMultiAAA>;
using CQrMultiLawMAA = CQrMultiLawVariant<QrLawMultiMAA>;
using CQrMultiLawAAM = CQrMultiLawVariant<QrLawMultiAAM>;
using CQrMultiLawMAM = CQrMultiLawVariant<QrLawMultiMAM>;
using CQrMultiLawSAS = CQrMultiLawVariant<QrLawMultiSAS>;
using CQrMultiLawMSS = CQrMultiLawVariant<QrLawMultiMSS>;
using CQrMultiLawASM = CQrMultiLawVariant<QrLawMultiASM>;
using CQrMultiLawMSM = CQrMultiLawVariant<QrLawMultiMSM>;
using CQrMultiLawAMA = CQrMultiLawVariant<QrLawMultiAMA>;
using CQrMultiLawMMA = CQrMultiLawVariant<QrLawMultiMMA>;
using CQrMultiLawAMM = CQrMultiLawVariant<QrLawMultiAMM>;
using CQrMultiLawMMM = CQrMultiLawVariant<QrLawMultiMMM>;
using CQrMultiLawADA = CQrMultiLawVariant<QrLawMultiADA>;
using CQrMultiLawMDA = CQrMultiLawVariant<QrLawMultiMDA>;
using CQrMultiLawADM = CQrMultiLawVariant<QrLawMultiADM>;
using CQrMultiLawMDM = CQrMultiLawVariant<QrLawMultiMDM>;
using CQrMultiLawAD2 = CQrMultiLawVariant<QrLawMultiAD2>;
using CQrMultiLawASD2 = CQrMultiLawVariant<QrLawMultiASD2>;
using CQrMultiLawMD2 = CQrMultiLawVariant<QrLawMultiMD2>;
using CQrMultiLawMSD2 = CQrMultiLawVariant<QrLawMultiMSD2>;
using CQrMultiLawMS = CQrMultiLawVariant<QrLawMultiMS>;
using CQrMultiLawMDA1 = CQrMultiLawVariant<QrLawMultiMDA1>;
using CQrMultiLawSqrtM = CQrMultiLawVariant<QrLawMultiSqrtM>;
using CQrMultiLawSqrtMD = CQrMultiLawVariant<QrLawMultiSqrtMD>;
using CQrMultiLaw2MAA = CQrMultiLawVariant<QrLawMulti2MAA>;
using CQrMultiLawMM = CQrMultiLawVariant<QrLawMultiMM>;
using CQrMultiLawSqrMM = CQrMultiLawVariant<QrLawMultiSqrMM>;
using CQrMultiLawSD2 = CQrMultiLawVariant<QrLawMultiSD2>;

// Every variant is compiled once, in multi_law.cpp.
extern template class CQrMultiLawVariant<QrLawMultiAAA>;
extern template class CQrMultiLawVariant<QrLawMultiMAA>;
extern template class CQrMultiLawVariant<QrLawMultiAAM>;
extern template class CQrMultiLawVariant<QrLawMultiMAM>;
extern template class CQrMultiLawVariant<QrLawMultiSAS>;
extern template class CQrMultiLawVariant<QrLawMultiMSS>;
extern template class CQrMultiLawVariant<QrLawMultiASM>;
extern template class CQrMultiLawVariant<QrLawMultiMSM>;
extern template class CQrMultiLawVariant<QrLawMultiAMA>;
extern template class CQrMultiLawVariant<QrLawMultiMMA>;
extern template class CQrMultiLawVariant<QrLawMultiAMM>;
extern template class CQrMultiLawVariant<QrLawMultiMMM>;
extern template class CQrMultiLawVariant<QrLawMultiADA>;
extern template class CQrMultiLawVariant<QrLawMultiMDA>;
extern template class CQrMultiLawVariant<QrLawMultiADM>;
extern template class CQrMultiLawVariant<QrLawMultiMDM>;
extern template class CQrMultiLawVariant<QrLawMultiAD2>;
extern template class CQrMultiLawVariant<QrLawMultiASD2>;
extern template class CQrMultiLawVariant<QrLawMultiMD2>;
extern template class CQrMultiLawVariant<QrLawMultiMSD2>;
extern template class CQrMultiLawVariant<QrLawMultiMS>;
extern template class CQrMultiLawVariant<QrLawMultiMDA1>;
extern template class CQrMultiLawVariant<QrLawMultiSqrtM>;
extern template class CQrMultiLawVariant<QrLawMultiSqrtMD>;
extern template class CQrMultiLawVariant<QrLawMulti2MAA>;
extern template class CQrMultiLawVariant<QrLawMultiMM>;
extern template class CQrMultiLawVariant<QrLawMultiSqrMM>;
extern template class CQrMultiLawVariant<QrLawMultiSD2>;
