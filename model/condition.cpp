/*
 * Supplies the answers a condition gives when its kind defines nothing of its own, and the
 * behaviour that conditions on one field share. The base answers are neutral values (empty text,
 * null, 0 or -1), so a derived kind overrides just the questions it can answer. Single conditions
 * are identified by field number and value code: saving, ordering and the word lists use that
 * pair. Inclusion is settled between two objects, by passing the question to the other condition
 * and flipping the sign of its answer.
 */
#include "model/condition.h"

#include <algorithm>

#include "model/condition_field_access.h"
#include "model/condition_sql.h"

// ---- CQrCondition: the behaviour every condition shares unless it says otherwise

CQrCondition::~CQrCondition() {
    delete m_pHitRecords;
}

std::string CQrCondition::GetText(CQrPrintInfo&, const CIntervalTable*, int) const {
    return {};
}

int CQrCondition::GetRangeText(std::string&, const CIntervalTable&, int, bool) const {
    return -1;
}

CQrCondition* CQrCondition::GetPart(int) const {
    return nullptr;
}

uint32_t CQrCondition::GetCountBelow() const {
    return 0;
}

// 1 means "not near", so a kind without an interval is never reported as a near hit through this
// default.
int CQrCondition::EvaluateNear(const CQrRecordContext&) const {
    return 1;
}

int CQrCondition::IsSingle() const {
    return 0;
}

// The list is created on the first hit, so a condition that was never hit holds a null pointer.
// Numbers are kept in call order, and duplicates are not filtered out.
uint32_t CQrCondition::AddHitRecord(uint32_t record) {
    if (!m_pHitRecords) m_pHitRecords = new std::vector<uint32_t>();
    auto& list = *m_pHitRecords;
    // Growth is by a quarter, but at least 4 elements: a full list of 8 asks for room for 12, one
    // of 40 for 50.
    if (list.size() == list.capacity()) list.reserve(list.size() + std::max<size_t>(list.size() / 4, 4));
    list.push_back(record);
    return record;
}

void CQrCondition::SetRangeEntry(CIntervalTable&, int) const {}

void CQrCondition::SetBoundsEntry(CIntervalTable&, int) const {}

int CQrCondition::ListFields(CQrRecordWrongFieldArray&) const {
    return 0;
}

int CQrCondition::IsShown(CQrHiddenRulesLookup&, int) const {
    return 1;
}

CQrSqlCondition* CQrCondition::CreateSqlCondition(const void*, int) const {
    return nullptr;
}

int CQrCondition::CompareTo(const CQrCondition& other) const {
    return CompareFields(other);
}

uint32_t CQrCondition::GetKnownCount(uint32_t) const {
    return 0;
}

int CQrCondition::GetValueCount() const {
    return 0;
}

uint32_t CQrCondition::GetHitCount() const {
    return 0;
}

int64_t CQrCondition::GetMinValueCount() const {
    return 0;
}

int CQrCondition::GetRecordValue(const CQrRecordContext&) const {
    return -1;
}

int CQrCondition::IsPartCode(uint16_t) const {
    return 0;
}

int CQrCondition::UsesOnlyFields(const std::vector<uint16_t>&) const {
    return 0;
}

// Two conditions without a field compare equal here. The sign gives the order, the size is merely
// the distance: fields 3 and 7 give -4.
int CQrCondition::CompareFields(const CQrCondition& other) const {
    const CQrField* mine = GetField();
    const CQrField* theirs = other.GetField();
    if (mine && theirs) return qrcond::FieldNumber(mine) - qrcond::FieldNumber(theirs);
    if (mine) return -1;
    if (theirs) return 1;
    return 0;
}

// ---- CQrSingleCondition

int CQrSingleCondition::GetFieldNumber() const {
    return qrcond::FieldNumber(m_pField);
}

int CQrSingleCondition::GetValueText(std::string&) const {
    return -1;
}

int CQrSingleCondition::GetFieldAndValue(int& valueCode) const {
    valueCode = m_nValueCode;
    return GetFieldNumber();
}

void CQrSingleCondition::AddToFieldIndex(CQrPrintInfo& target) const {
    qrcond::AddRuleToIndex(target, m_pField);
}

