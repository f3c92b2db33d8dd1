/*
 * Answers SELECT statements over Access tables by letting SQLite run them on temporary copies.
 * Empty copies come first, so that preparing the statement reveals which tables it reads; those
 * are then filled, and the result rows are kept in a temporary table that ReadRow reads by
 * position. A JetSqlResult either owns a private database or opens its own read-only connection to
 * the file of a shared JetImportCache, whose Fill copies a table once, under a lock. SQLite
 * failures are thrown as JetError.
 */
#include "database/jet/jet_bridge.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/run_folder.h"
#include "common/win32file.h"

namespace jet {

namespace {

// The declared type of an imported column for each Access type; SQLite's affinity rules read the suffix.
struct DeclaredType {
    int daoType;
    const char* name;
};
// SQLite looks for INT in a type name before TEXT, BLOB and REAL, so names of the other kinds must
// not contain it. The names must also stay distinct, since DaoTypeOfDeclared maps them back to
// Access types.
constexpr DeclaredType kDeclaredTypes[] = {
    {kDaoBoolean, "YESNO_INTEGER"},  {kDaoByte, "BYTE_INTEGER"},
    {kDaoInteger, "SHORT_INTEGER"},  {kDaoLong, "LONG_INTEGER"},
    {kDaoCurrency, "CURRENCY_REAL"}, {kDaoSingle, "SINGLE_REAL"},
    {kDaoDouble, "DOUBLE_REAL"},     {kDaoDate, "DATE_REAL"},
    {kDaoBinary, "BINARY_BLOB"},     {kDaoText, "TEXT"},
    {kDaoLongBinary, "OLE_BLOB"},    {kDaoMemo, "MEMO_TEXT"},
    {kDaoGuid, "GUID_BLOB"},         {kDaoDecimal, "DECIMAL_REAL"},
    {kDaoComplex, "COMPLEX_BLOB"},
};

const char* DeclaredTypeName(int daoType) {
    for (const DeclaredType& t : kDeclaredTypes)
        if (t.daoType == daoType) return t.name;
    return "BLOB";
}

// SQLite gives no declared type for an expression such as a + 1; the resulting 0 marks a column
// whose type Materialize takes from its values.
int DaoTypeOfDeclared(const char* name) {
    if (!name) return 0;
    for (const DeclaredType& t : kDeclaredTypes)
        if (strcasecmp(t.name, name) == 0) return t.daoType;
    return 0;
}

std::string Quote(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// Currency is in neither this group nor the next: it is a scaled integer in JetValue but a real in
// SQLite, so it is converted on its own branch in both directions.
bool IsIntegerType(int daoType) {
    return daoType == kDaoBoolean || daoType == kDaoByte || daoType == kDaoInteger || daoType == kDaoLong;
}

bool IsRealType(int daoType) {
    return daoType == kDaoSingle || daoType == kDaoDouble || daoType == kDaoDate || daoType == kDaoDecimal;
}

// SQLite calls this while it compiles a statement. Tables are collected even for SELECT count(*),
// which reports an empty column name; a refused action makes the preparation fail.
int RecordRead(void* userData, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table) static_cast<std::set<std::string>*>(userData)->insert(table);
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH || action == SQLITE_PRAGMA) return SQLITE_DENY;
    return SQLITE_OK;
}

class Statement {
public:
    // The tail points into sql, so the caller's string must outlive its use. Text holding just
    // blanks or a comment prepares without error and leaves a null statement.
    Statement(sqlite3* db, const std::string& sql, const char** tail = nullptr) {
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, tail) != SQLITE_OK)
            throw JetError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace

// The keyword must not run on into a letter or digit: "select*" passes, "SELECTED" does not. A
// statement that opens with WITH is answered false.
bool IsSelectStatement(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return text.size() - i >= 6 && strncasecmp(text.c_str() + i, "SELECT", 6) == 0 &&
           (text.size() - i == 6 || !std::isalnum(static_cast<unsigned char>(text[i + 6])));
}

namespace {

void ExecOn(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw JetError(text);
    }
}

// Empty copies of every user table, so that a statement can be prepared and its tables found.
void CreateEmptyCopies(sqlite3* db, JetDatabase& database) {
    for (const JetCatalogEntry& entry : database.Tables()) {
        if (entry.linked) continue;  // its rows are in another database, which is not followed
        const std::unique_ptr<JetTable> table = database.OpenTable(entry.name);
        std::string ddl = "CREATE TABLE " + Quote(entry.name) + " (";
        for (size_t i = 0; i < table->Columns().size(); ++i) {
            const JetColumn& c = table->Columns()[i];
            ddl += (i ? ", " : "") + Quote(c.name) + " " + DeclaredTypeName(c.daoType);
            // Comparisons, grouping and sorting then ignore the case of ASCII letters: 'Paris'
            // equals 'PARIS'.
            if (c.daoType == kDaoText || c.daoType == kDaoMemo) ddl += " COLLATE NOCASE";
        }
        ExecOn(db, ddl + ")");
    }
}

// Copies the rows of an Access table into its empty copy; answers the number of rows.
uint64_t ImportTable(sqlite3* db, JetDatabase& database, const std::string& name) {
    const std::unique_ptr<JetTable> table = database.OpenTable(name);
    const std::vector<JetColumn>& columns = table->Columns();
    std::string sql = "INSERT INTO " + Quote(name) + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) sql += i ? ",?" : "?";
    const Statement insert(db, sql + ")");
    sqlite3_stmt* s = insert.get();
    uint64_t rows = 0;
    for (uint64_t row = 0; table->ReadRow(row); ++row) {
        const std::vector<JetValue>& values = table->Values();
        // sqlite3_reset keeps old bindings, so each column is bound anew for each row, NULLs
        // included.
        for (size_t i = 0; i < columns.size(); ++i) {
            const JetValue& v = values[i];
            const int p = int(i + 1);
            const int type = columns[i].daoType;
            if (v.isNull) {
                sqlite3_bind_null(s, p);
            } else if (IsIntegerType(type)) {
                sqlite3_bind_int64(s, p, v.integer);
            } else if (type == kDaoCurrency) {
                // An amount of 12500 is stored as 1.25, so that SQL arithmetic and comparisons see
                // the amount itself.
                sqlite3_bind_double(s, p, double(v.integer) / 10000.0);
            } else if (IsRealType(type)) {
                sqlite3_bind_double(s, p, v.number);
            } else if (type == kDaoText || type == kDaoMemo) {
                // SQLITE_STATIC makes SQLite use the text in place, so it must stay unchanged
                // until the step below has run.
                sqlite3_bind_text(s, p, v.text.data(), int(v.text.size()), SQLITE_STATIC);
            } else {
                // Binary, OLE, GUID and complex values are not copied; a statement sees them as
                // NULL.
                sqlite3_bind_null(s, p);
            }
        }
        if (sqlite3_step(s) != SQLITE_DONE) throw JetError(sqlite3_errmsg(db));
        sqlite3_reset(s);
        ++rows;
    }
    return rows;
}

