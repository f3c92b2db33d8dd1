#include "database/oledb/oledb_jet_source.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "database/access/dao_database.h"
#include "database/jet/jet_bridge.h"
#include "database/jet/jet_database.h"
#include "database/oledb/oledb_values.h"

namespace {

constexpr const char* kSource = "Access";
constexpr long kNoTable = static_cast<long>(0x80040E37);
constexpr long kFailed = static_cast<long>(0x80004005);
constexpr int kObjectTable = 1;                 // MSysObjects Type of a local table
constexpr unsigned kSystemFlags = 0x80000003u;  // system (MSys) and hidden tables

[[noreturn]] void Raise(const std::string& message, long code = kFailed) {
    throw COleDbException(QrOleDbErrorMessage({{kSource, message}}), code);
}

bool Contains(const std::vector<std::string>& types, const char* type) {
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& t) { return strcasecmp(t.c_str(), type) == 0; });
}

// Where a decoded value of an Access type lies and how it reads.
enum class ValueKind { Integer, Money, Real, Date, Text };

ValueKind KindOf(int daoType) {
    switch (daoType) {
        case jet::kDaoBoolean:
        case jet::kDaoByte:
        case jet::kDaoInteger:
        case jet::kDaoLong:
            return ValueKind::Integer;
        case jet::kDaoCurrency:
            return ValueKind::Money;
        case jet::kDaoSingle:
        case jet::kDaoDouble:
        case jet::kDaoDecimal:
            return ValueKind::Real;
        case jet::kDaoDate:
            return ValueKind::Date;
        default:
            return ValueKind::Text;  // binary values are not decoded: an empty text
    }
}

// The rows of one bridged SELECT, read by position.
class JetRows : public QrOleDbRowSource {
public:
    explicit JetRows(std::unique_ptr<jet::JetSqlResult> result) : m_result(std::move(result)) {
        for (const jet::JetColumn& c : m_result->Columns()) m_kinds.push_back(KindOf(c.daoType));
    }
    void Restart() override {
        m_next = 0;
        m_onRow = false;
    }
    bool Fetch() override {
        m_onRow = m_result->ReadRow(m_next);
        if (m_onRow) ++m_next;
        return m_onRow;
    }
    size_t GetColumnCount() const override { return m_kinds.size(); }
    bool IsNull(size_t column) const override {
        return !m_onRow || column >= m_kinds.size() || m_result->Values()[column].isNull;
    }
    std::string GetText(size_t column) const override {
        if (IsNull(column)) return {};
        const jet::JetValue& v = m_result->Values()[column];
        switch (m_kinds[column]) {
            case ValueKind::Integer:
                return std::to_string(v.integer);
            case ValueKind::Money:
                return jet::CurrencyText(v.integer);
            case ValueKind::Real:
                return QrOleDbNumberText(v.number);
            case ValueKind::Date:
                return QrOleDbDayText(v.number);
            case ValueKind::Text:
                break;
        }
        return v.text;
    }
    double GetNumber(size_t column) const override {
        if (IsNull(column)) return 0;
        const jet::JetValue& v = m_result->Values()[column];
        switch (m_kinds[column]) {
            case ValueKind::Integer:
                return static_cast<double>(v.integer);
            case ValueKind::Money:
                return static_cast<double>(v.integer) / 10000.0;
            case ValueKind::Real:
            case ValueKind::Date:
                return v.number;
            case ValueKind::Text:
                break;
        }
        return QrOleDbTextNumber(v.text);
    }

private:
    std::unique_ptr<jet::JetSqlResult> m_result;
    std::vector<ValueKind> m_kinds;
    uint64_t m_next = 0;
    bool m_onRow = false;
};

class JetSource : public QrOleDbBackendSource {
public:
    explicit JetSource(std::unique_ptr<jet::JetDatabase> database) : m_db(std::move(database)) {}

    std::string GetDbmsName() const override { return "MS JET"; }
    std::string GetServerName() const override { return {}; }
    std::string GetDataSourceName() const override { return m_db->Path(); }
    std::optional<std::string> GetLiteralQuote() const override { return std::nullopt; }

    std::vector<QrOleDbTableRow> ListTables(const std::vector<std::string>& types,
                                            const std::string* schema) const override {
        std::vector<QrOleDbTableRow> rows;
        if (schema != nullptr && !schema->empty()) return rows;  // Access has no schemas
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const jet::JetCatalogEntry& e : m_db->Tables()) {
            const char* type = e.linked ? "LINK" : "TABLE";
            if (Contains(types, type)) rows.push_back({"", "", e.name, type});
        }
        if (Contains(types, "SYSTEM TABLE"))
            for (const std::string& name : SystemTables()) rows.push_back({"", "", name, "SYSTEM TABLE"});
        if (Contains(types, "VIEW"))
            for (const jet::JetCatalogEntry& e : m_db->Queries()) rows.push_back({"", "", e.name, "VIEW"});
        return rows;
    }

    std::vector<std::pair<std::string, int>> GetColumns(const std::string& table) const override {
        std::vector<std::pair<std::string, int>> columns;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_db->HasTable(table)) return columns;  // no such table, or a saved query
        try {
            const std::unique_ptr<jet::JetTable> opened = m_db->OpenTable(table);
            for (const jet::JetColumn& c : opened->Columns())
                columns.emplace_back(c.name, QrJetProviderType(c.daoType));
        } catch (const jet::JetError& e) {
            Raise(e.what());
        }
        return columns;
    }

    // Every statement reads the shared copies of the tables through a connection of its own: the reader
    // threads of one source copy each table once and read side by side.
    std::unique_ptr<QrOleDbRowSource> Query(const std::string& select) override {
        try {
            return std::make_unique<JetRows>(std::make_unique<jet::JetSqlResult>(Copies(), select));
        } catch (const jet::JetError& e) {
            Raise(e.what());
        }
    }

    std::unique_ptr<QrOleDbRowSource> QueryOnOwnConnection(const std::string& select) override {
        return Query(select);
    }

    void Execute(const std::string& statement) override {
        if (jet::IsSelectStatement(statement)) {
            Query(statement);
            return;
        }
        std::string schema, table;
        if (QrOleDbDropTableName(statement, schema, table)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_db->HasTable(table)) Raise("The table '" + table + "' does not exist.", kNoTable);
        }
        Raise("The database " + m_db->Path() + " is opened read-only.");
    }

