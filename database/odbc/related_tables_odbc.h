// The joined-table model of an ODBC data source: the model of related_tables.h bound to a connection. It
// lists the source's tables and views, reads one table's columns from the catalog (only columns of a
// readable type), adds tables by name and marks primary-key columns.
//
// Document piece: the model's piece, then the connect string with the excluded-fields marker appended, as
// one string; passwords are removed before it is written and asked for again when the source is opened.
// A model read without the marker re-reads its tables' columns from the source (ReloadTableFields); when
// the source cannot be reached the stored model is kept as it is.
//
// Threading: as the model (the interface thread builds it; a reading worker only reads it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/reading_notes.h"
#include "join/related_tables.h"

class COdbcFieldList;
class COrvOdbcDatabase;

class COdbcRelatedTableList : public CSqlRelatedTableList {
    QR_DECLARE_SERIAL(COdbcRelatedTableList)
public:
    COdbcRelatedTableList();
    ~COdbcRelatedTableList() override;
    void Serialize(CArchive& ar) override;

    // Sets the source name and connect string ("ODBC;" when empty), opens the database, takes its completed
    // connect string and chooses the named tables. Throws on a database failure; false when a table could
    // not be added.
    bool Open(const std::string& dataSource, const std::vector<std::string>& tables,
              const std::string& connect);
    const std::string& GetSourceString() const override { return m_strConnect; }

    // The tables and views of the source ("name :: [owner]" for a name with an owner).
    void ListTables(std::vector<std::string>& names) override;
    // The readable columns of a table ("name :: [owner]" reads that owner's table); none when the database
    // cannot be opened.
    std::unique_ptr<CSqlRelatedFieldList> ReadTableFields(const std::string& name);
    // Appends the table with its fields; a database failure is passed on with the table's name in front.
    bool AddTable(const std::string& name) override;
    // Re-reads every table's columns: fields of the same name and type stay (in their order), others go
    // with their joins, new columns are appended; a table the catalog no longer has is removed. Nothing
    // changes when the source cannot be opened or a catalog fails. False in that case.
    bool ReloadTableFields() override;
    // Marks the fields that belong to their table's primary key; false when a key catalog failed.
    bool ReadPrimaryKeys() override;

    COrvOdbcDatabase& Database() { return *m_pDatabase; }

    // The values of `list`'s number columns (decimal and floating-point; the list the reading of the model
    // binds, a column to each item of the select list) that the reading reads as empty, in the order of the
    // records as the reading's SELECT over the same tables gives them, each with the source's text: those
    // its driver gives as no number a double holds ("NaN", "Infinity", digits past a double's range), and
    // of a SQLite source the texts, blobs ("(binary data)") and infinities of the columns the reading takes
    // through QrSqliteNumberItem. Quotes and the SQLite flag are those the reading's connection set. None
    // when the source cannot be opened or the list is not the model's; throws CDBException when the
    // statement fails.
    QrEmptiedValues ReadEmptiedValues(const COdbcFieldList& list);

protected:
    std::unique_ptr<CSqlRelatedTableList> NewEmpty() const override;

private:
    bool EnsureConnected();
    std::shared_ptr<COrvOdbcDatabase> m_pDatabase;
};
