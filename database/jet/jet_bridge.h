// The SQLite bridge of the Jet library: runs a SELECT statement (joins included) over the tables of an
// Access database. libmdb cannot run SQL, so the bridge copies the tables that the statement reads into a
// private temporary SQLite database and lets SQLite run it there; the result is kept in that database and
// read by position.
//
// Tables are found by preparing the statement against empty copies of every user table (an authorizer
// records the tables it reads); only those are filled. Text columns are compared without case (as Jet
// does, ASCII only); each column keeps its Access type as its declared type, dates as OLE day numbers and
// currency as a real number, so a result column that names a table column reads back with its Access
// type. A computed column takes the type of its first non-NULL value. SQL that SQLite does not know
// (DISTINCTROW, #date# literals, Jet functions) fails with SQLite's message.
//
// One object per statement, used by one thread at a time; it must not outlive its JetDatabase.
// JetImportCache shares the copies between the statements of several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "database/jet/jet_database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace jet {

// True when the text is a statement for the bridge (it begins with the word SELECT) rather than the name
// of a table.
bool IsSelectStatement(const std::string& text);

// The copies of an Access database's tables shared by several results: a temporary SQLite file in the
// run's folder holding empty copies of every user table, each filled the first time a statement reads it.
// Results made over it read the file through connections of their own, so the results of several threads
// read side by side and each table is copied once. The file goes with the last holder.
//
// Threading: Fill may be called from any thread: it uses the Jet library under the lock that every user of
// the database takes (the library is not thread-safe). The cache must not outlive its database. It is made
// under that lock.
class JetImportCache {
public:
    JetImportCache(JetDatabase& database, std::mutex& libraryLock);
    ~JetImportCache();
    JetImportCache(const JetImportCache&) = delete;
    JetImportCache& operator=(const JetImportCache&) = delete;

    const std::string& Path() const { return m_path; }
    // Fills the copies of the named tables not filled yet; answers the number of rows copied.
    uint64_t Fill(const std::set<std::string>& tables);

private:
    JetDatabase& m_database;
    std::mutex& m_libraryLock;
    std::string m_path;
    sqlite3* m_db = nullptr;
    std::set<std::string> m_filled;
};

class JetSqlResult {
public:
    // Runs the statement on a private copy of the tables it reads; throws JetError with SQLite's message
    // when it fails or is not a single read-only SELECT.
    JetSqlResult(JetDatabase& database, const std::string& select);
    // The same over the shared copies of the cache (kept alive by the result).
    JetSqlResult(std::shared_ptr<JetImportCache> cache, const std::string& select);
    ~JetSqlResult();
    JetSqlResult(const JetSqlResult&) = delete;
    JetSqlResult& operator=(const JetSqlResult&) = delete;

    const std::vector<JetColumn>& Columns() const { return m_columns; }
    uint64_t RowCount() const { return m_rowCount; }
    // Makes the row at the zero-based position current; false when there is none.
    bool ReadRow(uint64_t position);
    const std::vector<JetValue>& Values() const { return m_values; }

    // The number of rows copied from Access tables (for the benchmark of the import).
    uint64_t ImportedRows() const { return m_importedRows; }

private:
    void Exec(const std::string& sql);
    // Finds the statement's columns and the tables it reads (body: the statement without a final ";").
    std::set<std::string> Prepare(const std::string& select, std::string& body);
    // Keeps the statement's rows in a temporary table and prepares reading them by position.
    void Materialize(const std::string& body);
    void Release();

    std::shared_ptr<JetImportCache> m_cache;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_rowQuery = nullptr;
    std::vector<JetColumn> m_columns;
    std::vector<JetValue> m_values;
    uint64_t m_rowCount = 0;
    uint64_t m_importedRows = 0;
};

}  // namespace jet
