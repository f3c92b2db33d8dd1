#include "database/odbc/odbc_database.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "common/dates.h"
#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "common/windows1252.h"
#include "database/database_services.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/psqlodbc_log.h"
#include "input/field_list.h"
#include "join/related_tables.h"
#include "join/sql_names.h"

namespace {

constexpr uint32_t IDS_ODBC_ERROR = 64008;         // "ODBC Error\r\n"
constexpr uint32_t IDS_SOURCE_NOT_OPENED = 65302;  // "The data source could not be opened."
constexpr uint32_t IDS_SERVER_SILENT = 65375;      // "The server %1 did not answer within %2 seconds."

bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The diagnostic records of a handle: the texts joined by "\n", the first record's state and native code.
struct Diagnostics {
    std::string text;
    std::string state;
    long native = 0;
};

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    Diagnostics d;
    if (!handle) return d;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[8] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {0};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
        if (!Ok(rc)) break;
        if (!d.text.empty()) d.text += "\n";
        d.text += reinterpret_cast<const char*>(message);
        if (i == 1) {
            d.state = reinterpret_cast<const char*>(state);
            d.native = native;
        }
    }
    return d;
}

[[noreturn]] void ThrowDiagnostics(int retCode, SQLSMALLINT type, SQLHANDLE handle,
                                   const std::string& fallback) {
    Diagnostics d = ReadDiagnostics(type, handle);
    if (d.text.empty()) d.text = fallback;
    std::string origin;
    if (!d.text.empty() && d.text[0] == '[') origin = d.text.substr(0, d.text.find(']') + 1);
    throw COdbcException(retCode, d.text, d.native,
                         "State:" + d.state + ",Native:" + std::to_string(d.native) + ",Origin:" + origin);
}

// The server a connect string opens, as the user named it: its Server (or Servername, Host) with its Port,
// else its data source's entry's, else the data source's name.
std::string ServerOf(const std::string& connect) {
    auto server = [](auto&& value) {
        std::string host;
        for (const char* key : {"Server", "Servername", "Host", "Address"})
            if (host.empty()) host = value(key);
        if (!host.empty() && !value("Port").empty()) host += ":" + value("Port");
        return host;
    };
    std::string named = server([&](const char* key) { return QrConnectValue(connect, key); });
    const std::string dsn = QrConnectValue(connect, "DSN");
    if (named.empty() && !dsn.empty()) {
        named = server([&](const char* key) {
            const std::string given = QrConnectValue(connect, key);
            if (!given.empty()) return given;
            char value[4096] = {};
            SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
            return std::string(value);
        });
        if (named.empty()) named = dsn;
    }
    return named;
}

// "The server ... did not answer within ... seconds.", followed by the driver's text when there is one.
std::string SilentServerText(const std::string& server, int seconds, const std::string& driverText) {
    std::string named = QrLoadString(IDS_SERVER_SILENT);
    named.replace(named.find("%1"), 2, "\"" + server + "\"");
    named.replace(named.find("%2"), 2, std::to_string(seconds));
    return driverText.empty() ? named : named + "\n" + driverText;
}

// One SQLDriverConnect, run on a worker of its own. Not every driver keeps to the login time (FreeTDS
// without a protocol version waits for a silent server's answer for good, MariaDB's driver for minutes), so
// the caller waits for the worker only as long as that time and a grace allow, pumping the interface's
// events meanwhile when it is the interface thread. A connect still waiting then is left to its worker,
// which frees the connection whenever the driver returns.
struct ConnectCall {
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool> done{false};
    bool abandoned = false;       // the caller went on without it
    MessagePump* pump = nullptr;  // woken at the end while the caller pumps
    SQLHDBC hdbc = nullptr;
    std::string text;  // the connect string (holds the password: cleared once used)
    size_t textHash = 0;
    bool wide = false;                                      // given through SQLDriverConnectW
    std::vector<SQLCHAR> out = std::vector<SQLCHAR>(4096);  // the completed connect string
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQL_ERROR;
    Diagnostics diagnostics;
};

// The connect strings (by their hash: they hold passwords) whose connect was left to a worker that still
// waits in the driver. Another connect with the same string would only wait as long again: it fails at once.
std::mutex g_waitingMutex;
std::multiset<size_t> g_waiting;

bool IsStillWaitedFor(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    return g_waiting.count(std::hash<std::string>{}(text)) != 0;
}

// The time a driver is given beyond the login time to end a connect in its own words.
constexpr std::chrono::seconds kConnectGrace{5};

void ConnectOnWorker(const std::shared_ptr<ConnectCall>& call) {
    SQLRETURN rc;
    if (call->wide) {
        std::u16string text = Utf8ToUtf16(call->text);
        std::vector<SQLWCHAR> out(call->out.size());
        SQLSMALLINT units = 0;
        rc = SQLDriverConnectW(call->hdbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS,
                               out.data(), static_cast<SQLSMALLINT>(out.size()), &units, SQL_DRIVER_NOPROMPT);
        std::fill(text.begin(), text.end(), u'\0');
        if (Ok(rc)) {
            const size_t length = std::find(out.begin(), out.end(), SQLWCHAR{0}) - out.begin();
            const std::string completed = Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(out.data()), length);
            const size_t kept = std::min(completed.size(), call->out.size() - 1);
            std::copy_n(completed.begin(), kept, call->out.begin());
            call->out[kept] = 0;
        }
        std::fill(out.begin(), out.end(), SQLWCHAR{0});
    } else {
        rc = SQLDriverConnect(call->hdbc, nullptr, reinterpret_cast<SQLCHAR*>(call->text.data()), SQL_NTS,
                              call->out.data(), static_cast<SQLSMALLINT>(call->out.size()), &call->outLength,
                              SQL_DRIVER_NOPROMPT);
    }
    std::fill(call->text.begin(), call->text.end(), '\0');
    Diagnostics d;
    if (!Ok(rc)) d = ReadDiagnostics(SQL_HANDLE_DBC, call->hdbc);
    std::lock_guard<std::mutex> lock(call->mutex);
    if (call->abandoned) {
        {
            std::lock_guard<std::mutex> waiting(g_waitingMutex);
            g_waiting.erase(g_waiting.find(call->textHash));
        }
        if (Ok(rc)) SQLDisconnect(call->hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, call->hdbc);
        std::fill(call->out.begin(), call->out.end(), SQLCHAR{0});
        return;
    }
    call->rc = rc;
    call->diagnostics = std::move(d);
    call->done = true;
    call->ended.notify_all();
    if (call->pump) call->pump->Wake();
}

