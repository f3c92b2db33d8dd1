// The joined-table model of a provider source: the model of related_tables.h bound to a shared provider
// connection (the chooser entry hands its connection over; the list, its copies and the reader share it,
// and the last holder deletes it). It lists the source's tables and views, adds a table by its display
// name ("name :: schema") with every column of the table as a field, and keeps the connect string.
//
// Document piece: the model's piece, then the connect string without passwords and with the
// excluded-fields marker appended, as one string; a password is asked for again when the source is opened.
//
// Threading: as the model (the interface thread builds it; a reading worker only reads it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "join/related_tables.h"

class COleDbDatabase;

// A table of a provider source: its display name, and the provider's name and schema of the table. Its
// fields' types are the provider layer's column categories, mapped to SQL types when two are compared.
// Document piece: the table's piece, then the three strings (name, schema entry, third name) in order.
class COleDbRelatedTable : public CSqlRelatedTable {
    QR_DECLARE_SERIAL(COleDbRelatedTable)
public:
    COleDbRelatedTable() = default;
    explicit COleDbRelatedTable(std::string name) : CSqlRelatedTable(std::move(name)) {}
    void Serialize(CArchive& ar) override;
    // The kind of table of a provider source.
    static constexpr int kTypeKind = 13;
    int GetTypeKind() const override { return kTypeKind; }
    int MapFieldType(int type) const override;
    std::unique_ptr<CSqlRelatedTable> Clone() const override;

    const std::string& GetOleDbName() const { return m_strOleDbName; }
    const std::string& GetOleDbListEntry() const { return m_strOleDbSchema; }
    const std::string& GetOleDbThirdName() const { return m_strOleDbThird; }

    std::string m_strOleDbName;
    std::string m_strOleDbSchema;
    std::string m_strOleDbThird;  // stored and copied; nothing sets it
};

class COleDbRelatedTableList : public CSqlRelatedTableList {
    QR_DECLARE_SERIAL(COleDbRelatedTableList)
public:
    COleDbRelatedTableList() = default;
    explicit COleDbRelatedTableList(std::string sourceName) : CSqlRelatedTableList(std::move(sourceName)) {}
    ~COleDbRelatedTableList() override;
    void Serialize(CArchive& ar) override;

    // Shares the given connection (unless it is already the list's) and takes its connect string.
    void SetDatabase(std::shared_ptr<COleDbDatabase> database);
    const std::shared_ptr<COleDbDatabase>& GetDatabase() const { return m_pDatabase; }
    const std::string& GetSourceString() const override { return m_strConnect; }
    // The connection opens again with these services' password check.
    void SetServices(const QrServices* services) override;

    // Makes a connection when the list has none and opens it with the connect string when it is closed.
    // Throws COleDbException when it cannot be opened.
    void Connect();
    // The display names of the source's tables, then of its views.
    void ListTables(std::vector<std::string>& names) override;
    // Appends the table with a field per column (any category; the category is the field's type). Throws
    // on a provider failure; false when the table has no column.
    bool AddTable(const std::string& name) override;
    // The table's fields as the provider describes its columns (every category); throws on a provider
    // failure.
    std::unique_ptr<CSqlRelatedFieldList> GetInputFieldDescriptions(const COleDbRelatedTable& table);
    // Re-reads every table's fields (same name and category stay in order, new ones appended, a table
    // without columns dropped). Nothing changes when the source cannot be opened: false then.
    bool ReloadTableFields() override;
    // An Access file or a workbook that is no longer where the connect string names it: the user is asked to
    // find it (the document's prompt for a moved data file), and the file chosen goes into the string.
    void LocateMovedSourceFile(CQrDataFilePrompt* prompt) override;

protected:
    std::unique_ptr<CSqlRelatedTableList> NewEmpty() const override;

private:
    std::shared_ptr<COleDbDatabase> m_pDatabase;
};
