#include "database/odbc/related_tables_odbc.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/numtext.h"
#include "database/access/dao_database.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/odbc_field.h"
#include "join/sql_names.h"

QR_IMPLEMENT_SERIAL(COdbcRelatedTableList, CSqlRelatedTableList, 1)

COdbcRelatedTableList::COdbcRelatedTableList() : m_pDatabase(std::make_shared<COrvOdbcDatabase>()) {}

std::unique_ptr<CSqlRelatedTableList> COdbcRelatedTableList::NewEmpty() const {
    auto copy = std::make_unique<COdbcRelatedTableList>();
    copy->m_pDatabase = m_pDatabase;
    return copy;
}

COdbcRelatedTableList::~COdbcRelatedTableList() {
    if (m_pDatabase) m_pDatabase->Close();
}

void COdbcRelatedTableList::Serialize(CArchive& ar) {
    CSqlRelatedTableList::Serialize(ar);
    // Never a password in the document: it is asked for again when the source is opened.
    SerializeSource(ar, ar.IsStoring() ? QrStripPasswords(m_strConnect) : std::string());
}

bool COdbcRelatedTableList::ReloadTableFields() {
    try {
        if (!EnsureConnected()) return false;
        // Read everything first: a catalog failure halfway leaves the model as it was.
        std::vector<std::unique_ptr<CSqlRelatedFieldList>> read;
        for (int t = 0; t < GetTableCount(); ++t) {
            read.push_back(ReadTableFields(GetTable(t)->GetName()));
            if (!read.back()) return false;
        }
        ApplyReadFields(read);
        return true;
    } catch (const CDBException&) {
        return false;
    }
}

bool COdbcRelatedTableList::EnsureConnected() {
    if (m_pDatabase->IsOpen()) return true;
    if (!m_pDatabase->OpenEx(m_strSourceName, m_strConnect, true, false)) {
        // A server that wants the password a document does not keep: the login asks it again.
        COdbcChooserUi* ui = QrGetOdbcLoginUi(GetServices());
        std::string completed;
        bool asked = false;
        try {
            if (!ui || !QrCompleteOdbcLogin(*ui, m_strSourceName, m_strConnect, completed, asked))
                return false;
        } catch (const CDBException&) {
            return false;
        }
        if (!m_pDatabase->OpenEx(m_strSourceName, completed, true, false)) return false;
    }
    if (m_pDatabase->GetConnect() != m_strConnect) m_strConnect = m_pDatabase->GetConnect();
    return true;
}

bool COdbcRelatedTableList::Open(const std::string& dataSource, const std::vector<std::string>& tables,
                                 const std::string& connect) {
    m_strSourceName = dataSource;
    m_strConnect = connect.empty() ? "ODBC;" : connect;
    if (const std::string tooLong = QrRefusedConnectLength(connect); !tooLong.empty())
        throw CDBException(tooLong);
    m_pDatabase->OpenOrThrow(m_strSourceName, m_strConnect, true, false);
    m_strConnect = m_pDatabase->GetConnect();
    return SetSelectedTables(tables);
}

void COdbcRelatedTableList::ListTables(std::vector<std::string>& names) {
    if (!EnsureConnected()) return;
    for (const CTablesRow& row : CTables::Read(*m_pDatabase)) {
        names.push_back(row.owner.empty() ? row.name : row.name + " :: [" + row.owner + "]");
    }
}

std::unique_ptr<CSqlRelatedFieldList> COdbcRelatedTableList::ReadTableFields(const std::string& name) {
    if (!EnsureConnected()) return nullptr;
    std::string table, owner;
    QrSplitOwnerName(name, table, owner);
    auto list = std::make_unique<CSqlRelatedFieldList>();
    // SQLite keeps every whole number in 64 bits, whatever width the column declares (its driver reports
    // "integer" as four bytes): such columns are read as numeric ones, from their whole text.
    const bool sqlite = m_pDatabase->GetDbmsName() == "SQLite";
    for (const CColumnsRow& row : CColumns::Read(*m_pDatabase, {}, owner, table)) {
        int16_t type = QrCatalogColumnType(row);
        if (sqlite && (type == QrSqlInteger || type == QrSqlSmallInt || type == QrSqlTinyInt))
            type = QrSqlNumeric;
        if (!QrIsReadableSqlType(type)) continue;
        list->Add(std::make_unique<CSqlRelatedField>(row.column, name, type));
    }
    return list;
}