// Runs the connect; false when it did not end within the login time (0: no limit) and the grace, the
// connection then left to the worker.
bool RunConnect(const std::shared_ptr<ConnectCall>& call, int loginSeconds) {
    std::optional<std::chrono::steady_clock::time_point> limit;
    if (loginSeconds > 0)
        limit = std::chrono::steady_clock::now() + std::chrono::seconds(loginSeconds) + kConnectGrace;
    MessagePump& events = GetMessagePump();
    const bool pumping = events.IsInterfaceThread();
    if (pumping) call->pump = &events;
    std::thread worker;
    try {
        worker = std::thread(ConnectOnWorker, call);
    } catch (const std::system_error&) {
        ConnectOnWorker(call);  // no thread to spare: connect here
        return true;
    }
    worker.detach();
    if (pumping) {
        // A second worker wakes the pump when the time is up, so the wait looks at the clock again.
        std::thread clock;
        if (limit) {
            clock = std::thread([call, limit, &events] {
                std::unique_lock<std::mutex> lock(call->mutex);
                call->ended.wait_until(lock, *limit, [&] { return call->done.load(); });
                events.Wake();
            });
        }
        const bool answered = events.PumpUntil(
            [&] { return call->done.load() || (limit && std::chrono::steady_clock::now() >= *limit); });
        if (clock.joinable()) clock.join();
        if (!answered) QrEndProcessOnQuit();
    } else {
        std::unique_lock<std::mutex> lock(call->mutex);
        if (limit)
            call->ended.wait_until(lock, *limit, [&] { return call->done.load(); });
        else
            call->ended.wait(lock, [&] { return call->done.load(); });
    }
    std::lock_guard<std::mutex> lock(call->mutex);
    call->pump = nullptr;
    if (call->done) return true;
    call->abandoned = true;
    std::lock_guard<std::mutex> waiting(g_waitingMutex);
    g_waiting.insert(call->textHash);
    return false;
}

// A null pointer for an empty catalog parameter.
SQLCHAR* Param(std::string& s) {
    return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(s.data());
}

// A text the driver gives is taken as UTF-8: a byte that is no part of a well-formed sequence becomes
// U+FFFD here, where database texts are read, so that every output and the saved document carry the same
// text.
void SanitizeText(std::string& text) {
    if (!QrIsAscii(text) && !QrUtf8IsValid(text)) text = QrUtf8Sanitized(text);
}

class Statement {
public:
    explicit Statement(COrvOdbcDatabase& db) {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(db.GetHandle()), &m_h)))
            ThrowDiagnostics(SQL_ERROR, SQL_HANDLE_DBC, db.GetHandle(), "The statement could not be made.");
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_h); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return m_h; }
    void Check(SQLRETURN rc) const {
        if (!Ok(rc)) ThrowDiagnostics(rc, SQL_HANDLE_STMT, m_h, "The driver failed.");
    }
    // Column i (1-based) as text; false for NULL.
    bool Text(SQLUSMALLINT i, std::string& out) const {
        out.clear();
        char buffer[1024];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(m_h, i, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) return true;
            Check(rc);
            if (indicator == SQL_NULL_DATA) return false;
            const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
            out += more ? std::string(buffer, sizeof buffer - 1) : std::string(buffer);
            if (!more) break;
        }
        SanitizeText(out);
        return true;
    }
    long Long(SQLUSMALLINT i) const {
        SQLINTEGER v = 0;
        SQLLEN indicator = 0;
        Check(SQLGetData(m_h, i, SQL_C_SLONG, &v, sizeof v, &indicator));
        return indicator == SQL_NULL_DATA ? 0 : v;
    }

private:
    SQLHSTMT m_h = nullptr;
};

}  // namespace

// ---- COrvOdbcDatabase ----------------------------------------------------------------------------------

void* COrvOdbcDatabase::GetEnvironment() {
    // One environment for the process, in ODBC 2 behaviour.
    static SQLHENV env = [] {
        SQLHENV h = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return SQLHENV{nullptr};
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        return h;
    }();
    return env;
}

COrvOdbcDatabase::COrvOdbcDatabase() = default;

COrvOdbcDatabase::~COrvOdbcDatabase() {
    Close();
}

void COrvOdbcDatabase::Close() {
    if (!m_hdbc) return;
    {
        std::unique_ptr<CPsqlOdbcDisconnectNote> note;
        if (GetDbmsName() == "PostgreSQL")
            note = std::make_unique<CPsqlOdbcDisconnectNote>(QrConnectValue(m_strConnect, "DRIVER"));
        SQLDisconnect(static_cast<SQLHDBC>(m_hdbc));
    }
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_hdbc));
    m_hdbc = nullptr;
    m_strConnect.clear();
}

