// Conjunctions of two to six single conditions: the If part of an if-then rule with more than one
// condition. The parts are counted pointers shared with the fields' condition arrays, in the order in
// which they were joined; Extend makes the conjunction with one more part, appended last.
//
// Threading: as every condition (model/condition.h): Evaluate and the other read-only operations may run
// on several workers at once.
#pragma once

#include <array>

#include "model/condition.h"

class CQrMultiCondition : public CQrCondition {
public:
    static constexpr int kMaxParts = 6;

    ~CQrMultiCondition() override;

    int GetCount() const override { return m_nCount; }
    std::string GetText(CQrPrintInfo& target, const CIntervalTable* table, int firstEntry) const override;
    std::string WriteText(CQrPrintInfo& target) const override;
    int GetValueText(std::string&) const override { return -1; }
    CQrCondition* GetPart(int i) const override;
    const CQrMultiCondition* AsConjunction() const override { return this; }
    int GetFieldAndValue(int& valueCode) const override;
    int Evaluate(const CQrRecordContext& record) const override;
    uint32_t AddHitRecord(uint32_t record) override;
    void AddToFieldIndex(CQrPrintInfo& target) const override;
    void Save(CArchive& ar) const override;
    int Compare(const CQrCondition& other) const override;
    int CompareInclusion(const CQrCondition& other) const override;
    int Includes(const CQrCondition& other) const override;
    int IsNumeric() const override;
    void SetRangeEntry(CIntervalTable& table, int entry) const override;
    void SetBoundsEntry(CIntervalTable& table, int entry) const override;
    int ListFields(CQrRecordWrongFieldArray&) const override { return 0; }
    int IsShown(CQrHiddenRulesLookup& list, int thenField) const override;
    CQrSqlCondition* CreateSqlCondition(const void* a, int b) const override;
    int CompareTo(const CQrCondition& other) const override;
    int UsesOnlyFields(const std::vector<uint16_t>& fieldNumbers) const override;
    CQrField* GetField() const override;
    uint16_t GetValueCode() const override;
    void AppendFieldIndex(std::vector<uint16_t>& words) const override;
    void AppendValueCode(std::vector<uint16_t>& words) const override;

    // The counted pointer of part i (an index past the last gives the last part).
    const CQrConditionPtr& GetPartPtr(int i) const;
    CQrConditionPtr& GetPartPtr(int i);
    // 1 when parts 2..N-1 of this conjunction are the same objects as parts 1..N-2 of the other.
    int CanJoin(const CQrMultiCondition& other) const;
    // The parts CanJoin matches, compared by their keys: this conjunction's parts 1..N-2 against the
    // other's parts 2..N-1: -1 when this sorts before, 1 after, 0 when the keys are equal (as they are
    // wherever CanJoin holds).
    int CompareJoinKeys(const CQrMultiCondition& other) const;
    // This conjunction c against the subset S(j) of the candidate (r, last part of `partner`) that leaves
    // out the partner's part j-1: 1 when c's parts 1..k-1 equal S(j)'s, 0 when c sorts before, -1 after.
    int CompareSubset(const CQrMultiCondition& partner, int j) const;
    // This conjunction's parts after the first against the other's, part by part in the order of
    // CompareSubset: -1 when this sorts before, 1 after, 0 when they are equal.
    int CompareAfterFirst(const CQrMultiCondition& other) const;
    // Part i, for 0 <= i < GetCount().
    const CQrCondition& PartAt(int i) const { return *m_parts[static_cast<size_t>(i)]; }
    const CQrConditionPtr& GetLastPart() const { return m_parts[static_cast<size_t>(m_nCount - 1)]; }
    // A new conjunction of N + 1 parts (this one's, then c); null for six parts.
    CQrMultiCondition* Extend(const CQrConditionPtr& c) const;

protected:
    CQrMultiCondition(const CQrMultiCondition* base, const CQrConditionPtr& first,
                      const CQrConditionPtr& last);

private:
    int m_nCount = 0;
    std::array<CQrConditionPtr, kMaxParts> m_parts;
};

class CQrMulti2Condition : public CQrMultiCondition {
public:
    CQrMulti2Condition(const CQrConditionPtr& a, const CQrConditionPtr& b)
        : CQrMultiCondition(nullptr, a, b) {}
};

class CQrMulti3Condition : public CQrMultiCondition {
public:
    CQrMulti3Condition(const CQrMulti2Condition& base, const CQrConditionPtr& c)
        : CQrMultiCondition(&base, CQrConditionPtr(), c) {}
};

class CQrMulti4Condition : public CQrMultiCondition {
public:
    CQrMulti4Condition(const CQrMulti3Condition& base, const CQrConditionPtr& c)
        : CQrMultiCondition(&base, CQrConditionPtr(), c) {}
};

class CQrMulti5Condition : public CQrMultiCondition {
public:
    CQrMulti5Condition(const CQrMulti4Condition& base, const CQrConditionPtr& c)
        : CQrMultiCondition(&base, CQrConditionPtr(), c) {}
};

class CQrMulti6Condition : public CQrMultiCondition {
public:
    CQrMulti6Condition(const CQrMulti5Condition& base, const CQrConditionPtr& c)
        : CQrMultiCondition(&base, CQrConditionPtr(), c) {}
};

// Rebuilds a condition from its document words' pairs: one pair gives the single condition of the field's
// array (shared), two to six pairs a conjunction of them. Null when a field or a position does not exist.
CQrConditionPtr QrConjunctionFromParts(const std::vector<CQrConditionPtr>& parts);

class CQrConditionContext;
// Reads a condition's document words (n, then n pairs of field number and value code) and rebuilds it from
// the fields of the context's field list: 0 parts give the always-true condition, one the field's own
// condition (shared), two to six a conjunction. Null when a field or a condition position does not exist;
// more than six parts throw the archive exception (badIndex).
CQrConditionPtr QrLoadCondition(CArchive& ar, const CQrConditionContext& context);
