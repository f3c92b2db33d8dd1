// The data sources of the machine as the driver manager keeps them (the user's odbc.ini, the system's
// odbc.ini and the installed drivers of odbcinst.ini): listing them, and adding, changing and removing
// the user's data sources. This is the logic of the data-source dialog behind "Data Sources...".
//
// A data source is written with the settings its driver kind reads: the database file of a SQLite3
// source (which the driver must not create), the server, port, database and user of the server kinds
// (PostgreSQL, FreeTDS), the database of any other driver, and a description. A password is never
// written: the login asks for it when a source is opened.
//
// Names and values that an odbc.ini file cannot hold (a line end anywhere, "[" or "]" in a name), or that
// would change a connect string naming the source (";", "{" or "}" in a name), are refused with the
// message to show before anything is written.
//
// Threading: the interface thread (the driver manager's configuration mode is process-wide).
#pragma once

#include <string>
#include <vector>

struct QrDataSourceName {
    std::string name;
    std::string driver;  // the driver's name as odbcinst.ini has it
};

// The settings of one user data source.
struct QrDataSourceSettings {
    std::string name;
    std::string driver;
    std::string description;
    std::string database;  // the file of a SQLite3 source, the database of a server
    std::string server;
    std::string port;
    std::string user;

    bool operator==(const QrDataSourceSettings&) const = default;
};

// Which fields the data-source dialog offers for a driver.
struct QrDataSourceFields {
    bool databaseFile = false;  // the database is a file chosen with "Select Database"
    bool server = false;        // server, port and user are offered
};
QrDataSourceFields QrDataSourceFieldsOf(const std::string& driver);

class CQrDataSourceAdmin {
public:
    std::vector<QrDataSourceName> ListUserSources() const;
    std::vector<QrDataSourceName> ListSystemSources() const;
    std::vector<std::string> ListDrivers() const;

    // The settings of a user data source (empty fields for values it does not hold).
    QrDataSourceSettings Read(const std::string& name) const;

    // The message that refuses these settings, or empty when they can be written. `previousName` is the
    // name of the source being changed (empty for a new one): another existing source of the new name
    // is refused.
    std::string Check(const QrDataSourceSettings& settings, const std::string& previousName) const;

    // Writes a user data source (after Check; its message is raised as CDBException), replacing the one
    // of `previousName` when that is given. Throws CDBException with the driver manager's message when the
    // file cannot be written.
    void Write(const QrDataSourceSettings& settings, const std::string& previousName);
    // Removes a user data source; throws CDBException when it cannot.
    void Remove(const std::string& name);

    // Whether anything was written or removed (the chooser then lists the sources again).
    bool Changed() const { return m_bChanged; }

private:
    bool m_bChanged = false;
};

// The message of a name or value an odbc.ini file cannot hold; empty when it can. `what` names the field
// in the message.
std::string QrCheckDataSourceName(const std::string& name);
std::string QrCheckIniValue(const std::string& what, const std::string& value);
