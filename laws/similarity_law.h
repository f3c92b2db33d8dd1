// The similarity law: one spelling finding (a frequent value of a categorical field and the records that
// hold a rare text resembling it, see model/similar_values.h) dressed as a law, so that the spelling report
// prints it in the style of the rule report. It tests no record and takes no part in any ordering or
// pruning; its only job is its text.
//
// Ownership: the law does not own its field; the field belongs to the analysis context's field list and
// is found by its field number when the law is printed (FindField) or asked for (FindFieldInList).
//
// Threading: as every law; FindField changes the law, so a law is printed by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "laws/law.h"

class CQrFieldContext;
class CQrQualityField;

// String-table ids of the finding's text.
constexpr uint32_t IDS_QR_SIMILAR_THE_VALUE = 64300;  // "The value  "
constexpr uint32_t IDS_QR_SIMILAR_APPEARS = 64301;    // " appears  "
constexpr uint32_t IDS_QR_SIMILAR_TIMES = 64302;      // " times   "
constexpr uint32_t IDS_QR_SIMILAR_THERE_ARE = 64303;  // "There are  "
constexpr uint32_t IDS_QR_SIMILAR_CASES = 64304;      // " case(s) containing similar value(s):"

class CQrSimilarityLaw : public CQrLaw {
    QR_DECLARE_DYNAMIC(CQrSimilarityLaw)
public:
    // A finding on the categorical field of that number about the frequent value of that code, held
    // wrongly by the records with those serial numbers. The heading flag is set.
    CQrSimilarityLaw(int fieldNumber, int valueCode, std::vector<uint32_t> records = {});
    ~CQrSimilarityLaw() override;

    // ---- what every law answers ----
    // The base code 47.
    uint16_t GetType() const override { return QrLawBase; }
    // The number of records that hold a similar value.
    uint32_t GetExceptionCount() const override { return static_cast<uint32_t>(records.size()); }
    int TestRecord(const CQrRecordContext&) override { return 0; }
    int EndPass(int) override { return 0; }
    // Writes the finding and returns "SimilarityLaw": with the heading flag the report heading first, then
    // the frequent value with its record count and field, the number of records holding a similar value
    // and their serial numbers. Nothing but the kind name when the law's field is not in the target's
    // field list.
    std::string PrintRule(CQrPrintInfo& target) override;
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}

    // One entry: the field number, the text of the frequent value and whether that text is not empty;
    // returns 1.
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    uint32_t GetTotalExceptionCount() const override { return GetExceptionCount(); }
    // Record serial number i; -1 for i outside the list.
    int64_t GetExceptionRecord(int i) const override;
    // Marks the law's field; returns 1.
    int MarkFields(std::vector<uint8_t>& marks) const override;
    uint16_t GetThenValueCode() const override { return valueCode; }

    // ---- the law's field ----
    // Sets the law's field to the entry of its field number in the target's analysis field list (null when
    // there is none, or it is not categorical) and answers it.
    CQrQualityField* FindField(CQrPrintInfo& target);
    // The same in the given analysis context's field list.
    CQrQualityField* FindFieldInList(const CQrFieldContext& context);
    CQrQualityField* GetField() const { return m_pField; }
    void SetField(CQrQualityField* field) { m_pField = field; }

    // The categorical field of the finding.
    int16_t fieldNumber;
    // The frequent value that the rare texts resemble.
    uint16_t valueCode;
    // The serial numbers of the records that hold a similar value.
    std::vector<uint32_t> records;
    // 1 when the text starts and ends with the report heading lines.
    int32_t heading = 1;

private:
    CQrQualityField* m_pField = nullptr;
};

// The serial numbers of a finding as its text lists them: in decimal, joined by ", ", ended by ".".
std::string QrSimilarRecordList(const std::vector<uint32_t>& records);
