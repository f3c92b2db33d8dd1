// The output tables of the Access export, written into a SQLite database file: the 18-table schema in six
// groups, the preparation of one report kind's tables (drop and create), appending records given as texts,
// and saved queries (kept as views, their Access text in the table "QR Saved Queries").
//
// Number texts are read with the regional separators the main program formatted them with; a text that is
// no number fails the append. Each output table's appends run in one transaction, committed when the next
// table is opened, a query is created, the connection ends or the object goes.
//
// Single-threaded, like the whole server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tabrix {

enum class OutputFieldType { Integer, Long, Double, Text };

struct OutputField {
    const char* name;
    OutputFieldType type;
    int size;
};

struct OutputTable {
    int group;
    const char* name;
    std::vector<OutputField> fields;
};

// The 18 output tables, numbered 0 to 17.
const std::vector<OutputTable>& OutputSchema();

// The view text SQLite runs for a saved query written in Access SQL: "DISTINCTROW " dropped, "]![" read
// as "].[", an empty last IIf argument as NULL, double-quoted literals outside brackets single-quoted, and
// a final ";" dropped.
std::string TranslateAccessQuery(const std::string& accessSql);

class OutputDatabase {
public:
    // The regional separators of the number texts the client sends.
    OutputDatabase(std::string thousand, std::string decimal);
    ~OutputDatabase();
    OutputDatabase(const OutputDatabase&) = delete;
    OutputDatabase& operator=(const OutputDatabase&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    // Opens the file (created when missing; a database already open stays in use whatever the path) and
    // drops and re-creates the tables of the report kind `code` (13, 17 to 21). Answers a status (0 done,
    // 8 database error); `error` gets the database's text.
    int Prepare(uint32_t code, const std::string& path, std::string& error);

    // Opens table `index` for appending. Answers 0 and the field count; 3 when no database is open; 2
    // when the index lies outside 0..17; 8 with the database's text when the table cannot be opened.
    int OpenTable(uint32_t index, int& fieldCount, std::string& error);

    // Appends one record from texts (field k from text k). False with the database's text when it fails.
    bool Append(const std::vector<std::string>& texts, std::string& error);

    // The longest query text collected, far beyond the queries the program saves (a few KB): a client
    // cannot make the server hold more for one query.
    static constexpr size_t kMaxQueryBytes = 1000000;

    // Collects one piece of a query; at the last piece replaces the saved query of that name. Answers 0,
    // or 8 with the database's text. A query that grows beyond kMaxQueryBytes answers 8 ("longer than ...")
    // at the piece that crossed the limit and at every later piece of it; the next first piece starts anew.
    int CreateQuery(uint32_t pieceNumber, const std::string& name, uint32_t stillToCome,
                    const std::string& piece, std::string& error);

    // Ends the open table's transaction. False with the database's text when the commit failed (what it
    // held is then rolled back); a full disk gives kDiskFullText.
    bool Commit(std::string& error);

    // Commits and closes the database. False with the text of what failed.
    bool Close(std::string& error);
    // Closes the database without committing what is not committed yet (as the destructor does).
    void Abandon();

private:
    void Exec(const std::string& sql);
    void DropGroup(int group);
    void CreateGroup(int group);

    std::string m_thousand;
    std::string m_decimal;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    int m_table = -1;
    bool m_inTransaction = false;
    std::string m_query;  // the pieces of the query being collected
    bool m_queryTooLong = false;
};

}  // namespace tabrix
