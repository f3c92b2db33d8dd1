// Test support of the ODBC tests: a driver configuration of the test process (odbcinst.ini naming the
// installed SQLite3 and PostgreSQL drivers, odbc.ini with the data sources the tests name) found through
// ODBCSYSINI / ODBCINI, SQLite files made with the SQLite library, and a throw-away PostgreSQL server
// (scripts/pg-test-server.sh) started on first use and stopped when the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class CQr2InputResult;
class QrEmptiedValues;

namespace qrodbc {

// What a reading left in an analysis context: per field its name and kind, per record the value text of
// each categorical field's code and each numeric field's number.
struct Reading {
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
};
Reading ReadAll(CQr2InputResult& context);

// Reads a text file of lines with `;` between the values through the text reader: one field per entry of
// `columns` (its text-field kind, e.g. kAsciiCategorical, and name), minimum number of cases 1.
Reading ReadSemicolonText(const std::filesystem::path& file,
                          const std::vector<std::pair<uint8_t, std::string>>& columns);

// The folder of the process's configuration; its files are written once, on first use. The data source
// "lite" is the SQLite3 file LiteFile(); "pg" is the database "q" of the test server as "postgres".
const std::filesystem::path& ConfigDir();
std::filesystem::path LiteFile();

// The FreeTDS driver's library (Debian's tdsodbc, or the file QR_TDSODBC_LIBRARY names), or empty when it is
// not there; the configuration's "FreeTDS" entry names it.
std::string FreeTdsLibrary();
// Debian's MariaDB driver (odbc-mariadb, or the file QR_MARIADB_ODBC_LIBRARY names), or empty when it is not
// there; the configuration then has a "MariaDB Unicode" entry naming it.
std::string MariaDbLibrary();

// Makes (or replaces) a SQLite file holding the results of the statements.
void MakeSqlite(const std::filesystem::path& file, const std::vector<std::string>& statements);

// Statements that make table "r" of the number cases both readers read alike: in a REAL column x and a
// NUMERIC column n, values past 15 digits, whole numbers past 2^53, a text ("NA", "3 kg"), an infinity and
// NULL; in a text column w, the text of such a number. SqliteNumberCaseTexts: the texts of its records.
std::vector<std::string> SqliteNumberCases();
std::vector<std::vector<std::string>> SqliteNumberCaseTexts();

// Statements that make tables r(id, x REAL, "x'y" REAL) and s(id, v DOUBLE) of two records each, joined by
// id: r's x holds 0.30000000000000004 and 123456789.12345679, s's v 9007199254740992 and 0.1.
std::vector<std::string> SqliteJoinedNumberTables();

// Statements that make table "d" with a whole-number column "i" and a REAL column "x" of `rows` doubles of
// every size from 1e-308 to 1e308 and full 53-bit mantissas, then the largest double, a subnormal one and
// whole ones past 2^53.
std::vector<std::string> SqliteRealsStatements(int rows);
// The first column of each row of `select` as SQLite's own library reads it: a double.
std::vector<double> SqliteDoubles(const std::filesystem::path& file, const std::string& select);

// The socket folder of the test server, started on first use; empty (with the reason in `why`) when it
// could not start.
std::string PgSocketDir(std::string* why = nullptr);
// A connect string for the server's database "q" (made on first use) as `user`.
std::string PgConnect(const std::string& user = "postgres", const std::string& passwordAttribute = {});
// Runs statements on database "q" as the superuser (through ODBC, read and write).
void PgExecute(const std::vector<std::string>& statements);

// Statements that make tables "dinf" and "dnull" of `rows` records: id, a date d and a timestamp t, one day
// apart from 2020-01-02. In dinf record 5 holds d 'infinity' and t '-infinity', record 9 the other way
// round; in dnull both records hold NULL there.
std::vector<std::string> PgInfiniteDates(int rows);

// Table "t" of `rows` records stored in an order of their own (id = 7 i mod rows + 1): id, g = "k" and
// (7919 id) mod 100 (a text in yet another order) and a = 2 id + 3.5, except that in the records whose id
// is a multiple of 50 `a` holds `stray` and the id (SQLite keeps a text in a REAL column), or NaN when
// `stray` is empty (PostgreSQL). Then the `indexes` (statements).
std::vector<std::string> ShuffledTable(int rows, const std::string& stray,
                                       const std::vector<std::string>& indexes, bool postgres = false);
// The indexes over ShuffledTable's columns a reading must keep in step with: one per entry, each the
// statements that make it (an index on a, a unique one on a, one on g, one on a beside one on g and a).
const std::vector<std::vector<std::string>>& ShuffledTableIndexes();
// Checks a reading of ShuffledTable (fields id, g, a) and the reader's record texts (id first): every
// record's stored values and texts are those of one row, and `emptied` names the records whose id is a
// multiple of 50, each with its own value (`stray` and the id, or "NaN").
void ExpectRecordsInStep(const Reading& reading, const std::vector<std::vector<std::string>>& texts,
                         const QrEmptiedValues& emptied, const std::string& stray);

}  // namespace qrodbc

// Skips the calling test when the FreeTDS driver is not installed.
#define QR_FREETDS_OR_SKIP()                                                          \
    do {                                                                              \
        if (qrodbc::FreeTdsLibrary().empty())                                         \
            GTEST_SKIP() << "the FreeTDS driver (Debian's tdsodbc) is not installed"; \
    } while (0)

// Skips the calling test with the reason when the PostgreSQL server cannot start.
#define QR_PG_OR_SKIP()                                                              \
    do {                                                                             \
        std::string qr_pg_why;                                                       \
        if (qrodbc::PgSocketDir(&qr_pg_why).empty())                                 \
            GTEST_SKIP() << "PostgreSQL test server could not start: " << qr_pg_why; \
    } while (0)
