// The join model of an Access database file (related_tables.h bound to an in-process Access database):
// it lists the database's tables, reads one table's readable columns (yes/no, byte, integer, long,
// currency, single, double, date, text and decimal; memo, binary, OLE and GUID columns are not offered),
// adds tables by name and writes its own SELECT text with square brackets.
//
// A saved query may be chosen like a table; its columns cannot be known (its SQL cannot be rebuilt
// reliably), so it enters the model without fields and the reader sends its name to the table server,
// which cannot open it.
//
// Document piece: the model's piece with the excluded-fields marker appended to the source name; the
// password is never written (a document of an older kind that holds ";pwd=..." after the path still
// loads: the text goes to the connect string in memory). After loading, a missing file is asked for, and
// the tables' fields are checked against the database (unless the marker says the fields were edited).
//
// Threading: as the model (the interface thread builds it; a reading worker only reads it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "join/related_tables.h"

class COrvDaoDatabase;
class CQrDataFilePrompt;

class CDaoRelatedTableList : public CSqlRelatedTableList {
    QR_DECLARE_SERIAL(CDaoRelatedTableList)
public:
    CDaoRelatedTableList();
    // Opens the database at the path (read-only, with the connect text, so a password the entry was given
    // is not asked again) and chooses the named tables, with the services (not owned, may be null) whose
    // password check and login the open asks. Throws the database's failure.
    CDaoRelatedTableList(const std::string& path, const std::vector<std::string>& tables,
                         const std::string& connect = std::string(), const QrServices* services = nullptr);
    ~CDaoRelatedTableList() override;
    void Serialize(CArchive& ar) override;

    // A copy that shares the database (the model's Clone, typed).
    std::unique_ptr<CDaoRelatedTableList> Clone() const;

    const std::string& GetSourceString() const override { return m_strConnect; }
    // The database opens again with these services' check and login.
    void SetServices(const QrServices* services) override;
    std::string& SourceString() { return m_strConnect; }
    // "SELECT [f1],[T].[f2] FROM [T],[U] WHERE [T].[k] = [U].[k]"; a field named in more than one table is
    // qualified by its table; every field is selected, joined or not. Empty without fields. The count text
    // is left alone.
    std::string BuildJoinQuery(std::string* countSql) const override;

    // The user tables of the database (saved queries are not listed).
    void ListTables(std::vector<std::string>& names) override;
    // The readable fields of a table or saved query (a query has none); throws the database's failure for
    // a name that is neither.
    std::unique_ptr<CSqlRelatedFieldList> ReadTableFields(const std::string& name);
    // Appends the table with its fields; throws the database's failure.
    bool AddTable(const std::string& name) override;
    // Keeps the chosen tables in the model, drops the others and appends the missing ones.
    bool SetSelectedTables(const std::vector<std::string>& names) override;
    // Re-reads every table's fields: fields of the same name and type stay in their order, others go with
    // their joins, new ones are appended; a table the file no longer has is dropped, a saved query stays.
    // When the file cannot be opened nothing changes and the answer is false.
    bool ReloadTableFields() override;
    // Joins the fields of the relationships the database declares (MSysRelationships), in its order, between
    // tables of the list: the referenced field gets the foreign field as partner. No type test, no test for
    // joins already there (declared relationships are taken as they are).
    bool AutoDetectRelations() override;
    // Primary keys are not marked for Access databases.
    bool ReadPrimaryKeys() override { return true; }

    COrvDaoDatabase& Database() { return *m_pDatabase; }

protected:
    std::unique_ptr<CSqlRelatedTableList> NewEmpty() const override;

private:
    void EnsureOpen();
    std::shared_ptr<COrvDaoDatabase> m_pDatabase;
};
