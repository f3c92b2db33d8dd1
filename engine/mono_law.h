// CQrQualityMonoLaw: an unconditional rule about one field: "<field> is <value>", or "<field> is <value>
// or <value> ...", holding with a probability in a number of records. Its If part is the container's
// always-true condition, so every value-range entry belongs to the Then condition. The fields make these
// rules when the if-then container is built (CQrField::BuildSingleFieldLaws); the report lists them under
// "UNCONDITIONAL RULES" before the if-then rules.
//
// Threading: as the if-then rule (engine/quality_law.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/quality_law.h"

class CQrSingleConditionArray;

class CQrQualityMonoLaw : public CQrQualityLaw {
    QR_DECLARE_DYNAMIC(CQrQualityMonoLaw)
public:
    static constexpr uint16_t kType = QrLawQualityMono;
    // The word that marks a single-field rule's statistics in the document, in the place of a type code.
    static constexpr uint16_t kDocumentWord = 48;

    // A rule with one value: the if-then rule's construction without the if-and-only-if flag.
    CQrQualityMonoLaw(CQrConditionPtr ifCondition, CQrConditionPtr thenCondition, double probability,
                      uint32_t cases);
    // "The field is one of these values": the Then condition is the field's condition of the first code,
    // the other codes are the further values, in their order.
    static std::unique_ptr<CQrQualityMonoLaw> CreateFromValues(CQrConditionPtr ifCondition,
                                                               const CQrSingleConditionArray& conditions,
                                                               double probability, uint32_t cases,
                                                               const std::vector<uint16_t>& codes);

    uint16_t GetType() const override { return kType; }
    // As the if-then rule, and the number also goes to the field's condition of each further value.
    void SetRuleNumber(int number) override;
    std::string PrintRule(CQrPrintInfo& target) override;
    int CompareTo(const CQrGeneralLaw& other) const override;
    void AddFieldsTo(CQrPrintInfo& target) override;
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    int MatchesFieldFilter(CQrHiddenRulesLookup& table) override;
    int MarkFields(std::vector<uint8_t>& marks) const override;
    // None: the always-true If part has no SQL.
    std::unique_ptr<CQrSqlCondition> CreateIfSqlCondition() const override;
    int CompareGenerality(const CQrQualityLaw& other) const override;
    void WriteAlternativeValues(CQrPrintInfo& target) const override;
    // The sort, the flag and the means; the error probability is 0.
    void FinishStatistics(const CQrConditionContext& context) override;
    // Word 48, then the statistics (error probability, value ranges, deviation list).
    void SerializeRule(CArchive& ar) override;
    int GetAlternativeCount() const override { return static_cast<int>(m_values.size()); }
    int GetAlternativeValue(int i) const override {
        return static_cast<int>(m_values[static_cast<size_t>(i)]);
    }
    int CheckRecordDeviation(const CQrRecordContext& record) override;
    // The value-range update of a record that follows the rule (the Then holds, its value is missing or it
    // is a further value); returns 1.
    int TestRecord(const CQrRecordContext& record) override;

    const std::vector<uint32_t>& GetFurtherValues() const { return m_values; }

private:
    // Whether the record's value of the Then field is one of the further values.
    bool HasFurtherValue(const CQrRecordContext& record) const;

    std::vector<uint32_t> m_values;
};
