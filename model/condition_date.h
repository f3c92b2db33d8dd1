// Conditions on one part of a split date: the day of the month, the month, the day of the week and the
// year. The part value is the class of the part (the index into the date field's list of that part's
// values); texts show the class's display number (day, month 1..12, weekday 1..7 with Sunday 1, year).
// A date-part condition is a value condition in kind; one made for a single-field rule has value code -1.
//
// Threading: as every condition (model/condition.h).
#pragma once

#include "model/condition_field_access.h"
#include "model/condition_value.h"

class CQrDateCondition : public CQrQualityCondition {
public:
    CQrDateCondition(CQrField* field, int valueCode, int partValue)
        : CQrQualityCondition(field, valueCode), m_nPartValue(partValue) {}

    std::string WriteText(CQrPrintInfo& target) const override;
    int GetValueText(std::string& text) const override;
    int Evaluate(const CQrRecordContext& record) const override;
    int CompareInclusion(const CQrCondition& other) const override;
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    CQrSqlCondition* CreateSqlCondition(const void*, int) const override { return nullptr; }
    int GetValueCount() const override;
    uint32_t GetHitCount() const override;
    int64_t GetMinValueCount() const override;
    int GetRecordValue(const CQrRecordContext& record) const override;

    int CompareWithValue(const CQrSingleCondition& value) const override;
    int CompareWithPart(const CQrSingleCondition&) const override { return 0; }
    int CompareWithInterval(const CQrSingleCondition&) const override { return 0; }
    int CompareWithDatePart(const CQrSingleCondition&) const override { return 0; }
    void AddToSqlCondition(CQrSqlCondition&, const void*, int) const override {}

    int GetPartValue() const { return m_nPartValue; }
    virtual qrcond::DatePart GetDatePart() const = 0;

protected:
    // The label before the value ("the Date is ", ...) and after it (" of a Month" for the day).
    virtual uint32_t ValueLabelId() const = 0;
    virtual uint32_t TrailingLabelId() const { return 0; }
    // The value as the texts show it: a number or a month or weekday name.
    virtual std::string PartText() const;

    int m_nPartValue;
};

class CQrDayCondition : public CQrDateCondition {
public:
    using CQrDateCondition::CQrDateCondition;
    qrcond::DatePart GetDatePart() const override { return qrcond::DateDay; }

protected:
    uint32_t ValueLabelId() const override { return 61334; }
    uint32_t TrailingLabelId() const override { return 61335; }
};

class CQrMonthCondition : public CQrDateCondition {
public:
    using CQrDateCondition::CQrDateCondition;
    qrcond::DatePart GetDatePart() const override { return qrcond::DateMonth; }

protected:
    uint32_t ValueLabelId() const override { return 61332; }
    std::string PartText() const override;
};

class CQrDayOfWeekCondition : public CQrDateCondition {
public:
    using CQrDateCondition::CQrDateCondition;
    qrcond::DatePart GetDatePart() const override { return qrcond::DateWeekday; }

protected:
    uint32_t ValueLabelId() const override { return 61333; }
    std::string PartText() const override;
};

class CQrYearCondition : public CQrDateCondition {
public:
    using CQrDateCondition::CQrDateCondition;
    qrcond::DatePart GetDatePart() const override { return qrcond::DateYear; }

protected:
    uint32_t ValueLabelId() const override { return 61336; }
};

// A new date-part condition of the given part.
CQrDateCondition* QrNewDateCondition(qrcond::DatePart part, CQrField* field, int valueCode, int partValue);