// The leading 1 is the number of pairs that follow. The casts keep the low 16 bits, so a field
// number of -1 is written as 65535.
void CQrSingleCondition::Save(CArchive& ar) const {
    qrcond::WriteWord(ar, 1);
    qrcond::WriteWord(ar, static_cast<uint16_t>(GetFieldNumber()));
    qrcond::WriteWord(ar, static_cast<uint16_t>(m_nValueCode));
}

int CQrSingleCondition::CompareInclusion(const CQrCondition& other) const {
    // Double dispatch: the other condition answers from its own point of view for this kind.
    if (!other.IsSingle()) return -other.CompareInclusion(*this);
    // The cast relies on IsSingle answering nonzero for classes derived from CQrSingleCondition
    // alone.
    const auto& single = static_cast<const CQrSingleCondition&>(other);
    int answer = 0;
    switch (GetKindCode()) {
        case QrConditionKindValue:
            answer = single.CompareWithValue(*this);
            break;
        case QrConditionKindPart:
            answer = single.CompareWithPart(*this);
            break;
        case QrConditionKindInterval:
            answer = single.CompareWithInterval(*this);
            break;
        default:
            answer = single.CompareWithDatePart(*this);
            break;
    }
    return -answer;
}

// For two single conditions the sign is flipped twice, so the result is this object's own
// CompareWith answer for the other's kind: 1 when this includes the other.
int CQrSingleCondition::Compare(const CQrCondition& other) const {
    return -other.CompareInclusion(*this);
}

int CQrSingleCondition::Includes(const CQrCondition& other) const {
    return -other.CompareInclusion(*this);
}

int CQrSingleCondition::IsShown(CQrHiddenRulesLookup& list, int thenField) const {
    int result = 1;
    int flag = 0;
    const int field = GetFieldNumber();
    if (list.FindShownFlag(static_cast<uint16_t>(thenField), static_cast<uint16_t>(field), flag))
        result = flag;
    // Stored before the field filter is applied: with flag 1, If field 3, Then field 5 and filter
    // field 7, the call returns 0 while the list keeps 1. A pair that is not listed counts as
    // shown.
    list.SetLastResult(result);
    if (result != 0 && list.IsFieldFilterOn()) {
        const int filter = list.GetFilterField();
        return filter == field || filter == thenField ? result : 0;
    }
    return result;
}

CQrSqlCondition* CQrSingleCondition::CreateSqlCondition(const void* a, int b) const {
    // The unique_ptr frees the half-built condition if adding the operand throws; release then
    // hands ownership to the caller.
    auto sql = std::make_unique<CQrSqlCondition>();
    sql->AddOpenParenthesis();
    AddToSqlCondition(*sql, a, b);
    sql->AddCloseParenthesis();
    return sql.release();
}

int CQrSingleCondition::CompareTo(const CQrCondition& other) const {
    if (!other.IsSingle()) return other.CompareTo(*this);
    const auto& single = static_cast<const CQrSingleCondition&>(other);
    const int myField = GetFieldNumber();
    const int otherField = single.GetFieldNumber();
    if (myField != otherField) return myField - otherField;
    // Reached for equal fields only, so field 3 with value 9 sorts before field 4 with value 1.
    // The kind is not compared.
    return m_nValueCode - single.m_nValueCode;
}

void CQrSingleCondition::AppendFieldIndex(std::vector<uint16_t>& words) const {
    words.push_back(static_cast<uint16_t>(GetFieldNumber()));
}

void CQrSingleCondition::AppendValueCode(std::vector<uint16_t>& words) const {
    words.push_back(static_cast<uint16_t>(m_nValueCode));
}

// The four defaults answer 0, neither includes the other, so a kind overrides just the comparisons
// it can decide.
int CQrSingleCondition::CompareWithValue(const CQrSingleCondition&) const {
    return 0;
}
int CQrSingleCondition::CompareWithPart(const CQrSingleCondition&) const {
    return 0;
}
int CQrSingleCondition::CompareWithInterval(const CQrSingleCondition&) const {
    return 0;
}
int CQrSingleCondition::CompareWithDatePart(const CQrSingleCondition&) const {
    return 0;
}

// ---- CQrYesCondition

void CQrYesCondition::Save(CArchive& ar) const {
    // A pair count of 0, with no pairs after it.
    qrcond::WriteWord(ar, 0);
}