bool COrvOdbcDatabase::OpenEx(const std::string& dsn, const std::string& connect, bool readOnly,
                              bool useCursorLib) {
    Close();
    m_strLastError.clear();
    SQLHENV env = static_cast<SQLHENV>(GetEnvironment());
    if (!env) {
        m_strLastError = "The ODBC driver manager could not be started.";
        return false;
    }
    // Every connection, whoever gave its connect string, passes the same check.
    std::string text;
    if (!QrCheckConnectString(dsn, connect, readOnly, text, m_strLastError)) return false;
    SQLHDBC hdbc = nullptr;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &hdbc))) {
        m_strLastError = ReadDiagnostics(SQL_HANDLE_ENV, env).text;
        return false;
    }
    if (useCursorLib)
        SQLSetConnectAttr(hdbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_ODBC), 0);
    if (readOnly)
        SQLSetConnectAttr(hdbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);

    SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(m_nLoginTimeout, 0))), 0);

    const auto started = std::chrono::steady_clock::now();
    auto call = std::make_shared<ConnectCall>();
    call->hdbc = hdbc;
    call->text = text;
    call->textHash = std::hash<std::string>{}(text);
    call->wide = QrConnectsThroughWideCall(text);
    if (IsStillWaitedFor(text)) {
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        m_strLastError = SilentServerText(ServerOf(text), m_nLoginTimeout, {});
        return false;
    }
    if (!RunConnect(call, m_nLoginTimeout)) {
        // The driver still waits in its connect: the connection is the worker's now.
        m_strLastError = SilentServerText(ServerOf(text), m_nLoginTimeout, {});
        return false;
    }
    const SQLRETURN rc = call->rc;
    if (!Ok(rc)) {
        const Diagnostics& d = call->diagnostics;
        m_strLastError = d.text;
        // The drivers tell a login time-out in their own words (psqlODBC as a failed connection): a connect
        // that failed once the time was up says which server did not answer.
        const bool timedOut = d.state == "HYT00" || d.state == "S1T00" ||
                              (m_nLoginTimeout > 0 && std::chrono::steady_clock::now() - started >=
                                                          std::chrono::seconds(m_nLoginTimeout));
        if (timedOut) m_strLastError = SilentServerText(ServerOf(text), m_nLoginTimeout, d.text);
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        return false;
    }
    if (m_pServices)
        if (const auto* connected = QrServiceFunction(QrDatabaseServices::Of(*m_pServices).odbcConnected))
            (*connected)();
    m_hdbc = hdbc;
    m_strConnect = reinterpret_cast<const char*>(call->out.data());
    if (m_strConnect.empty()) m_strConnect = text;
    if (readOnly) {
        // The access mode alone is only a hint the drivers here ignore: each gets a setting it obeys.
        try {
            const std::string dbms = GetDbmsName();
            if (dbms == "SQLite")
                ExecuteSQL("PRAGMA query_only=1");
            else if (dbms == "PostgreSQL")
                ExecuteSQL("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        } catch (const COdbcException& e) {
            m_strLastError = e.m_strError;
            Close();
            return false;
        }
    }
    return true;
}

void COrvOdbcDatabase::OpenOrThrow(const std::string& dsn, const std::string& connect, bool readOnly,
                                   bool useCursorLib) {
    if (!OpenEx(dsn, connect, readOnly, useCursorLib))
        throw COdbcException(SQL_ERROR,
                             m_strLastError.empty() ? QrLoadString(IDS_SOURCE_NOT_OPENED) : m_strLastError);
}

bool COrvOdbcDatabase::GetInfoText(uint16_t info, std::string& text, int bufferBytes, int* length) const {
    text.clear();
    if (!m_hdbc) return false;
    std::vector<char> buffer(static_cast<size_t>(std::max(bufferBytes, 1)), 0);
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetInfo(static_cast<SQLHDBC>(m_hdbc), info, buffer.data(),
                                    static_cast<SQLSMALLINT>(buffer.size()), &len);
    if (!Ok(rc)) return false;
    buffer.back() = 0;
    text = buffer.data();
    if (length) *length = len;
    return true;
}

bool COrvOdbcDatabase::GetInfoNumber(uint16_t info, uint32_t& value) const {
    if (!m_hdbc) return false;
    SQLUINTEGER v = 0;
    if (!Ok(SQLGetInfo(static_cast<SQLHDBC>(m_hdbc), info, &v, sizeof v, nullptr))) return false;
    value = v;
    return true;
}

std::string COrvOdbcDatabase::GetDbmsName() const {
    std::string name;
    GetInfoText(SQL_DBMS_NAME, name, 256);
    return name;
}

bool QrPostgresEndlessTimestamp(int year, int month, int day, int hour, int minute, int second,
                                uint32_t fraction) {
    return year < 1 || (year == 9999 && month == 12 && day == 31 && hour == 23 && minute == 59 &&
                        second == 59 && fraction == 0);
}

bool QrPostgresDateFromText(std::string_view text, int& year, int& month, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const auto& [at, length, part] :
         {std::tuple{0, 4, &year}, std::tuple{5, 2, &month}, std::tuple{8, 2, &day}}) {
        const char* end = text.data() + at + length;
        if (std::from_chars(text.data() + at, end, *part).ptr != end) return false;
    }
    return year >= 1 && IsCivilDate(year, month, day);
}

std::string COrvOdbcDatabase::GetDatabaseName() const {
    std::string name;
    GetInfoText(SQL_DATABASE_NAME, name, 4096);
    // A SQLite3 file named through its URI: shown as the path.
    if (name.compare(0, 5, "file:") == 0) {
        name.erase(0, 5);
        const size_t query = name.find('?');
        if (query != std::string::npos) name.resize(query);
        name = QrPercentDecode(name);
    }
    return name;
}

void COrvOdbcDatabase::ExecuteSQL(const std::string& sql) {
    if (!m_hdbc) throw COdbcException(SQL_ERROR, "The connection is not open.");
    Statement st(*this);
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (rc != SQL_NO_DATA) st.Check(rc);
}

void QrOdbcReadRows(COrvOdbcDatabase& db, const std::string& select,
                    const std::function<void(const std::vector<std::optional<std::string>>&)>& row) {
    if (!db.IsOpen()) throw COdbcException(SQL_ERROR, "The connection is not open.");
    Statement st(db);
    std::string text = select;
    st.Check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    SQLSMALLINT columns = 0;
    st.Check(SQLNumResultCols(st.get(), &columns));
    std::vector<std::optional<std::string>> values(static_cast<size_t>(std::max<SQLSMALLINT>(columns, 0)));
    for (;;) {
        const SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA) return;
        st.Check(rc);
        for (size_t c = 0; c < values.size(); ++c) {
            std::string value;
            if (st.Text(static_cast<SQLUSMALLINT>(c + 1), value))
                values[c] = std::move(value);
            else
                values[c].reset();
        }
        row(values);
    }
}

