// The services of database/: the Access password check, login and server program, the ODBC login, the
// data-link prompt, and what tests watch or hold back: the OLE DB readers' start, the ODBC connects and the
// ODBC recordsets' scrolling. They travel with the services object a document is
// given (common/services.h); the readers reach them through the request's services (input/reader_factory.h).
#pragma once

#include <functional>
#include <string>

#include "common/service_slot.h"

class COdbcChooserUi;
class CQrDaoLogin;
class CQrDaoPasswordCheck;
class CQrDataLinkPrompt;
class QrServices;

struct QrDatabaseServices {
    // The database services that travel with `services`.
    static QrDatabaseServices& Of(const QrServices& services);

    QrServiceSlot<CQrDaoPasswordCheck> daoPasswordCheck;  // database/access/dao_database.h
    QrServiceSlot<CQrDaoLogin> daoLogin;                  // database/access/dao_database.h
    // The program that serves Access files (empty: the one installed with the program);
    // database/access/dao_reader.h
    QrServiceSlot<const std::string> accessServer;
    QrServiceSlot<COdbcChooserUi> odbcLogin;    // database/odbc/odbc_chooser.h
    QrServiceSlot<CQrDataLinkPrompt> dataLink;  // database/oledb/data_link.h
    // Told by every OLE DB reader thread before its first pass, with the index of its group (tests throw
    // from it to see a failure travel to the caller); database/oledb/oledb_reader.h
    QrServiceSlot<const std::function<void(int group)>> oledbReaderStart;
    // Told after every connect of an ODBC connection given these services (tests count the connections a
    // source opens); database/odbc/odbc_database.h
    QrServiceSlot<const std::function<void()>> odbcConnected;
    // True keeps the ODBC recordsets of connections given these services to their forward-only statement,
    // as a driver that cannot scroll does (tests and benchmarks compare both walks);
    // database/odbc/odbc_database.h
    QrServiceSlot<const bool> odbcScrollingRefused;
};
