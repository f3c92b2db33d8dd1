// Access databases in the program's own process: the catalog (tables, saved select queries and their
// columns) for the data-source chooser and the join model, the password of a protected .mdb, and the one
// in-process open of a source that the table server could not open, so that the user sees the database
// library's own reason. Records are never read here: the table server reads them (dao_reader.h).
//
// Passwords: the library underneath reads protected .mdb files without checking their password, so the
// password kept in the file's header page is decoded here (Jet 3: 20 bytes under a fixed RC4 key stream;
// Jet 4: 20 UCS-2 characters under the same stream and the creation date's day number). A wrong or missing
// password asks the login interface; the accepted one is kept process-wide as ";pwd=<password>" in memory
// only (never written to a document, the profile or a log). A protected .accdb is encrypted: it cannot be
// opened at all and takes the cannot-open path.
//
// Threading: a database object is used by one thread at a time; the process-wide connect text, the login
// and the password check are guarded and may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "database/jet/jet_database.h"

class QrServices;

class COdbcFieldList;
class CSqlRelatedTableList;
class CDaoRelatedTableList;

// A failure of the Access database library, with the engine's error number (3031 a wrong password, 3011 a
// missing object, 3024 a missing file, 3343 an unreadable file).
class CDaoException : public CDBException {
public:
    CDaoException(std::string text, long scode) : CDBException(std::move(text), scode), m_scode(scode) {}
    long m_scode;
};

constexpr long kDaoErrorNoObject = 3011;
constexpr long kDaoErrorCannotOpenFile = 3051;
constexpr long kDaoErrorFileNotFound = 3024;
constexpr long kDaoErrorInvalidPassword = 3031;
constexpr long kDaoErrorUnrecognizedFile = 3343;

// ---- passwords -------------------------------------------------------------------------------------------

// The password kept in the header page of an .mdb or .accdb file (UTF-8; empty when none is set). False
// when the file cannot be read or has no Access header.
bool QrReadJetHeaderPassword(const std::string& path, std::string& password);

// Whether a password opens a database file. The default checks it against the header page.
class CQrDaoPasswordCheck {
public:
    virtual ~CQrDaoPasswordCheck() = default;
    virtual bool IsPasswordAccepted(const std::string& path, const std::string& password);
};
// Asks the check of `services` (QrDatabaseServices::daoPasswordCheck; none given or none there: the
// header-page check) from any thread.
bool QrIsDaoPasswordAccepted(const QrServices* services, const std::string& path,
                             const std::string& password);

// The login window of a protected database: false when the user cancelled.
class CQrDaoLogin {
public:
    virtual ~CQrDaoLogin() = default;
    virtual bool AskPassword(const std::string& path, std::string& password) = 0;
};
// The services' login (QrDatabaseServices::daoLogin) is asked; with none a protected database cannot be
// opened.

// The connect text of the last open that received one (";pwd=..." after a password was accepted).
std::string QrGetLastDaoConnect();
void QrSetLastDaoConnect(const std::string& connect);
// The password part of a connect text: what follows ";pwd=" (to the end); empty when there is none.
std::string QrDaoConnectPassword(const std::string& connect);

// ---- column kinds ----------------------------------------------------------------------------------------

// The chooser's kind of an Access field type: 0 yes/no; 1 number (byte to double, decimal); 2 text; 3 date;
// 4 anything else (memo, binary, OLE, GUID, attachments).
int QrDaoFieldKind(int daoType);
// The SQL type of an Access field type in the join model (0 for the types that are not offered).
int16_t QrDaoTypeToSqlType(int daoType);
// Whether a join-model field of this SQL type can be read.
bool QrIsReadableSqlType(int sqlType);

// ---- the database ----------------------------------------------------------------------------------------

class COrvDaoDatabase {
public:
    // The services (not owned) are those whose password check and login an open asks: a reader's are its
    // context's, a chooser entry's its document's; null: the header-page check and no login.
    explicit COrvDaoDatabase(COdbcFieldList* fieldList = nullptr,
                             CSqlRelatedTableList* relatedTables = nullptr,
                             const QrServices* services = nullptr);
    void SetServices(const QrServices* services) { m_pServices = services; }
    ~COrvDaoDatabase();
    COrvDaoDatabase(const COrvDaoDatabase&) = delete;
    COrvDaoDatabase& operator=(const COrvDaoDatabase&) = delete;

