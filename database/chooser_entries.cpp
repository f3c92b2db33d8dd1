// The families' entries as the chooser sees them (see chooser_entries.h).
#include "database/chooser_entries.h"

#include "common/exceptions.h"
#include "database/access/dao_database.h"
#include "database/access/dao_related_tables.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/oledb_chooser.h"
#include "database/oledb/related_tables_oledb.h"
#include "join/related_tables.h"

namespace {

// Works for any family's description that has a name and a kind. Order and count are kept, so a
// field's index means the same on both sides, and an empty result means the entry gave no fields.
template <class Description>
COrvSQLInputFieldDescriptionArray Convert(const std::vector<Description>& fields) {
    COrvSQLInputFieldDescriptionArray out;
    out.reserve(fields.size());
    for (const Description& d : fields) out.push_back({d.name, d.kind});
    return out;
}

}  // namespace

// ---- ODBC
// --------------------------------------------------------------------------------------------------

CQrOdbcChooserEntry::CQrOdbcChooserEntry(COrvODBCSourcesInput& entry)
    : COrvSQLSourcesInput(entry.GetSourceNames()), m_entry(entry) {}

std::string CQrOdbcChooserEntry::GetConnectString(const std::string& name) const {
    return m_entry.GetConnectString(name);
}

int CQrOdbcChooserEntry::GetCurrentSource() const {
    return m_entry.GetCurrentSource();
}

// Returns only when the source is connected; the other two outcomes are exceptions. An error text
// left by the entry becomes a CDBException, and a failure without one is taken as the user's
// cancel, so the caller can tell the two apart.
void CQrOdbcChooserEntry::Select(int source) {
    // A source whose last connection failed is tried again when it is opened again.
    if (m_entry.ConnectAgain(source)) return;
    if (!m_entry.GetLastError().empty()) throw CDBException(m_entry.GetLastError());
    // A cancelled file or login choice: the source stays unopened, to be tried again.
    throw CUserCanceledDatabase{};
}

std::vector<std::string> CQrOdbcChooserEntry::GetTables(int source) {
    // Connecting first makes a failed source raise its reason here instead of looking like a
    // source without tables.
    Select(source);
    return m_entry.GetTables(source);
}

// There is no Select here, so asking for the queries does not itself try a failed connection
// again.
std::vector<std::string> CQrOdbcChooserEntry::GetQueries(int source) {
    return m_entry.GetQueries(source);
}

COrvSQLInputFieldDescriptionArray CQrOdbcChooserEntry::GetTableFields(int source, int table) {
    // The source may have failed since its tables were listed, so the connection is checked again
    // before the index is used.
    Select(source);
    return Convert(m_entry.GetTableFields(source, table));
}

COrvSQLInputFieldDescriptionArray CQrOdbcChooserEntry::GetQueryFields(int source, int query) {
    Select(source);
    return Convert(m_entry.GetQueryFields(source, query));
}

void CQrOdbcChooserEntry::RefreshSources() {
    m_entry.RefreshSources();
    // The base class holds its own copy of the names, taken at construction. It must follow the
    // entry's list, or a source index would point at different sources on the two sides.
    m_sourceNames = m_entry.GetSourceNames();
}

bool CQrOdbcChooserEntry::ManageDataSources() {
    // On false the names are left as they were; only a true answer copies them again.
    if (!m_entry.ManageDataSources()) return false;
    m_sourceNames = m_entry.GetSourceNames();
    return true;
}

std::unique_ptr<CSqlRelatedTableList> CQrOdbcChooserEntry::CreateRelatedTableList(
    const std::string& source, const std::vector<std::string>& tables, const std::string& connect) {
    // The connect text is handed on here, unlike in the other two families, whose entries are
    // given only the source and the tables.
    return m_entry.CreateRelatedTableList(source, tables, connect);
}

void CQrOdbcChooserEntry::FormatQualifiedName(std::string& prefix, std::string& suffix) const {
    prefix = COrvODBCSourcesInput::QualifierPrefix();
    suffix = COrvODBCSourcesInput::QualifierSuffix();
}

// ---- Access
// ------------------------------------------------------------------------------------------------

