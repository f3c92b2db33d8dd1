// The state behind the Data Link dialog, which chooses a provider source and answers its initialization
// string: the provider (an ODBC data source, an ODBC connect string, an Access file or a workbook), the
// data source name, connect text or path, the user name and the password.
//
// Parse() reads a previous string back into these fields (the dialog starts from it), Build() writes the
// string in the syntax the provider layer reads. A password never appears in the connect text the dialog
// shows: a "PWD" of an ODBC connect string is taken out into the password field, and Build() passes it
// as the string's "Password" entry.
//
// The last initialization string (the most recent successful provider connection, password included,
// memory only) is what the dialog starts from when it is given nothing else.
//
// The prompt itself is an interface the windows put in the services; COleDbSourcesInput::ChooseDataLink uses
// it.
//
// Plain values: one thread at a time; the last string is process-wide (guarded).
#pragma once

#include <string>

class QrServices;

enum class QrDataLinkProvider {
    OdbcSource = 0,   // an ODBC data source name ("Data Source", "User ID", "Password")
    OdbcConnect = 1,  // an ODBC connect string ("Extended Properties")
    AccessFile = 2,   // an Access database (the Jet or ACE provider)
    Workbook = 3,     // a workbook through the built-in spreadsheet driver
};

struct QrDataLinkChoice {
    QrDataLinkProvider provider = QrDataLinkProvider::OdbcSource;
    std::string dataSource;  // OdbcSource: the data source name
    std::string connect;     // OdbcConnect: the connect string, without its password
    std::string path;        // AccessFile, Workbook: the file
    std::string userName;    // OdbcSource, OdbcConnect
    std::string password;

    bool operator==(const QrDataLinkChoice&) const = default;

    // Reads a provider string; an empty or unreadable one gives the default choice. A string of another
    // provider gives the default choice as well.
    static QrDataLinkChoice Parse(const std::string& initString);
    // The provider string; throws COleDbException with the message to show when the choice is incomplete
    // or a value cannot stand in it.
    std::string Build() const;
    // The message Build() would raise; empty when the choice is complete.
    std::string Check() const;
};

// The most recent successful provider connection's string (with its password; memory only).
std::string QrGetLastOleDbInitString();
void QrSetLastOleDbInitString(const std::string& initString);

// The Data Link dialog: starts from `initString` and replaces it with the chosen string; false when the
// user cancelled (then `initString` is unchanged).
class CQrDataLinkPrompt {
public:
    virtual ~CQrDataLinkPrompt() = default;
    virtual bool PromptDataSource(std::string& initString) = 0;
};
// The prompt of `services` (QrDatabaseServices::dataLink); null: none.
CQrDataLinkPrompt* QrGetDataLinkPrompt(const QrServices* services);
