// The ODBC test configuration and PostgreSQL server of the database tests, built into the application window tests.
#include "tests/database/odbc_fixture.cpp"  // NOLINT(bugprone-suspicious-include)
