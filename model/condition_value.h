// The single conditions on a field's value: a categorical value, a value part ("starts with") and a
// numeric interval. Their value code is their position in the field's condition array (for a value its
// dictionary code, for an interval its interval number).
//
// Threading: as every condition (model/condition.h): read-only operations may run on several workers.
#pragma once

#include "model/condition.h"

// The field has one given value (code 0 is the empty value).
class CQrQualityCondition : public CQrSingleCondition {
public:
    CQrQualityCondition(CQrField* field, int valueCode) : CQrSingleCondition(field, valueCode) {}

    std::string WriteText(CQrPrintInfo& target) const override;
    int GetValueText(std::string& text) const override;
    int Evaluate(const CQrRecordContext& record) const override;
    int IsNumeric() const override { return 0; }
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    uint32_t GetKnownCount(uint32_t recordTotal) const override;
    int GetValueCount() const override;
    uint32_t GetHitCount() const override;
    int64_t GetMinValueCount() const override;
    int GetRecordValue(const CQrRecordContext& record) const override;
    int IsPartCode(uint16_t code) const override { return code >= 16000 ? 1 : 0; }

    int GetKindCode() const override { return QrConditionKindValue; }
    int CompareWithPart(const CQrSingleCondition& part) const override;
    int CompareWithDatePart(const CQrSingleCondition& datePart) const override;
    void AddToSqlCondition(CQrSqlCondition& sql, const void* a, int b) const override;
};

// The value of a categorical field lies in one value part: part `index` of `level` (level L, the finest,
// holds the single classes; levels 1 .. L-1 group consecutive classes).
class CQrQualityPartCondition : public CQrSingleCondition {
public:
    CQrQualityPartCondition(CQrField* field, int valueCode, int level, int partIndex)
        : CQrSingleCondition(field, valueCode), m_nPartIndex(partIndex), m_nLevel(level) {}

    std::string WriteText(CQrPrintInfo& target) const override;
    int GetValueText(std::string& text) const override;
    int Evaluate(const CQrRecordContext& record) const override;
    int IsNumeric() const override { return 0; }
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    uint32_t GetKnownCount(uint32_t recordTotal) const override;
    int GetValueCount() const override;
    uint32_t GetHitCount() const override;
    int64_t GetMinValueCount() const override;
    int GetRecordValue(const CQrRecordContext& record) const override;

    int GetKindCode() const override { return QrConditionKindPart; }
    int CompareWithValue(const CQrSingleCondition& value) const override;
    int CompareWithPart(const CQrSingleCondition& part) const override;
    void AddToSqlCondition(CQrSqlCondition& sql, const void* a, int b) const override;

    int GetPartIndex() const { return m_nPartIndex; }
    int GetLevel() const { return m_nLevel; }
    // Whether the class lies in this part.
    bool HoldsClass(int cls) const;
    // First class of the part and the class past its last.
    int FirstClass() const;
    int EndClass() const;

private:
    int m_nPartIndex;
    int m_nLevel;
};

// A number lies in one interval of its field's interval table.
class CQrQuantityCondition : public CQrSingleCondition {
public:
    CQrQuantityCondition(CQrField* field, int interval) : CQrSingleCondition(field, interval) {}

    std::string WriteText(CQrPrintInfo&) const override { return {}; }
    std::string GetText(CQrPrintInfo& target, const CIntervalTable* table, int firstEntry) const override;
    int GetRangeText(std::string& text, const CIntervalTable& table, int entry,
                     bool withAverage) const override;
    int Evaluate(const CQrRecordContext& record) const override;
    int EvaluateNear(const CQrRecordContext& record) const override;
    uint32_t GetCountBelow() const override;
    int IsNumeric() const override { return 1; }
    void SetRangeEntry(CIntervalTable& table, int entry) const override;
    void SetBoundsEntry(CIntervalTable& table, int entry) const override;
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    uint32_t GetKnownCount(uint32_t recordTotal) const override;
    int GetValueCount() const override;
    uint32_t GetHitCount() const override;
    int64_t GetMinValueCount() const override;
    int GetRecordValue(const CQrRecordContext& record) const override;
    int UsesOnlyFields(const std::vector<uint16_t>& fieldNumbers) const override;

    int GetKindCode() const override { return QrConditionKindInterval; }
    void AddToSqlCondition(CQrSqlCondition& sql, const void* a, int b) const override;
};

// The range text of entry `entry` of a rule's range table: "low ... high" (one number when the bounds
// are equal within 1e-7), with " (average = mean)" when asked and the entry has a mean.
std::string QrPlainRangeText(const CQrField& field, const CIntervalTable& table, int entry, bool withAverage);
