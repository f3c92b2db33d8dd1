// The driver manager's lists walked in one place: SQLDrivers (driver names and their attributes) and
// SQLDataSources (data source names and their drivers).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "database/odbc/odbc_database.h"

// Walks `list` from `first` (SQL_FETCH_FIRST, or SQL_FETCH_FIRST_USER / SQL_FETCH_FIRST_SYSTEM for data
// sources), calling f with the two texts of each entry; true when the walk reached the end.
template <class List, class F>
bool QrWalkOdbcList(List list, F&& f, SQLUSMALLINT first = SQL_FETCH_FIRST) {
    auto env = static_cast<SQLHENV>(COrvOdbcDatabase::GetEnvironment());
    if (!env) return false;
    SQLCHAR text[256], second[256];
    SQLSMALLINT tl = 0, sl = 0;
    SQLUSMALLINT direction = first;
    SQLRETURN rc;
    while ((rc = list(env, direction, text, sizeof text, &tl, second, sizeof second, &sl)) == SQL_SUCCESS ||
           rc == SQL_SUCCESS_WITH_INFO) {
        f(std::string(reinterpret_cast<const char*>(text)), std::string(reinterpret_cast<const char*>(second)));
        direction = SQL_FETCH_NEXT;
    }
    return rc == SQL_NO_DATA;
}
