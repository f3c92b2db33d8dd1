/*
 * Joins two or more conditions by a logical and, compares such conjunctions, and loads and saves
 * them. The parts stand in a fixed array whose order matters, since the comparisons go by
 * position; most questions are passed to the parts and their answers combined. Two kinds of
 * comparison exist side by side: one by key, which is field number and value code, and one by
 * inclusion, which asks whether one condition covers the other. A conjunction grows by Extend,
 * which leaves it as it is and makes a new, longer one.
 */
#include "model/conjunction.h"

#include <memory>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "model/condition_context.h"
#include "model/condition_field_access.h"
#include "model/condition_sql.h"

namespace {

constexpr uint32_t kAndTextId = 61245;  // " and "

const std::string& AndText() {
    // Loaded on first use and kept from then on; a local static is initialised once even if
    // several threads arrive together.
    static const std::string text = QrLoadString(kAndTextId);
    return text;
}

// Field number and value code of a part, as the store's order compares them (unsigned 16 bits).
void PartKey(const CQrCondition& part, uint16_t& field, uint16_t& code) {
    int value = 0;
    // The cast turns negative field numbers into large ones: the -2 that a conjunction answers
    // becomes 65534 and sorts behind ordinary fields.
    field = static_cast<uint16_t>(part.GetFieldAndValue(value));
    code = static_cast<uint16_t>(value);
}

int ComparePartKeys(const CQrCondition& a, const CQrCondition& b) {
    uint16_t fa, ca, fb, cb;
    PartKey(a, fa, ca);
    PartKey(b, fb, cb);
    // The field decides before the code: field 3 with code 9 comes before field 4 with code 1.
    if (fa != fb) return fa < fb ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
    return 0;
}

// The parts of a condition as a list: a conjunction's parts, a single condition alone, none for the
// always-true condition.
// The parts of a condition: those of a conjunction, or the single condition itself (none for others). Kept
// in place: the redundancy checks of the rule search ask for them millions of times.
struct Parts {
    // Borrowed pointers: the list must not outlive the condition it was taken from.
    std::array<const CQrCondition*, CQrMultiCondition::kMaxParts> at{};
    size_t size = 0;

    const CQrCondition* operator[](size_t i) const { return at[i]; }
};

Parts PartsOf(const CQrCondition& condition) {
    Parts parts;
    if (const CQrMultiCondition* multi = condition.AsConjunction()) {
        for (int i = 0; i < multi->GetCount(); ++i) parts.at[parts.size++] = multi->GetPart(i);
    } else if (condition.IsSingle()) {
        parts.at[parts.size++] = &condition;
    }
    return parts;
}

// Whether every part of `shorter` is matched, in order, by a part of `longer` that is the same object or
// that it includes, passing over at most longer - shorter parts.
bool ShorterIncludesLonger(const Parts& shorter, const Parts& longer) {
    // With 2 parts against 4, two parts may be passed over. The subtraction is unsigned, so the
    // shorter list must really not be the longer one.
    size_t skips = longer.size - shorter.size;
    size_t j = 0;
    for (size_t i = 0; i < shorter.size; ++i) {
        const CQrCondition* part = shorter[i];
        while (true) {
            if (j >= longer.size) return false;
            // A match and a skip both move j on, so no part is used twice and the order is kept.
            // For A, C against A, B, C: A matches, B uses up the one skip, C matches.
            const CQrCondition* candidate = longer[j++];
            // The shorter side must be equal or wider in each part, because fewer and weaker tests
            // cover what more and stricter ones select.
            if (candidate == part || part->CompareInclusion(*candidate) == 1) break;
            if (skips == 0) return false;
            --skips;
        }
    }
    return true;
}

}  // namespace

// With a base its parts are taken over and `first` is ignored; without one `first` opens the list.
// `last` goes behind, so there are at least two parts. The base must have a free slot left, as
// this is not checked here.
CQrMultiCondition::CQrMultiCondition(const CQrMultiCondition* base, const CQrConditionPtr& first,
                                     const CQrConditionPtr& last) {
    if (base) {
        for (int i = 0; i < base->m_nCount; ++i)
            m_parts[static_cast<size_t>(i)] = base->m_parts[static_cast<size_t>(i)];
        m_nCount = base->m_nCount;
    } else {
        m_parts[0] = first;
        m_nCount = 1;
    }
    m_parts[static_cast<size_t>(m_nCount++)] = last;
}

