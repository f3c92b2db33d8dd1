// Reading a database table through the ODBC reader, against the bare driver and the database's own client.
// Makes a table of 1,000,000 rows (QR_BENCH_RECORDS) with ten columns of mixed kinds in a SQLite file in
// $TMPDIR and, when the PostgreSQL server programs are installed, in a throw-away server
// (scripts/pg-test-server.sh); then, per database:
//   Reader     the analysis context opens the table through the ODBC reader and runs both reading passes
//              (every value of every column fetched twice, the fields and the three stores filled);
//   BareFetch  one SQLExecDirect + SQLFetch + SQLGetData (as text) loop over the same SELECT and driver;
//   Client     the database's own client (sqlite3 / psql) writing the whole table to /dev/null.
// Reports records/s (for the reader: records read per pass, two passes) and the process's peak resident
// memory. PostgreSQL runs with UseDeclareFetch=1 (psqlODBC otherwise loads each whole result into memory).
#include "database/odbc/odbc_reader.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/message_sink.h"
#include "common/progress.h"
#include "common/services.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/related_tables_odbc.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "tests/support/shared_services.h"

namespace {

// Reads the environment anew on each call, so the value must not change during the process: the
// tables are filled by one call and the rates computed by later ones. Unset gives 1,000,000; text
// that is no number parses as 0 and is raised to 3.
uint64_t RecordCount() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    const uint64_t count = n ? std::strtoull(n, nullptr, 10) : 1000000;
    return count < 3 ? 3 : count;
}

// Ten columns: region (8 values), customer (~50,000), quantity, price, ordered (date), status (30, 10 %
// empty), discount (20 % empty), age, note (text), product (~1,000).
const char* kCreate =
    "CREATE TABLE t(region varchar(10), customer varchar(20), quantity integer, price double precision, "
    "ordered date, status varchar(10), discount double precision, age integer, note text, product "
    "varchar(10))";
// BareFetch relies on there being ten columns here, and the client benchmarks put this text inside
// single quotes on a shell command line, so it must contain no single quote itself.
const char* kSelect = "SELECT region,customer,quantity,price,ordered,status,discount,age,note,product FROM t";

// The recursive part counts i from 1 and stops once i reaches n, so n = 3 gives the rows 1, 2 and
// 3. Row 10, for example, becomes R2, C29190, 10, 2.5, 2020-01-11, NULL, NULL, 28, 'note 10', P10.
std::string SqliteRows(uint64_t n) {
    return "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + std::to_string(n) +
           ") INSERT INTO t SELECT 'R' || (i % 8), 'C' || ((i * 7919) % 50000), i % 100, (i % 1000) / 4.0, "
           "date('2020-01-01', '+' || (i % 1500) || ' days'), CASE WHEN i % 10 = 0 THEN NULL ELSE 'S' || (i "
           "% "
           "30) END, CASE WHEN i % 5 = 0 THEN NULL ELSE (i % 20) / 100.0 END, 18 + i % 60, 'note ' || (i % "
           "300), "
           "'P' || (i % 1000) FROM s";
}

// Has to give the same values as SqliteRows so that the two databases can be compared. The cast to
// bigint is needed because i * 7919 leaves the 32-bit integer range from i = 271,182 on, which
// would make the whole INSERT fail.
std::string PgRows(uint64_t n) {
    return "INSERT INTO t SELECT 'R' || (i % 8), 'C' || ((i::bigint * 7919) % 50000), i % 100, (i % 1000) / 4.0, "
           "date '2020-01-01' + (i % 1500), CASE WHEN i % 10 = 0 THEN NULL ELSE 'S' || (i % 30) END, CASE "
           "WHEN i "
           "% 5 = 0 THEN NULL ELSE (i % 20) / 100.0 END, 18 + i % 60, 'note ' || (i % 300), 'P' || (i % "
           "1000) "
           "FROM generate_series(1, " +
           std::to_string(n) + ") AS i";
}

// Gives back what the command wrote to standard output, without trailing newlines. The exit status
// is dropped, so an empty result is the only sign of failure a caller gets.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    // An output line longer than 511 characters arrives in several pieces, which the appending
    // joins again.
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    // Waits for the command to end, so a "stop" has finished by the time Run returns.
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Goes two levels up from this source file's path as the compiler was given it; a relative path
// therefore depends on the working directory. Must stay above Init, whose initialization already
// uses it.
const std::filesystem::path kScript =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" / "pg-test-server.sh";

