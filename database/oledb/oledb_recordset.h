// The provider layer's recordset: a forward-reading cursor over the rows of one statement, with a 1-based
// position and a record count that the moves correct (the count starts as the counted value, grows while
// rows keep coming beyond it and shrinks to the last row number when the rows end before it), and the
// SELECT text of a join model in the provider's quote characters.
//
// The rows come from a row source of a backend (a worksheet, an ODBC statement, a bridged SQLite result);
// the recordset only restarts, skips and fetches.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/sheet/xlsx_sheet.h"
#include "input/reading_notes.h"

class COdbcFieldList;
class COleDbRelatedTableList;
class CSqlRelatedTableList;

// Rows of one statement. After Restart() the source stands before the first row; Fetch() steps to the
// next row and answers false at the end; the values are those of the row fetched last.
class QrOleDbRowSource {
public:
    virtual ~QrOleDbRowSource() = default;
    virtual void Restart() = 0;
    virtual bool Fetch() = 0;
    virtual size_t GetColumnCount() const = 0;
    virtual bool IsNull(size_t column) const = 0;
    virtual std::string GetText(size_t column) const = 0;
    virtual double GetNumber(size_t column) const = 0;
    // A value of the fetched row that the source holds but the rows read as NULL, being no number of its
    // number column (an ODBC driver's "NaN", a number beyond a double's range): true with the source's text
    // of it.
    virtual bool GetEmptiedText(size_t /*column*/, std::string& /*text*/) const { return false; }
};

// The records of one worksheet (its first row names the fields); an empty cell is NULL.
class QrSheetRowSource : public QrOleDbRowSource {
public:
    explicit QrSheetRowSource(const qrsheet::Sheet& sheet);
    void Restart() override { m_next = 0; }
    bool Fetch() override;
    size_t GetColumnCount() const override { return m_width; }
    bool IsNull(size_t column) const override;
    std::string GetText(size_t column) const override;
    double GetNumber(size_t column) const override;

private:
    const qrsheet::Sheet& m_sheet;
    size_t m_width;
    uint32_t m_count;
    uint32_t m_next = 0;
    std::vector<qrsheet::Cell> m_row;
};

class COleDbRecordset {
public:
    // Takes over the rows (none: not open); the record count starts at 0 (the reader sets the counted
    // value).
    explicit COleDbRecordset(std::unique_ptr<QrOleDbRowSource> rows);
    virtual ~COleDbRecordset();
    // Replaces the rows (the position is 0 again; the record count stays).
    void Attach(std::unique_ptr<QrOleDbRowSource> rows);

    bool IsOpen() const { return m_rows != nullptr; }
    void Close() { m_rows.reset(), m_nCount = 0; }
    bool IsBOF() const { return m_nPosition < 1; }
    bool IsEOF() const { return m_nPosition > m_nCount; }
    void MoveNext();
    void MovePrev();
    void MoveFirst();
    void MoveLast();
    void MoveTo(int32_t n);
    int32_t GetRecordCount() const { return m_nCount; }
    void SetRecordCount(int32_t count) { m_nCount = count; }
    int32_t GetPosition() const { return m_nPosition; }
    bool IsNull(size_t column) const { return !m_bOnRow || m_rows->IsNull(column); }
    const QrOleDbRowSource& Rows() const { return *m_rows; }

    // The number of rows of a counting source: its first row's first column, 0 for an empty result.
    static int32_t CountRecords(QrOleDbRowSource& rows);

protected:
    // Called after every fetch that reached a row.
    virtual void RowFetched() {}

private:
    // Fetches one row after skipping `skip` rows; true on a row, false at the end of the rows.
    bool FetchAfter(int64_t skip);
    void EndOfRows(int32_t p);

    std::unique_ptr<QrOleDbRowSource> m_rows;
    int32_t m_nPosition = 0;
    int32_t m_nCount = 0;
    bool m_bOnRow = false;
};

class COdbcField;
class COleDbDatabase;

// The recordset of the program's columns: every fetched row's values go straight into the value buffers of
// the columns at the same positions (a NULL clears the buffer). Texts are read whole (values that differ
// only past a cut would become one); bytes are cut to 50; whole numbers are rounded and held to their
// type's range; currency keeps ten-thousandths; a date column takes the row source's day number.
class COleDbMainRecordset : public COleDbRecordset {
public:
    // The columns are not owned (a reader thread's columns are its own share of the field list).
    COleDbMainRecordset(std::vector<COdbcField*> columns, COleDbDatabase& database);
    ~COleDbMainRecordset() override;

