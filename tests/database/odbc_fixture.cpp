/*
 * Gives the ODBC tests their surroundings: a scratch folder with its own driver and source lists,
 * SQLite files built from SQL, and a PostgreSQL server run by a shell script. Folder and server
 * are set up on first use and kept until the process ends; the folder comes first, because the
 * driver manager finds its drivers through it. ReadAll turns an input that has been read into
 * plain texts that tests can compare. The SQL builders make tables whose contents follow from the
 * row number or are listed beside them, so expected values can be worked out without the database.
 */
#include "tests/database/odbc_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/services.h"
#include "database/emptied_values.h"
#include "database/odbc/odbc_database.h"
#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace qrodbc {

namespace {

// Owns the scratch folder from construction to process end. It does not create lite.db: a test
// that reads the "lite" source first fills LiteFile through MakeSqlite.
struct Config {
    Config() {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/qr-odbc.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("no scratch folder");
        dir = made;
        // Drivers in this order; only "SQLite3" and "PostgreSQL Unicode" are loaded by the tests (listing
        // loads no driver, so the others need not be installed).
        std::ofstream(dir / "odbcinst.ini")
            << "[PostgreSQL ANSI]\nDriver=psqlodbca.so\n\n"
               "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n\n"
               "[SQLite]\nDriver=libsqliteodbc.so\n\n"
               "[SQLite3]\nDriver=libsqlite3odbc.so\n\n"
               "[MDBTools]\nDriver=libmdbodbc.so\n\n"
               "[FreeTDS]\nDriver="
            << (FreeTdsLibrary().empty() ? "libtdsodbc.so" : FreeTdsLibrary()) << "\n";
        // The entry is appended only when the library is there, so the driver list differs between
        // machines. The first stream was a temporary and is closed by now, so its text comes
        // before this one.
        if (!MariaDbLibrary().empty())
            std::ofstream(dir / "odbcinst.ini", std::ios::app)
                << "\n[MariaDB Unicode]\nDriver=" << MariaDbLibrary() << "\n";
        std::ofstream(dir / "odbc.ini")
            << "[people]\nDriver=PostgreSQL Unicode\nServername=" << dir.string()
            << "\nDatabase=q\n\n[lite]\nDriver=SQLite3\nDatabase=" << (dir / "lite.db").string() << "\n";
        // unixODBC looks for odbcinst.ini in ODBCSYSINI and for the user's sources in ODBCINI. The
        // 1 overwrites values already set, which keeps the tests off the sources of whoever runs
        // them.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    }
    ~Config() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

Config& TheConfig() {
    static Config config;
    return config;
}

// Holds a running server or the reason why there is none. A filled socket means that the server
// runs and database q was made; after a failure socket is empty and why has the text. The
// constructor reports script and database errors this way and does not throw for them.
struct PgServer {
    PgServer() {
        const auto script = qrtest::TestsDir().parent_path() / "scripts" / "pg-test-server.sh";
        // Error output is merged into the pipe, so the script's own message can become the reason.
        const std::string command = "bash '" + script.string() + "' start 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            why = "the start script could not run";
            return;
        }
        std::string out;
        std::array<char, 512> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        const int rc = pclose(pipe);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // Success is exit code 0 and exactly one line, the socket folder. "/tmp/s" with its line
        // end stripped passes; a warning line followed by "/tmp/s" still contains a line break and
        // becomes the reason instead.
        if (rc != 0 || out.empty() || out.find('\n') != std::string::npos) {
            why = out.empty() ? "the start script failed" : out;
            return;
        }
        // Must be set before the connect below, because Connect and Stop both read it.
        socket = out;
        try {
            COrvOdbcDatabase db;
            // Database q does not exist yet, so the first connection goes to the server's own
            // database "postgres".
            db.OpenOrThrow("", Connect("postgres", "postgres", {}), false, false);
            db.ExecuteSQL("CREATE DATABASE q");
        } catch (const CException& e) {
            why = std::string("database q could not be made: ") + e.what();
            // The connection was closed when the try block was left, so the server is stopped
            // without it. Stop also empties socket, which marks the failure for callers.
            Stop();
        }
    }
    ~PgServer() { Stop(); }
    // Clearing socket makes a second call do nothing, so the destructor can follow a Stop from the
    // constructor.
    void Stop() {
        if (socket.empty()) return;
        const auto script = qrtest::TestsDir().parent_path() / "scripts" / "pg-test-server.sh";
        const std::string command = "bash '" + script.string() + "' stop '" + socket + "' >/dev/null 2>&1";
        [[maybe_unused]] const int rc = std::system(command.c_str());
        socket.clear();
    }
    // The last argument is a whole attribute with its keyword, not a bare password, and is
    // appended as given; empty adds none. A folder as Servername means a Unix socket, and the port
    // is then part of the socket's file name.
    std::string Connect(const std::string& database, const std::string& user,
                        const std::string& password) const {
        return "DRIVER={PostgreSQL Unicode};Servername=" + socket + ";Port=5432;Database=" + database +
               ";Username=" + user + ";" + password;
    }
    std::string socket;
    std::string why;
};

PgServer& ThePg() {
    // Comes before the static server for two reasons: the server's first connect needs the ini
    // files, and statics are destroyed in reverse order, so the server stops before the folder is
    // deleted. A failed start is not tried again, since the object exists either way.
    TheConfig();
    static PgServer server;
    return server;
}

}  // namespace

namespace {
// The driver library the environment variable names, else Debian's; empty when the file is not there.
std::string InstalledDriverLibrary(const char* variable, const char* debians) {
    // An unset and an empty variable both fall back to the default path. A variable that names a
    // missing file does not fall back: the result is then empty.
    const char* given = std::getenv(variable);
    const std::filesystem::path library = given && *given ? given : debians;
    std::error_code ec;
    return std::filesystem::is_regular_file(library, ec) ? library.string() : std::string();
}
}  // namespace

// Called while TheConfig is still being constructed, so neither this nor MariaDbLibrary may use
// ConfigDir: entering the same static again is undefined.
std::string FreeTdsLibrary() {
    return InstalledDriverLibrary("QR_TDSODBC_LIBRARY", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
}

std::string MariaDbLibrary() {
    return InstalledDriverLibrary("QR_MARIADB_ODBC_LIBRARY", "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");
}

// Fields come out as "name:kind" and records as one text per field, in field order. The input must
// have been read before.
Reading ReadAll(CQr2InputResult& context) {
    Reading out;
    CQrReadingTarget& target = context.GetReadingTarget();
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* f = context.GetFieldAt(i);
        out.fields.push_back(f->GetName() + ":" + std::to_string(f->GetKind()));
    }
    for (uint32_t r = 0; r < context.GetRecordCount(); ++r) {
        CQrRecordCells& row = target.MoveToRecord(r);
        std::vector<std::string> values;
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            CQrField* f = context.GetFieldAt(i);
            const auto at = static_cast<uint16_t>(f->GetStorePosition());
            // The lowest bit of the kind tells the stores apart: set means a code that stands for
            // a value text, clear means a number.
            if (f->GetKind() & 1) {
                const uint16_t code = row.ReadCode(CQrRecordCells::CodesStore, at);
                // Code 0xFFFF marks a cell without a value and must not be looked up as a text.
                values.push_back(code == 0xFFFF ? "<none>"
                                                : dynamic_cast<CQrQualityField*>(f)->GetValueText(code));
            } else {
                // std::to_string writes a floating value with six decimals, so 2.5 becomes
                // "2.500000" and finer differences are lost here.
                values.push_back(std::to_string(row.ReadNumber(at)));
            }
        }
        out.rows.push_back(values);
    }
    return out;
}

