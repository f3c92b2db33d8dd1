/*
 * Lists, reads, checks and writes ODBC data sources through the driver manager and its installer
 * library. Changes go through Write and Remove, which raise the installer's message as
 * CDBException, and Read, Write and Remove switch the installer to the user's configuration for as
 * long as they run. The driver's kind chooses the ini key names, so Read and Write find the same
 * settings under the same keys. Write first runs Check, then drops a renamed source, creates the
 * section anew and adds the values that are not empty.
 */
#include "database/odbc/odbc_dsn.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/odbc_lists.h"

namespace {

constexpr const char* kIniFile = "odbc.ini";

// Replaces the first "%1" of the string resource; a text without it comes back unchanged.
std::string Format(uint32_t id, const std::string& value) {
    std::string text = QrLoadString(id);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Walks the data sources the direction names first (user or system), with their drivers.
std::vector<QrDataSourceName> ListSources(SQLUSMALLINT first) {
    std::vector<QrDataSourceName> out;
    // `first` applies to the first call alone; the walk goes on with SQL_FETCH_NEXT, which the
    // driver manager keeps within the user or system sources chosen at the start.
    QrWalkOdbcList(
        &SQLDataSources,
        [&](const std::string& name, const std::string& driver) { out.push_back({name, driver}); }, first);
    return out;
}

// The installer's last message, or a general one.
std::string InstallerError() {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    WORD length = 0;
    // Record 1 is the first error the installer holds. A message that is empty or did not fit
    // gives the general text instead.
    if (SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_SUCCESS && message[0])
        return message;
    return QrLoadString(65383);
}

// Every write goes to the user's odbc.ini; the mode is put back afterwards.
class CUserConfigMode {
public:
    CUserConfigMode() {
        // The old mode must be read before it is replaced, because the destructor puts it back,
        // also when an exception leaves the scope.
        SQLGetConfigMode(&m_previous);
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~CUserConfigMode() { SQLSetConfigMode(m_previous); }

private:
    UWORD m_previous = ODBC_BOTH_DSN;
};

// A missing key reads as empty, and a value is cut at 1023 bytes. The key must not be null: the
// installer would then return the section's key names, so Read tests the optional keys first.
std::string ReadValue(const std::string& section, const char* key) {
    char buffer[1024] = {};
    SQLGetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer, kIniFile);
    return buffer;
}

void WriteValue(const std::string& section, const char* key, const std::string& value) {
    // An empty value leaves no key. That is enough because Write has just created the section
    // anew, and ReadValue gives a missing key back as empty.
    if (value.empty()) return;
    if (!SQLWritePrivateProfileString(section.c_str(), key, value.c_str(), kIniFile))
        throw CDBException(InstallerError());
}

// The settings keys of a driver kind: server, port, database, user.
struct Keys {
    const char* server;
    const char* port;
    const char* database;
    const char* user;
};

// A null member means the driver kind has no such setting; Read and Write test server, port and
// user before using them. The database key is set for each kind and is used untested.
Keys KeysOf(const std::string& driver) {
    switch (QrOdbcDriverKind(driver)) {
        case 7:
            return {"Servername", "Port", "Database", "Username"};
        case 8:
            return {"Server", "Port", "Database", "UID"};
        default:
            return {nullptr, nullptr, "Database", nullptr};
    }
}

}  // namespace

QrDataSourceFields QrDataSourceFieldsOf(const std::string& driver) {
    const int kind = QrOdbcDriverKind(driver);
    QrDataSourceFields fields;
    fields.databaseFile = kind == 6;
    // These are the two kinds for which KeysOf gives server, port and user keys, so both functions
    // have to change together.
    fields.server = kind == 7 || kind == 8;
    return fields;
}

std::string QrCheckDataSourceName(const std::string& name) {
    // This test has to come first: front() and back() below need a name that is not empty.
    if (name.empty()) return QrLoadString(65384);
    if (name.find_first_of("\r\n") != std::string::npos) return Format(65385, "name");
    if (name.find_first_of("[]") != std::string::npos) return QrLoadString(65386);
    if (name.find_first_of(";{}") != std::string::npos) return QrLoadString(65303);
    // Spaces inside a name pass, as in "My Data"; " Data" and "a=b" are refused.
    if (name.front() == ' ' || name.back() == ' ' || name.find('=') != std::string::npos)
        return QrLoadString(65387);
    return {};
}

std::string QrCheckIniValue(const std::string& what, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return Format(65385, what);
    return {};
}

std::vector<QrDataSourceName> CQrDataSourceAdmin::ListUserSources() const {
    return ListSources(SQL_FETCH_FIRST_USER);
}

std::vector<QrDataSourceName> CQrDataSourceAdmin::ListSystemSources() const {
    return ListSources(SQL_FETCH_FIRST_SYSTEM);
}

std::vector<std::string> CQrDataSourceAdmin::ListDrivers() const {
    std::vector<std::string> out;
    QrWalkOdbcList(&SQLDrivers, [&](const std::string& name, const std::string&) { out.push_back(name); });
    return out;
}

QrDataSourceSettings CQrDataSourceAdmin::Read(const std::string& name) const {
    CUserConfigMode mode;
    QrDataSourceSettings s;
    s.name = name;
    // The driver is read before the other settings because its kind decides under which keys they
    // are stored.
    s.driver = ReadValue(name, "Driver");
    s.description = ReadValue(name, "Description");
    const Keys keys = KeysOf(s.driver);
    s.database = ReadValue(name, keys.database);
    if (keys.server) s.server = ReadValue(name, keys.server);
    if (keys.port) s.port = ReadValue(name, keys.port);
    if (keys.user) s.user = ReadValue(name, keys.user);
    return s;
}

// Answers with the first fault found, so the order of the tests decides which message is shown.
std::string CQrDataSourceAdmin::Check(const QrDataSourceSettings& s, const std::string& previousName) const {
    std::string fault = QrCheckDataSourceName(s.name);
    if (!fault.empty()) return fault;
    if (s.driver.empty()) return QrLoadString(65388);
    const std::pair<const char*, const std::string*> values[] = {
        {"driver", &s.driver},     {"description", &s.description},
        {"database", &s.database}, {"server", &s.server},
        {"port", &s.port},         {"user name", &s.user}};
    for (const auto& [what, value] : values) {
        fault = QrCheckIniValue(what, *value);
        if (!fault.empty()) return fault;
    }
    if (s.driver.find_first_of("[]") != std::string::npos) return Format(65385, "driver");
    // A source that keeps its name would find itself in the list, so the search runs only for a
    // changed name. A new source has an empty previousName, which always differs here because
    // empty names were refused above.
    if (s.name != previousName) {
        for (const auto& listed : ListUserSources())
            if (listed.name == s.name) return Format(65389, s.name);
    }
    return {};
}

void CQrDataSourceAdmin::Write(const QrDataSourceSettings& s, const std::string& previousName) {
    const std::string fault = Check(s, previousName);
    if (!fault.empty()) throw CDBException(fault);
    CUserConfigMode mode;
    if (!previousName.empty() && previousName != s.name) {
        if (!SQLRemoveDSNFromIni(previousName.c_str())) throw CDBException(InstallerError());
        // Set as soon as the old source is gone, so that Changed() answers true even if a later
        // step throws.
        m_bChanged = true;
    }
    // Writing the source anew drops the settings of its previous version.
    if (!SQLWriteDSNToIni(s.name.c_str(), s.driver.c_str())) throw CDBException(InstallerError());
    m_bChanged = true;
    const Keys keys = KeysOf(s.driver);
    WriteValue(s.name, "Description", s.description);
    WriteValue(s.name, keys.database, s.database);
    if (keys.server) WriteValue(s.name, keys.server, s.server);
    if (keys.port) WriteValue(s.name, keys.port, s.port);
    if (keys.user) WriteValue(s.name, keys.user, s.user);
    // A source is only read: the SQLite3 driver must not make a missing file.
    if (QrDataSourceFieldsOf(s.driver).databaseFile) WriteValue(s.name, "NoCreat", "1");
}

void CQrDataSourceAdmin::Remove(const std::string& name) {
    CUserConfigMode mode;
    if (!SQLRemoveDSNFromIni(name.c_str())) throw CDBException(InstallerError());
    m_bChanged = true;
}
