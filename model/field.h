// Analysis fields: the in-memory model of one analysed column of the source table.
//
// A column adapter creates one field per column. The reader feeds it the column's values in two passes:
// the first pass only learns about the values (sums, hashes, prefixes), the second turns each value into a
// 16-bit value code or interval code that is written into the temporary record stores. Afterwards the field
// builds its candidate conditions, on which the rule search works.
//
// CQrField is the abstract base; CQrQualityField the base of the categorical fields. The concrete kinds
// live in field_hashed.h (text values with a dictionary), field_quantity.h (numbers and dates held as day
// numbers) and field_date.h (dates as categories or split into day, month, weekday and year).
//
// Threading: a field is filled and prepared on one thread; afterwards the rule search's workers read it
// concurrently through its const operations. Nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"
#include "model/condition.h"
#include "model/field_services.h"

class CArchive;
class CQrSavedField;
struct CQlFieldSimilValue;
class CQrSingleFieldRules;
template <typename T, int N>
class COrvFixedArray;

// String-table ids of the texts the fields show.
constexpr uint32_t IDS_QR_EMPTY_VALUE = 61252;     // "<Empty>"
constexpr uint32_t IDS_QR_THE_OTHERS = 65008;      // "<The others>"
constexpr uint32_t IDS_QR_KIND_QUALITY = 61359;    // "Quality"
constexpr uint32_t IDS_QR_KIND_NUMBER = 61360;     // "Number"
constexpr uint32_t IDS_QR_KIND_MONEY = 61361;      // "Money"
constexpr uint32_t IDS_QR_KIND_QUANTITY = 61362;   // "Quantity"
constexpr uint32_t IDS_QR_KIND_DATE = 61370;       // "Date"
constexpr uint32_t IDS_QR_KIND_DATE_TYPE = 61376;  // "Date type"

// The number of records a single-field rule needs: T = max(N, m), N = (int)(K x p + r) when p < 1 - 1e-7,
// else K; r is 0.9999991 for value rules, 0.999999999 for interval rules and 0.000001 for value-part and
// date-part rules.
uint32_t QrSingleFieldThreshold(uint32_t known, double probability, uint32_t minCases, double rounding);
constexpr double kQrValueLawRounding = 0.9999991;
constexpr double kQrIntervalLawRounding = 0.999999999;
constexpr double kQrPartLawRounding = 0.000001;

