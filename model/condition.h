// Conditions: tests on the values of one record, the building blocks of every if-then rule.
//
// A single condition tests one field (a value, a value part, a numeric interval, a date part); a
// conjunction (model/conjunction.h) joins two to six single conditions; the always-true condition is the
// If part of unconditional rules. Conditions are shared through counted pointers: a field's own condition
// array, the conjunctions built from them and the rules all hold the same objects, and the last holder
// deletes the condition.
//
// Threading: conditions take no locks. They are built on one thread before the rule search; Evaluate,
// EvaluateNear and the counting operations only read, so several workers may call them at once. The
// count words of the counted pointers are atomic, so pointers may be copied and released on several
// threads. AddHitRecord and IsShown write without a lock: callers serialize them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/condition_record.h"

class CArchive;
class CIntervalTable;
class CQrField;
class CQrPrintInfo;
class CQrSqlCondition;

// Result of CQrCondition::Evaluate.
enum QrConditionResult : int {
    QrConditionHolds = 0,
    QrConditionFails = 1,
    QrConditionMissing = 2,  // the field's value is missing: neither confirmed nor refuted
};

// Kind of a single condition (CQrSingleCondition::GetKindCode).
enum QrConditionKindCode : int {
    QrConditionKindValue = 1,  // a value, also a date part
    QrConditionKindPart = 2,   // a value part ("starts with")
    QrConditionKindInterval = 3,
};

// One entry of a rule's field list (CQrCondition::ListFields): the field, the text of its value, and
// whether that text is worth showing.
struct CQrRecordWrongField {
    int fieldNumber = -1;
    std::string valueText;
    int hasText = 0;
};
using CQrRecordWrongFieldArray = std::vector<CQrRecordWrongField>;

// What CQrCondition::IsShown reads of the hidden-rules list: the shown flag of an (If field, Then field)
// pair, the field filter, and the list's last-result word that IsShown writes.
class CQrHiddenRulesLookup {
public:
    virtual ~CQrHiddenRulesLookup() = default;
    // The shown flag of the If field under the Then field; false when the pair is not listed.
    virtual bool FindShownFlag(uint16_t thenField, uint16_t ifField, int& flag) const = 0;
    virtual bool IsFieldFilterOn() const = 0;
    virtual int GetFilterField() const = 0;
    virtual void SetLastResult(int result) = 0;
    virtual int GetLastResult() const = 0;
};

// --------------------------------------------------------------------------------------------------------
// Counted pointer: a condition pointer and a shared count word. Holders made by copying share the count;
// the condition is deleted when the last holder releases it. A null pointer holds no count word.

template <class T>
class CQrCountedPtr {
public:
    CQrCountedPtr() = default;
    // Takes the object over; when the count word cannot be allocated the object is deleted and the
    // allocation failure passes on.
    explicit CQrCountedPtr(T* object) : m_pObject(object) {
        if (!object) return;
        try {
            m_pCount = new std::atomic<int32_t>(1);
        } catch (...) {
            delete object;
            m_pObject = nullptr;
            throw;
        }
    }
    CQrCountedPtr(const CQrCountedPtr& other) noexcept
        : m_pObject(other.m_pObject), m_pCount(other.m_pCount) {
        AddRef();
    }
    // Shares a pointer to a derived class (a single condition's pointer as a condition pointer).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CQrCountedPtr(const CQrCountedPtr<U>& other) noexcept  // NOLINT: sharing conversion
        : m_pObject(other.m_pObject), m_pCount(other.m_pCount) {
        AddRef();
    }
    CQrCountedPtr(CQrCountedPtr&& other) noexcept
        : m_pObject(std::exchange(other.m_pObject, nullptr)),
          m_pCount(std::exchange(other.m_pCount, nullptr)) {}
    ~CQrCountedPtr() { Release(); }

    CQrCountedPtr& operator=(const CQrCountedPtr& other) noexcept {
        if (this != &other) {
            CQrCountedPtr copy(other);
            Swap(copy);
        }
        return *this;
    }
    CQrCountedPtr& operator=(CQrCountedPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_pObject = std::exchange(other.m_pObject, nullptr);
            m_pCount = std::exchange(other.m_pCount, nullptr);
        }
        return *this;
    }

    // Drops this holder's share; deletes the object when it was the last one. Clears both members.
    void Release() noexcept {
        if (m_pCount && m_pCount->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete m_pCount;
            delete m_pObject;
        }
        m_pObject = nullptr;
        m_pCount = nullptr;
    }

    T* get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    // Number of holders, 0 for a null pointer (for tests and diagnostics).
    int32_t UseCount() const { return m_pCount ? m_pCount->load(std::memory_order_acquire) : 0; }
    void Swap(CQrCountedPtr& other) noexcept {
        std::swap(m_pObject, other.m_pObject);
        std::swap(m_pCount, other.m_pCount);
    }

private:
    template <class U>
    friend class CQrCountedPtr;
    void AddRef() noexcept {
        if (m_pCount) m_pCount->fetch_add(1, std::memory_order_relaxed);
    }

    T* m_pObject = nullptr;
    std::atomic<int32_t>* m_pCount = nullptr;
};

