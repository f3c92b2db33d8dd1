/*
 * Offers ODBC drivers and data sources as one list, connects to the chosen entry and lists its
 * tables, views and fields. SelectDataSource is the hub: the methods that read objects go through
 * it, and it keeps the connection while the index stays the same. The string that a driver entry
 * or a login needed is stored by index, so a later connection asks nothing. Either m_pDatabase or
 * m_pWorkbook holds the live connection, and ListObjects reads from whichever it is.
 * CreateRelatedTableList ends the selection and passes the source on to a table list.
 */
#include "database/odbc/odbc_chooser.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "database/database_services.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_dsn.h"
#include "database/odbc/odbc_lists.h"
#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/related_tables_oledb.h"
#include "join/sql_names.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Changes the text byte for byte, so a position found in the result also fits the original;
// TakeLastFolder relies on this. The cast to unsigned char is needed because tolower is undefined
// for negative values other than EOF.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The version number of a SQL Server driver's name: the number that starts at its first "1" to "4", and
// where that digit stands.
void DriverVersion(const std::string& name, size_t& at, long& number) {
    // "ODBC Driver 17 for SQL Server" gives position 12 and number 17. A name without such a digit
    // gives npos, the largest position, and number 0, so in OfferDriver it loses to a name that
    // has one.
    at = name.find_first_of("1234");
    number = at == std::string::npos ? 0 : std::strtol(name.c_str() + at, nullptr, 10);
}

// Walks one of the driver manager's lists, calling f with the first text of each entry; true when the walk
// reached the end.
template <class List, class F>
bool WalkList(List list, F&& f) {
    return QrWalkOdbcList(list, [&](const std::string& first, const std::string&) { f(first); });
}

template <class F>
bool WalkDrivers(F&& f) {
    return WalkList(&SQLDrivers, std::forward<F>(f));
}

// Adds a driver to a list that holds at most one per kind: a longer name replaces a shorter one in place;
// two SQL Server names of one length keep the higher version.
void OfferDriver(std::vector<std::string>& list, const std::string& name, int kind) {
    for (auto& listed : list) {
        if (QrOdbcDriverKind(listed) != kind) continue;
        if (listed.size() < name.size()) {
            listed = name;
        } else if (listed.size() == name.size() && kind == 5) {
            size_t oldAt, newAt;
            long oldNumber, newNumber;
            DriverVersion(listed, oldAt, oldNumber);
            DriverVersion(name, newAt, newNumber);
            // A new name wins by an earlier digit or by a higher number. "SQL Server Native Client
            // 11.0" and "ODBC Driver 17 for SQL Server" both have 29 characters, and the second
            // replaces the first because its digit stands at 12 instead of 25. At equal positions,
            // 18 replaces 17.
            if (newAt < oldAt || newNumber > oldNumber) listed = name;
        }
        return;
    }
    list.push_back(name);
}

}  // namespace

// The first match decides. The prefix tests are case-sensitive and tied to the start of the name;
// kind 5 is looked for anywhere, because "ODBC Driver 17 for SQL Server" has the words at its end.
// SelectDataSource takes the result 0 to mean a data source name.
int QrOdbcDriverKind(const std::string& d) {
    if (StartsWith(d, "Microsoft Access Driver")) return 1;
    if (StartsWith(d, "Microsoft Excel Driver")) return 2;
    if (StartsWith(d, "Microsoft Text Driver")) return 3;
    if (StartsWith(d, "Microsoft dBase Driver")) return 4;
    if (d.find("SQL Server") != std::string::npos) return 5;
    if (StartsWith(d, "SQLite3")) return 6;
    if (StartsWith(d, "PostgreSQL")) return 7;
    if (StartsWith(d, "FreeTDS")) return 8;
    return 0;
}

bool ListOdbcDrivers(std::vector<std::string>& out, int kind, bool keepAll) {
    out.clear();
    return WalkDrivers([&](const std::string& name) {
        if (QrOdbcDriverKind(name) != kind) return;
        // Without keepAll the list never grows past one name: only a strictly longer one replaces
        // it, so among names of equal length the first one walked stays.
        if (keepAll || out.empty())
            out.push_back(name);
        else if (out.back().size() < name.size())
            out.back() = name;
    });
}

