// The program's ODBC connection and recordset layer over the driver manager (unixODBC), in ODBC 2
// behaviour so that date, time and timestamp columns report the types 9, 10 and 11.
//
// - COrvOdbcDatabase: one connection. Opened with a connect string ("ODBC;" in front is dropped), never
//   prompting; it remembers the driver's completed connect string (in memory only: it may hold a
//   password). A source connection is opened read-only in a form the driver obeys: a SQLite3 connection
//   runs with "PRAGMA query_only=1", a PostgreSQL connection carries "ReadOnly=1" and a read-only default
//   transaction; other drivers get the access-mode hint. psqlODBC writes the disconnect of a process's last
//   connection to a log in /tmp whenever its driver entry switches that log on, whatever the connection
//   said: Close removes such a log when the disconnect made it and it holds nothing else.
// - CMainDatabase: the connection of the source being read: opens the join model's data source, notes
//   whether the driver can only scroll forward or statically, takes the driver's identifier quote and
//   rebuilds the field list from the join model.
// - CBaseRecordSet: the SELECT of the ODBC reader; the columns of a field list are filled from each row
//   through the record field exchange, the current record's 0-based position is kept by the moves, and the
//   record count comes from a derived "SELECT COUNT(*)" query. Reading in order (the analysis' passes)
//   walks a forward-only statement. The first move elsewhere (back, or more than one record on) runs the
//   statement a second time with a scrollable (static) cursor and fetches the record by its number;
//   the recordset then stays on that cursor. A driver without such a cursor, or without absolute
//   fetches, is read as before: a move back runs the forward-only statement again and walks to the record.
// - CTables / CColumns: the catalog functions SQLTables and SQLColumns, read into rows.
//
// A connection may be given the services (database/database_services.h) of the document it reads for: it
// tells their odbcConnected of each connect, and its recordsets keep to the forward-only statement while
// their odbcScrollingRefused holds true. A source connection (CMainDatabase) takes those of its related-table
// list.
//
// Failures of the driver are COdbcException (a CDBException with the ODBC return code); a connection that
// cannot be opened surfaces as CUserCanceledDatabase where the callers expect a cancel.
//
// Threading: one connection and its recordsets are used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exceptions.h"

class COdbcFieldList;
class CSqlRelatedTableList;
class QrServices;

// The return code of a row whose values could not be read.
constexpr int kQrSqlErrorRowFetch = 1022;

class COdbcException : public CDBException {
public:
    COdbcException(int retCode, std::string text, long native = 0, std::string state = {})
        : CDBException(std::move(text), native, std::move(state)), m_nRetCode(retCode) {}
    int m_nRetCode;
};

// A connection or recordset that could not be opened (a cancelled connection). `reason` keeps the
// driver's text when there was one, so the caller can tell a refused login from a cancel.
class CUserCanceledDatabase {
public:
    std::string reason;
};

// Open types of a recordset.
enum QrOpenType : int { QrOpenDynaset = 0, QrOpenSnapshot = 1, QrOpenForwardOnly = 3 };

class COrvOdbcDatabase {
public:
    COrvOdbcDatabase();
    virtual ~COrvOdbcDatabase();
    COrvOdbcDatabase(const COrvOdbcDatabase&) = delete;
    COrvOdbcDatabase& operator=(const COrvOdbcDatabase&) = delete;

    // Opens the data source `dsn` (may be empty) with the connect string; readOnly makes it a source
    // connection (see the file comment); useCursorLib loads the cursor library. False when the driver
    // refused (the driver's text is then in GetLastError).
    virtual bool OpenEx(const std::string& dsn, const std::string& connect, bool readOnly, bool useCursorLib);
    // As OpenEx, throwing COdbcException with the driver's text instead of answering false.
    void OpenOrThrow(const std::string& dsn, const std::string& connect, bool readOnly, bool useCursorLib);
    void Close();
    bool IsOpen() const { return m_hdbc != nullptr; }

