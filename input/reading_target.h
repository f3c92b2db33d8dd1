// What the readers need of the analysis context while they open a source and read it: the field list
// (one analysis field per source column, made through the per-type column creators), the reading words
// of the field-list holder, the record count, the completion and numbering of the fields, the three
// temporary stores with the record cursor, and the record selection of a comparison run.
//
// The analysis context implements it over its field-list holder, its stores and its cursor; tests use
// small fakes. Used by the one thread that runs the reading.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/field.h"
#include "model/field_services.h"

class COdbcFieldList;
class CQrTmpFile;

// The column creators a reader asks for (the SQL type goes with each: char 1, double 8, date 9, bool -7).
enum QrColumnCreator : int {
    QrCreateChar = 0,
    QrCreateDouble = 1,
    QrCreateDate = 2,
    QrCreateBool = 3,
};

// The field-list holder's reading words.
struct CQrReadingWords {
    int32_t changeSettings = 0;   // set to 1 by the text reader when the user asks to change its settings
    int32_t resumeColumn = 0;     // the column at which the text reader's next batch continues its splits
    int32_t resumeImported = -1;  // the imported-column index before it
};

class CQrReadingTarget {
public:
    virtual ~CQrReadingTarget() = default;

    // ---- the field list -------------------------------------------------------------------------------
    virtual size_t GetFieldCount() const = 0;
    // The analysis field of column i (never null for a column made by a creator).
    virtual CQrField* GetField(size_t i) = 0;
    // Empties the list (a reader about to make its columns).
    virtual void ClearColumns() = 0;
    // Makes a column with its analysis field and appends it; false when it cannot be made or appended.
    virtual bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) = 0;
    // The SQL type the column was made with.
    virtual int16_t GetColumnSqlType(size_t i) const = 0;
    virtual CQrReadingWords& Words() = 0;
    // The typed source columns themselves, for a reader that fills their buffers directly (the ODBC
    // reader); null when the target has none.
    virtual COdbcFieldList* GetColumnList() { return nullptr; }

    // ---- the analysis context -------------------------------------------------------------------------
    virtual CQrFieldContext& FieldContext() = 0;
    virtual uint32_t GetRecordCount() const = 0;
    virtual void SetRecordCount(uint32_t count) = 0;
    // Every field that takes part and is not excluded completes its values (CQrField::EndValues).
    virtual bool EndFieldValues();
    // Numbers the fields that take part: store positions and counts; false (with its message) when fewer
    // than two fields can be used.
    virtual bool NumberSelectedFields() = 0;
    // Makes the three stores for the record count; false when they cannot be made.
    virtual bool CreateTempStores() = 0;
    // Rewinds every existing store to its first record, keeping what earlier batches wrote.
    virtual void RewindTempStores() = 0;
    // Rewrites stored codes of fields whose dictionaries were reordered.
    virtual bool RemapStoredCodes() = 0;
    // Every field that takes part and is not excluded frees its work data (CQrField::ReleaseWorkData).
    virtual bool ReleaseFieldWorkData();
    // True when the three stores exist (after a reading).
    virtual bool HasTempStores() const { return true; }
    // The record cursor over the three stores, positioned on a row (a row that cannot be mapped is the
    // memory exception).
    virtual CQrRecordCells& MoveToRecord(uint32_t row) = 0;
    // Store s (0 numbers, 1 categorical codes, 2 interval codes) for a reader that fills it itself; null
    // when the target has none.
    virtual CQrTmpFile* GetTempStore(int /*store*/) { return nullptr; }
    // Takes over three stores a reader made (in the order of GetTempStore) as the target's stores; false
    // when the target keeps no stores of its own (the stores are left with the caller then).
    virtual bool AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& /*stores*/) { return false; }

    // ---- the record selection of a comparison run ------------------------------------------------------
    // True while a selection store decides which records are read.
    virtual bool HasRecordSelection() const { return false; }
    // Whether record j is read (its selection byte is not 0); every record without a selection.
    virtual bool IsRecordSelected(uint32_t /*record*/) { return true; }

    // ---- helpers over the field words ------------------------------------------------------------------
    // A field takes part when bit 0 of its If-use word is set or its Then-use word is not 0.
    static bool TakesPart(const CQrField& f) {
        return (f.GetIfUse() & CQrField::IfUseRules) != 0 || f.GetThenUse() != 0;
    }
    static bool IsExcluded(const CQrField& f) { return (f.GetIfUse() & CQrField::IfUseExcluded) != 0; }
    static void SetExcluded(CQrField& f, bool on) {
        f.SetIfUse(on ? (f.GetIfUse() | CQrField::IfUseExcluded) : (f.GetIfUse() & ~CQrField::IfUseExcluded));
    }
};
