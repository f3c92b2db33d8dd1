/*
 * Ties the list of related tables to an OLE DB database: it connects when a table is to be added,
 * reads that table's columns and turns them into fields. SetSelectedTables brings the list in line
 * with a set of names and calls AddTable for the new ones. The connect text is taken from the
 * database and stored after the base list's data, so loading reads in that same order.
 */
#include "inputui/related_tables_oledb.h"

#include <algorithm>

#include "common/archive.h"
#include "database/oledb_database.h"

QR_IMPLEMENT_SERIAL(COleDbRelatedTableList, CSqlRelatedTableList, 1)

COleDbRelatedTableList::~COleDbRelatedTableList() = default;

void COleDbRelatedTableList::Serialize(CArchive& ar) {
    CSqlRelatedTableList::Serialize(ar);
    if (ar.IsStoring()) {
        // Never a password in the document: it is asked for again when the source is opened.
        const std::string connect =
            m_strConnect.empty() ? std::string() : COleDbInitString::Parse(m_strConnect).GetStorableText();
        ar.WriteString(connect + m_strExcludedMarker);
        return;
    }
    m_strConnect = ar.ReadString();
    m_strExcludedMarker.clear();
    // The marker was written directly behind the connect text, so it is cut off again here:
    // "A=1;;" becomes "A=1" and the marker ";;".
    if (m_strConnect.size() >= 2 && m_strConnect.compare(m_strConnect.size() - 2, 2, ";;") == 0) {
        m_strConnect.resize(m_strConnect.size() - 2);
        m_strExcludedMarker = ";;";
    }
}

// Passing null lets go of the database but keeps the connect text, from which Connect can open a
// new one.
void COleDbRelatedTableList::SetDatabase(std::shared_ptr<COleDbDatabase> database) {
    if (database != m_pDatabase) m_pDatabase = std::move(database);
    if (m_pDatabase) m_strConnect = m_pDatabase->GetConnectString();
}

void COleDbRelatedTableList::Connect() {
    if (!m_pDatabase) m_pDatabase = std::make_shared<COleDbDatabase>();
    if (!m_pDatabase->IsOpen() && !m_pDatabase->Open(m_strConnect, 2))
        throw COleDbException(QrOleDbErrorMessage({}));
}

// Appends to names, tables before views. It does not connect by itself: without an open database,
// names stays as it is.
void COleDbRelatedTableList::ListTables(std::vector<std::string>& names) {
    if (!m_pDatabase || !m_pDatabase->IsOpen()) return;
    OleDbNameLists lists;
    m_pDatabase->ListTablesAndViews(lists, nullptr);
    names.insert(names.end(), lists.tableNames.begin(), lists.tableNames.end());
    names.insert(names.end(), lists.viewNames.begin(), lists.viewNames.end());
}

bool COleDbRelatedTableList::AddTable(const std::string& name) {
    auto table = std::make_unique<COleDbRelatedTable>(name);
    Connect();
    table->m_strOleDbName = name;
    // A name with the separator after its first character goes to FindTable along with the schema
    // string; any other name goes to GetColumns as it stands.
    const size_t separator = name.find(kQrOleDbSeparator);
    if (separator != std::string::npos && separator > 0)
        m_pDatabase->FindTable(table->m_strOleDbName, table->m_strOleDbSchema);
    const std::vector<QrOleDbColumn> columns =
        m_pDatabase->GetColumns(table->m_strOleDbName, table->m_strOleDbSchema);
    // The table joins the list only after its columns are known, so a failure leaves the list
    // unchanged.
    if (columns.empty()) return false;
    for (const QrOleDbColumn& c : columns) table->AddField(c.name, static_cast<int16_t>(c.category));
    m_strConnect = m_pDatabase->GetConnectString();
    CSqlRelatedTableList::AddTable(std::move(table));
    return true;
}

bool COleDbRelatedTableList::SetSelectedTables(const std::vector<std::string>& names) {
    std::vector<std::string> remaining = names;
    auto chosen = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    // Joins to tables that are not chosen are cut before any table is removed, because the test
    // reads the name from the partner field itself.
    for (int t = 0; t < GetTableCount(); ++t) {
        CSqlRelatedTable* table = GetTable(t);
        for (int f = 0; f < table->GetFieldCount(); ++f)
            std::erase_if(table->GetField(f)->m_partners,
                          [&](const CSqlRelatedField* p) { return !chosen(p->m_strTableName); });
    }
    // Runs backwards so that a removal does not shift the positions still to be visited.
    for (int t = GetTableCount() - 1; t >= 0; --t) {
        CSqlRelatedTable* table = GetTable(t);
        auto it = std::find(remaining.rbegin(), remaining.rend(), table->GetName());
        // Each table that stays uses up one entry of remaining, so only the names still to be
        // added are left. std::next(it).base() is the forward iterator to the element that it
        // points to, as erase takes no reverse iterator.
        if (it != remaining.rend())
            remaining.erase(std::next(it).base());
        else
            RemoveTable(table);
    }
    // The first name that yields no columns ends the call; the removals and the tables added
    // before it stay in effect.
    for (const std::string& name : remaining)
        if (!AddTable(name)) return false;
    return true;
}