// Waits this long for a lock of the shared copies (another thread filling a table).
constexpr int kBusyMilliseconds = 600000;

}  // namespace

// ---- JetImportCache -------------------------------------------------------------------------------------

JetImportCache::JetImportCache(JetDatabase& database, std::mutex& libraryLock)
    : m_database(database), m_libraryLock(libraryLock) {
    // The open below has no create flag, so the file must already exist when MakeTempFileName
    // returns.
    m_path = MakeTempFileName(QrRunTempFolder(GetTempFolder()).c_str(), "qjt", 0);
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        std::remove(m_path.c_str());
        throw JetError("Cannot create the temporary database: " + message);
    }
    // The destructor does not run when a constructor throws, so each handler closes the connection
    // and deletes the file itself.
    try {
        sqlite3_busy_timeout(m_db, kBusyMilliseconds);
        ExecOn(m_db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        CreateEmptyCopies(m_db, m_database);
    } catch (const JetError& e) {
        sqlite3_close(m_db);
        std::remove(m_path.c_str());
        throw JetError("The temporary file " + m_path + " could not be made: " + e.what());
    } catch (...) {
        sqlite3_close(m_db);
        std::remove(m_path.c_str());
        throw;
    }
}

// Results hold a shared pointer to the cache, so the file is not deleted while one of them still
// reads it.
JetImportCache::~JetImportCache() {
    sqlite3_close(m_db);
    std::remove(m_path.c_str());
}

