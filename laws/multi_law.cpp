/*
 * Evaluates, compares, prints and stores the formula laws with type codes 86 to 113, where y
 * follows from a first term (x1, perhaps with x2) and a second term (x3, perhaps with x4). One
 * table row per code supplies the rule text and tells which values the formula reads, so a single
 * class template serves all variants. PredictValue fills slots 0 and 2 of m_termValues, then
 * EvaluateFormula loads slots 1 and 3 and passes all four to QrEvaluateMultiLaw. A law from a
 * document is created on y and x1 alone and is complete only after ReadFormula.
 */
#include "laws/multi_law.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "common/archive.h"
#include "common/exceptions.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

// Accuracy levels that differ by no more than this compare as equal.
constexpr double kZeroBand = 1e-7;

// A field's glossary code on the target (empty without a field).
std::string GlossaryCodeOf(CQrPrintInfo& target, const CQrQuantityField* field) {
    return field ? target.GetGlossaryCode(*field) : std::string();
}

// The texts and operands of one variant. op2 depends on which terms have one field:
// op2[0] both two-field, [1] second single, [2] first single, [3] both single.
struct VariantSpec {
    std::string_view name;
    std::string_view prefix;
    // Replaces prefix when the first term has one field. AMA then drops its opening parenthesis,
    // since there is no sum left to enclose.
    std::string_view prefixFirstSingle;
    std::string_view op1;
    // The index is 2 for a single first term plus 1 for a single second term.
    std::string_view op2[4];
    std::string_view op3;
    std::string_view suffix;
    // Replaces suffix when the second term has one field, so that no closing parenthesis is left
    // without its opening one.
    std::string_view suffixSecondSingle;
    // Stands between y and the formula. The Sqrt variants put the square on y here, so their text
    // reads y² = ... and shows no root.
    std::string_view equals;
    bool reduceFirst;   // the text shows no transform of the first term: its word keeps TermSingle only
    bool reduceSecond;  // the same for the second term
    bool usesB;         // the formula names x2's value
    bool usesD;         // the formula names x4's value
};

// Shorthands for the op2 columns.
#define QR_SAME4(s) \
    { s, s, s, s }
// For texts that depend on the second term only: SAS opens a parenthesis before x3 + x4, but none
// before x3 alone.
#define QR_BY_SECOND(two, single) \
    { two, single, two, single }
// For texts that depend on the first term only: AMM closes the parenthesis of x1 + x2 here, and
// has none to close after x1 alone.
#define QR_BY_FIRST(two, single) \
    { two, two, single, single }

// Indexed by type code - 86.
const VariantSpec kVariants[] = {
    {"AAA", "", "", " + ", QR_SAME4(" + "), " + ", "", "", " = ", false, false, true, true},
    {"MAA", "", "", " * ", QR_SAME4(" + "), " + ", "", "", " = ", false, false, true, true},
    {"AAM", "", "", " + ", QR_SAME4(" + "), " * ", "", "", " = ", false, false, true, true},
    {"MAM", "", "", " * ", QR_SAME4(" + "), " * ", "", "", " = ", false, false, true, true},
    {"SAS", "", "", " + ", QR_BY_SECOND(" - (", " - "), " + ", ")", "", " = ", false, false, true, true},
    {"MSS", "", "", " * ", QR_SAME4(" - "), " - ", "", "", " = ", false, false, true, true},
    {"ASM", "", "", " + ", QR_SAME4(" - "), " * ", "", "", " = ", false, false, true, true},
    {"MSM", "", "", " * ", QR_SAME4(" - "), " * ", "", "", " = ", false, false, true, true},
    {"AMA",
     "(",
     "",
     " + ",
     {") * (", ") * ", " * (", " * "},
     " + ",
     ")",
     "",
     " = ",
     false,
     false,
     true,
     true},
    {"MMA", "", "", " * ", QR_BY_SECOND(" * (", " * "), " + ", ")", "", " = ", false, false, true, true},
    {"AMM", "(", "", " + ", QR_BY_FIRST(") * ", " * "), " * ", "", "", " = ", false, false, true, true},
    {"MMM", "", "", " * ", QR_SAME4(" * "), " * ", "", "", " = ", false, false, true, true},
    {"ADA",
     "(",
     "",
     " + ",
     {") / (", ") / ", " / (", " / "},
     " + ",
     ")",
     "",
     " = ",
     false,
     false,
     true,
     true},
    {"MDA", "", "", " * ", QR_BY_SECOND(" / (", " / "), " + ", ")", "", " = ", false, false, true, true},
    {"ADM",
     "(",
     "",
     " + ",
     {") / (", ") / ", " / (", " / "},
     " * ",
     ")",
     "",
     " = ",
     false,
     false,
     true,
     true},
    {"MDM", "", "", " * ", QR_BY_SECOND(" / (", " / "), " * ", ")", "", " = ", false, false, true, true},
    {"AD2", "(", "(", "", QR_SAME4(" + "), "", ") / 2", ") / 2", " = ", true, true, false, false},
    {"ASD2", "(", "(", " - ", QR_SAME4(" + "), "", ") / 2", ") / 2", " = ", false, false, true, false},
    {"MD2", "", "", "", QR_SAME4(" * "), "", " / 2", " / 2", " = ", true, true, false, false},
    {"MSD2", "(", "(", " * ", QR_SAME4(" - "), "", ") / 2", ") / 2", " = ", false, false, true, false},
    {"MS", "", "", "", QR_BY_SECOND(" * (", " * "), " - ", ")", "", " = ", true, false, false, true},
    {"MDA1", "", "", " * ", QR_SAME4(" / ("), "", " + 1)", " + 1)", " = ", false, true, true, false},
    {"SqrtM", "", "", "", QR_SAME4(" * "), "", "", "", "\u00B2 = ", true, true, false, false},
    {"SqrtMD", "", "", " * ", QR_SAME4(" / "), "", "", "", "\u00B2 = ", false, true, true, false},
    {"2MAA", "2 * ", "2 * ", " + ", QR_SAME4(" + "), "", "", "", " = ", false, true, true, false},
    {"MM", "", "", "", QR_SAME4("\u00B2 * "), "", "", "", " = ", true, true, false, false},
    {"SqrMM", "", "", "\u00B2 * ", QR_SAME4(" * "), "", "", "", " = ", false, true, true, false},
    {"SD2", "(", "(", "", QR_SAME4(" - "), "", ") / 2", ") / 2", " = ", true, true, false, false},
};