// One folder for all objects of the process, returned by reference so that callers can assign to
// it. It starts empty; BuildConnect then sets it to the current directory, and TakeLastFolder
// updates it after a connection.
std::string& COrvODBCSourcesInput::LastFolder() {
    static std::string folder;
    return folder;
}

// Groups type codes into the field kinds 0 to 4; a code that is not listed is no error and gets 4.
// Workbook columns take their kind from QrOleDbSourceKind instead, and both land in the same
// member of QrOdbcFieldDescription, so a changed kind number has to agree in both.
int COrvODBCSourcesInput::ColumnKind(int type) {
    switch (type) {
        case -7:
            return 0;
        case -6:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            return 1;
        case 1:
        case 12:
        case -8:
        case -9:
        case -10:
            return 2;
        case 9:
        case 10:
        case 11:
            return 3;
        default:
            return 4;
    }
}

COrvODBCSourcesInput::COrvODBCSourcesInput(COdbcChooserUi* ui)
    : m_pUi(ui), m_pDatabase(std::make_unique<COrvOdbcDatabase>()), m_bListedItself(true) {
    ListSources();
}

// Takes a ready list and does not ask the driver manager; m_bListedItself is left unset here.
COrvODBCSourcesInput::COrvODBCSourcesInput(std::vector<std::string> sources, COdbcChooserUi* ui)
    : m_pUi(ui), m_pDatabase(std::make_unique<COrvOdbcDatabase>()), m_sources(std::move(sources)) {}

COrvODBCSourcesInput::~COrvODBCSourcesInput() {
    m_pDatabase->Close();
}

bool COrvODBCSourcesInput::ListSources() {
    m_sources.clear();
    // The built-in spreadsheet driver comes first.
    m_sources.push_back(kSpreadsheetDriver);
    const bool ok = WalkDrivers([&](const std::string& name) {
        const int kind = QrOdbcDriverKind(name);
        // Drivers of kind 0 must stay out of the list: SelectDataSource would take such an entry
        // for a data source and try to open it by that name.
        if (kind != 0) OfferDriver(m_sources, name, kind);
    });
    // This walk runs even when the first one failed, so the list holds whatever could be read
    // while the result is false. Data sources follow the drivers, in the order in which the driver
    // manager gives them.
    const bool listed =
        WalkList(&SQLDataSources, [&](const std::string& name) { m_sources.push_back(name); });
    return ok && listed;
}

// The second attempt at a data source, made after opening it by name has failed. When no login
// dialog applies, m_strLastError keeps the message of that first attempt; a cancelled dialog
// clears it, because the user's own choice is not an error.
bool COrvODBCSourcesInput::LoginToDataSource(const std::string& name, bool& asked) {
    asked = false;
    if (!m_pUi) return false;
    std::string connect;
    try {
        if (!QrCompleteOdbcLogin(*m_pUi, name, "ODBC;", connect, asked)) {
            if (asked) m_strLastError.clear();  // cancelled
            return false;
        }
    } catch (const CDBException& e) {
        m_strLastError = e.m_strError;
        return false;
    }
    if (!m_pDatabase->OpenEx(name, connect, true, false)) {
        m_strLastError = m_pDatabase->GetLastError();
        return false;
    }
    return true;
}

bool COrvODBCSourcesInput::ManageDataSources() {
    if (!m_pUi || !m_pUi->ManageDataSources()) return false;
    RefreshSources();
    return true;
}

void COrvODBCSourcesInput::RefreshSources() {
    // A new listing can move entries to other indexes, so the selection, the names and the
    // connection are dropped first. With -1 the next SelectDataSource connects anew even when it
    // gets the same index as before.
    m_nCurrentSource = -1;
    m_objectNames.clear();
    m_objectKinds.clear();
    m_pDatabase->Close();
    ListSources();
}

std::string COrvODBCSourcesInput::GetConnectString(const std::string& name) const {
    // SelectDataSource extends m_connectStrings only as far as the index it stores, so it can be
    // shorter than m_sources and hold empty strings in between. For such entries the name itself
    // is the answer.
    for (size_t i = 0; i < m_sources.size() && i < m_connectStrings.size(); ++i)
        if (m_sources[i] == name && !m_connectStrings[i].empty()) return m_connectStrings[i];
    return name;
}

