// The ODBC entry of the data-source chooser (its logic; the windows are the chooser's): the sources it
// offers are one installed driver of each file or server kind, in front of the data source names of the
// machine; it connects to a source on demand, lists its tables and views with their owners, describes the
// columns of a table and creates the ODBC join model of a choice.
//
// Driver kinds, by the driver's name in this order: 1 "Microsoft Access Driver", 2 "Microsoft Excel
// Driver", 3 "Microsoft Text Driver", 4 "Microsoft dBase Driver" (each at the start), 5 "SQL Server"
// anywhere, 6 "SQLite3", 7 "PostgreSQL", 8 "FreeTDS" (at the start); 0 otherwise (a data source name).
// Of each kind the driver with the longest name is offered (two SQL Server drivers of one length: the
// higher version). The built-in spreadsheet driver is offered first.
//
// Connecting: a data source name with "ODBC;"; a SQLite3 driver through a file the user picks, named in a
// read-only "file:" URI (a missing file is not made); the server kinds through a login the user fills, its
// values checked (a password braced, any other value holding ";", "{" or "}" refused); text and dBase
// drivers with the last folder; SQL Server with the driver alone. The completed connect string of each
// source is kept (in memory only, for the entry's life) so a file source reopens without asking again.
//
// The spreadsheet driver is served by the provider layer: choosing it asks for a workbook, whose provider
// string (QrWorkbookInitString) becomes the source's stored string; the sheets are its tables, and its
// join model is a provider model (source type 12) sharing the entry's workbook connection.
//
// Threading: the interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/odbc/odbc_database.h"

class QrServices;

class COleDbDatabase;
class CSqlRelatedTableList;

// A column of a table as the chooser shows it: its name and kind (0 yes/no, 1 number, 2 text, 3 date,
// 4 other).
struct QrOdbcFieldDescription {
    std::string name;
    int kind = 4;
};

// What the entry asks the user (the windows implement it; tests script it).
class COdbcChooserUi {
public:
    virtual ~COdbcChooserUi() = default;
    // An existing file: title, filter ("text|pattern||"), initial pattern; false when cancelled.
    virtual bool ChooseFile(const std::string& title, const std::string& filter, const std::string& pattern,
                            std::string& path) = 0;
    struct Login {
        std::string server, port, database, user, password;
    };
    // The login of a server driver; false when cancelled. The login arrives with what is known (the
    // settings of a data source) and leaves with what the user typed.
    virtual bool AskLogin(const std::string& driver, Login& login) = 0;
    // The data-source dialog; true when the sources changed.
    virtual bool ManageDataSources() { return false; }
};

int QrOdbcDriverKind(const std::string& description);

// The installed drivers of one kind (1 to 8): every one with keepAll, else the one with the longest name.
bool ListOdbcDrivers(std::vector<std::string>& out, int kind, bool keepAll);

// The login that ODBC sources ask when a server driver refuses a connection for want of a login (a data
// source without a stored password, a document reopened without its password): the one of the document's
// services (QrDatabaseServices::odbcLogin, the application's); null: none, the connection then fails with
// the driver's message.
COdbcChooserUi* QrGetOdbcLoginUi(const QrServices* services);

// Asks the login of a refused connection when it is one of a server driver (PostgreSQL, FreeTDS), named by
// the connect string's DRIVER or by its data source (the connect string's DSN, else `dsn`), the login
// starting from the server, port, database and user known so far. True with the connect string to try
// (the password braced; in memory only); false when the source is no server's (asked false) or the user
// cancelled (asked true). Throws CDBException when a typed value cannot stand in a connect string.
bool QrCompleteOdbcLogin(COdbcChooserUi& ui, const std::string& dsn, const std::string& connect,
                         std::string& completed, bool& asked);

class COrvODBCSourcesInput {
public:
    static constexpr const char* kSpreadsheetDriver = "Microsoft Excel Driver (*.xls, *.xlsx)";

    // Lists the sources itself.
    explicit COrvODBCSourcesInput(COdbcChooserUi* ui = nullptr);
    // Over the given source names.
    COrvODBCSourcesInput(std::vector<std::string> sources, COdbcChooserUi* ui);
    ~COrvODBCSourcesInput();

    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    const std::vector<std::string>& GetSourceNames() const { return m_sources; }
    int GetCurrentSource() const { return m_nCurrentSource; }
    // The stored connect string of the source of that name, else the name itself.
    std::string GetConnectString(const std::string& name) const;
    std::vector<std::string> GetTables(int source);
    std::vector<std::string> GetQueries(int source);
    std::vector<QrOdbcFieldDescription> GetTableFields(int source, int table);
    std::vector<QrOdbcFieldDescription> GetQueryFields(int source, int view);
    void RefreshSources();
    // The data-source dialog of the interface; when the sources changed they are listed again (true).
    bool ManageDataSources();
    // A join model of the named tables of the source (the entry's connection is closed first): an ODBC
    // model, or a provider model for a workbook of the spreadsheet driver.
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                 const std::vector<std::string>& tables,
                                                                 const std::string& connect);
    // The source type a choice of the named source binds: 12 (provider) for the spreadsheet driver, else 5.
    static int GetSourceType(const std::string& name);
    static const char* QualifierPrefix() { return " :: ["; }
    static const char* QualifierSuffix() { return "]"; }

    // Connects to source i unless it is the current one; false when the connection failed or was cancelled.
    bool SelectDataSource(int source);
    // Connects to source i, trying again when its last connection failed or was cancelled (the user asked
    // for it in a login).
    bool ConnectAgain(int source);
    // The message of the last failed connection (empty after a cancel).
    const std::string& GetLastError() const { return m_strLastError; }
    // The folder last used for file sources (process-wide).
    static std::string& LastFolder();
    // The kind of a column of the catalog (see QrOdbcFieldDescription).
    static int ColumnKind(int sqlType);

private:
    bool ListSources();
    void ListObjects();
    std::vector<QrOdbcFieldDescription> DescribeObject(int source, int object);
    std::string BuildConnect(int kind, const std::string& driver, bool& cancelled);
    // Opens a workbook's provider string as the current connection; false (with the error) when it fails.
    bool OpenWorkbook(const std::string& initString);
    // A data source of a server driver refused a connection without a login: asks the user and connects
    // with the answer (false, without an error text, when the user cancelled).
    bool LoginToDataSource(const std::string& name, bool& asked);
    void TakeLastFolder();

    COdbcChooserUi* m_pUi;
    std::unique_ptr<COrvOdbcDatabase> m_pDatabase;
    std::shared_ptr<COleDbDatabase> m_pWorkbook;  // the current source when it is a workbook
    std::vector<std::string> m_sources;
    bool m_bListedItself = false;
    int m_nCurrentSource = -1;
    std::vector<std::string> m_objectNames;
    std::vector<std::string> m_objectKinds;
    std::vector<std::string> m_connectStrings;
    int m_nTableCount = 0;
    std::string m_strLastError;
};

// The entry the document's source binding uses: the same entry.
using COrvODBCSourcesInput2 = COrvODBCSourcesInput;
