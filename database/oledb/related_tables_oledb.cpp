#include "database/oledb/related_tables_oledb.h"

#include <algorithm>
#include <optional>

#include "common/archive.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_init_string.h"
#include "input/moved_file.h"
#include "join/join_types.h"

QR_IMPLEMENT_SERIAL(COleDbRelatedTableList, CSqlRelatedTableList, 1)
QR_IMPLEMENT_SERIAL(COleDbRelatedTable, CSqlRelatedTable, 1)

void COleDbRelatedTable::Serialize(CArchive& ar) {
    CSqlRelatedTable::Serialize(ar);
    if (ar.IsStoring())
        ar << m_strOleDbName << m_strOleDbSchema << m_strOleDbThird;
    else
        ar >> m_strOleDbName >> m_strOleDbSchema >> m_strOleDbThird;
}

int COleDbRelatedTable::MapFieldType(int type) const {
    return QrOleDbCategoryToSqlType(type);
}

std::unique_ptr<CSqlRelatedTable> COleDbRelatedTable::Clone() const {
    std::unique_ptr<CSqlRelatedTable> copy = CSqlRelatedTable::Clone();
    auto& table = static_cast<COleDbRelatedTable&>(*copy);
    table.m_strOleDbName = m_strOleDbName;
    table.m_strOleDbSchema = m_strOleDbSchema;
    table.m_strOleDbThird = m_strOleDbThird;
    return copy;
}

std::unique_ptr<CSqlRelatedTableList> COleDbRelatedTableList::NewEmpty() const {
    auto copy = std::make_unique<COleDbRelatedTableList>();
    copy->m_pDatabase = m_pDatabase;
    return copy;
}

COleDbRelatedTableList::~COleDbRelatedTableList() = default;

void COleDbRelatedTableList::Serialize(CArchive& ar) {
    CSqlRelatedTableList::Serialize(ar);
    // Never a password in the document: it is asked for again when the source is opened.
    std::string storable;
    if (ar.IsStoring() && !m_strConnect.empty())
        storable = COleDbInitString::Parse(m_strConnect).GetStorableText();
    SerializeSource(ar, storable);
}

std::unique_ptr<CSqlRelatedFieldList> COleDbRelatedTableList::GetInputFieldDescriptions(
    const COleDbRelatedTable& table) {
    Connect();
    auto list = std::make_unique<CSqlRelatedFieldList>();
    for (const QrOleDbColumn& c : m_pDatabase->GetColumns(table.m_strOleDbName, table.m_strOleDbSchema))
        list->Add(
            std::make_unique<CSqlRelatedField>(c.name, table.GetName(), static_cast<int16_t>(c.category)));
    m_strConnect = m_pDatabase->GetConnectString();
    return list;
}

void COleDbRelatedTableList::LocateMovedSourceFile(CQrDataFilePrompt* prompt) {
    // Without a prompt (no windows) nobody could look for the file: opening it says that it is missing.
    if (!prompt) return;
    std::optional<COleDbInitString> init;
    try {
        init = COleDbInitString::Parse(m_strConnect);
    } catch (const CException&) {
        return;  // opening it says what is wrong
    }
    // Only the file sources: an ODBC data source is a name, not a file.
    const QrOleDbBackend backend = QrGetOleDbBackend(*init);
    if (backend != QrOleDbBackend::Spreadsheet && backend != QrOleDbBackend::Jet) return;
    std::string path = QrGetProviderFilePath(*init);
    if (path.empty()) return;
    const std::string previous = path;
    bool moved = false;
    if (!QrLocateMovedSourceFile(path, moved, prompt) || !moved) return;
    // The source is named by its file: the name follows the file found (the window, the reports and the
    // saved document name the file that is read).
    if (m_strSourceName == previous) m_strSourceName = path;
    if (backend == QrOleDbBackend::Spreadsheet) {
        // A workbook: its spreadsheet driver string is made again for the new path.
        m_strConnect = QrWorkbookInitString(path, QrWorkbookSkipRows(*init));
    } else {
        init->Set("Data Source", path);
        m_strConnect = init->GetText();
    }
    if (m_pDatabase) m_pDatabase->Close();
}

bool COleDbRelatedTableList::ReloadTableFields() {
    try {
        // Read everything first: a failure halfway leaves the model as it was.
        std::vector<std::unique_ptr<CSqlRelatedFieldList>> read;
        for (int t = 0; t < GetTableCount(); ++t) {
            const auto* table = dynamic_cast<const COleDbRelatedTable*>(GetTable(t));
            read.push_back(table ? GetInputFieldDescriptions(*table) : nullptr);
        }
        ApplyReadFields(read);
        return true;
    } catch (const CException&) {
        // The source cannot be opened now: the stored model stays.
        return false;
    }
}

void COleDbRelatedTableList::SetDatabase(std::shared_ptr<COleDbDatabase> database) {
    if (database != m_pDatabase) m_pDatabase = std::move(database);
    if (m_pDatabase) m_strConnect = m_pDatabase->GetConnectString();
}

void COleDbRelatedTableList::Connect() {
    if (!m_pDatabase) m_pDatabase = std::make_shared<COleDbDatabase>();
    if (!m_pDatabase->IsOpen() && !m_pDatabase->Open(m_strConnect, 2))
        throw COleDbException(QrOleDbErrorMessage({}));
}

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
    const size_t separator = name.find(kQrOleDbSeparator);
    if (separator != std::string::npos && separator > 0)
        m_pDatabase->FindTable(table->m_strOleDbName, table->m_strOleDbSchema);
    table->m_pFields = GetInputFieldDescriptions(*table);
    if (table->GetFieldCount() == 0) return false;
    CSqlRelatedTableList::AddTable(std::move(table));
    return true;
}