// The lock keeps concurrent calls from sharing the Access database, the writing connection and
// m_filled. Answers the rows this call copied, so 0 when earlier calls had already filled the
// tables.
uint64_t JetImportCache::Fill(const std::set<std::string>& tables) {
    std::lock_guard<std::mutex> lock(m_libraryLock);
    uint64_t rows = 0;
    std::vector<std::string> started;
    try {
        ExecOn(m_db, "BEGIN");
        for (const std::string& table : tables) {
            if (m_filled.count(table) || !m_database.HasTable(table)) continue;
            // Noted before the copy starts, so that a table that fails halfway is emptied too.
            started.push_back(table);
            rows += ImportTable(m_db, m_database, table);
        }
        ExecOn(m_db, "COMMIT");
    } catch (const std::exception& e) {
        // Without a journal a rollback keeps what was written: the copies begun are emptied, so that a later
        // statement copies them again whole.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        for (const std::string& table : started)
            sqlite3_exec(m_db, ("DELETE FROM " + Quote(table)).c_str(), nullptr, nullptr, nullptr);
        // Say where the copies go: a full temporary folder is the usual cause.
        if (dynamic_cast<const JetError*>(&e) == nullptr) throw;
        throw JetError("The tables could not be copied to the temporary file " + m_path + ": " + e.what());
    }
    // Marked after the commit; marking earlier would let a later statement take an emptied copy as
    // filled.
    m_filled.insert(started.begin(), started.end());
    return rows;
}

// ---- JetSqlResult -----------------------------------------------------------------------------------------

JetSqlResult::JetSqlResult(JetDatabase& database, const std::string& select) {
    // An empty file name gives a private temporary database on disk that SQLite deletes on close.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JetError("Cannot create the temporary database");
    }
    try {
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        // Table names resolve against the empty copies, so these come before Prepare; Materialize
        // runs the statement, so the rows must be in place before it.
        CreateEmptyCopies(m_db, database);
        std::string body;
        const std::set<std::string> tables = Prepare(select, body);
        Exec("BEGIN");
        for (const std::string& table : tables)
            if (database.HasTable(table)) m_importedRows += ImportTable(m_db, database, table);
        Exec("COMMIT");
        Materialize(body);
    } catch (...) {
        Release();
        throw;
    }
    m_values.resize(m_columns.size());
}

