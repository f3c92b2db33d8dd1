// The ODBC test configuration and PostgreSQL server of the database tests, built into the document tests.
#include "tests/database/odbc_fixture.cpp"  // NOLINT(bugprone-suspicious-include)