// ---- CMainDatabase -------------------------------------------------------------------------------------

CMainDatabase::CMainDatabase(COdbcFieldList* fieldList, CSqlRelatedTableList& relatedTables,
                             const std::string& connect)
    : m_pFieldList(fieldList), m_relatedTables(relatedTables) {
    SetServices(relatedTables.GetServices());
    const std::string& dsn = relatedTables.m_strSourceName;
    if (OpenEx(dsn, connect, true, false)) {
        uint32_t scroll = 0;
        // A driver that can only scroll forward or statically: the recordsets scroll by running their
        // statement again. The driver manager's cursor library is not loaded for it: it refuses SQLGetData
        // on forward-only cursors, and reading every value whole needs SQLGetData.
        m_bForwardOnly = GetInfoNumber(SQL_SCROLL_OPTIONS, scroll) && (scroll & ~uint32_t{0x11}) == 0;
    }
    if (!IsOpen()) throw CUserCanceledDatabase{m_strLastError};
    if (m_pFieldList) m_pFieldList->DeleteAllColumns();
    std::string quote;
    int length = 0;
    if (GetInfoText(SQL_IDENTIFIER_QUOTE_CHAR, quote, 2, &length) && length == 1) {
        relatedTables.m_strQuotePrefix = quote;
        relatedTables.m_strQuoteSuffix = quote;
    }
    // SQLite reads a double-quoted name that matches no column as a text constant, so a column that left
    // the table would be read as its own name in every record. A name in grave accents never becomes a
    // constant: a missing column is then the driver's error.
    const bool sqlite = GetDbmsName() == "SQLite";
    if (sqlite) {
        relatedTables.m_strQuotePrefix = "`";
        relatedTables.m_strQuoteSuffix = "`";
    }
    // Its driver hands REAL values over with 15 digits: the reading SELECT asks for all of them.
    relatedTables.m_bSqliteNumbers = sqlite;
    // The reading's statements number the records in one order: the tables' keys, where they have them.
    relatedTables.m_readingKeys = QrOdbcReadingKeys(*this, relatedTables);
    if (m_pFieldList) m_pFieldList->BuildFromSource(relatedTables);
}

CMainDatabase::~CMainDatabase() {
    Close();
}

// ---- CBaseRecordSet ------------------------------------------------------------------------------------

// The record field exchange over one statement: the bind pass records each column's buffer in column
// order; after each fetch the values are read with SQLGetData and the fix-up pass lets the columns see them.
class CBaseRecordSet::Exchange : public CFieldExchange {
public:
    enum Kind { Scalar, Text, Binary, Stamp };
    struct Bound {
        Kind kind = Scalar;
        void* address = nullptr;
        int32_t cType = 0;
        int32_t bytes = 0;
        Timestamp stamp;
        Column state;
        SQLLEN sqlType = 0;  // of a Stamp column of a PostgreSQL source, asked for at its first value
    };
    bool m_postgres = false;  // dates as PostgreSQL's driver gives them (QrPostgresEndlessTimestamp)

    Column& GetColumn(const std::string& name) override { return Find(name).state; }
    void Default(const std::string& name, void* value, int32_t cType, int32_t byteLength, int32_t) override {
        if (m_nOperation != BindFieldToColumn) return;
        Bound& b = Find(name);
        b.kind = Scalar;
        b.address = value;
        b.cType = cType;
        b.bytes = byteLength;
    }
    void ExchangeText(const std::string& name, std::string& value, int32_t, int32_t) override {
        if (m_nOperation == BindFieldToColumn) Bind(name, Text, &value);
    }
    void ExchangeBinary(const std::string& name, std::vector<uint8_t>& value, int32_t) override {
        if (m_nOperation == BindFieldToColumn) Bind(name, Binary, &value);
    }
    void ExchangeTimestamp(const std::string& name, Timestamp& value) override {
        Bound& b = Find(name);
        if (m_nOperation == BindFieldToColumn) {
            b.kind = Stamp;
            b.address = &value;
        } else if (m_nOperation == Fixup) {
            value = b.stamp;
        }
    }

    // Reads the current row into the bound buffers; the 1-based column that failed, 0 when all were read.
    SQLUSMALLINT ReadRow(SQLHSTMT h, std::string& error) {
        for (size_t i = 0; i < m_bound.size(); ++i) {
            Bound& b = m_bound[i];
            const auto column = static_cast<SQLUSMALLINT>(i + 1);
            SQLLEN indicator = 0;
            SQLRETURN rc = SQL_SUCCESS;
            switch (b.kind) {
                case Scalar:
                    std::memset(b.address, 0, static_cast<size_t>(b.bytes));
                    rc = SQLGetData(h, column, static_cast<SQLSMALLINT>(b.cType), b.address, b.bytes,
                                    &indicator);
                    break;
                case Text:
                case Binary:
                    rc = ReadLong(h, column, b, indicator);
                    break;
                case Stamp: {
                    TIMESTAMP_STRUCT ts{};
                    b.stamp = Timestamp{};
                    if (m_postgres && b.sqlType == 0 &&
                        !Ok(SQLColAttribute(h, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr,
                                            &b.sqlType)))
                        b.sqlType = SQL_TYPE_TIMESTAMP;
                    if (m_postgres && (b.sqlType == SQL_TYPE_DATE || b.sqlType == SQL_DATE)) {
                        rc = ReadPostgresDate(h, column, ts, indicator);
                    } else {
                        rc = SQLGetData(h, column, SQL_C_TIMESTAMP, &ts, sizeof ts, &indicator);
                        if (m_postgres && Ok(rc) && indicator != SQL_NULL_DATA &&
                            QrPostgresEndlessTimestamp(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                                                       ts.second, ts.fraction))
                            indicator = SQL_NULL_DATA;
                    }
                    if (Ok(rc) && indicator != SQL_NULL_DATA) {
                        b.stamp.year = ts.year;
                        b.stamp.month = ts.month;
                        b.stamp.day = ts.day;
                        b.stamp.hour = ts.hour;
                        b.stamp.minute = ts.minute;
                        b.stamp.second = ts.second;
                        b.stamp.fraction = ts.fraction;
                    }
                    *static_cast<Timestamp*>(b.address) = b.stamp;
                    break;
                }
            }
            if (!Ok(rc)) {
                error = ReadDiagnostics(SQL_HANDLE_STMT, h).text;
                return column;
            }
            b.state.length = indicator == SQL_NULL_DATA ? kQrNullData : indicator;
            b.state.isNull = indicator == SQL_NULL_DATA;
        }
        return 0;
    }
    // Reads column i of another statement's current row as this exchange reads it (into scratch
    // buffers), to learn whether that value can be read.
    SQLRETURN Probe(SQLHSTMT h, size_t i) const {
        const Bound& b = m_bound[i];
        const auto column = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN indicator = 0;
        if (b.kind == Scalar) {
            std::vector<char> scratch(static_cast<size_t>(std::max(b.bytes, 8)));
            return SQLGetData(h, column, static_cast<SQLSMALLINT>(b.cType), scratch.data(), b.bytes,
                              &indicator);
        }
        if (b.kind == Stamp) {
            TIMESTAMP_STRUCT ts{};
            return SQLGetData(h, column, SQL_C_TIMESTAMP, &ts, sizeof ts, &indicator);
        }
        char scratch[4096];
        SQLRETURN rc;
        do {
            rc = SQLGetData(h, column, b.kind == Text ? SQL_C_CHAR : SQL_C_BINARY, scratch, sizeof scratch,
                            &indicator);
        } while (rc == SQL_SUCCESS_WITH_INFO &&
                 (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof scratch)));
        return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
    }
    bool IsNull(size_t i) const { return i < m_bound.size() && m_bound[i].state.isNull; }
    size_t Size() const { return m_bound.size(); }

