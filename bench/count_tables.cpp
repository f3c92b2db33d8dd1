// The counting pass of the if-then search: every record counted into the count tables of one step, the
// tables split among W workers (each worker counts every record into its own tables).
//
// - MushroomPairs: /work/shared/fixtures/bench/mushroom.csv (8,124 records x 23 categorical fields): the
//   field-pair tables of the first step (all 253 pairs fit in one step).
// - MushroomConjunctions: the first step of two-condition conjunctions of the same table, one table per
//   field against the range of conjunctions.
// - GeneratedConjunctions: the same step of the generated table below.
// - GeneratedPairs: a generated table of QR_BENCH_RECORDS records (1,000,000 by default) x 20 categorical
//   fields of 2 to 40 values with planted dependencies: the field-pair tables of its first step.
// Argument: the number of workers (1, 2, 8). Records/s is the records counted per second.
#include "engine/count_tables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/quality_container.h"
#include "model/field_hashed.h"
#include "model/field_services.h"
#include "tests/support/fake_context.h"

namespace {

// Eight processors; the starts-with conditions and the outstanding rules off.
struct BenchContext : qrtest::BenchFieldContext {
    BenchContext() {
        kinds.startsWith = false;
        kinds.outstanding = false;
        processors = 8;
    }
};

// A table of categorical fields held as value codes, one row of codes per record.
struct CodeTable {
    BenchContext context;
    std::vector<std::unique_ptr<CQrQualityHashedField>> fields;
    std::vector<uint16_t> codes;  // records x fields
    size_t width = 0;

    // Fields from the per-field value counts (code 0 empty); conditions built.
    void Finish(const std::vector<std::vector<uint32_t>>& counts) {
        width = counts.size();
        context.records = static_cast<uint32_t>(codes.size() / width);
        for (size_t f = 0; f < width; ++f) {
            auto field = std::make_unique<CQrQualityHashedField>("F" + std::to_string(f), static_cast<int>(f),
                                                                 QrOriginText, 0, 1, 1);
            field->SetStorePosition(static_cast<int>(f));
            field->AddValueWithCount(CQrQualityHashedField::PlaceholderText(), counts[f][0]);
            for (size_t v = 1; v < counts[f].size(); ++v)
                field->AddValueWithCount("v" + std::to_string(v), counts[f][v]);
            field->BuildConditions(context);
            context.fields.push_back(field.get());
            fields.push_back(std::move(field));
        }
    }
    CQrTableCounter::RecordSource Source() const {
        return [this](int, uint32_t i, CQrRecordContext& record) {
            record = CQrRecordContext();
            record.valueCodes = codes.data() + static_cast<size_t>(i) * width;
            record.recordIndex = i;
            record.recordCount = context.records;
            record.context = &context;
        };
    }
};

std::unique_ptr<CodeTable> LoadMushrooms() {
    std::ifstream in("/work/shared/fixtures/bench/mushroom.csv");
    if (!in) return nullptr;
    auto table = std::make_unique<CodeTable>();
    std::string line;
    std::getline(in, line);  // the names
    std::vector<std::map<std::string, uint16_t>> dictionaries;
    std::vector<std::vector<uint32_t>> counts;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::stringstream cells(line);
        std::string cell;
        size_t f = 0;
        while (std::getline(cells, cell, ',')) {
            if (dictionaries.size() <= f) {
                dictionaries.emplace_back();
                counts.emplace_back(1, 0);
            }
            auto [it, added] =
                dictionaries[f].emplace(cell, static_cast<uint16_t>(dictionaries[f].size() + 1));
            if (added) counts[f].push_back(0);
            ++counts[f][it->second];
            table->codes.push_back(it->second);
            ++f;
        }
    }
    table->Finish(counts);
    return table;
}

std::unique_ptr<CodeTable> Generate(uint32_t records) {
    auto table = std::make_unique<CodeTable>();
    constexpr size_t kFields = 20;
    std::mt19937 random(7);
    std::vector<uint16_t> cardinality(kFields);
    for (size_t f = 0; f < kFields; ++f) cardinality[f] = static_cast<uint16_t>(2 + (f * 7) % 39);
    std::vector<std::vector<uint32_t>> counts(kFields);
    for (size_t f = 0; f < kFields; ++f) counts[f].assign(cardinality[f] + 1u, 0);
    table->codes.resize(static_cast<size_t>(records) * kFields);
    for (uint32_t r = 0; r < records; ++r) {
        uint16_t* row = table->codes.data() + static_cast<size_t>(r) * kFields;
        for (size_t f = 0; f < kFields; ++f) {
            // Every odd field follows the field before it in 97 % of the records (a planted rule).
            uint16_t code = static_cast<uint16_t>(1 + random() % cardinality[f]);
            if (f % 2 == 1 && random() % 100 < 97)
                code = static_cast<uint16_t>(1 + row[f - 1] % cardinality[f]);
            row[f] = code;
            ++counts[f][code];
        }
    }
    table->Finish(counts);
    return table;
}

