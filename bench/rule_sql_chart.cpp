// Working with the rules: the SQL statement of 9,999 selected if-then rules (Make SQL Statement with every
// rule of a full page selected), the value collection of a formula rule's chart over a table of 1,000,000
// records (QR_BENCH_RECORDS) read into the analysis context's stores, and the chart layout drawing those
// 1,000,000 points onto a canvas that only counts its calls (the layout's own cost). The table is written
// to $TMPDIR and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/quality_law.h"
#include "input/input_result.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "reports/rule_chart.h"
#include "reports/rule_sql.h"
#include "tests/support/csv_table.h"
#include "tests/support/fake_context.h"

namespace {

// City with 100 values and Then with two, as the rule search leaves them after reading.
struct SqlRules {
    SqlRules() {
        context.fields = {&city, &then};
        // The positions match the order in context.fields: city is 0 and then is 1.
        city.SetStorePosition(0);
        then.SetStorePosition(1);
        // The placeholder goes in first with a count of 0, so the real values follow it. That is
        // why the rules below take their conditions from position 1 on.
        city.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
        // 100 values of 100 cases give 10,000 records, the same total as yes and no together. The
        // double quotes inside each text make the statement builder meet quote characters in its
        // values.
        for (int v = 0; v < 100; ++v) city.AddValueWithCount("City \"" + std::to_string(v) + "\"", 100);
        then.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
        then.AddValueWithCount("yes", 5000);
        then.AddValueWithCount("no", 5000);
        // Conditions are built once all values and counts are in, and before the loop below
        // fetches them by position.
        city.BuildConditions(context);
        then.BuildConditions(context);
        // Rule 0 takes conditions 1 and 1, rule 99 takes 100 and 2, and rule 100 starts again at 1
        // and 1. As 100 is even, a city keeps the same Then value, so the 9,999 rules hold 100
        // different pairs.
        for (int i = 0; i < 9999; ++i) {
            rules.push_back(std::make_unique<CQrQualityLaw>(
                city.GetConditions().GetAt(1 + i % 100), then.GetConditions().GetAt(1 + i % 2), 0.9, 90, 0));
            // The raw pointer stays valid while the vector grows, because only the unique_ptr
            // moves and the rule keeps its heap address.
            selected.push_back(rules.back().get());
        }
    }
    qrtest::BenchFieldContext context;
    CQrQualityHashedField city{"City", 0, QrOriginText, 0, 1, 1};
    CQrQualityHashedField then{"Then", 1, QrOriginText, 0, 1, 1};
    // Owns the rules that selected points to. Declared after the two fields, so the rules are
    // destroyed before the fields whose conditions they were built from.
    std::vector<std::unique_ptr<CQrQualityLaw>> rules;
    std::vector<const CQrLaw*> selected;
};

void BM_MakeSqlOf9999Rules(benchmark::State& state) {
    SqlRules table;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = QrSqlTextOfRules(table.selected, table.context);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["rules"] = 9999;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * 9999);
}
BENCHMARK(BM_MakeSqlOf9999Rules)->Unit(benchmark::kMillisecond);

// A set variable whose text is not a number gives 0, not the default, and the table then has only
// its heading line.
uint32_t Records() {
    const char* n = std::getenv("QR_BENCH_RECORDS");
    return n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 1'000'000u;
}

