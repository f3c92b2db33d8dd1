#include "database/oledb/oledb_odbc_source.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "common/numtext.h"
#include "common/utf8.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/oledb_values.h"

namespace {

constexpr long kNoTable = static_cast<long>(0x80040E37);
constexpr long kFailed = static_cast<long>(0x80004005);

bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The driver's or the check's text alone: the box that shows it already says "ODBC Error", and a record
// heading ("Source ODBC : ") above it would only stand between the two.
[[noreturn]] void Raise(const std::string& message, long code = kFailed) {
    throw COleDbException(message, code);
}

// The code of a driver failure: a missing table is told apart, as statements that drop a table rely on it.
long FailureCode(const std::string& state, const std::string& message) {
    for (const char* missing : {"42S02", "S0002", "42P01"})
        if (state == missing) return kNoTable;
    return message.find("no such table") != std::string::npos ? kNoTable : kFailed;
}

// The SQLSTATE of an ODBC-layer failure ("State:42S02,Native:...").
std::string StateOf(const CDBException& e) {
    const std::string& text = e.m_strStateNativeOrigin;
    if (text.compare(0, 6, "State:") != 0) return {};
    return text.substr(6, text.find(',') == std::string::npos ? std::string::npos : text.find(',') - 6);
}

[[noreturn]] void RaiseFrom(const CDBException& e) {
    Raise(e.m_strError, FailureCode(StateOf(e), e.m_strError));
}

// The diagnostics of a statement handle as one failure.
[[noreturn]] void RaiseStatement(SQLHSTMT h, const std::string& fallback) {
    std::string text, state;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR sqlState[8] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {0};
        SQLSMALLINT length = 0;
        if (!Ok(SQLGetDiagRec(SQL_HANDLE_STMT, h, i, sqlState, &native, message, sizeof message, &length)))
            break;
        if (i == 1) state = reinterpret_cast<const char*>(sqlState);
        if (!text.empty()) text += "\n";
        text += reinterpret_cast<const char*>(message);
    }
    if (text.empty()) text = fallback;
    Raise(text, FailureCode(state, text));
}

bool IsDateType(SQLSMALLINT type) {
    return type == SQL_DATE || type == SQL_TYPE_DATE || type == SQL_TIMESTAMP || type == SQL_TYPE_TIMESTAMP;
}

bool IsTimeType(SQLSMALLINT type) {
    return type == SQL_TIME || type == SQL_TYPE_TIME;
}

bool IsDateOnlyType(SQLSMALLINT type) {
    return type == SQL_DATE || type == SQL_TYPE_DATE;
}

// A PostgreSQL date read from its text (QrPostgresDateFromText): false for NULL and any other text.
bool ReadPostgresDate(SQLHSTMT stmt, SQLUSMALLINT column, SQL_TIMESTAMP_STRUCT& ts) {
    char text[32] = {};
    SQLLEN indicator = 0;
    if (!Ok(SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &indicator)))
        RaiseStatement(stmt, "The date could not be read.");
    int year = 0, month = 0, day = 0;
    if (indicator == SQL_NULL_DATA || !QrPostgresDateFromText(text, year, month, day)) return false;
    ts = SQL_TIMESTAMP_STRUCT{};
    ts.year = static_cast<SQLSMALLINT>(year);
    ts.month = static_cast<SQLUSMALLINT>(month);
    ts.day = static_cast<SQLUSMALLINT>(day);
    return true;
}

bool IsNumberType(SQLSMALLINT type) {
    return type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_INTEGER || type == SQL_SMALLINT ||
           type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE || type == SQL_BIGINT ||
           type == SQL_TINYINT;
}

// The rows of one statement on a connection; with `own` the rows keep that connection and close it last.
class OdbcRows : public QrOleDbRowSource {
public:
    OdbcRows(COrvOdbcDatabase& db, std::string sql, std::unique_ptr<COrvOdbcDatabase> own = nullptr)
        : m_own(std::move(own)), m_sql(std::move(sql)), m_postgres(db.GetDbmsName() == "PostgreSQL") {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(db.GetHandle()), &m_stmt)))
            Raise("The statement could not be made.");
        try {
            Execute();
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
            throw;
        }
    }
    ~OdbcRows() override { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }
    OdbcRows(const OdbcRows&) = delete;
    OdbcRows& operator=(const OdbcRows&) = delete;

    void Restart() override { Execute(); }

    bool Fetch() override {
        m_onRow = false;
        if (m_types.empty()) return false;
        const SQLRETURN rc = SQLFetch(m_stmt);
        if (rc == SQL_NO_DATA) return false;
        if (!Ok(rc)) RaiseStatement(m_stmt, "The row could not be read.");
        for (size_t c = 0; c < m_types.size(); ++c) ReadValue(c);
        return m_onRow = true;
    }

    size_t GetColumnCount() const override { return m_types.size(); }
    bool IsNull(size_t column) const override {
        return !m_onRow || column >= m_values.size() || m_values[column].isNull;
    }
    std::string GetText(size_t column) const override {
        return IsNull(column) ? std::string() : m_values[column].text;
    }
    double GetNumber(size_t column) const override { return IsNull(column) ? 0 : m_values[column].number; }
    bool GetEmptiedText(size_t column, std::string& text) const override {
        if (!m_onRow || column >= m_values.size() || !m_values[column].emptied) return false;
        text = m_values[column].text;
        return true;
    }

