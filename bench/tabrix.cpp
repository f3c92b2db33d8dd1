// The table server's costs: round trips per second, records per second read through the server against
// reading the same table in process through the Jet library, the SQLite bridge's import rate, and rows
// per second appended to an output table. Uses nwind.mdb from ../shared (skipped when absent).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/jet/jet_bridge.h"
#include "database/jet/jet_database.h"
#include "database/tabrix/tabrix_client.h"

namespace {

const std::string kNwind = std::string(QR_SHARED_DIR) + "/fixtures/access/nwind.mdb";

bool HaveFixture(benchmark::State& state) {
    if (std::filesystem::exists(kNwind)) return true;
    state.SkipWithError("../shared/fixtures/access/nwind.mdb is absent");
    return false;
}

std::unique_ptr<COrvIPComClient> Start() {
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(QR_TABRIX_PATH);
    if (!client->Start()) return nullptr;
    return client;
}

void BM_RoundTrip(benchmark::State& state) {
    auto client = Start();
    if (!client) return state.SkipWithError("the server did not start");
    for (auto _ : state) benchmark::DoNotOptimize(client->GetServerVersion());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTrip)->UseRealTime();

// Reads the whole of Order Details as the Access reader does: ReadNextRecord and IsEndOfRecords per record.
void BM_ReadThroughServer(benchmark::State& state) {
    if (!HaveFixture(state)) return;
    auto client = Start();
    if (!client || !client->OpenSource(kNwind, "Order Details")) return state.SkipWithError("cannot open");
    int64_t records = 0;
    for (auto _ : state) {
        bool more = client->ReadFirstRecord();
        while (more && !client->IsEndOfRecords()) {
            ++records;
            benchmark::DoNotOptimize(client->GetValue(4));
            more = client->ReadNextRecord();
        }
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_ReadThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadInProcess(benchmark::State& state) {
    if (!HaveFixture(state)) return;
    jet::JetDatabase database(kNwind);
    int64_t records = 0;
    for (auto _ : state) {
        auto table = database.OpenTable("Order Details");
        for (uint64_t row = 0; table->ReadRow(row); ++row) {
            ++records;
            benchmark::DoNotOptimize(jet::FixedText(table->Values()[4].number));
        }
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_ReadInProcess)->Unit(benchmark::kMillisecond);

// The bridge copies Order Details into its temporary database for every statement: 464 statements import
// 10^6 rows.
void BM_BridgeImport(benchmark::State& state) {
    if (!HaveFixture(state)) return;
    jet::JetDatabase database(kNwind);
    int64_t rows = 0;
    for (auto _ : state) {
        jet::JetSqlResult result(database, "SELECT count(*) FROM [Order Details]");
        rows += int64_t(result.ImportedRows());
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_BridgeImport)->Iterations(464)->Unit(benchmark::kMillisecond);

void BM_AppendOutputRows(benchmark::State& state) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("tabrix_bench_" + std::to_string(::getpid()) + ".sqlite");
    {
        auto client = Start();
        if (!client || !client->PrepareOutputDatabase(path, 20) || !client->OpenOutputTable(15))
            return state.SkipWithError("cannot prepare the output database");
        int row = 0;
        for (auto _ : state) {
            client->SetIntValue(0, row);
            client->SetIntValue(1, row % 40);
            client->SetTextValue(2, "Deviating value " + std::to_string(row));
            client->SetIntValue(3, row * 7);
            client->SetTextValue(4, "E");
            if (!client->AppendOutputRecord()) return state.SkipWithError("append failed");
            ++row;
        }
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendOutputRows)->Iterations(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
