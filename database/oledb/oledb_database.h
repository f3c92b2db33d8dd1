// The provider layer's connection: opens a source from a stored initialization string (read-only), answers
// the names the program shows and compares (data source, DBMS, provider file, server), the identifier
// quote characters, the tables and views with their schemas, the columns of a table with their category,
// and runs SELECT statements as row sources.
//
// Backends by the string's provider: MSDASQL over unixODBC (read-only; database/oledb/oledb_odbc_source.h),
// the Jet and ACE providers over the Jet library and its SQLite bridge (database/oledb/oledb_jet_source.h),
// and the built-in spreadsheet driver (a workbook, .xls or .xlsx, each sheet a table "name$" of type
// "SYSTEM TABLE"; statements run on a private in-memory SQLite copy of the sheets). Other providers are
// refused with a message naming them.
//
// One thread at a time; every row source made by Query() has its own statement, but all of them must be
// used by the thread that owns the connection, and must not outlive it. Row sources made by
// QueryOnOwnConnection() bring their own connection and may be used on other threads (one each).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/oledb/oledb_init_string.h"
#include "database/oledb/oledb_recordset.h"
#include "database/sheet/xlsx_sheet.h"

class QrServices;

// The names a chooser entry lists for one source.
struct OleDbNameLists {
    std::string catalog;
    std::vector<std::string> tableSchemas, tableNames, viewSchemas, viewNames;
};

struct QrOleDbColumn {
    std::string name;
    int category = 0;  // QrOleDbColumnCategory of its provider type
};

// One table of a backend's catalog.
struct QrOleDbTableRow {
    std::string catalog, schema, name, type;
};

class QrOleDbBackendSource {
public:
    virtual ~QrOleDbBackendSource() = default;
    virtual std::string GetDbmsName() const = 0;
    virtual std::string GetServerName() const = 0;
    virtual std::string GetDataSourceName() const = 0;
    virtual std::optional<std::string> GetLiteralQuote() const = 0;
    virtual std::vector<QrOleDbTableRow> ListTables(const std::vector<std::string>& types,
                                                    const std::string* schema) const = 0;
    // Provider type numbers of the table's columns.
    virtual std::vector<std::pair<std::string, int>> GetColumns(const std::string& table) const = 0;
    virtual std::unique_ptr<QrOleDbRowSource> Query(const std::string& select) = 0;
    // Rows of a SELECT read through a connection of the row source's own, so that several reader threads
    // read side by side. May be called from any thread while the source lives; each row source is then
    // used by one thread. A date column's number is its day number since 30 December 1899.
    virtual std::unique_ptr<QrOleDbRowSource> QueryOnOwnConnection(const std::string& select) = 0;
    virtual void Execute(const std::string& statement) = 0;
    // The columns that give the rows of a table one order (QrOdbcRowKey), empty when it has none; nullopt
    // where the source hands its rows over in one order whatever a statement selects (a workbook, an
    // Access file).
    virtual std::optional<std::vector<std::string>> GetRowKey(const std::string& /*schema*/,
                                                              const std::string& /*table*/) const {
        return std::nullopt;
    }
    // A workbook's sheet (by its table name; empty: the first) as the source has read its cells, its first
    // rows skipped as the source skips them; null where the source is no workbook or has not read the sheet.
    // Valid while the source lives and reads no other sheet.
    virtual const qrsheet::Sheet* GetReadSheet(const std::string& /*table*/) const { return nullptr; }
};

class COleDbDatabase {
public:
    COleDbDatabase();
    virtual ~COleDbDatabase();
    COleDbDatabase(const COleDbDatabase&) = delete;
    COleDbDatabase& operator=(const COleDbDatabase&) = delete;

    std::string GetTypeName() const { return "OLEDB"; }
    // False for an empty string; throws COleDbException when the source cannot be opened.
    bool Open(const std::string& initString, int promptMode);
    void Close();
    bool IsOpen() const { return m_backend != nullptr; }
    // The services (not owned; null: none) whose Access password check an open of an Access file asks and
    // that the connections of an ODBC source are given.
    void SetServices(const QrServices* services) { m_pServices = services; }

