/*
 * Translates between an OLE DB initialization string and a choice with separate fields for
 * provider, path, source, user and password. Parse sorts a string by its backend and fills the
 * fields that go with it; Build goes the other way and calls Check first, so a choice that Check
 * faults never becomes a string. The last initialization string is shared by the whole process and
 * guarded by a mutex.
 */
#include "database/oledb/data_link.h"

#include <mutex>

#include "common/stringtable.h"
#include "database/database_services.h"
#include "database/odbc/odbc_connect.h"
#include "database/oledb/oledb_init_string.h"

namespace {

std::mutex g_mutex;
std::string g_lastInitString;

// Replaces the first "%1" only; a text without one comes back unchanged and the value is dropped.
std::string Format(uint32_t id, const std::string& value) {
    std::string text = QrLoadString(id);
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

QrDataLinkChoice QrDataLinkChoice::Parse(const std::string& text) {
    QrDataLinkChoice choice;
    if (text.empty()) return choice;
    COleDbInitString init;
    try {
        init = COleDbInitString::Parse(text);
    } catch (const COleDbException&) {
        // Text that does not parse gives the same default choice as empty text, so this exception
        // does not reach the caller.
        return choice;
    }
    switch (QrGetOleDbBackend(init)) {
        case QrOleDbBackend::Spreadsheet:
            choice.provider = QrDataLinkProvider::Workbook;
            choice.path = QrGetProviderFilePath(init);
            break;
        case QrOleDbBackend::Jet:
            choice.provider = QrDataLinkProvider::AccessFile;
            choice.path = init.Get("Data Source");
            choice.password = init.Get("Jet OLEDB:Database Password");
            // The general password counts only when the Jet database password is empty.
            if (choice.password.empty()) choice.password = init.Get("Password");
            break;
        case QrOleDbBackend::Odbc: {
            std::string connect = init.Get("Extended Properties");
            // "ODBC;DSN=Sales" goes on as "DSN=Sales". A bare "ODBC;" becomes empty and is
            // therefore handled below as a named data source.
            if (connect.compare(0, 5, "ODBC;") == 0) connect.erase(0, 5);
            choice.userName = init.Get("User ID");
            choice.password = init.Get("Password");
            if (connect.empty()) {
                choice.provider = QrDataLinkProvider::OdbcSource;
                choice.dataSource = init.Get("Data Source");
            } else {
                choice.provider = QrDataLinkProvider::OdbcConnect;
                // The password goes to its own field, so the connect text can be shown.
                if (choice.password.empty()) choice.password = QrConnectValue(connect, "PWD");
                // The order of preference is the string's own Password, then PWD, then Password
                // inside the connect text. Both attributes are removed from that text whichever
                // one supplied the value.
                if (choice.password.empty()) choice.password = QrConnectValue(connect, "Password");
                connect = QrRemoveConnectAttribute(QrRemoveConnectAttribute(connect, "PWD"), "Password");
                choice.connect = connect;
            }
            break;
        }
        default:
            break;
    }
    return choice;
}

// Returns the text of the first fault found, or an empty string when there is none; Build relies
// on that convention.
std::string QrDataLinkChoice::Check() const {
    switch (provider) {
        case QrDataLinkProvider::OdbcSource:
            if (dataSource.empty()) return QrLoadString(65380);
            if (!QrIsPlainConnectValue(dataSource)) return QrLoadString(65303);
            if (!QrIsPlainConnectValue(userName)) return Format(65300, "User ID");
            return {};
        case QrDataLinkProvider::OdbcConnect:
            if (connect.empty()) return QrLoadString(65381);
            if (!QrIsPlainConnectValue(userName)) return Format(65300, "User ID");
            return {};
        case QrDataLinkProvider::AccessFile:
        case QrDataLinkProvider::Workbook:
            if (path.empty()) return QrLoadString(65382);
            return {};
    }
    return {};
}

std::string QrDataLinkChoice::Build() const {
    // The fault text becomes the exception's message, and nothing is built before this check.
    const std::string fault = Check();
    if (!fault.empty()) throw COleDbException(fault);
    COleDbInitString init;
    switch (provider) {
        case QrDataLinkProvider::OdbcSource:
        case QrDataLinkProvider::OdbcConnect:
            init.Set("Provider", "MSDASQL.1");
            if (provider == QrDataLinkProvider::OdbcSource)
                init.Set("Data Source", dataSource);
            else
                init.Set("Extended Properties", connect);
            // An empty user name or password is left out entirely instead of being written as an
            // empty property.
            if (!userName.empty()) init.Set("User ID", userName);
            if (!password.empty()) init.Set("Password", password);
            return init.GetText();
        case QrDataLinkProvider::AccessFile:
            return QrAccessInitString(path, password);
        case QrDataLinkProvider::Workbook:
            return QrWorkbookInitString(path);
    }
    return {};
}

std::string QrGetLastOleDbInitString() {
    // The return value is copied while the lock is held, so a caller keeps its own string when
    // another thread sets a new one.
    std::lock_guard lock(g_mutex);
    return g_lastInitString;
}

void QrSetLastOleDbInitString(const std::string& initString) {
    std::lock_guard lock(g_mutex);
    g_lastInitString = initString;
}

CQrDataLinkPrompt* QrGetDataLinkPrompt(const QrServices* services) {
    return services ? QrDatabaseServices::Of(*services).dataLink.Get() : nullptr;
}