CQrMultiCondition::~CQrMultiCondition() {
    for (int i = m_nCount - 1; i >= 0; --i) m_parts[static_cast<size_t>(i)].Release();
}

const CQrConditionPtr& CQrMultiCondition::GetPartPtr(int i) const {
    // An index out of range is moved to the nearest part, because a reference has to refer to
    // something; GetPart answers null instead.
    if (i < 0) i = 0;
    if (i >= m_nCount) i = m_nCount - 1;
    return m_parts[static_cast<size_t>(i)];
}

CQrConditionPtr& CQrMultiCondition::GetPartPtr(int i) {
    // Removing const is allowed here because this overload runs on a non-const object; the const
    // one does the clamping.
    return const_cast<CQrConditionPtr&>(static_cast<const CQrMultiCondition*>(this)->GetPartPtr(i));
}

CQrCondition* CQrMultiCondition::GetPart(int i) const {
    return i >= 0 && i < m_nCount ? m_parts[static_cast<size_t>(i)].get() : nullptr;
}

std::string CQrMultiCondition::WriteText(CQrPrintInfo& target) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (i > 0) {
            qrcond::AppendBreak(target, 1);
            qrcond::AppendBreak(target, 0);
            qrcond::AppendText(target, AndText());
        }
        m_parts[static_cast<size_t>(i)]->WriteText(target);
    }
    return {};
}

std::string CQrMultiCondition::GetText(CQrPrintInfo& target, const CIntervalTable* table,
                                       int firstEntry) const {
    int entry = firstEntry;
    for (int i = 0; i < m_nCount; ++i) {
        if (i > 0) {
            qrcond::AppendBreak(target, 1);
            qrcond::AppendBreak(target, 0);
            qrcond::AppendText(target, AndText());
        }
        const CQrCondition& part = *m_parts[static_cast<size_t>(i)];
        // Only numeric parts use up a table entry, in the numbering of SetRangeEntry. For value,
        // interval, interval and first entry 4, the intervals read entries 4 and 5.
        if (part.IsNumeric())
            part.GetText(target, table, entry++);
        else
            part.WriteText(target);
    }
    return {};
}

int CQrMultiCondition::GetFieldAndValue(int& valueCode) const {
    // No single field can be named, so -2 is returned and the number of parts goes out in place of
    // a value code.
    valueCode = m_nCount;
    return -2;
}

int CQrMultiCondition::Evaluate(const CQrRecordContext& record) const {
    for (int i = 0; i < m_nCount; ++i) {
        const int result = m_parts[static_cast<size_t>(i)]->Evaluate(record);
        // The first part that does not hold decides: if one part is missing its value and a later
        // one fails, the answer is missing, not failed.
        if (result != QrConditionHolds) return result;
    }
    return QrConditionHolds;
}

uint32_t CQrMultiCondition::AddHitRecord(uint32_t record) {
    for (int i = 0; i < m_nCount; ++i) m_parts[static_cast<size_t>(i)]->AddHitRecord(record);
    return record;
}

void CQrMultiCondition::AddToFieldIndex(CQrPrintInfo& target) const {
    for (int i = 0; i < m_nCount; ++i) m_parts[static_cast<size_t>(i)]->AddToFieldIndex(target);
}

void CQrMultiCondition::Save(CArchive& ar) const {
    // Keys are stored, not the conditions themselves: the count, then field number and code of
    // each part, so three parts take seven words. QrLoadCondition reads this layout, and the two
    // must change together.
    qrcond::WriteWord(ar, static_cast<uint16_t>(m_nCount));
    for (int i = 0; i < m_nCount; ++i) {
        uint16_t field, code;
        PartKey(*m_parts[static_cast<size_t>(i)], field, code);
        qrcond::WriteWord(ar, field);
        qrcond::WriteWord(ar, code);
    }
}

