/*
 * Keeps one provider connection and answers the chooser's questions about it from cached lists.
 * OpenDataSourceString fills the source names and their schemas, SelectSource loads the tables and
 * views of one source, and the table, view and field queries go through that selection. Source
 * names and schemas are parallel by index, as are the names and schemas inside m_lists. Provider
 * exceptions from opening, listing or describing are caught here and kept as the last error text.
 */
#include "database/oledb/oledb_chooser.h"

#include "common/stringtable.h"
#include "database/oledb/data_link.h"
#include "database/oledb/related_tables_oledb.h"

// The connection object exists from the start, though unopened, because SetServices uses it
// without a null check.
COleDbSourcesInput::COleDbSourcesInput(std::vector<std::string> sources)
    : m_sources(std::move(sources)), m_pDatabase(std::make_shared<COleDbDatabase>()) {}

// The pointer is also kept here because OpenDataSourceString builds a new connection object that
// needs the same services.
void COleDbSourcesInput::SetServices(const QrServices* services) {
    m_pServices = services;
    m_pDatabase->SetServices(services);
}

std::string COleDbSourcesInput::GetTitle() {
    return QrLoadString(61412);
}

// Opens and lists through a separate object and swaps it in only when both have succeeded, so a
// failure leaves the old connection, names and lists in place. The current index is reset to -1
// even then; ChooseDataLink puts it back.
bool COleDbSourcesInput::OpenDataSourceString(const std::string& initString) {
    m_nCurrentSource = -1;
    auto database = std::make_shared<COleDbDatabase>();
    database->SetServices(m_pServices);
    try {
        // Open returns false only for an empty string; its other failures arrive as exceptions.
        if (!database->Open(initString, 4)) {
            m_strLastError = QrOleDbErrorMessage({});
            return false;
        }
        std::vector<std::string> display, schemas;
        database->GetSourceEntries(display, schemas);
        m_sourceSchemas = schemas;
        m_pDatabase = std::move(database);
        m_sources = display;
        m_lists = OleDbNameLists{};
        return true;
    } catch (const CException& e) {
        m_strLastError = e.what();
        return false;
    }
}

bool COleDbSourcesInput::ChooseDataLink() {
    m_strLastError.clear();
    CQrDataLinkPrompt* prompt = QrGetDataLinkPrompt(m_pServices);
    if (!prompt) return false;
    // The entry starts with an unopened connection: only an opened one gives the start string.
    std::string initString = m_pDatabase && !m_pDatabase->GetConnectString().empty()
                                 ? m_pDatabase->GetConnectString()
                                 : QrGetLastOleDbInitString();
    if (!prompt->PromptDataSource(initString)) return false;
    // The lists survive a failed open, so the index that belongs to them has to be restored with
    // them.
    const int current = m_nCurrentSource;
    if (OpenDataSourceString(initString)) return true;
    m_nCurrentSource = current;
    return false;
}

bool COleDbSourcesInput::SelectSource(int source) {
    // The cached lists are reused while the source stays the same; resetting the index to -1 is
    // what forces a new listing.
    if (source == m_nCurrentSource || !m_pDatabase) return true;
    if (source < 0 || source >= GetSourceCount() ||
        !m_pDatabase->IsSameDataSource(m_sources[static_cast<size_t>(source)]))
        return false;
    m_nCurrentSource = source;
    m_lists = OleDbNameLists{};
    m_strLastError.clear();
    try {
        const size_t i = static_cast<size_t>(source);
        // A missing or empty schema becomes a null filter, which lists the tables of all schemas.
        const bool restricted = i < m_sourceSchemas.size() && !m_sourceSchemas[i].empty();
        m_pDatabase->ListTablesAndViews(m_lists, restricted ? &m_sourceSchemas[i] : nullptr);
        return true;
    } catch (const CException& e) {
        m_lists = OleDbNameLists{};
        m_strLastError = e.what();
        return false;
    }
}

std::vector<std::string> COleDbSourcesInput::GetTables(int source) {
    SelectSource(source);
    return m_lists.tableNames;
}

std::vector<std::string> COleDbSourcesInput::GetQueries(int /*source*/) const {
    return m_lists.viewNames;
}

std::vector<QrOdbcFieldDescription> COleDbSourcesInput::Describe(int source,
                                                                 const std::vector<std::string>& names,
                                                                 const std::vector<std::string>& schemas,
                                                                 int index) {
    std::vector<QrOdbcFieldDescription> out;
    // The order matters: selecting may refill the lists that `names` refers to, so the index is
    // checked afterwards.
    if (!SelectSource(source) || !m_pDatabase || index < 0 || static_cast<size_t>(index) >= names.size())
        return out;
    m_strLastError.clear();
    try {
        const size_t i = static_cast<size_t>(index);
        // GetColumns strips the schema from the display name: for table "Orders" of schema "dbo"
        // it removes the separator and "dbo", then asks for "Orders".
        for (const QrOleDbColumn& c : m_pDatabase->GetColumns(names[i], i < schemas.size() ? schemas[i] : ""))
            out.push_back({c.name, QrOleDbSourceKind(c.category)});
    } catch (const CException& e) {
        m_strLastError = e.what();
    }
    return out;
}

std::vector<QrOdbcFieldDescription> COleDbSourcesInput::GetTableFields(int source, int table) {
    SelectSource(source);
    return Describe(source, m_lists.tableNames, m_lists.tableSchemas, table);
}

std::vector<QrOdbcFieldDescription> COleDbSourcesInput::GetQueryFields(int source, int view) {
    SelectSource(source);
    return Describe(source, m_lists.viewNames, m_lists.viewSchemas, view);
}

// Rereads the entries over the existing connection without reopening it. If that throws, both
// source lists stay empty.
void COleDbSourcesInput::RefreshSources() {
    m_nCurrentSource = -1;
    m_lists = OleDbNameLists{};
    m_sources.clear();
    m_sourceSchemas.clear();
    if (!m_pDatabase) return;
    try {
        m_pDatabase->GetSourceEntries(m_sources, m_sourceSchemas);
    } catch (const CException& e) {
        m_strLastError = e.what();
    }
}

std::unique_ptr<COleDbRelatedTableList> COleDbSourcesInput::CreateRelatedTableList(
    const std::string& source, const std::vector<std::string>& tables) {
    auto list = std::make_unique<COleDbRelatedTableList>(source);
    // The connection is shared, and a later open replaces the entry's pointer instead of reopening
    // this object.
    list->SetDatabase(m_pDatabase);
    list->SetSelectedTables(tables);
    return list;
}