    // The completed connect string of the open connection.
    const std::string& GetConnect() const { return m_strConnect; }
    // The driver's database name (SQL_DATABASE_NAME); for a SQLite3 "file:" URI the decoded path.
    std::string GetDatabaseName() const;
    // SQL_DBMS_NAME, e.g. "SQLite" or "PostgreSQL".
    std::string GetDbmsName() const;
    // A text answer of SQLGetInfo, read into a buffer of bufferBytes; false when the call failed. `length`
    // receives the length the driver reported.
    bool GetInfoText(uint16_t info, std::string& text, int bufferBytes, int* length = nullptr) const;
    bool GetInfoNumber(uint16_t info, uint32_t& value) const;
    // How long a connect waits for the server's answer (SQL_ATTR_LOGIN_TIMEOUT; 15 s unless set; 0: no
    // limit): a server that accepts and never answers ends the open with a message naming it, within that
    // time and a grace of 5 s whatever the driver makes of the setting. The connect runs on a worker of its
    // own while the caller waits (pumping the interface's events on the interface thread); one the driver
    // still waits in after that is left to the worker, which frees the connection when the driver returns.
    // Until it has, a connect with the same connect string fails at once with the same message.
    void SetLoginTimeout(int seconds) { m_nLoginTimeout = seconds; }
    int GetLoginTimeout() const { return m_nLoginTimeout; }
    void SetQueryTimeout(int seconds) { m_nQueryTimeout = seconds; }
    int GetQueryTimeout() const { return m_nQueryTimeout; }
    const std::string& GetLastError() const { return m_strLastError; }

    // Runs a statement that returns no rows (tests and the read-only settings); throws COdbcException.
    void ExecuteSQL(const std::string& sql);

    void* GetHandle() const { return m_hdbc; }
    static void* GetEnvironment();
    // The services (not owned; null: none) told of each connect and asked whether recordsets may scroll.
    void SetServices(const QrServices* services) { m_pServices = services; }
    const QrServices* GetServices() const { return m_pServices; }

protected:
    void* m_hdbc = nullptr;
    const QrServices* m_pServices = nullptr;
    std::string m_strConnect;
    std::string m_strLastError;
    int m_nQueryTimeout = 15;
    int m_nLoginTimeout = 15;
};

// The export's connection: a plain connection (read and write).
class CExtraDatabase : public COrvOdbcDatabase {};

class CMainDatabase : public COrvOdbcDatabase {
public:
    // Opens the join model's data source with the connect string (Algorithm of the class comment); throws
    // CUserCanceledDatabase when it did not open. The field list (when given) is rebuilt from the model.
    CMainDatabase(COdbcFieldList* fieldList, CSqlRelatedTableList& relatedTables, const std::string& connect);
    ~CMainDatabase() override;

    CSqlRelatedTableList& GetRelatedTables() const { return m_relatedTables; }
    COdbcFieldList* GetFieldList() const { return m_pFieldList; }
    // Whether the driver can only scroll forward or statically (scroll options 0x01 / 0x10 alone).
    bool IsForwardOnlyDriver() const { return m_bForwardOnly; }

private:
    COdbcFieldList* m_pFieldList;
    CSqlRelatedTableList& m_relatedTables;
    bool m_bForwardOnly = false;
};

class CBaseRecordSet {
public:
    explicit CBaseRecordSet(std::string countSql = {});
    ~CBaseRecordSet();
    CBaseRecordSet(const CBaseRecordSet&) = delete;
    CBaseRecordSet& operator=(const CBaseRecordSet&) = delete;

    // Runs the join model's SELECT (or `sql` when given) read-only and fetches the first row. A failing
    // dynaset or forward-only open is retried once as a snapshot (a row-fetch error first shows which
    // column failed). Throws CUserCanceledDatabase when the statement did not open.
    bool OpenSelect(COdbcFieldList* fieldList, CMainDatabase& db, const std::string* sql, int openType);
    // The number of rows of countSql ("SELECT COUNT(*) ..."); 0 for an empty answer.
    int64_t CountRecords(int openType);
    // "ODBC Error\r\nError retrieving record <n>" and, when a column's value fails, which one.
    std::string DescribeColumnError();

    void MoveRelative(long n);
    void MoveNext();
    void MovePrev();
    void MoveFirst();
    bool IsEOF() const { return m_bEOF; }
    bool IsBOF() const { return m_bBOF; }
    bool IsOpen() const { return m_hstmt != nullptr; }
    void Close();
    // Whether column i of the current row is NULL.
    bool IsFieldNull(int i) const;
    int GetOpenType() const { return m_nOpenType; }
    // The highest record count the moves have seen (records fetched so far).
    int64_t GetRecordCountSeen() const { return m_nSeen; }
    // True once the last record was passed.
    bool HasSeenEnd() const { return m_bSeenEnd; }
    const std::string& GetSQL() const { return m_strSQL; }
    // Derives countSql from an SQL text (see the class comment of the reader).
    static std::string DeriveCountSql(const std::string& sql);
    // Whether the current row came from the scrollable statement (moves are fetches by record number).
    bool IsScrolling() const { return m_hScroll != nullptr; }