int CQrMultiCondition::Compare(const CQrCondition& other) const {
    // The other condition is asked and its answer turned round, since 1 and -1 name the wider
    // side.
    return -other.Includes(*this);
}

int CQrMultiCondition::CompareInclusion(const CQrCondition& other) const {
    // 1 says that this condition covers the other, -1 the reverse, 0 neither. A single condition
    // equal to one of the parts is the wider side, hence -1 below.
    if (!other.IsSingle()) return Includes(other);
    for (int i = 0; i < m_nCount; ++i) {
        const CQrCondition& part = *m_parts[static_cast<size_t>(i)];
        if (other.CompareTo(part) == 0 || other.CompareInclusion(part) != 0) return -1;
    }
    return 0;
}

int CQrMultiCondition::Includes(const CQrCondition& other) const {
    const Parts mine = PartsOf(*this);
    const Parts theirs = PartsOf(other);
    if (mine.size == theirs.size) {
        // Pairs are compared by position, and all that differ must point the same way: answers 1
        // and 1 give 1, but 1 and -1 give 0. If every pair is the same object the sign stays 0, so
        // a conjunction does not include itself.
        int sign = 0;
        for (size_t i = 0; i < mine.size; ++i) {
            if (mine[i] == theirs[i]) continue;
            const int answer = mine[i]->CompareInclusion(*theirs[i]);
            if (answer == 0 || (sign != 0 && answer != sign)) return 0;
            sign = answer;
        }
        return sign;
    }
    // The side with fewer parts is the only candidate for the wider one. An always-true condition
    // has no parts and so covers this one, which gives -1.
    if (mine.size < theirs.size) return ShorterIncludesLonger(mine, theirs) ? 1 : 0;
    return ShorterIncludesLonger(theirs, mine) ? -1 : 0;
}

int CQrMultiCondition::IsNumeric() const {
    // A count rather than a flag: it tells how many range table entries SetRangeEntry fills.
    int numeric = 0;
    for (int i = 0; i < m_nCount; ++i) numeric += m_parts[static_cast<size_t>(i)]->IsNumeric();
    return numeric;
}

void CQrMultiCondition::SetRangeEntry(CIntervalTable& table, int entry) const {
    // k counts numeric parts only, so their entries lie next to each other without gaps for the
    // categorical ones.
    int k = 0;
    for (int i = 0; i < m_nCount; ++i)
        if (m_parts[static_cast<size_t>(i)]->IsNumeric())
            m_parts[static_cast<size_t>(i)]->SetRangeEntry(table, entry + k++);
}

void CQrMultiCondition::SetBoundsEntry(CIntervalTable& table, int entry) const {
    // Same numbering as in SetRangeEntry, so that an entry belongs to the same part whichever of
    // the two filled it.
    int k = 0;
    for (int i = 0; i < m_nCount; ++i)
        if (m_parts[static_cast<size_t>(i)]->IsNumeric())
            m_parts[static_cast<size_t>(i)]->SetBoundsEntry(table, entry + k++);
}

int CQrMultiCondition::IsShown(CQrHiddenRulesLookup& list, int thenField) const {
    int shown = 0;
    for (int i = 0; i < m_nCount; ++i) {
        shown |= m_parts[static_cast<size_t>(i)]->IsShown(list, thenField);
        // A last result of 0 in the list overrules what earlier parts answered and ends the loop,
        // so it has to be asked after each part.
        if (list.GetLastResult() == 0) return 0;
    }
    return shown;
}