Reading ReadSemicolonText(const std::filesystem::path& file,
                          const std::vector<std::pair<uint8_t, std::string>>& columns) {
    QrRegisterFileReaders(qrtest::Services());
    auto def = std::make_unique<C_ASCII_File_Settings>();
    def->SetDelimited(true);
    def->m_bCompleteParse = 0;
    def->m_strDelimiters[1] = U';';
    def->m_strDelimiters[2] = qrtext::kDelimiterOff;
    // Columns are laid out ten positions wide, 0 to 9, 10 to 19 and so on, though the text is
    // split at semicolons.
    uint32_t start = 0;
    for (const auto& [kind, name] : columns) {
        def->AddField(start, start + 9, kind, name);
        start += 10;
    }
    // There is one width fewer than there are columns. The test for empty is needed because size()
    // - 1 is unsigned and would wrap to a huge count.
    def->m_widths.assign(columns.empty() ? 0 : columns.size() - 1, 10);
    CQr2InputResult text(qrtest::Services());
    text.SetTextSettings(std::move(def));
    CHeadlessTextReaderUi ui;
    // The services are shared and ui is a local, so the pointer is taken out again straight after
    // opening, before the throw below can leave the function.
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(&ui);
    text.Thresholds().minCases = 1;
    const bool opened = text.OpenDataSource(file.string(), QrSourceText);
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(nullptr);
    if (!opened || !text.ReadSourceWithProgress()) throw std::runtime_error("cannot read " + file.string());
    return ReadAll(text);
}