bool COdbcRelatedTableList::AddTable(const std::string& name) {
    auto table = std::make_unique<CSqlRelatedTable>(name);
    try {
        auto fields = ReadTableFields(name);
        if (!fields) throw CMemoryException();
        table->m_pFields = std::move(fields);
    } catch (const CDBException& e) {
        throw COdbcException(0, "ODBC Error\nTable Name: " + name + ".\n" + e.m_strError, e.m_nNativeError,
                             e.m_strStateNativeOrigin);
    }
    CSqlRelatedTableList::AddTable(std::move(table));
    return true;
}

bool COdbcRelatedTableList::ReadPrimaryKeys() {
    if (!EnsureConnected()) return false;
    for (int t = 0; t < GetTableCount(); ++t) {
        CSqlRelatedTable* table = GetTable(t);
        std::string name, owner;
        QrSplitOwnerName(table->GetName(), name, owner);
        std::vector<std::string> keys;
        try {
            keys = QrReadPrimaryKeys(*m_pDatabase, owner, name);
        } catch (const CDBException&) {
            return false;
        }
        for (const std::string& key : keys)
            if (CSqlRelatedField* f = table->FindField(key)) f->m_nKey = 1;
    }
    return true;
}

namespace {

// Whether a text starts with a finite number (after blanks and a "+").
bool StartsWithNumber(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    if (text[start] == '+') ++start;
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), number);
    return end != text.data() + start && ec == std::errc() && std::isfinite(number);
}

}  // namespace

QrEmptiedValues COdbcRelatedTableList::ReadEmptiedValues(const COdbcFieldList& list) {
    const std::vector<std::string> columns = SelectedColumns();
    if (columns.size() != static_cast<size_t>(list.GetSize()) || !EnsureConnected()) return {};
    // Per column read: its field's name, and whether the reading takes it through the SQLite item (its
    // values then come with their kind).
    struct Read {
        std::string name;
        bool floating = false;
        bool sqliteItem = false;
    };
    std::vector<Read> read;
    std::string items;
    for (int i = 0; i < list.GetSize(); ++i) {
        const int type = list.GetAt(i)->GetSqlType();
        const bool floating = type == QrSqlFloat || type == QrSqlReal || type == QrSqlDouble;
        if (!floating && type != QrSqlNumeric && type != QrSqlDecimal) continue;
        const std::string& column = columns[static_cast<size_t>(i)];
        // The item repeats the column; one it cannot take is selected as it stands.
        const bool sqliteItem = m_bSqliteNumbers && floating && !QrSqliteNumberItem(column, column).empty();
        items += (items.empty() ? "" : ",") + (m_bSqliteNumbers ? QrSqliteKindItems(column) : column);
        read.push_back({list.GetAt(i)->GetName(), floating, sqliteItem});
    }
    QrEmptiedValues emptied;
    if (read.empty()) return emptied;
    std::string select = items;
    BuildJoinQuery(&select);
    // Numbered as the reading numbers the records: in the order of the tables' keys.
    m_readingKeys = QrOdbcReadingKeys(*m_pDatabase, *this);
    select += ReadingOrder();
    // A SQLite column comes as its kind and its text, any other as its text.
    const size_t width = m_bSqliteNumbers ? 2 : 1;
    uint64_t record = 0;
    QrOdbcReadRows(*m_pDatabase, select, [&](const std::vector<std::optional<std::string>>& values) {
        ++record;
        for (size_t i = 0; i < read.size() && width * (i + 1) <= values.size(); ++i) {
            const std::optional<std::string>& text = values[width * (i + 1) - 1];
            if (!text) continue;
            const std::string kind = width == 2 && values[width * i] ? *values[width * i] : std::string();
            std::string shown = *text;
            double number = 0;
            bool empty = false;
            if (read[i].sqliteItem) {
                empty = QrSqliteNumberItemEmpties(kind, *text, shown);
            } else if (kind == "blob") {
                empty = true;
                shown = "(binary data)";
            } else if (kind == "text" && read[i].floating) {
                // The SQLite driver reads the number a text starts with, and none as NULL.
                empty = !StartsWithNumber(*text);
            } else {
                // A decimal text, or a floating-point value's (a NaN, an infinity), that no double holds.
                empty = !QrParseDoubleOrTinyTrimmed(*text, number);
            }
            // Another source's value is the driver's text of a number of its number column.
            if (empty)
                emptied.Add({record, read[i].name, shown, QrEmptiedReason::DatabaseText,
                             QrEmptiedValue::kUnknownPosition, width == 2});
        }
    });
    return emptied;
}