    // Opens the file read-only (the library cannot write; `exclusive` and `readOnly` are kept for the
    // callers' sake). A protected database takes the password from the connect text; when there is none
    // the login is asked (cancel: CUserException) and a refused password raises CDaoException 3031.
    // Files that cannot be read raise CDaoException with the library's reason.
    void Open(const std::string& path, bool exclusive, bool readOnly, const std::string& connect);
    // Opens the join model's database with the join model's connect string.
    void OpenForJoinModel();
    // Rebuilds the field list's columns from the join model; false without the two.
    bool BuildFieldList();
    void Close();
    bool IsOpen() const { return m_database != nullptr; }

    const std::string& GetName() const { return m_strName; }
    // The connect text of the open (";pwd=..." for a protected database opened with its password).
    const std::string& GetConnect() const { return m_strConnect; }

    std::vector<std::string> GetTableNames() const;
    std::vector<std::string> GetQueryNames() const;
    bool IsQuery(const std::string& name) const;
    bool IsTable(const std::string& name) const;
    // The columns of a table; CDaoException 3011 when there is no such table.
    std::vector<jet::JetColumn> GetTableColumns(const std::string& name);
    // Opens a recordset over a table, a saved query or a SELECT statement and closes it again: raises the
    // reason the source cannot be read (a saved query never can: its SQL cannot be rebuilt reliably).
    void OpenRecordsetOnce(const std::string& source);

    jet::JetDatabase* Jet() { return m_database.get(); }
    CSqlRelatedTableList* GetRelatedTables() const { return m_pRelatedTables; }

private:
    std::unique_ptr<jet::JetDatabase> m_database;
    std::string m_strName;
    std::string m_strConnect;
    COdbcFieldList* m_pFieldList;
    CSqlRelatedTableList* m_pRelatedTables;
    const QrServices* m_pServices;
};

// ---- the chooser's Access entry --------------------------------------------------------------------------

struct QrDaoFieldDescription {
    std::string name;
    int kind = 4;
};

class COrvDaoSourcesInput {
public:
    static constexpr uint32_t kTitleId = 61409;  // "MS Access Data Sources"

    // Over the given database paths; without any, the entry lists no source by itself (the chooser
    // offers the file dialog).
    explicit COrvDaoSourcesInput(std::vector<std::string> paths = {});
    ~COrvDaoSourcesInput();
    // The services (not owned) of the document the sources are chosen for: their password check and login
    // open a protected database, and the related-table lists made here keep them.
    void SetServices(const QrServices* services);

    std::string GetDialogTitle() const;
    std::string GetRootCaption() const { return GetDialogTitle(); }
    int GetSourceCount() const { return static_cast<int>(m_paths.size()); }
    const std::vector<std::string>& GetSourceNames() const { return m_paths; }
    bool IsListedItself() const { return m_bListedItself; }
    int GetCurrentSource() const { return m_nCurrentSource; }
    std::string GetConnectString(const std::string& path) const { return path; }
    // The connect text taken after the last open (";pwd=..." for a protected database).
    const std::string& GetConnect() const { return m_strConnect; }

    // Opens database i (unless it is the open one) and lists its tables / saved select queries.
    std::vector<std::string> GetTables(int source);
    std::vector<std::string> GetQueries(int source);
    std::vector<QrDaoFieldDescription> GetTableFields(int source, int table);
    // A saved query's fields cannot be known here: none.
    std::vector<QrDaoFieldDescription> GetQueryFields(int source, int query);
    void RefreshSources();
    int ManageDataSources() { return 1; }
    // The join model of the chosen tables of the database at the path, carrying the entry's connect text.
    std::unique_ptr<CDaoRelatedTableList> CreateRelatedTableList(const std::string& path,
                                                                 const std::vector<std::string>& tables);
    static std::string FormatQualifiedName(const std::string& name) { return name; }

private:
    void SelectDatabase(int source);

    std::vector<std::string> m_paths;
    bool m_bListedItself;
    int m_nCurrentSource = -1;
    COrvDaoDatabase m_database;
    const QrServices* m_pServices = nullptr;
    std::vector<std::string> m_tableNames;
    std::vector<std::string> m_queryNames;
    std::string m_strConnect;
};
