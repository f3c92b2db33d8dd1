// The law class tree shared by both rule kinds.
//
//   CQrGeneralLaw                 every rule object: valid flag, record test, pass end, ordering, fields
//   +- CQrLaw                     a rule: accuracy level (probability), case count, rule text heading
//   |  +- CQrQuantityLaw          a formula rule (+ CQr_2FieldLaw): exceptions, condition, document piece
//   |  |  +- two-field laws (33 to 36) and CQrMultiLaw (37, variants 86 to 113), in their own files
//   |  +- the if-then rules (5, 2) and the similarity law, in their own files
//   +- CQrCorrelation (+ CQr_2FieldLaw)   the screening record of the condition fits (type 1)
//
// A law's kind is told by its 16-bit type code (laws/law_types.h), never by run-time type information.
// Formula laws are written to and read from the document by their piece (QrWriteFormulaLaw,
// QrReadFormulaLaw); the concrete laws register a creator per type code so the reader can make them.
//
// Ownership: a law's fields belong to the analysis context's field list; a law never owns them. Laws are
// owned by their container and deleted through the virtual destructor.
//
// Threading: a law takes no locks. During a record pass each law is tested by one worker at a time; the
// const operations may be called from several threads once the search has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/columnstring.h"
#include "common/object.h"
#include "laws/law_types.h"
#include "model/condition.h"
#include "model/condition_record.h"

class CArchive;
class CIntervalTable;
class CQrField;
class CQrPrintInfo;
class CQrQuantityField;
class CQrHiddenRulesArray;  // the hidden-rules table of the rule display filter
struct CQrRuleValueFields;  // the fields a walk over the records collects values of (input/record_walks.h)

// The norm set that the outstanding-rule search hands to CQrLaw::IsOutstanding: its flag word is 0 while
// the search is switched off.
class CQrNormSet {
public:
    virtual ~CQrNormSet() = default;
    virtual int32_t GetFlagWord() const = 0;
};

// A field pair's pattern record: the If entry of the outstanding-rule search's value-dependency table
// (engine/outstanding_rules.h) with its value window.
struct CQrNormPattern {
    static constexpr int32_t kUnset = INT32_MIN;

    uint16_t state = 1;
    uint16_t ifField = 0;  // the categorical field's column
    int32_t count = 1;
    int32_t group = kUnset;  // the index of the pair's group in the outstanding-rule index
    int32_t b = kUnset;      // the first region: value and interval
    int32_t a = kUnset;
    int32_t weight = 0;
    int32_t b2 = kUnset;  // the second region, when a rule named one
    int32_t a2 = kUnset;
};

// ---------------------------------------------------------------------------------------------------------

class CQrGeneralLaw : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrGeneralLaw)
public:
    CQrGeneralLaw() = default;
    ~CQrGeneralLaw() override;
    CQrGeneralLaw(const CQrGeneralLaw&) = delete;
    CQrGeneralLaw& operator=(const CQrGeneralLaw&) = delete;

    virtual uint16_t GetType() const { return QrLawBase; }
    // Prepares a listing pass (formula laws); nothing in the base.
    virtual void ClearExceptions() {}
    // The law's position in its container, given when it is added.
    virtual void SetRuleNumber(int /*number*/) {}
    // Number of reported deviations.
    virtual uint32_t GetExceptionCount() const { return 0; }
    // Tests the current record of a pass; 1 to go on.
    virtual int TestRecord(const CQrRecordContext& record) = 0;
    // End of a pass or phase; 1 when it went well.
    virtual int EndPass(int phase) = 0;
    // Writes the rule text into the target and returns the law's kind name.
    virtual std::string PrintRule(CQrPrintInfo& target) = 0;
    // Negative, 0 or positive: the order of laws in the reports and the pruning.
    virtual int CompareTo(const CQrGeneralLaw& other) const = 0;
    // A new simpler law that says the same, or null.
    virtual std::unique_ptr<CQrGeneralLaw> Simplify() { return nullptr; }
    // Registers the law's fields in the target's field index.
    virtual void AddFieldsTo(CQrPrintInfo& target) = 0;
    // Feeds the hidden-fields table (if-then rules).
    virtual void AddFieldDependencyTo(CQrHiddenRulesArray& table) = 0;

    // 1 when created; any operation may set it to 0, after which every test ignores the law and its
    // container removes it at the next clean-up.
    int32_t valid = 1;
};

