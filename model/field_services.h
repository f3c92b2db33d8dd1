// What the analysis fields need from their surroundings, as three small interfaces:
//
// - CQrFieldContext: the analysis settings a field reads while it is filled and prepared (the conditions'
//   context plus the left-out records and the compared document's fields). The analysis context
//   implements it; tests use a plain fake.
// - CQrRecordCells: one record of the three temporary stores, as the reading pass writes it. The record
//   cursor implements it. (Record passes read records through CQrRecordContext, model/condition_record.h.)
// - CQrValueSource: the current value of a source column, as text or as a number. The column adapters
//   implement it.
//
// Also the value-code constants and the kind and origin codes shared by the fields and the conditions.
//
// Threading: the interfaces carry no state of their own; each implementation states its own contract.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/condition_context.h"

class CQrField;

// Value codes of categorical fields (16 bits in the record store).
constexpr uint16_t QR_CODE_EMPTY = 0;                 // the empty value
constexpr uint16_t QR_CODE_PART_BASE = 16000;         // 16000 + row of the value's "starts with" prefix
constexpr uint16_t QR_CODE_MISSING = 0xFFFF;          // the record has no value for the field
constexpr uint32_t QR_MAX_DICTIONARY_VALUES = 16000;  // codes 0 .. 15999

// What CQrField::GetKind answers (also stored in saved field definitions).
enum QrFieldKind : int {
    QrKindNumeric = 0,
    QrKindCategorical = 1,
    QrKindDateNumber = 2,
    QrKindDateSplit = 3,
    QrKindNotSet = 0x8000,
};

// The origin of a field's column.
enum QrFieldOrigin : int {
    QrOriginText = 0,              // text column: can only be categorical
    QrOriginNumberOrDate = 1,      // number or date column
    QrOriginNumberAsCategory = 2,  // number column turned categorical
    QrOriginDateAsCategory = 3,    // reserved: a date column held as categories
};

// The analysis settings that fields read: those the conditions read (minimum number of cases, probability,
// record count, rule-kind options, the field list), plus the left-out records of a comparison and the
// compared document's fields.
class CQrFieldContext : public CQrConditionContext {
public:
    // The records that the Compare Rules command leaves out (0 in an ordinary run).
    virtual uint32_t GetLeftOutRecords() const { return 0; }
    // While a comparison of two files is past its second phase: the field at this number in the compared
    // document's field list; otherwise none.
    virtual const CQrField* GetCompareField(int /*fieldNumber*/) const { return nullptr; }
};

// One record of the three temporary stores. Items are addressed by the field's store position.
class CQrRecordCells {
public:
    enum Store { NumbersStore = 0, CodesStore = 1, IntervalCodesStore = 2 };

    virtual ~CQrRecordCells() = default;

    // Writes one item of the record (2 bytes for a code, 8 for a number); false when it cannot be written.
    virtual bool WriteCell(int store, const void* bytes, uint16_t item) = 0;
    // Reads one item of the record into bytes; false when it cannot be read.
    virtual bool ReadCell(int store, void* bytes, uint16_t item) const = 0;

    // Typed forms of the two above. A code that cannot be read answers QR_CODE_MISSING, a number 0.
    bool WriteCode(int store, uint16_t item, uint16_t code) { return WriteCell(store, &code, item); }
    bool WriteNumber(uint16_t item, double x) { return WriteCell(NumbersStore, &x, item); }
    uint16_t ReadCode(int store, uint16_t item) const {
        uint16_t code = QR_CODE_MISSING;
        return ReadCell(store, &code, item) ? code : QR_CODE_MISSING;
    }
    double ReadNumber(uint16_t item) const {
        double x = 0;
        return ReadCell(NumbersStore, &x, item) ? x : 0.0;
    }
};

// The current value of a source column.
class CQrValueSource {
public:
    virtual ~CQrValueSource() = default;
    // The value as text; with the display flag in the form shown to the user.
    virtual std::string GetValueText(bool display) = 0;
    // The value as a number.
    virtual double GetValueAsDouble() = 0;
};