// The field-pair tables of the first step, fresh.
void MakePairTables(const CodeTable& table, CQrTablesArray& tables) {
    tables.DeleteAll();
    for (size_t a = 0; a < table.fields.size(); ++a)
        for (size_t b = a + 1; b < table.fields.size(); ++b)
            tables.Add(std::make_unique<CQrFieldsTable>(*table.fields[a], *table.fields[b]));
}

void CountPairs(benchmark::State& state, const CodeTable* table) {
    if (!table) {
        state.SkipWithError("the benchmark table is missing");
        return;
    }
    const int workers = static_cast<int>(state.range(0));
    CQrTablesArray tables;
    for (auto _ : state) {
        state.PauseTiming();
        MakePairTables(*table, tables);
        CQrTableCounter counter(tables, table->context);
        state.ResumeTiming();
        benchmark::DoNotOptimize(counter.Count(table->context.records, workers, table->Source()));
    }
    state.counters["tables"] = tables.GetSize();
    state.counters["cells"] = static_cast<double>(tables.GetCellCount());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * table->context.records);
}

const CodeTable* Mushrooms() {
    static const std::unique_ptr<CodeTable> table = LoadMushrooms();
    return table.get();
}

const CodeTable* Generated() {
    static const std::unique_ptr<CodeTable> table = [] {
        const char* text = std::getenv("QR_BENCH_RECORDS");
        return Generate(text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 1000000u);
    }();
    return table.get();
}

void MushroomPairs(benchmark::State& state) {
    CountPairs(state, Mushrooms());
}
BENCHMARK(MushroomPairs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void GeneratedPairs(benchmark::State& state) {
    CountPairs(state, Generated());
}
BENCHMARK(GeneratedPairs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void CountConjunctions(benchmark::State& state, const CodeTable* table) {
    if (!table) {
        state.SkipWithError("the benchmark table is missing");
        return;
    }
    BenchContext& context = const_cast<BenchContext&>(table->context);
    // The search up to its first conjunction step.
    CQrQualityLawContainer container(context);
    for (int iteration = 1; container.IsSearchOpen(); ++iteration) {
        CQrTableCounter counter(container.GetTables(), context);
        counter.Count(context.records, 8, table->Source());
        container.SearchStep(iteration);
        if (container.GetTables().GetSize() > 0 &&
            dynamic_cast<CQrFieldAndCondTable*>(container.GetTables().GetAt(0)))
            break;
    }
    if (container.GetTables().GetSize() == 0) {
        state.SkipWithError("no conjunction step");
        return;
    }
    const auto* first = static_cast<CQrFieldAndCondTable*>(container.GetTables().GetAt(0));
    const int begin = first->GetFirstColumn();
    const int end = begin + static_cast<int>(first->GetColumnCount());
    const int workers = static_cast<int>(state.range(0));
    CQrTablesArray tables;
    for (auto _ : state) {
        state.PauseTiming();
        tables.DeleteAll();
        bool designated = true;
        for (const auto& field : table->fields) {
            tables.Add(std::make_unique<CQrFieldAndCondTable>(*field, container.GetConjunctionStorePtr(),
                                                              begin, end, designated, context, true));
            designated = false;
        }
        CQrTableCounter counter(tables, context);
        state.ResumeTiming();
        benchmark::DoNotOptimize(counter.Count(context.records, workers, table->Source()));
    }
    state.counters["conjunctions"] = end - begin;
    state.counters["cells"] = static_cast<double>(tables.GetCellCount());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * context.records);
}
void MushroomConjunctions(benchmark::State& state) {
    CountConjunctions(state, Mushrooms());
}
BENCHMARK(MushroomConjunctions)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void GeneratedConjunctions(benchmark::State& state) {
    CountConjunctions(state, Generated());
}
BENCHMARK(GeneratedConjunctions)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