struct Databases {
    Databases() {
        dir = std::filesystem::temp_directory_path() / ("qr_bench_odbc_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Both ini files are written through temporaries, which close at the end of their
        // statement, so the contents are on disk before a connection is opened.
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n\n"
                                               "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n";
        std::ofstream(dir / "odbc.ini")
            << "[lite]\nDriver=SQLite3\nDatabase=" << (dir / "t.db").string() << "\n";
        // unixODBC looks for odbcinst.ini in the ODBCSYSINI folder and for the data sources in the
        // ODBCINI file, so both must be set before the first connection of the process.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        sqlite3* db = nullptr;
        sqlite3_open((dir / "t.db").c_str(), &db);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        // One INSERT is one implicit transaction, so the rows are committed once and not one by
        // one.
        sqlite3_exec(db, SqliteRows(RecordCount()).c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);

        // The text printed by the script is kept as the server's address and is also the argument
        // that stops it again.
        pgDir = Run("bash '" + kScript.string() + "' start 2>/dev/null");
        if (pgDir.empty()) std::fprintf(stderr, "PostgreSQL server not started (%s)\n", kScript.c_str());
        if (!pgDir.empty()) {
            try {
                COrvOdbcDatabase admin;
                // The database q does not exist yet, so the first connection goes to "postgres" to
                // create it; only then can the second one open q and fill the table.
                admin.OpenOrThrow("", PgConnect("postgres"), false, false);
                admin.ExecuteSQL("CREATE DATABASE q");
                admin.Close();
                COrvOdbcDatabase q;
                q.OpenOrThrow("", PgConnect("q"), false, false);
                q.ExecuteSQL(kCreate);
                q.ExecuteSQL(PgRows(RecordCount()));
            } catch (const CException& e) {
                std::fprintf(stderr, "PostgreSQL table not made: %s\n", e.what());
                Run("bash '" + kScript.string() + "' stop '" + pgDir + "'");
                // Clearing the name makes the PostgreSQL benchmarks skip themselves and keeps the
                // destructor from stopping the server a second time.
                pgDir.clear();
            }
        }
    }
    // Runs at normal process exit, since the object is a function-local static. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    ~Databases() {
        if (!pgDir.empty()) Run("bash '" + kScript.string() + "' stop '" + pgDir + "'");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string PgConnect(const std::string& database) const {
        // With Fetch=10000 the driver's cursor takes 10,000 rows at a time, so a pass over
        // 1,000,000 rows needs about 100 blocks.
        return "DRIVER={PostgreSQL Unicode};Servername=" + pgDir + ";Port=5432;Database=" + database +
               ";Username=postgres;UseDeclareFetch=1;Fetch=10000;";
    }
    std::filesystem::path dir;
    // Empty means that there is no PostgreSQL table to read; each PostgreSQL benchmark checks this
    // first.
    std::string pgDir;
};

Databases& Db() {
    static Databases databases;
    return databases;
}

// Linux gives ru_maxrss in kilobytes, so 204,800 is reported as 200 MB. It is a high-water mark of
// the whole process that never falls: a benchmark also shows the peak of those run before it and
// of making the tables. Child processes are not included, so the client benchmarks do not report
// it.
void ReportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReadThroughReader(benchmark::State& state, const std::string& dsn, const std::string& connect,
                       const std::string& table) {
    // Declared before the scoped object that refers to it, so that it is destroyed after it.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    for (auto _ : state) {
        auto tables = std::make_unique<COdbcRelatedTableList>();
        tables->Open(dsn, {table}, connect);
        CQr2InputResult context(qrtest::Services());
        // The context takes ownership here; the local pointer is null afterwards.
        context.SetRelatedTables(std::move(tables));
        if (!context.OpenDataSource(dsn, QrSourceOdbc) || !context.ReadSourceWithProgress()) {
            state.SkipWithError("the reading failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RecordCount()));
    ReportPeak(state);
}

void BareFetch(benchmark::State& state, const std::string& dsn, const std::string& connect) {
    for (auto _ : state) {
        COrvOdbcDatabase db;
        if (!db.OpenEx(dsn, connect, true, false)) {
            state.SkipWithError(db.GetLastError().c_str());
            return;
        }
        SQLHSTMT h = nullptr;
        // The statement is allocated on the connection that the database object opened, so it has
        // to be freed before db goes out of scope at the end of the iteration.
        SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(db.GetHandle()), &h);
        std::string sql = kSelect;
        SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        // Ample for the generated values: the longest note, 'note 299', has 8 characters. The
        // indicator is required because status and discount contain NULLs, which SQLGetData can
        // report only through it.
        char buffer[256];
        SQLLEN indicator = 0;
        int64_t rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            // ODBC numbers columns from 1, and reading them in ascending order is what every
            // driver supports. The bound must follow the column count of kSelect.
            for (SQLUSMALLINT c = 1; c <= 10; ++c)
                SQLGetData(h, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RecordCount()));
    ReportPeak(state);
}

void BM_SqliteReader(benchmark::State& state) {
    ReadThroughReader(state, "lite", "ODBC;", "t");
}
void BM_SqliteBareFetch(benchmark::State& state) {
    BareFetch(state, "lite", "ODBC;");
}
void BM_SqliteClient(benchmark::State& state) {
    // The command is put together outside the loop, so the time covers the shell, the client's
    // start and the query.
    const std::string command =
        "sqlite3 '" + (Db().dir / "t.db").string() + "' '" + kSelect + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RecordCount()));
}
void BM_PostgresReader(benchmark::State& state) {
    if (Db().pgDir.empty()) return state.SkipWithError("no PostgreSQL server");
    ReadThroughReader(state, "", Db().PgConnect("q"), "t :: [public]");
}
void BM_PostgresBareFetch(benchmark::State& state) {
    if (Db().pgDir.empty()) return state.SkipWithError("no PostgreSQL server");
    BareFetch(state, "", Db().PgConnect("q"));
}
void BM_PostgresClient(benchmark::State& state) {
    if (Db().pgDir.empty()) return state.SkipWithError("no PostgreSQL server");
    // As root, psql is run under the postgres account through runuser; any other user runs it
    // directly.
    const std::string runAs = getuid() == 0 ? "runuser -u postgres -- " : "";
    const std::string command =
        runAs + "psql -h '" + Db().pgDir + "' -U postgres -d q -c '" + kSelect + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("psql failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RecordCount()));
}

// Makes the databases during static initialization, before main, so their creation is in no
// measured time. The SQLite reader and bare fetch depend on it: they never call Db() themselves,
// yet need the ini files and the table.
int Init = (Db(), 0);

}  // namespace

// Benchmarks run in the order of registration, which matters for the peak memory: the bare fetch
// comes before the reader. Real time is used because the server and the clients work in other
// processes, whose CPU time is not counted here.
BENCHMARK(BM_SqliteBareFetch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SqliteReader)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SqliteClient)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PostgresBareFetch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PostgresReader)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PostgresClient)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