#undef QR_SAME4
#undef QR_BY_SECOND
#undef QR_BY_FIRST

// Keeps the index in SpecOf inside the table. It checks the number of rows, not their order, which
// must follow the type codes.
static_assert(sizeof(kVariants) / sizeof(kVariants[0]) == kQrLastMultiLawType - kQrFirstMultiLawType + 1);

// The type must be a variant code, as no range check is made here: 98 gives row 12, "ADA", while
// 37 would index before the table. Callers that may hold another code test it with
// QrIsMultiLawType first.
const VariantSpec& SpecOf(uint16_t type) {
    return kVariants[type - kQrFirstMultiLawType];
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Orders two values with a tolerance: 0.95 and 0.95000001 differ by 1e-8 and compare as equal,
// 0.95 and 0.96 give -1.
int CompareDoubles(double a, double b) {
    const double d = a - b;
    return d < -kZeroBand ? -1 : (d > kZeroBand ? 1 : 0);
}

// The column indexes and words of a three-field law as the sameness rules compare them.
struct Shape {
    // Fields are held as column indexes, so two laws are compared by position in the field list
    // and not by pointer.
    uint16_t type;
    int32_t formKind;
    int y, x1, x2, x3, x4;
    int32_t f1, f2;
};

// The initialisers follow the member order of Shape; a member added there must be added at the
// same place here.
Shape ShapeOf(const CQrMultiLaw& law) {
    return {law.GetType(),
            law.formKind,
            QrLawFieldColumn(law.resultField),
            QrLawFieldColumn(law.argumentField),
            QrLawFieldColumn(law.GetSecondField()),
            QrLawFieldColumn(law.GetThirdField()),
            QrLawFieldColumn(law.GetFourthField()),
            law.GetFirstTermFlags(),
            law.GetSecondTermFlags()};
}

bool IsQuotientType(uint16_t t) {
    return t == QrLawMultiADA || t == QrLawMultiMDA || t == QrLawMultiADM || t == QrLawMultiMDM;
}

// The type pairs that state one relation when the second term has one field.
bool IsSingleDenominatorPair(uint16_t a, uint16_t b) {
    // With x3 alone in the denominator the operator between x3 and x4 is not used, so ADA and ADM
    // both read (x1 + x2) / x3, and MDA and MDM both read x1 * x2 / x3.
    return (a == QrLawMultiADA && b == QrLawMultiADM) || (a == QrLawMultiADM && b == QrLawMultiADA) ||
           (a == QrLawMultiMDA && b == QrLawMultiMDM) || (a == QrLawMultiMDM && b == QrLawMultiMDA);
}

// The calls name T explicitly so that the nested brace lists convert to Triple.
template <typename T>
bool OneOf(const T& value, std::initializer_list<T> list) {
    for (const T& v : list)
        if (v == value) return true;
    return false;
}

using Triple = std::array<int, 3>;

// The sameness rules after the ordering: whether L and O state the same relation.
bool SameRelation(const Shape& L, const Shape& O) {
    // The flags of L can stand for both laws, because each rule below that accepts a pair also
    // requires equalFlags.
    const bool firstSingle = (L.f1 & TermSingle) != 0;
    const bool secondSingle = (L.f2 & TermSingle) != 0;
    const bool equalFlags = L.f1 == O.f1 && L.f2 == O.f2;

    // Laws of different types go on only as a single-denominator pair whose second terms both have
    // one field with the same flags.
    if (L.type != O.type) {
        if (!IsSingleDenominatorPair(L.type, O.type)) return false;
        if (L.f2 != O.f2 || (L.f2 & TermSingle) == 0) return false;
    }
    // The same arrangement.
    if (equalFlags && L.y == O.y && L.x1 == O.x1 && L.x3 == O.x3 && (firstSingle || L.x2 == O.x2) &&
        (secondSingle || L.x4 == O.x4))
        return true;
    // A quotient over one field: y and the denominator change places.
    if (IsQuotientType(L.type) && secondSingle && equalFlags && L.y == O.x3 && L.x1 == O.x1 && L.x3 == O.y &&
        (firstSingle || L.x2 == O.x2))
        return true;
    // A product over one field: y = x1 * x2 / x3 is x1 = y * x3 / x2 and its mirror images.
    if ((L.type == QrLawMultiMDA || L.type == QrLawMultiMDM) && !firstSingle && secondSingle && equalFlags &&
        ((L.y == O.x1 && L.x3 == O.x2) || (L.y == O.x2 && L.x3 == O.x1)) &&
        ((L.x1 == O.y && L.x2 == O.x3) || (L.x1 == O.x3 && L.x2 == O.y)))
        return true;
    // Sums and differences: the result and the subtracted fields change places.
    if (OneOf<uint16_t>(L.type, {QrLawMultiSAS, QrLawMultiMSS, QrLawMultiADM, QrLawMultiMDM}) &&
        O.type == L.type && equalFlags && L.x1 == O.x1 && (firstSingle || L.x2 == O.x2)) {
        // With two fields in the second term, y, x3 and x4 can change places: y = a - b - c is
        // also b = a - y - c. For O with y, x3, x4 in columns 1, 5, 6, an L with 5, 1, 6 matches
        // the first arrangement in the list.
        if (!secondSingle) {
            const Triple l{L.y, L.x3, L.x4};
            if (OneOf<Triple>(l,
                              {{O.x3, O.y, O.x4}, {O.x4, O.x3, O.y}, {O.x3, O.x4, O.y}, {O.x4, O.y, O.x3}}))
                return true;
            // Here y stays and only x3 and x4 are exchanged, which neither a sum nor a product
            // notices.
            if (L.y == O.y && L.x2 == O.x2 && L.x3 == O.x4 && L.x4 == O.x3) return true;
        } else if (L.y == O.x3 && L.x3 == O.y) {
            // With x3 alone, y = a - x3 is x3 = a - y, and y = a / x3 is x3 = a / y.
            return true;
        }
    }
    // Form kinds stored in a document: further field arrangements of one relation.
    if (OneOf<uint16_t>(L.type, {QrLawMultiMSS, QrLawMultiADM, QrLawMultiMDM}) && O.type == L.type &&
        L.formKind == O.formKind && equalFlags && L.y == O.y) {
        // From here on y is the same in both laws, and the form kind decides which of the x fields
        // may differ in place.
        const int k = L.formKind;
        if (!secondSingle) {
            // Kind 2 holds x2 fixed and moves x1 into the second term: L's x1 is O's x3 or x4, and
            // the other two fields follow in either order.
            if (k == 2 && L.x2 == O.x2 &&
                OneOf<Triple>(
                    {L.x1, L.x3, L.x4},
                    {{O.x4, O.x3, O.x1}, {O.x3, O.x4, O.x1}, {O.x3, O.x1, O.x4}, {O.x4, O.x1, O.x3}}))
                return true;
            // Kind 3 is the mirror image: x1 is fixed and x2 trades places with x3 or x4.
            if (k == 3 && L.x1 == O.x1 &&
                OneOf<Triple>(
                    {L.x2, L.x3, L.x4},
                    {{O.x4, O.x3, O.x2}, {O.x3, O.x4, O.x2}, {O.x3, O.x2, O.x4}, {O.x4, O.x2, O.x3}}))
                return true;
            // Kind 4 asks for less: x1 must occur in O's first term and x3 in O's second. L's x2
            // and x4 are not compared, so the two laws may use different fields.
            if (k == 4 && (L.x1 == O.x1 || L.x1 == O.x2) && (L.x3 == O.x3 || L.x3 == O.x4)) return true;
        } else {
            // With one field in the second term a single agreement besides x2 is enough, so here
            // too the field sets may differ.
            if (k == 2 && L.x2 == O.x2 && (L.x1 == O.x1 || L.x1 == O.x3 || L.x3 == O.x3)) return true;
            if (k == 3 && L.x1 == O.x1 && (L.x2 == O.x2 || L.x2 == O.x3 || L.x3 == O.x3)) return true;
        }
    }
    return false;
}

}  // namespace