class CQrCondition;
class CQrMultiCondition;
class CQrSingleCondition;

class CQrConditionPtr : public CQrCountedPtr<CQrCondition> {
public:
    using CQrCountedPtr<CQrCondition>::CQrCountedPtr;
    CQrConditionPtr() = default;
    CQrConditionPtr(const CQrCountedPtr<CQrCondition>& other) : CQrCountedPtr<CQrCondition>(other) {}
};

class CQrSingleConditionPtr : public CQrCountedPtr<CQrSingleCondition> {
public:
    using CQrCountedPtr<CQrSingleCondition>::CQrCountedPtr;
    CQrSingleConditionPtr() = default;
};

// A field's own conditions, indexed by value code (the position of a condition is its value code).
// Grows in steps of 32 elements.
class CQrSingleConditionArray {
public:
    CQrSingleConditionArray() { m_items.reserve(0); }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Appends and answers the new element's position.
    int Add(CQrSingleConditionPtr item) {
        if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.size() + m_nGrowBy);
        m_items.push_back(std::move(item));
        return GetSize() - 1;
    }
    const CQrSingleConditionPtr& GetAt(int i) const { return m_items.at(static_cast<size_t>(i)); }
    CQrSingleConditionPtr& ElementAt(int i) { return m_items.at(static_cast<size_t>(i)); }
    const CQrSingleConditionPtr& operator[](int i) const { return GetAt(i); }
    CQrSingleCondition* GetCondition(int i) const {
        return i >= 0 && i < GetSize() ? m_items[static_cast<size_t>(i)].get() : nullptr;
    }
    void RemoveAll() { m_items.clear(); }
    void SetGrowBy(int n) { m_nGrowBy = n > 0 ? static_cast<size_t>(n) : 32; }

private:
    std::vector<CQrSingleConditionPtr> m_items;
    size_t m_nGrowBy = 32;
};

// Lists of conditions used by the rule search (never written to a document).
using CQrConditionPtrArray = std::vector<CQrConditionPtr>;
using CQrSingleConditionPtrArray = std::vector<CQrSingleConditionPtr>;

// --------------------------------------------------------------------------------------------------------

class CQrCondition {
public:
    CQrCondition() = default;
    CQrCondition(const CQrCondition&) = delete;
    CQrCondition& operator=(const CQrCondition&) = delete;
    virtual ~CQrCondition();

    // Number of single conditions: 1 single, 2..6 conjunction, 0 always-true.
    virtual int GetCount() const = 0;
    // Text inside a rule, with the rule's range table for numeric parts (entries from firstEntry on).
    virtual std::string GetText(CQrPrintInfo& target, const CIntervalTable* table, int firstEntry) const;
    // Report text of the condition with its own value; returns an empty text.
    virtual std::string WriteText(CQrPrintInfo& target) const = 0;
    // Plain range text of a numeric condition; returns the field number, -1 for other conditions.
    virtual int GetRangeText(std::string& text, const CIntervalTable& table, int entry,
                             bool withAverage) const;
    // Text of the condition's value; returns the field number, -1 when it has none.
    virtual int GetValueText(std::string& text) const = 0;
    virtual CQrCondition* GetPart(int i) const;
    // Single: stores the value code, returns the field number. Conjunction: stores N, returns -2.
    virtual int GetFieldAndValue(int& valueCode) const = 0;
    virtual uint32_t GetCountBelow() const;
    virtual int Evaluate(const CQrRecordContext& record) const = 0;
    // 0 when the record's number lies near the condition's interval, else 1.
    virtual int EvaluateNear(const CQrRecordContext& record) const;
    virtual int IsSingle() const;
    // The condition as a conjunction (model/conjunction.h), null for any other kind: what a dynamic_cast
    // answers, without its cost in the comparisons of the redundancy checks.
    virtual const CQrMultiCondition* AsConjunction() const { return nullptr; }
    // Appends the record number to the hit-record list; returns it.
    virtual uint32_t AddHitRecord(uint32_t record);
    virtual void AddToFieldIndex(CQrPrintInfo& target) const = 0;
    // Document words: n, then n pairs (field number, value code), all 16 bits.
    virtual void Save(CArchive& ar) const = 0;
    virtual int Compare(const CQrCondition& other) const = 0;
    // 1: every record that satisfies other satisfies this; -1 the reverse; 0 neither or undecidable.
    virtual int CompareInclusion(const CQrCondition& other) const = 0;
    virtual int Includes(const CQrCondition& other) const = 0;
    virtual int IsNumeric() const = 0;
    virtual void SetRangeEntry(CIntervalTable& table, int entry) const;
    virtual void SetBoundsEntry(CIntervalTable& table, int entry) const;
    virtual int ListFields(CQrRecordWrongFieldArray& list) const;
    virtual int IsShown(CQrHiddenRulesLookup& list, int thenField) const;
    // A new SQL condition (owned by the caller) or null; the two settings are handed on unread.
    virtual CQrSqlCondition* CreateSqlCondition(const void* a, int b) const;
    // 0 when equal; otherwise an order by field number then value code.
    virtual int CompareTo(const CQrCondition& other) const;
    virtual uint32_t GetKnownCount(uint32_t recordTotal) const;
    virtual int GetValueCount() const;
    virtual uint32_t GetHitCount() const;
    virtual int64_t GetMinValueCount() const;
    virtual int GetRecordValue(const CQrRecordContext& record) const;
    virtual int IsPartCode(uint16_t code) const;
    virtual int UsesOnlyFields(const std::vector<uint16_t>& fieldNumbers) const;
    virtual CQrField* GetField() const = 0;
    virtual uint16_t GetValueCode() const = 0;
    virtual void AppendFieldIndex(std::vector<uint16_t>& words) const = 0;
    virtual void AppendValueCode(std::vector<uint16_t>& words) const = 0;