// Builds the first connect string of a driver entry, asking for a file or a login where the kind
// needs one. Kind 2 gives the string for OpenWorkbook, the others an "ODBC;" string for OpenEx. A
// cancelled dialog sets the flag and returns an empty text; an unknown kind returns an empty text
// without the flag, and SelectDataSource stops at either.
std::string COrvODBCSourcesInput::BuildConnect(int kind, const std::string& driver, bool& cancelled) {
    cancelled = false;
    // The name is placed between braces unchanged below, so it is checked before a dialog opens.
    // SelectDataSource catches the exception and keeps its text as the last error.
    if (!QrIsPlainConnectValue(driver))
        throw CDBException("The driver name is not usable in a connect string.");
    std::string& folder = LastFolder();
    if (folder.empty()) folder = std::filesystem::current_path().string();
    switch (kind) {
        case 3:
        case 4:
            return "ODBC;DRIVER={" + driver + "};" + QrConnectAttribute("DefaultDir", folder);
        case 5:
            return "ODBC;DRIVER={" + driver + "};";
        case 1:
        case 2:
        case 6: {
            std::string filter, pattern;
            if (kind == 6) {
                filter = "SQLite3 (*.sqlite, *.db)|*.sqlite;*.db||";
                pattern = "*.sqlite;*.db";
            } else {
                const size_t point = driver.find('.');
                if (point != std::string::npos && point + 1 < driver.size()) {
                    // The file pattern comes from the driver's name, less its last character, the
                    // closing parenthesis. "Microsoft Excel Driver (*.xls, *.xlsx)" gives "*.xls,
                    // *.xlsx" here, then "*.xls; *.xlsx", and the filter shows "Microsoft Excel
                    // (*.xls, *.xlsx)".
                    pattern = "*." + driver.substr(point + 1, driver.size() - point - 2);
                    std::replace(pattern.begin(), pattern.end(), ',', ';');
                    std::string shown = driver;
                    const size_t word = shown.find("Driver ");
                    if (word != std::string::npos) shown.erase(word, 7);
                    filter = shown + "|" + pattern + "||";
                }
            }
            std::string path = pattern;
            if (!m_pUi || !m_pUi->ChooseFile(kind == 2 ? "Select Workbook" : "Select Database", filter,
                                             pattern, path)) {
                cancelled = true;
                return {};
            }
            if (kind == 2) return QrWorkbookInitString(path);
            if (kind == 6) return "ODBC;" + QrSqliteFileConnect(driver, path);
            return "ODBC;DRIVER={" + driver + "};" + QrConnectAttribute("DBQ", path);
        }
        case 7:
        case 8: {
            COdbcChooserUi::Login login;
            if (!m_pUi || !m_pUi->AskLogin(driver, login)) {
                cancelled = true;
                return {};
            }
            std::string text = "ODBC;DRIVER={" + driver + "};";
            if (!login.server.empty()) text += QrConnectAttribute("Servername", login.server);
            if (!login.port.empty()) text += QrConnectAttribute("Port", login.port);
            if (!login.database.empty()) text += QrConnectAttribute("Database", login.database);
            if (!login.user.empty()) text += QrConnectAttribute(kind == 7 ? "Username" : "UID", login.user);
            // In an ODBC connect string, braces let a value contain ";" without ending the
            // attribute.
            if (!login.password.empty()) text += "PWD=" + QrBraceConnectValue(login.password) + ";";
            // psqlODBC otherwise loads a whole result into memory before the first row is read.
            if (kind == 7) text += "UseDeclareFetch=1;Fetch=10000;";
            return text;
        }
        default:
            return {};
    }
}

bool COrvODBCSourcesInput::OpenWorkbook(const std::string& initString) {
    // The workbook is opened in a local variable, so m_pWorkbook is set only after success and
    // never holds one that failed to open.
    auto workbook = std::make_shared<COleDbDatabase>();
    try {
        workbook->Open(initString, 4);
    } catch (const CException& e) {
        m_strLastError = e.what();
        return false;
    }
    m_pWorkbook = std::move(workbook);
    return true;
}

// 12 sends an entry through COleDbDatabase and 5 through COrvOdbcDatabase; only driver kind 2
// takes the first way.
int COrvODBCSourcesInput::GetSourceType(const std::string& name) {
    return QrOdbcDriverKind(name) == 2 ? 12 : 5;
}