const std::filesystem::path& ConfigDir() {
    return TheConfig().dir;
}

std::filesystem::path LiteFile() {
    return ConfigDir() / "lite.db";
}

// Starts from an empty file, so CREATE TABLE cannot meet a table of an earlier test; a file that
// is not there is no error. Statements run in order and the first failure throws, with the SQL in
// front of SQLite's message.
void MakeSqlite(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot make " + file.string());
    for (const auto& s : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied before it is freed.
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error(s + ": " + text);
        }
    }
    sqlite3_close(db);
}

// Rows here and in SqliteNumberCaseTexts belong together by position, so change them in step.
// SQLite keeps 'NA' and '3 kg' as text even in a real column, and 9e999 is too large for a double
// and becomes infinity.
std::vector<std::string> SqliteNumberCases() {
    return {"CREATE TABLE r(x real, n numeric, w text)",
            "INSERT INTO r VALUES(0.30000000000000004, 7, '0.30000000000000004')",
            "INSERT INTO r VALUES(123456789.12345679, 0.1, 'b')",
            "INSERT INTO r VALUES(9007199254740992.0, 9007199254740993, 'c')",
            "INSERT INTO r VALUES('NA', NULL, 'NA')",
            "INSERT INTO r VALUES(NULL, 2.5, NULL)",
            "INSERT INTO r VALUES('3 kg', 1, 'e')",
            "INSERT INTO r VALUES(9e999, -9e999, 'f')"};
}

// In the number columns a text, a NULL or an infinity is expected as empty, while the text column
// keeps its 'NA'. 9007199254740993 is 2^53 + 1, which no double can hold, so 9007199254740992 is
// expected.
std::vector<std::vector<std::string>> SqliteNumberCaseTexts() {
    return {{"0.30000000000000004", "7", "0.30000000000000004"},
            {"123456789.12345679", "0.1", "b"},
            {"9007199254740992", "9007199254740992", "c"},
            {"", "", "NA"},
            {"", "2.5", ""},
            {"", "1", "e"},
            {"", "", "f"}};
}

// Joined on id, the tables give two rows; id 1 pairs 0.30000000000000004 and 2.5 with
// 9007199254740992. One column name contains a single quote, which a query built from the names
// has to carry through.
std::vector<std::string> SqliteJoinedNumberTables() {
    return {"CREATE TABLE r(id integer, x real, \"x'y\" real)",
            "CREATE TABLE s(id integer, v double)",
            "INSERT INTO r VALUES(1, 0.30000000000000004, 2.5)",
            "INSERT INTO r VALUES(2, 123456789.12345679, 7.25)",
            "INSERT INTO s VALUES(1, 9007199254740992.0)",
            "INSERT INTO s VALUES(2, 0.1)"};
}