    int32_t position = 0;
    int32_t lastError = 0;
    std::string countSql;

private:
    class Exchange;
    void Execute();
    // Fetches the next row into the columns; false at the end.
    bool FetchRow();
    // Reads the row the statement h stands on into the columns.
    void ReadRow(void* h);
    void Seek(int64_t target);
    // Runs the statement with a scrollable cursor (once per open); false when the driver has none.
    bool OpenScroll();
    // Fetches row `target` (0-based) of the scrollable statement; past the last row the recordset is at
    // its end. False when the driver refuses absolute fetches (before any row came from it).
    bool FetchAbsolute(int64_t target);
    // The number of rows of the scrollable statement, learnt by absolute fetches.
    int64_t ScrollRowCount();
    [[noreturn]] void ThrowStatementError(int retCode, const std::string& what, void* h = nullptr);

    COrvOdbcDatabase* m_pDatabase = nullptr;
    COdbcFieldList* m_pFieldList = nullptr;
    void* m_hstmt = nullptr;
    void* m_hScroll = nullptr;  // the scrollable statement, once a move needed it
    bool m_bScrollTried = false;
    int64_t m_nScrollRows = -1;  // rows of the scrollable statement, -1 until known
    std::unique_ptr<Exchange> m_pExchange;
    std::string m_strSQL;
    int m_nOpenType = QrOpenDynaset;
    int64_t m_nCurrent = -1;  // index of the row in the buffers, -1 before the first
    int64_t m_nSeen = 0;
    bool m_bEOF = true;
    bool m_bBOF = true;
    bool m_bSeenEnd = false;
};

// One row of SQLTables.
struct CTablesRow {
    std::string qualifier, owner, name, type, remarks;
};

// One row of SQLColumns.
struct CColumnsRow {
    std::string qualifier, owner, table, column;
    int16_t dataType = 0;
    std::string typeName;
    int32_t precision = 0, length = 0;
    int scale = 0, radix = 0, nullable = 0;
};

class CTables {
public:
    // The tables and views (every type for a driver whose server name is "EXCEL"), restricted by the
    // non-empty parameters. Throws COdbcException on a driver failure.
    static std::vector<CTablesRow> Read(COrvOdbcDatabase& db, const std::string& qualifier = {},
                                        const std::string& owner = {}, const std::string& table = {});
    static constexpr const char* kDefaultTypes = "'TABLE','VIEW'";
};

class CColumns {
public:
    static std::vector<CColumnsRow> Read(COrvOdbcDatabase& db, const std::string& qualifier,
                                         const std::string& owner, const std::string& table);
};

// Runs a SELECT on the open connection and hands every row's values over as texts (a NULL as none), in the
// order of the rows. Throws COdbcException when the statement fails.
void QrOdbcReadRows(COrvOdbcDatabase& db, const std::string& select,
                    const std::function<void(const std::vector<std::optional<std::string>>&)>& row);

// The primary-key columns of a table (SQLPrimaryKeys): their names.
std::vector<std::string> QrReadPrimaryKeys(COrvOdbcDatabase& db, const std::string& owner,
                                           const std::string& table);

// The columns that give the rows of a table one order: the row number a SQLite or PostgreSQL table keeps of
// its own (rowid; tableoid and ctid), in whose order a plain reading gives the rows, else its primary key;
// empty when the table has neither (a view) or no statement selecting them runs. Names are quoted in
// `prefix` and `suffix` to be tried.
std::vector<std::string> QrOdbcRowKey(COrvOdbcDatabase& db, const std::string& owner,
                                      const std::string& table, const std::string& prefix,
                                      const std::string& suffix);

// QrOdbcRowKey of every table of the model, by its name, in the model's quote characters (its
// m_readingKeys).
std::map<std::string, std::vector<std::string>> QrOdbcReadingKeys(COrvOdbcDatabase& db,
                                                                  const CSqlRelatedTableList& tables);

// The SQL type a catalog column is read as: a long-text column (-1) whose declared type is TEXT, a
// VARCHAR or CHAR form or empty is the ordinary string type of SQLite and PostgreSQL and reads as varchar
// (12); a 64-bit integer (-5) reads as a numeric (2), its text kept whole; every other type as reported.
int16_t QrCatalogColumnType(const CColumnsRow& row);

// PostgreSQL's dates and timestamps hold 'infinity' and '-infinity', which its driver gives as values of the
// calendar: a timestamp as 9999-12-31 23:59:59 or in the year -9999, a date as today's date (its text as
// "0000-00-00"). The readings read such a value as empty, as a number column's infinity. A timestamp of
// 9999-12-31 23:59:59 itself reads as the infinity does.
bool QrPostgresEndlessTimestamp(int year, int month, int day, int hour, int minute, int second,
                                uint32_t fraction);
// A PostgreSQL date from its text "yyyy-mm-dd", the only form that tells an infinity from today: false for
// any other text (an infinity, a date before the year 1).
bool QrPostgresDateFromText(std::string_view text, int& year, int& month, int& day);