JetSqlResult::JetSqlResult(std::shared_ptr<JetImportCache> cache, const std::string& select)
    : m_cache(std::move(cache)) {
    // A connection of the result's own to the shared copies: results of several threads read side by side.
    if (sqlite3_open_v2(m_cache->Path().c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw JetError("Cannot open the temporary database: " + message);
    }
    try {
        // Waits up to ten minutes while another thread's Fill holds the file locked, instead of
        // failing at once as busy.
        sqlite3_busy_timeout(m_db, kBusyMilliseconds);
        std::string body;
        const std::set<std::string> tables = Prepare(select, body);
        // Fill must have committed before Materialize reads. The temporary result table lives
        // outside the shared file, so the read-only connection can still create it.
        m_importedRows = m_cache->Fill(tables);
        Materialize(body);
    } catch (...) {
        Release();
        throw;
    }
    m_values.resize(m_columns.size());
}

// The row query goes first, because sqlite3_close refuses a connection with open statements.
// Clearing the pointers makes a second call do nothing.
void JetSqlResult::Release() {
    sqlite3_finalize(m_rowQuery);
    sqlite3_close(m_db);
    m_rowQuery = nullptr;
    m_db = nullptr;
}

// Compiles the statement without running it, fills m_columns and answers the tables it reads.
// Trailing blanks and semicolons are stripped so that body can follow CREATE TEMP TABLE ... AS:
// "SELECT a FROM T; " becomes "SELECT a FROM T".
std::set<std::string> JetSqlResult::Prepare(const std::string& select, std::string& body) {
    body = select;
    while (!body.empty() && (std::isspace(static_cast<unsigned char>(body.back())) || body.back() == ';'))
        body.pop_back();
    std::set<std::string> tables;
    sqlite3_set_authorizer(m_db, RecordRead, &tables);
    {
        const char* tail = nullptr;
        const Statement probe(m_db, body, &tail);
        // Empty text gives a null statement, INSERT is not read-only, and "SELECT 1; SELECT 2"
        // leaves a tail.
        if (!probe.get() || !sqlite3_stmt_readonly(probe.get()) || (tail && *tail))
            throw JetError("Only a single SELECT statement can be opened");
        for (int i = 0; i < sqlite3_column_count(probe.get()); ++i) {
            const char* name = sqlite3_column_name(probe.get(), i);
            m_columns.push_back(
                {name ? name : "", DaoTypeOfDeclared(sqlite3_column_decltype(probe.get(), i)), 0});
        }
    }
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    return tables;
}

// Keeping the rows gives a known count and access by position: SQLite numbers the rows of the new
// table from 1 without gaps, in the order the statement delivers them.
void JetSqlResult::Materialize(const std::string& body) {
    try {
        Exec("CREATE TEMP TABLE qr_result AS " + body);
    } catch (const JetError& e) {
        // The statement ran when it was prepared: what fails here is keeping its rows, in a temporary file.
        throw JetError(std::string("The rows of the statement could not be kept in a temporary file: ") +
                       e.what());
    }
    // A computed column takes the type of its first value that is not NULL (text when all are NULL).
    size_t open = 0;
    for (const JetColumn& c : m_columns) open += c.daoType == 0;
    if (open) {
        const Statement scan(m_db, "SELECT * FROM temp.qr_result");
        while (open && sqlite3_step(scan.get()) == SQLITE_ROW) {
            for (size_t i = 0; i < m_columns.size(); ++i) {
                if (m_columns[i].daoType != 0) continue;
                switch (sqlite3_column_type(scan.get(), int(i))) {
                    case SQLITE_INTEGER:
                        m_columns[i].daoType = kDaoLong;
                        break;
                    case SQLITE_FLOAT:
                        m_columns[i].daoType = kDaoDouble;
                        break;
                    case SQLITE_TEXT:
                        m_columns[i].daoType = kDaoText;
                        break;
                    case SQLITE_BLOB:
                        m_columns[i].daoType = kDaoLongBinary;
                        break;
                    default:
                        // NULL settles nothing; this moves on to the next column and passes over
                        // the decrement.
                        continue;
                }
                --open;
            }
        }
        // A result without rows leaves its computed columns open too, and they become text.
        for (JetColumn& c : m_columns)
            if (c.daoType == 0) c.daoType = kDaoText;
    }
    const Statement count(m_db, "SELECT count(*) FROM temp.qr_result");
    if (sqlite3_step(count.get()) == SQLITE_ROW) m_rowCount = uint64_t(sqlite3_column_int64(count.get(), 0));
    if (sqlite3_prepare_v2(m_db, "SELECT * FROM temp.qr_result WHERE rowid = ?", -1, &m_rowQuery, nullptr) !=
        SQLITE_OK)
        throw JetError(sqlite3_errmsg(m_db));
}

// Closes the connection before the m_cache member is destroyed, which may delete the shared file.
JetSqlResult::~JetSqlResult() {
    Release();
}

void JetSqlResult::Exec(const std::string& sql) {
    ExecOn(m_db, sql);
}

// Positions count from 0 and may come in any order; position 0 is rowid 1. Answers false past the
// end.
bool JetSqlResult::ReadRow(uint64_t position) {
    if (position >= m_rowCount) return false;
    sqlite3_reset(m_rowQuery);
    sqlite3_bind_int64(m_rowQuery, 1, int64_t(position + 1));
    if (sqlite3_step(m_rowQuery) != SQLITE_ROW) return false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        JetValue& v = m_values[i];
        const int c = int(i);
        const int type = m_columns[i].daoType;
        // The type is asked for before a value is fetched, since fetching may convert it. Clearing
        // the fields keeps the previous row's values out.
        v.isNull = sqlite3_column_type(m_rowQuery, c) == SQLITE_NULL;
        v.integer = 0;
        v.number = 0;
        v.text.clear();
        if (v.isNull) continue;
        if (IsIntegerType(type)) {
            v.integer = sqlite3_column_int64(m_rowQuery, c);
        } else if (type == kDaoCurrency) {
            // Undoes the division of ImportTable; without rounding, a product a hair below 12500
            // would be cut to 12499.
            v.integer = std::llround(sqlite3_column_double(m_rowQuery, c) * 10000.0);
        } else if (IsRealType(type)) {
            v.number = sqlite3_column_double(m_rowQuery, c);
        } else if (type == kDaoText || type == kDaoMemo) {
            // Fetching the text first makes the byte count that of its UTF-8 form; the explicit
            // length keeps embedded zero bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_rowQuery, c));
            v.text.assign(text ? text : "", size_t(sqlite3_column_bytes(m_rowQuery, c)));
        }
    }
    return true;
}

}  // namespace jet
