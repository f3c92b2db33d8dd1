// The categorical field of text and yes/no columns (and of number columns turned categorical): each value
// text becomes a 16-bit code through a dictionary of at most 16000 values; values that stay below the
// minimum number of cases are coded by their value part (16000 + row).
//
// The first reading pass only counts (two hash tables and a letter-position table, plus the prefixes of
// the value parts); the second pass interns the values that passed all three tests and sends the others to
// their parts; the rebuild then moves the values that still stayed below the minimum into their parts and
// renumbers the dictionary.
//
// Threading: as every field (filled on one thread, read concurrently afterwards).
#pragma once

#include <memory>

#include "model/field.h"
#include "model/similar_values.h"
#include "model/value_dictionary.h"
#include "model/value_parts.h"

class CQrQualityHashedField : public CQrQualityField {
    QR_DECLARE_SERIAL(CQrQualityHashedField)
public:
    CQrQualityHashedField();
    CQrQualityHashedField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse,
                          int thenUse);
    ~CQrQualityHashedField() override;

    void ResetValues() override;
    bool CreateValueHashing() override;
    bool AddValueText(std::string_view text) override;
    bool EndValues(CQrFieldContext& context) override;
    bool ReleaseWorkData(CQrFieldContext& context) override;
    int GetCodeGroupStart(int i) const override;
    int GetCodeGroupEnd(int i) const override;
    bool SerializeValues(CArchive& ar, CQrFieldContext& context) override;
    void RemapValueCode(uint16_t& code) const override;
    void ResizeHashTables(uint32_t records, uint32_t minCases) override;
    bool RebuildValueHashing(CQrFieldContext& context) override;
    uint64_t GetHashMemorySize(uint32_t records, uint32_t minCases) const override;
    uint32_t GetFirstPartWithCount(uint32_t t, int& level, int& index) const override;

    // Defined with the conditions.
    void BuildConditions(CQrFieldContext& context) override;
    int CollectRecordConditions(COrvFixedArray<int, 6>& list, const CQrRecordContext& record) const override;
    void BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                              const CQrFieldContext& context) override;

    std::string GetValueTextLeft(int code, int n) const override;
    std::string GetValueText(int code) const override;
    int GetValueLength(int code) const override;
    int InternValue(std::string_view text) override;
    std::string GetValueLabel(int code, int width) const override;
    bool HasValueParts() const override;
    bool AddValueWithCount(const std::string& text, uint32_t count) override;
    int FindSimilarValues(uint32_t t, uint32_t records) override;
    int IsSimilarValue(const std::string& text, uint32_t t, int record) override;
    const std::vector<CQlFieldSimilValue>* GetSimilarValues() const override {
        return &m_similar.GetGroups();
    }
    // The similar-value search with its letter-class bitmap.
    const CQrSimilarValues& GetSimilarSearch() const { return m_similar; }

    // The value parts (none before the first reading or a load).
    const CQrQualParts* GetParts() const { return m_pParts.get(); }
    CQrQualParts* GetParts() { return m_pParts.get(); }
    // The number of value conditions: the first position of the part conditions.
    int GetValueConditionCount() const { return m_nValueConditions; }
    void SetValueConditionCount(int n) { m_nValueConditions = n; }
    // The first-pass structures (between CreateValueHashing and ReleaseWorkData), else none.
    const CQrQualHashing* GetHashing() const { return m_pHashing.get(); }

    // The text of code 0 (the placeholder of the empty value).
    static const std::string& PlaceholderText();

private:
    // True between CreateValueHashing and the rebuild: the hash tables exist.
    bool IsCounting() const { return m_pHashing && m_pHashing->m_pFirst && m_pHashing->m_pSecond; }
    // The code of a text (trimmed): as InternValue after its recent-text check.
    int InternText(std::string_view text);

    CQrValueNamePool m_pool;
    std::unique_ptr<CQrQualHashing> m_pHashing;
    std::unique_ptr<CQrQualParts> m_pParts;
    int32_t m_nValueConditions = 0;
    CQrSimilarValues m_similar;
};