CQrDaoChooserEntry::CQrDaoChooserEntry(COrvDaoSourcesInput& entry)
    : COrvSQLSourcesInput(entry.GetSourceNames()), m_entry(entry) {
    m_strDialogTitle = entry.GetDialogTitle();
    m_strRootCaption = entry.GetRootCaption();
}

// Nothing is checked around the Access calls: an exception from the entry passes straight to the
// caller, and an empty list is returned as it is.
std::vector<std::string> CQrDaoChooserEntry::GetTables(int source) {
    return m_entry.GetTables(source);
}

std::vector<std::string> CQrDaoChooserEntry::GetQueries(int source) {
    return m_entry.GetQueries(source);
}

COrvSQLInputFieldDescriptionArray CQrDaoChooserEntry::GetTableFields(int source, int table) {
    return Convert(m_entry.GetTableFields(source, table));
}

COrvSQLInputFieldDescriptionArray CQrDaoChooserEntry::GetQueryFields(int source, int query) {
    return Convert(m_entry.GetQueryFields(source, query));
}

void CQrDaoChooserEntry::RefreshSources() {
    m_entry.RefreshSources();
    // Copied after the entry has refreshed, so that the indexes of both lists agree.
    m_sourceNames = m_entry.GetSourceNames();
}

std::unique_ptr<CSqlRelatedTableList> CQrDaoChooserEntry::CreateRelatedTableList(
    const std::string& source, const std::vector<std::string>& tables, const std::string& /*connect*/) {
    return m_entry.CreateRelatedTableList(source, tables);
}

// ---- provider
// ----------------------------------------------------------------------------------------------

CQrOleDbChooserEntry::CQrOleDbChooserEntry(COleDbSourcesInput& entry)
    : COrvSQLSourcesInput(entry.GetSourceNames()), m_entry(entry) {
    m_strDialogTitle = COleDbSourcesInput::GetTitle();
    m_strRootCaption = m_strDialogTitle;
}

int CQrOleDbChooserEntry::GetCurrentSource() const {
    return m_entry.GetCurrentSource();
}

// Both conditions are needed. An empty result without an error text is a valid answer, such as a
// database with no tables, and an error text beside a filled result does not discard that result.
void CQrOleDbChooserEntry::ThrowOnError(bool failed) const {
    if (failed && !m_entry.GetLastError().empty()) throw CDBException(m_entry.GetLastError());
}

std::vector<std::string> CQrOleDbChooserEntry::GetTables(int source) {
    std::vector<std::string> tables = m_entry.GetTables(source);
    // Tested after the call, because the error text read is the one the entry holds once it has
    // answered.
    ThrowOnError(tables.empty());
    return tables;
}

std::vector<std::string> CQrOleDbChooserEntry::GetQueries(int source) {
    // An empty list is returned without looking at the error text, so a source without queries
    // does not stop the caller.
    return m_entry.GetQueries(source);
}

COrvSQLInputFieldDescriptionArray CQrOleDbChooserEntry::GetTableFields(int source, int table) {
    COrvSQLInputFieldDescriptionArray fields = Convert(m_entry.GetTableFields(source, table));
    // Convert keeps the count, so an empty array here means the entry itself returned no fields.
    ThrowOnError(fields.empty());
    return fields;
}

COrvSQLInputFieldDescriptionArray CQrOleDbChooserEntry::GetQueryFields(int source, int query) {
    COrvSQLInputFieldDescriptionArray fields = Convert(m_entry.GetQueryFields(source, query));
    ThrowOnError(fields.empty());
    return fields;
}

void CQrOleDbChooserEntry::RefreshSources() {
    m_entry.RefreshSources();
    m_sourceNames = m_entry.GetSourceNames();
}

std::unique_ptr<CSqlRelatedTableList> CQrOleDbChooserEntry::CreateRelatedTableList(
    const std::string& source, const std::vector<std::string>& tables, const std::string& /*connect*/) {
    return m_entry.CreateRelatedTableList(source, tables);
}

void CQrOleDbChooserEntry::FormatQualifiedName(std::string& prefix, std::string& /*suffix*/) const {
    // Only the prefix is set; the suffix keeps whatever value the caller gave it.
    prefix = COleDbSourcesInput::FormatQualifiedName();
}