// ---- CQrMultiLaw ----------------------------------------------------------------------------------------

QR_IMPLEMENT_DYNAMIC(CQrMultiLaw, CQrQuantityLaw)

CQrMultiLaw::CQrMultiLaw(CQrQuantityField* y, CQrQuantityField* x1, CQrQuantityField* x2,
                         CQrQuantityField* x3, CQrQuantityField* x4, int32_t firstTermFlags,
                         int32_t secondTermFlags)
    : CQrQuantityLaw(y, x1),
      m_pSecondField(x2),
      m_pThirdField(x3),
      m_pFourthField(x4),
      m_nFirstTermFlags(firstTermFlags),
      m_nSecondTermFlags(secondTermFlags) {
    conditionValue = -1;
}

// The result is 1 whatever the record does to the law; the counting is left to the function shared
// by the formula laws.
int CQrMultiLaw::TestRecord(const CQrRecordContext& record) {
    QrTestFormulaRecord(*this, record);
    return 1;
}

int CQrMultiLaw::EndPass(int phase) {
    return QrEndFormulaPass(*this, phase);
}

// Gives the sort order of the variants: type, form kind, then fields and flags, and last the
// accuracy level. The first step that differs decides. Laws of other types are left to the base
// class, which also keeps the cast below valid.
int CQrMultiLaw::CompareFormula(const CQrGeneralLaw& other) const {
    if (!QrIsMultiLawType(other.GetType())) return CQrQuantityLaw::CompareTo(other);
    const auto& o = static_cast<const CQrMultiLaw&>(other);
    const Shape l = ShapeOf(*this);
    const Shape r = ShapeOf(o);
    const int steps[] = {l.type - r.type, l.formKind - r.formKind,
                         l.y - r.y,       l.x1 - r.x1,
                         l.f1 - r.f1,     l.x2 - r.x2,
                         l.x3 - r.x3,     l.f2 - r.f2,
                         l.x4 - r.x4};
    for (int d : steps)
        if (d != 0) return Sign(d);
    return CompareDoubles(accLevel, o.accLevel);
}