// Size, Price = 2 Size + 3 (each hundredth record off the line) and a Region.
struct ValueTable {
    ValueTable() {
        const char* tmp = std::getenv("TMPDIR");
        // The process id keeps the files of simultaneous runs apart.
        path = std::filesystem::path(tmp ? tmp : "/tmp") /
               ("qr_bench_chart_" + std::to_string(::getpid()) + ".csv");
        {
            // The enclosing block closes the stream, so all rows are flushed before ReadCsvTable
            // opens the file.
            std::ofstream out(path);
            out << "Region,Size,Price\n";
            for (uint32_t r = 0; r < Records(); ++r) {
                // Size runs from 1 to 1000 and repeats. Record 7 has Size 8 and Price 5 * 8 = 40
                // where the line gives 19; record 8 has Size 9 and Price 21.
                const int x = static_cast<int>(r % 1000) + 1;
                out << (r % 3 ? "South" : "North") << ',' << x << ',' << (r % 100 == 7 ? 5 * x : 2 * x + 3)
                    << '\n';
            }
        }
        std::string error;
        ok = qrtest::ReadCsvTable(path.string(), context, error);
        // Column 0 is Region. A column read as another field type gives null here, which the test
        // below turns into ok = false.
        size = dynamic_cast<CQrQuantityField*>(context.GetFieldAt(1));
        price = dynamic_cast<CQrQuantityField*>(context.GetFieldAt(2));
        ok = ok && size && price;
    }
    ~ValueTable() {
        context.DeleteTempStores();
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
    CQr2InputResult context;
    CQrQuantityField* size = nullptr;
    CQrQuantityField* price = nullptr;
    bool ok = false;
};

// Built on the first call, before any timed loop, and shared by both chart benchmarks. The file is
// removed when the static object is destroyed at normal exit.
ValueTable& Table() {
    static ValueTable table;
    return table;
}

void BM_CollectChartValues(benchmark::State& state) {
    ValueTable& table = Table();
    if (!table.ok) return state.SkipWithError("the table could not be read");
    // The coefficients are those of the generated line, Price = 2 Size + 3.
    CQrLinearLaw law(table.size, table.price, 2.0, 3.0);
    std::vector<double> x, y;
    for (auto _ : state) {
        table.context.CollectRuleValues(law.GetValueFields(), x, y);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["points"] = static_cast<double>(y.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(y.size()));
}
BENCHMARK(BM_CollectChartValues)->Unit(benchmark::kMillisecond);

// Counts the calls; draws nothing.
class CountingCanvas final : public QrCanvas {
public:
    void SetPen(const QrPen&) override {}
    void SetBrush(const QrBrush&) override {}
    void SetFont(const QrFont&) override {}
    void SetTextColour(QrColour) override {}
    void DrawLine(QrPoint, QrPoint) override { ++calls; }
    // Adds the number of points, so a polyline of 1,000 points weighs as much as 1,000 ellipses.
    void DrawPolyline(const std::vector<QrPoint>& points) override { calls += points.size(); }
    // Adds 1 for an even left edge and 2 for an odd one (10 gives 1, 11 gives 2), so the sum
    // depends on the computed coordinate.
    void DrawRectangle(const QrRect& r) override { calls += static_cast<size_t>(r.left & 1) + 1; }
    void DrawEllipse(const QrRect&) override { ++calls; }
    void FillRect(const QrRect&, const QrBrush&) override { ++calls; }
    // The same rectangle that the benchmark passes to DrawRuleChart, so the whole chart area
    // counts as visible.
    QrRect ClipBox() const override { return {0, 0, 1200, 900}; }
    void DrawText(const std::string&, QrPoint) override { ++calls; }
    void DrawRotatedText(const std::string&, QrPoint, double) override { ++calls; }
    // A fixed width of 7 per byte and a height of 15 replace font measuring: "Size" is 28 by 15.
    QrSize TextExtent(const std::string& text) const override {
        return {static_cast<int>(text.size()) * 7, 15};
    }
    size_t calls = 0;
};

void BM_DrawChartWithAMillionPoints(benchmark::State& state) {
    ValueTable& table = Table();
    if (!table.ok) return state.SkipWithError("the table could not be read");
    CQrLinearLaw law(table.size, table.price, 2.0, 3.0);
    law.caseCount = Records();
    // The first range encloses the generated Prices, from 2 * 1 + 3 = 5 up to the largest outlier,
    // 5 * 908 = 4540. The second is the range of Size.
    law.GetValueRanges()->SetBounds(0, 0, 5.0, 5000.0, 0);
    law.GetValueRanges()->SetBounds(1, 1, 1.0, 1000.0, 0);
    QrRuleChartValues values;
    // Collected once before the loop, so reading the stores is not part of the drawing time.
    table.context.CollectRuleValues(law.GetValueFields(), values.x, values.y);
    CZhRulePillarsInfo info(&table.context, &law);
    CountingCanvas canvas;
    for (auto _ : state) {
        // The pillars are filled again in each iteration and before the drawing that receives
        // them, so their cost is included.
        QrFillRulePillars(info, table.context, &law);
        DrawRuleChart(canvas, {0, 0, 1200, 900}, info, QrRuleChartStyle{}, values);
    }
    state.counters["points"] = static_cast<double>(values.x.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.x.size()));
}
BENCHMARK(BM_DrawChartWithAMillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