CQrSqlCondition* CQrMultiCondition::CreateSqlCondition(const void* a, int b) const {
    auto sql = std::make_unique<CQrSqlCondition>();
    sql->AddOpenParenthesis();
    bool added = false;
    for (int i = 0; i < m_nCount; ++i) {
        // The part's condition is a new object owned here; the unique_ptr frees it on every path,
        // also when an append throws.
        std::unique_ptr<CQrSqlCondition> part(m_parts[static_cast<size_t>(i)]->CreateSqlCondition(a, b));
        if (!part || part->GetSize() == 0) continue;
        // " And " is written only between parts that yield operands: if the middle one of three
        // gives none, the first and third are joined directly.
        if (added) sql->AddAnd();
        for (int k = 0; k < part->GetSize(); ++k)
            if (CSQLOperand* operand = part->Detach(k)) sql->Append(operand);
        added = true;
    }
    // An empty pair of parentheses would be no valid filter, so null is returned and the started
    // condition is freed.
    if (!added) return nullptr;
    sql->AddCloseParenthesis();
    return sql.release();
}

int CQrMultiCondition::CompareTo(const CQrCondition& other) const {
    const CQrMultiCondition* multi = other.AsConjunction();
    if (!multi) return other.IsSingle() || other.GetCount() == 0 ? 1 : CompareFields(other);
    // From here on the answer is equal (0) or different (1) and gives no order for sorting.
    // Equality goes by key and position, so different objects with the same field and code are
    // equal.
    if (multi->m_nCount != m_nCount) return 1;
    for (int i = 0; i < m_nCount; ++i)
        if (ComparePartKeys(*m_parts[static_cast<size_t>(i)], *multi->m_parts[static_cast<size_t>(i)]) != 0)
            return 1;
    return 0;
}

int CQrMultiCondition::UsesOnlyFields(const std::vector<uint16_t>& fieldNumbers) const {
    for (int i = 0; i < m_nCount; ++i)
        if (!m_parts[static_cast<size_t>(i)]->UsesOnlyFields(fieldNumbers)) return 0;
    return 1;
}

CQrField* CQrMultiCondition::GetField() const {
    // The first part speaks for the conjunction; the constructor has filled its slot.
    return m_parts[0]->GetField();
}

uint16_t CQrMultiCondition::GetValueCode() const {
    return m_parts[0]->GetValueCode();
}

void CQrMultiCondition::AppendFieldIndex(std::vector<uint16_t>& words) const {
    for (int i = 0; i < m_nCount; ++i) m_parts[static_cast<size_t>(i)]->AppendFieldIndex(words);
}

void CQrMultiCondition::AppendValueCode(std::vector<uint16_t>& words) const {
    for (int i = 0; i < m_nCount; ++i) m_parts[static_cast<size_t>(i)]->AppendValueCode(words);
}

int CQrMultiCondition::CanJoin(const CQrMultiCondition& other) const {
    if (other.m_nCount != m_nCount) return 0;
    // This one's parts from 2 on must be the same objects as the other's from 1 on. With four
    // parts, H, a, b, c joins with H, b, c, d, as b and c overlap. The parts at 0 are not
    // compared, and with two parts nothing overlaps, which gives 1.
    for (int i = 2; i < m_nCount; ++i)
        if (m_parts[static_cast<size_t>(i)].get() != other.m_parts[static_cast<size_t>(i - 1)].get())
            return 0;
    return 1;
}

int CQrMultiCondition::CompareJoinKeys(const CQrMultiCondition& other) const {
    // The roles are turned against CanJoin: here this one's parts from 1 on meet the other's from
    // 2 on, by key instead of by address.
    for (int i = 1; i + 1 < m_nCount && i + 1 < other.m_nCount; ++i) {
        const int order =
            ComparePartKeys(*m_parts[static_cast<size_t>(i)], *other.m_parts[static_cast<size_t>(i + 1)]);
        if (order != 0) return order;
    }
    return 0;
}

int CQrMultiCondition::CompareSubset(const CQrMultiCondition& partner, int j) const {
    if (m_nCount >= kMaxParts) return -1;
    const int k = partner.m_nCount;
    // The subset's parts 1..k-1 are the partner's parts without its part j-1.
    int s = 0;
    // With four partner parts and j = 2, this one's parts 1, 2, 3 meet the partner's parts 0, 2,
    // 3. At most one part is passed over, so s stays inside the partner.
    for (int i = 1; i < k && i < m_nCount; ++i, ++s) {
        if (s == j - 1) ++s;
        const int order =
            ComparePartKeys(*m_parts[static_cast<size_t>(i)], *partner.m_parts[static_cast<size_t>(s)]);
        // The codes are not the usual order: 0 says that this one sorts before the subset sought,
        // -1 that it sorts behind it, and 1 is a match.
        if (order < 0) return 0;
        if (order > 0) return -1;
    }
    return 1;
}