    // The SELECT of the join model in the connection's quote characters (QrOleDbBuildSelect); one to be read
    // (`reading`) selects the columns of floating-point numbers of a SQLite source with all their digits,
    // one only shown gives them as they stand.
    // `order` ends the statements that read rows (QrOleDbReadingOrder).
    std::string BuildSelect(CSqlRelatedTableList& tables, std::string& columnBuffer, bool quote,
                            bool reading = true, const std::string& order = {}) const;
    // Runs the SELECT, on a connection of its own with `ownConnection` (a reader thread); throws
    // COleDbException when it fails.
    void Open(const std::string& select, bool ownConnection);
    const std::vector<COdbcField*>& Columns() const { return m_columns; }

protected:
    void RowFetched() override;

private:
    struct Binding;
    std::vector<COdbcField*> m_columns;
    std::vector<Binding> m_bindings;
    COleDbDatabase& m_database;
};

// Whether the reading SELECTs over the connection take the columns of floating-point numbers through
// QrSqliteNumberItem: the source is SQLite, as its driver tells (its driver hands REAL values over with 15
// digits).
bool QrOleDbSqliteNumbers(const COleDbDatabase& database);
// Whether a column of the category (QrCategory...) is read as a floating-point number (an eight-byte whole
// number is too).
bool QrOleDbFloatingCategory(int category);
// The names of the fields of the list whose columns are of a floating-point category.
std::vector<std::string> QrOleDbFloatingFieldNames(const COdbcFieldList& list);

// The values of a SQLite source's number columns (the field list's `names`, of floating-point categories)
// that are no numbers: SQLite keeps texts and blobs in any column, and the reading takes them, as infinite
// numbers, as empty. In the order of the records as the reading's SELECT over the same tables gives them,
// each with its text ("(binary data)" for a blob). None for another source.
QrEmptiedValues QrSqliteEmptiedValues(COleDbRelatedTableList& tables, const std::vector<std::string>& names);

// The values of an ODBC source's number columns (the field list's columns of floating-point categories)
// that the reading reads as empty, in the order of the records as the reading's SELECT over the same tables
// gives them, each with the source's text: a SQLite source's as QrSqliteEmptiedValues finds them, any other
// source's those its driver gives as no number of a double ("NaN", "Infinity", a numeric past a double's
// range). None, without a statement, for another kind of source or without tables or fields. Throws
// COleDbException when the source cannot be opened or read.
QrEmptiedValues QrOleDbEmptiedValues(CSqlRelatedTableList* tables, const COdbcFieldList* list);

// The SELECT text of a join model in the quote characters P and S, which are also written into the model.
// Each table's display name "name :: schema" gives its name and schema; the owner prefix is Q(schema) + "."
// for a table with a schema; a column is written with the table reference (owner prefix + Q(name) with its
// first "." turned into "#", + ".") when the table has an owner or the model has several tables. A field
// with join partners goes into WHERE instead of the select list (a partner whose table is not in the model
// is left out). Identifiers are quoted with the closing quote doubled inside.
//
// columnBuffer: a text X becomes "SELECT X FROM ..." (X quoted as QrOleDbQuoteColumn quotes it when `quote`
// is set and it holds neither quote character), an empty one "SELECT COUNT(*) FROM ..."; both followed by
// the same WHERE. With no table the answer is empty and the buffer untouched. With `sqliteNumbers` every
// selected field of a floating-point category (QrOleDbFloatingCategory) is selected through
// QrSqliteNumberItem, named after the field; the column buffer is taken as it stands.
// A column of the field list in a statement: "table.field" (the name a field gets when a field of another
// table has its name) as the select list writes that table's column (its reference, then the field) when the
// table is in the model and has that field, any other name quoted whole, so that a column named
// "Sepal.Length" stays one name.
std::string QrOleDbQuoteColumn(const CSqlRelatedTableList& tables, const std::string& name,
                               const std::string& prefix, const std::string& suffix);

// `order` (QrOleDbReadingOrder) ends the statements that read rows, not the count.
std::string QrOleDbBuildSelect(CSqlRelatedTableList& tables, const std::string& prefix,
                               const std::string& suffix, std::string& columnBuffer, bool quote,
                               bool sqliteNumbers = false, const std::string& order = {});

// The order every statement that numbers the records of the model ends with, so that all of them number
// the records alike (each group of columns a reader thread reads, the values read as empty, the record
// looked up): " ORDER BY " and the key columns (COleDbDatabase::GetRowKey) of every table in FROM order,
// each through its table. Empty where the source hands its rows over in one order anyway; nullopt where a
// table has no key (a view): the reading then reads all its columns through one statement.
std::optional<std::string> QrOleDbReadingOrder(const CSqlRelatedTableList& tables,
                                               const COleDbDatabase& database);

// Splits a table display name "name :: schema" (at its first separator) into name and schema.
void QrOleDbSplitDisplayName(const std::string& display, std::string& name, std::string& schema);