// The first hash is at most 2^32 - 6, so times 2^31 plus the second it stays below 2^63 and
// SQLite's integers do not overflow. Divided by 2^62 the fraction lies from 0 to just under 2.
std::vector<std::string> SqliteRealsStatements(int rows) {
    // Row i: a fraction of 62 bits spread by two hashes of i, times 10^e with e spread over -308..308, every
    // third one negative.
    const std::string fraction =
        "(((i * 2654435761 + 12345) % 4294967291) * 2147483648 + (i * 40503 + 7) % 2147483647) / "
        "4611686018427387904.0";
    // For i = 1, 7919 % 617 is 515, which gives 1e207. 617 is prime and does not divide 7919, so
    // any 617 rows in a row go through every exponent once.
    const std::string power = "CAST('1e' || ((i * 7919) % 617 - 308) AS REAL)";
    // The seven rows with i = 0 add the edges: the largest double, the smallest normal one
    // negated, 2^53 + 1, which has to round, and the smallest subnormal. The recursion starts with
    // row 1 before it tests the limit, so rows below 1 still give one row.
    return {"CREATE TABLE d(i integer, x real)",
            "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                std::to_string(rows) + ") INSERT INTO d SELECT i, " + fraction + " * " + power +
                " * (1 - 2 * (i % 3 = 0)) FROM s",
            "INSERT INTO d VALUES(0, 1.7976931348623157e308), (0, -2.2250738585072014e-308), "
            "(0, 9007199254740993.0), (0, 18014398509481988.0), (0, 0.30000000000000004), (0, 1e23), "
            "(0, 5e-324)"};
}

// Reads the first column through SQLite itself, past ODBC, to give values to compare with. A NULL
// comes back as 0, and a select that does not compile gives an empty list, not an exception.
std::vector<double> SqliteDoubles(const std::filesystem::path& file, const std::string& select) {
    sqlite3* db = nullptr;
    std::vector<double> values;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it has to be closed here
        // too.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW) values.push_back(sqlite3_column_double(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// The first call starts the server. An empty result means there is none, and why then receives the
// reason; with a running server why is set to empty.
std::string PgSocketDir(std::string* why) {
    PgServer& pg = ThePg();
    if (why) *why = pg.why;
    return pg.socket;
}

std::string PgConnect(const std::string& user, const std::string& passwordAttribute) {
    return ThePg().Connect("q", user, passwordAttribute);
}

// Makes two tables that differ only in rows 5 and 9, where dinf has infinities and dnull has NULL.
// It takes at least 9 rows for both to exist. Row 5 would otherwise hold 2020-01-06.
std::vector<std::string> PgInfiniteDates(int rows) {
    std::vector<std::string> statements = {"DROP TABLE IF EXISTS dinf, dnull"};
    for (const char* table : {"dinf", "dnull"})
        statements.push_back(std::string("CREATE TABLE ") + table +
                             " AS SELECT i AS id, date '2020-01-01' + i AS d,"
                             " timestamp '2020-01-01 10:30' + i * interval '1 day' AS t"
                             " FROM generate_series(1, " +
                             std::to_string(rows) + ") i");
    statements.push_back("UPDATE dinf SET d = 'infinity', t = '-infinity' WHERE id = 5");
    // The signs are swapped against row 5, so both columns meet both infinities.
    statements.push_back("UPDATE dinf SET d = '-infinity', t = 'infinity' WHERE id = 9");
    statements.push_back("UPDATE dnull SET d = NULL, t = NULL WHERE id IN (5, 9)");
    return statements;
}

// Values follow from the id alone: id 1 has g "k19", as 7919 % 100 is 19, and a = 5.5. Every 50th
// id has a stray value in a instead. An empty stray uses PostgreSQL's NaN cast; a text goes with
// SQLite, since PostgreSQL refuses a CASE that mixes text and numbers.
std::vector<std::string> ShuffledTable(int rows, const std::string& stray,
                                       const std::vector<std::string>& indexes, bool postgres) {
    // Ids are (7 * i) % n + 1, so n = 10 starts 1, 8, 5. Each id from 1 to n comes once only if n
    // is no multiple of 7; otherwise ids repeat and others are missing.
    const std::string n = std::to_string(rows);
    const std::string a = stray.empty()
                              ? "CASE WHEN id % 50 = 0 THEN 'NaN'::float8 ELSE 2 * id + 3.5 END"
                              : "CASE WHEN id % 50 = 0 THEN '" + stray + "' || id ELSE 2 * id + 3.5 END";
    const std::string ids =
        postgres ? "SELECT (7 * i) % " + n + " + 1 AS id FROM generate_series(0, " +
                       std::to_string(rows - 1) + ") i"
                 : "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                       std::to_string(rows - 1) + ") SELECT (7 * i) % " + n + " + 1 AS id FROM s";
    std::vector<std::string> statements = {
        postgres ? "CREATE TABLE t(id integer, g text, a double precision)"
                 : "CREATE TABLE t(id integer, g text, a real)",
        "INSERT INTO t SELECT id, 'k' || ((7919 * id) % 100), " + a + " FROM (" + ids + ") o"};
    statements.insert(statements.end(), indexes.begin(), indexes.end());
    return statements;
}

