// The field list: the columns of the open source in source order, each carrying the analysis field the
// analysis works on. The readers fill it when they open a source; the input window shows it; the reading
// passes walk it; the document saves it with the field definitions the user chose.
//
// - Column adapters (CQrOdbcCharField ...): source columns that, made for a new column, create the
//   analysis field fitting their value type (text and yes/no: categorical; numbers: numeric; dates: a
//   date held as a number), or adopt a given field.
// - COdbcFieldList: the owned columns and the operations on all of them; the saved definitions of a loaded
//   document, consulted when columns are made and dropped afterwards.
// - CQrOdbcFieldList: the list kind of the dBase, text, ODBC and OLE DB readers, with the column creators
//   and its document piece (the saved definitions as one archived CQrSavedFieldsList).
// - CQrFieldListHolder: the member of the analysis context that owns the current list.
//
// A field takes part when its If-use word or Then-use word is non-zero; it is excluded from the reading
// batch now running when bit 2 (value 4) of the If-use word is set.
//
// Threading: built and edited on the interface thread; during a reading used by that one worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"
#include "input/odbc_field.h"
#include "input/reading_target.h"

class CArchive;
class CQrField;
class CQrFieldContext;
class CQrInputResult;
class CQrSavedFieldsList;
class CQrTmpFile;
class CSqlRelatedTableList;
class QrServices;

// ---- column adapters --------------------------------------------------------------------------------------
// Each has (name, SQL type, field number) that makes its default analysis field named like the column, and
// (name, SQL type, field) that adopts a field.

class CQrOdbcCharField : public COdbcCharField {
public:
    CQrOdbcCharField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcCharField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
    std::string m_strSpare;
};

