// Reading through the provider layer's ODBC and Access backends: writes in $TMPDIR a SQLite file of
// 100,000 records (QR_BENCH_RECORDS) with six columns (two texts, an integer, a real, a date and a bit) and
// measures one pass of its SELECT through a provider string over the SQLite3 ODBC driver (1) on the
// source's connection and (2) on 1, 2 and 4 reader threads side by side, each on a connection of its own
// (the records/s count every thread's rows). (3) The Access backend: the bridged SELECT of nwind.mdb's
// "Order Details" (2,155 records) on one connection (the table copied once, each iteration's statement
// materialised and read), and (4) a new connection per iteration read by 1, 2 and 4 threads at once (one
// copy, then a statement per thread). Both are skipped without the shared file.
//
// QR_BENCH_STEPAPI=1 adds "StepAPI=1" to the connect string (the SQLite3 driver then steps through the
// result instead of loading it whole first). SQLite's memory statistics are off in the program (they take
// one process-wide mutex on every allocation, which the reader threads would queue on).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "database/odbc/odbc_connect.h"
#include "database/oledb/oledb_database.h"

namespace {

int64_t RecordCount() {
    const char* env = std::getenv("QR_BENCH_RECORDS");
    return env != nullptr ? std::atoll(env) : 100000;
}

const std::string& SqliteFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/qr-bench-backends.db";
        std::filesystem::remove(p);
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        const std::string sql =
            "CREATE TABLE t(region text, customer text, quantity integer, price real, ordered date, paid "
            "bit);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
            std::to_string(RecordCount()) +
            ") INSERT INTO t SELECT 'R' || (i % 8), 'C' || (i * 7919 % 20000), i % 100, (i % 100000) / "
            "100.0, "
            "date('2010-01-01', '+' || (i % 3000) || ' days'), i % 2 FROM n;";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

std::string ProviderString() {
    COleDbInitString init;
    init.Set("Provider", "MSDASQL.1");
    const bool step = std::getenv("QR_BENCH_STEPAPI") != nullptr;
    init.Set("Extended Properties",
             QrSqliteFileConnect("SQLite3", SqliteFile()) + (step ? ";StepAPI=1" : ""));
    return init.GetText();
}

int64_t ReadAll(QrOleDbRowSource& rows) {
    int64_t n = 0;
    double sum = 0;
    for (rows.Restart(); rows.Fetch(); ++n)
        for (size_t c = 0; c < rows.GetColumnCount(); ++c) sum += rows.IsNull(c) ? 0 : rows.GetNumber(c);
    benchmark::DoNotOptimize(sum);
    return n;
}

constexpr const char* kSelect = "SELECT region, customer, quantity, price, ordered, paid FROM t";

void BM_OdbcBackendOnePass(benchmark::State& state) {
    COleDbDatabase db;
    db.Open(ProviderString(), 4);
    std::unique_ptr<QrOleDbRowSource> rows = db.Query(kSelect);
    int64_t records = 0;
    for (auto _ : state) records += ReadAll(*rows);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OdbcBackendOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OdbcBackendReaderThreads(benchmark::State& state) {
    COleDbDatabase db;
    db.Open(ProviderString(), 4);
    const auto threads = static_cast<size_t>(state.range(0));
    int64_t records = 0;
    for (auto _ : state) {
        std::vector<int64_t> counts(threads);
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] { counts[t] = ReadAll(*db.QueryOnOwnConnection(kSelect)); });
        for (std::thread& w : workers) w.join();
        for (int64_t c : counts) records += c;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OdbcBackendReaderThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The provider string of the shared sample database; empty when the shared material is absent.
std::string NwindString() {
    // The shared material lies beside the checkout (QR_SHARED_DIR names another place).
    const char* shared = std::getenv("QR_SHARED_DIR");
    const std::filesystem::path dir =
        shared ? std::filesystem::path(shared)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared";
    const std::filesystem::path nwind = dir / "fixtures" / "access" / "nwind.mdb";
    if (!std::filesystem::exists(nwind)) return {};
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + nwind.string() + "\"";
}

// Statements on one connection: the tables are copied on the first, later ones read the copies.
void BM_JetBackendBridgedSelect(benchmark::State& state) {
    const std::string init = NwindString();
    if (init.empty()) {
        state.SkipWithError("shared test material absent: fixtures/access/nwind.mdb");
        return;
    }
    COleDbDatabase db;
    db.Open(init, 4);
    int64_t records = 0;
    for (auto _ : state) records += ReadAll(*db.Query("SELECT * FROM `Order Details`"));
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JetBackendBridgedSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new connection per iteration, read by 1, 2 and 4 threads at once: one copy of the table, then every
// thread's statement on its own connection.
void BM_JetBackendReaderThreads(benchmark::State& state) {
    const std::string init = NwindString();
    if (init.empty()) {
        state.SkipWithError("shared test material absent: fixtures/access/nwind.mdb");
        return;
    }
    const auto threads = static_cast<size_t>(state.range(0));
    int64_t records = 0;
    for (auto _ : state) {
        COleDbDatabase db;
        db.Open(init, 4);
        std::vector<int64_t> counts(threads);
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(
                [&, t] { counts[t] = ReadAll(*db.QueryOnOwnConnection("SELECT * FROM `Order Details`")); });
        for (std::thread& w : workers) w.join();
        for (int64_t c : counts) records += c;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JetBackendReaderThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
