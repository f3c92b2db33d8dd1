// The field of a date column analysed as categories: either each distinct date is a value (not split,
// kind 1, "Quality"), or every date is also broken into day of month, month, day of week and year (split,
// kind 3, "Date type"), on which the date-part conditions work. Values are kept as packed date keys.
//
// Every valid date is held, before 1970 and after 2038 included; impossible dates (31 February) are empty.
//
// Threading: as every field (filled on one thread, read concurrently afterwards).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/field.h"

// A packed date key: year in the high bits, (month - 1) in bits 5-8, (day - 1) in bits 0-4.
using QrPackedDate = uint32_t;
inline QrPackedDate QrPackDate(int year, int month, int day) {
    return (static_cast<uint32_t>(year) << 9) | (static_cast<uint32_t>(month - 1) << 5) |
           static_cast<uint32_t>(day - 1);
}
inline int QrPackedYear(QrPackedDate key) {
    return static_cast<int>(key >> 9);
}
inline int QrPackedMonth(QrPackedDate key) {
    return static_cast<int>((key >> 5) & 15) + 1;
}
inline int QrPackedDay(QrPackedDate key) {
    return static_cast<int>(key & 31) + 1;
}

// Reads a day-month-year digit text (two digits day, two month, then a two- or four-digit year; two-digit
// years above 37 are 19xx, else 20xx). False for anything that is not a real calendar date.
bool QrReadDayMonthYear(std::string_view text, int& year, int& month, int& day);
// Day of week of a date: 1 Sunday .. 7 Saturday.
int QrDayOfWeek(int year, int month, int day);

class CQrDateField : public CQrQualityField {
    QR_DECLARE_SERIAL(CQrDateField)
public:
    enum DatePart { PartDay = 0, PartMonth = 1, PartWeekday = 2, PartYear = 3 };

    // The parts of one value code: indexes into the distinct days, months, weekdays and years.
    struct ValueParts {
        uint16_t word = 0;  // day index bits 0-4, month index bits 5-8, weekday index bits 9-11
        uint16_t year = 0;  // year index
        int Day() const { return word & 31; }
        int Month() const { return (word >> 5) & 15; }
        int Weekday() const { return (word >> 9) & 7; }
    };

    CQrDateField();
    CQrDateField(std::string name, int fieldNumber, int emptyAsValue, int ifUse, int thenUse, int split);
    ~CQrDateField() override;

    int GetKind() const override { return m_bSplit ? QrKindDateSplit : QrKindCategorical; }
    bool IsDate() const override { return true; }
    bool ParseValue(const std::string& text, double& value) override;
    void ResetValues() override;
    bool CreateValueHashing() override { return true; }
    bool AddValueText(std::string_view text) override;
    void AddMissingValue() override { AddValueText({}); }
    bool EndValues(CQrFieldContext& context) override;
    bool ReleaseWorkData(CQrFieldContext& context) override;
    bool GetKindChoices(std::vector<std::string>& list, int& current) const override;
    std::unique_ptr<CQrField> CreateFieldOfKind(int choice) override;
    void SaveDefinition(CQrSavedField& saved) const override;
    void FormatDateValue(int year, int month, int day, std::string& text) const override;
    void FormatDateParts(int day0, int month0, int year, std::string& text) const override;
    void SetDisplayFormat(const std::string& format) override { m_strFormat = format; }
    int GetCodeGroupStart(int i) const override;
    int GetCodeGroupEnd(int i) const override;
    bool SerializeValues(CArchive& ar, CQrFieldContext& context) override;
    std::string FormatValue(double number) const override;
    void RemapValueCode(uint16_t& code) const override;
    bool RebuildValueHashing(CQrFieldContext& context) override;

    // Defined with the conditions.
    void BuildConditions(CQrFieldContext& context) override;
    int CollectRecordConditions(COrvFixedArray<int, 6>& list, const CQrRecordContext& record) const override;
    void BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                              const CQrFieldContext& context) override;
    int FindHoldingDayCondition(const CQrRecordContext& record) const;
    int FindHoldingMonthCondition(const CQrRecordContext& record) const;
    int FindHoldingWeekdayCondition(const CQrRecordContext& record) const;
    int FindHoldingYearCondition(const CQrRecordContext& record) const;

    bool LookupValueCode(std::string_view text, int& code) override;
    std::string GetValueText(int code) const override;
    int GetValueLength(int code) const override;
    int InternValue(std::string_view text) override { return InternValueWithCount(text, 1); }
    std::string GetValueLabel(int code, int width) const override;
    bool AddValueWithCount(const std::string& text, uint32_t count) override;

    // ---- date operations ---------------------------------------------------------------------------------
    // Interns a date text adding n records; -1 on failure.
    int InternValueWithCount(std::string_view text, uint32_t n);
    // The code of a known date (0 empty, 16000 when the date is not in the list); the list stays.
    int LookupKnownDate(std::string_view text) const;
    // The value's digits DDMMYYYY ("" for code 0).
    std::string GetDateDigits(int code) const;
    // The date text trimmed, or empty when it is not a valid date.
    static std::string ReadDate(const std::string& text);

    bool IsSplit() const { return m_bSplit != 0; }
    void SetSplit(bool split) { m_bSplit = split ? 1 : 0; }
    const std::string& GetDisplayFormat() const { return m_strFormat; }
    // The key of a value code (code 1 .. number of values - 1).
    QrPackedDate GetKey(int code) const { return m_arrKeys[static_cast<size_t>(code - 1)]; }
    const ValueParts& GetValueParts(int code) const { return m_arrParts[static_cast<size_t>(code)]; }
    // Per part kind (DatePart): the distinct values in order of first appearance and their record counts.
    const std::vector<int>& GetPartValues(int part) const { return m_arrPartValues[part]; }
    const std::vector<uint32_t>& GetPartCounts(int part) const { return m_arrPartCounts[part]; }
    // The number of classes in use (0 when the part has a dominant class), the dominant class (-1 none),
    // the smallest count in use (all ones when none).
    int GetPartsInUse(int part) const { return m_nInUse[part]; }
    int GetDominantClass(int part) const { return m_nDominant[part]; }
    uint32_t GetSmallestCount(int part) const { return m_nSmallest[part]; }
    // The first condition position of each part's range, written by the condition building.
    int GetGroupStart(int part) const { return m_nGroupStart[part]; }
    void SetGroupStart(int part, int position) { m_nGroupStart[part] = position; }

protected:
    // Dates are written into the document as their DDMMYYYY digits.
    std::string GetDocumentText(int code) const override { return GetDateDigits(code); }

private:
    void ClearDates();
    int FindKey(QrPackedDate key) const;

    std::vector<int32_t> m_arrCodeMap;  // the code map of the rebuild, else empty
    int32_t m_bSplit = 1;
    std::vector<int> m_arrPartValues[4];  // days 1-31, months 1-12, weekdays 1-7, years
    std::vector<uint32_t> m_arrPartCounts[4];
    std::vector<ValueParts> m_arrParts;                   // per value code
    std::vector<QrPackedDate> m_arrKeys;                  // key i-1 belongs to code i
    std::unordered_map<QrPackedDate, int32_t> m_mapKeys;  // key -> position in m_arrKeys
    int32_t m_nInUse[4] = {0, 0, 0, 0};
    int32_t m_nDominant[4] = {-1, -1, -1, -1};
    int32_t m_nGroupStart[4] = {0, 0, 0, 0};
    uint32_t m_nSmallest[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::string m_strFormat = "%#m/%#d/%Y";
};