// Returns 1 for laws that compare as equal or state one relation in another arrangement. Both
// types are tested before the cast, since SameRelation knows only the variants.
int CQrMultiLaw::IsSameLaw(const CQrQuantityLaw& other) const {
    if (CompareFormula(other) == 0) return 1;
    if (!QrIsMultiLawType(other.GetType()) || !QrIsMultiLawType(GetType())) return 0;
    return SameRelation(ShapeOf(*this), ShapeOf(static_cast<const CQrMultiLaw&>(other))) ? 1 : 0;
}

uint64_t CQrMultiLaw::GetFieldSetKey() const {
    // Every arrangement SameRelation accepts apart from the form kinds moves the same fields among the
    // places y, x1 .. x4, and ignores x2 (x4) only when the first (second) term has one field in both laws.
    const Shape s = ShapeOf(*this);
    // The place of an unused x2 or x4 gets the fixed value -2, so a field left in it has no effect
    // on the key.
    std::array<int, 5> fields{s.y, s.x1, s.x3, (s.f1 & TermSingle) ? -2 : s.x2,
                              (s.f2 & TermSingle) ? -2 : s.x4};
    // Sorting makes the key independent of the places: columns 1, 5, 6 and 5, 1, 6 hash alike.
    std::sort(fields.begin(), fields.end());
    uint64_t key = 1469598103934665603ull;
    // Different field sets can still collide, so an equal key only makes two laws candidates;
    // IsSameLaw has to decide.
    for (const int f : fields) key = (key ^ static_cast<uint32_t>(f)) * 1099511628211ull;
    return key;
}

// True for the types and form kinds whose rules in SameRelation accept laws with differing fields.
// For these an unequal GetFieldSetKey does not prove that two laws differ.
bool CQrMultiLaw::MatchesOtherFieldSets() const {
    return OneOf<uint16_t>(GetType(), {QrLawMultiMSS, QrLawMultiADM, QrLawMultiMDM}) && formKind >= 2 &&
           formKind <= 4;
}

