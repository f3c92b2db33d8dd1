// The results database export's speed: rows per second for 100,000 "QR Devation Values" rows appended
// through the table server (one round trip per row), the same rows written into SQLite directly in one
// transaction with one prepared INSERT, one bare round trip, and the whole deviation export of 10,000
// deviations over 10 fields through the writers.
#include "output/dao_export.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/tabrix/tabrix_client.h"
#include "tests/output/dao_export_support.h"

namespace {

// Four benchmarks are registered here, and the two value-row ones write the same five columns so
// that their rates compare directly. Row numbers drive the data: kFields consecutive rows belong
// to one deviation, so kRows / kFields gives 10,000 deviations. Start supplies a running client to
// the round-trip and server benchmarks, while the whole export receives a client factory instead.
// Scratch files are created inside the timed loops, so each iteration writes a new database.
constexpr int kRows = 100000;
constexpr int kFields = 10;

// A scratch file that is removed when the benchmark ends.
class ScratchFile {
public:
    // The process id keeps two concurrent runs apart, and removing a leftover of the same name
    // makes SQLite start from an absent file.
    explicit ScratchFile(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("qr_bench_dao_" + std::to_string(::getpid()) + "_" + name)) {
        std::filesystem::remove(m_path);
    }
    ~ScratchFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Returns null when the server fails to start, so callers must test the pointer before using it.
std::unique_ptr<COrvIPComClient> Start() {
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(QR_TABRIX_PATH);
    if (!client->Start()) return nullptr;
    return client;
}

// Gives 977 distinct texts that repeat: rows 0 and 977 both yield "value 0".
std::string ValueText(int row) {
    return "value " + std::to_string(row % 977);
}

void BM_RoundTrip(benchmark::State& state) {
    auto client = Start();
    if (!client) return state.SkipWithError("the server did not start");
    for (auto _ : state) benchmark::DoNotOptimize(client->GetServerVersion());
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because waiting for the server's answer costs this process little CPU
// time.
BENCHMARK(BM_RoundTrip)->UseRealTime();

void BM_ValueRowsThroughServer(benchmark::State& state) {
    for (auto _ : state) {
        // Declared before the client, so it is destroyed after it and the file is removed last.
        ScratchFile file("server.sqlite");
        auto client = Start();
        // The chain stops at the first failing step, so the table is opened only after the
        // database has been prepared.
        if (!client || !client->PrepareOutputDatabase(file.path().string(), kDaoPrepareDeviations) ||
            !client->OpenOutputTable(kDaoDeviationValues))
            return state.SkipWithError("the server did not start");
        for (int row = 0; row < kRows; ++row) {
            // Row 25, for example, becomes deviation 3, field 6, "value 25", record 3 and status "
            // "; only the first row of each ten gets "X".
            client->SetIntValue(0, row / kFields + 1);
            client->SetIntValue(1, row % kFields + 1);
            client->SetTextValue(2, ValueText(row));
            client->SetIntValue(3, row / kFields + 1);
            client->SetTextValue(4, row % kFields == 0 ? "X" : " ");
            if (!client->AppendOutputRecord()) return state.SkipWithError("an append failed");
        }
        // Ending the connection is inside the timed loop, so its cost counts towards the rows.
        client->EndConnection();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ValueRowsThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ValueRowsDirect(benchmark::State& state) {
    for (auto _ : state) {
        ScratchFile file("direct.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(file.path().c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE [QR Devation Values] (D_ID INTEGER, F_ID INTEGER, DV_Value VARCHAR(50), "
                     "RecordNum INTEGER, DV_Status VARCHAR(2))",
                     nullptr, nullptr, nullptr);
        // Without an explicit transaction SQLite would commit after every INSERT, and the commits
        // would dominate the time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO [QR Devation Values] VALUES (?, ?, ?, ?, ?)", -1, &insert,
                           nullptr);
        for (int row = 0; row < kRows; ++row) {
            const std::string value = ValueText(row);
            // SQLite parameters count from 1, whereas the client's columns above count from 0.
            sqlite3_bind_int(insert, 1, row / kFields + 1);
            sqlite3_bind_int(insert, 2, row % kFields + 1);
            // SQLITE_TRANSIENT makes SQLite copy the text, since value dies at the end of each
            // pass; the literals bound below can be SQLITE_STATIC.
            sqlite3_bind_text(insert, 3, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, row / kFields + 1);
            sqlite3_bind_text(insert, 5, row % kFields == 0 ? "X" : " ", 1, SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before its parameters can be bound again.
            sqlite3_reset(insert);
        }
        // The statement is finalized first because sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ValueRowsDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The whole deviation export: common tables of 10 fields, 10,000 deviations, 100,000 value rows.
void BM_DeviationExport(benchmark::State& state) {
    daotest::FixedSource source;
    for (int f = 0; f < kFields; ++f) source.fields.push_back({"F" + std::to_string(f), 1, {"", "a", "b"}});
    source.hasIfThen = true;
    source.rules.resize(1);
    source.rules[0].ifParts = source.rules[0].thenParts = {{}};
    for (int d = 0; d < kRows / kFields; ++d) {
        // The fourth value, d + 1, is also the key under which the texts are stored below: d = 12
        // uses field 2 and record 13, with the texts of rows 120 to 129.
        source.deviations.push_back({d % kFields, 1, 2, d + 1, 0, 1.5});
        std::vector<std::string> texts;
        for (int f = 0; f < kFields; ++f) texts.push_back(ValueText(d * kFields + f));
        source.records[d + 1] = texts;
    }
    for (auto _ : state) {
        ScratchFile file("export.sqlite");
        std::string error;
        if (!QrRunDaoExport(QrDaoExportKind::Deviations, source, file.path().string(), nullptr,
                            QrTabrixOutputClientFactory(QR_TABRIX_PATH), error))
            return state.SkipWithError(error.empty() ? "the export failed" : error.c_str());
    }
    // Counts 110,000 items per iteration: 100,000 value rows plus one for each deviation.
    state.SetItemsProcessed(state.iterations() * (kRows + kRows / kFields));
}
BENCHMARK(BM_DeviationExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