COdbcChooserUi* QrGetOdbcLoginUi(const QrServices* services) {
    return services ? QrDatabaseServices::Of(*services).odbcLogin.Get() : nullptr;
}

// Completes a connect string with a login for driver kinds 7 and 8. When the result is false,
// asked tells why: false means that no dialog applied, true that the user cancelled it. The
// completed text is written only on success.
bool QrCompleteOdbcLogin(COdbcChooserUi& ui, const std::string& dsn, const std::string& connect,
                         std::string& completed, bool& asked) {
    asked = false;
    std::string text = connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect;
    std::string driver = QrConnectValue(text, "DRIVER");
    COdbcChooserUi::Login login;
    // Without a driver in the string, the data source is looked up by its DSN attribute, or else
    // by the dsn argument. Its settings supply the driver, which decides whether a login is asked
    // at all, and the first values of the dialog.
    if (driver.empty()) {
        std::string name = QrConnectValue(text, "DSN");
        if (name.empty()) name = dsn;
        if (name.empty()) return false;
        const QrDataSourceSettings settings = CQrDataSourceAdmin().Read(name);
        driver = settings.driver;
        login.server = settings.server;
        login.port = settings.port;
        login.database = settings.database;
        login.user = settings.user;
    }
    const int kind = QrOdbcDriverKind(driver);
    if (kind != 7 && kind != 8) return false;
    const char* serverKey = kind == 7 ? "Servername" : "Server";
    const char* userKey = kind == 7 ? "Username" : "UID";
    // What the connect string says wins over the data source's settings.
    auto take = [&](std::string& field, std::initializer_list<const char*> keys) {
        // The last key with a value wins, so Servername overrides Server when both are present.
        // With port 5432 in the settings and 5433 in the string, the dialog starts with 5433.
        for (const char* key : keys) {
            const std::string value = QrConnectValue(text, key);
            if (!value.empty()) field = value;
        }
    };
    take(login.server, {"Server", "Servername"});
    take(login.port, {"Port"});
    take(login.database, {"Database"});
    take(login.user, {"UID", "Username"});
    asked = true;
    if (!ui.AskLogin(driver, login)) return false;
    // All spellings are removed, so no old value is left beside the one added below. A field that
    // the user emptied is therefore absent from the result rather than present with its former
    // value.
    for (const char* key : {"PWD", "Password", "Server", "Servername", "Port", "Database", "UID", "Username"})
        text = QrRemoveConnectAttribute(text, key);
    if (!text.empty() && text.back() != ';') text += ';';
    if (!login.server.empty()) text += QrConnectAttribute(serverKey, login.server);
    if (!login.port.empty()) text += QrConnectAttribute("Port", login.port);
    if (!login.database.empty()) text += QrConnectAttribute("Database", login.database);
    if (!login.user.empty()) text += QrConnectAttribute(userKey, login.user);
    if (!login.password.empty()) text += "PWD=" + QrBraceConnectValue(login.password) + ";";
    completed = "ODBC;" + text;
    return true;
}

bool COrvODBCSourcesInput::ConnectAgain(int i) {
    // A failed attempt stays recorded as the current source, and SelectDataSource would answer
    // false for it without trying. Setting -1 forces a new attempt, while a live connection is
    // kept.
    if (i == m_nCurrentSource && !m_pDatabase->IsOpen() && !m_pWorkbook) m_nCurrentSource = -1;
    return SelectDataSource(i);
}

