// The joined-table model of a database source (its model side): the chosen tables in order, the fields of
// each table, and the joins between fields of different tables, as the field lists build their columns
// from it and the document file keeps it.
//
// Document pieces (every count a plain signed 32-bit value; every nested object an archived object of its
// own class, so the class names are part of the file format):
//   CSqlRelatedTableList: source name; table count; each table; join count; each CRelationsIndex.
//   CSqlRelatedTable: name; the field list.     CSqlRelatedFieldList: field count; each field.
//   CSqlRelatedField: name; table name; type (16 bits); key flag (16 bits).
//   CRelationsIndex: primary table, primary field, related table, related field (signed 32 bits each).
// The partner lists are not stored: the join index stands for them.
//
// Threading: the interface thread builds and edits the model; a reading worker only reads it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"

class CQrDataFilePrompt;
class CSqlRelatedTable;
class QrServices;

class CSqlRelatedField : public CObject {
    QR_DECLARE_SERIAL(CSqlRelatedField)
public:
    CSqlRelatedField() = default;
    CSqlRelatedField(std::string name, std::string tableName, int16_t type)
        : m_strName(std::move(name)), m_strTableName(std::move(tableName)), m_nType(type) {}
    void Serialize(CArchive& ar) override;

    std::string m_strName;
    std::string m_strTableName;
    int16_t m_nType = 0;
    int16_t m_nKey = 0;
    // The marker word the field lists read: the number of join partners. A field with a positive marker is
    // the primary side of a join, left out of the SELECT's columns, so it is passed over when columns are
    // built.
    int32_t GetMarker() const { return static_cast<int32_t>(m_partners.size()); }
    // Join partners: fields of other tables (not owned).
    std::vector<CSqlRelatedField*> m_partners;
};

class CSqlRelatedFieldList : public CObject {
    QR_DECLARE_SERIAL(CSqlRelatedFieldList)
public:
    void Serialize(CArchive& ar) override;
    int GetSize() const { return static_cast<int>(m_fields.size()); }
    CSqlRelatedField* GetAt(int i) const { return m_fields[static_cast<size_t>(i)].get(); }
    void Add(std::unique_ptr<CSqlRelatedField> field) { m_fields.push_back(std::move(field)); }

    std::vector<std::unique_ptr<CSqlRelatedField>> m_fields;
};

class CSqlRelatedTable : public CObject {
    QR_DECLARE_SERIAL(CSqlRelatedTable)
public:
    CSqlRelatedTable();
    explicit CSqlRelatedTable(std::string name);
    ~CSqlRelatedTable() override;
    void Serialize(CArchive& ar) override;

    const std::string& GetName() const { return m_strName; }
    int GetFieldCount() const { return m_pFields ? m_pFields->GetSize() : 0; }
    CSqlRelatedField* GetField(int i) const { return m_pFields->GetAt(i); }
    // Appends a field of this table (name, SQL type).
    CSqlRelatedField* AddField(const std::string& name, int16_t type);
    // 0 for tables whose field types are SQL types; 13 when they must be mapped (MapFieldType) first.
    virtual int GetTypeKind() const { return 0; }
    virtual int MapFieldType(int type) const { return type; }
    // A table of the same class and name with a copy of every field (name, table, type, key), no partners.
    virtual std::unique_ptr<CSqlRelatedTable> Clone() const;
    int FindFieldIndex(const std::string& name) const;  // exact; -1 when none
    CSqlRelatedField* FindField(const std::string& name) const;
    bool HasField(const std::string& name) const;  // ignoring case

    std::string m_strName;
    std::unique_ptr<CSqlRelatedFieldList> m_pFields;
};

class CRelationsIndex : public CObject {
    QR_DECLARE_SERIAL(CRelationsIndex)
public:
    CRelationsIndex() = default;
    CRelationsIndex(int32_t pt, int32_t pf, int32_t rt, int32_t rf)
        : m_nPrimaryTable(pt), m_nPrimaryField(pf), m_nRelatedTable(rt), m_nRelatedField(rf) {}
    void Serialize(CArchive& ar) override;

