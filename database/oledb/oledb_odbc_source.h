// The ODBC backend of the provider layer: a provider string naming MSDASQL (other than the built-in
// spreadsheet driver) is served by a read-only unixODBC connection of the ODBC layer.
//
// - The connect string is the string's "Extended Properties" (an ODBC connect string); "Data Source" names
//   the data source when the connect string names none; "User ID" and "Password" are added as UID and PWD
//   when the connect string has none (the password braced). The connection is read-only as every source
//   connection of the ODBC layer is.
// - Names: DBMS (SQL_DBMS_NAME), server (SQL_SERVER_NAME), data source (SQL_DATA_SOURCE_NAME). The literal
//   quote is the driver's identifier quote; a SQLite source quotes with the grave accent, as the ODBC layer
//   does, because SQLite reads a double-quoted name that matches no column as a text constant.
// - Tables and views come from the catalog (SQLTables), restricted to the asked types; columns (SQLColumns)
//   carry the provider type number of their SQL type (QrOdbcProviderType).
// - Failures raise COleDbException with the driver's message (or the connect-string check's) alone, without
//   a provider record heading; a missing table (SQLSTATE 42S02, S0002, PostgreSQL's 42P01, or SQLite's
//   "no such table") gives the code 0x80040E37.
// - Rows: each row source runs its statement on a statement handle of its own and reads every value of a
//   fetched row at once (SQLGetData). A date, time or time-stamp column answers its day number since
//   30 December 1899 (the time as the fraction) and its text "YYYY-MM-DD", "HH:MM:SS" or
//   "YYYY-MM-DD HH:MM:SS"; every other column its driver text and, as its number, that text read as a
//   number (0 when it is none).
//
// Threading: the source and the row sources of Query() are used by the thread that owns the source. Row
// sources of QueryOnOwnConnection() open a connection of their own (the connects are serialised, the
// driver manager's environment is shared) and may each be used by another thread.
#pragma once

#include <memory>

#include "database/oledb/oledb_database.h"

// The provider type number (as QrOleDbColumnCategory reads it) of an ODBC SQL type.
int QrOdbcProviderType(int sqlType);

// Opens the ODBC source that a provider string names; throws COleDbException with the driver's message
// when it cannot be opened. Its connections are given `services` (not owned; null: none).
std::unique_ptr<QrOleDbBackendSource> QrOpenOdbcSource(const COleDbInitString& init,
                                                       const QrServices* services = nullptr);