// ---------------------------------------------------------------------------------------------------------

class CQrLaw : public CQrGeneralLaw {
    QR_DECLARE_DYNAMIC(CQrLaw)
public:
    CQrLaw() = default;
    ~CQrLaw() override;

    uint16_t GetType() const override { return QrLawBase; }
    uint32_t GetExceptionCount() const override { return 0; }
    // The rule heading: the number format reset; when the target numbers its rules a line end and
    // "<n>)" with the incremented counter, else a blank; then the law's fields go into the field index and
    // the condition part is written. Returns an empty text; the concrete laws write the rest.
    std::string PrintRule(CQrPrintInfo& target) override;

    // The condition part of a conditional law; nothing in the base. Returns an empty text.
    virtual std::string PrintConditionPart(CQrPrintInfo& target);
    // Whether the law passes a report's field filter.
    virtual int MatchesFieldFilter(CQrHiddenRulesLookup& filter);
    // Appends one entry per field the law uses; returns whether it appended any.
    virtual int ListFields(CQrRecordWrongFieldArray& list) const;
    virtual uint32_t CountIfCases() const { return 0; }
    // Reported and minor deviations together.
    virtual uint32_t GetTotalExceptionCount() const { return 0; }
    // The serial number (record index + 1) of reported deviation i.
    virtual int64_t GetExceptionRecord(int i) const;
    // Marks the law's fields in a byte per field (by source column index).
    virtual int MarkFields(std::vector<uint8_t>& marks) const = 0;
    virtual uint16_t GetThenValueCode() const = 0;
    // A formatted text that explains the record's deviation; an empty one in the base (width and
    // precision -1, right aligned).
    virtual CColumnString GetExceptionText(const CQrRecordContext& record) const;
    // The outstanding-rule test: every law but the if-then rules passes only while the search is off.
    virtual int IsOutstanding(const CQrNormSet& norms, CQrNormPattern** pattern);

    // Tab, "Rule's probability: ", accLevel with at least 3 decimals in bold ("almost 1" for a level below
    // 1 that would print as 1), line end.
    std::string PrintProbability(CQrPrintInfo& target) const;
    // Tab, "The rule exists in ", caseCount in bold, " records.".
    std::string PrintCaseCount(CQrPrintInfo& target) const;

    // The probability of an if-then rule, the accuracy level of a formula law.
    double accLevel = 0;
    // Number of records in which the rule holds.
    uint32_t caseCount = 0;
};

// ---------------------------------------------------------------------------------------------------------

// The two fields of a formula law or correlation record: y, whose value the formula predicts, and x, from
// which it predicts. Not owned. A constant law has both set to its one field.
class CQr_2FieldLaw {
public:
    CQr_2FieldLaw() = default;
    CQr_2FieldLaw(CQrQuantityField* result, CQrQuantityField* argument)
        : resultField(result), argumentField(argument) {}
    virtual ~CQr_2FieldLaw();

    CQrQuantityField* resultField = nullptr;
    CQrQuantityField* argumentField = nullptr;
};

// The source column index of a law's field (its index in the field list); -1 without a field.
int QrLawFieldColumn(const CQrField* field);

// ---------------------------------------------------------------------------------------------------------

// The screening record of the condition fits: the absolute correlation coefficient of two fields. Never
// printed, never counted, never ordered.
class CQrCorrelation : public CQrGeneralLaw, public CQr_2FieldLaw {
    QR_DECLARE_DYNAMIC(CQrCorrelation)
public:
    CQrCorrelation(CQrQuantityField* result, CQrQuantityField* argument, double coeff)
        : CQr_2FieldLaw(result, argument), coefficient(coeff) {}
    ~CQrCorrelation() override;

    uint16_t GetType() const override { return QrLawCorrelation; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    std::string PrintRule(CQrPrintInfo&) override { return {}; }
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}

    double coefficient = 0;
};

// ---------------------------------------------------------------------------------------------------------

// The deviations of a formula law: the serial numbers (record index + 1) of the reported deviations, and
// two counters. During a counting pass only the counters grow; ClearExceptions then sizes `serials` to the
// reported count, and the listing pass fills it, `exceptionCount` being the fill position.
struct CQrExceptionList {
    std::vector<uint32_t> serials;
    uint32_t minorCount = 0;      // deviations that count against the accuracy level, not reported
    uint32_t exceptionCount = 0;  // reported deviations
};