private:
    Bound& Find(const std::string& name) {
        auto it = m_index.find(name);
        if (it != m_index.end()) return m_bound[it->second];
        m_index.emplace(name, m_bound.size());
        m_bound.emplace_back();
        return m_bound.back();
    }
    void Bind(const std::string& name, Kind kind, void* address) {
        Bound& b = Find(name);
        b.kind = kind;
        b.address = address;
    }
    // A PostgreSQL date read from its text (QrPostgresDateFromText); any other text reads as NULL.
    static SQLRETURN ReadPostgresDate(SQLHSTMT h, SQLUSMALLINT column, TIMESTAMP_STRUCT& ts,
                                      SQLLEN& indicator) {
        char text[32] = {};
        const SQLRETURN rc = SQLGetData(h, column, SQL_C_CHAR, text, sizeof text, &indicator);
        int year = 0, month = 0, day = 0;
        if (!Ok(rc) || indicator == SQL_NULL_DATA) return rc;
        if (!QrPostgresDateFromText(text, year, month, day)) {
            indicator = SQL_NULL_DATA;
            return rc;
        }
        ts = TIMESTAMP_STRUCT{};
        ts.year = static_cast<SQLSMALLINT>(year);
        ts.month = static_cast<SQLUSMALLINT>(month);
        ts.day = static_cast<SQLUSMALLINT>(day);
        return rc;
    }
    // A text or binary value read whole, in as many pieces as it takes: no value is cut.
    static SQLRETURN ReadLong(SQLHSTMT h, SQLUSMALLINT column, Bound& b, SQLLEN& indicator) {
        const bool text = b.kind == Text;
        auto* s = static_cast<std::string*>(b.address);
        auto* v = static_cast<std::vector<uint8_t>*>(b.address);
        if (text)
            s->clear();
        else
            v->clear();
        char buffer[4096];
        for (;;) {
            SQLLEN piece = 0;
            const SQLRETURN rc =
                SQLGetData(h, column, text ? SQL_C_CHAR : SQL_C_BINARY, buffer, sizeof buffer, &piece);
            if (rc == SQL_NO_DATA) return SQL_SUCCESS;
            if (!Ok(rc)) return rc;
            indicator = piece;
            if (piece == SQL_NULL_DATA) return rc;
            const size_t room = text ? sizeof buffer - 1 : sizeof buffer;
            const bool more =
                rc == SQL_SUCCESS_WITH_INFO && (piece == SQL_NO_TOTAL || static_cast<size_t>(piece) > room ||
                                                (text && static_cast<size_t>(piece) == room));
            const size_t n = more ? room : static_cast<size_t>(piece);
            if (text)
                s->append(buffer, n);
            else
                v->insert(v->end(), buffer, buffer + n);
            if (!more) break;
        }
        if (text) SanitizeText(*s);
        return SQL_SUCCESS;
    }

    std::vector<Bound> m_bound;
    std::unordered_map<std::string, size_t> m_index;
};

CBaseRecordSet::CBaseRecordSet(std::string countText) : countSql(std::move(countText)) {}

CBaseRecordSet::~CBaseRecordSet() {
    Close();
}

void CBaseRecordSet::Close() {
    if (m_hScroll) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_hScroll));
    m_hScroll = nullptr;
    m_bScrollTried = false;
    m_nScrollRows = -1;
    if (m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_hstmt));
    m_hstmt = nullptr;
    m_pExchange.reset();
    m_bEOF = m_bBOF = true;
    m_nCurrent = -1;
}

std::string CBaseRecordSet::DeriveCountSql(const std::string& sql) {
    std::string text = sql;
    const size_t order = Upper(text).find(" ORDER BY");
    if (order != std::string::npos && order > 0) text.resize(order);
    const size_t from = Upper(text).find(" FROM");
    if (from != std::string::npos && from > 0) return "SELECT COUNT(*) " + text.substr(from);
    return "NoOfRecords";
}

void CBaseRecordSet::ThrowStatementError(int retCode, const std::string& what, void* h) {
    ThrowDiagnostics(retCode, SQL_HANDLE_STMT, h ? h : m_hstmt, what);
}