void CQrMultiLaw::AddFieldsTo(CQrPrintInfo& target) {
    for (const CQrQuantityField* field : UsedFields())
        if (field) target.AddRuleToIndex(*field);
}

// With the filter off the law matches without any look at its fields.
int CQrMultiLaw::MatchesFieldFilter(CQrHiddenRulesLookup& filter) {
    if (!filter.IsFieldFilterOn()) return 1;
    const int column = filter.GetFilterField();
    for (const CQrQuantityField* field :
         {resultField, argumentField, m_pSecondField, m_pThirdField, m_pFourthField})
        if (field && QrLawFieldColumn(field) == column) return 1;
    return 0;
}

int CQrMultiLaw::ListFields(CQrRecordWrongFieldArray& list) const {
    for (const CQrQuantityField* field : UsedFields())
        if (field) list.push_back({QrLawFieldColumn(field), {}, 0});
    return 1;
}

// The base class runs first, then x2, x3 and x4 are added; x2 and x4 count only if their term has
// two fields.
int CQrMultiLaw::MarkFields(std::vector<uint8_t>& marks) const {
    CQrQuantityLaw::MarkFields(marks);
    const auto mark = [&marks](const CQrQuantityField* field) {
        const int column = QrLawFieldColumn(field);
        // Columns that are negative or beyond the end of marks are ignored, so the caller's vector
        // is not enlarged.
        if (column >= 0 && static_cast<size_t>(column) < marks.size()) marks[static_cast<size_t>(column)] = 1;
    };
    if (!(m_nFirstTermFlags & TermSingle)) mark(m_pSecondField);
    mark(m_pThirdField);
    if (!(m_nSecondTermFlags & TermSingle)) mark(m_pFourthField);
    return 1;
}

void CQrMultiLaw::GetFieldIndexes(std::vector<uint16_t>& indexes) const {
    for (const CQrQuantityField* field : UsedFields())
        if (field) indexes.push_back(static_cast<uint16_t>(QrLawFieldColumn(field)));
}

// Returns the fields in the order y, x1, x2, x3, x4, with null in place of x2 or x4 when their
// term has one field. Callers must skip nulls and may rely on y being at index 0.
std::array<const CQrQuantityField*, 5> CQrMultiLaw::UsedFields() const {
    return {resultField, argumentField, (m_nFirstTermFlags & TermSingle) ? nullptr : m_pSecondField,
            m_pThirdField, (m_nSecondTermFlags & TermSingle) ? nullptr : m_pFourthField};
}

// Returns 1 with the computed y in value, or 0 if a needed field cannot be read. The call works
// through m_termValues and m_bEvaluable, so one law must not evaluate two records at the same
// time.
int CQrMultiLaw::PredictValue(const CQrRecordContext& record, double& value) {
    m_bEvaluable = 1;
    double v = 0;
    // The record's own y must be readable too, although its value is not used: the next read
    // overwrites v.
    if (!QrReadFormulaValue(resultField, record, v)) return 0;
    if (!QrReadFormulaValue(argumentField, record, v)) return 0;
    // The flags transform x1 here and x3 below; x2 and x4 enter the formula as read.
    m_termValues[0] = QrTransformTermValue(v, m_nFirstTermFlags);
    if (!QrReadFormulaValue(m_pThirdField, record, v)) return 0;
    m_termValues[2] = QrTransformTermValue(v, m_nSecondTermFlags);
    value = EvaluateFormula(record);
    // EvaluateFormula may have cleared this flag through the loaders. That tells a failed read,
    // which yields 0, from a formula whose result is 0.
    return m_bEvaluable;
}

// Answers whether the fields for an evaluation can be read, without touching the law's work
// members. It requires the same fields as PredictValue with EvaluateFormula, so the two must
// change together.
bool CQrMultiLaw::ReadsRecordValues(const CQrRecordContext& record) const {
    double v = 0;
    for (const CQrQuantityField* field : {resultField, argumentField, m_pThirdField})
        if (!QrReadFormulaValue(field, record, v)) return false;
    const uint16_t type = GetType();
    // For a type outside the table the field counts as needed, and the short circuit keeps SpecOf
    // from being called with that type.
    const bool usesB = !QrIsMultiLawType(type) || SpecOf(type).usesB;
    const bool usesD = !QrIsMultiLawType(type) || SpecOf(type).usesD;
    if (usesB && !(m_nFirstTermFlags & TermSingle) && !QrReadFormulaValue(m_pSecondField, record, v))
        return false;
    if (usesD && !(m_nSecondTermFlags & TermSingle) && !QrReadFormulaValue(m_pFourthField, record, v))
        return false;
    return true;
}