    int32_t m_nPrimaryTable = -1;
    int32_t m_nPrimaryField = -1;
    int32_t m_nRelatedTable = -1;
    int32_t m_nRelatedField = -1;
};

// Lends the services of the document being read to the related-table lists read on this thread while the
// scope lasts: a list read from a document reads its tables' fields again, and its connection asks the
// document's login for a password the document does not keep.
class CQrRelatedTablesReadScope {
public:
    explicit CQrRelatedTablesReadScope(const QrServices* services);
    ~CQrRelatedTablesReadScope();
    CQrRelatedTablesReadScope(const CQrRelatedTablesReadScope&) = delete;
    CQrRelatedTablesReadScope& operator=(const CQrRelatedTablesReadScope&) = delete;

    // The services lent on this thread; null when none are.
    static const QrServices* Current();

private:
    const QrServices* m_previous;
};

class CSqlRelatedTableList : public CObject {
    QR_DECLARE_SERIAL(CSqlRelatedTableList)
public:
    CSqlRelatedTableList() = default;
    explicit CSqlRelatedTableList(std::string sourceName) : m_strSourceName(std::move(sourceName)) {}
    ~CSqlRelatedTableList() override;
    void Serialize(CArchive& ar) override;

    int GetTableCount() const { return static_cast<int>(m_tables.size()); }
    CSqlRelatedTable* GetTable(int i) const { return m_tables[static_cast<size_t>(i)].get(); }
    CSqlRelatedTable* AddTable(std::unique_ptr<CSqlRelatedTable> table);
    int FindTableIndex(const std::string& name) const;
    CSqlRelatedTable* FindTable(const std::string& name) const;
    // Removes the first table of that table's name with its fields and every join to them; true when a
    // join was removed.
    bool RemoveTable(const CSqlRelatedTable* table);
    // Removes the field from every partner list and from its table (deleting it); true when a join was
    // removed.
    bool RemoveField(CSqlRelatedField* field);
    // Adds a join: primary field `from` equals related field `to`.
    static void Join(CSqlRelatedField& from, CSqlRelatedField& to) { from.m_partners.push_back(&to); }
    void ClearAllJoins();

    // Whether `candidate` may become a partner of `primary`: equal names when asked, joinable types
    // (candidate's first), and no join yet between the two fields' tables in either direction.
    bool CanJoin(const CSqlRelatedField& candidate, const CSqlRelatedField& primary, bool namesEqual) const;
    // Joins fields of equal names and joinable types: each field the primary side of at most one detected
    // join, at most one join between two tables; existing joins stay.
    virtual bool AutoDetectRelations();
    // Whether the joins leave some table unjoined (fewer joins than (tables + 1) / 2, or a table in none).
    bool HasUnjoinedTable() const;
    // The source kinds' operations (the model alone has no source: it lists, adds and reads nothing).
    virtual void ListTables(std::vector<std::string>& /*names*/) {}
    // Appends the named table with its fields read from the source; false (or a throw) when it cannot.
    virtual bool AddTable(const std::string& /*name*/) { return false; }
    // Keeps the chosen tables (and the joins among them), drops the others and adds the missing names in
    // order through AddTable; stops with false when a table cannot be added.
    virtual bool SetSelectedTables(const std::vector<std::string>& names);
    virtual bool ReloadTableFields() { return false; }
    virtual bool ReadPrimaryKeys() { return false; }

    // A copy of the same class: source name, connect string, excluded-fields marker, tables and joins. Its
    // quotes start empty (the reader's connection sets them); the database kinds share the connection.
    std::unique_ptr<CSqlRelatedTableList> Clone() const;