bool COrvODBCSourcesInput::SelectDataSource(int i) {
    if (i == m_nCurrentSource) return m_pDatabase->IsOpen() || m_pWorkbook;
    m_objectNames.clear();
    m_objectKinds.clear();
    m_nTableCount = 0;
    m_pDatabase->Close();
    m_pWorkbook.reset();
    m_strLastError.clear();
    // The index is recorded on failure too, so that GetTables, GetQueries and DescribeObject do
    // not repeat the failed connection and its dialogs on each call. ConnectAgain is the way to
    // try once more.
    auto fail = [&] {
        m_nCurrentSource = i;
        return false;
    };
    if (i < 0 || i >= GetSourceCount()) return fail();
    const std::string& name = m_sources[static_cast<size_t>(i)];
    const auto index = static_cast<size_t>(i);
    // An entry with a stored string connects without a dialog. OpenEx gets an empty name because
    // the string alone identifies the source.
    if (index < m_connectStrings.size() && !m_connectStrings[index].empty()) {
        if (GetSourceType(name) == 12) {
            if (!OpenWorkbook(m_connectStrings[index])) return fail();
        } else if (!m_pDatabase->OpenEx("", m_connectStrings[index], true, false)) {
            m_strLastError = m_pDatabase->GetLastError();
            return fail();
        }
    } else {
        const int kind = QrOdbcDriverKind(name);
        if (kind == 0) {
            // A data source is first tried with its own settings; a login is asked only when that
            // fails. The message is saved beforehand because LoginToDataSource may leave it in
            // place.
            if (!m_pDatabase->OpenEx(name, "ODBC;", true, false)) {
                m_strLastError = m_pDatabase->GetLastError();
                bool asked = false;
                if (!LoginToDataSource(name, asked)) return fail();
                // The completed string (with the login, in memory only) reconnects without asking again.
                if (m_connectStrings.size() <= index) m_connectStrings.resize(index + 1);
                m_connectStrings[index] = m_pDatabase->GetConnect();
            }
        } else {
            bool cancelled = false;
            std::string connect;
            try {
                connect = BuildConnect(kind, name, cancelled);
            } catch (const CDBException& e) {
                m_strLastError = e.m_strError;
                return fail();
            }
            // m_strLastError was cleared above and is still empty here, so a cancelled dialog
            // leaves no message, unlike a failed connection.
            if (cancelled || connect.empty()) return fail();
            std::string stored = connect;
            if (kind == 2) {
                if (!OpenWorkbook(connect)) return fail();
            } else {
                if (!m_pDatabase->OpenEx("", connect, true, false)) {
                    m_strLastError = m_pDatabase->GetLastError();
                    return fail();
                }
                // The completed string reconnects without asking again; the SQLite3 driver's needs its
                // driver named and no empty data source name in front.
                stored = m_pDatabase->GetConnect();
                if (stored.rfind("DSN=;", 0) == 0) stored.erase(0, 5);
                if (QrConnectValue(stored, "DRIVER").empty()) stored = "DRIVER={" + name + "};" + stored;
            }
            // Both vectors share one index. If entry 4 is the first to connect, the resize to 5
            // leaves entries 0 to 3 empty, which reads as not connected yet.
            if (m_connectStrings.size() <= index) m_connectStrings.resize(index + 1);
            m_connectStrings[index] = stored;
        }
    }
    m_nCurrentSource = i;
    // Both calls read from the open connection, so they come only after every failing path has
    // returned.
    ListObjects();
    TakeLastFolder();
    return true;
}

void COrvODBCSourcesInput::TakeLastFolder() {
    if (m_pWorkbook) {
        const std::string file =
            QrGetProviderFilePath(COleDbInitString::Parse(m_pWorkbook->GetConnectString()));
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos) LastFolder() = file.substr(0, slash);
        return;
    }
    const std::string connect = m_pDatabase->GetConnect();
    const std::string lower = Lower(connect);
    auto between = [&](const std::string& key) -> std::string {
        // The key is searched in the lower-case copy but the value is cut from the original, which
        // keeps the case of the path. In "DBQ=/d/a.mdb;" the key is at 0 and the semicolon at 12,
        // so 8 characters from 4 on give "/d/a.mdb". A value without a closing semicolon counts as
        // absent.
        const size_t at = lower.find(key);
        if (at == std::string::npos) return {};
        const size_t end = lower.find(';', at);
        if (end == std::string::npos) return {};
        return connect.substr(at + key.size(), end - at - key.size());
    };
    std::string dir = between("defaultdir=");
    if (!dir.empty()) LastFolder() = dir;
    // The file's own folder is taken after DefaultDir and so replaces it when both are present.
    std::string file = between("dbq=");
    if (file.empty()) {
        file = between("database=file:");
        // The query part is cut off before decoding; the other way round, a "%3F" in the file name
        // would become "?" and cut the path short.
        const size_t query = file.find('?');
        if (query != std::string::npos) file.resize(query);
        file = QrPercentDecode(file);
    }
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) LastFolder() = file.substr(0, slash);
}