class CQrField : public CQrObject {
    QR_DECLARE_SERIAL(CQrField)
public:
    CQrField();
    CQrField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse, int thenUse);
    ~CQrField() override;

    CQrField(const CQrField&) = delete;
    CQrField& operator=(const CQrField&) = delete;

    // Document piece: name, display name, then field number, empty-as-value flag, origin, If-use and
    // Then-use words as 16-bit words.
    void Serialize(CArchive& ar) override;

    // ---- the operations every field kind answers --------------------------------------------------------
    virtual int GetKind() const { return QrKindNotSet; }
    virtual bool IsDate() const { return false; }
    // Reads a value text: a number (numeric fields), a day number (dates held as numbers) or a value code
    // (categorical fields). Answers whether the value could be read.
    virtual bool ParseValue(const std::string& text, double& value);
    // Trims the display name and, when the field is used, builds its conditions.
    virtual bool PrepareAnalysis(CQrFieldContext& context);
    // Forgets the values of the last reading (before a new one).
    virtual void ResetValues();
    // Makes the work structures of the first reading pass; false when they cannot be made.
    virtual bool CreateValueHashing() { return true; }
    // First pass, one record: the column's current value.
    virtual bool AddValue(CQrValueSource& source);
    // First pass, one record without a value.
    virtual void AddMissingValue() {}
    // First pass, one record's value as text.
    virtual bool AddValueText(std::string_view text);
    // End of the first pass.
    virtual bool EndValues(CQrFieldContext& context);
    // Frees the work structures after the second pass.
    virtual bool ReleaseWorkData(CQrFieldContext& context);
    // Used: may appear in rules and takes part in the reading batch now running.
    virtual bool IsUsed() const;
    // The kind names the user may choose from, and which one is current; false when there is no choice.
    virtual bool GetKindChoices(std::vector<std::string>& list, int& current) const;
    // The field that replaces this one for a chosen kind; none when the field only changes a setting or
    // nothing changes. The new field has this field's name, number, empty flag and use words.
    virtual std::unique_ptr<CQrField> CreateFieldOfKind(int choice);
    // Fills a saved definition from this field.
    virtual void SaveDefinition(CQrSavedField& saved) const;
    // Second pass, one record: writes the record's stored value(s) of this field.
    virtual bool StoreRecordValue(CQrRecordCells& record, CQrValueSource& source);
    virtual bool StoreRecordText(CQrRecordCells& record, std::string_view text);
    // Date texts in the field's display format (date fields only).
    virtual void FormatDateValue(int year, int month, int day, std::string& text) const;
    virtual void FormatDateParts(int day0, int month0, int year, std::string& text) const;
    virtual void SetDisplayFormat(const std::string& format);
    // Value classes of the Overview report.
    virtual uint32_t GetClassCount(const CQrFieldContext& context) const;
    virtual void GetClassLine(const CQrFieldContext& context, int i, uint32_t& count, std::string& text,
                              bool skip) const;
    virtual int CompareClasses(int i, int j) const;
    virtual int GetMeanClass() const { return -1; }
    // The group of condition positions that condition i belongs to: [start, end); -1 when none.
    virtual int GetCodeGroupStart(int i) const;
    virtual int GetCodeGroupEnd(int i) const;
    // The per-run values piece of the document (values, parts, intervals).
    virtual bool SerializeValues(CArchive& ar, CQrFieldContext& context);
    // Whether the field's value classes, as a document gave them, fit a table of `records` records: no
    // class, and not all of them together, holds more records, and every interval that holds records has
    // its smallest value at most its largest.
    virtual bool ClassesFit(uint32_t records) const;
    // A number as the field shows it.
    virtual std::string FormatValue(double number) const;
    // Two bounds of its values as the field shows them: "low ... high" (the numbers of a field of numbers
    // with as many more decimals as make the two differ).
    virtual std::string BoundsText(double smallest, double largest) const;
    // Rewrites a stored code after the dictionary was reordered.
    virtual void RemapValueCode(uint16_t& code) const;
    virtual void ResizeHashTables(uint32_t records, uint32_t minCases);
    // After the second pass: drops the values below the minimum; true when stored codes must be remapped.
    virtual bool RebuildValueHashing(CQrFieldContext& context);
    // Bytes of the first-pass work structures for a reading of records with minCases.
    virtual uint64_t GetHashMemorySize(uint32_t records, uint32_t minCases) const;
    // The first value part (finest level first) whose records reach t; its count, 0 when none.
    virtual uint32_t GetFirstPartWithCount(uint32_t t, int& level, int& index) const;

    // ---- condition building, defined with the conditions ------------------------------------------------
    // Builds the field's candidate single conditions.
    virtual void BuildConditions(CQrFieldContext& context);
    // Lists the positions of the field's conditions that the record satisfies; 1 when listed, 0 when the
    // field collects nothing.
    virtual int CollectRecordConditions(COrvFixedArray<int, 6>& list, const CQrRecordContext& record) const;
    // Decides the single-field rules of the field (with their deviating values) and hands them to the
    // receiver (model/single_field_rules.h); a rule that leaves fewer than (1 - p) x m other records clears
    // the field's flag byte there.
    virtual void BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                                      const CQrFieldContext& context);
    // The number of the field's conditions (0 when none were built).
    int GetConditionCount() const { return m_arrConditions.GetSize(); }

    // ---- members -----------------------------------------------------------------------------------------
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetDisplayName() const { return m_strDisplayName; }
    void SetDisplayName(const std::string& name) { m_strDisplayName = name; }
    int GetFieldNumber() const { return m_nFieldNumber; }
    void SetFieldNumber(int number) { m_nFieldNumber = static_cast<int16_t>(number); }
    int GetStorePosition() const { return m_nStorePosition; }
    void SetStorePosition(int position) { m_nStorePosition = position; }
    int GetEmptyAsValue() const { return m_bEmptyAsValue; }
    void SetEmptyAsValue(int flag) { m_bEmptyAsValue = flag; }
    int GetOrigin() const { return m_nOrigin; }
    void SetOrigin(int origin) { m_nOrigin = origin; }
    int GetIfUse() const { return m_nIfUse; }
    void SetIfUse(int word) { m_nIfUse = word; }
    int GetThenUse() const { return m_nThenUse; }
    void SetThenUse(int word) { m_nThenUse = word; }

    // The field's single conditions (empty until they are built). Positions are the conditions' value codes.
    const CQrSingleConditionArray& GetConditions() const { return m_arrConditions; }
    CQrSingleConditionArray& GetConditions() { return m_arrConditions; }

    // If-use word bits.
    static constexpr int IfUseRules = 1;
    static constexpr int IfUseExcluded = 4;  // left out of the reading batch now running