class CQrOdbcBinaryField : public COdbcBinaryField {
public:
    CQrOdbcBinaryField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcBinaryField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcDoubleField : public COdbcDoubleField {
public:
    CQrOdbcDoubleField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcDoubleField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcDecimalField : public COdbcDecimalField {
public:
    CQrOdbcDecimalField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcDecimalField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

// A date column kept as an ODBC timestamp. A year below 100 counts as 1900 + year.
class CQrOdbcDateField : public COdbcField {
public:
    CQrOdbcDateField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcDateField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);

    void ExchangeValue(CFieldExchange& fx) override;
    void* GetValueAddress() override { return &m_value; }
    // Invalid date: "\??" (display) or "000000"; display: the field's own date form; otherwise "%d%m%Y"
    // for a categorical field and the day number for a numeric one.
    std::string GetValueText(bool display) override;
    double GetValueAsDouble() override;
    void ClearValue() override { m_value = CFieldExchange::Timestamp{}; }

    CFieldExchange::Timestamp m_value;

private:
    bool IsValidDate();
};

class CQrOdbcLongField : public COdbcLongField {
public:
    CQrOdbcLongField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcLongField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcNumericField : public COdbcNumericField {
public:
    CQrOdbcNumericField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcNumericField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcIntField : public COdbcIntField {
public:
    CQrOdbcIntField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcIntField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcBoolField : public COdbcBoolField {
public:
    CQrOdbcBoolField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcBoolField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcByteField : public COdbcByteField {
public:
    CQrOdbcByteField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcByteField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

class CQrOdbcFloatField : public COdbcFloatField {
public:
    CQrOdbcFloatField(const std::string& name, int32_t sqlType, int fieldNumber);
    CQrOdbcFloatField(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field);
};

// ---- field lists ------------------------------------------------------------------------------------------

class COdbcFieldList : public CQrObject {
public:
    COdbcFieldList();
    ~COdbcFieldList() override;
    COdbcFieldList(const COdbcFieldList&) = delete;
    COdbcFieldList& operator=(const COdbcFieldList&) = delete;

    // ---- columns ----
    int GetSize() const { return static_cast<int>(m_columns.size()); }
    COdbcField* GetAt(int i) const { return m_columns[static_cast<size_t>(i)].get(); }
    void DeleteAllColumns();
    int AddColumn(std::unique_ptr<COdbcField> column);
    void ExchangeAllValues(CFieldExchange& fx);
    void NotifyAllColumns(CFieldExchange& fx);

    // ---- saved definitions ----
    virtual CQrSavedFieldsList* GetSavedFields() const { return m_pSaved.get(); }
    void SetSavedFields(std::unique_ptr<CQrSavedFieldsList> saved);
    // The field of the first saved definition with this name and 16-bit column type, made with the field
    // number; none without saved definitions or a match.
    std::unique_ptr<CQrField> CreateFieldFromSaved(const std::string& name, int32_t sqlType,
                                                   int fieldNumber) const;
    void DeleteSavedFields();
    // The columns the saved definitions name, each with the field its definition makes, in their place of
    // a source that is not opened (a document file read back after it was written); false when a
    // definition makes no column.
    bool BuildFromSavedFields();

    // ---- operations on all fields ----
    virtual bool ChangeColumnKind(int index, int kindChoice) = 0;
    virtual CQrField* GetAnalysisField(int index) const;
    virtual bool EndFieldValues(CQrFieldContext& context) = 0;
    virtual bool ReleaseFieldWorkData(CQrFieldContext& context) = 0;
    virtual bool CreateFieldHashing() = 0;
    // CreateFieldHashing, then ResizeHashTables (record count, minimum cases) on every field that takes
    // part and is not excluded.
    virtual bool PrepareAnalysisFields(CQrFieldContext& context);
    // After the dictionaries were completed: rewrites the stored codes of the fields whose codes were
    // reordered, with progress and cancel through the context's lent dialog.
    virtual bool RemapStoredCodes(CQrInputResult& context, CQrTmpFile& codesStore);
    // Deletes every column, then adds the columns of each table in order.
    virtual bool BuildFromTables(CSqlRelatedTableList& tables);
    virtual bool AddTableColumns(CSqlRelatedTableList& tables, int tableIndex);
    // Whether fields that are the primary side of a join get no column (they are not in the SELECT).
    virtual bool PassesOverJoinedFields() const { return true; }
    virtual bool BuildFromSource(CSqlRelatedTableList& tables) = 0;

    // ---- column creators (the column is returned, not appended; none when it cannot be made) ----
    virtual std::unique_ptr<COdbcField> CreateCharColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateBinaryColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateDoubleColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateDecimalColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateDateColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateLongColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateNumericColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateIntColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateBoolColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateByteColumn(const std::string& name, int32_t sqlType) = 0;
    virtual std::unique_ptr<COdbcField> CreateFloatColumn(const std::string& name, int32_t sqlType) = 0;
    // The creator of an SQL type: 1, 12, -8, -9, -10 character; 2 numeric; 3 decimal; 4 long; 5 int; 6, 8
    // double; 7 float; 9, 10, 11 date; -7 bool; -6 byte; -2, -3 binary; none for any other type.
    std::unique_ptr<COdbcField> CreateColumnForType(const std::string& name, int32_t sqlType);

    // True for a field that takes part and is not excluded.
    static bool TakesPart(const CQrField* field);

    // The separator appended to a table name when column names are prefixed with it (empty, the default:
    // the table name stands alone).
    void SetTableSeparator(std::string separator) { m_strTableSeparator = std::move(separator); }

protected:
    // Releases the columns without deleting them (the OLE DB variant that does not own its columns).
    void ReleaseAllColumns();

    std::vector<std::unique_ptr<COdbcField>> m_columns;
    std::unique_ptr<CQrSavedFieldsList> m_pSaved;
    std::string m_strTableSeparator;
};

class CQrOdbcFieldList : public COdbcFieldList {
    QR_DECLARE_SERIAL(CQrOdbcFieldList)
public:
    CQrOdbcFieldList() = default;
    // Storing rebuilds the saved definitions from the columns and writes them as one archived object;
    // loading reads them (a damaged list leaves none).
    void Serialize(CArchive& ar) override;

    bool ChangeColumnKind(int index, int kindChoice) override;
    bool EndFieldValues(CQrFieldContext& context) override;
    bool ReleaseFieldWorkData(CQrFieldContext& context) override;
    bool CreateFieldHashing() override;
    bool BuildFromSource(CSqlRelatedTableList& tables) override;

    std::unique_ptr<COdbcField> CreateCharColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateBinaryColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDoubleColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDecimalColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDateColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateLongColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateNumericColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateIntColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateBoolColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateByteColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateFloatColumn(const std::string& name, int32_t sqlType) override;

private:
    template <class Adapter>
    std::unique_ptr<COdbcField> MakeColumn(const std::string& name, int32_t sqlType);
};

// The OLE DB reader's list: it does not own its columns (the array is emptied, not deleted).
class CQrOdbcFieldListTemp : public CQrOdbcFieldList {
public:
    ~CQrOdbcFieldListTemp() override;
};

class CQrFieldListHolder {
public:
    // A holder makes the Access kind of list with the services' factory (QrServices::accessFieldLists;
    // none given or none there: the ODBC kind).
    explicit CQrFieldListHolder(const QrServices* services = nullptr);
    ~CQrFieldListHolder();
    CQrFieldListHolder(const CQrFieldListHolder&) = delete;
    CQrFieldListHolder& operator=(const CQrFieldListHolder&) = delete;

    // Keeps the current list when it has no column but holds saved definitions (a loaded document whose
    // source is not open yet); otherwise makes an empty list of the asked kind.
    void Reset(bool accessKind);
    // For every column's field, when asked: If-use = (value == 1), Then-use the same, empty-as-value =
    // (value == 0). Answers the number of columns.
    int SetAllFlags(int value, bool ifUse, bool thenUse, bool emptyAsValue);
    // "Replace" (resetCategorical false): every numeric field becomes categorical (its "Quality" choice).
    // "Undo Replace" (resetCategorical true): every categorical field whose origin is not a text column
    // goes back to kind choice 0. One call does one of the two.
    void UpdateColumnKinds(bool resetCategorical);
    // The list's document piece; loading makes a fresh empty list of the asked kind first.
    void Serialize(CArchive& ar, bool accessKind);
    // The per-field data of the document's results (count-and-name checked when loading).
    bool SerializeFieldData(CArchive& ar, CQrInputResult& context);
    int GetCount() const { return m_pList ? m_pList->GetSize() : 0; }

    COdbcFieldList* GetList() const { return m_pList.get(); }
    void SetList(std::unique_ptr<COdbcFieldList> list) { m_pList = std::move(list); }

    // The text reader's words: change-settings flag, resume column and resume imported index.
    CQrReadingWords m_words;

private:
    std::unique_ptr<COdbcFieldList> MakeList(bool accessKind) const;
    const QrServices* m_pServices;
    std::unique_ptr<COdbcFieldList> m_pList;
};