    // With the password (for connecting only) and without it (for documents, the profile and messages).
    const std::string& GetConnectString() const { return m_initString; }
    std::string GetStorableConnectString() const;
    const std::string& GetDataSourceName() const { return m_dataSourceName; }
    const std::string& GetDbmsName() const { return m_dbmsName; }
    const std::string& GetProviderName() const { return m_providerName; }

    void GetQuoteCharacters(std::string& prefix, std::string& suffix) const;
    bool IsSameDataSource(const std::string& name) const { return IsOpen() || name == m_dataSourceName; }
    void ListTablesAndViews(OleDbNameLists& lists, const std::string* schema) const;
    bool GetSourceEntries(std::vector<std::string>& display, std::vector<std::string>& schemas);
    void FindTable(std::string& displayName, std::string& schema);
    std::vector<QrOleDbColumn> GetColumns(const std::string& displayName, const std::string& schema) const;
    // The backend's GetRowKey of a table by its provider name and schema; nullopt when the connection is
    // closed.
    std::optional<std::vector<std::string>> GetRowKey(const std::string& name,
                                                      const std::string& schema) const {
        return m_backend ? m_backend->GetRowKey(schema, name) : std::nullopt;
    }
    // Runs a statement that returns no rows; a DROP of a missing table is no error.
    void ExecuteStatement(const std::string& statement);
    // Runs a SELECT; throws COleDbException with the backend's message when it fails.
    std::unique_ptr<QrOleDbRowSource> Query(const std::string& select);
    // The same on a connection of the rows' own (reader threads; any thread while the connection is open).
    std::unique_ptr<QrOleDbRowSource> QueryOnOwnConnection(const std::string& select);
    // A workbook's sheet as the open connection has read it (QrOleDbBackendSource::GetReadSheet); null
    // where the connection is closed, no workbook, or has not read the sheet.
    const qrsheet::Sheet* GetReadSheet(const std::string& table) const {
        return m_backend ? m_backend->GetReadSheet(table) : nullptr;
    }

    const std::vector<std::string>& GetSchemaList() const { return m_schemaList; }

private:
    std::unique_ptr<QrOleDbBackendSource> m_backend;
    const QrServices* m_pServices = nullptr;
    std::string m_initString, m_dataSourceName, m_dbmsName, m_providerName;
    std::vector<std::string> m_schemaList;
};

// The spreadsheet backend over a workbook file (.xls by its reader, anything else as .xlsx); the first
// `skipRows` rows of every sheet stand before its field names and are no part of its table.
std::unique_ptr<QrOleDbBackendSource> QrOpenSpreadsheetSource(const std::string& path, uint32_t skipRows = 0);

// How the spreadsheet backend reads a sheet's column: its provider type (5 double, 7 date, 11 boolean, 130
// text) and, in a column of numbers, dates or truth values, the cells of other kinds it reads as empty
// (the first few with their 1-based rows, and how many there are). Missing-value markers ("NA") are empty
// cells and no strays. A column is of one typed kind when its cells hold that kind but for others (texts,
// a date among numbers) that are at most one in ten of its values; else it is text. A text column whose
// cells are mostly of one typed kind keeps that kind in `mostly`, with its other cells as strays.
struct QrSheetColumn {
    static constexpr size_t kNamedStrays = 5;
    int type = 130;
    int mostly = 0;
    size_t values = 0;  // cells that are neither empty nor missing-value markers
    size_t strays = 0;
    std::vector<std::pair<uint32_t, std::string>> namedStrays;
};
// A cell of a column of one typed kind that is of another kind and is read as empty: its record (1-based,
// the first record after the field-name row is 1), its column and its text as shown.
struct QrSheetEmptied {
    uint32_t record = 0;
    size_t column = 0;
    std::string text;
    QrEmptiedReason reason = QrEmptiedReason::NoNumber;
};
// `emptied`, when given, receives every such cell in the order of the records.
std::vector<QrSheetColumn> QrSheetColumns(const qrsheet::Sheet& sheet, size_t width,
                                          std::vector<QrSheetEmptied>* emptied = nullptr);