void CBaseRecordSet::Execute() {
    auto h = static_cast<SQLHSTMT>(m_hstmt);
    SQLFreeStmt(h, SQL_CLOSE);
    const int timeout = m_pDatabase->GetQueryTimeout();
    SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeout)),
                   0);
    std::string text = m_strSQL;
    const SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (!Ok(rc) && rc != SQL_NO_DATA) ThrowStatementError(rc, "The query could not be run.");
    m_nCurrent = -1;
    m_bBOF = false;
    m_bEOF = false;
}

bool CBaseRecordSet::FetchRow() {
    auto h = static_cast<SQLHSTMT>(m_hstmt);
    const SQLRETURN rc = SQLFetch(h);
    if (rc == SQL_NO_DATA) {
        m_bEOF = true;
        m_bSeenEnd = true;
        ++m_nCurrent;
        return false;
    }
    if (!Ok(rc)) ThrowStatementError(kQrSqlErrorRowFetch, "The record could not be read.");
    ++m_nCurrent;
    ReadRow(h);
    return true;
}

void CBaseRecordSet::ReadRow(void* h) {
    m_nSeen = std::max(m_nSeen, m_nCurrent + 1);
    if (m_pExchange) {
        std::string error;
        if (m_pExchange->ReadRow(static_cast<SQLHSTMT>(h), error) != 0)
            throw COdbcException(kQrSqlErrorRowFetch, error);
        m_pExchange->m_nOperation = CFieldExchange::Fixup;
        if (m_pFieldList) m_pFieldList->ExchangeAllValues(*m_pExchange);
    }
}

bool CBaseRecordSet::OpenScroll() {
    if (m_bScrollTried) return false;
    m_bScrollTried = true;
    if (!m_pDatabase || !m_pDatabase->IsOpen()) return false;
    if (const QrServices* services = m_pDatabase->GetServices()) {
        const bool* refused = QrDatabaseServices::Of(*services).odbcScrollingRefused.Get();
        if (refused && *refused) return false;
    }
    // A driver that tells its static cursors cannot fetch by row number is not asked to run one.
    uint32_t abilities = 0;
    if (m_pDatabase->GetInfoNumber(SQL_STATIC_CURSOR_ATTRIBUTES1, abilities) && abilities != 0 &&
        (abilities & SQL_CA1_ABSOLUTE) == 0)
        return false;
    SQLHSTMT h = nullptr;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_pDatabase->GetHandle()), &h)))
        return false;
    bool ok = Ok(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    if (ok) {
        // A driver with one active statement per connection needs the forward-only cursor closed first;
        // should the scrolling fail, the walk runs that statement again.
        SQLFreeStmt(static_cast<SQLHSTMT>(m_hstmt), SQL_CLOSE);
        m_nCurrent = -1;
        const int timeout = m_pDatabase->GetQueryTimeout();
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeout)), 0);
        std::string text = m_strSQL;
        ok = Ok(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    }
    // A driver may answer with a forward-only cursor after all.
    SQLULEN type = SQL_CURSOR_FORWARD_ONLY;
    ok = ok && Ok(SQLGetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr)) &&
         type != SQL_CURSOR_FORWARD_ONLY;
    if (!ok) {
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return false;
    }
    m_hScroll = h;
    m_nScrollRows = -1;
    return true;
}

int64_t CBaseRecordSet::ScrollRowCount() {
    if (m_nScrollRows >= 0) return m_nScrollRows;
    auto h = static_cast<SQLHSTMT>(m_hScroll);
    // Whether row k (1-based) exists; the rows are counted by doubling, then halving the gap.
    const auto exists = [&](int64_t k) {
        const SQLRETURN rc = SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(k));
        if (rc == SQL_NO_DATA) return false;
        if (!Ok(rc)) ThrowStatementError(kQrSqlErrorRowFetch, "The record could not be read.", h);
        return true;
    };
    int64_t present = m_nSeen;  // rows known to exist (unless the table shrank since they were read)
    if (present > 0 && !exists(present)) present = 0;
    int64_t absent = std::max<int64_t>(1, present * 2);
    while (exists(absent)) {
        present = absent;
        absent *= 2;
    }
    while (absent - present > 1) {
        const int64_t middle = present + (absent - present) / 2;
        (exists(middle) ? present : absent) = middle;
    }
    m_nScrollRows = present;
    return present;
}

bool CBaseRecordSet::FetchAbsolute(int64_t target) {
    auto h = static_cast<SQLHSTMT>(m_hScroll);
    const SQLRETURN rc = SQLFetchScroll(h, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(target + 1));
    if (rc == SQL_NO_DATA) {
        // Past the last row: at the end, one after the last record, as a walk leaves it.
        const int64_t rows = ScrollRowCount();
        m_nCurrent = rows;
        m_nSeen = std::max(m_nSeen, rows);
        m_bEOF = true;
        m_bSeenEnd = true;
        return true;
    }
    if (!Ok(rc)) {
        // A driver that does not fetch by row number says so with these states.
        const std::string state = ReadDiagnostics(SQL_HANDLE_STMT, h).state;
        for (const char* refused : {"HYC00", "HY106", "IM001", "S1C00", "S1106"})
            if (state == refused) return false;
        ThrowStatementError(kQrSqlErrorRowFetch, "The record could not be read.", h);
    }
    m_nCurrent = target;
    m_bEOF = false;
    ReadRow(h);
    return true;
}

void CBaseRecordSet::Seek(int64_t target) {
    if (!m_hstmt) return;
    if (target < 0) {
        m_bBOF = true;
        m_bEOF = false;
        m_nCurrent = -1;
        return;
    }
    if (target == m_nCurrent && !m_bEOF && !m_bBOF) return;  // the record it stands on
    // Reading in order stays on the forward-only statement: the next record, the first one (its statement
    // run again), or a move on from the end; every other move fetches the record by its number from a
    // scrollable cursor, when the driver has one, and so does every move once that cursor is open.
    const bool walk = (target == m_nCurrent + 1 && m_nCurrent >= 0 && !m_bBOF) || target == 0 ||
                      (m_bEOF && (m_bBOF || target >= m_nCurrent));
    if (m_hScroll || (!walk && OpenScroll())) {
        if (FetchAbsolute(target)) {
            m_bBOF = false;
            return;
        }
        // Absolute fetches refused: the forward-only statement from here on.
        SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(m_hScroll));
        m_hScroll = nullptr;
        m_nCurrent = -1;
    }
    // Forward-only: going back means running the statement again.
    if (target <= m_nCurrent || m_nCurrent < 0 || m_bBOF) {
        if (!(target == m_nCurrent && !m_bEOF && !m_bBOF)) Execute();
    }
    while (m_nCurrent < target && !m_bEOF) FetchRow();
    m_bBOF = false;
}