private:
    // The shared copies of the tables; made again when the file changed since they were made, so that a
    // new statement reads what the file holds now (results still open keep the copies they read).
    std::shared_ptr<jet::JetImportCache> Copies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        struct stat now {};
        const bool known = ::stat(m_db->Path().c_str(), &now) == 0;
        if (!m_copies || !known || now.st_mtim.tv_sec != m_copiedStat.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != m_copiedStat.st_mtim.tv_nsec || now.st_size != m_copiedStat.st_size) {
            m_copies = std::make_shared<jet::JetImportCache>(*m_db, m_mutex);
            m_copiedStat = now;
        }
        return m_copies;
    }

    // The system and hidden tables as the object catalog lists them (none when it cannot be read).
    std::vector<std::string> SystemTables() const {
        std::vector<std::string> names;
        try {
            const std::unique_ptr<jet::JetTable> objects = m_db->OpenTable("MSysObjects", true);
            const std::vector<jet::JetColumn>& columns = objects->Columns();
            auto find = [&](const char* name) {
                for (size_t i = 0; i < columns.size(); ++i)
                    if (strcasecmp(columns[i].name.c_str(), name) == 0) return static_cast<int>(i);
                return -1;
            };
            const int name = find("Name"), type = find("Type"), flags = find("Flags");
            if (name < 0 || type < 0 || flags < 0) return names;
            for (uint64_t row = 0; objects->ReadRow(row); ++row) {
                const std::vector<jet::JetValue>& v = objects->Values();
                if (v[static_cast<size_t>(type)].integer == kObjectTable &&
                    (static_cast<unsigned>(v[static_cast<size_t>(flags)].integer) & kSystemFlags) != 0)
                    names.push_back(v[static_cast<size_t>(name)].text);
            }
        } catch (const jet::JetError&) {
        }
        return names;
    }

    std::unique_ptr<jet::JetDatabase> m_db;
    mutable std::mutex m_mutex;  // the library is not thread-safe
    std::shared_ptr<jet::JetImportCache> m_copies;
    struct stat m_copiedStat {};
};

}  // namespace

int QrJetProviderType(int daoType) {
    switch (daoType) {
        case jet::kDaoBoolean:
            return 11;  // boolean
        case jet::kDaoByte:
            return 17;  // one-byte unsigned integer
        case jet::kDaoInteger:
            return 2;  // two-byte integer
        case jet::kDaoLong:
            return 3;  // four-byte integer
        case jet::kDaoCurrency:
            return 6;  // currency
        case jet::kDaoSingle:
            return 4;  // single
        case jet::kDaoDouble:
            return 5;  // double
        case jet::kDaoDate:
            return 7;  // date
        case jet::kDaoText:
        case jet::kDaoMemo:
            return 130;  // wide string
        case jet::kDaoGuid:
            return 72;  // GUID
        case jet::kDaoDecimal:
            return 131;  // numeric
        default:
            return 128;  // bytes: binary, OLE objects, attachments
    }
}

std::unique_ptr<QrOleDbBackendSource> QrOpenJetSource(const COleDbInitString& init,
                                                      const QrServices* services) {
    const std::string path = init.Get("Data Source");
    if (path.empty()) Raise("The provider string names no database file.");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) Raise("Could not find file '" + path + "'.");
    std::unique_ptr<jet::JetDatabase> database;
    try {
        database = std::make_unique<jet::JetDatabase>(path);
    } catch (const jet::JetFileError& e) {
        Raise(e.what());
    } catch (const jet::JetError& e) {
        // A damaged file, another kind of file, or an encrypted (password-protected) .accdb.
        Raise("Unrecognized database format '" + path + "'. " + e.what());
    }
    // The library reads protected files without a password: the header's password is checked here. There
    // are no user accounts in this library, so the user's password stands for the file's when the string
    // gives no database password (the document's Access strings carry the login's password so).
    std::string password = init.Get("Jet OLEDB:Database Password");
    if (password.empty()) password = init.Get("Password");
    if (!QrIsDaoPasswordAccepted(services, path, password) &&
        !QrIsDaoPasswordAccepted(services, path, std::string()))
        Raise("Not a valid password.");
    return std::make_unique<JetSource>(std::move(database));
}