    // The SELECT text of the chosen tables: every field without join partners in the select list, the
    // joins in WHERE; identifiers quoted with the list's quote strings (closing quote doubled inside). When
    // countSql is given: a text X in it becomes "SELECT X FROM ...", an empty one "SELECT COUNT(*) FROM ...",
    // with the same WHERE. An empty select list gives the empty text and leaves countSql alone.
    virtual std::string BuildJoinQuery(std::string* countSql) const;
    // The columns of BuildJoinQuery's select list, in its order, as it writes them.
    std::vector<std::string> SelectedColumns() const;
    // The SELECT a reader runs: BuildJoinQuery's text, except that with m_bSqliteNumbers every column of
    // floating-point numbers (SQL types FLOAT, REAL and DOUBLE) is selected through QrSqliteNumberItem, so
    // that its values keep all their digits.
    std::string BuildReadingQuery(std::string* countSql) const;
    // " ORDER BY " and the key columns of every table in FROM order (m_readingKeys), written as a column of a
    // joined model's select list is; empty when some table has no key. Every statement that numbers the
    // records (the reading, the values it read as empty) ends with it, so that they number them alike.
    std::string ReadingOrder() const;
    // The string a reader connects with (the source name here; the database kinds give the connect string).
    virtual const std::string& GetSourceString() const { return m_strSourceName; }
    // The services of the document the list belongs to (not owned; null: none), which the database kinds
    // ask for a login when their connection must be made again. The analysis context lends its own when
    // it takes the list or reads it from a document (CQrRelatedTablesReadScope); a copy keeps them.
    virtual void SetServices(const QrServices* services) { m_pServices = services; }
    const QrServices* GetServices() const { return m_pServices; }

    std::string m_strSourceName;
    std::string m_strConnect;
    std::string m_strQuotePrefix;
    std::string m_strQuoteSuffix;
    std::string m_strExcludedMarker;
    // Set by a reader's connection (not stored, false in a copy): the source is SQLite, whose driver hands
    // REAL values over with 15 digits (BuildReadingQuery).
    bool m_bSqliteNumbers = false;
    // Set by a reader's connection (not stored, empty in a copy): per table name the columns that give its
    // rows one order (its primary key, else a row number of the source's own), for ReadingOrder.
    std::map<std::string, std::vector<std::string>> m_readingKeys;

protected:
    // The source part of the piece: writing puts `storable` (the connect string without passwords) with the
    // marker appended; reading takes the connect string, moves a final ";;" into the marker, and re-reads
    // the tables' fields from the source when the marker is not set.
    void SerializeSource(CArchive& ar, const std::string& storable);
    // While a document is read, after the connect string and before the fields are read again: a source
    // whose connect string names a file that is no longer there may ask the user for it. Nothing by default.
    virtual void LocateMovedSourceFile(CQrDataFilePrompt* /*prompt*/) {}
    // Removes a final ";;" from the text; true when there was one.
    static bool TakeMarker(std::string& text);
    // Brings every table in line with the fields read for it (one entry per table, in order): fields of the
    // same name and type stay in their order, the others go with their joins, read fields not matched are
    // appended; an empty entry removes the table (the source no longer has it); a null entry leaves the
    // table as it is.
    void ApplyReadFields(const std::vector<std::unique_ptr<CSqlRelatedFieldList>>& read);
    // An empty list of this class for Clone (the database kinds give theirs the same connection).
    virtual std::unique_ptr<CSqlRelatedTableList> NewEmpty() const;

public:
    // The joins as positions (primary table, field, related table, field), tables then fields then
    // partners in order; ApplyIndex replaces every join by those of the index (invalid entries skipped).
    std::vector<CRelationsIndex> BuildIndex() const;
    bool IsValidIndex(const CRelationsIndex& e) const;
    void ApplyIndex(const std::vector<CRelationsIndex>& index);

private:
    // BuildJoinQuery's text; with `sqliteNumbers` the columns of floating-point numbers as BuildReadingQuery
    // selects them.
    std::string JoinQuery(std::string* countSql, bool sqliteNumbers) const;

    const QrServices* m_pServices = nullptr;
    std::vector<std::unique_ptr<CSqlRelatedTable>> m_tables;
    std::vector<std::unique_ptr<CRelationsIndex>> m_loadedIndex;
    std::vector<std::unique_ptr<CRelationsIndex>> m_storedIndex;
};