    // Order by field number: the difference when both have a field; a condition without a field sorts
    // after those with one.
    int CompareFields(const CQrCondition& other) const;

    // The record numbers added with AddHitRecord, or null before the first one.
    const std::vector<uint32_t>* GetHitRecords() const { return m_pHitRecords; }
    // Frees the hit-record list (the rule search gives the rules their numbers again).
    void ClearHitRecords() {
        delete m_pHitRecords;
        m_pHitRecords = nullptr;
    }

private:
    std::vector<uint32_t>* m_pHitRecords = nullptr;
};

// A condition on one field. The field owns its conditions (through its condition array), not the reverse.
class CQrSingleCondition : public CQrCondition {
public:
    CQrSingleCondition(CQrField* field, int valueCode) : m_pField(field), m_nValueCode(valueCode) {}

    int GetCount() const override { return 1; }
    int GetValueText(std::string& text) const override;
    int GetFieldAndValue(int& valueCode) const override;
    int IsSingle() const override { return 1; }
    void AddToFieldIndex(CQrPrintInfo& target) const override;
    void Save(CArchive& ar) const override;
    int Compare(const CQrCondition& other) const override;
    int CompareInclusion(const CQrCondition& other) const override;
    int Includes(const CQrCondition& other) const override;
    int IsShown(CQrHiddenRulesLookup& list, int thenField) const override;
    CQrSqlCondition* CreateSqlCondition(const void* a, int b) const override;
    int CompareTo(const CQrCondition& other) const override;
    CQrField* GetField() const override { return m_pField; }
    uint16_t GetValueCode() const override { return static_cast<uint16_t>(m_nValueCode); }
    void AppendFieldIndex(std::vector<uint16_t>& words) const override;
    void AppendValueCode(std::vector<uint16_t>& words) const override;

    virtual int GetKindCode() const = 0;
    // This condition compared with a condition of the named kind: 1 when this includes it, -1 when it
    // includes this, 0 otherwise.
    virtual int CompareWithValue(const CQrSingleCondition& value) const;
    virtual int CompareWithPart(const CQrSingleCondition& part) const;
    virtual int CompareWithInterval(const CQrSingleCondition& interval) const;
    virtual int CompareWithDatePart(const CQrSingleCondition& datePart) const;
    // Appends the condition's one operand.
    virtual void AddToSqlCondition(CQrSqlCondition& sql, const void* a, int b) const = 0;

    int GetValueCodeInt() const { return m_nValueCode; }
    // The field number (16-bit column number), -1 without a field.
    int GetFieldNumber() const;

protected:
    CQrField* m_pField;
    int m_nValueCode;
};

// The condition that holds for every record: the If part of unconditional rules.
class CQrYesCondition : public CQrCondition {
public:
    int GetCount() const override { return 0; }
    std::string GetText(CQrPrintInfo&, const CIntervalTable*, int) const override { return {}; }
    std::string WriteText(CQrPrintInfo&) const override { return {}; }
    int GetValueText(std::string&) const override { return -1; }
    int GetFieldAndValue(int&) const override { return -1; }
    int Evaluate(const CQrRecordContext&) const override { return QrConditionHolds; }
    void AddToFieldIndex(CQrPrintInfo&) const override {}
    void Save(CArchive& ar) const override;
    int Compare(const CQrCondition&) const override { return 1; }
    int CompareInclusion(const CQrCondition&) const override { return 1; }
    int Includes(const CQrCondition&) const override { return 1; }
    int IsNumeric() const override { return 0; }
    int IsShown(CQrHiddenRulesLookup&, int) const override { return 1; }
    CQrSqlCondition* CreateSqlCondition(const void*, int) const override { return nullptr; }
    int CompareTo(const CQrCondition&) const override { return -1; }
    CQrField* GetField() const override { return nullptr; }
    uint16_t GetValueCode() const override { return 0; }
    void AppendFieldIndex(std::vector<uint16_t>&) const override {}
    void AppendValueCode(std::vector<uint16_t>&) const override {}
};

// Writes one 16-bit word of a condition's document words.
void QrWriteConditionWord(CArchive& ar, uint16_t word);