int CQrMultiCondition::CompareAfterFirst(const CQrMultiCondition& other) const {
    // Part 0 is left out. If the common parts are equal the shorter one comes first, so x, b
    // stands before x, b, c; unlike CompareTo this gives an order.
    for (int i = 1; i < m_nCount && i < other.m_nCount; ++i) {
        const int order =
            ComparePartKeys(*m_parts[static_cast<size_t>(i)], *other.m_parts[static_cast<size_t>(i)]);
        if (order != 0) return order;
    }
    return m_nCount == other.m_nCount ? 0 : (m_nCount < other.m_nCount ? -1 : 1);
}

CQrMultiCondition* CQrMultiCondition::Extend(const CQrConditionPtr& c) const {
    // The casts rely on the count naming the class: a conjunction of n parts must have been
    // created as the class for n. A further size needs a case here too, otherwise the answer is
    // null.
    switch (m_nCount) {
        case 2:
            return new CQrMulti3Condition(static_cast<const CQrMulti2Condition&>(*this), c);
        case 3:
            return new CQrMulti4Condition(static_cast<const CQrMulti3Condition&>(*this), c);
        case 4:
            return new CQrMulti5Condition(static_cast<const CQrMulti4Condition&>(*this), c);
        case 5:
            return new CQrMulti6Condition(static_cast<const CQrMulti5Condition&>(*this), c);
        default:
            return nullptr;
    }
}

CQrConditionPtr QrConjunctionFromParts(const std::vector<CQrConditionPtr>& parts) {
    // No parts, too many parts or a null among them give a null pointer, not an always-true
    // condition.
    if (parts.empty() || parts.size() > static_cast<size_t>(CQrMultiCondition::kMaxParts)) return {};
    for (const auto& part : parts)
        if (!part) return {};
    if (parts.size() == 1) return parts[0];
    CQrConditionPtr result(new CQrMulti2Condition(parts[0], parts[1]));
    for (size_t i = 2; i < parts.size(); ++i) {
        // Each turn creates a conjunction one part longer and replaces the previous one: four
        // parts pass through a pair and a triple.
        CQrMultiCondition* next = static_cast<const CQrMultiCondition&>(*result).Extend(parts[i]);
        if (!next) throw CMemoryException();
        result = CQrConditionPtr(next);
    }
    return result;
}

CQrConditionPtr QrLoadCondition(CArchive& ar, const CQrConditionContext& context) {
    const uint16_t n = qrcond::ReadWord(ar);
    if (n == 0) return CQrConditionPtr(new CQrYesCondition());
    // The count is checked before any part is read, so a damaged archive cannot drive the loop.
    if (n > CQrMultiCondition::kMaxParts) throw CArchiveException(CArchiveException::badIndex);
    std::vector<CQrConditionPtr> parts;
    bool complete = true;
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t fieldNumber = qrcond::ReadWord(ar);
        const uint16_t code = qrcond::ReadWord(ar);
        const CQrField* field =
            fieldNumber < context.GetFieldCount() ? context.GetFieldAt(fieldNumber) : nullptr;
        // One unknown field or code spoils the whole condition: leaving the part out would give a
        // wider condition than the one saved.
        if (!field || code >= qrcond::Conditions(*field).GetSize()) {
            complete = false;  // keep reading: the words of every part belong to this condition
            continue;
        }
        // The part is taken from the field's condition array rather than made anew, since CanJoin
        // and Includes compare parts by address.
        parts.push_back(qrcond::Conditions(*field).GetAt(code));
    }
    // Null tells the caller that a part could not be found, as distinct from the always-true
    // condition for a count of 0.
    return complete ? QrConjunctionFromParts(parts) : CQrConditionPtr();
}