bool CBaseRecordSet::OpenSelect(COdbcFieldList* fieldList, CMainDatabase& db, const std::string* sql,
                                int openType) {
    Close();
    position = 0;
    lastError = 0;
    m_pFieldList = fieldList;
    m_pDatabase = &db;
    m_nSeen = 0;
    m_bSeenEnd = false;
    countSql.clear();
    std::string select = db.GetRelatedTables().BuildReadingQuery(&countSql);
    if (sql) {
        select = *sql;
        countSql = DeriveCountSql(select);
    }
    m_strSQL = select;
    db.SetQueryTimeout(0);
    m_nOpenType = openType;
    for (int attempt = 0;; ++attempt) {
        try {
            SQLHSTMT h = nullptr;
            if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(db.GetHandle()), &h)))
                throw CUserCanceledDatabase();
            m_hstmt = h;
            if (m_strSQL.empty()) throw CUserCanceledDatabase();
            Execute();
            m_pExchange = std::make_unique<Exchange>();
            m_pExchange->m_postgres = db.GetDbmsName() == "PostgreSQL";
            m_pExchange->m_nOperation = CFieldExchange::BindFieldToColumn;
            if (m_pFieldList) m_pFieldList->ExchangeAllValues(*m_pExchange);
            FetchRow();
            if (m_bEOF) m_bBOF = true;
            return true;
        } catch (const COdbcException& e) {
            if (m_nOpenType == QrOpenSnapshot || attempt > 0) {
                Close();
                throw;
            }
            if (e.m_nRetCode == kQrSqlErrorRowFetch) QrMessageBox(DescribeColumnError(), MB_OK);
            Close();
            position = 0;
            lastError = 0;
            m_nOpenType = QrOpenSnapshot;
        }
    }
}

int64_t CBaseRecordSet::CountRecords(int) {
    if (!m_pDatabase || !m_pDatabase->IsOpen()) return 0;
    Statement st(*m_pDatabase);
    std::string text = countSql;
    st.Check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    const SQLRETURN rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA) return 0;
    st.Check(rc);
    std::string value;
    st.Text(1, value);
    return std::strtoll(value.c_str(), nullptr, 10);
}

std::string CBaseRecordSet::DescribeColumnError() {
    std::string head = QrLoadString(IDS_ODBC_ERROR);
    std::string detail;
    if (m_pDatabase && m_pDatabase->IsOpen()) {
        try {
            Statement st(*m_pDatabase);
            std::string text = m_strSQL;
            st.Check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
            bool found = true;
            for (int32_t i = 0; i <= position && found; ++i) found = Ok(SQLFetch(st.get()));
            SQLSMALLINT columns = 0;
            SQLNumResultCols(st.get(), &columns);
            const int fieldCount = m_pFieldList ? m_pFieldList->GetSize() : columns;
            for (int c = 0; found && c < fieldCount && c < columns; ++c) {
                // Each value is read as the recordset reads it, so the column that failed is found.
                SQLRETURN rc;
                if (m_pExchange && static_cast<size_t>(c) < m_pExchange->Size()) {
                    rc = m_pExchange->Probe(st.get(), static_cast<size_t>(c));
                } else {
                    char scratch[256];
                    SQLLEN indicator = 0;
                    rc = SQLGetData(st.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, scratch,
                                    sizeof scratch, &indicator);
                }
                if (Ok(rc) || rc == SQL_NO_DATA) continue;
                const Diagnostics d = ReadDiagnostics(SQL_HANDLE_STMT, st.get());
                SQLCHAR name[256] = {0};
                SQLSMALLINT length = 0;
                SQLDescribeCol(st.get(), static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &length,
                               nullptr, nullptr, nullptr, nullptr);
                const std::string column = reinterpret_cast<const char*>(name);
                detail = ".\nError retrieving value of column '" + column + "'.\n";
                if (d.native == -5017)
                    detail += "Consider converting the numeric column '" + column + "' into Text.";
                else
                    detail += d.text;
                break;
            }
        } catch (const CException&) {
            // The description is a courtesy: a second failure leaves it without detail.
        }
    }
    return head + "Error retrieving record " + std::to_string(position + 1) + detail;
}

void CBaseRecordSet::MoveRelative(long n) {
    position += static_cast<int32_t>(n);
    try {
        Seek(m_nCurrent + n);
    } catch (const COdbcException& e) {
        lastError = e.m_nRetCode;
        throw;
    }
}

void CBaseRecordSet::MoveNext() {
    ++position;
    try {
        Seek(m_nCurrent + 1);
    } catch (const COdbcException& e) {
        lastError = e.m_nRetCode;
        throw;
    }
}

void CBaseRecordSet::MovePrev() {
    --position;
    try {
        Seek(m_nCurrent - 1);
    } catch (const COdbcException& e) {
        lastError = e.m_nRetCode;
        throw;
    }
}

void CBaseRecordSet::MoveFirst() {
    if (m_bBOF && m_bEOF) return;  // an empty result
    position = 0;
    try {
        Seek(0);
    } catch (const COdbcException& e) {
        lastError = e.m_nRetCode;
        throw;
    }
}

bool CBaseRecordSet::IsFieldNull(int i) const {
    return m_pExchange && m_pExchange->IsNull(static_cast<size_t>(i));
}

// ---- catalogs ------------------------------------------------------------------------------------------

