// The Access backend of the provider layer: a provider string naming a Jet or ACE provider is served by the
// Jet library over the file its "Data Source" names, read-only.
//
// - Names: DBMS "MS JET" (it gives no quote literal, so the grave accent quotes), server "", data source
//   the file's path.
// - Catalog: user tables as "TABLE", tables linked from elsewhere as "LINK" (the library does not follow
//   the link, so the "TABLE" listing leaves them out), system tables as "SYSTEM TABLE", saved select
//   queries as "VIEW". Columns carry the provider type number of their Access type (QrJetProviderType); a
//   saved query's columns cannot be known (none).
// - A protected file opens with its password ("Jet OLEDB:Database Password", else "Password": the library
//   has no user accounts) as the Access source's password check accepts it; a file without a password
//   opens whatever password is given.
// - Statements: SELECTs run through the library's SQLite bridge; the file cannot be written, so any other
//   statement fails, a DROP of a table that does not exist with the code 0x80040E37.
// - Rows: read by position from the bridge's result. A yes/no value is -1 or 0, money its amount, a date
//   its day number since 30 December 1899 (text "YYYY-MM-DD", with " HH:MM:SS" when it has a time).
//
// Threading: the library is not thread-safe, so every use of the database (catalog, columns and the
// building of a statement's result) is serialised by the source. A row source then reads its own result
// (a SQLite database of its own) and may be used by any one thread; Query() and QueryOnOwnConnection()
// make the same kind of row source.
#pragma once

#include <memory>

#include "database/oledb/oledb_database.h"

// The provider type number (as QrOleDbColumnCategory reads it) of an Access field type (jet::DaoType).
int QrJetProviderType(int daoType);

// Opens the Access file that a provider string names; throws COleDbException with the reason when it
// cannot be opened or the password is refused.
std::unique_ptr<QrOleDbBackendSource> QrOpenJetSource(const COleDbInitString& init,
                                                      const QrServices* services);