// What one value of the result field would do on the records of a formula law's counting pass. A law is of
// use only when it predicts its result better than a single value would within its condition: otherwise it
// says nothing about the records (a key of 100001..110000 lies within 5 % of 105,000, so almost any
// function of a small field "predicts" it). The record test counts, besides the law's own verdicts, the
// records that the reference value fits, and keeps the smallest and largest result among the records the
// law fits; when one value would fit all of those, the law fits no record a constant would not.
struct CQrConstantComparison {
    // The value compared with the law's predictions: the mean of the result over the law's records when the
    // search knows it (a fitted law); an unconditional law takes its field's mean at its first record; NaN
    // none.
    double reference = std::numeric_limits<double>::quiet_NaN();
    uint32_t referenceFits = 0;  // records of the counting pass that the reference value fits
    double fitLow = std::numeric_limits<double>::infinity();    // smallest result of a record the law fits
    double fitHigh = -std::numeric_limits<double>::infinity();  // largest result of a record the law fits
    double tolerance = 0;  // the relative tolerance the records were judged with (the field's or the run's)

    // Counts back to none; the reference stays.
    void Reset() {
        referenceFits = 0;
        fitLow = std::numeric_limits<double>::infinity();
        fitHigh = -std::numeric_limits<double>::infinity();
        tolerance = 0;
    }
};

// Resolves a column index of the document to the field of the analysis context's field list (null when
// there is none); the three-field laws also pass the "Dummy" column 0xFFFE through it.
using CQrLawFieldLookup = std::function<CQrField*(int column)>;

// The formula law base.
class CQrQuantityLaw : public CQrLaw, public CQr_2FieldLaw {
    QR_DECLARE_DYNAMIC(CQrQuantityLaw)
public:
    CQrQuantityLaw(CQrQuantityField* result, CQrQuantityField* argument) : CQr_2FieldLaw(result, argument) {}
    ~CQrQuantityLaw() override;

    // The exception array becomes `exceptionCount` zero entries, both counters 0.
    void ClearExceptions() override;
    uint32_t GetExceptionCount() const override { return exceptions.exceptionCount; }
    // Registers resultField, then argumentField.
    void AddFieldsTo(CQrPrintInfo& target) override;
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    // Ordering of formula laws: type code, then result and argument column (this minus other), then the
    // accuracy level with the 1e-7 dead band. The condition takes no part.
    int CompareTo(const CQrGeneralLaw& other) const override;
    // Tab, "If ", the condition field's name, " is ", its value or interval, line end, "\tThen", line end;
    // nothing for a law over all records.
    std::string PrintConditionPart(CQrPrintInfo& target) override;
    // 1 when the filter is off or filters on one of the law's two fields.
    int MatchesFieldFilter(CQrHiddenRulesLookup& filter) override;
    // Entries for resultField and argumentField (one for a constant law), without value text; returns 1.
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    uint32_t CountIfCases() const override { return 0; }
    uint32_t GetTotalExceptionCount() const override {
        return exceptions.exceptionCount + exceptions.minorCount;
    }
    // Element i of the exception array; -1 for i outside it.
    int64_t GetExceptionRecord(int i) const override;
    // The condition field's byte 0, then the bytes of the two formula fields 1; returns 1.
    int MarkFields(std::vector<uint8_t>& marks) const override;
    uint16_t GetThenValueCode() const override { return 0xFFFF; }
    // The value the law expects on the record (its value ranges left as they were); false when it predicts
    // nothing there.
    bool GetExpectedValue(const CQrRecordContext& record, double& value) const;
    // The value the law expects on the record, formatted like the argument field's values when that field
    // is a date, else in the program's number format; an empty text when the law predicts nothing.
    CColumnString GetExceptionText(const CQrRecordContext& record) const override;