private:
    struct Value {
        bool isNull = true;
        bool emptied = false;  // NULL only because the text is no number of its number column
        std::string text;
        double number = 0;
    };

    void Execute() {
        m_onRow = false;
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        std::string text = m_sql;
        const SQLRETURN rc = SQLExecDirect(m_stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
        if (!Ok(rc) && rc != SQL_NO_DATA) RaiseStatement(m_stmt, "The statement could not be run.");
        SQLSMALLINT columns = 0;
        if (!Ok(SQLNumResultCols(m_stmt, &columns))) columns = 0;
        m_types.assign(static_cast<size_t>(std::max<SQLSMALLINT>(columns, 0)), 0);
        for (size_t c = 0; c < m_types.size(); ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLength = 0, nullable = 0, digits = 0;
            SQLULEN size = 0;
            SQLDescribeCol(m_stmt, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength,
                           &m_types[c], &size, &digits, &nullable);
        }
        m_values.assign(m_types.size(), Value{});
    }

    void ReadValue(size_t c) {
        Value& v = m_values[c];
        const auto column = static_cast<SQLUSMALLINT>(c + 1);
        v = Value{};
        SQLLEN indicator = 0;
        if (IsDateType(m_types[c])) {
            SQL_TIMESTAMP_STRUCT ts{};
            if (m_postgres && IsDateOnlyType(m_types[c])) {
                if (!ReadPostgresDate(m_stmt, column, ts)) return;
            } else {
                if (!Ok(SQLGetData(m_stmt, column, SQL_C_TIMESTAMP, &ts, sizeof ts, &indicator)))
                    RaiseStatement(m_stmt, "The date could not be read.");
                if (indicator == SQL_NULL_DATA ||
                    (m_postgres && QrPostgresEndlessTimestamp(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                                                              ts.second, ts.fraction)))
                    return;
            }
            v.isNull = false;
            v.number = QrOleDbDayNumber(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                                        ts.second + ts.fraction / 1e9);
            v.text = QrOleDbDayText(v.number, !IsDateOnlyType(m_types[c]));
            return;
        }
        if (IsTimeType(m_types[c])) {
            SQL_TIME_STRUCT t{};
            if (!Ok(SQLGetData(m_stmt, column, SQL_C_TIME, &t, sizeof t, &indicator)))
                RaiseStatement(m_stmt, "The time could not be read.");
            if (indicator == SQL_NULL_DATA) return;
            v.isNull = false;
            v.number = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
            v.text = QrOleDbDayText(v.number, true, true);
            return;
        }
        // Every other value as its driver text, read whole in as many pieces as it takes.
        char buffer[4096];
        for (;;) {
            const SQLRETURN rc = SQLGetData(m_stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            if (!Ok(rc)) RaiseStatement(m_stmt, "The value could not be read.");
            if (indicator == SQL_NULL_DATA) return;
            const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
            v.text.append(buffer, more ? sizeof buffer - 1 : static_cast<size_t>(indicator));
            if (!more) break;
        }
        // The driver's text is taken as UTF-8: a byte that is no part of a well-formed sequence becomes
        // U+FFFD here, so that every output and the saved document carry the same text.
        if (!QrUtf8IsValid(v.text)) v.text = QrUtf8Sanitized(v.text);
        v.isNull = false;
        v.number = QrOleDbTextNumber(v.text);
        // A column of numbers may hold a text where the database does not enforce its type (SQLite keeps
        // "NA" in a REAL column, and its driver gives it as 0), or a value no double holds (PostgreSQL's
        // "NaN", "Infinity", a numeric past a double's range): such a value is empty, not a 0, and its text
        // is kept for the notes that name it. A numeric nearer zero than the smallest double is 0.
        double number = 0;
        if (IsNumberType(m_types[c]) && !QrParseDoubleOrTinyTrimmed(v.text, number)) {
            v.isNull = true;
            v.number = 0;
            v.emptied = true;
        }
    }

    std::unique_ptr<COrvOdbcDatabase> m_own;  // declared first: it goes after the statement
    std::string m_sql;
    SQLHSTMT m_stmt = nullptr;
    std::vector<SQLSMALLINT> m_types;
    std::vector<Value> m_values;
    bool m_onRow = false;
    bool m_postgres;  // dates as PostgreSQL's driver gives them (ReadPostgresDate)
};

// Connects are serialised: the ODBC layer counts them in a process-wide counter.
std::mutex& ConnectMutex() {
    static std::mutex mutex;
    return mutex;
}

class OdbcSource : public QrOleDbBackendSource {
public:
    OdbcSource(std::string dsn, std::string connect, const QrServices* services)
        : m_dsn(std::move(dsn)), m_connect(std::move(connect)), m_pServices(services) {
        Connect(m_db);
        m_dbmsName = m_db.GetDbmsName();
        m_db.GetInfoText(SQL_SERVER_NAME, m_serverName, 256);
        m_db.GetInfoText(SQL_DATA_SOURCE_NAME, m_dataSourceName, 1024);
    }
    ~OdbcSource() override = default;

    std::string GetDbmsName() const override { return m_dbmsName; }
    std::string GetServerName() const override { return m_serverName; }
    std::string GetDataSourceName() const override { return m_dataSourceName; }

    std::optional<std::string> GetLiteralQuote() const override {
        // SQLite reads a double-quoted name that matches no column as a text constant; a name in grave
        // accents never becomes one, so a column that left the table is the driver's error.
        if (m_dbmsName == "SQLite") return std::string("`");
        std::string quote;
        int length = 0;
        if (!m_db.GetInfoText(SQL_IDENTIFIER_QUOTE_CHAR, quote, 8, &length) || quote.empty() || quote == " ")
            return std::nullopt;
        return quote;
    }

    std::vector<QrOleDbTableRow> ListTables(const std::vector<std::string>& types,
                                            const std::string* schema) const override {
        std::vector<QrOleDbTableRow> rows;
        std::vector<CTablesRow> catalog;
        try {
            catalog = CTables::Read(m_db, {}, schema != nullptr ? *schema : std::string(), {});
        } catch (const CDBException& e) {
            RaiseFrom(e);
        }
        for (const CTablesRow& row : catalog) {
            const std::string type = Upper(row.type);
            if (std::none_of(types.begin(), types.end(),
                             [&](const std::string& t) { return Upper(t) == type; }))
                continue;
            // An empty restriction lists every schema; a given one only its own (the catalog reads it as a
            // pattern).
            if (schema != nullptr && !schema->empty() && row.owner != *schema) continue;
            rows.push_back({row.qualifier, row.owner, row.name, type});
        }
        return rows;
    }

    // The columns of the table as the connection finds it by name; a table outside the connection's search
    // path is looked for in every schema (the first schema that holds one of that name).
    std::vector<std::pair<std::string, int>> GetColumns(const std::string& table) const override {
        std::vector<std::pair<std::string, int>> columns;
        try {
            for (const char* owner : {"", "%"}) {
                std::string first;
                for (const CColumnsRow& row : CColumns::Read(m_db, {}, owner, table)) {
                    // The catalog reads the names as patterns: only the very table counts.
                    if (row.table != table) continue;
                    if (columns.empty()) first = row.owner;
                    if (row.owner != first) continue;
                    // SQLite keeps every whole number in 64 bits, whatever width the column declares
                    // (its driver reports "integer" as four bytes): its whole numbers are read as eight-byte
                    // ones, so none is cut to a narrower type's range.
                    int type = row.dataType;
                    if (m_dbmsName == "SQLite" &&
                        (type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT))
                        type = SQL_BIGINT;
                    columns.emplace_back(row.column, QrOdbcProviderType(type));
                }
                if (!columns.empty()) break;
            }
        } catch (const CDBException& e) {
            RaiseFrom(e);
        }
        return columns;
    }

    std::unique_ptr<QrOleDbRowSource> Query(const std::string& select) override {
        return std::make_unique<OdbcRows>(m_db, select);
    }

    std::unique_ptr<QrOleDbRowSource> QueryOnOwnConnection(const std::string& select) override {
        auto own = std::make_unique<COrvOdbcDatabase>();
        Connect(*own);
        COrvOdbcDatabase& db = *own;
        return std::make_unique<OdbcRows>(db, select, std::move(own));
    }

    void Execute(const std::string& statement) override {
        try {
            m_db.ExecuteSQL(statement);
        } catch (const CDBException& e) {
            // A read-only connection may refuse a DROP before it looks for the table: a table the catalog
            // does not hold is still the missing table the statement's callers tolerate.
            std::string schema, table;
            if (QrOleDbDropTableName(statement, schema, table) && !HasTable(schema, table))
                Raise(e.m_strError, kNoTable);
            RaiseFrom(e);
        }
    }

    std::optional<std::vector<std::string>> GetRowKey(const std::string& schema,
                                                      const std::string& table) const override {
        const std::string quote = GetLiteralQuote().value_or(std::string());
        return QrOdbcRowKey(m_db, schema, table, quote, quote);
    }

private:
    // Whether the catalog holds the table (in the search path or any schema when none is given).
    bool HasTable(const std::string& schema, const std::string& table) const {
        const std::vector<std::string> owners =
            schema.empty() ? std::vector<std::string>{"", "%"} : std::vector<std::string>{schema};
        try {
            for (const std::string& owner : owners)
                for (const CTablesRow& row : CTables::Read(m_db, {}, owner, table))
                    if (row.name == table && (schema.empty() || row.owner == schema)) return true;
        } catch (const CDBException&) {
            return true;  // unknown: the statement's own failure stands
        }
        return false;
    }

    // Opens a read-only connection of the source (const data only: any thread).
    void Connect(COrvOdbcDatabase& db) const {
        db.SetServices(m_pServices);
        bool opened;
        {
            std::lock_guard<std::mutex> lock(ConnectMutex());
            opened = db.OpenEx(m_dsn, m_connect, true, false);
        }
        if (!opened)
            Raise(db.GetLastError().empty() ? "The data source could not be opened." : db.GetLastError());
    }

    const std::string m_dsn, m_connect;   // with the password: never shown
    const QrServices* const m_pServices;  // not owned; given to every connection
    mutable COrvOdbcDatabase m_db;
    std::string m_dbmsName, m_serverName, m_dataSourceName;
};

}  // namespace