// Fills slot 1. A first term with one field succeeds with 0; a failed read also leaves 0 but
// clears m_bEvaluable and returns false.
bool CQrMultiLaw::LoadSecondValue(const CQrRecordContext& record) {
    m_termValues[1] = 0;
    if (m_nFirstTermFlags & TermSingle) return true;
    if (QrReadFormulaValue(m_pSecondField, record, m_termValues[1])) return true;
    m_termValues[1] = 0;
    m_bEvaluable = 0;
    return false;
}

// Does the same for x4 in slot 3, governed by the flags of the second term.
bool CQrMultiLaw::LoadFourthValue(const CQrRecordContext& record) {
    m_termValues[3] = 0;
    if (m_nSecondTermFlags & TermSingle) return true;
    if (QrReadFormulaValue(m_pFourthField, record, m_termValues[3])) return true;
    m_termValues[3] = 0;
    m_bEvaluable = 0;
    return false;
}

// Clears every flag but TermSingle in the chosen terms. The members themselves change, so
// evaluation and comparison after the call see the reduced flags.
void CQrMultiLaw::ReduceTermFlags(bool first, bool second) {
    if (first) m_nFirstTermFlags &= TermSingle;
    if (second) m_nSecondTermFlags &= TermSingle;
}

void CQrMultiLaw::SerializeFormula(CArchive& ar) {
    // Loading needs the field list: without one the fields cannot be resolved and the piece is refused.
    if (ar.IsLoading()) return ReadFormula(ar, nullptr);
    // All three positions are written even if a term has one field, so the layout has a fixed
    // number of words and the flags behind them tell which fields count.
    for (const CQrQuantityField* field : {m_pSecondField, m_pThirdField, m_pFourthField})
        ar << static_cast<uint16_t>(QrLawFieldColumn(field));
    ar << static_cast<uint16_t>(m_nFirstTermFlags) << static_cast<uint16_t>(m_nSecondTermFlags);
    ar << formKind;
    SerializeConditionWords(ar);
}

void CQrMultiLaw::ReadFormula(CArchive& ar, const CQrLawFieldLookup& fields) {
    CQrQuantityField* read[3] = {nullptr, nullptr, nullptr};
    for (CQrQuantityField*& field : read) {
        uint16_t column = 0;
        ar >> column;
        // A column beyond the field list stands for an absent position: the Dummy field.
        CQrField* found = fields ? fields(column) : nullptr;
        // The Dummy field is tried only when there is a lookup to ask.
        if (!found && fields) found = fields(kQrDummyColumn);
        // A field that is not a quantity field ends up null here and is refused like a missing
        // one.
        field = dynamic_cast<CQrQuantityField*>(found);
        if (!field) ar.ThrowArchiveException(CArchiveException::badIndex);
    }
    uint16_t first = 0, second = 0;
    ar >> first >> second;
    // The members are set only after all three fields are resolved and the flags are read, so a
    // bad column leaves the law's formula as it was.
    m_pSecondField = read[0];
    m_pThirdField = read[1];
    m_pFourthField = read[2];
    m_nFirstTermFlags = first;
    m_nSecondTermFlags = second;
    // Documents before the ranges version do not hold the form kind; the law then keeps the value
    // it has.
    if (QrLawDocumentVersion(ar) >= kQrLawRangesVersion) ar >> formKind;
    SerializeConditionWords(ar);
}

// ---- the rule text ----------------------------------------------------------------------------------------

void CQrMultiLaw::PrintFormulaTerm(CQrPrintInfo& target, int32_t flags, std::string_view op,
                                   const CQrQuantityField* first, const CQrQuantityField* second) const {
    // The transform belongs to the first field of the term alone. With TermOnePlus, operator " * "
    // and codes A and B the text is "(1 + A / 100) * B"; TermNoPercent leaves out the " / 100".
    const bool transformed = (flags & (TermOnePlus | TermOneMinus)) != 0;
    if (flags & TermOnePlus)
        target.AppendText("(1 + ");
    else if (flags & TermOneMinus)
        target.AppendText("(1 - ");
    PrintNameText(GlossaryCodeOf(target, first), target);
    if (transformed) target.AppendText((flags & TermNoPercent) ? ")" : " / 100)");
    if (!(flags & TermSingle)) {
        target.AppendText(std::string(op));
        PrintNameText(GlossaryCodeOf(target, second), target);
    }
}

