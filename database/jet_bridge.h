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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/jet_database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace jet {

// True when the text is a statement for the bridge (it begins with the word SELECT) rather than the name
// of a table.
bool IsSelectStatement(const std::string& text);

class JetSqlResult {
public:
    // Runs the statement; throws JetError with SQLite's message when it fails or is not a single
    // read-only SELECT.
    JetSqlResult(JetDatabase& database, const std::string& select);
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
    void Import(JetDatabase& database, const std::string& table);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_rowQuery = nullptr;
    std::vector<JetColumn> m_columns;
    std::vector<JetValue> m_values;
    uint64_t m_rowCount = 0;
    uint64_t m_importedRows = 0;
};

}  // namespace jet