int QrOdbcProviderType(int sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
            return 129;  // string
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return 130;  // wide string
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return 131;  // numeric
        case SQL_INTEGER:
            return 3;  // four-byte integer
        case SQL_SMALLINT:
            return 2;  // two-byte integer
        case SQL_TINYINT:
            return 17;  // one-byte unsigned integer
        case SQL_BIGINT:
            return 20;  // eight-byte integer
        case SQL_REAL:
            return 4;  // single
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return 5;  // double
        case SQL_BIT:
            return 11;  // boolean
        case SQL_DATE:
        case SQL_TYPE_DATE:
            return 133;  // date
        case SQL_TIME:
        case SQL_TYPE_TIME:
            return 134;  // time
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            return 135;  // time stamp
        case SQL_GUID:
            return 72;  // GUID
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return 128;  // bytes
        default:
            return 0;
    }
}

std::unique_ptr<QrOleDbBackendSource> QrOpenOdbcSource(const COleDbInitString& init,
                                                       const QrServices* services) {
    std::string connect = init.Get("Extended Properties");
    if (const std::string tooLong = QrRefusedConnectLength(connect); !tooLong.empty()) Raise(tooLong);
    if (connect.compare(0, 5, "ODBC;") == 0) connect.erase(0, 5);
    // The driver manager looks for a data source named "" when an empty DSN stands before the driver.
    if (!QrConnectValue(connect, "DRIVER").empty() && QrConnectValue(connect, "DSN").empty())
        connect = QrRemoveConnectAttribute(connect, "DSN");
    // Refused attributes are named before anything else is said about the string.
    std::string checked, refused;
    if (!QrCheckConnectString("", connect, false, checked, refused)) Raise(refused);
    std::string dsn = init.Get("Data Source");
    if (!QrConnectValue(connect, "DSN").empty() || !QrConnectValue(connect, "DRIVER").empty()) dsn.clear();
    if (dsn.empty() && QrConnectValue(connect, "DSN").empty() && QrConnectValue(connect, "DRIVER").empty())
        Raise("The provider string names no ODBC data source or driver.");
    if (!connect.empty() && connect.back() != ';') connect += ';';
    try {
        const std::string user = init.Get("User ID");
        if (!user.empty() && QrConnectValue(connect, "UID").empty())
            connect += QrConnectAttribute("UID", user);
    } catch (const CDBException& e) {
        Raise(e.m_strError);
    }
    const std::string password = init.Get("Password");
    if (!password.empty() && QrConnectValue(connect, "PWD").empty())
        connect += "PWD=" + QrBraceConnectValue(password) + ";";
    return std::make_unique<OdbcSource>(std::move(dsn), std::move(connect), services);
}