void CQrMultiLaw::PrintWhereText(CQrPrintInfo& target) const {
    PrintLabel(IDS_QR_RULE_WHERE, target);
    const std::string yCode = GlossaryCodeOf(target, resultField);
    PrintNameText(yCode, target);
    target.AppendText(" = ");
    PrintNameText(resultField ? resultField->GetDisplayName() : std::string(), target);
    target.AppendText(target.LeftToRightCode());
    target.AppendBreak(1).AppendBreak(0);
    // Whole codes are compared: a field coded "A" still gets its line after one coded "A1".
    std::unordered_set<std::string> written{yCode};
    const auto& fields = UsedFields();
    // Starts at 1 because y, at index 0, already has its line above.
    for (size_t i = 1; i < fields.size(); ++i) {
        const CQrQuantityField* field = fields[i];
        if (!field) continue;
        const std::string code = GlossaryCodeOf(target, field);
        // A field that occurs in several places, or has the code of an earlier one, is explained
        // only once.
        if (!written.insert(code).second) continue;
        target.AppendBreak(0);
        PrintNameText(code, target);
        target.AppendText(" = ");
        PrintNameText(field->GetDisplayName(), target);
        target.AppendBreak(1).AppendBreak(0);
    }
}

// Writes the base opening, the formula, the explanation of the codes and the common tail, in that
// order. The return value is "MultiLaw" for all variants, so it does not tell them apart.
std::string CQrMultiLaw::PrintFormulaRule(CQrPrintInfo& target, const CQrMultiFormulaTexts& texts) {
    CQrLaw::PrintRule(target);
    target.AppendBreak(0);
    PrintNameText(GlossaryCodeOf(target, resultField), target);
    target.AppendText(std::string(texts.equals));
    target.AppendText(std::string(texts.prefix));
    PrintFormulaTerm(target, m_nFirstTermFlags, texts.op1, argumentField, m_pSecondField);
    target.AppendText(std::string(texts.op2));
    PrintFormulaTerm(target, m_nSecondTermFlags, texts.op3, m_pThirdField, m_pFourthField);
    target.AppendText(std::string(texts.suffix));
    target.AppendBreak(1).AppendBreak(0);
    PrintWhereText(target);
    QrPrintFormulaTail(*this, target);
    return QrLawKindName(QrLawMulti);
}

// ---- the variants -----------------------------------------------------------------------------------------

template <uint16_t Type>
std::string CQrMultiLawVariant<Type>::PrintRule(CQrPrintInfo& target) {
    const VariantSpec& spec = SpecOf(Type);
    // This must precede printing, because PrintFormulaTerm reads the flags from the members and
    // would otherwise write a transform that the variant's text leaves out.
    ReduceTermFlags(spec.reduceFirst, spec.reduceSecond);
    const bool firstSingle = (m_nFirstTermFlags & TermSingle) != 0;
    const bool secondSingle = (m_nSecondTermFlags & TermSingle) != 0;
    const CQrMultiFormulaTexts texts{firstSingle ? spec.prefixFirstSingle : spec.prefix,       spec.op1,
                                     spec.op2[(firstSingle ? 2 : 0) + (secondSingle ? 1 : 0)], spec.op3,
                                     secondSingle ? spec.suffixSecondSingle : spec.suffix,     spec.equals};
    return PrintFormulaRule(target, texts);
}

// Expects slots 0 and 2 to be filled already, as PredictValue does, and loads the others as far as
// the variant uses them.
template <uint16_t Type>
double CQrMultiLawVariant<Type>::EvaluateFormula(const CQrRecordContext& record) {
    const VariantSpec& spec = SpecOf(Type);
    if (spec.usesB && !LoadSecondValue(record)) return 0;
    if (spec.usesD && !LoadFourthValue(record)) return 0;
    // A slot that the variant does not use is not refreshed, so the formula for that type must not
    // depend on it.
    return QrEvaluateMultiLaw(Type, m_termValues[0], m_termValues[1], m_termValues[2], m_termValues[3]);
}

// The template's member bodies are defined in this source, so each variant is instantiated here
// explicitly, one line per type code.
template class CQrMultiLawVariant<QrLawMultiAAA>;
template class CQrMultiLawVariant<QrLawMultiMAA>;
template class CQrMultiLawVariant<QrLawMultiAAM>;
template class CQrMultiLawVariant<QrLawMultiMAM>;
template class CQrMultiLawVariant<QrLawMultiSAS>;
template class CQrMultiLawVariant<QrLawMultiMSS>;
template class CQrMultiLawVariant<QrLawMultiASM>;
template class CQrMultiLawVariant<QrLawMultiMSM>;
template class CQrMultiLawVariant<QrLawMultiAMA>;
template class CQrMultiLawVariant<QrLawMultiMMA>;
template class CQrMultiLawVariant<QrLawMultiAMM>;
template class CQrMultiLawVariant<QrLawMultiMMM>;
template class CQrMultiLawVariant<QrLawMultiADA>;
template class CQrMultiLawVariant<QrLawMultiMDA>;
template class CQrMultiLawVariant<QrLawMultiADM>;
template class CQrMultiLawVariant<QrLawMultiMDM>;
template class CQrMultiLawVariant<QrLawMultiAD2>;
template class CQrMultiLawVariant<QrLawMultiASD2>;
template class CQrMultiLawVariant<QrLawMultiMD2>;
template class CQrMultiLawVariant<QrLawMultiMSD2>;
template class CQrMultiLawVariant<QrLawMultiMS>;
template class CQrMultiLawVariant<QrLawMultiMDA1>;
template class CQrMultiLawVariant<QrLawMultiSqrtM>;
template class CQrMultiLawVariant<QrLawMultiSqrtMD>;
template class CQrMultiLawVariant<QrLawMulti2MAA>;
template class CQrMultiLawVariant<QrLawMultiMM>;
template class CQrMultiLawVariant<QrLawMultiSqrMM>;
template class CQrMultiLawVariant<QrLawMultiSD2>;

