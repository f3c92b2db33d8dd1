// The table server's record layer: a recordset over an Access table or over the result of a SELECT (both
// read through the Jet library), with the moves and counted positioning the protocol's read commands use,
// and the field objects that turn each column's current value into the text that travels in the values
// text of a record.
//
// Field texts: yes/no "Yes" / "No"; byte, short and long as decimal digits; single, double and decimal
// "%.6f" with "." and no grouping; currency with "." and the fewest decimals; dates DDMMYYYY with a
// four-digit year; binary and OLE empty; a null value empty. Columns of other types (binary, GUID,
// attachments) get no field object and are left out of the record.
//
// Single-threaded, like the whole server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/jet/jet_bridge.h"
#include "database/jet/jet_database.h"

namespace tabrix {

// The type codes of the field objects.
enum RecordFieldType : int {
    FieldBinary = 0,
    FieldYesNo = 1,
    FieldByte = 2,
    FieldCurrency = 3,
    FieldDate = 4,
    FieldDouble = 5,
    FieldLong = 6,
    FieldShort = 7,
    FieldFloat = 8,
    FieldText = 9,
};

// The field object of one column: its name, type and the column it reads.
class COrvRecordField {
public:
    COrvRecordField(std::string name, RecordFieldType type, size_t column)
        : m_name(std::move(name)), m_type(type), m_column(column) {}
    const std::string& GetName() const { return m_name; }
    RecordFieldType GetType() const { return m_type; }
    size_t Column() const { return m_column; }
    // The text of the value (taken from the record's decoded values).
    std::string GetText(const jet::JetValue& value) const;

private:
    std::string m_name;
    RecordFieldType m_type;
    size_t m_column;
};

// The field type for a DAO column type, or nothing when such a column is left out.
bool FieldTypeForDaoType(int daoType, RecordFieldType& type);

// What a recordset reads: a table or a SELECT result, by zero-based position.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<jet::JetColumn>& Columns() const = 0;
    virtual uint64_t RowCount() = 0;
    virtual bool ReadRow(uint64_t position) = 0;
    virtual const std::vector<jet::JetValue>& Values() const = 0;
};

std::unique_ptr<RowSource> MakeTableSource(std::unique_ptr<jet::JetTable> table);
std::unique_ptr<RowSource> MakeSelectSource(std::unique_ptr<jet::JetSqlResult> result);

// A read-only recordset. Its position is before the first record, on a record, or after the last one; a
// freshly opened recordset stands on its first record (before it, and after its end, when it is empty).
class COrvRecordset {
public:
    explicit COrvRecordset(std::unique_ptr<RowSource> source);

    size_t GetFieldCount() const { return m_fields.size(); }
    const std::vector<COrvRecordField>& Fields() const { return m_fields; }

    bool IsBOF();
    bool IsEOF();
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrev();
    // Moves to the one-based record number, stepping no further than the last record and no nearer than
    // the first (the counted move of the protocol): a number past the end ends on the last record.
    void MoveTo(uint64_t target);
    uint64_t GetRecordCount();

    // The field texts of the current record.
    std::vector<std::string> FieldTexts();

private:
    bool Exists(int64_t position);  // whether a record stands at the zero-based position
    std::unique_ptr<RowSource> m_source;
    std::vector<COrvRecordField> m_fields;
    int64_t m_position = -1;  // -1 before the first record; the record count after the last
    bool m_afterLast = false;
};

}  // namespace tabrix
