// The table server's data object: the one Access database and recordset of a connection, the output
// database of the export, and the operations behind the protocol's commands. Every operation leaves a
// status (TableServerStatus): 0 done, 1 out of memory, 2 cannot open, 8 database error with its text kept
// in ErrorText; the read operations also return 6 or 7 when the move ended before the first or after the
// last record, which only keeps the values text from being written.
//
// Access files are read through the Jet library; a source text that begins with SELECT runs on its SQLite
// bridge. Saved Access queries cannot be opened (they take the cannot-open path), nor can files of the
// other installable drivers.
//
// Single-threaded, like the whole server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/jet/jet_database.h"
#include "tableserver/output_tables.h"
#include "tableserver/record_layer.h"

namespace tabrix {

// The installable-driver row of a database path, found by the path's extension (without regard to case).
struct IsamConnect {
    std::string connect;       // the row's connect string ("dBASE 5.0;", ...; empty for Access)
    std::string databaseName;  // the path, or its folder for the rows that open the folder
    bool accessFile = false;   // .MDB / .ACCDB: the only rows this server can read
};
std::optional<IsamConnect> FindIsamConnect(const std::string& path);

// A database text split into the path and the ";pwd=" part (from the first ";pwd=" to the end).
struct DatabaseText {
    std::string path;
    std::string password;  // ";pwd=..." or empty
};
DatabaseText SplitDatabaseText(const std::string& text);

// The database of the connection's sources: opens an Access file read-only by its database text.
class COrvDAODatabase {
public:
    // Throws CannotOpen for a path no row serves and for a file the Jet library cannot read.
    void Open(const std::string& databaseText);
    void Close() { m_database.reset(); }
    bool IsOpen() const { return m_database != nullptr; }
    // Opens a table, or runs a SELECT statement; throws jet::JetError when that fails, CannotOpen for a
    // saved query.
    std::unique_ptr<COrvRecordset> OpenRecordset(const std::string& source);

    struct CannotOpen {};

private:
    std::unique_ptr<jet::JetDatabase> m_database;
};

class COrvDaoServerObj {
public:
    COrvDaoServerObj(std::string thousand, std::string decimal);

    int16_t GetStatus() const { return m_status; }
    const std::string& ErrorText() const { return m_errorText; }
    bool HasRecordset() const { return m_recordset != nullptr; }

    // Opens the database and the source; answers 0 when a recordset is held, 1 when not.
    int OpenSource(const std::string& databaseText, const std::string& source);
    // The number of field objects; -1 (status 3) when nothing is open.
    int16_t GetFieldCount();
    // The record count; -1 when counting failed or nothing is open.
    int64_t GetRecordCount();
    // Releases the recordset and commits the output table being written: false with the database's text
    // when that commit failed.
    bool CloseSource(std::string& error);
    // Commits and closes the output database as the server ends: false with the text of what failed.
    bool CloseOutput(std::string& error);

    // The read commands: the values of the record reached go to `values` when the result is 0.
    int ReadFirstRecord(std::vector<std::string>& values);
    int ReadLastRecord(std::vector<std::string>& values);
    int ReadNextRecord(std::vector<std::string>& values);
    int ReadPreviousRecord(std::vector<std::string>& values);
    int ReadRecordAt(uint32_t position, std::vector<std::string>& values);
    // 3 when nothing is open; -1 after the last record; 0 otherwise.
    int IsEndOfRecords();

    // The export's output database.
    int PrepareOutputDatabase(uint32_t code, const std::string& path);
    int OpenOutputTable(uint32_t index, int& fieldCount);
    bool AppendOutputRecord(const std::vector<std::string>& texts, std::string& error);
    int CreateQuery(uint32_t pieceNumber, const std::string& name, uint32_t stillToCome,
                    const std::string& piece);

private:
    template <typename Body>
    int Guarded(Body body);
    int Read(int (COrvDaoServerObj::*move)(), std::vector<std::string>& values);
    int MoveFirstBody();
    int MoveLastBody();
    int MoveNextBody();
    int MovePreviousBody();

    std::unique_ptr<COrvRecordset> m_recordset;
    COrvDAODatabase m_database;
    OutputDatabase m_output;
    std::string m_errorText;
    int16_t m_status = 0;
};

}  // namespace tabrix