    // accLevel and caseCount 0, exception array emptied, both counters 0; returns 1.
    virtual int ResetCounts();
    // Both valid, the same type code, equal conditions where both have one, the same result and argument
    // columns.
    virtual int IsSameLaw(const CQrQuantityLaw& other) const;
    // The conditions' part of IsSameLaw: equal where both laws have one; a law over all records matches a
    // law under a condition, unless it leaves that condition's records to other formulas.
    bool ConditionsMatch(const CQrQuantityLaw& other) const;
    virtual int IsSameFormula(const CQrQuantityLaw& other) const = 0;
    virtual double TransformValue(int /*code*/, double value) const { return value; }
    // Appends the source column indexes of resultField and argumentField.
    virtual void GetFieldIndexes(std::vector<uint16_t>& indexes) const;
    // The fields whose values the rule charts and the printout collect: y is the result field of a constant
    // law (no x); else, of the two field indexes GetFieldIndexes gives, the first is y and the second x, a
    // hyperbola's the other way round. The condition is the law's.
    CQrRuleValueFields GetValueFields() const;
    // The value the law predicts for the record; 0 when it can make none.
    virtual int PredictValue(const CQrRecordContext& record, double& value) = 0;
    // Whether the record holds every value the formula reads, its result included; without them the law
    // makes no prediction and the record test does not count the record. The base reads the result and
    // the argument.
    virtual bool ReadsRecordValues(const CQrRecordContext& record) const;
    // Writes (storing) or reads (loading) the formula part of the document piece.
    virtual void SerializeFormula(CArchive& ar) = 0;
    // Reads the formula part; laws whose formula names further fields resolve them through `fields`.
    virtual void ReadFormula(CArchive& ar, const CQrLawFieldLookup& fields);
    virtual CIntervalTable* GetValueRanges() { return nullptr; }
    const CIntervalTable* GetValueRanges() const {
        return const_cast<CQrQuantityLaw*>(this)->GetValueRanges();
    }
    // The formula's value at x; the largest double in the base.
    virtual double EvaluateAt(double x) const;

    // "Accuracy level : " and accLevel in bold, "almost 1" in its place when the law has reported
    // deviations and the level prints as 1 or lies within 1e-7 of 1 (a constant law: when the level is not
    // exactly 1 and the same test holds); line end.
    std::string PrintAccuracyLine(CQrPrintInfo& target) const;
    // Line end; then, when the target prints deviations and the law listed any, the serial numbers of the
    // reported deviations, each between the target's record codes.
    std::string PrintExceptionRecords(CQrPrintInfo& target) const;

    // The document piece after the formula part: minor count, exception list and (documents of version 19
    // or later) the value-range table. Storing writes the current form.
    void SerializeLaw(CArchive& ar);
    // The two 32-bit condition words at the end of every formula part: always written, read only from
    // documents of version 19 or later (older ones leave the law over all records).
    void SerializeConditionWords(CArchive& ar);

    // Sets the condition (field -1: over all records); returns 1.
    int SetCondition(int field, int value) {
        conditionField = field;
        conditionValue = value;
        return 1;
    }

    CQrExceptionList exceptions;
    CQrConstantComparison constantComparison;  // of the search's counting passes; not in the document
    int32_t formKind = 1;                      // 0 for a parabola made by the fit
    int32_t conditionField = -1;  // -1: over all records; else the field list index of the condition field
    int32_t conditionValue = 0;   // the value code or interval code that field must have
    // Tested on every record whatever its deviations: a formula found under several conditions and kept
    // once over all records with the accuracy it has there (CQrQuantityLawContainer). Not in the document.
    bool countsEveryRecord = false;
    // Conditions (field list index, value code) whose records the law leaves to a formula of other
    // coefficients under that condition: it neither counts, lists nor vouches for them. Only a formula
    // kept over all records has any. Not in the document (its listed deviations are).
    // Held through a pointer: a search holds millions of laws, and hardly any has such conditions.
    std::unique_ptr<std::vector<std::pair<int32_t, int32_t>>> leftConditions;
};

// ---- the document piece ---------------------------------------------------------------------------------

// The document version whose form a loading archive reads: its document's version, or the current one
// without a document.
uint32_t QrLawDocumentVersion(const CArchive& ar);
constexpr uint32_t kQrCurrentDocumentVersion = 20;
// From this version on, the formula part holds its condition words and the piece its value ranges.
constexpr uint32_t kQrLawRangesVersion = 19;

// Writes the whole piece of a formula law: type code, accuracy level, case count, the two column indexes,
// the formula part and SerializeLaw.
void QrWriteFormulaLaw(CArchive& ar, CQrQuantityLaw& law);
// Reads one piece: the law of its type code, made by the registered creator on the fields found at the
// column indexes. An unknown type code, a column without a suitable field or counts the document cannot
// hold throw the archive exception.
std::unique_ptr<CQrQuantityLaw> QrReadFormulaLaw(CArchive& ar, const CQrLawFieldLookup& fields);
