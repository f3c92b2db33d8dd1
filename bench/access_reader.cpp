// The Access reader end to end: opening a table as an Access source (the in-process catalog, the table
// server's start and its open of the bridged SELECT) and reading it into the analysis context (both passes,
// two round trips per record and pass). Uses nwind.mdb from ../shared (skipped when absent).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "common/services.h"
#include "database/access/dao_reader.h"
#include "database/access/dao_related_tables.h"
#include "database/database_services.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "tests/support/shared_services.h"

namespace {

const std::string kNwind = std::string(QR_SHARED_DIR) + "/fixtures/access/nwind.mdb";

bool Prepare(benchmark::State& state) {
    if (!std::filesystem::exists(kNwind)) {
        state.SkipWithError("../shared/fixtures/access/nwind.mdb is absent");
        return false;
    }
    static const std::string server = QR_TABRIX_PATH;
    QrRegisterDaoReader(qrtest::Services());
    QrDatabaseServices::Of(qrtest::Services()).accessServer.Set(&server);
    return true;
}

bool Open(CQr2InputResult& context, const std::string& table) {
    context.SetRelatedTables(std::make_unique<CDaoRelatedTableList>(kNwind, std::vector<std::string>{table}));
    context.Thresholds().minCases = 1;
    return context.OpenDataSource(kNwind, QrSourceAccess);
}

const char* const kTables[] = {"Order Details", "Orders"};

void BM_OpenAccessSource(benchmark::State& state) {
    if (!Prepare(state)) return;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    for (auto _ : state) {
        CQr2InputResult context(qrtest::Services());
        if (!Open(context, kTables[state.range(0)])) return state.SkipWithError("cannot open");
    }
    state.SetLabel(kTables[state.range(0)]);
}
BENCHMARK(BM_OpenAccessSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAccessSource(benchmark::State& state) {
    if (!Prepare(state)) return;
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    CQr2InputResult context(qrtest::Services());
    if (!Open(context, kTables[state.range(0)])) return state.SkipWithError("cannot open");
    int64_t records = 0;
    for (auto _ : state) {
        if (!context.ReadSourceWithProgress()) return state.SkipWithError("the reading failed");
        records += context.GetRecordCount();
    }
    state.SetItemsProcessed(records);
    state.SetLabel(std::string(kTables[state.range(0)]) + ", " + std::to_string(context.GetFieldCount()) +
                   " fields, both passes");
}
BENCHMARK(BM_ReadAccessSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
