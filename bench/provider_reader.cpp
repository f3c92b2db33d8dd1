// Reading a workbook through the provider layer: writes in $TMPDIR an .xlsx of 100,000 records
// (QR_BENCH_RECORDS) with six columns (two texts from small and large value sets, two numbers, a date and
// a boolean), then measures (1) the .xlsx reader alone (unzip, shared strings, styles, sheet) and (2) the
// whole provider path: opening the workbook string, the in-memory copy of the sheet and one pass of the
// SELECT through the recordset, (3) opening the sheet as the analysis context's source and (4) opening and
// reading it into the context's stores with the reader threads of 1, 2 and 4 processors (the difference of
// (4) and (3) is the read). Reports records/s.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "common/services.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_reader.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/sheet/xlsx_reader.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "tests/support/shared_services.h"

namespace {

int64_t RecordCount() {
    const char* env = std::getenv("QR_BENCH_RECORDS");
    return env != nullptr ? std::atoll(env) : 100000;
}

const std::string& Workbook() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/qr-bench-provider.xlsx";
        lxw_workbook* wb = workbook_new(p.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        const char* names[] = {"Region", "Customer", "Quantity", "Price", "Ordered", "Paid"};
        for (int c = 0; c < 6; ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c], nullptr);
        std::mt19937 rng(7);
        const int64_t n = RecordCount();
        for (int64_t r = 1; r <= n; ++r) {
            const auto row = static_cast<lxw_row_t>(r);
            worksheet_write_string(ws, row, 0, ("R" + std::to_string(rng() % 8)).c_str(), nullptr);
            worksheet_write_string(ws, row, 1, ("C" + std::to_string(rng() % 20000)).c_str(), nullptr);
            worksheet_write_number(ws, row, 2, rng() % 100, nullptr);
            worksheet_write_number(ws, row, 3, (rng() % 100000) / 100.0, nullptr);
            worksheet_write_number(ws, row, 4, 40000 + rng() % 3000, date);
            worksheet_write_boolean(ws, row, 5, static_cast<int>(rng() % 2), nullptr);
        }
        workbook_close(wb);
        return p;
    }();
    return path;
}

void BM_XlsxReader(benchmark::State& state) {
    const std::string& path = Workbook();
    for (auto _ : state) {
        const qrsheet::Workbook wb = qrsheet::ReadXlsxFile(path);
        benchmark::DoNotOptimize(wb.m_sheets.size());
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(RecordCount()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XlsxReader)->Unit(benchmark::kMillisecond);

void BM_ProviderWorkbookPass(benchmark::State& state) {
    const std::string& path = Workbook();
    for (auto _ : state) {
        COleDbDatabase db;
        db.Open(QrWorkbookInitString(path), 4);
        COleDbRecordset rs(
            db.Query("SELECT `Region`,`Customer`,`Quantity`,`Price`,`Ordered`,`Paid` FROM `Data$`"));
        double sum = 0;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) sum += rs.Rows().GetNumber(3);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(RecordCount()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderWorkbookPass)->Unit(benchmark::kMillisecond);

// Opens the sheet as the context's source (every column takes part).
bool OpenContext(CQr2InputResult& context) {
    auto tables = std::make_unique<COleDbRelatedTableList>(Workbook());
    tables->m_strConnect = QrWorkbookInitString(Workbook());
    if (!tables->SetSelectedTables({"Data$"})) return false;
    context.SetRelatedTables(std::move(tables));
    return context.OpenDataSource(Workbook(), QrSourceOleDb);
}

void BM_ProviderSourceOpen(benchmark::State& state) {
    QrRegisterOleDbReader(qrtest::Services());
    for (auto _ : state) {
        CQr2InputResult context(qrtest::Services());
        if (!OpenContext(context)) state.SkipWithError("the workbook did not open");
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(RecordCount()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderSourceOpen)->Unit(benchmark::kMillisecond);

void BM_ProviderSourceOpenAndRead(benchmark::State& state) {
    QrRegisterOleDbReader(qrtest::Services());
    for (auto _ : state) {
        CQr2InputResult context(qrtest::Services());
        context.GetRunSettings().workers = static_cast<unsigned>(state.range(0));
        if (!OpenContext(context) || !context.ReadSourceWithProgress())
            state.SkipWithError("the read failed");
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(RecordCount()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderSourceOpenAndRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