protected:
    // Copies name, number, empty flag and use words into a field made by a change of kind.
    void CopySettingsTo(CQrField& field) const;

    std::string m_strName;
    std::string m_strDisplayName;
    int16_t m_nFieldNumber = -2;
    int32_t m_nStorePosition = -1;
    int32_t m_bEmptyAsValue = 0;
    int32_t m_nOrigin = QrOriginText;
    int32_t m_nIfUse = 1;
    int32_t m_nThenUse = 1;
    CQrSingleConditionArray m_arrConditions;
};

// Base of the categorical fields: a value code per record and a record count per code.
class CQrQualityField : public CQrField {
    QR_DECLARE_DYNAMIC(CQrQualityField)
public:
    CQrQualityField() = default;
    CQrQualityField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse, int thenUse)
        : CQrField(std::move(name), fieldNumber, origin, emptyAsValue, ifUse, thenUse) {}

    int GetKind() const override { return QrKindCategorical; }
    bool ParseValue(const std::string& text, double& value) override;
    bool PrepareAnalysis(CQrFieldContext& context) override;
    void ResetValues() override;
    bool GetKindChoices(std::vector<std::string>& list, int& current) const override;
    std::unique_ptr<CQrField> CreateFieldOfKind(int choice) override;
    void SaveDefinition(CQrSavedField& saved) const override;
    bool StoreRecordValue(CQrRecordCells& record, CQrValueSource& source) override;
    bool StoreRecordText(CQrRecordCells& record, std::string_view text) override;
    uint32_t GetClassCount(const CQrFieldContext& context) const override;
    void GetClassLine(const CQrFieldContext& context, int i, uint32_t& count, std::string& text,
                      bool skip) const override;
    int CompareClasses(int i, int j) const override;
    bool ClassesFit(uint32_t records) const override;
    bool SerializeValues(CArchive& ar, CQrFieldContext& context) override;

    // ---- categorical operations --------------------------------------------------------------------------
    // The code of a value text (interning it while a reading runs); false with code 0 when that fails.
    virtual bool LookupValueCode(std::string_view text, int& code);
    // The first n characters of the value's text.
    virtual std::string GetValueTextLeft(int code, int n) const;
    virtual std::string GetValueText(int code) const = 0;
    // The length of the value's text in characters.
    virtual int GetValueLength(int code) const = 0;
    // Second pass: the code of a value text, counting the record; negative on failure.
    virtual int InternValue(std::string_view text) = 0;
    // The value's text as a label of the given width (-1 none); "<Empty>" for code 0.
    virtual std::string GetValueLabel(int code, int width) const;
    virtual bool HasValueParts() const { return false; }
    // Similar values (rare texts one edit away from a value held by more than t records): prepares the search
    // and answers whether the field can have any; then tests one rare text of a record, grouping the hits.
    virtual int FindSimilarValues(uint32_t /*t*/, uint32_t /*records*/) { return 0; }
    virtual int IsSimilarValue(const std::string& /*text*/, uint32_t /*t*/, int /*record*/) { return 0; }
    // The groups of similar values found; none in a field without the search.
    virtual const std::vector<CQlFieldSimilValue>* GetSimilarValues() const { return nullptr; }
    // Appends a value with its record count (document loading); false when it cannot be added.
    virtual bool AddValueWithCount(const std::string& text, uint32_t count) = 0;

    // The number of values (codes 0 .. n-1; code 0 is the empty value).
    int GetValueCount() const { return static_cast<int>(m_arrCounts.size()); }
    // The record count of a value code; 0 for a code without value.
    uint32_t GetValueRecordCount(int code) const {
        return code >= 0 && code < GetValueCount() ? m_arrCounts[static_cast<size_t>(code)] : 0;
    }
    const std::vector<uint32_t>& GetValueCounts() const { return m_arrCounts; }
    // The most frequent value code; -1 until the analysis is prepared.
    int GetMostFrequentCode() const { return m_nMostFrequent; }
    // The sum of all value counts.
    uint64_t GetCountSum() const;

protected:
    void FindMostFrequentValue();
    // The text under which a value is written into the document's value list.
    virtual std::string GetDocumentText(int code) const { return GetValueText(code); }

    std::vector<uint32_t> m_arrCounts;
    int32_t m_nMostFrequent = -1;
};