// Each inner list is one setup to pass to ShuffledTable. An index may lead the database to return
// rows in another order than the table's. The unique index on a holds with a stray text because
// the id is appended to it.
const std::vector<std::vector<std::string>>& ShuffledTableIndexes() {
    static const std::vector<std::vector<std::string>> indexes = {
        {"CREATE INDEX ia ON t(a)"},
        {"CREATE UNIQUE INDEX ua ON t(a)"},
        {"CREATE INDEX ig ON t(g)"},
        {"CREATE INDEX ia ON t(a)", "CREATE INDEX ig ON t(g, a)"}};
    return indexes;
}

// Checks that three views of ShuffledTable's rows agree record by record: the cells read, the
// texts shown, whose first column is the id, and the list of emptied values. Everything expected
// is worked out from the id in the row, so the order of the rows does not matter.
void ExpectRecordsInStep(const Reading& reading, const std::vector<std::vector<std::string>>& texts,
                         const QrEmptiedValues& emptied, const std::string& stray) {
    ASSERT_EQ(reading.fields.size(), 3u);
    ASSERT_EQ(texts.size(), reading.rows.size());
    std::vector<std::string> named;
    size_t wrong = 0;
    std::string first;
    for (size_t r = 0; r < reading.rows.size(); ++r) {
        const std::vector<std::string>& row = reading.rows[r];
        // The id cell is a number written as text, such as "50.000000", and is rounded back to 50.
        const long id = std::lround(std::stod(row[0]));
        const bool emptiedHere = id % 50 == 0;
        const bool ok = row[1] == "k" + std::to_string((7919 * id) % 100) &&
                        (emptiedHere || std::stod(row[2]) == 2.0 * static_cast<double>(id) + 3.5) &&
                        !texts[r].empty() && texts[r][0] == std::to_string(id);
        // Counts all wrong records but describes only the first, which keeps a failure readable.
        if (!ok && wrong++ == 0)
            first = "record " + std::to_string(r + 1) + ": " + row[0] + " " + row[1] + " " + row[2] +
                    ", shown " + (texts[r].empty() ? std::string() : texts[r][0]);
        if (emptiedHere) {
            // Records are counted from 1. With stray "x" and id 50 in the eighth record, the
            // expected entry is "8 a x50".
            named.push_back(std::to_string(r + 1) + " a " +
                            (stray.empty() ? "NaN" : stray + std::to_string(id)));
        }
    }
    EXPECT_EQ(wrong, 0u) << first;
    // The first entry where the list and the expected entries part (a long list is not printed whole).
    std::vector<std::string> listed;
    for (const QrEmptiedValue e : emptied)
        listed.push_back(std::to_string(e.record) + " " + std::string(e.field) + " " + std::string(e.value));
    // The form with both ends also stops at the end of the shorter list, so lists of different
    // length can be compared.
    const auto parted = std::mismatch(listed.begin(), listed.end(), named.begin(), named.end());
    EXPECT_TRUE(listed == named) << listed.size() << " listed, " << named.size() << " expected; listed \""
                                 << (parted.first == listed.end() ? std::string() : *parted.first)
                                 << "\" where \""
                                 << (parted.second == named.end() ? std::string() : *parted.second)
                                 << "\" was expected";
    // Without a single id divisible by 50 two empty lists would agree and prove nothing.
    EXPECT_FALSE(named.empty());
}

// Opens a connection of its own for each call. An exception from a statement ends the run, and the
// statements after it are not executed.
void PgExecute(const std::vector<std::string>& statements) {
    COrvOdbcDatabase db;
    db.OpenOrThrow("", PgConnect(), false, false);
    for (const auto& s : statements) db.ExecuteSQL(s);
}

}  // namespace qrodbc