namespace {

using Maker = std::unique_ptr<CQrMultiLaw> (*)(CQrQuantityField*, CQrQuantityField*, CQrQuantityField*,
                                               CQrQuantityField*, CQrQuantityField*, int32_t, int32_t);

// Gives all variants one function signature, so that their makers fit into a single array.
template <uint16_t Type>
std::unique_ptr<CQrMultiLaw> MakeVariant(CQrQuantityField* y, CQrQuantityField* x1, CQrQuantityField* x2,
                                         CQrQuantityField* x3, CQrQuantityField* x4, int32_t f1, int32_t f2) {
    return std::make_unique<CQrMultiLawVariant<Type>>(y, x1, x2, x3, x4, f1, f2);
}

// Expands 0, 1, 2 ... into the makers of 86, 87, 88 ..., so the array index is the type code minus
// 86.
template <uint16_t... Types>
constexpr std::array<Maker, sizeof...(Types)> MakersOf(std::integer_sequence<uint16_t, Types...>) {
    return {&MakeVariant<static_cast<uint16_t>(kQrFirstMultiLawType + Types)>...};
}

// Built at compile time and sized from the first and last code, hence ready before any static
// initialiser runs.
constexpr auto kMakers =
    MakersOf(std::make_integer_sequence<uint16_t, kQrLastMultiLawType - kQrFirstMultiLawType + 1>{});

// The document reader makes a three-field law on y and x1; its formula part names the other fields.
std::unique_ptr<CQrGeneralLaw> CreateFromDocument(const CQrLawCreateArgs& args) {
    auto* y = dynamic_cast<CQrQuantityField*>(args.resultField);
    auto* x1 = dynamic_cast<CQrQuantityField*>(args.argumentField);
    // A field that is not a quantity field makes the creator refuse, which QrReadFormulaLaw
    // reports as a bad class.
    if (!y || !x1) return nullptr;
    // The null fields and the TermSingle flags hold only until ReadFormula replaces them; the law
    // cannot be evaluated before that.
    return CreateMultiLaw(args.type, y, x1, nullptr, nullptr, nullptr, TermSingle, TermSingle);
}

// The lambda registers one creator for all variant codes during static initialisation; the type in
// its arguments tells it which variant to make.
[[maybe_unused]] const bool kRegistered = [] {
    for (uint16_t type = kQrFirstMultiLawType; type <= kQrLastMultiLawType; ++type)
        QrRegisterLawType(type, &CreateFromDocument);
    return true;
}();

}  // namespace

// Tells whether the formula needs x2, from type and flags alone, so it can be asked before a law
// exists. AD2 says no whatever the flags, AAA says yes unless its first term is single.
bool QrMultiLawReadsSecond(uint16_t type, int32_t f1) {
    return QrIsMultiLawType(type) && SpecOf(type).usesB && !(f1 & TermSingle);
}

// The same question for x4 and the second term: MSD2 does not use it, MS does when that term has
// two fields.
bool QrMultiLawReadsFourth(uint16_t type, int32_t f2) {
    return QrIsMultiLawType(type) && SpecOf(type).usesD && !(f2 & TermSingle);
}

std::unique_ptr<CQrMultiLaw> CreateMultiLaw(uint16_t type, CQrQuantityField* y, CQrQuantityField* x1,
                                            CQrQuantityField* x2, CQrQuantityField* x3, CQrQuantityField* x4,
                                            int32_t firstTermFlags, int32_t secondTermFlags) {
    // The range check keeps the index inside kMakers; for any other code the caller gets null.
    if (!QrIsMultiLawType(type)) return nullptr;
    return kMakers[type - kQrFirstMultiLawType](y, x1, x2, x3, x4, firstTermFlags, secondTermFlags);
}