void COrvODBCSourcesInput::ListObjects() {
    std::vector<std::string> tables, views;
    if (m_pWorkbook) {
        OleDbNameLists lists;
        m_pWorkbook->ListTablesAndViews(lists, nullptr);
        tables = lists.tableNames;
        views = lists.viewNames;
    } else {
        for (const CTablesRow& row : CTables::Read(*m_pDatabase)) {
            // Table "orders" of owner "dbo" is shown as "orders :: [dbo]". DescribeObject takes
            // this text apart again with QrSplitOwnerName, so the two forms have to stay in step.
            std::string shown = row.owner.empty() ? row.name : row.name + " :: [" + row.owner + "]";
            (Lower(row.type) == "view" ? views : tables).push_back(std::move(shown));
        }
    }
    // Tables come first in m_objectNames and views after them, with this count as the border: with
    // 4 tables, the second view is object 5. m_objectKinds runs parallel, "0" for a table and "1"
    // for a view.
    m_nTableCount = static_cast<int>(tables.size());
    m_objectNames = tables;
    m_objectNames.insert(m_objectNames.end(), views.begin(), views.end());
    m_objectKinds.assign(tables.size(), "0");
    m_objectKinds.insert(m_objectKinds.end(), views.size(), "1");
}

std::vector<std::string> COrvODBCSourcesInput::GetTables(int source) {
    // The result can be ignored: the names and the count are cleared before connecting, so a
    // source that fails to connect gives an empty list.
    SelectDataSource(source);
    return {m_objectNames.begin(), m_objectNames.begin() + m_nTableCount};
}

std::vector<std::string> COrvODBCSourcesInput::GetQueries(int source) {
    SelectDataSource(source);
    return {m_objectNames.begin() + m_nTableCount, m_objectNames.end()};
}

// The object index counts through tables and views together. A failed connection or an index
// outside the list gives an empty result, not an exception.
std::vector<QrOdbcFieldDescription> COrvODBCSourcesInput::DescribeObject(int source, int object) {
    std::vector<QrOdbcFieldDescription> out;
    if (!SelectDataSource(source) || object < 0 || object >= static_cast<int>(m_objectNames.size()))
        return out;
    if (m_pWorkbook) {
        for (const QrOleDbColumn& c : m_pWorkbook->GetColumns(m_objectNames[static_cast<size_t>(object)], ""))
            out.push_back({c.name, QrOleDbSourceKind(c.category)});
        return out;
    }
    std::string table, owner;
    QrSplitOwnerName(m_objectNames[static_cast<size_t>(object)], table, owner);
    for (const CColumnsRow& row : CColumns::Read(*m_pDatabase, {}, owner, table))
        out.push_back({row.column, ColumnKind(QrCatalogColumnType(row))});
    return out;
}

std::vector<QrOdbcFieldDescription> COrvODBCSourcesInput::GetTableFields(int source, int table) {
    return DescribeObject(source, table);
}

std::vector<QrOdbcFieldDescription> COrvODBCSourcesInput::GetQueryFields(int source, int view) {
    return DescribeObject(source, view + m_nTableCount);
}

std::unique_ptr<CSqlRelatedTableList> COrvODBCSourcesInput::CreateRelatedTableList(
    const std::string& source, const std::vector<std::string>& tables, const std::string& connect) {
    // The selection ends here, because the returned list works with the source from now on. With
    // -1 the next SelectDataSource connects again, even for the same entry.
    m_pDatabase->Close();
    m_nCurrentSource = -1;
    if (GetSourceType(source) == 12) {
        // The workbook's connection passes to the model (a new one when the entry holds another).
        std::shared_ptr<COleDbDatabase> workbook = std::move(m_pWorkbook);
        // The open workbook is reused only when its connect string equals the requested one.
        // Otherwise a new one is opened, and an exception from that Open reaches the caller,
        // unlike in OpenWorkbook.
        if (!workbook || workbook->GetConnectString() != connect) {
            workbook = std::make_shared<COleDbDatabase>();
            workbook->Open(connect, 4);
        }
        auto list = std::make_unique<COleDbRelatedTableList>(workbook->GetDataSourceName());
        list->SetDatabase(workbook);
        list->SetSelectedTables(tables);
        return list;
    }
    m_pWorkbook.reset();
    auto list = std::make_unique<COdbcRelatedTableList>();
    // A source of a driver kind connects through its stored string alone, never by a data source name.
    const bool driverKind = QrOdbcDriverKind(source) != 0;
    list->Open(driverKind ? std::string() : source, tables, connect);
    return list;
}