namespace {

// Runs a catalog function (repeated while the driver is still executing) and reads every row of its result.
template <class Row, class Call, class Read>
std::vector<Row> ReadCatalog(COrvOdbcDatabase& db, Call call, Read read) {
    Statement st(db);
    SQLRETURN rc;
    do {
        rc = call(st.get());
    } while (rc == SQL_STILL_EXECUTING);
    st.Check(rc);
    std::vector<Row> rows;
    while (Ok(rc = SQLFetch(st.get()))) rows.push_back(read(st));
    if (rc != SQL_NO_DATA) st.Check(rc);
    return rows;
}

}  // namespace

std::vector<CTablesRow> CTables::Read(COrvOdbcDatabase& db, const std::string& qualifier,
                                      const std::string& owner, const std::string& table) {
    std::string server;
    db.GetInfoText(SQL_SERVER_NAME, server, 64);
    std::string q = qualifier, o = owner, t = table;
    // The spreadsheet driver lists worksheets and named ranges of every type.
    std::string types = server == "EXCEL" ? std::string() : std::string(kDefaultTypes);
    return ReadCatalog<CTablesRow>(
        db,
        [&](SQLHSTMT h) {
            return SQLTables(h, Param(q), SQL_NTS, Param(o), SQL_NTS, Param(t), SQL_NTS, Param(types),
                             SQL_NTS);
        },
        [](const Statement& st) {
            CTablesRow r;
            st.Text(1, r.qualifier);
            st.Text(2, r.owner);
            st.Text(3, r.name);
            st.Text(4, r.type);
            st.Text(5, r.remarks);
            return r;
        });
}

std::vector<CColumnsRow> CColumns::Read(COrvOdbcDatabase& db, const std::string& qualifier,
                                        const std::string& owner, const std::string& table) {
    std::string q = qualifier, o = owner, t = table;
    return ReadCatalog<CColumnsRow>(
        db,
        [&](SQLHSTMT h) {
            return SQLColumns(h, Param(q), SQL_NTS, Param(o), SQL_NTS, Param(t), SQL_NTS, nullptr, SQL_NTS);
        },
        [](const Statement& st) {
            CColumnsRow r;
            st.Text(1, r.qualifier);
            st.Text(2, r.owner);
            st.Text(3, r.table);
            st.Text(4, r.column);
            r.dataType = static_cast<int16_t>(st.Long(5));
            st.Text(6, r.typeName);
            r.precision = static_cast<int32_t>(st.Long(7));
            r.length = static_cast<int32_t>(st.Long(8));
            r.scale = static_cast<int>(st.Long(9));
            r.radix = static_cast<int>(st.Long(10));
            r.nullable = static_cast<int>(st.Long(11));
            return r;
        });
}

std::vector<std::string> QrReadPrimaryKeys(COrvOdbcDatabase& db, const std::string& owner,
                                           const std::string& table) {
    std::string o = owner, t = table;
    return ReadCatalog<std::string>(
        db,
        [&](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, SQL_NTS, Param(o), SQL_NTS, Param(t), SQL_NTS); },
        [](const Statement& st) {
            std::string name;
            st.Text(4, name);
            return name;
        });
}

std::vector<std::string> QrOdbcRowKey(COrvOdbcDatabase& db, const std::string& owner,
                                      const std::string& table, const std::string& prefix,
                                      const std::string& suffix) {
    std::vector<std::vector<std::string>> candidates;
    try {
        // The row number of the source's own, of a table only (a SQLite view gives NULL for it): the order
        // a plain reading of the table gives.
        bool isTable = false;
        for (const CTablesRow& row : CTables::Read(db, {}, owner, table))
            isTable = isTable || (row.name == table && (owner.empty() || row.owner == owner) &&
                                  Upper(row.type) == "TABLE");
        const std::string dbms = db.GetDbmsName();
        if (isTable && dbms == "SQLite") {
            // A column may bear the name of SQLite's row number: then one of its other names.
            std::set<std::string> names;
            for (const CColumnsRow& row : CColumns::Read(db, {}, owner, table))
                names.insert(Upper(row.column));
            for (const char* rowid : {"rowid", "_rowid_", "oid"})
                if (names.count(Upper(rowid)) == 0) {
                    candidates.push_back({rowid});
                    break;
                }
        } else if (isTable && dbms == "PostgreSQL") {
            // ctid numbers the rows of one table; an inheriting table's rows come with their own.
            candidates.push_back({"tableoid", "ctid"});
        }
        if (std::vector<std::string> key = QrReadPrimaryKeys(db, owner, table); !key.empty())
            candidates.push_back(std::move(key));
    } catch (const CDBException&) {
        // The catalog cannot tell: only what it told is tried.
    }
    for (const std::vector<std::string>& key : candidates) {
        // A name the statement does not take orders nothing.
        try {
            std::string select;
            for (const std::string& column : key)
                select += (select.empty() ? "SELECT " : ",") + QrQuoteIdentifier(column, prefix, suffix);
            select += " FROM ";
            if (!owner.empty()) select += QrQuoteIdentifier(owner, prefix, suffix) + ".";
            select += QrQuoteIdentifier(table, prefix, suffix) + " WHERE 1=0";
            QrOdbcReadRows(db, select, [](const std::vector<std::optional<std::string>>&) {});
            return key;
        } catch (const CDBException&) {
        }
    }
    return {};
}

std::map<std::string, std::vector<std::string>> QrOdbcReadingKeys(COrvOdbcDatabase& db,
                                                                  const CSqlRelatedTableList& tables) {
    std::map<std::string, std::vector<std::string>> keys;
    for (int t = 0; t < tables.GetTableCount(); ++t) {
        const std::string& name = tables.GetTable(t)->GetName();
        std::string table, owner;
        QrSplitOwnerName(name, table, owner);
        keys[name] = QrOdbcRowKey(db, owner, table, tables.m_strQuotePrefix, tables.m_strQuoteSuffix);
    }
    return keys;
}

int16_t QrCatalogColumnType(const CColumnsRow& row) {
    if (row.dataType == -5) return 2;
    if (row.dataType == -1) {
        const std::string type = Upper(row.typeName);
        if (type.empty() || type == "TEXT" || type.find("CHAR") != std::string::npos) return 12;
    }
    return row.dataType;
}
