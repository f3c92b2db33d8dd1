// The value dictionary of a categorical field over 1,000,000 records: hashing the texts into both tables,
// and a whole reading (first pass, end of pass, interning second pass, rebuild, release) of a column of
// 1,000,000 distinct values (every value goes to its value part) and of a column drawn from 16,000 values
// (the dictionary at its limit), both with a minimum of 20 cases. Also a split date column of 20,000
// distinct dates, which shows the date key lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/value_dictionary.h"
#include "tests/support/fake_context.h"

namespace {

constexpr int kRecords = 1'000'000;

// A million records, at least twenty cases, probability 95 %, every rule-kind option on.
struct BenchContext : qrtest::FakeFieldContext {
    BenchContext() {
        minCases = 20;
        probability = 0.95;
        records = kRecords;
        kinds = QrRuleKinds::All();
    }
};

std::vector<std::string> DistinctTexts() {
    std::vector<std::string> texts;
    texts.reserve(kRecords);
    char text[32];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(text, sizeof text, "Customer %07d",
                      static_cast<int>(static_cast<int64_t>(i) * 7919 % kRecords));
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::string> TextsOf(int values) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> pick(0, values - 1);
    std::vector<std::string> texts;
    texts.reserve(kRecords);
    char text[32];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(text, sizeof text, "Town %05d", pick(random));
        texts.emplace_back(text);
    }
    return texts;
}

void ReadColumn(CQrField& field, BenchContext& context, const std::vector<std::string>& texts) {
    field.ResetValues();
    field.CreateValueHashing();
    field.ResizeHashTables(kRecords, context.minCases);
    for (const std::string& text : texts) field.AddValueText(text);
    field.EndValues(context);
    auto* quality = static_cast<CQrQualityField*>(&field);
    std::vector<uint16_t> codes;
    codes.reserve(texts.size());
    for (const std::string& text : texts) {
        int code = 0;
        quality->LookupValueCode(text, code);
        codes.push_back(static_cast<uint16_t>(code));
    }
    if (field.RebuildValueHashing(context))
        for (uint16_t& code : codes) field.RemapValueCode(code);
    field.ReleaseWorkData(context);
    benchmark::DoNotOptimize(codes.data());
}

void BM_HashBothTables(benchmark::State& state) {
    const std::vector<std::string> texts = DistinctTexts();
    CQrFirstQlHashTable first;
    first.Resize(kRecords, 20);
    CQrSecondQlHashTable second;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string& text : texts) {
            const std::u32string chars = QrToChars(text);
            sum += first.Hash(chars) + second.Hash(chars);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HashBothTables)->Unit(benchmark::kMillisecond);

// Reads the column `texts` into a new hashed categorical field on every iteration.
void ReadColumnOfTexts(benchmark::State& state, const std::vector<std::string>& texts) {
    BenchContext context;
    for (auto _ : state) {
        CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
        ReadColumn(field, context, texts);
        benchmark::DoNotOptimize(field.GetValueCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadDistinctColumn(benchmark::State& state) {
    ReadColumnOfTexts(state, DistinctTexts());
}
BENCHMARK(BM_ReadDistinctColumn)->Unit(benchmark::kMillisecond);

void BM_ReadColumnOf16000Values(benchmark::State& state) {
    ReadColumnOfTexts(state, TextsOf(16000));
}
BENCHMARK(BM_ReadColumnOf16000Values)->Unit(benchmark::kMillisecond);

void BM_InternSplitDates(benchmark::State& state) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 19999);
    const int64_t start = QrDayNumber(1950, 1, 1);
    std::vector<std::string> texts;
    texts.reserve(kRecords);
    char text[16];
    for (int i = 0; i < kRecords; ++i) {
        int year = 0, month = 0, day = 0;
        QrDateOfDayNumber(start + pick(random), year, month, day);
        std::snprintf(text, sizeof text, "%02d%02d%04d", day, month, year);
        texts.emplace_back(text);
    }
    BenchContext context;
    for (auto _ : state) {
        CQrDateField field("D", 0, 0, 1, 1, 1);
        for (const std::string& date : texts) benchmark::DoNotOptimize(field.InternValue(date));
        field.ReleaseWorkData(context);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_InternSplitDates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
