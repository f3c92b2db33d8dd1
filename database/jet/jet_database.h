// The Jet library: read-only access to Access databases (.mdb of Jet 3 and Jet 4, .accdb) through
// mdbtools' libmdb. It lists the catalog (user tables and saved select queries), describes columns by
// their DAO field types, and reads a table's records in storage order, one after the other or at any
// position (through bookmarks collected while reading on). Values come decoded: numbers as numbers, money
// in ten-thousandths, dates as OLE day numbers, texts and memos as UTF-8.
//
// The table server reads Access files with it, and the in-process Access source shares it. A JetDatabase
// and the JetTables opened from it are used by one thread at a time; a JetTable must not outlive its
// database.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct S_MdbTableDef;

namespace jet {

// Field types as DAO numbers them.
enum DaoType : int {
    kDaoBoolean = 1,
    kDaoByte = 2,
    kDaoInteger = 3,
    kDaoLong = 4,
    kDaoCurrency = 5,
    kDaoSingle = 6,
    kDaoDouble = 7,
    kDaoDate = 8,
    kDaoBinary = 9,
    kDaoText = 10,
    kDaoLongBinary = 11,
    kDaoMemo = 12,
    kDaoGuid = 15,
    kDaoDecimal = 20,
    kDaoComplex = 101,  // attachments and multi-valued fields
};

// A failure of the library: a file that cannot be opened, a table that does not exist.
class JetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file itself could not be opened (no permission, an I/O failure): the system's reason is in the text.
class JetFileError : public JetError {
public:
    using JetError::JetError;
};

struct JetColumn {
    std::string name;
    int daoType = 0;
    int size = 0;  // the column's size in bytes as the file gives it
};

// One decoded value. Which member holds it follows the column's type: `integer` for yes/no (0 or -1),
// byte, short, long and currency (ten-thousandths); `number` for single, double, decimal and date (OLE day
// number); `text` for text and memo. Binary, OLE and GUID values are not decoded.
struct JetValue {
    bool isNull = true;
    int64_t integer = 0;
    double number = 0;
    std::string text;
};

struct JetCatalogEntry {
    std::string name;
    int flags = 0;
    // A table linked from another database or an ODBC source: listed, but the library does not follow the
    // link, so opening it fails.
    bool linked = false;
};

// One row of the database's object catalog (the system table MSysObjects): name, Type and Flags.
struct JetCatalogRow {
    std::string name;
    int type = 0;  // 1 table, 4 ODBC-linked table, 6 linked table, 5 query; forms, reports, ... negative
    int flags = 0;
};

// The tables of the catalog rows, in their order: ordinary and linked tables without the system and
// hidden bits.
std::vector<JetCatalogEntry> ListedTables(const std::vector<JetCatalogRow>& rows);

class JetTable;

class JetDatabase {
public:
    // Opens the file read-only; throws JetError when libmdb cannot read it.
    explicit JetDatabase(const std::string& path);
    ~JetDatabase();
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    const std::string& Path() const { return m_path; }

    // User tables in catalog order (no system or hidden tables), linked ones included and marked.
    const std::vector<JetCatalogEntry>& Tables() const { return m_tables; }
    // Saved select queries in catalog order (no crosstab, action or union queries).
    std::vector<JetCatalogEntry> Queries() const;
    bool HasTable(const std::string& name) const;
    bool HasQuery(const std::string& name) const;

    // Opens a user table by name (compared without regard to ASCII case); throws JetError when there is
    // no such table or the table is linked. With `systemTable` a system or hidden table
    // (MSysRelationships) opens too.
    std::unique_ptr<JetTable> OpenTable(const std::string& name, bool systemTable = false);

private:
    friend class JetTable;
    // The tables as MSysObjects lists them; libmdb's own catalog keeps only the low bits of the type
    // (so its 4 also names reports), which is read when MSysObjects itself cannot be.
    std::vector<JetCatalogEntry> ReadTables();
    std::unique_ptr<JetTable> OpenCatalogEntry(const std::string& name, bool hiddenToo);

    std::string m_path;
    void* m_mdb = nullptr;  // libmdb's MdbHandle (an unnamed struct, so not declared here)
    std::vector<JetCatalogEntry> m_tables;
};

class JetTable {
public:
    ~JetTable();
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;

    const std::string& Name() const { return m_name; }
    const std::vector<JetColumn>& Columns() const { return m_columns; }

    // The record count kept in the table's definition (no reading needed).
    uint64_t StoredRowCount() const;
    // The exact number of records: reads on to the end once (without decoding values).
    uint64_t RowCount();

    // Makes the record at the zero-based position current and decodes its values; false when there is no
    // such record.
    bool ReadRow(uint64_t position);
    // The decoded values of the current record, one per column.
    const std::vector<JetValue>& Values() const { return m_values; }

private:
    friend class JetDatabase;
    JetTable(JetDatabase& database, S_MdbTableDef* table);
    bool ScanTo(uint64_t position);  // collects bookmarks up to the position
    void Decode();

    struct Bookmark {
        uint32_t page;
        uint32_t row;
    };
    JetDatabase& m_database;
    S_MdbTableDef* m_table;
    std::string m_name;
    std::vector<JetColumn> m_columns;
    std::vector<int> m_columnIndex;  // libmdb column number of each of m_columns
    std::vector<Bookmark> m_bookmarks;
    uint32_t m_loadedPage = 0;  // the page in libmdb's page buffer (a memo read restores the buffer)
    bool m_scanEnded = false;
    bool m_scanStarted = false;
    std::vector<JetValue> m_values;
};

// ---- Value texts ---------------------------------------------------------------------------------------

// The civil date of an OLE day number (days since 1899-12-30, the day being the integer part truncated
// toward zero), as day, month (1-12) and year.
struct CivilDate {
    int day;
    int month;
    int year;
};
CivilDate OleDayToCivil(double oleDay);
// The date as DDMMYYYY, the year zero-padded to four digits.
std::string OleDateText(double oleDay);
// A currency amount (ten-thousandths) with "." and the fewest decimals: 424000 -> "42.4", -30000 -> "-3".
std::string CurrencyText(int64_t tenThousandths);
// "%.6f" with "." and no grouping, whatever the process locale.
std::string FixedText(double value);

}  // namespace jet
